#pragma once
// The frame rate and drawing statistics of the video driver. The driver's endScene feeds it
// once per frame; rates are measured over periods of at least 1,500 ms of real time.

#include <cstdint>

namespace korin {
namespace video {

class CFPSCounter
{
public:
    CFPSCounter();

    // Counts one frame that ended at `nowMs` (engine real time) with its statistics.
    void registerFrame(unsigned int nowMs, unsigned int primitives, unsigned int drawCalls, unsigned int drawCalls2D,
                       unsigned int textureBindings);

    // Frames per second of the last finished period (60 before the first one ends).
    int getFPS() const { return FPS; }
    // Primitives of the last frame.
    unsigned int getPrimitive() const { return Primitive; }
    // Primitives per second of the last finished period.
    int getPrimitiveAverage() const { return PrimitiveAverage; }
    // Every primitive since construction (wraps at 2^32).
    unsigned int getPrimitiveTotal() const { return PrimitiveTotal; }
    unsigned int getDrawCalls() const { return DrawCalls; }
    unsigned int getDrawCalls2D() const { return DrawCalls2D; }
    unsigned int getTextureBindings() const { return TextureBindings; }

    // The shortest period over which the rates are measured.
    static constexpr std::uint32_t PeriodMs = 1500;

private:
    std::int32_t FPS;
    std::uint32_t Primitive;
    std::uint32_t StartTime;
    std::uint32_t FramesCounted;
    std::uint32_t PrimitivesCounted;
    std::int32_t PrimitiveAverage;
    std::uint32_t PrimitiveTotal;
    std::uint32_t DrawCalls;
    std::uint32_t DrawCalls2D;
    std::uint32_t TextureBindings;
};

} // namespace video
} // namespace korin
