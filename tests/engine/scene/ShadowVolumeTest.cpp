// The shadow-volume node on the recording driver: which lights and buffers give volumes, the
// slots and indices of the facing-triangle and silhouette methods, the depth-fail caps, the
// techniques it draws with, slot reuse, and the STSV file.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "base/AppPath.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "tests/engine/scene/SceneTestFixture.h"
#include "tests/engine/scene/TriangleMeshes.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TempFolder.h"

using namespace scene_test;

namespace {

using Vector = core::vector3d<float>;
using Volume = CShadowVolumeSceneNode::SShadowVolume;

// Facing +Z (towards a light at positive Z) in the node's winding.
const std::vector<Vector> TrianglePoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// A closed cube of eight shared corners, its twelve triangles facing outwards.
SBufferData closedCube()
{
    std::vector<Vector> corners;
    // The bits of i choose the signs of X, Y and Z in turn: corner 5 has bits 0 and 2 set and is
    // (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
    // Four corners per face, in the order Z = -1, Z = 1, Y = -1, Y = 1, X = -1, X = 1. Corners are
    // shared between faces, which lets neighbouring triangles be matched by their indices.
    const std::vector<std::uint32_t> quads = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
    std::vector<std::uint32_t> indices;
    for (std::size_t q = 0; q < quads.size(); q += 4)
    {
        // (a, b, c, d) runs clockwise seen from outside; the node's normal (b - a) x (c - a)
        // must point outwards, so each triangle is taken as (a, c, b) and (a, d, c).
        const std::uint32_t a = quads[q], b = quads[q + 1], c = quads[q + 2], d = quads[q + 3];
        indices.insert(indices.end(), {a, c, b, a, d, c});
    }
    return indexedFloats(corners, indices);
}

// Puts an empty node between the root and the shadow nodes, so that a test can move the parent and
// see its transformation in draws and files. Tests call updateShadowVolumes(), render() and save()
// on the node itself instead of going through the manager.
class ShadowVolumeTest : public SceneManagerTest
{
protected:
    void SetUp() override
    {
        SceneManagerTest::SetUp();
        Parent = new CEmptySceneNode(-1);
        Root->addChild(Parent);
        Parent->drop();
    }
    void TearDown() override
    {
        // The lights are in the driver's list, so they are removed while the base fixture still
        // has its driver.
        Driver->deleteAllDynamicLights();
        SceneManagerTest::TearDown();
    }

    // Adds a light to the driver and also returns it, so that a test can move it later and have
    // the next update see the change. For a directional light `where` is a direction, otherwise a
    // position. The default radius of 100 keeps the reach out of the way of tests that are not
    // about it.
    Ptr<video::CLight> light(video::E_LIGHT_TYPE type, const Vector& where, float radius = 100.f)
    {
        Ptr<video::CLight> l = video::CLight::allocate();
        l->setType(type);
        l->setRadius(radius);
        core::CMatrix4<float> m;
        if (type == video::ELT_DIRECTIONAL)
        {
            m[8] = where.X;
            m[9] = where.Y;
            m[10] = where.Z;
        }
        else
            m.setTranslation(where);
        l->setAbsoluteTransformation(m);
        Driver->addDynamicLight(l);
        return l;
    }

    // The node is owned by Parent alone after the drop, and the pointer is good until remove() or
    // TearDown. The last constructor argument, 100, is how far the volume is extruded.
    CShadowVolumeSceneNode* shadow(const std::vector<SBufferData>& buffers, E_SHADOW_VOLUME_TYPE type)
    {
        CShadowVolumeSceneNode* node = new CShadowVolumeSceneNode(Driver, makeMesh(Driver, buffers), -1, type, 100.f);
        Parent->addChild(node);
        node->drop();
        // Makes the absolute transformations current, since no scene update runs before the tests
        // use the node.
        Parent->updateAbsolutePosition(true);
        return node;
    }

    // Saves into memory and returns the bytes. The count that save() answers goes to `result` when
    // it is given, so a test can check it against the real length.
    std::string saved(CShadowVolumeSceneNode* node, bool write = true, os::E_ENDIAN endian = os::EEN_LITTLE,
                      std::int32_t* result = nullptr)
    {
        io::CMemoryWriteFile file;
        const std::int32_t written = node->save(&file, write, core::CMatrix4<float>(), endian);
        if (result)
            *result = written;
        // The length is passed along because the file holds zero bytes, at which a plain C string
        // would end.
        return std::string(static_cast<const char*>(file.getBuffer()), file.getBufferSize());
    }

