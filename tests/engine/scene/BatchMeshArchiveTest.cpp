// Batch-mesh cache archives: archives of the writer read in both byte orders, meshes written
// by the engine read back (through memory and through a file closed and reopened), bad
// archives refused whole, and what the loader does not look at left alone.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/SSharedString.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/CZipReader.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CBatchSceneNode.h"
#include "tests/engine/scene/BatchTestSupport.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingLogger.h"
#include "tests/engine/io/AppFolder.h"
#include "tools/writers/BatchCacheWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace scene_test;
using tarn::test::BatchCache;
using tarn::test::BatchCacheBytes;
using tarn::test::BatchCacheSample;

namespace {

// Fixture for the archive tests, whose helpers form a round trip: archive bytes go into a mesh
// with load, come back out with save, and can then be taken apart by member name or compared with
// another mesh. The driver and scene manager come from the base fixture, so every mesh a test
// loads here uses the same Driver.
class BatchMeshArchiveTest : public SceneManagerTest
{
protected:
    // The default mesh is created anew at each call, so calls do not share state unless a test
    // passes its own mesh. The load result is checked with EXPECT, so a wrong outcome is recorded
    // and the mesh is still returned for the caller to inspect, which the refusal tests rely on.
    Ptr<CBatchMesh> load(const std::string& bytes, bool expected = true, Ptr<CBatchMesh> mesh = new CBatchMesh())
    {
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "cache.zip", false);
        EXPECT_EQ(mesh->load(file, Driver, nullptr, nullptr, nullptr), expected);
        file->drop();
        return mesh;
    }

