/*
 * Drives IImageLoader::loadData, which moves pixel data from a file into a texture, converting,
 * swapping or skipping parts of it on the way. The descriptor passed in describes the pixels in
 * the file, DataInfo tells how they are laid out, and the texture has a descriptor of its own that
 * may differ. FakeTexture is checked through its CPU copy, while LevelMappedTexture is filled one
 * face and level at a time. Counts of reads, seeks and maps reveal which strategy was taken. Short
 * tests of texture pitches, loader defaults and the JPEG writer follow at the end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CImageWriterJPG.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/pixelFormat.h"
#include "tests/engine/video/VideoDoubles.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;
using tarn::test::FakeTexture;

namespace {

typedef std::vector<std::uint8_t> Bytes;

// A file over a byte vector that counts its reads and seeks.
class CountingReadFile : public io::IReadFile
{
public:
    explicit CountingReadFile(Bytes bytes) : Data(std::move(bytes)) {}

    int read(void* buffer, unsigned int size) override
    {
        ++Reads;
        ReadSizes.push_back(size);
        // A read near the end returns fewer bytes than asked for, which is how the tests provoke a
        // read error: 84 bytes asked from a file of 50 give 50.
        const std::size_t left = Pos < Data.size() ? Data.size() - Pos : 0;
        const std::size_t n = size < left ? size : left;
        if (n)
            std::memcpy(buffer, Data.data() + Pos, n);
        Pos += n;
        return static_cast<int>(n);
    }
    bool readAsync(void*, unsigned int, ReadAsyncCallback, void*) override { return false; }
    bool readAsync(void*, unsigned int, long, ReadAsyncCallback, void*) override { return false; }
    bool seek(long position, bool relative) override
    {
        // Counts every attempt, including one that fails. A failed seek leaves the position as it
        // was, and the position just past the last byte is allowed.
        ++Seeks;
        const long target = relative ? long(Pos) + position : position;
        if (target < 0 || target > long(Data.size()))
            return false;
        Pos = std::size_t(target);
        return true;
    }
    io::IReadFile* clone() override { return nullptr; }
    long getSize() override { return long(Data.size()); }
    long getPos() override { return long(Pos); }
    // This name turns up in the log messages the tests compare, such as "loading tex.dds: read
    // error".
    const char* getFileName() override { return "tex.dds"; }
    const char* getFullPath() override { return "tex.dds"; }

    Bytes Data;
    std::size_t Pos = 0;
    int Reads = 0;
    int Seeks = 0;
    std::vector<unsigned> ReadSizes;
};

// What a loader would tell of its file's data.
class DataInfo : public IImageLoader::IDataInfo
{
public:
    unsigned getFileDataSize() const override { return Size; }
    // A level without an entry reports 0, meaning that its rows are packed without padding.
    unsigned getFilePitch(unsigned char level) const override { return level < Pitches.size() ? Pitches[level] : 0u; }
    bool isLittleEndian() const override { return LittleEndian; }
    bool needsFlip() const override { return Flip; }

    unsigned Size = 0;
    std::vector<unsigned> Pitches;
    bool LittleEndian = true;
    bool Flip = false;
};

// A bound texture that the driver maps one level of one face at a time; each level has its own
// storage, and every map is recorded.
class LevelMappedTexture : public ITexture
{
public:
    explicit LevelMappedTexture(const STextureDesc& desc) : ITexture("mapped", nullptr, desc)
    {
        // Marked as bound from the start, so that maps go through the driver functions below.
        StateFlags |= ESF_BOUND;
        for (unsigned face = 0; face < getFaceCount(); ++face)
            for (unsigned level = 0; level < getLevelCount(); ++level)
                Storage.push_back(Bytes(getLevelSize(level), 0));
    }

    Bytes& level(unsigned face, unsigned lvl) { return Storage[face * getLevelCount() + lvl]; }

    struct Map
    {
        unsigned access, face, level;
    };
    std::vector<Map> Maps;
    // Mutable because unmapImpl is const.
    mutable int Unmaps = 0;
    bool MapFails = false;
    // Maps fail from this one on (0 = the first).
    std::size_t FailFromMap = SIZE_MAX;

protected:
    bool bindImpl(bool) override { return true; }
    void unbindImpl() override {}
    void unloadImpl() override {}
    bool loadImpl() override { return false; }
    void* mapImpl(std::uint8_t access, E_TEXTURE_CUBE_MAP_FACE face, std::uint8_t lvl) override
    {
        // Recorded before the failure check, so failed maps are counted too. With FailFromMap at
        // 1, the first map sees a count of 1 and succeeds, and the second sees 2 and fails.
        Maps.push_back({access, unsigned(face), unsigned(lvl)});
        if (MapFails || Maps.size() > FailFromMap)
            return nullptr;
        // The base class keeps the map in packed form: the access goes into the bits from 5 up
        // beside a 1 in the lowest bit, so write access 2 gives 0x41. The position has the face in
        // its low three bits and the level above them: face 5, level 2 gives 5 + 16 = 21. None of
        // this is set when the map fails, so the texture then stays unmapped.
        MapState = static_cast<std::uint8_t>((access << 5) | 1u);
        MapPosition = static_cast<std::uint8_t>(face | (lvl << 3));
        StateFlags |= ESF_DRIVER_MAPPED;
        Current = level(face, lvl).data();
        return Current;
    }
    void unmapImpl() const override { ++Unmaps; }
    void* getMappedPtr() const override { return Current; }
    void generateMipmapsImpl() override {}

private:
    std::vector<Bytes> Storage;
    std::uint8_t* Current = nullptr;
};

STextureDesc description(E_PIXEL_FORMAT format, unsigned w, unsigned h, bool mipmaps, E_TEXTURE_TYPE type = ETT_2D)
{
    STextureDesc d;
    d.Type = type;
    d.PixelFormat = format;
    d.Width = w;
    d.Height = h;
    d.HasMipmaps = mipmaps;
    return d;
}

// n bytes counting up from `first`.
Bytes counting(std::size_t n, unsigned first = 1)
{
    // The value of a byte tells its offset, so the slice expected from offset n of a file is
    // counting(size, 1 + n). Values wrap at 256.
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

Bytes cpuBytes(const ITexture& t, std::size_t from, std::size_t count)
{
    // `from` is a byte offset into the CPU copy, which must exist.
    const std::uint8_t* p = static_cast<const std::uint8_t*>(t.getData()) + from;
    return Bytes(p, p + count);
}

} // namespace

// ---- strategies ----

TEST(TextureDataLoading, AFileOfTheCopysSizeIsReadInOnePiece)
{
    // 4 × 4 R8G8B8A8 with mipmaps: 64 + 16 + 4 bytes.
    const STextureDesc desc = description(EPF_R8G8B8A8, 4, 4, true);
    boost::intrusive_ptr<FakeTexture> texture = new FakeTexture("t", desc);
    ASSERT_EQ(texture->getSizeInBytes(), 84u);
    // The test owns the file's single reference; loadData leaves it in place, and drop() at the
    // end frees the file.
    CountingReadFile* file = new CountingReadFile(counting(84));
    DataInfo info;
    info.Size = 84;

    EXPECT_TRUE(IImageLoader::loadData(file, info, desc, texture));
    // The file data and the copy are both 84 bytes with the same format, so no per-level work is
    // needed.
    EXPECT_EQ(file->Reads, 1);
    EXPECT_EQ(cpuBytes(*texture, 0, 84), counting(84));
    EXPECT_FALSE(texture->isMapped());
    EXPECT_TRUE(texture->getDirtyMask() & ITexture::EDF_DATA);
    for (unsigned level = 0; level < 3; ++level)
        EXPECT_TRUE(texture->isLevelDirty(0, level)) << level;

    // A cube map whose file data is the copy's padded size loads with one read too.
    const STextureDesc cubeDesc = description(EPF_R8G8B8A8, 4, 4, false, ETT_CUBE_MAP);
    boost::intrusive_ptr<FakeTexture> cube = new FakeTexture("c", cubeDesc);
    // Each face starts at a multiple of 128 although it holds only 4 × 4 × 4 = 64 bytes. The last
    // face has no padding after it, hence 5 × 128 + 64 = 704.
    ASSERT_EQ(cube->getSizeInBytes(), 64u + 5 * 128u);
    CountingReadFile* cubeFile = new CountingReadFile(counting(704));
    info.Size = 704;
    EXPECT_TRUE(IImageLoader::loadData(cubeFile, info, cubeDesc, cube));
    EXPECT_EQ(cubeFile->Reads, 1);
    file->drop();
    cubeFile->drop();
}

TEST(TextureDataLoading, CubeFacesBackToBackGoToAlignedSlots)
{
    const STextureDesc desc = description(EPF_R8G8B8A8, 4, 4, false, ETT_CUBE_MAP);
    boost::intrusive_ptr<FakeTexture> cube = new FakeTexture("c", desc);
    CountingReadFile* file = new CountingReadFile(counting(6 * 64));
    DataInfo info;
    // 384 bytes do not match the copy's 704, so the faces must be read one by one: face 2 comes
    // from file offset 128 and goes to offset 256 in the copy.
    info.Size = 6 * 64;

    EXPECT_TRUE(IImageLoader::loadData(file, info, desc, cube));
    EXPECT_EQ(file->Reads, 6);
    for (unsigned face = 0; face < 6; ++face)
        EXPECT_EQ(cpuBytes(*cube, face * 128, 64), counting(64, 1 + face * 64)) << face;
    file->drop();
}

TEST(TextureDataLoading, ATextureMappedOneLevelAtATimeIsFilledLevelByLevel)
{
    const STextureDesc desc = description(EPF_R8G8B8A8, 4, 4, true, ETT_CUBE_MAP);
    boost::intrusive_ptr<LevelMappedTexture> texture = new LevelMappedTexture(desc);
    CountingReadFile* file = new CountingReadFile(counting(6 * 84));
    DataInfo info;
    info.Size = 6 * 84;

    EXPECT_TRUE(IImageLoader::loadData(file, info, desc, texture));
    // Six faces of three levels. Levels run fastest, so map 7 is face 2, level 1, the same order
    // in which the file stores them.
    ASSERT_EQ(texture->Maps.size(), 18u);
    for (unsigned i = 0; i < 18; ++i)
    {
        EXPECT_EQ(texture->Maps[i].face, i / 3) << i;
        EXPECT_EQ(texture->Maps[i].level, i % 3) << i;
        // Write access, through the driver.
        EXPECT_EQ(texture->Maps[i].access, 2u) << i;
    }
    EXPECT_EQ(texture->Unmaps, 18);
    const unsigned sizes[] = {64, 16, 4};
    // Where each level starts within the 84 bytes of a face: after 64 bytes, then after another
    // 16.
    const unsigned offsets[] = {0, 64, 80};
    for (unsigned face = 0; face < 6; ++face)
        for (unsigned level = 0; level < 3; ++level)
            EXPECT_EQ(texture->level(face, level), counting(sizes[level], 1 + face * 84 + offsets[level]))
                << face << "/" << level;
    EXPECT_FALSE(texture->isMapped());
    file->drop();
}

TEST(TextureDataLoading, MipmapsTheTextureDoesNotWantAreSkipped)
{
    tarn::test::ScopedGlobalLogger log;
    // The file has three levels per face; the texture was made without mipmaps.
    const STextureDesc fileDesc = description(EPF_R8G8B8A8, 4, 4, true, ETT_CUBE_MAP);
    boost::intrusive_ptr<FakeTexture> cube = new FakeTexture("c", description(EPF_R8G8B8A8, 4, 4, false, ETT_CUBE_MAP));
    CountingReadFile* file = new CountingReadFile(counting(6 * 84));
    DataInfo info;
    info.Size = 6 * 84;

    EXPECT_TRUE(IImageLoader::loadData(file, info, fileDesc, cube));
    // Only a warning: the surplus is dropped and the load still succeeds.
    EXPECT_TRUE(log.logger().contains("loading tex.dds: superfluous texture data (texture file has mipmaps but texture "
                                      "requests none)"));
    EXPECT_EQ(log.logger().Lines[0].level, ELL_WARNING);
    for (unsigned face = 0; face < 6; ++face)
        EXPECT_EQ(cpuBytes(*cube, face * 128, 64), counting(64, 1 + face * 84)) << face;
    // After each face the 16 + 4 = 20 bytes of its smaller levels are passed over, except after
    // the last, where nothing more is to be read.
    EXPECT_EQ(file->Seeks, 5);
    file->drop();
}

TEST(TextureDataLoading, SkippedMipmapsAlsoLeaveAConversionBuffer)
{
    tarn::test::ScopedGlobalLogger log;
    // A file of R8G8B8A8 with levels into a cube map of L8 without them: every face's level 0
    // converted from its own place in the buffer.
    Bytes data;
    for (unsigned face = 0; face < 6; ++face)
        for (unsigned i = 0; i < 84 / 4; ++i)
        {
            // Of the 21 pixels per face, the first 16 are level 0. The smaller levels are 100
            // brighter, so a wrong offset shows at once. Red, green and blue are equal, which
            // makes the luminance equal to that same value.
            const std::uint8_t v = static_cast<std::uint8_t>(10 * face + (i < 16 ? 0 : 100));
            data.insert(data.end(), {v, v, v, 255});
        }
    const STextureDesc fileDesc = description(EPF_R8G8B8A8, 4, 4, true, ETT_CUBE_MAP);
    boost::intrusive_ptr<FakeTexture> cube = new FakeTexture("c", description(EPF_L8, 4, 4, false, ETT_CUBE_MAP));
    CountingReadFile* file = new CountingReadFile(data);
    DataInfo info;
    info.Size = static_cast<unsigned>(data.size());

    EXPECT_TRUE(IImageLoader::loadData(file, info, fileDesc, cube));
    for (unsigned face = 0; face < 6; ++face)
    {
        const Bytes level0 = cpuBytes(*cube, face * 128, 16);
        for (std::uint8_t v : level0)
            EXPECT_NEAR(v, 10 * face, 1) << face;
    }
    file->drop();
}

TEST(TextureDataLoading, ACopyOfLevelZeroOnlyTakesEachFacesFirstLevel)
{
    // A cube map with mipmaps whose CPU copy holds level 0 of each face only (faces 64 bytes
    // apart); the file holds every level of every face. Each face's level 0 comes from its own
    // place in the file, the other levels are passed over.
    const STextureDesc desc = description(EPF_R8G8B8A8, 4, 4, true, ETT_CUBE_MAP);
    boost::intrusive_ptr<FakeTexture> cube = new FakeTexture("c", desc);
    // The file and the texture agree in format and level count, but this copy has room for level 0
    // only, so a straight read of the file data would put smaller levels where the next face
    // belongs.
    cube->setData(new std::uint8_t[704], true, true);
    ASSERT_TRUE(cube->hasOnlyClientLevel0());
    CountingReadFile* file = new CountingReadFile(counting(6 * 84));
    DataInfo info;
    info.Size = 6 * 84;

    EXPECT_TRUE(IImageLoader::loadData(file, info, desc, cube));
    for (unsigned face = 0; face < 6; ++face)
        EXPECT_EQ(cpuBytes(*cube, face * 64, 64), counting(64, 1 + face * 84)) << face;
    file->drop();

    // The same through a conversion buffer: R8G8B8A8 in the file, A8 in the texture.
    STextureDesc alphaDesc = desc;
    alphaDesc.PixelFormat = EPF_A8;
    boost::intrusive_ptr<FakeTexture> alpha = new FakeTexture("a", alphaDesc);
    // An A8 face takes 16 bytes, and the level 0 faces follow one another every 16 bytes.
    alpha->setData(new std::uint8_t[16 + 5 * 128], true, true);
    CountingReadFile* file2 = new CountingReadFile(counting(6 * 84));
    EXPECT_TRUE(IImageLoader::loadData(file2, info, desc, alpha));
    for (unsigned face = 0; face < 6; ++face)
        EXPECT_EQ(cpuBytes(*alpha, face * 16, 1)[0], static_cast<std::uint8_t>(1 + face * 84 + 3)) << face;
    file2->drop();
}

// ---- byte order, conversion ----

TEST(TextureDataLoading, BigEndianSixteenBitDataIsSwappedAfterEachRead)
{
    const STextureDesc desc = description(EPF_R5G6B5, 2, 2, false);
    boost::intrusive_ptr<LevelMappedTexture> texture = new LevelMappedTexture(desc);
    // Four pixels with the high byte first. The first is 0xF800, which has to end up as 00 F8 in
    // the texture.
    CountingReadFile* file = new CountingReadFile({0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x12, 0x34});
    DataInfo info;
    info.Size = 8;
    info.LittleEndian = false;

    EXPECT_TRUE(IImageLoader::loadData(file, info, desc, texture));
    // Mapped for reading and writing.
    ASSERT_EQ(texture->Maps.size(), 1u);
    // The bytes are swapped where they were read to, in the mapped memory, so write access alone
    // would not do.
    EXPECT_EQ(texture->Maps[0].access, 3u);
    EXPECT_EQ(texture->level(0, 0), (Bytes{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x34, 0x12}));
    file->drop();

    // A compressed format is never swapped, and is mapped for writing only.
    const STextureDesc pvrDesc = description(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 4, 4, false);
    boost::intrusive_ptr<LevelMappedTexture> pvr = new LevelMappedTexture(pvrDesc);
    CountingReadFile* pvrFile = new CountingReadFile(counting(32));
    // The data still claims to be big-endian here, so only the format keeps it from being swapped.
    // A 4 × 4 image takes 32 bytes because this format stores at least 8 × 8 pixels at 4 bits
    // each.
    info.Size = 32;
    EXPECT_TRUE(IImageLoader::loadData(pvrFile, info, pvrDesc, pvr));
    EXPECT_EQ(pvr->Maps[0].access, 2u);
    EXPECT_EQ(pvr->level(0, 0), counting(32));
    pvrFile->drop();
}

TEST(TextureDataLoading, WiderFilePixelsAreConvertedPerLevel)
{
    // R8G8B8A8 in the file, R5G6B5 in the texture, three levels: a buffer of the file data.
    const STextureDesc fileDesc = description(EPF_R8G8B8A8, 4, 4, true);
    boost::intrusive_ptr<FakeTexture> texture = new FakeTexture("t", description(EPF_R5G6B5, 4, 4, true));
    Bytes data;
    // One pure colour per level, so a pixel taken from the wrong level is easy to tell.
    const std::uint8_t colours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    const unsigned pixels[3] = {16, 4, 1};
    for (unsigned level = 0; level < 3; ++level)
        for (unsigned i = 0; i < pixels[level]; ++i)
            data.insert(data.end(), colours[level], colours[level] + 4);
    CountingReadFile* file = new CountingReadFile(data);
    DataInfo info;
    info.Size = static_cast<unsigned>(data.size());

    EXPECT_TRUE(IImageLoader::loadData(file, info, fileDesc, texture));
    // The whole file goes into the buffer with one read, and the levels are converted from there.
    EXPECT_EQ(file->Reads, 1);
    // Level 0 takes 16 × 2 = 32 bytes, level 1 starts at 32 and level 2 at 40. Red is 0xF800,
    // green 0x07E0 and blue 0x001F, each with its low byte first. Offset 30 is the last pixel of
    // level 0.
    EXPECT_EQ(cpuBytes(*texture, 0, 2), (Bytes{0x00, 0xF8}));
    EXPECT_EQ(cpuBytes(*texture, 30, 2), (Bytes{0x00, 0xF8}));
    EXPECT_EQ(cpuBytes(*texture, 32, 8), (Bytes{0xE0, 0x07, 0xE0, 0x07, 0xE0, 0x07, 0xE0, 0x07}));
    EXPECT_EQ(cpuBytes(*texture, 40, 2), (Bytes{0x1F, 0x00}));
    file->drop();
}

TEST(TextureDataLoading, FilePitchesAndFlippedRows)
{
    // Rows of 2 L8 pixels padded to 4 bytes in the file, stored bottom-up; the texture is
    // R8G8B8A8.
    const STextureDesc fileDesc = description(EPF_L8, 2, 3, false);
    boost::intrusive_ptr<FakeTexture> texture = new FakeTexture("t", description(EPF_R8G8B8A8, 2, 3, false));
    // Three rows of two pixels with two padding bytes each. The padding must not show up in the
    // texture.
    CountingReadFile* file = new CountingReadFile({1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0});
    DataInfo info;
    info.Size = 12;
    info.Pitches = {4};
    info.Flip = true;

    EXPECT_TRUE(IImageLoader::loadData(file, info, fileDesc, texture));
    // The first texture row comes from the last file row, 5 and 6. Each luminance value fills red,
    // green and blue, and alpha becomes 255. Offset 16 is the third row, taken from the first in
    // the file.
    EXPECT_EQ(cpuBytes(*texture, 0, 8), (Bytes{5, 5, 5, 255, 6, 6, 6, 255}));
    EXPECT_EQ(cpuBytes(*texture, 16, 8), (Bytes{1, 1, 1, 255, 2, 2, 2, 255}));
    file->drop();
}

TEST(TextureDataLoading, SameSizedPixelsAreConvertedInPlace)
{
    const STextureDesc fileDesc = description(EPF_B8G8R8A8, 2, 1, false);
    boost::intrusive_ptr<FakeTexture> texture = new FakeTexture("t", description(EPF_R8G8B8A8, 2, 1, false));
    CountingReadFile* file = new CountingReadFile({1, 2, 3, 4, 5, 6, 7, 8});
    DataInfo info;
    info.Size = 8;

    EXPECT_TRUE(IImageLoader::loadData(file, info, fileDesc, texture));
    // Red and blue change places while green and alpha stay: 1 2 3 4 becomes 3 2 1 4.
    EXPECT_EQ(cpuBytes(*texture, 0, 8), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
    file->drop();
}

// ---- failures ----

TEST(TextureDataLoading, AShortFileIsAReadError)
{
    tarn::test::ScopedGlobalLogger log;
    const STextureDesc desc = description(EPF_R8G8B8A8, 4, 4, true);
    boost::intrusive_ptr<FakeTexture> texture = new FakeTexture("t", desc);
    CountingReadFile* file = new CountingReadFile(counting(50));
    DataInfo info;
    // The stated size matches the copy, so the loader tries one read of 84 bytes and gets 50.
    info.Size = 84;

    EXPECT_FALSE(IImageLoader::loadData(file, info, desc, texture));
    EXPECT_TRUE(log.logger().contains("loading tex.dds: read error"));
    EXPECT_EQ(log.logger().Lines.back().level, ELL_ERROR);
    // The error path must unmap the texture as well.
    EXPECT_FALSE(texture->isMapped());
    file->drop();
}

TEST(TextureDataLoading, FileDataMustHoldEveryLevelBeforeAnyIsConverted)
{
    tarn::test::ScopedGlobalLogger log;
    // The header describes three levels of R8G8B8A8 (84 bytes) but the data holds only 64: the
    // conversion would read past it.
    const STextureDesc fileDesc = description(EPF_R8G8B8A8, 4, 4, true);
    boost::intrusive_ptr<FakeTexture> texture = new FakeTexture("t", description(EPF_R5G6B5, 4, 4, true));
    CountingReadFile* file = new CountingReadFile(Bytes(64, 0xFF));
    DataInfo info;
    // Level 0 alone would fit exactly. The check has to add up all levels, 64 + 16 + 4 = 84,
    // before it starts.
    info.Size = 64;

    EXPECT_FALSE(IImageLoader::loadData(file, info, fileDesc, texture));
    EXPECT_TRUE(log.logger().contains("loading tex.dds: read error"));
    // Nothing was read or converted.
    EXPECT_EQ(file->Reads, 0);
    // A refused load may leave the texture without a CPU copy. If there is one, its 32 + 8 + 2 =
    // 42 bytes must still be zero.
    if (texture->getData())
    {
        EXPECT_EQ(cpuBytes(*texture, 0, 42), Bytes(42, 0));
    }

    // A file pitch too wide for the data it comes with.
    boost::intrusive_ptr<FakeTexture> t2 = new FakeTexture("t", description(EPF_R8G8B8A8, 2, 2, false));
    CountingReadFile* f2 = new CountingReadFile(Bytes(16, 1));
    DataInfo wide;
    wide.Size = 16;
    // The second row would start at byte 100 of only 16.
    wide.Pitches = {100};
    EXPECT_FALSE(IImageLoader::loadData(f2, wide, description(EPF_L8, 2, 2, false), t2));
    file->drop();
    f2->drop();
}

TEST(TextureDataLoading, AFailedMapEndsLoading)
{
    tarn::test::ScopedGlobalLogger log;
    const STextureDesc desc = description(EPF_R8G8B8A8, 2, 2, false);
    boost::intrusive_ptr<LevelMappedTexture> texture = new LevelMappedTexture(desc);
    texture->MapFails = true;
    CountingReadFile* file = new CountingReadFile(counting(16));
    DataInfo info;
    info.Size = 16;

    EXPECT_FALSE(IImageLoader::loadData(file, info, desc, texture));
    EXPECT_TRUE(log.logger().contains("loading tex.dds: map failed"));
    // The texture is mapped before the file is touched, so a failure costs no read.
    EXPECT_EQ(file->Reads, 0);
    file->drop();
}

// Only the first map of a load is reported when it fails; a later level that cannot be
// mapped ends the load without a message of its own.
TEST(TextureDataLoading, AFailedRemapEndsLoadingQuietly)
{
    tarn::test::ScopedGlobalLogger log;
    const STextureDesc desc = description(EPF_R8G8B8A8, 4, 4, true);
    boost::intrusive_ptr<LevelMappedTexture> texture = new LevelMappedTexture(desc);
    texture->FailFromMap = 1;
    CountingReadFile* file = new CountingReadFile(counting(84));
    DataInfo info;
    info.Size = 84;

    EXPECT_FALSE(IImageLoader::loadData(file, info, desc, texture));
    // The second entry is the map that failed. Level 0 had already been filled and keeps its data.
    EXPECT_EQ(texture->Maps.size(), 2u);
    EXPECT_EQ(texture->level(0, 0), counting(64));
    EXPECT_TRUE(log.logger().Lines.empty());
    EXPECT_FALSE(texture->isMapped());
    file->drop();
}

TEST(TextureDataLoading, AFailedConversionEndsLoadingQuietly)
{
    tarn::test::ScopedGlobalLogger log;
    // DXT data into an uncompressed texture cannot be converted.
    const STextureDesc fileDesc = description(EPF_COMPRESSED_RGBA_S3TC_DXT1, 4, 4, false);
    boost::intrusive_ptr<FakeTexture> texture = new FakeTexture("t", description(EPF_R8G8B8A8, 4, 4, false));
    CountingReadFile* file = new CountingReadFile(counting(8));
    DataInfo info;
    // One DXT1 block of 4 × 4 pixels is 8 bytes, so the size is right and the failure comes from
    // the conversion alone.
    info.Size = 8;
    EXPECT_FALSE(IImageLoader::loadData(file, info, fileDesc, texture));
    // Only the loader's own message is ruled out here; the log as a whole is not required to be
    // empty.
    EXPECT_FALSE(log.logger().contains("loading tex.dds"));
    EXPECT_FALSE(texture->isMapped());
    file->drop();
}

// ---- texture additions ----

TEST(TextureDataLoading, TexturesKnowTheirPitchesAndSourceImage)
{
    STextureDesc desc = description(EPF_R5G6B5, 10, 4, true);
    boost::intrusive_ptr<FakeTexture> linear = new FakeTexture("l", desc);
    // Ten pixels of 2 bytes make 20. Level 1 is 5 pixels wide, giving 10, and level 3 is 10 >> 3 =
    // 1 pixel, giving 2.
    EXPECT_EQ(linear->getPitch(0), 20u);
    EXPECT_EQ(linear->getPitch(1), 10u);
    EXPECT_EQ(linear->getPitch(3), 2u);
    desc.Layout = ETL_LINEAR_UNIFORM_PITCH;
    boost::intrusive_ptr<FakeTexture> uniform = new FakeTexture("u", desc);
    // With a uniform pitch every level uses the row length of level 0, although level 3 is one
    // pixel wide.
    EXPECT_EQ(uniform->getPitch(3), 20u);

    boost::intrusive_ptr<CImage> picture = new CImage(EPF_R5G6B5, core::dimension2d<int>(10, 4));
    EXPECT_EQ(linear->getSourceImage(), nullptr);
    linear->setSourceImage(picture);
    EXPECT_EQ(linear->getSourceImage(), picture);
    // The texture shares ownership of its source image and gives up its reference when it is
    // destroyed.
    EXPECT_EQ(picture->getReferenceCount(), 2);
    linear = nullptr;
    EXPECT_EQ(picture->getReferenceCount(), 1);
}

// ---- loader and writer defaults ----

namespace {

// Implements just what a loader has to provide, so the texture functions called below are the
// defaults of the base class.
class PlainLoader : public IImageLoader
{
public:
    bool isALoadableFileExtension(const char*) const override { return false; }
    bool isALoadableFileFormat(io::IReadFile*) const override { return false; }
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile*) const override { return nullptr; }
};

} // namespace

TEST(ImageLoader, LoadersWithoutTextureDataRefuseIt)
{
    PlainLoader* loader = new PlainLoader();
    EXPECT_EQ(loader->getReferenceCount(), 1);
    EXPECT_FALSE(loader->hasTextureLoadInterface());
    STextureDesc desc;
    EXPECT_FALSE(loader->loadTextureHeader(nullptr, desc));
    // The refused call leaves the descriptor at its default format.
    EXPECT_EQ(desc.PixelFormat, EPF_A8R8G8B8);
    EXPECT_FALSE(loader->loadTextureData(nullptr, nullptr, desc));
    loader->drop();
}

TEST(ImageWriterJPG, AcceptsJPEGNamesAndWritesNothing)
{
    IImageWriter* writer = createImageWriterJPG();
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->getReferenceCount(), 1);
    // The extension after the last dot decides, so the dot in "a.b/" does no harm and ".bak" is
    // refused. It must be all lower or all upper case, which excludes "Jpg", and a name without a
    // dot has no extension.
    const std::pair<const char*, bool> names[] = {
        {"shot.jpeg", true},     {"shot.jpg", true},  {"a.b/shot.JPG", true}, {"shot.JPEG", true},
        {"shot.jpg.bak", false}, {"shot.Jpg", false}, {"jpg", false},         {"shot.png", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(writer->isAWriteableFileExtension(n.first), n.second) << n.first;
    EXPECT_FALSE(writer->isAWriteableFileExtension(nullptr));

    io::CMemoryWriteFile* out = new io::CMemoryWriteFile();
    boost::intrusive_ptr<CImage> picture = new CImage(EPF_R8G8B8, core::dimension2d<int>(2, 2));
    // Accepting the name does not mean that an image is written: the call reports failure and
    // leaves the file empty.
    EXPECT_FALSE(writer->writeImage(out, picture, 0));
    EXPECT_EQ(out->getBufferSize(), 0u);
    out->drop();
    writer->drop();
}
