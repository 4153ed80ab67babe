/*
 * Collects draws into a shared append buffer instead of sending them to a device. A draw passes
 * through makePieces, which keeps it whole or has makeClusterPiece copy each spatial cluster into
 * buffers of its own, and then through appendPieces, which has the current baker write the pieces
 * behind what is already there. When a piece does not fit, flush hands the filled buffer to the
 * end-of-batch callback and empties it. An append buffer, a baker and both the batch and source
 * materials must be set beforehand, otherwise the draw leaves nothing behind. CompileInfo is
 * shared by the callbacks and refilled before each of the calls that receive it.
 */
#include "engine/scene/CBatchDriver.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <new>

#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/batchUtilities.h"
#include "engine/video/triangleClustering.h"

namespace korin {
namespace video {

namespace {

constexpr std::uint32_t AllAttributes = 0xFFFFFFFFu;

// A new CPU buffer of `size` bytes that owns its storage; null when it cannot be had.
boost::intrusive_ptr<IBuffer> newBuffer(IVideoDriver* driver, E_BUFFER_TYPE type, std::uint64_t size)
{
    // createBuffer is given a 32-bit size, so a larger request is refused here rather than cut off
    // by the cast.
    if (size > 0xFFFFFFFFull)
        return nullptr;
    std::uint8_t* data = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size) + 1];
    if (!data)
        return nullptr;
    std::memset(data, 0, static_cast<std::size_t>(size) + 1);
    boost::intrusive_ptr<IBuffer> buffer =
        driver->createBuffer(type, EBU_CPU_ONLY, static_cast<std::uint32_t>(size), data, true);
    // The array passes to the buffer only when one was created; otherwise it still belongs to this
    // function and is freed here.
    if (!buffer)
        delete[] data;
    return buffer;
}

// Copies `size` bytes at `offset` of a mapped buffer of `available` bytes; what lies past the
// buffer's end is written as zeros.
void copyClamped(std::uint8_t* out, const std::uint8_t* data, std::uint64_t available, std::uint64_t offset,
                 std::uint32_t size)
{
    // With 100 bytes available, an offset of 90 and a size of 24, 10 bytes are copied and 14
    // zeroed. Testing the offset first keeps the unsigned subtraction from wrapping when the
    // offset lies past the end.
    const std::uint64_t have = offset < available ? std::min<std::uint64_t>(size, available - offset) : 0;
    if (have)
        std::memcpy(out, data + offset, static_cast<std::size_t>(have));
    if (have < size)
        std::memset(out + have, 0, static_cast<std::size_t>(size - have));
}

} // namespace

bool isVertexStreamHomolaced(const CVertexStreams& streams, std::uint32_t& smallestOffset)
{
    const SVertexStream* first = nullptr;
    const SVertexStream* largest = nullptr;
    std::uint32_t smallest = 0xFFFFFFFFu;
    for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s)
    {
        // A stream without a buffer holds nothing to lay out.
        if (!s->Buffer)
            continue;
        // Streams of one record must advance by the same step, so the first differing stride
        // settles the answer.
        if (!first)
            first = s;
        else if (s->Stride != first->Stride)
        {
            smallestOffset = 0;
            return false;
        }
        smallest = std::min(smallest, s->Offset);
        if (!largest || s->Offset > largest->Offset)
            largest = s;
    }
    if (!first)
    {
        smallestOffset = 0;
        return false;
    }
    smallestOffset = smallest;
    // The span from the smallest offset to the end of the stream with the largest offset must fit
    // in one stride. Offsets 0, 12 and 24 with a last element of 8 bytes span 32, which fits a
    // stride of 32; blocks at 0 and 1200 with stride 12 do not fit. The sum is made in 64 bits so
    // that a large offset cannot wrap.
    return std::uint64_t(largest->Offset) + largest->getElementSize() - smallest <= first->Stride;
}

