/*
 * Carries the platform loop's calls into the application and the engine device. Start-up stores
 * the window size, creates the application, then a device of that size, and hands the device over.
 * After that a frame pumps the device and updates the application, while touches go in as events
 * posted to the device. The free functions share the device pointer and the alive and paused
 * flags; appDestroy clears all three.
 */
#include "game/app/platform/AppPlaybook.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/IDevice.h"
#include "engine/core/IEventReceiver.h"
#include "engine/korin.h"
#include "game/app/Application.h"
#include "game/app/Diagnostics.h"
#include "base/AppPath.h"
#include "src/libs/tamber/src/TamberEngine.h"

int s_windowWidth = 0;
int s_windowHeight = 0;
int kWindowWidth = 0;
int kWindowHeight = 0;
int g_appAlive = 0;
int g_appPaused = 0;

namespace {

constexpr unsigned kAppPathSize = 512;
constexpr unsigned kAllSoundGroups = 0xFFFFFFFFu;
constexpr float kPauseFadeSeconds = 0.1f;

// Null until appInit creates the device and again after appDestroy, so appUpdate and appOnTouch
// test it before use.
korin::IDevice* g_device = nullptr;

// Pauses the sound engine's emitters; before the engine exists nothing plays.
void pauseSoundEngine(unsigned groupMask, float fadeSeconds)
{
    if (tamber::TamberEngine::s_tamberEngine)
        tamber::TamberEngine::s_tamberEngine->PauseAllEmitters(groupMask, fadeSeconds);
}

} // namespace

AppPlaybook::PauseAllEmittersFunction AppPlaybook::PauseAllEmitters = &pauseSoundEngine;

void initPath()
{
    // The buffer is allocated once and kept, so a repeated call rewrites the same memory and
    // earlier copies of the pointer stay valid.
    if (!m_gAppPath)
        m_gAppPath = new (std::nothrow) char[kAppPathSize]();
    if (!m_gAppPath)
        return;
    std::memset(m_gAppPath, 0, kAppPathSize);
    std::snprintf(m_gAppPath, kAppPathSize, "%s", "app/native");
}

bool appInit()
{
    initPath();
    Application::CreateInstance();
    Application* application = Application::s_instance;
    if (!application)
    {
        appLog("appInit: no application\n");
        return false;
    }
    application->SetResolution(s_windowWidth, s_windowHeight);
    // These copies change only here, so they follow the size given to onAppInit once an
    // application exists.
    kWindowWidth = s_windowWidth;
    kWindowHeight = s_windowHeight;

    g_device = korin::createDevice(k_appDriverType, korin::core::dimension2d<int>(s_windowWidth, s_windowHeight), 16,
                                   false, false, false, nullptr);
    if (!g_device)
    {
        appLog("appInit: no engine device\n");
        return false;
    }
    // A fresh application runs and is not paused.
    g_appAlive = 1;
    g_appPaused = 0;
    // From here the application holds the device's reference and releases it with itself.
    application->InitWin32(g_device, 0, nullptr);
    // The application has said what it could not load; the caller takes everything down.
    return !application->HasStartupFailed();
}

int appUpdate()
{
    // The constructor sets the alive flag before any application exists, which is why the two
    // pointers are tested as well.
    if (!g_appAlive || g_appPaused)
        return 0;
    Application* application = Application::s_instance;
    if (!application || !g_device)
        return 0;
    // When run() returns false the update is skipped, yet the result is still 1 because a frame
    // was due.
    if (g_device->run())
        application->Update();
    return 1;
}

void appOnTouch(int kind, int x, int y, int touchId)
{
    // Only the first two fingers count.
    if (touchId > 1 || !g_device)
        return;
    // The braces zero the whole event, so fields not set below never carry stray values.
    korin::SEvent event{};
    event.EventType = korin::EET_POINTER_INPUT_EVENT;
    switch (kind)
    {
    case 1:
        event.PointerInput.Event = korin::EPIE_PRESSED;
        break;
    case 0:
        event.PointerInput.Event = korin::EPIE_RELEASED;
        break;
    case 2:
        event.PointerInput.Event = korin::EPIE_MOVED;
        break;
    default:
        return;
    }
    event.PointerInput.ID = touchId;
    event.PointerInput.X = x;
    event.PointerInput.Y = y;
    g_device->postEventFromUser(event);
}

