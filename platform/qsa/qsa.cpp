// The PCM calls of the stand-in: one channel per handle, its status, and the output chosen when
// it opened.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/qsa/QsaInternal.h"

using platform::qsa::detail::control;
using platform::qsa::detail::Output;
using platform::qsa::testing::Call;

// One open channel. A usual run goes from NOTREADY through params (READY) and prepare (PREPARED)
// to the first write (RUNNING); a short write leaves UNDERRUN, and writes then fail with -EPIPE
// until the channel is prepared again. Where both locks are needed, this mutex is taken before the
// control's, and keeping that order avoids a deadlock.
struct snd_pcm
{
    // Guards the fields; never held while a write waits for the device.
    std::mutex mutex;
    int status = SND_PCM_STATUS_NOTREADY;
    bool configured = false;
    int rate = 0;
    int voices = 0;
    int fragmentBytes = 0;
    int underruns = 0;
    // Set by the open before the handle is handed out, so the calls use it without a null test.
    std::unique_ptr<Output> output;
};

namespace
{

// Counts the call and hands out a failure armed for it: true (with `result` set) when the call
// is to fail.
bool injected(Call call, int& result)
{
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    const int index = static_cast<int>(call);
    ++c.counts[index];
    if (!c.armed[index])
        return false;
    c.armed[index] = false;
    result = c.failure[index];
    return true;
}

std::string environment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

// The output the configuration asks for; null (with the reason logged) when there is none.
std::unique_ptr<Output> chooseOutput()
{
    namespace detail = platform::qsa::detail;
    bool memoryCapture = false;
    {
        // The flag is copied in a scope of its own because makeMemoryOutput() builds a Pacer,
        // whose constructor takes the same non-recursive mutex.
        auto& c = control();
        std::lock_guard<std::mutex> lock(c.mutex);
        memoryCapture = c.memoryCapture;
    }
    if (memoryCapture)
        return detail::makeMemoryOutput();
    const std::string mode = environment("TARN_SOUND_OUTPUT", "auto");
    const std::string device = environment("TARN_ALSA_DEVICE", "default");
    const char* wavPath = std::getenv("TARN_SOUND_WAV");

    if (mode == "alsa" || mode == "auto")
    {
        if (auto output = detail::makeAlsaOutput(device))
        {
            detail::log("sound output: ALSA device \"%s\"", device.c_str());
            return output;
        }
        if (mode == "alsa")
        {
            detail::log("sound output: the ALSA device \"%s\" does not open", device.c_str());
            return nullptr;
        }
    }
    // "auto" comes here when ALSA did not open, and tries the file when a path is named. If that
    // fails too it goes on to discard, whereas a failed "alsa" or "wav" ends with null and so with
    // -ENODEV from the open.
    if (mode == "wav" || (mode == "auto" && wavPath && *wavPath))
    {
        const std::string path = wavPath && *wavPath ? wavPath : "tarn-sound.wav";
        if (auto output = detail::makeWavOutput(path))
        {
            detail::log("sound output: writing the mix to the WAV file %s", path.c_str());
            return output;
        }
        detail::log("sound output: the WAV file %s cannot be written (%s)", path.c_str(), std::strerror(errno));
        if (mode == "wav")
            return nullptr;
    }
    else if (mode != "discard" && mode != "auto")
        detail::log("sound output: unknown TARN_SOUND_OUTPUT \"%s\"", mode.c_str());
    // Also reached with an unknown mode, which therefore still gives a working channel.
    detail::log("sound output: no sound device; the mix is discarded");
    return detail::makeDiscardOutput();
}

// Shared by the two write calls, which differ in the counter and armed failure they use. It checks
// the state, writes without the lock, then marks an under-run if fewer than `size` bytes were
// taken. An armed failure is used up even when the state check refuses the call.
int writeBytes(snd_pcm_t* handle, const void* buffer, int size, Call call)
{
    if (!handle || (!buffer && size > 0) || size < 0)
        return -EINVAL;
    int failure = 0;
    const bool fail = injected(call, failure);
    {
        // The lock ends with this block, so that pause and status can get in while the output
        // waits for room.
        std::lock_guard<std::mutex> lock(handle->mutex);
        if (handle->status == SND_PCM_STATUS_UNDERRUN)
            return -EPIPE;
        if (handle->status != SND_PCM_STATUS_PREPARED && handle->status != SND_PCM_STATUS_RUNNING)
            return -EBADFD;
        handle->status = SND_PCM_STATUS_RUNNING;
    }
    // A short write: the device takes part of the data, then under-runs.
    int taking = size;
    // A negative failure takes nothing and is returned as it is; a positive one is the number of
    // bytes to take. With `size` 4096, 1000 writes 1000 bytes and returns 1000, while 5000 is held
    // to 4096 and the write counts as complete.
    if (fail)
        taking = failure < 0 ? 0 : (failure < size ? failure : size);
    int written = 0;
    if (taking > 0)
        written = handle->output->write(static_cast<const std::uint8_t*>(buffer), taking);
    if (fail && failure < 0)
        written = failure;
    if (written < size)
    {
        std::lock_guard<std::mutex> lock(handle->mutex);
        handle->status = SND_PCM_STATUS_UNDERRUN;
        ++handle->underruns;
    }
    return written;
}

} // namespace

