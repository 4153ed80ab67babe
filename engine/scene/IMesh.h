#pragma once
// Meshes: lists of mesh buffers, each drawn with its own material and material
// vertex-attribute map, and a bounding box for culling. Animated meshes add frames, each a
// whole mesh.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialVertexAttributeMap.h"

namespace korin {
namespace scene {

class CMeshBuffer;

// Held through intrusive pointers: counter 0 at construction.
class IMesh : public IReferenceCounted
{
public:
    IMesh() : IReferenceCounted(0) {}

    // A new mesh with one reference that shares what lies below the mesh.
    virtual boost::intrusive_ptr<IMesh> clone() const = 0;
    virtual std::uint32_t getMeshBufferCount() const = 0;
    // New references; null for an index at or past the count.
    virtual boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(std::uint32_t i) const = 0;
    virtual boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t i) const = 0;
    virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(std::uint32_t i) const = 0;
    // Nothing for an index at or past the count.
    virtual void setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                             const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) = 0;
    virtual const core::aabbox3d<float>& getBoundingBox() const = 0;
    virtual void setBoundingBox(const core::aabbox3d<float>& box) = 0;
    // No mesh of the engine carries user properties.
    virtual const char* getUserProperty(const char* name) const
    {
        (void)name;
        return nullptr;
    }
};

enum E_ANIMATED_MESH_TYPE
{
    EAMT_UNKNOWN = 0
};

// A mesh with frames of animation.
class IAnimatedMesh : public IMesh
{
public:
    virtual std::uint32_t getFrameCount() const = 0;
    // The static mesh of a frame (a new reference); the detail level and the loop's start and
    // end are for meshes that blend frames.
    virtual boost::intrusive_ptr<IMesh> getMesh(std::int32_t frame, std::int32_t detailLevel = 255,
                                                std::int32_t startFrameLoop = -1, std::int32_t endFrameLoop = -1) = 0;
    virtual E_ANIMATED_MESH_TYPE getMeshType() const { return EAMT_UNKNOWN; }
};

} // namespace scene
} // namespace korin
