// Scene framing, 2D mode and quads of the GL drivers, and the conversion of the engine's screen
// rectangles (origin upper left, y down, before the orientation) and projections into what GL
// expects (origin lower left, clip depth -1 to 1, flipped while drawing off-screen).

#include <climits>
#include <cstdint>

#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/EShaderParameterType.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"

namespace korin {
namespace video {

namespace {

// The difference of two coordinates, kept inside int.
std::int32_t extent(std::int32_t from, std::int32_t to)
{
    // The subtraction runs in 64 bits because two int coordinates can lie further apart than int
    // can hold: from -2000000000 to 2000000000 is 4000000000, which comes back as INT_MAX instead
    // of wrapping to a negative size.
    const std::int64_t value = static_cast<std::int64_t>(to) - from;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<std::int32_t>(value);
}

std::int32_t clampToInt(std::int64_t value)
{
    return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<std::int32_t>(value));
}

} // namespace

// ---- Screen areas and projections -------------------------------------------------------------

bool CCommonGLDriverBase::fixUpScreenArea(const core::rect<std::int32_t>& rectangle, std::int32_t& x, std::int32_t& y,
                                          std::int32_t& width, std::int32_t& height, bool allowEmpty,
                                          bool forceScreen) const
{
    // The sizes come from the engine's rectangle, before any conversion. With allowEmpty set, a
    // negative extent is passed on for the caller to deal with. On the false return width and
    // height are already written, x and y are not.
    width = extent(rectangle.UpperLeftCorner.X, rectangle.LowerRightCorner.X);
    height = extent(rectangle.UpperLeftCorner.Y, rectangle.LowerRightCorner.Y);
    if (!allowEmpty && (width <= 0 || height <= 0))
        return false;

    const IFramebuffer* framebuffer = getFramebuffer();
    // forceScreen asks for the screen conversion whatever the number of render targets. Without a
    // framebuffer there is no height to turn y over against, so the rectangle passes through even
    // then.
    if ((RenderTargets.size() != 1 && !forceScreen) || !framebuffer)
    {
        // Off-screen targets take rectangles as they are.
        x = rectangle.UpperLeftCorner.X;
        y = rectangle.UpperLeftCorner.Y;
        return true;
    }

    core::rect<std::int32_t> converted = rectangle;
    screen2Device(converted);
    const core::dimension2d<std::int32_t>& size = framebuffer->getSize();
    std::int64_t fullHeight;
    if (RenderTargets.size() > 1 || (static_cast<unsigned>(Orientation) & 1u) == 0)
        fullHeight = static_cast<std::int64_t>(size.Height) + framebuffer->getScreenExtraHeight();
    else
    {
        // A quarter turn: the device's height is the screen's width.
        const std::int32_t swapped = width;
        width = height;
        height = swapped;
        fullHeight = static_cast<std::int64_t>(size.Width) + framebuffer->getScreenExtraWidth();
    }
    x = converted.UpperLeftCorner.X;
    // GL measures y from the bottom up to the rectangle's lower edge, so both the top and the
    // height come off the full height. With a full height of 480 and a converted rectangle at y 20
    // that is 50 high, y becomes 480 - 20 - 50 = 410.
    y = clampToInt(fullHeight - converted.UpperLeftCorner.Y - height);
    return true;
}

// Works in place and must be given an unconverted projection: a second pass over the same matrix
// would stretch the depth again and undo the flip.
void CCommonGLDriverBase::fixUpProjectionMatrix(core::CMatrix4<float>& matrix) const
{
    // The engine's projections map depth to 0..1; GL clips at -1..1.
    if (matrix[11] == 0.f)
    {
        // A zero in matrix[11] means w does not depend on z, as in an orthographic projection.
        // With w = 1 the new depth is 2z - 1, so the -1 goes to the constant term. The 0.5 and 0.5
        // that set2DProjection puts in elements 10 and 14 would become 1 and 0.
        matrix[14] = 2.f * matrix[14] - 1.f;
        matrix[10] = 2.f * matrix[10];
    }
    else
    {
        // Here w follows z, so the -w of 2z - w goes to the factor of z instead. The form fits
        // projections whose matrix[11] is 1.
        matrix[10] = 2.f * matrix[10] - 1.f;
        matrix[14] = 2.f * matrix[14];
    }
    matrix.setDefinitelyIdentityMatrix(false);

    if (RenderTargetFlipped)
    {
        // Elements 1, 5, 9 and 13 together produce clip y, so negating the four mirrors the
        // picture vertically. That also reverses the winding of triangles, which is why the front
        // face is swapped under the same flag.
        matrix[1] = -matrix[1];
        matrix[5] = -matrix[5];
        matrix[9] = -matrix[9];
        matrix[13] = -matrix[13];
    }

    fixUpProjectionMatrixOrientation(matrix);
}

void CCommonGLDriverBase::set2DProjection()
{
    const core::rect<std::int32_t> viewport = getCurrentViewport();
    const float width = static_cast<float>(extent(viewport.UpperLeftCorner.X, viewport.LowerRightCorner.X));
    const float height = static_cast<float>(extent(viewport.UpperLeftCorner.Y, viewport.LowerRightCorner.Y));
    // An empty viewport has no pixels to map: the projection stays as it was rather than
    // becoming infinite.
    if (width <= 0.f || height <= 0.f)
        return;

    core::CMatrix4<float> projection;
    for (unsigned i = 0; i < 16; ++i)
        projection[i] = 0.f;
    // x runs from 0..width to -1..1 and y from 0..height to 1..-1. For a viewport 200 wide the
    // factor is 0.01 and element 12 is -0.99625, so x = 100 lands at 0.00375. The viewport's
    // position plays no part: 2D coordinates count from its own upper left corner.
    projection[0] = 2.f / width;
    projection[5] = -2.f / height;
    projection[10] = 0.5f;
    // Pixel p lands 0.375 pixel right of and below p, inside the pixel it names.
    projection[12] = -1.f + 0.375f * 2.f / width;
    projection[13] = 1.f - 0.375f * 2.f / height;
    projection[14] = 0.5f;
    projection[15] = 1.f;
    projection.setDefinitelyIdentityMatrix(false);
    setTransform(ETS_PROJECTION, projection);
}

// Writes one quad into the shared QuadVertices, points the position stream's buffer at it and
// draws it. When given, colours must hold four entries in the order upper left, lower left, lower
// right, upper right. The next call overwrites the same vertices.
bool CCommonGLDriverBase::drawQuads(const core::rect<std::int32_t>& destination,
                                    const core::rect<float>& textureCoordinates, const SColor* colours)
{
    if (!Streams2D)
        return false;
    static const SColor white[4] = {SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu),
                                    SColor(0xFFFFFFFFu)};
    if (!colours)
        colours = white;

