#pragma once
// Raster operations of the bitmap filters over plain byte buffers, one byte per pixel (alpha)
// or four (blue, green, red, alpha): copying, clearing, separable Gaussian blur, drop-shadow
// casting and source-over compositing. Stateless; nothing allocates.

#include <cstdint>

namespace reel {

struct filter;

// Fills 2 * radius + 1 weights that sum to 1 (radius 0: the single weight 1).
void gaussian_kernel(float* weights, int radius);

class filter_engine
{
public:
    // A pixel rectangle starting at data + x + y * pitch (x in bytes).
    struct raster
    {
        std::uint8_t* data = nullptr;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t pitch = 0;
        std::int32_t bpp = 1;
    };

    // The operations may exchange src and dst; the result is always the one dst describes.
    struct params
    {
        const ::reel::filter* filter = nullptr;
        raster src;
        raster dst;
    };

    // The largest blur radius in pixels: larger blur amounts are clamped to it.
    static constexpr int max_radius = 128;

    static void copy(raster& src, raster& dst);
    static void clear(raster& r);
    static void blend(raster& src, raster& dst);
    static void apply(params& p);
    static void apply_blur_h(params& p);
    static void apply_blur_v(params& p);
    static void apply_shadow(params& p);
    static void prepare(params& p);
    static void apply_glow(params& p) { (void)p; }
};

} // namespace reel
