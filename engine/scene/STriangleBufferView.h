#pragma once
// Checked read access to a mesh buffer of triangles with 16-bit indices: the index buffer and
// the float position stream are mapped for reading for the view's lifetime. A buffer that does
// not qualify (another primitive type or index width, indices past the vertices or past the
// index buffer, positions that are not floats or do not cover every vertex) gives an invalid
// view and one log line naming the caller.

#include <cstdint>
#include <cstring>

#include "engine/core/vector3d.h"

namespace korin {
namespace video {
class IBuffer;
}
namespace scene {

class CMeshBuffer;

class STriangleBufferView
{
public:
    STriangleBufferView(const CMeshBuffer& buffer, const char* caller);
    ~STriangleBufferView();
    STriangleBufferView(const STriangleBufferView&) = delete;
    STriangleBufferView& operator=(const STriangleBufferView&) = delete;

    bool valid() const { return Valid; }
    std::uint32_t getIndexCount() const { return IndexCount; }
    std::uint32_t getVertexCount() const { return VertexCount; }

    std::uint16_t index(std::uint32_t i) const
    {
        std::uint16_t v;
        std::memcpy(&v, Indices + std::size_t(i) * 2, 2);
        return v;
    }
    core::vector3d<float> position(std::uint32_t vertex) const
    {
        float c[3] = {0, 0, 0};
        std::memcpy(c, Positions + std::size_t(vertex) * Stride, sizeof(float) * Components);
        return core::vector3d<float>(c[0], c[1], c[2]);
    }

private:
    const video::IBuffer* IndexBuffer = nullptr;
    const video::IBuffer* PositionBuffer = nullptr;
    const std::uint8_t* Indices = nullptr;
    const std::uint8_t* Positions = nullptr;
    std::uint32_t IndexCount = 0;
    std::uint32_t VertexCount = 0;
    std::uint32_t Stride = 0;
    std::uint32_t Components = 0;
    bool Valid = false;
};

} // namespace scene
} // namespace korin
