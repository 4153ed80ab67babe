#include "engine/IDevice.h"

#include <cstring>

#include "engine/CKorinFactory.h"
#include "engine/CLogger.h"
#include "engine/CTimer.h"
#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/korinInit.h"
#include "engine/core/os.h"
#include "engine/gui/ICursorControl.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"

namespace korin {

namespace {
// The device's colour format: R5G6B5.
const int COLOR_FORMAT_R5G6B5 = 5;
} // namespace

IDevice::IDevice(const SCreationParameters& parameters)
    : ResFileManager(nullptr), AnimationStreamingManager(nullptr), VideoDriver(nullptr), Driver2D(nullptr),
      GUIEnvironment(nullptr), SceneManager(nullptr), Timer(nullptr), CursorControl(nullptr),
      UserReceiver(parameters.EventReceiver), Logger(nullptr), InputReceivingSceneManager(nullptr),
      CreationParams(parameters)
{
    // The first device runs the engine's start-up steps; later ones only count.
    korin::init();

    ResFileManager = new collada::CResFileManager(this);
    AnimationStreamingManager = new collada::CAnimationStreamingManager();

    Timer = new CTimer();
    os::Timer::initTimer();

    // One logger per process, shared (and counted) by every device.
    if (os::Printer::Logger)
    {
        Logger = os::Printer::Logger;
        Logger->grab();
        giveReceiverToLogger(UserReceiver);
    }
    else
    {
        Logger = new CLogger(UserReceiver);
    }
    os::Printer::Logger = Logger;

    FileSystem = CKorinFactory::getInstance()->createFileSystem();

    const core::stringc versionLine = core::stringc("Korin Engine version ") + KORIN_ENGINE_VERSION;
    os::Printer::log(versionLine.c_str(), ELL_INFORMATION);

    checkVersion(CreationParams.EngineVersion);
}

IDevice::~IDevice()
{
    // The drivers go first. The scene managers hold the video driver themselves, so their nodes
    // still release materials and lights into a whole driver; the driver's end detaches the
    // textures that others still hold.
    if (GUIEnvironment)
        GUIEnvironment->drop();
    if (Driver2D)
        Driver2D->drop();
    if (VideoDriver)
        VideoDriver->drop();
    // The resource files ask the device for the driver to give their textures back: from here on
    // there is none, and they release their textures themselves.
    VideoDriver = nullptr;
    if (SceneManager)
        SceneManager->drop();
    if (InputReceivingSceneManager)
        InputReceivingSceneManager->drop();
    if (CursorControl)
        CursorControl->drop();

    if (Timer)
        Timer->drop();

    if (ResFileManager)
        ResFileManager->drop();
    ResFileManager = nullptr;

    delete AnimationStreamingManager;

    // The last device runs the engine's shut-down steps.
    korin::exit();

    if (Logger)
    {
        // A logger that outlives this device must not keep pointing at a receiver that may go
        // with it; the next device to set its receiver gives the logger a new one.
        CLogger* logger = dynamic_cast<CLogger*>(Logger);
        if (logger && UserReceiver && logger->getReceiver() == UserReceiver && Logger->getReferenceCount() > 1)
            logger->setReceiver(nullptr);

        ILogger* dropped = Logger;
        Logger = nullptr;
        if (dropped->drop() && os::Printer::Logger == dropped)
            os::Printer::Logger = nullptr;
    }

    // The event queue (undelivered events are discarded) and the video mode list go with the
    // members, before the file system, which is released last.
}

video::IVideoModeList* IDevice::getVideoModeList() { return &VideoModeList; }

bool IDevice::isFullscreen() const { return CreationParams.FullScreen; }

video::E_PIXEL_FORMAT IDevice::getColorFormat() const
{
    return static_cast<video::E_PIXEL_FORMAT>(COLOR_FORMAT_R5G6B5);
}

bool IDevice::checkVersion(const char* version)
{
    if (version && std::strcmp(version, KORIN_ENGINE_VERSION) == 0)
        return true;

    core::stringc warning("Warning: The library version of the Korin Engine (");
    warning += KORIN_ENGINE_VERSION;
    warning += ") does not match the version the application was compiled with (";
    warning += version ? version : "";
    warning += "). This may cause problems.";
    os::Printer::log(warning.c_str(), ELL_WARNING);
    return false;
}

void IDevice::giveReceiverToLogger(IEventReceiver* receiver)
{
    // Only the engine's own logger takes a receiver; a logger installed from elsewhere keeps
    // its own way of reporting.
    if (CLogger* logger = dynamic_cast<CLogger*>(Logger))
        logger->setReceiver(receiver);
}

void IDevice::setEventReceiver(IEventReceiver* receiver)
{
    UserReceiver = receiver;
    giveReceiverToLogger(receiver);
    if (GUIEnvironment)
        GUIEnvironment->setUserEventReceiver(receiver);
}

void IDevice::createGUIAndScene()
{
    if (VideoDriver)
    {
        // The built-in material types take their effects from the engine's resource files.
        if (video::CMaterialRendererManager* renderers = VideoDriver->getMaterialRendererManager())
            renderers->setEffectProvider(&collada::CColladaEffectProvider::Instance);
        Driver2D = new video::C2DDriver(VideoDriver);
    }

    SceneManager = CKorinFactory::getInstance()->createSceneManager(VideoDriver, FileSystem, CursorControl, GUIEnvironment);

    setEventReceiver(UserReceiver);
}

bool IDevice::postEventFromUser(const SEvent& event, bool queued)
{
    if (queued)
    {
        Events.push(event);
        return true;
    }

    if (UserReceiver && UserReceiver->onEvent(event))
        return true;

    if (GUIEnvironment && GUIEnvironment->postEventFromUser(event))
        return true;

    scene::CSceneManager* inputReceiver = InputReceivingSceneManager ? InputReceivingSceneManager : SceneManager;
    if (inputReceiver)
        return inputReceiver->postEventFromUser(event);

    return false;
}

bool IDevice::postMouseEventFromUser(SEvent& event, bool queued)
{
    if (VideoDriver)
    {
        if (const video::IVideoDriver::IFramebuffer* screen = VideoDriver->getScreenFramebuffer())
        {
            // Wrapping arithmetic, as the 32-bit fields have on the device: a far-off position
            // stays a defined value.
            event.PointerInput.X = static_cast<std::int32_t>(static_cast<std::uint32_t>(event.PointerInput.X) -
                                                             static_cast<std::uint32_t>(screen->getScreenOriginX()));
            event.PointerInput.Y = static_cast<std::int32_t>(static_cast<std::uint32_t>(event.PointerInput.Y) -
                                                             static_cast<std::uint32_t>(screen->getScreenOriginY()));
        }
    }
    return postEventFromUser(event, queued);
}

bool IDevice::run()
{
    while (!Events.empty())
    {
        // A copy: delivery may queue further events, which this loop delivers as well.
        const SEvent event = Events.front();
        Events.pop();
        postEventFromUser(event, false);
    }
    return runImpl();
}

void IDevice::setInputReceivingSceneManager(scene::CSceneManager* manager)
{
    // Grab before drop, so setting the same manager again keeps it alive.
    if (manager)
        manager->grab();
    if (InputReceivingSceneManager)
        InputReceivingSceneManager->drop();
    InputReceivingSceneManager = manager;
}

} // namespace korin
