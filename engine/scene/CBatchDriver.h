#pragma once
// The batch driver (kept with the batch meshes and nodes it fills): a null driver over the
// real one that records instead of drawing, so that scene compilation can merge static
// geometry into batch meshes. Every draw that reaches it is optionally cut into spatial
// pieces (grid or kd-tree clustering), each piece is baked into the append buffer being filled
// and reported to the segment callback, and every closed append buffer goes to the
// end-of-batch callback. Batch boundaries come from the driver's batching: a material that the
// current baker cannot merge flushes the batch.

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/vector3d.h"
#include "engine/scene/sceneCompile.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CPrimitiveStream.h"

namespace korin {
namespace scene {
class CAppendMeshBuffer;
} // namespace scene
namespace video {

class CVertexStreams;

// True when the streams lie interleaved within one vertex record (buffers are not compared);
// `smallestOffset` receives the smallest stream offset (0 when the strides differ).
bool isVertexStreamHomolaced(const CVertexStreams& streams, std::uint32_t& smallestOffset);

// Copies vertex `index` of `source` to `destination` and advances it: with `interleaved` the
// record of the source's first stream (`stride` bytes from `interleavedBase`, the mapped data
// at the smallest offset, `available` bytes there), otherwise each stream's attribute in stream
// order, packed. What lies past a buffer's end is written as zeros. The destination streams
// only give the layout the caller made for them.
void copyVertex(std::uint16_t index, const CVertexStreams& source, const CVertexStreams& destination,
                const std::uint8_t* interleavedBase, std::uint64_t available, std::uint8_t*& out, bool interleaved);

class CBatchDriver : public CNullDriver
{
public:
    // One part of a draw: the vertices and the primitives that use them.
    typedef std::pair<boost::intrusive_ptr<CVertexStreams>, CPrimitiveStream> SPiece;

    // The sizes in bytes of the append buffers that a compile makes. Batching is on from the
    // start, and the real driver's features are taken over.
    CBatchDriver(std::uint32_t appendVertexBufferSize, std::uint32_t appendIndexBufferSize, IVideoDriver* realDriver);

    // Records the draw (the binding is not used); nothing goes to a device. Always false.
    bool draw(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
              CDriverBinding** binding, const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer) override;
    bool thisAppendBatch(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                         const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer);

    // Closes the pending batch: ends the append buffer's mapping, hands it to the end-of-batch
    // callback when it holds vertices, and empties it. The batch is never drawn.
    void flush() override;

    // Adds an append buffer to the list and makes it the current one.
    void addAppendBuffer(const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer);
    // Releases every append buffer; none is current afterwards.
    void releaseAppendBuffers();
    std::uint32_t getAppendBufferCount() const { return static_cast<std::uint32_t>(AppendBuffers.size()); }

    // The pieces a draw is cut into (one when it is kept whole); null streams mark a draw that
    // could not be read.
    void makePieces(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                    const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer, std::vector<SPiece>& pieces);

    std::uint32_t AppendVertexBufferSize;
    std::uint32_t AppendIndexBufferSize;
    // Installed by each compile for its own duration; not owned.
    scene::IEndOfBatchCallback* EndOfBatchCallback = nullptr;
    scene::ISegmentCompileCallback* SegmentCompileCallback = nullptr;
    scene::ISplitSegmentChoiceCallback* SplitSegmentChoiceCallback = nullptr;
    scene::SCompileInfo CompileInfo;
    core::vector3d<float> ClusterCellSize = core::vector3d<float>(0, 0, 0);
    std::uint32_t ClusterMaxSize = 0;
    bool UseKdTreeClustering = false;
    // The pending batch's append buffer, released after a compile.
    boost::intrusive_ptr<scene::CAppendMeshBuffer> PendingBatch;

protected:
    ~CBatchDriver() override;

private:
    // The piece of one cluster: its distinct vertices copied into one new buffer, its
    // triangles re-indexed from 0. Null streams when the source cannot be read.
    SPiece makeClusterPiece(const CVertexStreams& source, const CPrimitiveStream& primitives,
                            const std::vector<std::uint32_t>& triangles);
    void appendPieces(const std::vector<SPiece>& pieces, const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer);
};

} // namespace video
} // namespace korin
