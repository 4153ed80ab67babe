// Running movies: load_file with its root and root movie, the timeline played by the frame loop
// (place, move, remove, replace, loops, gotos forwards and backwards, labels, nested clips), the
// order in which action lists are queued and handed to the script machine, and the root's frame
// clock.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/RunningMovieFixture.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMovie;
using tarn::test::SwfPlace;
using tarn::test::SwfTags;
using reel::sprite_instance;

class RunningMovieTest : public tarn::test::RunningMovieFixture
{
};

// One frame of the timeline table: what the step does and the depths of the root movie's children
// afterwards.
struct TimelineStep
{
    const char* step;
    int arg;
    int frame;
    std::vector<int> depths;
};

TEST_F(RunningMovieTest, TimelineTable)
{
    SwfMovie movie;
    movie.frameCount = 4;
    Bitmap(1, 5, 5);
    Place(movie, 1, 1, "a");
    movie.showFrame();
    Place(movie, 1, 2, "b");
    movie.frameLabel("second");
    movie.showFrame();
    movie.removeObject2(1);
    Place(movie, 1, 3, "c");
    movie.showFrame();
    SwfPlace move;
    move.depth = 3;
    move.move = true;
    move.hasMatrix = true;
    move.matrix.translateX = 400;
    movie.placeObject2(move);
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    sprite_instance* clip = Movie(r);
    ASSERT_TRUE(clip);
    // create_instance already ran frame 0's tags.
    EXPECT_EQ(std::vector<int>{1}, Depths(clip));

    const TimelineStep steps[] = {
        {"advance", 0, 0, {1}},
        {"advance", 0, 1, {1, 2}},
        {"advance", 0, 2, {2, 3}},
        {"advance", 0, 3, {2, 3}},
        // Looping back removes what frame 0 does not place, then frame 0 runs again.
        {"advance", 0, 0, {1}},
        {"goto", 2, 2, {2, 3}},
        // Backwards: frames 2 and 1 are undone, frame 0 runs again.
        {"goto", 0, 0, {1}},
        {"goto", 3, 3, {2, 3}},
        {"label", 0, 1, {1, 2}},
        {"play", 0, 2, {2, 3}},
    };
    for (const TimelineStep& s : steps)
    {
        const std::string what = std::string(s.step) + " " + std::to_string(s.arg);
        if (what.rfind("advance", 0) == 0 || what.rfind("play", 0) == 0)
        {
            if (what.rfind("play", 0) == 0)
                clip->set_play_state(reel::character::PLAY);
            r->advance(0.05f, false);
        }
        else if (what.rfind("goto", 0) == 0)
            EXPECT_TRUE(clip->goto_frame(s.arg)) << what;
        else
            EXPECT_TRUE(clip->goto_labeled_frame(reel::zu_stringi("SECOND"))) << what;
        EXPECT_EQ(s.frame, clip->get_current_frame()) << what;
        EXPECT_EQ(s.depths, Depths(clip)) << what;
    }
    // The move of frame 3 reached the child at depth 3 on the way there.
    clip->goto_frame(3);
    EXPECT_EQ(400.0f, clip->get_display_list().get_character_at_depth(3)->get_matrix().m_[0][2]);

    // Gotos that change nothing stop the clip and answer false.
    clip->set_play_state(reel::character::PLAY);
    for (int target : {3, -1, 4})
    {
        EXPECT_FALSE(clip->goto_frame(target)) << target;
        EXPECT_EQ(reel::character::STOP, clip->get_play_state());
    }
    EXPECT_FALSE(clip->goto_labeled_frame(reel::zu_stringi("missing")));
    clip->goto_frame(reel::zu_string("1"));
    EXPECT_EQ(0, clip->get_current_frame());
    clip->goto_frame(reel::zu_string("second"));
    EXPECT_EQ(1, clip->get_current_frame());
    EXPECT_EQ(1, clip->get_frameid_from_label(reel::zu_stringi("Second")));
    EXPECT_EQ(-1, clip->get_frameid_from_label(reel::zu_stringi("none")));
}

