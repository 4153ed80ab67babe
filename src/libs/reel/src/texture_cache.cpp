/*
 * Keeps track of the free and filled regions of one atlas. Each cell has an element in m_regions,
 * and a region's position follows from its element's index, so the free list and the used map hold
 * pointers into that array. A search takes a region out of its list and cuts it to size; stamping
 * it and entering it in the used map is left to the caller. Resetting starts again from one free
 * region covering the atlas.
 */
#include "src/libs/reel/src/texture_cache.h"

#include <cstring>

#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/image.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"

namespace reel {

// Four 32-bit words leave no padding, so comparing raw bytes is exact; a word that is not needed
// must still hold the same value in both keys.
bool texture_cache::key::operator==(const key& other) const
{
    return std::memcmp(m_words, other.m_words, sizeof m_words) == 0;
}

texture_cache::texture_cache(int width, int height, int bpp, bool render_target) : m_bpp(bpp)
{
    // Rounded before being stored, so that whole cells cover the full bitmap.
    get_region_size_requirement(width, height);
    m_width = width;
    m_height = height;
    if (bpp == 1)
    {
        m_bitmap = render::create_bitmap_info_alpha(width, height, nullptr);
    }
    else if (!render_target)
    {
        image_rgba* image = create_rgba(width, height);
        if (image)
        {
            std::memset(image->m_data, 0, static_cast<std::size_t>(image->m_pitch) * static_cast<std::size_t>(height));
            m_bitmap = render::create_bitmap_info_rgba(image);
            delete_internal(image);
        }
    }
    else if (s_render_handler)
    {
        m_bitmap = s_render_handler->create_bitmap_info_target(width, height);
    }
    if (m_bitmap)
        m_bitmap->set_writable();
    // The region grid is built here too, even when no bitmap could be made.
    reset();
}

texture_cache::~texture_cache()
{
    // Must come before the bitmap is released, as unlocking goes through it.
    unlock();
    m_bitmap = nullptr;
    m_used_regions.clear();
    m_available_regions.resize(0);
    m_available_regions.reserve(0);
    m_regions.resize(0);
    m_regions.reserve(0);
}

// A non-null m_pixels is the sign of a lock, so a second call does nothing. The pointer is dropped
// because it is no longer valid once the bitmap is unlocked.
void texture_cache::unlock()
{
    if (m_pixels && m_bitmap)
    {
        m_bitmap->unlock();
        m_pixels = nullptr;
        m_dirty = true;
    }
}

void texture_cache::unlock_all(player_context* context)
{
    if (!context)
        return;
    if (glyph_provider* device = context->get_glyph_provider())
        if (glyph_texture_cache* atlas = device->get_texture_cache())
            atlas->unlock();
    if (bitmap_glyph_provider* bitmaps = context->get_bitmap_glyph_provider())
        if (bitmap_glyph_texture_cache* atlas = bitmaps->get_texture_cache())
            atlas->unlock();
}

void texture_cache::get_region_size_requirement(int& width, int& height)
{
    const auto round = [](int v) {
        if (v <= 16)
            return 16;
        // Sizes past what any texture holds stay as they are rather than overflow.
        if (v > (1 << 30))
            return v;
        // 17 becomes 32 and 48 stays 48; zero and negative sizes have already become 16.
        return (v + 15) & ~15;
    };
    width = round(width);
    height = round(height);
}

// Makes every region pointer handed out earlier stale. Both lists are emptied before m_regions is
// rebuilt, since they point into it.
void texture_cache::reset()
{
    m_used_regions.clear();
    m_available_regions.resize(0);
    ++m_timestamp;
    m_reset_timestamp = m_timestamp;
    // The pixels can be reached only while the atlas is locked.
    if (m_pixels)
        std::memset(m_pixels, 0,
                    static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) *
                        static_cast<std::size_t>(m_bpp));
    const int cells = get_cells_per_row() * get_cells_per_column();
    m_regions.resize(0);
    if (!m_regions.resize(cells) || cells == 0)
        return;
    region& whole = m_regions[0];
    whole.m_timestamp = 0;
    whole.m_width = get_cells_per_row();
    whole.m_height = get_cells_per_column();
    m_available_regions.push_back(&whole);
}