int snd_pcm_open_preferred(snd_pcm_t** handle, int* card, int* device, int mode)
{
    if (!handle)
        return -EINVAL;
    *handle = nullptr;
    int failure = 0;
    // The handle is already null here, so a failed open leaves the caller nothing to close.
    if (injected(Call::Open, failure))
        return failure;
    if (mode != SND_PCM_OPEN_PLAYBACK)
        return -EINVAL;
    std::unique_ptr<Output> output = chooseOutput();
    if (!output)
        return -ENODEV;
    snd_pcm_t* pcm = new snd_pcm_t;
    pcm->output = std::move(output);
    if (card)
        *card = 0;
    if (device)
        *device = 0;
    {
        auto& c = control();
        std::lock_guard<std::mutex> lock(c.mutex);
        ++c.openChannels;
    }
    *handle = pcm;
    return 0;
}

int snd_pcm_close(snd_pcm_t* handle)
{
    if (!handle)
        return -EINVAL;
    int failure = 0;
    const bool fail = injected(Call::Close, failure);
    // The delete comes before the lock below: the Pacer of a sink output takes the control's mutex
    // in its destructor and would block on it.
    delete handle;
    auto& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    --c.openChannels;
    // The channel is gone either way; an injected failure only changes what is reported.
    return fail ? failure : 0;
}

