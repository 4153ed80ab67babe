// Off-screen render targets (GL framebuffer objects built from texture and render-buffer
// attachments), render buffers, the window's own framebuffer, and screenshots.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <new>
#include <utility>

#include "engine/core/os.h"
#include "engine/video/CImage.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

// Records what each render target draws into, then turns that record into GL state when the target
// is bound. The addTarget and setTarget overloads check the object and pass it to attach, which
// fills a colour, depth or stencil slot and sets Dirty; removeTarget sets it too.
// CRenderTarget::bind rebuilds the GL framebuffer when Dirty is set, creating texture and render
// buffer storage on the way. Off-screen targets are drawn upside down, so the two bind methods
// share the driver's RenderTargetFlipped flag to switch winding and projection. GL names must be
// released while the driver still exists, which is why targets and buffers each have a
// releaseForDriverEnd.
constexpr std::uint8_t KindTexture = 0;
constexpr std::uint8_t KindRenderBuffer = 1;

// The object is held as a plain reference-counted pointer, so Kind alone decides which interface
// it is cast to. A slot whose Kind does not match its object would be read through the wrong type.
E_PIXEL_FORMAT formatOf(const CCommonGLDriverBase::CRenderTargetBase::SAttachment& attachment)
{
    if (!attachment.Object)
        return EPF_UNKNOWN;
    if (attachment.Kind == KindTexture)
        return static_cast<const ITexture*>(attachment.Object.get())->getPixelFormat();
    return static_cast<const IRenderBuffer*>(attachment.Object.get())->getPixelFormat();
}

// Tells attach that a slot holds combined depth and stencil data, in which case the other slot may
// take nothing but the same object.
bool isPacked(const CCommonGLDriverBase::CRenderTargetBase::SAttachment& attachment)
{
    return attachment.Object && formatOf(attachment) == EPF_DEPTH24_STENCIL8;
}

// Moves one attachment into an empty slot.
void moveAttachment(CCommonGLDriverBase::CRenderTargetBase::SAttachment& to,
                    CCommonGLDriverBase::CRenderTargetBase::SAttachment& from)
{
    to.Kind = from.Kind;
    to.Face = from.Face;
    to.Level = from.Level;
    to.Object = std::move(from.Object);
    from.reset();
}

// Returns null both for a complete framebuffer and for a status not listed here, so a null message
// does not mean success. bind therefore compares the status itself with GL_FRAMEBUFFER_COMPLETE.
const char* framebufferStatusMessage(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "Some attachments are incomplete";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "Some attachments are missing";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS:
        return "Dimensions are not the same";
    case 0x8CDA:
        return "Some attachments formats are not legal";
    case 0x8CDB:
        return "Draw buffer is not set";
    case 0x8CDC:
        return "Read buffer is not set";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "Framebuffer objects are not supported";
    default:
        return nullptr;
    }
}

// Mirroring a picture vertically turns counter-clockwise triangles into clockwise ones, so the
// front face has to be swapped along with it.
E_FACE_WINDING opposite(E_FACE_WINDING winding) { return winding == EFW_CCW ? EFW_CW : EFW_CCW; }

} // namespace

// ---- CRenderTargetBase: attachments --------------------------------------------------------------

E_PIXEL_FORMAT CCommonGLDriverBase::CRenderTargetBase::getColorFormat() const
{
    return static_cast<E_PIXEL_FORMAT>(ColorFormat);
}

