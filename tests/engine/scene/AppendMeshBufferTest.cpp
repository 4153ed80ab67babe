// The append mesh buffer: where its storage lives, the vertex layout a baker gives it, the
// fill levels and the room test its users run before appending.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CNullDriver.h"
#include "tests/engine/video/VideoDoubles.h"

using namespace korin;
using namespace korin::video;
using korin::scene::CAppendMeshBuffer;

namespace
{

// A driver whose buffers get GPU storage when they are bound.
class StorageDriver : public CNullDriver
{
public:
    StorageDriver() : CNullDriver(nullptr) {}

    // Storage tests pass this driver to the mesh buffer in place of the null driver, so both of
    // its buffers are created here as fakes. The returned raw pointer turns into an intrusive_ptr,
    // which takes a reference of its own.
    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size, void* data,
                                               bool ownsData) override
    {
        return new tarn::test::FakeBuffer(type, usage, size, data, ownsData);
    }
};

// Each test gets a fresh null driver, held as a raw pointer and released by drop() in the
// destructor. Mesh buffers are locals of the test body, so they are gone before the driver is
// dropped.
class AppendMeshBuffers : public ::testing::Test
{
protected:
    AppendMeshBuffers() : Driver(new CNullDriver(nullptr)) {}
    ~AppendMeshBuffers() override { Driver->drop(); }

    // Both sizes are bytes, not counts: the default 1024 index bytes hold 512 indices of 16 bits.
    // EVAM_ALL gives one stream per attribute, which lets tests index the streams by attribute.
    boost::intrusive_ptr<CAppendMeshBuffer> make(std::uint32_t vertexBytes = 4096, std::uint32_t indexBytes = 1024,
                                                 E_BUFFER_USAGE usage = EBU_CPU_ONLY, std::uint32_t mask = EVAM_ALL)
    {
        return new CAppendMeshBuffer(vertexBytes, indexBytes, Driver, usage, mask);
    }

    CNullDriver* Driver;
};

} // namespace

TEST_F(AppendMeshBuffers, StartEmptyWithTriangleListsOf16BitIndicesAndCpuStorageOfFullCapacity)
{
    // On this driver the usage makes no difference: all three must give the same owned CPU arrays.
    for (E_BUFFER_USAGE usage : {EBU_CPU_ONLY, EBU_STATIC, EBU_DYNAMIC})
    {
        SCOPED_TRACE(usage);
        boost::intrusive_ptr<CAppendMeshBuffer> buffer = make(4096, 1024, usage);
        EXPECT_EQ(buffer->VertexCapacity, 4096u);
        EXPECT_EQ(buffer->IndexCapacity, 1024u);
        EXPECT_EQ(buffer->VertexBytesUsed, 0u);
        EXPECT_EQ(buffer->IndexBytesUsed, 0u);
        // A new buffer has a stride of 1, not 0. The "no layout yet" case of the room test has to
        // set 0 itself through adjustStride().
        EXPECT_EQ(buffer->VertexStride, 1u);
        EXPECT_EQ(buffer->IndexSize, 2u);
        EXPECT_EQ(buffer->MappedVertices, nullptr);
        EXPECT_EQ(buffer->MappedIndices, nullptr);
        EXPECT_TRUE(buffer->ConfiguredStreams.empty());

        // The null driver keeps no GPU copy: both buffers live in owned CPU arrays.
        ASSERT_TRUE(buffer->VertexBuffer && buffer->IndexBuffer);
        EXPECT_EQ(buffer->VertexBuffer->getType(), EBT_VERTEX);
        EXPECT_EQ(buffer->IndexBuffer->getType(), EBT_INDEX);
        EXPECT_EQ(buffer->VertexBuffer->getSize(), 4096u);
        EXPECT_EQ(buffer->IndexBuffer->getSize(), 1024u);
        EXPECT_NE(buffer->VertexBuffer->getData(), nullptr);
        EXPECT_NE(buffer->IndexBuffer->getData(), nullptr);
        EXPECT_TRUE(buffer->VertexBuffer->getFlags() & IBuffer::EF_OWNS_DATA);

        // The primitive stream must refer to the mesh buffer's own index buffer, and its 16-bit
        // type must agree with the IndexSize of 2. Its counts start at zero because nothing has
        // been appended.
        const CPrimitiveStream& primitives = buffer->getPrimitiveStream();
        EXPECT_EQ(primitives.getIndexBuffer(), buffer->IndexBuffer);
        EXPECT_EQ(primitives.getIndexType(), EIT_16BIT);
        EXPECT_EQ(primitives.getPrimitiveType(), EPT_TRIANGLES);
        EXPECT_EQ(primitives.getIndexCount(), 0u);
        EXPECT_EQ(primitives.getOffset(), 0u);
        EXPECT_EQ(primitives.getVertexEnd(), 0u);

        EXPECT_EQ(buffer->getDynamicContent(), scene::CMeshBuffer::EDC_DYNAMIC);
        EXPECT_EQ(buffer->getDriverBinding(), nullptr);
        // With every attribute in the mask, stream a is the stream of attribute a.
        ASSERT_TRUE(buffer->getVertexStreams());
        ASSERT_EQ(buffer->getVertexStreams()->getStreamCount(), EVA_COUNT);
        for (unsigned a = 0; a < EVA_COUNT; ++a)
            EXPECT_EQ(buffer->getVertexStreams()->begin()[a].Attribute, a);
    }
}