    const float x0 = static_cast<float>(destination.UpperLeftCorner.X);
    const float y0 = static_cast<float>(destination.UpperLeftCorner.Y);
    const float x1 = static_cast<float>(destination.LowerRightCorner.X);
    const float y1 = static_cast<float>(destination.LowerRightCorner.Y);
    const float u0 = textureCoordinates.UpperLeftCorner.X;
    const float v0 = textureCoordinates.UpperLeftCorner.Y;
    const float u1 = textureCoordinates.LowerRightCorner.X;
    const float v1 = textureCoordinates.LowerRightCorner.Y;

    // A strip: lower right, upper right, lower left, upper left.
    const struct
    {
        float X, Y, U, V;
        unsigned Colour;
    } corners[4] = {{x1, y1, u1, v1, 2}, {x1, y0, u1, v0, 3}, {x0, y1, u0, v1, 1}, {x0, y0, u0, v0, 0}};
    for (unsigned i = 0; i < 4; ++i)
    {
        SQuadVertex& vertex = QuadVertices[i];
        vertex.U = corners[i].U;
        vertex.V = corners[i].V;
        vertex.Color = colours[corners[i].Colour];
        vertex.X = corners[i].X;
        vertex.Y = corners[i].Y;
        vertex.Z = 0.f;
    }

    const SVertexStream* position = Streams2D->getStream(EVA_POSITION);
    IBuffer* buffer = position ? position->Buffer.get() : nullptr;
    if (!buffer)
        return false;
    // The buffer refers to the quad without owning it; reset marks it dirty for the device.
    buffer->reset(sizeof(QuadVertices), QuadVertices, false);
    Streams2D->setVertexCount(4);
    return draw(Streams2D, CPrimitiveStream(nullptr, EIT_NONE, 0, 4, 0, 4, EPT_TRIANGLE_STRIP), nullptr, nullptr);
}

// ---- Scene and 2D mode --------------------------------------------------------------------------

template <class D, class F> bool CCommonGLDriver<D, F>::beginScene()
{
    IVideoDriver::beginScene();
    return true;
}
// The template's body is in this .cpp, so this explicit instantiation is what other translation
// units link against. A further template method defined here needs such a line too.
template bool COpenGLES2CommonDriver::beginScene();

template <class D, class F> bool CCommonGLDriver<D, F>::endScene()
{
    flush();
    IVideoDriver::endScene();
    return true;
}
template bool COpenGLES2CommonDriver::endScene();

