// The batch-mesh cache archive: a compiled batch mesh saved as a zip of stored members, so
// that a level's merged static geometry need not be compiled again.
//
//   "header.bin"                  'B','A','T', byte order (0 little, 1 big), static box
//                                 (6 floats), dynamic batch count, batch count, segment count,
//                                 segment stride
//   "segments_table.bin"          per segment id: batch, index in batch
//   "segment_streaming_info.bin"  (optional) per slot: offsets of its first vertex and first
//                                 index in "batch_data.bin", always little-endian
//   "batch_info.bin"              per batch: 'A','B','A','T', segment count (u16), static count
//                                 (u16), attribute-map bytes (u16), material index (u16), then
//                                 24 bytes per pass of the material's renderer
//   "segments_info.bin"           per slot: 49-byte record, then the subclass's extra data
//   "batch_data.bin"              per batch: its mesh-buffer record
//   "materials.bdae"              (written by whatever assembles the archive) the materials

#include "engine/scene/CBatchMesh.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/CZipWriter.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/LittleEndian.h"
#include "engine/scene/meshBufferFile.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexAttributeMap.h"

namespace korin {
namespace scene {

namespace {

// Four leading bytes, six box floats and four 32-bit numbers: 4 + 24 + 16 = 44. save() writes just
// this many bytes of its header vector, so a field added there has to be counted here too.
constexpr std::uint32_t HeaderSize = 44;
// The fixed front of a record: four letters and four 16-bit values. The attribute maps behind it
// vary in length, so load() uses this as a lower bound for the member's size and not as a step
// from record to record.
constexpr std::uint32_t BatchRecordSize = 12;
// Id 4, box 24, three index bounds 12, visibility 1, layer 2, three vertex bounds 6: 49 bytes. The
// fields are packed one after another, so padding in the struct in memory does not count.
constexpr std::uint32_t SegmentRecordBytes = 49;
constexpr std::uint32_t AttributeMapBytes = 24;

// ---- Values in the archive's byte order ----

void put(std::vector<std::uint8_t>& out, const void* bytes, unsigned size, bool swap)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
    const std::size_t at = out.size();
    out.insert(out.end(), p, p + size);
    // Values arrive as little-endian bytes whatever the host, so a big-endian archive alone needs
    // the turn. Just the new tail is reversed: 0x00000102 comes in as 02 01 00 00 and is stored as
    // 00 00 01 02.
    if (swap)
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at), out.end());
}
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v, bool swap)
{
    unsigned char b[4];
    io::le::putU32(b, v);
    put(out, b, 4, swap);
}
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v, bool swap)
{
    unsigned char b[2];
    io::le::putU16(b, v);
    put(out, b, 2, swap);
}
void putF32(std::vector<std::uint8_t>& out, float v, bool swap)
{
    std::uint32_t bits;
    // The bit pattern takes the integer path, so floats follow the same byte order as the counts.
    std::memcpy(&bits, &v, 4);
    putU32(out, bits, swap);
}
void putBox(std::vector<std::uint8_t>& out, const core::aabbox3d<float>& box, bool swap)
{
    // Minimum corner, then maximum: SCursor::box() reads them back in this order.
    for (float v : {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z, box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z})
        putF32(out, v, swap);
}

// A cursor over bytes read whole from a member; every read is bounded by the bytes there are.
struct SCursor
{
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Pos = 0;
    bool Swap;

