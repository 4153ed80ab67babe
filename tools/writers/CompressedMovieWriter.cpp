/*
 * Builds SWF movies in two steps: SwfBodyBytes encodes the frame rectangle, rates and tags, and a
 * second call wraps that body, or any other bytes, in a plain or compressed file. The body is
 * built by appending to one vector, so the order of the writes is the layout.
 */
#include "tools/writers/CompressedMovieWriter.h"

#include <algorithm>
#include <zlib.h>

#include "tools/writers/ImageFileFields.h"

namespace tarn {
namespace test {

namespace {

// Fields at the end of the file being built, each at its explicit offset.
void putU16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.resize(out.size() + 2);
    image_file::put16(out, out.size() - 2, static_cast<std::uint16_t>(value));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.resize(out.size() + 4);
    image_file::put32(out, out.size() - 4, value);
}

// Most significant bit first, as the rectangle's bit fields are stored.
class BitWriter
{
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
        {
            // A byte is added only when a bit needs it, so unused low bits of the last byte stay
            // zero and whatever is appended next starts on a whole byte.
            if (m_used == 0)
                m_out.push_back(0);
            if ((value >> i) & 1)
                m_out.back() |= static_cast<std::uint8_t>(0x80 >> m_used);
            m_used = (m_used + 1) & 7;
        }
    }

private:
    std::vector<std::uint8_t>& m_out;
    int m_used = 0;
};

// Finds the smallest two's-complement width that holds the value: 20480 needs 16 bits, as 15 reach
// only 16383. The cap of 31 is the largest width the rectangle's 5-bit size field can state.
int signedBits(std::int32_t value)
{
    int bits = 1;
    while (bits < 31 && (value < -(1 << (bits - 1)) || value >= (1 << (bits - 1))))
        ++bits;
    return bits;
}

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
    std::vector<std::uint8_t> out;
    int bits = 1;
    for (std::int32_t value : {0, layout.width, 0, layout.height})
        bits = std::max(bits, signedBits(value));
    BitWriter rect(out);
    rect.put(static_cast<std::uint32_t>(bits), 5);
    // All four values share the widest width found above. With 16 bits the rectangle takes 5 + 4 *
    // 16 = 69 bits, so 9 bytes.
    for (std::int32_t value : {0, layout.width, 0, layout.height})
        rect.put(static_cast<std::uint32_t>(value) & ((1u << bits) - 1), bits);
    putU16(out, layout.frameRate);
    putU16(out, layout.frameCount);
    for (const SwfTag& tag : layout.tags)
    {
        const std::size_t length = tag.data.size();
        // The low six bits hold the length, and 63 there announces a 32-bit length instead. Code 9
        // with 3 bytes gives 0x0243.
        if (length < 63)
            putU16(out, static_cast<std::uint32_t>(tag.code << 6) | static_cast<std::uint32_t>(length));
        else
        {
            putU16(out, static_cast<std::uint32_t>(tag.code << 6) | 63);
            putU32(out, static_cast<std::uint32_t>(length));
        }
        image_file::append(out, tag.data.data(), tag.data.size());
    }
    putU16(out, 0);
    return out;
}

std::vector<std::uint8_t> CompressedMovieBytes(const std::vector<std::uint8_t>& body, std::uint8_t version, int level)
{
    std::vector<std::uint8_t> out = header("CWS", version, body.size());
    // Starts as the room zlib may need at worst; compress2 replaces it with the size really used,
    // and the second resize trims the rest.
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
