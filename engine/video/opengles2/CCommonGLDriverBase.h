#pragma once
// What every GL driver shares and what needs no GL call: the render-state cache and its
// getters, the transforms, the pixel-format table, the extension set, screen-area arithmetic,
// the 2D projection and quad drawing, and the device-free halves of the GL texture, buffer,
// render-target, framebuffer and render-buffer classes. The GL calls live one level down, in
// CCommonGLDriver.

#include <bitset>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/matrix4.h"
#include "engine/core/rect.h"
#include "engine/video/EBufferTypes.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/ERenderStates.h"
#include "engine/video/ETextureTypes.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/IRenderBuffer.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SColor.h"
#include "engine/video/opengles2/EGLExtensions.h"

namespace korin {

class IDevice;

namespace video {

class IShaderManager;

class CCommonGLDriverBase : public IVideoDriver
{
public:
    // The driver's live objects of one kind, linked through their own PreviousLive/NextLive, so
    // that the driver can release their GL objects and detach them before it goes.
    template <class T> struct SLiveList
    {
        T* First = nullptr;

        void link(T* object)
        {
            object->PreviousLive = nullptr;
            object->NextLive = First;
            if (First)
                First->PreviousLive = object;
            First = object;
        }

        void unlink(T* object)
        {
            if (object->PreviousLive)
                object->PreviousLive->NextLive = object->NextLive;
            else if (First == object)
                First = object->NextLive;
            if (object->NextLive)
                object->NextLive->PreviousLive = object->PreviousLive;
            object->PreviousLive = nullptr;
            object->NextLive = nullptr;
        }
    };

    // ---- Device-free halves of the driver's objects ------------------------------------------

    // A texture with a GL texture object (name 0 while it has none).
    class CTextureBase : public ITexture
    {
    public:
        CTextureBase(const char* name, CCommonGLDriverBase* driver, const STextureDesc& description)
            : ITexture(name, driver, description), Owner(driver)
        {
            if (Owner)
                Owner->LiveTextures.link(this);
        }
        ~CTextureBase() override
        {
            if (Owner)
                Owner->LiveTextures.unlink(this);
        }

        std::uint32_t getGLName() const { return GLName; }

        // The driver is going: the texture no longer names it and makes no GL call from now
        // on. The caller has released the GL texture.
        void detachFromDriver()
        {
            if (Owner)
                Owner->LiveTextures.unlink(this);
            Owner = nullptr;
            Driver = nullptr;
        }

        CTextureBase* PreviousLive = nullptr;
        CTextureBase* NextLive = nullptr;

    protected:
        // The GL texture is never mapped: maps go to the CPU copy, made when there is none.
        void* mapImpl(std::uint8_t access, E_TEXTURE_CUBE_MAP_FACE face, std::uint8_t level) override;
        void unmapImpl() const override {}
        void* getMappedPtr() const override { return nullptr; }

        std::uint32_t GLName = 0;
        // The creating driver while it lives; null once it detached the texture.
        CCommonGLDriverBase* Owner;
    };

    // A buffer with a GL buffer object (name 0 while it has no GPU storage).
    class CBufferBase : public IBuffer
    {
    public:
        CBufferBase(CCommonGLDriverBase* driver, E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size,
                    void* data, bool ownsData)
            : IBuffer(type, usage, size, data, ownsData ? 1 : 0), Driver(driver)
        {
            if (Driver)
                Driver->LiveBuffers.link(this);
        }
        ~CBufferBase() override
        {
            if (Driver)
                Driver->LiveBuffers.unlink(this);
        }

        std::uint32_t getGLName() const { return GLName; }
        CCommonGLDriverBase* getGLDriver() const { return Driver; }

        // The driver is going: the buffer keeps its CPU copy and makes no GL call from now on.
        // The caller has released the GL buffer.
        void detachFromDriver()
        {
            if (Driver)
                Driver->LiveBuffers.unlink(this);
            Driver = nullptr;
        }

        CBufferBase* PreviousLive = nullptr;
        CBufferBase* NextLive = nullptr;

    protected:
        void* getMappedPtr() const override { return MappedPointer; }

        CCommonGLDriverBase* Driver;
        std::uint32_t GLName = 0;
        // What the open GL mapping returned; null while none is open.
        mutable void* MappedPointer = nullptr;
    };

    // An off-screen target gathered from attachments; the GL framebuffer object is built on
    // the first bind after the attachments change.
    class CRenderTargetBase : public IMultipleRenderTarget
    {
    public:
        // One attachment: a texture level (kind 0) or a render buffer (kind 1); kind 255 is an
        // empty slot.
        struct SAttachment
        {
            SAttachment() = default;
            ~SAttachment() { reset(); }
            SAttachment(const SAttachment&) = delete;
            SAttachment& operator=(const SAttachment&) = delete;

