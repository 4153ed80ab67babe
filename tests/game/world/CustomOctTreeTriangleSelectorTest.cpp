// The room-mesh oct-tree selector over hand-built batch meshes: leaves, primitive kinds, the
// nearest hit, hits at the segment's end, random segments against a test of every triangle,
// and the tree's nodes against a plain recursive construction.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"
#include "game/world/BatchSegmentGroup.h"
#include "game/world/CustomOctTreeTriangleSelector.h"
#include "tests/game/world/RoomFixture.h"

using namespace tarn::test;
using korin::core::aabbox3d;
using korin::core::line3d;
using korin::core::triangle3d;
using korin::core::vector3d;
using korin::scene::CBatchMesh;
using korin::scene::CMeshBuffer;

namespace {

struct Piece
{
    korin::video::E_PRIMITIVE_TYPE type = korin::video::EPT_TRIANGLES;
    std::vector<float> xyz;
    std::vector<std::uint16_t> indices;
};

// Positions stored as shorts, scaled and offset by these on reading.
const korin::video::SScaleOffset k_quantised{{0.5f, 0.25f, 2.0f}, {10.0f, -3.0f, 7.0f}};

// Plain floats, or (quantised) the coordinates as shorts, to be read through k_quantised.
boost::intrusive_ptr<CMeshBuffer> positionBuffer(korin::video::IVideoDriver* driver, const Piece& piece,
                                                 bool quantised = false)
{
    const std::uint32_t vertexBytes = static_cast<std::uint32_t>(piece.xyz.size() * (quantised ? 2 : 4));
    auto* vertexData = new std::uint8_t[vertexBytes + 1];
    if (quantised)
        for (std::size_t i = 0; i < piece.xyz.size(); ++i)
        {
            const auto value = static_cast<std::int16_t>(piece.xyz[i]);
            std::memcpy(vertexData + 2 * i, &value, 2);
        }
    else if (vertexBytes)
        std::memcpy(vertexData, piece.xyz.data(), vertexBytes);
    boost::intrusive_ptr<korin::video::CVertexStreams> streams =
        korin::video::CVertexStreams::allocate(korin::video::EVAM_POSITION);
    boost::intrusive_ptr<korin::video::IBuffer> buffer =
        driver->createBuffer(korin::video::EBT_VERTEX, korin::video::EBU_CPU_ONLY, vertexBytes, vertexData, true);
    streams->setupStreams(buffer, korin::video::EVAM_POSITION);
    if (quantised)
    {
        streams->setStream(
            korin::video::EVA_POSITION,
            korin::video::SVertexStream(buffer, 0, korin::video::EVA_POSITION, korin::video::EVAVT_SHORT, 3, 6));
        streams->setFlag(korin::video::CVertexStreams::EF_QUANTIZED_POSITION, true);
        streams->getScaleOffsets()[0] = k_quantised;
    }
    streams->setVertexCount(static_cast<std::uint32_t>(piece.xyz.size() / 3));
    const std::uint32_t indexBytes = static_cast<std::uint32_t>(piece.indices.size() * 2);
    auto* indexData = new std::uint8_t[indexBytes + 1];
    if (indexBytes)
        std::memcpy(indexData, piece.indices.data(), indexBytes);
    return new CMeshBuffer(streams,
                           korin::video::CPrimitiveStream(
                               driver->createBuffer(korin::video::EBT_INDEX, korin::video::EBU_CPU_ONLY, indexBytes,
                                                    indexData, true),
                               korin::video::EIT_16BIT, 0, static_cast<std::uint32_t>(piece.indices.size()), 0,
                               static_cast<std::uint32_t>(piece.xyz.size() / 3), piece.type));
}

// A group that holds its own ids (a batch node holds all its groups' ids in one array).
struct OwnedGroup : BatchSegmentGroup
{
    std::vector<std::uintptr_t> ids;
    void add(std::uintptr_t id)
    {
        ids.push_back(id);
        segmentIds = ids;
    }
};

// One batch per piece, one segment per batch (split: two, the first half of the triangles and
// the rest); the group lists every segment in order.
boost::intrusive_ptr<CBatchMesh> batchOf(korin::video::IVideoDriver* driver, const std::vector<Piece>& pieces,
                                         OwnedGroup& group, bool quantised = false, bool split = false)
{
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    for (const Piece& piece : pieces)
    {
        const std::uint32_t batch = mesh->addBatch();
        const auto vertices = static_cast<std::uint16_t>(piece.xyz.size() / 3);
        const auto indices = static_cast<std::uint32_t>(piece.indices.size());
        const std::uint32_t first = split ? indices / 6 * 3 : indices;
        group.add(mesh->addSegment(vertices, first, 0));
        if (split)
            group.add(mesh->addSegment(0, indices - first, 0));
        mesh->setBuffer(batch, positionBuffer(driver, piece, quantised), nullptr);
    }
    return mesh;
}

void addTriangle(Piece& piece, const vector3d<float>& a, const vector3d<float>& b, const vector3d<float>& c)
{
    const auto base = static_cast<std::uint16_t>(piece.xyz.size() / 3);
    for (const vector3d<float>* p : {&a, &b, &c})
        piece.xyz.insert(piece.xyz.end(), {p->X, p->Y, p->Z});
    piece.indices.insert(piece.indices.end(), {base, static_cast<std::uint16_t>(base + 1),
                                               static_cast<std::uint16_t>(base + 2)});
}

// A wall across Z at z, two triangles over x, y in [−100, 100].
Piece wall(float z)
{
    Piece piece;
    addTriangle(piece, {-100, -100, z}, {100, -100, z}, {100, 100, z});
    addTriangle(piece, {-100, -100, z}, {100, 100, z}, {-100, 100, z});
    return piece;
}

// The tree as a plain recursive construction makes it: a node's box grows from its first
// triangle's first corner by every corner; past 16 triangles (and a box of some extent), the
// child of each corner of the box in turn, spanning from that corner to the mean of the
// corners, takes the triangles still held whose centroid it holds, when they are more than 16
// and fewer than all the node held.
struct ReferenceNode
{
    aabbox3d<float> box;
    std::vector<CustomOctTreeTriangleSelector::TriangleId> own;
    std::vector<ReferenceNode> children;
};

void buildReference(ReferenceNode& node, CustomOctTreeTriangleSelector& selector)
{
    triangle3d<float> t;
    selector.derefTriangle(t, node.own.front());
    node.box.reset(t.pointA);
    vector3d<float> sum(0, 0, 0);
    for (const auto& id : node.own)
    {
        selector.derefTriangle(t, id);
        node.box.addInternalPoint(t.pointA);
        node.box.addInternalPoint(t.pointB);
        node.box.addInternalPoint(t.pointC);
        sum += t.pointA + t.pointB + t.pointC;
    }
    const std::size_t held = node.own.size();
    const vector3d<float> mean = sum / (3.0f * static_cast<float>(held));
    const vector3d<float> extent = node.box.MaxEdge - node.box.MinEdge;
    if ((extent.X <= 1e-6f && extent.Y <= 1e-6f && extent.Z <= 1e-6f) || held <= 16)
        return;
    const vector3d<float> lo = node.box.MinEdge, hi = node.box.MaxEdge;
    const vector3d<float> corners[8] = {{lo.X, lo.Y, lo.Z}, {lo.X, hi.Y, lo.Z}, {lo.X, lo.Y, hi.Z}, {lo.X, hi.Y, hi.Z},
                                        {hi.X, lo.Y, lo.Z}, {hi.X, hi.Y, lo.Z}, {hi.X, lo.Y, hi.Z}, {hi.X, hi.Y, hi.Z}};
    for (const vector3d<float>& corner : corners)
    {
        aabbox3d<float> childBox(corner);
        childBox.addInternalPoint(mean);
        std::vector<CustomOctTreeTriangleSelector::TriangleId> inside, rest;
        for (const auto& id : node.own)
        {
            selector.derefTriangle(t, id);
            (childBox.isPointInside((t.pointA + t.pointB + t.pointC) * 0.33333334f) ? inside : rest).push_back(id);
        }
        if (inside.size() <= 16 || inside.size() >= held)
            continue;
        node.own.swap(rest);
        node.children.emplace_back();
        node.children.back().own.swap(inside);
        buildReference(node.children.back(), selector);
    }
}

// Compares the selector's nodes from `at` on with the reference's subtree, depth first; the
// index after the subtree.
std::size_t compareTrees(const CustomOctTreeTriangleSelector& selector, std::size_t at, const ReferenceNode& expected,
                         int& mismatches)
{
    const auto& nodes = selector.GetNodes();
    if (at >= nodes.size())
    {
        ++mismatches;
        return at;
    }
    const auto& node = nodes[at];
    // Bit for bit: the sign of a zero and a coordinate that is not a number included.
    if (std::memcmp(&node.box, &expected.box, sizeof node.box) != 0)
        ++mismatches;
    bool same = node.triangleCount == expected.own.size();
    for (std::size_t i = 0; same && i < expected.own.size(); ++i)
    {
        const auto& id = selector.GetTriangleIds()[node.firstTriangle + i];
        same = id.triangle == expected.own[i].triangle && id.segment == expected.own[i].segment;
    }
    if (!same)
        ++mismatches;
    std::size_t next = at + 1;
    for (const ReferenceNode& child : expected.children)
        next = compareTrees(selector, next, child, mismatches);
    if (node.subtreeEnd != next)
        ++mismatches;
    return next;
}

struct Selector
{
    explicit Selector(CustomOctTreeTriangleSelector* s) : s(s) {}
    ~Selector() { s->drop(); }
    CustomOctTreeTriangleSelector* operator->() const { return s; }
    CustomOctTreeTriangleSelector* s;
};

} // namespace

