#pragma once
// A mesh buffer: the vertex-stream set and the primitive stream of one piece of geometry,
// the driver binding that keeps its per-mesh process buffer, and one byte that says whether
// its content may change after it was built.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

namespace korin
{
namespace video
{
class CDriverBinding;
class IVideoDriver;
}
namespace collada
{
struct SMesh;
struct SBufferConfig;
}

namespace scene
{

class CMeshBuffer : public IReferenceCounted
{
public:
    // Values of the dynamic-content byte.
    enum E_DYNAMIC_CONTENT : std::uint8_t
    {
        // Built once, from resource data.
        EDC_STATIC = 0,
        // Refilled while the program runs (append buffers).
        EDC_DYNAMIC = 1
    };

    // No vertex streams, a primitive stream without index buffer (index type none,
    // triangles), no binding, static content. Counter 0: held through intrusive pointers.
    CMeshBuffer();
    CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& vertexStreams,
                const video::CPrimitiveStream& primitiveStream, std::uint8_t dynamicContent = EDC_STATIC);
    // The buffer of polygon group `group` of a geometry's mesh record. The driver buffers it
    // stands on are made once per record (one per vertex-stream record or one for the
    // interleaved block, one per group for the indices), kept in the record and shared by every
    // later buffer of the same record; each gets the configured usage and binding. The caller
    // keeps `group` below the record's group count.
    CMeshBuffer(video::IVideoDriver* driver, collada::SMesh& mesh, std::uint32_t group,
                const collada::SBufferConfig& vertexConfig, const collada::SBufferConfig& indexConfig);
    // Deletes the driver binding.
    ~CMeshBuffer() override;

    CMeshBuffer(const CMeshBuffer&) = delete;
    // A new buffer with its own stream set over the same vertex buffers, the same primitive
    // stream (sharing the index buffer) and dynamic-content byte, and no binding.
    boost::intrusive_ptr<CMeshBuffer> clone() const;
    CMeshBuffer& operator=(const CMeshBuffer&) = delete;

    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return VertexStreams; }
    void setVertexStreams(const boost::intrusive_ptr<video::CVertexStreams>& streams) { VertexStreams = streams; }
    video::CPrimitiveStream& getPrimitiveStream() { return PrimitiveStream; }
    const video::CPrimitiveStream& getPrimitiveStream() const { return PrimitiveStream; }
    // The binding slot as the driver's draw takes it (it may make a binding there).
    video::CDriverBinding** getDriverBindingSlot() { return &DriverBinding; }
    video::CDriverBinding* getDriverBinding() const { return DriverBinding; }
    std::uint8_t getDynamicContent() const { return DynamicContent; }
    void setDynamicContent(std::uint8_t value) { DynamicContent = value; }

protected:
    // The binding gives its driver resources back before the buffer goes.
    void onDelete() override;

    boost::intrusive_ptr<video::CVertexStreams> VertexStreams;
    video::CPrimitiveStream PrimitiveStream;
    // Owned; may be null.
    video::CDriverBinding* DriverBinding;
    std::uint8_t DynamicContent;
};

} // namespace scene
} // namespace korin