            void reset()
            {
                Object.reset();
                Kind = 255;
                Face = 0;
                Level = 0;
            }

            std::uint8_t Kind = 255;
            std::uint8_t Unused = 0;
            std::uint8_t Face = 0;
            std::uint8_t Level = 0;
            // The ITexture or IRenderBuffer, counted.
            boost::intrusive_ptr<IReferenceCounted> Object;
        };

        // The size is not known until the first attachment: (-1, -1).
        explicit CRenderTargetBase(CCommonGLDriverBase* driver)
            : IMultipleRenderTarget(driver, core::dimension2d<std::int32_t>(-1, -1))
        {
            if (driver)
                driver->LiveRenderTargets.link(this);
        }
        ~CRenderTargetBase() override
        {
            if (Driver)
                static_cast<CCommonGLDriverBase*>(Driver)->LiveRenderTargets.unlink(this);
        }

        // The driver is going: the target no longer names it and makes no GL call from now on.
        // The caller has released the GL framebuffer.
        void detachFromDriver()
        {
            if (Driver)
                static_cast<CCommonGLDriverBase*>(Driver)->LiveRenderTargets.unlink(this);
            Driver = nullptr;
            GLName = 0;
        }

        // The GL context was made anew: the framebuffer name belonged to the lost one. The
        // framebuffer is built again on the next bind.
        void forgetGLName()
        {
            GLName = 0;
            Dirty = true;
        }

        E_PIXEL_FORMAT getColorFormat() const override;
        bool addTarget(E_ATTACHMENT_TYPE type, const boost::intrusive_ptr<IRenderBuffer>& buffer) override;
        bool addTarget(E_ATTACHMENT_TYPE type, const boost::intrusive_ptr<ITexture>& texture,
                       E_TEXTURE_CUBE_MAP_FACE face, std::uint32_t level) override;
        bool setTarget(E_ATTACHMENT_TYPE type, const boost::intrusive_ptr<IRenderBuffer>& buffer,
                       std::uint32_t index) override;
        bool setTarget(E_ATTACHMENT_TYPE type, const boost::intrusive_ptr<ITexture>& texture,
                       E_TEXTURE_CUBE_MAP_FACE face, std::uint32_t level, std::uint32_t index) override;
        std::uint32_t getTargetCount(E_ATTACHMENT_TYPE type) const override;
        bool removeTarget(E_ATTACHMENT_TYPE type, std::uint32_t index) override;

        std::uint32_t getGLName() const { return GLName; }

        CRenderTargetBase* PreviousLive = nullptr;
        CRenderTargetBase* NextLive = nullptr;

    protected:
        // The step shared by the four attachment forms: `add` appends (colour) or fills an empty
        // slot, otherwise slot `index` is replaced. False, with the target unchanged, when the
        // object does not fit the target.
        bool attach(E_ATTACHMENT_TYPE type, const boost::intrusive_ptr<IReferenceCounted>& object, std::uint8_t kind,
                    E_PIXEL_FORMAT format, const core::dimension2d<std::int32_t>& size, std::uint8_t face,
                    std::uint8_t level, bool add, std::uint32_t index);

        std::uint32_t GLName = 0;
        SAttachment ColorAttachments[4];
        SAttachment DepthAttachment;
        SAttachment StencilAttachment;
        std::uint8_t ColorFormat = EPF_UNKNOWN;
        std::uint8_t ColorAttachmentCount = 0;
        bool Dirty = true;
    };

    // The window's own framebuffer: binding it binds the GL framebuffer that was current at
    // start-up.
    class CFramebufferBase : public IVideoDriver::IFramebuffer
    {
    public:
        CFramebufferBase(CCommonGLDriverBase* driver, const core::dimension2d<std::int32_t>& size)
            : IFramebuffer(driver, size)
        {
        }

        bool unbind() override { return true; }

        std::uint32_t getGLName() const { return GLName; }
        void setGLName(std::uint32_t name) { GLName = name; }

    protected:
        std::uint32_t GLName = 0;
    };

    // Device storage for a render target that is never sampled.
    class CRenderBufferBase : public IRenderBuffer
    {
    public:
        CRenderBufferBase(E_PIXEL_FORMAT format, const core::dimension2d<std::int32_t>& size,
                          CCommonGLDriverBase* driver)
            : IRenderBuffer(format, size), Driver(driver)
        {
        }

