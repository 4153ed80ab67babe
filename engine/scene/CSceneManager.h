#pragma once
// The scene manager of a device. Input reaches the active camera through it; no scene graph
// is kept yet, so there is never an active camera and every event goes unabsorbed.

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IEventReceiver.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/io/IFileSystem.h"

namespace korin {

namespace video {
class IVideoDriver;
}
namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui

namespace scene {

class IMeshCache;

// One counter however many counted interfaces the manager implements: the base is virtual.
// Counter 1 at construction; the device holds that reference.
class CSceneManager : public virtual IReferenceCounted, public IObject
{
public:
    CSceneManager(video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                  gui::ICursorControl* cursorControl, IMeshCache* meshCache, gui::IGUIEnvironment* gui);
    ~CSceneManager() override;

    // The active camera's answer to the event; false without an active camera.
    virtual bool postEventFromUser(const SEvent& event);
};

} // namespace scene
} // namespace korin
