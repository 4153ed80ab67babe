#pragma once
// The player's side of the render interface: the render handler that draws meshes, line strips,
// bitmaps and masks (installed by the host, none by default), the bitmaps it makes, the bitmap
// factories that hand out a placeholder while no handler is installed, the module rectangle for
// mask bounds, and the render cache that records a text field's quads for replay.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/types.h"

namespace korin {
namespace video {
class ITexture;
} // namespace video
} // namespace korin

namespace reel {

class character;
class membuf;
class player_context;
struct image_rgb;
struct image_rgba;
class render_cache;

namespace blend_mode {
typedef int id;
}

// A texture made by the render handler. The base holds no pixels: it is 0 by 0 and locks to null.
class bitmap_info : public ref_counted
{
public:
    enum filter_mode
    {
        FILTER_NEAREST = 0,
        FILTER_LINEAR = 1,
        FILTER_NEAREST_MIPMAP_NEAREST = 2,
        FILTER_LINEAR_MIPMAP_NEAREST = 3,
        FILTER_NEAREST_MIPMAP_LINEAR = 4,
        FILTER_LINEAR_MIPMAP_LINEAR = 5
    };

    virtual void layout() {}
    virtual void unlayout() {}
    virtual void activate() {}
    virtual void set_writable() {}
    virtual std::uint8_t* lock() { return nullptr; }
    virtual void unlock() {}
    virtual void set_texture(korin::video::ITexture* texture) { (void)texture; }
    virtual int get_width() const { return 0; }
    virtual int get_height() const { return 0; }
    virtual void set_min_filter(filter_mode mode) { (void)mode; }
    virtual void set_mag_filter(filter_mode mode) { (void)mode; }
    virtual bool is_layout() const { return false; }
    virtual int get_internal_width() const { return get_width(); }
    virtual int get_internal_height() const { return get_height(); }
};

struct vector3df
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct vector2df
{
    float x = 0.0f, y = 0.0f;
};

// The recorded quads of one text field, replayed while the glyph atlases they name are intact.
class render_cache
{
public:
    struct entry
    {
        bitmap_info* bitmap = nullptr;
        std::uint32_t color_byte = 0;
        std::uint32_t first_vertex = 0;
        std::uint32_t vertex_count = 0;
        std::uint32_t first_index = 0;
        std::uint32_t index_count = 0;
    };

    std::uint64_t glyph_cache_stamp = ~std::uint64_t(0);
    std::uint64_t bitmap_glyph_cache_stamp = ~std::uint64_t(0);
    array<entry> entries;
    array<vector3df> positions;
    array<vector2df> tex_coords;
    array<std::uint16_t> indices;

    // True when the glyph atlases have not been reset since the recording; a changed stamp is
    // taken over, so the next test after a re-recording answers true again.
    bool is_valid(character* instance);
};

// How the host holds the screen; 0 and 2 are upright, any other value turns the movie sideways.
typedef int orientation_mode;

// The abstract renderer. Every call is skipped by the player while no handler is installed.
// The slots keep this order: handlers built apart from the player fill the same table.
class render_handler
{
public:
    typedef int bitmap_wrap_mode;
    // 1 keeps the vertices of drawn batches; any other value rewinds after every draw.
    typedef int buffer_mode;
    enum cursor_type
    {
        SYSTEM_CURSOR,
        ACTIVE_CURSOR
    };

    virtual ~render_handler() {}

    // A bitmap of no pixels, 0 by 0.
    virtual bitmap_info* create_bitmap_info_empty() = 0;
    virtual bitmap_info* create_bitmap_info_alpha(int width, int height, std::uint8_t* data) = 0;
    virtual bitmap_info* create_bitmap_info_rgb(image_rgb* image) = 0;
    virtual bitmap_info* create_bitmap_info_rgba(image_rgba* image) = 0;
    virtual bitmap_info* create_bitmap_info_texture(korin::video::ITexture* texture) = 0;
    // The data (an image file in memory, made with the player's allocator) becomes the handler's
    // in every case: the bitmap keeps it until it lets go of it, or the handler frees it at once.
    // The caller does not touch it again.
    virtual bitmap_info* create_bitmap_info_native(int width, int height, const membuf* data) = 0;
    virtual bitmap_info* create_bitmap_info_target(int width, int height) = 0;
    virtual void* create_video_handler() = 0;