        std::uint32_t getGLName() const { return GLName; }

        // The driver is going: the buffer no longer names it and makes no GL call from now on.
        // The caller has released the GL renderbuffer and takes it off the driver's list.
        void detachFromDriver()
        {
            Driver = nullptr;
            GLName = 0;
        }

    protected:
        // The creating driver while it lives; null once it detached the buffer.
        CCommonGLDriverBase* Driver;
        // 0 until the first use; the framebuffer build creates it.
        std::uint32_t GLName = 0;
    };

    // ---- Driver data ------------------------------------------------------------------------

    // How one pixel format is made on this device.
    struct SPixelFormatEntry
    {
        // The format a texture of this format is created in (39: none).
        std::uint16_t TextureFormat = EPF_UNKNOWN;
        // The format used when this one is asked for as a render target or buffer (39: none).
        std::uint16_t RenderBufferFormat = EPF_UNKNOWN;
        // glTexImage's internal format, format and type (compressed: the format, then 0, 0).
        std::uint32_t InternalFormat = 0;
        std::uint32_t Format = 0;
        std::uint32_t Type = 0;
        // glRenderbufferStorage's format (0: none).
        std::uint32_t RenderBufferStorage = 0;
    };

    // The cached GL state. The getters answer from here; a setter reaches GL only when its
    // value differs.
    struct SStateCache
    {
        bool BlendEnable = false;
        bool CullFaceEnable = false;
        bool DepthTestEnable = true;
        bool DepthMask = true;
        bool DitherEnable = false;
        bool PolygonOffsetFillEnable = false;
        bool PolygonOffsetLineEnable = false;
        bool PolygonOffsetPointEnable = false;
        bool SampleAlphaToCoverageEnable = false;
        bool SampleCoverageEnable = false;
        bool SampleCoverageInvert = false;
        bool ScissorEnable = false;
        bool StencilTestEnable = false;
        E_FACE_SIDE CullFace = EFS_BACK;
        E_FACE_WINDING FrontFace = EFW_CCW;
        E_COMPARE_FUNC DepthFunc = ECF_LEQUAL;
        E_POLYGON_MODE PolygonModeFront = EPM_FILL;
        E_POLYGON_MODE PolygonModeBack = EPM_FILL;
        bool ColorMask[4] = {true, true, true, true};
        // Function, reference, function mask.
        std::uint8_t StencilFunc = ECF_ALWAYS;
        std::uint8_t StencilFuncRef = 0;
        std::uint8_t StencilFuncMask = 0xFF;
        // Fail, depth-fail, depth-pass.
        std::uint8_t StencilOpFail = ESO_KEEP;
        std::uint8_t StencilOpZFail = ESO_KEEP;
        std::uint8_t StencilOpZPass = ESO_KEEP;
        std::uint8_t StencilMask = 0xFF;
        std::uint8_t ClearStencil = 0;
        E_BLEND_EQUATION BlendEquation = EBE_ADD;
        std::uint8_t BlendSource = EBF_ONE;
        std::uint8_t BlendDestination = EBF_ZERO;
        SColor BlendColor = SColor(0);
        SColor ClearColor = SColor(255, 0, 0, 0);
        float ClearDepth = 1.f;
        float DepthNear = 0.f;
        float DepthFar = 1.f;
        float LineWidth = 1.f;
        float PointSize = 1.f;
        float PolygonOffsetFactor = 0.f;
        float PolygonOffsetUnits = 1.f;
        float SampleCoverageValue = 1.f;
        core::rect<std::int32_t> Scissor = core::rect<std::int32_t>(0, 0, 0, 0);
        std::uint32_t ScissorKey = 0;
        core::rect<std::int32_t> Viewport = core::rect<std::int32_t>(0, 0, 0, 0);
        std::uint32_t ViewportKey = 0;
    };

    // One vertex of the 2D quad: texture coordinates, colour, position (24 bytes).
    struct SQuadVertex
    {
        float U = 0.f;
        float V = 0.f;
        SColor Color = SColor(0);
        float X = 0.f;
        float Y = 0.f;
        float Z = 0.f;
    };

    CCommonGLDriverBase(IDevice* device, IShaderManager* shaderManager);
    ~CCommonGLDriverBase() override;

    // ---- Interface operations answered without GL --------------------------------------------

    E_PIXEL_FORMAT getColorFormat() const override { return ColorFormat; }
    const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const override;

