#include "src/libs/reel/src/glyph_texture_cache.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include FT_BITMAP_H

#include "src/libs/reel/src/filter_engine.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/render.h"

namespace reel {

namespace {

constexpr int integer_sqrt(int n)
{
    int r = 0;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

struct sqrt_entries
{
    std::uint8_t values[256];
    constexpr sqrt_entries() : values()
    {
        for (int i = 0; i < 256; ++i)
            values[i] = static_cast<std::uint8_t>(integer_sqrt(255 * i));
    }
};

constexpr sqrt_entries s_sqrt_entries;

} // namespace

const std::uint8_t sqrt_table[256] = {
#define REEL_SQRT_ROW(i)                                                                                              \
    s_sqrt_entries.values[i], s_sqrt_entries.values[i + 1], s_sqrt_entries.values[i + 2], s_sqrt_entries.values[i + 3], \
        s_sqrt_entries.values[i + 4], s_sqrt_entries.values[i + 5], s_sqrt_entries.values[i + 6],                     \
        s_sqrt_entries.values[i + 7]
    REEL_SQRT_ROW(0),   REEL_SQRT_ROW(8),   REEL_SQRT_ROW(16),  REEL_SQRT_ROW(24),  REEL_SQRT_ROW(32),
    REEL_SQRT_ROW(40),  REEL_SQRT_ROW(48),  REEL_SQRT_ROW(56),  REEL_SQRT_ROW(64),  REEL_SQRT_ROW(72),
    REEL_SQRT_ROW(80),  REEL_SQRT_ROW(88),  REEL_SQRT_ROW(96),  REEL_SQRT_ROW(104), REEL_SQRT_ROW(112),
    REEL_SQRT_ROW(120), REEL_SQRT_ROW(128), REEL_SQRT_ROW(136), REEL_SQRT_ROW(144), REEL_SQRT_ROW(152),
    REEL_SQRT_ROW(160), REEL_SQRT_ROW(168), REEL_SQRT_ROW(176), REEL_SQRT_ROW(184), REEL_SQRT_ROW(192),
    REEL_SQRT_ROW(200), REEL_SQRT_ROW(208), REEL_SQRT_ROW(216), REEL_SQRT_ROW(224), REEL_SQRT_ROW(232),
    REEL_SQRT_ROW(240), REEL_SQRT_ROW(248)
#undef REEL_SQRT_ROW
};

glyph_texture_cache::glyph_texture_cache(glyph_provider* provider, int width, int height)
    : texture_cache(width, height, 4, false), m_provider(provider)
{
}

glyph_texture_cache::~glyph_texture_cache()
{
    reset();
    m_scratch.resize(0);
    m_scratch.reserve(0);
    m_glow_planes.resize(0);
    m_glow_planes.reserve(0);
}

texture_cache::key glyph_texture_cache::glyph_key(std::uint16_t code, const face_entity* entity, int size,
                                                  const filter_info& filter)
{
    key k;
    const std::uint64_t face = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entity));
    k.m_words[0] = static_cast<std::uint32_t>(face);
    k.m_words[1] = static_cast<std::uint32_t>(face >> 32);
    k.m_words[2] = static_cast<std::uint32_t>(code) | (static_cast<std::uint32_t>(size) & 0xFFFFu) << 16;
    k.m_words[3] = static_cast<std::uint32_t>(filter.glow_size) | static_cast<std::uint32_t>(filter.blur_height) << 8 |
                   static_cast<std::uint32_t>(filter.blur_width) << 16;
    return k;
}

void glyph_texture_cache::get_glyph_region(std::uint16_t code, face_entity* entity, int size,
                                           const filter_info& filter, rect& out)
{
    const key k = glyph_key(code, entity, size, filter);
    region* r = nullptr;
    if (!m_used_regions.get(k, &r))
    {
        if (!add_glyph_region(code, entity, size, filter, false))
        {
            // Batched draws may still sample the regions about to be taken over.
            if (s_render_handler)
                s_render_handler->flush();
            if (!add_glyph_region(code, entity, size, filter, true))
            {
                reset();
                add_glyph_region(code, entity, size, filter, false);
            }
        }
        if (!m_used_regions.get(k, &r))
            return;
    }
    if (!r)
        return;
    out.m_x_min = static_cast<float>(get_region_x(r));
    out.m_x_max = out.m_x_min + static_cast<float>(r->m_width) * 16.0f;
    out.m_y_min = static_cast<float>(get_region_y(r));
    out.m_y_max = out.m_y_min + static_cast<float>(r->m_height) * 16.0f;
}

