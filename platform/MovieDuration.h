#pragma once
// The play length of an MP4 (ISO base media) movie, from the duration and time scale of its
// movie header box ("moov" > "mvhd"). Only the boxes on that path are read; the media data is
// skipped, whatever its size.

#include <cstddef>
#include <cstdint>

namespace platform {

// Bytes of a movie, read by offset.
class MovieBytes
{
public:
    virtual ~MovieBytes() = default;
    virtual std::uint64_t size() const = 0;
    // False when the range is not there in full.
    virtual bool read(std::uint64_t offset, unsigned char* out, std::size_t count) = 0;
};

enum class MovieStatus
{
    Ok,
    Missing,     // the file does not open
    NotAMovie,   // no well-formed movie header
    NoDuration   // a header, but its duration is unknown or zero, or its time scale zero
};

// The duration in milliseconds, at most 2^31 - 1 (a longer movie is NoDuration).
MovieStatus readMovieDuration(MovieBytes& bytes, std::uint32_t& durationMs);
MovieStatus readMovieFileDuration(const char* path, std::uint32_t& durationMs);

// Memory-held movie bytes (fixtures and fuzzing).
class MovieMemory : public MovieBytes
{
public:
    MovieMemory(const unsigned char* data, std::size_t size) : Data(data), Size(size) {}
    std::uint64_t size() const override { return Size; }
    bool read(std::uint64_t offset, unsigned char* out, std::size_t count) override;

private:
    const unsigned char* Data;
    std::size_t Size;
};

} // namespace platform
