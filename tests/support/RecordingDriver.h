#pragma once
// A null driver that records what reaches the device: every draw (vertex streams, primitive
// stream, attribute map, the current and committed material and technique, the world
// transform) and every material commit. The driver-level tests that need no pixels check
// the draw path, dynamic batching and the material commit rule through it.
//
// Materials and renderers are recorded as raw pointers, to be compared, not followed: the
// recording holds no reference on them, so their lifetimes stay what the code under test
// makes them. Vertex streams and index buffers are held, and with CaptureData (on by
// default) the vertices and indices of each draw are copied as they were at draw time, since
// append buffers are reused after a flush.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/matrix4.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/EVertexAttributes.h"

namespace tarn {
namespace test {

// One stream of a recorded draw: its layout and, with CaptureData, the bytes of the value of
// each vertex in [VertexStart, VertexEnd) of the draw, element after element without gaps.
struct RecordedStream
{
    korin::video::E_VERTEX_ATTRIBUTE Attribute = korin::video::EVA_POSITION;
    korin::video::E_VERTEX_ATTRIBUTE_VALUE_TYPE ValueType = korin::video::EVAVT_NONE;
    std::uint16_t ComponentCount = 0;
    std::uint16_t Stride = 0;
    std::uint32_t Offset = 0;
    const korin::video::IBuffer* Buffer = nullptr;
    // Empty when not captured, when the stream has no buffer or when its range does not lie
    // inside the buffer's CPU copy.
    std::vector<std::uint8_t> Values;
};

struct RecordedDraw
{
    boost::intrusive_ptr<const korin::video::CVertexStreams> Streams;
    std::uint32_t VertexCount = 0;
    std::vector<RecordedStream> Layout;
    korin::video::CPrimitiveStream Primitives;
    std::uint32_t PrimitiveCount = 0;
    // With CaptureData and an index buffer whose CPU copy holds the range: the indices.
    std::vector<std::uint32_t> Indices;
    // The current vertex-attribute map's entries (a stream index per attribute, 255 for none).
    bool HasAttributeMap = false;
    std::array<std::uint8_t, korin::video::EVA_COUNT> AttributeMap{};
    korin::video::CMaterial* Material = nullptr;
    std::uint8_t Technique = 0xFF;
    korin::video::CMaterial* CommittedMaterial = nullptr;
    std::uint8_t CommittedTechnique = 0xFF;
    bool HasBinding = false;
    korin::core::CMatrix4<float> World;

    // The recorded values of the first stream of the attribute; null when there is none.
    const RecordedStream* stream(korin::video::E_VERTEX_ATTRIBUTE attribute) const;
    // Component `component` of vertex `vertex` (counted from the draw's VertexStart) of the
    // attribute, as float: float values as they are, integer values converted. 0 when absent.
    float value(korin::video::E_VERTEX_ATTRIBUTE attribute, std::uint32_t vertex, std::uint32_t component) const;
};

struct RecordedCommit
{
    enum E_KIND
    {
        // commitCurrentMaterial: the current material and technique go to the device.
        MATERIAL,
        // commitMaterialRenderer: the renderer's pass state again, without the parameters.
        RENDERER
    };

    E_KIND Kind = MATERIAL;
    korin::video::CMaterial* Material = nullptr;
    std::uint8_t Technique = 0xFF;
    korin::video::CMaterialRenderer* Renderer = nullptr;
    // How many draws had been recorded when the commit came.
    std::size_t DrawsBefore = 0;
};

class RecordingDriver : public korin::video::CNullDriver
{
public:
    explicit RecordingDriver(korin::IDevice* device = nullptr) : CNullDriver(device) {}

    // Forgets the recorded draws and commits.
    void clear();
    std::size_t materialCommitCount() const;
    std::size_t rendererCommitCount() const;

    // Copy each draw's vertex values and indices (off for benchmarks).
    bool CaptureData = true;

    std::vector<RecordedDraw> Draws;
    std::vector<RecordedCommit> Commits;

    using CNullDriver::commitCurrentMaterial;

protected:
    bool drawImpl(const boost::intrusive_ptr<const korin::video::CVertexStreams>& streams,
                  const korin::video::CPrimitiveStream& primitives, korin::video::CDriverBinding** binding) override;
    void commitCurrentMaterial() override;
    void commitMaterialRenderer(korin::video::CMaterialRenderer* renderer) override;
};

} // namespace test
} // namespace tarn