std::uint8_t* glyph_texture_cache::scratch(std::size_t bytes)
{
    if (bytes > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    const int needed = static_cast<int>(bytes);
    if (m_scratch.size() < needed)
    {
        // Grows by half again, never shrinks.
        const long long grown = static_cast<long long>(m_scratch.size()) * 3 / 2;
        const int target = grown > needed && grown <= INT_MAX ? static_cast<int>(grown) : needed;
        if (!m_scratch.resize(target))
            return nullptr;
    }
    std::memset(m_scratch.data(), 0, bytes);
    return m_scratch.data();
}

// The glyph is stamped at every offset (ox, oy) of the square |ox|, |oy| <= glow, scaled by a
// weight that depends only on d = |ox| + |oy| and never grows with it; each pixel keeps the
// largest stamp. Scaling is monotonic in the coverage, so the largest stamp of distance d comes
// from the largest coverage over the offsets of distance d or less (a nearer offset has at
// least that weight). Those offsets are a diamond of radius d while d <= glow, and beyond it
// the octagon the square cuts off the diamond: the square of radius d - glow widened by the
// diamond of radius 2 glow - d. Diamonds grow by cross-shaped steps and squares by a row and a
// column step, all maxima over bytes, and each distance is scaled once, instead of the
// (2 glow + 1)^2 scaled stamps.
void glyph_texture_cache::stamp_glow(const coverage& glyph, int glow, int region_width, int region_height,
                                     std::uint8_t* plane)
{
    if (glyph.width <= 0 || glyph.rows <= 0 || region_width <= 0 || region_height <= 0 || glow <= 0)
        return;
    // The stamps reach (0, 0) to (width + 2 glow, rows + 2 glow) in the region; the maxima are
    // taken over all of that, and what lies past the region's edges is dropped at the end. The
    // span is a rectangle holding the whole glyph, so a shortest step path from any of its
    // pixels to a glyph pixel stays inside it: nothing outside needs to be kept.
    const int span_w = glyph.width + 2 * glow;
    const int span_h = glyph.rows + 2 * glow;
    const int out_w = std::min(span_w, region_width);
    const int out_h = std::min(span_h, region_height);
    // Each plane is the span framed by zeros: a row above and below, and a column after each
    // row (which is also the column before the next). A zero never wins a maximum, so the frame
    // stands for "outside the span", and a step over the whole plane is one run of bytes with
    // no edge cases; the frame's column is cleared again after each step.
    const long pitch = static_cast<long>(span_w) + 1;
    const long plane_bytes = pitch * (static_cast<long>(span_h) + 2);
    if (5 * plane_bytes > static_cast<long>(INT_MAX))
        return;
    if (m_glow_planes.size() < static_cast<int>(5 * plane_bytes) &&
        !m_glow_planes.resize(static_cast<int>(5 * plane_bytes)))
        return;
    std::uint8_t* diamond = m_glow_planes.data();
    std::uint8_t* square = diamond + plane_bytes;
    std::uint8_t* spare = square + plane_bytes;
    std::uint8_t* spare2 = spare + plane_bytes;
    std::uint8_t* largest_stamp = spare2 + plane_bytes;
    std::memset(diamond, 0, static_cast<std::size_t>(5 * plane_bytes));

    // The glyph at offset (glow, glow): distance 0.
    for (int row = 0; row < glyph.rows; ++row)
        std::memcpy(diamond + (glow + row + 1) * pitch + glow, glyph.top + static_cast<long>(row) * glyph.pitch,
                    static_cast<std::size_t>(glyph.width));
    std::memcpy(square, diamond, static_cast<std::size_t>(plane_bytes));

    // The span's bytes run from the first row's start to the last row's frame column.
    const long first = pitch;
    const long last = pitch * (static_cast<long>(span_h) + 1);
    auto clear_frame = [&](std::uint8_t* to) {
        for (long y = 1; y <= span_h; ++y)
            to[y * pitch + span_w] = 0;
    };
    // The planes never overlap: the restrict marks let the runs go in vector registers.
    auto cross = [&](const std::uint8_t* __restrict from, std::uint8_t* __restrict to) {
        for (long i = first; i < last; ++i)
            to[i] = std::max(std::max(from[i], std::max(from[i - pitch], from[i + pitch])),
                             std::max(from[i - 1], from[i + 1]));
        clear_frame(to);
    };
    auto box = [&](const std::uint8_t* __restrict from, std::uint8_t* __restrict to,
                   std::uint8_t* __restrict between) {
        for (long i = first; i < last; ++i)
            between[i] = std::max(from[i], std::max(from[i - 1], from[i + 1]));
        clear_frame(between);
        // The frame's column stays clear: it is a maximum over the frame's column above and below.
        for (long i = first; i < last; ++i)
            to[i] = std::max(between[i], std::max(between[i - pitch], between[i + pitch]));
    };
    // The weight of distance d, or 0.
    auto weight_of = [&](int d) {
        int f = static_cast<int>(static_cast<float>(2 * glow - d) / static_cast<float>(2 * glow) * 255.0f);
        f = std::clamp(f, 0, 255);
        return static_cast<float>(sqrt_table[sqrt_table[f]]) / 255.0f;
    };
    // Scaled in floats as the weight is, coverage by coverage, over the whole run (a weight is
    // at most 1, so no product passes 255).
    auto stamp = [&](const std::uint8_t* __restrict largest, float weight) {
        std::uint8_t* __restrict to = largest_stamp;
        for (long i = first; i < last; ++i)
        {
            const auto scaled = static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(largest[i]) * weight));
            to[i] = std::max(to[i], scaled);
        }
    };

    // Distances 0 to glow: the diamonds.
    for (int d = 0; d <= glow; ++d)
    {
        if (d > 0)
        {
            cross(diamond, spare);
            std::swap(diamond, spare);
        }
        const float weight = weight_of(d);
        if (weight > 0.0f)
            stamp(diamond, weight);
    }
    // Distances glow + k: the square of radius k widened by the diamond of radius glow - k.
    for (int k = 1; k <= glow; ++k)
    {
        box(square, spare, spare2);
        std::swap(square, spare);
        const float weight = weight_of(glow + k);
        if (weight <= 0.0f)
            continue;
        const std::uint8_t* largest = square;
        std::uint8_t* from = spare;
        std::uint8_t* to = diamond;
        for (int step = 0; step < glow - k; ++step)
        {
            cross(largest, to);
            largest = to;
            std::swap(from, to);
        }
        stamp(largest, weight);
    }

    for (int y = 0; y < out_h; ++y)
    {
        const std::uint8_t* in = largest_stamp + (y + 1) * pitch;
        std::uint8_t* out = plane + static_cast<long>(y) * region_width;
        for (int x = 0; x < out_w; ++x)
            out[x] = std::max(out[x], in[x]);
    }
}

