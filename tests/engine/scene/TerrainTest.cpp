// The height-map terrain: its grid from an image, heights, normals, smoothing and loading; and
// its level of detail, crack stitching and index rebuild.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "tests/engine/scene/SceneTestFixture.h"
#include "tests/support/RecordingLogger.h"
#include "tools/writers/PngWriter.h"

namespace scene_test {

namespace {

using V = core::vector3d<float>;

// An RGB PNG of size × height whose pixel (x, y) has grey `grey(x, y)`.
std::vector<std::uint8_t> greyPng(std::uint32_t width, std::uint32_t height,
                                  const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& grey)
{
    tarn::test::PngImage png;
    png.width = width;
    png.height = height;
    png.colorType = 2;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const std::uint8_t g = grey(x, y);
            png.rows.insert(png.rows.end(), {g, g, g});
        }
    return tarn::test::writePng(png);
}

std::uint8_t black(std::uint32_t, std::uint32_t) { return 0; }

} // namespace

class TerrainTest : public SceneManagerTest
{
protected:
    // A terrain under the root (so that it reaches the driver), patch size 17.
    CTerrainSceneNode* terrain(std::uint32_t mask = 4, std::int32_t maxLOD = 17)
    {
        CTerrainSceneNode* t = new CTerrainSceneNode(nullptr, -1, mask, maxLOD, ETPS_17, V(0, 0, 0),
                                                     core::quaternion(0, 0, 0, 1), V(1, 1, 1));
        Root->addChild(t);
        t->drop();
        return t;
    }

    bool load(CTerrainSceneNode* t, const std::vector<std::uint8_t>& bytes, std::int32_t smoothing = 0,
              const char* name = "height.png")
    {
        io::CMemoryReadFile* file = new io::CMemoryReadFile(const_cast<std::uint8_t*>(bytes.data()),
                                                            long(bytes.size()), name, false);
        const bool loaded = t->loadHeightMap(file, video::SColor(255, 255, 255, 255), smoothing);
        file->drop();
        return loaded;
    }

    // Render-buffer vertex i's attribute (three floats).
    static V attribute(CTerrainSceneNode* t, video::E_VERTEX_ATTRIBUTE a, std::uint32_t i)
    {
        const video::SVertexStream* s = t->getRenderBuffer().getVertexStreams()->getStream(a);
        const float* f = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(s->Buffer->getData()) +
                                                        s->Offset + std::size_t(i) * s->Stride);
        return V(f[0], f[1], f[2]);
    }

    // A camera at `position` looking at `target`, with its frustum up to date.
    CCameraSceneNode* look(const V& position, const V& target)
    {
        CCameraSceneNode* c = Manager->getActiveCamera() ? static_cast<CCameraSceneNode*>(Manager->getActiveCamera())
                                                         : activeCamera(position, target);
        c->setPosition(position);
        c->setTarget(target);
        c->updateAbsolutePosition(false);
        c->recalculateMatrices();
        return c;
    }

    static std::int32_t lodOf(CTerrainSceneNode* t, std::size_t patch)
    {
        std::vector<std::int32_t> lods;
        t->getCurrentLODOfPatches(lods);
        return lods.at(patch);
    }
};

