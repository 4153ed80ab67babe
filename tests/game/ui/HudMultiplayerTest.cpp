// The multiplayer HUD over a small multiplayer HUD movie (resource 5143) loaded by the HUD
// itself: the three bars and the message menu it makes, the bars' texts and clock by match
// type, the team logo, kill signatures (indices outside the table refused), the rank pop-up,
// kill and unlock messages, the statistics screen, glyph preloading saving and restoring the
// texts, and the music player's panel sliding open and closed with its playlist label.

#include <cstring>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/KillSignaturesMP.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuDisplayName.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuHUD.h"
#include "game/ui/MenuInGameMessage.h"
#include "game/ui/MenuSounds.h"
#include "game/ui/ProgressBar.h"
#include "game/world/World.h"
#include "src/libs/reel/src/character.h"
#include "tests/game/ui/MenuManagerFixture.h"
#include "tools/writers/LanguageWriter.h"

namespace
{

using namespace tarn::test;

// String ids of the test's language table.
enum Text
{
    // The values count up from 0 in the same order as the strings in SetUp's language file, so a
    // new text has to be added at the same place in both. MISSING lies beyond the last string and
    // stands for an id without text.
    BOMB_TOP,
    BOMB_BOTTOM,
    TEAM_TOP,
    TEAM_BOTTOM,
    SIGNATURE,
    SIGN_NAME,
    AMMO,
    HOST_CHANGED,
    OBJ_FFA,
    OBJ_TEAM,
    OBJ_CTF,
    OBJ_ATTACK,
    OBJ_DEFEND,
    OBJ_ALONE,
    NO_CARRIER,
    NOT_A_PLAYER,
    YOU_HOST,
    SUDDEN_DEATH,
    MISSING = 999
};

// The HUD asks for its movie by this number, so the resource index has to give the test's movie
// exactly this id; SetUp fills the entries before it.
constexpr int k_hudMovie = 5143;

// Draws nothing but can claim to be an OpenGL ES 2 driver, which lets the glyph test pass the
// driver check without a graphics context.
class MpDriver : public ViewportDriver
{
public:
    korin::video::E_DRIVER_TYPE getDriverType() const override
    {
        return ClaimGL ? korin::video::EDT_OPENGL_ES2 : ViewportDriver::getDriverType();
    }
    bool ClaimGL = false;
};

// Answers the HUD's questions about the match from plain fields that a test sets, with no network
// or real score rules behind them. The default of -1 for the time remaining stands for a match
// without a time limit.
class MpSynchronizer : public WorldSynchronizer
{
public:
    bool IsHostAlone() const override { return Alone; }
    bool IsMatchFinished() override { return Finished; }
    bool Alone = false;
    int GetTimeRemaining() const override { return Remaining; }
    int GetPlayerTotalXP(const Character*) const override { return TotalXP; }
    bool IsMatchHost() const override { return Host; }
    const char* GetPlayerNameByNumber(int number) const override { return number == 0 ? "Rex" : nullptr; }
    // The match name of the one named character.
    const char* GetPlayerName(const GameObject* object) const override
    {
        // The null check comes first because Named is null by default; without it a null object
        // would match and be given a name.
        return object && object == Named ? "Rex" : nullptr;
    }
    bool Finished = false;
    int Remaining = -1;
    int TotalXP = -1;
    bool Host = false;
    const GameObject* Named = nullptr;
};

// A synchroniser of the real score rules whose own player (slot 0) and score records the test
// sets.
class SeatedSynchronizer : public WorldSynchronizer
{
public:
    SeatedSynchronizer() { m_ownSlot = 0; }
    // Seating a slot again starts its score from zero. The player count only grows: slot 1 makes
    // it 2, and seating slot 0 again leaves it at 2. The character is borrowed and must outlive
    // its use here, while the name is copied and cut to the size of its field.
    void seat(int slot, Character* character, const char* name)
    {
        m_slots[slot].character = character;
        std::snprintf(m_slots[slot].info.name, sizeof m_slots[slot].info.name, "%s", name);
        m_match.scores[slot].Reset();
        m_match.scores[slot].SetTakingPart(true);
        m_playerCount = std::max(m_playerCount, slot + 1);
        m_scoresChanged = true;
    }
    // Marks the scores as changed on every access, because a write through the returned reference
    // can't be seen. Call it again for each change; a reference kept across UpdateScore would
    // alter the score without raising the mark.
    ScoreRecord& score(int slot)
    {
        m_scoresChanged = true;
        return m_match.scores[slot];
    }
};

// The two teams' flags of a capture-the-flag world.
class FlagWorld : public World
{
public:
    // Teams are numbered from 1 here, while the array starts at 0. Any other team has no flag.
    GameObject* MP_GetFlag(int team) const override { return team == 1 ? Flags[0] : team == 2 ? Flags[1] : nullptr; }
    GameObject* Flags[2] = {};
};

// Hands out the HUD and synchroniser that the test chooses, and counts the calls that would open
// the loadout or play the start sound, so a test can compare the count before and after a step.
class MpGameplay : public HudGameplay
{
public:
    Hud* GetHud() const override { return Mp; }
    WorldSynchronizer* GetWorldSynchronizer() const override { return Sync; }
    void CustomizeWeaponMP() override { ++Customized; }
    void PlayMultiplayerStartGameSound() override { ++StartSounds; }
    int Customized = 0;
    int StartSounds = 0;
    Hud* Mp = nullptr;
    WorldSynchronizer* Sync = nullptr;
};

class MpWeapon : public Weapon
{
public:
    explicit MpWeapon(int type) { m_type = type; }
};

class DeadArms : public FPArms
{
public:
    bool IsInDeadState() const override { return true; }
};

// A character reduced to the answers the HUD reads. The weapon and arms are borrowed and may be
// null, and a slot of -1 makes it somebody who isn't playing in the match.
class MpCharacter : public Character
{
public:
    explicit MpCharacter(const char* name, int slot = 0) : Name(name) { m_mpPlayerSlot = slot; }
    const char* GetCharacterName() const override { return Name; }
    Weapon* GetCurrentWeapon() const override { return Held; }
    FPArms* GetFPArms() const override { return Arms; }
    int GetTeam() const override { return Team; }
    const char* Name;
    Weapon* Held = nullptr;
    FPArms* Arms = nullptr;
    int Team = 0;
};

// The message menu that records, while the glyphs preload, the texts the fields hold then.
class RecordingMessages : public MenuInGameMessage
{
public:
    // Runs in the middle of the HUD's preloading, the only moment when the fields hold the glyph
    // texts; before and after it they hold their normal ones. A field that isn't found is recorded
    // as empty.
    void PreloadGlyphs() override
    {
        RenderFX* fx = MenuManager::s_instance->GetRenderFX();
        const char* ammo = fx->GetText("text_ammo");
        const char* sign = fx->GetText("signName");
        Seen.push_back(std::string(ammo ? ammo : "") + "|" + (sign ? sign : ""));
    }
    std::vector<std::string> Seen;
};

// "menu_ProgressBar" holds "topProgressBar" (the two bars, their "lbl" texts and the
// four-frame "teamlogo"; labels "idle", "switch"), "xpBar" and "RankPop" ("rankTitle"."lbl",
// the four-frame "XPIcon" with "lvl"). "menu_deathInterface"."killSign"."anim" holds the text
// "signName" and the four-frame "xp"; "menu_stats" holds "noUploadtxt"; "IGMMessages" is the
// message menu's clip; "ALLIESNAME"."PlaylistName"."lbl" the playlist label; "SOUNDS" the
// playlist menu; "text_ammo" the ammunition read-out.
SwfMovie hudMovie()
{
    // Each clip is defined before the clip that places it, so the order of these lines follows the
    // nesting from the inside out, not the ids: clip 20 comes before 17, which uses it twice. One
    // text field, id 1, serves for nearly all the labels.
    SwfMovie movie;
    defineField(movie, 1);
    // Four frames let a test read a number back from the picture: team 1 stops at frame 1 and the
    // third rank at frame 2.
    defineLabelledClip(movie, 2, {}, {"f0", "f1", "f2", "f3"});
    defineLabelledClip(movie, 3, {{1, "lvl"}}, {"f0", "f1", "f2", "f3"});
    defineLabelledClip(movie, 4, {{1, "lbl"}}, {"idle", "show", "hide"});
    defineLabelledClip(movie, 5, {}, {"idle", "Show", "Hide"});
    defineLabelledClip(movie, 6, {{5, "topBar"}, {4, "topText"}, {5, "bottomBar"}, {4, "bottomText"}, {2, "teamlogo"}},
                       {"idle", "switch"});
    defineLabelledClip(movie, 7, {{4, "rankTitle"}, {3, "XPIcon"}}, {"idle", "Show"});
    defineMenuClip(movie, 8, {{6, "topProgressBar"}, {5, "xpBar"}, {7, "RankPop"}});
    defineLabelledClip(movie, 10, {{4, "mc_mode"}}, {"idle", "show", "newHost"});
    defineMenuClip(movie, 11, {{10, "ShowGameMode"}});
    defineLabelledClip(movie, 12, {{1, "signName"}, {2, "xp"}}, {"idle"});
    defineLabelledClip(movie, 13, {{12, "anim"}}, {"idle", "Show"});
    defineMenuClip(movie, 14, {{13, "killSign"}});
    defineLabelledClip(movie, 15, {{1, "noUploadtxt"}}, {"idle", "show", "hide", "Display"});
    defineLabelledClip(movie, 16, {{1, "lbl"}}, {"idle"});
    defineLabelledClip(movie, 20, {{1, "lbl"}, {1, "lblOverlay"}, {2, "target"}}, {"idle"});
    defineLabelledClip(movie, 17, {{16, "PlaylistName"}, {20, "displayTarget0"}, {20, "displayTarget1"}}, {"idle"});
    defineLabelledClip(movie, 21, {{2, "team"}}, {"idle", "Show"});
    defineLabelledClip(movie, 22, {{21, "showTeam"}, {1, "text_objective"}, {5, "mc_objective"}},
                       {"idle", "show", "hide"});
    defineMenuClip(movie, 18, {{1, "playListName"}});
    // This field starts with a text of its own, which the glyph test expects to find again after
    // the preloading has written over it.
    defineField(movie, 19, "12");
    placeNamed(movie, 8, 1, "menu_ProgressBar");
    placeNamed(movie, 11, 2, "IGMMessages");
    placeNamed(movie, 14, 3, "menu_deathInterface");
    placeNamed(movie, 15, 4, "menu_stats");
    placeNamed(movie, 17, 5, "ALLIESNAME");
    placeNamed(movie, 18, 6, "SOUNDS");
    placeNamed(movie, 19, 7, "text_ammo");
    placeNamed(movie, 22, 8, "HUD");
    defineMenuClip(movie, 23, {{1, "playerlbl"}, {1, "player2lbl"}});
    placeNamed(movie, 23, 9, "menu_flagIndicator");
    // Closes the movie's single frame; the clips placed above become part of it.
    movie.showFrame();
    return movie;
}

class HudMultiplayerTest : public MenuManagerFixture
{
protected:
    // The order counts: constants first, then the driver and menu manager, then the files and
    // their index, then the language read through that index, and the HUD last, since loading it
    // uses all of these.
    void SetUp() override
    {
        setUp(
            [](ConstantsWriter& c)
            {
                // Every id in the group first points at a string that doesn't exist, then the ones
                // under test are replaced. A HUD text the tests don't know about therefore comes
                // out blank instead of borrowing string 0.
                for (int k = 0; k <= 201; ++k)
                    c.set(81, k, MISSING);
                c.set(81, 10, BOMB_TOP);
                c.set(81, 12, BOMB_BOTTOM);
                c.set(81, 117, TEAM_TOP);
                c.set(81, 118, TEAM_BOTTOM);
                c.set(81, 16, SIGNATURE);
                c.set(81, 8, AMMO);
                c.set(81, 15, HOST_CHANGED);
                c.set(81, 20, OBJ_FFA);
                c.set(81, 21, OBJ_TEAM);
                c.set(81, 17, OBJ_CTF);
                c.set(81, 18, OBJ_ATTACK);
                c.set(81, 19, OBJ_DEFEND);
                c.set(81, 22, OBJ_ALONE);
                c.set(81, 13, NO_CARRIER);
                c.set(81, 14, NOT_A_PLAYER);
                c.set(81, 201, YOU_HOST);
                c.set(81, 111, SUDDEN_DEATH);
                // The name tags' tuning.
                for (int k : {35, 36, 37})
                    c.set(27, k, 1000);
                c.set(19, 18, 0);
                for (int k : {11, 12, 13})
                    c.set(44, k, 100);
                for (int t = 0; t <= 25; ++t)
                    c.set(71, t, t);
                // These ids, 1537 and up, lie far past the end of the test's strings, so the names
                // read through them are empty.
                for (int k = 537; k <= 590; ++k)
                    c.set(83, k, 1000 + k);
                // The teams' names, read through their string ids.
                for (int k : {642, 643})
                    c.set(83, k, 1000 + k);
                c.set(66, 1, 1);
                c.set(66, 2, 2);
                // Entries 0 to 43 stand for themselves. Entry 44 is the number of events, 64,
                // which leaves room for the events 13 to 23 that the music player test raises.
                for (int n = 0; n < 44; ++n)
                    c.set(57, n, n);
                c.set(57, 44, 64);
            });
        // The test holds the driver's first reference; the application only borrows the pointer
        // and TearDown drops it.
        Driver = new MpDriver();
        App->setDriver(Driver);
        Menus = std::make_unique<MenuManager>();
        // The state is made current only after setUp, and is the one declared in this class, so
        // that the HUD reaches this test's HUD pointer and synchroniser.
        Play.Sync = &Sync;
        Gameplay::s_instance = &Play;

        std::string strings = buildLanguageFile({{"mp",
                                                  {{"BOMB_TOP", "Plant"},
                                                   {"BOMB_BOTTOM", "Defuse"},
                                                   {"TEAM_TOP", "Allies"},
                                                   {"TEAM_BOTTOM", "Axis"},
                                                   {"SIGNATURE", "%s: %s %n"},
                                                   {"SIGN_NAME", "Reaper"},
                                                   {"AMMO", "Ammo "},
                                                   {"HOST_CHANGED", "New host %s"},
                                                   {"OBJ_FFA", "Free for all"},
                                                   {"OBJ_TEAM", "Team"},
                                                   {"OBJ_CTF", "Flags"},
                                                   {"OBJ_ATTACK", "Plant the bomb"},
                                                   {"OBJ_DEFEND", "Defend"},
                                                   {"OBJ_ALONE", "Alone"},
                                                   {"NO_CARRIER", "Nobody"},
                                                   {"NOT_A_PLAYER", "At base"},
                                                   {"YOU_HOST", "You host"},
                                                   {"SUDDEN_DEATH", "Sudden death"}}}});

        // The movie is resource 5143: the entries before it are files the HUD never opens.
        for (int i = 0; i < k_hudMovie; ++i)
            Index.add("data/none/f" + std::to_string(i));
        // The loop above takes ids 0 to 5142 with names alone and writes no files for them, which
        // leaves 5143 for the movie. Adding a file before this line would shift the id, and the
        // check would stop the test here.
        ASSERT_EQ(movie("data/menus/hud_mp.swf", hudMovie()), k_hudMovie);
        file("data/texts/text_en_lang", strings);
        // The glyphs of the fields whose "glyph" member is "sign".
        file("data/glyphs/sign_en_glyph", "ABCxyz");
        // The index is written from the files added so far, so it must follow the last of them and
        // come before the language is set.
        index();
        App->GetStringMgr()->SetLanguage(LANGUAGE_EN);

        Mp = new Hud();
        // The gameplay state must know the HUD before the movie loads, since code run during the
        // load may ask the state for it.
        Play.Mp = Mp;
        Mp->LoadBeforeWorld(true);
        ASSERT_NE(Menus->GetRenderFX(), nullptr);
    }