    virtual void begin_display(rgba background, int viewport_x0, int viewport_y0, int viewport_width,
                               int viewport_height, float x0, float x1, float y0, float y1) = 0;
    virtual void end_display() = 0;
    virtual void set_blend_mode(blend_mode::id mode) = 0;
    // A render-target bitmap becomes the drawing target; null goes back to the previous one.
    virtual void set_target(bitmap_info* bitmap) = 0;
    virtual void clear_frame_buffer() = 0;
    virtual void read_frame_buffer(int x, int y, int width, int height, unsigned char* pixels) = 0;
    virtual void set_wire_frame(bool on) = 0;
    virtual void set_buffer_capacity(buffer_mode mode, int capacity) = 0;
    virtual void set_context(player_context* context) = 0;
    virtual void set_render_cache(render_cache* cache) = 0;

    virtual void set_matrix(const matrix& m) = 0;
    virtual void set_cxform(const cxform& cx) = 0;

    virtual void draw_mesh_strip(const void* coords, int vertex_count) = 0;
    virtual void draw_triangle_list(const void* coords, int vertex_count, const std::uint16_t* indices,
                                    int index_count) = 0;
    virtual void draw_line_strip(const void* coords, int vertex_count) = 0;
    virtual void draw(render_cache* cache) = 0;

    virtual void fill_style_disable(int fill_side) = 0;
    virtual void fill_style_color(int fill_side, const rgba& color) = 0;
    virtual void fill_style_bitmap(int fill_side, bitmap_info* bitmap, const matrix& m, bitmap_wrap_mode wrap) = 0;
    virtual void line_style_disable() = 0;
    virtual void line_style_color(rgba color) = 0;
    virtual void line_style_width(float width) = 0;

    virtual void draw_bitmap(const matrix& m, bitmap_info* bitmap, const rect& coords, const rect& uv,
                             rgba color) = 0;
    virtual void set_antialiased(bool on) = 0;

    virtual void begin_submit_mask() = 0;
    virtual void end_submit_mask() = 0;
    virtual void disable_mask() = 0;

    // Draws what is queued; the glyph atlas calls it before it evicts regions queued draws use.
    virtual void flush() {}
    virtual void set_cursor(cursor_type cursor) { (void)cursor; }
    // False when the rectangle (twips) lies wholly outside the frame drawn.
    virtual bool is_visible(const rect& bound) = 0;
    virtual void open() = 0;
    // Lets go of every texture the batch and the materials still name.
    virtual void reset() {}
    virtual void set_orientation(orientation_mode mode) { (void)mode; }
    virtual orientation_mode get_orientation() const { return 0; }
    // Bracket the host's own drawing in the middle of a movie (a character's display callback).
    virtual void begin_display_callback() {}
    virtual void end_display_callback() {}

    // While set, draw_bitmap rounds its corners to whole pixels.
    bool m_pixel_snap = false;
};

// The installed handler; the host owns it.
extern render_handler* s_render_handler;

namespace render {

// The placeholder bitmap of a player without a renderer.
class bogus_bi : public bitmap_info
{
};

// Each answers a new bitmap that nobody holds yet; a bogus_bi when no handler is installed.
// The native data is taken over as by the handler's own factory (freed here without a handler).
bitmap_info* create_bitmap_info_native(int width, int height, const membuf* data);
bitmap_info* create_bitmap_info_texture(korin::video::ITexture* texture);
bitmap_info* create_bitmap_info_rgba(image_rgba* image);
bitmap_info* create_bitmap_info_rgb(image_rgb* image);
bitmap_info* create_bitmap_info_alpha(int width, int height, std::uint8_t* data);
// A 2 x 2 alpha bitmap (first byte 255, the rest 0) from the handler.
bitmap_info* create_bitmap_info_empty();
void* create_video_handler();
void set_mask_bound(const rect& bound);
const rect& get_mask_bound();

} // namespace render
} // namespace reel