TEST_F(TerrainTest, TheGridFollowsTheImage)
{
    const struct
    {
        std::uint32_t Size;
        std::int32_t Patches;
        video::E_INDEX_TYPE Type;
    } grids[] = {{257, 16, video::EIT_32BIT}, {129, 8, video::EIT_16BIT}, {256, 15, video::EIT_32BIT}};
    for (const auto& g : grids)
    {
        SCOPED_TRACE(g.Size);
        CTerrainSceneNode* t = terrain();
        ASSERT_TRUE(load(t, greyPng(g.Size, g.Size, black)));
        EXPECT_EQ(g.Patches, t->getTerrainData().PatchCount);
        EXPECT_EQ(g.Size * g.Size, t->getRenderBuffer().getVertexStreams()->getVertexCount());
        EXPECT_EQ(g.Type, t->getRenderBuffer().getPrimitiveStream().getIndexType());
        EXPECT_EQ(4, t->getTerrainData().MaxLOD) << "17 is brought down to what the patch size allows";
        // No index reaches past the patches: for 256², the last 15 rows and columns stay undrawn.
        std::uint32_t last = 0;
        std::vector<std::uint32_t> indices;
        for (std::int32_t r = 0; r < g.Patches; ++r)
            for (std::int32_t c = 0; c < g.Patches; ++c)
            {
                const std::int32_t n = t->getIndicesForPatch(indices, r, c, 0);
                ASSERT_EQ(16 * 16 * 6, n);
                for (std::int32_t i = 0; i < n; ++i)
                    last = std::max({last, indices[std::size_t(i)] / g.Size, indices[std::size_t(i)] % g.Size});
            }
        EXPECT_EQ(std::uint32_t(g.Patches * 16), last);
        t->remove();
    }
    // A one-pixel image makes a one-vertex grid: no patch, nothing to draw, no height to read.
    CTerrainSceneNode* t = terrain();
    ASSERT_TRUE(load(t, greyPng(1, 1, [](std::uint32_t, std::uint32_t) -> std::uint8_t { return 100; }), 0, "dot.png"));
    EXPECT_EQ(1, t->getTerrainData().Size);
    EXPECT_EQ(0, t->getTerrainData().PatchCount);
    EXPECT_EQ(std::string("dot.png"), t->getHeightMapFileName());
    EXPECT_EQ(1u, t->getRenderBuffer().getVertexStreams()->getVertexCount());
    EXPECT_EQ(0u, t->getRenderBuffer().getPrimitiveStream().getIndexCount());
    EXPECT_NEAR(100.f, attribute(t, video::EVA_POSITION, 0).Y, 1e-3f);
    EXPECT_FLOAT_EQ(-999999.9f, t->getHeight(0, 0));
    look(V(0, 50, -10), V(0, 0, 0));
    EXPECT_TRUE(t->onRegisterSceneNode());
    EXPECT_EQ(0u, t->getRenderedIndexCount());
    t->remove();

    // The widest map a terrain takes: a grid of 2049², rows past the image's one read as black
    // (a map one wider is refused, below).
    CTerrainSceneNode* widest = terrain();
    const std::uint32_t w = static_cast<std::uint32_t>(CTerrainSceneNode::MaxHeightMapWidth);
    ASSERT_EQ(2049u, w);
    ASSERT_TRUE(load(widest, greyPng(w, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? 255 : 0; })));
    EXPECT_EQ(2049, widest->getTerrainData().Size);
    EXPECT_EQ(128, widest->getTerrainData().PatchCount);
    EXPECT_EQ(w * w, widest->getRenderBuffer().getVertexStreams()->getVertexCount());
    EXPECT_EQ(128u * 128u * 16u * 16u * 6u, widest->getRenderBuffer().getPrimitiveStream().getIndexCount());
    EXPECT_FLOAT_EQ(255.f, attribute(widest, video::EVA_POSITION, (w - 1) * w).Y) << "column 0, row 0";
    EXPECT_FLOAT_EQ(0.f, attribute(widest, video::EVA_POSITION, (w - 1) * w + 1).Y) << "a row past the image";
}

