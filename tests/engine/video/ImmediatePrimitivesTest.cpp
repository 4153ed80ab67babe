// The driver's own primitives (lines, outlines, the full-screen quad) as they reach the
// device's draw, the clipping of 2D rectangles and colour interpolation.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/processBuffer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "tests/support/RecordingDriver.h"

using namespace korin;
using namespace korin::video;
using tarn::test::RecordedDraw;
using tarn::test::RecordingDriver;

namespace {

// Fixture that gives each test its own recording driver, so Draws holds only what that test issued
// and one test's transforms or scratch state cannot leak into the next. Tests call a drawing
// method, fetch the record through onlyDraw() and read vertices back with position() and colour().
class ImmediatePrimitives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Driver = new RecordingDriver();
        // The scratch buffers and stream sets are the driver's implementation-dependent data.
        if (Driver->getProcessBufferPoolSize() == 0)
            Driver->initImplementationDependentData();
    }
    // The driver is reference counted, so the fixture gives up its reference with drop() instead
    // of deleting it. References returned by onlyDraw() must not be used after this.
    void TearDown() override { Driver->drop(); }

    // Returns the single draw a test expects. A gtest ASSERT cannot be used in a function that
    // returns a value, so a wrong count is recorded as a failure and the test goes on: with no
    // draw it gets an empty record, with several it gets the last one.
    const RecordedDraw& onlyDraw() const
    {
        // Static, because the function returns a reference and a local record would be gone by the
        // time the caller reads it.
        static const RecordedDraw none;
        EXPECT_EQ(Driver->Draws.size(), 1u);
        return Driver->Draws.empty() ? none : Driver->Draws.back();
    }

    // Rebuilds a vertex position from the three components of the recorded position stream, so
    // tests can compare whole vectors whatever the stride or offset of the stream.
    static core::vector3d<float> position(const RecordedDraw& draw, std::uint32_t vertex)
    {
        return core::vector3d<float>(draw.value(EVA_POSITION, vertex, 0), draw.value(EVA_POSITION, vertex, 1),
                                     draw.value(EVA_POSITION, vertex, 2));
    }

    // A colour channel as the recorded unsigned-byte stream holds it (red first).
    static std::vector<std::uint32_t> colour(const RecordedDraw& draw, std::uint32_t vertex)
    {
        return {std::uint32_t(draw.value(EVA_COLOR0, vertex, 0)), std::uint32_t(draw.value(EVA_COLOR0, vertex, 1)),
                std::uint32_t(draw.value(EVA_COLOR0, vertex, 2)), std::uint32_t(draw.value(EVA_COLOR0, vertex, 3))};
    }

    // Every stream buffer of the draw has let go of the memory it was pointed at.
    static void expectBuffersDetached(const RecordedDraw& draw)
    {
        // Runs after the drawing call has returned. A buffer still pointing at the call's
        // temporary vertex data would dangle from then on, so both pointer and size must be
        // cleared. The vertex values checked beside this are still readable, so they cannot come
        // from the buffers' current memory.
        for (const auto& s : draw.Layout)
        {
            // Layout entries without a buffer have nothing to let go of and are skipped.
            if (s.Buffer)
            {
                EXPECT_EQ(s.Buffer->getData(), nullptr);
                EXPECT_EQ(s.Buffer->getSize(), 0u);
            }
        }
        // Unindexed draws, such as the single line and the quad, have no index buffer.
        if (draw.Primitives.getIndexBuffer())
        {
            EXPECT_EQ(draw.Primitives.getIndexBuffer()->getData(), nullptr);
        }
    }

    RecordingDriver* Driver = nullptr;
};

// The constructor takes alpha first, while colour() lists red first: these arguments read back as
// {255, 128, 0, 255}.
const SColor Orange(255, 255, 128, 0);

