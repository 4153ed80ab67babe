#pragma once
// Every GL call of the GL drivers: the render-state setters, buffers, textures, render targets,
// clears, viewport and scissor, and drawing. `TDerived` is the class that derives from this
// one (the programmable pipeline); `TFunctions` names how GL is reached. The entry points are
// called directly, so the function set carries no state.
//
// There is one instantiation. Its members are defined in the driver's source files as templates
// and explicitly instantiated, each in the file that defines it.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/SRenderPass.h"
#include "engine/video/opengles2/CCommonGLDriverBase.h"

namespace korin {
namespace video {

class CImage;
class CMaterialRenderer;
class CPrimitiveStream;
class CVertexStreams;

namespace detail {
// GL reached through its linked entry points; no state.
struct CProgrammableGLFunctionPointerSet
{
};
} // namespace detail

template <class TDerived, class TFunctions> class CCommonGLDriver : public CCommonGLDriverBase
{
public:
    // ---- The driver's objects ----------------------------------------------------------------

    class CTexture : public CTextureBase
    {
    public:
        CTexture(const char* name, CCommonGLDriver* driver, const STextureDesc& description)
            : CTextureBase(name, driver, description)
        {
        }
        ~CTexture() override;

        // Uploads the dirty levels; `create` makes the GL storage rather than replacing it.
        bool updateData(bool create);
        // Sampling parameters, then data; false when no data was pending.
        bool update(bool create);
        // Sends the dirty sampling state as GL texture parameters.
        void updateParameters();
        // Deletes the GL texture and detaches the texture from the driver that is going.
        void releaseForDriverEnd();

    protected:
        bool bindImpl(bool releaseClientData) override;
        void unbindImpl() override;
        void unloadImpl() override;
        bool loadImpl() override;
        void generateMipmapsImpl() override;

        CCommonGLDriver* getGLDriver() const { return static_cast<CCommonGLDriver*>(getDriver()); }

    private:
        // Reload: the CPU copy from the image's pixels, uploaded at once. `mayShare` lets the
        // texture use the image's memory directly (only for an image that outlives it).
        bool reloadFromImage(const boost::intrusive_ptr<CImage>& image, bool mayShare);
    };

    class CBuffer : public CBufferBase
    {
    public:
        CBuffer(CCommonGLDriver* driver, E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size, void* data,
                bool ownsData)
            : CBufferBase(driver, type, usage, size, data, ownsData)
        {
        }
        ~CBuffer() override;

        // Refreshes the GL storage from the CPU copy.
        void update();
        // Deletes the GL buffer and detaches the buffer from the driver that is going.
        void releaseForDriverEnd();

    protected:
        void bindImpl(bool releaseClientData) override;
        void unbindImpl() override;
        void* mapImpl(unsigned int access) const override;
        void unmapImpl() const override;
        boost::intrusive_ptr<IBuffer> cloneImpl() const override;

        CCommonGLDriver* getGLDriver() const { return static_cast<CCommonGLDriver*>(Driver); }
    };

    class CRenderTarget : public CRenderTargetBase
    {
    public:
        explicit CRenderTarget(CCommonGLDriver* driver) : CRenderTargetBase(driver) {}
        ~CRenderTarget() override;

        // Builds the GL framebuffer object when the attachments changed, binds it and turns the
        // image upside down.
        bool bind() override;
        bool unbind() override;
        // Deletes the GL framebuffer and detaches the target from the driver that is going.
        void releaseForDriverEnd();
    };

    class CRenderBuffer : public CRenderBufferBase
    {
    public:
        CRenderBuffer(E_PIXEL_FORMAT format, const core::dimension2d<std::int32_t>& size, CCommonGLDriver* driver)
            : CRenderBufferBase(format, size, driver)
        {
        }
        ~CRenderBuffer() override;

        void unbind() override;
        // Makes the GL renderbuffer and its storage when there is none; its name (0 on failure).
        std::uint32_t createStorage();
        // Deletes the GL renderbuffer and detaches the buffer from the driver that is going.
        void releaseForDriverEnd();
    };

    class CFramebuffer : public CFramebufferBase
    {
    public:
        CFramebuffer(CCommonGLDriver* driver, const core::dimension2d<std::int32_t>& size)
            : CFramebufferBase(driver, size)
        {
        }

        bool bind() override;
    };

    CCommonGLDriver(IDevice* device, IShaderManager* shaderManager);
    ~CCommonGLDriver() override;

    // ---- Interface operations ---------------------------------------------------------------

    bool initDriver() override;
    bool beginScene() override;
    bool endScene() override;
    bool beginScene2D() override;
    bool endScene2D() override;
    bool draw2DRectangle(const core::rect<std::int32_t>& destination, const core::rect<float>& source,
                         const SColor* colours, const core::rect<std::int32_t>* clip) override;
    std::uint32_t getMaximalPrimitiveCount() const override { return 0xFFFFFFFFu; }
    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size,
                                               void* data, bool ownsData) override;
    boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2d<std::int32_t>& size,
                                                           E_PIXEL_FORMAT pixelFormat) override;
    boost::intrusive_ptr<IRenderTarget> createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                           std::uint32_t level) override;
    boost::intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() override;
    boost::intrusive_ptr<CImage> createScreenShot() override;
    bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>& texture,
                                const core::position2d<std::int32_t>& position,
                                const core::rect<std::int32_t>& rectangle, std::uint8_t level,
                                E_TEXTURE_CUBE_MAP_FACE face, bool flag) override;
    // Hands over to the derived class's swapBuffersImpl.
    bool swapBuffers(std::uint32_t flags) override;
    // Bit 0 colour, bit 1 depth, bit 2 stencil.
    void clearBuffers(std::uint32_t flags) override;

    void setBlendEnable(bool enable) override;
    void setBlendColor(SColor colour) override;
    void setBlendEquation(E_BLEND_EQUATION equation) override;
    void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) override;
    void setColorMask(bool red, bool green, bool blue, bool alpha) override;
    void setClearColor(SColor colour) override;
    void setCullFaceEnable(bool enable) override;
    void setCullFace(E_FACE_SIDE side) override;
    void setFrontFace(E_FACE_WINDING winding) override;
    void setDepthTestEnable(bool enable) override;
    void setDepthFunc(E_COMPARE_FUNC function) override;
    void setDepthMask(bool enable) override;
    void setClearDepth(float depth) override;
    void setDepthRange(float zNear, float zFar) override;
    void setDitherEnable(bool enable) override;
    void setLineWidth(float width) override;
    void setPointSize(float size) override;
    void setPolygonModeFront(E_POLYGON_MODE mode) override;
    void setPolygonModeBack(E_POLYGON_MODE mode) override;
    void setPolygonOffsetFillEnable(bool enable) override;
    // Line and point offsets do not exist in OpenGL ES 2: these do nothing.
    void setPolygonOffsetLineEnable(bool) override {}
    void setPolygonOffsetPointEnable(bool) override {}
    void setPolygonOffset(float factor, float units) override;
    void setSampleAlphaToCoverageEnable(bool enable) override;
    void setSampleCoverageEnable(bool enable) override;
    void setSampleCoverageInvert(bool invert) override;
    void setSampleCoverageValue(float value) override;
    void setScissorEnable(bool enable) override;
    void setScissor(const core::rect<std::int32_t>& rectangle) override;
    void setStencilTestEnable(bool enable) override;
    void setStencilFunc(E_COMPARE_FUNC function) override;
    void setStencilFuncRef(std::uint8_t reference) override;
    void setStencilFuncMask(std::uint8_t mask) override;
    void setStencilOpFail(E_STENCIL_OP operation) override;
    void setStencilOpZFail(E_STENCIL_OP operation) override;
    void setStencilOpZPass(E_STENCIL_OP operation) override;
    void setStencilMask(std::uint8_t mask) override;
    void setClearStencil(std::uint8_t value) override;
    void setRenderState(const detail::driver::SRenderState& state) override;

    void setViewportImpl(const core::rect<std::int32_t>& viewport) override;
    bool drawImpl(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                  CDriverBinding** binding) override;
    boost::intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& description) override;
    void commitCurrentMaterial() override;
    void commitMaterialRenderer(CMaterialRenderer* renderer) override;

    // Deletes the GL objects of every texture, buffer, render buffer and off-screen target still
    // alive and detaches them, so that none reaches the driver while it is destroyed or after.
    // The most derived destructor calls this while every level of the driver still exists.
    void releaseDriverObjects();

    // Sends the cached state again and rebuilds every GLSL program in a re-created GL context.
    virtual bool reinitDriver();
    // Gives every GLSL program of the shader manager a new GL program built from its kept
    // sources.
    void rebuildPrograms();

    // ---- Driver operations ------------------------------------------------------------------

    // Reads the GL version, limits and extensions, records features, pushes the screen
    // framebuffer and sends the whole cache; false when the device cannot run the driver.
    bool genericDriverInit(const core::dimension2d<std::int32_t>& screenSize, bool flag);
    // Sends every cached state to GL, whatever GL holds.
    void restoreRenderState();
    // Applies a pass's render state through the cache.
    void apply(const detail::renderpass::SRenderState& pass);
    // Makes the texture the one bound to the unit for the type; false for a unit beyond the
    // texture-unit count.
    bool setTexture(std::uint32_t unit, ITexture* texture, E_TEXTURE_TYPE type);
    // Binds the GL buffer name to the type's target unless the cache says it is bound.
    void bindBuffer(E_BUFFER_TYPE type, std::uint32_t name);

    TDerived* derived() { return static_cast<TDerived*>(this); }
    const TDerived* derived() const { return static_cast<const TDerived*>(this); }

    // GL tables of textures and buffers.
    static const std::uint32_t TextureTypeMap[ETT_COUNT];
    static const std::uint32_t TextureFilterMap[ETFT_COUNT];
    static const std::uint32_t TextureWrapModeMap[ETC_COUNT];
    static const std::uint32_t BufferTypeMap[5];
    static const std::uint32_t BufferUsageMap[5];
    static const std::uint32_t BufferAccessMap[6];
};

} // namespace video
} // namespace korin