void appPause()
{
    appLog("appPause()\n");
    if (g_appPaused)
        return;
    // The flag makes repeated pauses collapse into one: a second call returns above and
    // Application::Pause() is not run again.
    g_appPaused = 1;
    if (Application::s_instance)
        Application::s_instance->Pause();
}

void appResume()
{
    appLog("appResume()\n");
    if (!g_appPaused)
        return;
    g_appPaused = 0;
    if (Application::s_instance)
        Application::s_instance->Resume();
}

void appDestroy()
{
    Application* application = Application::s_instance;
    if (application)
    {
        application->Quit();
        // The destructor releases the device, which runs the engine's exit steps, while the
        // window's context is still current.
        delete application;
    }
    else if (g_device)
        g_device->drop();
    // Both branches have given up the device by now, so the pointer is cleared before appDevice
    // can hand it out.
    g_device = nullptr;
    g_appAlive = 0;
    g_appPaused = 0;
}

korin::IDevice* appDevice() { return g_device; }

AppPlaybook& AppPlaybook::instance()
{
    static AppPlaybook playbook;
    return playbook;
}

AppPlaybook::AppPlaybook() : m_dataFolder("data/"), m_videoPath()
{
    g_appPaused = 0;
    g_appAlive = 1;
}

bool AppPlaybook::onAppInit(int width, int height)
{
    // The size must be stored before appInit runs, because appInit takes no arguments and reads
    // these globals.
    s_windowWidth = width;
    s_windowHeight = height;
    return appInit();
}

bool AppPlaybook::onAppUpdate()
{
    // The result is dropped, so a paused or skipped frame also reports true to the caller.
    appUpdate();
    return true;
}

void AppPlaybook::onAppPause()
{
    // This runs before the paused flag is tested, so the sound request goes out even when appPause
    // then returns early.
    PauseAllEmitters(kAllSoundGroups, kPauseFadeSeconds);
    appPause();
}

void AppPlaybook::onAppResume() { appResume(); }

void AppPlaybook::onAppDestroy() { appDestroy(); }

// The touch id comes first here but last in appOnTouch; all are plain ints, so the compiler would
// not notice a swap.
void AppPlaybook::onTouchPress(int touchId, int x, int y) { appOnTouch(1, x, y, touchId); }

void AppPlaybook::onTouchRelease(int touchId, int x, int y) { appOnTouch(0, x, y, touchId); }

void AppPlaybook::onTouchMove(int touchId, int x, int y) { appOnTouch(2, x, y, touchId); }

const char* AppPlaybook::getVideoFileName()
{
    char workingDirectory[1024];
    // getcwd needs room for the terminator, so 1023 bytes is the longest directory accepted.
    if (!getcwd(workingDirectory, sizeof(workingDirectory)))
    {
        appLog("getVideoFileName: the working directory is unknown or longer than %zu bytes\n",
                    sizeof(workingDirectory) - 1);
        return nullptr;
    }
    int length = std::snprintf(m_videoPath, sizeof(m_videoPath), "%s/app/native/data/intro/logo.mp4", workingDirectory);
    // snprintf returns the length the full text needs without its terminator. The fixed tail is 31
    // bytes, so a directory of 224 bytes gives 255 and fits, while 225 gives 256 and is refused.
    if (length < 0 || static_cast<unsigned>(length) >= sizeof(m_videoPath))
    {
        appLog("getVideoFileName: the intro path under %s does not fit %zu bytes\n", workingDirectory,
                    sizeof(m_videoPath));
        m_videoPath[0] = '\0';
        return nullptr;
    }
    // The pointer leads into this object, and the next call overwrites the text.
    return m_videoPath;
}
