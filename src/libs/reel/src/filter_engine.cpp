/*
 * Does the pixel work of the bitmap filters on rasters whose buffers the caller supplies: Gaussian
 * blur as separate row and column passes, shadow casting, copying, clearing and compositing.
 * prepare derives the destination rectangle from the source and the filter, and apply picks the
 * operation by filter type. A blur pass reads p.src and writes p.dst, so chaining passes exchanges
 * the two raster descriptions and leaves the pixels in place.
 */
#include "src/libs/reel/src/filter_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "src/libs/reel/src/filters.h"

namespace reel {

namespace {

// x is already a byte offset while column counts pixels, so only column is scaled by bpp. With bpp
// 4, x 8 and column 3, the offset within the row is 8 + 12 = 20.
std::uint8_t* at(const filter_engine::raster& r, int column, int row)
{
    return r.data + r.x + column * r.bpp + (r.y + row) * r.pitch;
}

// The radius of a blur amount, clamped to what the weight buffer holds.
int blur_radius(float amount)
{
    // The negated comparison also sends NaN to radius 0. The fraction is cut below, so 2.9 gives
    // 2, and 300 gives 128.
    if (!(amount > 0.0f))
        return 0;
    return static_cast<int>(std::min(amount, static_cast<float>(filter_engine::max_radius)));
}

// One Gaussian pass: `along_rows` picks rows (true) or columns as the pass direction. False
// when the pass wrote nothing (an amount below one half, an empty source).
bool blur_pass(filter_engine::params& p, float amount, bool along_rows)
{
    const filter_engine::raster& src = p.src;
    const filter_engine::raster& dst = p.dst;
    // Amounts below one half pass nothing, whatever their radius.
    if (!(amount > 0.0f) || static_cast<int>(2.0f * std::min(amount, 1000.0f)) <= 0)
        return false;
    const int n = along_rows ? src.width : src.height;
    const int lines = along_rows ? src.height : src.width;
    if (n <= 0 || lines <= 0)
        return false;
    // An amount from 0.5 up to 1 arrives here with radius 0: a single weight of 1, which copies a
    // one-byte raster unchanged.
    const int r = blur_radius(amount);
    float weights[2 * filter_engine::max_radius + 1];
    gaussian_kernel(weights, r);
    for (int line = 0; line < lines; ++line)
    {
        for (int j = 0; j < n; ++j)
        {
            // The window is cut at the ends of the line without rescaling the weights, so pixels
            // near an edge fade. With n 10 and r 2, j 0 uses t 0 to 2 and j 9 uses t -2 to 0.
            const int t0 = std::max(-r, -j);
            const int t1 = std::min(r, n - 1 - j);
            const int column = along_rows ? j : line;
            const int row = along_rows ? line : j;
            std::uint8_t* out = at(dst, column, row);
            if (src.bpp == 1)
            {
                float sum = 0.0f;
                for (int t = t0; t <= t1; ++t)
                    sum += weights[r + t] * *at(src, along_rows ? j + t : line, along_rows ? line : j + t);
                out[0] = static_cast<std::uint8_t>(static_cast<unsigned>(sum));
                continue;
            }
            float c[3] = {0.0f, 0.0f, 0.0f};
            float alpha = 0.0f;
            for (int t = t0; t <= t1; ++t)
            {
                const std::uint8_t* in = at(src, along_rows ? j + t : line, along_rows ? line : j + t);
                // Colour counts in proportion to its alpha, so fully transparent neighbours add
                // nothing. A value of 200 with alpha 128 under weight 1 gives 200 * 128 / 255 =
                // 100.4, stored as 100.
                const float a = weights[r + t] * in[3];
                for (int k = 0; k < 3; ++k)
                    c[k] += in[k] * a / 255.0f;
                alpha += a;
            }
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<std::uint8_t>(static_cast<unsigned>(c[k]));
            out[3] = static_cast<std::uint8_t>(static_cast<unsigned>(alpha));
        }
    }
    return true;
}

} // namespace

void gaussian_kernel(float* weights, int radius)
{
    // Radius 0 would make sigma 0, which the formula below divides by.
    if (radius <= 0)
    {
        weights[0] = 1.0f;
        return;
    }
    radius = std::min(radius, filter_engine::max_radius);
    const float sigma = radius / 2.0f;
    const float scale = 1.0f / (sigma * std::sqrt(2.0f * 3.14159265358979f));
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i)
    {
        weights[i + radius] = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma)) * scale;
        sum += weights[i + radius];
    }
    // Sampling the curve and cutting its tails leave a sum off 1; dividing by it keeps the level
    // of a uniform area.
    for (int i = 0; i <= 2 * radius; ++i)
        weights[i] /= sum;
}

void filter_engine::copy(raster& src, raster& dst)
{
    // Only the size of src counts: dst needs the same bpp and room for it, and the rows must not
    // overlap, as memcpy demands.
    for (int row = 0; row < src.height; ++row)
        std::memcpy(at(dst, 0, row), at(src, 0, row), static_cast<std::size_t>(src.bpp * src.width));
}