    ISceneNode* Parent = nullptr;
};

TEST_F(ShadowVolumeTest, LightsReachTwiceTheirRadius)
{
    struct Case
    {
        Vector where;
        float radius;
        bool casts;
        std::uint32_t volumes;
    };
    // The limit itself is included: with radius 5 a distance of 10 still gives a volume and 10.01
    // gives none. The third case is in reach but its light casts no shadows.
    const Case cases[] = {{{0, 0, 10}, 5.f, true, 1}, {{0, 0, 10.01f}, 5.f, true, 0}, {{0, 0, 10}, 5.f, false, 0}};
    for (const Case& c : cases)
    {
        Driver->deleteAllDynamicLights();
        light(video::ELT_POINT, c.where, c.radius)->setCastShadows(c.casts);
        CShadowVolumeSceneNode* node = shadow({indexedFloats(TrianglePoints, {0, 1, 2})}, ESVT_ZPASS);
        node->updateShadowVolumes();
        EXPECT_EQ(node->getUsedVolumeCount(), c.volumes) << c.where.Z << " " << c.casts;
        // Takes the node out of the tree, so that each case has one node as well as one light.
        node->remove();
    }
}

TEST_F(ShadowVolumeTest, FacingTrianglesGiveSidesAndWithDepthFailCaps)
{
    light(video::ELT_POINT, {0.25f, 0.25f, 5});
    CShadowVolumeSceneNode* pass = shadow({indexedFloats(TrianglePoints, {0, 1, 2})}, ESVT_ZPASS);
    pass->updateShadowVolumes();
    const Volume& v = pass->getVolumes()[0];
    // Corner i has slot 2i on the mesh and slot 2i + 1 pushed away from the light. The edge from
    // corner 0 to 1 gives 0, 1, 2 and 2, 1, 3, and the other two edges follow in the same way,
    // back round to slots 0 and 1.
    EXPECT_EQ(std::vector<std::uint16_t>(v.Indices.begin(), v.Indices.begin() + v.IndexCount),
              (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 0, 0, 5, 1}));
    EXPECT_EQ(v.LowestVertex, 0);
    // One past the last slot used: three corners take slots 0 to 5.
    EXPECT_EQ(v.VertexEnd, 6);
    EXPECT_EQ(v.Capacity, 6u);
    // There is room for 24 indices per triangle, the 18 of its sides and 6 for two caps, even
    // where the method draws no caps. IndexCount, not the vector's size, says how many are in use.
    EXPECT_EQ(v.Indices.size(), 24u);
    EXPECT_EQ(v.PrimitiveStream.getIndexCount(), 18u);
    EXPECT_EQ(v.PrimitiveStream.getVertexEnd(), 6u);
    EXPECT_EQ(v.PrimitiveStream.getIndexType(), video::EIT_16BIT);

    // Facing away: nothing.
    CShadowVolumeSceneNode* away = shadow({indexedFloats(TrianglePoints, {0, 2, 1})}, ESVT_ZPASS);
    // The same triangle wound the other way turns its normal to -Z. The volume keeps its slot but
    // has no indices.
    away->updateShadowVolumes();
    EXPECT_EQ(away->getVolumes()[0].IndexCount, 0u);

    // Depth fail over two lit triangles sharing corners 1 and 2: 24 indices each, and each
    // front-cap corner 0.5 farther from the light per lit triangle that uses it.
    // A static volume keeps its caps as far off the mesh from one update to the next.
    const std::vector<Vector> quad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // The position of the light added at the top of the test, for measuring distances.
    const Vector l(0.25f, 0.25f, 5);
    CShadowVolumeSceneNode* fail = nullptr;
    // Rounds 0 and 1 update one depth-fail node twice, rounds 2 and 3 a static one. If the offsets
    // of the caps added up between updates, the second round of each pair would fail.
    for (int update = 0; update < 4; ++update)
    {
        if (update % 2 == 0)
            fail = shadow({indexedFloats(quad, {0, 1, 2, 2, 1, 3})}, update ? ESVT_STATIC_ZFAIL : ESVT_ZFAIL);
        fail->updateShadowVolumes();
        const Volume& f = fail->getVolumes()[0];
        // Two triangles of 6 cap and 18 side indices each. The sides of the shared edge are kept
        // for both triangles here; only the silhouette method leaves them out.
        EXPECT_EQ(f.IndexCount, 48u);
        // The caps come before the sides: the front cap on the even slots, then the back cap on
        // the odd slots with its winding reversed.
        EXPECT_EQ(std::vector<std::uint16_t>(f.Indices.begin(), f.Indices.begin() + 6),
                  (std::vector<std::uint16_t>{0, 2, 4, 1, 5, 3}));
        // How many lit triangles use each corner. Corner 1 is in both, so its distance from the
        // light goes from about 5.06 to 6.06, while corner 0 moves by 0.5 only.
        const float uses[4] = {1, 2, 2, 1};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(f.Vertices[2 * i].getDistanceFrom(l), quad[i].getDistanceFrom(l) + 0.5f * uses[i], 1e-4f)
                << "corner " << i << ", update " << update;
    }
}

