// The flat and the oct-tree triangle selectors: reading meshes, the three queries, placement
// by the node, and the tree agreeing with the flat search.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/scene/COctTreeTriangleSelector.h"
#include "engine/scene/CEmptySceneNode.h"
#include "tests/engine/scene/TriangleMeshes.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::scene;
using namespace scene_test;

namespace {

template <class T> using Ptr = boost::intrusive_ptr<T>;
using V = core::vector3d<float>;
using Tri = core::triangle3d<float>;
using Box = core::aabbox3d<float>;
using Line = core::line3d<float>;

std::array<float, 9> key(const Tri& t)
{
    return {t.pointA.X, t.pointA.Y, t.pointA.Z, t.pointB.X, t.pointB.Y, t.pointB.Z, t.pointC.X, t.pointC.Y, t.pointC.Z};
}

std::vector<std::array<float, 9>> sorted(const std::vector<Tri>& triangles)
{
    std::vector<std::array<float, 9>> keys;
    for (const Tri& t : triangles)
        keys.push_back(key(t));
    std::sort(keys.begin(), keys.end());
    return keys;
}

template <class Query> std::vector<Tri> run(const ITriangleSelector& s, const Query& q, std::int32_t max = -1)
{
    std::vector<Tri> out(static_cast<std::size_t>(std::max(s.getTriangleCount(), 1)));
    std::int32_t count = -7;
    s.getTriangles(out.data(), max < 0 ? s.getTriangleCount() : max, count, q, nullptr);
    out.resize(static_cast<std::size_t>(count));
    return out;
}

std::vector<Tri> all(const ITriangleSelector& s, std::int32_t max, const core::CMatrix4<float>* m = nullptr)
{
    std::vector<Tri> out(static_cast<std::size_t>(std::max(s.getTriangleCount(), 1)));
    std::int32_t count = -7;
    s.getTriangles(out.data(), max, count, m);
    out.resize(static_cast<std::size_t>(count));
    return out;
}

// A small triangle in the z = c plane around (x, y).
Tri small(float x, float y, float z, float r = 0.1f) { return Tri(V(x - r, y - r, z), V(x + r, y - r, z), V(x, y + r, z)); }

class TriangleSelectorTest : public ::testing::Test
{
protected:
    void SetUp() override { Driver = new tarn::test::RecordingDriver(); }
    void TearDown() override { Driver->drop(); }

    Ptr<CMesh> mesh(const std::vector<SBufferData>& buffers) { return makeMesh(Driver, buffers); }
    Ptr<CMesh> soup(const std::vector<Tri>& triangles) { return mesh({triangleSoup(triangles)}); }

    tarn::test::RecordingDriver* Driver = nullptr;
};

TEST_F(TriangleSelectorTest, ReadsTriangleListsInReversedOrderAndSkipsOtherPrimitives)
{
    const std::vector<V> p = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(5, 5, 5)};
    SBufferData strip = indexedFloats(p, {0, 1, 2, 3});
    strip.Primitive = video::EPT_TRIANGLE_STRIP;
    SBufferData fan = indexedFloats(p, {0, 1, 2});
    fan.Primitive = video::EPT_TRIANGLE_FAN;

    CTriangleSelector* onlyStrips = new CTriangleSelector(mesh({strip, fan}), nullptr, false);
    EXPECT_EQ(0, onlyStrips->getTriangleCount());
    EXPECT_TRUE(run(*onlyStrips, Box(-10, -10, -10, 10, 10, 10)).empty());
    EXPECT_TRUE(run(*onlyStrips, Line(0.2f, 0.2f, -1, 0.2f, 0.2f, 1)).empty());
    onlyStrips->drop();

    CTriangleSelector* s = new CTriangleSelector(mesh({strip, indexedFloats(p, {0, 1, 2, 1, 3, 2})}), nullptr, false);
    ASSERT_EQ(2, s->getTriangleCount());
    EXPECT_EQ(Tri(p[2], p[1], p[0]), s->getTriangleList()[0]);
    EXPECT_EQ(Tri(p[2], p[3], p[1]), s->getTriangleList()[1]);
    // The stored normal (P3 − P1) × (P2 − P1) is the mesh's own (v1 − v0) × (v2 − v0).
    const Tri& t = s->getTriangleList()[0];
    EXPECT_EQ((p[1] - p[0]).crossProduct(p[2] - p[0]), (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA));
    s->drop();
}

