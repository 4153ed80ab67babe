// The PCM stand-in's output to a real sound device, through Debian's libasound. Its blocking
// write with a buffer of two fragments paces the writer at the device's rate.

#include <alsa/asoundlib.h>

#include <cerrno>

#include "platform/qsa/QsaOutput.h"

namespace platform
{
namespace qsa
{
namespace detail
{

namespace
{

// libasound reports its own failures on standard error; the stand-in says what it chose itself.
void quietErrors(const char*, int, const char*, int, const char*, ...) {}

// Owns the open PCM handle and closes it when destroyed. configure() has to come before write(),
// since it sets the frame size by which byte counts are turned into the frames libasound counts
// in.
class AlsaOutput : public Output
{
public:
    explicit AlsaOutput(snd_pcm_t* pcm) : m_pcm(pcm) {}
    ~AlsaOutput() override { snd_pcm_close(m_pcm); }

    bool configure(int rate, int voices, int fragmentBytes) override
    {
        m_frameBytes = voices * 2;
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        if (snd_pcm_hw_params_any(m_pcm, hw) < 0)
            return false;
        unsigned int wantedRate = static_cast<unsigned int>(rate);
        // 16-bit stereo has 4-byte frames, so a 4096-byte fragment gives a period of 1024 frames
        // and a buffer of 2048, which is the two-fragment queue.
        snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(fragmentBytes / m_frameBytes);
        snd_pcm_uframes_t buffer = period * 2;
        int direction = 0;
        // The chain stops at the first refusal. Each setter narrows what the next may choose, and
        // the final snd_pcm_hw_params() installs the result, so it has to stay last.
        if (snd_pcm_hw_params_set_rate_resample(m_pcm, hw, 1) < 0 ||
            snd_pcm_hw_params_set_access(m_pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(m_pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
            snd_pcm_hw_params_set_channels(m_pcm, hw, static_cast<unsigned int>(voices)) < 0 ||
            snd_pcm_hw_params_set_rate_near(m_pcm, hw, &wantedRate, &direction) < 0 ||
            snd_pcm_hw_params_set_period_size_near(m_pcm, hw, &period, &direction) < 0 ||
            snd_pcm_hw_params_set_buffer_size_near(m_pcm, hw, &buffer) < 0 || snd_pcm_hw_params(m_pcm, hw) < 0)
            return false;
        m_canPause = snd_pcm_hw_params_can_pause(hw) != 0;
        if (wantedRate != static_cast<unsigned int>(rate))
            log("sound output: the ALSA device plays at %u Hz instead of %d Hz", wantedRate, rate);
        return true;
    }

    bool prepare() override { return snd_pcm_prepare(m_pcm) == 0; }

    // Repeats until the device has taken all whole frames. A failure after some progress comes
    // back as a short count: 600 of 1024 stereo frames and then an error give 2400, from which
    // writeBytes() marks the under-run. A trailing part of a frame is not taken, so `size` should
    // be a multiple of the frame size.
    int write(const std::uint8_t* data, int size) override
    {
        const snd_pcm_uframes_t frames = static_cast<snd_pcm_uframes_t>(size / m_frameBytes);
        snd_pcm_uframes_t done = 0;
        while (done < frames)
        {
            const snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, data + done * m_frameBytes, frames - done);
            if (written == -EINTR || written == -EAGAIN)
                continue;
            if (written < 0)
                return done > 0 ? static_cast<int>(done * m_frameBytes) : static_cast<int>(written);
            done += static_cast<snd_pcm_uframes_t>(written);
        }
        return static_cast<int>(done * m_frameBytes);
    }

    bool pause(bool paused) override
    {
        if (m_canPause)
            return snd_pcm_pause(m_pcm, paused ? 1 : 0) == 0;
        // A device that cannot pause drops its queue and starts again with the next write.
        return paused ? snd_pcm_drop(m_pcm) == 0 : snd_pcm_prepare(m_pcm) == 0;
    }

    void drain() override { snd_pcm_drain(m_pcm); }

    int queuedBytes() override
    {
        snd_pcm_sframes_t delay = 0;
        // The delay can be negative after an under-run, which counts as an empty queue.
        if (snd_pcm_delay(m_pcm, &delay) < 0 || delay < 0)
            return 0;
        return static_cast<int>(delay * m_frameBytes);
    }

private:
    snd_pcm_t* m_pcm;
    int m_frameBytes = 4;
    bool m_canPause = false;
};

} // namespace

std::unique_ptr<Output> makeAlsaOutput(const std::string& device)
{
    // The handler goes in before the open, so that a failed try in "auto" mode stays quiet. Mode 0
    // below opens the device blocking, which write() needs for its pacing.
    snd_lib_error_set_handler(&quietErrors);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0 || !pcm)
        return nullptr;
    return std::make_unique<AlsaOutput>(pcm);
}

} // namespace detail
} // namespace qsa
} // namespace platform