// Two indices make no triangle, yet the buffer must not shift the numbering of the volumes after
// it.
TEST_F(ShadowVolumeTest, ABufferWithoutAWholeTriangleStillTakesItsSlot)
{
    light(video::ELT_POINT, {0.25f, 0.25f, 5});
    CShadowVolumeSceneNode* node =
        shadow({indexedFloats(TrianglePoints, {0, 1}), indexedFloats(TrianglePoints, {0, 1, 2})}, ESVT_ZPASS);
    node->updateShadowVolumes();
    ASSERT_EQ(node->getUsedVolumeCount(), 2u) << "one slot per light and buffer, in buffer order";
    const Volume& empty = node->getVolumes()[0];
    EXPECT_EQ(empty.IndexCount, 0u);
    // Capacity follows the vertex count, two slots for each of three vertices, and not the number
    // of triangles.
    EXPECT_EQ(empty.Capacity, 6u);
    EXPECT_EQ(empty.Vertices[2], TrianglePoints[1]) << "its positions are taken all the same";
    EXPECT_EQ(node->getVolumes()[1].IndexCount, 18u);
    // In the file the second volume's slots are numbered after the first one's capacity.
    EXPECT_EQ(saved(node).size(), 43u + 12u * 6 + 2u * 18);
}

TEST_F(ShadowVolumeTest, DirectionalLightsExtrudeAlongTheirDirection)
{
    // Elements 8 to 10 of the light's matrix: towards the light, whatever its distance.
    light(video::ELT_DIRECTIONAL, {0, 0, 1}, 0.f)->setCastShadows(false);
    // The light has radius 0 and shadow casting off, and still gives a volume: neither test
    // applies to directional lights.
    CShadowVolumeSceneNode* node = shadow({indexedFloats(TrianglePoints, {0, 1, 2})}, ESVT_ZPASS);
    node->updateShadowVolumes();
    ASSERT_EQ(node->getUsedVolumeCount(), 1u);
    const Volume& v = node->getVolumes()[0];
    EXPECT_EQ(v.IndexCount, 18u);
    // Corner 0 is moved by the full extrusion length of 100 against the direction (0, 0, 1).
    EXPECT_EQ(v.Vertices[1], Vector(0, 0, -100));
    EXPECT_EQ(v.Vertices[3], Vector(1, 0, -100));
}