    // Passing true for streaming adds the member segment_streaming_info.bin to the archive;
    // without it that member is absent.
    std::string save(const CBatchMesh& mesh, os::E_ENDIAN endian, bool streaming = false)
    {
        io::CMemoryWriteFile* file = new io::CMemoryWriteFile();
        EXPECT_TRUE(mesh.save(file, Driver, endian, false, streaming));
        // The length is passed explicitly because an archive contains zero bytes, and the copy is
        // made before the drop because the buffer belongs to the file.
        std::string bytes(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
        file->drop();
        return bytes;
    }

    // The sample archive with one change.
    static BatchCache with(const std::function<void(BatchCache&)>& change)
    {
        // Starting from an archive that loads, a refusal can be put down to the one thing the
        // change touched. Each call takes its own sample, so changes do not add up between cases.
        BatchCache cache = BatchCacheSample();
        change(cache);
        return cache;
    }

    // A member of an archive.
    static std::string member(const std::string& archive, const char* name)
    {
        // Returns an empty string when the archive has no such member or cannot open it, so a
        // caller that expects content should check the size before picking bytes out of it.
        io::CMemoryReadFile* file = new io::CMemoryReadFile(const_cast<char*>(archive.data()),
                                                            static_cast<long>(archive.size()), "cache.zip", false);
        std::string bytes;
        {
            // The reader lives in an inner block so that it is destroyed before the file it reads
            // from is dropped.
            io::CZipReader zip(file, false, false);
            if (io::IReadFile* m = zip.openFile(name))
            {
                bytes.resize(static_cast<std::size_t>(m->getSize()));
                m->read(bytes.data(), static_cast<unsigned>(bytes.size()));
                m->drop();
            }
        }
        file->drop();
        return bytes;
    }

    // Copies the buffer's bytes so that two buffers are compared by content; their addresses
    // differ between a source mesh and its reloaded copy.
    static std::vector<std::uint8_t> dataOf(const video::IBuffer* buffer)
    {
        const std::uint8_t* p = static_cast<const std::uint8_t*>(buffer->getData());
        return std::vector<std::uint8_t>(p, p + buffer->getSize());
    }

    // Same batches, records, boxes and buffers.
    static void expectSame(const CBatchMesh& a, const CBatchMesh& b, const char* what)
    {
        // The two counts are asserted because the loops below index both meshes by the counts of
        // the first. A failed ASSERT leaves only this function: the calling test carries on, and
        // the text in what tells which comparison failed.
        ASSERT_EQ(a.getBatchCount(), b.getBatchCount()) << what;
        ASSERT_EQ(a.getSegmentCount(), b.getSegmentCount()) << what;
        EXPECT_EQ(a.getStaticBoundingBox(), b.getStaticBoundingBox()) << what;
        EXPECT_EQ(a.getDynamicBatchCount(), b.getDynamicBatchCount()) << what;
        for (std::uint32_t i = 0; i < a.getBatchCount(); ++i)
        {
            const CBatchMesh::SBatch& x = a.getBatch(i);
            const CBatchMesh::SBatch& y = b.getBatch(i);
            EXPECT_EQ(x.getSegmentCount(), y.getSegmentCount()) << what;
            EXPECT_EQ(x.StaticSegmentCount, y.StaticSegmentCount) << what;
            EXPECT_EQ(x.FirstSegment, y.FirstSegment) << what;
            EXPECT_EQ(dataOf(x.MeshBuffer->getPrimitiveStream().getIndexBuffer().get()),
                      dataOf(y.MeshBuffer->getPrimitiveStream().getIndexBuffer().get()))
                << what;
            // Only the buffer of the first vertex stream is compared.
            EXPECT_EQ(dataOf(x.MeshBuffer->getVertexStreams()->begin()->Buffer.get()),
                      dataOf(y.MeshBuffer->getVertexStreams()->begin()->Buffer.get()))
                << what;
        }
        // Segments are looked up by id, across all batches. The batch and the index within it are
        // compared too, so a segment that kept its record but moved to another slot is noticed.
        for (std::uint32_t id = 0; id < a.getSegmentCount(); ++id)
        {
            const CBatchMesh::SSegment& s = *a.getSegment(id);
            const CBatchMesh::SSegment& t = *b.getSegment(id);
            EXPECT_EQ(s.Id, t.Id) << what;
            EXPECT_EQ(a.getSegmentInfo(id).Batch, b.getSegmentInfo(id).Batch) << what;
            EXPECT_EQ(a.getSegmentInfo(id).IndexInBatch, b.getSegmentInfo(id).IndexInBatch) << what;
            EXPECT_EQ(s.IndexStart, t.IndexStart) << what;
            EXPECT_EQ(s.IndexEnd, t.IndexEnd) << what;
            EXPECT_EQ(s.IndexReserveEnd, t.IndexReserveEnd) << what;
            EXPECT_EQ(s.VertexStart, t.VertexStart) << what;
            EXPECT_EQ(s.VertexEnd, t.VertexEnd) << what;
            EXPECT_EQ(s.VertexReserveEnd, t.VertexReserveEnd) << what;
            EXPECT_EQ(s.Visible, t.Visible) << what;
            EXPECT_EQ(s.RenderingLayer, t.RenderingLayer) << what;
            // Boxes are held by pointer, so both must exist before their values are compared; the
            // pointers themselves are expected to differ.
            ASSERT_TRUE(s.BoundingBox && t.BoundingBox) << what;
            EXPECT_EQ(*s.BoundingBox, *t.BoundingBox) << what;
        }
    }
};

} // namespace

