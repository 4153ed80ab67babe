// The front end as a player meets it: the game runs headless in this process on the sample
// folder that tools/mkapp writes, the platform's test API delivers a finger on the start
// menu's first button, and the menus change page. (One run of the game per process: the game
// object is the process's.)

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/app/FlashMenu.h"
#include "game/app/platform/TarnGame.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "platform/bps.h"
#include "platform/pps.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/MenuTaps.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/MenuMovieWriter.h"

namespace
{

using tarn::test::pageButton;
using tarn::test::startButtonShown;
using tarn::test::topMenu;


// A finger on a button of the page on top: pressed on one frame, lifted two frames later.
struct Tap
{
    const char* page;
    int button;
};

// The button's centre on the 1024 x 600 screen (the wide movie's stage is the screen).
void postTap(int button, int type)
{
    const tarn::test::MenuButtonLayout layout;
    platform::testing::postTouch(type, 0, layout.left + layout.width / 2,
                                 layout.firstTop + button * layout.step + layout.height / 2);
}

TEST(FrontEndRunTest, FingersOnTheButtonsChangePagesAndTheCreditsShowTheVersion)
{
    tarn::test::InProcessSample sample{"tarn_front"};
    ASSERT_TRUE(sample.ready());

    // The credits first, which show the version from the start; then the start menu's first
    // button opens the play page, whose "BACK" returns; the options page's "ENGLISH" changes the
    // language, which puts the version into the credits again.
    const std::vector<Tap> taps = {{"menu_StartMenu", 2}, {"menu_credit", 0},  {"menu_StartMenu", 0},
                                   {"menu_Play", 2},      {"menu_StartMenu", 1}, {"menu_Options", 2},
                                   {"menu_Options", 3},   {"menu_StartMenu", 2}};
    std::size_t next = 0;
    std::uint64_t readyFrame = 0, releaseFrame = 0;
    // Every change of the top menu.
    std::vector<std::string> tops;
    bool roomShown = false;
    std::string version, firstVersion;
    constexpr std::uint64_t kMostFrames = 1500;
    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            const std::string top = topMenu();
            if (!top.empty() && (tops.empty() || tops.back() != top))
                tops.push_back(top);
            if (top == "menu_StartMenu" && !roomShown)
                roomShown = FlashMenu::s_instance && FlashMenu::s_instance->Is3DLoaded();
            if (top == "menu_credit" && next == 1 && frame >= readyFrame && firstVersion.empty())
            {
                if (const char* text = MenuManager::s_instance->GetText("menu_credit.txt_version"))
                    firstVersion = text;
            }
            if (releaseFrame && frame == releaseFrame)
            {
                postTap(taps[next - 1].button, SCREEN_EVENT_RELEASE);
                releaseFrame = 0;
            }
            else if (next < taps.size() && top == taps[next].page && frame >= readyFrame && !releaseFrame &&
                     (next != 1 || !firstVersion.empty()))
            {
                postTap(taps[next].button, SCREEN_EVENT_TOUCH);
                ++next;
                releaseFrame = frame + 2;
                // The next finger waits for the page's animations.
                readyFrame = frame + 10;
            }
            if (next == taps.size() && top == "menu_credit" && frame >= readyFrame)
            {
                if (const char* text = MenuManager::s_instance->GetText("menu_credit.txt_version"))
                    version = text;
                platform::testing::postExit();
            }
            if (frame >= kMostFrames)
                platform::testing::postExit();
        });

    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sample.Leave());

    EXPECT_EQ(status, 0);
    EXPECT_NE(printed.find("FlashMenu->FocusGain"), std::string::npos);
    // The logo first; it hands over to the start menu with the 3D room behind it.
    const std::vector<std::string> expected = {"menu_Logo",      "menu_StartMenu", "menu_credit",
                                               "menu_StartMenu", "menu_Play",      "menu_StartMenu",
                                               "menu_Options",   "menu_StartMenu", "menu_credit"};
    EXPECT_EQ(tops, expected) << printed;
    EXPECT_TRUE(roomShown);
    // The first time the credits open they show the version.
    EXPECT_NE(firstVersion.find("VERSION 1.0.5"), std::string::npos) << firstVersion;
    // Localised (HTML, in the language's font size), then the version in place of "%v".
    EXPECT_EQ(version, "<font size='-0'>VERSION 1.0.5</font>");
}

} // namespace