void copyVertex(std::uint16_t index, const CVertexStreams& source, const CVertexStreams& destination,
                const std::uint8_t* interleavedBase, std::uint64_t available, std::uint8_t*& out, bool interleaved)
{
    (void)destination;
    if (interleaved)
    {
        std::uint32_t stride = 0;
        for (const SVertexStream* s = source.begin(); s != source.end() && !stride; ++s)
            if (s->Buffer)
                stride = s->Stride;
        // The base already includes the smallest offset, so the last record may run past the end.
        // With 10 vertices of stride 32 and a smallest offset of 12, 308 bytes are available;
        // vertex 9 starts at 288, so 20 bytes are copied and 12 zeroed.
        copyClamped(out, interleavedBase, available, std::uint64_t(index) * stride, stride);
        out += stride;
        return;
    }
    for (const SVertexStream* s = source.begin(); s != source.end(); ++s)
    {
        if (!s->Buffer)
            continue;
        const std::uint32_t size = s->getElementSize();
        // Each stream may have a buffer of its own, so it is mapped and unmapped here for every
        // vertex copied.
        const std::uint8_t* data = static_cast<const std::uint8_t*>(s->Buffer->map(EBRMA_READ_CPU));
        if (data)
        {
            copyClamped(out, data, s->Buffer->getSize(), std::uint64_t(s->Offset) + std::uint64_t(s->Stride) * index, size);
            s->Buffer->unmap();
        }
        else
            std::memset(out, 0, size);
        // Advances even when the buffer could not be mapped, so that the following attributes keep
        // their packed offsets.
        out += size;
    }
}

CBatchDriver::CBatchDriver(std::uint32_t appendVertexBufferSize, std::uint32_t appendIndexBufferSize,
                           IVideoDriver* realDriver)
    : CNullDriver(realDriver), AppendVertexBufferSize(appendVertexBufferSize),
      AppendIndexBufferSize(appendIndexBufferSize)
{
    setOption(EVDO_BATCHING, true);
    // Without a real driver every feature is set to false.
    for (std::uint32_t f = 0; f < EVDF_COUNT; ++f)
        setFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(f),
                   realDriver && realDriver->queryFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(f)));
}

CBatchDriver::~CBatchDriver() { releaseAppendBuffers(); }

bool CBatchDriver::draw(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                        CDriverBinding**, const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer)
{
    thisAppendBatch(streams, primitives, meshBuffer);
    return false;
}

bool CBatchDriver::thisAppendBatch(const boost::intrusive_ptr<const CVertexStreams>& streams,
                                   const CPrimitiveStream& primitives,
                                   const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer)
{
    if (!streams)
        return false;
    std::vector<SPiece> pieces;
    makePieces(streams, primitives, meshBuffer, pieces);
    appendPieces(pieces, meshBuffer);
    return false;
}

