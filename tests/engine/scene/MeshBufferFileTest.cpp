// Mesh-buffer records: records made by the writer of the authoring kit read back and written
// again byte for byte in both byte orders, the layout rules, unindexed and 8-bit streams, the
// header-only reader, and bad records refused with a log line.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/meshBufferFile.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/RecordingLogger.h"
#include "tools/writers/MeshBufferWriter.h"

using namespace korin;
using tarn::test::MeshBufferLayout;

namespace {

template <class T> using Ptr = boost::intrusive_ptr<T>;

// The raw bytes of a record are the common currency here: load wraps a byte vector in a memory
// file and passes it to loadMB, and save writes a buffer to a fresh memory file and hands its
// bytes back. A round trip is then a plain comparison of two vectors.
class MeshBufferFileTest : public ::testing::Test
{
protected:
    // The fixture owns the one reference that new gives and returns it in TearDown. Buffers held
    // by a test are locals of its body, so they are released before the driver is dropped.
    void SetUp() override { Driver = new tarn::test::RecordingDriver(); }
    void TearDown() override { Driver->drop(); }

    // The vector is taken by value so that the memory under the file lives until the file has been
    // dropped. The result is null when the record is refused, so callers test it before they look
    // inside. swap must match the byte order the record was written in.
    Ptr<scene::CMeshBuffer> load(std::vector<std::uint8_t> bytes, bool swap)
    {
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "record", false);
        Ptr<scene::CMeshBuffer> buffer = io::loadMB(file, swap, Driver);
        file->drop();
        return buffer;
    }

    // The writer returns 24 for each record saved in these tests, indexed or not, so that number
    // is no measure of the record's length; the length comes from getBufferSize. The two offset
    // pointers are optional and are passed on as they are, null included.
    std::vector<std::uint8_t> save(const Ptr<scene::CMeshBuffer>& buffer, bool swap, std::uint32_t* vertexOffset = nullptr,
                                   std::uint32_t* indexOffset = nullptr)
    {
        io::CMemoryWriteFile* file = new io::CMemoryWriteFile();
        EXPECT_EQ(io::save(Ptr<const scene::CMeshBuffer>(buffer), file, swap, vertexOffset, indexOffset), 24u);
        const std::uint8_t* data = static_cast<const std::uint8_t*>(file->getBuffer());
        // The bytes are copied out before the drop, because data points into memory that belongs
        // to the file.
        std::vector<std::uint8_t> bytes(data, data + file->getBufferSize());
        file->drop();
        return bytes;
    }

    tarn::test::RecordingDriver* Driver = nullptr;
};

// Builds a small unindexed record: two vertices, each with a position of three 4-byte components
// and a colour of three or four single bytes. The stride is 16 in both cases: 12 + 4 fills it
// exactly, and 12 + 3 = 15 leaves one filler byte.
MeshBufferLayout colourLayout(std::uint32_t componentsOfColour)
{
    MeshBufferLayout layout;
    const std::uint16_t stride = componentsOfColour == 3 ? 16 : 16;
    // The colour starts at byte 12, straight after the three 4-byte position components, and both
    // descriptors carry the same stride because a record with differing strides is refused.
    layout.descriptors = {{0, 0, 6, 3, stride}, {12, 18, 1, static_cast<std::uint16_t>(componentsOfColour), stride}};
    for (std::uint32_t v = 0; v < 2; ++v)
    {
        // Each entry pairs a size in bytes with the bits to write, so the writer can swap each
        // value by its own width. 0x3F800000 is the float 1.0.
        for (std::uint32_t c = 0; c < 3; ++c)
            layout.vertexData.push_back({4, 0x3F800000u});
        for (std::uint32_t c = 0; c < componentsOfColour; ++c)
            layout.vertexData.push_back({1, 0x40u + c});
        // Pads the colour to four bytes. With three components this adds one zero byte, which the
        // writer under test must reproduce for the bytes to compare equal; with four the loop does
        // not run.
        for (std::uint32_t c = componentsOfColour; c < 4; ++c)
            layout.vertexData.push_back({1, 0});
    }
    layout.vertexCount = 2;
    // The value 255 marks a record without indices: it reads back as EIT_NONE with no index
    // buffer.
    layout.indexType = 255;
    layout.firstVertex = 0;
    layout.endVertex = 2;
    // Without indices the count still has to be filled in, and it equals endVertex - firstVertex,
    // here 2 - 0.
    layout.indexCount = 2;
    layout.primitiveType = 3;
    layout.primitiveCount = 1;
    return layout;
}

} // namespace

