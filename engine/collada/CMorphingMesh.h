#pragma once
// A mesh whose positions and normals blend a base mesh with target meshes by weights. Its
// buffers share every stream of the base's buffers but Position and Normal, which are written
// by the blend into vertex storage the driver lends for a draw (or keeps, when the mesh is
// made to keep its blend).

#include <vector>

#include "engine/collada/CColladaMesh.h"

namespace korin {
namespace collada {

namespace detail {
class CVectorView;
}

class CMorphingMesh : public IMesh
{
public:
    // A morph whose source names nothing gives a mesh without buffers (logged); a source that
    // leads back to the morph itself is refused the same way.
    CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver, SController& controller,
                  CRootSceneNode* root);
    ~CMorphingMesh() override;
    // The scene that listed the mesh is going: the mesh must not call on it later.
    void forgetRoot() { Root = nullptr; }

    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    std::uint32_t getMeshBufferCount() const override { return Output.count(); }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(std::uint32_t i) const override { return Output.buffer(i); }
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t i) const override { return Output.material(i); }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(std::uint32_t i) const override
    {
        return Output.map(i);
    }
    // The base mesh gets the same materials.
    void setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override;
    const core::aabbox3d<float>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<float>&) override {}
    std::uint32_t getType() const override { return EMT_MORPHING; }

    void init(video::IVideoDriver* driver, bool keepProcessBuffers) override;
    std::uint32_t onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                              std::uint32_t buffer) override;
    void releaseProcessBuffer(video::IVideoDriver* driver, std::uint32_t buffer) override;
    // Blends buffer i into its output streams.
    void morph(std::uint32_t i);

    // Target k's weight (k from 0, in record order): what the weight animation writes.
    float* getWeight(std::uint32_t k) { return k + 1 < Targets.size() ? &Targets[k + 1].Weight : nullptr; }
    std::uint32_t getTargetCount() const { return Targets.empty() ? 0 : static_cast<std::uint32_t>(Targets.size() - 1); }
    SMorph* getMorph() const { return Morph; }
    // Blending a persistent output again: set when the weights changed.
    void setDirty() { DirtyFlags = 0xFFFFFFFFu; }

    // dst := w × src for `count` three-float vectors (nothing for w = 0); strides in bytes.
    static void setWeightedVertex(void* dst, std::uint32_t dstStride, const void* src, std::uint32_t srcStride,
                                  float weight, std::uint32_t count);
    // dst += w × src.
    static void addWeightedVertex(void* dst, std::uint32_t dstStride, const void* src, std::uint32_t srcStride,
                                  float weight, std::uint32_t count);

    struct SWeightedSource
    {
        const void* Data;
        std::uint32_t Stride;
        float Weight;
    };
    // The sources in order as setWeightedVertex (the first, when `set`) and addWeightedVertex
    // (the others) make them one after the other, with the same roundings. Packed arrays
    // apart from dst are summed in one pass over each array.
    static void blendVertices(void* dst, std::uint32_t dstStride, const SWeightedSource* sources, std::uint32_t n,
                              bool set, std::uint32_t count);

private:
    // Whether the output normals (when blended) share no byte with the output positions nor
    // with the other stream's sources: then the two streams can be blended one after the other.
    static bool streamsApart(const detail::CVectorView& outPositions, const detail::CVectorView* outNormals,
                             const detail::CVectorView* positions, const detail::CVectorView* normals,
                             const bool* withNormals, std::size_t n, std::uint32_t count);

    struct STarget
    {
        boost::intrusive_ptr<IMesh> Mesh;
        float Weight;
    };
    // The Position and Normal bits the material of buffer i draws with.
    std::uint32_t drawnAttributes(std::uint32_t i) const;

    // One output buffer per buffer of the base, same index.
    CMeshBufferList Output;
    std::vector<STarget> Targets;
    SMorph* Morph;
    CRootSceneNode* Root;
    std::uint32_t DirtyFlags = 0xFFFFFFFFu;
};

} // namespace collada
} // namespace korin