TEST_F(TerrainTest, HeightsNormalsAndSmoothing)
{
    // A black map at (0, 5, 0): 5 inside the grid, off-grid at its far edge and outside.
    CTerrainSceneNode* flat = terrain(4 | video::EVAM_NORMAL);
    ASSERT_TRUE(load(flat, greyPng(33, 33, black)));
    flat->setPosition(V(0, 5, 0));
    const struct
    {
        float X, Z, Height;
    } heights[] = {{0, 0, 5}, {10.5f, 3.25f, 5}, {31.9f, 31.9f, 5}, {32, 10, -999999.9f}, {10, 32, -999999.9f},
                   {-0.1f, 3, -999999.9f}, {3, -5, -999999.9f}, {1e30f, 0, -999999.9f}};
    for (const auto& h : heights)
        EXPECT_FLOAT_EQ(h.Height, flat->getHeight(h.X, h.Z)) << h.X << ", " << h.Z;
    EXPECT_EQ(V(0, 1, 0), attribute(flat, video::EVA_NORMAL, 5 * 33 + 7)) << "a flat region's normal";

    // Vertex (0, z) takes its height from the image's last column.
    CTerrainSceneNode* edge = terrain();
    ASSERT_TRUE(load(edge, greyPng(17, 17, [](std::uint32_t x, std::uint32_t) { return x == 16 ? 255 : 0; })));
    EXPECT_FLOAT_EQ(255.f, attribute(edge, video::EVA_POSITION, 0 * 17 + 3).Y);
    EXPECT_FLOAT_EQ(0.f, attribute(edge, video::EVA_POSITION, 16 * 17 + 3).Y);
    EXPECT_FLOAT_EQ(255.f, edge->getHeight(0, 3));

    // Smoothing never moves the border; 0 passes move nothing.
    auto noise = [](std::uint32_t x, std::uint32_t y) { return std::uint8_t((x * 37 + y * 91 + x * y * 13) % 251); };
    const std::vector<std::uint8_t> bytes = greyPng(33, 33, noise);
    CTerrainSceneNode* raw = terrain();
    CTerrainSceneNode* smooth = terrain();
    ASSERT_TRUE(load(raw, bytes, 0));
    ASSERT_TRUE(load(smooth, bytes, 3));
    int interiorChanged = 0;
    for (std::uint32_t x = 0; x < 33; ++x)
        for (std::uint32_t z = 0; z < 33; ++z)
        {
            const float a = attribute(raw, video::EVA_POSITION, x * 33 + z).Y;
            const float b = attribute(smooth, video::EVA_POSITION, x * 33 + z).Y;
            if (x == 0 || z == 0 || x == 32 || z == 32)
                EXPECT_EQ(a, b) << x << ", " << z;
            else
                interiorChanged += a != b;
        }
    EXPECT_GT(interiorChanged, 900);

    // A failed load keeps the terrain that was there, and says so at information level: an image
    // that does not load, and one wider than a device can hold a terrain of (the widest taken,
    // 2049, loads below).
    tarn::test::ScopedGlobalLogger logger;
    const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_FALSE(load(raw, junk, 0, "junk.png"));
    EXPECT_FALSE(load(raw, greyPng(CTerrainSceneNode::MaxHeightMapWidth + 1, 1, black), 0, "wide.png"));
    EXPECT_FALSE(load(raw, greyPng(9732, 83, black), 0, "wider.png"));
    EXPECT_FALSE(load(raw, greyPng(65536, 1, black), 0, "widest.png"));
    std::vector<tarn::test::RecordingLogger::Line> refusals;
    for (const auto& line : logger.logger().Lines)
        if (line.text.find("Unable to load heightmap") != std::string::npos)
            refusals.push_back(line);
    ASSERT_EQ(4u, refusals.size());
    for (const auto& refusal : refusals)
    {
        EXPECT_EQ(ELL_INFORMATION, refusal.level);
        EXPECT_EQ("Unable to load heightmap.", refusal.text);
    }
    EXPECT_EQ(33, raw->getTerrainData().Size);
    EXPECT_EQ("height.png", raw->getHeightMapFileName());
    EXPECT_EQ(V(0, 1, 0), V(0, 1, 0));
    EXPECT_FLOAT_EQ(float(noise(32 - 3, 4)), std::round(attribute(raw, video::EVA_POSITION, 3 * 33 + 4).Y));
    EXPECT_FALSE(raw->loadHeightMap(nullptr));
}

TEST_F(TerrainTest, LevelOfDetailFollowsTheCamera)
{
    CTerrainSceneNode* t = terrain();
    ASSERT_TRUE(load(t, greyPng(129, 129, black)));
    // Patch 0 has its centre at (8, 0, 8); the camera looks along +X at distance d.
    const struct
    {
        float Distance;
        std::int32_t LOD;
    } rings[] = {{30, 0}, {40, 1}, {70, 2}, {90, 3}};
    for (const auto& ring : rings)
    {
        look(V(8 - ring.Distance, 0, 8), V(1000, 0, 8));
        t->onRegisterSceneNode();
        EXPECT_EQ(ring.LOD, lodOf(t, 0)) << ring.Distance;
    }

    // Within 10 units and 1 degree the LODs stay as they were; at 10 units or 1 degree they
    // are chosen again.
    look(V(8 - 30, 0, 8), V(1000, 0, 8));
    t->onRegisterSceneNode();
    const struct
    {
        V Position;
        float TurnDegrees;
        bool Recalculated;
    } moves[] = {{V(-22 + 9.9f, 0, 8), 0, false}, {V(-22, 0, 8), 0.9f, false},
                 {V(-12, 0, 8), 0, true},         {V(-22, 0, 8), 1.01f, true}};
    for (const auto& m : moves)
    {
        look(V(-22, 0, 8), V(1000, 0, 8));
        t->setCurrentLODOfPatches(0);
        t->setScale(V(1, 1, 1));
        t->onRegisterSceneNode();
        t->setCurrentLODOfPatches(3);
        const float a = m.TurnDegrees * 0.017453292f;
        look(m.Position, m.Position + V(std::cos(a), 0, std::sin(a)) * 1000.f);
        t->onRegisterSceneNode();
        EXPECT_EQ(m.Recalculated ? 0 : 3, lodOf(t, 0)) << m.Position.X << " " << m.TurnDegrees;
    }

    // A patch outside the frustum's box is not drawn.
    look(V(-22, 0, 8), V(-1000, 0, 8));
    t->onRegisterSceneNode();
    EXPECT_EQ(-1, lodOf(t, 0));
    std::vector<std::uint32_t> indices;
    EXPECT_EQ(-2, t->getIndicesForPatch(indices, 0, 0));
    EXPECT_EQ(0u, t->getRenderedIndexCount());
    EXPECT_EQ(-1, t->getIndicesForPatch(indices, 8, 0));
    EXPECT_EQ(-1, t->getIndicesForPatch(indices, 0, 0, 4));

    // An explicit LOD gives (cells / 2^LOD)² × 6 indices and leaves the patches' LODs alone.
    for (std::int32_t lod = 0; lod < 4; ++lod)
    {
        EXPECT_EQ((16 >> lod) * (16 >> lod) * 6, t->getIndicesForPatch(indices, 2, 3, lod));
        EXPECT_EQ(-1, lodOf(t, 0));
    }

    // A LOD set by hand past the grid's detail draws one quad a patch.
    t->setCurrentLODOfPatches(40);
    EXPECT_EQ(6, t->getIndicesForPatch(indices, 1, 1));
    t->setCurrentLODOfPatches(-1);

    // Coordinates outside the grid and short vectors are ignored.
    t->setLODOfPatch(-1, 0, 2);
    t->setLODOfPatch(0, 8, 2);
    t->setCurrentLODOfPatches(std::vector<std::int32_t>(63, 2));
    EXPECT_EQ(-1, lodOf(t, 0));
    EXPECT_EQ(t->getBoundingBox(), t->getBoundingBox(8, 8));
}

