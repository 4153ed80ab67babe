// What the menu layer's character operations change: texts, enabling with its labels, colour
// transforms, filter colours, positions, display callbacks and the traces.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/video/ITexture.h"
#include "game/ui/SWFCallbacks.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/types.h"
#include "tests/game/ui/MenuMovieFixture.h"
#include "tools/writers/FntWriter.h"

namespace {

using tarn::test::Avm1Asm;
using tarn::test::SwfMovie;
using tarn::test::SwfTags;

// Builds a sprite with one frame per label, so a label's position in the list is the frame number
// the tests compare: {"idle", "disabled", "focus_out"} gives frames 0, 1 and 2.
void labelledClip(SwfMovie& movie, std::uint16_t id, const std::vector<const char*>& labels)
{
    SwfTags body;
    for (const char* label : labels)
        tarn::test::labelledFrame(body, label, true);
    body.end();
    movie.defineSprite(id, static_cast<std::uint16_t>(labels.size()), body);
}

// "fx": scaled by 2, rotated by 30 degrees, with a drop shadow, a blur and a glow; "toggle"
// without an "activated" label, "toggle_act" with one; the text field "label".
SwfMovie characterMovie()
{
    SwfMovie movie;
    labelledClip(movie, 1, {"idle"});
    labelledClip(movie, 2, {"idle", "disabled", "focus_out"});
    labelledClip(movie, 3, {"idle", "disabled", "activated", "focus_out"});
    tarn::test::SwfEditText field;
    // Twips, 20 to a pixel: the field is 100 by 20 pixels.
    field.bounds = {0, 2000, 0, 400};
    movie.defineEditText(4, field);

    tarn::test::SwfPlace fx;
    fx.depth = 1;
    fx.hasCharacter = true;
    fx.characterId = 1;
    fx.hasName = true;
    fx.name = "fx";
    fx.hasMatrix = true;
    // The tag holds no angle, so scale and rotation are folded into its four terms: 2 cos 30° =
    // 1.732 on the diagonal and ±2 sin 30° = ±1 off it.
    const float angle = 30.0f * 3.14159265f / 180.0f;
    fx.matrix.hasScale = true;
    fx.matrix.scaleX = fx.matrix.scaleY = 2.0f * std::cos(angle);
    fx.matrix.hasRotate = true;
    fx.matrix.rotateSkew0 = 2.0f * std::sin(angle);
    fx.matrix.rotateSkew1 = -2.0f * std::sin(angle);
    fx.matrix.translateX = 100;
    fx.hasFilters = true;
    // The order of this list gives the indices used by the FilterColours test: shadow 0, blur 1,
    // glow 2. The blur gets no colour.
    tarn::test::SwfFilter shadow;
    shadow.id = 0;
    shadow.color = {1, 2, 3, 4};
    tarn::test::SwfFilter blur;
    blur.id = 1;
    tarn::test::SwfFilter glow;
    glow.id = 2;
    glow.color = {5, 6, 7, 8};
    fx.filters = {shadow, blur, glow};
    // Filters can only travel in a PlaceObject3 tag; the other characters do without them.
    movie.placeObject3(fx);
    tarn::test::placeNamed(movie, 2, 2, "toggle");
    tarn::test::placeNamed(movie, 3, 3, "toggle_act");
    tarn::test::placeNamed(movie, 4, 4, "label");
    movie.showFrame();
    return movie;
}

class RenderFXCharacterTest : public tarn::test::MenuMovieTest
{
protected:
    void SetUp() override
    {
        MenuMovieTest::SetUp();
        ASSERT_TRUE(load(characterMovie()));
        // Runs one frame of 24 per second, so that the tests start from placed characters. Integer
        // division gives 41 ms, and the added 1 covers the lost fraction.
        Fx->Update(1000 / 24 + 1, false);
    }

