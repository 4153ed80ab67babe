// The event loop stand-in: domain requests, delivery order, the event accessors, the
// exit-after-frames request and the navigator's browser request.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/bps.h"
#include "platform/testing.h"

namespace {

struct Delivered
{
    int domain;
    unsigned code;
    // Lets whole vectors be compared at once, so a missing, extra or reordered event fails the
    // test as surely as a wrong one.
    bool operator==(const Delivered&) const = default;
};

class EventLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The testing state outlives a test object; without this, a count such as polls(),
        // expected to be exactly 1 below, could include an earlier test's calls.
        platform::testing::reset();
        ASSERT_EQ(screen_create_context(&Context, 0), 0);
    }
    void TearDown() override
    {
        // Runs even where the test never initialised the loop or has already shut it down. It
        // comes before the context goes, so no request or pending event is left when the context
        // is destroyed.
        bps_shutdown();
        screen_destroy_context(Context);
        platform::testing::reset();
    }

    // Initialisation must come first, as the requests fail without it. A failed ASSERT here leaves
    // only this helper, not the test that called it.
    void requestAll()
    {
        ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
        ASSERT_EQ(screen_request_events(Context), BPS_SUCCESS);
        ASSERT_EQ(vkb_request_events(0), BPS_SUCCESS);
        ASSERT_EQ(locale_request_events(0), BPS_SUCCESS);
        ASSERT_EQ(nav_request_events(0), BPS_SUCCESS);
    }

    // Polls with no waiting until a successful call hands back a null event, which is how the loop
    // says it is empty. It uses EXPECT because ASSERT needs a function returning void.
    std::vector<Delivered> drain()
    {
        std::vector<Delivered> seen;
        for (;;)
        {
            bps_event_t* event = nullptr;
            EXPECT_EQ(bps_get_event(&event, 0), BPS_SUCCESS);
            if (!event)
                return seen;
            seen.push_back({bps_event_get_domain(event), bps_event_get_code(event)});
            // Domain and code are copied out first, since the event must not be read after this.
            bps_event_destroy(event);
        }
    }

    screen_context_t Context = nullptr;
};

TEST_F(EventLoopTest, PollingBeforeInitialisationOrWithoutAnOutPointerFails)
{
    // A non-null start value, never dereferenced, so that finding null afterwards proves the
    // failed poll wrote to the pointer.
    bps_event_t* event = reinterpret_cast<bps_event_t*>(&event);
    EXPECT_EQ(bps_get_event(&event, 0), BPS_FAILURE);
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(nav_request_events(0), BPS_FAILURE);
    EXPECT_EQ(screen_request_events(Context), BPS_FAILURE);

    ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
    EXPECT_EQ(bps_get_event(nullptr, 0), BPS_FAILURE);
    EXPECT_EQ(bps_get_event(&event, 0), BPS_SUCCESS);
    EXPECT_EQ(event, nullptr);
    // Of the three bps_get_event calls above, only the last succeeded, and only that one counts as
    // a poll.
    EXPECT_EQ(platform::testing::polls(), 1u);
}

TEST_F(EventLoopTest, DeliversRequestedDomainsInOrderAndDropsTheOthers)
{
    ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
    ASSERT_EQ(nav_request_events(0), BPS_SUCCESS);
    // Six events are posted with only the navigator requested: the two navigator ones must come
    // out in posting order, and the other four must not hold them up.
    platform::testing::postKeyboard(VKB_EVENT_SHOWN);
    platform::testing::postExit();
    platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, 1, 2);
    platform::testing::postEvent(BPS_DOMAIN_LOCALE, LOCALE_EVENT_CHANGED);
    platform::testing::postWindowState(NAV_WINDOW_THUMBNAIL);
    platform::testing::postEvent(99, 1);

    const std::vector<Delivered> expected = {{BPS_DOMAIN_NAVIGATOR, NAV_EVENT_EXIT},
                                             {BPS_DOMAIN_NAVIGATOR, NAV_EVENT_WINDOW_STATE}};
    EXPECT_EQ(drain(), expected);
    EXPECT_EQ(platform::testing::pendingEvents(), 0u);
}

TEST_F(EventLoopTest, EveryRequestedDomainArrives)
{
    requestAll();
    platform::testing::postTouch(SCREEN_EVENT_MOVE, 1, 5, 6);
    platform::testing::postKeyboard(VKB_EVENT_HIDDEN);
    platform::testing::postEvent(BPS_DOMAIN_LOCALE, LOCALE_EVENT_CHANGED);
    platform::testing::postExit();
    // A touch shows code 0 whatever its type; that it was a move is read from the screen event
    // inside it.
    const std::vector<Delivered> expected = {{BPS_DOMAIN_SCREEN, 0},
                                             {BPS_DOMAIN_KEYBOARD, VKB_EVENT_HIDDEN},
                                             {BPS_DOMAIN_LOCALE, LOCALE_EVENT_CHANGED},
                                             {BPS_DOMAIN_NAVIGATOR, NAV_EVENT_EXIT}};
    EXPECT_EQ(drain(), expected);
}

