#pragma once
// The batch driver (kept with the batch meshes and nodes it fills): a driver over the real
// one that records instead of drawing, so that scene compilation can merge static geometry
// into batch meshes. Each draw call is to be appended to the current append buffer, split into
// segments by the split mode, and reported to the segment callback; each finished append
// buffer goes to the end-of-batch callback.
//
// Appending and splitting are not built yet: a draw reaches no append buffer and reports
// nothing (it answers false), so a compile produces no batches. What is built is what the
// scene manager drives: the split settings, the callbacks, the append-buffer list and flush.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/vector3d.h"
#include "engine/video/CNullDriver.h"

namespace korin {
namespace scene {
class CAppendMeshBuffer;
class IEndOfBatchCallback;
class ISegmentCompileCallback;
class ISplitSegmentChoiceCallback;
} // namespace scene
namespace video {

class CBatchDriver : public CNullDriver
{
public:
    enum E_SPLIT_MODE
    {
        // Draw calls split into clusters whose number follows from a limit (0: kept whole).
        ESM_SIZE = 0,
        // Triangles grouped by a grid of a cell size ((0, 0, 0): kept whole).
        ESM_GRID = 1
    };

    // The capacities of the append buffers a compile makes, in bytes of vertices and indices.
    CBatchDriver(std::uint32_t vertexCapacity, std::uint32_t indexCapacity, IVideoDriver* driver);

    // Recording is not built: nothing is appended and nothing reported.
    bool draw(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
              CDriverBinding** binding, const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer) override;

    // Ends the current append buffer's mapping, hands it to the end-of-batch callback when it
    // holds vertices, and empties it.
    void flush() override;

    // Adds an append buffer to the list and makes it the current one.
    void addAppendBuffer(const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer);
    // Releases every append buffer; none is current afterwards.
    void releaseAppendBuffers();
    std::uint32_t getAppendBufferCount() const { return static_cast<std::uint32_t>(AppendBuffers.size()); }

    E_SPLIT_MODE SplitMode = ESM_SIZE;
    std::uint32_t SplitLimit = 0;
    core::vector3d<float> CellSize = core::vector3d<float>(0, 0, 0);
    // Installed by each compile for its own duration; not owned.
    scene::IEndOfBatchCallback* EndOfBatchCallback = nullptr;
    scene::ISegmentCompileCallback* SegmentCallback = nullptr;
    scene::ISplitSegmentChoiceCallback* SplitCallback = nullptr;
    std::uint32_t AppendBufferVertexCapacity;
    std::uint32_t AppendBufferIndexCapacity;
    // The batch being assembled, released after a compile.
    boost::intrusive_ptr<scene::CAppendMeshBuffer> PendingBatch;

protected:
    ~CBatchDriver() override;
};

} // namespace video
} // namespace korin
