#pragma once
// The programmable pipeline of the GL drivers: it owns the shading-language handler and the
// GLSL shader manager, keeps the shader-side copies of the transforms and their derived
// matrices, commits shaders and materials and uploads the material parameters.
//
// There is one instantiation. Its members are defined in the driver's source files as templates
// and explicitly instantiated, each in the file that defines it.

#include <cstdint>

#include "engine/core/dimension2d.h"
#include "engine/core/matrix4.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/SShaderParameterDef.h"
#include "engine/video/opengles2/CCommonGLDriver.h"

namespace korin {
namespace video {

class CGlobalMaterialParameterManager;
class CLight;
class CMaterial;
class CPrimitiveStream;
class CVertexStreams;
class IShader;
class ITexture;
struct SShaderParameterBinding;

template <class TShaderHandler>
class CProgrammableGLDriver
    : public CCommonGLDriver<CProgrammableGLDriver<TShaderHandler>, detail::CProgrammableGLFunctionPointerSet>
{
public:
    typedef CCommonGLDriver<CProgrammableGLDriver<TShaderHandler>, detail::CProgrammableGLFunctionPointerSet>
        CommonDriver;

    // Prepares one pass of the current technique for drawing: attributes, the pass's render
    // state for passes after the first, and the pass's parameters.
    struct SDrawSetup
    {
        SDrawSetup(CProgrammableGLDriver* driver, const CVertexStreams* streams, const CPrimitiveStream& primitives,
                   std::uint8_t pass);
        ~SDrawSetup() {}

        const CGLSLShader* Program = nullptr;
        const std::uint8_t* AttributeMap = nullptr;
    };

    // The number of shader-side matrix slots.
    static constexpr unsigned ShaderMatrixCount = 22;

    explicit CProgrammableGLDriver(IDevice* device);
    ~CProgrammableGLDriver() override;

    // ---- Interface operations ---------------------------------------------------------------

    E_DRIVER_TYPE getDriverType() const override { return static_cast<E_DRIVER_TYPE>(120); }
    void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix) override;
    // The render-state cache, the current program and attribute arrays, the texture-binding
    // cache and the current material's parameters, sent again.
    void restoreShadowState() override;
    std::uint32_t getMaxUserClipPlanes() const override { return 6; }
    void onMaterialDestroyed(CMaterial* material) override;
    void onShaderDestroyed(IShader* shader) override;
    // Clears the buffers named by the flags when there are any; presenting is not the driver's.
    virtual bool swapBuffersImpl(int flags);

    // ---- Driver operations ------------------------------------------------------------------

    // The interface's shader manager, which this driver makes a GLSL one.
    CGLSLShaderManager* getShaderManager() const { return static_cast<CGLSLShaderManager*>(this->ShaderManager); }

    static std::uint16_t queryMaxLightCount() { return 8; }
    std::uint32_t getShaderLanguageVersion() const { return ShaderHandler.getVersion(); }
    void onSet3DMode() {}
    void setTextureLODBiasTexEnv(const ITexture*) {}
    // The shader-side matrix slot of that index (0 to 21).
    const core::CMatrix4<float>& getTransformForShader(std::uint32_t slot) const;
    bool doVersionCheck() { return ShaderHandler.doVersionCheck(this->GLVersion); }
    // The programmable part of start-up.
    bool driverInit(const core::dimension2d<std::int32_t>& screenSize);

    void commitShader(const IShader* shader);
    void commitCurrentMaterialDirectParameters(std::uint8_t pass);
    void commitCurrentMaterialIndirectParameters(std::uint8_t pass, const CVertexStreams* streams,
                                                 const std::uint8_t* attributeMap);
    // The bindings [first, last) of one pass, from the material or from the global parameters.
    void commitCurrentMaterialParametersAux(const CGLSLShader* program, const CMaterial* material,
                                            const SShaderParameterBinding* first, const SShaderParameterBinding* last);
    void commitCurrentMaterialParametersAux(const CGLSLShader* program,
                                            const CGlobalMaterialParameterManager* manager,
                                            const SShaderParameterBinding* first, const SShaderParameterBinding* last);
    void commitLightParameter(const CGLSLShader* program, const CLight* light, const SShaderParameterDef& parameter);
    void commitCurrentMaterialAutomaticParameters(const CGLSLShader* program, const CVertexStreams* streams,
                                                  const std::uint8_t* attributeMap);
    void setupArrays(const CGLSLShader* program, const CVertexStreams* streams, const std::uint8_t* attributeMap);
    bool drawIndexedSoftPolygonMode(const CPrimitiveStream& primitives, E_POLYGON_MODE mode, const void* indexData);
    bool drawUnindexedSoftQuads(const CPrimitiveStream& primitives);

    std::int32_t getMaxVertexAttributes() const { return MaxVertexAttributes; }
    std::uint32_t getCurrentProgram() const { return CurrentProgram; }
    std::uint32_t getEnabledAttributeMask() const { return EnabledAttributeMask; }
    std::uint32_t getShaderMatricesDirty() const { return ShaderMatricesDirty; }
    // No program in use and no attribute array enabled, in GL and in the cache.
    void forgetProgramBinding();

    // Render state and program of a pass of the current technique (the render state only
    // when something may have changed since it was applied).
    void commitPassRenderState(std::uint8_t technique, std::uint8_t pass);
    // The shader-side matrix of the slot, derived again first when it is marked.
    const core::CMatrix4<float>& updateShaderMatrix(std::uint32_t slot);

    // The value an attribute that no stream feeds reads, per vertex attribute.
    static const float DefaultAttributeValue[24][4];
    // GL tables of drawing.
    static const std::uint32_t VertexAttributeTypeMap[7];
    static const std::uint32_t IndexTypeMap[3];
    static const std::uint32_t PrimitiveTypeMap[9];

protected:
    TShaderHandler ShaderHandler;
    core::CMatrix4<float> ShaderMatrices[ShaderMatrixCount];
    // One bit per derived slot that must be recomputed before its next upload.
    std::uint32_t ShaderMatricesDirty = 0xFFFFFFFFu;
    std::int32_t MaxVertexAttributes = 0;
    // The GL program in use (0: none) and the attribute arrays enabled for it.
    std::uint32_t CurrentProgram = 0;
    std::uint32_t EnabledAttributeMask = 0;
};

} // namespace video
} // namespace korin
