#pragma once
// Sound fixtures that need no test framework (the fuzz seeders use them too): a test signal and
// Ogg Vorbis files encoded by Debian's libvorbis.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn
{
namespace test
{

// Interleaved 16-bit samples of a sine per channel (each channel its own frequency) plus a little
// deterministic noise.
std::vector<std::int16_t> TestSignal(std::size_t frames, int channels, double amplitude = 12000.0);

// An Ogg Vorbis file of the samples, encoded by libvorbis; empty when the encoder refuses the format.
std::vector<std::uint8_t> EncodeOggVorbis(const std::vector<std::int16_t>& interleaved, int channels, int sampleRate);

} // namespace test
} // namespace tarn
