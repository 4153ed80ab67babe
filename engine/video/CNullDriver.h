#pragma once
// The driver that draws nothing. The application skips its whole draw step with it, and the
// batch driver builds on it to record what a scene compilation draws.
//
// Every operation that would reach the graphics device does nothing and answers a fixed
// value. Buffers and textures are plain memory objects, so that whatever the engine does with
// them away from the device (mapping CPU copies, cloning, filling vertex streams) still works.
// No render state is kept: the getters answer fixed defaults. Only the three transformation
// matrices are stored.

#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/matrix4.h"
#include "engine/video/IBuffer.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace korin {

class IDevice;

namespace video {

class CNullDriver : public IVideoDriver
{
public:
    // A buffer without device storage: everything runs on its CPU copy.
    class CBuffer : public IBuffer
    {
    public:
        CBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size, void* data, std::uint8_t initialFlags)
            : IBuffer(type, usage, size, data, initialFlags)
        {
        }

    protected:
        void bindImpl(bool) override {}
        void unbindImpl() override {}
        void* mapImpl(unsigned int) const override { return nullptr; }
        void unmapImpl() const override {}
        void* getMappedPtr() const override { return nullptr; }
        // Shares this buffer's CPU copy without owning it; IBuffer::clone makes it private
        // when this buffer owns the copy.
        boost::intrusive_ptr<IBuffer> cloneImpl() const override;
    };

    // A texture without device object: its levels live in its CPU copy.
    class CTexture : public ITexture
    {
    public:
        CTexture(const char* name, IVideoDriver* driver, const STextureDesc& description)
            : ITexture(name, driver, description)
        {
        }

    protected:
        // Nothing to upload: the data and the driver's bit count as sent.
        bool bindImpl(bool) override
        {
            DirtyMask &= static_cast<std::uint16_t>(~(EDF_DATA | EDF_DRIVER));
            return false;
        }
        void unbindImpl() override {}
        void unloadImpl() override {}
        bool loadImpl() override { return false; }
        void* mapImpl(std::uint8_t, E_TEXTURE_CUBE_MAP_FACE, std::uint8_t) override { return nullptr; }
        void unmapImpl() const override {}
        void* getMappedPtr() const override { return nullptr; }
        void generateMipmapsImpl() override {}
    };

    // The screen framebuffer of a driver without a screen.
    class CFramebuffer : public IFramebuffer
    {
    public:
        CFramebuffer(IVideoDriver* driver, const core::dimension2d<std::int32_t>& size) : IFramebuffer(driver, size) {}

        bool bind() override { return true; }
        bool unbind() override { return true; }
    };

    // The null driver of a device: named "NullDriver", with one light, one dynamic light and
    // no stencil bits.
    explicit CNullDriver(IDevice* device);
    // Over another driver, as the batch driver is: the other driver's device, managers and
    // default light, a shader manager of its own, no name and no light set-up.
    explicit CNullDriver(IVideoDriver* other);
    // A driver for no device, as tests and tools make it.
    explicit CNullDriver(std::nullptr_t) : CNullDriver(static_cast<IDevice*>(nullptr)) {}
    ~CNullDriver() override;

    // Clears the driver's own state words and pushes a framebuffer of the device's window size.
    bool initDriver() override;
    bool beginScene() override { return true; }
    bool endScene() override;
    bool beginScene2D() override { return true; }
    bool endScene2D() override { return true; }

    void draw2DLine(const core::position2d<std::int32_t>&, const core::position2d<std::int32_t>&, SColor) override {}
    bool draw2DRectangle(const core::rect<std::int32_t>&, const core::rect<float>&, const SColor*,
                         const core::rect<std::int32_t>*) override
    {
        return false;
    }