class OctTreeSelectorTest : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        startRooms();
        Driver = Scene->getVideoDriver();
    }
    korin::video::IVideoDriver* Driver = nullptr;
};

TEST_F(OctTreeSelectorTest, SmallGroupsAreOneLeafAndOnlyTrianglesCount)
{
    Piece sixteen;
    for (int i = 0; i < 16; ++i)
        addTriangle(sixteen, {static_cast<float>(i) * 10, 0, 0}, {static_cast<float>(i) * 10 + 5, 0, 0},
                    {static_cast<float>(i) * 10, 5, 0});
    Piece lines = wall(0);
    lines.type = korin::video::EPT_LINES;
    Piece quads = wall(0);
    quads.type = korin::video::EPT_QUADS;
    Piece strip;
    strip.type = korin::video::EPT_TRIANGLE_STRIP;
    strip.xyz = {0, 0, 50, 10, 0, 50, 0, 10, 50, 10, 10, 50};
    strip.indices = {0, 1, 2, 3};
    OwnedGroup group;
    auto mesh = batchOf(Driver, {sixteen, lines, quads, strip}, group);
    Selector selector(new CustomOctTreeTriangleSelector(mesh.get(), &group));
    EXPECT_EQ(selector->getTriangleCount(), 18);
    EXPECT_EQ(selector->GetNodeCount(), 1);
    triangle3d<float> t;
    selector->derefTriangle(t, {1, 3});
    EXPECT_EQ(t.pointA, vector3d<float>(10, 10, 50)) << "the strip's second triple, first corner from the third index";
    EXPECT_EQ(t.pointC, vector3d<float>(10, 0, 50));

    BatchSegmentGroup empty;
    Selector none(new CustomOctTreeTriangleSelector(mesh.get(), &empty));
    vector3d<float> hit;
    EXPECT_EQ(none->getTriangleCount(), 0);
    EXPECT_FALSE(none->getOneTriangle(line3d<float>(0, 0, -10, 0, 0, 10), hit, t));
    OwnedGroup onlyLines;
    onlyLines.add(group.segmentIds[1]);
    Selector lineOnly(new CustomOctTreeTriangleSelector(mesh.get(), &onlyLines));
    EXPECT_EQ(lineOnly->GetRoot(), nullptr);
}

