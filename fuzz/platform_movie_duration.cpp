// The movie-header reader of the multimedia renderer stand-in, over a movie in memory.

#include <cstddef>
#include <cstdint>

#include "platform/MovieDuration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::MovieMemory movie(data, size);
    std::uint32_t durationMs = 0;
    platform::readMovieDuration(movie, durationMs);
    return 0;
}
