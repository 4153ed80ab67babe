// Mesh buffers, meshes, animated meshes and the geometry creator on the null driver.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/scene/CMesh.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::scene;

namespace {

template <class T> using Ptr = boost::intrusive_ptr<T>;

// Attributes of the usual test vertex. value() does not check that a stream exists, so a mesh read
// through it must have been built with the attribute asked for; this mask covers position, texture
// coordinates, normal and colour.
constexpr std::uint32_t Full = video::EVAM_POSITION | video::EVAM_TEXCOORD0 | video::EVAM_NORMAL | video::EVAM_COLOR0;

class MeshTest : public ::testing::Test
{
protected:
    // The fixture owns the creation reference and gives it back in TearDown. Meshes are locals of
    // the test bodies, so they are released before the driver reference is.
    void SetUp() override { Driver = new tarn::test::RecordingDriver(); }
    void TearDown() override { Driver->drop(); }

    static std::uint32_t vertices(const Ptr<CMesh>& mesh, std::uint32_t i = 0)
    {
        return mesh->getMeshBuffer(i)->getVertexStreams()->getVertexCount();
    }
    static std::uint32_t indices(const Ptr<CMesh>& mesh, std::uint32_t i = 0)
    {
        return mesh->getMeshBuffer(i)->getPrimitiveStream().getIndexCount();
    }
    // Reads the indices as 16-bit values without checking the stream's index type. The pointer is
    // borrowed from the index buffer, so the mesh has to outlive its use.
    static const std::uint16_t* indexData(const Ptr<CMesh>& mesh, std::uint32_t i = 0)
    {
        return static_cast<const std::uint16_t*>(mesh->getMeshBuffer(i)->getPrimitiveStream().getIndexBuffer()->getData());
    }
    // Component c of attribute a of vertex v, as a float.
    static float value(const Ptr<CMesh>& mesh, video::E_VERTEX_ATTRIBUTE a, std::uint32_t v, std::uint32_t c)
    {
        // The address is the buffer start plus the stream's offset, v strides and c floats of 4
        // bytes, so it works for interleaved streams. Neither v nor c is checked against the
        // vertex count or component count. The memcpy avoids any alignment or aliasing assumption
        // about the raw bytes.
        const video::SVertexStream* s = mesh->getMeshBuffer(0)->getVertexStreams()->getStream(a);
        float f;
        std::memcpy(&f, static_cast<const std::uint8_t*>(s->Buffer->getData()) + s->Offset + v * s->Stride + 4 * c, 4);
        return f;
    }

    tarn::test::RecordingDriver* Driver = nullptr;
};

// A binding whose driver resources are given back in onDelete.
struct CountingBinding : video::CDriverBinding
{
    // Keeps references to counters in the test body, so the binding must be destroyed while they
    // are still in scope.
    CountingBinding(int& deletes, int& destroyed) : CDriverBinding(nullptr), Deletes(deletes), Destroyed(destroyed) {}
    // Encodes order and count in one number: 11 means one onDelete before the destructor, 1 means
    // none came before it, 21 means two did.
    ~CountingBinding() override { Destroyed = Deletes * 10 + 1; }
    void onDelete() override { ++Deletes; }
    int& Deletes;
    int& Destroyed;
};

} // namespace

TEST_F(MeshTest, AMeshBufferCloneSharesDataButNotItsStreamSetOrBinding)
{
    Ptr<CMesh> plane = createPlaneMesh(Full, Driver, 2.f, video::SColor(0xFF102030u));
    Ptr<CMeshBuffer> source = plane->getMeshBuffer(0);
    source->setDynamicContent(1);
    // Declared after the mesh pointers, so these counters leave scope first; the test therefore
    // releases the source by hand further down instead of leaving it to the end of the scope.
    int deletes = 0, destroyed = 0;
    *source->getDriverBindingSlot() = new CountingBinding(deletes, destroyed);

    Ptr<CMeshBuffer> copy = source->clone();
    // The two stream sets are different objects, yet their first streams point to the same vertex
    // buffer, so changing the set of one buffer leaves the other's set alone while the vertex data
    // stays common.
    EXPECT_NE(copy->getVertexStreams(), source->getVertexStreams());
    EXPECT_EQ(copy->getVertexStreams()->begin()->Buffer, source->getVertexStreams()->begin()->Buffer);
    EXPECT_EQ(copy->getPrimitiveStream().getIndexBuffer(), source->getPrimitiveStream().getIndexBuffer());
    EXPECT_EQ(copy->getDriverBinding(), nullptr);
    EXPECT_EQ(copy->getDynamicContent(), 1);

    // Both pointers have to go, because the mesh holds the buffer as well as source does. The copy
    // is still alive at this point, which shows that the binding's life hangs on the source buffer
    // and not on the shared data.
    plane = nullptr;
    source = nullptr;
    EXPECT_EQ(destroyed, 11) << "the binding's onDelete runs before it is deleted";
}

