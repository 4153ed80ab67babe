#include "game/ui/RenderFX.h"

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/reel_render_handler_korin.h"

namespace {
reel::render_handler_korin* s_handler = nullptr;
} // namespace

RenderFX::~RenderFX() {}

void RenderFX::Initialize(korin::video::IVideoDriver* driver)
{
    if (!driver || s_handler)
        return;
    reel::standard_method_map_init();
    s_handler = reel::create_render_handler_korin(driver);
    reel::s_render_handler = s_handler;
    if (s_handler)
    {
        s_handler->open();
        s_handler->set_antialiased(true);
    }
}

void RenderFX::Finalize()
{
    if (!s_handler)
        return;
    reel::clear_standard_method_map();
    reel::clear_standard_fnames();
    if (reel::s_render_handler == s_handler)
        reel::s_render_handler = nullptr;
    reel::destroy_render_handler_korin(s_handler);
    s_handler = nullptr;
}

void RenderFX::ForceTexturesToVRAM() {}

void RenderFX::ClearFonts() {}

void RenderFX::ClearGlyphTextureCaches() {}