// The render data picks the pass, 1 for the first and 2 for the second, and the node's type picks
// the pair of techniques. All four combinations run against one shared material.
TEST_F(ShadowVolumeTest, DrawsWithThePassTechniqueAndTheParentTransformation)
{
    Ptr<video::CMaterialRenderer> stencil = renderer(
        "Stencil", {"DepthPassFirstPass", "DepthPassSecondPass", "DepthFailFirstPass", "DepthFailSecondPass", "DrawShadowZone"},
        false);
    // The material is a static shared by the shadow nodes, so it is set up once here from a
    // renderer that has the technique names the node looks for.
    ShadowVolumeAccess::setupMaterialFrom(stencil, 8);
    // Held for the whole test, as by a node that outlives the ones made below.
    IShadowVolumeSceneNode::MaterialCount = 1;
    light(video::ELT_POINT, {0, 0, 5});
    Parent->setPosition({3, 0, 0});
    Parent->updateAbsolutePosition(true);
    struct Case
    {
        E_SHADOW_VOLUME_TYPE type;
        std::intptr_t data;
        const char* technique;
    };
    const Case cases[] = {{ESVT_ZFAIL, 2, "DepthFailSecondPass"},
                          {ESVT_ZFAIL, 1, "DepthFailFirstPass"},
                          {ESVT_ZPASS, 1, "DepthPassFirstPass"},
                          {ESVT_ZPASS, 2, "DepthPassSecondPass"}};
    for (const Case& c : cases)
    {
        CShadowVolumeSceneNode* node = shadow({indexedFloats(TrianglePoints, {0, 1, 2})}, c.type);
        // Empties the recording, so that the single draw expected below belongs to this case.
        Driver->clear();
        node->render(reinterpret_cast<void*>(c.data));
        EXPECT_TRUE(Driver->Draws.empty()) << "nothing before an update";
        node->updateShadowVolumes();
        node->render(reinterpret_cast<void*>(c.data));
        ASSERT_EQ(Driver->Draws.size(), 1u);
        EXPECT_EQ(Driver->Draws[0].Technique, stencil->getTechniqueID(c.technique)) << c.technique;
        // The volume's vertices stay in the node's own space, and the parent's position reaches
        // the driver through the world matrix.
        EXPECT_EQ(Driver->Draws[0].World.getTranslation(), Vector(3, 0, 0));
        // Depth fail draws the 6 cap indices on top of the 18 for the sides.
        EXPECT_EQ(Driver->Draws[0].Indices.size(), c.type == ESVT_ZFAIL ? 24u : 18u);
        node->remove();
    }
}

// Builds each silhouette volume beside a facing-triangle volume of the same cube and light, and
// derives the expected outline from the latter.
TEST_F(ShadowVolumeTest, SilhouetteOfAClosedCubeIsOneLoopAndCastsTheFacingShadow)
{
    light(video::ELT_POINT, {3, 4, 5});
    for (E_SHADOW_VOLUME_TYPE type : {ESVT_SILHOUETTE_ZPASS, ESVT_STATIC_SILHOUETTE_ZPASS, ESVT_SILHOUETTE_ZFAIL,
                                      ESVT_STATIC_SILHOUETTE_ZFAIL})
    {
        CShadowVolumeSceneNode* silhouette = shadow({closedCube()}, type);
        CShadowVolumeSceneNode* facing = shadow({closedCube()}, ESVT_ZPASS);
        silhouette->updateShadowVolumes();
        facing->updateShadowVolumes();
        const auto& edges = silhouette->getVolumes()[0].Silhouette->Edges;
        // Three lit faces meeting at a corner have 3 * 4 = 12 edges, counted per face. The three
        // edges between them are counted twice, which leaves 12 - 6 = 6 on the rim.
        ASSERT_EQ(edges.size(), 6u) << type << ": three faces lit, six rim edges";
        // A closed loop: every corner starts one edge and ends one.
        std::map<int, int> starts, ends;
        for (const auto& e : edges)
        {
            ++starts[e.first];
            ++ends[e.second];
        }
        for (const auto& s : starts)
            EXPECT_EQ(s.second, 1);
        // Six different corners start the six edges and six different ones end them, so no corner
        // is passed twice.
        EXPECT_EQ(starts.size(), 6u);
        EXPECT_EQ(ends.size(), 6u);

        // The facing volume's sides minus the pairs that cancel are the silhouette's sides.
        const Volume& f = facing->getVolumes()[0];
        std::multiset<std::pair<int, int>> sides;
        // Each side is six indices, and its first and third are the mesh slots of the edge: 0, 1,
        // 2, 2, 1, 3 gives (0, 2). Stepping from index 0 works because the reference is a
        // depth-pass volume, without caps at the front.
        for (std::uint32_t i = 0; i < f.IndexCount; i += 6)
        {
            const std::pair<int, int> side(f.Indices[i], f.Indices[i + 2]);
            // Two lit triangles run along their shared edge in opposite directions, so such sides
            // cancel. Six lit triangles have 18 sides; three face diagonals and three cube edges
            // take out 12 of them and leave the six of the rim.
            const auto opposite = sides.find({side.second, side.first});
            if (opposite != sides.end())
                sides.erase(opposite);
            else
                sides.insert(side);
        }
        std::multiset<std::pair<int, int>> expected;
        // Edges hold corner numbers while the sides hold slots, hence the doubling.
        for (const auto& e : edges)
            expected.insert({2 * e.first, 2 * e.second});
        EXPECT_EQ(sides, expected) << type;
        // The mask separates the types with caps from those without. Six lit triangles add 6 * 6 =
        // 36 cap indices to the 36 of the six sides, so depth fail has 72 and depth pass 36.
        const std::uint32_t caps = (type & 0xAA) ? 6u * 6 : 0u;
        EXPECT_EQ(silhouette->getVolumes()[0].IndexCount, caps + 36u) << type;
        silhouette->remove();
        facing->remove();
    }
}

