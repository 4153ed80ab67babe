#pragma once
// A node that draws one static mesh at its absolute transformation: its opaque buffers in the
// solid pass (and the shadow-caster pass when it casts shadows), its blended ones in the
// transparent pass, every buffer while the scene is compiled into batches. The mesh's
// materials are the node's: it keeps no copies.

#include "engine/scene/IMeshSceneNode.h"

namespace korin {
namespace scene {

class CMeshSceneNode : public IMeshSceneNode
{
public:
    // Frustum-box culling.
    CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, std::int32_t id = -1,
                   const core::vector3d<float>& position = core::vector3d<float>(0, 0, 0),
                   const core::quaternion& rotation = core::quaternion(),
                   const core::vector3d<float>& scale = core::vector3d<float>(1, 1, 1));

    // The base attributes and "Mesh", the mesh cache's name of the mesh.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // A new, non-empty "Mesh" is loaded through the scene manager; one that fails keeps the
    // current mesh.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // The mesh's box; a zero box without a mesh.
    const core::aabbox3d<float>& getBoundingBox() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    std::uint32_t getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_MESH; }
    // Null without a mesh.
    ISceneNode* clone() override;

    void setMesh(const boost::intrusive_ptr<IMesh>& mesh) override { Mesh = mesh; }
    boost::intrusive_ptr<IMesh> getMesh() const override { return Mesh; }

    // render calls since the node last registered.
    std::uint32_t getRenderCount() const { return RenderCount; }

protected:
    ~CMeshSceneNode() override = default;

    boost::intrusive_ptr<IMesh> Mesh;
    std::uint32_t RenderCount;
};

} // namespace scene
} // namespace korin
