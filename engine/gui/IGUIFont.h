#pragma once
// A font as the scene's text nodes use it: it draws a wide-character text into a rectangle,
// optionally centred, and tells its kind. A bitmap font keeps its glyphs in the textures of its
// texture bank.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/rect.h"
#include "engine/video/SColor.h"

namespace korin {
namespace video {
class ITexture;
}
namespace gui {

enum EGUI_FONT_TYPE
{
    // Glyphs are parts of textures in the font's texture bank.
    EGFT_BITMAP = 0,
    EGFT_VECTOR,
    EGFT_OS,
    EGFT_CUSTOM
};

// The textures of a font.
class IGUITextureBank : public IReferenceCounted
{
public:
    virtual std::uint32_t getTextureCount() const = 0;
    // Null for an index not below the count.
    virtual boost::intrusive_ptr<video::ITexture> getTexture(std::uint32_t index) const = 0;
};

// Counter 1 at construction; released with drop.
class IGUIFont : public IReferenceCounted
{
public:
    // Draws the text into the rectangle: from its upper-left corner, or centred on the
    // rectangle's centre horizontally and vertically as asked. Nothing is drawn outside the
    // clip rectangle when one is given.
    virtual void draw(const wchar_t* text, const core::rect<std::int32_t>& position, video::SColor colour,
                      bool hcenter = false, bool vcenter = false, const core::rect<std::int32_t>* clip = nullptr) = 0;
    virtual EGUI_FONT_TYPE getType() const = 0;
    // Null for a font without textures.
    virtual IGUITextureBank* getTextureBank() const = 0;
};

} // namespace gui
} // namespace korin
