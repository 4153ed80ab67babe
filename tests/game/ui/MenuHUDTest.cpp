// The HUD movie's hint and objective texts, ammunition notices and achievement pop-ups over a
// small HUD movie: the hint's ten seconds, its wait for the dialogue box and the cut-scene,
// the objective replayed only for a new text, the notices paced and limited to their three
// clips, and the achievements one after the other.

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/GameSettings.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuHUD.h"
#include "game/world/Gameplay.h"
#include "src/libs/reel/src/character.h"
#include "tests/game/ui/MenuMovieFixture.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using tarn::test::SwfMovie;

// "HUD" holds the hint (with "text_hint"), the objective, "text_objective", the checkpoint
// notice and the team marker; "DIALOG" is a plain clip; "AMMO" holds three notices, each with
// an icon clip "mc_ammo" (a frame per ammunition label) holding "text_ammo";
// "ACHIEVEMENTS" has "show" and "hide" and holds "text_achievments".
SwfMovie hudMovie()
{
    SwfMovie movie;
    tarn::test::defineTextField(movie, 1, "");
    tarn::test::defineSegmentsClip(movie, 2, {{"idle", 1}, {"Show", 3}, {"Hide", 3}}, {{1, "text_hint"}});
    tarn::test::defineSegmentsClip(movie, 3, {{"idle", 1}, {"Show", 3}});
    tarn::test::defineSegmentsClip(movie, 4, {{"idle", 1}, {"Show", 3}});
    tarn::test::defineFramesClip(movie, 5, 4, {});
    tarn::test::defineSegmentsClip(movie, 6, {{"idle", 1}, {"Show", 2}}, {{5, "team"}});
    tarn::test::defineLabelledClip(
        movie, 7,
        {{2, "mc_hint"}, {3, "mc_objective"}, {1, "text_objective"}, {4, "mc_checkpointSaved"}, {6, "showTeam"}}, {});
    tarn::test::defineLabelledClip(movie, 8, {}, {});
    tarn::test::defineFramesClip(movie, 9, 8, {"none", "frag", "flash", "ammo", "pistol", "rocket", "shell", "bullet"},
                                 {{1, "text_ammo"}});
    tarn::test::defineSegmentsClip(movie, 10, {{"idle", 1}, {"show", 4}}, {{9, "mc_ammo"}});
    tarn::test::defineLabelledClip(movie, 11, {{10, "ammo1"}, {10, "ammo2"}, {10, "ammo3"}}, {});
    tarn::test::defineSegmentsClip(movie, 12, {{"idle", 1}, {"show", 2}, {"hide", 2}}, {{1, "text_achievments"}});
    tarn::test::placeNamed(movie, 7, 1, "HUD");
    tarn::test::placeNamed(movie, 8, 2, "DIALOG");
    tarn::test::placeNamed(movie, 11, 3, "AMMO");
    tarn::test::placeNamed(movie, 12, 4, "ACHIEVEMENTS");
    movie.showFrame();
    return movie;
}

// Finds the movie's registered menus by name, as the menu manager does.
class HudMenusManager : public tarn::test::RecordingMenuManager
{
public:
    using RecordingMenuManager::RecordingMenuManager;
    MenuBase* GetMenuByName(const char* name) override
    {
        return Menus ? dynamic_cast<MenuBase*>(Menus->GetState(name)) : nullptr;
    }
};

// Strings: table 0 the mission texts, table 1 the achievements.
int text(int index) { return index; }
int achievement(int index) { return (1 << 16) | index; }
const std::string k_longFull(40, 'F');

class MenuHUDTest : public tarn::test::MenuStatesTest
{
protected:
    void SetUp() override
    {
        MenuStatesTest::SetUp();
        Manager.reset(new HudMenusManager(Menus.get()));
        loadStrings({{"hud",
                      {{"H0", "Take the bridge|quietly"},
                       {"O0", "Reach the bridge"},
                       {"O1", "Reach the bridge"},
                       {"F", "Full"},
                       {"FL", k_longFull},
                       {"FU", std::string(15, 'x') + "\xC3\xA9\xC3\xA9"}}},
                     {"ach", {{"A0", "First blood"}, {"A1", "Sharpshooter"}, {"A2", "Survivor"}}}});
        setConstants(text(3));
        Gameplay::s_instance = &Play;
        ASSERT_TRUE(loadMenus(movie()));
        Dialog = &addState<MenuBase>("DIALOG");
    }