    void TearDown() override
    {
        // The HUD unloads its movie, its bars first.
        delete Mp;
        // The pointer is cleared right after the HUD is deleted, so the state can't hand out a HUD
        // that no longer exists while the menus are taken down.
        Play.Mp = nullptr;
        Gameplay::s_instance = nullptr;
        Menus.reset();
        reel::register_log_callback(reel::standard_logger);
        // The driver is taken away from the application before tearDown deletes it, and the
        // reference is dropped last, when neither the menus nor the application can use it.
        App->setDriver(nullptr);
        tearDown();
        Driver->drop();
    }

    // A field that can't be found reads as "(none)", so a wrong path isn't mistaken for an empty
    // text. Likewise, frame() gives -1 for a clip that isn't there.
    std::string text(const char* path)
    {
        const char* t = Menus->GetRenderFX()->GetText(path);
        return t ? t : "(none)";
    }
    int frame(const char* path) { return find(path) ? find(path)->get_current_frame() : -1; }
    bool visible(const char* path) { return find(path) && find(path)->get_visible(); }
    ProgressBar& bar(int which) { return *Mp->m_progressBars[which]; }

    MpDriver* Driver = nullptr;
    MpSynchronizer Sync;
    MpGameplay Play;
    Hud* Mp = nullptr;
};

TEST_F(HudMultiplayerTest, LoadingMakesTheBarsAndTheMessageMenu)
{
    for (ProgressBar* bar : Mp->m_progressBars)
        ASSERT_NE(bar, nullptr);
    EXPECT_NE(Mp->m_messageMenu, nullptr);
    EXPECT_NE(Mp->m_playlistMenu, nullptr);
    EXPECT_EQ(bar(Hud::k_topBar).bar.get_ptr(), find("topProgressBar.topBar"));
    // The text of a bar is the field inside its text clip, not the clip itself. The experience bar
    // has no text clip of its own and takes the rank title's field.
    EXPECT_EQ(bar(Hud::k_bottomBar).text.get_ptr(), find("bottomText.lbl"));
    EXPECT_EQ(bar(Hud::k_experienceBar).bar.get_ptr(), find("xpBar"));
    EXPECT_EQ(bar(Hud::k_experienceBar).text.get_ptr(), find("rankTitle.lbl"));

    // Loading again over the same movie keeps its menus, one of each.
    MenuInGameMessage* messages = Mp->m_messageMenu;
    // Comparing the number of menus catches a second registration that comparing the message
    // menu's pointer alone would miss.
    const int menus = Menus->GetNumMenus();
    Mp->LoadBeforeWorld(true);
    EXPECT_EQ(Mp->m_messageMenu, messages);
    EXPECT_EQ(Menus->GetNumMenus(), menus);
}

TEST_F(HudMultiplayerTest, BarTextsAndClockFollowTheMatchType)
{
    MultiplayerMatchSettings& settings = GameSettings::GetInstance()->Multiplayer();
    settings.SetScoreLimit(30);
    // Ten minutes are 600,000 ms, the top bar's maximum in bomb matches. The clock starts at the
    // time already played: with 150,000 left, 600,000 - 150,000 = 450,000. The other match types
    // fill the bars with scores, up to the limit of 30.
    settings.SetTimeLimit(10);
    // The free-for-all bar holds ten characters, so this name becomes its first seven and three
    // dots: "Maximil...".
    GameSettings::GetInstance()->SetMultiplayerName("Maximilian_the_Great");

    struct Case
    {
        int type;
        int remaining;
        const char* top;
        const char* bottom;
        bool clock;
        unsigned base;
    };
    const Case cases[] = {
        {0, -1, "Maximil...", "", false, 0},
        {1, -1, "Allies", "Axis", false, 0},
        {2, -1, "Allies", "Axis", false, 0},
        {3, 150000, "Plant", "Defuse", true, 450000},
        // No time limit, or more left than the limit: the clock starts at 0 (no wrap).
        {3, -1, "Plant", "Defuse", true, 0},
        {3, 700000, "Plant", "Defuse", true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        settings.SetMatchType(c.type);
        Sync.Remaining = c.remaining;
        Mp->InitProgressBarsText();
        EXPECT_EQ(text("topText.lbl"), c.top);
        EXPECT_EQ(text("bottomText.lbl"), c.bottom);
        EXPECT_EQ(bar(Hud::k_topBar).running, c.clock);
        EXPECT_FALSE(bar(Hud::k_bottomBar).running);
        if (c.clock)
        {
            EXPECT_EQ(bar(Hud::k_topBar).maximum, 600000u);
            EXPECT_EQ(bar(Hud::k_topBar).base, c.base);
            EXPECT_TRUE(bar(Hud::k_topBar).reversed);
        }
        else
            EXPECT_EQ(bar(Hud::k_topBar).maximum, 30u);
    }

    // Stops the clock left running by the last case, together with the other bars.
    Mp->ClearAllMPIngame();
    for (ProgressBar* b : Mp->m_progressBars)
        EXPECT_FALSE(b->running);
}

// The free-for-all bars as the match sets them up and as each score changes them: the player's
// name is cut to 10 characters, "..." included, both times, so that it reads the same.
TEST_F(HudMultiplayerTest, TheFreeForAllNameReadsTheSameAfterTheSetUpAndAfterAScore)
{
    MultiplayerMatchSettings& settings = GameSettings::GetInstance()->Multiplayer();
    settings.SetMatchType(0);
    settings.SetScoreLimit(30);
    GameSettings::GetInstance()->SetMultiplayerName("Commander_Alpha");
    // This synchroniser runs the real score update, so the names and values on the bars come from
    // the match's records and not from fixed answers.
    SeatedSynchronizer seated;
    Play.Sync = &seated;
    MpCharacter me("Commander_Alpha"), other("Rex", 1);
    seated.seat(0, &me, "Commander_Alpha");
    seated.seat(1, &other, "Rex");

    Mp->InitProgressBarsText();
    EXPECT_EQ(text("topText.lbl"), "Command...");
    // With two kills against none the local player leads and has the top bar; the other player has
    // the bottom one.
    seated.score(0).kills = 2;
    seated.UpdateScore();
    EXPECT_EQ(text("topText.lbl"), "Command...") << "the local player leads: still on the top bar";
    EXPECT_EQ(text("bottomText.lbl"), "Rex");
    EXPECT_EQ(bar(Hud::k_topBar).value, 2u);

    // The set-up shows the name the match plays the player under, as each score does: a profile
    // without a name plays under the default one, and online under the user's name.
    seated.seat(0, &me, "PLAYER");
    Mp->InitProgressBarsText();
    EXPECT_EQ(text("topText.lbl"), "PLAYER");
    seated.score(0).kills = 3;
    seated.UpdateScore();
    EXPECT_EQ(text("topText.lbl"), "PLAYER");
    // The seated synchroniser is local to this test; the fixture's own one goes back before it is
    // destroyed, since TearDown still deletes the HUD afterwards.
    Play.Sync = &Sync;
}

TEST_F(HudMultiplayerTest, FirstSpawnOpensTheWeaponSelectionAndTheMatchStartsWithItsObjective)
{
    MultiplayerMatchSettings& settings = GameSettings::GetInstance()->Multiplayer();
    MpCharacter player("Me");
    Mp->AttachCharacter(&player);
    struct Case
    {
        int type;
        int team;
        bool alone;
        const char* objective;
    };
    // Match type 3 gives each side its own objective: team 1 attacks and team 2 defends. Being the
    // only player replaces the type's objective, as the sixth case shows with type 1.
    const Case cases[] =
        {
            {0, 0, false, "Free for all"},   {1, 0, false, "Team"},   {2, 0, false, "Flags"},
            {3, 1, false, "Plant the bomb"}, {3, 2, false, "Defend"}, {1, 0, true, "Alone"},
            {5, 0, false, nullptr}, // types 4 to 7 choose no objective
        };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        settings.SetMatchType(c.type);
        player.Team = c.team;
        Sync.Alone = c.alone;
        // Empties the label left by the case before; otherwise the case without an objective would
        // still show an old one.
        Menus->GetRenderFX()->SetText(find("ShowGameMode.mc_mode.lbl"), "", false);
        const int customized = Play.Customized;

        // The start goes through three calls. The first spawn only notes that a loadout and an
        // objective are due, the selection update opens the loadout and notes that the match is to
        // start, and StartPendingMatch ends the pause, shows the objective and clears what was
        // noted.
        Mp->MPFirstSpawn(true);
        EXPECT_TRUE(Mp->m_weaponCustomisationPending);
        EXPECT_EQ(Mp->m_startObjectivePending, c.objective != nullptr);
        Mp->UpdateWeaponSelection();
        EXPECT_EQ(Play.Customized, customized + 1);
        EXPECT_TRUE(Mp->m_matchStartPending);
        EXPECT_FALSE(Mp->m_weaponCustomisationPending);

        // Paused by hand, so that the check below shows the start of the match ending the pause.
        Play.SetPaused(true);
        Mp->StartPendingMatch();
        EXPECT_FALSE(Play.IsPaused());
        EXPECT_FALSE(Mp->m_matchStartPending);
        EXPECT_FALSE(Mp->m_startObjectivePending);
        EXPECT_EQ(Mp->m_startObjectiveString, -1);
        EXPECT_EQ(text("ShowGameMode.mc_mode.lbl"), c.objective ? c.objective : "");
    }
    // A selection that waits: the loadout is held back.
    Mp->MPFirstSpawn(true);
    // While the loadout is held back the request must stay pending, so the same update opens it
    // once the hold is lifted.
    Play.SetHoldMultiplayerLoadout(true);
    Mp->UpdateWeaponSelection();
    EXPECT_TRUE(Mp->m_weaponCustomisationPending);
    EXPECT_FALSE(Mp->m_matchStartPending);
    Play.SetHoldMultiplayerLoadout(false);
    Mp->UpdateWeaponSelection();
    EXPECT_FALSE(Mp->m_weaponCustomisationPending);

    // The movie's loadout button asks the HUD the same way: the loadout opens at the next
    // selection update, not at once.
    MenuBase loadoutButton("menu_IGM");
    const int customized = Play.Customized;
    loadoutButton.OnMultiplayerFSCommand("MPOpenWeaponsSelector", "");
    EXPECT_TRUE(Mp->m_weaponCustomisationPending);
    EXPECT_EQ(Play.Customized, customized);
    Mp->UpdateWeaponSelection();
    EXPECT_EQ(Play.Customized, customized + 1);
    EXPECT_FALSE(Mp->m_weaponCustomisationPending);
    // The character lives in this function, so the HUD must let go of it before the function
    // returns.
    Mp->AttachCharacter(nullptr);
}

TEST_F(HudMultiplayerTest, ResumingBeforeTheWeaponSelectionIsDoneReopensItWithOrWithoutTheFocus)
{
    const struct
    {
        bool focus;
        bool completed;
        // What decides is whether the selection was completed. The focus makes no difference:
        // without completion the loadout opens once in both cases, and with it not at all.
        int reopened;
    } cases[] = {{false, false, 1}, {true, false, 1}, {true, true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.focus << c.completed);
        // The state has no focus until it gains it (the cases come in that order).
        if (c.focus && !Play.HasFocus())
            Play.FocusGain();
        ASSERT_EQ(Play.HasFocus(), c.focus);
        Play.SetWeaponSelectionCompleted(c.completed);
        const int before = Play.Customized;
        Mp->UnPause(true);
        EXPECT_EQ(Play.Customized - before, c.reopened);
    }
}

TEST_F(HudMultiplayerTest, ThePlaylistMenuIsRegisteredBeforeTheHintMenu)
{
    // Starting at -1 makes a menu that isn't registered fail the checks below; its missing
    // position can't pass as a valid order.
    int playlist = -1;
    int hints = -1;
    for (int i = 0; i < Menus->GetNumMenus(); ++i)
    {
        if (std::strcmp(Menus->GetMenuName(i), "SOUNDS") == 0)
            playlist = i;
        if (std::strcmp(Menus->GetMenuName(i), "HUD") == 0)
            hints = i;
    }
    ASSERT_GE(playlist, 0);
    ASSERT_GE(hints, 0);
    EXPECT_LT(playlist, hints);
}

TEST_F(HudMultiplayerTest, HintAndNameTagMenusShowTheTeamAndTheTargets)
{
    // The HUD made them when it loaded its movie.
    MenuHUD* hints = dynamic_cast<MenuHUD*>(Menus->GetMenuByName("HUD"));
    MenuDisplayName* tags = dynamic_cast<MenuDisplayName*>(Menus->GetMenuByName("ALLIESNAME"));
    ASSERT_NE(hints, nullptr);
    ASSERT_NE(tags, nullptr);
    MpCharacter player("Me");
    // The team is set before the character is attached, and the hint menu later shows it as frame
    // 1 of its team clip.
    player.Team = 1;
    Mp->AttachCharacter(&player);

    // The match starts with the team logo shown: the hint menu shows the player's team.
    GameSettings::GetInstance()->Multiplayer().SetMatchType(1);
    Mp->UpdateCurrentTeamMatchObjective(1);
    Mp->MPFirstSpawn(true);
    Mp->UpdateWeaponSelection();
    Mp->StartPendingMatch();
    EXPECT_TRUE(visible("HUD.showTeam"));
    EXPECT_EQ(frame("HUD.showTeam.team"), 1);

    // Capture the flag: both flags' tags show that nobody has the flag.
    GameSettings::GetInstance()->Multiplayer().SetMatchType(2);
    // The state has no world in this test and so no flags with an owner; both tags therefore show
    // the text for no carrier.
    Mp->MP_UpdateTargetObjective();
    for (const char* tag : {"displayTarget0", "displayTarget1"})
    {
        SCOPED_TRACE(tag);
        EXPECT_TRUE(visible(tag));
        EXPECT_EQ(text((std::string(tag) + ".lbl").c_str()), "Nobody");
    }
    // Tags count from 0, so tag 1 belongs to the flag of team 2.
    EXPECT_EQ(tags->GetGenericTag(1).type, MenuDisplayName::GENERIC_TAG_FLAG_TEAM2);
    Mp->ClearAllMPIngame();
    EXPECT_FALSE(visible("displayTarget0"));
    EXPECT_FALSE(visible("displayTarget1"));
    Mp->AttachCharacter(nullptr);
}

TEST_F(HudMultiplayerTest, SuddenDeathComesBackAfterAnotherObjectiveText)
{
    MenuHUD* hints = dynamic_cast<MenuHUD*>(Menus->GetMenuByName("HUD"));
    ASSERT_NE(hints, nullptr);
    // The menu finds its objective field as the glyph preloading has it do.
    auto buffer = std::make_unique<MenuBase::SavedTextBuffer>();
    // Until this has run the menu doesn't know its objective field, and the texts set below would
    // not appear.
    hints->InitDynamicText(*buffer, true);
    Mp->UpdateSuddenDeathMatchObjective();
    EXPECT_EQ(text("HUD.text_objective"), "Sudden death");

    // A flag carrier's text takes the objective's place, as the characters write it.
    Mp->SetObjectiveText("");
    Mp->SetObjectiveText("Rex has the flag");
    EXPECT_EQ(text("HUD.text_objective"), "Rex has the flag");
    // Not while the game is paused; on the next sudden-death update after it, the text is back.
    Play.SetPaused(true);
    // This update must neither write the text nor count it as shown, or the one after the pause
    // would leave the carrier's text in place.
    Mp->UpdateSuddenDeathMatchObjective();
    EXPECT_EQ(text("HUD.text_objective"), "Rex has the flag");
    Play.SetPaused(false);
    Mp->UpdateSuddenDeathMatchObjective();
    EXPECT_EQ(text("HUD.text_objective"), "Sudden death");
    Mp->ClearMatchObjective();
}

TEST_F(HudMultiplayerTest, DeadPlayerGetsTheDeathInterfaceOnce)
{
    MpCharacter player("Me");
    DeadArms arms;
    Mp->AttachCharacter(&player);
    Mp->m_statisticsRequest = true;
    // The player has no arms yet and counts as alive: no death interface opens, and the request
    // for the statistics is dropped.
    Mp->UpdateMPControlsFromDeadState(50);
    EXPECT_EQ(Menus->GetMenuFX()->GetStackCount(), 0) << "alive arms";
    EXPECT_FALSE(Mp->m_statisticsRequest);

    player.Arms = &arms;
    Mp->UpdateMPControlsFromDeadState(50);
    // The update runs on every frame, so the interface may be pushed on the first one only; a
    // second push would leave a menu behind when it is hidden once. Opening it also marks the
    // weapon selection as completed.
    ASSERT_EQ(Menus->GetMenuFX()->GetStackCount(), 1);
    EXPECT_TRUE(Play.m_weaponSelectionCompleted);
    Mp->UpdateMPControlsFromDeadState(50);
    EXPECT_EQ(Menus->GetMenuFX()->GetStackCount(), 1) << "already shown";
    Mp->HideDeathInterface();
    EXPECT_EQ(Menus->GetMenuFX()->GetStackCount(), 0);
    Mp->AttachCharacter(nullptr);
}

TEST_F(HudMultiplayerTest, TeamLogoShowsTeamsZeroAndOneOnly)
{
    // The order takes the logo through shown, hidden and shown again, so a logo that stayed hidden
    // after the unknown team 2 would be caught. The frame is the team's number.
    Mp->UpdateCurrentTeamMatchObjective(1);
    EXPECT_TRUE(visible("teamlogo"));
    EXPECT_EQ(frame("teamlogo"), 1);
    Mp->UpdateCurrentTeamMatchObjective(2);
    EXPECT_FALSE(visible("teamlogo"));
    Mp->UpdateCurrentTeamMatchObjective(0);
    EXPECT_TRUE(visible("teamlogo"));
    EXPECT_EQ(frame("teamlogo"), 0);
    Mp->HideLogo();
    EXPECT_FALSE(visible("teamlogo"));
    EXPECT_FALSE(Mp->m_teamLogoShown);
}

TEST_F(HudMultiplayerTest, KillSignatureIndicesOutsideTheTableAreRefused)
{
    // Fixes the size of the table, so that 46 is the last valid index and 47 the first one
    // refused.
    ASSERT_EQ(KillSignaturesMP::k_count, 47);
    MpCharacter killer("Ann");
    // A signature that is accepted ends the pause. The game still being paused shows that a
    // refused index returned before it changed anything.
    Play.SetPaused(true);
    for (int index : {-1, 47, 48, 1000})
    {
        Mp->StartKillSignature(index, &killer);
        EXPECT_EQ(text("signName"), "") << index;
        EXPECT_TRUE(Play.IsPaused()) << index;
    }
    Mp->StartKillSignature(0, nullptr);
    EXPECT_EQ(text("signName"), "");

    // The name is the data's: the test's table gives signature 46 no string.
    Sync.TotalXP = RanksMP::xpForRankWifi[3];
    Mp->StartKillSignature(46, &killer);
    // The string is "%s: %s %n". The killer's name fills the first place, the signature's empty
    // name the second, and the last adds nothing visible, which leaves the two spaces after the
    // colon.
    EXPECT_EQ(text("signName"), "Ann:  ");
    EXPECT_FALSE(Play.IsPaused());
    EXPECT_EQ(frame("killSign.anim.xp"), 3);

    // After the end of the match no signature may appear, even with a valid index and killer. The
    // field is emptied first, or the old text would be mistaken for a new one.
    Sync.Finished = true;
    Menus->GetRenderFX()->SetText(find("signName"), "", false);
    Mp->StartKillSignature(0, &killer);
    EXPECT_EQ(text("signName"), "");
}

TEST_F(HudMultiplayerTest, RankFromXPThresholds)
{
    // Threshold k is 100 × (k + 1) and ranks count from 1: 200 points reach the second threshold
    // and give rank 2, while 199 stay at rank 1. Less than the first threshold is still rank 1,
    // and points beyond the last, 7200, stay at rank 72.
    std::int32_t thresholds[RanksMP::k_rankCount];
    for (int k = 0; k < RanksMP::k_rankCount; ++k)
        thresholds[k] = 100 * (k + 1);
    struct Case
    {
        int xp;
        int rank;
    };
    for (const Case& c : {Case{0, 1}, Case{199, 1}, Case{200, 2}, Case{201, 2}, Case{7200, 72}, Case{99999, 72}})
        EXPECT_EQ(Hud::RankForXP(c.xp, thresholds), c.rank) << c.xp;

    GameSettings::GetInstance()->SetXPWifi(RanksMP::xpForRankWifi[2]);
    Mp->RankPop();
    // Entry 2 of the table belongs to the third rank: the text counts from 1 and the icon's frames
    // from 0, so they read 3 and 2.
    EXPECT_EQ(text("XPIcon.lvl"), "3");
    EXPECT_EQ(frame("XPIcon"), 2);
}

TEST_F(HudMultiplayerTest, KillAndUnlockMessagesReachTheMessageMenu)
{
    MenuInGameMessage& messages = *Mp->m_messageMenu;
    MpCharacter killer("Ann");
    MpCharacter victim("Vic");
    MpCharacter outsider("Out", -1);
    MpWeapon rifle(4);

    struct Case
    {
        Character* killer;
        int deathType;
        Weapon* weapon;
        int queued;
    };
    // The icon comes from the way of dying or, failing that, from the killer's weapon. With
    // neither there is nothing to show and no message is queued. A killer without a slot in the
    // match is refused even when both are present.
    const Case cases[] = {
        {&killer, 0, nullptr, 0},  // no weapon, no special death: nothing
        {&killer, 2, nullptr, 1},  // death type 2 has its icon
        {&killer, 4, nullptr, 1},  // and 4
        {&killer, 0, &rifle, 1},   // the weapon's icon
        {&outsider, 2, &rifle, 0}, // not a match player
    };
    for (const Case& c : cases)
    {
        messages.ClearMessages();
        victim.m_deathType = c.deathType;
        // Set in each case, so that the rifle of one doesn't stay in the killer's hands for the
        // next.
        static_cast<MpCharacter*>(c.killer)->Held = c.weapon;
        Mp->StartKillMessage(c.killer, &victim);
        EXPECT_EQ(messages.GetQueuedMessages(), c.queued);
    }
    // A missing killer or victim must return before either is read.
    Mp->StartKillMessage(nullptr, &victim);
    Mp->StartKillMessage(&killer, nullptr);

    const int before = messages.GetQueuedUnlockMessages();
    Mp->StartWeaponUnlockedMessage(21);
    Mp->StartWeaponUnlockedMessage(-5);
    // Neither 21 nor -5 has an unlock message; 25 does and adds exactly one to the queue. The
    // count is relative because the queue is not emptied first.
    EXPECT_EQ(messages.GetQueuedUnlockMessages(), before);
    Mp->StartWeaponUnlockedMessage(25);
    EXPECT_EQ(messages.GetQueuedUnlockMessages(), before + 1);
}

TEST_F(HudMultiplayerTest, StatisticsScreenFollowsTheRequest)
{
    MenuFX* stack = Menus->GetMenuFX();
    Mp->m_statisticsRequest = true;
    // The screen follows the flag and not a single press: it opens when the flag is set, stays as
    // one entry on the stack while it remains set, and closes when it is cleared.
    Mp->UpdateMPStatsButton();
    ASSERT_EQ(stack->GetStackCount(), 1);
    EXPECT_TRUE(visible("menu_stats"));
    Mp->UpdateMPStatsButton();
    EXPECT_EQ(stack->GetStackCount(), 1);
    Mp->SetNoUploadTextVisible(false);
    EXPECT_FALSE(visible("noUploadtxt"));

    Mp->m_statisticsRequest = false;
    Mp->UpdateMPStatsButton();
    EXPECT_EQ(stack->GetStackCount(), 0);
}

TEST_F(HudMultiplayerTest, GlyphPreloadingSavesAndRestoresTheTexts)
{
    // The message menu is the test's, so that it sees the fields while the glyphs load.
    RecordingMessages* messages = new RecordingMessages();
    Menus->RegisterMenu(messages);
    ASSERT_TRUE(messages->IsRegistered());
    // Takes the place of the menu that the HUD made for itself, so that the HUD's preloading calls
    // the recording one.
    Mp->m_messageMenu = messages;

    // The death interface's signature field takes its glyphs from "sign_en_glyph".
    Menus->GetRenderFX()->SetText(find("signName"), "Old", false);
    setMember(find("signName"), "glyph", reel::as_value("sign"));

    // On a driver that isn't OpenGL the preloading returns before it reaches the menus, so nothing
    // is recorded.
    Mp->PreloadGameplayGlyphs();
    EXPECT_TRUE(messages->Seen.empty()) << "nothing on the null driver";

    Driver->ClaimGL = true;
    Mp->PreloadGameplayGlyphs();
    // The claim lasts for this one call; later drawing must not take the null driver for a real
    // OpenGL one.
    Driver->ClaimGL = false;
    ASSERT_EQ(messages->Seen.size(), 1u);
    // Each field is filled with the characters it may need: the ammunition label followed by the
    // digits and a plus sign, and for the signature the contents of its glyph file. Afterwards
    // both fields must read as they did before.
    EXPECT_EQ(messages->Seen[0], "Ammo 1234567890+|ABCxyz");
    EXPECT_EQ(text("text_ammo"), "12");
    EXPECT_EQ(text("signName"), "Old");
}

TEST_F(HudMultiplayerTest, MusicPlayerSlidesOpenAndClosedButNeverOpens)
{
    reel::character* label = find("ALLIESNAME.PlaylistName.lbl");
    ASSERT_NE(label, nullptr);
    Menus->GetRenderFX()->SetPosition(label, 100, 40);
    // The movie library keeps positions in twips, twenty to the pixel.
    auto x = [&] { return label->get_matrix().m_[0][2] / 20.f; };

    Mp->Update(10);
    EXPECT_EQ(Mp->m_musicPlayerTransition, 0.f);
    // A panel that has never moved leaves its label where the movie put it. After it has opened
    // and closed the label rests at -100 instead, as the end of the test shows.
    EXPECT_EQ(x(), 100.f);

    Mp->m_musicPlayerOpenRequest = true;
    // A full slide takes 400 ms, so 200 ms make half of it. The offset is -200 times the cube of
    // the part still to go: half gives -25, and the label stands at 100 - 25 = 75.
    Mp->Update(200);
    EXPECT_FLOAT_EQ(Mp->m_musicPlayerTransition, 0.5f);
    EXPECT_EQ(x(), 75.f); // −200 × 0.5³
    // Only 200 ms were left to go; the rest of the step is cut off and the transition stops at 1.
    Mp->Update(400);
    EXPECT_FLOAT_EQ(Mp->m_musicPlayerTransition, 1.f);
    EXPECT_EQ(x(), 100.f);
    EXPECT_FALSE(Mp->m_musicPlayerOpen);
    EXPECT_FALSE(Mp->m_musicPlayerFullyOpen);
    EXPECT_FALSE(Mp->InInteractiveState());

    Mp->HideIPodPlayer();
    EXPECT_FALSE(Mp->m_musicPlayerOpenRequest);
    EXPECT_FALSE(label->get_visible());
    // Closing runs at the same pace from where the slide stands: 100 ms take away a quarter. The
    // long step after it stops at 0, where the offset is the full -200 and the label stands at 100
    // - 200 = -100.
    Mp->Update(100);
    EXPECT_FLOAT_EQ(Mp->m_musicPlayerTransition, 0.75f);
    Mp->Update(1000);
    EXPECT_EQ(Mp->m_musicPlayerTransition, 0.f);
    EXPECT_EQ(x(), -100.f);
}

// Three playlists; the music calls and the sounds played, in order.
class MusicSounds : public SoundManager
{
public:
    // Writes down the sound's id instead of playing it, in the same list as the music calls, so
    // that a test can check their order as well.
    int PlayEx(int id, const korin::core::vector3d<float>*, bool, float, float, int, bool, void*, int) override
    {
        Calls.push_back("play " + std::to_string(id));
        return 0;
    }
    int GetNumPlaylists() override { return 3; }
    void GetPlaylistName(int index, char* out) override { std::snprintf(out, 16, "List%d", index); }
    void SetPlaylist(int index) override { Calls.push_back("SetPlaylist " + std::to_string(index)); }
    void PauseMusicBG() override { Calls.push_back("PauseMusicBG"); }
    void ResumeMusicBG() override { Calls.push_back("ResumeMusicBG"); }
    std::vector<std::string> Calls;
};

TEST_F(HudMultiplayerTest, MusicPlayerEventsOpenThePanelPlayPauseAndChangeThePlaylist)
{
    // Declared before the object that restores the settings, and so destroyed after it: the global
    // sound pointer is cleared while the sounds still exist.
    MusicSounds sounds;
    // Put back however the test ends.
    struct Restore
    {
        // The setting is read when this object is made, before the test changes it, and goes back
        // even when an assertion leaves the test early.
        std::string playlist = GameSettings::GetInstance()->GetPlaylist();
        ~Restore()
        {
            GameSettings::GetInstance()->SetPlaylist(playlist.c_str());
            SoundManager::s_instance = nullptr;
        }
    } restore;
    SoundManager::s_instance = &sounds;
    GameSettings::GetInstance()->SetPlaylist("");
    reel::character* label = find("ALLIESNAME.PlaylistName.lbl");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(Mp->m_playlistMenu, nullptr);
    // Raises one event and runs the frame's actions; the calls it made.
    auto press = [&](int event) {
        // The list is emptied first, so the result holds the calls of this press alone. The event
        // must be gone after the update, or the next frame would act on it again.
        sounds.Calls.clear();
        Mp->SetEvent(event);
        Mp->UpdateActions(33);
        EXPECT_FALSE(Mp->DetectEvent(event, false)) << event << " is consumed";
        return sounds.Calls;
    };
    const std::string click = "play 4851";

    // 23 opens the panel: it slides in with its label.
    label->set_visible(false);
    EXPECT_EQ(press(23), std::vector<std::string>{click});
    EXPECT_TRUE(Mp->m_musicPlayerOpenRequest);
    EXPECT_TRUE(label->get_visible());
    Mp->Update(400);
    EXPECT_FLOAT_EQ(Mp->m_musicPlayerTransition, 1.f);

    // 15 pauses and plays again.
    EXPECT_EQ(press(15), (std::vector<std::string>{click, "PauseMusicBG"}));
    // The same event pauses and resumes in turn, so the HUD has to remember which of the two comes
    // next.
    EXPECT_EQ(press(15), (std::vector<std::string>{click, "ResumeMusicBG"}));

    // 14 goes to the next playlist, 17, 16 and 13 to the previous one (−1 is the game's music).
    const struct
    {
        int event;
        // The three playlists and the game's own music form a ring: -1, 0, 1, 2 and back to -1.
        // From the start at -1, two steps forward reach 1, two back return to -1, one more back
        // wraps to 2, and one forward wraps to -1 again.
        int index;
    } steps[] = {{14, 0}, {14, 1}, {17, 0}, {16, -1}, {13, 2}, {14, -1}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.event);
        const std::vector<std::string> calls = press(step.event);
        // An empty list is replaced by an empty text, so that a press without calls fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(calls.empty() ? "" : calls.front(), click);
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SetPlaylist " + std::to_string(step.index)), calls.end());
        EXPECT_EQ(Mp->m_playlistMenu->GetPlaylistIndex(), step.index);
        // The panel's label names the chosen playlist.
        if (step.index >= 0)
        {
            EXPECT_NE(text("ALLIESNAME.PlaylistName.lbl").find("List" + std::to_string(step.index)), std::string::npos);
        }
    }