TEST_F(RunningMovieTest, ActionListsRunInFrameOrder)
{
    SwfMovie movie;
    movie.frameCount = 3;
    movie.doInitAction(5, Mark(9));
    movie.doAction(Mark(1));
    movie.doAction(Mark(2));
    movie.showFrame();
    movie.doAction(Mark(3));
    movie.showFrame();
    movie.doAction(Mark(4));
    movie.frameLabel("last");
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    sprite_instance* clip = Movie(r);
    // Frame 0's tags queued the frame's buffers; the init action went to its own list.
    EXPECT_EQ((std::vector<int>{1, 2}), Marks(clip->get_action_list()));
    ASSERT_TRUE(clip->get_init_action_list());
    EXPECT_EQ(std::vector<int>{9}, Marks(*clip->get_init_action_list()));

    r->advance(0.05f, false);
    EXPECT_EQ((std::vector<int>{9, 1, 2}), Ran());
    r->advance(0.05f, false);
    EXPECT_EQ((std::vector<int>{9, 1, 2, 3}), Ran());

    // A goto stashes the target frame's actions for the next advance; a second goto in the
    // same script replaces the first one's.
    clip->goto_frame(2);
    clip->goto_frame(0);
    EXPECT_EQ((std::vector<int>{1, 2}), Marks(clip->get_goto_action_list()));
    EXPECT_EQ(0, clip->get_action_list().size());
    ClearRan();
    r->advance(0.05f, false);
    EXPECT_EQ((std::vector<int>{1, 2}), Ran());

    // call_frame_actions runs another frame's actions at once, without moving: a number counts
    // frames from 1, a text that is no label from 0.
    ClearRan();
    clip->call_frame_actions(2);
    EXPECT_EQ(std::vector<int>{3}, Ran());
    EXPECT_EQ(0, clip->get_current_frame());
    ClearRan();
    clip->call_frame_actions(reel::zu_string("2"));
    clip->call_frame_actions(reel::zu_string("Last"));
    clip->call_frame_actions(3);
    EXPECT_EQ((std::vector<int>{4, 4, 4}), Ran());
    for (int frame : {0, 4, -2147483647 - 1})
    {
        const int errors = Log.Errors();
        clip->call_frame_actions(frame);
        EXPECT_EQ(errors + 1, Log.Errors()) << frame;
    }
    EXPECT_TRUE(Log.Contains("error: call_frame('') -- unknown frame"));
    clip->call_frame_actions(reel::zu_string("7"));
    EXPECT_TRUE(Log.Contains("error: call_frame('7') -- unknown frame"));

    // A text that reads as NaN is frame 0, as a number operand's NaN is 0; one beyond an int is
    // held at its nearest end, no frame of the clip.
    ClearRan();
    clip->call_frame_actions(reel::zu_string("nan"));
    EXPECT_EQ((std::vector<int>{1, 2}), Ran());
    for (const char* text : {"inf", "-inf", "1e300", "-3000000000", "2147483648"})
    {
        const int errors = Log.Errors();
        clip->call_frame_actions(reel::zu_string(text));
        EXPECT_EQ(errors + 1, Log.Errors()) << text;
        EXPECT_TRUE(Log.Contains(std::string("error: call_frame('") + text + "') -- unknown frame")) << text;
    }
    EXPECT_EQ((std::vector<int>{1, 2}), Ran());
}

// Stands in for frame scripts that each go to the other frame (gotoAndPlay).
int s_gotos = 0;
void gotoTheOtherFrame(sprite_instance* clip, const reel::action_buffer* buffer)
{
    ++s_gotos;
    clip->goto_frame(buffer->data()[3] == 1 ? 1 : 0);
    clip->set_play_state(reel::character::PLAY);
}

TEST_F(RunningMovieTest, GotoLoopsStopAfterTwelvePasses)
{
    SwfMovie movie;
    movie.frameCount = 2;
    movie.doAction(Mark(1));
    movie.showFrame();
    movie.doAction(Mark(2));
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    sprite_instance* clip = Movie(r);
    reel::set_action_run_hook(gotoTheOtherFrame);
    s_gotos = 0;
    // The first frame's script makes the first goto; in the next advance its target's script
    // runs as the first of twelve passes, then the frame step queues one more script.
    r->advance(0.05f, false);
    EXPECT_EQ(1, s_gotos);
    EXPECT_FALSE(Log.Contains("stop recursive loop"));
    r->advance(0.05f, false);
    EXPECT_EQ(1 + 12 + 1, s_gotos);
    int logged = 0;
    for (const auto& line : Log.Lines())
        logged += line.text.find("stop recursive loop gotoAndPlay/gotoAndStop (more than 10)") != std::string::npos;
    EXPECT_EQ(1, logged);
    EXPECT_EQ(1, clip->get_goto_action_list().size());
    reel::set_action_run_hook(nullptr);
}

TEST_F(RunningMovieTest, InvisibleClipRunsOnlyItsFirstFrame)
{
    SwfMovie movie;
    movie.frameCount = 3;
    movie.doAction(Mark(1));
    movie.showFrame();
    movie.doAction(Mark(2));
    movie.showFrame();
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    sprite_instance* clip = Movie(r);
    clip->set_visible(false);
    r->advance(0.05f, false);
    EXPECT_EQ(std::vector<int>{1}, Ran());
    EXPECT_TRUE(clip->has_advanced());
    r->advance(0.05f, false);
    EXPECT_EQ(0, clip->get_current_frame());
    clip->set_visible(true);
    r->advance(0.05f, false);
    EXPECT_EQ(1, clip->get_current_frame());
    EXPECT_EQ((std::vector<int>{1, 2}), Ran());
}