TEST_F(ImmediatePrimitives, A3DLineIsOneLineOfTwoColouredVertices)
{
    // The negative and fractional coordinates would show up any rounding or loss of sign on the
    // way to the stream.
    Driver->draw3DLine(core::vector3d<float>(1, 2, 3), core::vector3d<float>(-4, 5.5f, 6), Orange);

    const RecordedDraw& draw = onlyDraw();
    EXPECT_EQ(draw.Primitives.getIndexCount(), 2u);
    EXPECT_EQ(draw.Primitives.getPrimitiveType(), EPT_LINES);
    EXPECT_EQ(draw.Primitives.getIndexBuffer(), nullptr);
    EXPECT_EQ(draw.Primitives.getIndexType(), EIT_NONE);
    EXPECT_EQ(draw.Primitives.getVertexStart(), 0u);
    // The vertex end is exclusive: vertices 0 and 1 give the range 0 to 2.
    EXPECT_EQ(draw.Primitives.getVertexEnd(), 2u);
    EXPECT_EQ(draw.VertexCount, 2u);
    EXPECT_FALSE(draw.HasBinding);

    // One 16-byte record per vertex: the colour at byte 0, the position at byte 4.
    const auto* positions = draw.stream(EVA_POSITION);
    const auto* colours = draw.stream(EVA_COLOR0);
    // Fatal checks, because both pointers are dereferenced just below.
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(colours, nullptr);
    // Four bytes of colour plus three four-byte floats make 16.
    EXPECT_EQ(positions->Stride, 16u);
    EXPECT_EQ(positions->Offset, 4u);
    EXPECT_EQ(colours->Offset, 0u);
    // One shared buffer means the two attributes are interleaved, unlike the triangle outline,
    // which keeps them apart.
    EXPECT_EQ(positions->Buffer, colours->Buffer);

    EXPECT_EQ(position(draw, 0), core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(position(draw, 1), core::vector3d<float>(-4, 5.5f, 6));
    for (std::uint32_t v = 0; v < 2; ++v)
        EXPECT_EQ(colour(draw, v), (std::vector<std::uint32_t>{255, 128, 0, 255}));
    expectBuffersDetached(draw);
}

TEST_F(ImmediatePrimitives, A2DLineLiesInThePlaneZ0)
{
    // The null driver draws no 2D lines of its own: the interface's line is called directly.
    Driver->IVideoDriver::draw2DLine(core::position2d<std::int32_t>(10, -20), core::position2d<std::int32_t>(300, 400), Orange);

    const RecordedDraw& draw = onlyDraw();
    EXPECT_EQ(draw.Primitives.getIndexCount(), 2u);
    EXPECT_EQ(draw.Primitives.getPrimitiveType(), EPT_LINES);
    // The integer coordinates arrive as floats with their sign kept, and z is filled in as 0.
    EXPECT_EQ(position(draw, 0), core::vector3d<float>(10, -20, 0));
    EXPECT_EQ(position(draw, 1), core::vector3d<float>(300, 400, 0));
}

TEST_F(ImmediatePrimitives, ATriangleOutlineIsThreeIndexedLines)
{
    Driver->draw3DTriangle(core::triangle3d<float>(core::vector3d<float>(0, 0, 0), core::vector3d<float>(1, 0, 0),
                                                   core::vector3d<float>(0, 1, 0)),
                           Orange);

    const RecordedDraw& draw = onlyDraw();
    EXPECT_EQ(draw.Primitives.getIndexType(), EIT_16BIT);
    EXPECT_EQ(draw.Primitives.getPrimitiveType(), EPT_LINES);
    EXPECT_EQ(draw.Primitives.getOffset(), 0u);
    // The pairs 0-1, 1-2 and 2-0 close the loop, so three vertices serve six line ends without
    // being repeated.
    EXPECT_EQ(draw.Indices, (std::vector<std::uint32_t>{0, 1, 1, 2, 2, 0}));
    EXPECT_EQ(draw.Primitives.getVertexEnd(), 3u);
    EXPECT_EQ(draw.VertexCount, 3u);
    EXPECT_EQ(position(draw, 1), core::vector3d<float>(1, 0, 0));
    EXPECT_EQ(position(draw, 2), core::vector3d<float>(0, 1, 0));
    // Positions and colours come from two buffers.
    EXPECT_NE(draw.stream(EVA_POSITION)->Buffer, draw.stream(EVA_COLOR0)->Buffer);
    for (std::uint32_t v = 0; v < 3; ++v)
        EXPECT_EQ(colour(draw, v), (std::vector<std::uint32_t>{255, 128, 0, 255}));
    expectBuffersDetached(draw);
}

TEST_F(ImmediatePrimitives, ABoxOutlineIsTwelveEdgesOverItsEightCorners)
{
    // The three sides have different, non-zero lengths, so swapped axes would show in corner 7 and
    // no two corners coincide.
    Driver->draw3DBox(core::aabbox3d<float>(core::vector3d<float>(0, 0, 0), core::vector3d<float>(1, 2, 3)), Orange);

    const RecordedDraw& draw = onlyDraw();
    EXPECT_EQ(draw.Primitives.getIndexCount(), 24u);
    // Two indices make one line, so 24 indices are 12 edges.
    EXPECT_EQ(draw.Primitives.getPrimitiveCount(), 12u);
    EXPECT_EQ(draw.Primitives.getVertexEnd(), 8u);
    EXPECT_EQ(position(draw, 0), core::vector3d<float>(0, 0, 0));
    EXPECT_EQ(position(draw, 7), core::vector3d<float>(1, 2, 3));
    // Fatal, because the loop below reads indices 0 to 23 without checking again.
    ASSERT_EQ(draw.Indices.size(), 24u);

    // Every edge joins two corners that differ along exactly one axis, and every corner
    // meets three edges: the outline of the box and nothing else.
    std::vector<int> edgesAtCorner(8, 0);
    for (std::size_t i = 0; i < 24; i += 2)
    {
        const core::vector3d<float> a = position(draw, draw.Indices[i]);
        const core::vector3d<float> b = position(draw, draw.Indices[i + 1]);
        // Each comparison counts as 0 or 1, so the sum is the number of axes on which the ends
        // differ. An edge from (0, 0, 0) to (1, 0, 0) gives 1, a face diagonal 2 and a space
        // diagonal 3. This works only because no side of the box has zero length.
        const int differing = (a.X != b.X) + (a.Y != b.Y) + (a.Z != b.Z);
        EXPECT_EQ(differing, 1) << "edge " << i / 2;
        ++edgesAtCorner[draw.Indices[i]];
        ++edgesAtCorner[draw.Indices[i + 1]];
    }
    // Eight corners with three edge ends each account for all 24 indices.
    EXPECT_EQ(edgesAtCorner, std::vector<int>(8, 3));
}

TEST_F(ImmediatePrimitives, A2DLineListIsWidenedToFloatsInTheProcessHeapAndGivenBack)
{
    core::position2d<std::int32_t> corners[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    std::uint16_t indices[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    // The last colour has every byte at 0x80, so its alpha must come through as 128 and not be
    // forced to 255.
    SColor colours[4] = {SColor(0xFF0000FF), SColor(0xFF00FF00), SColor(0xFFFF0000), SColor(0x80808080)};
    // Taken before the call, so the comparison at the end shows that the temporary float positions
    // were released again. Anything left allocated would lower the figure.
    const int available = core::getProcessBufferHeapAvailableMemory();

    // The counts are vertices first, then lines: four corners and four lines, hence eight indices.
    Driver->draw2DLines(corners, indices, colours, 4, 4);

    const RecordedDraw& draw = onlyDraw();
    EXPECT_EQ(draw.Primitives.getIndexCount(), 8u);
    EXPECT_EQ(draw.Primitives.getVertexStart(), 0u);
    EXPECT_EQ(draw.Primitives.getVertexEnd(), 4u);
    EXPECT_EQ(draw.Primitives.getIndexType(), EIT_16BIT);
    EXPECT_EQ(draw.Indices, (std::vector<std::uint32_t>{0, 1, 1, 2, 2, 3, 3, 0}));
    EXPECT_EQ(position(draw, 2), core::vector3d<float>(100, 50, 0));
    EXPECT_EQ(colour(draw, 1), (std::vector<std::uint32_t>{0, 255, 0, 255}));
    EXPECT_EQ(colour(draw, 3), (std::vector<std::uint32_t>{128, 128, 128, 128}));
    EXPECT_EQ(core::getProcessBufferHeapAvailableMemory(), available);
}

TEST_F(ImmediatePrimitives, LineListsWithoutDataOrCountsDrawNothing)
{
    core::vector3d<float> positions[2] = {{0, 0, 0}, {1, 1, 1}};
    std::uint16_t indices[2] = {0, 1};
    SColor colours[2] = {Orange, Orange};
    // Each call leaves out exactly one thing, a pointer or a count, with the rest valid, so a
    // missing check for any of them would show up as a recorded draw.
    Driver->draw3DLines(nullptr, indices, colours, 2, 1);
    Driver->draw3DLines(positions, nullptr, colours, 2, 1);
    Driver->draw3DLines(positions, indices, nullptr, 2, 1);
    Driver->draw3DLines(positions, indices, colours, 0, 1);
    Driver->draw3DLines(positions, indices, colours, 2, 0);
    Driver->draw2DLines(nullptr, indices, colours, 2, 1);
    EXPECT_TRUE(Driver->Draws.empty());
}

TEST_F(ImmediatePrimitives, NothingIsDrawnWhileTheScratchDataIsGone)
{
    // Undoes what SetUp() prepared. The drawing calls must then return without drawing, and
    // TearDown() must still be able to drop the driver in this state.
    Driver->clearImplementationDependentData();
    Driver->draw3DLine(core::vector3d<float>(), core::vector3d<float>(1, 1, 1), Orange);
    Driver->draw3DBox(core::aabbox3d<float>(), Orange);
    const SColor colours[4] = {Orange, Orange, Orange, Orange};
    Driver->drawFullScreenQuad(colours);
    EXPECT_TRUE(Driver->Draws.empty());
}

TEST_F(ImmediatePrimitives, TheFullScreenQuadIsDrawnWithoutTransformsWhichAreThenRestored)
{
    // The three matrices differ from each other and from identity, so a transform that is not
    // restored, or is restored into the wrong slot, fails the comparisons at the end.
    core::CMatrix4<float> world;
    world.setTranslation(core::vector3d<float>(5, 6, 7));
    core::CMatrix4<float> view;
    view[0] = 2.f;
    core::CMatrix4<float> projection;
    projection[14] = -1.f;
    Driver->setTransform(ETS_WORLD, world);
    Driver->setTransform(ETS_VIEW, view);
    Driver->setTransform(ETS_PROJECTION, projection);
    // The low byte of the packed value is the channel read back first, so the four colours number
    // the vertices 1 to 4 and a swapped corner would be noticed.
    const SColor colours[4] = {SColor(0xFF000001), SColor(0xFF000002), SColor(0xFF000003), SColor(0xFF000004)};

    Driver->drawFullScreenQuad(colours);

    const RecordedDraw& draw = onlyDraw();
    // The world matrix as it stood during the draw, not as it is now.
    EXPECT_TRUE(draw.World.isIdentity());
    EXPECT_EQ(draw.Primitives.getPrimitiveType(), EPT_TRIANGLE_STRIP);
    EXPECT_EQ(draw.Primitives.getIndexCount(), 4u);
    EXPECT_EQ(draw.Primitives.getIndexBuffer(), nullptr);
    EXPECT_EQ(draw.Primitives.getVertexEnd(), 4u);
    // Strip order: the first three corners form one triangle and the last three the other,
    // together covering the square from -1 to 1. With identity transforms these coordinates reach
    // the device unchanged.
    const core::vector3d<float> corners[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
    for (std::uint32_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(position(draw, v), corners[v]);
        EXPECT_EQ(draw.value(EVA_COLOR0, v, 0), float(v + 1));
    }

    EXPECT_EQ(Driver->getTransform(ETS_WORLD), world);
    EXPECT_EQ(Driver->getTransform(ETS_VIEW), view);
    EXPECT_EQ(Driver->getTransform(ETS_PROJECTION), projection);
    // The identity flag has to be restored along with the elements. If it stayed set from the
    // draw, code relying on it would treat this scaled view as identity.
    EXPECT_FALSE(Driver->getTransform(ETS_VIEW).getDefinitelyIdentityMatrix());
    expectBuffersDetached(draw);
}

// ---- clip ---------------------------------------------------------------------------------

const SColor Black(255, 0, 0, 0);
const SColor White(255, 255, 255, 255);

// Lists the channels red first and alpha last, the same order as colour() above, so a failed
// comparison prints the separate values.
std::vector<std::uint32_t> channels(SColor c) { return {c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()}; }

TEST(Clip, TheLeftHalfCutAwayHalvesTheSourceAndBlendsTheLeftCorners)
{
    core::rect<std::int32_t> destination(0, 0, 100, 100);
    core::rect<float> source(0, 0, 1, 1);
    // Upper-left, lower-left, lower-right, upper-right: black on the left, white on the right.
    SColor colours[4] = {Black, Black, White, White};

    // clip() works in place on the destination, the source and the colours, and returns whether
    // the rectangles meet.
    EXPECT_TRUE(IVideoDriver::clip(destination, source, core::rect<std::int32_t>(50, 0, 200, 200), colours));

    // The left edge moves 50 of 100 units, so the source's left edge moves by the same half, from
    // 0 to 0.5.
    EXPECT_EQ(destination, core::rect<std::int32_t>(50, 0, 100, 100));
    EXPECT_EQ(source, core::rect<float>(0.5f, 0, 1, 1));
    // 255 + 0.5 × (0 − 255) = 127.5, truncated.
    EXPECT_EQ(channels(colours[0]), (std::vector<std::uint32_t>{127, 127, 127, 255}));
    EXPECT_EQ(channels(colours[1]), (std::vector<std::uint32_t>{127, 127, 127, 255}));
    EXPECT_EQ(colours[2], White);
    EXPECT_EQ(colours[3], White);
}

TEST(Clip, EachEdgeMovesItsSourceEdgeByTheFractionCutAway)
{
    // A clip rectangle with the destination and source expected after clipping.
    struct Case
    {
        core::rect<std::int32_t> clip;
        core::rect<std::int32_t> destination;
        core::rect<float> source;
    };
    // The destination (0, 0, 100, 100) with the source (0, 0, 1, 1).
    const Case cases[] = {
        {{-50, -50, 75, 500}, {0, 0, 75, 100}, {0, 0, 0.75f, 1}},
        {{-50, -50, 500, 80}, {0, 0, 100, 80}, {0, 0, 1, 0.8f}},
        {{30, -50, 500, 500}, {30, 0, 100, 100}, {0.3f, 0, 1, 1}},
        {{-50, 10, 500, 500}, {0, 10, 100, 100}, {0, 0.1f, 1, 1}},
        // All four: the left fraction is 20 of the 60 left after the right edge, the top one
        // 10 of the 50 left after the bottom edge.
        {{20, 10, 60, 50}, {20, 10, 60, 50}, {0.2f, 0.1f, 0.6f, 0.5f}},
    };
    // In the last case the right edge loses 40 of 100, leaving a source width of 0.6, and the left
    // edge then moves 20/60 of that, which is 0.2. Vertically the bottom leaves 0.5, and 10/50 of
    // it is 0.1.
    for (const Case& c : cases)
    {
        core::rect<std::int32_t> destination(0, 0, 100, 100);
        core::rect<float> source(0, 0, 1, 1);
        // The colours are optional: null clips only the rectangles.
        EXPECT_TRUE(IVideoDriver::clip(destination, source, c.clip, nullptr));
        EXPECT_EQ(destination, c.destination);
        // The fractions are not exact in binary floating point, so the source edges are compared
        // with a tolerance.
        EXPECT_NEAR(source.UpperLeftCorner.X, c.source.UpperLeftCorner.X, 1e-6f);
        EXPECT_NEAR(source.UpperLeftCorner.Y, c.source.UpperLeftCorner.Y, 1e-6f);
        EXPECT_NEAR(source.LowerRightCorner.X, c.source.LowerRightCorner.X, 1e-6f);
        EXPECT_NEAR(source.LowerRightCorner.Y, c.source.LowerRightCorner.Y, 1e-6f);
    }
}

TEST(Clip, TheBottomEdgeBlendsTheLowerCornersTowardsTheUpperOnes)
{
    core::rect<std::int32_t> destination(0, 0, 100, 100);
    core::rect<float> source(0, 0, 1, 1);
    // Corners run upper-left, lower-left, lower-right, upper-right, so only entries 1 and 2 may
    // change here.
    SColor colours[4] = {White, Black, Black, White};
    EXPECT_TRUE(IVideoDriver::clip(destination, source, core::rect<std::int32_t>(0, 0, 100, 75), colours));
    // A quarter cut away: the lower corners become 255 + 0.75 × (0 − 255) = 63.75.
    EXPECT_EQ(channels(colours[1]), (std::vector<std::uint32_t>{63, 63, 63, 255}));
    EXPECT_EQ(channels(colours[2]), (std::vector<std::uint32_t>{63, 63, 63, 255}));
    EXPECT_EQ(colours[0], White);
    EXPECT_EQ(colours[3], White);
}

TEST(Clip, RectanglesApartAreRefusedUntouchedAndTouchingOnesAreKept)
{
    const core::rect<std::int32_t> clipRect(0, 0, 100, 100);
    // Each rectangle misses the clip rectangle by a single unit on one side: right, below, left
    // and above.
    const core::rect<std::int32_t> apart[] = {{101, 0, 200, 100}, {0, 101, 100, 200}, {-100, 0, -1, 100},
                                              {0, -100, 100, -1}};
    for (const auto& start : apart)
    {
        core::rect<std::int32_t> destination = start;
        core::rect<float> source(0, 0, 1, 1);
        SColor colours[4] = {Black, Black, White, White};
        EXPECT_FALSE(IVideoDriver::clip(destination, source, clipRect, colours));
        EXPECT_EQ(destination, start);
        EXPECT_EQ(source, core::rect<float>(0, 0, 1, 1));
        EXPECT_EQ(colours[0], Black);
        EXPECT_EQ(colours[3], White);
    }

    // Shares only the edge x = 100. The right edge loses all 100 units, so destination and source
    // shrink to zero width, yet the result is true: true does not promise a visible area.
    core::rect<std::int32_t> touching(100, 0, 200, 100);
    core::rect<float> source(0, 0, 1, 1);
    EXPECT_TRUE(IVideoDriver::clip(touching, source, clipRect, nullptr));
    EXPECT_EQ(touching, core::rect<std::int32_t>(100, 0, 100, 100));
    EXPECT_EQ(source, core::rect<float>(0, 0, 0, 1));
}

TEST(Clip, AnInsideOutClipRectangleHoldsNothing)
{
    core::rect<std::int32_t> destination(0, 0, 100, 100);
    core::rect<float> source(0, 0, 1, 1);
    // Left is 50 and right is 0. Compared edge by edge it still overlaps the destination, so the
    // inverted order has to be refused in its own right.
    EXPECT_FALSE(IVideoDriver::clip(destination, source, core::rect<std::int32_t>(50, 0, 0, 100), nullptr));
    EXPECT_EQ(destination, core::rect<std::int32_t>(0, 0, 100, 100));
    EXPECT_EQ(source, core::rect<float>(0, 0, 1, 1));
}

TEST(Clip, FarApartCornersDoNotOverflow)
{
    // The width is 4294967295, too large for a signed 32-bit subtraction. The tiny clip rectangle
    // sits near the middle of that range, so the source edges all end up very close to 0.5.
    core::rect<std::int32_t> destination(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    core::rect<float> source(0, 0, 1, 1);
    EXPECT_TRUE(IVideoDriver::clip(destination, source, core::rect<std::int32_t>(0, 0, 10, 10), nullptr));
    EXPECT_EQ(destination, core::rect<std::int32_t>(0, 0, 10, 10));
    EXPECT_NEAR(source.UpperLeftCorner.X, 0.5f, 1e-6f);
    EXPECT_NEAR(source.LowerRightCorner.Y, 0.5f, 1e-6f);
}

TEST(ColourInterpolation, WeightsOutsideZeroToOneAreClamped)
{
    // The weight d belongs to the colour the method is called on: 1 gives a, 0 gives b.
    const SColor a(200, 10, 20, 30);
    const SColor b(100, 110, 220, 0);
    struct Case
    {
        float d;
        SColor expected;
    };
    // Alpha is blended like the other channels: at 0.25 it is 200 - 75 = 125, and blue is 30 -
    // 22.5 = 7.5, truncated to 7. Without clamping, d = 2 would push alpha to 300, beyond a byte.
    const Case cases[] = {
        {1.f, a},
        {2.f, a},
        {0.f, b},
        {-1.f, b},
        // this + (1 − d)(other − this), truncated: 10 + 50 = 60, 20 + 100 = 120, 30 − 15 = 15.
        {0.5f, SColor(150, 60, 120, 15)},
        {0.25f, SColor(125, 85, 170, 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channels(a.getInterpolated(b, c.d)), channels(c.expected)) << "d = " << c.d;
}

} // namespace