TEST_F(EventLoopTest, StoppingScreenEventsAndShuttingDownForgetRequestsAndPendingEvents)
{
    requestAll();
    EXPECT_EQ(screen_stop_events(Context), BPS_SUCCESS);
    // Nothing is left to stop, so the second call reports failure.
    EXPECT_EQ(screen_stop_events(Context), BPS_FAILURE);
    platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, 1, 2);
    EXPECT_TRUE(drain().empty());

    platform::testing::postExit();
    bps_shutdown();
    EXPECT_EQ(platform::testing::pendingEvents(), 0u);
    ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
    platform::testing::postExit();
    EXPECT_TRUE(drain().empty()) << "the navigator was not requested again";
}

TEST_F(EventLoopTest, EventAccessorsAnswerOnlyForTheirDomain)
{
    requestAll();
    // The three polls below rely on this posting order: touch, window state, exit.
    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 3, 40, 50);
    platform::testing::postWindowState(NAV_WINDOW_INVISIBLE);
    platform::testing::postExit();

    bps_event_t* event = nullptr;
    ASSERT_EQ(bps_get_event(&event, 0), BPS_SUCCESS);
    ASSERT_NE(event, nullptr);
    screen_event_t screen = screen_event_get_event(event);
    ASSERT_NE(screen, nullptr);
    int type = 0, id = 0, position[2] = {0, 0};
    EXPECT_EQ(screen_get_event_property_iv(screen, SCREEN_PROPERTY_TYPE, &type), 0);
    EXPECT_EQ(screen_get_event_property_iv(screen, SCREEN_PROPERTY_TOUCH_ID, &id), 0);
    EXPECT_EQ(screen_get_event_property_iv(screen, SCREEN_PROPERTY_POSITION, position), 0);
    // An unknown property is refused, and the check of type that follows shows the earlier value
    // was left untouched.
    EXPECT_EQ(screen_get_event_property_iv(screen, 12345, &type), -1);
    EXPECT_EQ(type, SCREEN_EVENT_RELEASE);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(position[0], 40);
    EXPECT_EQ(position[1], 50);
    EXPECT_EQ(nav_event_get_window_state(event), -1);

    ASSERT_EQ(bps_get_event(&event, 0), BPS_SUCCESS);
    EXPECT_EQ(screen_event_get_event(event), nullptr);
    EXPECT_EQ(nav_event_get_window_state(event), NAV_WINDOW_INVISIBLE);

    ASSERT_EQ(bps_get_event(&event, 0), BPS_SUCCESS);
    EXPECT_EQ(nav_event_get_window_state(event), -1) << "an exit request carries no window state";
    // The game may shut the loop down while it still handles the event it was given.
    bps_shutdown();
    EXPECT_EQ(bps_event_get_code(event), NAV_EVENT_EXIT);
    bps_event_destroy(event);
}

TEST_F(EventLoopTest, BrowserRequestsAreRecordedAndReportedAsNotDone)
{
    char* error = reinterpret_cast<char*>(1);
    EXPECT_EQ(nav_invoke("http://example.invalid/page", &error), BPS_FAILURE);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(nav_invoke(nullptr), BPS_FAILURE);
    // Holds one entry: the null address was refused without being recorded.
    EXPECT_EQ(platform::testing::invokedUrls(), std::vector<std::string>{"http://example.invalid/page"});
}

} // namespace