// Common end of the addTarget and setTarget overloads: add asks for a new attachment, otherwise
// the one in place is replaced, with index used for colour only. The switch does the checking and
// picks the slot, and every refusal returns before the target has changed, so a failed call leaves
// it as it was.
bool CCommonGLDriverBase::CRenderTargetBase::attach(E_ATTACHMENT_TYPE type,
                                                    const boost::intrusive_ptr<IReferenceCounted>& object,
                                                    std::uint8_t kind, E_PIXEL_FORMAT format,
                                                    const core::dimension2d<std::int32_t>& size, std::uint8_t face,
                                                    std::uint8_t level, bool add, std::uint32_t index)
{
    // A target whose driver has gone takes no attachment.
    if (!Driver)
        return false;
    // A size of -1 by -1 means that no attachment has fixed the size yet. The first one accepted
    // sets it and later ones must match exactly: after level 1 of a 256x256 texture the target is
    // 128x128, and a 256x256 depth buffer is refused. removeTarget does not clear the size again.
    const bool sizeUnknown = Size.Width == -1 && Size.Height == -1;
    if (!sizeUnknown && !(Size == size))
        return false;

    SAttachment* slot = nullptr;
    bool grows = false;
    switch (type)
    {
    case EAT_COLOR:
    {
        if (add)
        {
            // At most four colour slots are used, whatever the driver offers, and bind walks no
            // more than four. A driver limit of 8 becomes 4, while a limit of 1 makes the second
            // add fail.
            std::uint32_t limit = static_cast<CCommonGLDriverBase*>(Driver)->getMaxColorAttachments();
            if (limit > 4)
                limit = 4;
            if (ColorAttachmentCount >= limit)
            {
                os::Printer::log("Color attachment overflow!", ELL_WARNING);
                return false;
            }
            // All colour attachments share one format. The first add is exempt because it is the
            // one that sets ColorFormat.
            if (ColorAttachmentCount != 0 && ColorFormat != format)
                return false;
            slot = &ColorAttachments[ColorAttachmentCount];
            grows = true;
        }
        else
        {
            if (index >= ColorAttachmentCount)
            {
                os::Printer::log("color attachment index out of bounds", ELL_INFORMATION);
                return false;
            }
            // A lone colour attachment may be replaced by one of another format, as there is no
            // other to disagree with. With two or more, the new one must keep the common format.
            // The count cannot be zero here, since the index check above would have refused the
            // call.
            if (ColorAttachmentCount != 1 && ColorFormat != format)
                return false;
            slot = &ColorAttachments[index];
        }
        break;
    }
    case EAT_DEPTH:
        // Only an add insists on an empty slot. A set replaces what is there and also fills a slot
        // that was empty.
        if (add && DepthAttachment.Object)
        {
            os::Printer::log("depth attachement already added", ELL_ERROR);
            return false;
        }
        // A packed object may be given for depth and for stencil in two separate calls, provided
        // both calls name the same object. A packed depth next to a different stencil object is
        // refused, and so is a plain depth next to a packed stencil.
        if (format == EPF_DEPTH24_STENCIL8)
        {
            if (StencilAttachment.Object && StencilAttachment.Object != object)
            {
                os::Printer::log("invalid packed depth stencil attachment (does not match added stencil attachment)",
                                 ELL_ERROR);
                return false;
            }
        }
        else if (isPacked(StencilAttachment))
        {
            os::Printer::log("invalid depth attachment (does not match added packed depth stencil attachment)",
                             ELL_ERROR);
            return false;
        }
        slot = &DepthAttachment;
        break;
    case EAT_STENCIL:
        if (add && StencilAttachment.Object)
        {
            os::Printer::log("depth attachement already added", ELL_ERROR);
            return false;
        }
        // Mirror image of the depth case, checked against the depth slot, so the pairing rule
        // holds whichever of the two is attached first.
        if (format == EPF_DEPTH24_STENCIL8)
        {
            if (DepthAttachment.Object && DepthAttachment.Object != object)
            {
                os::Printer::log("invalid packed depth stencil attachment (does not match added depth attachment)",
                                 ELL_ERROR);
                return false;
            }
        }
        else if (isPacked(DepthAttachment))
        {
            os::Printer::log("invalid stencil attachment (does not match added packed depth stencil attachment)",
                             ELL_ERROR);
            return false;
        }
        slot = &StencilAttachment;
        break;
    case EAT_DEPTH_STENCIL:
        if (format != EPF_DEPTH24_STENCIL8)
        {
            os::Printer::log("invalid depth stencil pixel format", ELL_ERROR);
            return false;
        }
        // An add needs both slots empty. A set drops the old stencil here and overwrites the depth
        // slot below, so no half of an earlier pair stays behind.
        if (DepthAttachment.Object || StencilAttachment.Object)
        {
            if (add)
            {
                os::Printer::log("depth or stencil attachment already added", ELL_ERROR);
                return false;
            }
            StencilAttachment.reset();
        }
        // Only the depth slot is chosen here; the stencil slot gets its copy once the depth slot
        // has been filled.
        slot = &DepthAttachment;
        break;
    default:
        return false;
    }

    // Accepted: the target takes the object's size when it had none.
    if (sizeUnknown)
    {
        Size = size;
        // The viewport starts out covering the whole target. This happens only when the size is
        // first set, so later attachments leave a viewport chosen by the caller alone.
        Viewport = core::rect<std::int32_t>(0, 0, size.Width, size.Height);
        stampViewport();
    }
    // Must run before the count goes up. A first add sees a count of 0 and stores its format, and
    // a replacement sees a count of 1 when it is the only attachment. In other cases the format
    // has already been checked as equal.
    if (type == EAT_COLOR && (grows ? ColorAttachmentCount == 0 : ColorAttachmentCount == 1))
        ColorFormat = static_cast<std::uint8_t>(format);
    if (grows)
        ++ColorAttachmentCount;

    slot->reset();
    slot->Object = object;
    slot->Kind = kind;
    slot->Face = face;
    slot->Level = level;
    // Both slots end up holding the same object. getTargetCount and removeTarget recognise a
    // combined attachment by that equality.
    if (type == EAT_DEPTH_STENCIL)
    {
        StencilAttachment.reset();
        StencilAttachment.Object = DepthAttachment.Object;
        StencilAttachment.Kind = DepthAttachment.Kind;
        StencilAttachment.Face = DepthAttachment.Face;
        StencilAttachment.Level = DepthAttachment.Level;
    }
    // No GL call is made here; the next bind sees the flag and attaches the slots.
    Dirty = true;
    return true;
}