    // Copies the four colour bytes in stored order. The index is not checked here, so a caller
    // must know that the filter exists.
    std::vector<std::uint8_t> colour(reel::character* c, int index)
    {
        const reel::filter& f = c->get_effect().filters[index];
        return {f.color[0], f.color[1], f.color[2], f.color[3]};
    }
};

TEST_F(RenderFXCharacterTest, Texts)
{
    Fx->SetText("label", "Play", false);
    EXPECT_STREQ(Fx->GetText("label"), "Play");
    // A null text empties the field, which then reads back as "" and not as null.
    Fx->SetText("label", nullptr, false);
    EXPECT_STREQ(Fx->GetText("label"), "");
    Fx->FormatText("label", "%d of %s", 3, "5");
    EXPECT_STREQ(Fx->GetText("label"), "3 of 5");
    // Null means that there is no text field to read: "toggle" is a clip, and "nothing" does not
    // exist. Writing to either is ignored.
    EXPECT_EQ(Fx->GetText("toggle"), nullptr);
    EXPECT_EQ(Fx->GetText("nothing"), nullptr);
    Fx->SetText("toggle", "ignored", false);
    Fx->FormatText("nothing", "%d", 1);

    // Longer than the shared buffer: cut before the two-byte character that straddles its end.
    const std::string text = std::string(RenderFX::k_stringBufferSize - 2, 'a') + "\xC3\xA9" + "tail";
    // With N the buffer size, N - 1 bytes are left for text. The letters take N - 2, so only the
    // first byte of the two-byte character would fit, and the cut drops it whole.
    Fx->FormatText(Fx->Find("label"), "%s", text.c_str());
    EXPECT_EQ(std::string(Fx->GetText("label")), std::string(RenderFX::k_stringBufferSize - 2, 'a'));
    // A whole character that ends the buffer stays.
    const std::string whole = std::string(RenderFX::k_stringBufferSize - 3, 'a') + "\xC3\xA9";
    // Here N - 3 letters and two bytes fill the N - 1 places exactly; the "x" after them forces a
    // cut that must not touch the complete character.
    Fx->FormatText("label", "%sx", whole.c_str());
    EXPECT_EQ(std::string(Fx->GetText("label")), whole);
    Fx->FormatHTML("label", "<b>%s</b>", "x");
    EXPECT_NE(Fx->GetText("label"), nullptr);
}

TEST_F(RenderFXCharacterTest, EnablingPlaysItsLabels)
{
    reel::sprite_instance* toggle = clipNamed("toggle");
    reel::sprite_instance* act = clipNamed("toggle_act");
    struct Step
    {
        reel::sprite_instance* clip;
        bool enabled;
        int behavior;
        int frame;
    };
    // The steps build on each other, as each clip keeps the frame and state that its previous step
    // left. In the last one "toggle_act" is disabled but stays on frame 2, because
    // INPUT_NO_ANIMATIONS keeps "disabled" from playing.
    const Step steps[] = {
        {toggle, true, 0, 0},  // no change: nothing played
        {toggle, false, 0, 1}, // "disabled"
        {toggle, true, 0, 2},  // no "activated": "focus_out"
        {act, false, 0, 1},    // "disabled"
        {act, true, 0, 2},     // "activated"
        {act, false, RenderFX::INPUT_NO_ANIMATIONS, 2},
    };
    for (const Step& s : steps)
    {
        Fx->SetInputBehavior(s.behavior);
        Fx->SetEnabled(s.clip, s.enabled);
        EXPECT_EQ(s.clip->get_enabled(), s.enabled);
        EXPECT_EQ(s.clip->get_current_frame(), s.frame) << name(s.clip) << " " << s.enabled;
    }
    // A text field and a missing name must both be accepted; there is no label to play on either.
    Fx->SetEnabled("label", false);
    Fx->SetEnabled("nothing", false);
}

TEST_F(RenderFXCharacterTest, ColourTransformAndAlpha)
{
    reel::character* fx = Fx->Find("fx");
    // Both colours carry alpha in the top byte and blue in the lowest. The first multiplies,
    // scaled to 0..1 (0x80 becomes 128 / 255), the second adds in 0..255 units, so 0x10 shows up
    // as 16 in the blue row only.
    Fx->SetColorTransform(fx, 0xFF808080u, 0x00000010u);
    const reel::cxform& cx = fx->get_cxform();
    for (int row = 0; row < 3; ++row)
        EXPECT_FLOAT_EQ(cx.m_[row][0], 128.0f / 255.0f) << row;
    EXPECT_FLOAT_EQ(cx.m_[3][0], 1.0f);
    EXPECT_FLOAT_EQ(cx.m_[0][1], 0.0f);
    EXPECT_FLOAT_EQ(cx.m_[1][1], 0.0f);
    EXPECT_FLOAT_EQ(cx.m_[2][1], 16.0f);
    EXPECT_FLOAT_EQ(cx.m_[3][1], 0.0f);

    // Setting the alpha replaces the whole transform: the tint from above is gone and the colour
    // rows are back to factor 1 and offset 0.
    Fx->SetAlpha("fx", 0.5f);
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_FLOAT_EQ(fx->get_cxform().m_[row][0], 1.0f);
        EXPECT_FLOAT_EQ(fx->get_cxform().m_[row][1], 0.0f);
    }
    EXPECT_FLOAT_EQ(Fx->GetAlpha(fx), 0.5f);
    // A NaN alpha is stored as 0, and a null character also reads as 0.
    Fx->SetAlpha("fx", NAN);
    EXPECT_FLOAT_EQ(Fx->GetAlpha(fx), 0.0f);
    EXPECT_FLOAT_EQ(Fx->GetAlpha(nullptr), 0.0f);
}

