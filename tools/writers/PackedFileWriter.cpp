/*
 * Compresses data with liblzma into the packed file layout and derives a file's name from a
 * checksum of its path. buildPackedFile puts an eight-byte header in front of what packLzma
 * returns, and packedFileName writes the result of fletcher32Of as a decimal number.
 */
#include "tools/writers/PackedFileWriter.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

std::string packLzma(const std::string& data, bool endMarker, int preset)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, static_cast<std::uint32_t>(preset)))
        return std::string();
    // Set after the preset, which fills in the whole structure and would overwrite these values.
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.dict_size = 8u * 1024u * 1024u;
    options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    options.ext_size_low = UINT32_MAX;
    options.ext_size_high = UINT32_MAX;

    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    filters[0].options = &options;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return std::string();
    std::string out(data.size() + data.size() / 2 + 1024, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = out.size();
    lzma_ret result;
    do
    {
        result = lzma_code(&stream, LZMA_FINISH);
        // LZMA_OK with no room left means more output may be waiting. Resizing can move the
        // buffer, so next_out has to be set anew.
        if (result == LZMA_OK && stream.avail_out == 0)
        {
            const std::size_t used = out.size();
            out.resize(used * 2);
            stream.next_out = reinterpret_cast<std::uint8_t*>(out.data()) + used;
            stream.avail_out = out.size() - used;
        }
    } while (result == LZMA_OK);
    const std::size_t produced = out.size() - stream.avail_out;
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
        return std::string();
    out.resize(produced);
    return out;
}

std::string buildPackedFile(const std::string& data, bool endMarker)
{
    RecordWriter out;
    // If compression fails, the result is the eight header bytes alone.
    out.int32(static_cast<std::int32_t>(data.size())).int32(0).raw(packLzma(data, endMarker));
    return out.bytes();
}

// Sums single bytes, not 16-bit words. The lone byte 97 leaves both sums at 97, so the result is
// 97 * 65536 + 97 = 6357089.
std::uint32_t fletcher32Of(const std::string& bytes)
{
    if (bytes.empty())
        return 0xFFFFFFFFu;
    std::uint32_t a = 0xFFFF;
    std::uint32_t b = 0xFFFF;
    std::size_t at = 0;
    while (at < bytes.size())
    {
        const std::size_t end = std::min(bytes.size(), at + 360);
        for (; at < end; ++at)
        {
            a += static_cast<unsigned char>(bytes[at]);
            b += a;
        }
        a = (a & 0xFFFF) + (a >> 16);
        b = (b & 0xFFFF) + (b >> 16);
    }
    // One fold can leave a carry above 16 bits, and a carry in a would spill into b's half of the
    // result.
    a = (a & 0xFFFF) + (a >> 16);
    b = (b & 0xFFFF) + (b >> 16);
    return (b << 16) | a;
}

std::string packedFileName(const std::string& path) { return "data\\" + std::to_string(fletcher32Of(path)) + ".obfs"; }

} // namespace test
} // namespace tarn