TEST_F(MeshBufferFileTest, WriterRecordsReadBackAndAreWrittenAgainByteForByte)
{
    // The same swap value goes to the record maker, the reader and the writer, so both runs must
    // end with the bytes they began with.
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "machine order");
        const std::vector<std::uint8_t> bytes = tarn::test::MeshBufferBytes(tarn::test::MeshBufferTriangle(), swap);
        Ptr<scene::CMeshBuffer> buffer = load(bytes, swap);
        ASSERT_TRUE(buffer);
        const video::CVertexStreams& streams = *buffer->getVertexStreams();
        ASSERT_EQ(streams.getStreamCount(), 3u);
        // The three elements lie back to back: the first takes 12 bytes, the second 8, and the
        // third fills the rest of the 24-byte vertex from byte 20.
        const std::uint32_t offsets[3] = {0, 12, 20};
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(streams.begin()[i].Offset, offsets[i]);
            EXPECT_EQ(streams.begin()[i].Stride, 24u);
            EXPECT_EQ(streams.begin()[i].Buffer, streams.begin()[0].Buffer) << "one vertex buffer";
        }
        EXPECT_EQ(streams.getVertexCount(), 3u);
        EXPECT_EQ(io::getVertexStreamsStride(buffer->getVertexStreams()), 24u);
        // A stride of 24 bytes is six floats, so element 6 is the x of the second vertex. In the
        // swapped run this also shows that the loaded data are in machine order, not only that two
        // swaps cancel out.
        const float* positions = static_cast<const float*>(streams.begin()[0].Buffer->getData());
        EXPECT_EQ(positions[6], 1.f) << "vertex 1 x";
        EXPECT_EQ(buffer->getPrimitiveStream().getIndexType(), video::EIT_16BIT);
        EXPECT_EQ(buffer->getPrimitiveStream().getIndexCount(), 3u);
        EXPECT_EQ(buffer->getDriverBinding(), nullptr);

        std::uint32_t vertexOffset = 0, indexOffset = 0;
        // The buffer just loaded is written again with nothing changed in between, so any field
        // lost or normalised by the reader would show up as a differing byte.
        EXPECT_EQ(save(buffer, swap, &vertexOffset, &indexOffset), bytes);
        EXPECT_EQ(vertexOffset, 93u) << "1 + a header of 32 + 3 x 12 + 24";
        EXPECT_EQ(indexOffset, 24u);
    }
}

