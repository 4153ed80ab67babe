#include "engine/video/CFPSCounter.h"

#include <climits>
#include <cmath>

namespace korin {
namespace video {

namespace {

// ceil(count × 1000 / elapsed) as an int. The product is formed in 64 bits: a period of a
// few million primitives would wrap a 32-bit product and report a tiny rate.
std::int32_t perSecond(std::uint64_t count, float reciprocalMs)
{
    const float rate = std::ceil(static_cast<float>(count * 1000u) * reciprocalMs);
    if (!(rate < static_cast<float>(INT_MAX)))
        return INT_MAX;
    return static_cast<std::int32_t>(rate);
}

} // namespace

CFPSCounter::CFPSCounter()
    : FPS(60), Primitive(0), StartTime(0), FramesCounted(0), PrimitivesCounted(0), PrimitiveAverage(0),
      PrimitiveTotal(0), DrawCalls(0), DrawCalls2D(0), TextureBindings(0)
{
}

void CFPSCounter::registerFrame(unsigned int nowMs, unsigned int primitives, unsigned int drawCalls,
                                unsigned int drawCalls2D, unsigned int textureBindings)
{
    Primitive = primitives;
    DrawCalls = drawCalls;
    DrawCalls2D = drawCalls2D;
    TextureBindings = textureBindings;
    PrimitiveTotal += primitives;
    PrimitivesCounted += primitives;
    ++FramesCounted;

    // Unsigned difference: a clock that wrapped still gives the elapsed time.
    const std::uint32_t elapsed = nowMs - StartTime;
    if (elapsed < PeriodMs)
        return;

    const float reciprocal = 1.f / static_cast<float>(elapsed);
    FPS = perSecond(FramesCounted, reciprocal);
    PrimitiveAverage = perSecond(PrimitivesCounted, reciprocal);
    StartTime = nowMs;
    FramesCounted = 0;
    PrimitivesCounted = 0;
}

} // namespace video
} // namespace korin