namespace {

// A render buffer may feed a target only where the device has framebuffer objects.
bool acceptsRenderBuffer(const IVideoDriver* driver, const boost::intrusive_ptr<IRenderBuffer>& buffer)
{
    return buffer && driver && driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT);
}

// A texture level may feed a target when it exists and is not a volume; depth and stencil need
// framebuffer objects.
bool acceptsTexture(const IVideoDriver* driver, IRenderTarget::E_ATTACHMENT_TYPE type,
                    const boost::intrusive_ptr<ITexture>& texture, E_TEXTURE_CUBE_MAP_FACE face, std::uint32_t level)
{
    // The type and range checks come before levelSize is computed by the callers, and also before
    // face and level are narrowed to eight bits.
    if (!texture || texture->getType() == ETT_3D)
        return false;
    // The cast to unsigned turns a negative face into a huge number, so one comparison rejects
    // both ends of the range. With six faces, 0 to 5 pass.
    if (static_cast<unsigned>(face) >= texture->getFaceCount() || level >= texture->getLevelCount())
        return false;
    return type == IRenderTarget::EAT_COLOR || (driver && driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT));
}

// The size of a texture level: what the framebuffer is made of when it is attached.
core::dimension2d<std::int32_t> levelSize(const ITexture& texture, std::uint32_t level)
{
    // Each level halves both sides, rounding down, and a side never falls below 1. Level 5 of a
    // 256x16 texture gives 8 and 0, so the result is 8x1.
    std::uint32_t w = texture.getWidth() >> level;
    std::uint32_t h = texture.getHeight() >> level;
    return core::dimension2d<std::int32_t>(static_cast<std::int32_t>(w ? w : 1), static_cast<std::int32_t>(h ? h : 1));
}

} // namespace

// The check has to come first, because the format and size arguments are read through the pointer.
// A render buffer has no faces or levels, so both are passed as 0.
bool CCommonGLDriverBase::CRenderTargetBase::addTarget(E_ATTACHMENT_TYPE type,
                                                       const boost::intrusive_ptr<IRenderBuffer>& buffer)
{
    if (!acceptsRenderBuffer(Driver, buffer))
        return false;
    return attach(type, buffer, KindRenderBuffer, buffer->getPixelFormat(), buffer->getSize(), 0, 0, true, 0);
}

// The size handed on is that of the chosen level and not of the whole texture, so attachments of
// one target are compared by the area really drawn.
bool CCommonGLDriverBase::CRenderTargetBase::addTarget(E_ATTACHMENT_TYPE type,
                                                       const boost::intrusive_ptr<ITexture>& texture,
                                                       E_TEXTURE_CUBE_MAP_FACE face, std::uint32_t level)
{
    if (!acceptsTexture(Driver, type, texture, face, level))
        return false;
    return attach(type, texture, KindTexture, texture->getPixelFormat(), levelSize(*texture, level),
                  static_cast<std::uint8_t>(face), static_cast<std::uint8_t>(level), true, 0);
}