TEST_F(MeshBufferFileTest, LayoutsUnindexedStreamsNarrowIndicesAndTheFlag)
{
    // Position and three colour bytes: stride 16, one zero byte after every vertex.
    MeshBufferLayout threeBytes = colourLayout(3);
    // The flag is set to a value other than zero so that the comparison after loading can tell a
    // flag that was read from one that was left at zero.
    threeBytes.dynamicContent = 1;
    const std::vector<std::uint8_t> bytes = tarn::test::MeshBufferBytes(threeBytes);
    Ptr<scene::CMeshBuffer> buffer = load(bytes, false);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->getDynamicContent(), 1);
    EXPECT_EQ(buffer->getPrimitiveStream().getIndexBuffer(), nullptr);
    EXPECT_EQ(buffer->getPrimitiveStream().getIndexType(), video::EIT_NONE);
    EXPECT_EQ(buffer->getPrimitiveStream().getIndexCount(), 2u) << "end - first";
    EXPECT_EQ(save(buffer, false), bytes) << "24 header bytes and nothing after them";

    MeshBufferLayout narrow = tarn::test::MeshBufferTriangle();
    // Type 0 stores each index in one byte. The index values of the triangle stay as they are;
    // only their width in the record changes.
    narrow.indexType = 0;
    for (bool swap : {false, true})
    {
        const std::vector<std::uint8_t> record = tarn::test::MeshBufferBytes(narrow, swap);
        // Three indices take 3 bytes instead of 6, so the record is 3 bytes shorter. The reference
        // record is made without swapping, which is enough because byte order does not alter a
        // size.
        EXPECT_EQ(record.size(), tarn::test::MeshBufferBytes(tarn::test::MeshBufferTriangle()).size() - 3);
        Ptr<scene::CMeshBuffer> loaded = load(record, swap);
        ASSERT_TRUE(loaded);
        // Three bytes for three indices: the loader keeps the narrow width and does not widen them
        // to 16 bits, which is also why the saved record can match.
        EXPECT_EQ(loaded->getPrimitiveStream().getIndexBuffer()->getSize(), 3u);
        EXPECT_EQ(save(loaded, swap), record);
    }
}

// Positions of shorts before a float: the stride is aligned to the float as well, so that every
// vertex holds its elements at the descriptor offsets and the record reads back whole. Aligned
// only to the first stream's shorts it would be 14, and the second vertex's float would be written
// two bytes before its offset.
TEST_F(MeshBufferFileTest, TheStrideKeepsEveryElementOfEveryVertexAtItsOffset)
{
    using namespace video;
    // Per vertex: position 3 shorts at 0, texture coordinate 1 float at 8, normal 1 short at 12.
    const std::int16_t positions[2][3] = {{1, 2, 3}, {-4, 5, -6}};
    const float texCoords[2] = {0.25f, 0.75f};
    const std::int16_t normals[2] = {7, -8};
    // The trailing parentheses zero the array. Bytes 6 to 7 and 14 to 15 of each vertex belong to
    // no element, and the comparison of all 32 bytes at the end needs them to have a known value.
    std::uint8_t* data = new std::uint8_t[32]();
    for (int v = 0; v < 2; ++v)
    {
        std::memcpy(data + 16 * v, positions[v], 6);
        std::memcpy(data + 16 * v + 8, &texCoords[v], 4);
        std::memcpy(data + 16 * v + 12, &normals[v], 2);
    }
    // The test reads data again in its last comparison, so the array has to stay alive through the
    // loop below.
    Ptr<IBuffer> vertices = Driver->createBuffer(EBT_VERTEX, EBU_CPU_ONLY, 32, data, true);
    Ptr<CVertexStreams> streams = CVertexStreams::allocate(EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_NORMAL);
    streams->setStream(EVA_POSITION, SVertexStream(vertices, 0, EVA_POSITION, EVAVT_SHORT, 3, 16));
    streams->setStream(EVA_TEXCOORD0, SVertexStream(vertices, 8, EVA_TEXCOORD0, EVAVT_FLOAT, 1, 16));
    streams->setStream(EVA_NORMAL, SVertexStream(vertices, 12, EVA_NORMAL, EVAVT_SHORT, 1, 16));
    streams->setVertexCount(2);
    EXPECT_EQ(io::getVertexStreamsStride(streams), 16u);

    // Two vertices are the least that can show the fault a short stride causes, since the first
    // vertex starts at 0 whatever the stride is.
    Ptr<scene::CMeshBuffer> buffer =
        new scene::CMeshBuffer(streams, CPrimitiveStream(nullptr, EIT_NONE, 0, 2, 0, 2, EPT_LINES));
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "machine order");
        Ptr<scene::CMeshBuffer> loaded = load(save(buffer, swap), swap);
        ASSERT_TRUE(loaded);
        const CVertexStreams& read = *loaded->getVertexStreams();
        ASSERT_EQ(read.getStreamCount(), 3u);
        EXPECT_EQ(read.begin()[1].Offset, 8u);
        EXPECT_EQ(read.begin()[2].Offset, 12u);
        EXPECT_EQ(read.begin()[0].Stride, 16u);
        // Compares whole vertices, padding included, with the array the streams were built on. The
        // swapped run must give the same machine-order bytes, because each element was swapped
        // once on writing and once on reading.
        EXPECT_EQ(std::memcmp(read.begin()[0].Buffer->getData(), data, 32), 0);
    }
}