    // 23 again closes it: the label goes and the panel slides out.
    EXPECT_EQ(press(23), std::vector<std::string>{click});
    EXPECT_FALSE(Mp->m_musicPlayerOpenRequest);
    EXPECT_FALSE(label->get_visible());
    Mp->Update(400);
    EXPECT_EQ(Mp->m_musicPlayerTransition, 0.f);
    // The panel itself never reports open while the playlist is switched off.
    EXPECT_FALSE(Mp->m_musicPlayerOpen);
}

TEST_F(HudMultiplayerTest, UnlockingOneRankFillsTheExperienceBarAlmost)
{
    GameSettings* profile = GameSettings::GetInstance();
    // The settings are shared by all tests of the program, so the points are put back at the end.
    const int savedXP = profile->GetXPWifi();
    profile->SetXPWifi(0);
    ProgressBar& experience = bar(Hud::k_experienceBar);
    experience.maximum = 1000;
    experience.SetValue(0);
    MenuBase* menu = Menus->GetMenuByName("menu_stats");
    ASSERT_NE(menu, nullptr);
    menu->OnMultiplayerFSCommand("MPUnlockOneRank", "");
    // The command stops five points short of the second rank's threshold, so the next gain can be
    // seen to raise the rank. The bar is set to 99 per cent, which is 990 of its 1000.
    EXPECT_EQ(profile->GetXPWifi(), RanksMP::xpForRankWifi[1] - 5);
    EXPECT_FLOAT_EQ(experience.GetPercent(), 99.f);
    profile->SetXPWifi(savedXP);
}