TEST_F(AppendMeshBuffers, BuffersWithGpuStorageKeepNoCpuCopyUnlessTheyNeverGoToTheGpu)
{
    // This test needs its own driver instead of the fixture's. The inner scope releases both mesh
    // buffers before driver->drop() gives the driver up.
    StorageDriver* driver = new StorageDriver();
    {
        boost::intrusive_ptr<CAppendMeshBuffer> gpu = new CAppendMeshBuffer(512, 256, driver, EBU_DYNAMIC, EVAM_ALL);
        EXPECT_TRUE(gpu->VertexBuffer->getFlags() & IBuffer::EF_HAS_STORAGE);
        // Once the storage is on the GPU side there is no CPU pointer to write through. The
        // capacities are still the requested byte sizes, so room can be computed without one.
        EXPECT_EQ(gpu->VertexBuffer->getData(), nullptr);
        EXPECT_EQ(gpu->VertexCapacity, 512u);
        EXPECT_EQ(gpu->IndexCapacity, 256u);

        // Same driver and sizes, with the usage alone changed: a CPU-only buffer keeps its array,
        // gets no storage and is not marked dirty.
        boost::intrusive_ptr<CAppendMeshBuffer> cpu = new CAppendMeshBuffer(512, 256, driver, EBU_CPU_ONLY, EVAM_ALL);
        EXPECT_FALSE(cpu->VertexBuffer->getFlags() & IBuffer::EF_HAS_STORAGE);
        EXPECT_NE(cpu->VertexBuffer->getData(), nullptr);
        EXPECT_NE(cpu->IndexBuffer->getData(), nullptr);
        EXPECT_FALSE(cpu->VertexBuffer->getFlags() & IBuffer::EF_DIRTY);
    }
    driver->drop();
}

TEST_F(AppendMeshBuffers, WithoutADriverNothingFits)
{
    boost::intrusive_ptr<CAppendMeshBuffer> buffer = new CAppendMeshBuffer(4096, 1024, nullptr, EBU_CPU_ONLY, EVAM_ALL);
    // The stride is valid here, so the refusal below comes from the zero capacities and not from a
    // missing layout.
    buffer->adjustStride(12);
    EXPECT_EQ(buffer->VertexCapacity, 0u);
    EXPECT_EQ(buffer->IndexCapacity, 0u);
    EXPECT_FALSE(buffer->hasRoom(1, 3));
}