    E_DRIVER_TYPE getDriverType() const override { return EDT_NULL_DRIVER; }
    bool checkDriverReset() override { return false; }
    E_PIXEL_FORMAT getColorFormat() const override;
    void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix) override;
    const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const override;
    void restoreShadowState() override {}
    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size,
                                               void* data, bool ownsData) override;
    boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2d<std::int32_t>&,
                                                           E_PIXEL_FORMAT) override;
    boost::intrusive_ptr<IRenderTarget> createRenderTarget(const boost::intrusive_ptr<ITexture>&,
                                                           std::uint32_t) override;
    boost::intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() override;
    boost::intrusive_ptr<CImage> createScreenShot() override;
    bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>&, const core::position2d<std::int32_t>&,
                                const core::rect<std::int32_t>&, std::uint8_t, E_TEXTURE_CUBE_MAP_FACE, bool) override
    {
        return false;
    }
    bool swapBuffers(std::uint32_t) override { return true; }
    void clearBuffers(std::uint32_t) override {}

    // Render state: nothing is kept; the getters answer the device defaults.
    bool getBlendEnable() const override { return false; }
    void setBlendEnable(bool) override {}
    SColor getBlendColor() const override { return SColor(0); }
    void setBlendColor(SColor) override {}
    E_BLEND_EQUATION getBlendEquation() const override { return EBE_ADD; }
    void setBlendEquation(E_BLEND_EQUATION) override {}
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override
    {
        source = EBF_ONE;
        destination = EBF_ZERO;
    }
    void setBlendFunc(E_BLEND_FACTOR, E_BLEND_FACTOR) override {}
    void getColorMask(bool& red, bool& green, bool& blue, bool& alpha) const override
    {
        red = green = blue = alpha = true;
    }
    void setColorMask(bool, bool, bool, bool) override {}
    SColor getClearColor() const override { return SColor(0); }
    void setClearColor(SColor) override {}
    bool getCullFaceEnable() const override { return false; }
    void setCullFaceEnable(bool) override {}
    E_FACE_SIDE getCullFace() const override { return EFS_BACK; }
    void setCullFace(E_FACE_SIDE) override {}
    E_FACE_WINDING getFrontFace() const override { return EFW_CCW; }
    void setFrontFace(E_FACE_WINDING) override {}
    bool getDepthTestEnable() const override { return false; }
    void setDepthTestEnable(bool) override {}
    E_COMPARE_FUNC getDepthFunc() const override { return ECF_LESS; }
    void setDepthFunc(E_COMPARE_FUNC) override {}
    bool getDepthMask() const override { return true; }
    void setDepthMask(bool) override {}
    float getClearDepth() const override { return 0.0f; }
    void setClearDepth(float) override {}
    void getDepthRange(float& zNear, float& zFar) const override
    {
        zNear = 0.0f;
        zFar = 1.0f;
    }
    void setDepthRange(float, float) override {}
    bool getDitherEnable() const override { return false; }
    void setDitherEnable(bool) override {}
    float getLineWidth() const override { return 1.0f; }
    void setLineWidth(float) override {}
    float getPointSize() const override { return 1.0f; }
    void setPointSize(float) override {}
    E_POLYGON_MODE getPolygonModeFront() const override { return EPM_FILL; }
    void setPolygonModeFront(E_POLYGON_MODE) override {}
    E_POLYGON_MODE getPolygonModeBack() const override { return EPM_FILL; }
    void setPolygonModeBack(E_POLYGON_MODE) override {}
    bool getPolygonOffsetFillEnable() const override { return false; }
    void setPolygonOffsetFillEnable(bool) override {}
    bool getPolygonOffsetLineEnable() const override { return false; }
    void setPolygonOffsetLineEnable(bool) override {}
    bool getPolygonOffsetPointEnable() const override { return false; }
    void setPolygonOffsetPointEnable(bool) override {}
    void getPolygonOffset(float& factor, float& units) const override
    {
        factor = 0.0f;
        units = 1.0f;
    }
    void setPolygonOffset(float, float) override {}
    bool getSampleAlphaToCoverageEnable() const override { return false; }
    void setSampleAlphaToCoverageEnable(bool) override {}
    bool getSampleCoverageEnable() const override { return false; }
    void setSampleCoverageEnable(bool) override {}
    bool getSampleCoverageInvert() const override { return false; }
    void setSampleCoverageInvert(bool) override {}
    float getSampleCoverageValue() const override { return 0.0f; }
    void setSampleCoverageValue(float) override {}
    bool getScissorEnable() const override { return false; }
    void setScissorEnable(bool) override {}
    // The viewport of the current render target.
    const core::rect<std::int32_t>& getScissor() const override;
    void setScissor(const core::rect<std::int32_t>&) override {}
    bool getStencilTestEnable() const override { return false; }
    void setStencilTestEnable(bool) override {}
    E_COMPARE_FUNC getStencilFunc() const override { return ECF_ALWAYS; }
    void setStencilFunc(E_COMPARE_FUNC) override {}
    std::uint8_t getStencilFuncRef(bool* = nullptr) const override { return 0; }
    void setStencilFuncRef(std::uint8_t) override {}
    std::uint8_t getStencilFuncMask(bool* = nullptr) const override { return 0xFF; }
    void setStencilFuncMask(std::uint8_t) override {}
    E_STENCIL_OP getStencilOpFail() const override { return ESO_KEEP; }
    void setStencilOpFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZFail() const override { return ESO_KEEP; }
    void setStencilOpZFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZPass() const override { return ESO_KEEP; }
    void setStencilOpZPass(E_STENCIL_OP) override {}
    std::uint8_t getStencilMask(bool* = nullptr) const override { return 0xFF; }
    void setStencilMask(std::uint8_t) override {}
    std::uint8_t getClearStencil() const override { return 0; }
    void setClearStencil(std::uint8_t) override {}
    // The record is left as it is.
    void getRenderState(detail::driver::SRenderState&) const override {}
    void setRenderState(const detail::driver::SRenderState&) override {}

    void setViewportImpl(const core::rect<std::int32_t>&) override {}
    std::uint32_t getMaxUserClipPlanes() const override { return 0; }
    // Nothing reaches a device: no primitive is drawn.
    bool drawImpl(const boost::intrusive_ptr<const CVertexStreams>&, const CPrimitiveStream&, CDriverBinding**) override
    {
        return false;
    }
    boost::intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& description) override;
    void commitCurrentMaterial() override {}
    void commitMaterialRenderer(CMaterialRenderer*) override {}

    // Operations of the null driver and of the batch driver built on it.
    virtual bool setRenderTarget(const boost::intrusive_ptr<ITexture>&, std::uint32_t) { return false; }
    virtual void beginCompile(ICompileData*) {}
    virtual void endCompile() {}
    virtual void commitCurrentMaterial(bool) {}

    // Logs "Using renderer: " and the driver's name at information level.
    void printVersion() const;

protected:
    core::CMatrix4<float> Matrices[ETS_COUNT];

private:
    void setIdentityMatrices();
};

// A new null driver for the device, with one reference for the caller; null when out of memory.
IVideoDriver* createNullDriver(IDevice* device);

} // namespace video
} // namespace korin
