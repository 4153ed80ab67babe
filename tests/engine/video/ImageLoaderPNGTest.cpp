/*
 * Checks the PNG loader and the PNG writer, mostly each against an independent partner, so that a
 * mistake shared by both can't cancel out. For the loader, a PngImage plan is turned into a file
 * by the test tool writer, loaded, and compared with pixel bytes spelled out by hand. For the
 * writer, a small CImage is written to memory and read back with plain libpng calls that apply no
 * transformation. One test joins the two in a round trip. Tests that expect a message install a
 * scoped logger before the call it has to watch.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageLoaderPNG.h"
#include "engine/video/CImageWriterPNG.h"
#include "engine/video/pixelFormat.h"
#include "tests/engine/video/ImageLoaderTestSupport.h"
#include "tools/writers/PngWriter.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;
using tarn::test::Bytes;
using tarn::test::PngImage;

namespace
{

using LoaderRef = tarn::test::LoaderRef<createImageLoaderPNG>;

// Each call uses a new loader, so nothing carries over from one file to the next. The temporary
// LoaderRef lives until the end of the full expression, which keeps the raw pointer valid during
// the load. The name given here is the one the log lines in the damaged file test end with.
boost::intrusive_ptr<CImage> load(const Bytes& file)
{
    return tarn::test::loadImageOf(LoaderRef().get(), file, "pic.png");
}

// The image's level 0 as bytes, row by row without padding.
Bytes pixels(const CImage& image)
{
    const unsigned char* data = static_cast<const unsigned char*>(image.getData());
    return Bytes(data, data + image.getDataSize());
}

// What libpng's own reader finds in a file, untransformed.
struct RawPng
{
    // Rows are joined without filter bytes, in the layout of the PNG itself: 16-bit samples stay
    // high byte first and channels keep the file's order.
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    Bytes rows;
};

// A read position over borrowed bytes. The vector must outlive the decoding, as only its address
// is kept; `at` is the offset of the next unread byte.
struct MemorySource
{
    const Bytes* file;
    std::size_t at;
};

// The read callback for libpng. It must deliver exactly `length` bytes or not return at all:
// png_error leaves by longjmp to the setjmp in decodeRaw, so the copy below is reached only when
// the bytes are there.
void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    MemorySource* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (source->at + length > source->file->size())
        png_error(png, "end of data");
    std::memcpy(out, source->file->data() + source->at, length);
    source->at += length;
}

// Does the libpng work under setjmp. The source and the result belong to the caller, and no local
// with a destructor is alive while libpng can fail, because a longjmp past one would be undefined
// behaviour.
bool decodeRaw(png_structp png, png_infop info, MemorySource* source, RawPng& raw)
{
    // Must precede the libpng calls below: an error in any of them comes back here with a nonzero
    // value and ends the function with false.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, readFromMemory);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    raw.width = png_get_image_width(png, info);
    raw.height = png_get_image_height(png, info);
    raw.bitDepth = png_get_bit_depth(png, info);
    raw.colorType = png_get_color_type(png, info);
    // The length of a packed row, for instance 2 pixels × 4 channels × 8 bits = 8 bytes. The row
    // memory belongs to the info struct, so it is copied before readRaw destroys that struct.
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < raw.height; ++y)
        raw.rows.insert(raw.rows.end(), rows[y], rows[y] + rowBytes);
    return true;
}

// Releases the libpng structs whether decoding worked or not. An empty file, which is what
// written() returns on failure, gives false: the first read wants the 8 signature bytes and 0 + 8
// is past the end.
bool readRaw(const Bytes& file, RawPng& raw)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemorySource source{&file, 0};
    const bool ok = decodeRaw(png, info, &source, raw);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// Returns a copy of the file bytes, since the buffer belongs to the local `out`. A refused image
// gives an empty result; `ok` carries the writer's own answer for tests that need it.
Bytes written(const boost::intrusive_ptr<CImage>& image, bool* ok = nullptr)
{
    IImageWriter* writer = createImageWriterPNG();
    io::CMemoryWriteFile out;
    const bool result = writer->writeImage(&out, image);
    writer->drop();
    if (ok)
        *ok = result;
    const std::uint8_t* data = static_cast<const std::uint8_t*>(out.getBuffer());
    return result && data ? Bytes(data, data + out.getBufferSize()) : Bytes();
}

// The bytes must fill the image exactly, as in 8 bytes for 2 × 1 pixels of EPF_R8G8B8A8. The size
// check is an EXPECT because gtest's ASSERT macros can't be used in a function that returns a
// value.
boost::intrusive_ptr<CImage> imageOf(E_PIXEL_FORMAT format, int width, int height, const Bytes& bytes)
{
    boost::intrusive_ptr<CImage> image = new CImage(format, core::dimension2d<int>(width, height));
    EXPECT_EQ(image->getDataSize(), bytes.size());
    std::memcpy(image->getData(), bytes.data(), bytes.size());
    return image;
}

} // namespace

// ---- loading ----

TEST(ImageLoaderPNG, FilesOfEveryColourTypeLoadPixelExact)
{
    struct Case
    {
        const char* what;
        PngImage plan;
        E_PIXEL_FORMAT format;
        Bytes expected;
    };
    PngImage palette4;
    palette4.width = 3;
    palette4.height = 2;
    palette4.colorType = 3;
    palette4.bitDepth = 4;
    palette4.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Indices 0 1 2 / 2 1 0, four bits each, the last nibble of a row padding.
    palette4.rows = {0x01, 0x20, 0x21, 0x00};
    // The tRNS list is shorter than the palette: entries 0 and 1 get alpha 0 and 128, and entry 2,
    // which has none, is expected to be opaque.
    PngImage palette4Alpha = palette4;
    palette4Alpha.transparency = {0, 128};

    // The samples are 0x1234 and 0xFEDC, high byte first. The loader narrows them to their high
    // bytes, 0x12 and 0xFE, and repeats each for red, green and blue.
    PngImage grey16;
    grey16.width = 2;
    grey16.height = 1;
    grey16.colorType = 0;
    grey16.bitDepth = 16;
    grey16.rows = {0x12, 0x34, 0xFE, 0xDC};

    PngImage greyAlpha;
    greyAlpha.width = 2;
    greyAlpha.height = 1;
    greyAlpha.colorType = 4;
    greyAlpha.rows = {7, 200, 99, 0};

    // 0xA0 is 1010 0000 in binary. The first three bits are the pixels 1, 0, 1, which widen to
    // 255, 0, 255; the other five pad the byte.
    PngImage grey1;
    grey1.width = 3;
    grey1.height = 1;
    grey1.colorType = 0;
    grey1.bitDepth = 1;
    grey1.rows = {0xA0};

    // The key is a 16-bit value even for 8-bit grey, so {0, 6} means grey level 6. The pixel 6
    // gets alpha 0 and the pixel 5 stays opaque.
    PngImage greyKey = grey16;
    greyKey.bitDepth = 8;
    greyKey.rows = {5, 6};
    greyKey.transparency = {0, 6};

    PngImage rgb16;
    rgb16.width = 1;
    rgb16.height = 1;
    rgb16.bitDepth = 16;
    rgb16.rows = {0xAA, 0x01, 0xBB, 0x02, 0xCC, 0x03};

    // Nine pixels each way go one past the 8 × 8 pattern of PNG interlacing, so the last row and
    // column start a new tile. The expected bytes are the plan's rows in plain order, which a
    // pixel put back in the wrong place would break.
    PngImage rgbaInterlaced;
    rgbaInterlaced.width = 9;
    rgbaInterlaced.height = 9;
    rgbaInterlaced.colorType = 6;
    rgbaInterlaced.interlaced = true;
    for (unsigned i = 0; i < 9 * 9 * 4; ++i)
        rgbaInterlaced.rows.push_back(static_cast<std::uint8_t>(i * 7));

    const Case cases[] = {
        {"4-bit palette",
         palette4,
         EPF_R8G8B8,
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 70, 80, 90, 40, 50, 60, 10, 20, 30}},
        {"4-bit palette with tRNS", palette4Alpha, EPF_R8G8B8A8, {10, 20, 30, 0,   40, 50, 60, 128, 70, 80, 90, 255,
                                                                  70, 80, 90, 255, 40, 50, 60, 128, 10, 20, 30, 0}},
        {"16-bit grey", grey16, EPF_R8G8B8, {0x12, 0x12, 0x12, 0xFE, 0xFE, 0xFE}},
        {"grey with alpha", greyAlpha, EPF_R8G8B8A8, {7, 7, 7, 200, 99, 99, 99, 0}},
        {"1-bit grey", grey1, EPF_R8G8B8, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
        {"grey with a transparent key", greyKey, EPF_R8G8B8A8, {5, 5, 5, 255, 6, 6, 6, 0}},
        {"16-bit RGB", rgb16, EPF_R8G8B8, {0xAA, 0xBB, 0xCC}},
        {"interlaced RGBA", rgbaInterlaced, EPF_R8G8B8A8, rgbaInterlaced.rows},
    };
    for (const Case& c : cases)
    {
        const Bytes file = tarn::test::writePng(c.plan);
        ASSERT_FALSE(file.empty()) << c.what;
        boost::intrusive_ptr<CImage> image = load(file);
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->getPixelFormat(), c.format) << c.what;
        EXPECT_EQ(image->getDimension(), core::dimension2d<int>(int(c.plan.width), int(c.plan.height))) << c.what;
        EXPECT_EQ(pixels(*image), c.expected) << c.what;
    }
}

TEST(ImageLoaderPNG, DamagedFilesGiveNullAndALogLine)
{
    PngImage plan;
    plan.width = 16;
    plan.height = 16;
    plan.colorType = 6;
    for (unsigned i = 0; i < 16 * 16 * 4; ++i)
        plan.rows.push_back(static_cast<std::uint8_t>(i * 31 + (i >> 5)));
    const Bytes good = tarn::test::writePng(plan);
    // The damaged copies below cut 40 bytes off the end and change byte 30, so the file has to be
    // comfortably longer than that.
    ASSERT_GT(good.size(), 100u);

    struct Case
    {
        const char* what;
        Bytes file;
        std::vector<std::string> lines;
    };
    // The closing IEND chunk takes 12 bytes, so this also removes 28 bytes of what stands before
    // it.
    Bytes truncated(good.begin(), good.end() - 40);
    Bytes badCrc = good;
    // The signature takes bytes 0 to 7, the chunk's length and type 8 to 15, its 13 data bytes 16
    // to 28 and its CRC 29 to 32. Byte 30 thus spoils the stored CRC and leaves the header fields
    // as they were.
    badCrc[30] ^= 0x55; // inside the IHDR chunk
    Bytes noPng = good;
    noPng[1] = 'X';
    // Five bytes are too few for the 8-byte signature and fail in the loader's own read. Exactly
    // eight pass that check, and the error then comes from libpng asking for the first chunk.
    const Case cases[] = {
        {"ends inside the image data", truncated, {"PNG FATAL ERROR: Read Error"}},
        {"damaged header chunk", badCrc, {"PNG FATAL ERROR"}},
        {"no signature", noPng, {"LOAD PNG: not really a png\n: pic.png"}},
        {"shorter than a signature", Bytes(good.begin(), good.begin() + 5), {"LOAD PNG: can't read file\n: pic.png"}},
        {"signature only", Bytes(good.begin(), good.begin() + 8), {"PNG FATAL ERROR: Read Error"}},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case and before the load, so the lines checked below come from this
        // file alone.
        tarn::test::ScopedGlobalLogger log;
        EXPECT_FALSE(load(c.file)) << c.what;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(log.logger().contains(line)) << c.what << ": " << line;
        ASSERT_FALSE(log.logger().Lines.empty()) << c.what;
        EXPECT_EQ(log.logger().Lines.back().level, ELL_ERROR) << c.what;
    }
}

TEST(ImageLoaderPNG, RecognisesFilesByContentAndName)
{
    LoaderRef loader;
    EXPECT_TRUE(loader->isALoadableFileExtension("a/b.PNG"));
    EXPECT_TRUE(loader->isALoadableFileExtension("b.png"));
    EXPECT_FALSE(loader->isALoadableFileExtension("b.png.old"));
    EXPECT_FALSE(loader->isALoadableFileExtension("png"));
    EXPECT_FALSE(loader->isALoadableFileExtension(nullptr));
    EXPECT_FALSE(loader->hasTextureLoadInterface());

    const Bytes file = tarn::test::writePng(PngImage{1, 1, 2, 8, false, {}, {}, {1, 2, 3}});
    io::CMemoryReadFile png(const_cast<std::uint8_t*>(file.data()), long(file.size()), "x", false);
    EXPECT_TRUE(loader->isALoadableFileFormat(&png));
    // Seven bytes are one short of a signature, though all seven are right.
    io::CMemoryReadFile shortFile(const_cast<std::uint8_t*>(file.data()), 7, "x", false);
    EXPECT_FALSE(loader->isALoadableFileFormat(&shortFile));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    EXPECT_FALSE(loader->loadImage(nullptr));

    // The writer's name test is looser than the loader's: it accepts "shot.png.old", where the
    // loader wants the extension at the end. Both ignore case.
    IImageWriter* writer = createImageWriterPNG();
    EXPECT_TRUE(writer->isAWriteableFileExtension("shot.png.old"));
    EXPECT_TRUE(writer->isAWriteableFileExtension("SHOT.PNG"));
    EXPECT_FALSE(writer->isAWriteableFileExtension("shot.tga"));
    writer->drop();
}

// ---- writing ----

TEST(ImageWriterPNG, ImagesReadBackThroughLibpngWithTheirPixels)
{
    // `image` is in memory order and `rows` in PNG order: colour as red, green, blue, alpha last,
    // 16-bit samples high byte first. Colour types are 0 for grey, 2 for RGB, 4 for grey with
    // alpha and 6 for RGBA.
    struct Case
    {
        E_PIXEL_FORMAT format;
        Bytes image; // 2 × 1 pixels
        int colorType;
        int bitDepth;
        Bytes rows;
    };
    // Packed formats are little-endian words. In the last case 0x801F has the alpha bit and full
    // blue, giving 0, 0, 255, 255, while 0x7C00 is full red without alpha, giving 255, 0, 0, 0.
    const Case cases[] = {
        {EPF_R8G8B8A8, {1, 2, 3, 4, 5, 6, 7, 8}, 6, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {EPF_A8R8G8B8, {4, 1, 2, 3, 8, 5, 6, 7}, 6, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {EPF_B8G8R8A8, {3, 2, 1, 4, 7, 6, 5, 8}, 6, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {EPF_A8B8G8R8, {4, 3, 2, 1, 8, 7, 6, 5}, 6, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {EPF_R8G8B8, {1, 2, 3, 4, 5, 6}, 2, 8, {1, 2, 3, 4, 5, 6}},
        {EPF_B8G8R8, {3, 2, 1, 6, 5, 4}, 2, 8, {1, 2, 3, 4, 5, 6}},
        {EPF_L8, {9, 250}, 0, 8, {9, 250}},
        {EPF_L8A8, {9, 100, 250, 0}, 4, 8, {9, 100, 250, 0}},
        {EPF_A8L8, {100, 9, 0, 250}, 4, 8, {9, 100, 250, 0}},
        {EPF_L16, {0x34, 0x12, 0xDC, 0xFE}, 0, 16, {0x12, 0x34, 0xFE, 0xDC}},
        // Red and white, widened to 8 bits.
        {EPF_R5G6B5, {0x00, 0xF8, 0xFF, 0xFF}, 2, 8, {255, 0, 0, 255, 255, 255}},
        {EPF_A1R5G5B5, {0x1F, 0x80, 0x00, 0x7C}, 6, 8, {0, 0, 255, 255, 255, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const char* name = pixel_format::getName(c.format);
        const Bytes file = written(imageOf(c.format, 2, 1, c.image));
        RawPng raw;
        ASSERT_TRUE(readRaw(file, raw)) << name;
        EXPECT_EQ(raw.width, 2u) << name;
        EXPECT_EQ(raw.height, 1u) << name;
        EXPECT_EQ(raw.colorType, c.colorType) << name;
        EXPECT_EQ(raw.bitDepth, c.bitDepth) << name;
        EXPECT_EQ(raw.rows, c.rows) << name;
    }
}

TEST(ImageWriterPNG, AnAlphaOnlyImageKeepsItsAlphaAndItsRows)
{
    // Three rows of an odd width: a writer that took one-byte rows for four-byte ones would
    // read past the image (the sanitizer catches it) and scramble the alpha.
    Bytes alpha;
    for (unsigned i = 0; i < 5 * 3; ++i)
        alpha.push_back(static_cast<std::uint8_t>(i * 17));
    const Bytes file = written(imageOf(EPF_A8, 5, 3, alpha));
    RawPng raw;
    ASSERT_TRUE(readRaw(file, raw));
    EXPECT_EQ(raw.colorType, 6);
    ASSERT_EQ(raw.rows.size(), 5u * 3u * 4u);
    // Only every fourth byte, the alpha, is compared; what colour the writer puts beside it is
    // left open.
    for (unsigned i = 0; i < 15; ++i)
        EXPECT_EQ(raw.rows[i * 4 + 3], alpha[i]) << i;
}

TEST(ImageWriterPNG, WrittenFilesLoadBackThroughTheLoader)
{
    // The 140 values all differ, since multiplying by the odd 13 gives no repeat within 256 steps.
    // Any byte that is moved or lost therefore shows up.
    Bytes rgba;
    for (unsigned i = 0; i < 7 * 5 * 4; ++i)
        rgba.push_back(static_cast<std::uint8_t>(i * 13 + 1));
    boost::intrusive_ptr<CImage> loaded = load(written(imageOf(EPF_R8G8B8A8, 7, 5, rgba)));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getPixelFormat(), EPF_R8G8B8A8);
    EXPECT_EQ(pixels(*loaded), rgba);
}

TEST(ImageWriterPNG, RefusesWhatItCannotWrite)
{
    {
        tarn::test::ScopedGlobalLogger log;
        // Set to true before each call, so a false afterwards can only have come from the writer.
        bool ok = true;
        written(new CImage(EPF_COMPRESSED_RGBA_S3TC_DXT1, core::dimension2d<int>(4, 4)), &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(log.logger().contains("PGNWriter: can only handle fixed bit width RGB/L+A formats"));
        ok = true;
        written(new CImage(EPF_RGBA16F, core::dimension2d<int>(2, 2)), &ok);
        EXPECT_FALSE(ok);
        ok = true;
        written(new CImage(EPF_DEPTH16, core::dimension2d<int>(2, 2)), &ok);
        EXPECT_FALSE(ok);
    }
    IImageWriter* writer = createImageWriterPNG();
    io::CMemoryWriteFile out;
    EXPECT_FALSE(writer->writeImage(&out, nullptr));
    EXPECT_FALSE(writer->writeImage(nullptr, new CImage(EPF_R8G8B8, core::dimension2d<int>(1, 1))));

    // A file that takes no bytes: libpng's write fails through the callback.
    class FullFile : public io::IWriteFile
    {
    public:
        unsigned int write(const void*, unsigned int) override { return 0; }
        void flush() override {}
        bool seek(long, bool) override { return false; }
        long getPos() override { return 0; }
        const char* getFileName() override { return "full.png"; }
        const char* getFullPath() override { return "full.png"; }
    } full;
    // The first logger went out of scope with the block above, so this one sees only the failed
    // write.
    tarn::test::ScopedGlobalLogger log;
    EXPECT_FALSE(writer->writeImage(&full, new CImage(EPF_R8G8B8, core::dimension2d<int>(3, 3))));
    EXPECT_TRUE(log.logger().contains("PNG FATAL ERROR: Write Error"));
    writer->drop();
}
