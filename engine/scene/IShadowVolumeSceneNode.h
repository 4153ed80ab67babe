#pragma once
// The interface of stencil shadow-volume nodes and what they all share: one material made
// from the effect "ShadowVolume" of "ShadowVolume.bdae", the techniques of its stencil passes
// and of the shadow-zone pass, and the number of nodes that use them. The first node made
// builds the material, the last one that goes releases it.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"

namespace korin {
namespace io {
class IReadFile;
}
namespace video {
class IVideoDriver;
}
namespace scene {

class IMesh;

class IShadowVolumeSceneNode : public ISceneNode
{
public:
    explicit IShadowVolumeSceneNode(std::int32_t id);

    virtual void setShadowMesh(const boost::intrusive_ptr<const IMesh>& mesh) = 0;
    virtual void updateShadowVolumes() = 0;
    virtual bool load(io::IReadFile* file) = 0;
    // Writes the volumes into the named file; the byte count written, 0 when nothing is.
    virtual std::int32_t save(const char* fileName, bool write, const core::CMatrix4<float>& matrix) = 0;

    // Called once by the constructor of every concrete node with the driver it draws with.
    static void setupMaterials(video::IVideoDriver* driver);
    // Called once by the destructor of every concrete node.
    static void unSetupMaterials();

    static boost::intrusive_ptr<video::CMaterial> Material;
    static std::int32_t MaterialCount;
    static std::uint8_t TechniqueZPass[2];
    static std::uint8_t TechniqueZFail[2];
    static std::uint8_t TechniqueDraw;

protected:
    ~IShadowVolumeSceneNode() override = default;

    // Builds the shared material from the effect's renderer: the stencil reference of every
    // technique's first pass follows the driver's stencil bits, and the technique ids are
    // looked up. Without a renderer there is no material and every id is 0xFF.
    static void setupMaterialFrom(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                  std::uint8_t stencilBits);

    // Only the first of the two stencil passes is registered when set.
    bool SinglePass;
};

} // namespace scene
} // namespace korin
