// The render handler interface as every handler sees it: its slot table in order, the operations
// the base answers itself, and the native-bitmap factory's hold on the bytes it is given.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/render.h"

namespace {

using reel::render_handler;

// Every operation a handler must give, with empty bodies, except the three that follow.
class MostSlots : public render_handler
{
public:
    reel::bitmap_info* create_bitmap_info_empty() override { return nullptr; }
    reel::bitmap_info* create_bitmap_info_alpha(int, int, std::uint8_t*) override { return nullptr; }
    reel::bitmap_info* create_bitmap_info_rgb(reel::image_rgb*) override { return nullptr; }
    reel::bitmap_info* create_bitmap_info_rgba(reel::image_rgba*) override { return nullptr; }
    reel::bitmap_info* create_bitmap_info_texture(korin::video::ITexture*) override { return nullptr; }
    reel::bitmap_info* create_bitmap_info_native(int, int, const reel::membuf*) override { return nullptr; }
    reel::bitmap_info* create_bitmap_info_target(int, int) override { return nullptr; }
    void begin_display(reel::rgba, int, int, int, int, float, float, float, float) override {}
    void end_display() override {}
    void set_blend_mode(reel::blend_mode::id) override {}
    void set_target(reel::bitmap_info*) override {}
    void set_wire_frame(bool) override {}
    void set_buffer_capacity(buffer_mode, int) override {}
    void set_context(reel::player_context*) override {}
    void set_render_cache(reel::render_cache*) override {}
    void set_matrix(const reel::matrix&) override {}
    void set_cxform(const reel::cxform&) override {}
    void draw_mesh_strip(const void*, int) override {}
    void draw_triangle_list(const void*, int, const std::uint16_t*, int) override {}
    void draw_line_strip(const void*, int) override {}
    void draw(reel::render_cache*) override {}
    void fill_style_disable(int) override {}
    void fill_style_color(int, const reel::rgba&) override {}
    void fill_style_bitmap(int, reel::bitmap_info*, const reel::matrix&, bitmap_wrap_mode) override {}
    void line_style_disable() override {}
    void line_style_color(reel::rgba) override {}
    void line_style_width(float) override {}
    void draw_bitmap(const reel::matrix&, reel::bitmap_info*, const reel::rect&, const reel::rect&, reel::rgba) override
    {
    }
    void set_antialiased(bool) override {}
    void begin_submit_mask() override {}
    void end_submit_mask() override {}
    void disable_mask() override {}
    bool is_visible(const reel::rect&) override { return true; }
    void open() override {}
};

// Leaves out one of the video handler, the frame-buffer clear and the frame-buffer read.
class WithoutVideoHandler : public MostSlots
{
public:
    void clear_frame_buffer() override {}
    void read_frame_buffer(int, int, int, int, unsigned char*) override {}
};
class WithoutClear : public MostSlots
{
public:
    void* create_video_handler() override { return nullptr; }
    void read_frame_buffer(int, int, int, int, unsigned char*) override {}
};
class WithoutRead : public MostSlots
{
public:
    void* create_video_handler() override { return nullptr; }
    void clear_frame_buffer() override {}
};

// Everything a handler must give: the rest comes from the base.
class Minimal : public WithoutVideoHandler
{
public:
    void* create_video_handler() override { return nullptr; }
};

TEST(RenderHandlerInterface, AHandlerGivesTheDrawingAndTheBaseAnswersTheRest)
{
    EXPECT_TRUE(std::is_abstract_v<WithoutVideoHandler>);
    EXPECT_TRUE(std::is_abstract_v<WithoutClear>);
    EXPECT_TRUE(std::is_abstract_v<WithoutRead>);
    EXPECT_FALSE(std::is_abstract_v<Minimal>);

    Minimal handler;
    render_handler& base = handler;
    // Display callbacks, flush, reset, cursor and orientation do nothing in the base.
    base.begin_display_callback();
    base.end_display_callback();
    base.flush();
    base.reset();
    base.set_cursor(render_handler::ACTIVE_CURSOR);
    base.set_orientation(1);
    EXPECT_EQ(base.get_orientation(), 0);
    EXPECT_FALSE(base.m_pixel_snap);
}

#if defined(__x86_64__) || defined(__i386__)
// The byte offset of a virtual function's slot, read from its member pointer (the common C++ ABI
// of these hosts stores it plus one).
template <class F>
std::ptrdiff_t slot_of(F f)
{
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "a member pointer is two words");
    std::ptrdiff_t words[2];
    std::memcpy(words, &f, sizeof words);
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}
#endif

// Handlers built apart from the player fill the same table, so the slots keep their order:
// the destructor's two slots, then every operation as listed here.
TEST(RenderHandlerInterface, SlotsKeepTheirOrder)
{
#if defined(__x86_64__) || defined(__i386__)
    struct Slot
    {
        const char* name;
        std::ptrdiff_t index;
    };
#define SLOT(name) Slot{#name, slot_of(&render_handler::name)}
    const Slot slots[] = {
        SLOT(create_bitmap_info_empty),
        SLOT(create_bitmap_info_alpha),
        SLOT(create_bitmap_info_rgb),
        SLOT(create_bitmap_info_rgba),
        SLOT(create_bitmap_info_texture),
        SLOT(create_bitmap_info_native),
        SLOT(create_bitmap_info_target),
        SLOT(create_video_handler),
        SLOT(begin_display),
        SLOT(end_display),
        SLOT(set_blend_mode),
        SLOT(set_target),
        SLOT(clear_frame_buffer),
        SLOT(read_frame_buffer),
        SLOT(set_wire_frame),
        SLOT(set_buffer_capacity),
        SLOT(set_context),
        SLOT(set_render_cache),
        SLOT(set_matrix),
        SLOT(set_cxform),
        SLOT(draw_mesh_strip),
        SLOT(draw_triangle_list),
        SLOT(draw_line_strip),
        SLOT(draw),
        SLOT(fill_style_disable),
        SLOT(fill_style_color),
        SLOT(fill_style_bitmap),
        SLOT(line_style_disable),
        SLOT(line_style_color),
        SLOT(line_style_width),
        SLOT(draw_bitmap),
        SLOT(set_antialiased),
        SLOT(begin_submit_mask),
        SLOT(end_submit_mask),
        SLOT(disable_mask),
        SLOT(flush),
        SLOT(set_cursor),
        SLOT(is_visible),
        SLOT(open),
        SLOT(reset),
        SLOT(set_orientation),
        SLOT(get_orientation),
        SLOT(begin_display_callback),
        SLOT(end_display_callback),
    };
#undef SLOT
    std::ptrdiff_t expected = 2;
    for (const Slot& s : slots)
        EXPECT_EQ(s.index, expected++) << s.name;
#else
    GTEST_SKIP() << "slot offsets are read the way x86 hosts store member pointers";
#endif
}

// Without a handler the native factory still takes the bytes over: they go with the placeholder
// it answers (the sanitizers report a leak or a second free).
TEST(RenderHandlerInterface, NativeBytesAreTakenOverWithoutAHandler)
{
    ASSERT_EQ(nullptr, reel::s_render_handler);
    const char bytes[] = "not an image";
    reel::membuf* file = new (swf::MEMHINT_DEFAULT) reel::membuf(bytes, sizeof bytes);
    reel::smart_ptr<reel::bitmap_info> placeholder = reel::render::create_bitmap_info_native(8, 8, file);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(0, placeholder->get_width());
}

} // namespace