TEST_F(AppendMeshBuffers, ConfiguredStreamsShareTheVertexBufferAndTakeTheStride)
{
    boost::intrusive_ptr<CAppendMeshBuffer> buffer = make();
    // Three floats fill bytes 0 to 11 and four colour bytes fill 12 to 15, which makes the record
    // of 16 bytes that adjustStride() is given below.
    buffer->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer->configureStream(EVA_COLOR0, 12, EVAVT_UBYTE, 4);
    // The pointer is taken before adjustStride() and read after it, so the strides have to be
    // written into this same array.
    const SVertexStream* streams = buffer->getVertexStreams()->begin();
    // configureStream() leaves the stride at 0. It is adjustStride() that fills it in for the
    // streams configured so far, so the layout comes first and the stride after it.
    EXPECT_EQ(streams[EVA_COLOR0].Stride, 0u);
    buffer->adjustStride(16);

    EXPECT_EQ(buffer->VertexStride, 16u);
    // The list holds stream indices in the order of the calls. With every attribute present these
    // equal the attribute numbers: 0 for positions and 18 for the first colour.
    EXPECT_EQ(buffer->ConfiguredStreams, (std::vector<std::uint8_t, core::SAllocator<std::uint8_t>>{0, 18}));
    EXPECT_EQ(streams[EVA_POSITION].Buffer, buffer->VertexBuffer);
    EXPECT_EQ(streams[EVA_POSITION].Offset, 0u);
    EXPECT_EQ(streams[EVA_POSITION].ValueType, EVAVT_FLOAT);
    EXPECT_EQ(streams[EVA_POSITION].ComponentCount, 3u);
    EXPECT_EQ(streams[EVA_POSITION].Stride, 16u);
    EXPECT_EQ(streams[EVA_COLOR0].Buffer, buffer->VertexBuffer);
    EXPECT_EQ(streams[EVA_COLOR0].Offset, 12u);
    EXPECT_EQ(streams[EVA_COLOR0].ValueType, EVAVT_UBYTE);
    EXPECT_EQ(streams[EVA_COLOR0].Stride, 16u);
    // Normals are in the set but were not configured, so the stride passes them by. The set still
    // counts as homogeneous below.
    EXPECT_EQ(streams[EVA_NORMAL].Stride, 0u);
    EXPECT_TRUE(buffer->getVertexStreams()->getFlags() & CVertexStreams::EF_HOMOGENEOUS);
}

TEST_F(AppendMeshBuffers, AStrideBeforeAnyStreamOnlySetsTheVertexStride)
{
    boost::intrusive_ptr<CAppendMeshBuffer> buffer = make();
    // The list of configured streams is empty, so no stream is touched although the set holds one
    // for every attribute.
    buffer->adjustStride(36);
    EXPECT_EQ(buffer->VertexStride, 36u);
    for (const SVertexStream* s = buffer->getVertexStreams()->begin(); s != buffer->getVertexStreams()->end(); ++s)
        EXPECT_EQ(s->Stride, 0u);
}

TEST_F(AppendMeshBuffers, AStreamTheSetDoesNotHaveIsIgnored)
{
    // Position only: the set has one stream.
    boost::intrusive_ptr<CAppendMeshBuffer> buffer = make(4096, 1024, EBU_CPU_ONLY, EVAM_POSITION);
    buffer->configureStream(EVA_NORMAL, 0, EVAVT_FLOAT, 3);
    EXPECT_TRUE(buffer->ConfiguredStreams.empty());
    // The ignored call does not block the layout: the buffer still takes its stride.
    buffer->adjustStride(12);
    EXPECT_EQ(buffer->VertexStride, 12u);
}

