#include "tools/writers/MovieWriter.h"

#include <cstdio>

#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {
namespace {

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    out[at + 0] = static_cast<std::uint8_t>(value >> 24);
    out[at + 1] = static_cast<std::uint8_t>(value >> 16);
    out[at + 2] = static_cast<std::uint8_t>(value >> 8);
    out[at + 3] = static_cast<std::uint8_t>(value);
}

void put64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value)
{
    put32(out, at, static_cast<std::uint32_t>(value >> 32));
    put32(out, at + 4, static_cast<std::uint32_t>(value));
}

// A box of `bodySize` zero bytes: size at 0, type at 4, body from 8.
std::vector<std::uint8_t> box(const char* type, std::size_t bodySize)
{
    std::vector<std::uint8_t> out(8 + bodySize, 0);
    put32(out, 0, static_cast<std::uint32_t>(out.size()));
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<std::uint8_t>(type[i]);
    return out;
}

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& part)
{
    out.insert(out.end(), part.begin(), part.end());
}

} // namespace

std::vector<std::uint8_t> MovieBytes(const MovieLayout& layout)
{
    // ftyp: major brand at 8, minor version at 12, one compatible brand at 16.
    std::vector<std::uint8_t> fileType = box("ftyp", 12);
    const char brand[] = "isom";
    for (int i = 0; i < 4; ++i)
        fileType[8 + i] = fileType[16 + i] = static_cast<std::uint8_t>(brand[i]);
    put32(fileType, 12, 0x200);

    // mvhd: version at 8, flags 9-11; version 0: creation 12, modification 16, time scale 20,
    // duration 24, then rate, volume, matrix and next track id (100 bytes of body in all);
    // version 1: creation 12, modification 20, time scale 28, duration 32 (112 bytes of body).
    std::vector<std::uint8_t> header;
    if (layout.version == 1)
    {
        header = box("mvhd", 112);
        header[8] = 1;
        put32(header, 28, layout.timeScale);
        put64(header, 32, layout.duration);
    }
    else
    {
        header = box("mvhd", 100);
        header[8] = layout.version;
        put32(header, 20, layout.timeScale);
        put32(header, 24, static_cast<std::uint32_t>(layout.duration));
    }

    std::vector<std::uint8_t> movie = box("moov", 0);
    if (layout.paddingBoxBytes)
        append(movie, box("free", layout.paddingBoxBytes));
    append(movie, header);
    put32(movie, 0, static_cast<std::uint32_t>(movie.size()));

    std::vector<std::uint8_t> media = box("mdat", layout.mediaBytes);

    std::vector<std::uint8_t> out = fileType;
    append(out, layout.mediaFirst ? media : movie);
    append(out, layout.mediaFirst ? movie : media);
    return out;
}

bool WriteMovieFile(const std::string& path, const MovieLayout& layout)
{
    const std::vector<std::uint8_t> bytes = MovieBytes(layout);
    return writeWholeFile(path, bytes.data(), bytes.size());
}

} // namespace test
} // namespace tarn