TEST_F(HudMultiplayerTest, PlaylistNameIsCutAndNarrowedToTheLabel)
{
    // Thirty characters are the longest name kept whole. One more, and 27 of them plus three dots
    // fill the same thirty.
    const std::string thirty(30, 'a');
    const std::string thirtyOne(31, 'b');
    auto shown = [](const std::string& name, float perChar)
    {
        char out[Hud::k_mpTextSize + 64];
        // The width is measured by a function passed in, so the test can give every character the
        // same width without a font. At 5 pixels each, ten characters and the three dots take 13 ×
        // 5 = 65, just the limit; one more would take 70.
        Hud::FitPlayListName(name.c_str(), out, sizeof out,
                             [&](const char* html)
                             {
                                 std::string s(html);
                                 const std::size_t open = s.find('>') + 1;
                                 return perChar * static_cast<float>(s.find("</font>") - open);
                             });
        std::string s(out);
        // Takes the name out of the font tag wrapped around it, leaving just the text that the
        // player sees.
        return s.substr(s.find('>') + 1, s.find("</font>") - s.find('>') - 1);
    };
    EXPECT_EQ(shown(thirty, 1.f), thirty);
    EXPECT_EQ(shown(thirtyOne, 1.f), std::string(27, 'b') + "...");
    // Too wide: characters go until 65 pixels hold the name and its "...".
    EXPECT_EQ(shown(thirty, 5.f), std::string(10, 'a') + "...");
    // Characters are counted, not bytes: 31 two-byte characters are cut after 27 of them.
    std::string accented;
    for (int i = 0; i < 31; ++i)
        accented += "\xC3\xA9";
    // A width of 0 leaves the count as the only limit. Each character has two bytes, so 27 of them
    // end at byte 54; cutting by bytes could split a character in two. Thirty of them, 60 bytes,
    // stay whole.
    EXPECT_EQ(shown(accented, 0.f), accented.substr(0, 54) + "...");
    EXPECT_EQ(shown(accented.substr(0, 60), 0.f), accented.substr(0, 60));

    Mp->SetPlayListName("Road songs");
    EXPECT_EQ(text("ALLIESNAME.PlaylistName.lbl").find("Road songs") != std::string::npos, true);
}

} // namespace

