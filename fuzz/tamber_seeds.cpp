// Writes the starting inputs of the sound decoders' fuzz targets from the fixture writers: WAVE
// files (PCM over several chunks, IMA ADPCM in mono and stereo, odd chunk layouts), Ogg Vorbis
// files made by libvorbis, interactive-music files in both codings, or zip archives.

#include <cstdio>
#include <string>
#include <vector>

#include "tests/src/libs/tamber/SoundSignals.h"
#include "tools/writers/NativeMusicWriter.h"
#include "tools/writers/WaveWriter.h"
#include "tools/writers/ZipWriter.h"

namespace
{

// Builds a list of inputs in memory and writes each to a numbered file, stopping at the first
// failure. A macro picks the set at compile time; with none of the four defined the list stays
// empty and nothing is written. Each file is closed before its result is judged, so a failed flush
// at close counts like a short write.
bool write(const std::string& folder, int index, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = folder + "/seed_sound_" + std::to_string(index);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    using namespace tarn::test;
    std::vector<std::vector<std::uint8_t>> seeds;
#if defined(TARN_SEEDS_wave_decoder)
    const auto mono = TestSignal(700, 1);
    const auto stereo = TestSignal(600, 2);
    const Bytes monoBytes = Pcm16Bytes(mono);
    WaveFormatSpec pcm;
    seeds.push_back(WaveWriter().Format(pcm).Data(monoBytes).Build());
    // The LIST chunk has an odd length, which RIFF follows with a pad byte. The two data chunks
    // hold 1000 + 400 = 1400 bytes, the size of the 700 16-bit samples given to the fact chunk.
    seeds.push_back(WaveWriter()
                        .Chunk("LIST", Bytes(5, 1))
                        .Format(pcm)
                        .Fact(700, 4)
                        .Data(Bytes(monoBytes.begin(), monoBytes.begin() + 1000))
                        .Data(Bytes(400, 9))
                        .Build());
    seeds.push_back(PcmWave(stereo, 2, 44100));
    // A 256-byte mono block holds 505 samples, one in its 4-byte header and two in each of the
    // other 252 bytes, so 700 samples need a second block.
    seeds.push_back(ImaAdpcmWave(mono, 1, 256, 22050));
    seeds.push_back(ImaAdpcmWave(stereo, 2, 512, 22050, true));
#elif defined(TARN_SEEDS_ogg_decoder)
    seeds.push_back(EncodeOggVorbis(TestSignal(3000, 1), 1, 22050));
    seeds.push_back(EncodeOggVorbis(TestSignal(2000, 2), 2, 44100));
#elif defined(TARN_SEEDS_music_file)
    seeds.push_back(WriteNativeMusicFile(SampleMusicFile(8000)));
    // IMA ADPCM with lead-ins, tails, a random group and rules of every sync point.
    NativeMusicFile ima;
    ima.formatTag = 17;
    ima.channels = 2;
    ima.blockAlign = 72;
    for (int i = 0; i < 3; ++i)
        ima.segments.push_back(ImaMusicSegment(TestSignal(300 + 50 * i, 2), 2, 72));
    // The second numbers stay below the segment lengths of 300, 350 and 400 frames made above: at
    // most 250, 320 and 380 for segments 0, 1 and 2.
    ima.cues = {{0, 20}, {0, 250}, {1, 40}, {1, 300}, {1, 320}, {2, 10}, {2, 380}};
    ima.playlists = {{0, 2}, {1, -1}};
    ima.groups = {{0, 0, 0, 2, -1}, {0, 1, -1, 1, 3}, {1, 1, 1, 1, -1}};
    ima.elements = {{0, 0, 0, 0, 1, 1, 2, 1}, {0, 1, 1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 1, 0, 1, 1},
                    {1, 0, 0, 2, 0, 0, 1, 1}, {1, 1, 0, 1, 1, 1, 1, 3}};
    for (int sync : {0, 4, 5, 6})
    {
        NativeMusicRule rule;
        rule.syncPoint = sync;
        rule.switchType = sync == 5 ? 1 : 0;
        rule.fadeInLength = 0.01f;
        rule.fadeInEnd = 0.02f;
        rule.fadeOutLength = 0.01f;
        rule.fadeOutOffset = -0.005f;
        ima.rules.push_back(rule);
    }
    ima.states = {{"one", 0}, {"two", 1}};
    ima.transitions = {{0, 0, -1, 0}, {0, 1, 1, 1}, {1, 0, 2, 0}, {1, 1, 3, 1}};
    seeds.push_back(WriteNativeMusicFile(ima));
    // Keeps the cues, groups, rules and states of the ADPCM file. The segments are rebuilt with
    // the same frame counts, so the cue positions still fit.
    NativeMusicFile pcm = ima;
    pcm.formatTag = 1;
    pcm.blockAlign = 0;
    pcm.segments.clear();
    for (int i = 0; i < 3; ++i)
        pcm.segments.push_back(PcmMusicSegment(TestSignal(300 + 50 * i, 2), 2));
    seeds.push_back(WriteNativeMusicFile(pcm));
#elif defined(TARN_SEEDS_zip_directory)
    auto bytesOf = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    ZipWriter plain;
    plain.addStored("Sounds/Shot.WAV", "shot-bytes");
    plain.addDeflated("music.ogg", std::string(300, 'm'));
    plain.addStored("b/shot.wav", "second");
    seeds.push_back(bytesOf(plain.finish()));
    ZipWriter descriptor;
    ZipMember member;
    member.name = "shot.wav";
    member.data = "described";
    // Bit 3 of a zip member's flags says that its CRC and sizes follow the data in a descriptor.
    member.flags = 8;
    // The explicit length keeps the zero byte, which would otherwise end the literal. The four
    // bytes are a little-endian id and the size, 4, of the text that follows.
    member.extra = std::string("\x01\x02\x04\x00", 4) + "abcd";
    descriptor.add(member);
    seeds.push_back(bytesOf(descriptor.finish(false)));
#endif
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!write(argv[1], static_cast<int>(i), seeds[i]))
            return 1;
    return 0;
}
