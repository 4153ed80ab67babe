#pragma once
// One light corona of a Collada scene: a flare quad rebuilt each time it is drawn on the line
// of sight from the camera to the node, a fixed small depth in front of the camera, so that its
// size on screen does not depend on its distance. It turns about the view direction by an angle
// that grows with that distance, and it shows through geometry (its depth test always passes).
// An application callback may hide it (an occlusion test along the segment to the camera).

#include "engine/core/dimension2d.h"
#include "engine/core/line3d.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/SColor.h"

namespace korin {
namespace collada {

class CColladaDatabase;
class CRootSceneNode;
struct SCoronas;

class CCoronasSceneNode : public scene::ISceneNode
{
public:
    // True when the corona is hidden from the camera along the segment (node to camera).
    typedef bool (*BlockedCallback)(const core::line3d<float>& segment);

    // One interleaved vertex: position, texture coordinate 0, normal, colour 0, as the stock
    // billboard lays them out.
    typedef scene::CBillboardSceneNode::SVertex SVertex;

    // From a file's corona record: its name, size (a zero side stays zero), turn and angle;
    // white vertices. The material comes from the database afterwards.
    CCoronasSceneNode(const CColladaDatabase& database, video::IVideoDriver* driver, SCoronas& record,
                      CRootSceneNode* root);
    // By hand: the size as given, the colour on every vertex, no turn. The id and position
    // are not applied: the node starts with id -1 at the origin.
    CCoronasSceneNode(video::IVideoDriver* driver, std::int32_t id, const core::vector3d<float>& position,
                      boost::intrusive_ptr<video::CMaterial> material, const core::dimension2d<float>& size,
                      video::SColor colour);

    // Without a callback, never; otherwise the callback's answer for the segment from the node
    // to the active camera (not blocked when there is no active camera).
    bool isBlocked() const;
    bool onRegisterSceneNode() override;
    // Rebuilds the quad; draws it only when the render data is not null.
    void render(void* renderData) override;
    // A zero side becomes 1.
    virtual void setSize(const core::dimension2d<float>& size);
    const core::dimension2d<float>& getSize() const { return Size; }
    // Fixed at (-1, -1, -1)-(1, 1, 1) whatever the size or position.
    const core::aabbox3d<float>& getBoundingBox() const override { return BoundingBox; }
    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_CORONAS; }
    // "Width", "Height" and "VColor" only: no attribute of the node base.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The corona's material; it is not listed among the node's materials.
    const boost::intrusive_ptr<video::CMaterial>& getCoronaMaterial() const { return Material; }
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material) { Material = material; }
    const SVertex* getVertices() const { return Vertices; }
    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return VertexStreams; }
    float getRotationFactor() const { return RotationFactor; }
    float getBaseAngle() const { return BaseAngle; }
    CRootSceneNode* getRoot() const { return Root; }

    // Assigned by the application; null after construction.
    BlockedCallback Callback = nullptr;

protected:
    ~CCoronasSceneNode() override;

private:
    void buildStreams(video::IVideoDriver* driver, video::SColor colour);

    float RotationFactor = 0.f;
    float BaseAngle = 0.f;
    core::dimension2d<float> Size;
    core::aabbox3d<float> BoundingBox;
    boost::intrusive_ptr<video::CMaterial> Material;
    SVertex Vertices[4];
    boost::intrusive_ptr<video::CVertexStreams> VertexStreams;
    CRootSceneNode* Root = nullptr;
};

} // namespace collada
} // namespace korin