TEST_F(HudMultiplayerTest, FlagTagsAndLabelsNameTheCarriers)
{
    MenuDisplayName* tags = dynamic_cast<MenuDisplayName*>(Menus->GetMenuByName("ALLIESNAME"));
    ASSERT_NE(tags, nullptr);
    GameSettings::GetInstance()->Multiplayer().SetMatchType(2);
    FlagWorld world;
    GameObject first, second, base;
    world.Flags[0] = &first;
    world.Flags[1] = &second;
    Play.TheWorld = &world;
    MpCharacter carrier("Someone");
    // The name shown comes from the synchroniser, "Rex", not from the character, whose own name is
    // different.
    Sync.Named = &carrier;

    // The first flag is carried, the second lies at its base; then both are dropped.
    first.SetOwner(&carrier);
    second.SetOwner(&base);
    Mp->MP_UpdateTargetObjective();
    // An owner who is a player in the match is shown by name; any other owner counts as the base.
    // A flag without an owner shows the text for no carrier, as the second half checks.
    EXPECT_EQ(text("displayTarget0.lbl"), "Rex");
    EXPECT_EQ(text("displayTarget1.lbl"), "At base");
    Mp->UpdateFlagIndicator();
    EXPECT_EQ(text("menu_flagIndicator.playerlbl"), "Rex");
    EXPECT_EQ(text("menu_flagIndicator.player2lbl"), "At base");
    // The carried flag's tag is hidden, and it comes back once the flag is dropped. The flag at
    // its base keeps its tag.
    EXPECT_FALSE(tags->GetGenericTag(0).shown);
    EXPECT_TRUE(tags->GetGenericTag(1).shown);

    first.SetOwner(nullptr);
    second.SetOwner(nullptr);
    Mp->UpdateFlagIndicator();
    EXPECT_EQ(text("menu_flagIndicator.playerlbl"), "Nobody");
    EXPECT_EQ(text("menu_flagIndicator.player2lbl"), "Nobody");
    EXPECT_TRUE(tags->GetGenericTag(0).shown);

    Mp->ClearAllMPIngame();
    // The world is local to this test, so the state must stop handing it out before it is
    // destroyed.
    Play.TheWorld = nullptr;
}

TEST_F(HudMultiplayerTest, TheHostChangedMessageNamesTheNewHost)
{
    // Without a link nothing is shown.
    Mp->ShowHostMessage();
    EXPECT_EQ(text("IGMMessages.ShowGameMode.mc_mode.lbl").find("host"), std::string::npos);
    // The application owns this link and deletes it when it is replaced, which the last line of
    // the test does with null.
    App->setComms(new Comms());
    for (bool host : {false, true})
    {
        SCOPED_TRACE(host);
        Sync.Host = host;
        Mp->ShowHostMessage();
        EXPECT_TRUE(visible("IGMMessages.ShowGameMode"));
        // The host is told so with a text of its own; the others read the new host's name, put
        // into the place marked in the string.
        EXPECT_EQ(text("IGMMessages.ShowGameMode.mc_mode.lbl"), host ? "You host" : "New host Rex");
    }
    App->setComms(nullptr);
}
