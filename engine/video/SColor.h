#pragma once
// Colours: SColor packs four 8-bit components in one 32-bit word (red in the low byte,
// then green, blue and alpha in the top byte); SColorf holds four floats, normally 0 to 1.

#include <cstdint>

namespace korin {
namespace video {

class SColor
{
public:
    constexpr SColor() : color(0) {}
    constexpr explicit SColor(std::uint32_t value) : color(value) {}
    constexpr SColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
        : color(((a & 0xFF) << 24) | ((b & 0xFF) << 16) | ((g & 0xFF) << 8) | (r & 0xFF))
    {
    }

    constexpr std::uint32_t getAlpha() const { return color >> 24; }
    constexpr std::uint32_t getRed() const { return color & 0xFF; }
    constexpr std::uint32_t getGreen() const { return (color >> 8) & 0xFF; }
    constexpr std::uint32_t getBlue() const { return (color >> 16) & 0xFF; }

    void set(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) { *this = SColor(a, r, g, b); }

    // The blend d·this + (1 − d)·other per channel, d clamped to [0, 1] (so 1 gives this
    // colour and 0 the other), each channel truncated.
    SColor getInterpolated(const SColor& other, float d) const
    {
        // A NaN weight counts as 0, like any weight below the range.
        if (!(d >= 0.f))
            d = 0.f;
        else if (d > 1.f)
            d = 1.f;
        const float inverse = 1.f - d;
        auto channel = [inverse](std::uint32_t mine, std::uint32_t theirs) -> std::uint32_t {
            float v = static_cast<float>(mine) + inverse * (static_cast<float>(theirs) - static_cast<float>(mine));
            if (v < 0.f)
                v = 0.f;
            else if (v > 255.f)
                v = 255.f;
            return static_cast<std::uint32_t>(v);
        };
        return SColor(channel(getAlpha(), other.getAlpha()), channel(getRed(), other.getRed()),
                      channel(getGreen(), other.getGreen()), channel(getBlue(), other.getBlue()));
    }

    bool operator==(const SColor& other) const { return color == other.color; }
    bool operator!=(const SColor& other) const { return color != other.color; }

    std::uint32_t color;
};

class SColorf
{
public:
    // Opaque black.
    constexpr SColorf() : r(0.f), g(0.f), b(0.f), a(1.f) {}
    constexpr SColorf(float red, float green, float blue, float alpha = 1.f) : r(red), g(green), b(blue), a(alpha) {}

    bool operator==(const SColorf& other) const { return r == other.r && g == other.g && b == other.b && a == other.a; }
    bool operator!=(const SColorf& other) const { return !(*this == other); }

    float r;
    float g;
    float b;
    float a;
};

} // namespace video
} // namespace korin
