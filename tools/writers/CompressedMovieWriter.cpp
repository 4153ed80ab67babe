#include "tools/writers/CompressedMovieWriter.h"

#include <algorithm>
#include <zlib.h>

#include "tools/writers/ImageFileFields.h"
#include "tools/writers/SwfWriter.h"

namespace tarn {
namespace test {

namespace {

std::vector<std::uint8_t> header(const char* signature, std::uint8_t version, std::size_t bodySize)
{
    std::vector<std::uint8_t> out(8);
    std::copy(signature, signature + 3, out.begin());
    out[3] = version;
    image_file::put32(out, 4, static_cast<std::uint32_t>(8 + bodySize));
    return out;
}

} // namespace

std::vector<std::uint8_t> SwfBodyBytes(const SwfBodyLayout& layout)
{
    SwfMovie movie;
    movie.frame = SwfRect{0, layout.width, 0, layout.height};
    movie.frameRate = layout.frameRate;
    movie.frameCount = layout.frameCount;
    for (const SwfTag& tag : layout.tags)
        movie.tag(tag.code, tag.data);
    return movie.body();
}

std::vector<std::uint8_t> CompressedMovieBytes(const std::vector<std::uint8_t>& body, std::uint8_t version, int level)
{
    std::vector<std::uint8_t> out = header("CWS", version, body.size());
    uLongf compressedSize = compressBound(static_cast<uLong>(body.size()));
    const std::size_t start = out.size();
    out.resize(start + compressedSize);
    if (compress2(out.data() + start, &compressedSize, body.data(), static_cast<uLong>(body.size()), level) != Z_OK)
        return {};
    out.resize(start + compressedSize);
    return out;
}

std::vector<std::uint8_t> PlainMovieBytes(const std::vector<std::uint8_t>& body, std::uint8_t version)
{
    std::vector<std::uint8_t> out = header("FWS", version, body.size());
    image_file::append(out, body.data(), body.size());
    return out;
}

} // namespace test
} // namespace tarn
