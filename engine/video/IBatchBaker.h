#pragma once
// A batch baker turns draws that share a shader into vertices and indices appended to one
// batch. Each shader has one (IShader::initBatchBaker); the driver's dynamic batching and the
// batch driver ask it whether a material may join the current batch, for the batch material,
// for the append buffer's vertex layout, and finally to bake each draw.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"

namespace korin
{
namespace scene
{
class CAppendMeshBuffer;
}

namespace video
{

class IVideoDriver;
// Forward only: materials reach shaders, whose header includes this one.
class CMaterial;

class IBatchBaker : public IReferenceCounted
{
public:
    // Starts with one reference, for its creator; released with drop.
    IBatchBaker() : IReferenceCounted(1) {}

    // Writes one draw into the append buffer whose streams and primitive stream are given:
    // source vertices [vertexStart, vertexEnd) to destination vertices from dstVertexOffset
    // on, and `primitiveCount` primitives from `firstPrimitive` on as triangles from
    // destination triangle dstPrimitiveOffset on. The attribute maps are 24-entry tables
    // (attribute → stream index, 255 for none). The destination material is not used.
    virtual void bake(const boost::intrusive_ptr<const CVertexStreams>& srcStreams,
                      const CPrimitiveStream& srcPrimitives, const CMaterial* srcMaterial, std::uint8_t srcTechnique,
                      const std::uint8_t* srcAttributeMap, const boost::intrusive_ptr<CVertexStreams>& dstStreams,
                      CPrimitiveStream& dstPrimitives, const boost::intrusive_ptr<CMaterial>& dstMaterial,
                      const std::uint8_t* dstAttributeMap, IVideoDriver* driver, std::uint32_t vertexStart,
                      std::uint32_t vertexEnd, std::uint32_t firstPrimitive, std::uint32_t primitiveCount,
                      std::uint32_t dstVertexOffset, std::uint32_t dstPrimitiveOffset,
                      std::uint32_t attributeMask) const = 0;
    // The material the batch is drawn with, its parameters taken from `material` (a new
    // reference); null when it cannot be made.
    virtual boost::intrusive_ptr<CMaterial> getBatchMaterial(const boost::intrusive_ptr<CMaterial>& material,
                                                             std::uint8_t technique) const = 0;
    // Which stream of an append buffer this baker configured feeds each attribute.
    virtual const boost::intrusive_ptr<CVertexAttributeMap>& getVertexAttributeMap() const = 0;
    // Lays out the append buffer's vertex record for the baker's shader.
    virtual void configureAppendBuffer(scene::CAppendMeshBuffer* appendBuffer) const = 0;
    // True when a draw with this material and technique can join the current batch.
    virtual bool isCompatible(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique) const = 0;
};

} // namespace video
} // namespace korin
