// Text fields drawn through a recording render handler: border and background, the cursor,
// buffering by the root, pixel snapping of grid-fitted text, the render cache, and the filter
// passes (drop shadow, blur, glow) of the nearest filter list. Characters the font lacks draw as
// boxes in the pass colour, which shows each pass's colour and offset.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "tests/src/libs/reel/EditTextFixture.h"
#include "tests/support/RecordingRenderHandler.h"

namespace {

using tarn::test::SwfEditText;
using tarn::test::SwfMovie;
using Call = tarn::test::RecordingRenderHandler::Call;

int s_texture_stand_in = 0;
korin::video::ITexture* FakeTexture(const char*, int, int)
{
    return reinterpret_cast<korin::video::ITexture*>(&s_texture_stand_in);
}

class EditTextDrawTest : public tarn::test::EditTextFixture
{
protected:
    void TearDown() override
    {
        reel::register_texture_loader_callback(nullptr);
        EditTextFixture::TearDown();
    }
    std::vector<std::string> Ops() const
    {
        std::vector<std::string> ops;
        for (const Call& c : Render.handler.calls)
            ops.push_back(c.op);
        return ops;
    }
    // Per box drawn (draw_line_strip of 5 points): its colour and the translation it was drawn at.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> boxes;
        reel::matrix m;
        reel::rgba color;
        for (const Call& c : Render.handler.calls)
        {
            if (c.op == "set_matrix")
                m = c.matrix;
            else if (c.op == "line_style_color")
                color = c.color;
            else if (c.op == "draw_line_strip" && c.points.size() == 10)
                boxes.push_back(std::to_string(color.m_r) + "," + std::to_string(color.m_g) + "," +
                                std::to_string(color.m_b) + "," + std::to_string(color.m_a) + " @" +
                                std::to_string(static_cast<int>(m.m_[0][2])) + "," +
                                std::to_string(static_cast<int>(m.m_[1][2])));
        }
        return boxes;
    }
    static reel::filter Filter(int type, float blur, int passes = 0)
    {
        reel::filter f;
        f.type = type;
        // Stored blue, green, red, alpha.
        f.color[0] = 30;
        f.color[1] = 20;
        f.color[2] = 10;
        f.color[3] = 200;
        f.blur_x = f.blur_y = blur;
        f.passes = passes;
        return f;
    }

    tarn::test::InstalledRenderHandler Render;
};

TEST_F(EditTextDrawTest, BorderBackgroundAndCursor)
{
    SwfEditText f = Box();
    f.border = true;
    f.hasText = true;
    f.initialText = "ab";
    reel::edit_text_character* field = Field(f, "border.swf");
    ASSERT_TRUE(field);
    field->set_member(reel::zu_stringi("backgroundColor"), reel::as_value(0x102030));
    Render.handler.calls.clear();
    field->display();
    const std::vector<std::string> ops = Ops();
    ASSERT_GE(ops.size(), 7u);
    EXPECT_EQ((std::vector<std::string>{"set_matrix", "set_cxform", "fill_style_color", "draw_mesh_strip",
                                        "line_style_color", "line_style_width", "draw_line_strip"}),
              std::vector<std::string>(ops.begin(), ops.begin() + 7));
    const auto& calls = Render.handler.calls;
    EXPECT_EQ(0x20, calls[2].color.m_g);
    EXPECT_EQ((std::vector<float>{0, 0, 1080, 0, 0, 2000, 1080, 2000}), calls[3].points);
    EXPECT_EQ(0, calls[4].color.m_r);
    EXPECT_EQ((std::vector<float>{0, 0, 1080, 0, 1080, 2000, 0, 2000, 0, 0}), calls[6].points);

    // Focus puts the cursor at the end; the next layout (a cursor key) places it there.
    reel::event_id focus;
    focus.m_id = reel::event_id::SETFOCUS;
    field->on_event(focus);
    reel::event_id key;
    key.m_id = reel::event_id::KEY_PRESS;
    key.m_key_code = 39;
    field->on_event(key);
    Render.handler.calls.clear();
    field->display();
    ASSERT_GE(calls.size(), 4u);
    const Call& cursor = calls.back();
    EXPECT_EQ("draw_line_strip", cursor.op);
    EXPECT_EQ((std::vector<float>{200, 0, 200, 1024}), cursor.points);
    EXPECT_EQ("line_style_width", calls[calls.size() - 2].op);
    EXPECT_EQ(255, calls[calls.size() - 3].color.m_r);
    EXPECT_EQ(0, calls[calls.size() - 3].color.m_g);
}

