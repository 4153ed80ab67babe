#pragma once
// What a display object carries besides its matrix and colour transform: a blend mode and a list
// of bitmap filters, read from the SWF filter list of PlaceObject3 and button records. Colours of
// filters are kept blue, green, red, alpha: the pixel order of the filter rasters.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"

namespace reel {

class stream;

namespace blend_mode {
typedef int id;
}

struct filter
{
    enum filter_type
    {
        DROP_SHADOW = 0,
        BLUR = 1,
        GLOW = 2,
        BEVEL = 3,
        GRADIENT_GLOW = 4,
        CONVOLUTION = 5,
        COLOR_MATRIX = 6,
        GRADIENT_BEVEL = 7
    };

    std::int32_t type = 0;
    // Blue, green, red, alpha.
    std::uint8_t color[4] = {0, 0, 0, 0};
    float angle = 0.0f;
    float distance = 0.0f;
    std::int32_t flags = 0;
    float blur_x = 0.0f;
    float blur_y = 0.0f;
    std::int32_t passes = 0;
};

struct effect
{
    blend_mode::id blend_mode = 0;
    array<filter> filters;

    // Blend mode 0 and no filters: what characters without an effect of their own point at.
    static effect identity;

    effect() = default;
    effect(const effect& other) = default;
    effect& operator=(const effect& other) = default;
    ~effect() { filters.release_buffer(); }
};

// Appends the kept filters of one SWF filter list (drop shadow, blur, glow) to the effect; the
// other kinds are read past and dropped.
void read_filter_list(stream* in, effect& fx);

} // namespace reel
