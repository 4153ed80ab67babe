// Touch samples turned into focus changes and touch events: a touch on a button and a lift over
// it (a deferred click), a lift outside after sliding off, immediate clicks, and which
// characters take touch input.

#include <string>
#include <vector>

#include "tests/game/ui/MenuMovieFixture.h"

namespace {

using tarn::test::Avm1Asm;
using tarn::test::SwfMovie;
using tarn::test::SwfTags;

// 42 ms, just over the 41.67 ms of a frame at 24 per second, so one update of this length moves a
// playing clip on by one frame.
constexpr int k_framePeriod = 1000 / 24 + 1;
constexpr int k_gameBehavior = 0x80 | 0x20 | 0x10;

// A 100 x 100 pixel square (shape 1); btn_back (labels, "released" playing one frame on) at
// (0, 0), btn_plain (no labels) at (200, 0), a clip "plain" without handlers at (400, 0).
SwfMovie touchMovie()
{
    SwfMovie movie;
    tarn::test::SwfShape square;
    // In twips: 2000 / 20 = 100 pixels a side.
    square.bounds = {0, 2000, 0, 2000};
    square.fills.push_back(tarn::test::SwfFill{});
    movie.defineShape(1, 1, square);

    SwfTags back;
    // The square is placed once and stays through all six frames, giving the button its touch area
    // whichever label is showing.
    tarn::test::placeNamed(back, 1, 1, "");
    tarn::test::labelledFrame(back, "idle", true);
    tarn::test::labelledFrame(back, "focus_in", true);
    tarn::test::labelledFrame(back, "focus_out", true);
    tarn::test::labelledFrame(back, "pressed", true);
    // The only labelled frame that does not stop: the clip plays on from frame 4 to the unlabelled
    // frame 5, and this is what ends the "released" animation.
    tarn::test::labelledFrame(back, "released", false);
    tarn::test::labelledFrame(back, nullptr, true);
    back.end();
    movie.defineSprite(2, 6, back);

    SwfTags plain;
    tarn::test::placeNamed(plain, 1, 1, "");
    tarn::test::labelledFrame(plain, nullptr, true);
    plain.end();
    // Used for both "btn_plain" and "plain", so as touch targets the two differ by name and not by
    // content.
    movie.defineSprite(3, 1, plain);

    auto place = [&movie](std::uint16_t id, std::uint16_t depth, const std::string& name, int x) {
        tarn::test::SwfPlace p;
        p.depth = depth;
        p.hasCharacter = true;
        p.characterId = id;
        p.hasName = true;
        p.name = name;
        p.hasMatrix = true;
        p.matrix.translateX = x * 20;
        movie.placeObject2(p);
    };
    place(2, 1, "btn_back", 0);
    place(3, 2, "btn_plain", 200);
    place(3, 3, "plain", 400);
    movie.showFrame();
    return movie;
}

class RenderFXInputTest : public tarn::test::MenuMovieTest
{
protected:
    void SetUp() override
    {
        MenuMovieTest::SetUp();
        ASSERT_TRUE(load(touchMovie()));
        Fx->SetInputBehavior(k_gameBehavior);
        Fx->SetViewport(0, 0, 1024, 600);
        Fx->Update(k_framePeriod, false);
        // Drops whatever was logged while loading, so that a test sees only its own events.
        Listener.Take();
    }

    // Sends one cursor sample and returns just the entries it caused, since taking the log also
    // empties it.
    std::vector<std::string> touch(float x, float y, int down, int controller = 0)
    {
        RenderFX::Cursor cursor;
        cursor.x = x;
        cursor.y = y;
        cursor.down = down;
        Fx->UpdateCursor(cursor, controller);
        return Listener.Take();
    }

