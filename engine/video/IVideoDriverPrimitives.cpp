// Lines, outlines and the full-screen quad that the driver draws itself, and the clipping of
// 2D rectangles with their texture coordinates and corner colours.

#include <climits>
#include <cstdint>

#include "engine/core/processBuffer.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

namespace {

// One vertex of the line set: colour first, then the position.
struct SLineVertex
{
    SColor Colour;
    float X;
    float Y;
    float Z;
};
static_assert(sizeof(SLineVertex) == 16, "the line set reads 16-byte vertices");

// Points a scratch buffer at memory it does not own. A buffer that reaches the device must
// upload it again even when the memory sits where the last one did.
void pointAt(IBuffer* buffer, void* data, std::uint32_t bytes)
{
    buffer->reset(bytes, data, false);
    if (data && bytes && buffer->getUsage() != EBU_CPU_ONLY)
    {
        buffer->map(EBMA_WRITE_CPU);
        buffer->unmap();
    }
}

// Lets go of the caller's memory once the draw is done, so that no buffer is left pointing
// into a finished call.
void release(IBuffer* buffer)
{
    if (buffer)
        buffer->reset(0, nullptr, false);
}

} // namespace

void IVideoDriver::draw3DLine(const core::vector3d<float>& start, const core::vector3d<float>& end, SColor colour)
{
    if (!LineStreams || !ScratchVertexBuffers[0])
        return;
    SLineVertex vertices[2] = {{colour, start.X, start.Y, start.Z}, {colour, end.X, end.Y, end.Z}};
    pointAt(ScratchVertexBuffers[0].get(), vertices, sizeof(vertices));
    LineStreams->setVertexCount(2);
    draw(LineStreams, CPrimitiveStream(nullptr, EIT_NONE, 0, 2, 0, 2, EPT_LINES), nullptr, nullptr);
    release(ScratchVertexBuffers[0].get());
}

void IVideoDriver::draw3DLines(core::vector3d<float>* positions, std::uint16_t* indices, SColor* colours,
                               std::uint32_t vertexCount, std::uint32_t lineCount)
{
    if (!SeparateColorStreams || !ScratchVertexBuffers[0] || !ScratchVertexBuffers[1] || !ScratchIndexBuffer)
        return;
    if (vertexCount == 0 || lineCount == 0 || !positions || !indices || !colours)
        return;
    // Byte sizes of 64 bits: a count whose data could not be addressed by a buffer draws nothing.
    const std::uint64_t positionBytes = std::uint64_t(vertexCount) * sizeof(core::vector3d<float>);
    const std::uint64_t indexBytes = std::uint64_t(lineCount) * 2 * sizeof(std::uint16_t);
    if (positionBytes > UINT32_MAX || indexBytes > UINT32_MAX)
        return;

    pointAt(ScratchVertexBuffers[0].get(), positions, static_cast<std::uint32_t>(positionBytes));
    pointAt(ScratchVertexBuffers[1].get(), colours, vertexCount * std::uint32_t(sizeof(SColor)));
    pointAt(ScratchIndexBuffer.get(), indices, static_cast<std::uint32_t>(indexBytes));
    SeparateColorStreams->setVertexCount(vertexCount);
    draw(SeparateColorStreams,
         CPrimitiveStream(ScratchIndexBuffer, EIT_16BIT, 0, lineCount * 2, 0, vertexCount, EPT_LINES), nullptr,
         nullptr);
    release(ScratchVertexBuffers[0].get());
    release(ScratchVertexBuffers[1].get());
    release(ScratchIndexBuffer.get());
}

void IVideoDriver::draw3DTriangle(const core::triangle3d<float>& triangle, SColor colour)
{
    core::vector3d<float> corners[3] = {triangle.pointA, triangle.pointB, triangle.pointC};
    std::uint16_t indices[6] = {0, 1, 1, 2, 2, 0};
    SColor colours[3] = {colour, colour, colour};
    IVideoDriver::draw3DLines(corners, indices, colours, 3, 3);
}

void IVideoDriver::draw3DBox(const core::aabbox3d<float>& box, SColor colour)
{
    const core::vector3d<float> centre = (box.MinEdge + box.MaxEdge) * 0.5f;
    const core::vector3d<float> half = centre - box.MaxEdge;
    const core::vector3d<float> low = centre + half;
    const core::vector3d<float> high = centre - half;

    core::vector3d<float> corners[8] = {
        {low.X, low.Y, low.Z},  {low.X, high.Y, low.Z},  {low.X, low.Y, high.Z},  {low.X, high.Y, high.Z},
        {high.X, low.Y, low.Z}, {high.X, high.Y, low.Z}, {high.X, low.Y, high.Z}, {high.X, high.Y, high.Z}};
    std::uint16_t indices[24] = {5, 1, 1, 3, 3, 7, 7, 5, 0, 2, 2, 6, 6, 4, 4, 0, 1, 0, 3, 2, 7, 6, 5, 4};
    SColor colours[8] = {colour, colour, colour, colour, colour, colour, colour, colour};
    IVideoDriver::draw3DLines(corners, indices, colours, 8, 12);
}

void IVideoDriver::draw2DLine(const core::position2d<std::int32_t>& start, const core::position2d<std::int32_t>& end,
                              SColor colour)
{
    // The interface's own line, whatever a driver makes of its 3D lines.
    IVideoDriver::draw3DLine(core::vector3d<float>(static_cast<float>(start.X), static_cast<float>(start.Y), 0.f),
               core::vector3d<float>(static_cast<float>(end.X), static_cast<float>(end.Y), 0.f), colour);
}