TEST_F(MeshTest, MeshesHoldEntriesBoxesAndClonesAsTheirBuildersLeaveThem)
{
    Ptr<CMesh> mesh = new CMesh();
    // A new mesh starts with a box of -1 to 1, not an empty one; recalculating without any buffers
    // collapses it to a point at the origin.
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    mesh->recalculateBoundingBox();
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));

    Ptr<CMesh> cube = createCubeMesh(Full, Driver, 2.f);
    mesh->addMeshBuffer(nullptr);
    EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
    mesh->addMeshBuffer(cube->getMeshBuffer(0));
    // One buffer is held, so index 1 is just past the end: reading gives null, and setting a
    // material there merely has to return without harm.
    EXPECT_EQ(mesh->getMeshBuffer(1), nullptr);
    mesh->setMaterial(1, nullptr, nullptr);
    // The box was collapsed to zero above, so the -1 to 1 expected here comes from the cube of
    // side 2 and cannot be the constructor's value left over.
    mesh->recalculateBoundingBox();
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));

    Ptr<IMesh> copy = mesh->clone();
    // Cloning a mesh is shallow: both meshes hold the same buffer object, unlike the clone of a
    // mesh buffer, which gets its own stream set.
    EXPECT_EQ(copy->getMeshBuffer(0), mesh->getMeshBuffer(0));
    EXPECT_EQ(copy->getBoundingBox(), mesh->getBoundingBox());

    // A null first mesh adds no frame, so the frame and buffer queries must cope with an empty
    // list.
    Ptr<SAnimatedMesh> empty = new SAnimatedMesh(nullptr);
    EXPECT_EQ(empty->getFrameCount(), 0u);
    EXPECT_EQ(empty->getMeshBufferCount(), 0u);
    EXPECT_EQ(empty->getMesh(0), nullptr);
    EXPECT_EQ(empty->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));

    Ptr<SAnimatedMesh> animated = new SAnimatedMesh(mesh);
    Ptr<CMesh> second = createPlaneMesh(Full, Driver, 10.f, video::SColor(0));
    animated->addMesh(second);
    animated->addMesh(nullptr);
    // The box is the union over the frames: the cube gives -1 to 1 on each axis, the plane of side
    // 10 gives -5 to 5 in X and Z at Y = 0. The null mesh added before counts neither as a frame
    // nor in the box.
    animated->recalculateBoundingBox();
    EXPECT_EQ(animated->getFrameCount(), 2u);
    EXPECT_EQ(animated->getBoundingBox(), core::aabbox3d<float>(-5, -1, -5, 5, 1, 5));
    EXPECT_EQ(animated->getMesh(1), second);
    EXPECT_EQ(animated->getMesh(2), nullptr);
    Ptr<IMesh> animatedCopy = animated->clone();
    EXPECT_EQ(static_cast<IAnimatedMesh*>(animatedCopy.get())->getMesh(1), second);
}

