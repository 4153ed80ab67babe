#pragma once
// A bitmap font: the glyphs are rectangles of one texture, laid side by side on one line and
// drawn through the 2D driver's row of image parts. The glyph table is handed over whole;
// characters without a glyph are left out.

#include <cstdint>
#include <vector>

#include "engine/gui/IGUIFont.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace gui {

class CGUIBitmapFont : public IGUIFont
{
public:
    struct SGlyph
    {
        wchar_t Character;
        // Texels of the texture.
        core::rect<std::int32_t> Source;
    };

    // Draws through the 2D driver of the video driver's device. kerning is the gap in pixels
    // after every glyph.
    CGUIBitmapFont(video::IVideoDriver* driver, const boost::intrusive_ptr<video::ITexture>& texture,
                   const std::vector<SGlyph>& glyphs, std::int32_t kerning = 0);

    void draw(const wchar_t* text, const core::rect<std::int32_t>& position, video::SColor colour,
              bool hcenter = false, bool vcenter = false, const core::rect<std::int32_t>* clip = nullptr) override;
    EGUI_FONT_TYPE getType() const override { return EGFT_BITMAP; }
    IGUITextureBank* getTextureBank() const override { return Bank; }

    // The width and height the text takes on its line.
    core::rect<std::int32_t> getTextArea(const wchar_t* text) const;

protected:
    ~CGUIBitmapFont() override;

    // The glyph numbers of the text's characters that have one.
    void layout(const wchar_t* text, std::vector<std::int32_t>& indices) const;

    video::IVideoDriver* Driver;
    IGUITextureBank* Bank;
    boost::intrusive_ptr<video::ITexture> Texture;
    std::vector<SGlyph> Glyphs;
    std::vector<core::rect<std::int32_t>> Sources;
    std::int32_t Kerning;
};

} // namespace gui
} // namespace korin
