/*
 * Keeps one material and its technique ids for all shadow-volume nodes. setupMaterials counts a
 * node in and loads the effect if no material is held; unSetupMaterials counts it out and lets the
 * material go at zero, so the two calls must pair up. An exit step clears a material that is still
 * held at shutdown.
 */
#include "engine/scene/IShadowVolumeSceneNode.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/korinInit.h"
#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"

namespace korin {
namespace scene {

boost::intrusive_ptr<video::CMaterial> IShadowVolumeSceneNode::Material;
std::int32_t IShadowVolumeSceneNode::MaterialCount = 0;
// Index 0 is the first stencil pass and index 1 the second.
std::uint8_t IShadowVolumeSceneNode::TechniqueZPass[2] = {0xFF, 0xFF};
std::uint8_t IShadowVolumeSceneNode::TechniqueZFail[2] = {0xFF, 0xFF};
std::uint8_t IShadowVolumeSceneNode::TechniqueDraw = 0xFF;

IShadowVolumeSceneNode::IShadowVolumeSceneNode(std::int32_t id) : ISceneNode(id), SinglePass(false) {}

void IShadowVolumeSceneNode::setupMaterials(video::IVideoDriver* driver)
{
    // The test looks at the pointer and not at the count, so after a failed load the next node
    // tries again.
    if (!Material)
    {
        const collada::CColladaDatabase database("ShadowVolume.bdae", collada::CColladaDatabase::DefaultFactory);
        boost::intrusive_ptr<video::CMaterialRenderer> renderer = database.constructEffect(driver, "ShadowVolume");
        // Without the effect the shadow volumes draw with no material (technique 0xFF).
        if (!renderer)
            os::Printer::log("Could not load the shadow-volume effect", "ShadowVolume.bdae", ELL_WARNING);
        // A null driver counts as 0 stencil bits, which leaves the effect's own references alone.
        setupMaterialFrom(renderer, driver ? driver->getStencilBits() : 0);
    }
    // Counted even when the load failed, because the node's destructor will count down either way.
    ++MaterialCount;
}

void IShadowVolumeSceneNode::setupMaterialFrom(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                               std::uint8_t stencilBits)
{
    if (!renderer)
    {
        TechniqueZPass[0] = TechniqueZPass[1] = 0xFF;
        TechniqueZFail[0] = TechniqueZFail[1] = 0xFF;
        TechniqueDraw = 0xFF;
        return;
    }
    Material = video::CMaterial::allocate(renderer);

    // With 8 or 0 bits the references stay as the effect set them.
    if (stencilBits != 8 && stencilBits != 0)
    {
        // The largest reference the buffer holds, kept to 8 bits.
        const unsigned shift = stencilBits - 1u;
        // The guard keeps the shift inside the 64-bit operand, since stencilBits can be as high as
        // 255. For 16 bits the shift is 15 and the result 32767, which the cast cuts to 255.
        const std::uint8_t reference = shift >= 32 ? 0xFF : static_cast<std::uint8_t>((1ull << shift) - 1u);
        for (std::uint8_t t = 0; t < renderer->getTechniqueCount(); ++t)
        {
            const video::STechnique& technique = renderer->getTechnique(t);
            if (!technique.passCount || !technique.passes)
                continue;
            video::SRenderPass& pass = technique.passes[0];
            // Compared before the setter below overwrites the old value, so a pass that already
            // has this reference is not marked dirty.
            if (pass.renderState.getStencilFuncRef() != reference)
                pass.stateDirty = 1;
            pass.renderState.setStencilFuncRef(reference);
        }
    }

    TechniqueZPass[0] = renderer->getTechniqueID("DepthPassFirstPass");
    TechniqueZPass[1] = renderer->getTechniqueID("DepthPassSecondPass");
    TechniqueZFail[0] = renderer->getTechniqueID("DepthFailFirstPass");
    TechniqueZFail[1] = renderer->getTechniqueID("DepthFailSecondPass");
    TechniqueDraw = renderer->getTechniqueID("DrawShadowZone");
}

void IShadowVolumeSceneNode::unSetupMaterials()
{
    // A surplus call stops here, so the count cannot go negative and spoil the next setup.
    if (MaterialCount <= 0)
        return;
    if (--MaterialCount == 0)
        Material.reset();
}

namespace {

// A material still held at exit goes before the renderers and the heaps it lives in.
void releaseShadowMaterialAtExit(bool starting)
{
    // The count is left alone; a node destroyed later just resets an empty pointer.
    if (!starting)
        IShadowVolumeSceneNode::Material.reset();
}

// The comma expression registers the step during static initialisation and gives the constant its
// value.
const bool ShadowMaterialExitRegistered = (registerInitStep(&releaseShadowMaterialAtExit), true);

} // namespace

} // namespace scene
} // namespace korin
