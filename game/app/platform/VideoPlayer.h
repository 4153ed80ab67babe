#pragma once
// Plays the intro video once at start-up through the multimedia renderer, into the game's
// window group, and follows the playback through the renderer context's PPS "state" and
// "status" objects. While it plays it is the event pump's listener: minimising pauses it,
// full screen resumes it at its last position, the exit request stops it, and a tap released
// from 7080 ms of playback on skips it.

#include "game/app/platform/IEventsListener.h"
#include "platform/mmr.h"

class VideoPlayer : public IEventsListener
{
public:
    // A tap skips the video only once playback is past this position (ms).
    static constexpr int k_skipAfterMs = 7079;
    static constexpr int k_ppsBufferSize = 200;

    VideoPlayer();
    ~VideoPlayer() override;

    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Attaches the track and plays it. Null (no path) plays nothing.
    void play(const char* url);
    // Reads the status objects: true while the renderer plays or the player is paused, unless
    // a skip was asked for.
    bool isPlaying();
    void stop();
    void pause();
    void resume();

    void onFullScreen() override;
    void onMinimizedOrInvisible() override;
    void onScreenRotationChanged(int angle) override;
    void onExit() override;
    void onTouchRelease(int touchId, int x, int y) override;

    int getPosition() const { return m_position; }
    bool isPaused() const { return m_paused; }
    bool isSkipRequested() const { return m_skipRequested; }
    // The exit request arrived while the video played; the game still has to act on it.
    bool isExitRequested() const { return m_exitRequested; }
    const char* getContextName() const { return m_contextName; }

private:
    int openStatusObject(const char* object);
    // Up to 199 characters of an object, from its start, as text; "" when it does not read.
    const char* readObject(int fd, char* buffer);
    void logError(const char* call);

    static int s_contextCount;

    char m_contextName[32];
    mmr_connection_t* m_connection;
    mmr_context_t* m_context;
    int m_videoOutput;
    int m_audioOutput;
    bool m_inputAttached;
    int m_stateFd;
    int m_statusFd;
    char* m_stateBuffer;
    char* m_statusBuffer;
    int m_position;
    bool m_paused;
    bool m_skipRequested;
    bool m_exitRequested;
};