    void TearDown() override
    {
        Gameplay::s_instance = nullptr;
        MenuStatesTest::TearDown();
    }

    virtual SwfMovie movie() { return hudMovie(); }

    // Ammunition types 100 to 106; the text of a full refill.
    static void setConstants(int fullText)
    {
        tarn::test::ConstantsWriter constants;
        for (int i = 0; i < 7; ++i)
            constants.set(48, i, 100 + i);
        constants.set(81, 8, fullText);
        loadConstants(constants);
    }

    // One frame of the movie and of the state stack's hiding.
    void advance(int frames = 1)
    {
        for (int f = 0; f < frames; ++f)
            Menus->Update(k_framePeriod, false);
    }
    int frameOf(const char* path)
    {
        reel::character* c = Menus->Find(path);
        return c ? c->get_current_frame() : -1;
    }
    bool playing(const char* path)
    {
        reel::character* c = Menus->Find(path);
        return c && c->get_play_state() == reel::character::PLAY;
    }

    tarn::test::MenuGameplay Play;
    MenuBase* Dialog = nullptr;
};

TEST_F(MenuHUDTest, AHintShowsForTenSecondsAndTheObjectiveOnlyForANewText)
{
    MenuHUD& hud = addState<MenuHUD>();
    MenuBase::SavedTextBuffer buffer;
    hud.InitDynamicText(buffer, false);
    const StringMgr* strings = StringMgr::Get();

    hud.SetObjectiveText(text(0), text(1));
    EXPECT_EQ(textOf("HUD.mc_hint.text_hint"), "Take the bridge\x11quietly");
    EXPECT_EQ(textOf("HUD.text_objective"), "Reach the bridge");
    EXPECT_TRUE(hud.IsHintPending());
    hud.StartObjective();
    EXPECT_TRUE(visible("HUD"));
    EXPECT_EQ(hud.status, MenuFX::STATUS_SHOWN);
    EXPECT_EQ(frameOf("HUD.mc_hint"), 1);
    EXPECT_EQ(frameOf("HUD.mc_objective"), 1);

    hud.Update(9999);
    EXPECT_EQ(hud.status, MenuFX::STATUS_SHOWN);
    hud.Update(1);
    EXPECT_EQ(hud.status, MenuFX::STATUS_HIDING);
    EXPECT_EQ(frameOf("HUD.mc_hint"), 4);
    // A hiding hint is not stopped twice.
    hud.StopObjective();
    EXPECT_EQ(frameOf("HUD.mc_hint"), 4);

    // The same objective string again: not replayed; an equal text of another string is.
    Menus->GotoFrame("HUD.mc_objective", 0, false);
    hud.SetObjectiveText(nullptr, strings->GetString(text(1)));
    EXPECT_FALSE(hud.IsHintPending());
    hud.StartObjective();
    EXPECT_EQ(frameOf("HUD.mc_objective"), 0);
    EXPECT_EQ(hud.status, MenuFX::STATUS_HIDING);
    hud.SetObjectiveText(nullptr, strings->GetString(text(2)));
    hud.StartObjective();
    EXPECT_EQ(frameOf("HUD.mc_objective"), 1);

    // Ids of −1 give no text: the fields keep theirs.
    hud.SetObjectiveText(-1, -1);
    EXPECT_EQ(textOf("HUD.text_objective"), "Reach the bridge");
    // An unregistered menu takes no text.
    hud.SetRegistered(false);
    hud.SetObjectiveText(text(3), text(3));
    EXPECT_EQ(textOf("HUD.text_objective"), "Reach the bridge");
}

