// The front end as a player meets it: the game runs headless in this process on the sample
// folder that tools/mkapp writes, the platform's test API delivers a finger on the start
// menu's first button, and the menus change page. (One run of the game per process: the game
// object is the process's.)

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/app/FlashMenu.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/ui/RenderFX.h"
#include "platform/bps.h"
#include "platform/pps.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/MenuTaps.h"
#include "tests/support/ReadPng.h"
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

// A finger on the button named `button` ("btn_...") of `page`, wherever the page lists it.
Tap tap(const char* page, const char* button) { return {page, tarn::test::FrontEndButtonIndex(page, button)}; }

// The button's centre on the 1024 x 600 screen (the wide movie's stage is the screen).
void postTap(int button, int type)
{
    const tarn::test::MenuButtonLayout layout;
    platform::testing::postTouch(type, 0, layout.left + layout.width / 2,
                                 layout.firstTop + button * layout.step + layout.height / 2);
}

// The white of the menus' texts in a rectangle of the frame last presented (TARN_SCREENSHOT
// keeps every frame of the run): how many pixels of it are near white. −1 when the frame cannot
// be written or read back.
int whitePixels(const std::string& shot, int left, int top, int width, int height)
{
    if (!Screen::instance().writeScreenshot())
        return -1;
    std::uint32_t imageWidth = 0, imageHeight = 0;
    const std::vector<std::uint8_t> pixels = tarn::test::readPng(shot, imageWidth, imageHeight);
    if (pixels.empty())
        return -1;
    int white = 0;
    for (int y = top; y < top + height && y < static_cast<int>(imageHeight); ++y)
        for (int x = left; x < left + width && x < static_cast<int>(imageWidth); ++x)
        {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * imageWidth + x) * 4];
            white += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
    return white;
}

// Every text field of the front end's movie with its text.
std::vector<std::pair<reel::smart_ptr<reel::character>, std::string>> allTexts()
{
    std::vector<std::pair<reel::smart_ptr<reel::character>, std::string>> texts;
    RenderFX* fx = MenuManager::s_instance ? MenuManager::s_instance->GetRenderFX() : nullptr;
    if (!fx)
        return texts;
    const RenderFX::CharacterIterator& found = fx->FindCharacters(fx->GetFlashRoot(), nullptr, 0);
    for (int i = 0; i < found.size(); ++i)
        if (const char* text = fx->GetText(found[i]))
            texts.emplace_back(reel::smart_ptr<reel::character>(found[i]), text);
    return texts;
}

// What a page shows of its texts: the title band's "TARN", the page's title and, on the options
// page, the two switches' states, as texts and as white pixels on the screen.
struct PageTexts
{
    std::string page, band, title, blood, hints;
    int bandPixels = -1, bloodPixels = -1, hintsPixels = -1;
};

PageTexts readPage(const std::string& page, const std::string& shot)
{
    MenuManager* menus = MenuManager::s_instance;
    const auto text = [menus](const std::string& path)
    {
        const char* found = menus->GetText(path.c_str());
        return std::string(found ? found : "(none)");
    };
    PageTexts read;
    read.page = page;
    read.band = text("menu_Background.lbl_title");
    read.title = text(page + ".lbl_title");
    // The band's title lies at (24, 8), 320 by 48; each switch at the right end of its button.
    read.bandPixels = whitePixels(shot, 24, 8, 320, 48);
    if (page == "menu_Options")
    {
        read.blood = text("menu_Options.OnOffBlood.onOff.lbl");
        read.hints = text("menu_Options.OnOffHints.onOff.lbl");
        const tarn::test::MenuButtonLayout layout;
        const int left = layout.left + layout.width - 64 - 8;
        read.bloodPixels = whitePixels(shot, left, layout.firstTop + 16, 64, 30);
        read.hintsPixels = whitePixels(shot, left, layout.firstTop + layout.step + 16, 64, 30);
    }
    return read;
}

