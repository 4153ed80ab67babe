/*
 * Runs the DDS loader over files built in memory and checks what it accepts, refuses, loads and
 * logs. Each test fills a DdsSpec, turns it into bytes with writeDds and gives those to the loader
 * along one of two paths. The texture path reads a header into a description, makes a texture from
 * it and then copies the pixel data in; loadImage builds a CImage in one call and follows other
 * rules for short data. Pixel data comes from counting, so a misplaced level, face or slice shows
 * up in the byte comparisons. Log checks need a ScopedGlobalLogger that is declared before the
 * load it observes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageLoaderDDS.h"
#include "engine/video/pixelFormat.h"
#include "tests/engine/video/ImageLoaderTestSupport.h"
#include "tests/engine/video/VideoDoubles.h"
#include "tools/writers/DdsWriter.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;
using tarn::test::Bytes;
using tarn::test::chainBytes;
using tarn::test::counting;
using tarn::test::cpuBytes;
using tarn::test::DdsSpec;
using tarn::test::FakeTexture;
using tarn::test::TextureLoad;

namespace
{

using Loader = tarn::test::LoaderRef<createImageLoaderDDS>;

// The log checks search for "loading tex.dds:", so this name and the one in loadTexture have to
// stay the same. Tests pass .get() of the returned temporary, which keeps the file alive until the
// end of the full expression, long enough for that loader call.
boost::intrusive_ptr<io::CMemoryReadFile> fileOver(const Bytes& bytes)
{
    return tarn::test::memoryFile(bytes, "tex.dds");
}

// Takes a new loader for each load, so nothing carries over between the loads of one test. The
// header and data results are reported apart; check header before reading the texture, because a
// refused header leaves no texture to look at.
TextureLoad loadTexture(const Bytes& bytes) { return tarn::test::loadTextureOf(Loader().get(), bytes, "tex.dds"); }

} // namespace

// A side of 256 halves down to 1 in nine levels, so a count of 9 is a complete chain and 8 is not.
TEST(ImageLoaderDDS, ACompleteDXT5ChainLoadsEveryLevel)
{
    DdsSpec plan = tarn::test::ddsCompressed("DXT5", 256, 256);
    plan.caps |= 0x400000;
    plan.mipMapCount = 9;
    plan.flags |= 0x80000;
    // DXT5 stores 16 bytes per 4 × 4 block: 64 × 64 blocks give 65536 bytes, the same as one byte
    // per pixel. A value that differs would fail the data load.
    plan.pitchOrLinearSize = 256 * 256;
    plan.data = counting(chainBytes(EPF_COMPRESSED_RGBA_S3TC_DXT5, 256, 256, 9));
    const TextureLoad load = loadTexture(tarn::test::writeDds(plan));
    ASSERT_TRUE(load.header);
    EXPECT_TRUE(load.data);
    EXPECT_EQ(load.desc.PixelFormat, EPF_COMPRESSED_RGBA_S3TC_DXT5);
    EXPECT_EQ(load.desc.Type, ETT_2D);
    EXPECT_TRUE(load.desc.HasMipmaps);
    EXPECT_EQ(load.texture->getLevelCount(), 9u);
    // Compares the whole chain, 87408 bytes, and not just level 0, so the levels must lie in the
    // texture in file order without gaps.
    EXPECT_EQ(cpuBytes(*load.texture, 0, plan.data.size()), plan.data);

    // One level short: refused, naming the full count and the one found.
    plan.mipMapCount = 8;
    tarn::test::ScopedGlobalLogger log;
    // The data still holds nine levels here; the count in the header alone causes the refusal.
    EXPECT_FALSE(loadTexture(tarn::test::writeDds(plan)).header);
    EXPECT_TRUE(log.logger().contains("loading tex.dds: only complete mipmap chains are supported; expected 9, got 8"));
}

// ATC is treated more gently than DXT5: a chain that stops early costs the texture its mipmaps but
// does not refuse the file. A side of 16 needs five levels (16, 8, 4, 2, 1) and the header gives
// three.
TEST(ImageLoaderDDS, AnIncompleteATCChainLoadsLevelZeroOnly)
{
    DdsSpec plan = tarn::test::ddsCompressed("ATCA", 16, 16);
    plan.caps |= 0x400000;
    plan.mipMapCount = 3;
    // Level 0, then the levels the file has.
    plan.data = counting(chainBytes(EPF_COMPRESSED_ATC_RGBA, 16, 16, 3));
    tarn::test::ScopedGlobalLogger log;
    const TextureLoad load = loadTexture(tarn::test::writeDds(plan));
    ASSERT_TRUE(load.header);
    EXPECT_TRUE(load.data);
    EXPECT_FALSE(load.desc.HasMipmaps);
    EXPECT_EQ(load.desc.PixelFormat, EPF_COMPRESSED_ATC_RGBA);
    EXPECT_EQ(load.texture->getLevelCount(), 1u);
    // Level 0 is 4 × 4 blocks of 16 bytes, 256 in all. The remaining 64 + 16 bytes of the file are
    // left out of the texture.
    EXPECT_EQ(cpuBytes(*load.texture, 0, 256), Bytes(plan.data.begin(), plan.data.begin() + 256));
    EXPECT_TRUE(log.logger().contains("expected 5, got 3"));
}

// Covers both ways a cube map can be incomplete: a face bit missing from caps2, and too few bytes
// for the six faces it declares.
TEST(ImageLoaderDDS, CubeMapsNeedAllSixFaces)
{
    // 4 × 4 R8G8B8A8 faces with their chains (64 + 16 + 4 bytes), back to back in the file.
    DdsSpec plan = tarn::test::ddsMasks(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 4, 4);
    plan.caps |= 0x400000;
    plan.mipMapCount = 3;
    plan.caps2 = 0x200 | 0xFC00;
    plan.data = counting(6 * 84);
    const TextureLoad load = loadTexture(tarn::test::writeDds(plan));
    ASSERT_TRUE(load.header);
    EXPECT_TRUE(load.data);
    EXPECT_EQ(load.desc.Type, ETT_CUBE_MAP);
    EXPECT_EQ(load.desc.PixelFormat, EPF_R8G8B8A8);
    // Faces are packed 84 bytes apart in the file but start 128 bytes apart in the texture, so
    // face 1 goes from offset 84 to offset 128. Reading the texture with the file's stride would
    // compare the wrong bytes.
    for (unsigned face = 0; face < 6; ++face)
        EXPECT_EQ(cpuBytes(*load.texture, face * 128, 84),
                  Bytes(plan.data.begin() + face * 84, plan.data.begin() + (face + 1) * 84))
            << face;

    // Clears one of the six face bits while the data for all six stays, so the flags alone lead to
    // this refusal.
    plan.caps2 = 0x200 | (0xFC00 & ~0x800);
    tarn::test::ScopedGlobalLogger log;
    EXPECT_FALSE(loadTexture(tarn::test::writeDds(plan)).header);
    EXPECT_TRUE(log.logger().contains("loading tex.dds: partial cube map not supported"));

    // Five faces of data for six: refused before a texture is made, without a line of the
    // loader's own (the texture manager reports the header it could not take).
    plan.caps2 = 0x200 | 0xFC00;
    // 5 × 84 + 83 is 503 bytes, one less than the 504 that six faces take.
    plan.data.resize(5 * 84 + 83);
    // A second logger is needed because the first already holds the partial cube map line, which
    // would spoil the comparison with an empty list.
    tarn::test::ScopedGlobalLogger shortLog;
    EXPECT_FALSE(loadTexture(tarn::test::writeDds(plan)).header);
    EXPECT_EQ(shortLog.logger().texts(), std::vector<std::string>{});
}

// Depth halves along with width and height, so the levels hold 64, 8 and 1 texels of four bytes.
// The size check shows that the texture adds no padding between them.
TEST(ImageLoaderDDS, VolumesLoadEverySliceOfEveryLevel)
{
    // 4 × 4 × 4 R8G8B8A8 with its chain: 256 + 32 + 4 bytes.
    DdsSpec plan = tarn::test::ddsMasks(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 4, 4);
    plan.flags |= 0x800000;
    plan.depth = 4;
    plan.caps |= 0x400000;
    plan.mipMapCount = 3;
    plan.caps2 = 0x200000;
    plan.data = counting(292);
    const TextureLoad load = loadTexture(tarn::test::writeDds(plan));
    ASSERT_TRUE(load.header);
    EXPECT_TRUE(load.data);
    EXPECT_EQ(load.desc.Type, ETT_3D);
    EXPECT_EQ(load.desc.Depth, 4u);
    ASSERT_EQ(load.texture->getSizeInBytes(), 292u);
    EXPECT_EQ(cpuBytes(*load.texture, 0, 292), plan.data);

    // The slices of the last level missing.
    plan.data.resize(291);
    tarn::test::ScopedGlobalLogger log;
    // 291 bytes against the 292 needed: a single missing byte is refused at the header, before any
    // texture is made.
    EXPECT_FALSE(loadTexture(tarn::test::writeDds(plan)).header);
}

// The flags decide which masks count, and the masks that count must then match a known layout
// together with the bit depth. The same colour masks therefore give a format under 0x40 and none
// under 0x0.
TEST(ImageLoaderDDS, ChannelMasksNameTheFormat)
{
    struct Case
    {
        // The order matters twice: the rows below are brace-initialised by position, and the
        // values go to ddsMasks in the same order.
        std::uint32_t flags, bits, r, g, b, a;
        E_PIXEL_FORMAT format;
    };
    const Case cases[] = {
        {0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, EPF_R8G8B8A8},
        {0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, EPF_B8G8R8A8},
        {0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0, EPF_R8G8B8},
        {0x40, 16, 0xF800, 0x7E0, 0x1F, 0, EPF_R5G6B5},
        {0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, EPF_A1R5G5B5},
        {0x20000, 8, 0xFF, 0, 0, 0, EPF_L8},
        {0x20001, 16, 0xFF, 0, 0, 0xFF00, EPF_L8A8},
        {0x2, 8, 0, 0, 0, 0xFF, EPF_A8},
        // An alpha mask without an alpha flag is not counted.
        {0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, EPF_R8G8B8},
        // No channel at all.
        {0x40, 32, 0, 0, 0, 0, EPF_UNKNOWN},
        {0x0, 32, 0xFF, 0xFF00, 0xFF0000, 0, EPF_UNKNOWN},
    };
    for (const Case& c : cases)
    {
        // A width of 3 makes a 24-bit row 9 bytes long, not a multiple of four, so a difference in
        // row padding between file and texture would show in the byte comparison.
        DdsSpec plan = tarn::test::ddsMasks(c.flags, c.bits, c.r, c.g, c.b, c.a, 3, 2);
        // Rows without a format still need pixel data. Sizing it as four bytes per pixel keeps the
        // file from being short, so that the format is what gets refused.
        const E_PIXEL_FORMAT known = c.format == EPF_UNKNOWN ? EPF_R8G8B8A8 : c.format;
        plan.data = counting(pixel_format::computeSizeInBytes(known, 3, 2));
        tarn::test::ScopedGlobalLogger log;
        const TextureLoad load = loadTexture(tarn::test::writeDds(plan));
        // Labels a failure with the first and fourth masks in decimal: 0xFF and 0xFF000000 read as
        // 255/4278190080.
        const std::string what = std::to_string(c.r) + "/" + std::to_string(c.a);
        if (c.format == EPF_UNKNOWN)
        {
            EXPECT_FALSE(load.header) << what;
            EXPECT_TRUE(log.logger().contains("loading tex.dds: unknown pixel format (0x")) << what;
            continue;
        }
        ASSERT_TRUE(load.header) << what;
        EXPECT_EQ(load.desc.PixelFormat, c.format) << what;
        EXPECT_TRUE(load.data) << what;
        EXPECT_EQ(cpuBytes(*load.texture, 0, plan.data.size()), plan.data) << what;
    }
    tarn::test::ScopedGlobalLogger log;
    // The loop matches the message only up to the first "0x"; this load pins down the rest, four
    // masks of eight hex digits each.
    DdsSpec none = tarn::test::ddsMasks(0x40, 32, 0, 0, 0, 0, 1, 1);
    none.data = counting(4);
    loadTexture(tarn::test::writeDds(none));
    EXPECT_TRUE(log.logger().contains(
        "loading tex.dds: unknown pixel format (0x00000000, 0x00000000, 0x00000000, 0x00000000)"));
}

// Several codes may share one format: DXT2 loads as DXT3 and DXT4 as DXT5. A code is four
// characters long, so the space at the end of "ATC " is part of it.
TEST(ImageLoaderDDS, FourCCCodesNameTheFormat)
{
    struct Case
    {
        const char* code;
        E_PIXEL_FORMAT format;
    };
    const Case cases[] = {
        {"DXT1", EPF_COMPRESSED_RGBA_S3TC_DXT1},  {"DXT2", EPF_COMPRESSED_RGBA_S3TC_DXT3},
        {"DXT3", EPF_COMPRESSED_RGBA_S3TC_DXT3},  {"DXT4", EPF_COMPRESSED_RGBA_S3TC_DXT5},
        {"DXT5", EPF_COMPRESSED_RGBA_S3TC_DXT5},  {"ATC ", EPF_COMPRESSED_ATC_RGB},
        {"ATCA", EPF_COMPRESSED_ATC_RGBA},        {"ATCI", EPF_COMPRESSED_ATC_ALPHA_INTERP},
        {"PTC2", EPF_COMPRESSED_RGBA_PVRTC_2BPP}, {"PTC4", EPF_COMPRESSED_RGBA_PVRTC_4BPP},
    };
    for (const Case& c : cases)
    {
        DdsSpec plan = tarn::test::ddsCompressed(c.code, 8, 8);
        plan.data = counting(pixel_format::computeSizeInBytes(c.format, 8, 8));
        const TextureLoad load = loadTexture(tarn::test::writeDds(plan));
        ASSERT_TRUE(load.header) << c.code;
        EXPECT_EQ(load.desc.PixelFormat, c.format) << c.code;
        EXPECT_TRUE(load.data) << c.code;
        EXPECT_EQ(cpuBytes(*load.texture, 0, plan.data.size()), plan.data) << c.code;
    }
    tarn::test::ScopedGlobalLogger log;
    DdsSpec plan = tarn::test::ddsCompressed("XYZW", 4, 4);
    // 16 bytes fill one 4 × 4 block even at the larger DXT5 block size, so the unknown code is the
    // reason for the refusal and not the length.
    plan.data = counting(16);
    EXPECT_FALSE(loadTexture(tarn::test::writeDds(plan)).header);
    EXPECT_TRUE(log.logger().contains("loading tex.dds: unknown FourCC -- XYZW"));
}

// An 8 × 8 picture in either format is four blocks of 8 bytes, 32 in all, while the header claims
// 33. The header load accepts both files; the mismatch is found in the data load, which fails for
// DXT1 and ignores it for ATC.
TEST(ImageLoaderDDS, TheLinearSizeMustMatchLevelZeroExceptForATC)
{
    for (const char* code : {"DXT1", "ATC "})
    {
        DdsSpec plan = tarn::test::ddsCompressed(code, 8, 8);
        plan.flags |= 0x80000;
        plan.pitchOrLinearSize = 33;
        plan.data = counting(32);
        tarn::test::ScopedGlobalLogger log;
        const TextureLoad load = loadTexture(tarn::test::writeDds(plan));
        ASSERT_TRUE(load.header) << code;
        const bool atc = std::string(code) == "ATC ";
        EXPECT_EQ(load.data, atc) << code;
        EXPECT_EQ(log.logger().contains("loading tex.dds: level 0 size mismatch"), !atc) << code;
    }
}

// Every case starts from one good file and changes only what its label names. The good file is
// loaded first, since a refusal proves nothing if the base were already broken.
TEST(ImageLoaderDDS, BadHeadersAndShortFilesAreRefused)
{
    DdsSpec good = tarn::test::ddsCompressed("DXT1", 8, 8);
    good.caps |= 0x400000;
    good.mipMapCount = 4;
    // The four levels of 8 × 8 DXT1 take 32 + 8 + 8 + 8 = 56 bytes; the smallest levels still use
    // a whole block.
    good.data = counting(chainBytes(EPF_COMPRESSED_RGBA_S3TC_DXT1, 8, 8, 4));
    ASSERT_TRUE(loadTexture(tarn::test::writeDds(good)).data);

    struct Case
    {
        const char* what;
        DdsSpec plan;
    };
    std::vector<Case> cases;
    cases.push_back({"header size", good});
    cases.back().plan.headerSize = 120;
    cases.push_back({"pixel format size", good});
    cases.back().plan.pixelFormatSize = 24;
    cases.push_back({"zero width", good});
    cases.back().plan.width = 0;
    cases.push_back({"zero depth of a volume", good});
    cases.back().plan.flags |= 0x800000;
    cases.back().plan.caps2 = 0x200000;
    cases.push_back({"one byte short", good});
    cases.back().plan.data.pop_back();
    cases.push_back({"a huge picture in a small file", good});
    cases.back().plan.width = 0x80000000u;
    cases.back().plan.height = 0x80000000u;
    // A side of 2^31 has 32 levels, so the chain counts as complete and the size has to stop this
    // file. Level 0 is 2^29 × 2^29 blocks of 8 bytes, or 2^61 bytes, which would wrap to 0 in
    // 32-bit arithmetic.
    cases.back().plan.mipMapCount = 32;
    for (const Case& c : cases)
    {
        tarn::test::ScopedGlobalLogger log;
        EXPECT_FALSE(loadTexture(tarn::test::writeDds(c.plan)).header) << c.what;
    }

    // A header that is fine over data that ends early: the texture load fails with a read error.
    Loader loader;
    const Bytes whole = tarn::test::writeDds(good);
    STextureDesc desc;
    // The header comes from the whole file and the data from a cut one. With the cut file alone,
    // the header load would refuse it for its length and the read error could not be reached.
    ASSERT_TRUE(loader->loadTextureHeader(fileOver(whole).get(), desc));
    boost::intrusive_ptr<FakeTexture> texture = new FakeTexture("t", desc);
    // Leaves 46 of the 56 data bytes, so the file ends inside the third level, which covers bytes
    // 40 to 47.
    const Bytes cut(whole.begin(), whole.end() - 10);
    tarn::test::ScopedGlobalLogger log;
    EXPECT_FALSE(loader->loadTextureData(fileOver(cut).get(), texture, desc));
    EXPECT_TRUE(log.logger().contains("loading tex.dds: read error"));
    // The failure path has to undo the mapping too, or the texture would stay locked after a
    // failed load.
    EXPECT_FALSE(texture->isMapped());

    // 60 bytes end within the 128 that the DDS magic and header take up, so both entry points must
    // cope with a header they cannot read in full.
    const Bytes tiny(whole.begin(), whole.begin() + 60);
    EXPECT_FALSE(loader->loadTextureHeader(fileOver(tiny).get(), desc));
    EXPECT_FALSE(loader->loadImage(fileOver(tiny).get()));
}

// loadImage differs from the texture path: it takes FourCC files but not channel masks, caps a
// level count that is too high, and fills a small shortfall with zeros instead of refusing it.
TEST(ImageLoaderDDS, LoadImageMakesImagesOfCompressedFiles)
{
    Loader loader;
    {
        // No count: one level.
        DdsSpec plan = tarn::test::ddsCompressed("DXT1", 8, 8);
        plan.data = counting(32);
        tarn::test::ScopedGlobalLogger log;
        boost::intrusive_ptr<CImage> image = loader->loadImage(fileOver(tarn::test::writeDds(plan)).get());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getPixelFormat(), EPF_COMPRESSED_RGBA_S3TC_DXT1);
        // An image counts the levels below level 0, so a single level gives 0 and a chain of five
        // gives 4. The texture's getLevelCount includes level 0.
        EXPECT_EQ(image->getLevelCount(), 0u);
        EXPECT_EQ(
            Bytes(static_cast<std::uint8_t*>(image->getData()), static_cast<std::uint8_t*>(image->getData()) + 32),
            plan.data);
        EXPECT_TRUE(log.logger().contains("DDS : EPF_DXT1 format"));
    }
    {
        // A chain of 16 × 16 DXT5: 256 + 64 + 16 + 16 + 16 bytes, in a block of five times level
        // 0; a count above the chain is capped.
        for (std::uint32_t count : {5u, 200u})
        {
            DdsSpec plan = tarn::test::ddsCompressed("DXT5", 16, 16);
            plan.mipMapCount = count;
            plan.data = counting(368);
            boost::intrusive_ptr<CImage> image = loader->loadImage(fileOver(tarn::test::writeDds(plan)).get());
            ASSERT_TRUE(image) << count;
            EXPECT_EQ(image->getLevelCount(), 4u) << count;
            EXPECT_EQ(image->getDataSize(), 5u * 256u) << count;
            // The smallest level is the last 16 bytes of the file, at offset 256 + 64 + 16 + 16 =
            // 352. Checking it proves that the levels before it were stepped over correctly.
            const std::uint8_t* level4 = static_cast<const std::uint8_t*>(image->getLevelData(4));
            ASSERT_TRUE(level4) << count;
            EXPECT_EQ(Bytes(level4, level4 + 16), Bytes(plan.data.end() - 16, plan.data.end())) << count;
        }
    }
    {
        // Data that ends early: the image keeps what the file holds; the rest is zero.
        DdsSpec plan = tarn::test::ddsCompressed("DXT3", 8, 8);
        // 8 × 8 DXT3 needs four blocks of 16 bytes, 64 in all, so exactly one byte is missing.
        plan.data = counting(63);
        tarn::test::ScopedGlobalLogger log;
        boost::intrusive_ptr<CImage> image = loader->loadImage(fileOver(tarn::test::writeDds(plan)).get());
        ASSERT_TRUE(image);
        Bytes kept = plan.data;
        kept.push_back(0);
        EXPECT_EQ(
            Bytes(static_cast<std::uint8_t*>(image->getData()), static_cast<std::uint8_t*>(image->getData()) + 64),
            kept);
        EXPECT_FALSE(log.logger().contains("read error"));
    }
    struct Case
    {
        const char* what;
        DdsSpec plan;
        // The text the log must contain, or null when the refusal has to leave the log empty.
        const char* line;
    };
    std::vector<Case> cases;
    cases.push_back({"masks", tarn::test::ddsMasks(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 2, 2),
                     "UNKNOWN DDS FORMAT TEXTURE"});
    cases.back().plan.data = counting(16);
    cases.push_back({"volume", tarn::test::ddsCompressed("DXT1", 4, 4), "UNSUPORTED DDS FORMAT TEXTURE"});
    cases.back().plan.flags |= 0x800000;
    cases.back().plan.depth = 4;
    cases.back().plan.data = counting(64);
    cases.push_back({"PVRTC", tarn::test::ddsCompressed("PTC4", 8, 8), nullptr});
    cases.back().plan.data = counting(32);
    cases.push_back({"no caps flag", tarn::test::ddsCompressed("DXT1", 4, 4), nullptr});
    // Assigns instead of adding a bit, so the flags that ddsCompressed set are dropped.
    cases.back().plan.flags = 0x1000;
    cases.back().plan.data = counting(8);
    // Level 0 alone would be 4096 × 4096 blocks of 16 bytes, 268435456 bytes, against 16 in the
    // file. Unlike the DXT3 file that lacks one byte, this gets no image filled up with zeros.
    cases.push_back({"a huge picture in a small file", tarn::test::ddsCompressed("ATCA", 16384, 16384), nullptr});
    cases.back().plan.mipMapCount = 15;
    cases.back().plan.data = counting(16);
    for (const Case& c : cases)
    {
        tarn::test::ScopedGlobalLogger log;
        EXPECT_FALSE(loader->loadImage(fileOver(tarn::test::writeDds(c.plan)).get())) << c.what;
        if (c.line)
        {
            EXPECT_TRUE(log.logger().contains(c.line)) << c.what;
        }
        else
        {
            EXPECT_EQ(log.logger().texts(), std::vector<std::string>{}) << c.what;
        }
    }
}

// The name check looks for ".dds" anywhere in the name and is case-sensitive, so "tex.dds.bak"
// passes and "tex.DDS" does not. Both checks answer false for a null argument.
TEST(ImageLoaderDDS, RecognisesFilesByContentAndName)
{
    Loader loader;
    EXPECT_TRUE(loader->hasTextureLoadInterface());
    EXPECT_TRUE(loader->isALoadableFileExtension("a/tex.dds"));
    EXPECT_TRUE(loader->isALoadableFileExtension("tex.dds.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("tex.DDS"));
    EXPECT_FALSE(loader->isALoadableFileExtension(nullptr));
    const Bytes file = tarn::test::writeDds(tarn::test::ddsCompressed("DXT1", 4, 4));
    EXPECT_TRUE(loader->isALoadableFileFormat(fileOver(file).get()));
    Bytes other = file;
    // Changes the last of the four magic bytes at the start of the file, so a check of the first
    // three alone would not notice it.
    other[3] = 'X';
    EXPECT_FALSE(loader->isALoadableFileFormat(fileOver(other).get()));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
}