TEST_F(MenuHUDTest, AHintWithHintsOffIsWrittenButNotShown)
{
    const std::string before = std::filesystem::current_path();
    std::filesystem::create_directories(Folder / "data");
    ASSERT_EQ(chdir(Folder.path().c_str()), 0);
    GameSettings* settings = GameSettings::GetInstance();
    if (settings->IsHints())
        settings->ToggleHints();
    MenuHUD& hud = addState<MenuHUD>();
    MenuBase::SavedTextBuffer buffer;
    hud.InitDynamicText(buffer, false);
    hud.SetObjectiveText(text(0), -1);
    hud.StartObjective();
    EXPECT_EQ(textOf("HUD.mc_hint.text_hint"), "Take the bridge\x11quietly");
    EXPECT_FALSE(hud.IsHintPending());
    EXPECT_NE(hud.status, MenuFX::STATUS_SHOWN);
    EXPECT_EQ(frameOf("HUD.mc_hint"), 0);
    settings->ToggleHints();
    ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST_F(MenuHUDTest, AHintWaitsForTheDialogueBoxAndTheCutScene)
{
    MenuHUD& hud = addState<MenuHUD>();
    MenuBase::SavedTextBuffer buffer;
    hud.InitDynamicText(buffer, false);

    Dialog->SetVisible(true);
    hud.SetObjectiveText(text(0), text(1));
    EXPECT_TRUE(hud.IsBlocked());
    hud.StartObjective();
    EXPECT_NE(hud.status, MenuFX::STATUS_SHOWN);
    hud.Update(5000);
    EXPECT_TRUE(hud.IsBlocked());

    // The box closes: the hint starts with a fresh ten seconds.
    Dialog->SetVisible(false);
    hud.Update(5000);
    EXPECT_FALSE(hud.IsBlocked());
    EXPECT_EQ(hud.status, MenuFX::STATUS_SHOWN);
    EXPECT_EQ(hud.GetHintElapsed(), 0);
    hud.Update(9999);
    EXPECT_EQ(hud.status, MenuFX::STATUS_SHOWN);
    hud.Update(1);
    EXPECT_EQ(hud.status, MenuFX::STATUS_HIDING);

    // A cut-scene holds it too, and hides the menu; its end releases the hint.
    Play.Controller.InCutScene = true;
    hud.SetObjectiveText(text(0), text(2));
    EXPECT_TRUE(hud.IsBlocked());
    hud.StartObjective();
    EXPECT_FALSE(visible("HUD"));
    hud.Update(100);
    EXPECT_TRUE(hud.IsBlocked());
    Play.Controller.InCutScene = false;
    hud.Update(100);
    EXPECT_FALSE(hud.IsBlocked());
    EXPECT_TRUE(visible("HUD"));
    EXPECT_EQ(hud.status, MenuFX::STATUS_SHOWN);

    // Paused: hidden and not timed.
    hud.Pause();
    EXPECT_FALSE(visible("HUD"));
    hud.Update(20000);
    EXPECT_EQ(hud.status, MenuFX::STATUS_SHOWN);
    hud.Unpause();
    EXPECT_TRUE(visible("HUD"));
}

TEST_F(MenuHUDTest, TheTeamMarkerAndTheCheckpointNotice)
{
    MenuHUD& hud = addState<MenuHUD>();
    // Before the clips are found, the checkpoint notice does nothing.
    hud.ShowCheckPtHint();
    EXPECT_EQ(frameOf("HUD.mc_checkpointSaved"), 0);
    MenuBase::SavedTextBuffer buffer;
    hud.InitDynamicText(buffer, false);

    hud.SetObjectiveTeam(2);
    EXPECT_TRUE(visible("HUD"));
    EXPECT_TRUE(visible("HUD.showTeam"));
    EXPECT_EQ(frameOf("HUD.showTeam.team"), 2);
    EXPECT_TRUE(playing("HUD.showTeam"));
    // A team past the marker's frames leaves it where it was.
    hud.SetObjectiveTeam(40);
    EXPECT_EQ(frameOf("HUD.showTeam.team"), 2);
    hud.SetObjectiveTeam(-1);
    EXPECT_FALSE(visible("HUD.showTeam"));

    hud.ShowCheckPtHint();
    EXPECT_EQ(frameOf("HUD.mc_checkpointSaved"), 1);
    EXPECT_TRUE(playing("HUD.mc_checkpointSaved"));
    hud.HideCheckPtHint();
    EXPECT_EQ(frameOf("HUD.mc_checkpointSaved"), 0);
    EXPECT_FALSE(playing("HUD.mc_checkpointSaved"));
}

TEST_F(MenuHUDTest, TheTextsComeBackAfterTheGlyphPass)
{
    MenuHUD& hud = addState<MenuHUD>();
    Menus->SetText("HUD.mc_hint.text_hint", "hint before", false);
    Menus->SetText("HUD.text_objective", "objective before", false);
    MenuBase::SavedTextBuffer buffer;
    hud.InitDynamicText(buffer, true);
    Menus->SetText("HUD.mc_hint.text_hint", "glyphs", false);
    Menus->SetText("HUD.text_objective", "glyphs", false);
    buffer.cursor = buffer.area;
    hud.InitDynamicText(buffer, false);
    EXPECT_EQ(textOf("HUD.mc_hint.text_hint"), "hint before");
    EXPECT_EQ(textOf("HUD.text_objective"), "objective before");

    // A buffer with no room left keeps nothing: the fields keep their texts.
    MenuBase::SavedTextBuffer full;
    full.cursor = full.area + MenuBase::SavedTextBuffer::k_size - 4;
    full.end = full.cursor;
    hud.InitDynamicText(full, true);
    EXPECT_EQ(full.end, full.area + MenuBase::SavedTextBuffer::k_size - 4);
    full.cursor = full.end;
    Menus->SetText("HUD.text_objective", "kept", false);
    hud.InitDynamicText(full, false);
    EXPECT_EQ(textOf("HUD.text_objective"), "kept");
}

TEST_F(MenuHUDTest, AmmunitionNoticesArePacedAndLimitedToThreeClips)
{
    MenuAmmos& ammos = addState<MenuAmmos>();
    ammos.Init();
    EXPECT_TRUE(visible("AMMO"));

    // Four pick-ups in the same frame: the first at once, one more every 500 ms while a
    // clip is free, the fourth once a notice has ended.
    ammos.StartAmmoDisplay(102, 30);
    ammos.StartAmmoDisplay(105, 5);
    ammos.StartAmmoDisplay(100, 2);
    ammos.StartAmmoDisplay(999, -1);
    EXPECT_EQ(ammos.GetQueueSize(), 3);
    EXPECT_TRUE(playing("AMMO.ammo1"));
    EXPECT_FALSE(playing("AMMO.ammo2"));
    EXPECT_EQ(textOf("AMMO.ammo1.mc_ammo.text_ammo"), "+30");
    EXPECT_EQ(frameOf("AMMO.ammo1.mc_ammo"), 3);

    int served = 0;
    for (int t = 100; t <= 3000; t += 100)
    {
        ammos.Update(100);
        if (ammos.GetQueueSize() == 2 && served == 0)
            served = t;
    }
    EXPECT_EQ(served, 600);
    EXPECT_TRUE(playing("AMMO.ammo2"));
    EXPECT_TRUE(playing("AMMO.ammo3"));
    EXPECT_EQ(textOf("AMMO.ammo2.mc_ammo.text_ammo"), "+5");
    EXPECT_EQ(frameOf("AMMO.ammo2.mc_ammo"), 6);
    EXPECT_EQ(textOf("AMMO.ammo3.mc_ammo.text_ammo"), "+2");
    EXPECT_EQ(frameOf("AMMO.ammo3.mc_ammo"), 1);
    EXPECT_EQ(ammos.GetQueueSize(), 1);
    EXPECT_EQ(ammos.GetAvailableLabel(), nullptr);

    // The notices end; the fourth takes the first free clip. Its type has no icon: the icon
    // keeps its frame.
    advance(6);
    EXPECT_FALSE(playing("AMMO.ammo1"));
    ammos.Update(100);
    EXPECT_EQ(ammos.GetQueueSize(), 0);
    EXPECT_TRUE(playing("AMMO.ammo1"));
    EXPECT_EQ(textOf("AMMO.ammo1.mc_ammo.text_ammo"), "Full");
    EXPECT_EQ(frameOf("AMMO.ammo1.mc_ammo"), 3);
    // A pick-up right after waits for the interval.
    ammos.StartAmmoDisplay(101, 1);
    EXPECT_EQ(ammos.GetQueueSize(), 1);
}

TEST_F(MenuHUDTest, APickUpFindingTheIntervalPassedAndAClipFreeShowsAheadOfTheWaitingOnes)
{
    MenuAmmos& ammos = addState<MenuAmmos>();
    ammos.Init();
    // Three notices take the clips and a fourth waits; the interval runs out while it waits.
    ammos.StartAmmoDisplay(102, 30);
    ammos.StartAmmoDisplay(105, 5);
    ammos.StartAmmoDisplay(100, 2);
    ammos.StartAmmoDisplay(999, -1);
    for (int t = 0; t < 20; ++t)
        ammos.Update(100);
    ASSERT_EQ(ammos.GetQueueSize(), 1);
    ASSERT_GE(ammos.GetSinceLast(), 500);
    // The clips end before the queue is served again.
    advance(6);
    ASSERT_NE(ammos.GetAvailableLabel(), nullptr);

    ammos.StartAmmoDisplay(101, 1);
    EXPECT_EQ(ammos.GetQueueSize(), 1) << "shown at once, not queued behind the waiting notice";
    EXPECT_TRUE(playing("AMMO.ammo1"));
    EXPECT_EQ(textOf("AMMO.ammo1.mc_ammo.text_ammo"), "+1");
    EXPECT_EQ(frameOf("AMMO.ammo1.mc_ammo"), 2);
    EXPECT_EQ(ammos.GetSinceLast(), 0);

    // The waiting notice comes next, paced from the one that went ahead of it.
    ammos.Update(400);
    ammos.Update(100);
    EXPECT_EQ(ammos.GetQueueSize(), 1);
    ammos.Update(100);
    EXPECT_EQ(ammos.GetQueueSize(), 0);
    EXPECT_TRUE(playing("AMMO.ammo2"));
    EXPECT_EQ(textOf("AMMO.ammo2.mc_ammo.text_ammo"), "Full");
}

TEST_F(MenuHUDTest, TheFullTextIsCutToItsBuffer)
{
    struct Case
    {
        int stringIndex;
        std::string shown;
    };
    // 31 bytes fit; a two-byte character across the end is left out whole.
    const Case cases[] = {
        {4, std::string(31, 'F')},
        {5, std::string(15, 'x') + "\xC3\xA9\xC3\xA9"},
    };
    MenuAmmos& ammos = addState<MenuAmmos>();
    ammos.Init();
    for (const Case& c : cases)
    {
        setConstants(text(c.stringIndex));
        reel::character* label = Menus->Find("AMMO.ammo2");
        ammos.SetAmmoDisplay(label, {0, -1});
        EXPECT_EQ(textOf("AMMO.ammo2.mc_ammo.text_ammo"), c.shown);
    }
    std::vector<std::string> log = Manager->Take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "SetText text_ammo = " + std::string(15, 'x') + "\xC3\xA9\xC3\xA9");
}

