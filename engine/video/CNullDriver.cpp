/*
 * Implements the parts of a driver that work without a graphics device: plain memory buffers and
 * textures, stored matrices, frame statistics and a logged name. Both constructors set the
 * matrices to identity and then run initDriver, which pushes the framebuffer that getScissor later
 * reads through the current render target. Factories for objects that need a device return null
 * pointers, so callers must test the result.
 */
#include "engine/video/CNullDriver.h"

#include <new>

#include "engine/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/CImage.h"
#include "engine/video/CLight.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/IRenderBuffer.h"

namespace korin {
namespace video {

boost::intrusive_ptr<IBuffer> CNullDriver::CBuffer::cloneImpl() const
{
    // The last argument is 0, where createBuffer passes 1 for data the buffer is to own; the new
    // buffer therefore only points at Data.
    return boost::intrusive_ptr<IBuffer>(new (std::nothrow) CBuffer(getType(), getUsage(), Size, Data, 0));
}

CNullDriver::CNullDriver(IDevice* device)
    : IVideoDriver(device, new CNullShaderManager(), nullptr, nullptr, nullptr, boost::intrusive_ptr<CLight>())
{
    setIdentityMatrices();
    Name = "NullDriver";
    VendorInfo = "Not available on this driver.";
    // During construction a virtual call resolves to this class, so a derived driver's override of
    // initDriver does not run from here.
    initDriver();
    init(1, 1, 0);
}

// The other driver must not be null, as it is read straight away for its managers. Its matrices
// are not taken over; this driver starts from identity and pushes a framebuffer of its own.
CNullDriver::CNullDriver(IVideoDriver* other)
    : IVideoDriver(other->getDevice(), new CNullShaderManager(), other->getMaterialRendererManager(),
                   other->getTextureManager(), other->getGlobalMaterialParameterManager(), other->getDefaultLight())
{
    setIdentityMatrices();
    initDriver();
}

CNullDriver::~CNullDriver()
{
    // As every concrete driver does before the interface goes: among the rest, the global
    // parameters let go of the lights and textures their values hold (the default light
    // first of all), which the parameter manager's own end does not release.
    clearImplementationDependentData();
}

void CNullDriver::setIdentityMatrices()
{
    for (core::CMatrix4<float>& matrix : Matrices)
        matrix.makeIdentity();
}

bool CNullDriver::initDriver()
{
    for (std::uint32_t& word : DriverWords)
        word = 0;

    // A driver made without a device has a framebuffer of no size.
    const core::dimension2d<std::int32_t> size =
        Device ? Device->getCreationParameters().WindowSize : core::dimension2d<std::int32_t>(0, 0);
    // If this allocation fails, no target is pushed, yet initDriver still returns true; getScissor
    // covers the case of no current target.
    boost::intrusive_ptr<IRenderTarget> framebuffer(new (std::nothrow) CFramebuffer(this, size));
    if (framebuffer)
        pushRenderTarget(framebuffer);
    return true;
}

bool CNullDriver::endScene()
{
    // The driver's primitive, draw call and texture binding counters go to the frame counter
    // together with the current time, so statistics advance even though nothing is shown.
    FPSCounter.registerFrame(os::Timer::getRealTime(), PrimitivesDrawn, DrawCalls, DrawCalls2D, TextureBindings);
    return true;
}

E_PIXEL_FORMAT CNullDriver::getColorFormat() const { return EPF_R5G6B5; }

void CNullDriver::setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix)
{
    // There are three transformation states; anything else names none.
    if (static_cast<unsigned>(state) < ETS_COUNT)
        Matrices[state] = matrix;
}

const core::CMatrix4<float>& CNullDriver::getTransform(E_TRANSFORMATION_STATE state) const
{
    // Static because the method returns a reference, which must stay valid after the call when the
    // state is out of range.
    static const core::CMatrix4<float> identity;
    return static_cast<unsigned>(state) < ETS_COUNT ? Matrices[state] : identity;
}

boost::intrusive_ptr<IBuffer> CNullDriver::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size,
                                                        void* data, bool ownsData)
{
    // The nothrow form turns a failed allocation of the buffer object into a null pointer for the
    // caller.
    return boost::intrusive_ptr<IBuffer>(new (std::nothrow) CBuffer(type, usage, size, data, ownsData ? 1 : 0));
}

boost::intrusive_ptr<IRenderBuffer> CNullDriver::createRenderBuffer(const core::dimension2d<std::int32_t>&,
                                                                    E_PIXEL_FORMAT)
{
    return boost::intrusive_ptr<IRenderBuffer>();
}

boost::intrusive_ptr<IRenderTarget> CNullDriver::createRenderTarget(const boost::intrusive_ptr<ITexture>&,
                                                                    std::uint32_t)
{
    return boost::intrusive_ptr<IRenderTarget>();
}

boost::intrusive_ptr<IMultipleRenderTarget> CNullDriver::createMultipleRenderTarget()
{
    return boost::intrusive_ptr<IMultipleRenderTarget>();
}

boost::intrusive_ptr<CImage> CNullDriver::createScreenShot() { return boost::intrusive_ptr<CImage>(); }

const core::rect<std::int32_t>& CNullDriver::getScissor() const
{
    // Stands in when there is no current target; static, since a reference to it is returned.
    static const core::rect<std::int32_t> none;
    const IRenderTarget* target = getCurrentRenderTarget();
    return target ? target->getViewport() : none;
}

boost::intrusive_ptr<ITexture> CNullDriver::createTextureImpl(const char* name, const STextureDesc& description)
{
    return boost::intrusive_ptr<ITexture>(new (std::nothrow) CTexture(name, this, description));
}

void CNullDriver::printVersion() const
{
    core::stringw line(L"Using renderer: ");
    // Each character of the name becomes one wide character.
    for (const char c : Name)
        line += static_cast<wchar_t>(static_cast<unsigned char>(c));
    os::Printer::log(line.c_str(), ELL_INFORMATION);
}

IVideoDriver* createNullDriver(IDevice* device) { return new (std::nothrow) CNullDriver(device); }

} // namespace video
} // namespace korin
