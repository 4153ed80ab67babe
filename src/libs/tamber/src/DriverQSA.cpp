/*
 * Plays the engine's mixed sound through a PCM channel, one fragment at a time. Constructing the
 * driver opens the channel, allocates the fragment and starts a thread whose callback has the
 * mixer fill that fragment and then writes it out. The driver lock guards the channel, the
 * fragment, the source list and the running and paused flags, so creating or destroying a source
 * cannot overlap a mix. Suspending keeps the channel open but turns the callback into a no-op,
 * while shutting down joins the thread before the channel is closed.
 */
#include "src/libs/tamber/src/DriverQSA.h"

#include <cstdio>
#include <cstring>

#include "base/MemoryHooks.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "src/libs/tamber/src/TamberThread.h"

namespace tamber
{

namespace
{
// The driver's messages go to standard output, where they are read on the device: the steps it
// enters and its errors alike.
void Print(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}
} // namespace

// The driver object is returned even when its set-up failed; it is then not running and
// CreateDriverSource gives null.
DriverInterface* CreateDriver() { return TamberNew<DriverQSA>(); }

DriverQSASource::DriverQSASource(void* format, void* params, std::uint32_t sourceId)
    : DriverCallbackSourceInterface(format, params, sourceId)
{
    Init();
}

DriverQSASource::~DriverQSASource() = default;

DriverQSA::DriverQSA() { Init(nullptr); }

// Joins the thread here, while the members its callback uses still exist.
DriverQSA::~DriverQSA() { Shutdown(); }

// Leaves the channel and fragment null, which is what DoCallback and Shutdown test and what lets a
// later Init open the device again.
void DriverQSA::CloseDevice()
{
    if (m_pcm)
        snd_pcm_close(m_pcm);
    m_pcm = nullptr;
    TamberFree(m_fragment);
    m_fragment = nullptr;
    m_fragmentBytes = 0;
}

void DriverQSA::Init(void* params)
{
    ScopedLock lock(m_mutex);
    DriverCallbackInterface::Init(params);
    // A second Init on an open driver must not open another channel or start another thread.
    if (m_pcm || m_thread)
        return;

    // Set-up stops silently at the first call that fails: a half-opened channel is closed again
    // and the driver stays not running.
    int result = snd_pcm_open_preferred(&m_pcm, &m_card, &m_device, SND_PCM_OPEN_PLAYBACK);
    if (result < 0 || !m_pcm)
    {
        m_pcm = nullptr;
        return;
    }

    snd_pcm_channel_info_t info;
    std::memset(&info, 0, sizeof(info));
    info.channel = SND_PCM_CHANNEL_PLAYBACK;
    result = snd_pcm_channel_info(m_pcm, &info);

    snd_pcm_channel_params_t channelParams;
    std::memset(&channelParams, 0, sizeof(channelParams));
    if (result >= 0)
    {
        channelParams.channel = SND_PCM_CHANNEL_PLAYBACK;
        channelParams.mode = SND_PCM_MODE_BLOCK;
        channelParams.format.interleave = 1;
        channelParams.format.format = SND_PCM_SFMT_S16_LE;
        channelParams.format.rate = kSampleRate;
        // The mixer always writes two channels, whatever the channel could take.
        channelParams.format.voices = 2;
        // Playback starts with the first data written, so the priming write below sets it going.
        // After an underrun the channel stops, and Recover has to prepare it again.
        channelParams.start_mode = SND_PCM_START_DATA;
        channelParams.stop_mode = SND_PCM_STOP_STOP;
        channelParams.buf.block.frag_size = info.min_fragment_size;
        channelParams.buf.block.frags_min = 1;
        channelParams.buf.block.frags_max = 2;
        std::snprintf(channelParams.subchannel_name, sizeof(channelParams.subchannel_name), "%s",
                      "Wave playback channel");
        result = snd_pcm_channel_params(m_pcm, &channelParams);
    }
    if (result >= 0)
        result = snd_pcm_channel_prepare(m_pcm, SND_PCM_CHANNEL_PLAYBACK);

    snd_pcm_channel_setup_t setup;
    std::memset(&setup, 0, sizeof(setup));
    if (result >= 0)
    {
        // The fragment size passed above was a request; the setup read back here gives the size in
        // force, and every later mix and write uses that one.
        setup.channel = SND_PCM_CHANNEL_PLAYBACK;
        result = snd_pcm_channel_setup(m_pcm, &setup);
    }
    // A fragment shorter than one frame would make the frame count passed to the mixer 0, as 3 / 4
    // is.
    if (result != 0 || setup.buf.block.frag_size < kFrameBytes)
    {
        CloseDevice();
        return;
    }
    m_fragmentBytes = setup.buf.block.frag_size;

    m_fragment = static_cast<short*>(TamberAlloc(static_cast<std::size_t>(m_fragmentBytes)));
    if (!m_fragment)
    {
        CloseDevice();
        return;
    }

    // The mixer's callback period is the fragment size in bytes over the rate: four times the
    // fragment's playing time, which is how far ahead queued data is kept when it is dropped.
    DriverCallbackSourceInterface::SetDriverCallbackPeriod(static_cast<double>(m_fragmentBytes) / kSampleRate);
    DriverCallbackSourceInterface::SetDriverSampleRate(kSampleRate);

    // Prime the device with a fragment of silence (nothing is playing yet).
    _FillBuffer(m_fragment, m_fragmentBytes / kFrameBytes);
    snd_pcm_write(m_pcm, m_fragment, m_fragmentBytes);

    SetDefaultParameter();

    // The lock is still held, so the new thread's first callback waits until the flags below are
    // set.
    m_thread = TamberNew<TamberThread>(&DriverQSA::UpdateThreaded, this, nullptr, "DriverQSA::Update");
    if (!m_thread || !m_thread->IsStarted())
    {
        Print("error in DriverQSA init, could not start TamberThread\n");
        TamberThread* thread = m_thread;
        m_thread = nullptr;
        // A thread object whose thread never started has nothing to join.
        TamberDelete(thread);
        CloseDevice();
        return;
    }
    m_paused = false;
    m_running = true;
}

void DriverQSA::UpdateThreaded(void* driver, void*)
{
    if (driver)
        static_cast<DriverQSA*>(driver)->DoCallback();
}

void DriverQSA::DoCallback()
{
    ScopedLock lock(m_mutex);
    // Returning before the mix while paused leaves the sources' queues where they are, so Resume
    // continues from the same point.
    if (!m_fragment || m_paused || !m_pcm)
        return;
    _FillBuffer(m_fragment, m_fragmentBytes / kFrameBytes);
    const int written = snd_pcm_write(m_pcm, m_fragment, m_fragmentBytes);
    if (written < m_fragmentBytes)
        Recover(written, m_fragmentBytes);
}

void DriverQSA::Recover(int written, int size)
{
    Print("entering DriverQSA Recover\n");
    std::memset(&m_status, 0, sizeof(m_status));
    m_status.channel = SND_PCM_CHANNEL_PLAYBACK;
    if (snd_pcm_channel_status(m_pcm, &m_status) < 0)
    {
        std::fputs("underrun: playback channel status error\n", stderr);
        std::fflush(stderr);
    }
    if (m_status.status == SND_PCM_STATUS_READY || m_status.status == SND_PCM_STATUS_UNDERRUN)
    {
        if (snd_pcm_channel_prepare(m_pcm, SND_PCM_CHANNEL_PLAYBACK) < 0)
        {
            std::fputs("underrun: playback channel prepare error\n", stderr);
            std::fflush(stderr);
        }
    }
    // A negative result counts as nothing written, so the whole fragment is sent again. With 1024
    // of 4096 bytes taken, the remaining 3072 go out from byte 1024; the cast makes the offset
    // count bytes, not shorts.
    const int done = written > 0 ? written : 0;
    if (done < size)
        snd_pcm_plugin_write(m_pcm, reinterpret_cast<const std::uint8_t*>(m_fragment) + done, size - done);
}

void DriverQSA::Suspend()
{
    Print("****entering DriverQSA Suspend\n");
    ScopedLock lock(m_mutex);
    if (!m_running)
        return;
    snd_pcm_playback_pause(m_pcm);
    m_paused = true;
}

void DriverQSA::Resume()
{
    Print("****entering DriverQSA Resume\n");
    ScopedLock lock(m_mutex);
    if (!m_running)
        return;
    snd_pcm_playback_resume(m_pcm);
    m_paused = false;
}

void DriverQSA::Shutdown()
{
    Print("****entering DriverQSA Shutdown\n");
    TamberThread* thread = nullptr;
    {
        ScopedLock lock(m_mutex);
        if (!m_pcm)
            return;
        // Cleared before the lock is released, so no source can be created while the thread is
        // being joined.
        m_running = false;
        thread = m_thread;
        m_thread = nullptr;
    }
    // The output thread's callback takes the driver lock: it is joined with the lock released.
    TamberDelete(thread);

    ScopedLock lock(m_mutex);
    // Another Shutdown may have closed the channel while the lock was free.
    if (!m_pcm)
        return;
    snd_pcm_plugin_playback_drain(m_pcm);
    CloseDevice();
}

DriverSourceInterface* DriverQSA::CreateDriverSource(void* format, void* params, int)
{
    ScopedLock lock(m_mutex);
    if (!m_running || !format)
        return nullptr;
    DriverQSASource* source = TamberNew<DriverQSASource>(format, params, static_cast<std::uint32_t>(m_nextSourceId));
    if (!source)
        return nullptr;
    // A source missing from the list would never be mixed or found by DestroyDriverSource, so it
    // is deleted at once.
    if (!m_sources.Append(source))
    {
        TamberDelete(source);
        return nullptr;
    }
    // Wraps to 1 because a source with id 0 takes no parameters or buffers.
    m_nextSourceId = m_nextSourceId == INT32_MAX ? 1 : m_nextSourceId + 1;
    return source;
}

void DriverQSA::DestroyDriverSource(DriverSourceInterface* source)
{
    ScopedLock lock(m_mutex);
    if (!source)
        return;
    for (std::int32_t i = 0; i < m_sources.Size(); ++i)
    {
        if (static_cast<DriverSourceInterface*>(m_sources[i]) != source)
            continue;
        DriverCallbackSourceInterface* found = m_sources[i];
        // Taken off the list before deletion, under the lock, so the next mix cannot reach it. A
        // pointer not in the list is ignored.
        m_sources.RemoveAt(i);
        TamberDelete(found);
        return;
    }
}

bool DriverQSA::IsPaused()
{
    ScopedLock lock(m_mutex);
    return m_paused;
}

std::int32_t DriverQSA::GetFragmentBytes()
{
    ScopedLock lock(m_mutex);
    return m_fragmentBytes;
}

} // namespace tamber