// Replaces the colour attachment at index, which must already exist. For depth and stencil the
// index is ignored.
bool CCommonGLDriverBase::CRenderTargetBase::setTarget(E_ATTACHMENT_TYPE type,
                                                       const boost::intrusive_ptr<IRenderBuffer>& buffer,
                                                       std::uint32_t index)
{
    if (!acceptsRenderBuffer(Driver, buffer))
        return false;
    return attach(type, buffer, KindRenderBuffer, buffer->getPixelFormat(), buffer->getSize(), 0, 0, false, index);
}

bool CCommonGLDriverBase::CRenderTargetBase::setTarget(E_ATTACHMENT_TYPE type,
                                                       const boost::intrusive_ptr<ITexture>& texture,
                                                       E_TEXTURE_CUBE_MAP_FACE face, std::uint32_t level,
                                                       std::uint32_t index)
{
    if (!acceptsTexture(Driver, type, texture, face, level))
        return false;
    return attach(type, texture, KindTexture, texture->getPixelFormat(), levelSize(*texture, level),
                  static_cast<std::uint8_t>(face), static_cast<std::uint8_t>(level), false, index);
}

// A combined attachment is counted under depth, under stencil and under depth-stencil, giving 1
// for each. Two different objects in the depth and stencil slots give 0 for depth-stencil.
std::uint32_t CCommonGLDriverBase::CRenderTargetBase::getTargetCount(E_ATTACHMENT_TYPE type) const
{
    switch (type)
    {
    case EAT_COLOR:
        return ColorAttachmentCount;
    case EAT_DEPTH:
        return DepthAttachment.Object ? 1u : 0u;
    case EAT_STENCIL:
        return StencilAttachment.Object ? 1u : 0u;
    case EAT_DEPTH_STENCIL:
        return DepthAttachment.Object && DepthAttachment.Object == StencilAttachment.Object ? 1u : 0u;
    default:
        return 0;
    }
}

// Removing a depth or stencil attachment that is not there still succeeds and marks the target
// dirty; only a bad colour index, a mismatched pair or an unknown type fails.
bool CCommonGLDriverBase::CRenderTargetBase::removeTarget(E_ATTACHMENT_TYPE type, std::uint32_t index)
{
    switch (type)
    {
    case EAT_COLOR:
        if (index >= ColorAttachmentCount)
            return false;
        ColorAttachments[index].reset();
        // Colour slots stay without gaps, since add writes at the count and bind walks from 0 up
        // to it. With A, B and C, removing index 0 leaves B and C in slots 0 and 1. Indices above
        // the removed one therefore shift down by one.
        for (std::uint32_t i = index; i + 1 < ColorAttachmentCount; ++i)
            moveAttachment(ColorAttachments[i], ColorAttachments[i + 1]);
        ColorAttachments[ColorAttachmentCount - 1].reset();
        --ColorAttachmentCount;
        // With no colour left there is no common format to keep, so the next add may bring any
        // format.
        if (ColorAttachmentCount == 0)
            ColorFormat = EPF_UNKNOWN;
        break;
    case EAT_DEPTH:
        DepthAttachment.reset();
        break;
    case EAT_STENCIL:
        StencilAttachment.reset();
        break;
    case EAT_DEPTH_STENCIL:
        // Refuses when the slots hold two different objects or only one is filled. Two empty slots
        // compare equal, so removing nothing succeeds.
        if (DepthAttachment.Object != StencilAttachment.Object)
            return false;
        DepthAttachment.reset();
        StencilAttachment.reset();
        break;
    default:
        return false;
    }
    Dirty = true;
    return true;
}

// ---- CRenderTarget ------------------------------------------------------------------------------

