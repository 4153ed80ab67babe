#pragma once
// The one drawing interface of the engine. The scene graph, batch meshes, the 2D driver, the
// SWF renderer and the game's effects all draw through it. It owns the managers of textures,
// material renderers, global material parameters and shaders, keeps the frame statistics,
// the dynamic lights, the orientation and the render-target stack, and runs the draw path,
// dynamic batching, render-target handling and immediate primitives on top of a small set of
// operations that each concrete driver supplies.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/core/korinMemory.h"
#include "engine/core/matrix4.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "engine/video/CFPSCounter.h"
#include "engine/video/EBufferTypes.h"
#include "engine/video/EDriverTypes.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/ERenderStates.h"
#include "engine/video/ETextureTypes.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/SColor.h"

namespace korin {
class IDevice;
namespace io {
class IFileSystem;
}
namespace scene {
class CMeshBuffer;
class CAppendMeshBuffer;
} // namespace scene
namespace video {

class CDriverBinding;
class CGlobalMaterialParameterManager;
class CImage;
class CLight;
class CMaterial;
class CMaterialRenderer;
class CMaterialRendererManager;
class CPrimitiveStream;
class CTextureManager;
class CVertexAttributeMap;
class CVertexStreams;
class IBatchBaker;
class IBuffer;
class IMultipleRenderTarget;
class IRenderBuffer;
class IShader;
class IShaderManager;
class ITexture;
struct STextureDesc;

// Fixed underlying type: callers may pass any int, which the drivers range-check.
enum E_TRANSFORMATION_STATE : int
{
    ETS_VIEW = 0,
    ETS_WORLD,
    ETS_PROJECTION,
    ETS_COUNT
};

// Rotation of the screen against the device: 0, 90, 180 and 270 degrees.
enum E_ORIENTATION
{
    EOO_0 = 0,
    EOO_90,
    EOO_180,
    EOO_270
};
const char* const* getStringsInternal(E_ORIENTATION*);

// Driver features, bits 0 to 24 of the driver's feature set. The driver sets them at start-up;
// those that the interface and its companions read have names.
enum E_VIDEO_DRIVER_FEATURE
{
    EVDF_MIPMAP_GENERATION = 2,
    EVDF_TEXTURE_NON_SQUARE = 4,
    EVDF_TEXTURE_NON_POWER_OF_TWO = 5,
    // Feature 6 + texture type: the texture type is supported.
    EVDF_TEXTURE_2D = 6,
    EVDF_TEXTURE_3D = 7,
    EVDF_TEXTURE_CUBE_MAP = 8,
    EVDF_TEXTURE_RECTANGLE = 9,
    EVDF_FRAMEBUFFER_OBJECT = 11,
    EVDF_TEXTURE_ANISOTROPY = 17,
    EVDF_BLEND_EQUATION = 18,
    // The device takes single points, so a texture can be committed by drawing one.
    EVDF_POINT_SOURCE = 24,
    EVDF_COUNT = 25
};

// Option bits of setOption.
enum E_VIDEO_DRIVER_OPTION : std::uint32_t
{
    EVDO_TEXTURE_UPLOAD = 0x10,
    // Small draws are collected into append buffers and drawn together.
    EVDO_BATCHING = 0x100,
    // While batching, a draw that cannot be batched goes out at once without flushing.
    EVDO_BATCHING_KEEP_ON_UNBATCHABLE = 0x200,
    // The point source exists (forceCommitTexture needs it).
    EVDO_POINT_SOURCE = 0x2000
};

// Driver flags, the interface's own state bits.
enum E_VIDEO_DRIVER_FLAG : std::uint32_t
{
    EVDFL_FRAMEBUFFER_SCREEN_SET = 0x1,
    EVDFL_DRAWING = 0x2,
    EVDFL_PUSHING_RENDER_TARGET = 0x4,
    // The append buffer being filled must be laid out by the batch baker before the next append.
    EVDFL_CONFIGURE_APPEND_BUFFER = 0x8,
    EVDFL_OWNS_MATERIAL_RENDERER_MANAGER = 0x10,
    EVDFL_OWNS_TEXTURE_AND_PARAMETER_MANAGERS = 0x20
};

// Where the vertices of a process buffer come from.
enum E_PROCESS_BUFFER_TYPE
{
    // A scratch buffer from the driver's pool, its data in the process heap; given back with
    // releaseProcessBuffer once drawn.
    EPBT_SCRATCH = 0,
    // A buffer kept in the mesh's binding while its range does not change.
    EPBT_BINDING = 1
};

enum E_DRIVER_ALLOCATION_RESULT
{
    // The streams point at a buffer with room for the range.
    EDAR_OK = 4,
    // Nothing was allocated: empty vertex range or empty attribute mask.
    EDAR_NOTHING = 8,
    // The binding's buffer was made for another range or mask, and allocation was not allowed.
    EDAR_OTHER_RANGE = 9,
    // No buffer: refused, or not allowed to allocate.
    EDAR_REFUSED = 16
};

namespace detail {
namespace driver {
// The part of the device's render state that passes do not carry, as the driver caches it.
struct SRenderState
{
    // Bits 0-7 stencil write mask, 8-15 clear stencil, 16-19 colour mask red, green, blue,
    // alpha, 20 dither enable, 21 scissor enable; 22-31 not used by the driver.
    std::uint32_t word0 = 0;
    SColor clearColor;
    float clearDepth = 0.f;
    float depthNear = 0.f;
    float depthFar = 1.f;
    core::rect<std::int32_t> scissor;
};
static_assert(sizeof(SRenderState) == 36, "the cached render state is 36 bytes");
} // namespace driver
} // namespace detail

class IVideoDriver : public IReferenceCounted
{
public:
    // The screen framebuffer, entry 0 of the render-target stack. Beside its size and viewport
    // it carries the framebuffer screen: where it starts on the screen and by how much the
    // whole screen exceeds it (all 0 when it covers the screen).
    class IFramebuffer : public IRenderTarget
    {
    public:
        IFramebuffer(IVideoDriver* driver, const core::dimension2d<std::int32_t>& size) : IRenderTarget(driver, size) {}