TEST_F(MenuHUDTest, AchievementsShowOneAfterTheOther)
{
    MenuTrophy& trophy = addState<MenuTrophy>();
    EXPECT_FALSE(visible("ACHIEVEMENTS"));
    trophy.StartTrophyDisplay(achievement(0));
    trophy.StartTrophyDisplay(achievement(1));
    trophy.StartTrophyDisplay(achievement(2));
    EXPECT_TRUE(visible("ACHIEVEMENTS"));
    EXPECT_EQ(textOf("ACHIEVEMENTS.text_achievments"), "First blood");
    EXPECT_EQ(trophy.GetQueueSize(), 2);

    std::vector<std::string> shown = {textOf("ACHIEVEMENTS.text_achievments")};
    int hides = 0;
    for (int frame = 0; frame < 400 && trophy.GetQueueSize() + (visible("ACHIEVEMENTS") ? 1 : 0) > 0; ++frame)
    {
        const int before = trophy.status;
        trophy.Update(50);
        if (before == MenuFX::STATUS_SHOWN && trophy.status == MenuFX::STATUS_HIDING)
        {
            ++hides;
            // Shown for two seconds, and still on the screen while it hides.
            EXPECT_GE(trophy.GetElapsed(), 2000);
            EXPECT_TRUE(visible("ACHIEVEMENTS"));
        }
        if (trophy.status == MenuFX::STATUS_SHOWN && trophy.GetElapsed() == 0 &&
            textOf("ACHIEVEMENTS.text_achievments") != shown.back())
            shown.push_back(textOf("ACHIEVEMENTS.text_achievments"));
        advance();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"First blood", "Sharpshooter", "Survivor"}));
    EXPECT_EQ(hides, 3);
    EXPECT_FALSE(visible("ACHIEVEMENTS"));
    EXPECT_EQ(trophy.GetCurrent(), achievement(2));

    // A paused menu keeps what arrives until it can show it.
    trophy.Pause();
    trophy.StartTrophyDisplay(achievement(0));
    trophy.Update(50);
    EXPECT_EQ(trophy.GetQueueSize(), 1);
    trophy.Unpause();
    trophy.Update(50);
    EXPECT_EQ(trophy.GetQueueSize(), 0);
    EXPECT_TRUE(visible("ACHIEVEMENTS"));
}

} // namespace

