// The script side of text fields: members read and written (some shared by every instance of a
// definition), the bound variable pulled and pushed, focus and the editing keys, TextFormat
// objects in both directions, hit tests, the TextField constructor, createTextField and the
// pool of idle fields.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_textformat.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/EditTextFixture.h"

namespace {

using tarn::test::SwfEditText;
using reel::as_value;
using reel::zu_stringi;

// The handler is a plain function with no object of its own, so it leaves its results in these two
// counters. SetUp resets them before each test; -1 stands for no call yet, because a real call may
// well pass 0 arguments.
int s_handler_calls = 0;
int s_handler_args = -1;
void CountingHandler(const reel::fn_call& fn)
{
    ++s_handler_calls;
    s_handler_args = fn.m_nargs;
}

// Adds the standard method map to the base fixture. It is filled after the base SetUp and cleared
// before the base TearDown, and Root is let go before either teardown step, so setup is undone in
// reverse order.
class EditTextMembersTest : public tarn::test::EditTextFixture
{
protected:
    void SetUp() override
    {
        EditTextFixture::SetUp();
        reel::standard_method_map_init();
        s_handler_calls = 0;
        s_handler_args = -1;
    }
    void TearDown() override
    {
        Root = nullptr;
        reel::clear_standard_method_map();
        EditTextFixture::TearDown();
    }