        std::int32_t getScreenOriginX() const { return ScreenOriginX; }
        std::int32_t getScreenOriginY() const { return ScreenOriginY; }
        std::int32_t getScreenExtraWidth() const { return ScreenExtraWidth; }
        std::int32_t getScreenExtraHeight() const { return ScreenExtraHeight; }

    protected:
        friend class IVideoDriver;

        std::int32_t ScreenOriginX = 0;
        std::int32_t ScreenOriginY = 0;
        std::int32_t ScreenExtraWidth = 0;
        std::int32_t ScreenExtraHeight = 0;
    };

    // The data a scene compilation hands to the driver.
    class ICompileData
    {
    public:
        virtual ~ICompileData() = 0;
    };

    // The driver starts with one reference (released with drop). Managers given as null are
    // created here and owned; a null default light is replaced by one that adds nothing.
    IVideoDriver(IDevice* device, IShaderManager* shaderManager, CMaterialRendererManager* materialRendererManager,
                 CTextureManager* textureManager, CGlobalMaterialParameterManager* globalParameterManager,
                 const boost::intrusive_ptr<CLight>& defaultLight);
    IVideoDriver(const IVideoDriver&) = delete;
    IVideoDriver& operator=(const IVideoDriver&) = delete;

    // ---- Virtual operations, in slot order -------------------------------------------------

    ~IVideoDriver() override;

    virtual bool initDriver() = 0;
    // Clears the four frame statistics.
    virtual bool beginScene();
    // Registers the frame with the frame counter.
    virtual bool endScene();
    virtual bool beginScene2D() = 0;
    virtual bool endScene2D() = 0;

    virtual void draw3DLine(const core::vector3d<float>& start, const core::vector3d<float>& end, SColor colour);
    virtual void draw3DLines(core::vector3d<float>* positions, std::uint16_t* indices, SColor* colours,
                             std::uint32_t vertexCount, std::uint32_t lineCount);
    virtual void draw3DTriangle(const core::triangle3d<float>& triangle, SColor colour);
    virtual void draw3DBox(const core::aabbox3d<float>& box, SColor colour);
    virtual void draw2DLine(const core::position2d<std::int32_t>& start, const core::position2d<std::int32_t>& end,
                            SColor colour);
    virtual void draw2DLines(core::position2d<std::int32_t>* positions, std::uint16_t* indices, SColor* colours,
                             std::uint32_t vertexCount, std::uint32_t lineCount);
    // Colours: upper-left, lower-left, lower-right, upper-right; clip may be null.
    virtual bool draw2DRectangle(const core::rect<std::int32_t>& destination, const core::rect<float>& source,
                                 const SColor* colours, const core::rect<std::int32_t>* clip) = 0;