TEST_F(TriangleSelectorTest, ConvertsEachValueTypeByValue)
{
    // Vertex 1 has -3 (or 253 unsigned) in its first component; 2 components give z = 0, a
    // fourth component is ignored.
    struct Case
    {
        video::E_VERTEX_ATTRIBUTE_VALUE_TYPE Type;
        std::uint16_t Components;
        std::vector<double> Values;
        V Expected;
    };
    const std::vector<Case> cases = {
        {video::EVAVT_BYTE, 3, {0, 0, 0, -3, 1, 2, 0, 0, 0}, V(-3, 1, 2)},
        {video::EVAVT_UBYTE, 3, {0, 0, 0, 253, 1, 2, 0, 0, 0}, V(253, 1, 2)},
        {video::EVAVT_SHORT, 3, {0, 0, 0, -3, 1, 2, 0, 0, 0}, V(-3, 1, 2)},
        {video::EVAVT_USHORT, 2, {0, 0, 60000, 7, 0, 0}, V(60000, 7, 0)},
        {video::EVAVT_INT, 4, {0, 0, 0, 0, -3, 1, 2, 99, 0, 0, 0, 0}, V(-3, 1, 2)},
        {video::EVAVT_UINT, 3, {0, 0, 0, 70000, 1, 2, 0, 0, 0}, V(70000, 1, 2)},
        {video::EVAVT_FLOAT, 2, {0, 0, -3.5, 1.25, 0, 0}, V(-3.5f, 1.25f, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.Type));
        SBufferData data;
        data.ValueType = c.Type;
        data.Components = c.Components;
        for (double v : c.Values)
            switch (c.Type)
            {
            case video::EVAVT_BYTE: appendValue(data.Vertices, static_cast<std::int8_t>(v)); break;
            case video::EVAVT_UBYTE: appendValue(data.Vertices, static_cast<std::uint8_t>(v)); break;
            case video::EVAVT_SHORT: appendValue(data.Vertices, static_cast<std::int16_t>(v)); break;
            case video::EVAVT_USHORT: appendValue(data.Vertices, static_cast<std::uint16_t>(v)); break;
            case video::EVAVT_INT: appendValue(data.Vertices, static_cast<std::int32_t>(v)); break;
            case video::EVAVT_UINT: appendValue(data.Vertices, static_cast<std::uint32_t>(v)); break;
            default: appendValue(data.Vertices, static_cast<float>(v)); break;
            }
        data.VertexCount = 3;
        data.Stride = static_cast<std::uint16_t>(data.Vertices.size() / 3);
        data.IndexCount = 3;
        CTriangleSelector* s = new CTriangleSelector(mesh({data}), nullptr, false);
        ASSERT_EQ(1, s->getTriangleCount());
        EXPECT_EQ(c.Expected, s->getTriangleList()[0].pointB);
        s->drop();
    }

    // A component count of 1 or 5 adds nothing.
    SBufferData odd = indexedFloats({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
    odd.Components = 1;
    CTriangleSelector* none = new CTriangleSelector(mesh({odd}), nullptr, false);
    EXPECT_EQ(0, none->getTriangleCount());
    none->drop();
}

TEST_F(TriangleSelectorTest, HonoursTheIndexWidthAndDropsTrianglesOutsideTheVertices)
{
    const std::vector<V> p = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)};
    for (video::E_INDEX_TYPE type : {video::EIT_8BIT, video::EIT_16BIT, video::EIT_32BIT})
    {
        SCOPED_TRACE(int(type));
        // The middle triangle names vertex 4 of four: it is dropped, the others stay.
        CTriangleSelector* s =
            new CTriangleSelector(mesh({indexedFloats(p, {0, 1, 2, 0, 4, 1, 1, 2, 3}, type)}), nullptr, false);
        ASSERT_EQ(2, s->getTriangleCount());
        EXPECT_EQ(Tri(p[2], p[1], p[0]), s->getTriangleList()[0]);
        EXPECT_EQ(Tri(p[3], p[2], p[1]), s->getTriangleList()[1]);
        s->drop();
    }

    // An index count beyond the index buffer reads only what the buffer holds.
    SBufferData shortIndices = indexedFloats(p, {0, 1, 2});
    shortIndices.IndexCount = 3000;
    CTriangleSelector* s = new CTriangleSelector(mesh({shortIndices}), nullptr, false);
    EXPECT_EQ(1, s->getTriangleCount());
    s->drop();

    // Vertices beyond the vertex buffer are not read either.
    SBufferData shortVertices = indexedFloats(p, {0, 1, 2, 1, 2, 3});
    shortVertices.VertexCount = 100;
    shortVertices.Vertices.resize(3 * 12);
    s = new CTriangleSelector(mesh({shortVertices}), nullptr, false);
    EXPECT_EQ(1, s->getTriangleCount());
    s->drop();

    // A stream set that does not count its vertices (a mesh of separate sources leaves the count
    // at 0) is read as far as its buffer holds them.
    Ptr<CMesh> uncounted = mesh({indexedFloats(p, {0, 1, 2, 1, 2, 3})});
    uncounted->getMeshBuffer(0)->getVertexStreams()->setVertexCount(0);
    s = new CTriangleSelector(uncounted, nullptr, false);
    ASSERT_EQ(2, s->getTriangleCount());
    EXPECT_EQ(Tri(p[3], p[2], p[1]), s->getTriangleList()[1]);
    s->drop();
}