    bool getBlendEnable() const override { return State.BlendEnable; }
    SColor getBlendColor() const override { return State.BlendColor; }
    E_BLEND_EQUATION getBlendEquation() const override { return State.BlendEquation; }
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override
    {
        source = static_cast<E_BLEND_FACTOR>(State.BlendSource);
        destination = static_cast<E_BLEND_FACTOR>(State.BlendDestination);
    }
    void getColorMask(bool& red, bool& green, bool& blue, bool& alpha) const override
    {
        red = State.ColorMask[0];
        green = State.ColorMask[1];
        blue = State.ColorMask[2];
        alpha = State.ColorMask[3];
    }
    SColor getClearColor() const override { return State.ClearColor; }
    bool getCullFaceEnable() const override { return State.CullFaceEnable; }
    E_FACE_SIDE getCullFace() const override { return State.CullFace; }
    E_FACE_WINDING getFrontFace() const override { return State.FrontFace; }
    bool getDepthTestEnable() const override { return State.DepthTestEnable; }
    E_COMPARE_FUNC getDepthFunc() const override { return State.DepthFunc; }
    bool getDepthMask() const override { return State.DepthMask; }
    float getClearDepth() const override { return State.ClearDepth; }
    void getDepthRange(float& zNear, float& zFar) const override
    {
        zNear = State.DepthNear;
        zFar = State.DepthFar;
    }
    bool getDitherEnable() const override { return State.DitherEnable; }
    float getLineWidth() const override { return State.LineWidth; }
    float getPointSize() const override { return State.PointSize; }
    E_POLYGON_MODE getPolygonModeFront() const override { return State.PolygonModeFront; }
    E_POLYGON_MODE getPolygonModeBack() const override { return State.PolygonModeBack; }
    bool getPolygonOffsetFillEnable() const override { return State.PolygonOffsetFillEnable; }
    bool getPolygonOffsetLineEnable() const override { return State.PolygonOffsetLineEnable; }
    bool getPolygonOffsetPointEnable() const override { return State.PolygonOffsetPointEnable; }
    void getPolygonOffset(float& factor, float& units) const override
    {
        factor = State.PolygonOffsetFactor;
        units = State.PolygonOffsetUnits;
    }
    bool getSampleAlphaToCoverageEnable() const override { return State.SampleAlphaToCoverageEnable; }
    bool getSampleCoverageEnable() const override { return State.SampleCoverageEnable; }
    bool getSampleCoverageInvert() const override { return State.SampleCoverageInvert; }
    float getSampleCoverageValue() const override { return State.SampleCoverageValue; }
    bool getScissorEnable() const override { return State.ScissorEnable; }
    const core::rect<std::int32_t>& getScissor() const override { return State.Scissor; }
    bool getStencilTestEnable() const override { return State.StencilTestEnable; }
    E_COMPARE_FUNC getStencilFunc() const override { return static_cast<E_COMPARE_FUNC>(State.StencilFunc); }
    std::uint8_t getStencilFuncRef(bool* = nullptr) const override { return State.StencilFuncRef; }
    std::uint8_t getStencilFuncMask(bool* = nullptr) const override { return State.StencilFuncMask; }
    E_STENCIL_OP getStencilOpFail() const override { return static_cast<E_STENCIL_OP>(State.StencilOpFail); }
    E_STENCIL_OP getStencilOpZFail() const override { return static_cast<E_STENCIL_OP>(State.StencilOpZFail); }
    E_STENCIL_OP getStencilOpZPass() const override { return static_cast<E_STENCIL_OP>(State.StencilOpZPass); }
    std::uint8_t getStencilMask(bool* = nullptr) const override { return State.StencilMask; }
    std::uint8_t getClearStencil() const override { return State.ClearStencil; }
    // Fills the stencil write mask, clear stencil, colour mask, dither and scissor enables of
    // word 0 (other bits kept), then the clear values, depth range and scissor rectangle.
    void getRenderState(detail::driver::SRenderState& state) const override;

    // ---- Extensions ---------------------------------------------------------------------------

    // Whether the extension was in the GL extension string at start-up.
    bool queryExtension(E_GL_EXTENSION extension) const;
    // Records every known name among the space-separated tokens of the string; null records none.
    void initExtensions(const unsigned char* extensionString);

    // ---- Screen areas and the 2D projection ----------------------------------------------------

    // The engine rectangle as GL window coordinates; false when it is empty and empty ones are
    // not allowed.
    bool fixUpScreenArea(const core::rect<std::int32_t>& rectangle, std::int32_t& x, std::int32_t& y,
                         std::int32_t& width, std::int32_t& height, bool allowEmpty, bool forceScreen) const;
    // Adapts a projection to GL's clip depth, the vertical flip of off-screen targets and the
    // screen orientation, in place.
    void fixUpProjectionMatrix(core::CMatrix4<float>& matrix) const;
    // Sets the projection for pixel coordinates of the current render target.
    void set2DProjection();
    // Draws one quad through the interface's draw with the current material. Colours: upper
    // left, lower left, lower right, upper right.
    bool drawQuads(const core::rect<std::int32_t>& destination, const core::rect<float>& textureCoordinates,
                   const SColor* colours);