TEST_F(BatchMeshArchiveTest, ArchivesOfEitherByteOrderLoad)
{
    // The same expected values serve both byte orders, so a field that the loader failed to swap
    // would show up in the big-endian round. The three segments are spread as one in batch 0, two
    // in batch 1 and none in batch 2.
    for (bool big : {false, true})
    {
        Ptr<CBatchMesh> mesh = load(BatchCacheBytes(BatchCacheSample(big)));
        ASSERT_EQ(mesh->getBatchCount(), 3u) << big;
        ASSERT_EQ(mesh->getSegmentCount(), 3u) << big;
        EXPECT_EQ(mesh->getStaticBoundingBox(), core::aabbox3d<float>(0, 0, 0, 1, 1, 0)) << big;
        // Segment 2 is the second one in batch 1, and its indices 3 to 6 end exactly at that
        // batch's six indices. Its box reaches x = 7 while the mesh's static box stops at 1, so
        // the static box is not the union of all segment boxes.
        const CBatchMesh::SSegment& last = *mesh->getSegment(2);
        EXPECT_EQ(last.IndexStart, 3u) << big;
        EXPECT_EQ(last.IndexEnd, 6u) << big;
        EXPECT_EQ(last.Visible, 0u) << big;
        EXPECT_EQ(last.BoundingBox->MaxEdge.X, 7.f) << big;
        EXPECT_TRUE(last.OwnsBoundingBox) << big;
        // A loaded segment has no source buffer to point at and has not been seen yet, so these
        // fields must come out with defined values.
        EXPECT_EQ(last.SourceBuffer, nullptr) << big;
        EXPECT_EQ(last.LastVisibleTick, 0u) << big;
        EXPECT_EQ(mesh->getSegment(0)->RenderingLayer, -2) << big;
        // Batch 1 starts at segment 1 because batch 0 holds a single segment.
        EXPECT_EQ(mesh->getBatch(1).FirstSegment, 1u) << big;
        EXPECT_EQ(mesh->getBatch(2).getSegmentCount(), 0u) << big;
        EXPECT_EQ(mesh->getBatch(1).MeshBuffer->getPrimitiveStream().getIndexCount(), 6u) << big;
        EXPECT_FALSE(mesh->getMaterial(0)) << "no materials member, no materials";

        // The owner's setup works on a loaded mesh as on a compiled one.
        CBatchSceneNode* node = new CBatchSceneNode(-1, mesh, Manager);
        // All three batches count as solid, including batch 2, which has no segments, and although
        // none of them has a material.
        node->setup(false, Driver);
        EXPECT_EQ(node->getSolidBatchCount(), 3u);
        node->drop();
    }
}

TEST_F(BatchMeshArchiveTest, SavedMeshesLoadBackInEitherByteOrderAndThroughAFile)
{
    Ptr<CBatchMesh> source = load(BatchCacheBytes(BatchCacheSample()));
    // Native order is expected to give the same bytes as little-endian, so the checks below
    // presume a little-endian host.
    for (os::E_ENDIAN endian : {os::EEN_LITTLE, os::EEN_BIG, os::EEN_NATIVE})
    {
        const std::string bytes = save(*source, endian, true);
        const std::string header = member(bytes, "header.bin");
        // The checks on the 44 header bytes use these positions: the magic in bytes 0 to 2, the
        // byte order in byte 3 and the batch count in bytes 32 to 35. Byte 3 tells the loader how
        // to read the rest.
        ASSERT_EQ(header.size(), 44u);
        EXPECT_EQ(header.substr(0, 3), "BAT");
        EXPECT_EQ(header[3], endian == os::EEN_BIG ? 1 : 0);
        const std::string batchCount = header.substr(32, 4);
        // The length 4 is needed because the big-endian literal begins with a zero byte, at which
        // a plain C string would end.
        EXPECT_EQ(batchCount, endian == os::EEN_BIG ? std::string("\0\0\0\3", 4) : std::string("\3\0\0\0", 4));
        // Streaming offsets are little-endian whatever the order: the first vertex of the first
        // batch lies behind the dynamic-content byte and the stream descriptors.
        const std::string streaming = member(bytes, "segment_streaming_info.bin");
        // Three segments take eight bytes each. The first four bytes of the first entry are its
        // vertex offset, which is only bounded here, above 0 and below 256, so that the test does
        // not depend on the exact size of what precedes the vertices.
        ASSERT_EQ(streaming.size(), 3u * 8);
        std::uint32_t vertexAt = 0;
        std::memcpy(&vertexAt, streaming.data(), 4);
        EXPECT_GT(vertexAt, 0u);
        EXPECT_LT(vertexAt, 256u);
        Ptr<CBatchMesh> again = load(bytes);
        expectSame(*source, *again, "through memory");
    }
    EXPECT_TRUE(member(save(*source, os::EEN_LITTLE), "segment_streaming_info.bin").empty()) << "only when asked for";

    tarn::test::AppFolder app;
    {
        // The writer is dropped before the file is opened for reading, so the load sees a finished
        // file. Big-endian is used here so that the file path also goes through the swapping.
        io::IWriteFile* out = io::createWriteFile("level.cache", false);
        ASSERT_TRUE(out);
        EXPECT_TRUE(source->save(out, Driver, os::EEN_BIG, false, false));
        out->drop();
    }
    io::IReadFile* in = io::createReadFile("level.cache");
    ASSERT_TRUE(in);
    Ptr<CBatchMesh> reopened = new CBatchMesh();
    EXPECT_TRUE(reopened->load(in, Driver, nullptr, nullptr, nullptr));
    in->drop();
    expectSame(*source, *reopened, "through a file");

    // A segment without a box is written with the default box.
    Ptr<CBatchMesh> boxless = new CBatchMesh();
    // The batch must exist before a segment can be added to it. Nothing gives this segment a
    // bounding box, yet after the round trip its box pointer is set and can be dereferenced.
    boxless->addBatch();
    boxless->addSegment(3, 3, 0);
    boxless->setBuffer(0, trianglesBuffer(Driver, 1, 0.f), nullptr);
    Ptr<CBatchMesh> loaded = load(save(*boxless, os::EEN_LITTLE));
    ASSERT_EQ(loaded->getSegmentCount(), 1u);
    EXPECT_EQ(*loaded->getSegment(0)->BoundingBox, core::aabbox3d<float>());
}

