#pragma once
// The root object of the engine: it owns the video driver, the 2D driver, the scene manager,
// the file system, the timer, the logger and the resource managers, delivers input events
// and runs the engine's per-frame step. The platform device derives from it, creates the
// video driver and answers the window operations.

#include <deque>
#include <queue>

#include <boost/intrusive_ptr.hpp>

#include "engine/SCreationParameters.h"
#include "engine/core/IEventReceiver.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/CVideoModeList.h"

namespace korin {

class ILogger;
class ITimer;

namespace video {
class IVideoDriver;
class C2DDriver;
// Pixel formats are defined with the textures; the device only names its own.
enum E_PIXEL_FORMAT : int;
} // namespace video
namespace scene {
class CSceneManager;
}
namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui
namespace collada {
class CResFileManager;
class CAnimationStreamingManager;
} // namespace collada

class IDevice : public IReferenceCounted
{
public:
    // Counter 1; runs the engine start-up with the first device and creates the timer, the
    // logger (or shares the process-wide one), the file system and the resource managers.
    explicit IDevice(const SCreationParameters& parameters);
    ~IDevice() override;

    IDevice(const IDevice&) = delete;
    IDevice& operator=(const IDevice&) = delete;

    virtual void reinitDriver() {}
    virtual void yield() = 0;
    virtual void sleep(unsigned timeMs, bool pauseTimer = false) = 0;
    virtual video::IVideoModeList* getVideoModeList();
    virtual void setWindowCaption(const wchar_t* text) = 0;
    virtual bool isWindowActive() const = 0;
    virtual bool isWindowFocused() const = 0;
    virtual bool isWindowMinimized() const = 0;
    virtual bool isFullscreen() const;
    // The colour format of the window: R5G6B5.
    virtual video::E_PIXEL_FORMAT getColorFormat() const;
    virtual void closeDevice() = 0;
    virtual void setResizeAble(bool resize = false) = 0;
    virtual void setScreenCapture(bool) {}
    // The platform's part of the frame step.
    virtual bool runImpl() = 0;

    // True when the version equals the engine's; otherwise warns and returns false.
    bool checkVersion(const char* version);

    // Gives the receiver to the logger and the GUI as well. Not counted; may be null.
    void setEventReceiver(IEventReceiver* receiver);
    IEventReceiver* getEventReceiver() const { return UserReceiver; }

    // Queued: kept for the next run(), returns true. Otherwise delivered now to the user
    // receiver, the GUI and the input-receiving (else the main) scene manager, stopping at
    // the first that absorbs it; returns whether one did.
    bool postEventFromUser(const SEvent& event, bool queued = false);
    // Makes a pointer position relative to the screen framebuffer, in place, and posts it.
    bool postMouseEventFromUser(SEvent& event, bool queued = false);

    // Delivers every queued event, those queued meanwhile included, then runs the platform step.
    bool run();

    // The scene manager that receives input instead of the main one; null restores the main one.
    void setInputReceivingSceneManager(scene::CSceneManager* manager);
    scene::CSceneManager* getInputReceivingSceneManager() const { return InputReceivingSceneManager; }

    video::IVideoDriver* getVideoDriver() const { return VideoDriver; }
    video::C2DDriver* get2DDriver() const { return Driver2D; }
    gui::IGUIEnvironment* getGUIEnvironment() const { return GUIEnvironment; }
    scene::CSceneManager* getSceneManager() const { return SceneManager; }
    ITimer* getTimer() const { return Timer; }
    gui::ICursorControl* getCursorControl() const { return CursorControl; }
    ILogger* getLogger() const { return Logger; }
    const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() const { return FileSystem; }
    collada::CResFileManager* getResFileManager() const { return ResFileManager; }
    collada::CAnimationStreamingManager* getAnimationStreamingManager() const { return AnimationStreamingManager; }
    const SCreationParameters& getCreationParameters() const { return CreationParams; }

protected:
    // Called by the platform device once it has a video driver: the 2D driver and the scene
    // manager, then the receiver again so that every part has it.
    void createGUIAndScene();

    collada::CResFileManager* ResFileManager;
    collada::CAnimationStreamingManager* AnimationStreamingManager;
    video::IVideoDriver* VideoDriver;
    video::C2DDriver* Driver2D;
    gui::IGUIEnvironment* GUIEnvironment;
    scene::CSceneManager* SceneManager;
    ITimer* Timer;
    gui::ICursorControl* CursorControl;
    IEventReceiver* UserReceiver;
    ILogger* Logger;
    boost::intrusive_ptr<io::IFileSystem> FileSystem;
    scene::CSceneManager* InputReceivingSceneManager;
    video::CVideoModeList VideoModeList;
    SCreationParameters CreationParams;
    std::queue<SEvent, std::deque<SEvent, core::SAllocator<SEvent>>> Events;

private:
    void giveReceiverToLogger(IEventReceiver* receiver);
};

} // namespace korin