TEST_F(RunningMovieTest, NestedClipsAdvanceWithTheirParent)
{
    SwfMovie movie;
    movie.frameCount = 1;
    Bitmap(1, 2, 2);
    SwfTags inner;
    inner.doAction(Mark(10));
    inner.showFrame();
    Place(inner, 1, 1, "dot");
    inner.doAction(Mark(11));
    inner.showFrame();
    inner.showFrame();
    movie.defineSprite(2, 3, inner);
    Place(movie, 2, 5, "inner");
    movie.doAction(Mark(1));
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    sprite_instance* clip = Movie(r);
    reel::character* child = clip->get_display_list().get_character_at_depth(5);
    ASSERT_TRUE(child && child->is(2));
    auto* inner_clip = static_cast<sprite_instance*>(child);
    EXPECT_EQ(r.get_ptr(), inner_clip->get_movie_root());
    EXPECT_STREQ("inner", child->get_name().c_str());

    // The parent's actions run before its children's.
    r->advance(0.05f, false);
    EXPECT_EQ((std::vector<int>{1, 10}), Ran());
    EXPECT_EQ(0, inner_clip->get_current_frame());
    r->advance(0.05f, false);
    EXPECT_EQ(1, inner_clip->get_current_frame());
    EXPECT_EQ((std::vector<int>{1, 10, 11}), Ran());
    EXPECT_EQ(std::vector<int>{1}, Depths(inner_clip));
    r->advance(0.05f, false);
    r->advance(0.05f, false);
    // Looped back: the child placed in frame 1 is gone again.
    EXPECT_EQ(0, inner_clip->get_current_frame());
    EXPECT_EQ(std::vector<int>{}, Depths(inner_clip));

    // A stopped single-frame root with a stopped child drops out of the frame loop.
    inner_clip->set_play_state(reel::character::STOP);
    r->advance(0.05f, false);
    EXPECT_FALSE(inner_clip->get_change_flag());
    EXPECT_FALSE(clip->get_change_flag());
    inner_clip->goto_frame(1);
    EXPECT_TRUE(clip->get_change_flag());
}

TEST_F(RunningMovieTest, SelfPlacingSpriteStopsNesting)
{
    SwfMovie movie;
    SwfTags inner;
    Place(inner, 2, 1, "me");
    inner.showFrame();
    movie.defineSprite(2, 1, inner);
    Place(movie, 2, 1, "top");
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    int nesting = 0;
    for (reel::character* c = Movie(r); c && c->is(2);
         c = static_cast<sprite_instance*>(c)->get_display_list().get_character_at_depth(1))
        ++nesting;
    EXPECT_EQ(1 + reel::s_max_self_nesting, nesting);
    EXPECT_TRUE(Log.Contains("nests itself more than 64 times"));
}

TEST_F(RunningMovieTest, NestingStopsAtTheLimit)
{
    // 300 distinct sprites, each placing the next, and a button among its own records: the tree
    // stops growing at the limit instead of using up the stack.
    SwfMovie movie;
    const int sprites = 300;
    for (int k = sprites; k >= 1; --k)
    {
        SwfTags inner;
        if (k < sprites)
            Place(inner, static_cast<std::uint16_t>(k + 1), 1, "c");
        inner.showFrame();
        movie.defineSprite(static_cast<std::uint16_t>(k), 1, inner);
    }
    tarn::test::SwfButtonRecord self;
    self.characterId = 400;
    movie.defineButton(400, {self});
    Place(movie, 1, 1, "top");
    Place(movie, 400, 2, "button");
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    r->display();
    int nesting = 0;
    for (reel::character* c = Movie(r); c && c->is(2);
         c = static_cast<sprite_instance*>(c)->get_display_list().get_character_at_depth(1))
        ++nesting;
    EXPECT_EQ(reel::s_max_nesting, nesting);
    EXPECT_TRUE(Log.Contains("nested deeper than 256 levels"));
}