TEST_F(BatchMeshArchiveTest, TheHeaderHoldsTheSegmentStrideOfTheStoredLayout)
{
    // The header counts a slot as the stored layout does: the record in 44 bytes and the
    // game's scene node per segment in four more, whatever they take in memory here. A fixture
    // read and written again keeps the 44 it came with.
    struct Case
    {
        const char* what;
        Ptr<CBatchMesh> mesh;
        // One byte is enough for the strides used here, and it lets the expected header field be
        // built from single characters.
        std::uint8_t stride;
    };
    const Case cases[] = {
        {"a plain mesh", new CBatchMesh(), 44},
        {"a mesh with a scene node per segment", new CBatchMeshExt<ISceneNode*>(), 48},
    };
    for (const Case& c : cases)
    {
        // The mesh is filled once, outside the byte-order loop, because a mesh that already holds
        // batches refuses another load. Both cases read the same sample, so a difference in the
        // stride written comes from the type of the mesh.
        Ptr<CBatchMesh> mesh = load(BatchCacheBytes(BatchCacheSample()), true, c.mesh);
        ASSERT_EQ(mesh->getSegmentCount(), 3u) << c.what;
        for (os::E_ENDIAN endian : {os::EEN_LITTLE, os::EEN_BIG})
        {
            const std::string header = member(save(*mesh, endian), "header.bin");
            ASSERT_EQ(header.size(), 44u) << c.what;
            // For a stride of 48 the field is 0, 0, 0, 48 in big-endian order and 48, 0, 0, 0 in
            // little-endian order.
            const std::string expected = endian == os::EEN_BIG ? std::string({0, 0, 0, char(c.stride)})
                                                               : std::string({char(c.stride), 0, 0, 0});
            EXPECT_EQ(header.substr(40, 4), expected) << c.what << ", byte order " << endian;
        }
    }
}

