/*
 * Checks the texture base class through FakeTexture, a double whose public counters and buffers
 * show which calls reached the driver side. Two small helpers build a descriptor and a named
 * texture from it, and each test then drives one texture through the calls under study. The tests
 * cover the level layout in memory, nested maps, the choice between the CPU copy and driver
 * memory, ownership of data, binding, and sampling state with its attribute form. Much of the
 * checking rests on dirty bits, so several tests clear DirtyMask first and then compare the whole
 * mask, which also catches bits set by mistake.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/video/ITexture.h"
#include "tests/engine/video/VideoDoubles.h"

using namespace korin;
using namespace korin::video;
using tarn::test::FakeTexture;

namespace {

// Fills in just the fields these tests vary. Depth, layout, usage and the render target flag keep
// the values STextureDesc gives them, so a test that needs others sets them on the result before
// creating the texture.
STextureDesc description(std::uint32_t width, std::uint32_t height, bool mipmaps,
                         E_TEXTURE_TYPE type = ETT_2D, E_PIXEL_FORMAT format = EPF_A8R8G8B8)
{
    STextureDesc d;
    d.Type = type;
    d.PixelFormat = format;
    d.Width = width;
    d.Height = height;
    d.HasMipmaps = mipmaps;
    return d;
}

// The raw pointer converts to the returned intrusive_ptr, which then holds the one reference;
// ScopedWriteMap relies on that count being 1.
boost::intrusive_ptr<FakeTexture> texture(const STextureDesc& d) { return new FakeTexture("tex", d); }

} // namespace

TEST(Texture, LevelsOfAMipmappedTexture)
{
    boost::intrusive_ptr<FakeTexture> t = texture(description(256, 64, true));
    // The longer side sets the count: 256 halves eight times to reach 1, which gives nine levels
    // and a highest LOD of 8.
    EXPECT_EQ(t->getLevelCount(), 9);
    EXPECT_EQ(t->getMaxLOD(), 8.f);
    EXPECT_EQ(t->getMinFilter(), ETFT_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(t->getMagFilter(), ETFT_LINEAR);
    // Four bytes per pixel, with each side halved but kept at 1 or more: 256x64 is 65536 bytes,
    // 8x2 is 64, 4x1 is 16, 2x1 is 8 and 1x1 is 4.
    const std::uint64_t sizes[] = {65536, 16384, 4096, 1024, 256, 64, 16, 8, 4};
    // Running sum of the sizes so far. Levels are packed without gaps, so it is both the expected
    // offset of the next level and, after the loop, the total size.
    std::uint64_t offset = 0;
    for (unsigned level = 0; level < 9; ++level)
    {
        EXPECT_EQ(t->getLevelOffset(level), offset) << "level " << level;
        EXPECT_EQ(t->getLevelSize(level), sizes[level]) << "level " << level;
        offset += sizes[level];
    }
    EXPECT_EQ(t->getSizeInBytes(), offset);

    boost::intrusive_ptr<FakeTexture> single = texture(description(1, 1, true));
    EXPECT_EQ(single->getLevelCount(), 1);
    EXPECT_EQ(single->getMaxLOD(), 0.f);
    boost::intrusive_ptr<FakeTexture> plain = texture(description(256, 64, false));
    EXPECT_EQ(plain->getLevelCount(), 1);
    // With a single level the default filter has no mipmap part, unlike the mipmapped texture
    // above.
    EXPECT_EQ(plain->getMinFilter(), ETFT_LINEAR);
    EXPECT_EQ(plain->getSizeInBytes(), 65536u);
}

TEST(Texture, AFreshTexture)
{
    STextureDesc d = description(16, 8, false);
    d.Layout = ETL_LINEAR_UNIFORM_PITCH;
    d.Usage = EBU_STREAM;
    d.IsRenderTarget = true;
    boost::intrusive_ptr<FakeTexture> t = texture(d);
    EXPECT_STREQ(t->getName(), "tex");
    EXPECT_EQ(t->getID(), 0xFFFF);
    EXPECT_EQ(t->getDriverType(), EDT_NULL_DRIVER);
    EXPECT_EQ(t->getType(), ETT_2D);
    EXPECT_EQ(t->getLayout(), ETL_LINEAR_UNIFORM_PITCH);
    EXPECT_EQ(t->getUsage(), EBU_STREAM);
    EXPECT_EQ(t->getPixelFormat(), EPF_A8R8G8B8);
    EXPECT_EQ(t->getDepth(), 1u);
    // Equality, not a bit test: a new texture is neither bound nor mapped and owns no data yet, so
    // the render target flag stands alone.
    EXPECT_EQ(t->getStateFlags(), ITexture::ESF_RENDER_TARGET);
    EXPECT_EQ(t->getDirtyMask(), 0x1FFD);
    EXPECT_TRUE(t->isLevelDirty(0, 0));
    EXPECT_EQ(t->getAnisotropy(), 1.f);
    EXPECT_EQ(t->getWrapS(), ETC_REPEAT);
    EXPECT_EQ(t->getCompareMode(), ECF_NEVER);
    EXPECT_EQ(t->getData(), nullptr);
}

TEST(Texture, CubeMapsKeepADirtyBitPerLevelAndFace)
{
    boost::intrusive_ptr<FakeTexture> cube = texture(description(32, 32, true, ETT_CUBE_MAP));
    // An assertion that stops the test, because the loops and offsets below are worked out for six
    // levels, 32 down to 1.
    ASSERT_EQ(cube->getLevelCount(), 6);
    EXPECT_EQ(cube->getFaceCount(), 6u);
    for (unsigned face = 0; face < 6; ++face)
        for (unsigned level = 0; level < 6; ++level)
            EXPECT_TRUE(cube->isLevelDirty(face, level)) << face << "/" << level;
    // One face is 5460 bytes; five more faces start on 128-byte boundaries.
    EXPECT_EQ(cube->getSizeInBytes(), 5460u + 5u * 5504u);

    // The address of face 0, level 0 serves as the base for the offset check below. It stays
    // usable after unmap() because the CPU copy remains in place.
    std::uint8_t* face0 = static_cast<std::uint8_t*>(cube->map(EBMA_WRITE_CPU, ETCMF_POSITIVE_X, 0));
    ASSERT_NE(face0, nullptr);
    cube->unmap();
    std::uint8_t* face3level1 = static_cast<std::uint8_t*>(cube->map(EBMA_WRITE_CPU, ETCMF_NEGATIVE_Y, 1));
    // Each face takes 5460 bytes rounded up to 5504, which is 43 times 128. Face 3 therefore
    // starts at 3 * 5504, and its level 1 follows the 4096 bytes of level 0.
    EXPECT_EQ(face3level1 - face0, 3 * 5504 + 4096);
    cube->unmap();
    // Face 6 and, below, level 6 are each one past the last valid index; both are refused with
    // null.
    EXPECT_EQ(cube->map(EBMA_WRITE_CPU, static_cast<E_TEXTURE_CUBE_MAP_FACE>(6), 0), nullptr);
    EXPECT_EQ(cube->map(EBMA_WRITE_CPU, ETCMF_POSITIVE_X, 6), nullptr);

    // A 2D texture has one face.
    EXPECT_EQ(texture(description(4, 4, false))->map(EBMA_WRITE, ETCMF_NEGATIVE_X, 0), nullptr);
}

TEST(Texture, MapsOfOneLevelNestAndOthersAreRefused)
{
    boost::intrusive_ptr<FakeTexture> t = texture(description(8, 8, true));
    void* level0 = t->map(EBMA_READ_WRITE, ETCMF_POSITIVE_X, 0);
    ASSERT_NE(level0, nullptr);
    ASSERT_NE(t->getData(), nullptr);
    // The map state packs the access above bit 5 and the nesting count below it: access 1, mapped
    // once.
    EXPECT_EQ(t->getMapState(), (1u << 5) | 1u);
    EXPECT_TRUE(t->getStateFlags() & ITexture::ESF_LEVEL0_MAPPED);

    // While level 0 is mapped, a request for level 2 fails and leaves the count alone, so the two
    // unmaps below are enough to close everything.
    EXPECT_EQ(t->map(EBMA_READ_WRITE, ETCMF_POSITIVE_X, 2), nullptr);
    // A nested map of the same level gets the same pointer even with a different access.
    EXPECT_EQ(t->map(EBMA_WRITE_CPU, ETCMF_POSITIVE_X, 0), level0);
    t->unmap();
    EXPECT_TRUE(t->isMapped());
    t->unmap();
    EXPECT_FALSE(t->isMapped());
    EXPECT_FALSE(t->getStateFlags() & ITexture::ESF_LEVEL0_MAPPED);
    // The texture was not bound, so these maps used the CPU copy and no unmap went to the driver.
    EXPECT_EQ(t->UnmapCalls, 0);

    // Another level once the first map is closed.
    std::uint8_t* level2 = static_cast<std::uint8_t*>(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 2));
    // Level 2 lies behind level 0 with 8 * 8 * 4 = 256 bytes and level 1 with 4 * 4 * 4 = 64
    // bytes.
    EXPECT_EQ(level2 - static_cast<std::uint8_t*>(level0), 256 + 64);
    // The level is stored above the three lowest bits, so level 2 of face 0 gives 16.
    EXPECT_EQ(t->getMapPosition(), 2 << 3);
    // Starts at 1 because the map that returned level2 already counts as the first.
    for (unsigned i = 1; i < ITexture::MaxMapNesting; ++i)
        ASSERT_EQ(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 2), level2);
    // The nesting count is full, so even the mapped level is refused. The refused call adds
    // nothing: MaxMapNesting unmaps bring the count back to zero.
    EXPECT_EQ(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 2), nullptr);
    for (unsigned i = 0; i < ITexture::MaxMapNesting; ++i)
        t->unmap();
    EXPECT_FALSE(t->isMapped());
}

TEST(Texture, CpuMapsMarkTheLevelWhateverTheAccess)
{
    boost::intrusive_ptr<FakeTexture> t = texture(description(8, 8, true));
    // An unbound texture without data gets a copy of its own, all of it new.
    ASSERT_NE(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 1), nullptr);
    t->unmap();
    EXPECT_TRUE(t->getStateFlags() & ITexture::ESF_OWNS_DATA);
    EXPECT_TRUE(t->isLevelDirty(0, 2));

    // Once uploaded, a map marks just the mapped level, whatever its access.
    t->setAllLevelsDirty(false);
    // The level bits and DirtyMask are cleared separately; both must be clean for the checks below
    // to show what the map alone marks.
    t->DirtyMask = 0;
    ASSERT_NE(t->map(EBMA_READ_WRITE_CPU, ETCMF_POSITIVE_X, 3), nullptr);
    t->unmap();
    EXPECT_EQ(t->getDirtyMask(), ITexture::EDF_DATA);
    EXPECT_TRUE(t->isLevelDirty(0, 3));
    EXPECT_FALSE(t->isLevelDirty(0, 2));
}

TEST(Texture, BoundTexturesMapThroughTheDriverUnlessTheCpuCopyIsAskedFor)
{
    boost::intrusive_ptr<FakeTexture> t = texture(description(4, 4, false));
    // Mapping before the bind gives the texture a CPU copy, which the CPU access further down
    // needs.
    ASSERT_TRUE(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    t->unmap();
    t->bind();
    ASSERT_TRUE(t->getStateFlags() & ITexture::ESF_BOUND);

    // Indexed by the requested access. The driver receives it with bit 1 set and bit 0 kept, so 0
    // becomes 2 and 1 becomes 3, while 2 and 3 pass unchanged.
    const unsigned driverAccess[] = {2, 3, 2, 3};
    for (unsigned access = 0; access < 4; ++access)
    {
        void* p = t->map(static_cast<E_BUFFER_MAP_ACCESS>(access), ETCMF_POSITIVE_X, 0);
        EXPECT_EQ(p, t->Gpu.data());
        EXPECT_EQ(t->MapAccesses.back(), driverAccess[access]);
        // The nested map reuses the pointer from the driver. Four rounds of two maps and two
        // unmaps thus reach the driver as four maps and four unmaps.
        EXPECT_EQ(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0), t->Gpu.data());
        t->unmap();
        t->unmap();
    }
    EXPECT_EQ(t->UnmapCalls, 4);

    EXPECT_EQ(t->map(EBMA_WRITE_CPU, ETCMF_POSITIVE_X, 0), t->getData());
    t->unmap();
    // Still four entries: the CPU map was served from the texture's own copy without asking the
    // driver.
    EXPECT_EQ(t->MapAccesses.size(), 4u);

    // Without a CPU copy even access 5 goes to the driver.
    t->setData(nullptr, true, false);
    EXPECT_EQ(t->map(EBMA_READ_WRITE_CPU, ETCMF_POSITIVE_X, 0), t->Gpu.data());
    // Access 5 arrives as 3, the same as access 1 does: the low bit is kept and bit 1 is set.
    EXPECT_EQ(t->MapAccesses.back(), 3u);
    t->unmap();
}

TEST(Texture, ScopedWriteMap)
{
    boost::intrusive_ptr<ITexture> t = texture(description(4, 4, false));
    {
        // The scoped map holds its own reference beside t, hence the count of 2, and maps with
        // access 4. Leaving the block both unmaps the texture and gives the reference back.
        SMapTextureWrite map(t);
        ASSERT_NE(map.Pointer, nullptr);
        EXPECT_EQ(t->getMapState(), (4u << 5) | 1u);
        EXPECT_EQ(t->getReferenceCount(), 2);
    }
    EXPECT_FALSE(t->isMapped());
    EXPECT_EQ(t->getReferenceCount(), 1);
}

TEST(Texture, SetDataTracksOwnershipAndLevels)
{
    boost::intrusive_ptr<FakeTexture> t = texture(description(8, 8, true));
    t->setData(nullptr, false, false);
    EXPECT_TRUE(t->getStateFlags() & ITexture::ESF_OWNS_DATA);

    // Only level 0: the other level bits are cleared, level 0 of each face is marked.
    std::vector<std::uint8_t> level0(256);
    t->setData(level0.data(), false, true);
    EXPECT_TRUE(t->hasOnlyClientLevel0());
    EXPECT_FALSE(t->getStateFlags() & ITexture::ESF_OWNS_DATA);
    EXPECT_TRUE(t->isLevelDirty(0, 0));
    EXPECT_FALSE(t->isLevelDirty(0, 1));
    EXPECT_EQ(t->getSizeInBytes(), 256u);
    // Any level maps to level 0 of the copy, and level 0 is what gets marked.
    EXPECT_EQ(t->map(EBMA_WRITE_CPU, ETCMF_POSITIVE_X, 2), level0.data());
    t->unmap();
    EXPECT_FALSE(t->isLevelDirty(0, 2));

    // A full copy marks every level; a single-level texture never holds "level 0 only".
    std::uint8_t* full = new std::uint8_t[340];
    t->setData(full, true, false);
    EXPECT_FALSE(t->hasOnlyClientLevel0());
    for (unsigned level = 0; level < 4; ++level)
        EXPECT_TRUE(t->isLevelDirty(0, level));
    boost::intrusive_ptr<FakeTexture> single = texture(description(8, 8, false));
    std::vector<std::uint8_t> data(256);
    single->setData(data.data(), false, true);
    EXPECT_FALSE(single->hasOnlyClientLevel0());
    // The vector is destroyed before the texture, as locals go in reverse order, so the texture
    // must let go of its pointer first.
    single->setData(nullptr, false, false);

    // Releasing the data of a bound texture clears its data bits.
    t->bind();
    // Both bits are set by hand so that the check below sees them being cleared rather than merely
    // absent.
    t->DirtyMask |= ITexture::EDF_DATA | ITexture::EDF_DRIVER;
    t->setData(nullptr, true, false);
    EXPECT_EQ(t->getDirtyMask() & (ITexture::EDF_DATA | ITexture::EDF_DRIVER), 0);
}

TEST(Texture, CopyTakesAPrivateCopy)
{
    boost::intrusive_ptr<FakeTexture> t = texture(description(4, 4, false));
    // There is nothing to copy yet. The last call in this test also returns false, since by then
    // the texture owns its data.
    EXPECT_FALSE(t->copy());
    std::vector<std::uint8_t> shared(64, 7);
    t->setData(shared.data(), false, false);
    ASSERT_TRUE(t->copy());
    EXPECT_NE(t->getData(), shared.data());
    EXPECT_TRUE(t->getStateFlags() & ITexture::ESF_OWNS_DATA);
    EXPECT_EQ(static_cast<std::uint8_t*>(t->getData())[63], 7);
    EXPECT_FALSE(t->copy());
}

TEST(Texture, BindAsksTheDriverOnlyWhenThereIsSomethingToUpload)
{
    boost::intrusive_ptr<FakeTexture> t = texture(description(4, 4, true));
    // The driver's bind succeeds; the answer is the driver's bind feature, which no driver
    // sets yet.
    EXPECT_FALSE(t->bind());
    EXPECT_EQ(t->BindCalls, 1);
    EXPECT_TRUE(t->bind());
    EXPECT_EQ(t->BindCalls, 1);

    // New data must go up again.
    t->setData(new std::uint8_t[t->getSizeInBytes()], true, false);
    t->bind();
    EXPECT_EQ(t->BindCalls, 2);

    boost::intrusive_ptr<FakeTexture> failing = texture(description(4, 4, false));
    failing->BindSucceeds = false;
    EXPECT_FALSE(failing->bind());
    EXPECT_FALSE(failing->bind());
    // A failed bind is not remembered as done: the second call asks the driver again.
    EXPECT_EQ(failing->BindCalls, 2);

    // Mipmaps need several levels and a driver that can generate them.
    EXPECT_FALSE(failing->generateMipmaps());
    EXPECT_FALSE(t->generateMipmaps());
    EXPECT_EQ(t->GenerateCalls, 0);
}

TEST(Texture, MinFiltersFollowTheLevels)
{
    boost::intrusive_ptr<FakeTexture> single = texture(description(4, 4, false));
    single->DirtyMask = 0;
    // On one level the mipmap part is dropped, leaving linear. That is already the current filter,
    // so no dirty bit is set.
    single->setMinFilter(ETFT_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(single->getMinFilter(), ETFT_LINEAR);
    EXPECT_EQ(single->getDirtyMask(), 0);
    single->setMinFilter(ETFT_NEAREST);
    EXPECT_EQ(single->getMinFilter(), ETFT_NEAREST);
    EXPECT_EQ(single->getDirtyMask(), ITexture::EDF_MIN_FILTER);
    single->setMinFilter(ETFT_LINEAR);
    EXPECT_EQ(single->getMinFilter(), ETFT_LINEAR);

    boost::intrusive_ptr<FakeTexture> mipmapped = texture(description(4, 4, true));
    mipmapped->setMinFilter(ETFT_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(mipmapped->getMinFilter(), ETFT_LINEAR_MIPMAP_LINEAR);
}

TEST(Texture, CopyParametersTakesTheSamplingStateButWrapRAndCompare)
{
    boost::intrusive_ptr<FakeTexture> from = texture(description(4, 4, true));
    from->setAnisotropy(4.f);
    from->setLODBias(-0.5f);
    from->setMinLOD(1.f);
    from->setMaxLOD(1.5f);
    from->setMinFilter(ETFT_NEAREST_MIPMAP_LINEAR);
    from->setMagFilter(ETFT_NEAREST);
    from->setWrapS(ETC_CLAMP_TO_EDGE);
    from->setWrapT(ETC_MIRROR);
    from->setWrapR(ETC_CLAMP);
    from->setCompareRToTexture(true);
    from->setCompareMode(ECF_GEQUAL);

    boost::intrusive_ptr<FakeTexture> to = texture(description(4, 4, false));
    // Clears the bits of a new texture, so the mask at the end lists just what the copy changed.
    // The min filter is missing there because it ends up linear, as it was.
    to->DirtyMask = 0;
    to->copyParametersFrom(*from);
    EXPECT_EQ(to->getAnisotropy(), 4.f);
    EXPECT_EQ(to->getLODBias(), -0.5f);
    EXPECT_EQ(to->getMinLOD(), 1.f);
    EXPECT_EQ(to->getMaxLOD(), 1.5f);
    // No mipmap filter on a texture with one level.
    EXPECT_EQ(to->getMinFilter(), ETFT_LINEAR);
    EXPECT_EQ(to->getMagFilter(), ETFT_NEAREST);
    EXPECT_EQ(to->getWrapS(), ETC_CLAMP_TO_EDGE);
    EXPECT_EQ(to->getWrapT(), ETC_MIRROR);
    EXPECT_EQ(to->getWrapR(), ETC_REPEAT);
    EXPECT_FALSE(to->getCompareRToTexture());
    EXPECT_EQ(to->getCompareMode(), ECF_NEVER);
    EXPECT_EQ(to->getDirtyMask(), ITexture::EDF_ANISOTROPY | ITexture::EDF_LOD_BIAS | ITexture::EDF_MIN_LOD |
                                      ITexture::EDF_MAX_LOD | ITexture::EDF_MAG_FILTER | ITexture::EDF_WRAP_S |
                                      ITexture::EDF_WRAP_T);
}

TEST(Texture, AttributesDescribeTheTextureAndCarryTheSamplingState)
{
    boost::intrusive_ptr<FakeTexture> t = texture(description(256, 64, true));
    t->setID(12);
    io::CAttributes* set = new io::CAttributes();
    t->serializeAttributes(set);

    EXPECT_EQ(set->getString("Name"), "tex");
    EXPECT_EQ(set->getInt("Id"), 12);
    EXPECT_STREQ(set->getEnum("Type"), "2D");
    EXPECT_STREQ(set->getEnum("Layout"), "Linear");
    EXPECT_STREQ(set->getEnum("Usage"), "Static");
    EXPECT_STREQ(set->getEnum("Pixel Format"), "A8R8G8B8");
    EXPECT_EQ(set->getInt("Width"), 256);
    EXPECT_EQ(set->getInt("Height"), 64);
    EXPECT_EQ(set->getInt("Depth"), 1);
    EXPECT_EQ(set->getInt("Size"), 87388);
    // One row is 256 * 4 = 1024 bytes, and a slice is 64 such rows.
    EXPECT_EQ(set->getInt("Pitch"), 1024);
    EXPECT_EQ(set->getInt("Slice Pitch"), 65536);
    EXPECT_EQ(set->getInt("Mipmap Count"), 9);
    EXPECT_FALSE(set->getBool("Has Only Client Level 0"));
    EXPECT_FALSE(set->getBool("Is Render Target"));
    EXPECT_EQ(set->getString("Bind Status"), "not bound");
    EXPECT_EQ(set->getAttributeCount(), 16);

    // The sampling values sit in a nested group. Lookups and the count refer to that group until
    // pop(), which must come before the set is handed to deserializeAttributes().
    set->push("Sampling State");
    EXPECT_STREQ(set->getEnum("Min Filter"), "Linear Mipmap Nearest");
    EXPECT_STREQ(set->getEnum("Max Filter"), "Linear");
    EXPECT_STREQ(set->getEnum("Wrap R"), "Repeat");
    EXPECT_STREQ(set->getEnum("Compare Mode"), "Never");
    EXPECT_EQ(set->getFloat("Max LOD"), 8.f);
    EXPECT_EQ(set->getAttributeCount(), 11);
    set->setAttribute("Min Filter", "Nearest Mipmap Linear", nullptr);
    set->setAttribute("Wrap R", "Mirror", nullptr);
    set->setAttribute("Compare Mode", "Less or Equal", nullptr);
    // Below the minimum of 1, so the value is raised to 1 on reading. That equals the current
    // anisotropy of the target.
    set->setAttribute("Anisotropy", 0.25f);
    set->setAttribute("Max Filter", "Trilinear", nullptr);
    set->pop();

    boost::intrusive_ptr<FakeTexture> back = texture(description(8, 8, true));
    back->DirtyMask = 0;
    back->deserializeAttributes(set);
    EXPECT_EQ(back->getMinFilter(), ETFT_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(back->getWrapR(), ETC_MIRROR);
    EXPECT_EQ(back->getCompareMode(), ECF_LEQUAL);
    EXPECT_EQ(back->getAnisotropy(), 1.f);
    // Taken over as stored, although an 8x8 texture has four levels and starts with a highest LOD
    // of 3; the change therefore shows up in the dirty mask.
    EXPECT_EQ(back->getMaxLOD(), 8.f);
    // An unknown name keeps the value.
    EXPECT_EQ(back->getMagFilter(), ETFT_LINEAR);
    // The compare mode has no dirty bit; the unchanged anisotropy marks nothing.
    EXPECT_EQ(back->getDirtyMask(), ITexture::EDF_MIN_FILTER | ITexture::EDF_WRAP_R | ITexture::EDF_MAX_LOD);
    set->drop();

    io::CAttributes* status = new io::CAttributes();
    boost::intrusive_ptr<FakeTexture> failing = texture(description(4, 4, false));
    failing->BindSucceeds = false;
    failing->bind();
    failing->serializeAttributes(status);
    EXPECT_EQ(status->getString("Bind Status"), "failed");
    // The set is reused, so the entries of the failed texture are removed before the bound one
    // writes its own.
    status->clear();
    back->bind();
    back->serializeAttributes(status);
    EXPECT_EQ(status->getString("Bind Status"), "bound");
    status->drop();
}
