#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/CImage.h"
#include "engine/video/pixelFormat.h"

using namespace korin;
using namespace korin::video;

namespace {

typedef std::vector<std::uint8_t> Bytes;
typedef boost::intrusive_ptr<CImage> ImagePtr;

ImagePtr image(E_PIXEL_FORMAT format, int w, int h) { return new CImage(format, core::dimension2d<int>(w, h)); }

// An image over a copy of `bytes`.
ImagePtr imageOf(E_PIXEL_FORMAT format, int w, int h, const Bytes& bytes)
{
    ImagePtr i = image(format, w, h);
    EXPECT_EQ(i->getDataSize(), bytes.size());
    std::memcpy(i->getData(), bytes.data(), bytes.size());
    return i;
}

Bytes contents(const ImagePtr& i)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(i->getData());
    return Bytes(p, p + i->getDataSize());
}

Bytes pixelBytes(const ImagePtr& i, int x, int y)
{
    const unsigned bpp = pixel_format::getDesc(i->getPixelFormat()).BytesPerBlock;
    const std::uint8_t* p = static_cast<const std::uint8_t*>(i->getData()) + y * i->getPitch() + x * bpp;
    return Bytes(p, p + bpp);
}

} // namespace

// ---- construction ----

TEST(Image, MipmappedImagesAllocateSeparateFilledLevels)
{
    ImagePtr i = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(4, 4), true);
    EXPECT_EQ(i->getReferenceCount(), 1);
    ASSERT_EQ(i->getLevelCount(), 2u);
    ASSERT_NE(i->getLevels(), nullptr);
    EXPECT_TRUE(i->hasSeparateLevels());
    EXPECT_EQ(i->getLevels()[2], nullptr);
    EXPECT_EQ(i->getDimension(1), core::dimension2d<int>(2, 2));
    EXPECT_EQ(i->getDimension(2), core::dimension2d<int>(1, 1));
    const std::uint8_t* level1 = static_cast<const std::uint8_t*>(i->getLevelData(1));
    const std::uint8_t* level2 = static_cast<const std::uint8_t*>(i->getLevelData(2));
    EXPECT_EQ(Bytes(level1, level1 + 16), Bytes(16, 0));
    EXPECT_EQ(Bytes(level2, level2 + 4), Bytes(4, 15));
    EXPECT_EQ(i->getLevelData(3), nullptr);

    ImagePtr one = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(1, 1), true);
    EXPECT_EQ(one->getLevelCount(), 0u);
    ASSERT_NE(one->getLevels(), nullptr);
    EXPECT_EQ(one->getLevels()[0], nullptr);

    ImagePtr plain = image(EPF_R8G8B8, 5, 3);
    EXPECT_EQ(plain->getPitch(), 15u);
    EXPECT_EQ(plain->getDataSize(), 45u);
    EXPECT_EQ(plain->getLevels(), nullptr);
    EXPECT_TRUE(plain->ownsData());
}

TEST(Image, DimensionsOfLevels)
{
    EXPECT_EQ(image(EPF_L8, 10, 3)->getDimension(3), core::dimension2d<int>(1, 1));
    EXPECT_EQ(image(EPF_L8, 0, 8)->getDimension(1), core::dimension2d<int>(0, 4));
    EXPECT_EQ(image(EPF_L8, 0, 8)->getDimension(3), core::dimension2d<int>(0, 1));
    EXPECT_EQ(image(EPF_L8, 10, 3)->getDimension(40), core::dimension2d<int>(1, 1));
}

TEST(Image, WrappingAndCopyingData)
{
    // Wrapped without ownership: the image works on the caller's bytes.
    Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        ImagePtr wrapped = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(2, 1), bytes.data(), true, false);
        EXPECT_EQ(wrapped->getData(), bytes.data());
        EXPECT_FALSE(wrapped->ownsData());
        wrapped->setPixel(0, 0, SColor(40, 10, 20, 30));
    }
    EXPECT_EQ(bytes, (Bytes{10, 20, 30, 40, 5, 6, 7, 8}));

    // A copy is the image's own even when it was not asked to own anything.
    ImagePtr copied = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(2, 1), bytes.data(), false, false);
    EXPECT_NE(copied->getData(), bytes.data());
    EXPECT_TRUE(copied->ownsData());
    EXPECT_EQ(contents(copied), bytes);

    // A wrapped block it owns is freed with the image.
    std::uint8_t* owned = new std::uint8_t[8];
    ImagePtr taken = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(2, 1), owned, true, true);
    EXPECT_TRUE(taken->ownsData());
}