    // Draws the primitive stream over the vertex streams with the current material; with
    // batching on, a batchable draw joins the pending batch instead. The binding keeps a mesh's
    // process buffer (may be null); the mesh buffer is the draw's source (may be null).
    virtual bool draw(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                      CDriverBinding** binding, const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer);

    virtual E_DRIVER_TYPE getDriverType() const = 0;
    virtual std::uint32_t getMaximalPrimitiveCount() const;
    virtual bool checkDriverReset();
    virtual E_PIXEL_FORMAT getColorFormat() const = 0;
    virtual void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix) = 0;
    virtual const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const = 0;
    virtual void restoreShadowState() = 0;
    virtual boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size,
                                                       void* data, bool ownsData) = 0;
    virtual void setMaxTextureSize(const core::dimension2d<std::int32_t>& size);
    virtual boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2d<std::int32_t>& size,
                                                                   E_PIXEL_FORMAT pixelFormat) = 0;
    virtual boost::intrusive_ptr<IRenderTarget> createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                                   std::uint32_t flags) = 0;
    virtual boost::intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() = 0;
    virtual bool pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target);
    virtual boost::intrusive_ptr<IRenderTarget> popRenderTarget();
    virtual void onResize(const core::dimension2d<std::int32_t>& windowSize);
    virtual boost::intrusive_ptr<CImage> createScreenShot() = 0;
    virtual bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>& texture,
                                        const core::position2d<std::int32_t>& position,
                                        const core::rect<std::int32_t>& rectangle, std::uint8_t level,
                                        E_TEXTURE_CUBE_MAP_FACE face, bool flag) = 0;
    // Sets (enable) or clears the mask's option bits; clearing batching flushes the batch.
    virtual void setOption(std::uint32_t mask, bool enable);
    virtual bool swapBuffers(std::uint32_t flags) = 0;
    // Mask bits: 1 colour, 2 depth, 4 stencil.
    virtual void clearBuffers(std::uint32_t mask) = 0;
    virtual void removeUnused();

    // Render state: each getter, then its setter.
    virtual bool getBlendEnable() const = 0;
    virtual void setBlendEnable(bool enable) = 0;
    virtual SColor getBlendColor() const = 0;
    virtual void setBlendColor(SColor colour) = 0;
    virtual E_BLEND_EQUATION getBlendEquation() const = 0;
    virtual void setBlendEquation(E_BLEND_EQUATION equation) = 0;
    virtual void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const = 0;
    virtual void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) = 0;
    virtual void getColorMask(bool& red, bool& green, bool& blue, bool& alpha) const = 0;
    virtual void setColorMask(bool red, bool green, bool blue, bool alpha) = 0;
    virtual SColor getClearColor() const = 0;
    virtual void setClearColor(SColor colour) = 0;
    virtual bool getCullFaceEnable() const = 0;
    virtual void setCullFaceEnable(bool enable) = 0;
    virtual E_FACE_SIDE getCullFace() const = 0;
    virtual void setCullFace(E_FACE_SIDE side) = 0;
    virtual E_FACE_WINDING getFrontFace() const = 0;
    virtual void setFrontFace(E_FACE_WINDING winding) = 0;
    virtual bool getDepthTestEnable() const = 0;
    virtual void setDepthTestEnable(bool enable) = 0;
    virtual E_COMPARE_FUNC getDepthFunc() const = 0;
    virtual void setDepthFunc(E_COMPARE_FUNC function) = 0;
    virtual bool getDepthMask() const = 0;
    virtual void setDepthMask(bool enable) = 0;
    virtual float getClearDepth() const = 0;
    virtual void setClearDepth(float depth) = 0;
    virtual void getDepthRange(float& zNear, float& zFar) const = 0;
    virtual void setDepthRange(float zNear, float zFar) = 0;
    virtual bool getDitherEnable() const = 0;
    virtual void setDitherEnable(bool enable) = 0;
    virtual float getLineWidth() const = 0;
    virtual void setLineWidth(float width) = 0;
    virtual float getPointSize() const = 0;
    virtual void setPointSize(float size) = 0;
    virtual E_POLYGON_MODE getPolygonModeFront() const = 0;
    virtual void setPolygonModeFront(E_POLYGON_MODE mode) = 0;
    virtual E_POLYGON_MODE getPolygonModeBack() const = 0;
    virtual void setPolygonModeBack(E_POLYGON_MODE mode) = 0;
    virtual bool getPolygonOffsetFillEnable() const = 0;
    virtual void setPolygonOffsetFillEnable(bool enable) = 0;
    virtual bool getPolygonOffsetLineEnable() const = 0;
    virtual void setPolygonOffsetLineEnable(bool enable) = 0;
    virtual bool getPolygonOffsetPointEnable() const = 0;
    virtual void setPolygonOffsetPointEnable(bool enable) = 0;
    virtual void getPolygonOffset(float& factor, float& units) const = 0;
    virtual void setPolygonOffset(float factor, float units) = 0;
    virtual bool getSampleAlphaToCoverageEnable() const = 0;
    virtual void setSampleAlphaToCoverageEnable(bool enable) = 0;
    virtual bool getSampleCoverageEnable() const = 0;
    virtual void setSampleCoverageEnable(bool enable) = 0;
    virtual bool getSampleCoverageInvert() const = 0;
    virtual void setSampleCoverageInvert(bool invert) = 0;
    virtual float getSampleCoverageValue() const = 0;
    virtual void setSampleCoverageValue(float value) = 0;
    virtual bool getScissorEnable() const = 0;
    virtual void setScissorEnable(bool enable) = 0;
    virtual const core::rect<std::int32_t>& getScissor() const = 0;
    virtual void setScissor(const core::rect<std::int32_t>& rectangle) = 0;
    virtual bool getStencilTestEnable() const = 0;
    virtual void setStencilTestEnable(bool enable) = 0;
    virtual E_COMPARE_FUNC getStencilFunc() const = 0;
    virtual void setStencilFunc(E_COMPARE_FUNC function) = 0;
    // The pointer arguments of these three getters are not used.
    virtual std::uint8_t getStencilFuncRef(bool* separate = nullptr) const = 0;
    virtual void setStencilFuncRef(std::uint8_t reference) = 0;
    virtual std::uint8_t getStencilFuncMask(bool* separate = nullptr) const = 0;
    virtual void setStencilFuncMask(std::uint8_t mask) = 0;
    virtual E_STENCIL_OP getStencilOpFail() const = 0;
    virtual void setStencilOpFail(E_STENCIL_OP operation) = 0;
    virtual E_STENCIL_OP getStencilOpZFail() const = 0;
    virtual void setStencilOpZFail(E_STENCIL_OP operation) = 0;
    virtual E_STENCIL_OP getStencilOpZPass() const = 0;
    virtual void setStencilOpZPass(E_STENCIL_OP operation) = 0;
    virtual std::uint8_t getStencilMask(bool* separate = nullptr) const = 0;
    virtual void setStencilMask(std::uint8_t mask) = 0;
    virtual std::uint8_t getClearStencil() const = 0;
    virtual void setClearStencil(std::uint8_t value) = 0;
    virtual void getRenderState(detail::driver::SRenderState& state) const = 0;
    virtual void setRenderState(const detail::driver::SRenderState& state) = 0;

    virtual void setViewportImpl(const core::rect<std::int32_t>& viewport) = 0;
    virtual std::uint32_t getMaxUserClipPlanes() const = 0;
    virtual E_DRIVER_ALLOCATION_RESULT getProcessBuffer(E_PROCESS_BUFFER_TYPE type, std::uint32_t first,
                                                        std::uint32_t end, std::uint32_t attributeMask,
                                                        const boost::intrusive_ptr<CVertexStreams>& streams,
                                                        CDriverBinding** binding, bool allowAllocation);
    virtual void releaseProcessBuffer(E_PROCESS_BUFFER_TYPE type, const boost::intrusive_ptr<CVertexStreams>& streams,
                                      std::uint32_t first, std::uint32_t attributeMask, CDriverBinding* binding);
    virtual CDriverBinding* createBinding();
    // Draws the pending batch.
    virtual void flush();
    virtual bool drawImpl(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                          CDriverBinding** binding) = 0;
    virtual boost::intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& description) = 0;
    // Applies the current material and technique (its first pass) to the device.
    virtual void commitCurrentMaterial() = 0;
    // Applies the renderer's pass state again without sending the material's parameters.
    virtual void commitMaterialRenderer(CMaterialRenderer* renderer) = 0;
    // Told by a material's destructor while its renderer still knows the driver.
    virtual void onMaterialDestroyed(CMaterial* material);
    // Told by every shader's destructor before the shader lets go of anything.
    virtual void onShaderDestroyed(IShader* shader);
    // The table ends here: each driver puts its own operations after this one.

    // ---- Non-virtual operations --------------------------------------------------------------

    // Stores the limits and registers the global parameters of the dynamic lights, the scene
    // ambient light and the four fogs.
    void init(std::uint16_t maxLights, std::uint16_t maxDynamicLights, std::uint8_t stencilBits);
    void initImplementationDependentData();
    void clearImplementationDependentData();

    // Bit f of the feature set, for f from 0 to 24; larger numbers answer false.
    bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const;

    // The light of dynamic light `index`; null at or above the count.
    boost::intrusive_ptr<CLight> getDynamicLight(std::uint16_t index) const;
    void addDynamicLight(const boost::intrusive_ptr<CLight>& light);
    void deleteAllDynamicLights();
    void resetDefaultDynamicLight();
    std::uint16_t getDynamicLightCount() const { return DynamicLightCount; }
    const boost::intrusive_ptr<CLight>& getDefaultLight() const { return DefaultLight; }

    int getFPS() const;
    // Mode 0: the last frame's primitives; 1: the average; any other: the total.
    std::uint32_t getPrimitiveCountDrawn(std::uint32_t mode = 0) const;
    std::uint32_t getDrawCallCount() const;
    std::uint32_t getDrawCall2DCount() const;
    std::uint32_t getTextureBindingCount() const;
    // False, with an error line, when the count is above getMaximalPrimitiveCount.
    bool checkPrimitiveCount(std::uint32_t primitiveCount) const;

    // Orientation, framebuffer screen and the mapping between screen and device coordinates.
    void setOrientation(E_ORIENTATION orientation);
    E_ORIENTATION getOrientation() const { return Orientation; }
    void fixUpProjectionMatrixOrientation(core::CMatrix4<float>& matrix) const;
    void setFramebufferScreen(const core::rect<std::int32_t>& screenRectangle);
    // For int and float coordinates only.
    template <class T> void screen2DevicePos(T& x, T& y) const = delete;
    template <class T> void device2ScreenPos(T& x, T& y) const = delete;
    template <class T> void screen2Device(core::rect<T>& rectangle) const = delete;
    template <class T> void device2Screen(core::rect<T>& rectangle) const = delete;

    // Makes the material current with the technique; the attribute map pointer is kept, not
    // copied, so the caller's pointer must outlive the draws that follow (may be null). It
    // points at the map of the technique's first pass, followed by one map for each later
    // pass (as a material vertex-attribute map holds them): pass p draws with entry p.
    void setMaterial(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique = 0,
                     const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap = nullptr);
    // Makes the device take the texture at once by drawing one point with it.
    void forceCommitTexture(const boost::intrusive_ptr<ITexture>& texture);
    // Validates the description and makes the texture; null, with an error line, when invalid.
    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& description);
    // The binding, made and stored through the pointer when it was null.
    CDriverBinding* ensureBinding(CDriverBinding** binding);

    // Dynamic batching.
    void resetBatchMaterial(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique);
    bool appendBatch(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                     CDriverBinding** binding);
    bool drawPendingBatch();
    // Lets go of the batch baker, the batch material and the source-material copy.
    void releaseBatchState();

    bool captureFramebuffer(const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2d<std::int32_t>& destination, const core::rect<std::int32_t>& source,
                            std::uint8_t level = 0, E_TEXTURE_CUBE_MAP_FACE face = ETCMF_POSITIVE_X, bool flag = false);
    void clearRenderBuffers();
    // Four corner colours: (-1,-1), (-1,1), (1,-1), (1,1).
    void drawFullScreenQuad(const SColor* colours);
    // Clips a 2D rectangle with its texture coordinates and corner colours (upper-left,
    // lower-left, lower-right, upper-right; may be null); false when nothing is left.
    static bool clip(core::rect<std::int32_t>& destination, core::rect<float>& source,
                     const core::rect<std::int32_t>& clipRect, SColor* colours);

    // Accessors.
    IDevice* getDevice() const { return Device; }
    // The file system of the driver's device; null without a device.
    io::IFileSystem* getFileSystem() const;
    IShaderManager* getShaderManager() const { return ShaderManager; }
    CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() const { return GlobalParameterManager; }
    CMaterialRendererManager* getMaterialRendererManager() const { return MaterialRendererManager; }
    // The active technique map: the technique tables of its groups, one per group id, each null
    // where the map gives the group none. Null while no map is active. The material renderer
    // manager, which owns the tables, sets it.
    const std::uint8_t* const* getActiveTechniqueMapRow() const { return ActiveTechniqueMapRow; }
    void setActiveTechniqueMapRow(const std::uint8_t* const* row) { ActiveTechniqueMapRow = row; }
    std::uint32_t getOptions() const { return Options; }
    std::uint32_t getMaxDynamicLightCount() const { return MaxDynamicLights; }
    // The id of the global parameter "FogColor<index>" (density and start-end follow it);
    // 0xFFFF while none is registered.
    std::uint16_t getFogGlobalParameterId(std::uint8_t fogIndex) const
    {
        return fogIndex < 4 ? FogParameterIds[fogIndex] : std::uint16_t(0xFFFF);
    }
    std::uint16_t getSceneAmbientGlobalParameterId() const { return SceneAmbientParameterId; }
    CTextureManager* getTextureManager() const { return TextureManager; }
    const core::stringc& getName() const { return Name; }
    const core::stringc& getVendorInfo() const { return VendorInfo; }
    std::uint16_t getMaxLightCount() const { return MaxLights; }
    std::uint8_t getStencilBits() const { return StencilBits; }
    std::uint32_t getTextureUnitCount() const { return TextureUnitCount; }
    const core::dimension2d<std::int32_t>& getMaxTextureSize() const { return MaxTextureSize; }
    std::uint32_t getDriverFlags() const { return DriverFlags; }
    std::uint32_t getDrawMode() const { return DrawMode; }
    std::uint32_t getMaxBatchVertexCount() const { return MaxBatchVertexCount; }
    CFPSCounter& getFPSCounter() { return FPSCounter; }
    // The render target being drawn into; null while the stack is empty.
    IRenderTarget* getCurrentRenderTarget() const
    {
        return RenderTargets.empty() ? nullptr : RenderTargets.back().get();
    }
    // Entry 0 of the render-target stack; null while the stack is empty.
    IFramebuffer* getScreenFramebuffer() const { return getFramebuffer(); }
    // The viewport of the render target on top of the stack; empty while the stack is. It
    // stays right while IRenderTarget::getViewportStamp stays.
    core::rect<std::int32_t> getCurrentViewport() const;
    std::uint32_t getRenderTargetCount() const { return static_cast<std::uint32_t>(RenderTargets.size()); }
    CMaterial* getCurrentMaterial() const { return CurrentMaterial; }
    std::uint8_t getCurrentTechnique() const { return CurrentTechnique; }
    CMaterial* getCommittedMaterial() const { return CommittedMaterial; }
    std::uint8_t getCommittedTechnique() const { return CommittedTechnique; }
    const boost::intrusive_ptr<CVertexAttributeMap>* getCurrentVertexAttributeMap() const { return CurrentAttributeMap; }
    const boost::intrusive_ptr<CMaterial>& getBatchMaterial() const { return BatchMaterial; }
    const boost::intrusive_ptr<IBatchBaker>& getBatchBaker() const { return BatchBaker; }
    CMaterial* getSourceMaterialCopy() const { return SourceMaterialCopy; }
    const CMaterial* getSourceMaterial() const { return SourceMaterial; }
    std::uint8_t getSourceTechnique() const { return SourceTechnique; }
    scene::CAppendMeshBuffer* getAppendBuffer() const { return AppendBuffer; }
    std::uint32_t getAppendBufferIndex() const { return AppendBufferIndex; }
    std::uint32_t getProcessBufferPoolSize() const { return static_cast<std::uint32_t>(ProcessBuffers.size()); }
    std::vector<IRenderBuffer*, core::SAllocator<IRenderBuffer*>>& getRenderBuffers() { return RenderBuffers; }

    // The prefix to which a dynamic light's number is appended to name its global parameter.
    static constexpr const char* DynamicLightParameterNamePrefix = "DynamicLight";
    // Filled anew for each batched draw that has no current vertex-attribute map.
    static std::uint8_t DefaultAttribMap[24];

