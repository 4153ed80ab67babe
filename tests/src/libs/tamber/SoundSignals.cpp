/*
 * Generates repeatable PCM and encodes PCM to Ogg Vorbis in memory, so tests need no sound files.
 * Encoding runs as a pipeline: samples go into the analysis state, blocks come out and become
 * packets, and packets are gathered into pages whose bytes are appended to the result. The
 * libvorbis and libogg objects share state, so they are set up from the info outwards and cleared
 * in the reverse direction.
 */
#include "tests/src/libs/tamber/SoundSignals.h"

#include <algorithm>
#include <cmath>

#include <vorbis/vorbisenc.h>

namespace tarn
{
namespace test
{

std::vector<std::int16_t> TestSignal(std::size_t frames, int channels, double amplitude)
{
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    std::uint32_t noise = 12345;
    for (std::size_t frame = 0; frame < frames; ++frame)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            // A linear congruential step that relies on unsigned wrap-around. The seed is fixed,
            // so equal arguments give equal samples. The low bits of such a generator repeat
            // quickly, which is why bits 16 to 25 are used; they give a hiss from -1024 to 1022.
            noise = noise * 1103515245u + 12345u;
            const double tone = std::sin(static_cast<double>(frame) * (0.03 + 0.02 * channel)) * amplitude;
            const double hiss = (static_cast<double>((noise >> 16) & 0x3FF) - 512.0) * 2.0;
            // Converting an out-of-range double to a 16-bit integer is undefined, so the sum is
            // clamped first: a tone of 32000 plus a hiss of 1022 becomes 32767.
            samples[frame * channels + channel] = static_cast<std::int16_t>(std::clamp(tone + hiss, -32768.0, 32767.0));
        }
    }
    return samples;
}

std::vector<std::uint8_t> EncodeOggVorbis(const std::vector<std::int16_t>& interleaved, int channels, int sampleRate)
{
    std::vector<std::uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, sampleRate, 0.4f) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 4242);

    auto appendPage = [&out](const ogg_page& page)
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces out a partly filled page. Vorbis in Ogg needs the audio to begin on a fresh
    // page after the three headers.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);

    auto drain = [&]()
    {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                // This hands out a page once enough data has gathered. What remains waits in the
                // stream for the flush at the end.
                while (ogg_stream_pageout(&stream, &page) != 0)
                    appendPage(page);
            }
        }
    };

    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    const std::size_t chunk = 1024;
    for (std::size_t first = 0; first < frames; first += chunk)
    {
        // The last chunk may be short: 2500 frames go in as 1024, 1024 and 452.
        const std::size_t count = frames - first < chunk ? frames - first : chunk;
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = interleaved[(first + i) * channels + c] / 32768.0f;
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // Writing zero samples tells the encoder that the input has ended. The drain after it collects
    // the blocks still held back, including the one that marks the end of the stream.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);

    // The info goes last because the analysis state refers to it, and the block goes before the
    // state it was made from.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace test
} // namespace tarn
