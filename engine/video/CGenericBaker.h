#pragma once
// The batch baker that serves any shader: it writes every vertex attribute the shader reads
// as plain floats or bytes, transforms positions, normals, tangents and binormals by the
// driver's world transform and texture coordinates by the material's texture matrices, and
// draws the batch with a material whose parameters are copied from the baked material.

#include <cstdint>

#include "engine/video/IBatchBaker.h"

namespace korin
{
namespace video
{

class IShader;

class CGenericBaker : public IBatchBaker
{
public:
    static constexpr std::uint16_t NoRenderer = 0xFFFF;

    // One reference, for the creator. The shader is not counted: it owns the baker's use.
    explicit CGenericBaker(const IShader* shader);
    // Releases the batch material and the attribute map; the batch renderer stays with the
    // renderer manager.
    ~CGenericBaker() override;

    void bake(const boost::intrusive_ptr<const CVertexStreams>& srcStreams, const CPrimitiveStream& srcPrimitives,
              const CMaterial* srcMaterial, std::uint8_t srcTechnique, const std::uint8_t* srcAttributeMap,
              const boost::intrusive_ptr<CVertexStreams>& dstStreams, CPrimitiveStream& dstPrimitives,
              const boost::intrusive_ptr<CMaterial>& dstMaterial, const std::uint8_t* dstAttributeMap,
              IVideoDriver* driver, std::uint32_t vertexStart, std::uint32_t vertexEnd, std::uint32_t firstPrimitive,
              std::uint32_t primitiveCount, std::uint32_t dstVertexOffset, std::uint32_t dstPrimitiveOffset,
              std::uint32_t attributeMask) const override;
    boost::intrusive_ptr<CMaterial> getBatchMaterial(const boost::intrusive_ptr<CMaterial>& material,
                                                     std::uint8_t technique) const override;
    const boost::intrusive_ptr<CVertexAttributeMap>& getVertexAttributeMap() const override
    {
        return VertexAttributeMap;
    }
    // Position, Normal, Tangent and Binormal as 3 floats, Color0 and Color1 as 4 bytes,
    // TexCoord0 to TexCoord15 as 2 floats, in the shader's order; the skin attributes get no
    // stream. Streams are addressed by attribute number.
    void configureAppendBuffer(scene::CAppendMeshBuffer* appendBuffer) const override;
    bool isCompatible(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique) const override;

    // Copies the parameters the shader binds from the material into the batch material; the
    // batch material's texture matrices stay the identity, as baking applies them.
    void initParameters(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique) const;

    const IShader* getShader() const { return Shader; }
    // Shaders of equal hash value share one baker, and the baker outlives the shader that made
    // it: a dying shader hands it over (null until the next shader of that hash asks for it).
    void setShader(const IShader* shader) { Shader = shader; }
    std::uint16_t getBatchRendererId() const { return BatchRendererId; }

private:
    const IShader* Shader;
    boost::intrusive_ptr<CVertexAttributeMap> VertexAttributeMap;
    mutable std::uint16_t BatchRendererId;
    mutable boost::intrusive_ptr<CMaterial> BatchMaterial;
};

} // namespace video
} // namespace korin
