/*
 * Brings up the screen, the event pump and the application in that order, plays the intro video,
 * then repeats events, one application frame and a buffer swap until the exit request. The pump's
 * listener is the video player during the intro and this object afterwards. Listener callbacks
 * steer the loop through two fields it reads after handling events: m_active chooses between a
 * frame and a sleep, m_destroyed ends the loop.
 */
#include "game/app/platform/TarnGame.h"

#include <unistd.h>

#include "game/app/Diagnostics.h"
#include "game/app/platform/AppPlaybook.h"
#include "game/app/platform/EventHandler.h"
#include "game/app/platform/FrameStepClock.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/VideoPlayer.h"
#include "platform/screen.h"

namespace {

void sleepMicroseconds(unsigned microseconds) { usleep(microseconds); }

constexpr int kGameWidth = 1024;
constexpr int kGameHeight = 600;

} // namespace

TarnGame::SleepFunction TarnGame::Sleep = &sleepMicroseconds;

TarnGame& TarnGame::instance()
{
    static TarnGame game;
    return game;
}

TarnGame::~TarnGame() { delete m_videoPlayer; }

int TarnGame::start()
{
    m_active = 1;
    m_destroyed = false;
    m_frames = 0;
    FrameStepClock::installFromEnvironment();
    if (!init())
    {
        // init may have stopped half way, so destroy can run here with the later parts not yet
        // brought up.
        destroy();
        return 1;
    }
    playIntroVideo();
    EventHandler& events = EventHandler::instance();
    if (!m_destroyed)
        events.setListener(this);

    // After the exit request has torn the application, the pump and the screen down nothing
    // is left to run, and the process ends.
    while (!m_destroyed)
    {
        events.handleEvents();
        // handleEvents can call onExit, which takes the application and the screen down, so
        // neither may be touched in this round.
        if (m_destroyed)
            break;
        if (!m_active)
        {
            Sleep(k_inactiveSleepUs);
            continue;
        }
        AppPlaybook::instance().onAppUpdate();
        Screen::instance().swapBuffers();
        ++m_frames;
    }
    return 0;
}

bool TarnGame::init()
{
    Screen& screen = Screen::instance();
    if (!screen.init())
        return false;
    // The pump is given the screen context, so the screen has to be open first.
    EventHandler::instance().init(screen.getScreenContext());
    return AppPlaybook::instance().onAppInit(kGameWidth, kGameHeight);
}

void TarnGame::destroy()
{
    EventHandler& events = EventHandler::instance();
    // With the listener cleared first, later events no longer reach this object. The rest goes in
    // the reverse order of init: the pump goes before the screen whose context it was given.
    events.setListener(nullptr);
    AppPlaybook::instance().onAppDestroy();
    events.destroy();
    Screen::instance().destroy();
    m_destroyed = true;
}

// Minimising during the intro reaches the player, not this object, so m_active is still 1 when the
// loop starts.
void TarnGame::playIntroVideo()
{
    Screen::instance().cleanScreenForVideo();

    EventHandler& events = EventHandler::instance();
    m_videoPlayer = new VideoPlayer;
    if (!m_videoPlayer)
        return;
    events.setListener(m_videoPlayer);
    m_videoPlayer->play(AppPlaybook::instance().getVideoFileName());
    while (m_videoPlayer->isPlaying())
        events.handleEvents();
    m_videoPlayer->stop();
    events.setListener(nullptr);
    // Read before the delete, because the flag lives in the player.
    const bool exitRequested = m_videoPlayer->isExitRequested();
    delete m_videoPlayer;
    m_videoPlayer = nullptr;

    // The player only stops the video on the exit request; the game still has to end.
    if (exitRequested)
        onExit();
}

void TarnGame::onFullScreen()
{
    m_active = 1;
    AppPlaybook::instance().onAppResume();
}

void TarnGame::onMinimizedOrInvisible()
{
    m_active = 0;
    AppPlaybook::instance().onAppPause();
}

void TarnGame::onScreenRotationChanged(int angle)
{
    if (screen_window_t window = Screen::instance().getWindow())
        screen_set_window_property_iv(window, SCREEN_PROPERTY_ROTATION, &angle);
}

void TarnGame::onExit()
{
    m_active = 0;
    destroy();
}

void TarnGame::onTouchPress(int touchId, int x, int y) { AppPlaybook::instance().onTouchPress(touchId, x, y); }

void TarnGame::onTouchRelease(int touchId, int x, int y) { AppPlaybook::instance().onTouchRelease(touchId, x, y); }

void TarnGame::onTouchMove(int touchId, int x, int y) { AppPlaybook::instance().onTouchMove(touchId, x, y); }