TEST_F(RunningMovieTest, DoublingDefinitionsStopAtTheCharacterLimit)
{
    // Each level holds its own definition twice: without a limit 2^64 sprites, or 2^256
    // buttons, would be made before the first frame ends.
    const struct
    {
        const char* name;
        bool button;
    } cases[] = {{"sprite", false}, {"button", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SwfMovie movie;
        if (c.button)
        {
            tarn::test::SwfButtonRecord self;
            self.characterId = 2;
            tarn::test::SwfButtonRecord again = self;
            again.layer = 2;
            movie.defineButton(2, {self, again});
        }
        else
        {
            SwfTags inner;
            Place(inner, 2, 1, "a");
            Place(inner, 2, 2, "b");
            inner.showFrame();
            movie.defineSprite(2, 1, inner);
        }
        Place(movie, 2, 1, "top");
        movie.showFrame();
        auto r = Run(movie, std::string("doubling-") + c.name + ".swf");
        ASSERT_TRUE(r);
        r->advance(0.05f, false);
        EXPECT_EQ(Player->get_character_count(), reel::s_max_characters);
        EXPECT_TRUE(Log.Contains("player holds 100000 characters; no more are made"));

        // Gone and collected, they count out again.
        r = nullptr;
        Player->set_root(nullptr);
        Player->clear_unused_instances();
        Player->set_as_garbage();
        Player->clear_garbage();
        EXPECT_EQ(0, Player->get_character_count());
    }
}

TEST_F(RunningMovieTest, LoadFile)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Player->load_file("missing.swf"));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("error: can't create a movie from 'missing.swf'"));
    EXPECT_FALSE(Player->get_root());

    SwfMovie movie;
    auto first = Run(movie);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get_ptr(), Player->get_root());
    EXPECT_TRUE(Movie(first)->is(2));
    EXPECT_EQ(-1, Movie(first)->get_id());
    EXPECT_EQ(Movie(first), Movie(first)->get_root_movie());
    // Each load makes its own root over the one definition.
    auto second = Player->load_file("movie.swf");
    ASSERT_TRUE(second);
    EXPECT_NE(first.get_ptr(), second.get_ptr());
    EXPECT_EQ(first->get_definition(), second->get_definition());
    EXPECT_EQ(1, Opens("movie.swf"));
    EXPECT_EQ(second.get_ptr(), Player->get_root());
    second = nullptr;
    EXPECT_FALSE(Player->get_root());
}

// Frames run by a run of advance calls, at 30 frames per second.
struct ClockCase
{
    float dt;
    bool catch_up;
    int calls;
    int frames;
};

TEST_F(RunningMovieTest, FrameClock)
{
    const ClockCase cases[] = {
        // The first call runs a frame at once, then one every second or third call.
        {0.016f, false, 1, 1},
        {0.016f, false, 7, 4},
        // A slow game frame runs one movie frame and drops the rest.
        {0.1f, false, 4, 4},
        // Catching up runs every due frame: 32 on the first call (the clock starts a second
        // ahead), three a call after that.
        {0.1f, true, 1, 32},
        {0.1f, true, 3, 38},
        {0.0f, false, 3, 1},
    };
    for (const ClockCase& c : cases)
    {
        SwfMovie movie;
        movie.frameRate = 30 << 8;
        movie.frameCount = 200;
        for (int f = 0; f < 200; ++f)
            movie.showFrame();
        Player = nullptr;
        Player = new (swf::MEMHINT_DEFAULT) reel::player(Context);
        auto r = Run(movie);
        ASSERT_TRUE(r);
        for (int i = 0; i < c.calls; ++i)
            r->advance(c.dt, c.catch_up);
        // The first frame only loads; every further one steps the timeline.
        EXPECT_EQ(c.frames - 1, r->get_current_frame()) << c.dt << " " << c.catch_up << " " << c.calls;
        EXPECT_TRUE(r->is_first_frame_done());
    }
}

TEST_F(RunningMovieTest, RootSettings)
{
    SwfMovie movie;
    movie.frameRate = 30 << 8;
    auto r = Run(movie);
    ASSERT_TRUE(r);
    const struct
    {
        float alpha;
        int stored;
    } alphas[] = {{0.5f, 128}, {-1.0f, 0}, {2.0f, 255}, {0.999f, 255}};
    for (const auto& a : alphas)
    {
        r->set_background_alpha(a.alpha);
        EXPECT_EQ(a.stored, r->get_background_color().m_a) << a.alpha;
    }
    for (float fps : {0.5f, 121.0f})
    {
        r->set_frame_rate(fps);
        EXPECT_EQ(30.0f, r->get_frame_rate());
    }
    r->set_frame_rate(60.0f);
    EXPECT_EQ(60.0f, r->get_frame_rate());
    EXPECT_EQ(1024, r->get_movie_width());
    EXPECT_EQ(600, r->get_movie_height());
    EXPECT_EQ(10, r->get_movie_version());

    // An invisible root movie is advanced but not drawn.
    tarn::test::InstalledRenderHandler installed;
    r->set_visible(false);
    r->display();
    EXPECT_TRUE(installed.handler.calls.empty());
    EXPECT_FALSE(r->is_first_frame_done());
    r->set_visible(true);
    r->display();
    EXPECT_TRUE(r->is_first_frame_done());
    ASSERT_FALSE(installed.handler.calls.empty());
    EXPECT_EQ("set_blend_mode", installed.handler.calls.front().op);
    EXPECT_EQ("set_context", installed.handler.calls.back().op);
}

} // namespace