TEST_F(BatchMeshArchiveTest, BadArchivesAreRefusedWholeAndLeaveTheMeshEmpty)
{
    // Each case breaks one rule that the loader checks, mostly by the smallest step past a limit.
    // With three batches the valid batch numbers are 0 to 2, so a table entry of 3 is refused;
    // batch 1 has six indices, so a reserve end of 7 is one too far; segment 2 starts at index 3,
    // so an end of 2 lies before its start. The id 1 is already taken by the first segment of
    // batch 1, and batch 0 has one segment, so two static ones cannot be right.
    struct Case
    {
        const char* what;
        BatchCache cache;
    } cases[] = {
        {"no header", with([](BatchCache& c) { c.omit = {"header.bin"}; })},
        {"no segment table", with([](BatchCache& c) { c.omit = {"segments_table.bin"}; })},
        {"no batch records", with([](BatchCache& c) { c.omit = {"batch_info.bin"}; })},
        {"no segment records", with([](BatchCache& c) { c.omit = {"segments_info.bin"}; })},
        {"no batch data", with([](BatchCache& c) { c.omit = {"batch_data.bin"}; })},
        {"another magic", with([](BatchCache& c) { c.magic = "CAT"; })},
        {"a short header", with([](BatchCache& c) { c.truncate = {{"header.bin", 4}}; })},
        {"more segments than the table", with([](BatchCache& c) { c.segmentCount = 4; })},
        {"more batches than records", with([](BatchCache& c) { c.batchCount = 4; })},
        {"a table entry past the batches", with([](BatchCache& c) { c.table[1].first = 3; })},
        {"a table entry naming another slot", with([](BatchCache& c) { c.table[2].second = 0; })},
        {"a segment id past the table", with([](BatchCache& c) { c.batches[1].segments[1].id = 9; })},
        {"a segment id twice", with([](BatchCache& c) { c.batches[1].segments[1].id = 1; })},
        {"more static segments than segments", with([](BatchCache& c) { c.batches[0].staticCount = 2; })},
        {"a batch claiming more segments", with([](BatchCache& c) { c.batches[2].segmentCount = 1; })},
        {"indices past the buffer", with([](BatchCache& c) { c.batches[1].segments[1].indexReserveEnd = 7; })},
        {"vertices past the buffer", with([](BatchCache& c) { c.batches[0].segments[0].vertexReserveEnd = 4; })},
        {"an end before the start", with([](BatchCache& c) { c.batches[1].segments[1].indexEnd = 2; })},
        {"attribute maps past the records", with([](BatchCache& c) { c.batches[2].mapBytes = 240; })},
        {"short segment records", with([](BatchCache& c) { c.truncate = {{"segments_info.bin", 10}}; })},
        {"short batch data", with([](BatchCache& c) { c.truncate = {{"batch_data.bin", 2}}; })},
        {"a bad materials file", with([](BatchCache& c) { c.materials = "not a resource file"; })},
    };
    for (const Case& c : cases)
    {
        // The logger is created anew for each case, so a message logged for an earlier archive
        // cannot satisfy the check for this one.
        tarn::test::ScopedGlobalLogger logger;
        Ptr<CBatchMesh> mesh = load(BatchCacheBytes(c.cache), false);
        // Some of these faults lie in members other than the header, such as the batch data or the
        // materials. The mesh must be empty in those cases too, with no batches left from a load
        // that was given up.
        EXPECT_EQ(mesh->getBatchCount(), 0u) << c.what;
        EXPECT_EQ(mesh->getSegmentCount(), 0u) << c.what;
        EXPECT_TRUE(logger.logger().contains("Batch-mesh cache archive refused")) << c.what;
    }
    Ptr<CBatchMesh> none = new CBatchMesh();
    EXPECT_FALSE(none->load(nullptr, Driver, nullptr, nullptr, nullptr));
    // A mesh that already holds batches is not loaded into.
    Ptr<CBatchMesh> full = load(BatchCacheBytes(BatchCacheSample()));
    const std::string bytes = BatchCacheBytes(BatchCacheSample());
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "cache.zip", false);
    EXPECT_FALSE(full->load(file, Driver, nullptr, nullptr, nullptr));
    file->drop();
    // Here the refusal must leave the mesh as it was, with its three batches, whereas a failed
    // load into an empty mesh leaves it empty.
    EXPECT_EQ(full->getBatchCount(), 3u);
}