int snd_pcm_channel_info(snd_pcm_t* handle, snd_pcm_channel_info_t* info)
{
    if (!handle || !info)
        return -EINVAL;
    int failure = 0;
    if (injected(Call::Info, failure))
        return failure;
    // The caller fills in `channel` first; the limits below are the same whatever output was
    // chosen.
    if (info->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    info->min_rate = 8000;
    info->max_rate = 48000;
    info->min_voices = 1;
    info->max_voices = 2;
    // 1024 stereo frames, about 21 ms at 48 kHz.
    info->min_fragment_size = 4096;
    info->max_fragment_size = 65536;
    return 0;
}

int snd_pcm_channel_params(snd_pcm_t* handle, snd_pcm_channel_params_t* params)
{
    if (!handle || !params)
        return -EINVAL;
    int failure = 0;
    if (injected(Call::Params, failure))
        return failure;
    const snd_pcm_format_t& format = params->format;
    const int fragment = params->buf.block.frag_size;
    // The least fragment, 4 bytes, is one stereo frame, so the rounding below cannot give zero.
    if (params->channel != SND_PCM_CHANNEL_PLAYBACK || format.format != SND_PCM_SFMT_S16_LE || !format.interleave ||
        format.rate < 8000 || format.rate > 48000 || format.voices < 1 || format.voices > 2 || fragment < 4 ||
        fragment > 65536 || params->buf.block.frags_max < 1)
        return -EINVAL;
    std::lock_guard<std::mutex> lock(handle->mutex);
    const int frameBytes = format.voices * 2;
    // Cuts the fragment to whole frames: 4099 bytes become 4096 in stereo and 4098 in mono.
    const int fragmentBytes = fragment / frameBytes * frameBytes;
    // The handle's fields change after the output agrees, so a refusal leaves them as they were.
    // In a sink output configure() takes the control's lock, so `controlLock` has to wait until it
    // has returned.
    if (!handle->output->configure(format.rate, format.voices, fragmentBytes))
        return -EIO;
    handle->configured = true;
    handle->rate = format.rate;
    handle->voices = format.voices;
    handle->fragmentBytes = fragmentBytes;
    handle->status = SND_PCM_STATUS_READY;
    auto& c = control();
    std::lock_guard<std::mutex> controlLock(c.mutex);
    c.lastParams = *params;
    return 0;
}

int snd_pcm_channel_prepare(snd_pcm_t* handle, int channel)
{
    if (!handle || channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    int failure = 0;
    if (injected(Call::Prepare, failure))
        return failure;
    std::lock_guard<std::mutex> lock(handle->mutex);
    if (!handle->configured)
        return -EBADFD;
    if (!handle->output->prepare())
        return -EIO;
    // Ends an under-run; the count in `underruns` stays, since status reports the total since the
    // open.
    handle->status = SND_PCM_STATUS_PREPARED;
    return 0;
}

int snd_pcm_channel_setup(snd_pcm_t* handle, snd_pcm_channel_setup_t* setup)
{
    if (!handle || !setup)
        return -EINVAL;
    int failure = 0;
    if (injected(Call::Setup, failure))
        return failure;
    if (setup->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    std::lock_guard<std::mutex> lock(handle->mutex);
    if (!handle->configured)
        return -EBADFD;
    setup->mode = SND_PCM_MODE_BLOCK;
    setup->format.interleave = 1;
    setup->format.format = SND_PCM_SFMT_S16_LE;
    setup->format.rate = handle->rate;
    setup->format.voices = handle->voices;
    setup->buf.block.frag_size = handle->fragmentBytes;
    setup->buf.block.frags_min = 1;
    setup->buf.block.frags_max = 2;
    return 0;
}

int snd_pcm_channel_status(snd_pcm_t* handle, snd_pcm_channel_status_t* status)
{
    if (!handle || !status)
        return -EINVAL;
    int failure = 0;
    if (injected(Call::Status, failure))
        return failure;
    if (status->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    // Asked before the handle's lock is taken, so count and status may come from slightly
    // different moments.
    const int queued = handle->output->queuedBytes();
    std::lock_guard<std::mutex> lock(handle->mutex);
    status->status = handle->status;
    status->count = queued;
    status->underrun = handle->underruns;
    return 0;
}

int snd_pcm_write(snd_pcm_t* handle, const void* buffer, int size)
{
    return writeBytes(handle, buffer, size, Call::Write);
}

int snd_pcm_plugin_write(snd_pcm_t* handle, const void* buffer, int size)
{
    return writeBytes(handle, buffer, size, Call::PluginWrite);
}

int snd_pcm_playback_pause(snd_pcm_t* handle)
{
    if (!handle)
        return -EINVAL;
    int failure = 0;
    if (injected(Call::Pause, failure))
        return failure;
    std::lock_guard<std::mutex> lock(handle->mutex);
    // Pausing twice fails with -EBADFD, as the status is then PAUSED.
    if (handle->status != SND_PCM_STATUS_RUNNING && handle->status != SND_PCM_STATUS_PREPARED)
        return -EBADFD;
    if (!handle->output->pause(true))
        return -EIO;
    handle->status = SND_PCM_STATUS_PAUSED;
    return 0;
}

int snd_pcm_playback_resume(snd_pcm_t* handle)
{
    if (!handle)
        return -EINVAL;
    int failure = 0;
    if (injected(Call::Resume, failure))
        return failure;
    std::lock_guard<std::mutex> lock(handle->mutex);
    if (handle->status != SND_PCM_STATUS_PAUSED)
        return -EBADFD;
    if (!handle->output->pause(false))
        return -EIO;
    // RUNNING also follows when the channel was paused before its first write; writes accept it as
    // they do PREPARED.
    handle->status = SND_PCM_STATUS_RUNNING;
    return 0;
}

int snd_pcm_plugin_playback_drain(snd_pcm_t* handle)
{
    if (!handle)
        return -EINVAL;
    int failure = 0;
    if (injected(Call::Drain, failure))
        return failure;
    // Runs without the handle's lock because it can wait for the queue to play; holding it would
    // block pause and status for that time.
    handle->output->drain();
    std::lock_guard<std::mutex> lock(handle->mutex);
    // A drained channel has to be prepared before the next write, while one without a format stays
    // NOTREADY.
    if (handle->configured)
        handle->status = SND_PCM_STATUS_READY;
    return 0;
}
