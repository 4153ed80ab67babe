/*
 * Turns a grid of pixel values into the bytes of a Windows bitmap. Pixel data is made first, as
 * padded rows or a run-length stream, and BmpBytes then puts the headers and colour table in front
 * of it. Both run-length encoders go through rleStream, which orders the rows, lets splitRow cut
 * them up and hands each piece to the encoder's own callbacks. No state outlives a call.
 */
#include "tools/writers/BmpWriter.h"

#include "tools/writers/ImageFileFields.h"

namespace tarn {
namespace test {
namespace {

using image_file::append;
using image_file::put16;
using image_file::put32;

std::size_t widthOf(const BmpPicture& picture) { return picture.empty() ? 0 : picture[0].size(); }

// Rows in stored order: bottom row first.
std::vector<const std::vector<std::uint32_t>*> storedOrder(const BmpPicture& picture, bool topDown)
{
    // These are pointers into the picture, not copies, so they hold only while it lives unchanged.
    std::vector<const std::vector<std::uint32_t>*> rows;
    for (std::size_t i = 0; i < picture.size(); ++i)
        rows.push_back(&picture[topDown ? i : picture.size() - 1 - i]);
    return rows;
}

// Length of the run of equal pixels at x, at most `limit`.
std::size_t runAt(const std::vector<std::uint32_t>& row, std::size_t x, std::size_t limit)
{
    std::size_t n = 1;
    while (x + n < row.size() && n < limit && row[x + n] == row[x])
        ++n;
    return n;
}

// Splits a row into runs (two or more equal pixels) and stretches of other pixels; calls
// run(x, n) or literal(x, n) in order.
template <typename Run, typename Literal>
void splitRow(const std::vector<std::uint32_t>& row, Run run, Literal literal)
{
    std::size_t x = 0;
    while (x < row.size())
    {
        // A count is stored in one byte, so 300 equal pixels become a run of 255 and one of 45.
        const std::size_t n = runAt(row, x, 255);
        if (n >= 2)
        {
            run(x, n);
            x += n;
            continue;
        }
        std::size_t end = x + 1;
        // The stretch stops where a pair begins, so that the pair becomes a run: 5 5 7 8 9 9 gives
        // run(0, 2), literal(2, 2), run(4, 2).
        while (end < row.size() && end - x < 255 && runAt(row, end, 255) < 2)
            ++end;
        literal(x, end - x);
        x = end;
    }
}

// A run-length stream of a picture, rows in stored order: each row split into runs, written by
// run(out, row, x, n), and stretches of other pixels, written by literal(out, row, x, n); an end
// of line after every row but the last and the end-of-bitmap code.
template <typename Run, typename Literal>
std::vector<std::uint8_t> rleStream(const BmpPicture& picture, bool topDown, Run run, Literal literal)
{
    std::vector<std::uint8_t> out;
    const std::vector<const std::vector<std::uint32_t>*> rows = storedOrder(picture, topDown);
    for (std::size_t r = 0; r < rows.size(); ++r)
    {
        const std::vector<std::uint32_t>& row = *rows[r];
        splitRow(
            row, [&](std::size_t x, std::size_t n) { run(out, row, x, n); },
            [&](std::size_t x, std::size_t n) { literal(out, row, x, n); });
        // A zero byte introduces a code: 0 0 ends a line and 0 1 ends the bitmap. The last row
        // gets only the second, and a picture without rows gives an empty stream with no end code.
        out.push_back(0);
        out.push_back(r + 1 < rows.size() ? 0 : 1);
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> BmpBytes(const BmpLayout& layout)
{
    // The file header takes 14 bytes, so a 40-byte information header puts the table at 54; two
    // colours and no gap then put the pixel data at 62.
    const std::size_t tableAt = 14 + layout.headerSize;
    const std::size_t offset = tableAt + layout.colourTable.size() * 4 + layout.gap;
    // At least 54 bytes, so the fixed fields below have room even when headerSize is under 40. The
    // zero fill also supplies the gap and any header bytes that are not set.
    std::vector<std::uint8_t> out(offset < 54 ? 54 : offset, 0);
    put16(out, 0, layout.id);
    put32(out, 2, static_cast<std::uint32_t>(offset + layout.pixelData.size()));
    put32(out, 10, layout.dataOffset ? *layout.dataOffset : static_cast<std::uint32_t>(offset));
    put32(out, 14, layout.headerSize);
    put32(out, 18, static_cast<std::uint32_t>(layout.width));
    put32(out, 22, static_cast<std::uint32_t>(layout.height));
    put16(out, 26, 1);
    put16(out, 28, layout.bitsPerPixel);
    put32(out, 30, layout.compression);
    put32(out, 34, layout.dataSize ? *layout.dataSize : static_cast<std::uint32_t>(layout.pixelData.size()));
    put32(out, 38, 2835);
    put32(out, 42, 2835);
    put32(out, 46, static_cast<std::uint32_t>(layout.colourTable.size()));
    put32(out, 50, 0);
    // Masks are written only while they fit before the table: a 40-byte header has room for none,
    // a 108-byte one for seventeen.
    for (std::size_t i = 0; i < layout.headerMasks.size() && 54 + 4 * i + 4 <= tableAt; ++i)
        put32(out, 54 + 4 * i, layout.headerMasks[i]);
    for (std::size_t i = 0; i < layout.colourTable.size(); ++i)
        put32(out, tableAt + 4 * i, layout.colourTable[i]);
    append(out, layout.pixelData);
    return out;
}

std::vector<std::uint8_t> BmpRows(const BmpPicture& picture, std::uint16_t bitsPerPixel, bool topDown)
{
    const std::size_t width = widthOf(picture);
    // Bits round up to whole bytes, then bytes to a multiple of 4: three 24-bit pixels take 9
    // bytes in a line of 12.
    const std::size_t rowBytes = (width * bitsPerPixel + 7) / 8;
    const std::size_t lineSize = (rowBytes + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> out;
    for (const std::vector<std::uint32_t>* row : storedOrder(picture, topDown))
    {
        // The line is sized from the first row, so no row may be longer than that one. The zeroes
        // become the padding.
        std::vector<std::uint8_t> line(lineSize, 0);
        for (std::size_t x = 0; x < row->size(); ++x)
        {
            const std::uint32_t v = (*row)[x];
            switch (bitsPerPixel)
            {
            case 1:
            case 2:
            case 4:
            {
                const std::size_t bit = x * bitsPerPixel;
                // At 4 bits pixel 0 shifts by 4 and pixel 1 by 0. The OR below keeps pixels
                // already in the byte, and the mask stops a large value from spilling over them.
                const unsigned shift = 8 - bitsPerPixel - static_cast<unsigned>(bit % 8);
                line[bit / 8] = static_cast<std::uint8_t>(line[bit / 8] | ((v & ((1u << bitsPerPixel) - 1)) << shift));
                break;
            }
            case 8:
                line[x] = static_cast<std::uint8_t>(v);
                break;
            case 16:
                put16(line, 2 * x, static_cast<std::uint16_t>(v));
                break;
            case 24:
                // Blue, green, red.
                line[3 * x + 0] = static_cast<std::uint8_t>(v);
                line[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                line[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
                break;
            default:
                put32(line, 4 * x, v);
                break;
            }
        }
        append(out, line);
    }
    return out;
}

std::vector<std::uint8_t> BmpRle8(const BmpPicture& picture, bool topDown)
{
    return rleStream(
        picture, topDown,
        [](std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& row, std::size_t x, std::size_t n) {
            out.push_back(static_cast<std::uint8_t>(n));
            out.push_back(static_cast<std::uint8_t>(row[x]));
        },
        [](std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& row, std::size_t x, std::size_t n) {
            // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and a
            // position move, so an absolute run needs a count of 3 or more.
            if (n < 3)
            {
                // Too short for an absolute run: runs of one.
                for (std::size_t k = 0; k < n; ++k)
                {
                    out.push_back(1);
                    out.push_back(static_cast<std::uint8_t>(row[x + k]));
                }
                return;
            }
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n));
            for (std::size_t k = 0; k < n; ++k)
                out.push_back(static_cast<std::uint8_t>(row[x + k]));
            // Absolute runs are padded to an even number of bytes: 7 8 9 is stored as 0 3 7 8 9 0.
            if (n % 2)
                out.push_back(0);
        });
}

std::vector<std::uint8_t> BmpRle4(const BmpPicture& picture, bool topDown)
{
    return rleStream(
        picture, topDown,
        [](std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& row, std::size_t x, std::size_t n) {
            const std::uint8_t v = static_cast<std::uint8_t>(row[x] & 0x0F);
            out.push_back(static_cast<std::uint8_t>(n));
            // A decoder alternates between the two nibbles, so both hold the index: five pixels of
            // 3 become 5 and 0x33.
            out.push_back(static_cast<std::uint8_t>((v << 4) | v));
        },
        [](std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& row, std::size_t x, std::size_t n) {
            if (n < 3)
            {
                for (std::size_t k = 0; k < n; ++k)
                {
                    out.push_back(1);
                    out.push_back(static_cast<std::uint8_t>((row[x + k] & 0x0F) << 4));
                }
                return;
            }
            // Two pixels a byte, high nibble first, the bytes padded to an even count.
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n));
            // Five pixels 1 2 3 4 5 need 3 bytes, 0x12 0x34 0x50, and one zero byte follows them.
            const std::size_t bytes = (n + 1) / 2;
            for (std::size_t b = 0; b < bytes; ++b)
            {
                const std::uint32_t high = row[x + 2 * b] & 0x0F;
                const std::uint32_t low = 2 * b + 1 < n ? row[x + 2 * b + 1] & 0x0F : 0;
                out.push_back(static_cast<std::uint8_t>((high << 4) | low));
            }
            if (bytes % 2)
                out.push_back(0);
        });
}

std::vector<std::uint8_t> BmpFile(const BmpPicture& picture, std::uint16_t bitsPerPixel,
                                  const std::vector<std::uint32_t>& colourTable, std::uint32_t compression,
                                  bool topDown)
{
    BmpLayout layout;
    layout.width = static_cast<std::int32_t>(widthOf(picture));
    // The sign tells a reader the row order, so it must agree with the topDown given to the
    // encoders below.
    layout.height = static_cast<std::int32_t>(picture.size()) * (topDown ? -1 : 1);
    layout.bitsPerPixel = bitsPerPixel;
    layout.compression = compression;
    layout.colourTable = colourTable;
    if (compression == 1)
        layout.pixelData = BmpRle8(picture, topDown);
    else if (compression == 2)
        layout.pixelData = BmpRle4(picture, topDown);
    else
        layout.pixelData = BmpRows(picture, bitsPerPixel, topDown);
    return BmpBytes(layout);
}

} // namespace test
} // namespace tarn