TEST_F(BatchMeshArchiveTest, WhatTheLoaderDoesNotLookAtLoadsAsItIs)
{
    struct Case
    {
        const char* what;
        BatchCache cache;
        // The dynamic batch count expected after loading. The header's number is taken over
        // unchecked, so 4 is reported for a mesh of three batches.
        std::uint32_t dynamicBatches;
    } cases[] = {
        // Only 1 swaps: any other byte-order byte reads as little-endian.
        {"byte-order byte 2", with([](BatchCache& c) { c.orderByte = 2; }), 0},
        {"byte-order byte 255", with([](BatchCache& c) { c.orderByte = 255; }), 0},
        {"more dynamic batches than batches", with([](BatchCache& c) { c.dynamicBatchCount = 4; }), 4},
        // The last batch declares no attribute maps but has one behind its record.
        {"bytes after the last batch record",
         with([](BatchCache& c) {
             // Declaring no map bytes while 24 follow is the reverse of the refused case that
             // declares 240: surplus bytes are ignored, missing ones are not. It has to be the
             // last batch, as no further record follows that would be read from the wrong place.
             c.batches[2].mapBytes = 0;
             c.batches[2].maps = {std::vector<std::uint8_t>(24, 7)};
         }),
         0},
    };
    for (const Case& c : cases)
    {
        Ptr<CBatchMesh> mesh = load(BatchCacheBytes(c.cache));
        EXPECT_EQ(mesh->getBatchCount(), 3u) << c.what;
        EXPECT_EQ(mesh->getSegmentCount(), 3u) << c.what;
        EXPECT_EQ(mesh->getDynamicBatchCount(), c.dynamicBatches) << c.what;
        // Asserted again because the next line reaches into batch 1 and must not run on a mesh
        // without it.
        ASSERT_EQ(mesh->getBatchCount(), 3u) << c.what;
        EXPECT_EQ(mesh->getBatch(1).MeshBuffer->getPrimitiveStream().getIndexCount(), 6u) << c.what;
    }
}

TEST_F(BatchMeshArchiveTest, AMemberLargerThanTheArchiveIsRefusedBeforeItIsAllocated)
{
    // The last member's local header claims about 4 GB, stored: the archive holds a few hundred
    // bytes of it.
    std::string bytes = BatchCacheBytes(BatchCacheSample());
    const std::string name = "batch_data.bin";
    // Every local header in a zip archive starts with this signature, so the last match belongs to
    // the last member. The name, which follows the 30 fixed bytes of the header, is checked below
    // to make sure that the right member is patched.
    const std::size_t at = bytes.rfind(std::string("PK\3\4", 4));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.substr(at + 30, name.size()), name);
    // The compressed size is at offset 18 and the uncompressed size at offset 22. Both get the
    // same value because the two sizes of a stored member are equal. The bytes are little-endian,
    // so they read as 0xFFFFFFF0, or 4294967280.
    for (std::size_t field : {at + 18, at + 22})
        bytes.replace(field, 4, std::string("\xF0\xFF\xFF\xFF", 4));
    tarn::test::ScopedGlobalLogger logger;
    Ptr<CBatchMesh> mesh = load(bytes, false);
    EXPECT_EQ(mesh->getBatchCount(), 0u);
    // The archive refuses to open a member it does not hold whole; the cache then misses it (and
    // reads any member it does open in pieces, as far as the bytes go).
    EXPECT_TRUE(logger.logger().contains("Zip member runs past the end of the archive: batch_data.bin"))
        << ::testing::PrintToString(logger.logger().texts());
    // Two messages are expected for one fault: the zip reader reports the oversized member, and
    // the loader, which then gets no file for it, reports the member as missing.
    EXPECT_TRUE(logger.logger().contains("Batch-mesh cache archive refused: a member is missing"))
        << ::testing::PrintToString(logger.logger().texts());
}