protected:
    // The concrete driver sets its features at start-up.
    void setFeature(E_VIDEO_DRIVER_FEATURE feature, bool on);
    // Applies the commit rule: the material is sent to the device only when it, its
    // parameters or the technique changed.
    void makeCurrent(CMaterial* material, std::uint8_t technique);
    // setMaterial while batching is on: keeps, extends or restarts the pending batch.
    void setBatchingMaterial(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique,
                             const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap);
    // Draws one draw at once with the source material, outside the pending batch.
    bool drawUnbatched(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                       CDriverBinding** binding);
    // Places the framebuffer at the rectangle of the screen; returns its old size.
    core::dimension2d<std::int32_t> setFramebufferScreenInternal(const core::rect<std::int32_t>& screenRectangle);
    IFramebuffer* getFramebuffer() const;

    template <class T> using array = std::vector<T, core::SAllocator<T>>;

    core::stringc Name;
    core::stringc VendorInfo;
    std::uint16_t FirstDynamicLightId = 0xFFFF;
    std::uint16_t DynamicLightCount = 0;
    std::uint16_t MaxDynamicLights = 0;
    std::uint16_t MaxLights = 0;
    boost::intrusive_ptr<CLight> DefaultLight;
    core::dimension2d<std::int32_t> MaxTextureSize;
    std::uint32_t TextureUnitCount = 8;
    CFPSCounter FPSCounter;
    // Frame statistics, counted by the concrete drivers and cleared by beginScene.
    std::uint32_t PrimitivesDrawn = 0;
    std::uint32_t DrawCalls = 0;
    std::uint32_t DrawCalls2D = 0;
    std::uint32_t TextureBindings = 0;
    std::uint32_t Options = EVDO_TEXTURE_UPLOAD;
    // Belong to the concrete driver.
    std::uint32_t DriverWords[4] = {0, 0, 0, 0};
    std::uint16_t Features[2] = {0, 0};
    // 0 at start, 1 2D, 2 3D.
    std::uint32_t DrawMode = 0;
    // The vertex-stream sets of the immediate primitives: lines (colour and position in one
    // 16-byte record), separate colours, and the textured 2D set.
    boost::intrusive_ptr<CVertexStreams> LineStreams;
    boost::intrusive_ptr<CVertexStreams> SeparateColorStreams;
    boost::intrusive_ptr<CVertexStreams> Streams2D;
    boost::intrusive_ptr<IBuffer> ScratchVertexBuffers[2];
    boost::intrusive_ptr<IBuffer> ScratchIndexBuffer;
    array<boost::intrusive_ptr<IBuffer>> ProcessBuffers;
    array<boost::intrusive_ptr<IRenderTarget>> RenderTargets;
    IDevice* Device;
    IShaderManager* ShaderManager;
    CMaterialRendererManager* MaterialRendererManager = nullptr;
    const std::uint8_t* const* ActiveTechniqueMapRow = nullptr;
    CTextureManager* TextureManager = nullptr;
    CGlobalMaterialParameterManager* GlobalParameterManager = nullptr;
    // Material state of the draw path; raw pointers, cleared through onMaterialDestroyed and
    // onShaderDestroyed.
    const boost::intrusive_ptr<CVertexAttributeMap>* CurrentAttributeMap = nullptr;
    CMaterial* CurrentMaterial = nullptr;
    CMaterial* CommittedMaterial = nullptr;
    IShader* CurrentShader = nullptr;
    std::uint8_t CurrentTechnique = 0xFF;
    std::uint8_t CommittedTechnique = 0xFF;
    std::uint16_t FogParameterIds[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::uint32_t MaxBatchVertexCount = 64;
    // The pending batch.
    array<boost::intrusive_ptr<scene::CAppendMeshBuffer>> AppendBuffers;
    std::uint32_t AppendBufferIndex = 0;
    scene::CAppendMeshBuffer* AppendBuffer = nullptr;
    boost::intrusive_ptr<CMaterial> BatchMaterial;
    boost::intrusive_ptr<IBatchBaker> BatchBaker;
    // A copy in the process heap of the material the batch was started with.
    CMaterial* SourceMaterialCopy = nullptr;
    CMaterial* SourceMaterial = nullptr;
    std::uint8_t SourceTechnique = 0xFF;
    std::uint8_t StencilBits = 0;
    std::uint16_t SceneAmbientParameterId = 0xFFFF;
    std::uint32_t DriverFlags = 0;
    E_ORIENTATION Orientation = EOO_0;
    // The point source: one vertex at the origin that feeds Position and TexCoord0.
    boost::intrusive_ptr<CVertexStreams> PointStreams;
    boost::intrusive_ptr<CVertexAttributeMap> PointAttributeMaps[4];
    array<IRenderBuffer*> RenderBuffers;
};

