// Writes starting inputs for the BMP or the TGA loader's fuzz target into the folder given.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/BmpWriter.h"
#include "tools/writers/TgaWriter.h"

using namespace tarn::test;

namespace {

// Makes small pictures whose pixels follow a formula, encodes them in many variants of one image
// format and hands the files over as strings for saving. The format is fixed at compile time by a
// macro, and the order of the pushes decides each seed's number.
std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
#if defined(TARN_SEEDS_video_bmp_loader)
    BmpPicture indices(5, std::vector<std::uint32_t>(9));
    BmpPicture words(3, std::vector<std::uint32_t>(4));
    // Four equal pixels, then changing ones, give the run-length coders both cases: row 0 is 0 0 0
    // 0 12 3 10 1 8.
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 9; ++x)
            indices[y][x] = x < 4 ? y : (x * 7 + y) % 16;
    // Keeps the four bytes of a pixel distinct, so swapped channels show: row 1, column 0 is
    // 0x11223344.
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 4; ++x)
            words[y][x] = 0x01020304u * (x + 1) + 0x10203040u * y;
    const std::vector<std::uint32_t> colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF,
                                                0x123456, 0x654321, 0x0F0F0F, 0xF0F0F0, 0x00FFFF, 0xFF00FF,
                                                0xFFFF00, 0x7F7F7F, 0x3F3F3F, 0xBFBFBF};
    out.push_back(text(BmpFile(indices, 1, {0, 0xFFFFFF})));
    out.push_back(text(BmpFile(indices, 4, colours)));
    out.push_back(text(BmpFile(indices, 4, colours, 2)));
    out.push_back(text(BmpFile(indices, 8, colours, 0, true)));
    out.push_back(text(BmpFile(indices, 8, colours, 1)));
    out.push_back(text(BmpFile(words, 16)));
    out.push_back(text(BmpFile(words, 16, {0xF800, 0x07E0, 0x001F}, 3)));
    out.push_back(text(BmpFile(words, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, 3)));
    out.push_back(text(BmpFile(words, 24)));
    out.push_back(text(BmpFile(words, 32)));
    out.push_back(text(BmpFile(words, 32, {0xFF0000, 0xFF00, 0xFF, 0}, 3, true)));
    BmpLayout delta;
    delta.width = 8;
    delta.height = 4;
    delta.bitsPerPixel = 8;
    delta.compression = 1;
    delta.colourTable = colours;
    // An RLE8 stream: three pixels of 1, a jump 2 right and 1 row on to column 5, the literals 4 5
    // 6 with a pad byte, which end exactly at width 8, an end of line, two pixels of 9, and the
    // end of the bitmap. The last row gets no data.
    delta.pixelData = {3, 1, 0, 2, 2, 1, 0, 3, 4, 5, 6, 0, 0, 0, 2, 9, 0, 1};
    out.push_back(text(BmpBytes(delta)));
#elif defined(TARN_SEEDS_video_tga_loader)
    for (unsigned depth : {16u, 24u, 32u})
        for (std::uint8_t type : {std::uint8_t(2), std::uint8_t(10)})
        {
            const unsigned bpp = depth / 8;
            std::vector<std::uint8_t> pixels;
            for (unsigned i = 0; i < 6 * 4; ++i)
                for (unsigned c = 0; c < bpp; ++c)
                    pixels.push_back(static_cast<std::uint8_t>(i % 6 < 3 ? i / 6 : i * 13 + c));
            TgaLayout layout;
            layout.imageType = type;
            layout.width = 6;
            layout.height = 4;
            layout.depth = static_cast<std::uint8_t>(depth);
            layout.descriptor = depth == 24 ? 0x00 : 0x20;
            layout.pixelData = TgaRows(pixels, 6, 4, bpp, layout.descriptor == 0);
            // Compression comes after the rows are put in file order, since the packets must
            // follow that order.
            if (type == 10)
                layout.pixelData = TgaRle(layout.pixelData, bpp);
            // The id and the colour map (2 entries of 24 bits, 6 bytes) stand between header and
            // pixels, so a loader must step over 10 bytes.
            if (depth == 32)
            {
                layout.id = {'s', 'e', 'e', 'd'};
                layout.colourMapType = 1;
                layout.colourMapLength = 2;
                layout.colourMapEntryBits = 24;
                layout.colourMap = std::vector<std::uint8_t>(6, 0x55);
            }
            layout.footer = type == 2;
            out.push_back(text(TgaBytes(layout)));
        }
#endif
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
