#pragma once
// The stencil shadow-volume node. Building the volumes from a mesh's silhouette belongs to the
// engine's effects, which are not built yet: the node exists with its registration and its
// share of the shadow material, but it makes no volumes, draws nothing, and loads and saves
// nothing (those calls answer false).

#include "engine/scene/IShadowVolumeSceneNode.h"

namespace korin {
namespace scene {

enum E_SHADOW_VOLUME_TYPE
{
    ESVT_ZPASS = 16,
    ESVT_ZFAIL = 32
};

class CShadowVolumeSceneNode : public IShadowVolumeSceneNode
{
public:
    CShadowVolumeSceneNode(video::IVideoDriver* driver, const boost::intrusive_ptr<const IMesh>& mesh, std::int32_t id,
                           E_SHADOW_VOLUME_TYPE type, float infinity);

    // Pass 5 with render data 1 and, unless single-pass, again with 2.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override { (void)renderData; }
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_SHADOW_VOLUME; }

    void setShadowMesh(const boost::intrusive_ptr<const IMesh>& mesh) override { ShadowMesh = mesh; }
    void updateShadowVolumes() override { ++UpdateCount; }
    bool load(io::IReadFile* file) override
    {
        (void)file;
        return false;
    }
    bool save(const char* fileName, bool flag, const core::CMatrix4<float>& matrix) override
    {
        (void)fileName;
        (void)flag;
        (void)matrix;
        return false;
    }

    const boost::intrusive_ptr<const IMesh>& getShadowMesh() const { return ShadowMesh; }
    E_SHADOW_VOLUME_TYPE getVolumeType() const { return Type; }
    float getInfinity() const { return Infinity; }
    // How often the volumes were asked to be rebuilt.
    std::uint32_t getUpdateCount() const { return UpdateCount; }

protected:
    ~CShadowVolumeSceneNode() override;

    boost::intrusive_ptr<const IMesh> ShadowMesh;
    E_SHADOW_VOLUME_TYPE Type;
    float Infinity;
    std::uint32_t UpdateCount = 0;
    core::aabbox3d<float> Box = core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
};

} // namespace scene
} // namespace korin
