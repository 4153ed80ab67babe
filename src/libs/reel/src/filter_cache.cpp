/*
 * Renders characters that carry filters into regions of one shared atlas bitmap, then draws them
 * from there as single textured quads. Once a root is given, run collects the visible filtered
 * characters, drops entries of dead ones, finds regions for new or dirty ones and renders what is
 * dirty. display_cached later draws a character from its region, or answers false when there is no
 * image to use. The cache is keyed by character address, so a weak reference in each entry tells
 * whether that character still lives. While an entry is being rendered, m_rendering keeps its
 * character from being drawn out of its own cached image.
 */
#include <cmath>
#include <cstring>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/filter_engine.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"

namespace reel {

filter_engine* filter_engine::s_instance = nullptr;

namespace {

// floor(sqrt(255 * i)): the alpha that a colour was multiplied by when it was drawn over white,
// so that dividing by it takes the alpha back out.
const std::uint8_t* sqrt_table()
{
    // Entry 0 is 0, so callers must not divide by it; entry 64 is floor(sqrt(16320)) = 127.
    static std::uint8_t table[256];
    static bool made = false;
    if (!made)
    {
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<std::uint8_t>(std::floor(std::sqrt(255.0 * i)));
        made = true;
    }
    return table;
}

// The bound's size in whole pixels, never negative.
void bound_pixels(const rect& bound, int* w, int* h)
{
    // Bounds are in twips: a width of 405 is 20.25 and truncates to 20 pixels. Infinite, NaN and
    // negative sizes become 0 before the cast to int, which would be undefined for values out of
    // range, and large ones stop at 65536.
    const float fw = (bound.m_x_max - bound.m_x_min) / 20.0f;
    const float fh = (bound.m_y_max - bound.m_y_min) / 20.0f;
    *w = std::isfinite(fw) && fw > 0.0f ? (fw < 65536.0f ? static_cast<int>(fw) : 65536) : 0;
    *h = std::isfinite(fh) && fh > 0.0f ? (fh < 65536.0f ? static_cast<int>(fh) : 65536) : 0;
}

} // namespace

filter_engine::filter_engine() = default;

filter_engine::~filter_engine()
{
    m_cache.clear();
    m_read_buffer.resize(0);
    m_read_buffer.reserve(0);
    m_characters.resize(0);
    m_characters.reserve(0);
}

void create_filter_engine()
{
    if (filter_engine::s_instance)
        return;
    filter_engine* engine = new (swf::MEMHINT_DEFAULT) filter_engine();
    if (!engine)
        return;
    if (engine->m_bitmap)
        engine->m_bitmap->layout();
    filter_engine::s_instance = engine;
}

void close_filter_engine()
{
    filter_engine* engine = filter_engine::s_instance;
    if (!engine)
        return;
    // The global pointer is cleared before the engine is destroyed, so code that runs during
    // destruction finds no engine instead of a half-destroyed one.
    filter_engine::s_instance = nullptr;
    delete_internal(engine);
}

void filter_engine::collect_filtered_characters(character* c)
{
    // Depth first in display-list order, through a list of pending characters rather than
    // recursion, so that a deep tree costs no native stack.
    array<character*> pending;
    if (c)
        pending.push_back(c);
    while (pending.size() > 0)
    {
        character* ch = pending.back();
        pending.resize(pending.size() - 1);
        // Skipping here also drops the whole subtree, because the children are pushed only further
        // down.
        if (!ch->get_visible() || ch->get_world_cxform().m_[3][0] == 0.0f)
            continue;
        // A filtered character's children are still walked, so a nested character with filters
        // gets an entry of its own.
        if (ch->get_effect().filters.size() > 0)
            m_characters.push_back(ch);
        if (ch->is(2))
        {
            display_list& list = static_cast<sprite_instance*>(ch)->get_display_list();
            // The list is a stack, so children go on last to first: A, B, C are pushed as C, B, A
            // and A is taken next.
            for (int i = list.size() - 1; i >= 0; --i)
                if (character* child = list.get_character(i))
                    pending.push_back(child);
        }
    }
}

// The result points into the cache's own storage, so use it before entries are added or removed.
const filter_cache_infos* filter_engine::find(character* c) const
{
    const int index = m_cache.find_index(c);
    return index >= 0 ? &m_cache.slot(index).second : nullptr;
}

// On failure the region is null. The entry may still be stored, and both the render loop and
// display_cached pass over it.
bool filter_engine::place(filter_cache_infos& info)
{
    int w = 0, h = 0;
    bound_pixels(info.m_bound, &w, &h);
    get_region_size_requirement(w, h);
    info.m_region = find_available_region(w, h);
    return info.m_region != nullptr;
}

void filter_engine::run(root* r)
{
    m_characters.resize(0);
    if (!r)
        return;
    collect_filtered_characters(r->get_root_movie());

    // Entries whose characters have died are dropped: their address may be reused by another.
    array<character*> dead;
    // Keys are gathered first and removed afterwards, so the cache is not changed while it is
    // being iterated.
    for (const auto& e : m_cache)
        if (!e.second.m_alive.get_ptr())
            dead.push_back(e.first);
    for (int i = 0; i < dead.size(); ++i)
        m_cache.remove(dead[i]);

    bool full = false;
    for (int i = 0; i < m_characters.size(); ++i)
    {
        character* c = m_characters[i];
        const int index = m_cache.find_index(c);
        // A clean entry keeps its region and pixels. A missing or dirty one is rebuilt with the
        // character's current bound.
        if (index >= 0 && !m_cache.slot(index).second.m_dirty)
            continue;
        filter_cache_infos info;
        info.m_character = c;
        info.m_alive = c;
        c->get_bound(&info.m_bound);
        info.m_dirty = true;
        // Running out of room is only noted here, so that every character has its entry before the
        // atlas is reset once for all of them.
        if (!place(info))
            full = true;
        m_cache.set(c, info);
    }

    if (full)
    {
        // Every image is placed anew; those rendered before the reset lost their pixels and are
        // rendered again.
        reset();
        for (auto& e : m_cache)
        {
            filter_cache_infos& info = e.second;
            info.m_dirty = true;
            if (!place(info))
                log_error("filter texture cache allocation failed\n");
        }
    }

    for (auto& e : m_cache)
    {
        filter_cache_infos& info = e.second;
        if (info.m_region && info.m_dirty && info.m_alive.get_ptr())
            render_entry(r, info);
    }
}

void filter_engine::render_entry(root* r, filter_cache_infos& info)
{
    render_handler* handler = s_render_handler;
    character* c = info.m_character;
    // Holds a reference so the character outlives its own display call and the restoring steps
    // after it.
    smart_ptr<character> hold(c);
    const int x = get_region_x(info.m_region);
    const int y = get_region_y(info.m_region);
    int w = 0, h = 0;
    bound_pixels(info.m_bound, &w, &h);

    if (handler)
        handler->clear_frame_buffer();
    // Detached, the character's world transform is its own matrix; its colours are its own.
    character* parent = c->get_parent();
    // The address of the current colour transform is saved before the reference is switched to
    // identity, so that it can be put back afterwards.
    const cxform* saved_cxform = &c->get_cxform();
    c->set_parent(nullptr);
    c->set_cxform_ref(&cxform::identity);
    c->set_matrix_ref(&c->get_matrix());
    c->update_world_matrix();
    c->update_world_cxform();
    // Set before display, since display_cached answers false for this character and the fresh
    // content is drawn instead of the old image.
    m_rendering = c;
    if (handler)
    {
        handler->begin_display(rgba(255, 255, 255, 255), x, y, w, h, info.m_bound.m_x_min, info.m_bound.m_x_max,
                               info.m_bound.m_y_max, info.m_bound.m_y_min);
        c->display();
        handler->end_display();
    }
    // The parent and colour transform go back before the world values are recomputed, as those
    // depend on both.
    c->set_parent(parent);
    c->set_cxform_ref(saved_cxform);
    c->set_matrix_ref(&c->get_matrix());
    c->update_world_matrix();
    c->update_world_cxform();
    m_rendering = nullptr;

    int vx = 0, vy = 0, vw = 0, vh = 0;
    r->get_display_viewport(&vx, &vy, &vw, &vh);
    // The row is counted from the viewport's opposite edge: with a viewport 600 high, a region at
    // y 16 and a height of 40, reading starts at 544.
    read_frame_buffer(x, vh - h - y, w, h);

    // The region lies inside the atlas, so its rows fit; a bound larger than the atlas is cut.
    const int tex_w = get_cells_per_row() * 16;
    const int tex_h = get_cells_per_column() * 16;
    // For an atlas 1024 wide, an image 50 wide at x 1000 is cut to 24 columns.
    const int copy_w = x + w <= tex_w ? w : tex_w - x;
    const int copy_h = y + h <= tex_h ? h : tex_h - y;
    std::uint8_t* pixels = m_bitmap ? m_bitmap->lock() : nullptr;
    // read_frame_buffer can return without growing the buffer, so its size is checked before rows
    // are copied out of it.
    if (pixels && copy_w > 0 && copy_h > 0 && m_read_buffer.size() >= w * h * 4)
    {
        // Source rows are w pixels apart and atlas rows tex_w apart, at 4 bytes a pixel, hence the
        // row-by-row copy.
        for (int row = 0; row < copy_h; ++row)
            std::memcpy(pixels + (static_cast<std::size_t>(y + row) * tex_w + x) * 4,
                        m_read_buffer.data() + static_cast<std::size_t>(row) * w * 4,
                        static_cast<std::size_t>(copy_w) * 4);
    }
    if (m_bitmap)
        m_bitmap->unlock();
    info.m_dirty = false;
}

void filter_engine::read_frame_buffer(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    // Computed in 64 bits because two sides of 65536 make 2^34 bytes, beyond what the int-sized
    // buffer can hold.
    const long long bytes = static_cast<long long>(w) * h * 4;
    if (bytes > 0x7FFFFFFF)
        return;
    const int old_size = m_read_buffer.size();
    // The buffer only grows and is reused between entries, so its size may exceed what the current
    // image needs.
    if (old_size < bytes)
    {
        if (!m_read_buffer.resize(static_cast<int>(bytes)))
            return;
        std::memset(m_read_buffer.data() + old_size, 0, static_cast<std::size_t>(bytes - old_size));
    }
    std::uint8_t* buffer = m_read_buffer.data();
    if (s_render_handler)
        s_render_handler->read_frame_buffer(x, y, w, h, buffer);
    const std::uint8_t* table = sqrt_table();
    for (long long i = 0; i < static_cast<long long>(w) * h; ++i)
    {
        std::uint8_t* p = buffer + i * 4;
        const std::uint8_t red = p[0];
        // The first and third bytes are swapped, exchanging red and blue.
        p[0] = p[2];
        p[2] = red;
        const int a = p[3];
        // Alpha 0 would divide by zero, and 255 divides by 255 and changes nothing, so both are
        // skipped.
        if (a > 0 && a < 255)
        {
            const int s = table[a];
            for (int j = 0; j < 4; ++j)
            {
                // With a stored alpha of 64 the divisor is 127: alpha becomes 16320 / 127 = 128
                // and a colour of 100 becomes 200. A colour of 200 would give 401 and is held at
                // 255.
                const int v = p[j] * 255 / s;
                p[j] = static_cast<std::uint8_t>(v < 255 ? v : 255);
            }
        }
    }
}

bool filter_engine::display_cached(character* c)
{
    if (!c || c == m_rendering)
        return false;
    const filter_cache_infos* info = find(c);
    if (!info || !info->m_region || !m_bitmap)
        return false;
    const float x = static_cast<float>(get_region_x(info->m_region));
    const float y = static_cast<float>(get_region_y(info->m_region));
    int w = 0, h = 0;
    bound_pixels(info->m_bound, &w, &h);
    const float tex_w = static_cast<float>(m_bitmap->get_width());
    const float tex_h = static_cast<float>(m_bitmap->get_height());
    if (tex_w <= 0.0f || tex_h <= 0.0f)
        return false;
    // Texture coordinates are fractions of the atlas: x 256 and width 64 in a 1024 wide bitmap
    // give 0.25 to 0.3125.
    rect uv(x / tex_w, (x + w) / tex_w, y / tex_h, (y + h) / tex_h);
    // The image was rendered with an identity colour transform, so the character's world colour is
    // applied here as a tint on white.
    const rgba color = c->get_world_cxform().transform(rgba(255, 255, 255, 255));
    // The image covers the bound, which lies in the parent's coordinates: drawn through the
    // parent's world matrix it lands where the character itself would.
    character* parent = c->get_parent();
    const matrix& m = parent ? parent->get_world_matrix() : matrix::identity;
    if (s_render_handler)
        s_render_handler->draw_bitmap(m, m_bitmap.get_ptr(), info->m_bound, uv, color);
    return true;
}

} // namespace reel
