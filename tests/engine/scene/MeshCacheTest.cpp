// The mesh cache: folded names in signed byte order, lookups, renaming, removal, dropping
// unused meshes and the procedural adders.

#include <gtest/gtest.h>

#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshCache.h"
#include "engine/scene/SAnimatedMesh.h"
#include "tests/support/RecordingDriver.h"

using namespace korin;
using namespace korin::scene;

namespace {

template <class T> using Ptr = boost::intrusive_ptr<T>;

// Each test gets an empty cache on a recording driver. Tests add meshes under names and then ask
// for them by name, index, animated mesh or single frame, which should all lead to the same entry.
class MeshCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Driver = new tarn::test::RecordingDriver();
        Cache = new CMeshCache(Driver);
    }
    // Released in the reverse order of creation, the cache before the driver it was given.
    void TearDown() override
    {
        Cache->drop();
        Driver->drop();
    }
    // An animated mesh whose frame 0 is an empty CMesh. It needs no geometry, since the cache
    // tests look only at identity, names and references.
    static Ptr<SAnimatedMesh> mesh() { return new SAnimatedMesh(new CMesh()); }

    tarn::test::RecordingDriver* Driver = nullptr;
    CMeshCache* Cache = nullptr;
};

} // namespace

TEST_F(MeshCacheTest, NamesAreFoldedAndKeptInSignedByteOrder)
{
    Ptr<SAnimatedMesh> tank = mesh();
    Cache->addMesh("Models/Tank.dat", tank);
    EXPECT_EQ(Cache->getMeshByFilename("models/TANK.dat"), tank);
    EXPECT_STREQ(Cache->getMeshFilename(tank.get()), "models/tank.dat");
    EXPECT_TRUE(Cache->isMeshLoaded("MODELS/tank.DAT"));
    // A name must match in full; a missing extension is enough to miss the entry.
    EXPECT_FALSE(Cache->isMeshLoaded("models/tank"));

    Cache->clear();
    // The names go in out of order, so the order checked below comes from the cache and not from
    // the calls.
    Ptr<SAnimatedMesh> b = mesh(), a = mesh(), c = mesh(), high = mesh(), prefix = mesh();
    Cache->addMesh("b", b);
    Cache->addMesh("a", a);
    Cache->addMesh("c", c);
    // As a signed char the byte 0xC3 is -61 and sorts below 'b' (98). Compared as unsigned it
    // would be 195, and this name would come after "ab".
    Cache->addMesh("a\xC3", high);
    Cache->addMesh("ab", prefix);
    // "a" is a prefix of both others; the byte above 0x7F sorts before 'b'.
    const char* expected[] = {"a", "a\xC3", "ab", "b", "c"};
    ASSERT_EQ(Cache->getMeshCount(), 5u);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(Cache->getMeshFilename(i), expected[i]) << i;
    EXPECT_EQ(Cache->getMeshByIndex(0), a);
    // Five entries have the indices 0 to 4, so 5 is the first index out of range and gives null,
    // for the mesh and for the name alike.
    EXPECT_EQ(Cache->getMeshByIndex(5), nullptr);
    EXPECT_EQ(Cache->getMeshFilename(5u), nullptr);
    for (const char* name : {"a", "b", "c", "ab", "a\xC3"})
        EXPECT_TRUE(Cache->getMeshByFilename(name)) << name;
}