TEST_F(AppendMeshBuffers, ResetForgetsTheConfiguredStreamsAndLeavesOthersAlone)
{
    boost::intrusive_ptr<CAppendMeshBuffer> buffer = make();
    // This buffer is put into a stream directly, without configureStream(), so it is missing from
    // ConfiguredStreams. reset() works from that list and must leave the stream alone.
    boost::intrusive_ptr<IBuffer> foreign = Driver->createBuffer(EBT_VERTEX, EBU_CPU_ONLY, 64, nullptr, true);
    SVertexStream* streams = buffer->getVertexStreams()->begin();
    streams[EVA_TEXCOORD3].Buffer = foreign;

    buffer->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer->configureStream(EVA_NORMAL, 12, EVAVT_FLOAT, 3);
    buffer->adjustStride(24);
    // The test plays the user and sets the fill levels by hand: 48 bytes are two records of 24,
    // and 12 bytes are six indices.
    buffer->VertexBytesUsed = 48;
    buffer->IndexBytesUsed = 12;
    buffer->MappedVertices = buffer->VertexBuffer->map(EBMA_WRITE_CPU);
    buffer->MappedIndices = buffer->IndexBuffer->map(EBMA_WRITE_CPU);

    buffer->reset();
    EXPECT_EQ(streams[EVA_POSITION].Buffer, nullptr);
    EXPECT_EQ(streams[EVA_NORMAL].Buffer, nullptr);
    EXPECT_EQ(streams[EVA_TEXCOORD3].Buffer, foreign);
    EXPECT_TRUE(buffer->ConfiguredStreams.empty());
    // A capacity of 0 shows that the list gives its memory back and is not merely emptied.
    EXPECT_EQ(buffer->ConfiguredStreams.capacity(), 0u);
    EXPECT_EQ(buffer->VertexBytesUsed, 0u);
    EXPECT_EQ(buffer->IndexBytesUsed, 0u);
    EXPECT_EQ(buffer->MappedVertices, nullptr);
    EXPECT_EQ(buffer->MappedIndices, nullptr);
    // Clearing the two pointers is not enough: reset() must also end the mappings they came from.
    EXPECT_FALSE(buffer->VertexBuffer->isMapped());
    EXPECT_FALSE(buffer->IndexBuffer->isMapped());
}

TEST_F(AppendMeshBuffers, ClearEmptiesButKeepsLayoutAndMapping)
{
    boost::intrusive_ptr<CAppendMeshBuffer> buffer = make();
    buffer->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer->adjustStride(12);
    buffer->VertexBytesUsed = 120;
    buffer->IndexBytesUsed = 60;
    buffer->MappedVertices = buffer->VertexBuffer->map(EBMA_WRITE_CPU);
    buffer->MappedIndices = buffer->IndexBuffer->map(EBMA_WRITE_CPU);

    // Unlike reset(), clear() sets back the fill levels alone. Users can go on appending through
    // the same mapped pointers with the same layout.
    buffer->clear();
    EXPECT_EQ(buffer->VertexBytesUsed, 0u);
    EXPECT_EQ(buffer->IndexBytesUsed, 0u);
    EXPECT_NE(buffer->MappedVertices, nullptr);
    EXPECT_TRUE(buffer->VertexBuffer->isMapped());
    EXPECT_EQ(buffer->ConfiguredStreams.size(), 1u);
    EXPECT_EQ(buffer->getVertexStreams()->begin()[EVA_POSITION].Buffer, buffer->VertexBuffer);

    // Destruction closes the users' mapping.
    boost::intrusive_ptr<IBuffer> vertices = buffer->VertexBuffer;
    // The extra reference in vertices keeps the IBuffer alive, so its state can still be read
    // after the mesh buffer is destroyed.
    buffer = nullptr;
    EXPECT_FALSE(vertices->isMapped());
}

TEST_F(AppendMeshBuffers, ResizeGivesNewOwnedStorageAndCapacities)
{
    boost::intrusive_ptr<CAppendMeshBuffer> buffer = make(1024, 512);
    buffer->adjustStride(4);
    buffer->VertexBytesUsed = 400;
    buffer->MappedVertices = buffer->VertexBuffer->map(EBMA_WRITE_CPU);
    buffer->MappedIndices = buffer->IndexBuffer->map(EBMA_WRITE_CPU);

    // The buffer is resized while mapped and partly filled. The mapped pointer is cleared and the
    // 400 used bytes are forgotten, so users must map again before they write.
    buffer->resize(8192, 2048);
    EXPECT_FALSE(buffer->VertexBuffer->isMapped());
    EXPECT_EQ(buffer->MappedVertices, nullptr);
    EXPECT_EQ(buffer->VertexCapacity, 8192u);
    EXPECT_EQ(buffer->IndexCapacity, 2048u);
    EXPECT_EQ(buffer->VertexBytesUsed, 0u);
    EXPECT_EQ(buffer->VertexBuffer->getSize(), 8192u);
    EXPECT_EQ(buffer->IndexBuffer->getSize(), 2048u);
    // The new storage is real memory that can be appended into.
    std::uint8_t* data = static_cast<std::uint8_t*>(buffer->VertexBuffer->map(EBMA_WRITE_CPU));
    ASSERT_NE(data, nullptr);
    // Writes the last byte of the new capacity, 8192 - 1, to show that the whole size is backed by
    // memory.
    data[8191] = 7;
    buffer->VertexBuffer->unmap();
    // At stride 4, 2048 vertices take all 8192 bytes and 1024 indices take all 2048 bytes. One
    // more vertex is refused even with no indices.
    EXPECT_TRUE(buffer->hasRoom(2048, 1024));
    EXPECT_FALSE(buffer->hasRoom(2049, 0));
}

