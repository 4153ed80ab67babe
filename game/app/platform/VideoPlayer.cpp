/*
 * Plays one video through a renderer context and learns about its progress by polling two PPS text
 * objects named after that context. The constructor connects, creates the context, attaches the
 * outputs and opens the objects; play then attaches the track, and the caller alternates isPlaying
 * with event handling until it returns false. Event callbacks set the pause, skip and exit flags,
 * and isPlaying turns them into its answer. Without a context the player stays inert: play, stop
 * and the renderer calls in resume are skipped.
 */
#include "game/app/platform/VideoPlayer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/app/Diagnostics.h"
#include "game/app/platform/Screen.h"
#include "platform/pps.h"
#include "platform/screen.h"

// Numbers the context names, so that a second player gets SampleVideoContext1 and does not share
// the PPS path of the first.
int VideoPlayer::s_contextCount = 0;

namespace {

constexpr const char* kVideoOutput = "screen:?winid=screenGroupBrimfall2&wingrp=screenGroupBrimfall2";
constexpr const char* kAudioOutput = "snd:/dev/snd/pcmPreferredp";

// The integer after "position::", saturated to the int range; -1 when there is none.
int parsePosition(const char* text)
{
    const char* found = std::strstr(text, "position::");
    if (!found)
        return -1;
    found += std::strlen("position::");
    // A sign or a blank counts as no position: "position::7080" gives 7080, "position::-5" gives
    // -1.
    if (*found < '0' || *found > '9')
        return -1;
    errno = 0;
    long long value = std::strtoll(found, nullptr, 10);
    if (errno == ERANGE || value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

} // namespace

VideoPlayer::VideoPlayer()
    : m_contextName(), m_connection(nullptr), m_context(nullptr), m_videoOutput(-1), m_audioOutput(-1),
      m_inputAttached(false), m_stateFd(-1), m_statusFd(-1), m_stateBuffer(nullptr), m_statusBuffer(nullptr),
      m_position(0), m_paused(false), m_skipRequested(false), m_exitRequested(false)
{
    std::snprintf(m_contextName, sizeof(m_contextName), "SampleVideoContext%i", s_contextCount);
    ++s_contextCount;

    m_connection = mmr_connect(nullptr);
    if (m_connection)
        m_context = mmr_context_create(m_connection, m_contextName, 0, 0777);
    if (!m_context)
    {
        appLog("VideoPlayer: no renderer context %s\n", m_contextName);
        // Both descriptors stay -1 and both buffers null, so isPlaying returns false at once.
        return;
    }

    m_videoOutput = mmr_output_attach(m_context, kVideoOutput, "video");
    if (m_videoOutput < 0)
        logError("mmr_output_attach(video)");
    m_audioOutput = mmr_output_attach(m_context, kAudioOutput, "audio");
    if (m_audioOutput < 0)
        logError("mmr_output_attach(audio)");

    // The paths contain the context name, so the objects are opened after the context has been
    // created.
    m_stateFd = openStatusObject("state");
    m_statusFd = openStatusObject("status");
    m_stateBuffer = new (std::nothrow) char[k_ppsBufferSize]();
    m_statusBuffer = new (std::nothrow) char[k_ppsBufferSize]();
}

VideoPlayer::~VideoPlayer()
{
    // Only a player that attached a track takes it down piece by piece. Without one (a missing
    // video) the disconnect below ends the context, and the two status objects stay open until
    // the process ends: the intro makes one player.
    if (m_inputAttached && m_context)
    {
        // The order goes from the inside out: track, status descriptors, outputs, context, and
        // last the connection, which the context depends on.
        if (mmr_input_detach(m_context) != 0)
            logError("mmr_input_detach");
        m_inputAttached = false;
        if (m_stateFd >= 0)
            close(m_stateFd);
        if (m_statusFd >= 0)
            close(m_statusFd);
        m_stateFd = m_statusFd = -1;
        if (m_audioOutput >= 0 && mmr_output_detach(m_context, static_cast<unsigned>(m_audioOutput)) != 0)
            logError("mmr_output_detach(audio)");
        if (m_videoOutput >= 0 && mmr_output_detach(m_context, static_cast<unsigned>(m_videoOutput)) != 0)
            logError("mmr_output_detach(video)");
        if (mmr_context_destroy(m_context) != 0)
            appLog("VideoPlayer: mmr_context_destroy failed\n");
        m_context = nullptr;
        m_audioOutput = m_videoOutput = -1;
    }
    delete[] m_stateBuffer;
    delete[] m_statusBuffer;
    if (m_connection)
        mmr_disconnect(m_connection);
}

int VideoPlayer::openStatusObject(const char* object)
{
    char path[1024];
    int length = std::snprintf(path, sizeof(path), "%s/services/multimedia/renderer/context/%s/%s",
                               platform::ppsRoot(), m_contextName, object);
    // snprintf returns the length the whole path needs, so 1024 or more means that it was cut
    // short.
    if (length < 0 || static_cast<unsigned>(length) >= sizeof(path))
    {
        appLog("VideoPlayer: the path of the %s object does not fit %zu bytes\n", object, sizeof(path));
        return -1;
    }
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        appLog("VideoPlayer: cannot open %s (%s)\n", path, std::strerror(errno));
    return fd;
}

const char* VideoPlayer::readObject(int fd, char* buffer)
{
    if (!buffer)
        return "";
    // Reading at offset 0 fetches the object from its start on each poll without moving the file
    // position. One byte is left for the terminator; a failed read gives -1 and so an empty
    // string.
    ssize_t count = pread(fd, buffer, k_ppsBufferSize - 1, 0);
    buffer[count > 0 ? count : 0] = '\0';
    return buffer;
}

void VideoPlayer::logError(const char* call)
{
    const mmr_error_info_t* error = mmr_error_info(m_context);
    appLog("VideoPlayer: %s failed: error %d (%s)\n", call, error->error_code,
                error->message ? error->message : "");
}

void VideoPlayer::play(const char* url)
{
    if (!m_context)
        return;
    // Records whether a track is attached, which decides if the destructor detaches the parts one
    // by one.
    m_inputAttached = true;
    if (!url)
    {
        m_inputAttached = false;
        appLog("VideoPlayer: no video to play\n");
    }
    else if (mmr_input_attach(m_context, url, "track") != 0)
    {
        m_inputAttached = false;
        logError("mmr_input_attach");
    }
    if (mmr_play(m_context) != 0)
        logError("mmr_play");
}

// Refreshes m_position before looking at the state; a status without a usable position keeps the
// last one. A paused player counts as playing, which keeps the caller handling events so that
// onFullScreen can arrive and resume it. Without an open state object the answer is false.
bool VideoPlayer::isPlaying()
{
    if (m_statusFd >= 0)
    {
        int position = parsePosition(readObject(m_statusFd, m_statusBuffer));
        if (position >= 0)
            m_position = position;
    }
    if (m_stateFd >= 0)
    {
        const char* state = readObject(m_stateFd, m_stateBuffer);
        // After the exit request the intro is over even while paused, or it would hold the
        // process past its window.
        if (std::strstr(state, "state::playing") || m_paused)
            return !m_skipRequested && !m_exitRequested;
    }
    return false;
}

void VideoPlayer::stop()
{
    if (m_context && mmr_stop(m_context) != 0)
        logError("mmr_stop");
}

void VideoPlayer::pause()
{
    m_paused = true;
    stop();
}

// Starts playback again and then seeks to the last position isPlaying read. onFullScreen calls
// this whether or not the player was paused. The 16 bytes hold the largest int, 2147483647, with
// its terminator.
void VideoPlayer::resume()
{
    if (m_context)
    {
        if (mmr_play(m_context) != 0)
            logError("mmr_play");
        char position[16];
        std::snprintf(position, sizeof(position), "%d", m_position);
        if (mmr_seek(m_context, position) != 0)
            logError("mmr_seek");
    }
    m_paused = false;
}

void VideoPlayer::onFullScreen() { resume(); }

void VideoPlayer::onMinimizedOrInvisible() { pause(); }

void VideoPlayer::onScreenRotationChanged(int angle)
{
    if (screen_window_t window = Screen::instance().getWindow())
        screen_set_window_property_iv(window, SCREEN_PROPERTY_ROTATION, &angle);
}

// Only sets the flag and stops the video. The owner reads the flag after its loop, since deleting
// the player here would destroy it inside its own callback.
void VideoPlayer::onExit()
{
    m_exitRequested = true;
    stop();
}

void VideoPlayer::onTouchRelease(int /*touchId*/, int /*x*/, int /*y*/)
{
    // m_position dates from the last isPlaying call; at 7079 the tap is ignored, at 7080 it skips.
    if (m_position > k_skipAfterMs)
        m_skipRequested = true;
}
