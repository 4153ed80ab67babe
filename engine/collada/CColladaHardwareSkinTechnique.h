#pragma once
// The skinning techniques that leave the vertices alone and let the material's shader deform
// them: the proxy is drawn with the source's positions and normals plus the influence streams,
// and the joints travel to the shader as material parameters, as an array of matrices, as four
// float texels per joint of a one-row texture, or as two arrays of dual-quaternion halves.

#include <cstdint>
#include <map>

#include "engine/collada/CColladaSkinTechnique.h"

namespace korin {
namespace video {
class CMaterialRenderer;
}
namespace collada {
namespace detail {

// What the hardware techniques share: the influence buffer made static once a shader reads it,
// the weight mask, and a renderer's parameter ids looked up once.
template <class TData>
class CColladaHardwareSkinTechniqueBase : public IColladaSkinTechnique
{
public:
    using IColladaSkinTechnique::IColladaSkinTechnique;

    bool needOutputBuffer() const override { return false; }
    // The proxy draws the source's positions and normals with the influence streams; nothing
    // is written into it, so the owner never marks it ready.
    bool init(SSkinBuffer& b, scene::CMeshBuffer* source, video::IVideoDriver* driver, bool keep) override;
    // The parameters are set at the draw; registration touches nothing.
    std::uint32_t onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
        SSkinBuffer& b, scene::CMeshBuffer* source) override;

protected:
    // The influences go to the GPU once, as a static buffer shared by every buffer of the skin.
    void makeInfluencesStatic() const;
    // A technique the static check accepts makes the influences static.
    bool accept(bool accepted) const;
    // The ids of b's renderer, looked up on first use; null without a material.
    const TData* hardwareData(const SSkinBuffer& b);
    // Sets "Weight Mask" when the renderer has one.
    void setWeightMask(video::CMaterial& material, std::uint16_t id) const;

private:
    std::map<std::uint16_t, TData> Data;
};

struct SMatrixHardwareData
{
    std::uint16_t BoneMatrices = 0xFFFF;
    std::uint16_t WeightMask = 0xFFFF;
    void lookUp(const video::CMaterialRenderer& renderer);
};

struct SQuatHardwareData
{
    // By sub-id: 0 the rotation parts, 1 the dual parts.
    std::uint16_t BoneQuaternions[2] = {0xFFFF, 0xFFFF};
    std::uint16_t WeightMask = 0xFFFF;
    void lookUp(const video::CMaterialRenderer& renderer);
};

struct STextureHardwareData
{
    std::uint16_t BoneTexture = 0xFFFF;
    std::uint16_t BoneTextureParams = 0xFFFF;
    std::uint16_t WeightMask = 0xFFFF;
    void lookUp(const video::CMaterialRenderer& renderer);
};

// One matrix per joint as an element of "Bone Matrices".
class CColladaHardwareMatrixSkinTechnique : public CColladaHardwareSkinTechniqueBase<SMatrixHardwareData>
{
public:
    using CColladaHardwareSkinTechniqueBase::CColladaHardwareSkinTechniqueBase;

    // The technique's passes read SkinWeights and SkinIndices, and its first pass's shader has
    // a "Bone Matrices" parameter.
    static bool checkAvailabilityStatic(const video::STechnique& technique);
    bool checkAvailability(const video::STechnique& technique) const override
    {
        return accept(checkAvailabilityStatic(technique));
    }
    void prepareCache() override { prepareSkinningMatrices(); }
    void skin(SSkinBuffer& b, scene::CMeshBuffer* source) override;
};

// One dual quaternion per joint: its rotation part in the "Bone Quaternions" parameter of
// sub-id 0, its dual part in the one of sub-id 1.
class CColladaHardwareQuatSkinTechnique : public CColladaHardwareSkinTechniqueBase<SQuatHardwareData>
{
public:
    using CColladaHardwareSkinTechniqueBase::CColladaHardwareSkinTechniqueBase;

    // As the matrix check, with two "Bone Quaternions" parameters of sub-ids 0 and 1 (a shader
    // naming any other sub-id has nowhere to receive its values and is refused).
    static bool checkAvailabilityStatic(const video::STechnique& technique);
    bool checkAvailability(const video::STechnique& technique) const override
    {
        return accept(checkAvailabilityStatic(technique));
    }
    void prepareCache() override;
    void skin(SSkinBuffer& b, scene::CMeshBuffer* source) override;
};

// One row of four RGBA float texels per joint in the skin's "TextureSkin" texture, sampled by
// the shader's "Bone Texture" with "Bone Texture Params" = 1 / its width.
class CColladaHardwareTextureSkinTechnique : public CColladaHardwareSkinTechniqueBase<STextureHardwareData>
{
public:
    using CColladaHardwareSkinTechniqueBase::CColladaHardwareSkinTechniqueBase;

    // As the matrix check, with "Bone Texture" and "Bone Texture Params".
    static bool checkAvailabilityStatic(const video::STechnique& technique);
    bool checkAvailability(const video::STechnique& technique) const override
    {
        return accept(checkAvailabilityStatic(technique));
    }
    bool init(SSkinBuffer& b, scene::CMeshBuffer* source, video::IVideoDriver* driver, bool keep) override;
    void prepareCache() override;
    void skin(SSkinBuffer& b, scene::CMeshBuffer* source) override;

    float getInverseTextureWidth() const { return InverseTextureWidth; }

private:
    // Lets a texture too narrow for the skin go and takes it out of the texture manager. The
    // texture outliving the mesh is left to the manager, whose driver may be gone by then.
    void dropTexture();

    video::IVideoDriver* Driver = nullptr;
    float InverseTextureWidth = 1.0f;
    bool FormatLogged = false;
};

} // namespace detail
} // namespace collada
} // namespace korin
