/*
 * Assembles TGA files byte by byte from values the caller chooses. TgaRows puts pixels into stored
 * order, TgaRle can then pack them, and the caller places the result in the layout that TgaBytes
 * serialises. Nothing checks that type, sizes and data agree, so a layout can also describe a
 * malformed file.
 */
#include "tools/writers/TgaWriter.h"

#include <cstring>

#include "tools/writers/ImageFileFields.h"

namespace tarn {
namespace test {
namespace {

using image_file::append;
using image_file::put16;

bool samePixel(const std::vector<std::uint8_t>& stored, std::size_t a, std::size_t b, unsigned bytesPerPixel)
{
    return std::memcmp(&stored[a * bytesPerPixel], &stored[b * bytesPerPixel], bytesPerPixel) == 0;
}

} // namespace

std::vector<std::uint8_t> TgaBytes(const TgaLayout& layout)
{
    std::vector<std::uint8_t> out(18, 0);
    // The length field is one byte, so an ID must stay within 255 bytes for the header to match
    // what is appended.
    out[0] = static_cast<std::uint8_t>(layout.id.size());
    out[1] = layout.colourMapType;
    out[2] = layout.imageType;
    put16(out, 3, 0);
    put16(out, 5, layout.colourMapLength);
    out[7] = layout.colourMapEntryBits;
    put16(out, 8, 0);
    put16(out, 10, 0);
    put16(out, 12, layout.width);
    put16(out, 14, layout.height);
    out[16] = layout.depth;
    out[17] = layout.descriptor;
    append(out, layout.id);
    append(out, layout.colourMap);
    append(out, layout.pixelData);
    if (layout.footer)
        append(out, TgaFooter());
    return out;
}

std::vector<std::uint8_t> TgaFooter()
{
    std::vector<std::uint8_t> out(26, 0);
    // The 18 bytes are the 17 characters and the literal's own terminating zero; after the 8
    // offset bytes they fill the 26 exactly.
    std::memcpy(&out[8], "TRUEVISION-XFILE.", 18);
    return out;
}

std::vector<std::uint8_t> TgaRows(const std::vector<std::uint8_t>& topFirst, unsigned width, unsigned height,
                                  unsigned bytesPerPixel, bool bottomUp)
{
    const std::size_t rowBytes = std::size_t(width) * bytesPerPixel;
    std::vector<std::uint8_t> out;
    for (unsigned r = 0; r < height; ++r)
    {
        const std::size_t source = bottomUp ? height - 1 - r : r;
        append(out, topFirst.data() + source * rowBytes, rowBytes);
    }
    return out;
}

std::vector<std::uint8_t> TgaRle(const std::vector<std::uint8_t>& stored, unsigned bytesPerPixel)
{
    // Trailing bytes that make no whole pixel are dropped; bytesPerPixel must not be 0.
    const std::size_t pixels = stored.size() / bytesPerPixel;
    std::vector<std::uint8_t> out;
    std::size_t p = 0;
    while (p < pixels)
    {
        std::size_t run = 1;
        while (p + run < pixels && run < 128 && samePixel(stored, p, p + run, bytesPerPixel))
            ++run;
        if (run >= 2)
        {
            // A set high bit marks a run and the low seven bits hold its length less one: 3 equal
            // pixels give 130, 128 give 255.
            out.push_back(static_cast<std::uint8_t>(127 + run));
            append(out, stored.data() + p * bytesPerPixel, bytesPerPixel);
            p += run;
            continue;
        }
        // Raw pixels up to the next pair of equal ones.
        std::size_t raw = 1;
        // Pixel p already differs from its successor or is the last. Stopping before a pair leaves
        // it for a run packet: A B B becomes raw A, then a run of two B.
        while (p + raw < pixels && raw < 128 &&
               !(p + raw + 1 < pixels && samePixel(stored, p + raw, p + raw + 1, bytesPerPixel)))
            ++raw;
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        append(out, stored.data() + p * bytesPerPixel, raw * bytesPerPixel);
        p += raw;
    }
    return out;
}

} // namespace test
} // namespace tarn