TEST_F(ShadowVolumeTest, AStaticSilhouetteFollowsOnlyALightThatMoves)
{
    Ptr<video::CLight> l = light(video::ELT_POINT, {3, 4, 5});
    CShadowVolumeSceneNode* node = shadow({closedCube()}, ESVT_STATIC_SILHOUETTE_ZPASS);
    node->updateShadowVolumes();
    auto& edges = node->getVolumes()[0].Silhouette->Edges;
    // A marker that no rebuild would produce. It survives while the stored silhouette is reused
    // and vanishes as soon as the edges are worked out again.
    edges.emplace_back(7, 7);
    node->updateShadowVolumes();
    EXPECT_EQ(edges.size(), 7u) << "the same light keeps the silhouette";
    core::CMatrix4<float> moved;
    moved.setTranslation({-3, 4, 5});
    l->setAbsoluteTransformation(moved);
    node->updateShadowVolumes();
    // The reference still sees the same vector, as the slot is reused. The marker is gone and the
    // six rim edges for the new light position are back.
    EXPECT_EQ(edges.size(), 6u);
}

TEST_F(ShadowVolumeTest, SlotsServingOtherBuffersGrowAndStayInBounds)
{
    // A: many vertices, one triangle. B: few vertices, many triangles.
    std::vector<Vector> many(30, Vector(5, 5, 0));
    // Only the first three points are used by A's triangle; the other 27 merely raise the vertex
    // count. A needs 60 slots and room for 24 indices, B needs 8 slots and room for 6 * 24 = 144.
    many[0] = {0, 0, 0};
    many[1] = {1, 0, 0};
    many[2] = {0, 1, 0};
    const SBufferData a = indexedFloats(many, {0, 1, 2});
    const SBufferData b = indexedFloats({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                                        {0, 1, 2, 2, 1, 3, 0, 1, 2, 2, 1, 3, 0, 1, 2, 2, 1, 3});
    for (E_SHADOW_VOLUME_TYPE type : {ESVT_ZPASS, ESVT_ZFAIL, ESVT_SILHOUETTE_ZPASS, ESVT_SILHOUETTE_ZFAIL,
                                      ESVT_STATIC_ZFAIL, ESVT_STATIC_SILHOUETTE_ZFAIL})
    {
        Driver->deleteAllDynamicLights();
        Ptr<video::CLight> l = light(video::ELT_POINT, {0.25f, 0.25f, 5});
        CShadowVolumeSceneNode* node = shadow({a, b}, type);
        node->updateShadowVolumes();
        ASSERT_EQ(node->getUsedVolumeCount(), 2u);

        // The light moves and the buffers change places: each slot serves the other buffer.
        core::CMatrix4<float> moved;
        // A new position makes the static types, which keep their result for an unmoved light,
        // work out their volumes again.
        moved.setTranslation({0.3f, 0.2f, 6});
        l->setAbsoluteTransformation(moved);
        Ptr<CMesh> swapped = makeMesh(Driver, {b, a});
        // Slot 0, filled for A, now needs more indices for B, and slot 1, filled for B, needs more
        // vertices for A. Each kind of growth is thus met once.
        node->setShadowMesh(swapped);
        node->updateShadowVolumes();
        ASSERT_EQ(node->getUsedVolumeCount(), 2u) << type;
        for (std::uint32_t k = 0; k < 2; ++k)
        {
            const Volume& v = node->getVolumes()[k];
            const Ptr<CMeshBuffer> served = swapped->getMeshBuffer(k);
            // All triangles of both buffers face the light: B, now first, has six and A has one.
            const std::uint32_t lit = k == 0 ? 6 : 1;
            EXPECT_GE(v.Capacity, 2 * served->getVertexStreams()->getVertexCount()) << type << " " << k;
            // The division comes first, so this is whole triangles times 24: 18 / 3 * 24 = 144 for
            // B.
            EXPECT_GE(v.Indices.size(), served->getPrimitiveStream().getIndexCount() / 3 * 24) << type << " " << k;
            // Edge neighbours worked out for the former buffer would not fit the new one, so the
            // connectivity must name the buffer now served.
            if (v.Silhouette)
                EXPECT_EQ(v.Silhouette->Connectivity.MeshBuffer.get(), served.get()) << type << " " << k;
            else
                EXPECT_EQ(v.IndexCount, lit * ((type & 0xAA) ? 24u : 18u)) << type << " " << k;
        }
        node->remove();
    }
}

// 32768 vertices need 65536 slots, more than a 16-bit count can express. The largest size used by
// the STSV test further down, 32767 vertices with 65534 slots, is still accepted.
TEST_F(ShadowVolumeTest, BuffersTooLargeToNumberGiveNoVolumeAndOneLine)
{
    light(video::ELT_POINT, {0, 0, 5});
    std::vector<Vector> points(32768, Vector(0, 0, 0));
    points[1] = {1, 0, 0};
    points[2] = {0, 1, 0};
    CShadowVolumeSceneNode* node = shadow({indexedFloats(points, {0, 1, 2})}, ESVT_ZPASS);
    tarn::test::ScopedGlobalLogger logger;
    node->updateShadowVolumes();
    // A second update shows that the refusal is logged once and not again for each update.
    node->updateShadowVolumes();
    EXPECT_EQ(node->getUsedVolumeCount(), 0u);
    EXPECT_EQ(logger.logger().Lines.size(), 1u);
    // Indices of another width than 16 bits are not read as 16-bit numbers either.
    CShadowVolumeSceneNode* wide = shadow({indexedFloats(TrianglePoints, {0, 1, 2}, video::EIT_32BIT)}, ESVT_ZPASS);
    // The wide node is a new one and logs a line of its own, so the lines are counted from here.
    const std::size_t before = logger.logger().Lines.size();
    wide->updateShadowVolumes();
    wide->updateShadowVolumes();
    EXPECT_EQ(wide->getUsedVolumeCount(), 0u);
    ASSERT_EQ(logger.logger().Lines.size(), before + 1);
    EXPECT_NE(logger.logger().Lines.back().text.find("the mesh buffer has no 16-bit indices"), std::string::npos);
}

// Checks the file layout by byte offset: first without a light, then with writing off, then with
// one volume, and last with two.
TEST_F(ShadowVolumeTest, StsvFiles)
{
    CShadowVolumeSceneNode* node = shadow({indexedFloats(TrianglePoints, {0, 1, 2})}, ESVT_ZPASS);
    std::int32_t written = 0;
    const std::string empty = saved(node, true, os::EEN_LITTLE, &written);
    ASSERT_EQ(empty.size(), 43u) << "no light, no volume";
    EXPECT_EQ(written, 43);
    // The length is given because the expected bytes end in a zero. The two bytes after the tag
    // change places when the file is saved big-endian.
    EXPECT_EQ(empty.substr(0, 7), std::string("STSV\x34\x12\x00", 7));
    EXPECT_EQ(empty.substr(31), std::string(12, '\0'));
    EXPECT_EQ(saved(node, true, os::EEN_BIG).substr(0, 6), "STSV\x12\x34");
    EXPECT_FALSE(node->load(nullptr));

    light(video::ELT_POINT, {0.25f, 0.25f, 5});
    Parent->setPosition({10, 0, 0});
    Parent->updateAbsolutePosition(true);
    // The light would now give a volume, so an unchanged count shows that saving with write off
    // skips the update as well as the output.
    const std::uint32_t updates = node->getUpdateCount();
    EXPECT_TRUE(saved(node, false, os::EEN_LITTLE, &written).empty());
    EXPECT_EQ(written, 0);
    EXPECT_EQ(node->getUpdateCount(), updates) << "nothing is updated";
    EXPECT_EQ(node->getUsedVolumeCount(), 0u);

    // No update was called since the light was added: a save that writes brings the volumes up to
    // date itself.
    const std::string file = saved(node);
    ASSERT_EQ(file.size(), 43u + 12 * 6 + 2 * 18);
    std::uint32_t count = 0;
    // The slot count stands at byte 31 and the positions start at 35. Both offsets are odd, so the
    // values are copied out instead of being read through a cast pointer.
    std::memcpy(&count, &file[31], 4);
    EXPECT_EQ(count, 6u);
    float first[3];
    // Corner 0 is at the origin in the mesh and is written moved by the parent's 10 along X,
    // unlike the vertices kept in memory.
    std::memcpy(first, &file[35], 12);
    EXPECT_EQ(Vector(first[0], first[1], first[2]), Vector(10, 0, 0)) << "slot 0 in world space";
    std::vector<std::uint16_t> indices(18);
    // The indices start four bytes after the 72 bytes of positions, at 39 + 72 = 111.
    std::memcpy(indices.data(), &file[39 + 72], 36);
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 0, 0, 5, 1}));
    std::uint16_t tail[2];
    std::memcpy(tail, &file[39 + 72 + 36], 4);
    // The last four bytes are two 16-bit numbers with the values LowestVertex and VertexEnd have
    // for this triangle, 0 and 6.
    EXPECT_EQ(tail[0], 0);
    EXPECT_EQ(tail[1], 6);

    // A second buffer's volume numbers its slots after the first's.
    node->setShadowMesh(makeMesh(Driver, {indexedFloats(TrianglePoints, {0, 1, 2}), indexedFloats(TrianglePoints, {0, 1, 2})}));
    // Twelve slots and 36 indices give 43 + 144 + 72 = 259 bytes. The fixed part does not grow
    // with the number of volumes.
    EXPECT_EQ(saved(node).size(), 43u + 12 * 12 + 2 * 36);
}

