#pragma once
// A textured cube around the camera, drawn in the sky-box pass behind everything else. A
// perspective camera keeps the cube centred on itself; an orthographic one gets the single face
// it looks at stretched over the render target.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/ISceneNode.h"

namespace korin {
namespace video {
class CMaterial;
class CMaterialVertexAttributeMap;
class CVertexStreams;
class ITexture;
class IVideoDriver;
} // namespace video
namespace scene {

class CSceneManager;

class CSkyBoxSceneNode : public ISceneNode
{
public:
    using Texture = boost::intrusive_ptr<video::ITexture>;
    // The textures, any of which may be null, cover the faces y = +10, y = −10, x = +10,
    // x = −10, z = −10 and z = +10 in argument order.
    CSkyBoxSceneNode(video::IVideoDriver* driver, const Texture& top, const Texture& bottom, const Texture& left,
                     const Texture& right, const Texture& front, const Texture& back, std::int32_t id);

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return BoundingBox; }
    // Null for an index of 6 or more.
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    std::uint32_t getMaterialCount() const override { return FaceCount; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_SKY_BOX; }
    // Unattached (the parent is not used), sharing this node's six materials.
    virtual CSkyBoxSceneNode* clone(ISceneNode* newParent, CSceneManager* newManager);
    using ISceneNode::clone;

    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return VertexStreams; }

    static constexpr std::uint32_t FaceCount = 6;

protected:
    ~CSkyBoxSceneNode() override;

private:
    Texture faceTexture(std::uint32_t face) const;

    core::aabbox3d<float> BoundingBox;
    boost::intrusive_ptr<video::CVertexStreams> VertexStreams;
    boost::intrusive_ptr<video::CMaterial> Materials[FaceCount];
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
    std::uint16_t TextureParameter;
};

} // namespace scene
} // namespace korin