namespace {

// Attaches one slot at a GL attachment point of the bound framebuffer object.
template <class TDriver>
void attachToFramebuffer(TDriver* driver, const CCommonGLDriverBase::CRenderTargetBase::SAttachment& attachment,
                         GLenum point)
{
    if (!attachment.Object)
        return;
    if (attachment.Kind == KindRenderBuffer)
    {
        auto* buffer = static_cast<typename TDriver::CRenderBuffer*>(
            static_cast<IRenderBuffer*>(attachment.Object.get()));
        // Makes the GL storage on first use and returns the existing name afterwards. It yields 0
        // if no name could be made, and attaching 0 leaves the point empty.
        const std::uint32_t name = buffer->createStorage();
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, name);
        return;
    }
    auto* texture = static_cast<typename TDriver::CTexture*>(static_cast<ITexture*>(attachment.Object.get()));
    // Pending data or sampling changes first reach the GL texture (creating it).
    if (!texture->getGLName() || (texture->getDirtyMask() & ITexture::EDF_ALL))
    {
        // The upload goes through the last texture unit, number 7 of 8 for example, so that
        // bindings on the lower units are left alone. Unit 0 is used if the driver reports none.
        const std::uint32_t units = driver->getTextureUnitCount();
        driver->setTexture(units ? units - 1 : 0, texture, texture->getType());
    }
    // GL numbers the six cube faces consecutively from positive X, so the face index is simply
    // added: face 2 gives positive Y. Other textures take their target from the driver's type
    // table.
    const GLenum target = texture->getType() == ETT_CUBE_MAP
                              ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + attachment.Face
                              : static_cast<GLenum>(TDriver::TextureTypeMap[texture->getType()]);
    // The name is read again here because setTexture above may only just have created it.
    glFramebufferTexture2D(GL_FRAMEBUFFER, point, target, texture->getGLName(), attachment.Level);
}

} // namespace

template <class D, class F> CCommonGLDriver<D, F>::CRenderTarget::~CRenderTarget()
{
    // Detached, the driver already released the GL framebuffer and may be gone.
    if (Driver && GLName)
    {
        GLuint name = GLName;
        glDeleteFramebuffers(1, &name);
        GLName = 0;
    }
    StencilAttachment.reset();
    DepthAttachment.reset();
    for (SAttachment& attachment : ColorAttachments)
        attachment.reset();
}

// The GL framebuffer is deleted before detaching, because the destructor makes no GL call once the
// target has no driver.
template <class D, class F> void CCommonGLDriver<D, F>::CRenderTarget::releaseForDriverEnd()
{
    if (GLName)
    {
        GLuint name = GLName;
        glDeleteFramebuffers(1, &name);
    }
    detachFromDriver();
}

// Sets the viewport, rebuilds the framebuffer if the attachments have changed, binds it and
// switches the driver to upside-down drawing. It returns false without a driver, when no
// framebuffer name could be made, or when the rebuilt framebuffer is not complete.
template <class D, class F> bool CCommonGLDriver<D, F>::CRenderTarget::bind()
{
    CCommonGLDriver* driver = static_cast<CCommonGLDriver*>(Driver);
    // Without a driver there is no GL to draw in.
    if (!driver)
        return false;
    driver->setViewportImpl(Viewport);

    bool result = true;
    if (driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT))
    {
        if (Dirty)
        {
            if (!GLName)
            {
                GLuint name = 0;
                glGenFramebuffers(1, &name);
                GLName = name;
            }
            if (!GLName)
                return false;
            // Must come before the attach calls, which act on whichever framebuffer is bound.
            glBindFramebuffer(GL_FRAMEBUFFER, GLName);
            for (std::uint32_t i = 0; i < ColorAttachmentCount && i < 4; ++i)
                attachToFramebuffer(driver, ColorAttachments[i], GL_COLOR_ATTACHMENT0 + i);
            attachToFramebuffer(driver, DepthAttachment, GL_DEPTH_ATTACHMENT);
            attachToFramebuffer(driver, StencilAttachment, GL_STENCIL_ATTACHMENT);
            const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
            if (const char* message = framebufferStatusMessage(status))
                os::Printer::print("errorMsg = %s -------------------------------", message);
            // An incomplete framebuffer stays bound, but the caller learns of it.
            result = status == GL_FRAMEBUFFER_COMPLETE;
            Dirty = false;
        }
        // Needed when nothing has changed and the block above was skipped; after a rebuild it
        // repeats the same binding.
        glBindFramebuffer(GL_FRAMEBUFFER, GLName);
    }

    // Runs only on the way from the window to an off-screen target; going from one target to
    // another finds the flag already set. State.FrontFace keeps the caller's winding and only GL
    // is told the opposite, so the window's bind can restore it. The projection matrix itself is
    // unchanged and is just sent through setTransform again.
    if (!driver->RenderTargetFlipped)
    {
        driver->RenderTargetFlipped = true;
        glFrontFace(FaceWindingMap[opposite(driver->State.FrontFace)]);
        driver->setTransform(ETS_PROJECTION, driver->Matrices[ETS_PROJECTION]);
    }
    return result;
}

