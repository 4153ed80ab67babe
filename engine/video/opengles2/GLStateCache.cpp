// The GL render-state cache: a state reaches GL only when it differs from the cached value,
// and a change first draws the pending batch with the state it was recorded under.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "engine/video/CMaterial.h"
#include "engine/video/SRenderPass.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"

namespace korin {
namespace video {

// ---- GL tables --------------------------------------------------------------------------------

const std::uint32_t CCommonGLDriverBase::BlendFactorMap[15] = {GL_ZERO,
                                                               GL_ONE,
                                                               GL_SRC_COLOR,
                                                               GL_ONE_MINUS_SRC_COLOR,
                                                               GL_SRC_ALPHA,
                                                               GL_ONE_MINUS_SRC_ALPHA,
                                                               GL_DST_COLOR,
                                                               GL_ONE_MINUS_DST_COLOR,
                                                               GL_DST_ALPHA,
                                                               GL_ONE_MINUS_DST_ALPHA,
                                                               GL_CONSTANT_COLOR,
                                                               GL_ONE_MINUS_CONSTANT_COLOR,
                                                               GL_CONSTANT_ALPHA,
                                                               GL_ONE_MINUS_CONSTANT_ALPHA,
                                                               GL_SRC_ALPHA_SATURATE};
// The tables are indexed directly with the engine's enumeration values, so their order has to
// follow the enumerations, and a new value needs its GL constant at its own index. The array
// lengths are the limits that mapped() checks against.
const std::uint32_t CCommonGLDriverBase::BlendEquationMap[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT,
                                                                GL_FUNC_REVERSE_SUBTRACT, 0x8007, 0x8008};
const std::uint32_t CCommonGLDriverBase::FaceCullingMap[3] = {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK};
const std::uint32_t CCommonGLDriverBase::FaceWindingMap[2] = {GL_CCW, GL_CW};
// Shared by the depth function and the stencil function, so a change to an entry affects both.
const std::uint32_t CCommonGLDriverBase::CompareFuncMap[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Serves the fail, depth fail and pass operations alike. GL_INCR and GL_DECR stop at the ends of
// the range while the WRAP forms go round, from 255 to 0 in an 8-bit buffer.
const std::uint32_t CCommonGLDriverBase::StencilOpMap[8] = {GL_KEEP, GL_ZERO,      GL_REPLACE, GL_INCR,
                                                            GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};

namespace {

// The enumeration values without a GL entry ("Separate" and anything past it) are not sent:
// GL would refuse them and the cache would no longer say what GL holds.
template <std::size_t N> bool mapped(const std::uint32_t (&)[N], unsigned value) { return value < N; }

// Neither reads nor writes the cache, so a caller that means the change to last stores the flag
// itself. clearBuffers makes use of this to switch the scissor test for a moment while State keeps
// the requested value.
void enableCap(GLenum capability, bool enable)
{
    if (enable)
        glEnable(capability);
    else
        glDisable(capability);
}

// Scales a colour byte to GL's 0..1 range: 0 gives 0, 51 gives 0.2 and 255 gives 1.
GLfloat channel(std::uint32_t value) { return static_cast<GLfloat>(value) / 255.f; }

// Leaves State.ClearColor alone, which lets clearBuffers use it to put the cached colour back
// after a black clear.
void sendClearColor(SColor colour)
{
    glClearColor(channel(colour.getRed()), channel(colour.getGreen()), channel(colour.getBlue()),
                 channel(colour.getAlpha()));
}

void sendBlendColor(SColor colour)
{
    glBlendColor(channel(colour.getRed()), channel(colour.getGreen()), channel(colour.getBlue()),
                 channel(colour.getAlpha()));
}

// Needed while RenderTargetFlipped is set: the projection is then mirrored vertically, and a
// triangle that was counter-clockwise reaches GL clockwise.
E_FACE_WINDING opposite(E_FACE_WINDING winding) { return winding == EFW_CCW ? EFW_CW : EFW_CCW; }

} // namespace

// ---- Screen key and the driver-level record -------------------------------------------------

std::uint32_t CCommonGLDriverBase::getScreenKey() const
{
    // An off-screen target passes rectangles through unconverted, so its key must differ from
    // every orientation's, also from orientation 0.
    return RenderTargets.size() <= 1 ? static_cast<std::uint32_t>(Orientation) : 4u;
}

void CCommonGLDriverBase::getRenderState(detail::driver::SRenderState& state) const
{
    // The caller's bits from 22 up are kept and the lower 22 rebuilt: stencil mask in bits 0 to 7,
    // clear stencil in 8 to 15, colour mask in 16 to 19, dither in 20, scissor enable in 21.
    // setRenderState unpacks the same layout, so the two have to change together.
    std::uint32_t word = state.word0 & ~std::uint32_t(0x3FFFFF);
    word |= State.StencilMask;
    word |= static_cast<std::uint32_t>(State.ClearStencil) << 8;
    // Red goes to bit 16 and alpha to bit 19. With a stencil mask of 0xFF, a clear stencil of 0,
    // the four channels and dither on and the scissor off, the low 22 bits come to 0x1F00FF.
    for (unsigned i = 0; i < 4; ++i)
        if (State.ColorMask[i])
            word |= 1u << (16 + i);
    if (State.DitherEnable)
        word |= 1u << 20;
    if (State.ScissorEnable)
        word |= 1u << 21;
    state.word0 = word;
    state.clearColor = State.ClearColor;
    state.clearDepth = State.ClearDepth;
    state.depthNear = State.DepthNear;
    state.depthFar = State.DepthFar;
    // This is the engine's rectangle, not the converted one GL received. setRenderState converts
    // it anew, so a record taken under one orientation can be put back under another.
    state.scissor = State.Scissor;
}

// ---- Single setters ---------------------------------------------------------------------------

#define KORIN_GL_ENABLE_SETTER(Setter, Field, Capability)                                                          \
    template <class D, class F> void CCommonGLDriver<D, F>::Setter(bool enable)                                    \
    {                                                                                                              \
        if (State.Field == enable)                                                                                 \
            return;                                                                                                \
        flush();                                                                                                   \
        enableCap(Capability, enable);                                                                             \
        State.Field = enable;                                                                                      \
    }                                                                                                              \
    template void COpenGLES2CommonDriver::Setter(bool);

// Each line defines one setter together with its explicit instantiation. The order inside matters:
// the flush runs while GL and the cache still hold the old value, and the new one is sent and
// stored afterwards without a second comparison, so it holds even if the flush itself changed the
// field.
KORIN_GL_ENABLE_SETTER(setBlendEnable, BlendEnable, GL_BLEND)
KORIN_GL_ENABLE_SETTER(setCullFaceEnable, CullFaceEnable, GL_CULL_FACE)
KORIN_GL_ENABLE_SETTER(setDepthTestEnable, DepthTestEnable, GL_DEPTH_TEST)
KORIN_GL_ENABLE_SETTER(setDitherEnable, DitherEnable, GL_DITHER)
KORIN_GL_ENABLE_SETTER(setPolygonOffsetFillEnable, PolygonOffsetFillEnable, GL_POLYGON_OFFSET_FILL)
KORIN_GL_ENABLE_SETTER(setSampleAlphaToCoverageEnable, SampleAlphaToCoverageEnable, GL_SAMPLE_ALPHA_TO_COVERAGE)
KORIN_GL_ENABLE_SETTER(setSampleCoverageEnable, SampleCoverageEnable, GL_SAMPLE_COVERAGE)
KORIN_GL_ENABLE_SETTER(setScissorEnable, ScissorEnable, GL_SCISSOR_TEST)
KORIN_GL_ENABLE_SETTER(setStencilTestEnable, StencilTestEnable, GL_STENCIL_TEST)

#undef KORIN_GL_ENABLE_SETTER

template <class D, class F> void CCommonGLDriver<D, F>::setBlendColor(SColor colour)
{
    // The colour feeds the four GL_CONSTANT entries of BlendFactorMap. It is sent and cached
    // whether or not the current factors use it, so a later change of factors finds it in place.
    if (State.BlendColor == colour)
        return;
    flush();
    sendBlendColor(colour);
    State.BlendColor = colour;
}
template void COpenGLES2CommonDriver::setBlendColor(SColor);

template <class D, class F> void CCommonGLDriver<D, F>::setBlendEquation(E_BLEND_EQUATION equation)
{
    // An equation beyond the table is dropped without a report: the batch is not flushed and
    // neither GL nor the cache changes. The other setters that look up a table treat such values
    // the same way.
    if (State.BlendEquation == equation || !mapped(BlendEquationMap, equation))
        return;
    flush();
    glBlendEquation(BlendEquationMap[equation]);
    State.BlendEquation = equation;
}
template void COpenGLES2CommonDriver::setBlendEquation(E_BLEND_EQUATION);

template <class D, class F>
void CCommonGLDriver<D, F>::setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination)
{
    // GL takes both factors in one call, so a change of either resends the pair. If one of them
    // has no entry the whole request is dropped; sending the valid half would leave a mixture that
    // nobody asked for.
    if ((State.BlendSource == source && State.BlendDestination == destination) ||
        !mapped(BlendFactorMap, source) || !mapped(BlendFactorMap, destination))
        return;
    flush();
    glBlendFunc(BlendFactorMap[source], BlendFactorMap[destination]);
    State.BlendSource = static_cast<std::uint8_t>(source);
    State.BlendDestination = static_cast<std::uint8_t>(destination);
}
template void COpenGLES2CommonDriver::setBlendFunc(E_BLEND_FACTOR, E_BLEND_FACTOR);

template <class D, class F> void CCommonGLDriver<D, F>::setColorMask(bool red, bool green, bool blue, bool alpha)
{
    bool* mask = State.ColorMask;
    // The four channels share one GL call, so the flush and the call are skipped only when none of
    // them changes.
    if (mask[0] == red && mask[1] == green && mask[2] == blue && mask[3] == alpha)
        return;
    flush();
    glColorMask(red, green, blue, alpha);
    mask[0] = red;
    mask[1] = green;
    mask[2] = blue;
    mask[3] = alpha;
}
template void COpenGLES2CommonDriver::setColorMask(bool, bool, bool, bool);

template <class D, class F> void CCommonGLDriver<D, F>::setClearColor(SColor colour)
{
    if (State.ClearColor == colour)
        return;
    flush();
    sendClearColor(colour);
    // clearBuffers may set GL's clear colour to black for a moment and restores it from this
    // field, so the field has to match what was sent last.
    State.ClearColor = colour;
}
template void COpenGLES2CommonDriver::setClearColor(SColor);

template <class D, class F> void CCommonGLDriver<D, F>::setCullFace(E_FACE_SIDE side)
{
    if (State.CullFace == side || !mapped(FaceCullingMap, side))
        return;
    flush();
    glCullFace(FaceCullingMap[side]);
    State.CullFace = side;
}
template void COpenGLES2CommonDriver::setCullFace(E_FACE_SIDE);

template <class D, class F> void CCommonGLDriver<D, F>::setFrontFace(E_FACE_WINDING winding)
{
    if (State.FrontFace == winding || !mapped(FaceWindingMap, winding))
        return;
    flush();
    // The cache keeps the winding that was asked for, not the one GL received. With
    // RenderTargetFlipped set, EFW_CCW is sent as GL_CW and cached as EFW_CCW. The comparison
    // above therefore holds only as long as the flag stays the same.
    glFrontFace(FaceWindingMap[RenderTargetFlipped ? opposite(winding) : winding]);
    State.FrontFace = winding;
}
template void COpenGLES2CommonDriver::setFrontFace(E_FACE_WINDING);

template <class D, class F> void CCommonGLDriver<D, F>::setDepthFunc(E_COMPARE_FUNC function)
{
    if (State.DepthFunc == function || !mapped(CompareFuncMap, function))
        return;
    flush();
    glDepthFunc(CompareFuncMap[function]);
    State.DepthFunc = function;
}
template void COpenGLES2CommonDriver::setDepthFunc(E_COMPARE_FUNC);

template <class D, class F> void CCommonGLDriver<D, F>::setDepthMask(bool enable)
{
    if (State.DepthMask == enable)
        return;
    flush();
    glDepthMask(enable);
    State.DepthMask = enable;
}
template void COpenGLES2CommonDriver::setDepthMask(bool);

template <class D, class F> void CCommonGLDriver<D, F>::setClearDepth(float depth)
{
    if (State.ClearDepth == depth)
        return;
    flush();
    // GL clamps the depth to 0..1, while the cache keeps the number as given. Repeating the same
    // call is still recognised, since it is compared with the given number.
    glClearDepthf(depth);
    State.ClearDepth = depth;
}
template void COpenGLES2CommonDriver::setClearDepth(float);

template <class D, class F> void CCommonGLDriver<D, F>::setDepthRange(float zNear, float zFar)
{
    // Near and far travel in one call, so a change of either sends both. Near may be larger than
    // far, which reverses the depth range.
    if (State.DepthNear == zNear && State.DepthFar == zFar)
        return;
    flush();
    glDepthRangef(zNear, zFar);
    State.DepthNear = zNear;
    State.DepthFar = zFar;
}
template void COpenGLES2CommonDriver::setDepthRange(float, float);

template <class D, class F> void CCommonGLDriver<D, F>::setLineWidth(float width)
{
    if (State.LineWidth == width)
        return;
    flush();
    glLineWidth(width);
    State.LineWidth = width;
}
template void COpenGLES2CommonDriver::setLineWidth(float);

// The shaders receive the point size; GL has no state for it.
template <class D, class F> void CCommonGLDriver<D, F>::setPointSize(float size)
{
    if (State.PointSize == size)
        return;
    // No GL call follows, but the flush is still needed: the pending vertices were recorded under
    // the old size and have to be drawn before the field changes.
    flush();
    State.PointSize = size;
}
template void COpenGLES2CommonDriver::setPointSize(float);

// Drawing emulates line and point modes; GL has no state for them.
template <class D, class F> void CCommonGLDriver<D, F>::setPolygonModeFront(E_POLYGON_MODE mode)
{
    if (State.PolygonModeFront == mode)
        return;
    // As with the point size, the batch has to be drawn under the old mode, because the field is
    // what drawing goes by.
    flush();
    State.PolygonModeFront = mode;
}
template void COpenGLES2CommonDriver::setPolygonModeFront(E_POLYGON_MODE);

template <class D, class F> void CCommonGLDriver<D, F>::setPolygonModeBack(E_POLYGON_MODE mode)
{
    if (State.PolygonModeBack == mode)
        return;
    flush();
    State.PolygonModeBack = mode;
}
template void COpenGLES2CommonDriver::setPolygonModeBack(E_POLYGON_MODE);

template <class D, class F> void CCommonGLDriver<D, F>::setPolygonOffset(float factor, float units)
{
    if (State.PolygonOffsetFactor == factor && State.PolygonOffsetUnits == units)
        return;
    flush();
    glPolygonOffset(factor, units);
    State.PolygonOffsetFactor = factor;
    State.PolygonOffsetUnits = units;
}
template void COpenGLES2CommonDriver::setPolygonOffset(float, float);

template <class D, class F> void CCommonGLDriver<D, F>::setSampleCoverageValue(float value)
{
    if (State.SampleCoverageValue == value)
        return;
    flush();
    // GL sets value and inversion in one call. Each of the two setters passes the other's cached
    // half, so changing one leaves the other as it was.
    glSampleCoverage(value, State.SampleCoverageInvert);
    State.SampleCoverageValue = value;
}
template void COpenGLES2CommonDriver::setSampleCoverageValue(float);

template <class D, class F> void CCommonGLDriver<D, F>::setSampleCoverageInvert(bool invert)
{
    if (State.SampleCoverageInvert == invert)
        return;
    flush();
    glSampleCoverage(State.SampleCoverageValue, invert);
    State.SampleCoverageInvert = invert;
}
template void COpenGLES2CommonDriver::setSampleCoverageInvert(bool);

namespace {

// The stencil function triple and the operation triple as GL takes them; false when a value has
// no GL entry.
bool sendStencilFunc(unsigned function, std::uint8_t reference, std::uint8_t mask)
{
    // The false return lets apply leave its cache fields untouched when nothing was sent. The
    // helper itself does not write the cache.
    if (!mapped(CCommonGLDriverBase::CompareFuncMap, function))
        return false;
    glStencilFunc(CCommonGLDriverBase::CompareFuncMap[function], reference, mask);
    return true;
}

bool sendStencilOp(unsigned fail, unsigned zFail, unsigned zPass)
{
    // A reference to the array and not a pointer, since mapped() takes the length from the array's
    // type. The three operations are checked before the call, so GL gets either a complete triple
    // or nothing.
    const std::uint32_t(&map)[8] = CCommonGLDriverBase::StencilOpMap;
    if (!mapped(map, fail) || !mapped(map, zFail) || !mapped(map, zPass))
        return false;
    glStencilOp(map[fail], map[zFail], map[zPass]);
    return true;
}

} // namespace

template <class D, class F> void CCommonGLDriver<D, F>::setStencilFunc(E_COMPARE_FUNC function)
{
    if (State.StencilFunc == function || !mapped(CompareFuncMap, function))
        return;
    flush();
    // Reference and mask are read from the cache after the flush, so the call repeats the values
    // current at that moment. The function passed mapped() above, which is the one thing that
    // makes the helper return false, so its result needs no check.
    sendStencilFunc(function, State.StencilFuncRef, State.StencilFuncMask);
    State.StencilFunc = static_cast<std::uint8_t>(function);
}
template void COpenGLES2CommonDriver::setStencilFunc(E_COMPARE_FUNC);

template <class D, class F> void CCommonGLDriver<D, F>::setStencilFuncRef(std::uint8_t reference)
{
    if (State.StencilFuncRef == reference)
        return;
    flush();
    // GL has no call for the reference alone; the cached function and mask are sent along with it.
    sendStencilFunc(State.StencilFunc, reference, State.StencilFuncMask);
    State.StencilFuncRef = reference;
}
template void COpenGLES2CommonDriver::setStencilFuncRef(std::uint8_t);

template <class D, class F> void CCommonGLDriver<D, F>::setStencilFuncMask(std::uint8_t mask)
{
    if (State.StencilFuncMask == mask)
        return;
    flush();
    sendStencilFunc(State.StencilFunc, State.StencilFuncRef, mask);
    State.StencilFuncMask = mask;
}
template void COpenGLES2CommonDriver::setStencilFuncMask(std::uint8_t);

template <class D, class F> void CCommonGLDriver<D, F>::setStencilOpFail(E_STENCIL_OP operation)
{
    if (State.StencilOpFail == operation || !mapped(StencilOpMap, operation))
        return;
    flush();
    // The two operations that do not change come from the cache, as glStencilOp replaces the three
    // together. The setters for depth fail and pass work the same way, with the new value in their
    // own position.
    sendStencilOp(operation, State.StencilOpZFail, State.StencilOpZPass);
    State.StencilOpFail = static_cast<std::uint8_t>(operation);
}
template void COpenGLES2CommonDriver::setStencilOpFail(E_STENCIL_OP);

template <class D, class F> void CCommonGLDriver<D, F>::setStencilOpZFail(E_STENCIL_OP operation)
{
    if (State.StencilOpZFail == operation || !mapped(StencilOpMap, operation))
        return;
    flush();
    sendStencilOp(State.StencilOpFail, operation, State.StencilOpZPass);
    State.StencilOpZFail = static_cast<std::uint8_t>(operation);
}
template void COpenGLES2CommonDriver::setStencilOpZFail(E_STENCIL_OP);

template <class D, class F> void CCommonGLDriver<D, F>::setStencilOpZPass(E_STENCIL_OP operation)
{
    if (State.StencilOpZPass == operation || !mapped(StencilOpMap, operation))
        return;
    flush();
    sendStencilOp(State.StencilOpFail, State.StencilOpZFail, operation);
    State.StencilOpZPass = static_cast<std::uint8_t>(operation);
}
template void COpenGLES2CommonDriver::setStencilOpZPass(E_STENCIL_OP);

template <class D, class F> void CCommonGLDriver<D, F>::setStencilMask(std::uint8_t mask)
{
    if (State.StencilMask == mask)
        return;
    flush();
    glStencilMask(mask);
    // Restricts which stencil bits are written. clearBuffers lifts it for a stencil clear and then
    // restores it from here.
    State.StencilMask = mask;
}
template void COpenGLES2CommonDriver::setStencilMask(std::uint8_t);

template <class D, class F> void CCommonGLDriver<D, F>::setClearStencil(std::uint8_t value)
{
    if (State.ClearStencil == value)
        return;
    flush();
    glClearStencil(value);
    State.ClearStencil = value;
}
template void COpenGLES2CommonDriver::setClearStencil(std::uint8_t);

namespace {

// glScissor of an engine rectangle; an inverted rectangle scissors everything away rather than
// handing GL a negative size it refuses.
void sendScissor(const CCommonGLDriverBase& driver, const core::rect<std::int32_t>& rectangle)
{
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // allowEmpty is true, and with it fixUpScreenArea returns true on both of its paths, so the
    // result can be ignored. An empty scissor is a valid request that lets no pixel through,
    // whereas the viewport code passes false and skips empty rectangles.
    driver.fixUpScreenArea(rectangle, x, y, width, height, true, false);
    // A rectangle with left 100 and right 60 has a width of -40. It is sent as 0, because
    // glScissor raises an error on negative sizes and would keep the previous box.
    glScissor(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

} // namespace

template <class D, class F> void CCommonGLDriver<D, F>::setScissor(const core::rect<std::int32_t>& rectangle)
{
    // The same engine rectangle turns into different GL numbers when the orientation changes or
    // drawing moves off-screen. The key records the situation the last conversion was made for, so
    // an equal rectangle is sent again once the key differs.
    const std::uint32_t key = getScreenKey();
    if (State.Scissor == rectangle && State.ScissorKey == key)
        return;
    flush();
    sendScissor(*this, rectangle);
    State.Scissor = rectangle;
    State.ScissorKey = key;
}
template void COpenGLES2CommonDriver::setScissor(const core::rect<std::int32_t>&);

// ---- Bulk paths -------------------------------------------------------------------------------

template <class D, class F> void CCommonGLDriver<D, F>::setRenderState(const detail::driver::SRenderState& state)
{
    // The counterpart of getRenderState. Unlike the single setters it does not flush, so a pending
    // batch has to be drawn before the call or it will be drawn under the new state. Bits from 22
    // up are not looked at.
    const std::uint32_t word = state.word0;

    const bool scissor = (word >> 21) & 1u;
    if (State.ScissorEnable != scissor)
    {
        enableCap(GL_SCISSOR_TEST, scissor);
        State.ScissorEnable = scissor;
    }
    const std::uint32_t key = getScreenKey();
    // The rectangle is sent even when the scissor test is off. GL and the cache then agree on it,
    // and switching the test on later needs no further call for the rectangle.
    if (!(State.Scissor == state.scissor && State.ScissorKey == key))
    {
        sendScissor(*this, state.scissor);
        State.Scissor = state.scissor;
        State.ScissorKey = key;
    }

    // Bits 16 to 19 are red, green, blue and alpha. From 0x1F00FF the four come out true, bit 20
    // turns dither on, bit 21 leaves the scissor test off, and the two stencil bytes are 0xFF and
    // 0.
    const bool mask[4] = {((word >> 16) & 1u) != 0, ((word >> 17) & 1u) != 0, ((word >> 18) & 1u) != 0,
                          ((word >> 19) & 1u) != 0};
    if (mask[0] != State.ColorMask[0] || mask[1] != State.ColorMask[1] || mask[2] != State.ColorMask[2] ||
        mask[3] != State.ColorMask[3])
    {
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
        for (unsigned i = 0; i < 4; ++i)
            State.ColorMask[i] = mask[i];
    }
    if (State.ClearColor != state.clearColor)
    {
        sendClearColor(state.clearColor);
        State.ClearColor = state.clearColor;
    }
    if (State.ClearDepth != state.clearDepth)
    {
        glClearDepthf(state.clearDepth);
        State.ClearDepth = state.clearDepth;
    }
    if (State.DepthNear != state.depthNear || State.DepthFar != state.depthFar)
    {
        glDepthRangef(state.depthNear, state.depthFar);
        State.DepthNear = state.depthNear;
        State.DepthFar = state.depthFar;
    }
    const bool dither = (word >> 20) & 1u;
    if (State.DitherEnable != dither)
    {
        enableCap(GL_DITHER, dither);
        State.DitherEnable = dither;
    }
    // The low byte is the stencil write mask; the byte above it, read further down, is the value a
    // stencil clear writes.
    const std::uint8_t stencilMask = static_cast<std::uint8_t>(word & 0xFF);
    if (State.StencilMask != stencilMask)
    {
        glStencilMask(stencilMask);
        State.StencilMask = stencilMask;
    }
    const std::uint8_t clearStencil = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    if (State.ClearStencil != clearStencil)
    {
        glClearStencil(clearStencil);
        State.ClearStencil = clearStencil;
    }
}
template void COpenGLES2CommonDriver::setRenderState(const detail::driver::SRenderState&);

template <class D, class F> void CCommonGLDriver<D, F>::apply(const detail::renderpass::SRenderState& pass)
{
    // Blend.
    if (pass.getBlendEnable())
    {
        // The blend details are compared only for passes that blend. A pass without blending
        // leaves equation, factors and colour alone in GL and in the cache, so they still agree
        // when a later pass switches blending on. The other groups with an enable switch work in
        // the same way. No flush happens here: the pending batch must be drawn beforehand.
        if (!State.BlendEnable)
        {
            glEnable(GL_BLEND);
            State.BlendEnable = true;
        }
        const E_BLEND_EQUATION equation = pass.getBlendEquation();
        if (State.BlendEquation != equation && mapped(BlendEquationMap, equation))
        {
            glBlendEquation(BlendEquationMap[equation]);
            State.BlendEquation = equation;
        }
        const E_BLEND_FACTOR source = pass.getBlendFactorSrc();
        const E_BLEND_FACTOR destination = pass.getBlendFactorDest();
        // Source and destination are handled as a pair, as in setBlendFunc: if one has no entry,
        // both the sent and the cached factors stay as they were.
        if ((State.BlendSource != source || State.BlendDestination != destination) &&
            mapped(BlendFactorMap, source) && mapped(BlendFactorMap, destination))
        {
            glBlendFunc(BlendFactorMap[source], BlendFactorMap[destination]);
            State.BlendSource = static_cast<std::uint8_t>(source);
            State.BlendDestination = static_cast<std::uint8_t>(destination);
        }
        if (State.BlendColor != pass.BlendColor)
        {
            sendBlendColor(pass.BlendColor);
            State.BlendColor = pass.BlendColor;
        }
    }
    else if (State.BlendEnable)
    {
        glDisable(GL_BLEND);
        State.BlendEnable = false;
    }

    // Face culling.
    if (pass.getCullFaceEnable())
    {
        if (!State.CullFaceEnable)
        {
            glEnable(GL_CULL_FACE);
            State.CullFaceEnable = true;
        }
        const E_FACE_SIDE side = pass.getCullFace();
        // A side without an entry leaves the previous side in force while culling itself is
        // already enabled.
        if (State.CullFace != side && mapped(FaceCullingMap, side))
        {
            glCullFace(FaceCullingMap[side]);
            State.CullFace = side;
        }
    }
    else if (State.CullFaceEnable)
    {
        glDisable(GL_CULL_FACE);
        State.CullFaceEnable = false;
    }

    // Depth test.
    if (pass.getDepthTestEnable())
    {
        if (!State.DepthTestEnable)
        {
            glEnable(GL_DEPTH_TEST);
            State.DepthTestEnable = true;
        }
        const E_COMPARE_FUNC function = pass.getDepthFunc();
        if (State.DepthFunc != function && mapped(CompareFuncMap, function))
        {
            glDepthFunc(CompareFuncMap[function]);
            State.DepthFunc = function;
        }
    }
    else if (State.DepthTestEnable)
    {
        glDisable(GL_DEPTH_TEST);
        State.DepthTestEnable = false;
    }

    // Polygon offset: only the fill offset exists in GL; line and point ask for the offset
    // values without changing the fill enable.
    if (pass.getPolygonOffsetFillEnable() || pass.getPolygonOffsetLineEnable() || pass.getPolygonOffsetPointEnable())
    {
        if (pass.getPolygonOffsetFillEnable() && !State.PolygonOffsetFillEnable)
        {
            glEnable(GL_POLYGON_OFFSET_FILL);
            State.PolygonOffsetFillEnable = true;
        }
        if (State.PolygonOffsetFactor != pass.PolygonOffsetFactor || State.PolygonOffsetUnits != pass.PolygonOffsetUnits)
        {
            glPolygonOffset(pass.PolygonOffsetFactor, pass.PolygonOffsetUnits);
            State.PolygonOffsetFactor = pass.PolygonOffsetFactor;
            State.PolygonOffsetUnits = pass.PolygonOffsetUnits;
        }
    }
    else if (State.PolygonOffsetFillEnable)
    {
        glDisable(GL_POLYGON_OFFSET_FILL);
        State.PolygonOffsetFillEnable = false;
    }

    // Sample coverage.
    if (pass.getSampleCoverageEnable())
    {
        if (!State.SampleCoverageEnable)
        {
            glEnable(GL_SAMPLE_COVERAGE);
            State.SampleCoverageEnable = true;
        }
        // Value and inversion are compared together because glSampleCoverage sets both.
        const bool invert = pass.getSampleCoverageInvert();
        if (State.SampleCoverageValue != pass.SampleCoverageValue || State.SampleCoverageInvert != invert)
        {
            glSampleCoverage(pass.SampleCoverageValue, invert);
            State.SampleCoverageValue = pass.SampleCoverageValue;
            State.SampleCoverageInvert = invert;
        }
    }
    else if (State.SampleCoverageEnable)
    {
        glDisable(GL_SAMPLE_COVERAGE);
        State.SampleCoverageEnable = false;
    }

    // Stencil.
    if (pass.getStencilTestEnable())
    {
        if (!State.StencilTestEnable)
        {
            glEnable(GL_STENCIL_TEST);
            State.StencilTestEnable = true;
        }
        // The cache stores the stencil fields as bytes, so the enumeration values are narrowed
        // once and the same bytes are compared, sent and stored.
        const std::uint8_t function = static_cast<std::uint8_t>(pass.getStencilFunc());
        const std::uint8_t reference = pass.getStencilFuncRef();
        const std::uint8_t mask = pass.getStencilFuncMask();
        // The order of the condition matters: the helper runs only when something differs, and the
        // cache is written only when the helper did send. A function without an entry therefore
        // leaves reference and mask unchanged as well.
        if ((State.StencilFunc != function || State.StencilFuncRef != reference || State.StencilFuncMask != mask) &&
            sendStencilFunc(function, reference, mask))
        {
            State.StencilFunc = function;
            State.StencilFuncRef = reference;
            State.StencilFuncMask = mask;
        }
        const std::uint8_t fail = static_cast<std::uint8_t>(pass.getStencilOpFail());
        const std::uint8_t zFail = static_cast<std::uint8_t>(pass.getStencilOpZFail());
        const std::uint8_t zPass = static_cast<std::uint8_t>(pass.getStencilOpZPass());
        // Same scheme as for the function: one operation without an entry holds back the other
        // two, and the cached triple remains the one GL has.
        if ((State.StencilOpFail != fail || State.StencilOpZFail != zFail || State.StencilOpZPass != zPass) &&
            sendStencilOp(fail, zFail, zPass))
        {
            State.StencilOpFail = fail;
            State.StencilOpZFail = zFail;
            State.StencilOpZPass = zPass;
        }
    }
    else if (State.StencilTestEnable)
    {
        glDisable(GL_STENCIL_TEST);
        State.StencilTestEnable = false;
    }

    // Front face, turned over while an off-screen target is bound.
    const E_FACE_WINDING winding = pass.getFrontFace();
    if (State.FrontFace != winding)
    {
        glFrontFace(FaceWindingMap[RenderTargetFlipped ? opposite(winding) : winding]);
        State.FrontFace = winding;
    }

    // Handled outside the depth test group, so a pass that switches the test off still sets the
    // mask. clearBuffers reads the cached value to know whether it has to open the mask for a
    // depth clear.
    const bool depthMask = pass.getDepthMask();
    if (State.DepthMask != depthMask)
    {
        glDepthMask(depthMask);
        State.DepthMask = depthMask;
    }
    if (State.LineWidth != pass.LineWidth)
    {
        glLineWidth(pass.LineWidth);
        State.LineWidth = pass.LineWidth;
    }
    // These three have no GL state behind them, so they are stored without comparing.
    State.PointSize = pass.PointSize;
    State.PolygonModeFront = pass.getPolygonModeFront();
    State.PolygonModeBack = pass.getPolygonModeBack();
    const bool alphaToCoverage = pass.getSampleAlphaToCoverageEnable();
    if (State.SampleAlphaToCoverageEnable != alphaToCoverage)
    {
        enableCap(GL_SAMPLE_ALPHA_TO_COVERAGE, alphaToCoverage);
        State.SampleAlphaToCoverageEnable = alphaToCoverage;
    }
}
template void COpenGLES2CommonDriver::apply(const detail::renderpass::SRenderState&);

template <class D, class F> void CCommonGLDriver<D, F>::restoreRenderState()
{
    // Nothing is compared in this method, since what the cache says about GL does not hold for a
    // new context. The fields themselves are not changed, apart from the two screen keys.
    enableCap(GL_BLEND, State.BlendEnable);
    // The equation is sent only when the driver reports the feature. The table check guards the
    // lookup, as it does for the factors below.
    if (queryFeature(EVDF_BLEND_EQUATION) && mapped(BlendEquationMap, State.BlendEquation))
        glBlendEquation(BlendEquationMap[State.BlendEquation]);
    if (mapped(BlendFactorMap, State.BlendSource) && mapped(BlendFactorMap, State.BlendDestination))
        glBlendFunc(BlendFactorMap[State.BlendSource], BlendFactorMap[State.BlendDestination]);
    // A re-created context starts from GL's defaults, so everything the cache holds goes out,
    // also what a fresh context happens to share with the cache's initial values.
    sendBlendColor(State.BlendColor);
    glColorMask(State.ColorMask[0], State.ColorMask[1], State.ColorMask[2], State.ColorMask[3]);
    sendClearColor(State.ClearColor);
    enableCap(GL_CULL_FACE, State.CullFaceEnable);
    // The index is used unchecked: setCullFace and apply store a side only after mapped() has
    // accepted it. The depth function below relies on the same rule.
    glCullFace(FaceCullingMap[State.CullFace]);
    // The cached winding is the requested one, so the swap for a flipped target has to be applied
    // again here.
    glFrontFace(FaceWindingMap[RenderTargetFlipped ? opposite(State.FrontFace) : State.FrontFace]);
    enableCap(GL_DEPTH_TEST, State.DepthTestEnable);
    glDepthFunc(CompareFuncMap[State.DepthFunc]);
    glDepthMask(State.DepthMask);
    glClearDepthf(State.ClearDepth);
    glDepthRangef(State.DepthNear, State.DepthFar);
    enableCap(GL_DITHER, State.DitherEnable);
    glLineWidth(State.LineWidth);
    enableCap(GL_POLYGON_OFFSET_FILL, State.PolygonOffsetFillEnable);
    glPolygonOffset(State.PolygonOffsetFactor, State.PolygonOffsetUnits);
    enableCap(GL_SAMPLE_ALPHA_TO_COVERAGE, State.SampleAlphaToCoverageEnable);
    enableCap(GL_SAMPLE_COVERAGE, State.SampleCoverageEnable);
    glSampleCoverage(State.SampleCoverageValue, State.SampleCoverageInvert);
    enableCap(GL_SCISSOR_TEST, State.ScissorEnable);
    sendScissor(*this, State.Scissor);
    // The rectangle was just converted for the present orientation and target. Without the new
    // key, setScissor would compare against the situation of an earlier conversion.
    State.ScissorKey = getScreenKey();
    enableCap(GL_STENCIL_TEST, State.StencilTestEnable);
    sendStencilFunc(State.StencilFunc, State.StencilFuncRef, State.StencilFuncMask);
    sendStencilOp(State.StencilOpFail, State.StencilOpZFail, State.StencilOpZPass);
    glStencilMask(State.StencilMask);
    glClearStencil(State.ClearStencil);
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // An empty viewport is not sent, and its key stays as it was. For one that is sent, the key is
    // renewed so that setViewportImpl can recognise the same rectangle later.
    if (fixUpScreenArea(State.Viewport, x, y, width, height, false, false))
    {
        glViewport(x, y, width, height);
        State.ViewportKey = getScreenKey();
    }
}
template void COpenGLES2CommonDriver::restoreRenderState();

template <class H> void CProgrammableGLDriver<H>::restoreShadowState()
{
    // The order runs from the plain render state through program and attribute arrays to textures,
    // and ends with the material.
    this->restoreRenderState();

    if (CurrentProgram)
    {
        glUseProgram(CurrentProgram);
        const std::int32_t count = MaxVertexAttributes;
        // EnabledAttributeMask is tested for 32 attributes at most, because shifting a 32-bit 1 by
        // 32 or more is undefined. With 40 attributes, 0 to 31 follow the mask and 32 to 39 are
        // disabled in the second loop.
        const std::int32_t masked = count < 32 ? count : 32;
        for (std::int32_t i = 0; i < masked; ++i)
        {
            if (EnabledAttributeMask & (1u << i))
                glEnableVertexAttribArray(static_cast<GLuint>(i));
            else
                glDisableVertexAttribArray(static_cast<GLuint>(i));
        }
        for (std::int32_t i = 32; i < count; ++i)
            glDisableVertexAttribArray(static_cast<GLuint>(i));
    }

    for (unsigned type = 0; type < ETT_COUNT; ++type)
        for (std::uint32_t unit = 0; unit < this->TextureUnitCount; ++unit)
            this->setTexture(unit, nullptr, static_cast<E_TEXTURE_TYPE>(type));

    // Comes last because the loop above has just cleared the texture units; done earlier, textures
    // bound by the material's parameters would be removed again.
    if (this->CurrentMaterial)
        commitCurrentMaterialDirectParameters(0);
}
template void COpenGLES2ProgrammableDriver::restoreShadowState();

template <class H> void CProgrammableGLDriver<H>::forgetProgramBinding()
{
    // GL and the shadow values are reset together: program 0, the attribute arrays off and an
    // empty mask. With CurrentProgram at 0, restoreShadowState skips its program and attribute
    // part until a program is bound again.
    glUseProgram(0);
    CurrentProgram = 0;
    for (std::int32_t i = 0; i < MaxVertexAttributes; ++i)
        glDisableVertexAttribArray(static_cast<GLuint>(i));
    EnabledAttributeMask = 0;
}
template void COpenGLES2ProgrammableDriver::forgetProgramBinding();

// ---- Clears, viewport ---------------------------------------------------------------------------

template <class D, class F> void CCommonGLDriver<D, F>::clearBuffers(std::uint32_t flags)
{
    // Batched geometry was issued before the clear and has to reach the buffers first; drawn
    // later, it would appear on top of the cleared picture.
    flush();

    GLbitfield mask = 0;
    if (flags & 1u)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & 2u)
    {
        // glClear respects the depth mask, so a closed mask would turn the depth clear into
        // nothing. It is opened in GL only; State.DepthMask keeps the requested value and tells
        // the end of the method to close it again.
        mask |= GL_DEPTH_BUFFER_BIT;
        if (!State.DepthMask)
            glDepthMask(GL_TRUE);
    }
    if (flags & 4u)
    {
        // The stencil write mask limits a clear in the same way, so it is widened to the full byte
        // for the moment. The colour mask gets no such treatment: channels switched off there keep
        // their contents.
        mask |= GL_STENCIL_BUFFER_BIT;
        if (State.StencilMask != 0xFF)
            glStencilMask(0xFF);
    }

    // Tracks what GL has at this point, while State.ScissorEnable stays the requested setting. The
    // two may part below and are brought together again after the clear.
    bool scissorOn = State.ScissorEnable;
    if (DriverFlags & EVDFL_FRAMEBUFFER_SCREEN_SET)
    {
        // A framebuffer screen was set: the whole window is cleared to black once, so that
        // nothing stays outside the framebuffer's area.
        if (scissorOn)
        {
            glDisable(GL_SCISSOR_TEST);
            scissorOn = false;
        }
        // Alpha is not compared, so a transparent or opaque black clear colour is used directly.
        // In the other case black is sent for one clear and the cached colour follows, which is
        // why State.ClearColor is not touched.
        const SColor colour = State.ClearColor;
        if (colour.getRed() == 0 && colour.getGreen() == 0 && colour.getBlue() == 0)
            glClear(GL_COLOR_BUFFER_BIT);
        else
        {
            glClearColor(0.f, 0.f, 0.f, 0.f);
            glClear(GL_COLOR_BUFFER_BIT);
            sendClearColor(colour);
        }
        // Dropping the flag makes this happen once per new framebuffer screen. The block does not
        // depend on flags, so even a call with flags 0 carries it out.
        DriverFlags &= ~std::uint32_t(EVDFL_FRAMEBUFFER_SCREEN_SET);
    }

    if (mask)
    {
        // With several render targets the pointer stays null: the extra area belongs to the
        // screen, and an off-screen clear needs no such limit.
        const IFramebuffer* framebuffer = RenderTargets.size() == 1 ? getFramebuffer() : nullptr;
        if (framebuffer && (framebuffer->getScreenExtraWidth() != 0 || framebuffer->getScreenExtraHeight() != 0))
        {
            // The clear stays inside the framebuffer's area of the screen.
            if (!scissorOn)
            {
                glEnable(GL_SCISSOR_TEST);
                scissorOn = true;
            }
            // Goes through the setter, so the cached rectangle and its key match what GL now has.
            // Its flush finds the batch already drawn at the top of the method.
            setScissor(framebuffer->getViewport());
        }
        glClear(mask);
    }

    // Example: the scissor test was off and the framebuffer has extra area. scissorOn became true
    // above, the cache still says false, so the test is switched off again here.
    if (scissorOn != State.ScissorEnable)
        enableCap(GL_SCISSOR_TEST, State.ScissorEnable);
    // Repeats the conditions under which the masks were opened, so nothing is sent when they
    // already allowed the clear.
    if ((flags & 2u) && !State.DepthMask)
        glDepthMask(GL_FALSE);
    if ((flags & 4u) && State.StencilMask != 0xFF)
        glStencilMask(State.StencilMask);
}
template void COpenGLES2CommonDriver::clearBuffers(std::uint32_t);

template <class D, class F> void CCommonGLDriver<D, F>::setViewportImpl(const core::rect<std::int32_t>& viewport)
{
    // The flush stands before the comparison, so pending geometry is drawn even when the viewport
    // turns out to be unchanged.
    flush();
    const std::uint32_t key = getScreenKey();
    // As with the scissor, an equal rectangle counts as unchanged only under the same screen key.
    if (State.Viewport == viewport && State.ViewportKey == key)
        return;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // An empty or inverted viewport is ignored: GL, the cache and the 2D projection keep the
    // previous one.
    if (!fixUpScreenArea(viewport, x, y, width, height, false, false))
        return;
    glViewport(x, y, width, height);
    // The sizes are taken in 64 bits so that corners far apart do not overflow. The old size has
    // to be read here, before State.Viewport is replaced below.
    const std::int64_t oldWidth = static_cast<std::int64_t>(State.Viewport.LowerRightCorner.X) -
                                  State.Viewport.UpperLeftCorner.X;
    const std::int64_t oldHeight = static_cast<std::int64_t>(State.Viewport.LowerRightCorner.Y) -
                                   State.Viewport.UpperLeftCorner.Y;
    const std::int64_t newWidth = static_cast<std::int64_t>(viewport.LowerRightCorner.X) - viewport.UpperLeftCorner.X;
    const std::int64_t newHeight = static_cast<std::int64_t>(viewport.LowerRightCorner.Y) - viewport.UpperLeftCorner.Y;
    // The 2D projection depends on the viewport's size alone. Moving an 800 x 480 viewport by 10
    // pixels keeps the projection, while shrinking it to 400 x 480 has it rebuilt. Outside 2D mode
    // the projection is left alone.
    if (DrawMode == 1 && (newWidth != oldWidth || newHeight != oldHeight))
        set2DProjection();
    State.Viewport = viewport;
    State.ViewportKey = key;
}
template void COpenGLES2CommonDriver::setViewportImpl(const core::rect<std::int32_t>&);

} // namespace video
} // namespace korin