TEST(FrontEndRunTest, FingersOnTheButtonsChangePagesAndTheCreditsShowTheVersion)
{
    tarn::test::InProcessSample sample{"tarn_front"};
    ASSERT_TRUE(sample.ready());
    // Every frame kept, so that a page's pixels can be looked at while it shows.
    const std::string shot = std::string(::testing::TempDir()) + "tarn_front_" + std::to_string(::getpid()) + ".png";
    ::setenv("TARN_SCREENSHOT", shot.c_str(), 1);

    // The credits first, which show the version from the start; then the start menu's first
    // button opens the play page, whose "BACK" returns; the options page's "ENGLISH" changes the
    // language, which puts the version into the credits again.
    const std::vector<Tap> taps = {
        tap("menu_StartMenu", "btn_credits"), tap("menu_credit", "btn_back"),    tap("menu_StartMenu", "btn_play"),
        tap("menu_Play", "btn_back"),         tap("menu_StartMenu", "btn_options"), tap("menu_Options", "btn_english"),
        tap("menu_Options", "btn_back"),      tap("menu_StartMenu", "btn_credits")};
    for (const Tap& t : taps)
        ASSERT_GE(t.button, 0) << t.page;
    std::size_t next = 0;
    std::uint64_t readyFrame = 0, releaseFrame = 0;
    // Every change of the top menu.
    std::vector<std::string> tops;
    bool roomShown = false;
    std::string version, firstVersion;
    // The pages as they show before ENGLISH and after it.
    std::vector<PageTexts> before, after;
    // Every text field as the options page shows before ENGLISH, and what each holds after it.
    // (The fields are let go while the movie lives.)
    std::vector<std::pair<reel::smart_ptr<reel::character>, std::string>> textsBefore;
    std::vector<std::string> namesBefore, wordsBefore, textsAfter;
    constexpr std::uint64_t kMostFrames = 1500;
    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            const std::string top = topMenu();
            if (!top.empty() && (tops.empty() || tops.back() != top))
                tops.push_back(top);
            // Each page once its animations are over: the options page before ENGLISH (its tap
            // is the sixth) and after it, then the start menu and the credits after it.
            if (!releaseFrame && frame >= readyFrame && top == (next < taps.size() ? taps[next].page : "menu_credit"))
            {
                std::vector<PageTexts>& pages = next < 6 ? before : after;
                if (pages.empty() || pages.back().page != top)
                {
                    pages.push_back(readPage(top, shot));
                    if (top == "menu_Options" && next < 6)
                        textsBefore = allTexts();
                    else if (top == "menu_Options")
                    {
                        for (const auto& [field, text] : textsBefore)
                        {
                            namesBefore.push_back(field->get_name().c_str());
                            wordsBefore.push_back(text);
                            textsAfter.push_back(MenuManager::s_instance->GetRenderFX()->GetText(field.get_ptr()));
                        }
                        textsBefore.clear();
                    }
                }
            }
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
    ::unlink(shot.c_str());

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

    // A change of language relabels every text and empties none: the title band's "TARN" over
    // every page, each page's title and the options' switches keep their words and their pixels.
    ASSERT_FALSE(before.empty());
    const PageTexts* optionsBefore = nullptr;
    for (const PageTexts& page : before)
        if (page.page == "menu_Options")
            optionsBefore = &page;
    ASSERT_NE(optionsBefore, nullptr);
    EXPECT_NE(optionsBefore->band.find("TARN"), std::string::npos);
    EXPECT_GT(optionsBefore->bandPixels, 50);
    EXPECT_GT(optionsBefore->bloodPixels, 20);
    EXPECT_GT(optionsBefore->hintsPixels, 20);
    std::vector<std::string> pagesAfter;
    for (const PageTexts& page : after)
    {
        pagesAfter.push_back(page.page);
        EXPECT_EQ(page.band, "<font size='-0'>TARN</font>") << page.page;
        EXPECT_GT(page.bandPixels, 50) << page.page;
        EXPECT_NE(page.title.find("</font>"), std::string::npos) << page.page << ": " << page.title;
        if (page.page == "menu_Options")
        {
            // The settings are the sample's: blood and hints on.
            EXPECT_EQ(page.blood, "<font size='-0'>" + optionsBefore->blood + "</font>");
            EXPECT_EQ(page.hints, "<font size='-0'>" + optionsBefore->hints + "</font>");
            EXPECT_GT(page.bloodPixels, 20);
            EXPECT_GT(page.hintsPixels, 20);
        }
    }
    EXPECT_EQ(pagesAfter, (std::vector<std::string>{"menu_Options", "menu_StartMenu", "menu_credit"}));
    // No text of the movie that showed words before is left empty.
    ASSERT_FALSE(textsAfter.empty());
    for (std::size_t i = 0; i < textsAfter.size(); ++i)
        if (!wordsBefore[i].empty())
            EXPECT_FALSE(textsAfter[i].empty()) << namesBefore[i] << " held \"" << wordsBefore[i] << "\"";
}

} // namespace