TEST_F(MeshTest, GeometryCountsFollowTheirArguments)
{
    struct Case
    {
        const char* What;
        Ptr<CMesh> Mesh;
        std::uint32_t Vertices, Indices;
    };
    // Expected counts, worked out by hand. A sphere of X by Y has (X + 1) * Y + 2 vertices and 6 *
    // X * Y indices: 200x200 is cut to 163 rows, 201 * 163 + 2 = 32765, where one more row would
    // give 32966; 300x200 is cut to 162 columns, 163 * 200 + 2 = 32602. A cone of 4 has 2 * 4 + 2
    // vertices. A hill plane of 3x2 tiles has 4 * 3 vertices and 6 * 6 indices; with 0 tiles one
    // way it keeps a line of 5 vertices and no triangles.
    const Case cases[] = {
        {"plane", createPlaneMesh(Full, Driver, 1.f, video::SColor(0)), 4, 6},
        {"cube", createCubeMesh(Full, Driver, 1.f), 24, 36},
        {"sphere 0x1 is 2x2", createSphereMesh(Full, Driver, 1.f, 0, 1), 8, 24},
        {"sphere 200x200 cuts Y", createSphereMesh(Full, Driver, 1.f, 200, 200), 32765, 6 * 200 * 163},
        {"sphere 300x200 cuts X", createSphereMesh(Full, Driver, 1.f, 300, 200), 32602, 194400},
        {"cone 4", createConeMesh(Full, Driver, 1.f, 2.f, 4, video::SColor(0), video::SColor(0), 0.f), 10, 48},
        {"cylinder 2 open", createCylinderMesh(Full, Driver, 1.f, 2.f, 2, video::SColor(0), false, 0.f), 9, 36},
        {"cylinder 2 closed", createCylinderMesh(Full, Driver, 1.f, 2.f, 2, video::SColor(0), true, 0.f), 10, 48},
        {"hill plane 3x2",
         createHillPlaneMesh(Full, Driver, {1.f, 1.f}, {3, 2}, nullptr, nullptr, 0.f, {0, 0}, {1, 1}), 12, 36},
        {"hill plane 0xn", createHillPlaneMesh(Full, Driver, {1.f, 1.f}, {0, 4}, nullptr, nullptr, 0.f, {0, 0}, {1, 1}),
         5, 0},
    };
    for (const Case& c : cases)
    {
        // Stops the test on a null mesh, since the helpers below dereference it.
        ASSERT_TRUE(c.Mesh) << c.What;
        EXPECT_EQ(vertices(c.Mesh), c.Vertices) << c.What;
        EXPECT_EQ(indices(c.Mesh), c.Indices) << c.What;
        EXPECT_EQ(c.Mesh->getMeshBuffer(0)->getPrimitiveStream().getVertexEnd(), c.Vertices) << c.What;
        const std::uint16_t* idx = indexData(c.Mesh);
        // An assertion rather than an expectation, so a broken mesh ends at its first bad index;
        // the largest sphere here has 195600 of them.
        for (std::uint32_t i = 0; i < c.Indices; ++i)
            ASSERT_LT(idx[i], c.Vertices) << c.What << " index " << i;
    }
}

TEST_F(MeshTest, GeometryThatIndicesCannotReachIsRefusedWithALogLine)
{
    // Has to exist before the create calls, or their log lines would not be recorded for the
    // checks below.
    tarn::test::ScopedGlobalLogger logger;
    EXPECT_FALSE(createConeMesh(Full, Driver, 1.f, 1.f, 0, video::SColor(0), video::SColor(0), 0.f));
    EXPECT_FALSE(createCylinderMesh(Full, Driver, 1.f, 1.f, 0, video::SColor(0), true, 0.f));
    EXPECT_FALSE(createCylinderMesh(Full, Driver, 1.f, 1.f, 20000, video::SColor(0), true, 0.f));
    // 256x256 tiles need 257 * 257 = 66049 vertices, more than 16-bit indices can address. The
    // 255x255 plane further down needs exactly 65536, whose last index is 65535, so it marks the
    // largest square that still succeeds.
    EXPECT_FALSE(createHillPlaneMesh(Full, Driver, {1, 1}, {256, 256}, nullptr, nullptr, 0.f, {0, 0}, {1, 1}));
    EXPECT_FALSE(createArrowMesh(Full, Driver, 0, 4, 2.f, 1.f, 0.1f, 0.3f, video::SColor(0), video::SColor(0)));
    EXPECT_TRUE(logger.logger().contains("Cone mesh: the tesselation must lie between 1 and 32767"));
    EXPECT_TRUE(logger.logger().contains("Hill plane mesh: more tiles than 16-bit indices reach"));
    EXPECT_TRUE(createHillPlaneMesh(Full, Driver, {1, 1}, {255, 255}, nullptr, nullptr, 0.f, {0, 0}, {1, 1}));
    EXPECT_FALSE(createTerrainMesh(nullptr, nullptr, {1, 1}, 1.f, Driver, {1, 1}, false));
}

