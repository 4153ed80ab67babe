#pragma once
// What the batching code shares: copying and comparing material parameter values between
// materials of different renderers, appending a draw's primitives to a batch as a triangle
// list, writing a draw's vertices into a batch's streams, and making a quantised copy of a
// mesh buffer.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/SMapBuffer.h"

namespace korin
{
namespace video
{
class IVideoDriver;
}

namespace core
{

// One new vertex buffer of createQuantizedBuffer per source vertex buffer.
struct SBufferData
{
    boost::intrusive_ptr<video::IBuffer> Buffer;
    // The record laid out so far, then the stride.
    std::uint16_t RecordSize = 0;
    // The largest component size placed in the record.
    std::uint16_t Alignment = 1;
};

// How one source stream of createQuantizedBuffer is written.
struct SQuantizationOpData
{
    const video::SVertexStream* Source = nullptr;
    SBufferData* Destination = nullptr;
    std::uint32_t Offset = 0;
    std::uint16_t ValueType = video::EVAVT_NONE;
    std::uint16_t ComponentCount = 0;
    std::uint16_t Stride = 0;
};

// Copies the values of parameter srcId of `src` into parameter dstId of `dst`, element by
// element up to the smaller array size, by the source's value type; the destination keeps a
// value it cannot take. "ubyte", "float2x2" and "float3x3" are not copied. True.
bool copyParameter(const boost::intrusive_ptr<video::CMaterial>& dst, std::uint16_t dstId,
                   const boost::intrusive_ptr<const video::CMaterial>& src, std::uint16_t srcId);

// Copies every parameter that the first passes of the two materials' current techniques bind
// at the same position.
void copyMaterialParameters(const boost::intrusive_ptr<video::CMaterial>& dst,
                            const boost::intrusive_ptr<const video::CMaterial>& src);

// True when the two parameters have the same value type, array size and values; "colorf"
// components may differ by 1e-6, identity-flagged matrices are equal, and "ubyte",
// "float2x2" and "float3x3" values are not compared. False for an id that names no parameter.
bool compareParameter(const boost::intrusive_ptr<const video::CMaterial>& a, std::uint16_t aId,
                      const boost::intrusive_ptr<const video::CMaterial>& b, std::uint16_t bId);

// The triangles overridePrimitiveStream writes for primitives [first, end) of `src`: one per
// triangle, two per quad; a source without index buffer counts them in its vertex range.
std::uint32_t getBakedTriangleCount(const video::CPrimitiveStream& src, std::uint32_t first, std::uint32_t end);

// Appends primitives [firstPrimitive, endPrimitive) of `src` to `dst`'s 16-bit index buffer
// as triangles of three indices, from triangle dstPrimitiveOffset on; every index is the
// source vertex number + vertexDelta in 16-bit arithmetic. Strips and fans become lists and
// quads two triangles each, cut as every path cuts them (quadTriangles.h); a source without
// index buffer is drawn from its vertex range (first and end unused). Other primitive types
// and source index types other than 16-bit write nothing. False, writing
// nothing, when a buffer cannot be mapped or a range would run past a buffer's end.
bool overridePrimitiveStream(const video::CPrimitiveStream& src, std::uint32_t firstPrimitive,
                             std::uint32_t endPrimitive, video::CPrimitiveStream& dst, std::uint32_t dstPrimitiveOffset,
                             std::int32_t vertexDelta);

// Writes source vertices [vertexStart, vertexEnd) into the destination streams from vertex
// dstVertexOffset on, for every attribute the source material's shader reads (in its order)
// that the destination has a stream for and `attributeMask` keeps. Positions, normals,
// tangents and binormals go through the driver's world transform, texture coordinates 0 to 7
// through the material's texture matrices (each only where its flag asks), quantised values
// are expanded, and attributes the source lacks get defaults. A stream whose range would run
// past its buffer is not touched.
template <bool TransformPositions, bool TransformNormals, bool TransformTexCoords>
void overrideVertexStreams(const std::uint8_t* srcAttributeMap, const video::CVertexStreams& srcStreams,
                           std::uint32_t vertexStart, std::uint32_t vertexEnd, const std::uint8_t* dstAttributeMap,
                           video::CVertexStreams& dstStreams, const video::CMaterial& srcMaterial,
                           std::uint8_t srcTechnique, video::IVideoDriver* driver, std::uint32_t dstVertexOffset,
                           std::uint32_t attributeMask);

extern template void overrideVertexStreams<true, true, true>(const std::uint8_t*, const video::CVertexStreams&,
                                                             std::uint32_t, std::uint32_t, const std::uint8_t*,
                                                             video::CVertexStreams&, const video::CMaterial&,
                                                             std::uint8_t, video::IVideoDriver*, std::uint32_t,
                                                             std::uint32_t);

// A copy of `source` whose texture coordinates 0 to 7, normals and (with quantizePositions)
// positions are stored as 16-bit (normals with normalsAsShort, else 8-bit) integers, with
// the scale and offset of positions and texture coordinates in the new set's table. Only
// float source streams are converted; others are copied as they are. Null, with a log line,
// when a source stream cannot be read or its data does not cover the vertex count.
boost::intrusive_ptr<scene::CMeshBuffer>
createQuantizedBuffer(const boost::intrusive_ptr<const scene::CMeshBuffer>& source, bool normalsAsShort,
                      bool quantizePositions, video::IVideoDriver* driver);

// Float to a signed normalised integer of `limit` (127 or 32767), clamped to ±limit; NaN
// gives 0.
inline std::int32_t toNormalizedInteger(float value, std::int32_t limit)
{
    const float scaled = value * static_cast<float>(limit);
    if (!(scaled == scaled))
        return 0;
    if (scaled >= static_cast<float>(limit))
        return limit;
    if (scaled <= -static_cast<float>(limit))
        return -limit;
    return static_cast<std::int32_t>(scaled);
}

} // namespace core
} // namespace korin