bool glyph_texture_cache::add_glyph_region(std::uint16_t code, face_entity* entity, int size,
                                           const filter_info& filter, bool evict)
{
    if (!m_pixels && m_bitmap)
    {
        m_pixels = m_bitmap->lock();
        if (m_pixels && m_used_regions.size() == 0)
            std::memset(m_pixels, 0,
                        static_cast<std::size_t>(get_cells_per_row()) * 16 *
                            static_cast<std::size_t>(get_cells_per_column()) * 16 * static_cast<std::size_t>(m_bpp));
    }
    if (!entity || !entity->get_face() || !m_provider || size <= 0 || size > 0xFFFF)
        return false;
    const float scale = m_provider->get_scale();
    FT_Face face = entity->get_face();
    entity->set_pixel_size(static_cast<FT_UInt>(size * scale));
    // Measured before it is rasterised: a glyph wider or taller than the whole atlas can never
    // be placed, and a hostile face can make its bitmap tens of megabytes. (Its region is at
    // least one pixel larger than its ink, which rasterising may widen by a pixel on each side.)
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT))
        return false;
    const FT_Glyph_Metrics& ink = face->glyph->metrics;
    if (ink.width / 64 > get_cells_per_row() * 16 + 2 || ink.height / 64 > get_cells_per_column() * 16 + 2)
        return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
        return false;

    // Mono bitmaps become one byte a pixel, 0 or 255.
    FT_Bitmap converted;
    FT_Bitmap_New(&converted);
    const FT_Bitmap* source = &face->glyph->bitmap;
    if (source->pixel_mode == FT_PIXEL_MODE_MONO)
    {
        if (FT_Bitmap_Convert(m_provider->get_library(), source, &converted, 1))
        {
            FT_Bitmap_Done(m_provider->get_library(), &converted);
            return false;
        }
        const int step = converted.pitch < 0 ? -converted.pitch : converted.pitch;
        for (std::size_t i = 0; i < static_cast<std::size_t>(step) * converted.rows; ++i)
            converted.buffer[i] = static_cast<std::uint8_t>(-converted.buffer[i]);
        source = &converted;
    }
    else if (source->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        // Colour and sub-pixel bitmaps have no single coverage byte per pixel.
        FT_Bitmap_Done(m_provider->get_library(), &converted);
        return false;
    }

    coverage glyph;
    glyph.step = source->pitch < 0 ? -source->pitch : source->pitch;
    glyph.pitch = source->pitch;
    glyph.rows = static_cast<int>(source->rows);
    glyph.width = std::min(static_cast<int>(source->width), glyph.step);
    // A negative pitch lists the rows from the bottom up.
    glyph.top = source->buffer && source->pitch < 0 ? source->buffer + static_cast<long>(glyph.rows - 1) * glyph.step
                                                    : source->buffer;

    const int g = static_cast<std::uint8_t>(static_cast<int>(filter.glow_size * scale));
    const int bx = static_cast<std::uint8_t>(static_cast<int>(filter.blur_width * scale));
    const int by = static_cast<std::uint8_t>(static_cast<int>(filter.blur_height * scale));
    int width = glyph.step + 1;
    int height = glyph.rows + 1;
    if (g > 0)
    {
        width += 2 * g;
        height += 2 * g;
    }
    else if (bx != 0 || by != 0)
    {
        width += 2 * bx;
        height += 2 * by;
    }
    get_region_size_requirement(width, height);

    region* r = evict ? find_used_region(width, height) : find_available_region(width, height);
    if (!r)
    {
        FT_Bitmap_Done(m_provider->get_library(), &converted);
        return false;
    }
    r->m_timestamp = m_timestamp++;
    m_used_regions.set(glyph_key(code, entity, size, filter), r);

    if (m_pixels)
    {
        const std::size_t atlas_pitch = static_cast<std::size_t>(get_cells_per_row()) * 16 * static_cast<std::size_t>(m_bpp);
        std::uint8_t* origin = m_pixels + static_cast<std::size_t>(get_region_y(r)) * atlas_pitch +
                               static_cast<std::size_t>(get_region_x(r)) * static_cast<std::size_t>(m_bpp);
        for (int row = 0; row < height; ++row)
            std::memset(origin + row * atlas_pitch, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(m_bpp));

        // The coverage to copy: the glyph itself, or a plane with the filter applied.
        const std::uint8_t* result = glyph.top;
        long result_pitch = glyph.pitch;
        int result_width = glyph.width;
        int result_rows = glyph.rows;
        bool have_result = glyph.top != nullptr;
        if (g > 0)
        {
            std::uint8_t* plane = scratch(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            have_result = plane != nullptr;
            if (plane && glyph.top)
                stamp_glow(glyph, g, width, height, plane);
            result = plane;
            result_pitch = width;
            result_width = width - 1;
            result_rows = height - 1;
        }
        else if (bx != 0 || by != 0)
        {
            const std::size_t plane_bytes =
                static_cast<std::size_t>(width + 2 * bx) * static_cast<std::size_t>(height + 2 * by);
            std::uint8_t* planes = scratch(2 * plane_bytes);
            have_result = planes != nullptr;
            if (planes)
            {
                filter_engine::raster source_raster;
                source_raster.data = const_cast<std::uint8_t*>(glyph.top);
                source_raster.width = glyph.width;
                source_raster.height = glyph.top ? glyph.rows : 0;
                source_raster.pitch = glyph.pitch;
                filter_engine::raster first;
                first.data = planes;
                first.x = bx;
                first.y = by;
                first.width = width - 1;
                first.height = height - 1;
                first.pitch = width;
                filter_engine::copy(source_raster, first);

                ::reel::filter blur;
                blur.type = ::reel::filter::BLUR;
                blur.blur_x = static_cast<float>(bx);
                blur.blur_y = static_cast<float>(by);
                blur.passes = 1;
                filter_engine::params p;
                p.filter = &blur;
                p.src = first;
                p.src.x = 0;
                p.src.y = 0;
                p.dst = p.src;
                p.dst.data = planes + plane_bytes;
                filter_engine::apply(p);
                result = p.dst.data;
                result_pitch = width;
                result_width = width - 1;
                result_rows = height - 1;
            }
        }
        if (have_result && result)
        {
            for (int row = 0; row < result_rows; ++row)
            {
                const std::uint8_t* in = result + row * result_pitch;
                std::uint8_t* out = origin + row * atlas_pitch;
                if (m_bpp == 1)
                {
                    std::memcpy(out, in, static_cast<std::size_t>(result_width));
                    continue;
                }
                for (int col = 0; col < result_width; ++col, out += 4)
                {
                    out[0] = 255;
                    out[1] = 255;
                    out[2] = 255;
                    out[3] = in[col];
                }
            }
        }
    }
    FT_Bitmap_Done(m_provider->get_library(), &converted);
    return true;
}

} // namespace reel