// The sample's own notices: each goes away once its "show" has played, and none lies over a
// control of the sample level's HUD.
class SampleAmmoNoticeTest : public MenuHUDTest
{
protected:
    SwfMovie movie() override { return tarn::test::InGameMenuMovie(1024, 600); }
};

TEST_F(SampleAmmoNoticeTest, ANoticeEndsEmptyAndCoversNoControl)
{
    MenuAmmos& ammos = addState<MenuAmmos>();
    ammos.Init();
    ammos.StartAmmoDisplay(102, 60);
    EXPECT_EQ(textOf("AMMO.ammo1.mc_ammo.text_ammo"), "+60");
    EXPECT_TRUE(playing("AMMO.ammo1"));
    advance(tarn::test::kNoticeFrames + 1);
    EXPECT_FALSE(playing("AMMO.ammo1"));
    EXPECT_EQ(textOf("AMMO.ammo1.mc_ammo.text_ammo"), "");
    EXPECT_NE(ammos.GetAvailableLabel(), nullptr);
    // The next one shows its own count.
    ammos.Update(500);
    ammos.StartAmmoDisplay(106, 1);
    EXPECT_EQ(textOf("AMMO.ammo1.mc_ammo.text_ammo"), "+1");

    namespace sample = tarn::test::sample;
    struct Zone
    {
        const char* name;
        int x, y, side;
    };
    const Zone controls[] = {
        {"stick", sample::MoveStickX, sample::MoveStickY, sample::MoveStickZone},
        {"camera pad", sample::CameraPadX, sample::CameraPadY, sample::CameraPadZone},
        {"fire", sample::FireButtonX, sample::FireButtonY, sample::FireButtonZone},
        {"sights", sample::SightsButtonX, sample::SightsButtonY, sample::WeaponButtonZone},
        {"crouch", sample::CrouchButtonX, sample::CrouchButtonY, sample::CrouchButtonZone},
        {"pause", sample::PauseButtonX, sample::PauseButtonY, sample::PauseButtonZone},
        {"reload", sample::ReloadButtonX, sample::ReloadButtonY, sample::WeaponButtonZone},
        {"switch", sample::SwitchButtonX, sample::SwitchButtonY, sample::WeaponButtonZone},
        {"grenade", sample::GrenadeButtonX, sample::GrenadeButtonY, sample::WeaponButtonZone},
        {"grenade switch", sample::GrenadeSwitchButtonX, sample::GrenadeSwitchButtonY, sample::WeaponButtonZone},
        {"throw back", sample::ThrowbackButtonX, sample::ThrowbackButtonY, sample::WeaponButtonZone},
        {"throw area", sample::GrenadeAreaX, sample::GrenadeAreaY, sample::GrenadeAreaZone},
    };
    for (const char* notice : {"AMMO.ammo1", "AMMO.ammo2", "AMMO.ammo3"})
    {
        reel::character* c = Menus->Find(notice);
        ASSERT_NE(c, nullptr) << notice;
        const reel::matrix& m = c->get_world_matrix();
        const float left = m.m_[0][2] / 20.0f, top = m.m_[1][2] / 20.0f;
        const float right = left + tarn::test::kNoticeWidth, bottom = top + tarn::test::kNoticeHeight;
        EXPECT_GE(left, 0.0f) << notice;
        EXPECT_LE(bottom, 600.0f) << notice;
        for (const Zone& z : controls)
        {
            const bool apart = right <= z.x - z.side / 2 || left >= z.x + z.side / 2 || bottom <= z.y - z.side / 2 ||
                               top >= z.y + z.side / 2;
            EXPECT_TRUE(apart) << notice << " over the " << z.name << " at " << left << "," << top;
        }
    }
}