TEST_F(MeshCacheTest, EntriesAreFoundRenamedAndRemovedByMeshOrFrame)
{
    Ptr<SAnimatedMesh> a = mesh(), b = mesh();
    Cache->addMesh("a", a);
    Cache->addMesh("b", b);
    const IMesh* frame = b->getMesh(0).get();
    // The casts pick the overload: one looks for the animated mesh itself, the other for an entry
    // by its frame. Both give the position in the sorted list, and a null or unknown mesh gives
    // -1.
    EXPECT_EQ(Cache->getMeshIndex(static_cast<const IAnimatedMesh*>(b.get())), 1);
    EXPECT_EQ(Cache->getMeshIndex(frame), 1);
    EXPECT_EQ(Cache->getMeshIndex(static_cast<const IMesh*>(nullptr)), -1);

    // The suffix in 0u matters, as a plain 0 would convert equally well to a null pointer.
    // Renaming sorts the list again, so "b" moves to index 0 and "zebra" to 1; indices kept from
    // before a rename are stale.
    EXPECT_TRUE(Cache->setMeshFilename(0u, "Zebra"));
    EXPECT_STREQ(Cache->getMeshFilename(1u), "zebra") << "renamed and sorted behind b";
    // The frame belongs to the second mesh, so it is that mesh which now bears the name "a" and
    // stands at index 0, while the first one stays "zebra".
    EXPECT_TRUE(Cache->setMeshFilename(frame, "A"));
    EXPECT_STREQ(Cache->getMeshFilename(0u), "a");
    // An index out of range and a mesh that is not in the cache both make renaming return false.
    EXPECT_FALSE(Cache->setMeshFilename(7u, "x"));
    EXPECT_FALSE(Cache->setMeshFilename(static_cast<const IAnimatedMesh*>(mesh().get()), "x"));

    Ptr<SAnimatedMesh> stranger = mesh();
    // Removing something the cache does not hold, or null, leaves both entries in place.
    Cache->removeMesh(static_cast<const IAnimatedMesh*>(stranger.get()));
    Cache->removeMesh(static_cast<const IMesh*>(nullptr));
    EXPECT_EQ(Cache->getMeshCount(), 2u);
    Cache->removeMesh(frame);
    EXPECT_EQ(Cache->getMeshCount(), 1u);
    // The survivor is the first mesh, stored as "zebra", which moves down to index 0.
    EXPECT_EQ(Cache->getMeshByIndex(0), a);
}

TEST_F(MeshCacheTest, ClearUnusedMeshesKeepsWhatOthersHold)
{
    Ptr<SAnimatedMesh> held = mesh();
    Cache->addMesh("held", held);
    // The temporary pointer ends with this statement, so the cache is left as the only holder and
    // the entry counts as unused. The entry without a mesh is cleared as well.
    Cache->addMesh("only", mesh());
    Cache->addMesh("none", nullptr);
    Cache->clearUnusedMeshes();
    ASSERT_EQ(Cache->getMeshCount(), 1u);
    EXPECT_EQ(Cache->getMeshByIndex(0), held);
}

TEST_F(MeshCacheTest, ProceduralAddersMakeOnceAndCacheByName)
{
    // The name is folded before it is stored, so "ball" below finds this sphere and gets it back,
    // its new radius and segment counts ignored. A null name makes no mesh.
    Ptr<IAnimatedMesh> sphere = Cache->addSphereMesh(video::EVAM_ALL, "Ball", 1.f, 4, 4);
    ASSERT_TRUE(sphere);
    EXPECT_EQ(sphere->getFrameCount(), 1u);
    EXPECT_EQ(Cache->addSphereMesh(video::EVAM_ALL, "ball", 9.f, 30, 30), sphere) << "radius ignored";
    EXPECT_EQ(Cache->addSphereMesh(video::EVAM_ALL, nullptr, 1.f, 4, 4), nullptr);

    Ptr<IAnimatedMesh> arrow = Cache->addArrowMesh(video::EVAM_ALL, "arrow", video::SColor(0xFFFFFFFFu),
                                                   video::SColor(0xFF0000FFu), 4, 8, 2.f, 1.f, 0.1f, 0.3f);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->getMeshBufferCount(), 2u);
    Ptr<IAnimatedMesh> hills =
        Cache->addHillPlaneMesh(video::EVAM_ALL, "hills", {1, 1}, {4, 4}, nullptr, nullptr, 1.f, {1, 1}, {1, 1});
    ASSERT_TRUE(hills);
    // Four tiles of size 1 span 4 units centred on the origin, so the lowest x is -2.
    EXPECT_EQ(hills->getBoundingBox().MinEdge.X, -2.f);

    // Without its images the terrain gives null, and no entry is left behind under its name.
    EXPECT_EQ(Cache->addTerrainMesh("terrain", nullptr, nullptr, {1, 1}, 1.f, {1, 1}), nullptr);
    EXPECT_FALSE(Cache->isMeshLoaded("terrain"));
    // A refused shape adds nothing.
    EXPECT_EQ(Cache->addHillPlaneMesh(video::EVAM_ALL, "huge", {1, 1}, {300, 300}, nullptr, nullptr, 0.f, {1, 1},
                                      {1, 1}),
              nullptr);
    // The ball, the arrow and the hills; the repeated and the failed calls added nothing.
    EXPECT_EQ(Cache->getMeshCount(), 3u);
}