TEST_F(AppendMeshBuffers, TheRoomTestCountsVerticesIndicesAndThe16BitLimit)
{
    struct Case
    {
        const char* What;
        std::uint32_t VertexCapacity, IndexCapacity, Stride, VerticesUsed, IndicesUsed;
        std::uint64_t Vertices, Indices;
        bool Fits;
    };
    // With room for 100 vertices, 36 + 64 fits and 37 + 64 does not; with room for 300 indices,
    // 294 + 6 fits and 295 + 6 does not. The 35 spare bytes hold no whole record. In the 16-bit
    // cases there is space for 131072 vertices, so the limit decides: 65000 + 535 gives 65535 and
    // fits, one more does not.
    const Case cases[] = {
        {"empty buffer, small draw", 36 * 100, 600, 36, 0, 0, 64, 96, true},
        {"vertices exactly fill the buffer", 36 * 100, 600, 36, 36, 0, 64, 3, true},
        {"one vertex too many", 36 * 100, 600, 36, 37, 0, 64, 3, false},
        {"indices exactly fill the buffer", 36 * 100, 600, 36, 0, 294, 3, 6, true},
        {"one index too many", 36 * 100, 600, 36, 0, 295, 3, 6, false},
        {"a partial record at the end is no room", 36 * 100 + 35, 600, 36, 99, 0, 2, 3, false},
        {"used plus new stay below 65536", 4 * 0x20000, 0x60000, 4, 65000, 0, 535, 3, true},
        {"used plus new reach 65536", 4 * 0x20000, 0x60000, 4, 65000, 0, 536, 3, false},
        {"a draw larger than 16-bit indices address", 4 * 0x20000, 0x60000, 4, 0, 0, 65536, 3, false},
        {"no layout yet", 4096, 600, 0, 0, 0, 1, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        boost::intrusive_ptr<CAppendMeshBuffer> buffer = make(c.VertexCapacity, c.IndexCapacity);
        buffer->adjustStride(static_cast<std::uint16_t>(c.Stride));
        // The table counts vertices and indices, while the buffer tracks bytes, so both are
        // multiplied by their record size.
        buffer->VertexBytesUsed = c.VerticesUsed * c.Stride;
        buffer->IndexBytesUsed = c.IndicesUsed * 2;
        EXPECT_EQ(buffer->hasRoom(c.Vertices, c.Indices), c.Fits);
    }
}

TEST_F(AppendMeshBuffers, AnEmptyBufferTooSmallForADrawStillHasNoRoom)
{
    // After a flush the users ask again; a draw that does not fit an empty buffer is refused
    // rather than written past its end.
    boost::intrusive_ptr<CAppendMeshBuffer> buffer = make(36 * 10, 60);
    buffer->adjustStride(36);
    // Each call breaks one limit and keeps the other: 11 vertices against 360 / 36 = 10, then 31
    // indices against 60 / 2 = 30.
    EXPECT_FALSE(buffer->hasRoom(11, 3));
    EXPECT_FALSE(buffer->hasRoom(3, 31));
    EXPECT_EQ(buffer->getFreeVertexCount(), 10u);
    EXPECT_EQ(buffer->getFreeIndexCount(), 30u);
}
