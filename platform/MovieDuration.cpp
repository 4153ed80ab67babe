#include "platform/MovieDuration.h"

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Enough for any real movie's top level and movie box; a file of more boxes is refused.
constexpr int kMaxBoxesPerLevel = 4096;

std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

std::uint64_t be64(const unsigned char* p) { return (std::uint64_t(be32(p)) << 32) | be32(p + 4); }

struct Box
{
    std::uint64_t payload; // offset of the box's contents
    std::uint64_t end;     // offset just past the box
    char type[4];
};

// The box at `offset` within [offset, limit). False when its header does not fit or its size
// leaves the enclosing range.
bool readBox(MovieBytes& bytes, std::uint64_t offset, std::uint64_t limit, Box& box)
{
    unsigned char header[16];
    if (limit - offset < 8 || !bytes.read(offset, header, 8))
        return false;
    std::uint64_t size = be32(header);
    std::uint64_t headerSize = 8;
    std::memcpy(box.type, header + 4, 4);
    if (size == 1)
    {
        if (limit - offset < 16 || !bytes.read(offset + 8, header + 8, 8))
            return false;
        size = be64(header + 8);
        headerSize = 16;
    }
    else if (size == 0)
        size = limit - offset; // to the end of the enclosing range
    if (size < headerSize || size > limit - offset)
        return false;
    box.payload = offset + headerSize;
    box.end = offset + size;
    return true;
}

// The first box of the type in [begin, end); false when there is none or the range is malformed
// before it is found.
bool findBox(MovieBytes& bytes, std::uint64_t begin, std::uint64_t end, const char* type, Box& found)
{
    std::uint64_t offset = begin;
    for (int count = 0; offset < end && count < kMaxBoxesPerLevel; ++count)
    {
        Box box;
        if (!readBox(bytes, offset, end, box))
            return false;
        if (std::memcmp(box.type, type, 4) == 0)
        {
            found = box;
            return true;
        }
        offset = box.end;
    }
    return false;
}

class MovieFile : public MovieBytes
{
public:
    explicit MovieFile(std::FILE* file) : File(file), Size(0)
    {
        if (std::fseek(File, 0, SEEK_END) == 0)
        {
            long end = std::ftell(File);
            if (end > 0)
                Size = static_cast<std::uint64_t>(end);
        }
    }
    std::uint64_t size() const override { return Size; }
    bool read(std::uint64_t offset, unsigned char* out, std::size_t count) override
    {
        if (offset > Size || count > Size - offset || offset > static_cast<std::uint64_t>(0x7FFFFFFFFFFFFFFFll))
            return false;
        if (std::fseek(File, static_cast<long>(offset), SEEK_SET) != 0)
            return false;
        return std::fread(out, 1, count, File) == count;
    }

private:
    std::FILE* File;
    std::uint64_t Size;
};

} // namespace

bool MovieMemory::read(std::uint64_t offset, unsigned char* out, std::size_t count)
{
    if (offset > Size || count > Size - offset)
        return false;
    std::memcpy(out, Data + offset, count);
    return true;
}

MovieStatus readMovieDuration(MovieBytes& bytes, std::uint32_t& durationMs)
{
    durationMs = 0;
    Box movie, header;
    if (!findBox(bytes, 0, bytes.size(), "moov", movie) || !findBox(bytes, movie.payload, movie.end, "mvhd", header))
        return MovieStatus::NotAMovie;

    // Version and flags, then times, time scale and duration: 32-bit fields in version 0,
    // 64-bit times and duration in version 1.
    unsigned char fields[32];
    const std::uint64_t available = header.end - header.payload;
    if (available < 4 || !bytes.read(header.payload, fields, 4))
        return MovieStatus::NotAMovie;
    std::uint64_t timeScale = 0;
    std::uint64_t duration = 0;
    bool unknown = false;
    if (fields[0] == 0)
    {
        if (available < 20 || !bytes.read(header.payload, fields, 20))
            return MovieStatus::NotAMovie;
        timeScale = be32(fields + 12);
        duration = be32(fields + 16);
        unknown = duration == 0xFFFFFFFFu;
    }
    else if (fields[0] == 1)
    {
        if (available < 32 || !bytes.read(header.payload, fields, 32))
            return MovieStatus::NotAMovie;
        timeScale = be32(fields + 20);
        duration = be64(fields + 24);
        unknown = duration == ~std::uint64_t(0);
    }
    else
        return MovieStatus::NotAMovie;

    if (unknown || duration == 0 || timeScale == 0)
        return MovieStatus::NoDuration;
    const std::uint64_t kMaxMs = 0x7FFFFFFF;
    const std::uint64_t seconds = duration / timeScale;
    if (seconds > kMaxMs / 1000)
        return MovieStatus::NoDuration;
    const std::uint64_t ms = seconds * 1000 + (duration % timeScale) * 1000 / timeScale;
    if (ms == 0 || ms > kMaxMs)
        return MovieStatus::NoDuration;
    durationMs = static_cast<std::uint32_t>(ms);
    return MovieStatus::Ok;
}

MovieStatus readMovieFileDuration(const char* path, std::uint32_t& durationMs)
{
    durationMs = 0;
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return MovieStatus::Missing;
    MovieFile bytes(file);
    MovieStatus status = readMovieDuration(bytes, durationMs);
    std::fclose(file);
    return status;
}

} // namespace platform
