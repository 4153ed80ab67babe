#pragma once
// The process's game object: it sets up the window, the event pump and the application,
// plays the intro video and runs the frame loop: events, then one application frame and a
// buffer swap while the window is full screen, or a 100 ms sleep while it is not.

#include <cstdint>

#include "game/app/platform/IEventsListener.h"

class VideoPlayer;

class TarnGame : public IEventsListener
{
public:
    // How the loop waits while the window is not active; tests install their own.
    typedef void (*SleepFunction)(unsigned microseconds);
    static SleepFunction Sleep;
    static constexpr unsigned k_inactiveSleepUs = 100000;

    static TarnGame& instance();

    // init, the intro, then the frame loop until the exit request has torn everything down.
    // Returns the process status: 0 after the exit request, 1 when start-up failed.
    int start();
    // The screen, the event pump and the application. False when one of them cannot come up.
    bool init();
    // Clears the listener, then takes the application, the event pump and the screen down.
    void destroy();
    void playIntroVideo();

    void onFullScreen() override;
    void onMinimizedOrInvisible() override;
    void onScreenRotationChanged(int angle) override;
    void onExit() override;
    void onTouchPress(int touchId, int x, int y) override;
    void onTouchRelease(int touchId, int x, int y) override;
    void onTouchMove(int touchId, int x, int y) override;

    int isActive() const { return m_active; }
    bool isDestroyed() const { return m_destroyed; }
    // Frames run by the loop (application frames with their swap) since start.
    std::uint64_t getFrameCount() const { return m_frames; }

private:
    TarnGame() = default;
    ~TarnGame() override;

    VideoPlayer* m_videoPlayer = nullptr;
    int m_active = 1;
    bool m_destroyed = false;
    std::uint64_t m_frames = 0;
};
