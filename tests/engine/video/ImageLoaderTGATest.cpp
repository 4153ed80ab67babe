/*
 * Checks a TGA loader and a TGA writer against files and images built in memory, with one round
 * trip through an outside tool. For the loader, a TgaLayout is filled in, turned into bytes by
 * TgaBytes, passed to load and the resulting pixels compared with the stored ones after asImage
 * has put them in the image's channel order. For the writer, imageOf makes an image, written
 * collects the file's bytes, and these are compared byte for byte or fed back into load. Failure
 * paths use a write file of limited room and a logger that records what was reported.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/processBuffer.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageLoaderTGA.h"
#include "engine/video/CImageWriterTGA.h"
#include "engine/video/pixelFormat.h"
#include "tests/engine/video/ImageLoaderTestSupport.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/TgaWriter.h"

using namespace korin;
using namespace korin::video;
using tarn::test::pixelsOf;
using tarn::test::TgaBytes;
using tarn::test::TgaFooter;
using tarn::test::TgaLayout;
using tarn::test::TgaRle;
using tarn::test::TgaRows;

namespace {

using tarn::test::Bytes;

// The LoaderRef temporary lives until the end of the return expression, so the loader is dropped
// only after the image has been made. The name "pic.tga" matters: the messages expected in
// BadFilesAreRefused end with it.
boost::intrusive_ptr<CImage> load(const Bytes& bytes)
{
    return tarn::test::loadImageOf(tarn::test::LoaderRef<createImageLoaderTGA>().get(), bytes, "pic.tga");
}

// A file without the footer, of the given type, depth and size over the given pixel data.
TgaLayout footerless(std::uint8_t type, std::uint8_t depth, std::uint16_t width, std::uint16_t height, Bytes pixelData)
{
    TgaLayout l;
    l.imageType = type;
    l.depth = depth;
    l.width = width;
    l.height = height;
    // With no footer the file ends where the pixel data ends. The tests of short files depend on
    // this: footer bytes after the data would otherwise be there to be read as the missing pixels.
    l.footer = false;
    l.pixelData = std::move(pixelData);
    return l;
}

// Stored pixels, top row first: a run at the start of each row, then varied pixels.
Bytes storedPixels(unsigned width, unsigned height, unsigned bytesPerPixel)
{
    // The first three pixels of a row are equal, which gives a run-length coder something to pack,
    // and the rest differ. With 3 bytes per pixel, row 1 starts 11, 12, 13 three times, and its
    // pixel at x = 3 is 3 * 37 + 11 = 122, then 127 and 132. Larger sums wrap at 256 through the
    // cast.
    Bytes out;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            for (unsigned c = 0; c < bytesPerPixel; ++c)
                out.push_back(std::uint8_t(x < 3 ? 10 * y + c + 1 : x * 37 + y * 11 + c * 5));
    return out;
}

// What the loader makes of stored pixels: blue, green, red becomes red, green, blue; the other
// layouts stay as stored.
Bytes asImage(Bytes stored, unsigned bytesPerPixel)
{
    // Works on its own copy of the bytes. {1, 2, 3, 4, 5, 6} becomes {3, 2, 1, 6, 5, 4}; the bound
    // i + 2 keeps the swap inside the vector if the last pixel is incomplete.
    if (bytesPerPixel == 3)
        for (std::size_t i = 0; i + 2 < stored.size(); i += 3)
            std::swap(stored[i], stored[i + 2]);
    return stored;
}

// A write file that takes at most `limit` bytes in all.
class LimitedWriteFile : public io::IWriteFile
{
public:
    // The limit counts over the file's whole life, not per call.
    explicit LimitedWriteFile(unsigned limit) : Limit(limit) {}
    unsigned int write(const void* buffer, unsigned int size) override
    {
        // Written never grows past Limit, so the unsigned subtraction cannot wrap. With a limit of
        // 10, a first call for 18 bytes takes 10 and returns 10, and later calls return 0; a short
        // count is the only sign of a full file.
        const unsigned n = size < Limit - Written.size() ? size : unsigned(Limit - Written.size());
        Written.insert(Written.end(), static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + n);
        return n;
    }
    void flush() override {}
    // Seeking always fails and leaves the contents alone, so bytes can only be appended in the
    // order they are written.
    bool seek(long, bool) override { return false; }
    long getPos() override { return long(Written.size()); }
    const char* getFileName() override { return "out.tga"; }
    const char* getFullPath() override { return "out.tga"; }

    unsigned Limit;
    Bytes Written;
};

// Runs the writer over a memory file and returns what it wrote. The writer's verdict goes to
// `result` when the caller passes one; the bytes come back either way, so a caller that cares
// about failure has to ask for it.
Bytes written(const boost::intrusive_ptr<CImage>& image, bool* result = nullptr)
{
    io::CMemoryWriteFile file;
    IImageWriter* writer = createImageWriterTGA();
    const bool ok = writer->writeImage(&file, image);
    writer->drop();
    if (result)
        *result = ok;
    // The buffer belongs to `file`, which ends with this function, so the bytes are copied out. A
    // null buffer gives an empty vector instead of arithmetic on a null pointer.
    const std::uint8_t* data = static_cast<const std::uint8_t*>(file.getBuffer());
    return data ? Bytes(data, data + file.getBufferSize()) : Bytes();
}

// `pixels` must not be larger than the image's data, since its whole size is copied with no check:
// 2 × 2 in R8G8B8 takes 12 bytes. Rows are expected without padding, top row first.
boost::intrusive_ptr<CImage> imageOf(E_PIXEL_FORMAT format, int width, int height, const Bytes& pixels)
{
    boost::intrusive_ptr<CImage> image = new CImage(format, core::dimension2d<int>(width, height));
    std::memcpy(image->getData(), pixels.data(), pixels.size());
    return image;
}

} // namespace

TEST(ImageLoaderTGA, RawAndRunLengthFilesOfEveryDepthAndRowOrderLoadPixelExact)
{
    const unsigned width = 7, height = 4;
    // Three depths, two image types (2 raw, 10 run-length) and two row orders make twelve files.
    // They share the pattern of storedPixels, so the expected image does not depend on type or row
    // order.
    for (unsigned depth : {16u, 24u, 32u})
        for (std::uint8_t type : {std::uint8_t(2), std::uint8_t(10)})
            for (bool bottomUp : {true, false})
            {
                const unsigned bpp = depth / 8;
                const Bytes pixels = storedPixels(width, height, bpp);
                TgaLayout layout;
                layout.imageType = type;
                layout.width = width;
                layout.height = height;
                layout.depth = std::uint8_t(depth);
                // 16-bit pixels declare their one alpha bit.
                layout.descriptor = std::uint8_t((bottomUp ? 0x00 : 0x20) | (depth == 16 ? 0x01 : 0x00));
                // Rows are put in file order before they are packed, because the run-length
                // packets must describe the bytes as they lie in the file. Bit 0x20 of the
                // descriptor, set above for top-down files, has to agree with the order chosen
                // here.
                layout.pixelData = TgaRows(pixels, width, height, bpp, bottomUp);
                if (type == 10)
                    layout.pixelData = TgaRle(layout.pixelData, bpp);
                const std::string name = std::to_string(depth) + " bits, type " + std::to_string(type) +
                                         (bottomUp ? ", bottom-up" : ", top-down");

                const boost::intrusive_ptr<CImage> image = load(TgaBytes(layout));
                ASSERT_TRUE(image) << name;
                // The 24-bit case is the one whose bytes are swapped on loading, to R8G8B8; the
                // 32-bit case keeps its stored order and is named B8G8R8A8 instead. asImage
                // mirrors this split.
                const E_PIXEL_FORMAT format = depth == 16 ? EPF_A1R5G5B5 : depth == 24 ? EPF_R8G8B8 : EPF_B8G8R8A8;
                EXPECT_EQ(image->getPixelFormat(), format) << name;
                EXPECT_EQ(image->getDimension(), core::dimension2d<int>(int(width), int(height))) << name;
                EXPECT_EQ(pixelsOf(*image), asImage(pixels, bpp)) << name;
            }
}

TEST(ImageLoaderTGA, SixteenBitPixelsWithoutAlphaBitsAreOpaque)
{
    const unsigned width = 5, height = 3;
    const Bytes pixels = storedPixels(width, height, 2);
    Bytes opaque = pixels;
    // A 16-bit pixel is stored low byte first, so its alpha bit is the top bit of the odd-numbered
    // byte. The first pixel, 1, 2, becomes 1, 0x82.
    for (std::size_t at = 1; at < opaque.size(); at += 2)
        opaque[at] = std::uint8_t(opaque[at] | 0x80);
    for (std::uint8_t type : {std::uint8_t(2), std::uint8_t(10)})
        for (std::uint8_t alphaBits : {std::uint8_t(0), std::uint8_t(1)})
        {
            TgaLayout layout;
            layout.imageType = type;
            layout.width = width;
            layout.height = height;
            layout.depth = 16;
            layout.descriptor = std::uint8_t(0x20 | alphaBits);
            layout.pixelData = TgaRows(pixels, width, height, 2, false);
            if (type == 10)
                layout.pixelData = TgaRle(layout.pixelData, 2);
            const boost::intrusive_ptr<CImage> image = load(TgaBytes(layout));
            ASSERT_TRUE(image);
            EXPECT_EQ(pixelsOf(*image), alphaBits ? pixels : opaque) << int(type) << " " << int(alphaBits);
        }
}

TEST(ImageLoaderTGA, Packets)
{
    const Bytes a = {1, 2, 3}, b = {4, 5, 6}, c = {7, 8, 9}, d = {10, 11, 12};
    // Joins byte strings, so a stream below reads as packet header, pixel, packet header and so
    // on.
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct PacketCase
    {
        const char* name;
        std::uint16_t width;
        Bytes stream;
        Bytes pixels;
    };
    // The low seven bits of a packet header are the pixel count less one, and the top bit marks a
    // run: 0x83 repeats one pixel 4 times, 0x02 is followed by 3 pixels of its own. In the first
    // case 4 + 3 fills the width of 7 exactly; the two cut cases offer 4 and 3 pixels to an image
    // of 2.
    const std::vector<PacketCase> cases = {
        {"run 0x83 gives 4 pixels, raw 0x02 reads 3", 7, cat({{0x83}, a, {0x02}, b, c, d}), cat({a, a, a, a, b, c, d})},
        {"a run past the image is cut", 2, cat({{0x83}, a}), cat({a, a})},
        {"a raw packet past the image is cut", 2, cat({{0x02}, b, c, d}), cat({b, c})},
        {"packets run across rows", 3, cat({{0x81}, a, {0x00}, b}), cat({a, a, b})},
    };
    for (const PacketCase& pc : cases)
    {
        TgaLayout layout;
        layout.imageType = 10;
        layout.width = pc.width;
        layout.height = 1;
        layout.pixelData = pc.stream;
        const boost::intrusive_ptr<CImage> image = load(TgaBytes(layout));
        ASSERT_TRUE(image) << pc.name;
        EXPECT_EQ(pixelsOf(*image), asImage(pc.pixels, 3)) << pc.name;
    }
}

TEST(ImageLoaderTGA, TheIdAndAColourMapArePassedOver)
{
    // Four bytes per pixel need no swap on loading, so the result is compared with the stored
    // bytes directly. Bytes of the id or the map taken for pixels would shift the picture and show
    // up here.
    const Bytes pixels = storedPixels(3, 2, 4);
    TgaLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.depth = 32;
    layout.id = {'h', 'e', 'l', 'l', 'o'};
    layout.colourMapType = 1;
    layout.colourMapLength = 3;
    layout.colourMapEntryBits = 15;
    layout.colourMap = Bytes(3, 0xAB);
    layout.pixelData = pixels;
    const boost::intrusive_ptr<CImage> image = load(TgaBytes(layout));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelsOf(*image), pixels);
}

TEST(ImageLoaderTGA, BadFilesAreRefused)
{
    struct BadCase
    {
        const char* name;
        TgaLayout layout;
        // Null means the file must be refused without a line in the log.
        const char* message;
    };
    auto base = [](std::uint8_t type, std::uint8_t depth, std::uint16_t width, std::uint16_t height,
                   Bytes pixelData = {}) { return footerless(type, depth, width, height, std::move(pixelData)); };
    // 2 × 2 with a colour map of `length` 24-bit entries, of which the file holds two.
    auto mapped = [&](std::uint8_t type, std::uint8_t depth, std::uint16_t length, Bytes pixelData) {
        TgaLayout l = base(type, depth, 2, 2, std::move(pixelData));
        l.colourMapType = 1;
        l.colourMapLength = length;
        l.colourMapEntryBits = 24;
        l.colourMap = Bytes(6, 1);
        return l;
    };
    // Both colour-mapped cases have image type 1 and differ in depth, which decides the message
    // expected. The last header asks for 0x2000 × 0x2001 pixels of 4 bytes, 268,468,224 bytes,
    // while its one packet, 0xFF with a pixel, describes a run of 128 pixels.
    const BadCase cases[] = {
        {"8-bit colour-mapped", mapped(1, 8, 2, Bytes(4, 0)), "Unsupported TGA format: pic.tga"},
        {"24-bit of image type 1", mapped(1, 24, 2, Bytes(12, 0)), "Unsupported TGA file type: pic.tga"},
        // A hostile header: gigabytes of pixels asked of a file that holds a few bytes.
        // It is refused without a line of its own, as is a header the file cannot hold.
        {"a huge image from a few packets", base(10, 32, 0x2000, 0x2001, {0xFF, 1, 2, 3, 4}), nullptr},
    };
    for (const BadCase& c : cases)
    {
        // A fresh logger for each case, so a line left by an earlier one cannot satisfy or spoil
        // the checks.
        tarn::test::ScopedGlobalLogger log;
        EXPECT_FALSE(load(TgaBytes(c.layout))) << c.name;
        if (!c.message)
        {
            EXPECT_EQ(log.logger().texts(), std::vector<std::string>{}) << c.name;
            continue;
        }
        EXPECT_TRUE(log.logger().contains(c.message)) << c.name;
        // Must stop the test here, since back() on an empty list is undefined.
        ASSERT_FALSE(log.logger().Lines.empty()) << c.name;
        EXPECT_EQ(log.logger().Lines.back().level, ELL_ERROR) << c.name;
    }
    tarn::test::ScopedGlobalLogger log;
    // Ten bytes are fewer than the 18 of a TGA header.
    EXPECT_FALSE(load(Bytes(10, 0)));
    EXPECT_EQ(log.logger().texts(), std::vector<std::string>{});
}

// The file is read as far as it goes: pixels it does not hold stay zero, and a picture of no
// pixels is made quietly.
TEST(ImageLoaderTGA, ShortFilesKeepWhatWasRead)
{
    auto layoutOf = [](std::uint8_t type, std::uint16_t width, std::uint16_t height, Bytes pixelData) {
        return footerless(type, 24, width, height, std::move(pixelData));
    };
    // 4 × 4 pixels of 3 bytes need 48 bytes, and this holds 47. The missing one is the last
    // pixel's red, so after the swap that pixel is expected as 0, 47, 46.
    Bytes rawShort(47);
    for (std::size_t i = 0; i < rawShort.size(); ++i)
        rawShort[i] = std::uint8_t(i + 1);
    Bytes rawKept = rawShort;
    rawKept.push_back(0);
    // The header claims 200 entries of 3 bytes, 600 in all, but the file carries 6, so skipping
    // the map leads past the end and both pixels stay zero.
    TgaLayout mapPastTheEnd = layoutOf(2, 2, 1, {});
    mapPastTheEnd.colourMapType = 1;
    mapPastTheEnd.colourMapLength = 200;
    mapPastTheEnd.colourMapEntryBits = 24;
    mapPastTheEnd.colourMap = Bytes(6, 1);
    struct ShortCase
    {
        const char* name;
        TgaLayout layout;
        // Stored pixels as the image holds them, before the swap of blue and red.
        Bytes stored;
    };
    // In the third case 0x81 gives two pixels of 1, 2, 3, then the raw packet 0x00 finds two of
    // its three bytes. Those two are kept, its third byte is zero, and the fourth pixel has no
    // packet at all.
    const ShortCase cases[] = {
        {"raw data one byte short", layoutOf(2, 4, 4, rawShort), rawKept},
        {"packet without its pixel", layoutOf(10, 4, 1, {0x83}), Bytes(12, 0)},
        {"packets end before the image is full", layoutOf(10, 4, 1, {0x81, 1, 2, 3, 0x00, 4, 5}),
         {1, 2, 3, 1, 2, 3, 4, 5, 0, 0, 0, 0}},
        {"colour map past the end of the file", mapPastTheEnd, Bytes(6, 0)},
    };
    for (const ShortCase& c : cases)
    {
        tarn::test::ScopedGlobalLogger log;
        const boost::intrusive_ptr<CImage> image = load(TgaBytes(c.layout));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(pixelsOf(*image), asImage(c.stored, 3)) << c.name;
        // A short file is not reported: the image comes back and the log stays empty.
        EXPECT_TRUE(log.logger().Lines.empty()) << c.name;
    }

    // A header of no width or no height makes a picture of that size, and reads nothing.
    tarn::test::ScopedGlobalLogger log;
    // The picture must be a real object with the header's size, not null, which is how a refusal
    // looks to the caller.
    for (const auto& [width, height] : {std::pair<int, int>{0, 2}, {2, 0}, {0, 0}})
    {
        const boost::intrusive_ptr<CImage> empty = load(TgaBytes(layoutOf(2, std::uint16_t(width), std::uint16_t(height), {})));
        ASSERT_TRUE(empty) << width << "x" << height;
        EXPECT_EQ(empty->getDimension(), core::dimension2d<int>(width, height));
    }
    EXPECT_TRUE(log.logger().Lines.empty());
}

TEST(ImageLoaderTGA, RecognisesFilesByTheirFooterAndName)
{
    IImageLoader* loader = createImageLoaderTGA();
    Bytes footer = TgaFooter();
    // A file that is nothing but the footer is enough to be recognised. The last argument, false,
    // leaves the bytes with the vector, which must outlive the read file.
    io::CMemoryReadFile exact(footer.data(), long(footer.size()), "a", false);
    EXPECT_TRUE(loader->isALoadableFileFormat(&exact));
    // One byte less than a footer, so there is no room for one to be read.
    Bytes shortFooter(footer.begin() + 1, footer.end());
    io::CMemoryReadFile tooShort(shortFooter.data(), long(shortFooter.size()), "b", false);
    EXPECT_FALSE(loader->isALoadableFileFormat(&tooShort));
    TgaLayout layout;
    layout.width = 1;
    layout.height = 1;
    layout.pixelData = {1, 2, 3};
    layout.footer = false;
    Bytes bare = TgaBytes(layout);
    // Padded from 21 bytes to 40, which is longer than a footer: the refusal then comes from what
    // the last bytes hold and not from the file being too short.
    bare.resize(40, 0);
    io::CMemoryReadFile withoutFooter(bare.data(), long(bare.size()), "c", false);
    EXPECT_FALSE(loader->isALoadableFileFormat(&withoutFooter));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    EXPECT_FALSE(loader->loadImage(nullptr));

    // The extension matches in all lower or all upper case; the mixed "Tga" is expected to fail,
    // as is a null name.
    EXPECT_TRUE(loader->isALoadableFileExtension("sky.tga"));
    EXPECT_TRUE(loader->isALoadableFileExtension("SKY.TGA"));
    EXPECT_FALSE(loader->isALoadableFileExtension("sky.Tga"));
    EXPECT_FALSE(loader->isALoadableFileExtension(nullptr));
    EXPECT_FALSE(loader->hasTextureLoadInterface());
    loader->drop();
}

TEST(ImageWriterTGA, WritesTheHeaderRowsTopFirstAndTheFooter)
{
    struct WriteCase
    {
        const char* name;
        E_PIXEL_FORMAT format;
        Bytes pixels;
        std::uint8_t depth;
        std::uint8_t descriptor;
        Bytes stored;
    };
    // Each 2 × 2 image is given with the bytes expected in the file. In the 16-bit case red 0xF800
    // becomes 0x7C00 with alpha 0x8000, that is 0xFC00, stored low byte first as 0x00, 0xFC. Green
    // loses its lowest bit: 0x07E0 becomes 0x03E0, and 0x83E0 with alpha. Descriptor 0x21 is top
    // row first (0x20) plus one alpha bit.
    const std::vector<WriteCase> cases = {
        {"R8G8B8 as blue, green, red", EPF_R8G8B8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 24, 0x20,
         {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        {"R8G8B8A8 as blue, green, red, alpha", EPF_R8G8B8A8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         32, 0x20, {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}},
        // Red, green, blue and white of R5G6B5 in A1R5G5B5 with the alpha bit set.
        {"R5G6B5 as A1R5G5B5", EPF_R5G6B5, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, 16, 0x21,
         {0x00, 0xFC, 0xE0, 0x83, 0x1F, 0x80, 0xFF, 0xFF}},
    };
    for (const WriteCase& c : cases)
    {
        bool ok = false;
        const Bytes file = written(imageOf(c.format, 2, 2, c.pixels), &ok);
        EXPECT_TRUE(ok) << c.name;
        // The 18 header bytes: image type 2 at offset 2, width and height as 16-bit values, low
        // byte first, at offsets 12 and 14, then depth and descriptor. The whole file is compared,
        // so stray bytes between pixels and footer, or after it, would fail.
        Bytes want = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, c.depth, c.descriptor};
        want.insert(want.end(), c.stored.begin(), c.stored.end());
        const Bytes footer = TgaFooter();
        want.insert(want.end(), footer.begin(), footer.end());
        EXPECT_EQ(file, want) << c.name;
    }
}

TEST(ImageWriterTGA, WrittenFilesReadBackIdentical)
{
    // These are the three formats the loader itself produces, so a round trip can be exact down to
    // the format. A format such as R5G6B5 would come back as A1R5G5B5.
    for (E_PIXEL_FORMAT format : {EPF_R8G8B8, EPF_B8G8R8A8, EPF_A1R5G5B5})
    {
        const unsigned bpp = pixel_format::getDesc(format).BitsPerPixel / 8;
        const boost::intrusive_ptr<CImage> image = imageOf(format, 9, 5, storedPixels(9, 5, bpp));
        bool ok = false;
        const boost::intrusive_ptr<CImage> back = load(written(image, &ok));
        EXPECT_TRUE(ok) << pixel_format::getName(format);
        ASSERT_TRUE(back) << pixel_format::getName(format);
        EXPECT_EQ(back->getPixelFormat(), format);
        EXPECT_EQ(back->getDimension(), image->getDimension());
        EXPECT_EQ(pixelsOf(*back), pixelsOf(*image)) << pixel_format::getName(format);
    }
}

TEST(ImageWriterTGA, RefusesWhatItCannotWriteWhole)
{
    IImageWriter* writer = createImageWriterTGA();
    const boost::intrusive_ptr<CImage> image = imageOf(EPF_R8G8B8, 2, 2, Bytes(12, 7));
    // Header, 2 × 2 pixels of 3 bytes, and footer: 56 bytes.
    const unsigned whole = 18 + 12 + 26;
    // The limits stop the file at different places: before anything, inside the header, right
    // after it, after the first row of 6 bytes (18 + 6 = 24), and one byte short of the full
    // footer.
    for (unsigned limit : {0u, 10u, 18u, 24u, whole - 1})
    {
        LimitedWriteFile file(limit);
        EXPECT_FALSE(writer->writeImage(&file, image)) << limit;
    }
    // Exactly enough room must succeed, which shows that the refusals above come from the limit
    // and not from the image.
    LimitedWriteFile enough(whole);
    EXPECT_TRUE(writer->writeImage(&enough, image));
    EXPECT_EQ(enough.Written.size(), whole);

    // Nothing is written for what cannot be written at all.
    const std::vector<boost::intrusive_ptr<CImage>> refused = {
        nullptr,
        new CImage(EPF_R8G8B8, core::dimension2d<int>(0, 0)),
        new CImage(EPF_COMPRESSED_RGBA_S3TC_DXT1, core::dimension2d<int>(4, 4)),
        new CImage(EPF_A8, core::dimension2d<int>(70000, 1)),
    };
    for (std::size_t i = 0; i < refused.size(); ++i)
    {
        // The limit of 1000 leaves ample room for a header, so an empty file shows that the image
        // was turned down before the first write. The 70000 in the list is more than the 65535 a
        // 16-bit width field can hold.
        LimitedWriteFile file(1000);
        EXPECT_FALSE(writer->writeImage(&file, refused[i])) << i;
        EXPECT_TRUE(file.Written.empty()) << i;
    }
    EXPECT_FALSE(writer->writeImage(nullptr, image));

    EXPECT_TRUE(writer->isAWriteableFileExtension("shot.tga"));
    EXPECT_TRUE(writer->isAWriteableFileExtension("SHOT.TGA"));
    EXPECT_FALSE(writer->isAWriteableFileExtension("shot.png"));
    EXPECT_FALSE(writer->isAWriteableFileExtension(nullptr));
    writer->drop();
}

TEST(ImageWriterTGA, TheExcessModeIsRestored)
{
    const boost::intrusive_ptr<CImage> image = imageOf(EPF_R8G8B8, 2, 2, Bytes(12, 7));
    // The mode is shared by the whole process, so its value is kept here and put back at the end;
    // later tests would otherwise run with whatever the loop left.
    const bool initial = core::isProcessBufferHeapExcessEnabled();
    // Both values are tried, because a writer that simply left the mode at one fixed value would
    // pass with that one alone.
    for (bool before : {false, true})
    {
        core::setProcessBufferHeapExcessEnabled(before);
        written(image);
        EXPECT_EQ(core::isProcessBufferHeapExcessEnabled(), before);
    }
    core::setProcessBufferHeapExcessEnabled(initial);
}

// What ImageMagick writes, plain and run-length coded, comes back pixel for pixel as asked.
TEST(ImageLoaderTGA, ReadsWhatImageMagickWrites)
{
    // Without the tool the test is skipped, not failed.
    if (!tarn::test::haveOutsideTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/deps installs it)";
    tarn::test::TempFolder folder{"tarn_tga"};
    ASSERT_TRUE(folder.valid());
    const unsigned width = 7, height = 5;
    for (unsigned channels : {3u, 4u})
        for (const char* compression : {"None", "RLE"})
        {
            SCOPED_TRACE(std::to_string(channels) + " channels, compression " + compression);
            // The same bytes serve as input to the tool and as the expected result. With 4
            // channels alpha runs from 0 to 255, so a lost alpha channel would be noticed.
            const Bytes asked = tarn::test::askedPicture(width, height, channels);
            const std::string in = folder / (channels == 3 ? "in.ppm" : "in.pam");
            ASSERT_TRUE(tarn::test::writeFileBytes(in, tarn::test::netpbmOf(width, height, channels, asked)));
            // The origin asked for: ImageMagick 6 marks a file of no stated orientation as stored
            // bottom row first while it stores the top row first.
            ASSERT_TRUE(tarn::test::runOutsideTool("convert '" + in + "' -orient TopLeft -compress " + compression +
                                                   " '" + (folder / "out.tga") + "'"));
            const boost::intrusive_ptr<CImage> image = load(tarn::test::fileBytes(folder / "out.tga"));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->getDimension(), core::dimension2d<int>(int(width), int(height)));
            // rgbPixelsOf undoes the layout the loader chose, so R8G8B8 and B8G8R8A8 images can
            // both be held against the red, green, blue order of the picture asked for.
            EXPECT_EQ(tarn::test::rgbPixelsOf(*image, channels), asked);
        }
}