template <class D, class F> bool CCommonGLDriver<D, F>::CRenderTarget::unbind()
{
    CCommonGLDriver* driver = static_cast<CCommonGLDriver*>(Driver);
    if (!driver)
        return false;
    // With framebuffer objects the drawing went straight into the attachments, so there is nothing
    // to copy.
    if (driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT))
        return true;
    // Without framebuffer objects the target was drawn in the window: copy it into the first
    // colour texture.
    for (std::uint32_t i = 0; i < ColorAttachmentCount && i < 4; ++i)
    {
        if (ColorAttachments[i].Kind != KindTexture || !ColorAttachments[i].Object)
            continue;
        auto* texture = static_cast<CTexture*>(static_cast<ITexture*>(ColorAttachments[i].Object.get()));
        const std::uint32_t units = driver->getTextureUnitCount();
        const std::uint32_t last = units ? units - 1 : 0;
        driver->setTexture(last, texture, texture->getType());
        // The copy below writes to the texture on GL's active unit, so that unit must be the one
        // the texture was just set on. ActiveTextureUnit mirrors the GL state and has to change
        // together with it.
        if (driver->ActiveTextureUnit != last)
        {
            glActiveTexture(GL_TEXTURE0 + last);
            driver->ActiveTextureUnit = last;
        }
        // Copies an area of the target's size from the lower left corner of the window into level
        // 0. It replaces texels in existing storage and allocates none, so the texture must
        // already have been created.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, Size.Width, Size.Height);
        break;
    }
    return true;
}

// The template's member functions are defined in a source file, so other files cannot instantiate
// them. This line emits them for the OpenGL ES 2 driver; without it, their users would fail to
// link. The instantiations further down serve the same purpose.
template class COpenGLES2CommonDriver::CRenderTarget;

// ---- CRenderBuffer ------------------------------------------------------------------------------

template <class D, class F> CCommonGLDriver<D, F>::CRenderBuffer::~CRenderBuffer()
{
    // Detached: the driver already released the GL renderbuffer, took the buffer off its list
    // and may be gone.
    if (!Driver)
        return;
    unbind();
    // The driver's list holds plain pointers that do not keep a buffer alive. Each buffer has to
    // take itself off the list, or a dangling pointer would stay there.
    auto& buffers = Driver->getRenderBuffers();
    for (auto it = buffers.begin(); it != buffers.end(); ++it)
    {
        if (*it == this)
        {
            buffers.erase(it);
            // The erase invalidates the iterator, so the loop must stop at once.
            break;
        }
    }
}

// Deletes the GL renderbuffer, not just its binding. Clearing the name makes a second call
// harmless and lets createStorage start afresh.
template <class D, class F> void CCommonGLDriver<D, F>::CRenderBuffer::unbind()
{
    if (GLName)
    {
        GLuint name = GLName;
        glDeleteRenderbuffers(1, &name);
    }
    GLName = 0;
}

// The GL name has to go first: once the buffer is detached, its destructor returns without doing
// anything.
template <class D, class F> void CCommonGLDriver<D, F>::CRenderBuffer::releaseForDriverEnd()
{
    unbind();
    detachFromDriver();
}

// Storage is made when a target holding the buffer is first bound, not when the buffer is created.
// Later calls return the same name, and 0 means there is no driver or no name. A newly made buffer
// stays bound to GL_RENDERBUFFER.
template <class D, class F> std::uint32_t CCommonGLDriver<D, F>::CRenderBuffer::createStorage()
{
    if (GLName)
        return GLName;
    // Without a driver there is no GL to make storage in.
    if (!Driver)
        return 0;
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    if (!name)
        return 0;
    GLName = name;
    glBindRenderbuffer(GL_RENDERBUFFER, GLName);
    glRenderbufferStorage(GL_RENDERBUFFER, Driver->getPixelFormatEntry(Format).RenderBufferStorage, Size.Width,
                          Size.Height);
    return GLName;
}

template class COpenGLES2CommonDriver::CRenderBuffer;

// ---- CFramebuffer -------------------------------------------------------------------------------