texture_cache::region* texture_cache::find_available_region(int width, int height)
{
    if (m_available_regions.size() == 0)
        return nullptr;
    // Callers pass rounded sizes; anything smaller still takes a whole cell.
    const int w = width > 16 ? width / 16 : 1;
    // The division drops a remainder, so sizes must be rounded beforehand: 40 would count as 2
    // cells, which is 32 pixels.
    const int h = height > 16 ? height / 16 : 1;
    int chosen = -1;
    for (int i = 0; i < m_available_regions.size(); ++i)
    {
        const region* r = m_available_regions[i];
        if (r->m_width < w || r->m_height < h)
            continue;
        if (chosen < 0)
        {
            chosen = i;
            continue;
        }
        // The order of the list matters, as this is no comparison of areas: for a request of 2 x 2
        // cells, a 6 x 2 region replaces a 4 x 4 one for being lower, and a later 4 x 4 replaces
        // that for being narrower.
        const region* best = m_available_regions[chosen];
        // Narrower wins; so does lower, even when wider.
        if (r->m_width < best->m_width || r->m_height < best->m_height)
            chosen = i;
    }
    if (chosen < 0)
        return nullptr;
    region* r = m_available_regions[chosen];
    // Taken off the list before the cut, which appends the leftover strips to the same list.
    m_available_regions.remove(chosen);
    if (r->m_width > w || r->m_height > h)
        subdivide_region(r, w, h);
    return r;
}

texture_cache::region* texture_cache::find_used_region(int width, int height)
{
    if (m_used_regions.capacity() == 0)
        return nullptr;
    const int w = width > 16 ? width / 16 : 1;
    const int h = height > 16 ? height / 16 : 1;
    region* chosen = nullptr;
    key chosen_key;
    for (auto it = m_used_regions.begin(); it != m_used_regions.end(); ++it)
    {
        region* r = it->second;
        if (r->m_width < w || r->m_height < h)
            continue;
        if (!chosen || r->m_timestamp < chosen->m_timestamp)
        {
            chosen = r;
            // The key is copied because the entry is removed only after the walk has ended.
            chosen_key = it->first;
        }
    }
    if (!chosen)
        return nullptr;
    // From here the old key no longer finds the region, whose new contents belong to another key.
    // It still carries its old timestamp.
    m_used_regions.remove(chosen_key);
    if (chosen->m_width > w || chosen->m_height > h)
        subdivide_region(chosen, w, h);
    m_reset_timestamp = m_timestamp;
    return chosen;
}

// Needs w and h no larger than the region. The right strip is only h high and the lower one takes
// the full width, so they do not overlap: 5 x 4 cut to 2 x 1 leaves 3 x 1 and 5 x 3.
void texture_cache::subdivide_region(region* r, int w, int h)
{
    const int i = index_of(r);
    const int W = r->m_width;
    const int H = r->m_height;
    if (W > w)
    {
        region& right = m_regions[i + w];
        right.m_timestamp = 0;
        right.m_width = W - w;
        right.m_height = h;
        m_available_regions.push_back(&right);
    }
    if (H > h)
    {
        region& below = m_regions[i + h * get_cells_per_row()];
        below.m_timestamp = 0;
        below.m_width = W;
        below.m_height = H - h;
        m_available_regions.push_back(&below);
    }
    r->m_width = w;
    r->m_height = h;
}

void texture_cache::verify_integrity()
{
    for (int i = 0; i < m_available_regions.size(); ++i)
        verify_integrity(m_available_regions[i]);
    hash<const region*, const region*, fixed_size_hash<const region*>> used;
    for (auto it = m_used_regions.begin(); it != m_used_regions.end(); ++it)
    {
        verify_integrity(it->second);
        used.set(it->second, it->second);
    }
}

void texture_cache::verify_integrity(const region* r)
{
    if (!r || !m_bitmap)
        return;
    const int width = m_bitmap->get_width();
    const int height = m_bitmap->get_height();
    const bool inside = get_region_x(r) + r->m_width * 16 <= width && get_region_y(r) + r->m_height * 16 <= height;
    (void)inside;
}

// With 16 cells per row, index 35 is column 3 of row 2, so the corner lies at x = 48 and y = 32.
int texture_cache::get_region_x(const region* r) const
{
    const int cells = get_cells_per_row();
    return cells > 0 ? (index_of(r) % cells) * 16 : 0;
}

int texture_cache::get_region_y(const region* r) const
{
    const int cells = get_cells_per_row();
    return cells > 0 ? (index_of(r) / cells) * 16 : 0;
}

} // namespace reel
