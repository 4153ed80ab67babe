#pragma once
// Writer of SWF movies: a plain body (frame rectangle, frame rate, frame count and tags) and the
// compressed "CWS" file around any body, whose bytes after the 8-byte header are one zlib stream.
// Every field is written little-endian at its explicit offset.

#include <cstdint>
#include <vector>

namespace tarn {
namespace test {

struct SwfTag
{
    std::uint16_t code = 1;
    std::vector<std::uint8_t> data;
};

struct SwfBodyLayout
{
    // The frame rectangle in twips.
    std::int32_t width = 1024 * 20;
    std::int32_t height = 600 * 20;
    // 8.8 fixed point frames per second.
    std::uint16_t frameRate = 24 << 8;
    std::uint16_t frameCount = 1;
    // Written in order, then an End tag. Long tag headers are used for data of 63 bytes or more.
    std::vector<SwfTag> tags;
};

// The bytes after the 8-byte header of a movie.
std::vector<std::uint8_t> SwfBodyBytes(const SwfBodyLayout& layout);

// "CWS", the version, the uncompressed file length (8 + body) and the zlib stream of the body at
// the given compression level (0 to 9, -1 for zlib's default). An empty result when zlib fails.
std::vector<std::uint8_t> CompressedMovieBytes(const std::vector<std::uint8_t>& body, std::uint8_t version = 10,
                                               int level = -1);
// "FWS", the version, the file length and the body as it is.
std::vector<std::uint8_t> PlainMovieBytes(const std::vector<std::uint8_t>& body, std::uint8_t version = 10);

} // namespace test
} // namespace tarn
