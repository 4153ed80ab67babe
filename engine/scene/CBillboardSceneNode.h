#pragma once
// The stock billboard: a textured rectangle centred on the node's absolute position, rebuilt
// from the active camera each time it is drawn so that it always faces it. The top and bottom
// edges carry their own colours for a vertical shade. Its four vertices live in the node and
// the driver draws straight from them, so a frame needs no allocation and no upload.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/IBillboardSceneNode.h"

namespace korin {
namespace video {
class CMaterial;
class CVertexStreams;
class IVideoDriver;
} // namespace video
namespace scene {

class CBillboardSceneNode : public IBillboardSceneNode
{
public:
    // One interleaved vertex: position, texture coordinate 0, normal, colour 0.
    struct SVertex
    {
        float Position[3];
        float TexCoord[2];
        float Normal[3];
        video::SColor Color;
    };
    static_assert(sizeof(SVertex) == 36, "the vertex streams are laid out over 36-byte vertices");

    // Streams of the four interleaved vertices (position, texture coordinate 0, normal, colour 0)
    // over client memory: the driver draws straight from them, so rewriting them copies nothing.
    // Null without a driver.
    static boost::intrusive_ptr<video::CVertexStreams> createQuadStreams(video::IVideoDriver* driver,
                                                                        SVertex (&vertices)[4]);

    CBillboardSceneNode(video::IVideoDriver* driver, std::int32_t id, const core::vector3d<float>& position,
                        const core::dimension2d<float>& size, video::SColor top, video::SColor bottom);

    void setSize(const core::dimension2d<float>& size) override;
    const core::dimension2d<float>& getSize() const override { return Size; }
    void setColor(const video::SColor& colour) override;
    void setColor(const video::SColor& top, const video::SColor& bottom) override;
    void getColor(video::SColor& top, video::SColor& bottom) const override;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return BoundingBox; }
    std::uint32_t getMaterialCount() const override { return 1; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_BILLBOARD; }
    ISceneNode* clone() override;

    // The billboard's one material, whatever the index: it never reads past it. Scene-wide code
    // sees it through the node interface as well.
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    boost::intrusive_ptr<video::CMaterial>& getMaterial(unsigned int index);
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material);

    const SVertex* getVertices() const { return Vertices; }
    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return VertexStreams; }

protected:
    ~CBillboardSceneNode() override;

    core::dimension2d<float> Size;
    core::aabbox3d<float> BoundingBox;
    boost::intrusive_ptr<video::CMaterial> Material;
    SVertex Vertices[4];
    boost::intrusive_ptr<video::CVertexStreams> VertexStreams;
};

} // namespace scene
} // namespace korin