template <class D, class F> bool CCommonGLDriver<D, F>::CFramebuffer::bind()
{
    CCommonGLDriver* driver = static_cast<CCommonGLDriver*>(Driver);
    // Without framebuffer objects, off-screen targets are drawn in this same window, so their
    // remains are cleared before normal drawing resumes. The target's unbind has to copy its
    // picture out before this runs.
    if (driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT))
        glBindFramebuffer(GL_FRAMEBUFFER, GLName);
    else
        driver->clearBuffers(0xFFFFFFFFu);
    driver->setViewportImpl(Viewport);
    // Undoes what CRenderTarget::bind did to winding and projection, and only if a target was
    // bound before. State.FrontFace is passed as it is, since the window is drawn the right way
    // up.
    if (driver->RenderTargetFlipped)
    {
        driver->RenderTargetFlipped = false;
        driver->setTransform(ETS_PROJECTION, driver->Matrices[ETS_PROJECTION]);
        glFrontFace(FaceWindingMap[driver->State.FrontFace]);
    }
    return true;
}

template class COpenGLES2CommonDriver::CFramebuffer;

// ---- The driver's side --------------------------------------------------------------------------

template <class D, class F>
boost::intrusive_ptr<IRenderBuffer> CCommonGLDriver<D, F>::createRenderBuffer(const core::dimension2d<std::int32_t>& size,
                                                                              E_PIXEL_FORMAT format)
{
    if (!queryFeature(EVDF_FRAMEBUFFER_OBJECT))
        return boost::intrusive_ptr<IRenderBuffer>();
    // The range check guards the table lookup, so a format value outside the enumeration never
    // indexes PixelFormatTable.
    const bool known = static_cast<unsigned>(format) < EPF_COUNT;
    const unsigned used = known ? PixelFormatTable[format].RenderBufferFormat : unsigned(EPF_UNKNOWN);
    if (used >= EPF_COUNT)
    {
        os::Printer::log("Render buffer format not supported", pixel_format::getName(format), ELL_ERROR);
        return boost::intrusive_ptr<IRenderBuffer>();
    }
    // A replacement format is logged but accepted, so the buffer may differ from what was asked
    // for. Callers that must match formats should ask the buffer for its own.
    if (used != static_cast<unsigned>(format))
    {
        char hint[128];
        std::snprintf(hint, sizeof(hint), "using %s instead of %s",
                      pixel_format::getName(static_cast<E_PIXEL_FORMAT>(used)), pixel_format::getName(format));
        os::Printer::log("Render buffer format not supported", hint, ELL_ERROR);
    }
    CRenderBuffer* buffer = new (std::nothrow) CRenderBuffer(static_cast<E_PIXEL_FORMAT>(used), size, this);
    if (!buffer)
        return boost::intrusive_ptr<IRenderBuffer>();
    // The smart pointer takes ownership before the buffer enters the list, which itself owns
    // nothing. The buffer lives as long as callers or targets refer to it.
    boost::intrusive_ptr<IRenderBuffer> result(buffer);
    RenderBuffers.push_back(buffer);
    return result;
}
template boost::intrusive_ptr<IRenderBuffer>
COpenGLES2CommonDriver::createRenderBuffer(const core::dimension2d<std::int32_t>&, E_PIXEL_FORMAT);

template <class D, class F>
boost::intrusive_ptr<IRenderTarget> CCommonGLDriver<D, F>::createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                                              std::uint32_t level)
{
    if (!texture)
        return boost::intrusive_ptr<IRenderTarget>();
    const E_PIXEL_FORMAT format = texture->getPixelFormat();
    const unsigned renderFormat =
        static_cast<unsigned>(format) < EPF_COUNT ? PixelFormatTable[format].RenderBufferFormat : unsigned(EPF_UNKNOWN);
    // Unlike in createRenderBuffer, no replacement is accepted: the target must draw into the
    // texture it was given, whose format is already fixed. The suggested format only appears in
    // the log.
    if (renderFormat != static_cast<unsigned>(format))
    {
        char hint[128];
        std::snprintf(hint, sizeof(hint), "%s (%s is suggested instead)", pixel_format::getName(format),
                      pixel_format::getName(static_cast<E_PIXEL_FORMAT>(renderFormat)));
        os::Printer::log("Texture has an unsupported render target pixel format", hint, ELL_ERROR);
        return boost::intrusive_ptr<IRenderTarget>();
    }
    boost::intrusive_ptr<CRenderTarget> target(new (std::nothrow) CRenderTarget(this));
    // addTarget does the remaining checks, including the level. If it refuses, the smart pointer
    // drops the half-made target. A cube map is always attached by its positive X face, and level
    // 2 of a 256x256 texture gives a 64x64 target.
    if (!target || !target->addTarget(IRenderTarget::EAT_COLOR, texture, ETCMF_POSITIVE_X, level))
        return boost::intrusive_ptr<IRenderTarget>();
    return target;
}
template boost::intrusive_ptr<IRenderTarget>
COpenGLES2CommonDriver::createRenderTarget(const boost::intrusive_ptr<ITexture>&, std::uint32_t);

