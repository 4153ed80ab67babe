#pragma once
// The game's engine factory: the device gets the game file system (the data archives and the
// name mapping through the resource index) and the game's scene manager.

#include "engine/CKorinFactory.h"

class CustomKorinFactory : public korin::CKorinFactory
{
public:
    // The program's engine factory: constructed before main, it is the engine's factory when
    // the device is created. Defined in GameFactoryInstance.cpp, which only the program (and
    // tests that run the game's start-up) link.
    static CustomKorinFactory factory;

    // A new game file system; the device keeps it as its file system.
    boost::intrusive_ptr<korin::io::IFileSystem> createFileSystem() override;
    // A new game scene manager with one reference for the caller, built without a mesh cache.
    korin::scene::CSceneManager* createSceneManager(korin::video::IVideoDriver* driver,
                                                    const boost::intrusive_ptr<korin::io::IFileSystem>& fileSystem,
                                                    korin::gui::ICursorControl* cursorControl,
                                                    korin::gui::IGUIEnvironment* gui) override;
};
