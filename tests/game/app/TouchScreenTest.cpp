/*
 * Drives the touch tracker through its calls and checks what a caller sees after each frame.
 * Presses, moves, releases and cancels only enter a queue; the next update takes them out in order
 * and changes the points, so most checks queue events, run a frame and then look. The fixture's
 * clock only moves forward, and it times both the smoothing of moves and the expiry of lifted
 * points. A lifted finger loses its touch point at once but keeps its point info for a while, so
 * the two lookups are checked separately.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/app/Application.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/app/TouchScreenWin32.h"

namespace {

using korin::core::vector2d;

// The tracker on its own: without an application positions are taken as they come.
class TouchScreenTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so an application left behind by
    // another test is reported here and not as odd positions later.
    void SetUp() override { ASSERT_EQ(Application::s_instance, nullptr); }

    void press(long id, float x, float y) { Touch.touchBegan(vector2d<float>(x, y), id); }
    void move(long id, float x, float y) { Touch.touchMoved(vector2d<float>(x, y), id); }
    void release(long id, float x, float y) { Touch.touchEnded(vector2d<float>(x, y), id); }
    void cancel(long id, float x, float y) { Touch.touchCancelled(vector2d<float>(x, y), id); }
    // Takes the length of a frame, while update takes the absolute time. Resetting the tracker
    // does not rewind this clock.
    void frame(int ms)
    {
        Now += ms;
        Touch.update(Now);
    }

    TouchScreenIPhone Touch;
    int Now = 1000;
};

TEST_F(TouchScreenTest, NothingIsAppliedBeforeTheNextFrame)
{
    press(0, 10, 20);
    EXPECT_EQ(Touch.getTouchPoint(0), nullptr);
    EXPECT_EQ(Touch.getTouchPointInfo(0), nullptr);
    frame(16);
    ASSERT_NE(Touch.getTouchPoint(0), nullptr);
    EXPECT_FLOAT_EQ(Touch.getTouchPoint(0)->X, 10.0f);
    EXPECT_FLOAT_EQ(Touch.getTouchPoint(0)->Y, 20.0f);
}

TEST_F(TouchScreenTest, APressAndReleaseOfOneFingerInOneFrameTakeTwoFrames)
{
    press(0, 10, 20);
    release(0, 12, 22);
    frame(16);
    const TouchScreenBase::_TouchPointInfo* info = Touch.getTouchPointInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->active);
    EXPECT_FLOAT_EQ(info->position.X, 10.0f);
    // The release is held back, since applying both at once would hide the press from callers. The
    // next frame applies it and moves the press position into previousPosition.
    EXPECT_EQ(Touch.TouchEventListCount(), 1);

    frame(16);
    info = Touch.getTouchPointInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->active);
    EXPECT_FLOAT_EQ(info->position.X, 12.0f);
    EXPECT_FLOAT_EQ(info->previousPosition.X, 10.0f);
}

TEST_F(TouchScreenTest, WhicheverOfPressOrReleaseComesFirstHoldsTheOtherKindBack)
{
    // Finger 0 is down; in one frame it lifts and finger 1 comes down: only the release.
    press(0, 1, 1);
    frame(16);
    // The release comes first, so the frame stops at the press of finger 1. The move behind the
    // release is still taken out: four events queued, two left.
    release(0, 1, 1);
    move(0, 5, 5);
    press(1, 2, 2);
    release(1, 2, 2);
    frame(16);
    EXPECT_EQ(Touch.getTouchPoint(0), nullptr);
    EXPECT_EQ(Touch.getTouchPointInfo(1), nullptr) << "the press of another finger waits too";
    EXPECT_EQ(Touch.TouchEventListCount(), 2);

    // Moves and cancels before the first press decide nothing: both presses go through.
    Touch.Reset();
    press(0, 1, 1);
    frame(16);
    move(0, 3, 3);
    cancel(0, 3, 3);
    press(2, 4, 4);
    press(3, 5, 5);
    // Behind the presses, this release is the one event of five that stays queued.
    release(2, 4, 4);
    frame(16);
    EXPECT_NE(Touch.getTouchPoint(2), nullptr);
    EXPECT_NE(Touch.getTouchPoint(3), nullptr);
    EXPECT_EQ(Touch.TouchEventListCount(), 1);
}

TEST_F(TouchScreenTest, AReleasedPointLingersFor300Milliseconds)
{
    press(4, 30, 40);
    frame(16);
    release(4, 31, 41);
    frame(16);
    EXPECT_EQ(Touch.getTouchPoint(4), nullptr) << "a lifted finger has no touch point at once";
    ASSERT_NE(Touch.getTouchPointInfo(4), nullptr);

    // The age counts from the frame that applied the release, not from the call: at exactly 300 ms
    // the point stays, at 301 it is gone.
    frame(300);
    ASSERT_NE(Touch.getTouchPointInfo(4), nullptr) << "300 ms after the release";
    EXPECT_FLOAT_EQ(Touch.getTouchPointInfo(4)->position.X, 31.0f);
    frame(1);
    EXPECT_EQ(Touch.getTouchPointInfo(4), nullptr);
    EXPECT_EQ(Touch.GetTouchListBegin(), Touch.GetTouchListEnd());
}

TEST_F(TouchScreenTest, AMoveIsSmoothedOver75MillisecondsOfFrames)
{
    struct Case
    {
        int frameMs;
        std::vector<float> positions;
    };
    const Case cases[] = {
        {10, {104, 108, 112, 116, 120, 124, 128, 130, 130}},
        {50, {120, 130, 130}},
        {75, {130, 130}},
        {100, {130, 130}},
    };
    // The 30 units take 75 ms, so a 10 ms frame moves 4 units. After seven frames X is 128 with 5
    // ms left, and the eighth lands on 130 instead of overshooting to 132. A 50 ms frame moves 30
    // * 50 / 75 = 20 units, and the next one uses up the last 25 ms.
    for (const Case& c : cases)
    {
        Touch.Reset();
        press(0, 100, 200);
        frame(c.frameMs);
        move(0, 130, 200);
        // The frame that applies the move already counts as smoothing time, so the first expected
        // position is past 100.
        for (std::size_t i = 0; i < c.positions.size(); ++i)
        {
            frame(c.frameMs);
            ASSERT_NE(Touch.getTouchPoint(0), nullptr);
            EXPECT_NEAR(Touch.getTouchPoint(0)->X, c.positions[i], 1e-3f) << c.frameMs << " ms, frame " << i;
            EXPECT_FLOAT_EQ(Touch.getTouchPoint(0)->Y, 200.0f);
        }
        EXPECT_EQ(Touch.getTouchPointInfo(0)->remaining, 0);
    }
}

TEST_F(TouchScreenTest, AMoveToWhereTheFingerIsHeadingOnlyRefreshesIt)
{
    press(0, 0, 0);
    frame(10);
    move(0, 0, 0);
    frame(10);
    EXPECT_EQ(Touch.getTouchPointInfo(0)->remaining, 0) << "already there: no smoothing";
    EXPECT_EQ(Touch.getTouchPointInfo(0)->lastChange, Now);

    move(0, 75, 0);
    frame(10);
    EXPECT_EQ(Touch.getTouchPointInfo(0)->remaining, 65);
    // A restart would spread the 65 units left over 75 ms again, giving about 18.7 with 65 ms
    // remaining, not 20 with 55.
    move(0, 75, 0);
    frame(10);
    EXPECT_EQ(Touch.getTouchPointInfo(0)->remaining, 55) << "the same target does not restart the smoothing";
    EXPECT_NEAR(Touch.getTouchPoint(0)->X, 20.0f, 1e-3f);
}

TEST_F(TouchScreenTest, DisplacementIsTheMoveOfTheFrameForAFingerThatIsDown)
{
    press(0, 10, 10);
    frame(16);
    EXPECT_EQ(Touch.getTouchDisplacement(0), vector2d<float>(0, 0));
    move(0, 110, 10);
    // Longer than the 75 ms of smoothing, so the whole move lands in this one frame.
    frame(100);
    EXPECT_EQ(Touch.getTouchDisplacement(0), vector2d<float>(100, 0));
    frame(16);
    EXPECT_EQ(Touch.getTouchDisplacement(0), vector2d<float>(0, 0)) << "no move this frame";
    // The release is 90 units from the last position, yet it must not be reported as movement.
    release(0, 200, 10);
    frame(16);
    EXPECT_EQ(Touch.getTouchDisplacement(0), vector2d<float>(0, 0)) << "a lifted finger never moves";
    EXPECT_EQ(Touch.getTouchDisplacement(9), vector2d<float>(0, 0));
}

TEST_F(TouchScreenTest, ACancelledPointGoesOffScreen)
{
    press(1, 10, 10);
    frame(16);
    cancel(1, 20, 20);
    frame(16);
    const TouchScreenBase::_TouchPointInfo* info = Touch.getTouchPointInfo(1);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->active);
    // The position passed with the cancel is dropped for a fixed one off screen, while
    // previousPosition keeps where the finger last was.
    EXPECT_EQ(info->position, vector2d<float>(-100, -100));
    EXPECT_EQ(info->previousPosition, vector2d<float>(10, 10));
}

TEST_F(TouchScreenTest, EventsOfUntrackedFingersAreIgnored)
{
    move(5, 1, 1);
    release(6, 1, 1);
    cancel(7, 1, 1);
    frame(16);
    EXPECT_EQ(Touch.GetTouchListBegin(), Touch.GetTouchListEnd());
}

TEST_F(TouchScreenTest, The257thQueuedEventIsLost)
{
    // Finger 0 is not down, so these moves fill the queue without creating a point or holding
    // anything back, and one frame can drain them all.
    for (int i = 0; i < TouchScreenBase::k_eventQueueSize; ++i)
        move(0, static_cast<float>(i), 0);
    EXPECT_EQ(Touch.TouchEventListCount(), 256);
    TouchScreenBase::_TouchEvent extra = {TouchScreenBase::_TouchEvent::BEGAN, 3, 0, 0};
    EXPECT_FALSE(Touch.TouchEventListAddAtBack(extra));
    press(3, 0, 0);
    EXPECT_EQ(Touch.TouchEventListCount(), 256);
    frame(16);
    EXPECT_EQ(Touch.TouchEventListCount(), 0);
    EXPECT_EQ(Touch.getTouchPointInfo(3), nullptr);

    // The ring wraps: a full round later the queue still keeps order.
    for (int i = 0; i < 300; ++i)
    {
        // One event in and one out for 300 rounds takes the ring past its 256 slots while it never
        // holds more than one.
        ASSERT_TRUE(Touch.TouchEventListAddAtBack({TouchScreenBase::_TouchEvent::MOVED, i, 0, 0}));
        EXPECT_EQ(Touch.TouchEventListRemoveFromFront().id, i);
    }
}

TEST_F(TouchScreenTest, OnlyATouchOnAnEmptyScreenIsTheFirst)
{
    press(0, 0, 0);
    press(1, 0, 0);
    frame(16);
    press(2, 0, 0);
    frame(16);
    EXPECT_TRUE(Touch.getTouchPointInfo(0)->first);
    // Both presses fall in one frame, but they are applied in order, so finger 0 already counts
    // here.
    EXPECT_FALSE(Touch.getTouchPointInfo(1)->first);
    EXPECT_FALSE(Touch.getTouchPointInfo(2)->first);

    release(0, 0, 0);
    release(1, 0, 0);
    release(2, 0, 0);
    frame(16);
    press(0, 0, 0);
    frame(16);
    EXPECT_FALSE(Touch.getTouchPointInfo(0)->first) << "lingering points still count";

    Touch.Reset();
    press(1, 0, 0);
    frame(16);
    release(1, 0, 0);
    frame(16);
    // Passes the 300 ms limit, so the list is empty before the next press.
    frame(301);
    press(5, 0, 0);
    frame(16);
    EXPECT_TRUE(Touch.getTouchPointInfo(5)->first);
}

TEST_F(TouchScreenTest, PointsAreListedInIdentifierOrder)
{
    press(7, 0, 0);
    press(2, 0, 0);
    press(4, 0, 0);
    frame(16);
    std::vector<long> ids;
    for (auto it = Touch.GetTouchListBegin(); it != Touch.GetTouchListEnd(); ++it)
        ids.push_back(it->first);
    EXPECT_EQ(ids, (std::vector<long>{2, 4, 7}));

    // Takes effect at once, without a frame.
    Touch.clear();
    EXPECT_EQ(Touch.GetTouchListBegin(), Touch.GetTouchListEnd());
}

TEST_F(TouchScreenTest, PointerEventsBecomeTouchesAndNothingElseDoes)
{
    struct Case
    {
        korin::EEVENT_TYPE type;
        int kind;
        bool queued;
    };
    const Case cases[] = {
        {korin::EET_POINTER_INPUT_EVENT, korin::EPIE_PRESSED, true},
        {korin::EET_POINTER_INPUT_EVENT, korin::EPIE_MOVED, true},
        {korin::EET_POINTER_INPUT_EVENT, korin::EPIE_RELEASED, true},
        {korin::EET_POINTER_INPUT_EVENT, 1, false},
        {korin::EET_KEY_INPUT_EVENT, korin::EPIE_PRESSED, false},
        {korin::EET_LOG_TEXT_EVENT, korin::EPIE_PRESSED, false},
    };
    for (const Case& c : cases)
    {
        korin::SEvent event{};
        event.EventType = c.type;
        // Other event types keep a zeroed PointerInput; their type alone must turn them away.
        if (c.type == korin::EET_POINTER_INPUT_EVENT)
        {
            event.PointerInput.ID = 1;
            event.PointerInput.X = 3;
            event.PointerInput.Y = 4;
            event.PointerInput.Event = static_cast<korin::EPOINTER_INPUT_EVENT>(c.kind);
        }
        const int before = Touch.TouchEventListCount();
        EXPECT_EQ(Touch.onEvent(event), c.queued);
        EXPECT_EQ(Touch.TouchEventListCount(), before + (c.queued ? 1 : 0));
    }
    // No frame has run, so the press of the first case is still at the front.
    const TouchScreenBase::_TouchEvent& front = Touch.TouchEventListGetFront();
    EXPECT_EQ(front.kind, TouchScreenBase::_TouchEvent::BEGAN);
    EXPECT_EQ(front.id, 1);
    EXPECT_FLOAT_EQ(front.x, 3.0f);
    EXPECT_FLOAT_EQ(front.y, 4.0f);
}

TEST(TouchScreenWin32, AbsorbsNothingAndHasNoCursorDisplacement)
{
    TouchScreenWin32 touch;
    korin::SEvent event{};
    event.EventType = korin::EET_POINTER_INPUT_EVENT;
    EXPECT_FALSE(touch.onEvent(event));
    EXPECT_EQ(touch.GetCursorDisplacementX(true), 0);
    EXPECT_EQ(touch.GetCursorDisplacementY(false), 0);
}

} // namespace
