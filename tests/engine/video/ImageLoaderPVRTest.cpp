/*
 * Runs the PVR loader through its two separate paths on files built from a PvrSpec. The texture
 * path reads the header into a STextureDesc, then fills a FakeTexture made from it; the image path
 * builds a CImage in one call. They share the file format but differ in how they treat the mipmap
 * count and in which pixel types they accept, so many tests send the same bytes through both.
 * Refusals are checked by their log line, or by its absence where the loader stays silent.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageLoaderPVR.h"
#include "engine/video/pixelFormat.h"
#include "tests/engine/video/ImageLoaderTestSupport.h"
#include "tests/engine/video/VideoDoubles.h"
#include "tools/writers/PvrWriter.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;
using tarn::test::Bytes;
using tarn::test::chainBytes;
using tarn::test::counting;
using tarn::test::cpuBytes;
using tarn::test::FakeTexture;
using tarn::test::PvrSpec;
using tarn::test::TextureLoad;

namespace
{

using Loader = tarn::test::LoaderRef<createImageLoaderPVR>;

// Gives a new file positioned at its start, so one load can't disturb the next. The name turns up
// in the loader's messages, which the tests match as "loading tex.pvr: ...".
boost::intrusive_ptr<io::CMemoryReadFile> fileOver(const Bytes& bytes)
{
    return tarn::test::memoryFile(bytes, "tex.pvr");
}

// The result keeps the header and data outcomes apart, so a test can tell a refused header from
// pixels that could not be read.
TextureLoad loadTexture(const Bytes& bytes) { return tarn::test::loadTextureOf(Loader().get(), bytes, "tex.pvr"); }

// A square RGBA picture with a complete chain: 0x12 is the pixel type and 0x100 the mipmap flag.
PvrSpec rgbaWithChain(unsigned size)
{
    PvrSpec plan;
    plan.width = size;
    plan.height = size;
    plan.flags = 0x12 | 0x100;
    // Counts the base level too: for size 4 the shifts give 2, 1, 0, so `levels` ends at 3. The
    // header counts only the levels below the base, hence 2, and the data is 64 + 16 + 4 = 84
    // bytes.
    unsigned levels = 1;
    while ((size >> levels) != 0)
        ++levels;
    plan.mipMapCount = levels - 1;
    plan.data = counting(chainBytes(EPF_R8G8B8A8, size, size, levels));
    return plan;
}

} // namespace

TEST(ImageLoaderPVR, TaggedAndUntaggedFilesLoadTheSamePixels)
{
    PvrSpec plan = rgbaWithChain(4);
    for (bool tagged : {false, true})
    {
        plan.tagged = tagged;
        const Bytes bytes = tarn::test::writePvr(plan);
        // The header is 52 bytes without the tag and 60 with it; the 84 bytes of the chain follow.
        ASSERT_EQ(bytes.size(), (tagged ? 60u : 52u) + 84u);
        Loader loader;
        boost::intrusive_ptr<io::CMemoryReadFile> file = fileOver(bytes);
        EXPECT_TRUE(loader->isALoadableFileFormat(file.get())) << tagged;
        // The format check must put the position back to the start, or a load from the same file
        // would begin in the middle of the header.
        EXPECT_EQ(file->getPos(), 0) << tagged;

        const TextureLoad load = loadTexture(bytes);
        ASSERT_TRUE(load.header) << tagged;
        EXPECT_TRUE(load.data) << tagged;
        EXPECT_EQ(load.desc.PixelFormat, EPF_R8G8B8A8);
        EXPECT_TRUE(load.desc.HasMipmaps);
        EXPECT_EQ(load.texture->getLevelCount(), 3u);
        EXPECT_EQ(cpuBytes(*load.texture, 0, 84), plan.data) << tagged;

        boost::intrusive_ptr<CImage> image = loader->loadImage(fileOver(bytes).get());
        ASSERT_TRUE(image) << tagged;
        // CImage leaves the base out of its level count, whereas the texture above reports 3 for
        // the same chain. Level 2 is the single last pixel, thus the final 4 bytes of the data.
        EXPECT_EQ(image->getLevelCount(), 2u);
        const std::uint8_t* level2 = static_cast<const std::uint8_t*>(image->getLevelData(2));
        ASSERT_TRUE(level2);
        EXPECT_EQ(Bytes(level2, level2 + 4), Bytes(plan.data.end() - 4, plan.data.end())) << tagged;
        EXPECT_EQ(
            Bytes(static_cast<std::uint8_t*>(image->getData()), static_cast<std::uint8_t*>(image->getData()) + 64),
            Bytes(plan.data.begin(), plan.data.begin() + 64));
    }
}

// From 512 × 256 down to 1 × 1 there are ten levels, so the header must say 9.
TEST(ImageLoaderPVR, MipmapChainsMustBeComplete)
{
    PvrSpec plan;
    plan.width = 512;
    plan.height = 256;
    plan.flags = 0x0D | 0x100;
    plan.mipMapCount = 9;
    plan.data = counting(chainBytes(EPF_COMPRESSED_RGB_PVRTC_4BPP, 512, 256, 10));
    const TextureLoad load = loadTexture(tarn::test::writePvr(plan));
    ASSERT_TRUE(load.header);
    EXPECT_TRUE(load.data);
    EXPECT_EQ(load.desc.PixelFormat, EPF_COMPRESSED_RGB_PVRTC_4BPP);
    EXPECT_EQ(load.texture->getLevelCount(), 10u);
    EXPECT_EQ(cpuBytes(*load.texture, 0, plan.data.size()), plan.data);

    // Eight levels below the base would stop at 2 × 1. The data still holds all ten, so it is the
    // count that is refused.
    plan.mipMapCount = 8;
    tarn::test::ScopedGlobalLogger log;
    EXPECT_FALSE(loadTexture(tarn::test::writePvr(plan)).header);
    EXPECT_TRUE(log.logger().contains("loading tex.pvr: incomplete mipmap chain not supported"));

    // The flag with no count at all.
    plan.mipMapCount = 0;
    EXPECT_FALSE(loadTexture(tarn::test::writePvr(plan)).header);
}

TEST(ImageLoaderPVR, TheTexturePathCountsLevelsOnlyWithTheFlagTheImagePathAlways)
{
    PvrSpec plan;
    plan.width = 4;
    plan.height = 4;
    // The mipmap flag 0x100 is missing while the count says 7. The texture path then ignores the
    // count and takes the 64 bytes as one 4 × 4 level.
    plan.flags = 0x12;
    plan.mipMapCount = 7;
    plan.data = counting(64);
    const TextureLoad load = loadTexture(tarn::test::writePvr(plan));
    ASSERT_TRUE(load.header);
    EXPECT_TRUE(load.data);
    EXPECT_FALSE(load.desc.HasMipmaps);
    EXPECT_EQ(cpuBytes(*load.texture, 0, 64), plan.data);

    // The image is given the header's count as it stands: seven levels do not fit 64 bytes, so
    // no image is made, and nothing is said about it.
    Loader loader;
    tarn::test::ScopedGlobalLogger log;
    EXPECT_FALSE(loader->loadImage(fileOver(tarn::test::writePvr(plan)).get()));
    EXPECT_EQ(log.logger().texts(), std::vector<std::string>{});

    // Two levels in a block that holds them: the image has both without the flag.
    plan.mipMapCount = 2;
    // 64 + 16 + 4 bytes: the base and the two levels that the header now counts.
    plan.data = counting(84);
    boost::intrusive_ptr<CImage> image = loader->loadImage(fileOver(tarn::test::writePvr(plan)).get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getLevelCount(), 2u);
    const std::uint8_t* level2 = static_cast<const std::uint8_t*>(image->getLevelData(2));
    ASSERT_TRUE(level2);
    EXPECT_EQ(Bytes(level2, level2 + 4), Bytes(plan.data.end() - 4, plan.data.end()));
}

TEST(ImageLoaderPVR, TheDataMustHoldTheWholeChain)
{
    // A consistent file size, but a face size of level 0 alone for a chain of three levels.
    PvrSpec plan = rgbaWithChain(4);
    // Only the 4 × 4 base remains, while flag and count still promise 84 bytes.
    plan.data.resize(64);
    const Bytes bytes = tarn::test::writePvr(plan);
    Loader loader;
    {
        // Both refusals are silent: the file's size agrees with its header.
        tarn::test::ScopedGlobalLogger log;
        STextureDesc desc;
        EXPECT_FALSE(loader->loadTextureHeader(fileOver(bytes).get(), desc));
        EXPECT_FALSE(loader->loadImage(fileOver(bytes).get()));
        EXPECT_EQ(log.logger().texts(), std::vector<std::string>{});
    }

    // A data size beyond the end of the file.
    PvrSpec lying = rgbaWithChain(4);
    // Overrides the size that the header states; the file still carries just 84 bytes of data.
    lying.dataSize = 1000;
    EXPECT_FALSE(loader->loadImage(fileOver(tarn::test::writePvr(lying)).get()));
    EXPECT_FALSE(loadTexture(tarn::test::writePvr(lying)).header);
}

TEST(ImageLoaderPVR, CubeMapFilesHoldSixFaces)
{
    for (bool tagged : {false, true})
    {
        PvrSpec plan;
        plan.tagged = tagged;
        plan.width = 2;
        plan.height = 2;
        // 0x1000 marks a cube map. Each face is 2 × 2 pixels of 4 bytes, thus 16 bytes, and the
        // six faces follow one another in the file.
        plan.flags = 0x12 | 0x1000;
        plan.surfaceCount = 6;
        plan.data = counting(6 * 16);
        const Bytes bytes = tarn::test::writePvr(plan);
        ASSERT_EQ(bytes.size(), (tagged ? 60u : 52u) + 6u * 16u);
        const TextureLoad load = loadTexture(bytes);
        ASSERT_TRUE(load.header) << tagged;
        EXPECT_TRUE(load.data) << tagged;
        EXPECT_EQ(load.desc.Type, ETT_CUBE_MAP);
        // The faces lie 16 bytes apart in the file but 128 bytes apart in the texture's memory, so
        // the loader has to place each one separately. A single copy of all 96 bytes would put
        // only face 0 right.
        for (unsigned face = 0; face < 6; ++face)
            EXPECT_EQ(cpuBytes(*load.texture, face * 128, 16),
                      Bytes(plan.data.begin() + face * 16, plan.data.begin() + (face + 1) * 16))
                << face;

        tarn::test::ScopedGlobalLogger log;
        // The file size must match exactly: a single byte too many is refused like a file that is
        // too short.
        Bytes longer = bytes;
        longer.push_back(0);
        EXPECT_FALSE(loadTexture(longer).header) << tagged;
        EXPECT_TRUE(log.logger().contains("loading tex.pvr: file size mismatches header info"));

        plan.surfaceCount = 5;
        EXPECT_FALSE(loadTexture(tarn::test::writePvr(plan)).header) << tagged;
    }
}

TEST(ImageLoaderPVR, PixelTypesNameTheFormat)
{
    struct Case
    {
        std::uint32_t flags;
        E_PIXEL_FORMAT format;
        // Whether the image path takes this pixel type as well. The texture path is expected to
        // load every row of the table.
        bool image;
    };
    // The answer hangs on the type number, not on the format: 0x02 and 0x13 both mean EPF_R5G6B5,
    // yet only 0x13 makes an image. 0x8000 is the alpha flag, which turns 0x18 from the RGB form
    // of PVRTC into the RGBA form.
    const Case cases[] = {
        {0x00, EPF_A4R4G4B4, false},
        {0x01, EPF_A1R5G5B5, true},
        {0x02, EPF_R5G6B5, false},
        {0x13, EPF_R5G6B5, true},
        {0x15, EPF_R8G8B8, true},
        {0x1A, EPF_B8G8R8A8, false},
        {0x16, EPF_L8, true},
        {0x17, EPF_L8A8, true},
        {0x18, EPF_COMPRESSED_RGB_PVRTC_2BPP, true},
        {0x18 | 0x8000, EPF_COMPRESSED_RGBA_PVRTC_2BPP, true},
        {0x0D | 0x8000, EPF_COMPRESSED_RGBA_PVRTC_4BPP, false},
        {0x10, EPF_R4G4B4A4, true},
        {0x11, EPF_R5G5B5A1, true},
        {0x20 | 0x8000, EPF_COMPRESSED_RGBA_S3TC_DXT1, false},
        {0x22, EPF_COMPRESSED_RGBA_S3TC_DXT3, false},
        {0x24, EPF_COMPRESSED_RGBA_S3TC_DXT5, false},
        {0x2A, EPF_A2B10G10R10, false},
        {0x39, EPF_A8, false},
        {0x3B, EPF_L16, false},
        {0x50, EPF_RGBA32F, false},
        {0x53, EPF_RGB32F, false},
        {0x56, EPF_RGBA16F, false},
    };
    Loader loader;
    for (const Case& c : cases)
    {
        PvrSpec plan;
        plan.width = 8;
        plan.height = 8;
        plan.flags = c.flags;
        // One level of exactly the size the format needs, for example 8 × 8 × 2 = 128 bytes for
        // EPF_R5G6B5.
        plan.data = counting(pixel_format::computeSizeInBytes(c.format, 8, 8));
        const Bytes bytes = tarn::test::writePvr(plan);
        const TextureLoad load = loadTexture(bytes);
        ASSERT_TRUE(load.header) << c.flags;
        EXPECT_EQ(load.desc.PixelFormat, c.format) << c.flags;
        EXPECT_TRUE(load.data) << c.flags;
        EXPECT_EQ(cpuBytes(*load.texture, 0, plan.data.size()), plan.data) << c.flags;

        // Installed after the texture load, so the message looked for below can only come from
        // loadImage.
        tarn::test::ScopedGlobalLogger log;
        boost::intrusive_ptr<CImage> image = loader->loadImage(fileOver(bytes).get());
        EXPECT_EQ(bool(image), c.image) << c.flags;
        if (image)
        {
            EXPECT_EQ(image->getPixelFormat(), c.format) << c.flags;
        }
        else
        {
            EXPECT_TRUE(log.logger().contains("PVR loader: unsupported format")) << c.flags;
        }
    }

    tarn::test::ScopedGlobalLogger log;
    PvrSpec unknown;
    unknown.flags = 0x77;
    unknown.data = counting(4);
    EXPECT_FALSE(loadTexture(tarn::test::writePvr(unknown)).header);
    EXPECT_TRUE(log.logger().contains("loading tex.pvr: pixel format "));
}

TEST(ImageLoaderPVR, OnlyCompressedFilesMayBeTwiddled)
{
    PvrSpec plan;
    plan.width = 8;
    plan.height = 8;
    // 0x200 is the twiddled flag, here on the uncompressed type 0x13.
    plan.flags = 0x13 | 0x200;
    plan.data = counting(128);
    tarn::test::ScopedGlobalLogger log;
    EXPECT_FALSE(loadTexture(tarn::test::writePvr(plan)).header);
    EXPECT_TRUE(log.logger().contains("loading tex.pvr: twiddled format not supported"));

    // 0x19 is a compressed type, so the same flag is accepted. At 4 bits a pixel, 8 × 8 pixels
    // take 32 bytes.
    plan.flags = 0x19 | 0x200;
    plan.data = counting(32);
    EXPECT_TRUE(loadTexture(tarn::test::writePvr(plan)).data);
}

TEST(ImageLoaderPVR, BadHeadersAreRefused)
{
    // A plan that loads; each case below copies it and spoils one aspect, so the refusal can be
    // put down to that change.
    const PvrSpec good = rgbaWithChain(4);
    struct Case
    {
        const char* what;
        PvrSpec plan;
    };
    std::vector<Case> cases;
    cases.push_back({"magic", good});
    cases.back().plan.magic[3] = '?';
    cases.push_back({"header size", good});
    cases.back().plan.headerSize = 44;
    cases.push_back({"zero width", good});
    cases.back().plan.width = 0;
    cases.push_back({"volume of no slices", good});
    // 0x4000 marks a volume, whose slices are counted by surfaceCount. Assigning the flags anew
    // also drops the mipmap flag.
    cases.back().plan.flags = 0x12 | 0x4000;
    cases.back().plan.surfaceCount = 0;
    cases.push_back({"a huge picture in a small file", good});
    // 2^31 × 2^31 pixels of 4 bytes make 2^64 bytes, which wraps to 0 in 64-bit arithmetic. The
    // count of 31 is a complete chain for this size, so a wrong count can't be the reason for the
    // refusal.
    cases.back().plan.width = 0x80000000u;
    cases.back().plan.height = 0x80000000u;
    cases.back().plan.mipMapCount = 31;
    Loader loader;
    for (const Case& c : cases)
    {
        tarn::test::ScopedGlobalLogger log;
        const Bytes bytes = tarn::test::writePvr(c.plan);
        EXPECT_FALSE(loadTexture(bytes).header) << c.what;
        EXPECT_FALSE(loader->loadImage(fileOver(bytes).get())) << c.what;
    }
    const Bytes whole = tarn::test::writePvr(good);
    // Forty bytes are less than even the shorter, 52-byte header.
    const Bytes header(whole.begin(), whole.begin() + 40);
    EXPECT_FALSE(loader->isALoadableFileFormat(fileOver(header).get()));
    EXPECT_FALSE(loadTexture(header).header);
    EXPECT_FALSE(loader->loadImage(fileOver(header).get()));

    // The header is fine, the data ends early: the texture load fails with a read error.
    STextureDesc desc;
    // Takes the description from the undamaged file, because the shortened one would already fail
    // the header's size check and loadTextureData would not be reached.
    ASSERT_TRUE(loader->loadTextureHeader(fileOver(whole).get(), desc));
    boost::intrusive_ptr<FakeTexture> texture = new FakeTexture("t", desc);
    const Bytes cut(whole.begin(), whole.end() - 5);
    tarn::test::ScopedGlobalLogger log;
    EXPECT_FALSE(loader->loadTextureData(fileOver(cut).get(), texture, desc));
    EXPECT_TRUE(log.logger().contains("loading tex.pvr: read error"));
}

TEST(ImageLoaderPVR, RecognisesFilesByName)
{
    // Unlike the PNG loader, this one minds the case of the extension: "a.pvr" is accepted and
    // "a.PVR" is not.
    Loader loader;
    EXPECT_TRUE(loader->hasTextureLoadInterface());
    EXPECT_TRUE(loader->isALoadableFileExtension("a.pvr"));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.btex"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.PVR"));
    EXPECT_FALSE(loader->isALoadableFileExtension(nullptr));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
}