// Saved by name through the interface: the answer is the byte count written, 0 when nothing is.
TEST_F(ShadowVolumeTest, SavingByNameAnswersTheBytesWritten)
{
    CShadowVolumeSceneNode* node = shadow({indexedFloats(TrianglePoints, {0, 1, 2})}, ESVT_ZPASS);
    light(video::ELT_POINT, {0.25f, 0.25f, 5});
    IShadowVolumeSceneNode* shadowNode = node;
    // Names are opened under the application folder.
    tarn::test::TempFolder folder("tarn_stsv");
    ASSERT_TRUE(folder.valid());
    // A named string, because the global path points into its buffer until the old pointer is put
    // back at the end.
    std::string root = folder.path();
    char* const savedRoot = m_gAppPath;
    m_gAppPath = root.data();
    const std::int32_t written = shadowNode->save("volume.stsv", true, core::CMatrix4<float>());
    EXPECT_EQ(written, 43 + 12 * 6 + 2 * 18);
    ASSERT_TRUE(std::filesystem::exists(folder / "volume.stsv"));
    // The answer must match what is on disk, 43 + 72 + 36 = 151 bytes.
    EXPECT_EQ(std::filesystem::file_size(folder / "volume.stsv"), static_cast<std::uintmax_t>(written));
    EXPECT_EQ(shadowNode->save("volume.stsv", false, core::CMatrix4<float>()), 0) << "write off";
    // Even with writing off the named file is opened, and that empties what the save before had
    // put there.
    EXPECT_EQ(std::filesystem::file_size(folder / "volume.stsv"), 0u) << "opened, not appended";
    EXPECT_EQ(shadowNode->save("missing/volume.stsv", true, core::CMatrix4<float>()), 0) << "no such folder";
    EXPECT_EQ(shadowNode->save(nullptr, true, core::CMatrix4<float>()), 0);
    m_gAppPath = savedRoot;
}

TEST_F(ShadowVolumeTest, StsvRefusesMoreSlotsThanItsNumbersReach)
{
    light(video::ELT_POINT, {0, 0, 5});
    // One such buffer takes 65534 slots and can still be numbered, but the file numbers both
    // volumes in one run, and 131068 is out of range for 16-bit indices.
    std::vector<Vector> points(32767, Vector(0, 0, 0));
    points[1] = {1, 0, 0};
    points[2] = {0, 1, 0};
    CShadowVolumeSceneNode* node =
        shadow({indexedFloats(points, {0, 1, 2}), indexedFloats(points, {0, 1, 2})}, ESVT_ZPASS);
    tarn::test::ScopedGlobalLogger logger;
    // Starts at a value that is no valid count, so the 0 checked below must come from save().
    std::int32_t written = -1;
    EXPECT_TRUE(saved(node, true, os::EEN_LITTLE, &written).empty());
    EXPECT_EQ(written, 0);
    // The volumes themselves are built as usual. Only the file is refused, as a whole and with one
    // logged line.
    EXPECT_EQ(node->getUsedVolumeCount(), 2u);
    EXPECT_EQ(logger.logger().Lines.size(), 1u);
}

} // namespace