TEST_F(OctTreeSelectorTest, TrianglesWhoseIndicesLeaveTheBatchDataAreLeftOut)
{
    // Most triangles crowd into one corner, so that the tree divides.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> near(-210, -190), far(-300, 300), size(-10, 10);
    Piece piece;
    for (int i = 0; i < 41; ++i)
    {
        const vector3d<float> a = i < 30 ? vector3d<float>(near(random), near(random), near(random))
                                         : vector3d<float>(far(random), far(random), far(random));
        addTriangle(piece, a, a + vector3d<float>(size(random), size(random), size(random)),
                    a + vector3d<float>(size(random), size(random), size(random)));
    }
    // The eleventh triangle names a vertex past the batch's vertices, and the segment claims
    // two triangles past the end of the index data.
    piece.indices[3 * 10 + 1] = 5000;
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    OwnedGroup group;
    const std::uint32_t batch = mesh->addBatch();
    group.add(mesh->addSegment(static_cast<std::uint16_t>(piece.xyz.size() / 3),
                               static_cast<std::uint32_t>(piece.indices.size() + 6), 0));
    mesh->setBuffer(batch, positionBuffer(Driver, piece), nullptr);
    Selector selector(new CustomOctTreeTriangleSelector(mesh.get(), &group));
    ASSERT_EQ(selector->getTriangleCount(), 40);
    ReferenceNode root;
    for (std::uint16_t j = 0; j < 41; ++j)
        if (j != 10)
            root.own.push_back({j, 0});
    buildReference(root, *selector.s);
    int mismatches = 0;
    EXPECT_EQ(compareTrees(*selector.s, 0, root, mismatches), selector->GetNodes().size());
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(selector->GetNodeCount(), 1);
}

