/*
 * Checks the BMP loader by writing small pictures as BMP files, loading them and comparing the
 * pixels byte for byte. A picture is a list of rows of file values, top row first; the writer
 * turns it into a file, load reads that, and expected maps the same values to the pixels the image
 * should hold. Tests that need an unusual or broken file fill in a BmpLayout and change single
 * fields. Refused files have to give a null image, and a recording logger shows whether a message
 * was logged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/processBuffer.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageLoaderBMP.h"
#include "engine/video/pixelFormat.h"
#include "tools/writers/BmpWriter.h"
#include "tests/engine/video/ImageLoaderTestSupport.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TempFolder.h"

using namespace korin;
using namespace korin::video;
using tarn::test::BmpBytes;
using tarn::test::BmpFile;
using tarn::test::BmpLayout;
using tarn::test::BmpPicture;
using tarn::test::BmpRle4;
using tarn::test::BmpRle8;
using tarn::test::BmpRows;
using tarn::test::pixelsOf;

namespace {

using tarn::test::Bytes;

// Makes a loader for each call, so no state of one carries over from file to file. The result is
// null when the loader refuses the bytes.
boost::intrusive_ptr<CImage> load(const Bytes& bytes)
{
    return tarn::test::loadImageOf(tarn::test::LoaderRef<createImageLoaderBMP>().get(), bytes, "pic.bmp");
}

// An R5G5B5A1 word of an opaque colour stored as 0x00RRGGBB.
std::uint16_t opaque5551(std::uint32_t rgb)
{
    const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Each channel keeps its upper five bits: red lands in bits 11 to 15, green in 6 to 10, blue
    // in 1 to 5, and bit 0 is the alpha. 0xFF0000 becomes 31 << 11 | 1 = 0xF801.
    return std::uint16_t(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | 1u);
}

// Colours whose 8-bit channels are exact widenings of 5-bit values.
const std::vector<std::uint32_t> Colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x081084, 0x42FF10,
                                            0x841008, 0xFFFFFF, 0x10FF42, 0x848484, 0x420842, 0x08FF08,
                                            0xFF4284, 0x101010, 0x84FF00, 0x00FF84};

// A picture of `width` × `height` values from a generator.
BmpPicture picture(unsigned width, unsigned height, const std::function<std::uint32_t(unsigned, unsigned)>& value)
{
    // The outer index is the row and the inner one the column, while the generator is called with
    // x first. Row 0 is the top row whatever order the file stores.
    BmpPicture rows(height, std::vector<std::uint32_t>(width));
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            rows[y][x] = value(x, y);
    return rows;
}

// The expected image bytes: each picture value mapped to its image pixel, rows top first.
Bytes expected(const BmpPicture& rows, const std::function<Bytes(std::uint32_t)>& pixel)
{
    Bytes out;
    for (const std::vector<std::uint32_t>& row : rows)
        for (std::uint32_t v : row)
        {
            const Bytes p = pixel(v);
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

// The low byte comes first: 0xF801 gives 0x01, 0xF8.
Bytes word16(std::uint16_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }
Bytes word32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

// The image pixel of palette index i of Colours.
Bytes paletteColour(std::uint32_t i) { return word16(opaque5551(Colours[i])); }

// The R5G5B5A1 image pixel of an X1R5G5B5 file word: the alpha bit set.
Bytes opaqueFrom555(std::uint32_t v)
{
    // Each five-bit channel moves up by one bit to make room for the alpha in bit 0: 0x7C00, full
    // red, becomes 0xF801. Bit 15 of the file word is dropped.
    return word16(std::uint16_t((((v >> 10) & 31) << 11) | (((v >> 5) & 31) << 6) | ((v & 31) << 1) | 1));
}

// One kind of file and what the loader should make of it. value gives the number stored at a
// column and row, and pixel turns the same number into the bytes of the image. table holds the
// colours of a palette or, with compression 3, the channel masks.
struct DepthCase
{
    const char* name;
    std::uint16_t bpp;
    std::uint32_t compression;
    bool topDown;
    unsigned width;
    std::vector<std::uint32_t> table;
    std::function<std::uint32_t(unsigned, unsigned)> value;
    E_PIXEL_FORMAT format;
    std::function<Bytes(std::uint32_t)> pixel;
};

} // namespace

TEST(ImageLoaderBMP, EveryDepthLoadsPixelExact)
{
    // Runs, single pixels and stretches of different ones, so that the encoders use every kind
    // of packet.
    auto indices = [](unsigned modulo) {
        // The first four columns repeat the row number and make a run; after them the index
        // changes from pixel to pixel. Row 1 modulo 16 starts 1, 1, 1, 1, 15, 6. modulo is
        // captured by value because it is gone when the inner function runs.
        return [modulo](unsigned x, unsigned y) { return (x < 4 ? y : (x * 7 + y * 3)) % modulo; };
    };
    auto words4444 = [](unsigned x, unsigned y) { return (x * 0x3579u + y * 0x2468u) & 0xFFFF; };
    auto rgb24 = [](unsigned x, unsigned y) { return (x * 0x10305u + y * 0x70B0Du) & 0xFFFFFF; };
    // The top byte varies from pixel to pixel, so a file of these words has alpha to keep unless
    // its masks rule it out. rgb24 above leaves the top byte 0, which is the case where 32-bit
    // pixels are made opaque.
    auto words32 = [](unsigned x, unsigned y) { return x * 0x01020304u + y * 0x40302010u; };
    auto rgb = [](std::uint32_t v) { return Bytes{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; };
    const std::vector<std::uint32_t> mask565 = {0xF800, 0x07E0, 0x001F};
    const std::vector<std::uint32_t> mask555 = {0x7C00, 0x03E0, 0x001F};
    const std::vector<std::uint32_t> mask4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
    // A fourth mask of 0 declares that there is no alpha, so the top bytes of words32 have to be
    // replaced by 0xFF although they are filled.
    const std::vector<std::uint32_t> mask8888 = {0xFF0000, 0xFF00, 0xFF, 0};
    // Many of the widths leave rows that need padding to four bytes: 13 one-bit pixels fill 2
    // bytes, 11 four-bit pixels 6, five 24-bit pixels 15. In the 4444 case with an alpha mask the
    // alpha moves from the top nibble to the bottom one: 0xF123 becomes 0x123F.
    const std::vector<DepthCase> cases = {
        {"1 bit: the colours of its table", 1, 0, false, 13, {0xFF0000, 0x00FF00}, indices(2), EPF_R5G5B5A1,
         [](std::uint32_t i) { return word16(opaque5551(i ? 0x00FF00 : 0xFF0000)); }},
        {"1 bit without a table: black and white", 1, 0, false, 13, {}, indices(2), EPF_R5G5B5A1,
         [](std::uint32_t i) { return word16(i ? 0xFFFF : 0x0001); }},
        {"4 bits", 4, 0, false, 11, Colours, indices(16), EPF_R5G5B5A1, paletteColour},
        {"4 bits top-down", 4, 0, true, 11, Colours, indices(16), EPF_R5G5B5A1, paletteColour},
        {"4 bits RLE", 4, 2, false, 11, Colours, indices(16), EPF_R5G5B5A1, paletteColour},
        {"8 bits, 10 wide: rows of 12 bytes", 8, 0, false, 10, Colours, indices(16), EPF_R5G5B5A1, paletteColour},
        {"8 bits top-down", 8, 0, true, 10, Colours, indices(16), EPF_R5G5B5A1, paletteColour},
        {"8 bits RLE", 8, 1, false, 21, Colours, indices(16), EPF_R5G5B5A1, paletteColour},
        {"8 bits RLE top-down", 8, 1, true, 21, Colours, indices(16), EPF_R5G5B5A1, paletteColour},
        {"16 bits: every alpha bit set", 16, 0, false, 3, {}, [](unsigned x, unsigned y) { return (x * 0x1234u + y * 0x0F0Fu) & 0x7FFF; },
         EPF_R5G5B5A1, opaqueFrom555},
        {"16 bits 565 masks", 16, 3, false, 3, mask565, [](unsigned x, unsigned y) { return (x * 0x9235u + y * 0x1111u) & 0xFFFF; },
         EPF_R5G6B5, [](std::uint32_t v) { return word16(std::uint16_t(v)); }},
        {"16 bits 555 masks: alpha forced", 16, 3, true, 3, mask555, [](unsigned x, unsigned y) { return (x * 0x1235u + y * 0x0F01u) & 0x7FFF; },
         EPF_R5G5B5A1, opaqueFrom555},
        {"16 bits 4444 masks with the alpha mask: alpha kept", 16, 3, false, 3, mask4444, words4444, EPF_R4G4B4A4,
         [](std::uint32_t v) { return word16(std::uint16_t(((v & 0x0FFF) << 4) | (v >> 12))); }},
        {"16 bits 4444 masks without the alpha mask: alpha forced", 16, 3, false, 3, {0x0F00, 0x00F0, 0x000F},
         words4444, EPF_R4G4B4A4, [](std::uint32_t v) { return word16(std::uint16_t(((v & 0x0FFF) << 4) | 0xF)); }},
        {"24 bits", 24, 0, false, 5, {}, rgb24, EPF_R8G8B8, rgb},
        {"24 bits top-down", 24, 0, true, 5, {}, rgb24, EPF_R8G8B8, rgb},
        {"32 bits: the fourth byte is the alpha", 32, 0, false, 3, {}, words32, EPF_B8G8R8A8, word32},
        {"32 bits whose fourth bytes are all 0: opaque", 32, 0, false, 3, {}, rgb24, EPF_B8G8R8A8,
         [](std::uint32_t v) { return word32(v | 0xFF000000u); }},
        {"32 bits three masks, no pixel with alpha: opaque", 32, 3, false, 3, {0xFF0000, 0xFF00, 0xFF}, rgb24,
         EPF_B8G8R8A8, [](std::uint32_t v) { return word32(v | 0xFF000000u); }},
        {"32 bits masks with a fourth mask of 0: alpha forced", 32, 3, false, 3, mask8888, words32, EPF_B8G8R8A8,
         [](std::uint32_t v) { return word32(v | 0xFF000000u); }},
        {"32 bits three masks: the fourth byte kept", 32, 3, false, 3, {0xFF0000, 0xFF00, 0xFF}, words32,
         EPF_B8G8R8A8, word32},
    };
    for (const DepthCase& c : cases)
    {
        const BmpPicture rows = picture(c.width, 3, c.value);
        const boost::intrusive_ptr<CImage> image = load(BmpFile(rows, c.bpp, c.table, c.compression, c.topDown));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->getPixelFormat(), c.format) << c.name;
        EXPECT_EQ(image->getDimension(), core::dimension2d<int>(int(c.width), 3)) << c.name;
        EXPECT_EQ(pixelsOf(*image), expected(rows, c.pixel)) << c.name;
    }
}

TEST(ImageLoaderBMP, PaletteEntriesBeyondTheTableAreZero)
{
    // Two colours in the table; index 5 has no entry and comes out transparent black.
    const BmpPicture rows = {{0, 1, 5, 1}};
    const boost::intrusive_ptr<CImage> image = load(BmpFile(rows, 8, {0x0000FF, 0xFF0000}));
    ASSERT_TRUE(image);
    Bytes want;
    // The missing entry gives the word 0, whose alpha bit is clear, unlike black from a table,
    // which is 0x0001.
    for (std::uint16_t w : {opaque5551(0x0000FF), opaque5551(0xFF0000), std::uint16_t(0), opaque5551(0xFF0000)})
        for (std::uint8_t b : word16(w))
            want.push_back(b);
    EXPECT_EQ(pixelsOf(*image), want);
}

TEST(ImageLoaderBMP, LongerInformationHeaders)
{
    // Version 4 and 5 headers hold the masks themselves; the colour table follows them.
    const BmpPicture indexRows = picture(5, 3, [](unsigned x, unsigned y) { return (x * 3 + y) % 16; });
    // The added 0x01000000 gives pixel (0, 0) an alpha of 1, so none of the pixels has alpha 0 and
    // forcing the alpha would show in each of them.
    auto words32 = [](unsigned x, unsigned y) { return x * 0x01020304u + y * 0x40302010u + 0x01000000u; };
    const BmpPicture wordRows = picture(3, 2, words32);
    auto file = [](const BmpPicture& rows, std::uint16_t bpp, std::uint32_t headerSize, std::uint32_t compression,
                   std::vector<std::uint32_t> masks, std::vector<std::uint32_t> table) {
        BmpLayout layout;
        layout.width = static_cast<std::int32_t>(rows[0].size());
        layout.height = static_cast<std::int32_t>(rows.size());
        layout.bitsPerPixel = bpp;
        layout.compression = compression;
        layout.headerSize = headerSize;
        // These masks go inside the header. With the 40-byte header the other tests pass masks
        // through colourTable, since they then follow the header.
        layout.headerMasks = std::move(masks);
        layout.colourTable = std::move(table);
        layout.pixelData = BmpRows(rows, bpp);
        return BmpBytes(layout);
    };
    for (std::uint32_t headerSize : {108u, 124u})
    {
        const boost::intrusive_ptr<CImage> palette = load(file(indexRows, 8, headerSize, 0, {}, Colours));
        ASSERT_TRUE(palette) << headerSize;
        EXPECT_EQ(pixelsOf(*palette), expected(indexRows, paletteColour)) << headerSize;

        const boost::intrusive_ptr<CImage> oneBit =
            load(file(picture(9, 2, [](unsigned x, unsigned y) { return (x + y) % 2; }), 1, headerSize, 0, {},
                      {0x0000FF, 0xFFFF00}));
        ASSERT_TRUE(oneBit) << headerSize;
        EXPECT_EQ(pixelsOf(*oneBit), expected(picture(9, 2, [](unsigned x, unsigned y) { return (x + y) % 2; }),
                                              [](std::uint32_t i) { return word16(opaque5551(i ? 0xFFFF00 : 0x0000FF)); }))
            << headerSize;

        // An alpha mask keeps the alpha; a mask of 0 says there is none.
        const boost::intrusive_ptr<CImage> alpha =
            load(file(wordRows, 32, headerSize, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, {}));
        ASSERT_TRUE(alpha) << headerSize;
        EXPECT_EQ(alpha->getPixelFormat(), EPF_B8G8R8A8);
        EXPECT_EQ(pixelsOf(*alpha), expected(wordRows, word32)) << headerSize;
        const boost::intrusive_ptr<CImage> none = load(file(wordRows, 32, headerSize, 3, {0xFF0000, 0xFF00, 0xFF, 0}, {}));
        ASSERT_TRUE(none) << headerSize;
        EXPECT_EQ(pixelsOf(*none), expected(wordRows, [](std::uint32_t v) { return word32(v | 0xFF000000u); }))
            << headerSize;
    }

    // A 12-byte header has other fields where a 40-byte one has its sizes: refused, quietly.
    tarn::test::ScopedGlobalLogger log;
    Bytes core = file(indexRows, 8, 40, 0, {}, Colours);
    // The information header starts after the 14 bytes of the file header, with its own size.
    // Changing the low byte from 40 to 12 is enough, as the other three are 0.
    core[14] = 12;
    EXPECT_FALSE(load(core));
    EXPECT_EQ(log.logger().texts(), std::vector<std::string>{});
}

TEST(ImageLoaderBMP, ADataSizeOfZeroReadsToTheEndOfTheFile)
{
    const BmpPicture rows = picture(6, 4, [](unsigned x, unsigned y) { return (x + 2 * y) % 16; });
    BmpLayout layout;
    layout.width = 6;
    layout.height = 4;
    layout.bitsPerPixel = 8;
    layout.colourTable = Colours;
    layout.pixelData = BmpRows(rows, 8);
    // The header's field is 0 although 32 bytes of rows follow: 4 rows of 6 pixels, each padded to
    // 8 bytes.
    layout.dataSize = 0;
    const boost::intrusive_ptr<CImage> image = load(BmpBytes(layout));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelsOf(*image), expected(rows, paletteColour));
}

TEST(ImageLoaderBMP, RunLengthStreams)
{
    struct RleCase
    {
        const char* name;
        std::uint16_t bpp;
        std::uint32_t compression;
        unsigned width;
        unsigned height;
        // Codes and data as they stand in the file, starting with the bottom row. In the delta
        // case 1, 2 writes index 2 at the left end, then 0, 2, 2, 1 moves from column 1 to column
        // 3 and one row up, and 1, 3 writes index 3 there.
        Bytes stream;
        // The picture, top row first.
        BmpPicture rows;
    };
    const std::vector<RleCase> cases = {
        // Without the end-of-bitmap code the stream ends with its data; the rest stays index 0.
        {"RLE8 without end of bitmap", 8, 1, 4, 2, {3, 7}, {{0, 0, 0, 0}, {7, 7, 7, 0}}},
        // A delta of one row down (in stored order: up the picture) and two pixels right.
        {"RLE8 delta moves whole rows", 8, 1, 4, 3, {1, 2, 0, 2, 2, 1, 1, 3, 0, 1}, {{0, 0, 0, 0}, {0, 0, 0, 3}, {2, 0, 0, 0}}},
        {"RLE8 odd absolute run skips its pad byte", 8, 1, 4, 1, {0, 3, 4, 5, 6, 0xEE, 1, 9, 0, 1}, {{4, 5, 6, 9}}},
        {"RLE8 end of line", 8, 1, 3, 2, {1, 4, 0, 0, 2, 5, 0, 1}, {{5, 5, 0}, {4, 0, 0}}},
        // A run alternates between the high and the low nibble of its byte.
        {"RLE4 run of two colours", 4, 2, 5, 1, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
        // Three pixels take two bytes, an even count: no pad byte follows.
        {"RLE4 absolute run of 3", 4, 2, 5, 1, {0, 3, 0x12, 0x30, 2, 0x45, 0, 1}, {{1, 2, 3, 4, 5}}},
        // Five pixels take three bytes, padded by one.
        {"RLE4 absolute run of 5", 4, 2, 6, 1, {0, 5, 0x12, 0x34, 0x50, 0xEE, 1, 0x60, 0, 1}, {{1, 2, 3, 4, 5, 6}}},
        // A delta counts pixels from the current one, also when that is a low nibble.
        {"RLE4 delta from a low nibble", 4, 2, 6, 1, {1, 0x10, 0, 2, 2, 0, 1, 0x70, 0, 1}, {{1, 0, 0, 7, 0, 0}}},
        {"RLE4 delta from a high nibble", 4, 2, 6, 1, {2, 0x11, 0, 2, 1, 0, 1, 0x70, 0, 1}, {{1, 1, 0, 7, 0, 0}}},
    };
    for (const RleCase& c : cases)
    {
        BmpLayout layout;
        layout.width = int(c.width);
        layout.height = int(c.height);
        layout.bitsPerPixel = c.bpp;
        layout.compression = c.compression;
        layout.colourTable = Colours;
        layout.pixelData = c.stream;
        const boost::intrusive_ptr<CImage> image = load(BmpBytes(layout));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(pixelsOf(*image), expected(c.rows, paletteColour)) << c.name;
    }
}

TEST(ImageLoaderBMP, TheEncodersRoundTripLongRuns)
{
    // Runs longer than a packet and stretches longer than an absolute run.
    const BmpPicture rows = picture(600, 2, [](unsigned x, unsigned y) { return x < 300 ? y + 1 : (x * 5 + y) % 16; });
    // The indices stay below 16, so the same picture fits both depths: compression 1 goes with 8
    // bits and 2 with 4 bits. The 300 equal pixels and the 300 changing ones of a row both exceed
    // the 255 that one count byte can hold.
    for (std::uint32_t compression : {1u, 2u})
    {
        const boost::intrusive_ptr<CImage> image = load(BmpFile(rows, compression == 1 ? 8 : 4, Colours, compression));
        ASSERT_TRUE(image) << compression;
        EXPECT_EQ(pixelsOf(*image), expected(rows, paletteColour)) << compression;
    }
}

TEST(ImageLoaderBMP, BadFilesAreRefused)
{
    const BmpPicture small = picture(4, 2, [](unsigned x, unsigned y) { return x + y; });
    // Builds a 4 × 2 layout whose pixel data is encoded to match the compression; modes other than
    // 1 and 2 get plain rows.
    auto layoutOf = [&](std::uint16_t bpp, std::uint32_t compression) {
        BmpLayout layout;
        layout.width = 4;
        layout.height = 2;
        layout.bitsPerPixel = bpp;
        layout.compression = compression;
        layout.colourTable = Colours;
        layout.pixelData = compression == 1 ? BmpRle8(small) : compression == 2 ? BmpRle4(small) : BmpRows(small, bpp);
        return layout;
    };
    struct BadCase
    {
        const char* name;
        Bytes file;
        const char* message;
    };
    // Each case is a good layout with one thing changed.
    struct LayoutCase
    {
        const char* name;
        std::uint16_t bpp;
        std::uint32_t compression;
        std::function<void(BmpLayout&)> change;
        const char* message;
    };
    const LayoutCase layoutCases[] = {
        {"compression 4", 8, 4, nullptr, "Compression mode not supported."},
        {"negative width", 8, 0, [](BmpLayout& l) { l.width = -4; }, nullptr},
        {"size whose product overflows", 32, 0,
         [](BmpLayout& l) {
             // At four bytes a pixel one row is 2^32 bytes, which is 0 in 32 bits. A size check
             // done in 32 bits would pass, and the loader would then work on a picture with no
             // memory behind it.
             l.width = 0x40000000;
             l.height = 0x40000000;
         },
         nullptr},
        {"run-length data of a few bytes claiming 256 Mi pixels", 8, 1,
         [](BmpLayout& l) {
             // The length of run-length data says little about the picture, as a short stream may
             // stand for many pixels. A claim of 0x4000 × 0x4000 = 2^28 pixels still has to be
             // refused when only a few bytes back it.
             l.width = 0x4000;
             l.height = 0x4000;
         },
         nullptr},
        {"size larger than the file", 24, 0,
         [](BmpLayout& l) {
             l.width = 0x1000;
             l.height = 0x1000;
         },
         nullptr},
        {"rows missing from the file", 8, 0,
         [](BmpLayout& l) {
             // Takes away one whole row of 4 bytes. With the data size at 0 the loader has to go
             // by what is left in the file.
             l.pixelData.resize(l.pixelData.size() - 4);
             l.dataSize = 0;
         },
         nullptr},
        {"colour table past the end of the file", 8, 0, [](BmpLayout& l) { l.dataOffset = 0x10000; },
         nullptr},
        {"data offset inside the header", 8, 0, [](BmpLayout& l) { l.dataOffset = 20; },
         nullptr},
        // The masks of a 32-bit format in a 16-bit file would read twice the rows' bytes.
        {"16-bit file with 32-bit masks", 16, 3,
         [](BmpLayout& l) { l.colourTable = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; }, "BMP format not supported"},
        {"masks of no format", 32, 3, [](BmpLayout& l) { l.colourTable = {0x3, 0xC, 0x30}; },
         "BMP format not supported"},
    };
    std::vector<BadCase> cases;
    for (const LayoutCase& c : layoutCases)
    {
        BmpLayout l = layoutOf(c.bpp, c.compression);
        if (c.change)
            c.change(l);
        cases.push_back({c.name, BmpBytes(l), c.message});
    }
    {
        Bytes truncated = BmpBytes(layoutOf(8, 0));
        // 30 bytes end inside the headers, which take 14 + 40.
        truncated.resize(30);
        cases.push_back({"truncated header", truncated, nullptr});
    }

    for (const BadCase& c : cases)
    {
        // A new logger for each case, so that a line from an earlier one cannot satisfy the check.
        tarn::test::ScopedGlobalLogger log;
        EXPECT_FALSE(load(c.file)) << c.name;
        if (!c.message)
        {
            // Refusals that only keep the reads inside the file have no line of their own.
            EXPECT_EQ(log.logger().texts(), std::vector<std::string>{}) << c.name;
            continue;
        }
        EXPECT_TRUE(log.logger().contains(c.message)) << c.name;
        // back() of an empty list is undefined, so the test has to stop here if nothing was
        // logged.
        ASSERT_FALSE(log.logger().Lines.empty()) << c.name;
        EXPECT_EQ(log.logger().Lines.back().level, ELL_ERROR) << c.name;
    }
}

// What the format cannot be read as gives null without a message: another id, a depth the
// loader does not read, an image of no pixels.
TEST(ImageLoaderBMP, FilesOfNoReadablePictureAreRefusedQuietly)
{
    const BmpPicture small = picture(4, 2, [](unsigned x, unsigned y) { return x + y; });
    struct QuietCase
    {
        const char* name;
        std::uint16_t bpp;
        std::function<void(BmpLayout&)> change;
    };
    // The id is stored low byte first, so 0x4142 puts 'B', 'A' at the start of the file; only the
    // second letter differs from a bitmap's.
    const QuietCase cases[] = {
        {"wrong id", 8, [](BmpLayout& l) { l.id = 0x4142; }},
        {"2 bits per pixel", 2, nullptr},
        {"width of 0", 8, [](BmpLayout& l) { l.width = 0; }},
        {"height of 0", 8, [](BmpLayout& l) { l.height = 0; }},
    };
    for (const QuietCase& c : cases)
    {
        BmpLayout layout;
        layout.width = 4;
        layout.height = 2;
        layout.bitsPerPixel = c.bpp;
        layout.colourTable = Colours;
        layout.pixelData = BmpRows(small, 8);
        if (c.change)
            c.change(layout);
        tarn::test::ScopedGlobalLogger log;
        EXPECT_FALSE(load(BmpBytes(layout))) << c.name;
        // The message calls front() only when the check fails, and then there is at least one
        // line.
        EXPECT_TRUE(log.logger().Lines.empty()) << c.name << ": " << log.logger().Lines.front().text;
    }
}

// A run-length stream that would write past the bitmap, or ends inside an absolute run, stops
// there; a data size past the end of the file reads what the file has. The image keeps what
// was written.
TEST(ImageLoaderBMP, DamagedDataKeepsWhatWasRead)
{
    struct DamagedCase
    {
        const char* name;
        std::uint16_t bpp;
        std::uint32_t compression;
        // In the absolute run past the bitmap, one pixel of index 1 comes first, so of the eight
        // that follow seven fit: 1, 2, 3 end the bottom row, 4 to 7 fill the top one, and 8 is
        // dropped.
        Bytes stream;
        // The 4 x 2 picture, top row first.
        BmpPicture rows;
        // The size to put in the header, or 0 to leave the layout's own. The one case that uses it
        // claims 12 bytes where the file has 8.
        std::uint32_t dataSize;
    };
    // In the RLE4 run of 17, eight nibbles go to each of the two rows, four of them padding, and
    // the seventeenth falls outside.
    const std::vector<DamagedCase> cases = {
        {"RLE8 run past the bitmap", 8, 1, {9, 1, 0, 1}, {{1, 1, 1, 1}, {1, 1, 1, 1}}, 0},
        {"RLE8 delta past the bitmap", 8, 1, {1, 5, 0, 2, 0, 3, 1, 6}, {{0, 0, 0, 0}, {5, 0, 0, 0}}, 0},
        {"RLE8 absolute run past the data", 8, 1, {0, 6, 1, 2}, {{0, 0, 0, 0}, {1, 2, 0, 0}}, 0},
        {"RLE8 absolute run past the bitmap", 8, 1, {1, 1, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8},
         {{4, 5, 6, 7}, {1, 1, 2, 3}}, 0},
        // Rows of four 4-bit pixels are four bytes, eight nibbles, apart.
        {"RLE4 run past the bitmap", 4, 2, {17, 0x12, 0, 1}, {{1, 2, 1, 2}, {1, 2, 1, 2}}, 0},
        {"RLE4 absolute run past the data", 4, 2, {0, 9, 0x12, 0x34}, {{0, 0, 0, 0}, {1, 2, 3, 4}}, 0},
        {"data size past the end of the file", 8, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {{5, 6, 7, 8}, {1, 2, 3, 4}}, 12},
    };
    for (const DamagedCase& c : cases)
    {
        BmpLayout layout;
        layout.width = 4;
        layout.height = 2;
        layout.bitsPerPixel = c.bpp;
        layout.compression = c.compression;
        layout.colourTable = Colours;
        layout.pixelData = c.stream;
        if (c.dataSize)
            layout.dataSize = c.dataSize;
        tarn::test::ScopedGlobalLogger log;
        const boost::intrusive_ptr<CImage> image = load(BmpBytes(layout));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(pixelsOf(*image), expected(c.rows, paletteColour)) << c.name;
        EXPECT_TRUE(log.logger().Lines.empty()) << c.name;
    }
}

TEST(ImageLoaderBMP, TheExcessModeIsRestored)
{
    const Bytes good = BmpFile(picture(3, 3, [](unsigned x, unsigned) { return x; }), 8, Colours);
    BmpLayout badLayout;
    badLayout.width = 3;
    badLayout.height = 3;
    badLayout.bitsPerPixel = 32;
    badLayout.compression = 3;
    // Masks of no pixel format.
    badLayout.colourTable = {0x3, 0xC, 0x30};
    // 3 × 3 pixels of 4 bytes: the data has the right length, so it is the masks that get the file
    // refused.
    badLayout.pixelData = Bytes(36, 0);
    const Bytes bad = BmpBytes(badLayout);
    tarn::test::ScopedGlobalLogger log;
    // The mode is global, so it is put back at the end for the tests that follow.
    const bool initial = core::isProcessBufferHeapExcessEnabled();
    // Both modes are tried as the starting point, because a loader that simply left the mode on or
    // off would pass with one of them.
    for (bool before : {false, true})
    {
        core::setProcessBufferHeapExcessEnabled(before);
        EXPECT_TRUE(load(good));
        EXPECT_EQ(core::isProcessBufferHeapExcessEnabled(), before);
        // A refused file leaves the loader by another path than a loaded one, and the mode has to
        // be restored there too.
        EXPECT_FALSE(load(bad));
        EXPECT_EQ(core::isProcessBufferHeapExcessEnabled(), before);
    }
    core::setProcessBufferHeapExcessEnabled(initial);
}

TEST(ImageLoaderBMP, RecognisesFilesByContentAndName)
{
    IImageLoader* loader = createImageLoaderBMP();
    const Bytes file = BmpFile({{1}}, 24);
    // The memory file is given a writable pointer, so it reads from a copy. With false it does not
    // take over the bytes, which belong to the vector.
    Bytes copy = file;
    io::CMemoryReadFile bitmap(copy.data(), long(copy.size()), "a", false);
    EXPECT_TRUE(loader->isALoadableFileFormat(&bitmap));
    Bytes other = {'B', 'A', 0, 0};
    io::CMemoryReadFile notBitmap(other.data(), long(other.size()), "b", false);
    EXPECT_FALSE(loader->isALoadableFileFormat(&notBitmap));
    Bytes one = {'B'};
    // One byte is too short for the two letters of the id, and the first letter alone must not
    // count as a match.
    io::CMemoryReadFile tiny(one.data(), 1, "c", false);
    EXPECT_FALSE(loader->isALoadableFileFormat(&tiny));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    EXPECT_FALSE(loader->loadImage(nullptr));

    EXPECT_TRUE(loader->isALoadableFileExtension("textures/wall.bmp"));
    EXPECT_TRUE(loader->isALoadableFileExtension("WALL.BMP"));
    // The extension is looked for within the name, not only at its end, and in small or capital
    // letters throughout: wall.Bmp mixes them and does not match.
    EXPECT_TRUE(loader->isALoadableFileExtension("wall.bmp.old"));
    EXPECT_FALSE(loader->isALoadableFileExtension("wall.Bmp"));
    EXPECT_FALSE(loader->isALoadableFileExtension("wall.tga"));
    EXPECT_FALSE(loader->isALoadableFileExtension(nullptr));
    EXPECT_FALSE(loader->hasTextureLoadInterface());
    loader->drop();
}

// What ImageMagick writes, with the oldest header and with its own newer one, comes back pixel
// for pixel as asked.
TEST(ImageLoaderBMP, ReadsWhatImageMagickWrites)
{
    if (!tarn::test::haveOutsideTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/deps installs it)";
    tarn::test::TempFolder folder{"tarn_bmp"};
    ASSERT_TRUE(folder.valid());
    const unsigned width = 7, height = 5;
    const Bytes asked = tarn::test::askedPicture(width, height, 3);
    const std::string in = folder / "in.ppm";
    ASSERT_TRUE(tarn::test::writeFileBytes(in, tarn::test::netpbmOf(width, height, 3, asked)));
    for (const char* kind : {"BMP3", "BMP"})
    {
        SCOPED_TRACE(kind);
        // -type TrueColor keeps convert from choosing a palette for a picture of so few colours.
        // The quotes protect paths with spaces.
        ASSERT_TRUE(tarn::test::runOutsideTool("convert '" + in + "' -type TrueColor " + kind + ":'" +
                                               (folder / "out.bmp") + "'"));
        const boost::intrusive_ptr<CImage> image = load(tarn::test::fileBytes(folder / "out.bmp"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getDimension(), core::dimension2d<int>(int(width), int(height)));
        // Compared as red, green, blue, so that the check does not depend on which pixel format
        // the loader picks for each header.
        EXPECT_EQ(tarn::test::rgbPixelsOf(*image, 3), asked);
    }
}
