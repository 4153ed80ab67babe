/*
 * Turns the sound tags of a movie into calls on one process-wide handler, which does the playing.
 * An event sound is decoded or copied into a temporary buffer, defined with the handler, and kept
 * in the movie as a sample that carries the handler's id; a start tag looks that sample up while
 * loading and uses the id when executed. Streamed sound is defined empty by its head tag and then
 * grows block by block through the id stored in the movie definition. A sound must therefore be
 * defined before the tag that starts it, and a stream head must come before its blocks.
 */
#include "src/libs/reel/src/sound.h"

#include <climits>
#include <cstring>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

namespace {

// Not owned: nothing here deletes it, so whoever installs a handler keeps it alive until it is
// replaced or cleared.
sound_handler* s_sound_handler = nullptr;

const int s_sample_rate_table[4] = {5512, 11025, 22050, 44100};

// ADPCM step sizes, indexed by adpcm_channel::index, which is kept within 0 to 88.
const int s_step_table[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index changes for codes of 2, 3, 4 and 5 bits, looked up by the code without its sign bit; each
// table therefore has 1 << (bits - 1) entries. Small magnitudes shrink the step and large ones
// grow it.
const int s_index_2[2] = {-1, 2};
const int s_index_3[4] = {-1, -1, 2, 4};
const int s_index_4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int s_index_5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
const int* const s_index_tables[4] = {s_index_2, s_index_3, s_index_4, s_index_5};

// Decoder state of one channel, set anew from the head of every packet.
struct adpcm_channel
{
    int sample = 0;
    int index = 0;

    // The top bit of the code is the sign and the rest the magnitude. The difference uses the
    // index from before this code, so the index is moved last. With 4 bits, code 5 and index 0
    // (step 7), diff is (11 * 7) >> 3 = 9 and the index rises by 4; code 13 gives -9 with the same
    // rise.
    void step(int code, int bits)
    {
        const int magnitude = code & ((1 << (bits - 1)) - 1);
        const int diff = ((2 * magnitude + 1) * s_step_table[index]) >> (bits - 1);
        sample += (code & (1 << (bits - 1))) ? -diff : diff;
        sample = sample < -32768 ? -32768 : (sample > 32767 ? 32767 : sample);
        index += s_index_tables[bits - 2][magnitude];
        index = index < 0 ? 0 : (index > 88 ? 88 : index);
    }
};

// The rest of the tag, copied; null when nothing is left or the input ends before the tag
// does. Read in pieces, so that a tag claiming more than the input holds costs no more memory
// than the input gives.
std::uint8_t* copy_rest(stream* in, int* size)
{
    *size = 0;
    const int declared = in->get_bytes_left();
    if (declared <= 0)
        return nullptr;
    // Gathered in a membuf that grows with the input, then moved to a malloc_internal block of the
    // exact size, because callers release it with free_internal and that size. On failure size
    // stays 0.
    membuf bytes;
    const int piece_size = 64 * 1024;
    for (int done = 0; done < declared;)
    {
        const int piece = declared - done < piece_size ? declared - done : piece_size;
        if (!bytes.resize(done + piece) ||
            !in->read_bytes(static_cast<std::uint8_t*>(bytes.data()) + done, piece))
            return nullptr;
        done += piece;
    }
    std::uint8_t* data = static_cast<std::uint8_t*>(malloc_internal(static_cast<std::size_t>(declared)));
    if (!data)
        return nullptr;
    std::memcpy(data, bytes.data(), static_cast<std::size_t>(declared));
    *size = declared;
    return data;
}

} // namespace

void set_sound_handler(sound_handler* handler) { s_sound_handler = handler; }

// The loaders for event sounds use the installed handler directly; only the stream loaders ask
// through here and so also need it to be available.
sound_handler* get_sound_handler()
{
    return s_sound_handler && s_sound_handler->is_available() ? s_sound_handler : nullptr;
}

sound_handler* get_installed_sound_handler() { return s_sound_handler; }

int get_sample_rate(int index) { return index >= 0 && index < 4 ? s_sample_rate_table[index] : 0; }

void release_sound_handler_sample(int sample_id)
{
    if (s_sound_handler && sample_id >= 0)
        s_sound_handler->release_sample(sample_id);
}

// The handler's sample lives as long as this character does; without an installed handler there is
// nobody to tell.
sound_sample::~sound_sample()
{
    if (s_sound_handler)
        s_sound_handler->release_sample(m_sound_handler_id);
}

// Counts packet by packet: the head yields one sample and up to 4095 codes follow. For 100 bits of
// mono 4-bit data and 50 wanted, the head leaves 78 bits, which hold 19 codes, so 20 samples are
// held. A negative bits_left gives 0.
std::int64_t adpcm_samples_held(std::int64_t bits_left, int bits, bool stereo, std::int64_t wanted)
{
    const int channels = stereo ? 2 : 1;
    const std::int64_t head = 22 * channels, code = static_cast<std::int64_t>(bits) * channels;
    std::int64_t held = 0;
    while (held < wanted && bits_left >= head)
    {
        bits_left -= head;
        ++held;
        std::int64_t codes = bits_left / code;
        if (codes > 4095)
            codes = 4095;
        if (codes > wanted - held)
            codes = wanted - held;
        held += codes;
        bits_left -= codes * code;
        // Fewer than 4095 codes means the data or the demand ran out inside this packet, so no
        // further head can follow.
        if (codes < 4095)
            break;
    }
    return held;
}

// Needs bits from 2 to 5 and room for sample_count times the channel count in out. The first
// sample of each packet is stored straight from its head.
void adpcm_decode(stream* in, int bits, int sample_count, bool stereo, std::int16_t* out)
{
    const int channels = stereo ? 2 : 1;
    int done = 0;
    while (done < sample_count)
    {
        adpcm_channel state[2];
        for (int c = 0; c < channels; ++c)
        {
            state[c].sample = in->read_sint(16);
            state[c].index = static_cast<int>(in->read_uint(6));
            if (state[c].index > 88)
                state[c].index = 88;
            out[done * channels + c] = static_cast<std::int16_t>(state[c].sample);
        }
        ++done;
        // done already counts the head sample, hence the - 1. For 5000 samples the first packet
        // ends at 4096 and the second is cut at 5000.
        const int packet_end = done - 1 + 4096 < sample_count ? done - 1 + 4096 : sample_count;
        for (; done < packet_end; ++done)
        {
            for (int c = 0; c < channels; ++c)
            {
                state[c].step(static_cast<int>(in->read_uint(bits)), bits);
                out[done * channels + c] = static_cast<std::int16_t>(state[c].sample);
            }
        }
    }
}

// With no handler installed it returns after the fixed fields and registers nothing, and later
// start tags for the id then find no sample.
void define_sound_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    const int id = in->read_u16();
    const int format = static_cast<int>(in->read_uint(4));
    const int rate = static_cast<int>(in->read_uint(2));
    const bool sample_16bit = in->read_bool();
    const bool stereo = in->read_bool();
    const std::uint32_t sample_count = in->read_u32();
    if (!s_sound_handler)
        return;
    int size = 0;
    void* data = nullptr;
    int passed_format = format;
    int samples = static_cast<int>(sample_count);
    if (format == sound_handler::FORMAT_ADPCM)
    {
        // Only the samples the tag holds are decoded: a count beyond them would be decoded from
        // the stream's zeros, gigabytes of silence for a few bytes of movie. The sound is handed
        // on with the samples it has, and its count says so.
        const std::int64_t data_bits = static_cast<std::int64_t>(in->get_bytes_left()) * 8 - 2;
        // Two bits give 0 to 3, so codes are 2 to 5 bits wide, the range s_index_tables covers.
        // These bits are already taken off data_bits.
        const int bits = static_cast<int>(in->read_uint(2)) + 2;
        const std::int64_t held = adpcm_samples_held(data_bits, bits, stereo, sample_count);
        if (held < sample_count)
            log_error("define_sound_loader: sound %d declares %u ADPCM samples, its tag holds %lld\n", id,
                      sample_count, static_cast<long long>(held));
        const std::int64_t channels = stereo ? 2 : 1;
        const std::int64_t bytes = held * 2 * channels;
        // Computed in 64 bits so that the check comes before the narrowing to int. In stereo the
        // limit is 536870911 samples per channel, which also keeps the sample positions in
        // adpcm_decode within int.
        if (bytes > INT_MAX)
        {
            log_error("define_sound_loader: %u ADPCM samples are too many\n", sample_count);
            return;
        }
        size = static_cast<int>(bytes);
        samples = static_cast<int>(held);
        // A tag without a whole sample allocates nothing, yet the sound is still defined, with
        // null data and size 0.
        data = size > 0 ? malloc_internal(static_cast<std::size_t>(size)) : nullptr;
        if (size > 0 && !data)
            return;
        if (data)
            adpcm_decode(in, bits, samples, stereo, static_cast<std::int16_t*>(data));
        passed_format = sound_handler::FORMAT_NATIVE16;
    }
    else
    {
        data = copy_rest(in, &size);
        // Only the format code changes and the bytes are passed unswapped; SWF stores these
        // samples little-endian, which is the native order on a little-endian machine.
        if (format == sound_handler::FORMAT_UNCOMPRESSED && sample_16bit)
            passed_format = sound_handler::FORMAT_NATIVE16;
    }
    const int handler_id = s_sound_handler->define_sample(data, size, samples, passed_format,
                                                          get_sample_rate(rate), stereo);
    // The buffer goes right after define_sample returns, so a handler must copy whatever it wants
    // to keep.
    if (data)
        free_internal(data, static_cast<std::size_t>(size));
    smart_ptr<sound_sample> sample = new (swf::MEMHINT_DEFAULT) sound_sample(m->get_player(), handler_id);
    if (sample)
        m->add_sound_sample(id, sample.get_ptr());
}