    // The result of get_member is dropped, so a test sees only the value left in v.
    static as_value Get(reel::as_object* o, const char* name)
    {
        as_value v;
        o->get_member(zu_stringi(name), &v);
        return v;
    }
    static std::string Text(reel::as_object* o, const char* name) { return Get(o, name).to_zu_string().c_str(); }
    // Builds the event by hand; id and key are cut to eight bits, so codes must stay below 256.
    // The result is that of on_event, which the key tests check separately from the effect on the
    // text.
    static bool Event(reel::edit_text_character* field, int id, int key = 0)
    {
        reel::event_id ev;
        ev.m_id = static_cast<std::uint8_t>(id);
        ev.m_key_code = static_cast<std::uint8_t>(key);
        return field->on_event(ev);
    }
};

TEST_F(EditTextMembersTest, MembersReadAndWriteTheFieldAndItsDefinition)
{
    SwfEditText f = Box();
    f.hasText = true;
    f.initialText = "ab";
    reel::edit_text_character* field = Field(f, "members.swf");
    ASSERT_TRUE(field);
    EXPECT_EQ("ab", Text(field, "text"));
    EXPECT_DOUBLE_EQ(10.0, Get(field, "textWidth").to_number());
    // Script sizes are in pixels and the field's own in twips, 20 to the pixel: a text height of
    // 1024 twips reads as 51.2.
    EXPECT_DOUBLE_EQ(1024.0 / 20.0, Get(field, "textHeight").to_number());
    EXPECT_EQ("input", Text(field, "type"));
    EXPECT_DOUBLE_EQ(0xFFFFFF, Get(field, "backgroundColor").to_number());
    EXPECT_TRUE(Get(field, "getTextFormat").to_function());

    // htmlText reads back exactly what was given, tags included.
    field->set_member(zu_stringi("htmlText"), as_value("<b>x</b>"));
    EXPECT_EQ("<b>x</b>", Text(field, "htmlText"));
    EXPECT_EQ("<b>x</b>", Text(field, "text"));
    // The tags are parsed for layout although both members return them: only the x becomes a
    // glyph.
    EXPECT_EQ(1, field->get_records()[0].m_glyphs.size());
    // A colour change lays the same text out as plain text.
    field->set_member(zu_stringi("textColor"), as_value(0xFF8000));
    EXPECT_DOUBLE_EQ(0xFF8000, Get(field, "textColor").to_number());
    // The stored string is now taken literally, so each of the 8 characters of <b>x</b>, tags
    // included, gets a glyph.
    EXPECT_EQ(8, field->get_records()[0].m_glyphs.size());
    // The green byte of 0xFF8000 is 0x80, which shows that the new colour reached the laid out
    // record and not just the member.
    EXPECT_EQ(0x80, field->get_records()[0].m_color.m_g);
    field->set_member(zu_stringi("backgroundColor"), as_value(0x102030));
    EXPECT_DOUBLE_EQ(0x102030, Get(field, "backgroundColor").to_number());

    // Flags live in the definition, so every instance of it sees them.
    reel::character* other = field->get_definition()->create_character_instance(Movie(Root), 2);
    ASSERT_TRUE(other);
    // The new instance is not put on a display list here, so this reference keeps it alive for the
    // rest of the test.
    reel::smart_ptr<reel::character> hold(other);
    field->set_member(zu_stringi("border"), as_value(true));
    EXPECT_TRUE(Get(other, "border").to_bool());
    // Written through the second instance and read through the first, to show that sharing works
    // in both directions.
    other->set_member(zu_stringi("multiline"), as_value(false));
    EXPECT_FALSE(Get(field, "multiline").to_bool());
    // The value is matched without regard to case and reads back in lower case. It is read through
    // the other instance because the assignment also leaves an own member on the field, which
    // would hide the definition's value.
    field->set_member(zu_stringi("type"), as_value("DYNAMIC"));
    EXPECT_EQ("dynamic", Text(other, "type"));
    // Other strings change nothing (the field itself now reads its own member back).
    field->set_member(zu_stringi("type"), as_value("bogus"));
    EXPECT_EQ("dynamic", Text(other, "type"));
    EXPECT_TRUE(field->get_definition()->m_readonly);

    // A script's assignment stays an own member, which reading prefers even after typing.
    field->set_member(zu_stringi("type"), as_value("input"));
    field->set_member(zu_stringi("text"), as_value("hello"));
    EXPECT_TRUE(field->find_own_member(zu_stringi("text")));
    // Focus puts the cursor behind the last character, so the z is appended to hello.
    Event(field, reel::event_id::SETFOCUS);
    Event(field, reel::event_id::KEY_PRESS, 'z');
    EXPECT_STREQ("helloz", field->get_text().c_str());
    EXPECT_EQ("hello", Text(field, "text"));
}

TEST_F(EditTextMembersTest, BoundVariablesArePulledEveryAdvanceAndPushedOnEveryChange)
{
    // A bare name and a path from the root must reach the same member of the movie.
    for (const char* name : {"v", "_root.v"})
    {
        SCOPED_TRACE(name);
        SwfEditText f = Box();
        f.variableName = name;
        // Each pass loads its movie under its own file name, var1.swf for v and var2.swf for
        // _root.v.
        reel::edit_text_character* field = Field(f, std::string("var") + (name[0] == 'v' ? "1" : "2") + ".swf");
        ASSERT_TRUE(field);
        reel::sprite_instance* movie = Movie(Root);
        EXPECT_TRUE(field->get_change_flag());
        movie->set_member(zu_stringi("v"), as_value("hello"));
        field->advance(0.0f);
        EXPECT_STREQ("hello", field->get_text().c_str());
        // The flag has to stay set after an advance: a bound field must keep being advanced, or it
        // would miss later changes to the variable.
        EXPECT_TRUE(field->get_change_flag());
        field->set_member(zu_stringi("text"), as_value("bye"));
        // The push happens inside set_member; no advance is needed between the write and this
        // check.
        EXPECT_EQ("bye", Text(movie, "v"));
    }
    // A field without a variable drops out of the frame loop.
    reel::edit_text_character* plain = Field(Box(), "novar.swf");
    ASSERT_TRUE(plain);
    plain->advance(0.0f);
    EXPECT_FALSE(plain->get_change_flag());
}

TEST_F(EditTextMembersTest, FocusAndEditingKeys)
{
    SwfEditText f = Box();
    // The bound variable serves as a probe below: it shows which keys write the text back.
    f.variableName = "v";
    f.hasText = true;
    f.initialText = "abc";
    reel::edit_text_character* field = Field(f, "keys.swf");
    ASSERT_TRUE(field);
    reel::sprite_instance* movie = Movie(Root);
    reel::smart_ptr<reel::as_c_function> handler =
        new (swf::MEMHINT_DEFAULT) reel::as_c_function(Player.get_ptr(), CountingHandler);
    field->set_member(zu_stringi("onSetFocus"), as_value(handler.get_ptr()));

    EXPECT_TRUE(Event(field, reel::event_id::SETFOCUS));
    // A second focus event is still answered with true but does nothing more: the handler has run
    // once and the field is listed once among the key listeners.
    EXPECT_TRUE(Event(field, reel::event_id::SETFOCUS));
    EXPECT_EQ(1, s_handler_calls);
    EXPECT_EQ(1, s_handler_args);
    EXPECT_TRUE(field->is_focused());
    EXPECT_EQ(field, Root->get_active_entity());
    EXPECT_EQ(1, Root->get_key_listeners().size());
    // Focus places the cursor at the end of abc, which is where the key table below starts.
    EXPECT_EQ(3, field->get_cursor());

    // One key press and the state expected after it; writes tells whether the variable is updated.
    // The rows build on each other and cannot be reordered: abc with the cursor at 3 becomes ab at
    // 2 after code 8, code 37 steps back to 1, and code 46 removes the b behind the cursor,
    // leaving a at 1. Keys that can do nothing, such as 39 at the end or 8 at the start, change
    // neither text nor variable.
    struct Key
    {
        int code;
        const char* text;
        int cursor;
        bool writes;
    } keys[] = {
        {8, "ab", 2, true},    {37, "ab", 1, false}, {46, "a", 1, true},  {39, "a", 1, false},
        {39, "a", 1, false},   {36, "a", 0, false},  {'x', "xa", 1, true}, {35, "xa", 2, false},
        {34, "xa", 0, false},  {40, "xa", 2, false}, {38, "xa", 0, false}, {8, "xa", 0, false},
    };
    for (const Key& k : keys)
    {
        SCOPED_TRACE(k.code);
        // A marker that no key produces. The field is not advanced inside the loop, so it never
        // pulls the marker in; if the marker is still there after the key, nothing was pushed.
        movie->set_member(zu_stringi("v"), as_value("-"));
        // Key presses are reported as not handled even when they edit the text.
        EXPECT_FALSE(Event(field, reel::event_id::KEY_PRESS, k.code));
        EXPECT_STREQ(k.text, field->get_text().c_str());
        EXPECT_EQ(k.cursor, field->get_cursor());
        EXPECT_EQ(k.writes ? k.text : "-", Text(movie, "v"));
        // The cursor is drawn where its index is: laying the text out again does not move it.
        const float drawnX = field->get_cursor_x(), drawnY = field->get_cursor_y();
        field->format_text(false);
        EXPECT_EQ(drawnX, field->get_cursor_x());
        EXPECT_EQ(drawnY, field->get_cursor_y());
    }
    EXPECT_TRUE(Event(field, reel::event_id::KILLFOCUS));
    EXPECT_FALSE(field->is_focused());
    EXPECT_EQ(0, Root->get_key_listeners().size());
    EXPECT_FALSE(Event(field, reel::event_id::ROLL_OVER));

    // A read-only field takes no focus and no keys.
    SwfEditText r = Box();
    r.readOnly = true;
    reel::edit_text_character* fixed = Field(r, "readonly.swf");
    ASSERT_TRUE(fixed);
    EXPECT_FALSE(fixed->can_handle_mouse_event());
    EXPECT_FALSE(Event(fixed, reel::event_id::SETFOCUS));
    EXPECT_FALSE(fixed->is_focused());
    // The result is ignored here; what counts is that the text stays empty.
    Event(fixed, reel::event_id::KEY_PRESS, 'q');
    EXPECT_STREQ("", fixed->get_text().c_str());
}

TEST_F(EditTextMembersTest, TextFormatsGoBothWays)
{
    SwfEditText f = Box();
    f.hasLayout = true;
    f.align = 2;
    // Layout values are in twips, so 40 reads back from the format as a left margin of 2.
    // Alignment 2 reads back as center.
    f.leftMargin = 40;
    f.hasText = true;
    f.initialText = "ab";
    reel::edit_text_character* field = Field(f, "format.swf");
    ASSERT_TRUE(field);
    field->set_member(zu_stringi("textColor"), as_value(0xFFFFFF));

    reel::as_environment env(Player.get_ptr());
    as_value result;
    const as_value self(field);
    // The native function is called directly, with a hand-made call that has no arguments, so
    // nothing has to be pushed on the stack first.
    reel::get_textformat(reel::fn_call(&result, field, &self, &env, 0, env.get_top_index(), "getTextFormat"));
    reel::as_object* format = result.to_object();
    ASSERT_TRUE(format && format->is(35));
    // White comes back as -1 and not as 0xFFFFFF: with the top byte set as well, all 32 bits are
    // ones, which is -1 as a signed number.
    EXPECT_DOUBLE_EQ(-1.0, Get(format, "color").to_number());
    EXPECT_EQ("center", Text(format, "align"));
    EXPECT_DOUBLE_EQ(2.0, Get(format, "leftMargin").to_number());
    EXPECT_DOUBLE_EQ(51.2, Get(format, "size").to_number());
    EXPECT_EQ("Ascii", Text(format, "font"));
    EXPECT_FALSE(Get(format, "bold").to_bool());

    // Only a single TextFormat argument is applied.
    reel::smart_ptr<reel::as_textformat> change = new (swf::MEMHINT_DEFAULT) reel::as_textformat(Player.get_ptr());
    change->set_member(zu_stringi("size"), as_value(20));
    change->set_member(zu_stringi("align"), as_value("right"));
    change->set_member(zu_stringi("letterSpacing"), as_value(1));
    change->set_member(zu_stringi("bold"), as_value(true));
    // Has a size member like the real format but is not a TextFormat. Were it applied, the text
    // height would become 5 * 20 = 100 twips.
    reel::smart_ptr<reel::as_object> plain = new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr());
    plain->set_member(zu_stringi("size"), as_value(5));
    // Pushes the arguments last to first, so the first one ends up on top of the stack, at the
    // index handed to fn_call. The drop afterwards leaves the stack as it was, so the calls do not
    // affect each other.
    const auto call = [&](std::vector<as_value> args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            env.push(*it);
        as_value out;
        reel::set_textformat(reel::fn_call(&out, field, &self, &env, static_cast<int>(args.size()),
                                           env.get_top_index(), "setTextFormat"));
        env.drop(static_cast<int>(args.size()));
    };
    call({as_value(plain.get_ptr())});
    call({as_value(change.get_ptr()), as_value(1)});
    // Neither the plain object nor the format with an extra argument had an effect: the height is
    // still that of the definition.
    EXPECT_EQ(1024.0f, field->get_text_height());
    call({as_value(change.get_ptr())});
    // Pixels become twips on the way in: size 20 gives 400 and letter spacing 1 gives 20. Right
    // alignment is stored as 1.
    EXPECT_EQ(400.0f, field->get_text_height());
    EXPECT_EQ(1, field->get_alignment());
    EXPECT_EQ(20.0f, field->get_letter_spacing());
    ASSERT_TRUE(field->get_font());
    EXPECT_TRUE(field->get_font()->is_bold());
    // Setting bold picks another face but keeps the font name, which the format did not set.
    EXPECT_STREQ("Ascii", field->get_font()->get_name().c_str());
    // The existing text has been laid out again, so its record carries the new height too.
    EXPECT_EQ(400.0f, field->get_records()[0].m_text_height);
}

