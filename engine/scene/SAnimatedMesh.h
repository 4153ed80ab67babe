#pragma once
// The plain animated mesh: one whole mesh per frame. Its buffer and material operations are
// those of frame 0; its box is its own.

#include <vector>

#include "engine/core/korinMemory.h"
#include "engine/scene/IMesh.h"

namespace korin {
namespace scene {

class SAnimatedMesh : public IAnimatedMesh
{
public:
    // Frame 0 is `mesh` unless it is null; the box is recalculated.
    explicit SAnimatedMesh(const boost::intrusive_ptr<IMesh>& mesh = nullptr, E_ANIMATED_MESH_TYPE type = EAMT_UNKNOWN);

    boost::intrusive_ptr<IMesh> clone() const override;
    std::uint32_t getMeshBufferCount() const override;
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(std::uint32_t i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(std::uint32_t i) const override;
    void setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return BoundingBox; }
    void setBoundingBox(const core::aabbox3d<float>& box) override { BoundingBox = box; }

    std::uint32_t getFrameCount() const override { return static_cast<std::uint32_t>(Frames.size()); }
    // Null without frames or for a frame outside them.
    boost::intrusive_ptr<IMesh> getMesh(std::int32_t frame, std::int32_t detailLevel = 255,
                                        std::int32_t startFrameLoop = -1, std::int32_t endFrameLoop = -1) override;
    E_ANIMATED_MESH_TYPE getMeshType() const override { return Type; }

    // Appends a frame; null is ignored.
    void addMesh(const boost::intrusive_ptr<IMesh>& mesh);
    // Frame 0's box with every further frame's merged in; the zero box without frames.
    void recalculateBoundingBox();

protected:
    ~SAnimatedMesh() override = default;

    core::aabbox3d<float> BoundingBox;
    std::vector<boost::intrusive_ptr<IMesh>, core::SAllocator<boost::intrusive_ptr<IMesh>>> Frames;
    E_ANIMATED_MESH_TYPE Type;
};

} // namespace scene
} // namespace korin