template <> void IVideoDriver::screen2DevicePos<std::int32_t>(std::int32_t& x, std::int32_t& y) const;
template <> void IVideoDriver::screen2DevicePos<float>(float& x, float& y) const;
template <> void IVideoDriver::device2ScreenPos<std::int32_t>(std::int32_t& x, std::int32_t& y) const;
template <> void IVideoDriver::device2ScreenPos<float>(float& x, float& y) const;
template <> void IVideoDriver::screen2Device<std::int32_t>(core::rect<std::int32_t>& rectangle) const;
template <> void IVideoDriver::screen2Device<float>(core::rect<float>& rectangle) const;
template <> void IVideoDriver::device2Screen<std::int32_t>(core::rect<std::int32_t>& rectangle) const;
template <> void IVideoDriver::device2Screen<float>(core::rect<float>& rectangle) const;

// Changes one option for a scope and sets it back to what it was on destruction.
class SScopedDriverOption
{
public:
    SScopedDriverOption(IVideoDriver* driver, std::uint32_t option, bool enable)
        : Driver(driver), Option(option), WasOn((driver->getOptions() & option) == option)
    {
        Driver->setOption(Option, enable);
    }
    ~SScopedDriverOption() { Driver->setOption(Option, WasOn); }
    SScopedDriverOption(const SScopedDriverOption&) = delete;
    SScopedDriverOption& operator=(const SScopedDriverOption&) = delete;

private:
    IVideoDriver* Driver;
    std::uint32_t Option;
    bool WasOn;
};