    // Pos never passes Size, so the subtraction cannot wrap, whereas Pos + n could for a huge n.
    // Code that moves Pos by itself has to ask here first.
    bool has(std::size_t n) const { return n <= Size - Pos; }
    // Copies raw bytes without swapping, all of them or none: on failure neither out nor Pos
    // changes. It suits letters, flags and attribute maps, which have no byte order.
    bool bytes(void* out, unsigned n)
    {
        if (!has(n))
            return false;
        std::memcpy(out, Data + Pos, n);
        Pos += n;
        return true;
    }
    // Takes numbers of at most 4 bytes, the size of b, and hands them on little-endian, as the
    // io::le getters expect. From a big-endian archive 00 00 01 02 becomes 02 01 00 00, of which
    // u32() makes 258.
    bool value(void* out, unsigned n)
    {
        unsigned char b[4];
        if (!bytes(b, n))
            return false;
        if (Swap)
            std::reverse(b, b + n);
        std::memcpy(out, b, n);
        return true;
    }
    // A failed read leaves v as it was, so a caller that has not checked the size beforehand must
    // test the result.
    bool u32(std::uint32_t& v)
    {
        unsigned char b[4];
        if (!value(b, 4))
            return false;
        v = io::le::getU32(b);
        return true;
    }
    bool u16(std::uint16_t& v)
    {
        unsigned char b[2];
        if (!value(b, 2))
            return false;
        v = io::le::getU16(b);
        return true;
    }
    bool f32(float& v)
    {
        std::uint32_t bits;
        if (!u32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    bool box(core::aabbox3d<float>& b)
    {
        // Evaluation runs left to right and stops at the first short read, which can leave the box
        // partly filled.
        return f32(b.MinEdge.X) && f32(b.MinEdge.Y) && f32(b.MinEdge.Z) && f32(b.MaxEdge.X) && f32(b.MaxEdge.Y) &&
               f32(b.MaxEdge.Z);
    }
};

// The result is always false, so a refusing path can log and leave in one statement.
bool fail(const char* why)
{
    os::Printer::log("Batch-mesh cache archive refused", why, ELL_ERROR);
    return false;
}

enum class EMemberRead
{
    Read,
    Missing,
    // The member declares more bytes than the archive holds for it.
    Short
};

// The whole of a member. It is read a piece at a time, so that what is allocated follows the
// bytes that arrive: a size the member merely declares could ask for gigabytes of a tiny archive.
EMemberRead readMember(io::CZipReader& zip, const char* name, std::vector<std::uint8_t>& out)
{
    // A member of 150,000 bytes arrives as 65,536, 65,536 and 18,928. One that declares far more
    // than it holds fails at the first short piece, with at most that piece allocated in excess.
    constexpr std::size_t Piece = 64 * 1024;
    io::IReadFile* file = zip.openFile(name);
    if (!file)
        return EMemberRead::Missing;
    const long size = file->getSize();
    // A negative size counts as Short. A size of zero skips the loop and gives an empty vector
    // with the result Read.
    EMemberRead result = size >= 0 ? EMemberRead::Read : EMemberRead::Short;
    out.clear();
    while (result == EMemberRead::Read && out.size() < static_cast<std::size_t>(size))
    {
        const std::size_t at = out.size();
        const std::size_t n = std::min(Piece, static_cast<std::size_t>(size) - at);
        out.resize(at + n);
        if (file->read(out.data() + at, static_cast<unsigned>(n)) != static_cast<int>(n))
            result = EMemberRead::Short;
    }
    // The loop records a failure in result instead of returning, so the file is released on every
    // path once it has been opened.
    file->drop();
    if (result != EMemberRead::Read)
        out.clear();
    return result;
}

// The text passed in is used for a missing member; a short one has its own message. To be called
// after a failed read, since it always refuses.
bool failMember(EMemberRead result, const char* missing)
{
    return fail(result == EMemberRead::Short ? "a member is larger than the archive" : missing);
}

// Bytes a memory file holds.
const std::uint8_t* dataOf(io::CMemoryWriteFile& file) { return static_cast<const std::uint8_t*>(file.getBuffer()); }

} // namespace

// ---- Segment records ----

bool CBatchMesh::SSegment::save(io::IWriteFile* file, bool byteSwap) const
{
    std::vector<std::uint8_t> out;
    out.reserve(SegmentRecordBytes);
    putU32(out, Id, byteSwap);
    // The record has a fixed size, so a segment without a box still stores six floats, those of a
    // default box. After loading, such a segment does have a box.
    putBox(out, BoundingBox ? *BoundingBox : core::aabbox3d<float>(), byteSwap);
    putU32(out, IndexStart, byteSwap);
    putU32(out, IndexEnd, byteSwap);
    putU32(out, IndexReserveEnd, byteSwap);
    out.push_back(Visible);
    // The signed layer travels as its 16-bit pattern: -1 is stored as 0xFFFF, and the cast in
    // load() turns it back.
    putU16(out, static_cast<std::uint16_t>(RenderingLayer), byteSwap);
    putU16(out, VertexStart, byteSwap);
    putU16(out, VertexEnd, byteSwap);
    putU16(out, VertexReserveEnd, byteSwap);
    return file && file->write(out.data(), SegmentRecordBytes) == static_cast<int>(SegmentRecordBytes);
}

// The whole record is read before a field is set, so a short file leaves the segment untouched. On
// success the file stands at the start of the subclass's extra data.
bool CBatchMesh::SSegment::load(io::IReadFile* file, bool byteSwap)
{
    std::uint8_t bytes[SegmentRecordBytes];
    if (!file || file->read(bytes, SegmentRecordBytes) != static_cast<int>(SegmentRecordBytes))
        return false;
    // All 49 bytes are present and the reads below take exactly 49, in the order save() wrote
    // them, so their results need no test.
    SCursor c{bytes, SegmentRecordBytes, 0, byteSwap};
    core::aabbox3d<float> box;
    std::uint16_t layer = 0;
    c.u32(Id);
    c.box(box);
    c.u32(IndexStart);
    c.u32(IndexEnd);
    c.u32(IndexReserveEnd);
    c.bytes(&Visible, 1);
    c.u16(layer);
    c.u16(VertexStart);
    c.u16(VertexEnd);
    c.u16(VertexReserveEnd);
    RenderingLayer = static_cast<std::int16_t>(layer);
    // The old box has to be let go before the pointer to it is overwritten. The new one belongs to
    // this segment, which OwnsBoundingBox records.
    releaseBoundingBox();
    BoundingBox = new core::aabbox3d<float>(box);
    OwnsBoundingBox = 1;
    // Neither value is in the record, so what an earlier use of the slot left here must not
    // survive.
    SourceBuffer = nullptr;
    LastVisibleTick = 0;
    return true;
}

// ---- Saving ----

bool CBatchMesh::save(io::IWriteFile* file, video::IVideoDriver* driver, os::E_ENDIAN endian, bool flag,
                      bool writeStreamingInfo) const
{
    (void)driver;
    (void)flag;
    if (!file)
        return false;
    const bool swap = endian == os::EEN_BIG;
    // Made with its first bytes rather than inserted into an empty vector: gcc 12 takes the
    // insert's inlined move into the empty buffer for an overflow (-Wstringop-overflow), a known
    // false positive of that compiler.
    std::vector<std::uint8_t> header{'B', 'A', 'T', static_cast<std::uint8_t>(swap ? 1 : 0)};
    putBox(header, StaticBoundingBox, swap);
    putU32(header, DynamicBatchCount, swap);
    putU32(header, getBatchCount(), swap);
    putU32(header, getSegmentCount(), swap);
    putU32(header, StoredSegmentStride, swap);

    std::vector<std::uint8_t> table;
    // An entry's position is the segment's id, so the id itself is not written: id 5 has bytes 40
    // to 47.
    for (const SSegmentInfo& info : SegmentInfos)
    {
        putU32(table, info.Batch, swap);
        putU32(table, info.IndexInBatch, swap);
    }

    // Segment records and mesh buffers are gathered in memory, and the target file is not written
    // to until every batch has succeeded.
    io::CMemoryWriteFile segmentInfo, batchData;
    std::vector<std::uint8_t> batchInfo, streaming;
    bool ok = true;
    for (const SBatch& batch : Batches)
    {
        // Taken before the mesh buffer is written, because the vertex offset that io::save()
        // reports is counted from the start of the record.
        const std::uint32_t recordStart = static_cast<std::uint32_t>(batchData.getPos());
        std::uint32_t vertexHeader = 0, indexHeader = 0;
        if (!batch.MeshBuffer ||
            !io::save(boost::intrusive_ptr<const CMeshBuffer>(batch.MeshBuffer), &batchData, swap, &vertexHeader,
                      &indexHeader))
        {
            ok = fail("a batch's mesh buffer cannot be written");
            break;
        }
        // The count is stored in 16 bits, where 65,536 would turn into 0.
        if (batch.getSegmentCount() > 0xFFFF)
        {
            ok = fail("a batch has more segments than the record can count");
            break;
        }
        const video::CMaterialVertexAttributeMap* maps = batch.MaterialVertexAttributeMap.get();
        // Despite the function's name the result serves as a number of maps: it is multiplied by
        // 24 for the size and bounds the loop below.
        const std::uint16_t passes = getNbVertexAttributeMapsDataSize(maps);
        batchInfo.insert(batchInfo.end(), {'A', 'B', 'A', 'T'});
        putU16(batchInfo, static_cast<std::uint16_t>(batch.getSegmentCount()), swap);
        putU16(batchInfo, static_cast<std::uint16_t>(batch.StaticSegmentCount), swap);
        putU16(batchInfo, static_cast<std::uint16_t>(passes * AttributeMapBytes), swap);
        // The saver does not write the materials; whoever adds "materials.bdae" fills in the
        // index of each batch's material.
        putU16(batchInfo, 0, swap);
        for (std::uint32_t k = 0; k < passes; ++k)
        {
            const boost::intrusive_ptr<video::CVertexAttributeMap>& map = maps->getByPosition(k);
            std::uint8_t entries[AttributeMapBytes];
            // A position without a map still takes its 24 bytes, all 0xFF, so that the maps after
            // it keep their places. load() makes a map object of them, not a null pointer.
            std::memset(entries, 0xFF, sizeof(entries));
            if (map)
                std::memcpy(entries, map->getEntries(), sizeof(entries));
            batchInfo.insert(batchInfo.end(), entries, entries + AttributeMapBytes);
        }

        const video::CVertexStreams* streams = batch.MeshBuffer->getVertexStreams().get();
        const std::uint32_t stride = io::getVertexStreamsStride(batch.MeshBuffer->getVertexStreams());
        const std::uint32_t vertexCount = streams ? streams->getVertexCount() : 0;
        const video::E_INDEX_TYPE indexType = batch.MeshBuffer->getPrimitiveStream().getIndexType();
        const std::uint32_t indexSize = indexType == video::EIT_8BIT ? 1 : indexType == video::EIT_32BIT ? 4 : 2;
        std::uint32_t vertexAt = recordStart + vertexHeader;
        // With a record at 1000, a vertex header of 40, 100 vertices of 32 bytes and an index
        // header of 12, the vertices start at 1040 and the indices at 1040 + 3200 + 12 = 4252.
        std::uint32_t indexAt = vertexAt + vertexCount * stride + indexHeader;
        for (std::uint32_t k = batch.FirstSegment; k < batch.EndSegment; ++k)
        {
            const SSegment* s = getSlot(k);
            // In memory the extra data lies SegmentRecordSize bytes after the slot's start, in the
            // member right behind the 49-byte record. Once ok is false nothing more is written,
            // though the loop runs on to its end.
            ok = ok && s->save(&segmentInfo, swap) &&
                 saveSegmentExtraData(reinterpret_cast<const std::uint8_t*>(s) + SegmentRecordSize, &segmentInfo, swap);
            putU32(streaming, vertexAt, false);
            putU32(streaming, indexAt, false);
            // The max makes a reversed range count as empty, where the unsigned difference would
            // wrap into a huge step.
            vertexAt += stride * static_cast<std::uint32_t>(std::max(s->VertexEnd, s->VertexStart) - s->VertexStart);
            indexAt += indexSize * (std::max(s->IndexEnd, s->IndexStart) - s->IndexStart);
        }
        if (!ok)
            break;
    }
    if (!ok)
        return false;

    io::CZipWriter zip(file);
    ok = zip.addNewFile("header.bin", header.data(), HeaderSize) &&
         zip.addNewFile("segments_table.bin", table.data(), static_cast<std::uint32_t>(table.size()));
    if (ok && writeStreamingInfo)
        ok = zip.addNewFile("segment_streaming_info.bin", streaming.data(), static_cast<std::uint32_t>(streaming.size()));
    ok = ok && zip.addNewFile("batch_info.bin", batchInfo.data(), static_cast<std::uint32_t>(batchInfo.size())) &&
         zip.addNewFile("segments_info.bin", dataOf(segmentInfo), segmentInfo.getBufferSize()) &&
         zip.addNewFile("batch_data.bin", dataOf(batchData), batchData.getBufferSize());
    // Closing comes after a failed member too; the result was settled before it.
    zip.close();
    return ok || fail("a member cannot be written");
}

// ---- Loading ----

bool CBatchMesh::load(io::IReadFile* file, video::IVideoDriver* driver, io::IFileSystem* fileSystem,
                      collada::CRootSceneNode* rootSceneNode, collada::CColladaFactory* colladaFactory)
{
    (void)fileSystem;
    if (!file)
        return fail("no file");
    // Slots and batches are numbered from zero below and a failure ends in clear(), so content
    // already present would be mixed up or lost.
    if (!Batches.empty() || !SegmentInfos.empty())
        return fail("the mesh is not empty");
    io::CZipReader zip(file, false, false);
    std::vector<std::uint8_t> header, table, batchInfo, segmentInfo, batchData;
    const std::pair<const char*, std::vector<std::uint8_t>*> members[] = {
        {"header.bin", &header},
        {"segments_table.bin", &table},
        {"batch_info.bin", &batchInfo},
        {"segments_info.bin", &segmentInfo},
        {"batch_data.bin", &batchData},
    };
    // All five are held in memory before the mesh is changed, so a missing or short one leaves it
    // as it was. The streaming offsets are not asked for: an archive without them loads the same
    // way.
    for (const auto& m : members)
    {
        const EMemberRead read = readMember(zip, m.first, *m.second);
        if (read != EMemberRead::Read)
            return failMember(read, "a member is missing");
    }
    if (header.size() < HeaderSize || header[0] != 'B' || header[1] != 'A' || header[2] != 'T')
        return fail("bad header");
    // Only 1 marks a big-endian archive; any other byte reads as little-endian.
    const bool swap = header[3] == 1;

    // Starts behind the letters and the byte order. The size test above guarantees the 40 bytes
    // that the box and the four numbers take, so these reads are not tested.
    SCursor h{header.data(), header.size(), 4, swap};
    core::aabbox3d<float> staticBox;
    std::uint32_t dynamicBatches = 0, batchCount = 0, segmentCount = 0, savedStride = 0;
    h.box(staticBox);
    h.u32(dynamicBatches);
    h.u32(batchCount);
    // The check below multiplies in 64 bits: 0x20000001 segments of 8 bytes would wrap to 8 in 32
    // bits and match a tiny table. It also ties the allocations that follow to bytes the archive
    // really holds.
    h.u32(segmentCount);
    h.u32(savedStride);
    // The dynamic batch count is kept as stored: sorting the mesh counts its batches again.
    if (std::uint64_t(segmentCount) * 8 != table.size() ||
        std::uint64_t(batchCount) * BatchRecordSize > batchInfo.size() ||
        std::uint64_t(segmentCount) * SegmentRecordBytes > segmentInfo.size())
        return fail("the counts do not match the members");

    // Declared before the database and so destroyed after it: the bytes given to the memory file
    // stay in place while the database exists.
    std::vector<std::uint8_t> materialBytes;
    std::unique_ptr<collada::CColladaDatabase> database;
    if (zip.findFile("materials.bdae") >= 0)
    {
        const EMemberRead read = readMember(zip, "materials.bdae", materialBytes);
        if (read != EMemberRead::Read)
            return failMember(read, "the materials cannot be read");
        io::CMemoryReadFile* materials =
            new io::CMemoryReadFile(materialBytes.data(), static_cast<long>(materialBytes.size()), "materials.bdae", false);
        database.reset(new collada::CColladaDatabase(materials, colladaFactory));
        materials->drop();
        if (!database->isValid() || !database->getRoot())
            return fail("the materials are not a valid resource file");
    }

    bool ok = true;
    SCursor t{table.data(), table.size(), 0, swap};
    SegmentInfos.resize(segmentCount);
    for (SSegmentInfo& info : SegmentInfos)
    {
        t.u32(info.Batch);
        t.u32(info.IndexInBatch);
        // A batch number out of range does not end this loop, but it keeps the batch loop from
        // starting and so leads to the common cleanup.
        ok = ok && info.Batch < batchCount;
    }
    resizeSlots(segmentCount);

    SCursor b{batchInfo.data(), batchInfo.size(), 0, swap};
    io::CMemoryReadFile segments(segmentInfo.data(), static_cast<long>(segmentInfo.size()), "segments_info.bin", false);
    io::CMemoryReadFile data(batchData.data(), static_cast<long>(batchData.size()), "batch_data.bin", false);
    // One flag per id. Ids below segmentCount, none of them twice, and as many slots as ids:
    // together this means that each id occurs exactly once.
    std::vector<bool> seen(segmentCount, false);
    std::uint32_t nextSlot = 0;
    for (std::uint32_t i = 0; i < batchCount && ok; ++i)
    {
        std::uint8_t magic[4];
        std::uint16_t count = 0, statics = 0, mapBytes = 0, materialIndex = 0;
        ok = b.bytes(magic, 4) && b.u16(count) && b.u16(statics) && b.u16(mapBytes) && b.u16(materialIndex) &&
             statics <= count && std::uint64_t(nextSlot) + count <= segmentCount;
        if (!ok)
            break;
        StaticBoundingBoxDirty = true;
        SBatch batch(nextSlot);
        if (database)
        {
            const int materialCount = database->getRoot()->Materials.size();
            if (materialIndex >= materialCount)
            {
                // Logs the exact cause; the common exit after the loop then empties the mesh and
                // logs its general message as well.
                ok = fail("a material index is past the materials");
                break;
            }
            batch.Material = database->constructMaterial(driver, materialIndex, rootSceneNode);
        }
        // Without a renderer, for example when the archive has no materials, the maps cannot be
        // assigned to passes. Their bytes are then skipped, so that the cursor still reaches the
        // next batch record.
        const video::CMaterialRenderer* renderer = batch.Material ? batch.Material->getMaterialRenderer().get() : nullptr;
        if (renderer)
        {
            // The size must match exactly: a renderer with 3 passes in total needs 72 bytes.
            // Anything else means that the maps were saved for a different material.
            if (mapBytes != renderer->getTotalPassCount() * AttributeMapBytes)
            {
                ok = fail("the attribute maps do not fit the material");
                break;
            }
            batch.MaterialVertexAttributeMap = video::CMaterialVertexAttributeMap::allocate(batch.Material->getMaterialRenderer());
            // The maps come in the order of getByPosition() in save() and are handed out technique
            // by technique, pass by pass. With techniques of 2 and 1 passes, the third map goes to
            // technique 1, pass 0.
            for (std::uint8_t tq = 0; tq < renderer->getTechniqueCount() && ok; ++tq)
                for (std::uint8_t p = 0; p < renderer->getTechnique(tq).passCount && ok; ++p)
                {
                    std::uint8_t entries[AttributeMapBytes];
                    ok = b.bytes(entries, AttributeMapBytes);
                    if (ok)
                        batch.MaterialVertexAttributeMap->set(tq, p, new video::CVertexAttributeMap(entries));
                }
        }
        else if (b.has(mapBytes))
            b.Pos += mapBytes;
        else
            ok = false;
        if (!ok)
            break;

        for (std::uint32_t k = 0; k < count && ok; ++k)
        {
            SSegment* s = getSlot(nextSlot + k);
            // Both calls read on from the same memory file, so a subclass has to consume as many
            // bytes as it saved, or every later record is read from the wrong place.
            ok = s->load(&segments, swap) &&
                 loadSegmentExtraData(reinterpret_cast<std::uint8_t*>(s) + SegmentRecordSize, &segments, swap);
            s->SegmentInfos = &SegmentInfos;
            // Every id once, and its table entry naming this batch and slot.
            ok = ok && s->Id < segmentCount && !seen[s->Id] && SegmentInfos[s->Id].Batch == i &&
                 SegmentInfos[s->Id].IndexInBatch == k && s->IndexStart <= s->IndexEnd &&
                 s->IndexEnd <= s->IndexReserveEnd && s->VertexStart <= s->VertexEnd &&
                 s->VertexEnd <= s->VertexReserveEnd;
            if (ok)
                seen[s->Id] = true;
        }
        if (!ok)
            break;
        batch.EndSegment = nextSlot + count;
        batch.StaticSegmentCount = statics;
        // No stored offset is used: each mesh buffer is read from where the previous one ended, so
        // batches have to be loaded in the order they were saved.
        batch.MeshBuffer = io::loadMB(&data, swap, driver);
        ok = batch.MeshBuffer != nullptr;
        if (ok)
        {
            // Every segment lies inside the batch's vertices and indices.
            const std::uint32_t vertices = batch.MeshBuffer->getVertexStreams()
                                               ? batch.MeshBuffer->getVertexStreams()->getVertexCount()
                                               : 0;
            const std::uint32_t indices = batch.MeshBuffer->getPrimitiveStream().getIndexCount();
            for (std::uint32_t k = 0; k < count && ok; ++k)
            {
                const SSegment* s = getSlot(nextSlot + k);
                // Starts and ends were found above to be no greater than the reserve ends, so
                // testing the reserve ends covers the whole range.
                ok = s->VertexReserveEnd <= vertices && s->IndexReserveEnd <= indices;
            }
        }
        nextSlot += count;
        Batches.push_back(std::move(batch));
    }
    // Bytes after the last batch record are not looked at.
    ok = ok && nextSlot == segmentCount;
    if (!ok)
    {
        // Also reached when the batches claim fewer slots than the header's segment count. The
        // mesh was empty on entry, so emptying it is the way back.
        clear();
        StaticBoundingBoxDirty = true;
        return fail("bad batch or segment records");
    }
    StaticBoundingBox = staticBox;
    DynamicBatchCount = dynamicBatches;
    // Each batch read marks the static box for recomputing from the loaded vertices.
    StaticBoundingBoxDirty = batchCount != 0;
    return true;
}

} // namespace scene
} // namespace korin
