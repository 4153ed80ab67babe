#pragma once
// How a skinned buffer is deformed. Each technique either hands the joints to the material's
// shader or deforms positions and normals on the CPU; the owning mesh keeps one of each per
// skin and picks per buffer the first that its material's current technique accepts. All of a
// skin's techniques share the skin record and one cache, so each value is computed once per
// animation tick for every buffer of the skin.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaSkinning.h"
#include "engine/scene/CMeshBuffer.h"

namespace korin {
namespace video {
class CMaterial;
class CMaterialVertexAttributeMap;
class IVideoDriver;
struct STechnique;
} // namespace video
namespace scene {
class ISceneNode;
}
namespace collada {

struct SSkin;

namespace detail {
class IColladaSkinTechnique;
}

// One per drawn buffer of a skinned mesh.
struct SSkinBuffer
{
    // Drawn instead of the source buffer; made by the first initialisation.
    boost::intrusive_ptr<scene::CMeshBuffer> ProxyBuffer;
    boost::intrusive_ptr<video::CMaterial> Material;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> MaterialVertexAttributeMap;
    // Chosen for the buffer (not owned); null until chosen.
    detail::IColladaSkinTechnique* CurrentTechnique = nullptr;
    // The material technique the choice was last checked for, and the one the chosen technique
    // was last initialised for.
    std::uint8_t VerifiedIndex = 0xFF;
    std::uint8_t InitialisedIndex = 0xFF;
    // Index of the SkinIndices stream among the proxy's streams.
    std::uint8_t SkinIndicesStream = 0xFF;
};

namespace detail {

class IColladaSkinTechnique
{
public:
    IColladaSkinTechnique(SSkin& skin, SSkinCache& cache) : Skin(skin), Cache(cache) {}
    IColladaSkinTechnique(const IColladaSkinTechnique&) = delete;
    IColladaSkinTechnique& operator=(const IColladaSkinTechnique&) = delete;
    virtual ~IColladaSkinTechnique() = default;

    // The world-space box of the joints (their boxes when the skin has some).
    virtual core::aabbox3d<float> computeBoundingBox();
    // Whether the technique writes vertices into the proxy buffer.
    virtual bool needOutputBuffer() const = 0;
    // Brings the technique's part of the cache up to date.
    virtual void prepareCache() = 0;
    // True when the proxy holds finished vertices of its own.
    virtual bool init(SSkinBuffer& b, scene::CMeshBuffer* source, video::IVideoDriver* driver, bool keep) = 0;
    virtual void skin(SSkinBuffer& b, scene::CMeshBuffer* source) = 0;
    virtual bool checkAvailability(const video::STechnique& technique) const = 0;
    virtual void attach(scene::ISceneNode* node) { Node = node; }
    virtual std::uint32_t onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
        SSkinBuffer& b, scene::CMeshBuffer* source) = 0;

    // Makes (once) and rewires b's proxy: the source's streams plus the influence streams over
    // the skin's influence buffer. Null when the streams cannot be had.
    boost::intrusive_ptr<scene::CMeshBuffer> initProxyBuffer(scene::CMeshBuffer* source, SSkinBuffer& b,
        video::IVideoDriver* driver);
    // Looks the joints up under the attached node when their pointers are dirty.
    void preparePtrCache();
    // Brings the skinning matrices (joint × inverse bind × bind shape) up to date.
    void prepareSkinningMatrices();

protected:
    SSkin& Skin;
    SSkinCache& Cache;
    scene::ISceneNode* Node = nullptr;
};

// Deforms positions and normals on the CPU into storage the driver lends.
class CColladaSoftwareSkinTechnique : public IColladaSkinTechnique
{
public:
    using IColladaSkinTechnique::IColladaSkinTechnique;

    bool needOutputBuffer() const override { return true; }
    void prepareCache() override;
    bool init(SSkinBuffer& b, scene::CMeshBuffer* source, video::IVideoDriver* driver, bool keep) override;
    void skin(SSkinBuffer& b, scene::CMeshBuffer* source) override;
    bool checkAvailability(const video::STechnique&) const override { return true; }
    std::uint32_t onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
        SSkinBuffer& b, scene::CMeshBuffer* source) override;

private:
    // Position and Normal as far as the material's shader reads them.
    std::uint32_t skinnedAttributes(const SSkinBuffer& b) const;
};

} // namespace detail
} // namespace collada
} // namespace korin