TEST(Image, LevelTablesOfCallers)
{
    // A copied chain: each level copied from the caller's table.
    Bytes level0(16, 7), level1(4, 8), level2(1, 9);
    void* table[] = {level1.data(), level2.data(), nullptr};
    ImagePtr copied = new CImage(EPF_L8, core::dimension2d<int>(4, 4), level0.data(), table, false, false);
    ASSERT_EQ(copied->getLevelCount(), 2u);
    EXPECT_EQ(static_cast<std::uint8_t*>(copied->getLevelData(1))[3], 8);
    EXPECT_EQ(static_cast<std::uint8_t*>(copied->getLevelData(2))[0], 9);
    EXPECT_NE(copied->getLevelData(1), level1.data());

    // A wrapped chain it owns: every level is freed on its own.
    std::uint8_t* data = new std::uint8_t[16];
    void** levels = new void*[3];
    levels[0] = new std::uint8_t[4];
    levels[1] = new std::uint8_t[1];
    levels[2] = nullptr;
    ImagePtr wrapped = new CImage(EPF_L8, core::dimension2d<int>(4, 4), data, levels, true, true);
    EXPECT_EQ(wrapped->getLevelCount(), 2u);
    EXPECT_EQ(wrapped->getLevelData(2), levels[1]);
}

TEST(Image, OneBlockOfLevels)
{
    // 4 × 2 R8G8B8A8 with two more levels: 32 + 8 + 4 bytes.
    Bytes block(44);
    for (unsigned i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i);
    ImagePtr i = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(4, 2), block.data(), 44u, 2u, true, false);
    ASSERT_EQ(i->getLevelCount(), 2u);
    EXPECT_FALSE(i->hasSeparateLevels());
    EXPECT_EQ(i->getLevelData(1), block.data() + 32);
    EXPECT_EQ(i->getLevelData(2), block.data() + 40);
    EXPECT_EQ(i->getLevels()[2], nullptr);
    EXPECT_EQ(i->getDataSize(), 44u);

    // A block too small for the levels it is said to hold gives an empty image.
    ImagePtr shortBlock = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(4, 2), block.data(), 40u, 2u, true, false);
    EXPECT_EQ(shortBlock->getPixelFormat(), EPF_UNKNOWN);
    EXPECT_EQ(shortBlock->getData(), nullptr);
    EXPECT_EQ(shortBlock->getDimension(), core::dimension2d<int>(0, 0));
    EXPECT_EQ(block[0], 0); // not freed: it was not the image's

    // Copied: the levels point into the image's own block.
    ImagePtr copy = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(4, 2), block.data(), 44u, 2u, false, false);
    EXPECT_EQ(static_cast<std::uint8_t*>(copy->getLevelData(2))[0], 40);
    EXPECT_EQ(static_cast<std::uint8_t*>(copy->getLevelData(1)) - static_cast<std::uint8_t*>(copy->getData()), 32);
}

TEST(Image, RectangleCopies)
{
    ImagePtr source = image(EPF_L8, 4, 4);
    for (int i = 0; i < 16; ++i)
        static_cast<std::uint8_t*>(source->getData())[i] = static_cast<std::uint8_t>(i + 1);

    ImagePtr inside = new CImage(source, core::position2d<int>(1, 2), core::dimension2d<int>(2, 2));
    EXPECT_EQ(contents(inside), (Bytes{10, 11, 14, 15}));

    // The part outside the source stays zero.
    ImagePtr across = new CImage(source, core::position2d<int>(3, -1), core::dimension2d<int>(2, 2));
    EXPECT_EQ(contents(across), (Bytes{0, 0, 4, 0}));

    ImagePtr none = new CImage(ImagePtr(), core::position2d<int>(0, 0), core::dimension2d<int>(2, 2));
    EXPECT_EQ(none->getPixelFormat(), EPF_UNKNOWN);
    EXPECT_EQ(none->getData(), nullptr);
}

