#pragma once
// Writer of movie fixtures: MP4 (ISO base media) files with a file-type box, a movie box with
// its movie header, and a media-data box. Every box is written big-endian at its explicit
// offsets; sizes can be made to lie where a test needs it.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct MovieLayout
{
    // Movie header version: 0 (32-bit times and duration) or 1 (64-bit).
    std::uint8_t version = 0;
    std::uint32_t timeScale = 1000;
    std::uint64_t duration = 10000;
    // Bytes of the media-data box's body, written before the movie box when mediaFirst.
    std::uint32_t mediaBytes = 64;
    bool mediaFirst = true;
    // Extra bytes of padding before the movie header inside the movie box (an unknown box).
    std::uint32_t paddingBoxBytes = 0;
};

std::vector<std::uint8_t> MovieBytes(const MovieLayout& layout);
// The bytes written to a file; false when it cannot be written.
bool WriteMovieFile(const std::string& path, const MovieLayout& layout);

} // namespace test
} // namespace tarn