template <class D, class F> bool CCommonGLDriver<D, F>::beginScene2D()
{
    // Draws what is still batched before the batching option and the matrices change under it.
    flush();
    // endScene2D uses this to switch batching off again only if it was off here. There is a single
    // set of saved values, so the 2D calls must come in pairs without nesting: a second begin
    // would save the 2D matrices over the 3D ones.
    SavedBatchingOption = (Options & EVDO_BATCHING) != 0;
    if (!SavedBatchingOption)
        setOption(EVDO_BATCHING, true);
    Saved2DTransforms[0] = Matrices[ETS_PROJECTION];
    Saved2DTransforms[1] = Matrices[ETS_WORLD];
    Saved2DTransforms[2] = Matrices[ETS_VIEW];
    const core::CMatrix4<float> identity;
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_WORLD, identity);
    // While this is 1, setViewportImpl rebuilds the 2D projection whenever the viewport's size
    // changes.
    DrawMode = 1;
    set2DProjection();
    return true;
}
template bool COpenGLES2CommonDriver::beginScene2D();

template <class D, class F> bool CCommonGLDriver<D, F>::endScene2D()
{
    // The batched quads have to go out while the 2D matrices are still set; batching and the saved
    // matrices are put back after that.
    flush();
    if (!SavedBatchingOption)
        setOption(EVDO_BATCHING, false);
    DrawMode = 2;
    // Copies: setTransform may store into the matrices the saved ones came from.
    const core::CMatrix4<float> projection = Saved2DTransforms[0];
    const core::CMatrix4<float> world = Saved2DTransforms[1];
    const core::CMatrix4<float> view = Saved2DTransforms[2];
    setTransform(ETS_WORLD, world);
    setTransform(ETS_VIEW, view);
    setTransform(ETS_PROJECTION, projection);
    return true;
}
template bool COpenGLES2CommonDriver::endScene2D();

template <class D, class F>
bool CCommonGLDriver<D, F>::draw2DRectangle(const core::rect<std::int32_t>& destination,
                                            const core::rect<float>& source, const SColor* colours,
                                            const core::rect<std::int32_t>* clip)
{
    boost::intrusive_ptr<ITexture> texture;
    if (CurrentMaterial && CurrentMaterial->getMaterialRenderer())
    {
        const std::uint16_t id = CurrentMaterial->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
        // 0xFFFF is the id of a parameter the renderer does not have. The texture then stays null
        // and the rectangle is drawn without texture coordinates.
        if (id != 0xFFFF)
            CurrentMaterial->getParameter(id, 0, texture);
    }

    core::rect<std::int32_t> target = destination;
    // A texture with a zero side would lead to a division by zero below, so it takes the
    // untextured path.
    if (texture && texture->getWidth() != 0 && texture->getHeight() != 0)
    {
        const float width = static_cast<float>(texture->getWidth());
        const float height = static_cast<float>(texture->getHeight());
        // The source is given in texels. A 256 x 128 texture and a source from (64, 32) to (128,
        // 64) give coordinates from (0.25, 0.25) to (0.5, 0.5).
        core::rect<float> coordinates(source.UpperLeftCorner.X / width, source.UpperLeftCorner.Y / height,
                                      source.LowerRightCorner.X / width, source.LowerRightCorner.Y / height);
        // The clip trims the rectangle and its texture coordinates; the corners keep their colours.
        if (clip && !IVideoDriver::clip(target, coordinates, *clip, nullptr))
            return false;
        return drawQuads(target, coordinates, colours);
    }

    if (clip)
    {
        core::position2d<std::int32_t>& upperLeft = target.UpperLeftCorner;
        core::position2d<std::int32_t>& lowerRight = target.LowerRightCorner;
        // The lower right corner is cut first, then the upper left moves in, and last it is pulled
        // back where the two have crossed. A target from x 0 to 50 under a clip from 100 to 200
        // ends as 50 to 50: a quad without width that is still handed to drawQuads.
        if (lowerRight.X > clip->LowerRightCorner.X)
            lowerRight.X = clip->LowerRightCorner.X;
        if (lowerRight.Y > clip->LowerRightCorner.Y)
            lowerRight.Y = clip->LowerRightCorner.Y;
        if (upperLeft.X < clip->UpperLeftCorner.X)
            upperLeft.X = clip->UpperLeftCorner.X;
        if (upperLeft.Y < clip->UpperLeftCorner.Y)
            upperLeft.Y = clip->UpperLeftCorner.Y;
        if (upperLeft.X > lowerRight.X)
            upperLeft.X = lowerRight.X;
        if (upperLeft.Y > lowerRight.Y)
            upperLeft.Y = lowerRight.Y;
    }
    return drawQuads(target, core::rect<float>(0.f, 0.f, 0.f, 0.f), colours);
}
template bool COpenGLES2CommonDriver::draw2DRectangle(const core::rect<std::int32_t>&, const core::rect<float>&,
                                                      const SColor*, const core::rect<std::int32_t>*);

} // namespace video
} // namespace korin