TEST(Image, FormatConversions)
{
    ImagePtr rgba = imageOf(EPF_R8G8B8A8, 2, 1, {10, 20, 30, 40, 255, 0, 0, 255});
    ImagePtr r565 = new CImage(EPF_R5G6B5, rgba);
    EXPECT_EQ(r565->getPixelFormat(), EPF_R5G6B5);
    EXPECT_EQ(contents(r565), (Bytes{0xA3, 0x08, 0x00, 0xF8}));

    // A failed conversion leaves an empty image that owns nothing.
    ImagePtr dxt = image(EPF_COMPRESSED_RGBA_S3TC_DXT1, 4, 4);
    ImagePtr failed = new CImage(EPF_R8G8B8A8, dxt);
    EXPECT_EQ(failed->getPixelFormat(), EPF_UNKNOWN);
    EXPECT_EQ(failed->getDimension(), core::dimension2d<int>(0, 0));
    EXPECT_EQ(failed->getDataSize(), 0u);
    EXPECT_FALSE(failed->ownsData());

    ImagePtr nothing = new CImage(EPF_A8, ImagePtr());
    EXPECT_EQ(nothing->getPixelFormat(), EPF_A8);
    EXPECT_EQ(nothing->getData(), nullptr);
}

TEST(Image, ImpossibleSizesGiveEmptyImages)
{
    EXPECT_EQ(image(EPF_R8G8B8A8, -1, 4)->getData(), nullptr);
    EXPECT_EQ(image(EPF_RGBA32F, 0x40000000, 4)->getPixelFormat(), EPF_UNKNOWN);
}

// ---- pixels ----

struct PixelCase
{
    E_PIXEL_FORMAT format;
    Bytes stored;
    SColor read;
};

TEST(Image, GetPixelReadsTheListedFormats)
{
    const PixelCase cases[] = {
        {EPF_A8, {0x80}, SColor(0x80, 0, 0, 0)},
        {EPF_R5G6B5, {0xE0, 0x07}, SColor(255, 0, 255, 0)},
        {EPF_R5G6B5, {0x1F, 0xF8}, SColor(255, 255, 0, 255)},
        {EPF_A1R5G5B5, {0xFF, 0x7F}, SColor(0, 255, 255, 255)},
        {EPF_A1R5G5B5, {0x10, 0x80}, SColor(255, 0, 0, 0x84)},
        {EPF_R8G8B8, {1, 2, 3}, SColor(255, 1, 2, 3)},
        {EPF_A8R8G8B8, {4, 1, 2, 3}, SColor(4, 1, 2, 3)},
        {EPF_B8G8R8A8, {3, 2, 1, 4}, SColor(4, 1, 2, 3)},
        {EPF_R8G8B8A8, {1, 2, 3, 4}, SColor(0)},
        {EPF_L8, {9}, SColor(0)},
    };
    for (const PixelCase& c : cases)
    {
        ImagePtr i = imageOf(c.format, 1, 1, c.stored);
        EXPECT_EQ(i->getPixel(0, 0).color, c.read.color) << pixel_format::getName(c.format);
        EXPECT_EQ(i->getPixel(1, 0).color, 0u);
        EXPECT_EQ(i->getPixel(0, 1).color, 0u);
    }
}

TEST(Image, SetPixelWritesTheListedFormats)
{
    const SColor colour(200, 255, 128, 8);
    const PixelCase cases[] = {
        {EPF_A8, {200}, colour},
        {EPF_R5G6B5, {0x01, 0xFC}, colour},
        {EPF_A1R5G5B5, {0x01, 0xFE}, colour},
        {EPF_R8G8B8, {255, 128, 8}, colour},
        {EPF_A8R8G8B8, {200, 255, 128, 8}, colour},
        {EPF_R8G8B8A8, {255, 128, 8, 200}, colour},
        {EPF_B8G8R8A8, {0, 0, 0, 0}, colour},
    };
    for (const PixelCase& c : cases)
    {
        ImagePtr i = image(c.format, 1, 1);
        i->setPixel(0, 0, c.read);
        i->setPixel(1, 0, c.read);
        EXPECT_EQ(contents(i), c.stored) << pixel_format::getName(c.format);
    }
}

TEST(Image, FillWritesWholeWords)
{
    ImagePtr rgb = imageOf(EPF_R8G8B8, 3, 1, Bytes(9, 0xEE));
    rgb->fill(SColor(255, 1, 2, 3));
    EXPECT_EQ(contents(rgb), Bytes(9, 0xEE));

    // Ten bytes: two words, the last two bytes left as they were.
    ImagePtr r16 = imageOf(EPF_A1R5G5B5, 5, 1, Bytes(10, 0xEE));
    r16->fill(SColor(255, 255, 0, 0));
    EXPECT_EQ(contents(r16), (Bytes{0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0xEE, 0xEE}));

    ImagePtr bgra = image(EPF_B8G8R8A8, 1, 1);
    bgra->fill(SColor(4, 1, 2, 3));
    EXPECT_EQ(contents(bgra), (Bytes{3, 2, 1, 4}));
}