namespace {

// A device with the null driver and the resource-file cache, which reads the materials member.
class MaterialsDevice : public tarn::test::HeadlessDevice
{
public:
    explicit MaterialsDevice(const SCreationParameters& parameters) : HeadlessDevice(parameters)
    {
        // Set in the constructor, so getVideoDriver returns the null driver as soon as the device
        // exists.
        VideoDriver = new video::CNullDriver(this);
    }
};

} // namespace

TEST(BatchMeshArchiveMaterials, BatchesTakeTheirMaterialsFromTheArchive)
{
    // The shared string heap is set up before the device and released after it is dropped. The
    // inner block makes the meshes, materials and database go away before the device does.
    core::initSharedStringHeap(true);
    tarn::test::LogCapture log;
    SCreationParameters parameters;
    parameters.EventReceiver = &log;
    MaterialsDevice* device = new MaterialsDevice(parameters);
    video::IVideoDriver* driver = device->getVideoDriver();
    {
        BatchCache cache = BatchCacheSample();
        cache.materials = tarn::test::bdae::fileWithAllRecords();
        // The attribute maps follow the passes of the material's renderer.
        std::uint32_t passes = 0;
        {
            io::CMemoryReadFile* file = new io::CMemoryReadFile(cache.materials.data(),
                                                                static_cast<long>(cache.materials.size()), "m.bdae", false);
            // This database is opened only to learn the number of passes. The archive needs that
            // number before it can be written, since each batch must carry one attribute map per
            // pass.
            collada::CColladaDatabase database(file, nullptr);
            file->drop();
            ASSERT_TRUE(database.isValid());
            const boost::intrusive_ptr<CMaterial> material = database.constructMaterial(driver, 0);
            ASSERT_TRUE(material && material->getMaterialRenderer());
            passes = material->getMaterialRenderer()->getTotalPassCount();
        }
        for (tarn::test::BatchCacheBatch& b : cache.batches)
        {
            // Each batch gets one map of 24 bytes per pass, so two passes would make 48 bytes.
            // Only the first byte of the first map is set to 0, which is the value read back below
            // as the position attribute of pass 0; the filler 0xFF would show if the maps were
            // read from the wrong place.
            b.maps.assign(passes, std::vector<std::uint8_t>(24, 0xFF));
            b.maps[0][0] = 0;
        }
        const std::string bytes = BatchCacheBytes(cache);
        Ptr<CBatchMesh> mesh = new CBatchMesh();
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "cache.zip", false);
        EXPECT_TRUE(mesh->load(file, driver, nullptr, nullptr, nullptr));
        file->drop();
        ASSERT_EQ(mesh->getBatchCount(), 3u);
        for (std::uint32_t b = 0; b < 3; ++b)
        {
            ASSERT_TRUE(mesh->getMaterial(b)) << b;
            const Ptr<video::CMaterialVertexAttributeMap> maps = mesh->getMaterialVertexAttributeMap(b);
            ASSERT_TRUE(maps && maps->getByPosition(0)) << b;
            EXPECT_EQ(maps->getByPosition(0)->get(video::EVA_POSITION), 0u) << b;
        }

        // A material index past the materials refuses the archive.
        cache.batches[1].materialIndex = 999;
        const std::string past = BatchCacheBytes(cache);
        Ptr<CBatchMesh> refused = new CBatchMesh();
        file = new io::CMemoryReadFile(const_cast<char*>(past.data()), static_cast<long>(past.size()), "cache.zip", false);
        EXPECT_FALSE(refused->load(file, driver, nullptr, nullptr, nullptr));
        file->drop();
        EXPECT_EQ(refused->getBatchCount(), 0u);
    }
    device->drop();
    core::initSharedStringHeap(false);
}