void IVideoDriver::draw2DLines(core::position2d<std::int32_t>* positions, std::uint16_t* indices, SColor* colours,
                               std::uint32_t vertexCount, std::uint32_t lineCount)
{
    if (vertexCount == 0 || lineCount == 0 || !positions || !indices || !colours)
        return;
    // The process heap takes an int size; larger requests draw nothing.
    const std::uint64_t bytes = std::uint64_t(vertexCount) * sizeof(core::vector3d<float>);
    if (bytes > static_cast<std::uint64_t>(INT_MAX))
        return;
    core::vector3d<float>* points = static_cast<core::vector3d<float>*>(core::allocProcessBuffer(static_cast<int>(bytes)));
    if (!points)
        return;
    for (std::uint32_t i = 0; i < vertexCount; ++i)
        points[i] = core::vector3d<float>(static_cast<float>(positions[i].X), static_cast<float>(positions[i].Y), 0.f);
    IVideoDriver::draw3DLines(points, indices, colours, vertexCount, lineCount);
    core::releaseProcessBuffer(points);
}

void IVideoDriver::drawFullScreenQuad(const SColor* colours)
{
    if (!colours || !LineStreams || !ScratchVertexBuffers[0])
        return;

    const core::CMatrix4<float> world = getTransform(ETS_WORLD);
    const core::CMatrix4<float> view = getTransform(ETS_VIEW);
    const core::CMatrix4<float> projection = getTransform(ETS_PROJECTION);
    const core::CMatrix4<float> identity;
    setTransform(ETS_WORLD, identity);
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_PROJECTION, identity);

    SLineVertex vertices[4] = {{colours[0], -1.f, -1.f, 0.f},
                               {colours[1], -1.f, 1.f, 0.f},
                               {colours[2], 1.f, -1.f, 0.f},
                               {colours[3], 1.f, 1.f, 0.f}};
    pointAt(ScratchVertexBuffers[0].get(), vertices, sizeof(vertices));
    LineStreams->setVertexCount(4);
    draw(LineStreams, CPrimitiveStream(nullptr, EIT_NONE, 0, 4, 0, 4, EPT_TRIANGLE_STRIP), nullptr, nullptr);
    release(ScratchVertexBuffers[0].get());

    setTransform(ETS_WORLD, world);
    setTransform(ETS_VIEW, view);
    setTransform(ETS_PROJECTION, projection);
}

bool IVideoDriver::clip(core::rect<std::int32_t>& destination, core::rect<float>& source,
                        const core::rect<std::int32_t>& clipRect, SColor* colours)
{
    core::position2d<std::int32_t>& dUL = destination.UpperLeftCorner;
    core::position2d<std::int32_t>& dLR = destination.LowerRightCorner;
    const core::position2d<std::int32_t>& cUL = clipRect.UpperLeftCorner;
    const core::position2d<std::int32_t>& cLR = clipRect.LowerRightCorner;

    if (cLR.X < dUL.X || cLR.Y < dUL.Y || dLR.X < cUL.X || dLR.Y < cUL.Y)
        return false;
    // A clip rectangle turned inside out holds nothing; clipping against it would divide by
    // an empty or negative extent.
    if (cLR.X < cUL.X || cLR.Y < cUL.Y)
        return false;

    // Differences in 64 bits: the extents of far-apart corners do not fit 32.
    auto fraction = [](std::int64_t part, std::int64_t whole) {
        return static_cast<float>(part) / static_cast<float>(whole);
    };

    enum
    {
        UPPER_LEFT = 0,
        LOWER_LEFT,
        LOWER_RIGHT,
        UPPER_RIGHT
    };
    // Cuts fraction f off one side: the source edge moves that far towards the opposite edge,
    // and each of the side's two corner colours towards the corner facing it.
    auto cut = [colours](float f, float& sourceEdge, float sourceOpposite, int facing0, int corner0, int facing1,
                         int corner1) {
        sourceEdge = sourceEdge + f * (sourceOpposite - sourceEdge);
        if (colours)
        {
            colours[corner0] = colours[facing0].getInterpolated(colours[corner0], f);
            colours[corner1] = colours[facing1].getInterpolated(colours[corner1], f);
        }
    };

    if (cLR.X < dLR.X)
    {
        cut(fraction(std::int64_t(dLR.X) - cLR.X, std::int64_t(dLR.X) - dUL.X), source.LowerRightCorner.X,
            source.UpperLeftCorner.X, UPPER_LEFT, UPPER_RIGHT, LOWER_LEFT, LOWER_RIGHT);
        dLR.X = cLR.X;
    }
    if (cLR.Y < dLR.Y)
    {
        cut(fraction(std::int64_t(dLR.Y) - cLR.Y, std::int64_t(dLR.Y) - dUL.Y), source.LowerRightCorner.Y,
            source.UpperLeftCorner.Y, UPPER_LEFT, LOWER_LEFT, UPPER_RIGHT, LOWER_RIGHT);
        dLR.Y = cLR.Y;
    }
    if (dUL.X < cUL.X)
    {
        cut(fraction(std::int64_t(cUL.X) - dUL.X, std::int64_t(dLR.X) - dUL.X), source.UpperLeftCorner.X,
            source.LowerRightCorner.X, UPPER_RIGHT, UPPER_LEFT, LOWER_RIGHT, LOWER_LEFT);
        dUL.X = cUL.X;
    }
    if (dUL.Y < cUL.Y)
    {
        cut(fraction(std::int64_t(cUL.Y) - dUL.Y, std::int64_t(dLR.Y) - dUL.Y), source.UpperLeftCorner.Y,
            source.LowerRightCorner.Y, LOWER_LEFT, UPPER_LEFT, LOWER_RIGHT, UPPER_RIGHT);
        dUL.Y = cUL.Y;
    }
    return true;
}

} // namespace video
} // namespace korin
