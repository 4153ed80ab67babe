#pragma once
// The movie's sound tags and the process-wide hook through which a host may play them. The
// player mixes no sound itself: without an installed handler the tags are read far enough to be
// skipped and define nothing.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/execute_tag.h"

namespace reel {

class stream;
class movie_definition_sub;

class sound_handler
{
public:
    // The SWF format codes, and this one for 16-bit samples in the machine's byte order.
    enum format_type
    {
        FORMAT_RAW = 0,
        FORMAT_ADPCM = 1,
        FORMAT_MP3 = 2,
        FORMAT_UNCOMPRESSED = 3,
        FORMAT_NELLYMOSER = 6,
        FORMAT_NATIVE16 = 7
    };

    virtual ~sound_handler() {}
    // Data may be null; the id belongs to the handler.
    virtual int define_sample(const void* data, int size, int sample_count, int format, int sample_rate,
                              bool stereo) = 0;
    virtual void append_sample_data(int sample_id, const void* data, int size) = 0;
    virtual void start_sample(int sample_id, int loop_count) = 0;
    virtual void stop_sample(int sample_id) = 0;
    // Ends every sound that is playing (the StopSounds action).
    virtual void stop_all_sounds() = 0;
    virtual void release_sample(int sample_id) = 0;
    virtual bool is_available() const = 0;
    virtual void notify_play_state(int sample_id, int was_playing) = 0;
    // What the Sound class asks of a handler; a handler that cannot do them answers as here
    // (no sound from files, volume left alone, position 0).
    virtual int load_sound(const char* file_name)
    {
        (void)file_name;
        return -1;
    }
    virtual void set_volume(int sample_id, int volume) { (void)sample_id, (void)volume; }
    virtual int get_position(int sample_id)
    {
        (void)sample_id;
        return 0;
    }
};

void set_sound_handler(sound_handler* handler);
// The installed handler when it is available, else null.
sound_handler* get_sound_handler();
// The installed handler, available or not.
sound_handler* get_installed_sound_handler();
// 5512, 11025, 22050 or 44100 Hz by the 2-bit index; 0 outside it.
int get_sample_rate(int index);
// Tells an installed handler to release the id (nothing for a negative id).
void release_sound_handler_sample(int sample_id);

class sound_sample : public character_def
{
public:
    sound_sample(player* owner, int handler_id) : character_def(owner), m_sound_handler_id(handler_id) {}
    ~sound_sample() override;
    bool is(int code) const override { return code == 13 || code == 10; }
    int get_handler_id() const { return m_sound_handler_id; }

private:
    int m_sound_handler_id;
};

class start_sound_tag : public execute_tag
{
public:
    struct sound_envelope
    {
        std::uint32_t m_mark44 = 0;
        std::uint16_t m_level0 = 0;
        std::uint16_t m_level1 = 0;
    };

    // Reads the SOUNDINFO record that follows the sound id.
    void read(stream* in, int sample_id);
    void execute(character* m) override;

    int get_sample_id() const { return m_handler_id; }
    int get_loop_count() const { return m_loop_count; }
    bool is_stop() const { return m_stop_playback; }
    const array<sound_envelope>& get_envelopes() const { return m_envelopes; }

private:
    int m_handler_id = -1;
    int m_loop_count = 0;
    bool m_stop_playback = false;
    array<sound_envelope> m_envelopes;
};

// Decodes SWF ADPCM of `bits`-bit codes (the code size already read) into 16-bit samples
// (interleaved for stereo); the output holds sample_count samples per channel. Reads stop at the
// tag's end (the stream yields zeros).
void adpcm_decode(stream* in, int bits, int sample_count, bool stereo, std::int16_t* out);

// How many of `wanted` samples per channel a stream of `bits_left` bits of ADPCM data holds whole
// (packets of up to 4096 samples, each opening with a 22-bit head per channel).
std::int64_t adpcm_samples_held(std::int64_t bits_left, int bits, bool stereo, std::int64_t wanted);

void define_sound_loader(stream* in, int tag_type, movie_definition_sub* m);
void start_sound_loader(stream* in, int tag_type, movie_definition_sub* m);
void sound_stream_head_loader(stream* in, int tag_type, movie_definition_sub* m);
void sound_stream_block_loader(stream* in, int tag_type, movie_definition_sub* m);

} // namespace reel