TEST_F(RenderFXCharacterTest, FilterColours)
{
    reel::character* fx = Fx->Find("fx");
    // The colour helper indexes the list directly, so the count has to hold before it is used.
    ASSERT_EQ(fx->get_effect().filters.size(), 3);
    const std::vector<std::uint8_t> glowBefore = colour(fx, 2);

    // The lowest byte goes to color[0], so 0x000000FF gives 255, 0, 0, 0. The glow is compared to
    // show that one index changes one filter.
    Fx->SetColorFilter("fx", 0, 0x000000FFu);
    EXPECT_EQ(colour(fx, 0), (std::vector<std::uint8_t>{255, 0, 0, 0}));
    EXPECT_EQ(colour(fx, 2), glowBefore);

    // A blur has no colour to set: its type and its zero bytes stay as they were.
    Fx->SetColorFilter(fx, 1, 0x11223344u);
    EXPECT_EQ(fx->get_effect().filters[1].type, reel::filter::BLUR);
    EXPECT_EQ(colour(fx, 1), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    Fx->SetColorFilter(fx, 2, 0x11223344u);
    EXPECT_EQ(colour(fx, 2), (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));

    // Indices just past the end and below zero are ignored, and the shadow keeps the colour set
    // earlier.
    Fx->SetColorFilter(fx, 3, 0xFFFFFFFFu);
    Fx->SetColorFilter(fx, -1, 0xFFFFFFFFu);
    EXPECT_EQ(colour(fx, 0), (std::vector<std::uint8_t>{255, 0, 0, 0}));
}

TEST_F(RenderFXCharacterTest, PositionKeepsScaleAndRotation)
{
    reel::character* fx = Fx->Find("fx");
    // A copy, because SetPosition changes the matrix in place and a reference would compare it
    // with itself.
    const reel::matrix before = fx->get_matrix();
    Fx->SetPosition("fx", 10, -5);
    // Pixels are stored as twips: 10 becomes 200 and -5 becomes -100, replacing the translation of
    // 100 from the placement.
    const reel::matrix& after = fx->get_matrix();
    EXPECT_FLOAT_EQ(after.m_[0][2], 200.0f);
    EXPECT_FLOAT_EQ(after.m_[1][2], -100.0f);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(after.m_[r][c], before.m_[r][c], 1e-4) << r << c;
    EXPECT_NEAR(after.get_rotation(), 30.0f * 3.14159265f / 180.0f, 1e-4);
}

// Does nothing; the test needs only a function of the right type to register.
void noDisplay(reel::render_state&, void*) {}

TEST_F(RenderFXCharacterTest, CallbacksTogglesAndTraces)
{
    EXPECT_TRUE(Fx->RegisterDisplayCallback("fx", noDisplay, nullptr));
    EXPECT_TRUE(Fx->Find("fx")->has_display_callback());
    EXPECT_FALSE(Fx->RegisterDisplayCallback("nothing", noDisplay, nullptr));
    Fx->SetVisible("toggle", false);
    EXPECT_FALSE(Fx->Find("toggle")->get_visible());
    Fx->SetTextBufferingEnabled(true);
    Fx->SetAutoLoadGlyphsEnabled(true);
    Fx->SetRenderCachingEnabled(true);
    EXPECT_TRUE(Fx->PreloadGlyphs(nullptr));
    // Empty and null texts both count 0 glyphs.
    EXPECT_EQ(Fx->PreloadGlyphs("", "Arial", 20, false, false, nullptr), 0);
    EXPECT_EQ(Fx->PreloadGlyphs(static_cast<const char*>(nullptr), "Arial", 20, false, false, nullptr), 0);
    Fx->PreloadGlyphs("Ab\xC3\xA9", "Arial", 20, true, false, nullptr);
    // The traces have no result to compare; they have to accept a null start and run to the end.
    Fx->TraceHierarchy(nullptr, 1, 0);
    Fx->TraceHierarchy(nullptr, 8, 0);
    Fx->DBG_TraceContextInformation(Fx->GetFlashRoot());
    // The text is set first so that the empty string read after ClearFonts can only come from the
    // clearing.
    Fx->SetText("label", "kept", false);
    Fx->ClearFonts();
    EXPECT_STREQ(Fx->GetText("label"), "");
    Fx->ClearGlyphTextureCaches();
}

// Every font name is answered with the one ".fnt" file the test writes.
std::string& fontPath()
{
    static std::string path;
    return path;
}

// Takes no user data, which is why the path lives in a static. An empty path reports that no font
// was found.
bool lookUpFont(const char*, bool, bool, char* buffer, int size)
{
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", fontPath().c_str());
    return !fontPath().empty();
}

TEST_F(RenderFXCharacterTest, ClearFontsForgetsTheBitmapFonts)
{
    reel::bitmap_glyph_provider* bitmaps =
        RenderFX::s_default_context ? RenderFX::s_default_context->get_bitmap_glyph_provider() : nullptr;
    ASSERT_NE(bitmaps, nullptr);
    tarn::test::FntFont font;
    tarn::test::FntGlyph glyph;
    glyph.right = 4;
    glyph.runs = {tarn::test::FntFill(16, 0xFFFFFFFF)};
    font.glyphs = {glyph};
    const std::vector<std::uint8_t> bytes = tarn::test::WriteFnt(font);
    fontPath() = Folder / "menu.fnt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // provider opens it.
    std::ofstream(fontPath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // From here each font lookup leads to the file above, whatever name is asked for.
    reel::register_fontfile_callback(lookUpFont);
    {
        // Held here, so that an entity made later cannot take this one's address.
        reel::smart_ptr<reel::bitmap_font_entity> before = bitmaps->get_font_entity("Menu", false, false);
        ASSERT_TRUE(before);
        EXPECT_EQ(before.get_ptr(), bitmaps->get_font_entity("Menu", false, false)) << "kept in the table";
        // Empties the provider's table; the next request has to build a new entity, seen by its
        // different address.
        Fx->ClearFonts();
        reel::bitmap_font_entity* after = bitmaps->get_font_entity("Menu", false, false);
        EXPECT_NE(after, nullptr);
        EXPECT_NE(before.get_ptr(), after) << "looked up again";
    }
    // The callback outlives the test, so get_fontfile is registered again before the path is
    // cleared.
    reel::register_fontfile_callback(get_fontfile);
    fontPath().clear();
}

TEST_F(RenderFXCharacterTest, TextureReplacesTheClip)
{
    korin::video::STextureDesc desc;
    desc.Width = 4;
    desc.Height = 2;
    boost::intrusive_ptr<korin::video::ITexture> texture(
        new korin::video::CNullDriver::CTexture("menu_texture", Driver, desc));
    ASSERT_TRUE(texture);
    // The clip is exchanged for another character under the same name, so it has to be found
    // again; a pointer taken earlier would be the old clip.
    Fx->SetTexture("toggle", texture.get(), false);
    reel::character* replaced = Fx->Find("toggle");
    ASSERT_NE(replaced, nullptr);
    EXPECT_FALSE(replaced->is(2)) << "a bitmap now";
    Fx->SetTexture("label", texture.get(), true);
    EXPECT_TRUE(Fx->Find("label")->is(32)) << "only clips replace themselves";
    Fx->SetTexture("toggle_act", texture.get(), true);
    EXPECT_FALSE(Fx->Find("toggle_act")->is(2));
    // A name that matches nothing is ignored.
    Fx->ReplaceTexture("nothing", texture.get());
    Fx->ForceTexturesToVRAM(true);
    Fx->UnloadTextures();
}

} // namespace
