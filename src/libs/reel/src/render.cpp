#include "src/libs/reel/src/render.h"

#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"

namespace reel {

render_handler* s_render_handler = nullptr;

bool render_cache::is_valid(character* instance)
{
    player* owner = instance ? instance->get_player() : nullptr;
    player_context* context = owner ? owner->get_context() : nullptr;
    if (!context)
        return true;
    // An atlas that was emptied or lost a region since the recording may have moved its glyphs.
    bool valid = true;
    const auto check = [&valid](const texture_cache* atlas, std::uint64_t& stamp) {
        if (atlas && atlas->m_reset_timestamp != stamp)
        {
            stamp = atlas->m_reset_timestamp;
            valid = false;
        }
    };
    if (glyph_provider* device = context->get_glyph_provider())
        check(device->get_texture_cache(), glyph_cache_stamp);
    if (bitmap_glyph_provider* bitmaps = context->get_bitmap_glyph_provider())
        check(bitmaps->get_texture_cache(), bitmap_glyph_cache_stamp);
    return valid;
}

namespace render {

namespace {
rect s_mask_bound;

bitmap_info* bogus() { return new (swf::MEMHINT_DEFAULT) bogus_bi(); }
} // namespace

bitmap_info* create_bitmap_info_native(int width, int height, const membuf* data)
{
    if (s_render_handler)
        return s_render_handler->create_bitmap_info_native(width, height, data);
    // The data was handed over: with nobody to keep it, it goes now.
    delete_internal(data);
    return bogus();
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