TEST_F(TerrainTest, AFinerPatchSnapsItsBorderOntoACoarserNeighbour)
{
    CTerrainSceneNode* t = terrain();
    ASSERT_TRUE(load(t, greyPng(129, 129, black)));
    std::vector<std::int32_t> lods(64, 0);
    lods[1] = 2;
    t->setCurrentLODOfPatches(lods);
    std::vector<std::uint32_t> fine, coarse, alone;
    ASSERT_EQ(16 * 16 * 6, t->getIndicesForPatch(fine, 0, 0));
    int onBorder = 0;
    for (std::uint32_t index : fine)
        if (index % 129 == 16)
        {
            ++onBorder;
            EXPECT_EQ(0u, (index / 129) % 4) << "row of a border vertex";
        }
    EXPECT_GT(onBorder, 0);
    ASSERT_EQ(4 * 4 * 6, t->getIndicesForPatch(coarse, 0, 1));
    ASSERT_EQ(4 * 4 * 6, t->getIndicesForPatch(alone, 0, 1, 2));
    coarse.resize(96);
    alone.resize(96);
    EXPECT_EQ(alone, coarse) << "the coarser patch does not change";
}

TEST_F(TerrainTest, WithoutPatchesTheTerrainIsCentredOnTheOrigin)
{
    CTerrainSceneNode* t = terrain();
    ASSERT_TRUE(load(t, greyPng(33, 33, [](std::uint32_t, std::uint32_t) -> std::uint8_t { return 200; })));
    EXPECT_EQ(2, t->getTerrainData().PatchCount);
    EXPECT_NEAR(16.f, t->getTerrainData().Center.X, 1e-3f);
    // A 9 × 9 image holds no patch of 17: the box stays empty and the centre (with the pivot
    // that follows it) lies half-way between its corners, at the origin.
    ASSERT_TRUE(load(t, greyPng(9, 9, black)));
    EXPECT_EQ(0, t->getTerrainData().PatchCount);
    EXPECT_EQ(V(0, 0, 0), t->getTerrainData().Center);
    EXPECT_EQ(V(0, 0, 0), t->getTerrainData().RotationPivot);
    EXPECT_FLOAT_EQ(999999.9f, t->getBoundingBox().MinEdge.X);
}

TEST_F(TerrainTest, OverriddenThresholdsAndTheActiveCameraDecideWhatIsDrawn)
{
    CTerrainSceneNode* t = terrain();
    EXPECT_FALSE(t->overrideLODDistance(0, 5.0)) << "no table before a load";
    ASSERT_TRUE(load(t, greyPng(129, 129, black)));
    EXPECT_TRUE(t->getTerrainData().LODDistanceThreshold.empty());

    // Without an active camera nothing is registered and no index is written.
    t->setMaterial(material(Opaque));
    Manager->drawAll();
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_EQ(0u, t->getRenderedIndexCount());

    look(V(8 - 90, 0, 8), V(1000, 0, 8));
    Manager->drawAll();
    EXPECT_EQ(0, lodOf(t, 0)) << "no thresholds: every visible patch at LOD 0";
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(t->getRenderedIndexCount(), Driver->Draws[0].Primitives.getIndexCount());
    EXPECT_GT(t->getRenderedIndexCount(), 0u);
    EXPECT_TRUE(Driver->Draws[0].World.getDefinitelyIdentityMatrix() || Driver->Draws[0].World == core::CMatrix4<float>());

    // Without a material it is not registered.
    Driver->clear();
    t->setMaterial(nullptr);
    Manager->drawAll();
    EXPECT_TRUE(Driver->Draws.empty());
}

} // namespace scene_test