// The fields are optional but their order is fixed: in point, out point, loop count, envelope. The
// in and out points are read and dropped just to keep the stream in step, and the loop count stays
// 0 when absent.
void start_sound_tag::read(stream* in, int sample_id)
{
    m_handler_id = sample_id;
    in->read_uint(2);
    m_stop_playback = in->read_bool();
    in->read_bool();
    const bool has_envelope = in->read_bool();
    const bool has_loops = in->read_bool();
    const bool has_out_point = in->read_bool();
    const bool has_in_point = in->read_bool();
    if (has_in_point)
        in->read_u32();
    if (has_out_point)
        in->read_u32();
    if (has_loops)
        m_loop_count = in->read_u16();
    if (has_envelope)
    {
        // The count is one byte, so there are at most 255 points; they are kept for get_envelopes
        // and not passed to the handler by execute.
        const int count = in->read_u8();
        m_envelopes.resize(count);
        for (int i = 0; i < m_envelopes.size(); ++i)
        {
            m_envelopes[i].m_mark44 = in->read_u32();
            m_envelopes[i].m_level0 = in->read_u16();
            m_envelopes[i].m_level1 = in->read_u16();
        }
    }
}

// The handler is looked up at each execution, so a tag loaded earlier does nothing once the
// handler is gone.
void start_sound_tag::execute(character* m)
{
    (void)m;
    if (!s_sound_handler)
        return;
    if (m_stop_playback)
        s_sound_handler->stop_sample(m_handler_id);
    else
        s_sound_handler->start_sample(m_handler_id, m_loop_count);
}