// ---- lines ----

TEST(Image, LinesStopBeforeTheirEnd)
{
    const SColor white(255, 255, 255, 255);
    ImagePtr i = image(EPF_A8R8G8B8, 5, 3);
    i->drawLine(core::position2d<int>(0, 0), core::position2d<int>(3, 0), white);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(pixelBytes(i, x, 0), x < 3 ? Bytes(4, 255) : Bytes(4, 0)) << x;

    // Wholly left of the image: nothing.
    ImagePtr j = image(EPF_A8R8G8B8, 5, 3);
    j->drawLine(core::position2d<int>(-10, 0), core::position2d<int>(-1, 2), white);
    EXPECT_EQ(contents(j), Bytes(60, 0));

    // A length of 0 draws nothing; a format without lines draws nothing.
    j->drawLine(core::position2d<int>(2, 2), core::position2d<int>(2, 2), white);
    EXPECT_EQ(contents(j), Bytes(60, 0));
    ImagePtr k = image(EPF_R8G8B8A8, 5, 3);
    k->drawLine(core::position2d<int>(0, 0), core::position2d<int>(3, 0), white);
    EXPECT_EQ(contents(k), Bytes(60, 0));
}

TEST(Image, LinesAreClippedToTheImage)
{
    const SColor white(255, 255, 255, 255);
    // From far outside on both sides, across row 1 of a 4 × 3 image: the ends are moved onto
    // the edges, and the second end, now the last column, is not drawn.
    ImagePtr i = image(EPF_A1R5G5B5, 4, 3);
    i->drawLine(core::position2d<int>(-1000000000, 1), core::position2d<int>(2000000000, 1), white);
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_EQ(pixelBytes(i, x, 1), x < 3 ? (Bytes{0xFF, 0xFF}) : (Bytes{0, 0})) << x;
        EXPECT_EQ(pixelBytes(i, x, 0), (Bytes{0, 0})) << x;
    }
    // A diagonal entering from the top left and leaving at the bottom right.
    ImagePtr d = image(EPF_A8R8G8B8, 4, 4);
    d->drawLine(core::position2d<int>(-2, -2), core::position2d<int>(10, 10), white);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(pixelBytes(d, n, n), Bytes(4, 255)) << n;
    EXPECT_EQ(pixelBytes(d, 3, 3), Bytes(4, 0));
    EXPECT_EQ(pixelBytes(d, 1, 0), Bytes(4, 0));
}

TEST(Image, TranslucentLinesBlend)
{
    ImagePtr i = imageOf(EPF_A8R8G8B8, 2, 1, {0, 100, 100, 100, 0, 0, 0, 0});
    // Alpha 128 weighs 129 of 256.
    i->drawLine(core::position2d<int>(0, 0), core::position2d<int>(1, 0), SColor(128, 200, 0, 100));
    EXPECT_EQ(pixelBytes(i, 0, 0), (Bytes{255, 100 + (100 * 129 >> 8), 100 + ((-100 * 129) >> 8), 100}));

    ImagePtr j = imageOf(EPF_A1R5G5B5, 2, 1, {0x00, 0x80, 0, 0});
    j->drawLine(core::position2d<int>(0, 0), core::position2d<int>(1, 0), SColor(128, 255, 0, 0));
    // Red moves 16 of 32 from 0 toward 31; the alpha bit is cleared.
    EXPECT_EQ(pixelBytes(j, 0, 0), (Bytes{0x00, 15 << 2}));
}

// ---- rectangles and blits ----

