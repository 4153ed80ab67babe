#include "engine/scene/CShadowVolumeSceneNode.h"

#include "engine/scene/CSceneManager.h"

namespace korin {
namespace scene {

CShadowVolumeSceneNode::CShadowVolumeSceneNode(video::IVideoDriver* driver, const boost::intrusive_ptr<const IMesh>& mesh,
                                               std::int32_t id, E_SHADOW_VOLUME_TYPE type, float infinity)
    : IShadowVolumeSceneNode(id), ShadowMesh(mesh), Type(type), Infinity(infinity)
{
    setupMaterials(driver);
}

CShadowVolumeSceneNode::~CShadowVolumeSceneNode() { unSetupMaterials(); }

bool CShadowVolumeSceneNode::onRegisterSceneNode()
{
    if (SceneManager)
    {
        SceneManager->registerNodeForRendering(this, nullptr, reinterpret_cast<void*>(1), ESNRP_SHADOW_VOLUME, nullptr,
                                               CSceneManager::NodeRenderingLayer);
        if (!SinglePass)
            SceneManager->registerNodeForRendering(this, nullptr, reinterpret_cast<void*>(2), ESNRP_SHADOW_VOLUME,
                                                   nullptr, CSceneManager::NodeRenderingLayer);
    }
    return true;
}

} // namespace scene
} // namespace korin
