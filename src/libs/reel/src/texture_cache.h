#pragma once
// A texture atlas: one render-handler bitmap cut into cells of 16 x 16 pixels, in which regions
// of whole cells are handed out to small images (glyphs, filter results) and found again by a
// key. Free space is handed out first; the oldest filled region large enough can be evicted;
// the whole atlas can be emptied in one step. Free regions side by side are never merged.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/render.h"

namespace reel {

class player_context;

class texture_cache
{
public:
    // A rectangle of cells, kept in the element of its top-left cell.
    struct region
    {
        std::uint64_t m_timestamp = 0;
        std::int32_t m_width = 0;
        std::int32_t m_height = 0;
    };

    // 16 bytes compared and hashed as raw bytes: owner, code | size << 16, owner's word, 0.
    struct key
    {
        std::uint32_t m_words[4] = {0, 0, 0, 0};
        bool operator==(const key& other) const;
    };

    texture_cache(int width, int height, int bpp, bool render_target = false);
    ~texture_cache();
    texture_cache(const texture_cache&) = delete;
    texture_cache& operator=(const texture_cache&) = delete;

    // Rounds each up to a multiple of 16, at least 16.
    static void get_region_size_requirement(int& width, int& height);

    void reset();
    // Unlocks the locked atlases of the context's glyph providers (device fonts and bitmap
    // fonts) so that what was written reaches their textures; drawing calls it first.
    static void unlock_all(player_context* context);
    // Hands the written pixels to the texture and forgets them; a later write locks again.
    void unlock();
    // A free region of at least that many pixels, cut to size; null when none.
    region* find_available_region(int width, int height);
    // Evicts the oldest filled region of at least that size and returns it cut to size; null
    // when none.
    region* find_used_region(int width, int height);
    // Cuts the region to w x h cells; the strips to the right and below become free.
    void subdivide_region(region* r, int w, int h);
    // A consistency walk over every free and every used region, each measured against the
    // bitmap's size; it reports nothing and changes nothing (a place for a debugger to stop).
    void verify_integrity();
    void verify_integrity(const region* r);

    // Pixel position of a region's top-left corner.
    int get_region_x(const region* r) const;
    int get_region_y(const region* r) const;
    int get_cells_per_row() const { return m_width / 16; }
    int get_cells_per_column() const { return m_height / 16; }

    std::uint64_t m_timestamp = 0;
    std::uint64_t m_reset_timestamp = 0;
    array<region> m_regions;
    array<region*> m_available_regions;
    hash<key, region*, fixed_size_hash<key>> m_used_regions;
    smart_ptr<bitmap_info> m_bitmap;
    std::int32_t m_bpp = 4;
    std::uint8_t* m_pixels = nullptr;
    bool m_dirty = false;

private:
    int index_of(const region* r) const { return static_cast<int>(r - m_regions.data()); }

    int m_width = 16;
    int m_height = 16;
};

} // namespace reel
