#pragma once
// Our stand-in for the tablet's PCM playback interface: the calls, records, constants and statuses
// that the sound engine's output driver uses, over one of three backends chosen by configuration
// when a channel opens:
//   - ALSA (Debian's libasound), when a device opens;
//   - a WAV file that receives the mixed output;
//   - nothing: the output is paced and discarded;
// and, for tests, a memory capture (platform/qsa/testing.h). Every backend paces like a device:
// a write waits while two fragments are queued.
//
// Configuration (read at every open):
//   TARN_SOUND_OUTPUT  "alsa", "wav", "discard" or "auto" (the default: ALSA when a device opens,
//                      otherwise the WAV file when TARN_SOUND_WAV names one, otherwise discard);
//   TARN_SOUND_WAV     the WAV file to write ("tarn-sound.wav" when "wav" is asked for without it);
//   TARN_ALSA_DEVICE   the ALSA device name ("default").
// The open says on standard error which output it chose.
//
// Results are 0 or a byte count on success and a negative errno value on failure.

#include <cstdint>

struct snd_pcm;
typedef struct snd_pcm snd_pcm_t;

// Channels.
#define SND_PCM_CHANNEL_PLAYBACK 0
#define SND_PCM_CHANNEL_CAPTURE 1

// Open modes.
#define SND_PCM_OPEN_PLAYBACK 1

// Transfer modes.
#define SND_PCM_MODE_BLOCK 1

// Sample formats.
#define SND_PCM_SFMT_S16_LE 4

// Start and stop modes: start when the first fragment is queued; stop when the queue runs dry.
#define SND_PCM_START_DATA 1
#define SND_PCM_STOP_STOP 1

// Channel statuses.
#define SND_PCM_STATUS_NOTREADY 0
#define SND_PCM_STATUS_READY 1
#define SND_PCM_STATUS_PREPARED 2
#define SND_PCM_STATUS_RUNNING 3
#define SND_PCM_STATUS_UNDERRUN 4
#define SND_PCM_STATUS_PAUSED 10

struct snd_pcm_format_t
{
    std::int32_t interleave;
    std::int32_t format;
    std::int32_t rate;
    std::int32_t voices;
};

struct snd_pcm_channel_info_t
{
    std::int32_t channel;
    std::int32_t min_rate;
    std::int32_t max_rate;
    std::int32_t min_voices;
    std::int32_t max_voices;
    std::int32_t min_fragment_size;
    std::int32_t max_fragment_size;
};

struct snd_pcm_block_t
{
    std::int32_t frag_size;
    std::int32_t frags_min;
    std::int32_t frags_max;
};

struct snd_pcm_channel_params_t
{
    std::int32_t channel;
    std::int32_t mode;
    snd_pcm_format_t format;
    std::int32_t start_mode;
    std::int32_t stop_mode;
    struct
    {
        snd_pcm_block_t block;
    } buf;
    // The name the channel is shown under.
    char subchannel_name[32];
};

struct snd_pcm_channel_setup_t
{
    std::int32_t channel;
    std::int32_t mode;
    snd_pcm_format_t format;
    struct
    {
        snd_pcm_block_t block;
    } buf;
};

struct snd_pcm_channel_status_t
{
    std::int32_t channel;
    std::int32_t status;
    // Bytes queued and not yet played.
    std::int32_t count;
    // Underruns since the channel was opened.
    std::int32_t underrun;
};

int snd_pcm_open_preferred(snd_pcm_t** handle, int* card, int* device, int mode);
int snd_pcm_close(snd_pcm_t* handle);
int snd_pcm_channel_info(snd_pcm_t* handle, snd_pcm_channel_info_t* info);
int snd_pcm_channel_params(snd_pcm_t* handle, snd_pcm_channel_params_t* params);
int snd_pcm_channel_prepare(snd_pcm_t* handle, int channel);
int snd_pcm_channel_setup(snd_pcm_t* handle, snd_pcm_channel_setup_t* setup);
int snd_pcm_channel_status(snd_pcm_t* handle, snd_pcm_channel_status_t* status);
// Queues the bytes, waiting while two fragments are queued; returns the bytes taken (fewer, or a
// negative value, when the channel under-ran or failed).
int snd_pcm_write(snd_pcm_t* handle, const void* buffer, int size);
// As snd_pcm_write; the format conversions it would do are not needed here.
int snd_pcm_plugin_write(snd_pcm_t* handle, const void* buffer, int size);
int snd_pcm_playback_pause(snd_pcm_t* handle);
int snd_pcm_playback_resume(snd_pcm_t* handle);
// Waits until the queued fragments have played.
int snd_pcm_plugin_playback_drain(snd_pcm_t* handle);
