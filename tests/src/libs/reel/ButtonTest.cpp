// Buttons read from DefineButton and DefineButton2: their records and condition actions, the
// looks of their states, hit tests, and the actions that pointer and key events queue in the
// timeline that holds them, driven through the root's pointer machine and picking.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/button.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/RunningMovieFixture.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/SwfWriter.h"

namespace {

using reel::button_character_instance;
using reel::character;
using tarn::test::SwfButtonAction;
using tarn::test::SwfButtonRecord;

class ButtonTest : public tarn::test::RunningMovieFixture
{
protected:
    static SwfButtonRecord Record(std::uint8_t flags, std::uint16_t id, int x)
    {
        SwfButtonRecord r;
        r.flags = flags;
        r.characterId = id;
        r.matrix.translateX = x;
        return r;
    }
    // A movie with one DefineButton2 (id 2) placed at depth 1 as "b" and a second instance at
    // depth 2 as "c", 1000 twips to the right.
    reel::smart_ptr<reel::root> ButtonMovie()
    {
        tarn::test::SwfMovie movie;
        Bitmap(1, 5, 5);
        Bitmap(3, 2, 2);
        movie.defineButton2(2, false,
                            {Record(0x09, 1, 0), Record(0x02, 3, 200), Record(0x04, 1, 400)},
                            {{0x04, Mark(4)},
                             {0x10, Mark(16)},
                             {0x40, Mark(64)},
                             {0x01, Mark(1)},
                             {0x02, Mark(2)},
                             {0x08, Mark(8)},
                             {65 << 9, Mark(65)},
                             {19 << 9, Mark(19)},
                             {1 << 9, Mark(37)}});
        Place(movie, 2, 1, "b");
        Place(movie, 2, 2, "c", 1000, 0);
        movie.showFrame();
        return Run(movie);
    }
    void Pointer(reel::root* r, float x, float y, bool down)
    {
        reel::mouse_button_state& ms = r->get_mouse_button_state();
        ms.m_topmost_entity = r->get_root_movie()->get_topmost_mouse_entity(x, y);
        ms.m_mouse_button_state_current = down;
        r->generate_mouse_button_events(&ms);
    }
};

TEST_F(ButtonTest, PointerDrivesStatesAndActions)
{
    auto r = ButtonMovie();
    ASSERT_TRUE(r);
    auto* top = Movie(r);
    character* b = top->get_display_list().get_character_at_depth(1);
    character* c = top->get_display_list().get_character_at_depth(2);
    ASSERT_TRUE(b && b->get_kind() == 1);
    auto* button = static_cast<button_character_instance*>(b);
    auto* other = static_cast<button_character_instance*>(c);
    EXPECT_TRUE(b->can_handle_mouse_event());
    EXPECT_EQ(b, top->get_topmost_mouse_entity(50.0f, 50.0f));
    // Only hit-test records count: the over look at 200 is not a target.
    EXPECT_EQ(nullptr, top->get_topmost_mouse_entity(210.0f, 10.0f));

    const struct
    {
        float x;
        bool down;
        int state;
        std::vector<int> ran;
    } steps[] = {
        {50.0f, false, button_character_instance::OVER, {1}},
        {50.0f, true, button_character_instance::DOWN, {4}},
        {500.0f, true, button_character_instance::OVER, {16}},
        // Released outside: then the button is rolled out of as the pointer has left it.
        {500.0f, false, button_character_instance::UP, {64, 2}},
        {50.0f, false, button_character_instance::OVER, {1}},
        {50.0f, true, button_character_instance::DOWN, {4}},
        {50.0f, false, button_character_instance::OVER, {8}},
        {500.0f, false, button_character_instance::UP, {2}},
    };
    int index = 0;
    for (const auto& s : steps)
    {
        ClearRan();
        Pointer(r.get_ptr(), s.x, 50.0f, s.down);
        EXPECT_EQ(s.state, button->get_mouse_state()) << "step " << index;
        EXPECT_EQ(s.ran, Ran()) << "step " << index;
        ++index;
    }
    // Two instances of one definition keep their own states.
    EXPECT_EQ(button_character_instance::UP, other->get_mouse_state());
    Pointer(r.get_ptr(), 1050.0f, 50.0f, false);
    EXPECT_EQ(button_character_instance::OVER, other->get_mouse_state());
    EXPECT_EQ(button_character_instance::UP, button->get_mouse_state());

    // Keys: numbers above 31 match the key code, small ones through the table; 19 never.
    ClearRan();
    for (int code : {65, 37, 27, 19})
        r->notify_key_event(Player.get_ptr(), code, true);
    EXPECT_EQ((std::vector<int>{65, 65, 37, 37}), Ran());
}

TEST_F(ButtonTest, LooksFollowTheState)
{
    auto r = ButtonMovie();
    ASSERT_TRUE(r);
    auto* button = static_cast<button_character_instance*>(Movie(r)->get_display_list().get_character_at_depth(1));
    tarn::test::InstalledRenderHandler installed;
    reel::rect bound;
    const struct
    {
        int event;
        float x_min;
    } looks[] = {{reel::event_id::ROLL_OUT, 0.0f}, {reel::event_id::ROLL_OVER, 200.0f},
                 {reel::event_id::PRESS, 400.0f}};
    for (const auto& look : looks)
    {
        reel::event_id ev;
        ev.m_id = static_cast<std::uint8_t>(look.event);
        button->on_event(ev);
        installed.handler.calls.clear();
        button->display();
        ASSERT_EQ(1u, installed.handler.calls.size());
        EXPECT_EQ(look.x_min, installed.handler.calls[0].matrix.m_[0][2]) << look.event;
        button->get_bound(&bound);
        EXPECT_EQ(look.x_min, bound.m_x_min) << look.event;
    }
    // A collection keeps the record characters: they are reached through the button.
    character* face = button->get_record_character(0);
    Player->set_as_garbage();
    r->get_root_movie()->this_alive();
    Player->clear_garbage();
    EXPECT_EQ(face->get_alive_mark(), Player->get_current_stamp());
    // Other events change nothing.
    reel::event_id load;
    load.m_id = reel::event_id::LOAD;
    EXPECT_FALSE(button->on_event(load));
    EXPECT_EQ(button_character_instance::DOWN, button->get_mouse_state());
}

TEST_F(ButtonTest, ReadingTheTags)
{
    tarn::test::SwfMovie movie;
    Bitmap(1, 5, 5);
    // Hit-test only, no actions.
    movie.defineButton2(2, true, {Record(0x08, 1, 0)}, {});
    movie.defineButton(4, {Record(0x0F, 1, 0)}, Mark(7));
    Place(movie, 2, 1, "hidden");
    Place(movie, 4, 2, "old", 2000, 0);
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    auto* def = static_cast<reel::movie_def_impl*>(Movie(r)->get_character_def());
    auto* two = static_cast<reel::button_character_definition*>(def->get_character_def(2));
    auto* four = static_cast<reel::button_character_definition*>(def->get_character_def(4));
    ASSERT_TRUE(two && four);
    EXPECT_TRUE(two->get_track_as_menu());
    EXPECT_EQ(0, two->get_actions().size());
    EXPECT_EQ(1, two->get_records().size());
    EXPECT_TRUE(two->get_records()[0].m_hit_test);
    ASSERT_EQ(1, four->get_actions().size());
    EXPECT_EQ(8u, four->get_actions()[0].m_condition);
    EXPECT_EQ(1, four->get_actions()[0].m_actions.size());

    tarn::test::InstalledRenderHandler installed;
    character* hidden = Movie(r)->get_display_list().get_character_at_depth(1);
    hidden->display();
    EXPECT_TRUE(installed.handler.calls.empty());
    EXPECT_EQ(hidden, Movie(r)->get_topmost_mouse_entity(10.0f, 10.0f));
    EXPECT_EQ(Movie(r)->get_display_list().get_character_at_depth(2),
              Movie(r)->get_topmost_mouse_entity(2010.0f, 10.0f));
    // DefineButton's one list runs on release.
    reel::event_id release;
    release.m_id = reel::event_id::RELEASE;
    ClearRan();
    EXPECT_TRUE(Movie(r)->get_display_list().get_character_at_depth(2)->on_event(release));
    EXPECT_EQ(std::vector<int>{7}, Ran());
}

} // namespace

TEST_F(ButtonTest, AnimatedLooksKeepPlaying)
{
    // The up look is a three-frame clip: it plays on every frame of the movie, not only the first.
    tarn::test::SwfMovie movie;
    Bitmap(1, 5, 5);
    tarn::test::SwfTags inner;
    Place(inner, 1, 1, "dot");
    inner.showFrame();
    inner.showFrame();
    inner.showFrame();
    movie.defineSprite(3, 3, inner);
    movie.defineButton2(2, false, {Record(0x09, 3, 0)}, {});
    Place(movie, 2, 1, "b");
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    auto* button =
        static_cast<button_character_instance*>(Movie(r)->get_display_list().get_character_at_depth(1));
    ASSERT_TRUE(button && button->get_kind() == 1);
    character* look = button->get_record_character(0);
    ASSERT_TRUE(look && look->is(2));
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i)
    {
        r->advance(0.05f, false);
        frames.push_back(look->get_current_frame());
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), frames);
}
