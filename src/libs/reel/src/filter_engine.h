#pragma once
// Raster operations of the bitmap filters over plain byte buffers, one byte per pixel (alpha)
// or four (blue, green, red, alpha): copying, clearing, separable Gaussian blur, drop-shadow
// casting and source-over compositing; these are stateless and allocate nothing.
//
// The one engine object (`s_instance`, made by create_filter_engine) is also the filter cache:
// a 256 x 256 atlas into which every display object that carries filters is rendered once, read
// back from the frame buffer, and drawn from afterwards.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/texture_cache.h"
#include "src/libs/reel/src/types.h"

namespace reel {

struct filter;
class character;
class root;

// The filter cache's atlas: 256 x 256 pixels of four bytes, an ordinary (not render-target)
// texture.
class filter_texture_cache : public texture_cache
{
public:
    filter_texture_cache() : texture_cache(256, 256, 4) {}
};

// One cached image. The character is held weakly: an entry whose character has died is dropped
// instead of being drawn.
struct filter_cache_infos
{
    character* m_character = nullptr;
    weak_ptr<character> m_alive;
    // In the parent's coordinates, twips.
    rect m_bound;
    texture_cache::region* m_region = nullptr;
    bool m_dirty = false;
};

// Fills 2 * radius + 1 weights that sum to 1 (radius 0: the single weight 1).
void gaussian_kernel(float* weights, int radius);

class filter_engine : public filter_texture_cache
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

    // The engine while one exists.
    static filter_engine* s_instance;

    filter_engine();
    ~filter_engine();
    filter_engine(const filter_engine&) = delete;
    filter_engine& operator=(const filter_engine&) = delete;

    // Appends c and the characters below it that carry filters, skipping what is invisible or
    // fully transparent.
    void collect_filtered_characters(character* c);
    // Collects the movie's filtered characters and renders those new to the cache into the
    // atlas; called before the frame's own display (the frame buffer is its scratch space).
    void run(root* r);
    // Reads a frame-buffer rectangle into the read buffer as blue, green, red, alpha with the
    // alpha taken back out of the colours.
    void read_frame_buffer(int x, int y, int w, int h);
    // Draws c from the atlas; false when c has no image there (it is then drawn normally).
    bool display_cached(character* c);

    const array<character*>& get_characters() const { return m_characters; }
    const array<std::uint8_t>& get_read_buffer() const { return m_read_buffer; }
    // The cached image of c, or null.
    const filter_cache_infos* find(character* c) const;
    character* get_rendering() const { return m_rendering; }

private:
    bool place(filter_cache_infos& info);
    void render_entry(root* r, filter_cache_infos& info);

    array<character*> m_characters;
    array<std::uint8_t> m_read_buffer;
    hash<character*, filter_cache_infos, fixed_size_hash<character*>> m_cache;
    character* m_rendering = nullptr;
};

// Makes the engine when there is none; closes it (dropping every cached image).
void create_filter_engine();
void close_filter_engine();

} // namespace reel