TEST_F(MeshBufferFileTest, HeadersAreReadAndTheDataSkipped)
{
    // A grid of 4 x 4 = 16 vertices has 3 x 3 cells of two triangles each: 18 primitives and 18 x
    // 3 = 54 indices, the numbers expected below.
    std::vector<std::uint8_t> bytes = tarn::test::MeshBufferBytes(tarn::test::MeshBufferGrid(4));
    // One extra byte after the record lets the test tell a reader that stops at the end of the
    // record from one that runs to the end of the file.
    bytes.push_back(0xAB);
    io::CMemoryReadFile* file = new io::CMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "r", false);
    io::SPrimitiveStreamDesc desc;
    Ptr<video::CVertexStreams> layout = io::loadHeadersAndSkipData(file, desc, false);
    ASSERT_TRUE(layout);
    // The streams describe the layout alone. Code that uses this reader must not expect vertex
    // data behind them.
    EXPECT_EQ(layout->begin()->Buffer, nullptr);
    EXPECT_EQ(layout->getVertexCount(), 16u);
    EXPECT_EQ(desc.IndexCount, 54u);
    EXPECT_EQ(desc.PrimitiveCount, 18u);
    // The position is on the extra byte, so vertices and indices were stepped over in full and a
    // following record could be read from here.
    EXPECT_EQ(file->getPos(), static_cast<long>(bytes.size()) - 1);
    file->drop();
}

// The index check in each width, over runs long enough for its vector loop and its tail: the
// last vertex is a valid index, one past it is refused wherever it lies, and a record without
// vertices takes no index at all.
TEST_F(MeshBufferFileTest, EveryIndexWidthIsCheckedAgainstTheLastVertex)
{
    // Types 0, 1 and 2 are indices of 8, 16 and 32 bits. For 67 indices the odd value goes to
    // places 0, 33 and 66, so it meets the start, the middle and the end of the run.
    for (std::uint32_t indexType : {0u, 1u, 2u})
        for (std::uint32_t count : {3u, 67u})
            for (std::uint32_t at : {0u, count / 2, count - 1})
                for (std::uint32_t value : {2u, 3u, 0xFFu, 0xFFFFu})
                {
                    // Skips a value that does not fit the width. Stored in one byte 0xFFFF would
                    // be cut down, and the test would no longer check the number it names.
                    if ((indexType == 0 && value > 0xFFu) || (indexType == 1 && value > 0xFFFFu))
                        continue;
                    tarn::test::ScopedGlobalLogger logger;
                    MeshBufferLayout layout = tarn::test::MeshBufferTriangle();
                    layout.indexType = indexType;
                    // All other indices are 1, a valid vertex, so the outcome depends on the
                    // single value placed at the chosen position.
                    layout.indices.assign(count, 1u);
                    layout.indices[at] = value;
                    layout.indexCount = count;
                    layout.primitiveCount = count / 3;
                    // The triangle has vertices 0 to 2, so 2 must load and 3, 0xFF and 0xFFFF must
                    // be refused.
                    EXPECT_EQ(static_cast<bool>(load(tarn::test::MeshBufferBytes(layout), false)), value <= 2u)
                        << "type " << indexType << ", " << count << " indices, " << value << " at " << at;
                }
    tarn::test::ScopedGlobalLogger logger;
    MeshBufferLayout empty = tarn::test::MeshBufferTriangle();
    // With no vertices even index 0 is out of range. endVertex goes to 0 as well, because a vertex
    // range past the vertices is refused for its own reason and would hide the index check.
    empty.vertexCount = 0;
    empty.vertexData.clear();
    empty.indices = {0};
    empty.indexCount = 1;
    empty.endVertex = 0;
    EXPECT_FALSE(load(tarn::test::MeshBufferBytes(empty), false));
    EXPECT_TRUE(logger.logger().contains("index past the vertices"));
}

