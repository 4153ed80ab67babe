// The edge list and face table of hand-made triangle buffers, with and without welding, the
// buffers it refuses, and its file written and read back through memory files.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CMeshConnectivity.h"
#include "tests/engine/scene/TriangleMeshes.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/RecordingLogger.h"

using namespace scene_test;
using korin::core::vector3d;
using korin::scene::CMeshConnectivity;

namespace {

using Edge = std::array<std::uint32_t, 5>; // vertex 0, vertex 1, face count, face 0, face 1

// Flattens the edge list into arrays that compare and print easily. Face1 has a meaning only when
// two faces share the edge, so it is replaced by 0 otherwise and the expected tables need not
// depend on it.
std::vector<Edge> edgesOf(const CMeshConnectivity& c)
{
    std::vector<Edge> out;
    for (const auto& e : c.EdgeList)
        out.push_back({e.Vertex0, e.Vertex1, e.FaceCount, e.Face0, e.FaceCount == 2 ? e.Face1 : 0u});
    return out;
}

// Indexed as 0 1 2 and 2 1 3 these four corners make two triangles that share the edge from 1 to
// 2.
const std::vector<vector3d<float>> Quad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
// Vertices 3 and 4 repeat the positions of vertices 2 and 1.
const std::vector<vector3d<float>> SplitQuad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};

// Buffers are made from plain point and index lists, and files exist only as strings. A test can
// therefore save a connectivity, alter single bytes of the string and load the result.
class MeshConnectivityTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<korin::scene::CMeshBuffer> buffer(const SBufferData& data) { return makeBuffer(&Driver, data); }

    std::string saved(const CMeshConnectivity& c)
    {
        // This file lives on the stack and is destroyed at the end of the function, so unlike the
        // one in load it must not be dropped.
        korin::io::CMemoryWriteFile file;
        const std::int32_t written = c.save(&file);
        // The length is given explicitly because the data contain zero bytes, at which a string
        // built from the pointer alone would end.
        std::string bytes(static_cast<const char*>(file.getBuffer()), file.getBufferSize());
        EXPECT_EQ(written, static_cast<std::int32_t>(bytes.size()));
        return bytes;
    }

    // Returns what the connectivity returns: the number of bytes read, or -1 for a refused file.
    // The by-value string keeps the memory alive until the file is dropped.
    std::int32_t load(CMeshConnectivity& c, std::string bytes)
    {
        korin::io::IReadFile* file =
            korin::io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "connectivity", false);
        const std::int32_t read = c.load(file);
        file->drop();
        return read;
    }

    tarn::test::RecordingDriver Driver;
};

