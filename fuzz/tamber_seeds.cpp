// Writes the starting inputs of the sound decoders' fuzz targets from the fixture writers: WAVE
// files (PCM over several chunks, IMA ADPCM in mono and stereo, odd chunk layouts) or Ogg Vorbis
// files made by libvorbis.

#include <cstdio>
#include <string>
#include <vector>

#include "tests/src/libs/tamber/SoundSignals.h"
#include "tools/writers/WaveWriter.h"

namespace
{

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
    seeds.push_back(WaveWriter()
                        .Chunk("LIST", Bytes(5, 1))
                        .Format(pcm)
                        .Fact(700, 4)
                        .Data(Bytes(monoBytes.begin(), monoBytes.begin() + 1000))
                        .Data(Bytes(400, 9))
                        .Build());
    seeds.push_back(PcmWave(stereo, 2, 44100));
    seeds.push_back(ImaAdpcmWave(mono, 1, 256, 22050));
    seeds.push_back(ImaAdpcmWave(stereo, 2, 512, 22050, true));
#elif defined(TARN_SEEDS_ogg_decoder)
    seeds.push_back(EncodeOggVorbis(TestSignal(3000, 1), 1, 22050));
    seeds.push_back(EncodeOggVorbis(TestSignal(2000, 2), 2, 44100));
#endif
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!write(argv[1], static_cast<int>(i), seeds[i]))
            return 1;
    return 0;
}