TEST_F(OctTreeSelectorTest, TheNearerWallAnswersAndTheSegmentsEndDoesNotCount)
{
    OwnedGroup group;
    auto mesh = batchOf(Driver, {wall(300), wall(100)}, group);
    Selector selector(new CustomOctTreeTriangleSelector(mesh.get(), &group));
    vector3d<float> hit;
    triangle3d<float> t;
    ASSERT_TRUE(selector->getOneTriangle(line3d<float>(10, 20, 0, 10, 20, 500), hit, t));
    EXPECT_EQ(hit, vector3d<float>(10, 20, 100));
    EXPECT_FLOAT_EQ(t.pointA.Z, 100);
    // From the far side the other wall is nearer.
    ASSERT_TRUE(selector->getOneTriangle(line3d<float>(10, 20, 500, 10, 20, 0), hit, t));
    EXPECT_EQ(hit, vector3d<float>(10, 20, 300));
    // Ending exactly on the plane, or starting on it, is no hit.
    EXPECT_FALSE(selector->getOneTriangle(line3d<float>(10, 20, 0, 10, 20, 100), hit, t));
    EXPECT_FALSE(selector->getOneTriangle(line3d<float>(10, 20, 300, 10, 20, 400), hit, t));
    EXPECT_FALSE(selector->getOneTriangle(line3d<float>(150, 20, 0, 150, 20, 500), hit, t)) << "beside the walls";
}