// The target comes back without attachments; the caller adds them, and the first one accepted
// decides the size. The result is null if memory runs out.
template <class D, class F>
boost::intrusive_ptr<IMultipleRenderTarget> CCommonGLDriver<D, F>::createMultipleRenderTarget()
{
    return boost::intrusive_ptr<IMultipleRenderTarget>(new (std::nothrow) CRenderTarget(this));
}
template boost::intrusive_ptr<IMultipleRenderTarget> COpenGLES2CommonDriver::createMultipleRenderTarget();

// Reads the current target into a new three-channel image. The result is assigned only after a
// successful conversion, so any failure on the way gives null and never a partly filled image.
template <class D, class F> boost::intrusive_ptr<CImage> CCommonGLDriver<D, F>::createScreenShot()
{
    flush();
    const bool screenOnly = RenderTargets.size() == 1;
    // Nothing between here and the end returns early, so the orientation is put back whether or
    // not the read succeeds.
    const E_ORIENTATION savedOrientation = Orientation;
    // The screen is read as the device holds it.
    if (screenOnly)
        setOrientation(EOO_0);

    boost::intrusive_ptr<CImage> result;
    const IRenderTarget* target = getCurrentRenderTarget();
    if (target && target->getSize().Width > 0 && target->getSize().Height > 0)
    {
        const core::dimension2d<std::int32_t> size = target->getSize();
        boost::intrusive_ptr<CImage> image(new (std::nothrow) CImage(EPF_R8G8B8, size));
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        // The area may come back smaller than asked for. Only a full-size area is read: if 800x600
        // were cut to 800x480, there would be no screenshot.
        if (image && image->getData() &&
            fixUpScreenArea(core::rect<std::int32_t>(0, 0, size.Width, size.Height), x, y, width, height, false,
                            false) &&
            width == size.Width && height == size.Height)
        {
            // The device reads four channels only: read those, then keep three, top row first.
            // GL counts the screen's rows from the bottom; an off-screen target is drawn upside
            // down, so its rows already come top first.
            const bool flip = !RenderTargetFlipped;
            // Computed in 64 bits because the product can exceed 32: 32768x32768 pixels at 4 bytes
            // make 4294967296. An 800x600 picture needs 1920000 bytes.
            const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4u;
            std::uint8_t* rgba = new (std::nothrow) std::uint8_t[bytes];
            if (rgba)
            {
                // GL keeps errors until they are asked for. Emptying them first means that an
                // error seen after the read comes from the read itself.
                while (glGetError() != GL_NO_ERROR)
                {
                }
                glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
                const GLenum error = glGetError();
                if (error != GL_NO_ERROR)
                    os::Printer::logf(ELL_ERROR, "taking screenshot: reading the framebuffer failed (GL error 0x%04x)",
                                      static_cast<unsigned>(error));
                else if (pixel_format::convert(EPF_R8G8B8A8, rgba, static_cast<unsigned>(width) * 4u, EPF_R8G8B8,
                                               image->getData(), image->getPitch(), static_cast<unsigned>(width),
                                               static_cast<unsigned>(height), flip))
                    result = image;
                delete[] rgba;
            }
        }
    }

    if (screenOnly)
        setOrientation(savedOrientation);
    return result;
}
template boost::intrusive_ptr<CImage> COpenGLES2CommonDriver::createScreenShot();

template <class D, class F>
bool CCommonGLDriver<D, F>::captureFramebufferImpl(const boost::intrusive_ptr<ITexture>&,
                                                   const core::position2d<std::int32_t>&,
                                                   const core::rect<std::int32_t>&, std::uint8_t,
                                                   E_TEXTURE_CUBE_MAP_FACE, bool)
{
    return false;
}
template bool COpenGLES2CommonDriver::captureFramebufferImpl(const boost::intrusive_ptr<ITexture>&,
                                                             const core::position2d<std::int32_t>&,
                                                             const core::rect<std::int32_t>&, std::uint8_t,
                                                             E_TEXTURE_CUBE_MAP_FACE, bool);

} // namespace video
} // namespace korin