    // The key under which the viewport and scissor were sent: the orientation on the screen,
    // a value of its own while an off-screen target is on top.
    std::uint32_t getScreenKey() const;

    // ---- Accessors ---------------------------------------------------------------------------

    std::uint32_t getGLVersion() const { return GLVersion; }
    float getMaxAnisotropy() const { return MaxAnisotropy; }
    std::uint8_t getMaxColorAttachments() const { return MaxColorAttachments; }
    bool isRenderTargetFlipped() const { return RenderTargetFlipped; }
    const SPixelFormatEntry& getPixelFormatEntry(E_PIXEL_FORMAT format) const
    {
        return PixelFormatTable[static_cast<unsigned>(format) < EPF_COUNT ? format : 0];
    }
    const SStateCache& getStateCache() const { return State; }
    const core::rect<std::int32_t>& getCachedViewport() const { return State.Viewport; }
    const SQuadVertex* getQuadVertices() const { return QuadVertices; }
    bool getSavedBatchingOption() const { return SavedBatchingOption; }
    // The GL buffer name the cache holds as bound for the buffer type's target (0: none).
    std::uint32_t getBoundBuffer(E_BUFFER_TYPE type) const
    {
        return static_cast<unsigned>(type) < 5 ? BoundBuffers[type] : 0u;
    }
    std::uint32_t getActiveTextureUnit() const { return ActiveTextureUnit; }
    std::uint32_t getUnpackAlignment() const { return UnpackAlignment; }

    // The GL tables of the render-state enumerations.
    static const std::uint32_t BlendFactorMap[15];
    static const std::uint32_t BlendEquationMap[5];
    static const std::uint32_t FaceCullingMap[3];
    static const std::uint32_t FaceWindingMap[2];
    static const std::uint32_t CompareFuncMap[8];
    static const std::uint32_t StencilOpMap[8];

protected:
    // Fills PixelFormatTable from the recorded extensions.
    void initPixelFormatTable();
    // Sets the texture, texture-unit, pixel-store and buffer binding caches to a fresh
    // context's state; the caller makes GL hold the same.
    void forgetBindings()
    {
        for (ITexture*& texture : BoundTextures)
            texture = nullptr;
        ActiveTextureUnit = 0;
        UnpackAlignment = 4;
        for (std::uint32_t& name : BoundBuffers)
            name = 0;
    }

    SStateCache State;
    // View, world, projection as set (the projection before the GL fix-up).
    core::CMatrix4<float> Matrices[ETS_COUNT];
    // The transforms as they were when 2D mode began: projection, world, view.
    core::CMatrix4<float> Saved2DTransforms[3];
    E_PIXEL_FORMAT ColorFormat = EPF_R8G8B8;
    // Per texture type and unit (type * 8 + unit); not counted.
    ITexture* BoundTextures[ETT_COUNT * 8] = {};
    std::uint32_t ActiveTextureUnit = 0;
    std::uint32_t UnpackAlignment = 4;
    // The GL buffer name last bound to each buffer type's target.
    std::uint32_t BoundBuffers[5] = {0, 0, 0, 0, 0};
    // Set while an off-screen target is bound: the image is drawn upside down so that textures
    // read back the right way up.
    bool RenderTargetFlipped = false;
    // Major * 100 + minor of the GL version string.
    std::uint32_t GLVersion = 0;
    float MaxAnisotropy = 0.f;
    SPixelFormatEntry PixelFormatTable[EPF_COUNT];
    std::bitset<EGLE_COUNT> Extensions;
    std::uint8_t MaxColorAttachments = 0;
    // Whether batching was on when 2D mode began.
    bool SavedBatchingOption = false;
    SQuadVertex QuadVertices[4];
    // Every texture, buffer and off-screen target made by this driver and still alive (render
    // buffers are on the driver's own render-buffer list).
    SLiveList<CTextureBase> LiveTextures;
    SLiveList<CBufferBase> LiveBuffers;
    SLiveList<CRenderTargetBase> LiveRenderTargets;
};

static_assert(sizeof(CCommonGLDriverBase::SQuadVertex) == 24, "a 2D quad vertex is 24 bytes");

} // namespace video
} // namespace korin