namespace {

// TARN_EXIT_AFTER_FRAMES takes a positive whole number and nothing else: a count of 0, or one
// that does not read as a number, would never deliver the exit request.
TEST(FrameCountTest, OnlyAPositiveWholeNumberIsAFrameCount)
{
    struct Case
    {
        const char* text;
        bool valid;
        std::uint64_t count;
    };
    // 18446744073709551615 is the largest 64-bit unsigned value; one more is refused instead of
    // wrapping to 0. Signs and surrounding spaces are refused too, though the standard strtoull
    // would take a sign or a leading space.
    const Case cases[] = {
        {"1", true, 1},          {"300", true, 300},    {"007", true, 7},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"0", false, 0},         {"abc", false, 0},     {"-5", false, 0},
        {"+5", false, 0},        {" 5", false, 0},      {"5 ", false, 0},
        {"5x", false, 0},        {"", false, 0},        {"18446744073709551616", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at 99, a count no case expects, so a refusal must write 0 and not merely leave
        // the variable alone.
        std::uint64_t count = 99;
        EXPECT_EQ(platform::parseFrameCount(c.text, count), c.valid) << '"' << c.text << '"';
        EXPECT_EQ(count, c.count) << '"' << c.text << '"';
    }
    std::uint64_t count = 99;
    EXPECT_FALSE(platform::parseFrameCount(nullptr, count));
}

// TARN_TAPS: taps "F:X,Y" and holds or drags "F:X,Y-G:X,Y[-…]" separated by ";", each entry
// starting later than the one before and its points in frame order; anything else is refused
// whole, so that a run never presses half of a mistyped list.
TEST(TapListTest, TouchesArePointsInFrameOrder)
{
    using P = platform::TapPoint;
    struct Case
    {
        const char* text;
        std::vector<std::vector<P>> taps; // empty: refused
    };
    // One trailing ";" is allowed, an empty entry between two is not. An entry's start is compared
    // with the previous entry's start, not its end: 7 is accepted after a drag running from 5 to
    // 30, while 4 after a drag from 5 is refused.
    const Case cases[] = {
        {"5:10,20", {{{5, 10, 20}}}},
        {"5:10,20;", {{{5, 10, 20}}}},
        {"1:0,0;40:1023,599;41:5,6", {{{1, 0, 0}}, {{40, 1023, 599}}, {{41, 5, 6}}}},
        {"3:32767,1", {{{3, 32767, 1}}}},
        // A hold, a drag through three points, and a tap while the drag goes on.
        {"5:150,460-90:150,460", {{{5, 150, 460}, {90, 150, 460}}}},
        {"5:150,460-9:150,390-30:200,390;7:955,510",
         {{{5, 150, 460}, {9, 150, 390}, {30, 200, 390}}, {{7, 955, 510}}}},
        {"", {}},
        {"0:1,1", {}},
        {"5:10", {}},
        {"5:10,", {}},
        {"5 :10,20", {}},
        {"5:-1,20", {}},
        {"5:32768,1", {}},
        {"5:1,2;;6:1,2", {}},
        {"6:1,2;5:1,2", {}},
        {"5:1,2;5:3,4", {}},
        {"5:1,2x", {}},
        {"99999999999999999999:1,1", {}},
        // Drags: a point not after the one before, a dangling or doubled "-", an entry that
        // starts before the drag before it.
        {"5:1,2-5:3,4", {}},
        {"5:1,2-4:3,4", {}},
        {"5:1,2-", {}},
        {"5:1,2--9:3,4", {}},
        {"-5:1,2", {}},
        {"5:1,2-9:3,4;4:1,1", {}},
        {"5:1,2-9:3", {}},
    };
    for (const Case& c : cases)
    {
        // Begins with one leftover touch, so success must replace the list and refusal must empty
        // it.
        std::vector<platform::Tap> taps{{{{9, 9, 9}}}};
        EXPECT_EQ(platform::parseTaps(c.text, taps), !c.taps.empty()) << '"' << c.text << '"';
        // Stops the test on a size mismatch, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(taps.size(), c.taps.size()) << '"' << c.text << '"';
        for (std::size_t i = 0; i < taps.size(); ++i)
            EXPECT_EQ(taps[i].points, c.taps[i]) << '"' << c.text << "\" entry " << i;
    }
    std::vector<platform::Tap> taps;
    EXPECT_FALSE(platform::parseTaps(nullptr, taps));
}

// A refused list says which entry broke which rule, so that the user mends the right thing.
TEST(TapListTest, ARefusedListNamesTheEntryAndTheRule)
{
    // Causes are compared word for word, so rewording a message means changing it here. Reading
    // stops at the first broken entry: "5:10;x" blames entry 1 although "x" is wrong as well. The
    // frame limit, 281474976710655, is 2^48 - 1.
    const std::pair<const char*, const char*> cases[] = {
        {"", "an empty list"},
        {"10:40000,1", "entry 1: X 40000 is past 32767"},
        {"5:1,2;9:1,40000", "entry 2: Y 40000 is past 32767"},
        {"99999999999999999999:1,1", "entry 1: frame 99999999999999999999 is past 281474976710655"},
        {"0:1,1", "entry 1: frame 0 (frames count from 1)"},
        {"5:10;x", "entry 1: no \",\" after X"},
        {"5 :10,20", "entry 1: no \":\" after the frame"},
        {"5:-1,20", "entry 1: no X where \"-1,20\" stands"},
        {"6:1,2;5:1,2", "entry 2: frame 5 is not after frame 6 (the list is in frame order)"},
        {"5:1,2-4:3,4", "entry 1: frame 4 is not after frame 5 (the list is in frame order)"},
        {"5:1,2x", "entry 1: \"x\" after the point where \";\" or \"-\" goes"},
    };
    for (const auto& [text, cause] : cases)
    {
        std::vector<platform::Tap> taps;
        std::string why;
        EXPECT_FALSE(platform::parseTaps(text, taps, &why)) << text;
        EXPECT_EQ(why, cause) << text;
    }
}

} // namespace