TEST_F(TriangleSelectorTest, PlacesTrianglesByTheNode)
{
    const Tri near0 = small(0, 0, 0);
    const Tri near10 = small(-10, 0, 0);
    const Ptr<CMesh> m = soup({near0, near10});
    CEmptySceneNode* node = new CEmptySceneNode();
    node->setPosition(V(10, 0, 0));
    node->updateAbsolutePosition(false);

    // World space: moved once at construction, later moves are not followed.
    CTriangleSelector* world = new CTriangleSelector(m, node, true);
    node->setPosition(V(50, 0, 0));
    node->updateAbsolutePosition(false);
    std::vector<Tri> got = run(*world, Box(-1, -1, -1, 1, 1, 1));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(V(0, 0.1f, 0), got[0].pointA);
    world->drop();

    // Local space: the query box is brought into the node's space, the result out of it.
    node->setPosition(V(10, 0, 0));
    node->updateAbsolutePosition(false);
    CTriangleSelector* local = new CTriangleSelector(m, node, false);
    got = run(*local, Box(-1, -1, -1, 1, 1, 1));
    ASSERT_EQ(1u, got.size());
    EXPECT_NEAR(0.0f, got[0].pointA.X, 1e-5f);
    EXPECT_NEAR(0.1f, got[0].pointA.Y, 1e-5f);
    // The extra matrix applies after the node's transformation.
    core::CMatrix4<float> up;
    up.setTranslation(V(0, 5, 0));
    std::vector<Tri> moved = all(*local, 2, &up);
    ASSERT_EQ(2u, moved.size());
    EXPECT_NEAR(10.0f, moved[0].pointA.X, 1e-5f);
    EXPECT_NEAR(5.1f, moved[0].pointA.Y, 1e-5f);
    local->drop();
    node->drop();
}