TEST_F(MeshConnectivityTest, EdgesInOrderOfFirstAppearanceWithTheirFaces)
{
    struct Case
    {
        const char* name;
        std::vector<vector3d<float>> points;
        std::vector<std::uint32_t> indices;
        bool weld;
        std::vector<Edge> edges;
        std::vector<std::uint16_t> faces;
    };
    // An edge is stored with its smaller vertex first. In the first case triangle 2 1 3 finds the
    // edge 1-2 already listed, raises its count to 2 and adds only 1-3 and 2-3. Welding maps
    // vertex 3 to 2 and vertex 4 to 1, so triangle 3 4 5 becomes 2 1 5 and shares that edge too.
    // Five indices give one face, and the last two are ignored.
    const Case cases[] = {
        {"shared edge", Quad, {0, 1, 2, 2, 1, 3}, false,
         {{0, 1, 1, 0, 0}, {1, 2, 2, 0, 1}, {0, 2, 1, 0, 0}, {1, 3, 1, 1, 0}, {2, 3, 1, 1, 0}},
         {0, 1, 2, 2, 1, 3}},
        {"split without welding", SplitQuad, {0, 1, 2, 3, 4, 5}, false,
         {{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {0, 2, 1, 0, 0}, {3, 4, 1, 1, 0}, {4, 5, 1, 1, 0}, {3, 5, 1, 1, 0}},
         {0, 1, 2, 3, 4, 5}},
        {"split with welding", SplitQuad, {0, 1, 2, 3, 4, 5}, true,
         {{0, 1, 1, 0, 0}, {1, 2, 2, 0, 1}, {0, 2, 1, 0, 0}, {1, 5, 1, 1, 0}, {2, 5, 1, 1, 0}},
         {0, 1, 2, 2, 1, 5}},
        {"two indices left over", Quad, {0, 1, 2, 3, 1}, false,
         {{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {0, 2, 1, 0, 0}}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        // The constructor only takes the buffer; the lists are filled by creatEdgeList, so it has
        // to run before they are compared.
        CMeshConnectivity connectivity(buffer(indexedFloats(c.points, c.indices)));
        connectivity.creatEdgeList(c.weld);
        EXPECT_EQ(edgesOf(connectivity), c.edges) << c.name;
        EXPECT_EQ(connectivity.FaceTable, c.faces) << c.name;
        // The face table holds three vertices for each face, so its length must be three times
        // FaceCount.
        EXPECT_EQ(connectivity.FaceCount, c.faces.size() / 3) << c.name;
    }
}

TEST_F(MeshConnectivityTest, AThirdTriangleOnAnEdgeWarnsOnceAndIsLeftOut)
{
    tarn::test::ScopedGlobalLogger logger;
    // The triangles 0 1 2, 1 0 3 and 0 1 4 all contain the edge 0-1, the middle one in the
    // opposite direction, which counts as the same edge.
    CMeshConnectivity c(buffer(indexedFloats({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}},
                                             {0, 1, 2, 1, 0, 3, 0, 1, 4})));
    c.creatEdgeList(false);
    const std::string warning = "Edge Warning : An edge have more than 2 faces, it might gives unexpected results.";
    ASSERT_EQ(logger.logger().Lines.size(), 1u);
    EXPECT_EQ(logger.logger().Lines[0].text, warning);
    EXPECT_EQ(logger.logger().Lines[0].level, korin::ELL_ERROR);
    // The edge still names faces 0 and 1 with a count of 2; face 2 finds no room in it.
    EXPECT_EQ(edgesOf(c)[0], (Edge{0, 1, 2, 0, 1}));
}

TEST_F(MeshConnectivityTest, BuffersOtherThan16BitTrianglesGiveNothing)
{
    // Three inputs, each wrong in one way: 32-bit indices, a strip instead of a triangle list, and
    // index 4 in a mesh whose last vertex is 3.
    SBufferData wide = indexedFloats(Quad, {0, 1, 2}, korin::video::EIT_32BIT);
    SBufferData strip = indexedFloats(Quad, {0, 1, 2, 3});
    strip.Primitive = korin::video::EPT_TRIANGLE_STRIP;
    SBufferData past = indexedFloats(Quad, {0, 1, 4});
    for (const SBufferData* data : {&wide, &strip, &past})
    {
        tarn::test::ScopedGlobalLogger logger;
        CMeshConnectivity c(buffer(*data));
        c.creatEdgeList(true);
        EXPECT_TRUE(c.EdgeList.empty());
        EXPECT_TRUE(c.FaceTable.empty());
        EXPECT_EQ(c.FaceCount, 0u);
        // One line for each refused buffer, so a caller can see why the lists are empty.
        EXPECT_EQ(logger.logger().Lines.size(), 1u);
    }
}

TEST_F(MeshConnectivityTest, FileRoundTripAndItsChecks)
{
    const auto mesh = buffer(indexedFloats(Quad, {0, 1, 2, 2, 1, 3}));
    CMeshConnectivity built(mesh);
    built.creatEdgeList(false);
    const std::string file = saved(built);
    // 20 + 80 + 12 = 112 bytes. The fixed 20 are 12 bytes before the edges, which include the edge
    // count at byte 8, the 4-byte face count after them and the 4-byte end marker. An edge takes
    // 16 bytes and a face three 16-bit vertices.
    ASSERT_EQ(file.size(), 20u + 16u * 5 + 6u * 2);
    EXPECT_EQ(file.substr(file.size() - 4), std::string("\x08\xE8\xFF\xC0", 4));

    {
        tarn::test::ScopedGlobalLogger logger;
        CMeshConnectivity loaded(mesh);
        // Nothing has been built in this object, so what it holds afterwards comes from the file
        // alone.
        EXPECT_EQ(load(loaded, file), static_cast<std::int32_t>(file.size()));
        EXPECT_EQ(edgesOf(loaded), edgesOf(built));
        EXPECT_EQ(loaded.FaceTable, built.FaceTable);
        EXPECT_TRUE(logger.logger().Lines.empty());
    }
    {
        // Written for a mesh of five vertices: logged, and still loaded.
        tarn::test::ScopedGlobalLogger logger;
        std::string other = file;
        // Byte 0 is the low byte of the vertex count, which is 4 for the quad. The edges and faces
        // still fit the mesh, so the mismatch is only logged.
        other[0] = 5;
        CMeshConnectivity loaded(mesh);
        load(loaded, other);
        EXPECT_TRUE(logger.logger().contains(
            "Mesh Connectivity load : The vertex or index count in the file does not match the current mesh"));
        EXPECT_EQ(edgesOf(loaded), edgesOf(built));
    }
    {
        // A wrong end marker is reported; the data stay.
        tarn::test::ScopedGlobalLogger logger;
        std::string marked = file;
        marked.back() = 0;
        CMeshConnectivity loaded(mesh);
        load(loaded, marked);
        EXPECT_TRUE(logger.logger().contains("Mesh Connectivity load : error loading the file..."));
        EXPECT_EQ(loaded.FaceTable, built.FaceTable);
    }

    // memcpy is used because the offsets are byte positions in a string, where a uint32_t need not
    // be aligned.
    const auto put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        std::memcpy(&bytes[at], &value, 4);
    };
    // The face count follows the five edges at 12 + 80 = 92, and the table starts four bytes
    // later.
    const std::size_t faceCountAt = 12 + 16 * 5;
    {
        // A face count that runs past the file keeps the whole rows the file holds; the end
        // marker, read as a part of a third row, is missed and reported.
        tarn::test::ScopedGlobalLogger logger;
        std::string longer = file;
        // Three rows need 18 bytes, but only 16 remain: two rows of 6 and the 4 bytes of the
        // marker. The load takes the two whole rows, uses up the file and has no marker left to
        // compare.
        put32(longer, faceCountAt, 3);
        CMeshConnectivity loaded(mesh);
        EXPECT_EQ(load(loaded, longer), static_cast<std::int32_t>(file.size()));
        EXPECT_EQ(edgesOf(loaded), edgesOf(built));
        EXPECT_EQ(loaded.FaceTable, built.FaceTable);
        EXPECT_EQ(loaded.FaceCount, 2u);
        EXPECT_TRUE(logger.logger().contains("Mesh Connectivity load : error loading the file..."));
        EXPECT_FALSE(logger.logger().contains("refused"));
    }
    struct Refusal
    {
        const char* name;
        std::function<void(std::string&)> change;
    };
    // An edge count of 0x10000000 at 16 bytes each is 0 when cut to 32 bits. The cut file keeps 9
    // bytes of the table, one whole row, while the edges still name face 1. Vertices 4 and 9 lie
    // past the last vertex, 3, and face 2 lies past faces 0 and 1.
    const Refusal refusals[] = {
        // Read on past the edges, the sixth edge is the face count and table: the edges'
        // faces then lie past a table of none.
        {"edge count past the file", [&](std::string& b) { put32(b, 8, 6); }},
        {"edge count past the largest list", [&](std::string& b) { put32(b, 8, 0x10000000u); }},
        {"file cut inside the face table", [&](std::string& b) { b.resize(faceCountAt + 4 + 9); }},
        {"edge vertex past the mesh", [&](std::string& b) { b[12 + 2] = 4; }},
        {"face vertex past the mesh", [&](std::string& b) { b[faceCountAt + 4] = 9; }},
        {"edge face past the table", [&](std::string& b) { put32(b, 12 + 4, 2); }},
    };
    for (const Refusal& r : refusals)
    {
        tarn::test::ScopedGlobalLogger logger;
        std::string bad = file;
        r.change(bad);
        CMeshConnectivity loaded(mesh);
        // The lists are filled first, so that the checks below show a refused load emptying them
        // and not merely leaving them as they were.
        loaded.creatEdgeList(false);
        // A refusal returns -1, unlike a mismatched count or a missing end marker, after which the
        // data are kept.
        EXPECT_EQ(load(loaded, bad), -1) << r.name;
        EXPECT_TRUE(loaded.EdgeList.empty()) << r.name;
        EXPECT_TRUE(loaded.FaceTable.empty()) << r.name;
        EXPECT_EQ(loaded.FaceCount, 0u) << r.name;
        EXPECT_TRUE(logger.logger().contains("refused")) << r.name;
    }
}

} // namespace
