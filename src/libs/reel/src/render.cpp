#include "src/libs/reel/src/render.h"

#include "src/libs/reel/src/base/memory.h"

namespace reel {

render_handler* s_render_handler = nullptr;

bool render_cache::is_valid(character* instance)
{
    // The glyph providers and their atlases are not built: no atlas is ever reset, so a recording
    // stays valid.
    (void)instance;
    return true;
}

namespace render {

namespace {
rect s_mask_bound;

bitmap_info* bogus() { return new (swf::MEMHINT_DEFAULT) bogus_bi(); }
} // namespace

bitmap_info* create_bitmap_info_native(int width, int height, const membuf* data)
{
    return s_render_handler ? s_render_handler->create_bitmap_info_native(width, height, data) : bogus();
}

bitmap_info* create_bitmap_info_texture(korin::video::ITexture* texture)
{
    return s_render_handler ? s_render_handler->create_bitmap_info_texture(texture) : bogus();
}

bitmap_info* create_bitmap_info_rgba(image_rgba* image)
{
    return s_render_handler ? s_render_handler->create_bitmap_info_rgba(image) : bogus();
}

bitmap_info* create_bitmap_info_rgb(image_rgb* image)
{
    return s_render_handler ? s_render_handler->create_bitmap_info_rgb(image) : bogus();
}

bitmap_info* create_bitmap_info_alpha(int width, int height, std::uint8_t* data)
{
    return s_render_handler ? s_render_handler->create_bitmap_info_alpha(width, height, data) : bogus();
}

bitmap_info* create_bitmap_info_empty()
{
    if (!s_render_handler)
        return bogus();
    std::uint8_t pixels[4] = {255, 0, 0, 0};
    return s_render_handler->create_bitmap_info_alpha(2, 2, pixels);
}

void* create_video_handler() { return s_render_handler ? s_render_handler->create_video_handler() : nullptr; }

void set_mask_bound(const rect& bound) { s_mask_bound = bound; }

const rect& get_mask_bound() { return s_mask_bound; }

} // namespace render
} // namespace reel