    using Log = std::vector<std::string>;
};

TEST_F(RenderFXInputTest, TouchAndLiftClicksAfterTheReleasedAnimation)
{
    // Events 0, 8 and 10 are each preceded by a "can" question to the listener; event 4 is sent
    // without one.
    EXPECT_EQ(touch(50, 50, 1), (Log{"can 0 btn_back", "event 0 btn_back c0 down 0", "can 8 btn_back",
                                     "event 8 btn_back c0 down 1", "can 10 btn_back", "event 10 btn_back c0 down 1",
                                     "event 4 btn_back c0 down 1"}));
    reel::sprite_instance* back = clipNamed("btn_back");
    EXPECT_EQ(back->get_current_frame(), 3) << "pressed";
    EXPECT_EQ(touch(50, 50, 1), Log{}) << "the same sample again is neither a press nor a move";

    // The lift sends event 6 at once. Event 2, the click, is held back while "released" plays,
    // with the button kept in pendingClick.
    EXPECT_EQ(touch(50, 50, 0), (Log{"can 6 btn_back", "event 6 btn_back c0 down 0"}));
    EXPECT_EQ(back->get_current_frame(), 4) << "released";
    EXPECT_EQ(Fx->GetController(0).pendingClick.get_ptr(), back);

    // While the click is pending, touches are ignored.
    EXPECT_EQ(touch(250, 50, 1), Log{});
    EXPECT_EQ(touch(250, 50, 0), Log{});
    // No time passes, so the clip is still on "released" and the click keeps waiting.
    Fx->Update(0, false);
    EXPECT_EQ(Listener.Take(), Log{});
    // One full frame takes the clip past "released"; the click is delivered and pendingClick is
    // cleared.
    Fx->Update(k_framePeriod, false);
    EXPECT_EQ(Listener.Take(), (Log{"event 2 btn_back c0 down 0"}));
    EXPECT_EQ(Fx->GetController(0).pendingClick, nullptr);
}

TEST_F(RenderFXInputTest, SlidingOffAndLiftingReleasesOutside)
{
    touch(50, 50, 1);
    // The point lies below all three squares, which end at y = 100. The button under the first
    // touch still receives the events of the slide.
    EXPECT_EQ(touch(600, 300, 1), (Log{"can 11 btn_back", "event 11 btn_back c0 down 1", "event 5 btn_back c0 down 1"}));
    EXPECT_EQ(Fx->GetController(0).focus.get_ptr(), Fx->Find("btn_back")) << "the finger moves the focus only onto targets";
    // Lifting there sends events 7 and 1 and drops the focus. There is no event 2, so no click.
    EXPECT_EQ(touch(600, 300, 0), (Log{"event 7 btn_back c0 down 0", "event 1 btn_back c0 down 0"}));
    EXPECT_EQ(Fx->GetController(0).focus, nullptr);
    EXPECT_EQ(Fx->GetController(0).pendingClick, nullptr);
}

TEST_F(RenderFXInputTest, WithoutLabelsTheClickIsImmediate)
{
    touch(250, 50, 1);
    // There is no "released" label to wait for, so event 2 follows event 6 within the same sample.
    EXPECT_EQ(touch(250, 50, 0), (Log{"can 6 btn_plain", "event 6 btn_plain c0 down 0", "event 2 btn_plain c0 down 0"}));

    // Without animations nothing is deferred and a move sends nothing.
    Fx->SetInputBehavior(k_gameBehavior | RenderFX::INPUT_NO_ANIMATIONS);
    touch(50, 50, 1);
    EXPECT_EQ(touch(60, 50, 1), Log{});
    EXPECT_EQ(touch(60, 50, 0), (Log{"can 6 btn_back", "event 6 btn_back c0 down 0", "event 2 btn_back c0 down 0"}));
    // The clip never left its first frame: neither the press nor the release played a label.
    EXPECT_EQ(clipNamed("btn_back")->get_current_frame(), 0);
}

TEST_F(RenderFXInputTest, TouchTargets)
{
    EXPECT_TRUE(RenderFX::CanHandleMouseEvent(Fx->Find("btn_back")));
    EXPECT_FALSE(RenderFX::CanHandleMouseEvent(Fx->Find("plain")));
    EXPECT_FALSE(RenderFX::CanHandleMouseEvent(nullptr));
    // The same button that passed above stops being a target once it is disabled.
    clipNamed("btn_back")->set_enabled(false);
    EXPECT_FALSE(RenderFX::CanHandleMouseEvent(Fx->Find("btn_back")));
    EXPECT_EQ(touch(50, 50, 1), Log{}) << "a disabled button is no target";
    EXPECT_EQ(Fx->GetController(0).focus, nullptr);
    // The point is on "plain", which occupies x 400 to 500 but takes no touch input.
    EXPECT_EQ(touch(450, 50, 1, 4), Log{}) << "controller 4";
    EXPECT_EQ(touch(450, 50, 0), Log{});

    // The cursor character follows the cursor.
    Fx->SetCursor("plain", 1);
    // Pixels become twips in the clip's matrix: (10, 20) is stored as (200, 400).
    RenderFX::Cursor cursor;
    cursor.x = 10;
    cursor.y = 20;
    Fx->UpdateCursor(cursor, 1);
    EXPECT_FLOAT_EQ(Fx->Find("plain")->get_matrix().m_[0][2], 200.0f);
    EXPECT_FLOAT_EQ(Fx->Find("plain")->get_matrix().m_[1][2], 400.0f);
    // "btn_plain" starts at x = 200, so the point is 10 pixels right and 5 down inside it,
    // returned as 200 and 100 twips.
    const reel::point local = RenderFX::GetLocalPosition(Fx->Find("btn_plain"), 210, 5);
    EXPECT_FLOAT_EQ(local.m_x, 200.0f);
    EXPECT_FLOAT_EQ(local.m_y, 100.0f);
}

TEST_F(RenderFXInputTest, NavigationMovesTheFocus)
{
    // Replaces the touch behaviour from SetUp; 8 is the input that moves the focus to the right.
    Fx->SetInputBehavior(0x40);
    Fx->SetFocus("btn_back", 0);
    Fx->UpdateInput(8, 0);
    // The log covers SetFocus as well as the move: together they send this one event.
    EXPECT_EQ(Listener.Take(), (Log{"event 3 btn_back c0 down 0"}));
    EXPECT_EQ(Fx->GetController(0).focus.get_ptr(), Fx->Find("btn_plain"));
    // "plain" does lie further right, but it is no target, so the focus stays.
    Fx->UpdateInput(8, 0);
    EXPECT_EQ(Fx->GetController(0).focus.get_ptr(), Fx->Find("btn_plain")) << "nothing further right";
}

} // namespace