TEST_F(MeshTest, ShapesCarryTheirPositionsWindingsColoursAndSeams)
{
    // The plane: the colour's bytes in memory order only when the mask has Color0; windings
    // along the normal.
    Ptr<CMesh> plane = createPlaneMesh(Full, Driver, 2.f, video::SColor(0x80402010u));
    const video::SVertexStream* colour = plane->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_COLOR0);
    // Byte 0 is the lowest byte of the 32-bit colour and byte 3 the highest, which is the order of
    // a little-endian machine.
    const std::uint8_t* c = static_cast<const std::uint8_t*>(colour->Buffer->getData()) + colour->Offset;
    EXPECT_EQ(c[0], 0x10);
    EXPECT_EQ(c[3], 0x80);
    EXPECT_EQ(value(plane, video::EVA_POSITION, 0, 0), -1.f);
    Ptr<CMesh> bare = createPlaneMesh(video::EVAM_POSITION, Driver, 2.f, video::SColor(0x80402010u));
    // A missing attribute is reported as the end of the stream list, not as null, so callers must
    // compare with getStreamsEnd() before dereferencing.
    EXPECT_EQ(bare->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_COLOR0),
              bare->getMeshBuffer(0)->getVertexStreams()->getStreamsEnd());
    const std::uint16_t* idx = indexData(plane);
    auto p = [&](const Ptr<CMesh>& m, std::uint32_t v) {
        return core::vector3d<float>(value(m, video::EVA_POSITION, v, 0), value(m, video::EVA_POSITION, v, 1),
                                     value(m, video::EVA_POSITION, v, 2));
    };
    // The cross product of two edges of the first triangle gives its facing; a reversed winding
    // would make Y negative.
    const core::vector3d<float> n = (p(plane, idx[1]) - p(plane, idx[0])).crossProduct(p(plane, idx[2]) - p(plane, idx[0]));
    EXPECT_GT(n.Y, 0.f);

    // The sphere: the last ring at the bottom pole, the seam vertex at u = 1.
    Ptr<CMesh> sphere = createSphereMesh(Full, Driver, 2.f, 4, 3);
    // With 4 by 3 segments each ring has 4 + 1 vertices, so the third ring starts at vertex 10.
    // Vertex 4 ends the first ring: the extra vertex lets u reach 1 instead of wrapping back to 0.
    // The three rings fill 0 to 14, which puts the top pole at 15.
    EXPECT_NEAR(value(sphere, video::EVA_POSITION, 2 * 5, 1), -2.f, 1e-5f);
    EXPECT_EQ(value(sphere, video::EVA_TEXCOORD0, 4, 0), 1.f);
    EXPECT_EQ(p(sphere, 15), core::vector3d<float>(0, 2, 0));

    // The cone's last side triangle and the cylinder's fans.
    Ptr<CMesh> cone = createConeMesh(Full, Driver, 1.f, 2.f, 4, video::SColor(0), video::SColor(0), 0.f);
    const std::uint16_t* ci = indexData(cone);
    // Eight side triangles take indices 0 to 23. The last one joins ring vertex 7 to the tip,
    // vertex 8, and wraps round to vertex 0.
    EXPECT_EQ((std::vector<std::uint16_t>{ci[21], ci[22], ci[23]}), (std::vector<std::uint16_t>{7, 8, 0}));
    Ptr<CMesh> cylinder = createCylinderMesh(Full, Driver, 1.f, 2.f, 2, video::SColor(0), true, 0.f);
    const std::uint16_t* yi = indexData(cylinder);
    // The sides of a cylinder of 2 use 24 indices over ring vertices 0 to 7. The first fan starts
    // at index 24 with its centre 8; the closing fan starts at 36 and names its centre 9 second.
    EXPECT_EQ(yi[24], 8);
    EXPECT_EQ(yi[37], 9);

    // The arrow: shaft then head, the box from the ground to the full height.
    Ptr<CMesh> arrow = createArrowMesh(Full, Driver, 4, 8, 3.f, 2.f, 0.1f, 0.3f, video::SColor(0), video::SColor(0));
    ASSERT_EQ(arrow->getMeshBufferCount(), 2u);
    EXPECT_FLOAT_EQ(arrow->getBoundingBox().MinEdge.Y, 0.f);
    EXPECT_FLOAT_EQ(arrow->getBoundingBox().MaxEdge.Y, 3.f);

    // The hill plane: flat without hill height, its normals up.
    Ptr<CMesh> flat = createHillPlaneMesh(Full, Driver, {1, 1}, {2, 2}, nullptr, nullptr, 0.f, {0, 0}, {1, 1});
    // 2x2 tiles share their corners, giving 3 * 3 = 9 vertices.
    for (std::uint32_t v = 0; v < 9; ++v)
    {
        EXPECT_EQ(value(flat, video::EVA_POSITION, v, 1), 0.f);
        EXPECT_FLOAT_EQ(value(flat, video::EVA_NORMAL, v, 1), 1.f);
    }
    Ptr<CMesh> hills = createHillPlaneMesh(Full, Driver, {1, 1}, {8, 8}, nullptr, nullptr, 2.f, {1, 1}, {1, 1});
    EXPECT_GT(hills->getBoundingBox().MaxEdge.Y, 0.5f);
}
