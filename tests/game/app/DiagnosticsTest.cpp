/*
 * Checks the arithmetic of `rect` and the text that the log functions put on standard output. The
 * rectangle tests mostly run tables of coordinates through `SetRect` and compare the answers, with
 * edges counted as part of the rectangle. The log tests run a print call under `captureStdout` and
 * compare the whole text; the last one also turns the console's switches, which outlive a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/ConsoleLog.h"
#include "game/app/Diagnostics.h"

namespace {

struct PointCase
{
    int x;
    int y;
    bool inside;
};

TEST(Rect, PointsOnEveryEdgeAreInside)
{
    rect r;
    r.SetRect(10, 20, 30, 40);
    // Right and bottom are inclusive: x = 30 is inside and 31 is not, so a half-open test would
    // fail here.
    const PointCase cases[] = {
        {10, 20, true},  {30, 40, true},  {30, 20, true},  {10, 40, true}, {20, 30, true},
        {9, 30, false},  {31, 30, false}, {20, 19, false}, {20, 41, false},
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(r.IsPointInside(c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST(Rect, SetRectTakesLeftTopRightBottomIntoFieldsLeftRightTopBottom)
{
    rect r;
    // Four different values, so that any two fields swapped show up.
    r.SetRect(1, 2, 3, 4);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 4);

    // Stored in the order left, right, top, bottom.
    const std::int32_t* fields = reinterpret_cast<const std::int32_t*>(&r);
    EXPECT_EQ(fields[0], 1);
    EXPECT_EQ(fields[1], 3);
    EXPECT_EQ(fields[2], 2);
    EXPECT_EQ(fields[3], 4);
}

struct SizeCase
{
    int left, top, right, bottom;
    int width, height, centerX, centerY;
};

TEST(Rect, SizesAndCentres)
{
    // The centre is the near edge plus half the extent, rounded down. From -5 to 0 the extent is
    // 5, half is 2, and -5 + 2 = -3. Reversed, the extent is -5, which shifts to -3, and 5 - 3 =
    // 2; a division by two would give -2 and so 3.
    const SizeCase cases[] = {
        {0, 0, 5, 5, 5, 5, 2, 2},
        {10, 20, 30, 60, 20, 40, 20, 40},
        {-5, -5, 0, 0, 5, 5, -3, -3},
        // A reversed rectangle: the halved extent shifts arithmetically.
        {5, 5, 0, 0, -5, -5, 2, 2},
    };
    for (const SizeCase& c : cases)
    {
        rect r;
        r.SetRect(c.left, c.top, c.right, c.bottom);
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top << ", " << c.right << ", " << c.bottom);
        EXPECT_EQ(r.Width(), c.width);
        EXPECT_EQ(r.Height(), c.height);
        EXPECT_EQ(r.CenterX(), c.centerX);
        EXPECT_EQ(r.CenterY(), c.centerY);
    }
}

TEST(Rect, MoveAndTopLeftWidthHeight)
{
    rect r;
    r.SetRectTopLeftWidthHeight(10, 20, 100, 50);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 70);
    r.Move(-10, 5);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.bottom, 75);
}

TEST(Rect, RectanglesSharingOnlyAnEdgeIntersect)
{
    rect a;
    a.SetRect(0, 0, 10, 10);
    struct Case
    {
        int left, top, right, bottom;
        bool intersects;
    };
    // Against 0..10, a neighbour starting at 10 touches and one starting at 11 misses; on the
    // other side 0 touches and -1 misses.
    const Case cases[] = {
        {10, 0, 20, 10, true},   {0, 10, 10, 20, true},  {10, 10, 20, 20, true}, {-10, -10, 0, 0, true},
        {11, 0, 20, 10, false},  {0, 11, 10, 20, false}, {2, 2, 3, 3, true},     {-5, -5, 20, 20, true},
        {-10, 0, -1, 10, false},
    };
    for (const Case& c : cases)
    {
        rect b;
        b.SetRect(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(a.IntersectRect(b), c.intersects) << c.left << ", " << c.top << ", " << c.right << ", " << c.bottom;
        // The answer must not depend on which rectangle is asked.
        EXPECT_EQ(b.IntersectRect(a), c.intersects);
    }
}

// Takes a plain function pointer, so only lambdas without captures can be passed.
std::string captureStdout(void (*action)())
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

TEST(DebugLog, PercentSignsInArgumentsArePrintedUnchanged)
{
    // Only the format's own `%%` shrinks to one sign; the argument must not be read as a format a
    // second time.
    EXPECT_EQ(captureStdout([] { appDebugLog("loading %s %d%%\n", "100% %s %n", 7); }), "loading 100% %s %n 7%\n");
    EXPECT_EQ(captureStdout([] { sys::print("%s", "50% off"); }), "50% off");
}

TEST(DebugLog, LongTextIsCutAtTheBuffer)
{
    const std::string out = captureStdout([] {
        // With the "!" the text has 10001 characters; the first 8191 remain, so the "!" is lost.
        const std::string text(10000, 'x');
        appDebugLog("%s!", text.c_str());
    });
    EXPECT_EQ(out, std::string(8191, 'x'));
}

// In the game its log is always on, whatever the level; in any other program (a tool) it is
// debug lines, and only the warnings, errors and states show by default.
TEST(DebugLog, TheGamesLogIsAlwaysOnInTheGameAndDebugLinesElsewhere)
{
    const struct
    {
        bool game;
        bool debug;
        bool logShown;
    } cases[] = {{true, false, true}, {true, true, true}, {false, false, false}, {false, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.game ? "the game" : "a tool") + (c.debug ? ", TARN_LOG=debug" : ", warning"));
        // Both switches are set for each row, so no row depends on the one before.
        tarn::console::showGameLogAlways(c.game);
        tarn::console::showDebugLines(c.debug);
        EXPECT_EQ(captureStdout([] { appDebugLog("GET RESOURCE PATH : %s \n", "app/native/x"); }),
                  c.logShown ? "GET RESOURCE PATH : app/native/x \n" : "");
        EXPECT_EQ(captureStdout([] { sys::print("%s", "trace"); }), c.logShown ? "trace" : "");
        EXPECT_EQ(captureStdout([] { appLog("iFPS: enter state %s\n", "FlashMenu"); }), "iFPS: enter state FlashMenu\n");
    }
    // Debug lines stay on afterwards, as the other log tests need them when they run later in the
    // same process.
    tarn::console::showGameLogAlways(false);
    tarn::console::showDebugLines(true);
}

} // namespace