void filter_engine::clear(raster& r)
{
    // Wipes whole rows from data on, ignoring x, y and width. The test keeps a negative size from
    // becoming a huge std::size_t.
    if (r.height > 0 && r.pitch > 0)
        std::memset(r.data, 0, static_cast<std::size_t>(r.height) * static_cast<std::size_t>(r.pitch));
}

void filter_engine::blend(raster& src, raster& dst)
{
    for (int row = 0; row < src.height; ++row)
    {
        // The source is taken as tightly packed four-byte pixels starting at data; its x, y and
        // pitch play no part.
        const std::uint8_t* s = src.data + row * src.width * 4;
        std::uint8_t* d = dst.data + row * dst.pitch;
        for (int i = 0; i < src.width; ++i, s += 4, d += 4)
        {
            const int a = s[3];
            if (a == 0)
                continue;
            // Source-over for colours already multiplied by alpha: s 100 with a 128 over d 200
            // gives 100 + 200 * 127 / 255 = 199.
            for (int k = 0; k < 4; ++k)
                d[k] = static_cast<std::uint8_t>(std::min(255, s[k] + d[k] * (255 - a) / 255));
        }
    }
}

void filter_engine::apply_blur_h(params& p) { blur_pass(p, p.filter->blur_x, true); }

void filter_engine::apply_blur_v(params& p) { blur_pass(p, p.filter->blur_y, false); }

void filter_engine::apply(params& p)
{
    switch (p.filter->type)
    {
    case filter::BLUR:
        // A pass that writes nothing leaves the image where it is: exchanging the rasters after
        // it would hand back the untouched destination instead of the source.
        if (p.filter->blur_x > 0.0f && blur_pass(p, p.filter->blur_x, true))
            std::swap(p.src, p.dst);
        if (p.filter->blur_y > 0.0f && blur_pass(p, p.filter->blur_y, false))
            std::swap(p.src, p.dst);
        // Each pass that wrote has left its result in src, so this last exchange makes dst name
        // it; with no pass at all, dst names the unchanged source.
        std::swap(p.src, p.dst);
        break;
    case filter::DROP_SHADOW:
        copy(p.src, p.dst);
        break;
    case filter::GLOW:
        std::swap(p.src, p.dst);
        clear(p.dst);
        break;
    default:
        break;
    }
}

void filter_engine::apply_shadow(params& p)
{
    const filter& f = *p.filter;
    // The angle is in radians and the offset is cut toward zero: distance 5 at angle 0.785 gives
    // dx 3.
    const int dx = static_cast<int>(f.distance * std::cos(f.angle));
    const int dy = static_cast<int>(f.distance * std::sin(f.angle));
    for (int j = 0; j < p.src.height; ++j)
        for (int i = 0; i < p.src.width; ++i)
        {
            const int a = at(p.src, i, j)[3];
            if (a == 0)
                continue;
            // The shifted position is not clipped, so dst must have room for the source moved by
            // dx and dy.
            std::uint8_t* d = p.dst.data + p.dst.x + 4 * (dx + i) + (p.dst.y + dy + j) * p.dst.pitch;
            d[0] = f.color[0];
            d[1] = f.color[1];
            d[2] = f.color[2];
            d[3] = static_cast<std::uint8_t>(f.color[3] * a / 255);
        }
    // The source has to go on last, because the loop above overwrites whole pixels.
    if (f.flags & 0x20)
        blend(p.src, p.dst);
}

void filter_engine::prepare(params& p)
{
    const filter& f = *p.filter;
    p.dst.x = 0;
    p.dst.y = 0;
    p.dst.width = p.src.width;
    p.dst.height = p.src.height;
    if (f.type == filter::DROP_SHADOW)
    {
        const int dx = static_cast<int>(0.5f + f.distance * std::cos(f.angle));
        const int dy = static_cast<int>(0.5f + f.distance * std::sin(f.angle));
        p.dst.x = dx;
        p.dst.y = dy;
        p.dst.width += std::abs(dx);
        p.dst.height += std::abs(dy);
    }
    else if (f.type == filter::GLOW)
    {
        p.dst.width += 2;
        p.dst.height += 2;
    }
    // A blur widens the rectangle by its amount and moves the origin back by half. For a shadow
    // with source width 20, distance 4, angle 0 and blur_x 4, the width becomes 20 + 4 + 4 = 28
    // and x becomes 4 - 2 = 2.
    p.dst.width += static_cast<int>(f.blur_x + 0.5f);
    p.dst.height += static_cast<int>(f.blur_y + 0.5f);
    p.dst.x -= static_cast<int>(f.blur_x * 0.5f);
    p.dst.y -= static_cast<int>(f.blur_y * 0.5f);
}

} // namespace reel
