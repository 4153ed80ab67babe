// The event pump: which platform events become which listener calls, the keyboard counting
// only while the window is full screen, and the pump's end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/platform/EventHandler.h"
#include "game/app/platform/IEventsListener.h"
#include "platform/testing.h"

namespace {

// Posts scripted platform events, lets EventHandler handle them and compares the listener calls
// that result. The listener turns each call into a short string, so one vector comparison covers
// order and arguments together. The fixture creates a screen context, gives it to the pump and
// then sets the listener; pump() empties the record before handling what is queued, so its result
// holds the calls of that round alone.
class RecordingListener : public IEventsListener
{
public:
    void onFullScreen() override { Calls.push_back("full"); }
    void onMinimizedOrInvisible() override { Calls.push_back("minimised"); }
    void onScreenRotationChanged(int angle) override { Calls.push_back("rotation " + std::to_string(angle)); }
    void onExit() override
    {
        // Recorded before the pump is torn down, so the call is on the list whatever the teardown
        // does.
        Calls.push_back("exit");
        if (DestroyOnExit)
            EventHandler::instance().destroy();
    }
    void onTouchPress(int id, int x, int y) override { touch("press", id, x, y); }
    void onTouchRelease(int id, int x, int y) override { touch("release", id, x, y); }
    void onTouchMove(int id, int x, int y) override { touch("move", id, x, y); }

    std::vector<std::string> Calls;
    bool DestroyOnExit = false;

private:
    void touch(const char* what, int id, int x, int y)
    {
        Calls.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    }
};

class EventHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::testing::reset();
        ASSERT_EQ(screen_create_context(&Context, 0), 0);
        EventHandler::instance().init(Context);
        EventHandler::instance().setListener(&Listener);
    }
    void TearDown() override
    {
        // The pump is a single instance that outlives the fixture, so it must let go of the
        // listener before that member is destroyed.
        EventHandler::instance().setListener(nullptr);
        // A test may have ended the pump already. The context goes after it, since the pump was
        // initialised with it.
        if (EventHandler::instance().isRunning())
            EventHandler::instance().destroy();
        screen_destroy_context(Context);
        platform::testing::reset();
    }

    std::vector<std::string> pump()
    {
        Listener.Calls.clear();
        EventHandler::instance().handleEvents();
        return Listener.Calls;
    }

    screen_context_t Context = nullptr;
    RecordingListener Listener;
};

using Calls = std::vector<std::string>;

TEST_F(EventHandlerTest, TouchesBecomePressMoveAndReleaseWithTheirIdAndPosition)
{
    platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, 10, 20);
    platform::testing::postTouch(SCREEN_EVENT_MOVE, 1, 11, 21);
    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 2, 12, 22);
    // An event of no kind and one of an unknown kind cause no call: five events go in and three
    // calls come out, in the order posted.
    platform::testing::postTouch(SCREEN_EVENT_NONE, 0, 13, 23);
    platform::testing::postTouch(103, 0, 14, 24);
    EXPECT_EQ(pump(), (Calls{"press 0 10,20", "move 1 11,21", "release 2 12,22"}));
}

TEST_F(EventHandlerTest, NavigatorWindowStatesAndExit)
{
    struct Case
    {
        int state;
        Calls calls;
        // The state after the event. It carries over from row to row: unknown states 3 and -1 keep
        // the false left by the invisible window, and 7 keeps the true left by full screen.
        bool active;
    };
    const Case cases[] = {{NAV_WINDOW_THUMBNAIL, {"minimised"}, false},
                          {NAV_WINDOW_FULLSCREEN, {"full"}, true},
                          {NAV_WINDOW_INVISIBLE, {"minimised"}, false},
                          {3, {}, false},
                          {-1, {}, false},
                          {NAV_WINDOW_FULLSCREEN, {"full"}, true},
                          {7, {}, true}};
    for (const Case& c : cases)
    {
        platform::testing::postWindowState(c.state);
        EXPECT_EQ(pump(), c.calls) << c.state;
        EXPECT_EQ(EventHandler::instance().isWindowActive(), c.active) << c.state;
    }
    platform::testing::postEvent(BPS_DOMAIN_NAVIGATOR, 9);
    platform::testing::postExit();
    EXPECT_EQ(pump(), Calls{"exit"});
}

TEST_F(EventHandlerTest, TheKeyboardPausesAndResumesOnlyWhileTheWindowIsFullScreen)
{
    // No window state has been posted yet, and the window already counts as full screen. Showing
    // the keyboard then gives the same call as minimising, and hiding it the same as full screen.
    platform::testing::postKeyboard(VKB_EVENT_SHOWN);
    platform::testing::postKeyboard(VKB_EVENT_HIDDEN);
    platform::testing::postKeyboard(9);
    EXPECT_EQ(pump(), (Calls{"minimised", "full"}));
    EXPECT_TRUE(EventHandler::instance().isWindowActive()) << "the keyboard is not the window's state";

    platform::testing::postWindowState(NAV_WINDOW_THUMBNAIL);
    // With the window a thumbnail both keyboard events are swallowed, so the single call expected
    // below comes from the window itself.
    platform::testing::postKeyboard(VKB_EVENT_HIDDEN);
    platform::testing::postKeyboard(VKB_EVENT_SHOWN);
    EXPECT_EQ(pump(), Calls{"minimised"});

    platform::testing::postWindowState(NAV_WINDOW_FULLSCREEN);
    platform::testing::postKeyboard(VKB_EVENT_SHOWN);
    EXPECT_EQ(pump(), (Calls{"full", "minimised"}));
}

TEST_F(EventHandlerTest, OtherDomainsAreIgnoredAndWithoutAListenerEventsAreDropped)
{
    platform::testing::postEvent(BPS_DOMAIN_LOCALE, LOCALE_EVENT_CHANGED);
    EXPECT_TRUE(pump().empty());
    // An event of another domain is still taken off the queue; left there it would hold up those
    // behind it.
    EXPECT_EQ(platform::testing::pendingEvents(), 0u);

    EventHandler::instance().setListener(nullptr);
    platform::testing::postExit();
    platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, 1, 1);
    EventHandler::instance().handleEvents();
    EXPECT_EQ(platform::testing::pendingEvents(), 0u);
    // Events handled without a listener are not kept for later, so setting one again delivers
    // nothing.
    EventHandler::instance().setListener(&Listener);
    EXPECT_TRUE(pump().empty());
}

TEST_F(EventHandlerTest, AfterTheExitTearsThePumpDownNothingMoreIsDeliveredOrPolled)
{
    Listener.DestroyOnExit = true;
    platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, 1, 1);
    platform::testing::postExit();
    // These two wait behind the exit. The listener destroys the pump from inside the exit call,
    // and the pump has to notice that before it delivers the next event.
    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, 1, 1);
    platform::testing::postWindowState(NAV_WINDOW_THUMBNAIL);
    EXPECT_EQ(pump(), (Calls{"press 0 1,1", "exit"}));
    EXPECT_FALSE(EventHandler::instance().isRunning());

    // An equal count afterwards shows that handleEvents on a stopped pump returns without even
    // asking the platform.
    const std::uint64_t polls = platform::testing::polls();
    platform::testing::postExit();
    EXPECT_TRUE(pump().empty());
    EXPECT_EQ(platform::testing::polls(), polls);
}

} // namespace
