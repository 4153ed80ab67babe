/*
 * Lays out a PVR file in one zero-filled buffer: an optional 8-byte tag, a 52-byte header and the
 * pixel data. Header fields come straight from the description, so they needn't agree with the
 * data.
 */
#include "tools/writers/PvrWriter.h"

#include <algorithm>
#include <cstddef>

#include "tools/writers/ImageFileFields.h"

namespace tarn
{
namespace test
{

Bytes writePvr(const PvrSpec& plan)
{
    // Every later offset is relative to this, so the tag shifts the whole file by 8.
    const std::size_t at = plan.tagged ? 8 : 0;
    Bytes out(at + 52 + plan.data.size(), 0);
    if (plan.tagged)
    {
        const char tag[8] = {'B', 'T', 'E', 'X', 'p', 'v', 'r', 0};
        for (std::size_t i = 0; i < 8; ++i)
            out[i] = static_cast<std::uint8_t>(tag[i]);
    }
    // With flag 0x1000 the default size covers a sixth of the data: 600 bytes are recorded as 100,
    // yet all 600 are written.
    const std::uint32_t faces = (plan.flags & 0x1000) ? 6u : 1u;
    const std::uint32_t dataSize =
        plan.dataSize ? *plan.dataSize : static_cast<std::uint32_t>(plan.data.size() / faces);
    // The words ahead of the magic, then the magic and the surface count.
    const std::uint32_t words[] = {plan.headerSize, plan.height,   plan.width,    plan.mipMapCount,
                                   plan.flags,      dataSize,      plan.bitCount, plan.masks[0],
                                   plan.masks[1],   plan.masks[2], plan.masks[3]};
    for (std::size_t i = 0; i < 11; ++i)
        image_file::put32(out, at + 4 * i, words[i]);
    for (std::size_t i = 0; i < 4; ++i)
        out[at + 44 + i] = static_cast<std::uint8_t>(plan.magic[i]);
    image_file::put32(out, at + 48, plan.surfaceCount);
    std::copy(plan.data.begin(), plan.data.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 52));
    return out;
}

} // namespace test
} // namespace tarn