TEST_F(TriangleSelectorTest, QueriesFollowTheirEdgeRules)
{
    const Tri face(V(1, 0, 0), V(1, 1, 0), V(1, 0, 1)); // in the plane x = 1
    const Tri wall(V(0, -1, 5), V(0, 1, 5), V(2, 0, 5)); // in the plane z = 5
    CTriangleSelector* s = new CTriangleSelector(soup({face, wall, small(9, 9, 9), small(8, 8, 8), small(7, 7, 7)}),
                                                 nullptr, false);

    struct LineCase
    {
        const char* Name;
        Line L;
        std::size_t Hits;
    };
    const std::vector<LineCase> lines = {
        {"through the wall", Line(0.5f, 0, 0, 0.5f, 0, 10), 1},
        {"reversed", Line(0.5f, 0, 10, 0.5f, 0, 0), 1},
        {"ending on the wall", Line(0.5f, 0, 0, 0.5f, 0, 5), 0},
        {"zero length", Line(0.5f, 0, 5, 0.5f, 0, 5), 0},
        {"in the wall's plane", Line(-1, 0, 5, 3, 0, 5), 0},
        {"beside the wall", Line(5, 5, 0, 5, 5, 10), 0},
    };
    for (const LineCase& c : lines)
    {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Hits, run(*s, c.L).size());
    }

    // A triangle touching the box only on a face plane is returned.
    const std::vector<Tri> touching = run(*s, Box(-1, -1, -1, 1, 0.5f, 0.5f));
    ASSERT_EQ(1u, touching.size());
    EXPECT_EQ(Tri(face.pointC, face.pointB, face.pointA), touching[0]);

    // Capacity: the all-triangles query writes the first ones; no query writes past maxCount,
    // and a capacity of 0 writes nothing.
    EXPECT_EQ(2u, all(*s, 2).size());
    EXPECT_EQ(0u, all(*s, 0).size());
    Tri guard[2] = {};
    std::int32_t count = -1;
    s->getTriangles(guard, 1, count, Box(-100, -100, -100, 100, 100, 100), nullptr);
    EXPECT_EQ(1, count);
    EXPECT_EQ(Tri(), guard[1]);
    s->getTriangles(guard, 0, count, Box(-100, -100, -100, 100, 100, 100), nullptr);
    EXPECT_EQ(0, count);
    s->getTriangles(guard, 0, count, Line(0.5f, 0, 0, 0.5f, 0, 10), nullptr);
    EXPECT_EQ(0, count);
    s->drop();
}

// ---- Oct-tree ---------------------------------------------------------------------------------

class OctTreeTest : public TriangleSelectorTest
{
protected:
    COctTreeTriangleSelector* tree(const Ptr<CMesh>& m, std::int32_t threshold = 32)
    {
        return new COctTreeTriangleSelector(m.get(), nullptr, threshold, false);
    }
};

// Triangles spread over a cube: mostly small ones, some large ones crossing the centre planes.
std::vector<Tri> randomTriangles(std::mt19937& random, int count)
{
    std::uniform_real_distribution<float> place(-50, 50);
    std::uniform_real_distribution<float> size(0.1f, 3);
    std::vector<Tri> out;
    for (int i = 0; i < count; ++i)
    {
        const V c(place(random), place(random), place(random));
        const float r = i % 10 == 0 ? size(random) * 10 : size(random);
        out.push_back(Tri(c + V(-r, 0, place(random) / 50 * r), c + V(r, r / 2, 0), c + V(0, -r, r)));
    }
    return out;
}

TEST_F(OctTreeTest, ReturnsTheSameTrianglesAsTheFlatSelector)
{
    std::mt19937 random(31);
    const Ptr<CMesh> m = soup(randomTriangles(random, 2000));
    CTriangleSelector* flat = new CTriangleSelector(m, nullptr, false);
    COctTreeTriangleSelector* oct = tree(m, 8);
    ASSERT_EQ(flat->getTriangleCount(), oct->getTriangleCount());
    EXPECT_GT(oct->getNodeCount(), 8);

    struct Named
    {
        const char* Name;
        Box B;
    };
    const std::vector<Named> boxes = {{"everything", Box(-100, -100, -100, 100, 100, 100)},
                                      {"an octant", Box(0, 0, 0, 60, 60, 60)},
                                      {"a slab through the centre", Box(-1, -60, -60, 1, 60, 60)},
                                      {"outside", Box(200, 200, 200, 300, 300, 300)}};
    for (const Named& b : boxes)
    {
        SCOPED_TRACE(b.Name);
        EXPECT_EQ(sorted(run(*flat, b.B)), sorted(run(*oct, b.B)));
    }

    std::uniform_real_distribution<float> place(-60, 60);
    std::uniform_real_distribution<float> extent(0, 15);
    int nonEmpty = 0;
    for (int i = 0; i < 300; ++i)
    {
        const V a(place(random), place(random), place(random));
        const Box box(a, a + V(extent(random), extent(random), extent(random)));
        const std::vector<Tri> expected = run(*flat, box);
        nonEmpty += !expected.empty();
        ASSERT_EQ(sorted(expected), sorted(run(*oct, box))) << i;

        const Line line(a, V(place(random), place(random), place(random)));
        ASSERT_EQ(sorted(run(*flat, line)), sorted(run(*oct, line))) << i;
    }
    EXPECT_GT(nonEmpty, 50);
    flat->drop();
    oct->drop();
}