void start_sound_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    const int id = in->read_u16();
    sound_sample* sample = m->get_sound_sample(id);
    if (!sample)
    {
        // Without a handler no sound is ever defined by define_sound_loader, so a missing id is
        // worth a message only when one is installed.
        if (s_sound_handler)
            log_error("start_sound_loader: sound_id %d is not defined\n", id);
        return;
    }
    start_sound_tag* tag = new (swf::MEMHINT_DEFAULT) start_sound_tag();
    if (!tag)
        return;
    tag->read(in, sample->get_handler_id());
    m->add_execute_tag(tag);
}

void sound_stream_head_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    // The first byte is skipped; the format, rate and channels used are those of the second byte,
    // which describe the stream's own data.
    in->read_u8();
    const int format = static_cast<int>(in->read_uint(4));
    const int rate = static_cast<int>(in->read_uint(2));
    in->read_bool();
    const bool stereo = in->read_bool();
    const int sample_count = in->read_u16();
    if (format == sound_handler::FORMAT_MP3)
        in->read_s16();
    sound_handler* handler = get_sound_handler();
    if (!handler)
        return;
    // Defined with no data: the blocks supply it later through append_sample_data. The format is
    // kept because MP3 blocks have a header of their own.
    m->m_ss_id = handler->define_sample(nullptr, 0, sample_count, format, get_sample_rate(rate), stereo);
    m->m_ss_format = format;
}

void sound_stream_block_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    // A negative id means there is no stream to append to.
    if (m->m_ss_id < 0)
        return;
    // -1 stands for not yet set, so the first block alone decides the frame at which the stream
    // starts, even if that block turns out empty.
    if (m->m_ss_start == -1)
        m->m_ss_start = m->get_loading_frame();
    // These 4 bytes precede the MP3 data in each block and must not reach the handler as sound.
    if (m->m_ss_format == sound_handler::FORMAT_MP3)
    {
        in->read_u16();
        in->read_s16();
    }
    int size = 0;
    std::uint8_t* data = copy_rest(in, &size);
    if (!data)
        return;
    // Availability is asked again for each block, since it may have changed since the head; the
    // copy is freed either way.
    if (sound_handler* handler = get_sound_handler())
        handler->append_sample_data(m->m_ss_id, data, size);
    free_internal(data, static_cast<std::size_t>(size));
}

} // namespace reel
