// The sample match's HUD movie: its bars clip holds what the HUD drives in a match (the two
// score bars with their texts, the experience bar and the rank pop-up), and a bar's fill follows
// the value the game gives it; the objective's band shows only under an objective's text.

#include "game/ui/HudMenuRegistration.h"
#include "game/ui/MenuHUD.h"
#include "game/ui/MenuManager.h"
#include "game/ui/ProgressBar.h"
#include "src/libs/reel/src/character.h"
#include "tests/game/ui/MenuManagerFixture.h"
#include "tools/writers/MenuMovieWriter.h"

namespace
{

using namespace tarn::test;

class MatchHudMovieTest : public MenuManagerFixture
{
protected:
    void SetUp() override
    {
        MenuManagerFixture::SetUp();
        const int id = movie("data/swf/ingamemp960_hd.swf", MultiplayerHudMovie(1024, 600));
        index();
        Menus->LoadSWF(id);
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Menus->Update(1000 / 24 + 1);
    }
};

TEST_F(MatchHudMovieTest, TheBarsFollowTheirValuesAndTheHudFindsEveryPart)
{
    MenuBase* bars = Menus->GetMenuByName("menu_ProgressBar");
    ASSERT_NE(bars, nullptr);
    for (const char* path : {"menu_ProgressBar.topProgressBar.topText.lbl", "menu_ProgressBar.topProgressBar.bottomText.lbl",
                             "menu_ProgressBar.topProgressBar.teamlogo", "menu_ProgressBar.RankPop.rankTitle.lbl",
                             "menu_ProgressBar.RankPop.XPIcon.lvl"})
        EXPECT_NE(find(path), nullptr) << path;
    // Shown as the HUD shows it once the match's world is loaded.
    bars->Show();
    frames(2);
    for (const char* path : {"menu_ProgressBar.topProgressBar.topBar", "menu_ProgressBar.topProgressBar.bottomBar",
                             "menu_ProgressBar.xpBar"})
    {
        reel::character* clip = find(path);
        ASSERT_NE(clip, nullptr) << path;
        // The value is a number from the start, so that the HUD's bar writes it.
        ProgressBar bar(bars, clip, nullptr);
        bar.maximum = 10;
        bar.SetValue(3);
        EXPECT_DOUBLE_EQ(member(clip, "TimeBarValue").to_number(), 30.0) << path;
        frames(3);
        EXPECT_NEAR(member(find((std::string(path) + ".fill").c_str()), "_xscale").to_number(), 30.0, 0.01) << path;
        bar.SetValue(10);
        frames(3);
        EXPECT_NEAR(member(find((std::string(path) + ".fill").c_str()), "_xscale").to_number(), 100.0, 0.01) << path;
    }
}

// The banner as the HUD's hint menu drives it: free for all has no objective text, so nothing
// is drawn until an objective (the sudden death) is shown; the band then lies under the text as
// long as there is one. An objective cleared (the next match's start, a flag come home) only
// empties the text, as the game never takes the banner back: the band goes with the text, and a
// new objective brings both back.
TEST_F(MatchHudMovieTest, TheObjectiveBandShowsUnderAnObjectiveTextOnly)
{
    MenuHUD* hints = RegisterHudMenu<MenuHUD>(*Menus, "HUD");
    ASSERT_NE(hints, nullptr);
    MenuBase::SavedTextBuffer saved;
    hints->InitDynamicText(saved, true);
    reel::character* band = find("HUD.mc_objective.band");
    ASSERT_NE(band, nullptr);
    frames(3);
    EXPECT_FALSE(band->get_visible()) << "before any objective";

    const char* suddenDeath = "SUDDEN DEATH";
    const std::string flag = "Rex has the flag";
    const struct
    {
        const char* step;
        const char* text;
        bool bandAfterOneFrame, bandLater;
    } steps[] = {
        {"the sudden death", suddenDeath, true, true},
        // Hud::SetObjectiveText("") stops the hint only; the objective clip stays where it is.
        {"the next match's empty text", "", false, false},
        {"a flag taken", flag.c_str(), true, true},
        {"the flag home", "", false, false},
    };
    for (const auto& step : steps)
    {
        hints->SetObjectiveText(nullptr, step.text);
        if (*step.text)
            hints->StartObjective();
        else
            hints->StopObjective();
        frames(1);
        EXPECT_EQ(band->get_visible(), step.bandAfterOneFrame) << step.step;
        frames(20);
        EXPECT_EQ(band->get_visible(), step.bandLater) << step.step;
    }
}

} // namespace