// Axis-aligned right triangles with corners on a grid of 4 units, as a level's walls and floors
// are: many lie on a node's middle planes, where two children's boxes meet. No two alike.
std::vector<Tri> gridTriangles(std::mt19937& random, int count)
{
    std::uniform_int_distribution<int> place(-12, 12), plane(0, 2), size(-3, 3);
    std::set<std::array<float, 9>> seen;
    std::vector<Tri> out;
    while (static_cast<int>(out.size()) < count)
    {
        const V c(4.f * static_cast<float>(place(random)), 4.f * static_cast<float>(place(random)),
                  4.f * static_cast<float>(place(random)));
        const float r = 4.f * static_cast<float>(size(random));
        if (r == 0)
            continue;
        const int p = plane(random);
        const V u = p == 0 ? V(r, 0, 0) : p == 1 ? V(0, r, 0) : V(0, 0, r);
        const V v = p == 0 ? V(0, r, 0) : p == 1 ? V(0, 0, r) : V(r, 0, 0);
        const Tri t(c, c + u, c + v);
        if (seen.insert(key(t)).second)
            out.push_back(t);
    }
    return out;
}

// The tree checked against its own rules rather than against a copy of its build: every
// triangle of the mesh is held by one node; a node's own triangles keep the mesh's order and fit
// no child's box; a child's triangles fit its corner's box and no lower corner's; the box and line
// queries answer in tree order (a capped one the first of it), the all-triangles query in the
// mesh's order as the flat selector does. Scattered triangles, and triangles on a grid.
TEST_F(OctTreeTest, HoldsEachTriangleOnceAndAnswersInTreeOrder)
{
    for (const bool onGrid : {false, true})
    {
        SCOPED_TRACE(onGrid ? "on a grid" : "scattered");
        std::mt19937 random(5);
        const Ptr<CMesh> m = soup(onGrid ? gridTriangles(random, 1500) : randomTriangles(random, 1500));
        COctTreeTriangleSelector* s = tree(m, 8);
        CTriangleSelector* flat = new CTriangleSelector(m, nullptr, false);
        const CTriangleSelector::TriangleList& list = flat->getTriangleList();
        std::map<std::array<float, 9>, std::size_t> indexOf;
        for (std::size_t i = 0; i < list.size(); ++i)
            indexOf[key(list[i])] = i;
        ASSERT_EQ(list.size(), indexOf.size());

        std::vector<int> held(list.size(), 0);
        std::vector<Tri> treeOrder;
        int nodes = 0;
        const auto inside = [](const Box& b, const Tri& t)
        { return b.isPointInside(t.pointA) && b.isPointInside(t.pointB) && b.isPointInside(t.pointC); };
        // Appends the node's subtree to treeOrder and answers how many triangles it holds.
        std::function<std::size_t(const COctTreeTriangleSelector::SOctTreeNode&)> walk =
            [&](const COctTreeTriangleSelector::SOctTreeNode& node) -> std::size_t
        {
            ++nodes;
            const std::size_t first = treeOrder.size();
            Box corner[8];
            V edges[8];
            node.Box.getEdges(edges);
            for (int k = 0; k < 8; ++k)
            {
                corner[k] = Box(node.Box.getCenter());
                corner[k].addInternalPoint(edges[k]);
            }
            std::size_t previous = 0;
            for (std::uint32_t i = 0; i < node.TriangleCount; ++i)
            {
                const Tri& t = s->getNodeTriangle(node, i);
                const std::size_t index = indexOf.at(key(t));
                EXPECT_TRUE(i == 0 || index > previous) << "own triangles out of the list's order";
                previous = index;
                ++held[index];
                treeOrder.push_back(t);
                if (node.ChildMask)
                    for (int k = 0; k < 8; ++k)
                        EXPECT_FALSE(inside(corner[k], t)) << "kept a triangle that fits child " << k;
            }
            for (int k = 0; k < 8; ++k)
            {
                const COctTreeTriangleSelector::SOctTreeNode* child = s->getChild(node, k);
                if (!child)
                    continue;
                const std::size_t from = treeOrder.size();
                EXPECT_GT(walk(*child), 0u);
                for (std::size_t j = from; j < treeOrder.size(); ++j)
                {
                    EXPECT_TRUE(inside(corner[k], treeOrder[j])) << "child " << k;
                    for (int lower = 0; lower < k; ++lower)
                        EXPECT_FALSE(inside(corner[lower], treeOrder[j])) << "child " << k << " took one of " << lower;
                }
            }
            for (std::size_t j = first; j < treeOrder.size(); ++j)
                EXPECT_TRUE(inside(node.Box, treeOrder[j]));
            return treeOrder.size() - first;
        };
        ASSERT_NE(nullptr, s->getRoot());
        EXPECT_EQ(list.size(), walk(*s->getRoot()));
        EXPECT_EQ(s->getNodeCount(), nodes);
        EXPECT_GT(nodes, 50);
        EXPECT_EQ(std::vector<int>(list.size(), 1), held);

        const Box everything(-100, -100, -100, 100, 100, 100);
        const auto keys = [](const std::vector<Tri>& triangles)
        {
            std::vector<std::array<float, 9>> out;
            for (const Tri& t : triangles)
                out.push_back(key(t));
            return out;
        };
        EXPECT_EQ(keys(treeOrder), keys(run(*s, everything)));
        EXPECT_EQ(keys(std::vector<Tri>(treeOrder.begin(), treeOrder.begin() + 100)), keys(run(*s, everything, 100)));

        EXPECT_EQ(keys(treeOrder), keys(std::vector<Tri>(s->getTriangleList().begin(), s->getTriangleList().end())));
        EXPECT_EQ(keys(all(*flat, 2000)), keys(all(*s, 2000)));
        core::CMatrix4<float> moved;
        moved.setTranslation(V(3, -2, 1));
        EXPECT_EQ(keys(all(*flat, 700, &moved)), keys(all(*s, 700, &moved)));

        // A line's hits come in tree order too.
        std::uniform_real_distribution<float> place(-60, 60);
        int hits = 0;
        for (int i = 0; i < 100; ++i)
        {
            const Line line(V(place(random), place(random), place(random)),
                            V(place(random), place(random), place(random)));
            const std::vector<std::array<float, 9>> flatHits = sorted(run(*flat, line));
            std::vector<Tri> expected;
            for (const Tri& t : treeOrder)
                if (std::binary_search(flatHits.begin(), flatHits.end(), key(t)))
                    expected.push_back(t);
            hits += static_cast<int>(expected.size());
            ASSERT_EQ(keys(expected), keys(run(*s, line))) << i;
        }
        EXPECT_GT(hits, 20);
        flat->drop();
        s->drop();
    }
}

