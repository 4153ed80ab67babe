/*
 * Turns a described batch cache into archive bytes in two stages: each member is first built whole
 * in its own buffer, then the buffers are zipped, and omissions and cuts are applied only at that
 * second stage. Damage to one member therefore leaves the counts written in the others as they
 * were. The sample builder supplies a consistent description that a caller can alter before
 * writing it.
 */
#include "tools/writers/BatchCacheWriter.h"

#include <algorithm>
#include <cstring>

#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

namespace {

// Values appended in the archive's byte order.
class Member
{
public:
    explicit Member(bool swap) : Swap(swap) {}
    void put(std::uint32_t value, unsigned size)
    {
        // Only the low `size` bytes are kept, and `size` may be at most 4. For 0x0102 in two
        // bytes, the swapped shifts are 8 then 0, giving 01 02; unswapped they give 02 01.
        for (unsigned i = 0; i < size; ++i)
        {
            const unsigned shift = 8 * (Swap ? size - 1 - i : i);
            Bytes.push_back(static_cast<char>(value >> shift));
        }
    }
    void putFloat(float value)
    {
        std::uint32_t bits;
        // Copying the bit pattern lets floats take the same byte-order path as integers: 1.0f is
        // 0x3F800000, written 00 00 80 3F when not swapped.
        std::memcpy(&bits, &value, 4);
        put(bits, 4);
    }
    void raw(const std::string& bytes) { Bytes += bytes; }
    std::string Bytes;

private:
    bool Swap;
};

} // namespace

std::string BatchCacheBytes(const BatchCache& cache)
{
    const bool swap = cache.bigEndian;
    Member header(swap);
    header.raw(cache.magic);
    // An override changes this byte alone; the fields after it still follow `bigEndian`, so the
    // two can be made to disagree.
    header.put(cache.orderByte ? *cache.orderByte : (cache.bigEndian ? 1 : 0), 1);
    for (float v : cache.staticBox)
        header.putFloat(v);
    header.put(cache.dynamicBatchCount, 4);
    header.put(cache.batchCount ? *cache.batchCount : static_cast<std::uint32_t>(cache.batches.size()), 4);
    header.put(cache.segmentCount ? *cache.segmentCount : static_cast<std::uint32_t>(cache.table.size()), 4);
    header.put(cache.segmentStride, 4);

    Member table(swap);
    // The table is taken as given, not derived from the batches, so a caller who moves or adds
    // segments must update it too.
    for (const auto& entry : cache.table)
    {
        table.put(entry.first, 4);
        table.put(entry.second, 4);
    }

    // One pass fills all three buffers, which keeps their batch order the same. Segment records
    // run on from batch to batch with no separator.
    Member batchInfo(swap), segmentInfo(swap), batchData(swap);
    for (const BatchCacheBatch& b : cache.batches)
    {
        batchInfo.raw("ABAT");
        batchInfo.put(b.segmentCount ? *b.segmentCount : static_cast<std::uint32_t>(b.segments.size()), 2);
        batchInfo.put(b.staticCount, 2);
        // Counts 24 bytes a map whatever the maps really hold: three maps give 72.
        batchInfo.put(b.mapBytes ? *b.mapBytes : static_cast<std::uint32_t>(24 * b.maps.size()), 2);
        batchInfo.put(b.materialIndex, 2);
        for (const std::vector<std::uint8_t>& map : b.maps)
            batchInfo.raw(std::string(map.begin(), map.end()));
        for (const BatchCacheSegment& s : b.segments)
        {
            segmentInfo.put(s.id, 4);
            for (float v : s.box)
                segmentInfo.putFloat(v);
            segmentInfo.put(s.indexStart, 4);
            segmentInfo.put(s.indexEnd, 4);
            segmentInfo.put(s.indexReserveEnd, 4);
            segmentInfo.put(s.visible, 1);
            segmentInfo.put(static_cast<std::uint16_t>(s.layer), 2);
            segmentInfo.put(s.vertexStart, 2);
            segmentInfo.put(s.vertexEnd, 2);
            segmentInfo.put(s.vertexReserveEnd, 2);
        }
        const std::vector<std::uint8_t> record = MeshBufferBytes(b.meshBuffer, swap);
        batchData.raw(std::string(record.begin(), record.end()));
    }

    std::vector<std::pair<std::string, std::string>> members = {{"header.bin", header.Bytes},
                                                                {"segments_table.bin", table.Bytes},
                                                                {"batch_info.bin", batchInfo.Bytes},
                                                                {"segments_info.bin", segmentInfo.Bytes},
                                                                {"batch_data.bin", batchData.Bytes}};
    if (!cache.materials.empty())
        members.emplace_back("materials.bdae", cache.materials);
    ZipWriter zip;
    for (auto& member : members)
    {
        // The extra materials member can be left out this way too, and omission wins over any cut.
        if (std::find(cache.omit.begin(), cache.omit.end(), member.first) != cache.omit.end())
            continue;
        // Cuts for the same name add up, and one longer than the member leaves it empty but still
        // in the archive.
        for (const auto& cut : cache.truncate)
            if (cut.first == member.first)
                member.second.resize(member.second.size() > cut.second ? member.second.size() - cut.second : 0);
        zip.addStored(member.first, member.second);
    }
    return zip.finish();
}

BatchCache BatchCacheSample(bool bigEndian)
{
    BatchCache cache;
    cache.bigEndian = bigEndian;
    const float box[6] = {0, 0, 0, 1, 1, 0};
    std::copy(box, box + 6, cache.staticBox);
    // Indexed by segment id: id 2 is the entry {1, 1}, the second segment of batch 1.
    cache.table = {{0, 0}, {1, 0}, {1, 1}};

    BatchCacheBatch first;
    first.meshBuffer = MeshBufferTriangle();
    BatchCacheSegment whole;
    whole.id = 0;
    whole.indexEnd = whole.indexReserveEnd = 3;
    whole.vertexEnd = whole.vertexReserveEnd = 3;
    whole.layer = -2;
    first.segments = {whole};
    first.staticCount = 1;

    BatchCacheBatch second;
    second.meshBuffer = MeshBufferGrid(2);
    // The two segments split the grid's six indices into 0–3 and 3–6 but share vertices 0–4.
    BatchCacheSegment a, b;
    a.id = 1;
    a.indexEnd = a.indexReserveEnd = 3;
    a.vertexEnd = a.vertexReserveEnd = 4;
    b.id = 2;
    b.indexStart = 3;
    b.indexEnd = b.indexReserveEnd = 6;
    b.vertexEnd = b.vertexReserveEnd = 4;
    b.visible = 0;
    b.box[3] = 7;
    second.segments = {a, b};
    second.staticCount = 2;

    // Adds a batch record and a mesh buffer, but no segment record and no table entry.
    BatchCacheBatch empty;
    empty.meshBuffer = MeshBufferTriangle();

    cache.batches = {first, second, empty};
    return cache;
}

} // namespace test
} // namespace tarn
