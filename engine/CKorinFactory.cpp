/*
 * Builds the stock file system and scene manager for a device, and keeps the one process-wide
 * pointer through which the factory in use is found.
 */
#include "engine/CKorinFactory.h"

#include "engine/io/CFileSystem.h"
#include "engine/scene/CSceneManager.h"

namespace korin {

CKorinFactory* CKorinFactory::s_instance = nullptr;

CKorinFactory::CKorinFactory() { s_instance = this; }

CKorinFactory::~CKorinFactory() {}

boost::intrusive_ptr<io::IFileSystem> CKorinFactory::createFileSystem()
{
    return boost::intrusive_ptr<io::IFileSystem>(new io::CFileSystem());
}

scene::CSceneManager* CKorinFactory::createSceneManager(video::IVideoDriver* driver,
                                                        const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                        gui::ICursorControl* cursorControl, gui::IGUIEnvironment* gui)
{
    return new scene::CSceneManager(driver, fileSystem, cursorControl, nullptr, gui);
}

gui::IGUIEnvironment* CKorinFactory::createGUIEnvironment(const boost::intrusive_ptr<io::IFileSystem>&,
                                                          video::IVideoDriver*, IOSOperator*)
{
    // IDevice tests its GUI pointer before calling through it, so having no GUI is a normal state.
    return nullptr;
}

CKorinFactory* CKorinFactory::getInstance()
{
    // The factory constructed last wins. The static below is reached only while the pointer is
    // null, so a subclass built earlier keeps the default from being constructed here.
    if (s_instance)
        return s_instance;
    // Created on first use; its constructor makes it the instance.
    static CKorinFactory defaultFactory;
    return &defaultFactory;
}

} // namespace korin