TEST_F(OctTreeTest, SplitsAboveTheThresholdAndLogsTheBuild)
{
    std::vector<Tri> eight;
    for (int k = 0; k < 8; ++k)
        eight.push_back(small(k & 4 ? 5.f : -5.f, k & 1 ? 5.f : -5.f, k & 2 ? 5.f : -5.f));
    std::vector<Tri> thirtyTwo;
    for (int i = 0; i < 4; ++i)
        thirtyTwo.insert(thirtyTwo.end(), eight.begin(), eight.end());
    std::vector<Tri> thirtyThree = thirtyTwo;
    thirtyThree.push_back(small(5, 5, 5));

    tarn::test::ScopedGlobalLogger logger;
    COctTreeTriangleSelector* flat = tree(soup(thirtyTwo));
    EXPECT_EQ(1, flat->getNodeCount());
    ASSERT_EQ(1u, logger.logger().Lines.size());
    const std::string& line = logger.logger().Lines[0].text;
    EXPECT_EQ(0u, line.find("Needed ")) << line;
    EXPECT_NE(std::string::npos, line.find("ms to create OctTreeTriangleSelector.(1 nodes, 32 polys)")) << line;
    EXPECT_EQ(ELL_INFORMATION, logger.logger().Lines[0].level);
    flat->drop();

    COctTreeTriangleSelector* split = tree(soup(thirtyThree));
    EXPECT_EQ(9, split->getNodeCount());
    EXPECT_EQ(0u, split->getRoot()->TriangleCount);
    split->drop();

    // Without triangle lists: no tree and no log line.
    logger.logger().Lines.clear();
    SBufferData strip = triangleSoup(thirtyThree);
    strip.Primitive = video::EPT_TRIANGLE_STRIP;
    COctTreeTriangleSelector* empty = tree(mesh({strip}));
    EXPECT_EQ(nullptr, empty->getRoot());
    EXPECT_TRUE(run(*empty, Box(-100, -100, -100, 100, 100, 100)).empty());
    EXPECT_TRUE(logger.logger().Lines.empty());
    empty->drop();
}

