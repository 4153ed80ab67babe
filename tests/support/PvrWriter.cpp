/*
 * Builds the bytes of a PVR file in memory from a spec: an optional 8-byte tag, a 52-byte header
 * with its numbers in little-endian order and then the payload. The header values are taken from
 * the spec unchecked, so the header can disagree with the payload that follows it.
 */
#include "tests/support/PvrWriter.h"

#include <algorithm>
#include <cstddef>

namespace tarn
{
namespace test
{

namespace
{

void putU32(Bytes& out, std::size_t offset, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

Bytes writePvr(const PvrSpec& plan)
{
    const std::size_t at = plan.tagged ? 8 : 0;
    Bytes out(at + 52 + plan.data.size(), 0);
    if (plan.tagged)
    {
        const char tag[8] = {'B', 'T', 'E', 'X', 'p', 'v', 'r', 0};
        for (std::size_t i = 0; i < 8; ++i)
            out[i] = static_cast<std::uint8_t>(tag[i]);
    }
    // Without an explicit size the header gets the bytes of one face, rounded down: 600 payload
    // bytes give 100 with flag bit 0x1000 set and 600 without.
    const std::uint32_t faces = (plan.flags & 0x1000) ? 6u : 1u;
    const std::uint32_t dataSize =
        plan.dataSize ? *plan.dataSize : static_cast<std::uint32_t>(plan.data.size() / faces);
    putU32(out, at + 0, plan.headerSize);
    putU32(out, at + 4, plan.height);
    putU32(out, at + 8, plan.width);
    putU32(out, at + 12, plan.mipMapCount);
    putU32(out, at + 16, plan.flags);
    putU32(out, at + 20, dataSize);
    putU32(out, at + 24, plan.bitCount);
    for (std::size_t i = 0; i < 4; ++i)
        putU32(out, at + 28 + 4 * i, plan.masks[i]);
    for (std::size_t i = 0; i < 4; ++i)
        out[at + 44 + i] = static_cast<std::uint8_t>(plan.magic[i]);
    putU32(out, at + 48, plan.surfaceCount);
    std::copy(plan.data.begin(), plan.data.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 52));
    return out;
}

} // namespace test
} // namespace tarn
