#pragma once
// The plain mesh: mesh buffers in drawing order, each with a material and a material
// vertex-attribute map (both may be null), and a box that its builder keeps current.

#include <vector>

#include "engine/core/korinMemory.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/IMesh.h"

namespace korin {
namespace scene {

class CMesh : public IMesh
{
public:
    struct SBuffer
    {
        boost::intrusive_ptr<CMeshBuffer> meshBuffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    };

    // Empty, box (-1,-1,-1)-(1,1,1).
    CMesh();

    boost::intrusive_ptr<IMesh> clone() const override;
    std::uint32_t getMeshBufferCount() const override { return static_cast<std::uint32_t>(Buffers.size()); }
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(std::uint32_t i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(std::uint32_t i) const override;
    void setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return BoundingBox; }
    void setBoundingBox(const core::aabbox3d<float>& box) override { BoundingBox = box; }

    // Appends an entry; a null mesh buffer is ignored. The box is left as it is.
    void addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& meshBuffer,
                       const boost::intrusive_ptr<video::CMaterial>& material = nullptr,
                       const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap = nullptr);
    // Releases every entry; the box stays.
    void clear();
    // The union of the buffers' boxes over their vertex ranges; the zero box without buffers.
    void recalculateBoundingBox();

protected:
    ~CMesh() override = default;

    std::vector<SBuffer, core::SAllocator<SBuffer>> Buffers;
    core::aabbox3d<float> BoundingBox;
};

} // namespace scene
} // namespace korin
