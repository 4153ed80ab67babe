// The sample match's HUD movie: its bars clip holds what the HUD drives in a match (the two
// score bars with their texts, the experience bar and the rank pop-up), and a bar's fill follows
// the value the game gives it; the objective's banner shows only once an objective is shown.

#include "game/ui/MenuManager.h"
#include "game/ui/ProgressBar.h"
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

// Free for all has no objective text: the banner's band is not drawn until the HUD plays its
// "Show" (a team's objective, or the sudden death).
TEST_F(MatchHudMovieTest, TheObjectiveBandShowsOnlyFromShow)
{
    frames(3);
    reel::character* band = find("HUD.mc_objective.band");
    ASSERT_NE(band, nullptr);
    EXPECT_FALSE(band->get_visible());
    Menus->PlayAnim("HUD.mc_objective", "Show");
    frames(4);
    EXPECT_TRUE(band->get_visible());
}

} // namespace
