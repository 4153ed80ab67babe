#pragma once
// A render handler that draws nothing and records what the SWF player asks of it: the bitmaps it
// makes (with copies of their pixels) and the calls of a display pass, in order.

#include <cstdint>
#include <string>
#include <vector>

#include "src/libs/reel/src/render.h"

namespace tarn {
namespace test {

// A bitmap of the recording handler: its size, its pixels as given and the texture set on it.
class RecordedBitmap : public reel::bitmap_info
{
public:
    RecordedBitmap(std::string kind, int width, int height, std::vector<std::uint8_t> pixels)
        : kind(std::move(kind)), width(width), height(height), pixels(std::move(pixels))
    {
    }
    int get_width() const override { return width; }
    int get_height() const override { return height; }
    void set_texture(korin::video::ITexture* t) override { texture = t; }
    // The pixels as rows of four bytes, made to the bitmap's size on first use.
    std::uint8_t* lock() override;
    void unlock() override { ++unlocks; }

    std::string kind;
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    korin::video::ITexture* texture = nullptr;
    int locks = 0;
    int unlocks = 0;
};

class RecordingRenderHandler : public reel::render_handler
{
public:
    struct Call
    {
        std::string op;
        reel::matrix matrix;
        reel::bitmap_info* bitmap = nullptr;
        reel::rect coords;
        reel::rect uv;
        reel::rgba color;
        // The x, y pairs of a strip, and the pixel-snap switch when a bitmap was drawn.
        std::vector<float> points;
        bool pixelSnap = false;
        // read_frame_buffer's rectangle.
        int x = 0, y = 0, width = 0, height = 0;
    };

    reel::bitmap_info* create_bitmap_info_alpha(int width, int height, std::uint8_t* data) override;
    reel::bitmap_info* create_bitmap_info_rgb(reel::image_rgb* image) override;
    reel::bitmap_info* create_bitmap_info_rgba(reel::image_rgba* image) override;
    reel::bitmap_info* create_bitmap_info_texture(korin::video::ITexture* texture) override;
    reel::bitmap_info* create_bitmap_info_native(int width, int height, const reel::membuf* data) override;
    reel::bitmap_info* create_bitmap_info_target(int width, int height) override;
    reel::bitmap_info* create_bitmap_info_empty() override { return Make("empty", 0, 0, {}); }
    void* create_video_handler() override { return nullptr; }

    void begin_display(reel::rgba, int, int, int, int, float, float, float, float) override { Record("begin_display"); }
    void end_display() override { Record("end_display"); }
    void begin_display_callback() override { Record("begin_display_callback"); }
    void end_display_callback() override { Record("end_display_callback"); }
    void set_context(reel::player_context*) override { Record("set_context"); }
    void flush() override { Record("flush"); }
    void set_target(reel::bitmap_info*) override { Record("set_target"); }
    void set_wire_frame(bool) override { Record("set_wire_frame"); }
    void set_buffer_capacity(buffer_mode, int) override { Record("set_buffer_capacity"); }
    void set_antialiased(bool) override { Record("set_antialiased"); }
    bool is_visible(const reel::rect&) override { return true; }
    void open() override { Record("open"); }
    void reset() override { Record("reset"); }
    void fill_style_disable(int) override { Record("fill_style_disable"); }
    void line_style_disable() override { Record("line_style_disable"); }
    void set_matrix(const reel::matrix& m) override;
    void set_cxform(const reel::cxform&) override { Record("set_cxform"); }
    void fill_style_color(int, const reel::rgba& color) override { RecordColor("fill_style_color", color); }
    void fill_style_bitmap(int, reel::bitmap_info*, const reel::matrix&, bitmap_wrap_mode) override
    {
        Record("fill_style_bitmap");
    }
    void line_style_color(reel::rgba color) override { RecordColor("line_style_color", color); }
    void line_style_width(float) override { Record("line_style_width"); }
    void set_blend_mode(reel::blend_mode::id) override { Record("set_blend_mode"); }
    void draw_mesh_strip(const void* coords, int count) override { RecordPoints("draw_mesh_strip", coords, count); }
    void draw_triangle_list(const void*, int, const std::uint16_t*, int) override { Record("draw_triangle_list"); }
    void draw_line_strip(const void* coords, int count) override { RecordPoints("draw_line_strip", coords, count); }
    void draw_bitmap(const reel::matrix& m, reel::bitmap_info* bitmap, const reel::rect& coords,
                     const reel::rect& uv, reel::rgba color) override;
    void begin_submit_mask() override { Record("begin_submit_mask"); }
    void end_submit_mask() override { Record("end_submit_mask"); }
    void disable_mask() override { Record("disable_mask"); }
    void set_render_cache(reel::render_cache*) override { Record("set_render_cache"); }
    void draw(reel::render_cache*) override { Record("draw_cache"); }
    void clear_frame_buffer() override { Record("clear_frame_buffer"); }
    // Fills the rectangle from `frameBuffer` (four bytes a pixel, repeated as needed).
    void read_frame_buffer(int x, int y, int width, int height, unsigned char* pixels) override;
    reel::orientation_mode get_orientation() const override { return orientation; }
    void set_cursor(cursor_type cursor) override { Record(cursor == ACTIVE_CURSOR ? "cursor_hand" : "cursor_arrow"); }

    std::vector<Call> calls;
    // What read_frame_buffer hands out.
    std::vector<std::uint8_t> frameBuffer;
    // What get_orientation answers (0 upright, 1 and 3 sideways).
    reel::orientation_mode orientation = 0;
    // Every bitmap made, in order (not counted: the player's references keep them).
    std::vector<RecordedBitmap*> bitmaps;

private:
    void Record(const char* op);
    void RecordColor(const char* op, const reel::rgba& color);
    void RecordPoints(const char* op, const void* coords, int count);
    reel::bitmap_info* Make(const char* kind, int width, int height, std::vector<std::uint8_t> pixels);
};

// Installs a recording handler as the player's render handler while it lives.
class InstalledRenderHandler
{
public:
    InstalledRenderHandler() { reel::s_render_handler = &handler; }
    ~InstalledRenderHandler() { reel::s_render_handler = nullptr; }
    InstalledRenderHandler(const InstalledRenderHandler&) = delete;
    InstalledRenderHandler& operator=(const InstalledRenderHandler&) = delete;

    RecordingRenderHandler handler;
};

} // namespace test
} // namespace tarn
