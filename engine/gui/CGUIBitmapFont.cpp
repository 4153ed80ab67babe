/*
 * Measures and draws one line of text whose glyphs are rectangles of a single texture. Both paths
 * first turn the characters into glyph numbers, which index the glyph table and the list of source
 * rectangles alike. Drawing then measures the text, works out the starting corner and hands the
 * whole row to the 2D driver.
 */
#include "engine/gui/CGUIBitmapFont.h"

#include "engine/video/C2DDriver.h"
#include "engine/video/ITexture.h"

namespace korin {
namespace gui {

namespace {

// The one texture of a bitmap font.
class COneTextureBank : public IGUITextureBank
{
public:
    explicit COneTextureBank(const boost::intrusive_ptr<video::ITexture>& texture) : Texture(texture) {}
    std::uint32_t getTextureCount() const override { return Texture ? 1 : 0; }
    boost::intrusive_ptr<video::ITexture> getTexture(std::uint32_t index) const override
    {
        return index == 0 ? Texture : nullptr;
    }

private:
    boost::intrusive_ptr<video::ITexture> Texture;
};

std::int32_t widthOf(const core::rect<std::int32_t>& r) { return r.LowerRightCorner.X - r.UpperLeftCorner.X; }
std::int32_t heightOf(const core::rect<std::int32_t>& r) { return r.LowerRightCorner.Y - r.UpperLeftCorner.Y; }

} // namespace

// The driver is kept as a plain pointer without a grab, so it has to outlive the font's drawing.
CGUIBitmapFont::CGUIBitmapFont(video::IVideoDriver* driver, const boost::intrusive_ptr<video::ITexture>& texture,
                               const std::vector<SGlyph>& glyphs, std::int32_t kerning)
    : Driver(driver), Bank(new COneTextureBank(texture)), Texture(texture), Glyphs(glyphs), Kerning(kerning)
{
    // Sources keeps the order of Glyphs, since a number found by layout is used as an index into
    // it.
    for (const SGlyph& g : Glyphs)
        Sources.push_back(g.Source);
}

// Gives back the count the bank has had since its construction.
CGUIBitmapFont::~CGUIBitmapFont() { Bank->drop(); }

void CGUIBitmapFont::layout(const wchar_t* text, std::vector<std::int32_t>& indices) const
{
    // A null text yields no glyphs. When a character is listed twice, the first entry wins.
    for (const wchar_t* c = text; c && *c; ++c)
        for (std::size_t k = 0; k < Glyphs.size(); ++k)
            if (Glyphs[k].Character == *c)
            {
                indices.push_back(static_cast<std::int32_t>(k));
                break;
            }
}

core::rect<std::int32_t> CGUIBitmapFont::getTextArea(const wchar_t* text) const
{
    std::vector<std::int32_t> indices;
    layout(text, indices);
    std::int32_t width = 0;
    std::int32_t height = 0;
    for (std::size_t i = 0; i < indices.size(); ++i)
    {
        const core::rect<std::int32_t>& source = Sources[static_cast<std::size_t>(indices[i])];
        // Kerning goes between glyphs and not after the last: widths 8 and 6 with kerning 1 make
        // 15.
        width += widthOf(source) + (i + 1 < indices.size() ? Kerning : 0);
        if (heightOf(source) > height)
            height = heightOf(source);
    }
    return core::rect<std::int32_t>(0, 0, width, height);
}

void CGUIBitmapFont::draw(const wchar_t* text, const core::rect<std::int32_t>& position, video::SColor colour,
                          bool hcenter, bool vcenter, const core::rect<std::int32_t>* clip)
{
    std::vector<std::int32_t> indices;
    layout(text, indices);
    if (indices.empty() || !Texture)
        return;
    const core::rect<std::int32_t> area = getTextArea(text);
    core::position2d<std::int32_t> at = position.UpperLeftCorner;
    // Halves are taken in integers: a rectangle from 10 to 110 and a text 15 wide start at 60 - 7
    // = 53.
    if (hcenter)
        at.X = (position.UpperLeftCorner.X + position.LowerRightCorner.X) / 2 - area.LowerRightCorner.X / 2;
    if (vcenter)
        at.Y = (position.UpperLeftCorner.Y + position.LowerRightCorner.Y) / 2 - area.LowerRightCorner.Y / 2;
    video::C2DDriver::draw2DImage(Driver, Texture, at, Sources, indices, Kerning, clip, colour, true);
}

} // namespace gui
} // namespace korin