TEST_F(EditTextDrawTest, FilterPassesComeFromTheNearestFilterList)
{
    struct Case
    {
        const char* name;
        std::vector<reel::filter> parent, own;
        std::vector<std::string> boxes;
    } cases[] = {
        {"none", {}, {}, {"0,0,0,255 @0,1024"}},
        // Offset (-blur + distance along the angle) pixels, in the filter's colour, then the text.
        {"shadow", {Filter(0, 2.0f)}, {}, {"10,20,30,200 @160,984", "0,0,0,255 @0,1024"}},
        {"blur", {Filter(1, 4.0f)}, {}, {"0,0,0,255 @-80,944"}},
        {"blur of nothing", {Filter(1, 0.0f)}, {}, {"0,0,0,255 @0,1024"}},
        // Glow alpha scales by passes / 10 (200 * 0.3 = 60), capped at 255, none for 0.
        {"glow 3", {Filter(2, 1.0f, 3)}, {}, {"10,20,30,60 @-20,1004", "0,0,0,255 @0,1024"}},
        {"glow 0", {Filter(2, 1.0f, 0)}, {}, {"0,0,0,255 @0,1024"}},
        {"glow 31", {Filter(2, 1.0f, 31)}, {}, {"10,20,30,255 @-20,1004", "0,0,0,255 @0,1024"}},
        // The field's own list hides its parent's; lists are walked from the last filter.
        {"own", {Filter(1, 4.0f)}, {Filter(2, 1.0f, 10), Filter(0, 0.0f)},
         {"10,20,30,200 @200,1024", "10,20,30,200 @-20,1004", "0,0,0,255 @0,1024"}},
    };
    cases[1].parent[0].distance = 10.0f;
    cases[7].own[1].distance = 10.0f;
    SwfEditText f = Box();
    f.hasText = true;
    // A character the font lacks: drawn as a box.
    f.initialText = "\xC3\x88";
    reel::edit_text_character* field = Field(f, "filters.swf");
    ASSERT_TRUE(field);
    reel::sprite_instance* movie = Movie(Root);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        reel::effect parent, own;
        for (const reel::filter& x : c.parent)
            parent.filters.push_back(x);
        for (const reel::filter& x : c.own)
            own.filters.push_back(x);
        movie->set_effect(parent);
        field->set_effect(own);
        Render.handler.calls.clear();
        field->display();
        EXPECT_EQ(c.boxes, Boxes());
    }
}

TEST_F(EditTextDrawTest, BufferedFieldsDrawWhenTheRootFlushes)
{
    SwfEditText f = Box();
    f.hasText = true;
    // The movie's font keeps no outlines (the player's loader asks for none), so a character it
    // lacks is what shows a glyph pass: its box.
    f.initialText = "\xC3\x88";
    reel::edit_text_character* field = Field(f, "buffer.swf");
    ASSERT_TRUE(field);
    Root->m_text_buffering = true;
    Render.handler.calls.clear();
    field->display();
    EXPECT_TRUE(Render.handler.calls.empty());
    Root->flush_buffered_text();
    EXPECT_EQ((std::vector<std::string>{"0,0,0,255 @0,1024"}), Boxes());
}

void GridFit(SwfMovie& movie)
{
    tarn::test::SwfTextSettings settings;
    settings.gridFit = 1;
    movie.csmTextSettings(2, settings);
}

TEST_F(EditTextDrawTest, ImagesSnapToPixelsAndReplayTheirRenderCache)
{
    reel::register_texture_loader_callback(FakeTexture);
    const char* image = "<img src='pic' width='10' height='5'>";
    // Grid-fitted text snaps only when the device fonts render at their own size.
    struct Case
    {
        const char* path;
        bool grid;
        float scale;
        bool snaps;
    } cases[] = {{"plain.swf", false, 1.0f, false}, {"grid.swf", true, 1.0f, true}, {"grid2.swf", true, 2.0f, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.path);
        Context->set_glyph_provider(new (swf::MEMHINT_DEFAULT) reel::glyph_provider(0, 0, false, test.scale));
        reel::edit_text_character* field = Field(Box(), test.path, test.grid ? GridFit : nullptr);
        ASSERT_TRUE(field);
        field->set_member(reel::zu_stringi("htmlText"), reel::as_value(image));
        ASSERT_EQ(1, field->get_records().size());
        EXPECT_EQ(200.0f, field->get_records()[0].m_glyphs[0].advance);
        Render.handler.calls.clear();
        field->display();
        bool drew = false;
        for (const Call& c : Render.handler.calls)
            if (c.op == "draw_bitmap")
            {
                drew = true;
                EXPECT_EQ(test.snaps, c.pixelSnap);
                EXPECT_EQ(-100.0f, c.coords.m_y_min);
            }
        EXPECT_TRUE(drew);
    }

    // With caching on, the first display records the quads and the next ones replay them.
    reel::edit_text_character* field = Field(Box(), "cache.swf");
    ASSERT_TRUE(field);
    field->set_member(reel::zu_stringi("htmlText"), reel::as_value(image));
    Player->m_render_caching = true;
    Render.handler.calls.clear();
    field->display();
    EXPECT_EQ((std::vector<std::string>{"set_render_cache", "draw_bitmap", "set_render_cache"}), Ops());
    Render.handler.calls.clear();
    field->display();
    EXPECT_EQ((std::vector<std::string>{"draw_cache"}), Ops());
    // A new layout records again; outline glyphs are never left to a recording of quads.
    field->set_member(reel::zu_stringi("htmlText"), reel::as_value("<img src='pic' width='20' height='5'>"));
    Render.handler.calls.clear();
    field->display();
    EXPECT_EQ("set_render_cache", Ops().front());
    field->set_member(reel::zu_stringi("text"), reel::as_value("ab"));
    Render.handler.calls.clear();
    field->display();
    field->display();
    for (const std::string& op : Ops())
        EXPECT_NE("draw_cache", op);
}

} // namespace