// The per-mesh record of a process buffer kept between frames. Not reference counted: its
// owner deletes it.
class CDriverBinding
{
public:
    explicit CDriverBinding(IVideoDriver* driver) : Driver(driver) {}
    virtual ~CDriverBinding();
    virtual void onDelete() {}
    CDriverBinding(const CDriverBinding&) = delete;
    CDriverBinding& operator=(const CDriverBinding&) = delete;

    // Points the streams at the binding's buffer for the range and attributes, making or
    // reusing it when allowed.
    E_DRIVER_ALLOCATION_RESULT getProcessBuffer(IVideoDriver* driver, std::uint32_t first, std::uint32_t end,
                                                std::uint32_t attributeMask,
                                                const boost::intrusive_ptr<CVertexStreams>& streams,
                                                bool allowAllocation);
    boost::intrusive_ptr<IBuffer> getNewAllocator(IVideoDriver* driver);

    boost::intrusive_ptr<IBuffer> ProcessBuffer;
    std::uint32_t FirstVertex = 0;
    std::uint32_t EndVertex = 0;
    std::uint32_t AttributeMask = 0;
    std::uint16_t VertexStride = 0;
    // A driver allocation slot and its index; always empty in this program.
    void* Allocation = nullptr;
    std::int32_t AllocationIndex = 0;
    IVideoDriver* Driver;
    // The batch mesh holding a dynamic copy of the buffer's geometry, and that copy's segment.
    void* BatchMesh = nullptr;
    std::uint32_t BatchSegmentId = 0xFFFFFFFFu;
};

namespace detail {
// Lays the masked streams out interleaved: each takes the running offset; returns the vertex size.
std::uint16_t getStrides(std::uint32_t mask, CVertexStreams& streams);
// Points the masked streams at the buffer with the stride, adding offsetDelta to their offsets.
void assignBuffer(const boost::intrusive_ptr<IBuffer>& buffer, std::uint16_t stride, std::int32_t offsetDelta,
                  std::uint32_t mask, CVertexStreams& streams);
// Detaches the masked streams from their buffer: each loses its stride and has first times its
// old stride taken off its offset; returns the buffer of the first of them.
boost::intrusive_ptr<IBuffer> clearBuffer(std::uint32_t first, std::uint32_t mask, CVertexStreams& streams);
} // namespace detail

} // namespace video
} // namespace korin
