// The windowing stand-in: window properties and their checks, groups, buffers and events.

#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"

namespace {

// Each test gets a new context and window, so a property set in one doesn't reach the next. The
// window is destroyed before the context it was made in.
class ScreenLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(screen_create_context(&Context, 0), 0);
        ASSERT_EQ(screen_create_window(&Window, Context), 0);
    }
    void TearDown() override
    {
        screen_destroy_window(Window);
        screen_destroy_context(Context);
    }

    screen_context_t Context = nullptr;
    screen_window_t Window = nullptr;
};

TEST_F(ScreenLibraryTest, AWindowStartsAtTheDisplaySize)
{
    int size[2] = {0, 0};
    ASSERT_EQ(screen_get_window_property_iv(Window, SCREEN_PROPERTY_SIZE, size), 0);
    EXPECT_EQ(size[0], 1024);
    EXPECT_EQ(size[1], 600);
}

TEST_F(ScreenLibraryTest, PropertiesTheGameSetsReadBack)
{
    struct Case
    {
        int property;
        int value;
    };
    // These properties hold one int each, and the loop passes the address of a single int. A
    // property of two values, such as the size, can't join this table: it would be read past that
    // int, so it is checked on its own below.
    const Case cases[] = {{SCREEN_PROPERTY_FORMAT, SCREEN_FORMAT_RGB565},
                          {1, 1},
                          {SCREEN_PROPERTY_USAGE, 0x228},
                          {SCREEN_PROPERTY_ROTATION, 270},
                          {45, 1},
                          {54, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(screen_set_window_property_iv(Window, c.property, &c.value), 0) << c.property;
        // No case uses -7, so a read that returns 0 without storing a value is caught.
        int read = -7;
        EXPECT_EQ(screen_get_window_property_iv(Window, c.property, &read), 0) << c.property;
        EXPECT_EQ(read, c.value) << c.property;
    }
    const int size[2] = {320, 200};
    EXPECT_EQ(screen_set_window_property_iv(Window, SCREEN_PROPERTY_SIZE, size), 0);
    int read[2] = {0, 0};
    EXPECT_EQ(screen_get_window_property_iv(Window, SCREEN_PROPERTY_SIZE, read), 0);
    EXPECT_EQ(read[0], 320);
    EXPECT_EQ(read[1], 200);
}

TEST_F(ScreenLibraryTest, RefusesValuesItCannotHoldAndLeavesThePropertyAlone)
{
    struct Case
    {
        int property;
        int values[2];
    };
    // Each bad size has one good and one bad side, so both must be checked before either is
    // stored. Rotation uses just the first value; its 0 is filler. 999 stands for a property that
    // isn't known.
    const Case cases[] = {{SCREEN_PROPERTY_SIZE, {0, 600}},     {SCREEN_PROPERTY_SIZE, {1024, -1}},
                          {SCREEN_PROPERTY_SIZE, {8193, 600}},  {SCREEN_PROPERTY_ROTATION, {45, 0}},
                          {999, {1, 1}}};
    for (const Case& c : cases)
        EXPECT_EQ(screen_set_window_property_iv(Window, c.property, c.values), -1) << c.property;
    int size[2] = {0, 0};
    screen_get_window_property_iv(Window, SCREEN_PROPERTY_SIZE, size);
    EXPECT_EQ(size[0], 1024);
    EXPECT_EQ(size[1], 600);
    // size holds the valid 1024 by 600 read above, so the null window is the sole reason for this
    // refusal.
    EXPECT_EQ(screen_set_window_property_iv(nullptr, SCREEN_PROPERTY_SIZE, size), -1);
    EXPECT_EQ(screen_set_window_property_iv(Window, SCREEN_PROPERTY_SIZE, nullptr), -1);
}

TEST_F(ScreenLibraryTest, GroupNamesAndBufferCountsAreChecked)
{
    // The same window takes a second group name further down, so joining a group doesn't rule out
    // another call. The limit for a name is 63 characters.
    EXPECT_EQ(screen_create_window_group(Window, "screenGroupBrimfall2"), 0);
    EXPECT_EQ(screen_create_window_group(Window, ""), -1);
    EXPECT_EQ(screen_create_window_group(Window, std::string(64, 'g').c_str()), -1);
    EXPECT_EQ(screen_create_window_group(Window, std::string(63, 'g').c_str()), 0);
    EXPECT_EQ(screen_create_window_buffers(Window, 2), 0);
    EXPECT_EQ(screen_create_window_buffers(Window, 0), -1);
}

TEST_F(ScreenLibraryTest, ACreatedEventIsEmpty)
{
    screen_event_t event = nullptr;
    ASSERT_EQ(screen_create_event(&event), 0);
    // Starts at -1 so that the type compared below must come from the call.
    int type = -1;
    EXPECT_EQ(screen_get_event_property_iv(event, SCREEN_PROPERTY_TYPE, &type), 0);
    EXPECT_EQ(type, SCREEN_EVENT_NONE);
    EXPECT_EQ(screen_destroy_event(event), 0);
    // With nowhere to store the new event, the call is refused.
    EXPECT_EQ(screen_create_event(nullptr), -1);
}

} // namespace