void CBatchDriver::makePieces(const boost::intrusive_ptr<const CVertexStreams>& streams,
                              const CPrimitiveStream& primitives,
                              const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer,
                              std::vector<SPiece>& pieces)
{
    // The cast only makes the const streams fit SPiece and CompileInfo. A draw that is kept whole
    // therefore shares the caller's stream set instead of getting a copy.
    const boost::intrusive_ptr<CVertexStreams> own(const_cast<CVertexStreams*>(streams.get()));
    bool cluster = true;
    if (SplitSegmentChoiceCallback)
    {
        CompileInfo.VertexStreams = own;
        CompileInfo.PrimitiveStream = &primitives;
        CompileInfo.SourceMeshBuffer = meshBuffer;
        // The callback can only prevent clustering: its answer is combined below with the
        // conditions on the settings and the draw.
        cluster = (*SplitSegmentChoiceCallback)(nullptr, nullptr, CompileInfo);
    }
    const bool grid = !UseKdTreeClustering && !(ClusterCellSize == core::vector3d<float>(0, 0, 0));
    const bool kd = UseKdTreeClustering && ClusterMaxSize != 0;
    // The code below reads a triangle as three 16-bit indices, 6 bytes in all, so other primitive
    // or index types are kept whole.
    cluster = cluster && (grid || kd) && primitives.getPrimitiveType() == EPT_TRIANGLES &&
              primitives.getIndexType() == EIT_16BIT && primitives.getIndexBuffer();

    TClusterMap clusters;
    const SVertexStream* position = cluster ? streams->getStream(EVA_POSITION) : nullptr;
    // Positions are read as three floats, 12 bytes, which is why the value type and component
    // count are checked first.
    if (position && position != streams->end() && position->Buffer && position->ValueType == EVAVT_FLOAT &&
        position->ComponentCount >= 3)
    {
        const IBuffer& indexBuffer = *primitives.getIndexBuffer();
        const std::uint8_t* indexData = static_cast<const std::uint8_t*>(indexBuffer.map(EBRMA_READ_CPU));
        const std::uint8_t* vertexData = static_cast<const std::uint8_t*>(position->Buffer->map(EBRMA_READ_CPU));
        const std::uint32_t count = primitives.getPrimitiveCount();
        std::vector<STriangleRecord> records;
        // Starts inside out, so that the first triangle box added determines all the limits.
        core::aabbox3d<float> bounds(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
        // The whole index range is checked once, before the loop: offset 12 and 10 triangles need
        // 12 + 60 = 72 bytes. The 6ull keeps the product in 64 bits.
        bool readable = indexData && vertexData &&
                        std::uint64_t(primitives.getOffset()) + 6ull * count <= indexBuffer.getSize();
        if (readable)
        {
            records.reserve(count);
            for (std::uint32_t t = 0; t < count && readable; ++t)
            {
                std::uint16_t corner[3];
                std::memcpy(corner, indexData + primitives.getOffset() + 6ull * t, 6);
                core::aabbox3d<float> box;
                for (int c = 0; c < 3; ++c)
                {
                    const std::uint64_t at = std::uint64_t(position->Offset) + std::uint64_t(position->Stride) * corner[c];
                    if (at + 12 > position->Buffer->getSize())
                    {
                        // One corner outside the vertex buffer gives up clustering for the entire
                        // draw. The records gathered so far are not used, the cluster map stays
                        // empty and the draw is kept whole.
                        readable = false;
                        break;
                    }
                    float p[3];
                    std::memcpy(p, vertexData + at, 12);
                    if (c == 0)
                        box.reset(p[0], p[1], p[2]);
                    else
                        box.addInternalPoint(p[0], p[1], p[2]);
                }
                bounds.addInternalBox(box);
                records.emplace_back(t, box);
            }
        }
        // Both buffers can be unmapped before clustering, because the records and bounds already
        // hold what it needs.
        if (vertexData)
            position->Buffer->unmap();
        if (indexData)
            indexBuffer.unmap();
        if (readable && grid)
            spatialGridClustering(clusters, records, ClusterCellSize);
        else if (readable)
        {
            const std::uint32_t v = primitives.getVertexEnd() > primitives.getVertexStart()
                                        ? primitives.getVertexEnd() - primitives.getVertexStart()
                                        : 0;
            // m is the vertex data size in units of ClusterMaxSize, and v / m the vertices for
            // each such part. Stride 32, 4000 vertices and a ClusterMaxSize of 32000 give m = 4
            // and pass 1000 on. Below 2 there is nothing to split, and the test also avoids
            // dividing by zero.
            const std::uint64_t m = std::uint64_t(position->Stride) * v / ClusterMaxSize;
            if (m >= 2)
                kdTreeClustering(clusters, records, static_cast<unsigned>(v / m), bounds);
        }
    }

    // Also taken when clustering was not wanted or the data could not be read. A single cluster
    // would hold the same draw, so the copy is saved.
    if (clusters.size() < 2)
    {
        pieces.emplace_back(own, primitives);
        return;
    }
    for (const auto& entry : clusters)
    {
        SPiece piece = makeClusterPiece(*streams, primitives, entry.second);
        if (piece.first)
            pieces.push_back(std::move(piece));
    }
}

CBatchDriver::SPiece CBatchDriver::makeClusterPiece(const CVertexStreams& source, const CPrimitiveStream& primitives,
                                                    const std::vector<std::uint32_t>& triangles)
{
    SPiece none(nullptr, CPrimitiveStream());
    std::uint32_t smallest = 0;
    const bool interleaved = isVertexStreamHomolaced(source, smallest);
    // The clone supplies the attribute layout; its buffers, offsets and, for separate streams,
    // strides are rewritten below while the source stays as it is.
    boost::intrusive_ptr<CVertexStreams> destination = source.clone();
    if (!destination)
        return none;
    const std::uint64_t c = triangles.size();

    std::uint32_t stride = 0;
    if (interleaved)
    {
        for (const SVertexStream* s = source.begin(); s != source.end() && !stride; ++s)
            if (s->Buffer)
                stride = s->Stride;
    }
    else
        for (const SVertexStream* s = source.begin(); s != source.end(); ++s)
            if (s->Buffer)
                stride += s->getElementSize();
    // Sized for the worst case, in which no two corners share a vertex: 100 triangles at stride 32
    // take 9600 vertex bytes and 600 index bytes. Shared vertices leave the tail unused.
    const boost::intrusive_ptr<IBuffer> vertices = newBuffer(this, EBT_VERTEX, std::uint64_t(stride) * 3 * c);
    const boost::intrusive_ptr<IBuffer> indices = newBuffer(this, EBT_INDEX, 6 * c);
    // A stride of 0 means that no stream has a buffer, so there is nothing to copy.
    if (!vertices || !indices || !stride)
        return none;
    std::uint32_t packed = 0;
    for (SVertexStream* s = destination->begin(); s != destination->end(); ++s)
    {
        if (!s->Buffer)
            continue;
        // This must match what copyVertex writes. Interleaved records are copied from the smallest
        // offset on, so offsets 12 and 24 become 0 and 12 with the stride kept. Separate streams
        // are packed in stream order, so sizes 12, 12 and 8 get offsets 0, 12 and 24 and stride
        // 32.
        if (interleaved)
            s->Offset -= smallest;
        else
        {
            s->Offset = packed;
            packed += s->getElementSize();
            s->Stride = static_cast<std::uint16_t>(stride);
        }
        s->Buffer = vertices;
        destination->updateHomogeneityInternal(false);
    }

    std::uint8_t* out = static_cast<std::uint8_t*>(vertices->map(EBMA_WRITE_CPU));
    std::uint16_t* newIndices = static_cast<std::uint16_t*>(indices->map(EBMA_WRITE_CPU));
    const IBuffer& sourceIndexBuffer = *primitives.getIndexBuffer();
    const std::uint8_t* oldIndices = static_cast<const std::uint8_t*>(sourceIndexBuffer.map(EBRMA_READ_CPU));
    const SVertexStream* firstStream = nullptr;
    for (const SVertexStream* s = source.begin(); s != source.end() && !firstStream; ++s)
        if (s->Buffer)
            firstStream = s;
    // Only the interleaved case needs one base pointer for all vertices; for separate streams
    // copyVertex does the mapping itself.
    const std::uint8_t* mappedBase =
        interleaved ? static_cast<const std::uint8_t*>(firstStream->Buffer->map(EBRMA_READ_CPU)) : nullptr;
    // base is kept apart from mappedBase so that the buffer is still unmapped when the smallest
    // offset lies past its end. The null base then stops the copy, which also keeps the size minus
    // smallest below from wrapping.
    const std::uint8_t* base =
        mappedBase && smallest <= firstStream->Buffer->getSize() ? mappedBase + smallest : nullptr;
    const bool mapped = out && newIndices && oldIndices && (!interleaved || base);

    // Maps old vertex numbers to new ones in order of first use. Triangles (7, 8, 9) and (9, 8,
    // 12) become (0, 1, 2) and (2, 1, 3) with four vertices copied. The keys are 16-bit, so there
    // are at most 65,536 entries and the new numbers fit 16 bits too.
    std::map<std::uint16_t, std::uint16_t> remap;
    std::uint32_t written = 0;
    if (mapped)
    {
        std::uint8_t* cursor = out;
        for (std::uint32_t t : triangles)
            for (std::uint32_t k = 0; k < 3; ++k)
            {
                std::uint16_t old;
                // Copied bytewise because the stream's offset need not be aligned for 16-bit
                // access.
                std::memcpy(&old, oldIndices + primitives.getOffset() + 6ull * t + 2 * k, 2);
                auto found = remap.find(old);
                std::uint16_t index;
                if (found == remap.end())
                {
                    index = static_cast<std::uint16_t>(remap.size());
                    remap.emplace(old, index);
                    // Moves the cursor on by one record, which keeps new vertex n at n times the
                    // stride.
                    copyVertex(old, source, *destination, base,
                               interleaved ? firstStream->Buffer->getSize() - smallest : 0, cursor, interleaved);
                }
                else
                    index = found->second;
                newIndices[written++] = index;
            }
    }
    // Unmapping comes before the failure return, so whatever was mapped is released in either
    // case.
    if (mappedBase)
        firstStream->Buffer->unmap();
    if (oldIndices)
        sourceIndexBuffer.unmap();
    if (newIndices)
        indices->unmap();
    if (out)
        vertices->unmap();
    if (!mapped)
        return none;
    const std::uint32_t distinct = static_cast<std::uint32_t>(remap.size());
    destination->setVertexCount(distinct);
    return SPiece(destination, CPrimitiveStream(indices, EIT_16BIT, 0, static_cast<std::uint32_t>(3 * c), 0, distinct,
                                                EPT_TRIANGLES));
}

void CBatchDriver::appendPieces(const std::vector<SPiece>& pieces,
                                const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer)
{
    scene::CAppendMeshBuffer* a = AppendBuffer;
    // When one of these is unset, the draw is dropped without a report to the caller.
    if (!a || !BatchBaker || !BatchMaterial || !SourceMaterialCopy || pieces.empty())
        return;
    if (!a->MappedVertices)
    {
        // Both buffers are mapped or neither: if the index buffer fails, the vertex mapping is
        // undone and the stored pointers stay null, so the next draw tries again.
        void* vertices = a->VertexBuffer ? a->VertexBuffer->map(EBMA_WRITE_CPU) : nullptr;
        void* indices = vertices && a->IndexBuffer ? a->IndexBuffer->map(EBMA_WRITE_CPU) : nullptr;
        if (!indices)
        {
            if (vertices)
                a->VertexBuffer->unmap();
            return;
        }
        a->MappedVertices = vertices;
        a->MappedIndices = indices;
    }
    for (const SPiece& piece : pieces)
    {
        const CPrimitiveStream& primitives = piece.second;
        if (primitives.getPrimitiveType() <= EPT_LINES || primitives.getPrimitiveType() >= EPT_COUNT ||
            primitives.getIndexType() != EIT_16BIT || !piece.first)
            continue;
        const std::uint32_t vertexStart = primitives.getVertexStart();
        const std::uint32_t vertexEnd = primitives.getVertexEnd();
        const std::uint32_t v = vertexEnd > vertexStart ? vertexEnd - vertexStart : 0;
        const std::uint32_t p = primitives.getPrimitiveCount();
        // The append buffer holds a triangle list, so the room needed is three indices for each
        // baked triangle, whatever the source's primitive type.
        const std::uint64_t indexCount = 3ull * core::getBakedTriangleCount(primitives, 0, p);
        if (!a->hasRoom(v, indexCount))
        {
            flush();
            // A piece larger than an empty append buffer cannot be baked without writing past
            // it: it is left out.
            if (!a->hasRoom(v, indexCount))
                continue;
        }

        const std::uint8_t* sourceMap = nullptr;
        if (CurrentAttributeMap && *CurrentAttributeMap)
            sourceMap = (*CurrentAttributeMap)->getEntries();
        else
        {
            // Built anew for each piece: 255 stands for an attribute without a stream, other
            // entries give the stream's position in the set. Streams with attributes 0 and 3 give
            // entry 0 the value 0 and entry 3 the value 1.
            std::fill(DefaultAttribMap, DefaultAttribMap + 24, std::uint8_t(255));
            std::uint8_t k = 0;
            for (const SVertexStream* s = piece.first->begin(); s != piece.first->end(); ++s, ++k)
                if (s->Attribute < 24)
                    DefaultAttribMap[s->Attribute] = k;
            sourceMap = DefaultAttribMap;
        }
        // Read before the fill levels advance, because these counts tell the baker where the piece
        // begins in the append buffer.
        const std::uint32_t usedVertices = a->getUsedVertexCount();
        const std::uint32_t usedTriangles = a->getUsedIndexCount() / 3;
        const boost::intrusive_ptr<CVertexAttributeMap>& bakerMap = BatchBaker->getVertexAttributeMap();
        BatchBaker->bake(piece.first, primitives, SourceMaterialCopy, SourceTechnique, sourceMap, a->getVertexStreams(),
                         a->getPrimitiveStream(), BatchMaterial, bakerMap ? bakerMap->getEntries() : nullptr, this,
                         vertexStart, vertexEnd, 0, p, usedVertices, usedTriangles, AllAttributes);
        // With stride 32, 100 vertices used and 24 new ones, the level becomes 32 * 124 = 3968
        // bytes; 50 used triangles and 36 new 2-byte indices give 2 * 186 = 372. hasRoom has kept
        // v below 65,536, so the mask changes nothing.
        const std::uint64_t vertexBytes = std::uint64_t(a->VertexStride) * ((v & 0xFFFFu) + usedVertices);
        const std::uint64_t indexBytes = std::uint64_t(a->IndexSize) * (indexCount + 3ull * usedTriangles);
        // Taking the maximum means that a fill level cannot step back here.
        a->VertexBytesUsed = static_cast<std::uint32_t>(std::max<std::uint64_t>(a->VertexBytesUsed, vertexBytes));
        a->IndexBytesUsed = static_cast<std::uint32_t>(std::max<std::uint64_t>(a->IndexBytesUsed, indexBytes));
        if (a->getVertexStreams())
            a->getVertexStreams()->setVertexCount(a->VertexBytesUsed);
        a->getPrimitiveStream().setIndexCount(a->IndexBytesUsed);

        if (SegmentCompileCallback)
        {
            CompileInfo.VertexStreams = piece.first;
            // Points into the caller's list of pieces, which thisAppendBatch destroys on return,
            // so a callback must not keep this pointer.
            CompileInfo.PrimitiveStream = &primitives;
            CompileInfo.SourceMeshBuffer = meshBuffer;
            (*SegmentCompileCallback)(nullptr, nullptr, CompileInfo);
        }
    }
}

void CBatchDriver::flush()
{
    scene::CAppendMeshBuffer* buffer = AppendBuffer;
    if (!buffer)
        return;
    // The mapping ends before the callback runs, so the callback receives buffers that are no
    // longer open for writing.
    if (buffer->MappedVertices)
    {
        if (buffer->VertexBuffer)
            buffer->VertexBuffer->unmap();
        if (buffer->IndexBuffer)
            buffer->IndexBuffer->unmap();
        buffer->MappedVertices = nullptr;
        buffer->MappedIndices = nullptr;
    }
    if (EndOfBatchCallback && buffer->VertexBytesUsed)
        (*EndOfBatchCallback)(*buffer, BatchMaterial);
    // Must come after the callback, which reads the fill levels from the buffer. The layout
    // survives, so the next batch can use it without being configured again.
    buffer->clear();
}

void CBatchDriver::addAppendBuffer(const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer)
{
    if (!buffer)
        return;
    AppendBuffers.push_back(buffer);
    AppendBufferIndex = static_cast<std::uint32_t>(AppendBuffers.size() - 1);
    // A plain pointer: the reference in AppendBuffers is what keeps the buffer alive.
    AppendBuffer = buffer.get();
    // The baker lays out the vertex record here. If no baker is set yet, the buffer is added
    // without a layout from this call.
    if (BatchBaker)
        BatchBaker->configureAppendBuffer(AppendBuffer);
}

void CBatchDriver::releaseAppendBuffers()
{
    // Cleared before the list lets go of its references, so it does not point at a destroyed
    // buffer. Nothing is flushed here: vertices still waiting do not reach the end-of-batch
    // callback unless flush was called first.
    AppendBuffer = nullptr;
    AppendBufferIndex = 0;
    AppendBuffers.clear();
}

} // namespace video
} // namespace korin