TEST_F(OctTreeSelectorTest, RandomSegmentsAnswerLikeATestOfEveryTriangle)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1000, 1000);
    std::uniform_real_distribution<float> size(5, 80);
    // Scattered triangles in three segments, and a pile of triangles sharing one centroid.
    std::vector<Piece> pieces(4);
    std::vector<triangle3d<float>> all;
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 400; ++i)
        {
            const vector3d<float> a(coordinate(random), coordinate(random) * 0.3f, coordinate(random));
            const vector3d<float> b = a + vector3d<float>(size(random), size(random) - 40, size(random) - 40);
            const vector3d<float> c = a + vector3d<float>(size(random) - 40, size(random), size(random) - 40);
            addTriangle(pieces[s], a, b, c);
            all.emplace_back(c, b, a);
        }
    for (int i = 0; i < 40; ++i)
    {
        const float r = static_cast<float>(i + 1);
        addTriangle(pieces[3], {-r, 0, 0}, {r, 0, 0}, {0, 0, 0});
        all.emplace_back(vector3d<float>(0, 0, 0), vector3d<float>(r, 0, 0), vector3d<float>(-r, 0, 0));
    }
    OwnedGroup group;
    auto mesh = batchOf(Driver, pieces, group);
    Selector selector(new CustomOctTreeTriangleSelector(mesh.get(), &group));
    ASSERT_EQ(selector->getTriangleCount(), static_cast<int>(all.size()));
    EXPECT_GT(selector->GetNodeCount(), 8);

    int hits = 0;
    int mismatches = 0;
    for (int n = 0; n < 10000; ++n)
    {
        const line3d<float> line(coordinate(random), coordinate(random) * 0.3f, coordinate(random), coordinate(random),
                                 coordinate(random) * 0.3f, coordinate(random));
        const vector3d<float> vector = line.end - line.start;
        const float lengthSQ = vector.getLengthSQ();
        float best = std::numeric_limits<float>::max();
        const triangle3d<float>* bestTriangle = nullptr;
        vector3d<float> bestHit;
        for (const triangle3d<float>& t : all)
        {
            vector3d<float> h;
            if (!t.getIntersectionWithLine(line.start, vector, h))
                continue;
            const float d = h.getDistanceFromSQ(line.start);
            if (d < lengthSQ && h.getDistanceFromSQ(line.end) < lengthSQ && d < best)
            {
                best = d;
                bestTriangle = &t;
                bestHit = h;
            }
        }
        vector3d<float> hit;
        triangle3d<float> found;
        const bool answered = selector->getOneTriangle(line, hit, found);
        if (answered != (bestTriangle != nullptr))
        {
            ++mismatches;
            continue;
        }
        if (!answered)
            continue;
        ++hits;
        if (!(found == *bestTriangle) || hit.getDistanceFrom(bestHit) > 0.05f)
            ++mismatches;
    }
    EXPECT_GT(hits, 500);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(OctTreeSelectorTest, NodesMatchAPlainRecursiveConstruction)
{
    // Scattered triangles, walls of slabs, a pile sharing one centroid, zeros of both signs,
    // coordinates that are not numbers (first corners included) and a small crowded node.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-500, 500);
    std::uniform_real_distribution<float> size(-40, 40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<Piece> pieces;
        bool quantised = false;
        bool split = false;
    };
    std::vector<Case> cases(8);
    cases[0].name = "scattered";
    cases[0].pieces.resize(3);
    for (Piece& piece : cases[0].pieces)
        for (int i = 0; i < 300; ++i)
        {
            const vector3d<float> a(coordinate(random), coordinate(random), coordinate(random));
            addTriangle(piece, a, a + vector3d<float>(size(random), size(random), size(random)),
                        a + vector3d<float>(size(random), size(random), size(random)));
        }
    cases[1].name = "walls";
    cases[1].pieces.resize(1);
    for (int i = 0; i < 8; ++i)
        for (float z : {0.0f, 800.0f})
        {
            const float x = 100.0f * static_cast<float>(i);
            addTriangle(cases[1].pieces[0], {x, 0, z}, {x + 100, 0, z}, {x + 100, 400, z});
            addTriangle(cases[1].pieces[0], {x, 0, z}, {x + 100, 400, z}, {x, 400, z});
            addTriangle(cases[1].pieces[0], {z, 0, x}, {z, 0, x + 100}, {z, 400, x + 100});
            addTriangle(cases[1].pieces[0], {z, 0, x}, {z, 400, x + 100}, {z, 400, x});
        }
    cases[2].name = "pile";
    cases[2].pieces.resize(1);
    for (int i = 0; i < 40; ++i)
    {
        const float r = static_cast<float>(i + 1);
        addTriangle(cases[2].pieces[0], {-r, 0, 0}, {r, 0, 0}, {0, 0, 0});
    }
    // Zeros of both signs on the floor of a tree of several levels; coordinates that are not
    // numbers (the mean of the root's corners is then not a number either: one node, whose box
    // keeps those of its first corner).
    cases[3].name = "signed zeros";
    cases[4].name = "not numbers";
    for (Case* c : {&cases[3], &cases[4]})
    {
        c->pieces.resize(2);
        const bool numbers = c == &cases[3];
        for (int i = 0; i < 400; ++i)
        {
            const float x = coordinate(random), z = coordinate(random);
            const float zero = i % 2 ? -0.0f : 0.0f;
            const float a = numbers ? x : nan, b = numbers ? z : nan;
            // The third corner given is the triangle's first.
            const vector3d<float> first(i % 7 == 0 ? a : x, i % 3 == 0 ? -zero : zero, i % 11 == 0 ? b : z);
            addTriangle(c->pieces[i % 2], vector3d<float>(x + 10, i % 5 == 0 ? -zero : zero, z),
                        vector3d<float>(x, 0, i % 13 == 0 ? b : z + 10), first);
        }
    }
    // Whole coordinates kept as shorts, read through a scale and offset.
    cases[5].name = "quantised";
    cases[5].quantised = true;
    cases[5].pieces.resize(2);
    for (int i = 0; i < 300; ++i)
    {
        const vector3d<float> a(std::round(coordinate(random)), std::round(coordinate(random)),
                                std::round(coordinate(random)));
        addTriangle(cases[5].pieces[i % 2], a,
                    a + vector3d<float>(std::round(size(random)), 0, std::round(size(random))),
                    a + vector3d<float>(0, std::round(size(random)), std::round(size(random))));
    }
    // A node of few triangles (under eight leaves' worth) that still splits: most of them
    // crowd into one corner's box.
    cases[6].name = "crowded corner";
    cases[6].pieces.resize(1);
    for (int i = 0; i < 40; ++i)
    {
        const float at = i < 30 ? static_cast<float>(i % 5) : 400.0f + 10.0f * static_cast<float>(i);
        addTriangle(cases[6].pieces[0], {at, at, at}, {at + 1, at, at}, {at, at + 1, at + 2});
    }
    // The scattered triangles again, two segments sharing each batch: the first segment's
    // corners all have room after them in the data, the second's (the last corner included)
    // room before them.
    cases[7].name = "segments sharing a batch";
    cases[7].pieces = cases[0].pieces;
    cases[7].split = true;
    std::size_t scatteredNodes = 0, signedNodes = 0, quantisedNodes = 0, crowdedNodes = 0;
    for (const Case& c : cases)
    {
        OwnedGroup group;
        auto mesh = batchOf(Driver, c.pieces, group, c.quantised, c.split);
        Selector selector(new CustomOctTreeTriangleSelector(mesh.get(), &group));
        ReferenceNode root;
        std::uint16_t segment = 0;
        for (const Piece& piece : c.pieces)
        {
            const std::size_t triangles = piece.indices.size() / 3;
            const std::size_t first = c.split ? triangles / 2 : triangles;
            for (std::size_t j = 0; j < first; ++j)
                root.own.push_back({static_cast<std::uint16_t>(j), segment});
            ++segment;
            if (!c.split)
                continue;
            for (std::size_t j = 0; j < triangles - first; ++j)
                root.own.push_back({static_cast<std::uint16_t>(j), segment});
            ++segment;
        }
        buildReference(root, *selector.s);
        int mismatches = 0;
        EXPECT_EQ(compareTrees(*selector.s, 0, root, mismatches), selector->GetNodes().size()) << c.name;
        EXPECT_EQ(mismatches, 0) << c.name;
        if (c.name == cases[0].name)
            scatteredNodes = selector->GetNodes().size();
        if (c.name == cases[3].name)
            signedNodes = selector->GetNodes().size();
        if (c.name == cases[6].name)
            crowdedNodes = selector->GetNodes().size();
        if (c.quantised)
        {
            quantisedNodes = selector->GetNodes().size();
            triangle3d<float> t;
            selector->derefTriangle(t, {0, 0});
            EXPECT_EQ(t.pointA, vector3d<float>(c.pieces[0].xyz[6] * 0.5f + 10.0f, c.pieces[0].xyz[7] * 0.25f - 3.0f,
                                                c.pieces[0].xyz[8] * 2.0f + 7.0f))
                << "the third corner given, scaled and offset";
        }
        EXPECT_EQ(selector->GetTriangleIds().size(), static_cast<std::size_t>(selector->getTriangleCount())) << c.name;
    }
    EXPECT_GT(scatteredNodes, 20u) << "a tree of several levels";
    EXPECT_GT(signedNodes, 8u);
    EXPECT_GT(quantisedNodes, 8u);
    EXPECT_GT(crowdedNodes, 1u);
}