TEST_F(MeshBufferFileTest, BadRecordsAreRefusedWithALogLine)
{
    struct Case
    {
        const char* What;
        MeshBufferLayout Layout;
        // Tells how the finished record is shortened: 0 leaves it whole, a value below 20 is the
        // number of bytes taken off the end, and 20 or more is the length that remains.
        std::size_t Cut;
    };
    // Each changed layout starts from the valid triangle, so a refusal can be put down to the one
    // change the case makes.
    auto with = [](auto change) {
        MeshBufferLayout layout = tarn::test::MeshBufferTriangle();
        change(layout);
        return layout;
    };
    const Case cases[] = {
        {"no descriptors", with([](MeshBufferLayout& l) { l.overrideDescriptorCount = true; }), 0},
        {"a huge descriptor count",
         with([](MeshBufferLayout& l) {
             l.overrideDescriptorCount = true;
             // With 12 bytes to a descriptor, this count gives 0x300000000 bytes, which is 0 when
             // cut to 32 bits. A size check done in 32 bits would let the record pass.
             l.descriptorCount = 0x40000000u;
         }),
         0},
        {"a stream past its vertex", with([](MeshBufferLayout& l) { l.descriptors[2].offset = 22; }), 0},
        {"unordered attributes", with([](MeshBufferLayout& l) { l.descriptors[1].attribute = 19; }), 0},
        {"no position first", with([](MeshBufferLayout& l) { l.descriptors[0].attribute = 1; }), 0},
        {"an unknown value type", with([](MeshBufferLayout& l) { l.descriptors[0].valueType = 9; }), 0},
        {"strides that differ", with([](MeshBufferLayout& l) { l.descriptors[1].stride = 28; }), 0},
        {"vertices past the end", with([](MeshBufferLayout& l) { l.vertexCount = 0x10000000u; }), 0},
        {"indices past the end", with([](MeshBufferLayout& l) { l.indexCount = 0x7FFFFFFFu; }), 0},
        {"an unknown index type", with([](MeshBufferLayout& l) { l.indexType = 7; }), 0},
        {"an unknown primitive type", with([](MeshBufferLayout& l) { l.primitiveType = 40; }), 0},
        {"an index past the vertices", with([](MeshBufferLayout& l) { l.indices[2] = 3; }), 0},
        {"a vertex range past the vertices", with([](MeshBufferLayout& l) { l.endVertex = 4; }), 0},
        {"a range that ends before it starts", with([](MeshBufferLayout& l) { l.firstVertex = 2, l.endVertex = 1; }), 0},
        {"truncated in the descriptors", tarn::test::MeshBufferTriangle(), 20},
        {"truncated in the vertices", tarn::test::MeshBufferTriangle(), 120},
        {"truncated in the indices", tarn::test::MeshBufferTriangle(), 1},
    };
    for (const Case& c : cases)
    {
        tarn::test::ScopedGlobalLogger logger;
        std::vector<std::uint8_t> bytes = tarn::test::MeshBufferBytes(c.Layout);
        // For example, Cut = 1 removes the last byte, which belongs to the indices, while Cut =
        // 120 keeps 120 bytes and ends 27 bytes into the vertices that begin at 93.
        if (c.Cut)
            bytes.resize(c.Cut < 20 ? bytes.size() - c.Cut : c.Cut);
        EXPECT_FALSE(load(bytes, false)) << c.What;
        // The refusals share this opening text whatever the reason, so one check serves all cases.
        EXPECT_TRUE(logger.logger().contains("Mesh-buffer record refused")) << c.What;
    }
    // A null file yields a null buffer too, so a caller can pass on the result of a failed open.
    // No log line is asked for here.
    EXPECT_FALSE(io::loadMB(nullptr, false, Driver));
}
