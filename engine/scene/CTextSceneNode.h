#pragma once
// The two text nodes.
//
// CTextSceneNode draws its text with a font, centred on the screen point onto which the node's
// absolute position projects: readable and of constant size wherever the node is. It draws in
// the transparent pass, after the solid geometry.
//
// CBillboardTextSceneNode is the billboard form: for a bitmap font it prepares one material and
// one empty mesh buffer per texture of the font, and it can draw those buffers. Nothing lays
// glyphs into them: its text and colour setters are empty and it registers nothing by itself.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/dimension2d.h"
#include "engine/core/korinMemory.h"
#include "engine/core/rect.h"
#include "engine/scene/IBillboardSceneNode.h"
#include "engine/scene/ITextSceneNode.h"

namespace korin {
namespace gui {
class IGUIFont;
}
namespace video {
class CMaterialRendererManager;
}
namespace scene {

class CMesh;
class ISceneCollisionManager;

class CTextSceneNode : public ITextSceneNode
{
public:
    // Grabs the font when there is one; the collision manager is not referenced.
    CTextSceneNode(std::int32_t id, gui::IGUIFont* font, ISceneCollisionManager* collisionManager,
                   const core::vector3d<float>& position, const wchar_t* text, video::SColor colour);

    // The argument may point into the node's own text.
    void setText(const wchar_t* text) override;
    void setTextColor(video::SColor colour) override { Colour = colour; }

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return BoundingBox; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }

    const wchar_t* getText() const { return Text.c_str(); }
    video::SColor getTextColor() const { return Colour; }

protected:
    ~CTextSceneNode() override;

    core::stringw Text;
    video::SColor Colour;
    gui::IGUIFont* Font;
    ISceneCollisionManager* CollisionManager;
    core::aabbox3d<float> BoundingBox;
};

class CBillboardTextSceneNode : public ITextSceneNode, public IBillboard
{
public:
    // One glyph of the text as it would be laid into a texture's buffer.
    struct SSymbolInfo
    {
        std::uint32_t TextureIndex = 0;
        core::rect<float> Source;
        float Width = 0;
        float Kerning = 0;
    };

    // The text argument is not kept. A font other than a bitmap font is refused with a log line.
    CBillboardTextSceneNode(video::CMaterialRendererManager& renderers, std::int32_t id, gui::IGUIFont* font,
                            const wchar_t* text, const core::vector3d<float>& position,
                            const core::dimension2d<float>& size, video::SColor top, video::SColor bottom);

    void setText(const wchar_t* text) override;
    void setTextColor(video::SColor colour) override { TextColour = colour; }

    void setSize(const core::dimension2d<float>& size) override;
    const core::dimension2d<float>& getSize() const override { return Size; }
    void setColor(const video::SColor& colour) override;
    void setColor(const video::SColor& top, const video::SColor& bottom) override;
    void getColor(video::SColor& top, video::SColor& bottom) const override;

    bool onRegisterSceneNode() override { return true; }
    // The render data is one more than the number of the mesh buffer to draw.
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return BoundingBox; }
    // Null without a mesh or for an index not below the count.
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    std::uint32_t getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }

    const boost::intrusive_ptr<CMesh>& getMesh() const { return Mesh; }
    video::SColor getTextColor() const { return TextColour; }

protected:
    ~CBillboardTextSceneNode() override;

    core::stringw Text;
    video::SColor TextColour;
    gui::IGUIFont* Font;
    core::dimension2d<float> Size;
    core::aabbox3d<float> BoundingBox;
    video::SColor TopColour;
    video::SColor BottomColour;
    std::vector<SSymbolInfo, core::SAllocator<SSymbolInfo>> Symbols;
    boost::intrusive_ptr<CMesh> Mesh;
};

} // namespace scene
} // namespace korin