TEST_F(OctTreeTest, SortsTrianglesByTheChildBoxesTheyFit)
{
    std::vector<Tri> triangles;
    for (int k = 0; k < 8; ++k)
        triangles.push_back(small(k & 4 ? 5.f : -5.f, k & 1 ? 5.f : -5.f, k & 2 ? 5.f : -5.f));
    const Tri crossing(V(-3, 1, 1), V(3, 1, 1), V(0, 2, 1));   // crosses x = 0
    const Tri onPlane(V(0, -5, -5), V(0, -4, -5), V(0, -5, -4)); // in x = 0, low y and z
    triangles.push_back(crossing);
    triangles.push_back(onPlane);
    COctTreeTriangleSelector* s = tree(soup(triangles), 2);
    const COctTreeTriangleSelector::SOctTreeNode* root = s->getRoot();
    ASSERT_EQ(1u, root->TriangleCount);
    EXPECT_EQ(crossing.pointB, s->getNodeTriangle(*root, 0).pointB);
    // The triangle on the plane x = 0 goes to the lower side, child 0, not child 4.
    const COctTreeTriangleSelector::SOctTreeNode* child0 = s->getChild(*root, 0);
    ASSERT_NE(nullptr, child0);
    ASSERT_EQ(2u, child0->TriangleCount);
    EXPECT_EQ(onPlane.pointA, s->getNodeTriangle(*child0, 1).pointC);
    ASSERT_NE(nullptr, s->getChild(*root, 4));
    EXPECT_EQ(1u, s->getChild(*root, 4)->TriangleCount);
    s->drop();

    // Coinciding triangles make a point box, which is never split.
    COctTreeTriangleSelector* point = tree(soup(std::vector<Tri>(100, Tri(V(1, 1, 1), V(1, 1, 1), V(1, 1, 1)))));
    EXPECT_EQ(1, point->getNodeCount());
    point->drop();

    // At 2^24, where floats lie 2 apart, a box 2 wide has its centre on a face: every triangle
    // fits the same child again. The build stops at a bounded depth instead of recursing for ever.
    const float f = 16777216.0f;
    COctTreeTriangleSelector* deep = tree(soup(std::vector<Tri>(40, Tri(V(f, f, f), V(f + 2, f, f + 2), V(f, f + 2, f)))));
    EXPECT_LT(deep->getNodeCount(), 100);
    EXPECT_EQ(40u, run(*deep, Box(f - 4, f - 4, f - 4, f + 4, f + 4, f + 4)).size());
    deep->drop();
}

TEST_F(OctTreeTest, StopsAtCapacityAndSkipsNodesBesideTheSegment)
{
    std::vector<Tri> triangles;
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 3; ++i)
            triangles.push_back(small(k & 4 ? 5.f : -5.f, k & 1 ? 5.f : -5.f, (k & 2 ? 5.f : -5.f) + i * 0.5f));
    COctTreeTriangleSelector* s = tree(soup(triangles), 3);
    // Four triangles wanted: the root holds none, child 0 three, so the fourth comes from child 1
    // and nothing is written after it.
    std::vector<Tri> out(24);
    std::int32_t count = 0;
    s->getTriangles(out.data(), 4, count, Box(-100, -100, -100, 100, 100, 100), nullptr);
    EXPECT_EQ(4, count);
    EXPECT_EQ(Tri(), out[4]);
    EXPECT_FLOAT_EQ(-5.0f, out[3].pointA.X);
    EXPECT_FLOAT_EQ(5.1f, out[3].pointA.Y);

    // Through two of child 0's triangles; the third lies beyond the end.
    EXPECT_EQ(2u, run(*s, Line(-5, -5, -6, -5, -5, -4.25f)).size());
    // Beside child 0's box, although the segment's own box overlaps it.
    EXPECT_TRUE(run(*s, Line(-5.5f, -4.0f, -5, -4.0f, -5.5f, -5)).empty());
    s->drop();
}

} // namespace