TEST(Image, RectanglesFillOrBlend)
{
    ImagePtr i = image(EPF_A8R8G8B8, 4, 4);
    // Reaching past the image: only the part inside is drawn.
    i->drawRectangle(core::rect<int>(2, -1, 9, 2), SColor(255, 1, 2, 3));
    EXPECT_EQ(pixelBytes(i, 3, 1), (Bytes{255, 1, 2, 3}));
    EXPECT_EQ(pixelBytes(i, 2, 0), (Bytes{255, 1, 2, 3}));
    EXPECT_EQ(pixelBytes(i, 1, 0), Bytes(4, 0));
    EXPECT_EQ(pixelBytes(i, 2, 2), Bytes(4, 0));

    // B8G8R8A8 has no opaque colour blitter: nothing; a translucent colour blends.
    ImagePtr b = imageOf(EPF_B8G8R8A8, 1, 1, {100, 100, 100, 0});
    b->drawRectangle(core::rect<int>(0, 0, 1, 1), SColor(255, 0, 0, 0));
    EXPECT_EQ(contents(b), (Bytes{100, 100, 100, 0}));
    b->drawRectangle(core::rect<int>(0, 0, 1, 1), SColor(128, 0, 0, 200));
    EXPECT_EQ(contents(b), (Bytes{static_cast<std::uint8_t>(100 + (100 * 128 >> 8)), 50, 50, 255}));

    ImagePtr r = image(EPF_A1R5G5B5, 3, 1);
    r->drawRectangle(core::rect<int>(1, 0, 3, 1), SColor(255, 255, 255, 255));
    EXPECT_EQ(contents(r), (Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Image, AlphaCopiesBlendBySourceAlpha)
{
    ImagePtr source = imageOf(EPF_A8R8G8B8, 3, 1, {0, 9, 9, 9, 255, 10, 20, 30, 128, 200, 200, 200});
    ImagePtr target = imageOf(EPF_A8R8G8B8, 3, 1, {7, 50, 50, 50, 7, 50, 50, 50, 7, 100, 100, 100});
    source->copyToWithAlpha(target, core::position2d<int>(0, 0), core::rect<int>(0, 0, 3, 1),
                            SColor(255, 255, 255, 255));
    EXPECT_EQ(pixelBytes(target, 0, 0), (Bytes{255, 50, 50, 50}));
    EXPECT_EQ(pixelBytes(target, 1, 0), (Bytes{255, 10, 20, 30}));
    const std::uint8_t blended = static_cast<std::uint8_t>(100 + (100 * 129 >> 8));
    EXPECT_EQ(pixelBytes(target, 2, 0), (Bytes{255, blended, blended, blended}));

    // Modulated by a colour: each source byte and the source alpha scaled by the colour's.
    ImagePtr t2 = image(EPF_A8R8G8B8, 2, 1);
    source->copyToWithAlpha(t2, core::position2d<int>(-1, 0), core::rect<int>(0, 0, 3, 1), SColor(255, 255, 0, 255));
    EXPECT_EQ(pixelBytes(t2, 0, 0), (Bytes{255, 8, 0, 28}));
    EXPECT_EQ(pixelBytes(t2, 1, 0), (Bytes{255, 98, 0, 98}));

    // A source rectangle reaching outside the source reads only what is inside.
    ImagePtr t3 = image(EPF_A8R8G8B8, 2, 1);
    source->copyToWithAlpha(t3, core::position2d<int>(0, 0), core::rect<int>(-1, 0, 2, 1), SColor(255, 255, 0, 255));
    EXPECT_EQ(pixelBytes(t3, 0, 0), Bytes(4, 0));
    EXPECT_EQ(pixelBytes(t3, 1, 0), (Bytes{255, 0, 0, 0}));

    // Formats must match.
    ImagePtr other = image(EPF_R8G8B8A8, 3, 1);
    source->copyToWithAlpha(other, core::position2d<int>(0, 0), core::rect<int>(0, 0, 3, 1),
                            SColor(255, 255, 255, 255));
    EXPECT_EQ(contents(other), Bytes(12, 0));
}

// ---- copies ----

TEST(Image, CopiesAreClippedAndConverted)
{
    ImagePtr source = imageOf(EPF_L8, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    ImagePtr target = image(EPF_L8, 4, 2);
    source->copyTo(target, core::position2d<int>(-2, 0));
    EXPECT_EQ(contents(target), (Bytes{3, 4, 0, 0, 7, 8, 0, 0}));

    // Right and below: cut at the target's edges.
    ImagePtr t2 = image(EPF_L8, 4, 2);
    source->copyTo(t2, core::position2d<int>(3, 1));
    EXPECT_EQ(contents(t2), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));

    // A clip rectangle reaching past the target is cut to it; one inside it limits the copy.
    ImagePtr t3 = image(EPF_L8, 4, 2);
    const core::rect<int> huge(-100, -100, 100, 100);
    source->copyTo(t3, core::position2d<int>(1, 0), core::rect<int>(0, 0, 4, 2), &huge, 0);
    EXPECT_EQ(contents(t3), (Bytes{0, 1, 2, 3, 0, 5, 6, 7}));
    ImagePtr t4 = image(EPF_L8, 4, 2);
    const core::rect<int> small(1, 1, 3, 2);
    source->copyTo(t4, core::position2d<int>(0, 0), core::rect<int>(0, 0, 4, 2), &small, 0);
    EXPECT_EQ(contents(t4), (Bytes{0, 0, 0, 0, 0, 6, 7, 0}));

    // A source rectangle reaching outside this image reads only what is inside.
    ImagePtr t5 = image(EPF_L8, 4, 2);
    source->copyTo(t5, core::position2d<int>(0, 0), core::rect<int>(-1, 1, 10, 9), nullptr, 0);
    EXPECT_EQ(contents(t5), (Bytes{0, 5, 6, 7, 0, 0, 0, 0}));

    // Into another format and into a mip level.
    ImagePtr rgba = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(8, 4), true);
    source->copyTo(rgba, core::position2d<int>(0, 1), core::rect<int>(0, 0, 1, 1), nullptr, 1);
    const std::uint8_t* level1 = static_cast<const std::uint8_t*>(rgba->getLevelData(1));
    EXPECT_EQ(Bytes(level1 + 16, level1 + 20), (Bytes{1, 1, 1, 255}));
    EXPECT_EQ(Bytes(level1, level1 + 4), Bytes(4, 0));
    // A level the target does not have: nothing.
    source->copyTo(rgba, core::position2d<int>(0, 0), core::rect<int>(0, 0, 1, 1), nullptr, 9);
}

TEST(Image, BoxScaling)
{
    // 4 × 4 into 2 × 2: each 2 × 2 block averaged.
    Bytes pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
                pixels.push_back(static_cast<std::uint8_t>(10 * (x + 4 * y) + k));
    ImagePtr source = imageOf(EPF_R8G8B8A8, 4, 4, pixels);
    ImagePtr half = image(EPF_R8G8B8A8, 2, 2);
    source->copyToScaling(half);
    // Block (0, 0) holds pixels 0, 1, 4, 5: mean 25 (+ k).
    EXPECT_EQ(pixelBytes(half, 0, 0), (Bytes{25, 26, 27, 28}));
    EXPECT_EQ(pixelBytes(half, 1, 1), (Bytes{125, 126, 127, 128}));

    // A bias of 2 adds 2 / 4 before truncation: 25.5 is still 25, 26.5 is 26.
    Bytes out(16);
    source->copyToScaling(out.data(), 2, 2, EPF_R8G8B8A8, 0, 2);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{25, 26, 27, 28}));
    source->copyToScaling(out.data(), 2, 2, EPF_R8G8B8A8, 0, 4);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{26, 27, 28, 29}));

    // Bytes are matched by channel between four-byte layouts.
    Bytes bgra(16);
    source->copyToScaling(bgra.data(), 2, 2, EPF_B8G8R8A8, 0, 0);
    EXPECT_EQ(Bytes(bgra.begin(), bgra.begin() + 4), (Bytes{27, 26, 25, 28}));

    // Other formats go through R8G8B8A8 on the way.
    ImagePtr l8 = imageOf(EPF_L8, 2, 2, {0, 100, 200, 100});
    ImagePtr one = image(EPF_R5G6B5, 1, 1);
    l8->copyToScaling(one);
    const std::uint16_t v = static_cast<std::uint16_t>(contents(one)[0] | (contents(one)[1] << 8));
    EXPECT_EQ(v >> 11, 100u >> 3);

    // Same size: a plain converting copy.
    ImagePtr same = image(EPF_A8R8G8B8, 4, 4);
    source->copyToScalingBoxFilter(same);
    EXPECT_EQ(pixelBytes(same, 0, 0), (Bytes{3, 0, 1, 2}));

    // Upscaling 1 × 1 to 3 × 3 reads no column or row past the source.
    ImagePtr dot = imageOf(EPF_R8G8B8A8, 1, 1, {8, 8, 8, 8});
    ImagePtr big = image(EPF_R8G8B8A8, 3, 3);
    dot->copyToScaling(big);
    EXPECT_EQ(pixelBytes(big, 2, 2), Bytes(4, 8));

    // A pitch the target cannot hold is not used.
    ImagePtr small = image(EPF_R8G8B8A8, 2, 2);
    source->copyToScaling(small, 64);
    EXPECT_EQ(contents(small), Bytes(16, 0));
}
