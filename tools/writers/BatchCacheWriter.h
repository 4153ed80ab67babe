#pragma once
// Writer of batch-mesh cache archives: a stored zip of "header.bin" (44 bytes: 'B','A','T', the
// byte-order byte, the static box, dynamic batch count, batch count, segment count, segment
// stride), "segments_table.bin" (per segment id: batch, index in batch), "batch_info.bin" (per
// batch: 'A','B','A','T', segment count, static count, attribute-map bytes, material index,
// then 24 bytes per pass), "segments_info.bin" (49 bytes per segment: id, box, index start,
// end and reserve end, visible byte, layer, vertex start, end and reserve end) and
// "batch_data.bin" (the batches' mesh-buffer records). Every field is put at its explicit
// offset, little-endian or byte-reversed for big-endian archives; any value may be written and
// any member left out, so that bad archives can be made too.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/writers/MeshBufferWriter.h"

namespace tarn {
namespace test {

struct BatchCacheSegment
{
    std::uint32_t id = 0;
    float box[6] = {0, 0, 0, 1, 1, 1};
    std::uint32_t indexStart = 0, indexEnd = 0, indexReserveEnd = 0;
    std::uint8_t visible = 1;
    std::int16_t layer = 0;
    std::uint16_t vertexStart = 0, vertexEnd = 0, vertexReserveEnd = 0;
};

struct BatchCacheBatch
{
    // Written in place of segments.size() when set.
    std::optional<std::uint16_t> segmentCount;
    std::uint16_t staticCount = 0;
    // Written in place of 24 × maps.size() when set.
    std::optional<std::uint16_t> mapBytes;
    std::uint16_t materialIndex = 0;
    std::vector<std::vector<std::uint8_t>> maps;
    std::vector<BatchCacheSegment> segments;
    MeshBufferLayout meshBuffer;
};

struct BatchCache
{
    bool bigEndian = false;
    // Written in place of the byte-order byte when set.
    std::optional<std::uint8_t> orderByte;
    std::string magic = "BAT";
    float staticBox[6] = {-1, -1, -1, 1, 1, 1};
    std::uint32_t dynamicBatchCount = 0;
    // Written in place of batches.size() and of the table's size when set.
    std::optional<std::uint32_t> batchCount;
    std::optional<std::uint32_t> segmentCount;
    std::uint32_t segmentStride = 44;
    // Per segment id: batch, index in batch.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
    std::vector<BatchCacheBatch> batches;
    // Members left out, by name; an extra "materials.bdae" member when not empty.
    std::vector<std::string> omit;
    std::string materials;
    // Bytes cut from the end of each member of that name.
    std::vector<std::pair<std::string, std::size_t>> truncate;
};

// The archive's bytes.
std::string BatchCacheBytes(const BatchCache& cache);

// A valid archive: batch 0 a triangle in one segment (id 0), batch 1 a two-triangle grid cell
// in two segments (ids 1 and 2), batch 2 a triangle without segments.
BatchCache BatchCacheSample(bool bigEndian = false);

} // namespace test
} // namespace tarn