TEST_F(EditTextMembersTest, FieldsMadeByScriptHitTestsAndThePool)
{
    reel::edit_text_character* field = Field(Box(), "pool.swf");
    ASSERT_TRUE(field);
    reel::sprite_instance* movie = Movie(Root);
    // Position and size are given in pixels. The offset lands in the matrix as 10 * 20 = 200 and
    // 20 * 20 = 400 twips, and the width of 100 becomes a right edge of 2000 in the field's own
    // definition.
    reel::character* made = movie->create_text_field(reel::zu_string("made"), 16384 + 3, 10, 20, 100, 50);
    ASSERT_TRUE(made && made->is(32));
    auto* text = static_cast<reel::edit_text_character*>(made);
    EXPECT_STREQ("made", text->get_name().c_str());
    EXPECT_EQ(200.0f, text->get_matrix().m_[0][2]);
    EXPECT_EQ(400.0f, text->get_matrix().m_[1][2]);
    EXPECT_EQ(2000.0f, text->get_definition()->m_rect.m_x_max);
    ASSERT_TRUE(text->get_font());
    EXPECT_STREQ("Times New Roman", text->get_font()->get_name().c_str());
    EXPECT_EQ(made, movie->get_display_list().get_character_at_depth(16384 + 3));
    // Hit tests in the parent's coordinates, edges included.
    EXPECT_EQ(made, text->get_topmost_mouse_entity(200.0f, 400.0f));
    // The far corner lies at 200 + 100 * 20 = 2200 and 400 + 50 * 20 = 1400, and still counts as a
    // hit. One twip left of the box, at 199, does not.
    EXPECT_EQ(made, text->get_topmost_mouse_entity(2200.0f, 1400.0f));
    EXPECT_EQ(nullptr, text->get_topmost_mouse_entity(199.0f, 500.0f));
    text->set_visible(false);
    // The point is well inside the box, so only the hidden state can make this miss.
    EXPECT_FALSE(text->hit_test(300.0f, 500.0f));

    // A removed field is emptied and pooled; the next field of any definition reuses it.
    text->set_member(zu_stringi("text"), as_value("old"));
    movie->remove_display_object(16384 + 3, 0);
    EXPECT_EQ(1, Player->get_pooled_edit_text_count());
    // Created from the definition of the first field, not from that of the removed one. The
    // address must be the same while the definition must be the new one, and the pool is empty
    // again afterwards.
    reel::character* again = field->get_definition()->create_character_instance(movie, 7);
    reel::smart_ptr<reel::character> hold(again);
    EXPECT_EQ(made, again);
    EXPECT_EQ(0, Player->get_pooled_edit_text_count());
    EXPECT_EQ(field->get_definition(), static_cast<reel::edit_text_character*>(again)->get_definition());
    EXPECT_STREQ("", static_cast<reel::edit_text_character*>(again)->get_text().c_str());
    EXPECT_FALSE(again->find_own_member(zu_stringi("text")));

    // The TextField constructor makes a field of no size and no parent.
    reel::as_environment env(Player.get_ptr());
    as_value result;
    // Called without an object or environment arguments; the new field is handed back through
    // result alone.
    reel::as_global_textfield_ctor(reel::fn_call(&result, nullptr, nullptr, &env, 0, env.get_top_index(), "TextField"));
    reel::as_object* ctor_field = result.to_object();
    ASSERT_TRUE(ctor_field && ctor_field->is(32));
    EXPECT_EQ(nullptr, static_cast<reel::character*>(ctor_field)->get_parent());
}

} // namespace
