#pragma once
// The factory through which a device creates its file system, scene manager and GUI. A game
// installs its own by constructing a subclass before the first device exists.

#include <boost/intrusive_ptr.hpp>

#include "engine/io/IFileSystem.h"

namespace korin {

class IOSOperator;

namespace video {
class IVideoDriver;
}
namespace scene {
class CSceneManager;
}
namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui

class CKorinFactory
{
public:
    // The new factory becomes the one in use.
    CKorinFactory();
    // Leaves the factory in use as it is.
    virtual ~CKorinFactory();

    CKorinFactory(const CKorinFactory&) = delete;
    CKorinFactory& operator=(const CKorinFactory&) = delete;

    virtual boost::intrusive_ptr<io::IFileSystem> createFileSystem();
    // A new scene manager with one reference for the caller, built without a mesh cache.
    virtual scene::CSceneManager* createSceneManager(video::IVideoDriver* driver,
                                                     const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                     gui::ICursorControl* cursorControl, gui::IGUIEnvironment* gui);
    // The engine makes no GUI: null.
    virtual gui::IGUIEnvironment* createGUIEnvironment(const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                       video::IVideoDriver* driver, IOSOperator* osOperator);

    // The factory in use; the engine's own default when none was constructed before.
    static CKorinFactory* getInstance();

    static CKorinFactory* s_instance;
};

} // namespace korin
