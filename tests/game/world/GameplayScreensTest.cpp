// The screens at the end of a level and of a match, over the written in-game and multiplayer HUD
// movies: the debriefing's statistics (accuracy table, times), its trophies and the next world
// saved (nothing on the campaign's last world), the results screen's ten lines with its team
// blocks, ranks and winner, the loadout's respawn countdown, and the announcers by mode, team and
// place.

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/world/World.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/game/ui/MenuManagerFixture.h"
#include "tools/writers/HttpReplyWriter.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/SaveGameWriter.h"
#include "tools/writers/WorldWriter.h"

namespace
{

using namespace tarn::test;

// String ids of the test's language table.
enum Text
{
    // The ids are positions in the language file that SetUp writes, so the two orders must match:
    // TITLE is 0 and reads "Harbour", WINNER is 1 and reads "%s wins".
    TITLE,
    WINNER,
    HOST_DONE,
    HOST_WAIT
};

// The size of the trophy resource, the range of the identity constants and the bound of the loops
// that lock or collect trophies; SetUp asserts that the profile loads as many.
constexpr int k_trophyCount = 60;
// As in the sample: the match keeps the teams as 0 and 1.
constexpr int k_teamA = 0; // 66/1
constexpr int k_teamB = 1; // 66/2

// Answers the screens' questions about the match from public fields, so a test sets a result by
// assigning them, and keeps the line names the screen sends back.
class ScreensSync : public WorldSynchronizer
{
public:
    // The pointer leads into Players, so it holds only until the vector is changed. An empty match
    // gives null with a count of 0, the "no result" case of the results screen.
    const MatchPlayer* GetMatchResult(int& count) const override
    {
        count = static_cast<int>(Players.size());
        return Players.empty() ? nullptr : Players.data();
    }
    const char* GetTeamName(int team) const override { return team == k_teamA ? "Hawks" : team == k_teamB ? "Wolves" : nullptr; }
    int GetTeamScore(int team) const override { return team == k_teamA ? 10 : team == k_teamB ? 20 : 0; }
    // A null name is kept as "(cleared)", which tells a line that was cleared on purpose from one
    // that was never set: reading the latter from the map gives an empty string.
    void SetStatsLineName(int line, const char* name) override { LineNames[line] = name ? name : "(cleared)"; }
    bool IsMatchCompleted() const override { return Completed; }
    int GetWinningTeam() const override { return k_teamB; }
    bool IsRespawnRefused() const override { return false; }
    bool IsServer() const override { return Server; }
    bool IsMatchHost() const override { return Host; }

    // The copy is cut to the size of the name buffer and ends with a terminator. A test that needs
    // an unterminated name has to overwrite the buffer afterwards.
    static MatchPlayer player(const char* name, int team, int storedXP = 0, int matchXP = 0, bool local = false)
    {
        MatchPlayer p;
        std::snprintf(p.name, sizeof(p.name), "%s", name);
        p.team = team;
        p.storedXP = storedXP;
        p.matchXP = matchXP;
        p.local = local;
        return p;
    }

    std::vector<MatchPlayer> Players;
    std::map<int, std::string> LineNames;
    bool Completed = false;
    bool Server = false;
    bool Host = false;
};

// Arms in the dead state whose time, in milliseconds, the test sets; the respawn countdown is
// worked out from it.
class DeadArms : public FPArms
{
public:
    bool IsInDeadState() const override { return true; }
    int GetStateTime() const override { return StateTime; }
    int StateTime = 0;
};

class LivingArms : public FPArms
{
public:
    bool IsInDeadState() const override { return false; }
};

// A player whose team and arms the test chooses. The arms are only pointed to, so whoever sets
// them must keep them alive while the screens use this character.
class TeamCharacter : public Character
{
public:
    int GetTeam() const override { return Team; }
    FPArms* GetFPArms() const override { return Arms; }
    int Team = k_teamA;
    FPArms* Arms = nullptr;
};

class ScreensWorld : public World
{
public:
    ScreensWorld()
    {
        m_titleText = TITLE;
        SetSaveCheckPointCoolDown(0);
    }
    Character* GetMainCharacter() const override { return Player; }
    Character* Player = nullptr;
};

class ScreensGameplay : public HudGameplay
{
public:
    WorldSynchronizer* GetWorldSynchronizer() const override { return Sync; }
    bool IsInWeaponSelectorScreen() const override { return Selecting; }
    // Writes the table as resource bytes and reads it back through the chapter table's own reader.
    // The outer index is the chapter and the inner one the section: in {{10, 11}, {20}} world 11
    // is chapter 0, section 1. A failed read leaves only this helper, not the calling test.
    void setChapters(const std::vector<std::vector<std::int32_t>>& chapters)
    {
        ChapterTableRecord record;
        record.chapters = chapters;
        Bytes = record.finish();
        BufferStream buffer(0, static_cast<int>(Bytes.size()), Bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        ASSERT_TRUE(m_chapters.Read(stream));
    }
    WorldSynchronizer* Sync = nullptr;
    bool Selecting = false;
    std::string Bytes;
};

// Wires a gameplay, world, player and synchroniser made of plain members together over written
// movies and resources. A test loads one of the movies, sets the members, calls a screen function
// and reads the texts back from the movie.
class GameplayScreensTest : public MenuManagerFixture
{
protected:
    void SetUp() override
    {
        setUp(
            [](ConstantsWriter& c)
            {
                // Each of these constants is its own index, so the trophy numbers in the tests are
                // the values the code gets from the group.
                for (int n = 0; n < k_trophyCount; ++n)
                    c.set(68, n, n);
                for (int n = 0; n <= 26; ++n)
                    c.set(71, n, n);
                c.set(66, 1, k_teamA);
                c.set(66, 2, k_teamB);
                c.set(45, 15, 100);
                // What the checkpoint file writes: no ammunition types; the grenade types.
                c.set(1, 1, 0);
                c.set(25, 1, 1);
                c.set(25, 2, 2);
                // What the profile reads while it loads.
                for (int k = 0; k <= 201; ++k)
                    c.set(81, k, 999);
                // What a player's reset reads when a match result resets the players: the share
                // of soldiers that take cover once.
                c.set(6, 53, 50);
                // The screens reach their strings through these constants, which hold ids of the
                // Text enum. The format under 644 takes the winning team's name: "Wolves wins".
                c.set(83, 644, WINNER);
                c.set(83, 34, HOST_DONE);
                c.set(83, 35, HOST_WAIT);
            });
        // The working directory belongs to the whole process and the data paths are relative. It
        // is remembered before the change so that TearDown can go back, or later tests would run
        // inside this folder.
        ASSERT_NE(getcwd(SavedCwd, sizeof(SavedCwd)), nullptr);
        ASSERT_EQ(chdir(Folder.path().c_str()), 0);
        std::filesystem::create_directories(Folder / "data");
        Driver = new ViewportDriver();
        App->setDriver(Driver);
        Menus = std::make_unique<MenuManager>();
        for (int i = 0; i < 3; ++i)
            file("data/none/f" + std::to_string(i), "");
        // The three filler files take the indices 0 to 2, which puts the trophy table at index 3.
        // Adding a file before it would move it, and the assertion would report that.
        ASSERT_EQ(file("data/trophies.bin",
                       buildTrophyResource(std::vector<TrophyData>(k_trophyCount, TrophyData{{0, 0, 0}, 0}))),
                  3);
        InGame = movie("data/menus/ingame.swf", InGameMenuMovie(1024, 600));
        MpHud = movie("data/menus/hud_mp.swf", MultiplayerHudMovie(1024, 600));
        file("data/texts/text_en_lang",
             buildLanguageFile({{"screens",
                                 {{"TITLE", "Harbour"},
                                  {"WINNER", "%s wins"},
                                  {"HOST_DONE", "Match over"},
                                  {"HOST_WAIT", "Waiting"}}}}));
        index();
        // The language is chosen after its file has been written and indexed, since its texts come
        // from there.
        App->GetStringMgr()->SetLanguage(LANGUAGE_EN);
        GameSettings* profile = GameSettings::GetInstance();
        profile->LoadSettings();
        ASSERT_EQ(profile->GetTrophyCount(), k_trophyCount);
        // Every trophy starts locked, so one found unlocked later was earned by the test itself.
        for (int i = 0; i < k_trophyCount; ++i)
            profile->GetTrophy(i)->unlocked = 0;
        profile->SetDifficulty(GameSettings::DIFFICULTY_0);
        profile->Multiplayer().SetMatchType(0);

        // All of these are bare pointers to members of the fixture. A test that puts a local
        // object in one of them has to set it back before that object goes out of scope.
        Player.Arms = &Arms;
        TheWorld.Player = &Player;
        Screens.TheWorld = &TheWorld;
        Screens.Sync = &Sync;
        Gameplay::s_instance = &Screens;
    }

    void TearDown() override
    {
        // The menus go first, while the application still has its driver. The application then
        // lets go of the driver, and the reference SetUp got from new is dropped only after the
        // base fixture is torn down.
        Menus.reset();
        reel::register_log_callback(reel::standard_logger);
        App->setDriver(nullptr);
        tearDown();
        Driver->drop();
        EXPECT_EQ(chdir(SavedCwd), 0);
    }

    // A missing text gives "(none)", so a wrong path is not mistaken for a field that is empty.
    std::string text(const std::string& path)
    {
        const char* t = Menus->GetRenderFX()->GetText(path.c_str());
        return t ? t : "(none)";
    }
    reel::character* at(const std::string& path) { return find(path.c_str()); }
    bool unlocked(int trophy) { return GameSettings::GetInstance()->IsTrophyUnlocked(trophy); }
    // The player's name on line n (1 to 10), or "-" for an empty line whose rank is hidden.
    std::string line(int n)
    {
        const std::string name = text("menu_stats.lbl_player" + std::to_string(n) + "Name");
        reel::character* rank = at("menu_stats.Rank" + std::to_string(n));
        if (!rank)
            return "(no rank)";
        // With the rank visible the name is returned as it stands. With it hidden, an empty name
        // gives "-" and a leftover one is marked, so a line whose rank was hidden but whose name
        // was forgotten reads "(stale stale)".
        return rank->get_visible() ? name : name.empty() ? "-" : "(stale " + name + ")";
    }
    // Fills the ten lines with stale texts first, so that a line the screen forgets shows.
    void fillStats()
    {
        for (int n = 1; n <= 10; ++n)
        {
            Menus->GetRenderFX()->SetText(("menu_stats.lbl_player" + std::to_string(n) + "Name").c_str(), "stale",
                                          false);
            // The ranks are shown beforehand because an empty line must be hidden by the screen
            // itself. The lookup is not checked for null, so the multiplayer movie has to be
            // loaded before this helper is called.
            at("menu_stats.Rank" + std::to_string(n))->set_visible(true);
        }
        Screens.FillMultiplayerStatsScreen(Menus->GetMenuByName("menu_stats")->GetClip());
    }

    char SavedCwd[PATH_MAX] = {};
    int InGame = -1;
    int MpHud = -1;
    ScreensSync Sync;
    DeadArms Arms;
    TeamCharacter Player;
    ScreensWorld TheWorld;
    // Declared after the objects it points to, and therefore destroyed before them.
    ScreensGameplay Screens;
};

TEST_F(GameplayScreensTest, TheDebriefingShowsTheStatisticsAndAccuracyAboveThreeQuartersEarnsItsTrophy)
{
    Menus->LoadSWF(InGame);
    Screens.setChapters({{10, 11}, {20}});
    Screens.SetWorldToLoad(10);
    LevelStats& stats = TheWorld.GetLevelStats();
    stats.m_kills = 12;
    stats.m_headShots = 4;

    struct Case
    {
        int shots;
        int hits;
        const char* accuracy;
        bool trophy;
    };
    // Without a shot the accuracy is 0 % and nothing is divided by zero. 75 of 100 stays just
    // below the trophy, as it needs more than three quarters, and 76 earns it. 3 of 3 shows that a
    // handful of shots is enough.
    const Case cases[] = {{0, 0, "0 %", false}, {100, 75, "75 %", false}, {100, 76, "76 %", true}, {3, 3, "100 %", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.accuracy);
        // Locked again for each case, or the trophy earned at 76 % would make the 100 % case pass
        // without being earned.
        GameSettings::GetInstance()->GetTrophy(0)->unlocked = 0;
        stats.m_shotsFired = c.shots;
        stats.m_hits = c.hits;
        // 3725.9 s is 1 hour, 2 minutes and 5.9 seconds. The expected 1:02:05 shows that the
        // fraction is dropped, not rounded up to 06.
        stats.m_elapsedTime = 3725.9f;
        Screens.PushStatsScreen(7);
        EXPECT_EQ(text("menu_DEBRIEFING.stat_accuracy.lbl"), c.accuracy);
        EXPECT_EQ(unlocked(0), c.trophy);
    }
    EXPECT_EQ(Screens.GetDebriefingValue(), 7);
    EXPECT_EQ(text("menu_DEBRIEFING.stat_kills.lbl"), "12");
    EXPECT_EQ(text("menu_DEBRIEFING.stat_headshots.lbl"), "4");
    EXPECT_EQ(text("menu_DEBRIEFING.stat_time.lbl"), "1:02:05");
    EXPECT_EQ(text("menu_DEBRIEFING.stat_title"), "Harbour");
    // A faster run becomes the chapter's best time.
    stats.m_elapsedTime = 61.f;
    // World 10 is still the one to load, so the 61 s are compared with the 3725 s stored for
    // chapter 0 and replace them.
    Screens.PushStatsScreen(0);
    EXPECT_EQ(text("menu_DEBRIEFING.stat_time.lbl"), "0:01:01");
    EXPECT_EQ(text("menu_DEBRIEFING.stat_best_time.lbl"), "0:01:01");
    EXPECT_EQ(GameSettings::GetInstance()->GetTimeInSeconds(0), 61);
}

TEST_F(GameplayScreensTest, ChapterTrophiesUnlockTheirHardestTwinOnlyOnTheHardestDifficulty)
{
    // One world per chapter, so world 10 is chapter 0 and world 50 is chapter 4. No movie is
    // loaded here: the trophies are given without a debriefing on screen.
    Screens.setChapters({{10}, {20}, {30}, {40}, {50}});
    struct Case
    {
        int world;
        int difficulty;
        std::vector<int> trophies;
    };
    // Trophy flag 1 (no checkpoint reload) is set in every case: 32, and 33 on difficulty 3.
    const Case cases[] = {
        {10, 0, {13, 32}},
        {10, 3, {13, 14, 32, 33}},
        {50, 3, {7, 8, 32, 33}},
        // Chapter 2 with flag 4, chapter 3 with at most six air strikes.
        {30, 0, {20, 32}},
        {40, 0, {21, 32}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.world);
        // Trophies stay unlocked in the profile, so those of the case before are locked again
        // first.
        for (int i = 0; i < k_trophyCount; ++i)
            GameSettings::GetInstance()->GetTrophy(i)->unlocked = 0;
        GameSettings::GetInstance()->SetDifficulty(c.difficulty);
        // Six is the limit itself, so chapter 3's trophy is checked at the last count that still
        // earns it.
        TheWorld.GetLevelStats().m_airStrikes = 6;
        Screens.SetWorldToLoad(c.world);
        Screens.PushStatsScreen(0);
        std::vector<int> got;
        for (int i = 0; i < k_trophyCount; ++i)
            if (unlocked(i))
                got.push_back(i);
        // The whole list is compared, so a trophy too many fails as surely as a missing one;
        // chapter 0 on difficulty 0 must not give 14 or 33.
        EXPECT_EQ(got, c.trophies);
    }
}

TEST_F(GameplayScreensTest, TheDebriefingSavesTheNextWorldExceptOnTheCampaignsLastWorld)
{
    Screens.setChapters({{10, 11}, {20}});
    const std::string path = World::GetCheckPointFile();
    GameSettings* profile = GameSettings::GetInstance();
    struct Case
    {
        int world;
        int chapter;
        int section;
    };
    // Chapter and section are those of the world that follows. After world 10 comes section 1 of
    // the same chapter; after world 11, the last of its chapter, comes chapter 1 from section 0.
    for (const Case c : {Case{10, 0, 1}, Case{11, 1, 0}})
    {
        // Removed before each push, so the file read below can only be the one this push wrote.
        std::filesystem::remove(path);
        Screens.SetWorldToLoad(c.world);
        Screens.PushStatsScreen(0);
        EXPECT_EQ(profile->GetSavedChapter(), c.chapter) << c.world;
        EXPECT_EQ(profile->GetSavedChapterData(), c.section) << c.world;
        std::ifstream in(path, std::ios::binary);
        // The file opens with 32-bit integers, of which the second and third are the chapter and
        // the section to continue from. The fourth is read but not checked.
        std::int32_t header[4] = {};
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof(header))) << c.world;
        EXPECT_EQ(header[0], 8);
        EXPECT_EQ(header[1], c.chapter);
        EXPECT_EQ(header[2], c.section);
    }
    // The last world of the last chapter: the saved place and the file stay as they were.
    std::filesystem::remove(path);
    // A place that differs from the chapter 1, section 0 left by the loop and from world 20's own,
    // so saving either would show.
    profile->UpdateSavedContext(0, 1);
    Screens.SetWorldToLoad(20);
    Screens.PushStatsScreen(0);
    EXPECT_EQ(profile->GetSavedChapter(), 0);
    EXPECT_EQ(profile->GetSavedChapterData(), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(GameplayScreensTest, TheResultsScreenAlwaysHasTenLinesWithTheSecondTeamFromLineSix)
{
    Menus->LoadSWF(MpHud);
    using P = ScreensSync;
    struct Case
    {
        const char* name;
        int mode;
        std::vector<WorldSynchronizer::MatchPlayer> players;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"free for all", 0, {P::player("Ann", 1), P::player("Bob", 2), P::player("Cid", 1)},
         {"Ann", "Bob", "Cid", "-", "-", "-", "-", "-", "-", "-"}},
        {"two against three", 1,
         {P::player("Ann", k_teamA), P::player("Bob", k_teamA), P::player("Cid", k_teamB), P::player("Dan", k_teamB),
          P::player("Eve", k_teamB)},
         {"Ann", "Bob", "-", "-", "-", "Cid", "Dan", "Eve", "-", "-"}},
        // More players than lines: the screen stops at line 10, the padding included.
        {"six against six", 2,
         {P::player("A1", k_teamA), P::player("A2", k_teamA), P::player("A3", k_teamA), P::player("A4", k_teamA),
          P::player("A5", k_teamA), P::player("A6", k_teamA), P::player("B1", k_teamB), P::player("B2", k_teamB),
          P::player("B3", k_teamB), P::player("B4", k_teamB), P::player("B5", k_teamB), P::player("B6", k_teamB)},
         {"A1", "A2", "A3", "A4", "A5", "A6", "-", "-", "-", "-"}},
        {"no result", 3, {}, {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameSettings::GetInstance()->Multiplayer().SetMatchType(c.mode);
        Sync.Players = c.players;
        // Emptied so that the names recorded by one case are not taken for those of the next.
        Sync.LineNames.clear();
        fillStats();
        std::vector<std::string> lines;
        for (int n = 1; n <= 10; ++n)
            lines.push_back(line(n));
        EXPECT_EQ(lines, c.lines);
    }
    // The padding between the teams clears the synchroniser's names of those lines.
    GameSettings::GetInstance()->Multiplayer().SetMatchType(1);
    Sync.Players = cases[1].players;
    Sync.LineNames.clear();
    fillStats();
    EXPECT_EQ(Sync.LineNames[1], "Bob");
    EXPECT_EQ(Sync.LineNames[2], "(cleared)");
    EXPECT_EQ(Sync.LineNames[4], "(cleared)");
    EXPECT_EQ(Sync.LineNames[5], "Cid");
    EXPECT_EQ(text("menu_stats.lbl_team2label"), "Wolves");
    EXPECT_EQ(text("menu_stats.lbl_team2score"), "20");
}

TEST_F(GameplayScreensTest, TheResultsScreenAsksAgainForAnEmptyFriendList)
{
    Menus->LoadSWF(MpHud);
    // The local player is marked, and Bob is the other player, whose name is later the one in the
    // friend list.
    Sync.Players = {ScreensSync::player("Ann", k_teamA, 0, 0, true), ScreensSync::player("Bob", k_teamA)};
    // Without the online services the screen fills all the same.
    fillStats();
    EXPECT_EQ(line(2), "Bob");

    MerlinManager online;
    online.MakeSureConfigIsLoaded();
    KestrelUserFriend* friends = online.GetFriends();
    ASSERT_NE(friends, nullptr);
    // Nothing is under way before the screen is filled, so the pending request seen afterwards was
    // started by it.
    ASSERT_FALSE(friends->IsPending());
    fillStats();
    ASSERT_TRUE(friends->IsPending()) << "an empty list is asked for again";
    // The list's request is the one that stays (its answer carries the count too).
    const std::string sent = kestrel_test::DecodeRequest(friends->GetHttp()->GetRequestData());
    // Finding the text at position 0 makes this a test for how the request begins; the 61 is the
    // number that the reply fed in below also carries.
    EXPECT_EQ(sent.rfind("f|61|", 0), 0u) << sent;
    EXPECT_EQ(line(2), "Bob");

    // A list with a friend in it is not asked for again.
    friends->Cancel();
    FriendRecord bob;
    bob.name = "Bob";
    // The reply is handed over directly, without a network. It leaves one friend in the list, so
    // the next fill must not start a request.
    kestrel_test::Feed(*friends, ServiceSuccess(61, FriendListPayload({bob})));
    ASSERT_EQ(friends->GetFriendsCount(), 1);
    fillStats();
    EXPECT_FALSE(friends->IsPending());
}

TEST_F(GameplayScreensTest, RanksComeFromTheTotalXPAndTheWinnerTitlesTheScreen)
{
    Menus->LoadSWF(MpHud);
    GameSettings::GetInstance()->Multiplayer().SetMatchType(1);
    const std::int32_t* table = RanksMP::CurrentTable();
    // Rank r begins at table[r - 1]; XP lost in the match does not lower the total.
    struct Case
    {
        int stored;
        int gained;
        const char* rank;
        const char* points;
    };
    // The second and third case sit on either side of a threshold: 10 short with 9 gained stays at
    // rank 5, with 10 gained it reaches rank 6. A loss shows as -50 points but keeps rank 6. The
    // last total would overflow 32 bits and must still give the highest rank, 72.
    const Case cases[] = {
        {0, 0, "1", "0"},
        {table[5] - 10, 9, "5", "9"},
        {table[5] - 10, 10, "6", "10"},
        {table[5], -50, "6", "-50"},
        {INT32_MAX, 10, "72", "10"},
    };
    Sync.Players.clear();
    // All five are in the first team and so fill its block exactly, which puts case n - 1 on line
    // n.
    for (const Case& c : cases)
        Sync.Players.push_back(ScreensSync::player("P", k_teamA, c.stored, c.gained));
    Sync.Players[0].local = true;
    // A name that fills its buffer without a terminator shows whole and no further.
    std::memset(Sync.Players[1].name, 'Z', sizeof(Sync.Players[1].name));
    // The match is over and this device is neither server nor host, so both the winner's title and
    // the waiting text are expected.
    Sync.Completed = true;
    Screens.PushMultiplayerStatsScreen();
    for (int n = 1; n <= 5; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(text("menu_stats.Rank" + std::to_string(n) + ".rankNumber"), cases[n - 1].rank);
        EXPECT_EQ(text("menu_stats.lbl_player" + std::to_string(n) + "Points"), cases[n - 1].points);
    }
    // The expected name is exactly as long as the buffer, so a copy that ran on to look for a
    // terminator would show as extra characters.
    EXPECT_EQ(text("menu_stats.lbl_player2Name"), std::string(WorldSynchronizer::k_playerNameSize, 'Z'));
    EXPECT_EQ(text("menu_stats.mc_titre.lbl"), "Wolves wins");
    EXPECT_TRUE(at("menu_stats.mc_titre.lbl")->get_visible());
    EXPECT_EQ(text("menu_stats.lblWaitingForHost.lbl"), "Match over");
    // The local player's line is white, the others grey.
    reel::as_value colour;
    at("menu_stats.lbl_player1Name")->get_member(reel::zu_stringi("textColor"), &colour);
    EXPECT_EQ(colour.to_number(), double(0xFFFFFF));
    at("menu_stats.lbl_player2Name")->get_member(reel::zu_stringi("textColor"), &colour);
    EXPECT_EQ(colour.to_number(), double(0x999999));
}

TEST_F(GameplayScreensTest, TheLoadoutCountsDownTheRespawnInThirtiethsOfASecond)
{
    Menus->LoadSWF(MpHud);
    // The selector's first frame sets its choice variables.
    Menus->Update(0);
    // The loadout only writes into variables that already hold a string, so without this state the
    // check of the saved weapon below would mean nothing.
    ASSERT_TRUE(member(at("menu_weaponsSelector"), "primChoice").is_string());
    Screens.Selecting = true;
    struct Case
    {
        int stateTime;
        int frame;
        const char* seconds;
    };
    // The wait is 30 s, or 900 frames. 10000 ms are 300 frames and leave 600, shown as 20 s. 29990
    // ms are 899.7, cut to 899; the one frame left shows as 0 s. 60000 ms would be 1800 and are
    // held at 900.
    const Case cases[] = {{0, 0, "30"}, {10000, 300, "20"}, {29990, 899, "0"}, {60000, 900, "0"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stateTime);
        Arms.StateTime = c.stateTime;
        EXPECT_EQ(Screens.TimeLeftBeforeSpawn(), 900 - c.frame);
        Screens.UpdateMultiplayerWeaponSelectorScreen();
        EXPECT_EQ(at("menu_weaponsSelector.mc_timer")->get_current_frame(), c.frame);
        EXPECT_EQ(text("menu_weaponsSelector.mc_timer.lbl_timer.lbl"), c.seconds);
    }
    // The loadout writes the saved choices into the choice variables that hold a string.
    Screens.CustomizeWeaponMP();
    reel::as_value primary;
    at("menu_weaponsSelector")->get_member(reel::zu_stringi("primChoice"), &primary);
    EXPECT_EQ(std::string(primary.to_string()), std::to_string(GameSettings::GetInstance()->GetPrimaryWeapon()));
    // The terrorists' loadout is team 1's, whatever team 66/1 names.
    for (const int team : {k_teamA, k_teamB})
    {
        Player.Team = team;
        Screens.CustomizeWeaponMP();
        // The constants make the teams 0 and 1, so the flag must be false for the first pass and
        // true for the second.
        EXPECT_EQ(Menus->GetGlobalVariable("isTerrorist").to_bool(), team == 1) << team;
    }
}

TEST_F(GameplayScreensTest, TheLoadoutClosesOnceTheSelectionIsDoneAndThePlayerHasHealth)
{
    Menus->LoadSWF(MpHud);
    Menus->Update(0);
    LivingArms living;
    Player.Arms = &living;
    Screens.Selecting = true;
    struct Case
    {
        bool completed;
        float health;
        bool closes;
    };
    // A first spawn completes the selection and leaves the player at 0 health with arms that are
    // not dead: the loadout stays until the real respawn gives him health.
    for (const Case c : {Case{false, 100.f, false}, Case{true, 0.f, false}, Case{true, 100.f, true}})
    {
        SCOPED_TRACE(c.health);
        Menus->PushMenu(Menus->GetMenuByName("menu_weaponsSelector"));
        const int before = Menus->GetMenuStackCount();
        // The stack must hold something at this point, or an empty stack after the update would
        // not prove that the loadout was closed.
        ASSERT_GT(before, 0);
        Screens.SetWeaponSelectionCompleted(c.completed);
        Player.m_health = c.health;
        Screens.UpdateMultiplayerWeaponSelectorScreen();
        EXPECT_EQ(Menus->GetMenuStackCount() == 0, c.closes);
        // Takes down the loadout where it stayed open, so that each case starts with an empty
        // stack.
        Menus->GetMenuFX()->PopAll();
    }
    // The living arms are local to this test while the player belongs to the fixture, so the
    // pointer is put back before they go.
    Player.Arms = &Arms;
}

TEST_F(GameplayScreensTest, OnlyADeviceWhoseNextMatchCommandDoesNothingWaitsForTheHost)
{
    Menus->LoadSWF(MpHud);
    Sync.Players = {ScreensSync::player("Ann", k_teamA, 0, 0, true)};
    Sync.Completed = true;
    struct Case
    {
        bool server;
        bool host; // online: the room's owner
        const char* waiting;
    };
    for (const Case c :
         {Case{true, true, ""}, Case{true, false, ""}, Case{false, true, ""}, Case{false, false, "Match over"}})
    {
        Sync.Server = c.server;
        Sync.Host = c.host;
        // The label keeps its text between pushes. Emptied here, it shows "Match over" only if
        // this push wrote it.
        Menus->GetRenderFX()->SetText("menu_stats.lblWaitingForHost.lbl", "", false);
        Screens.PushMultiplayerStatsScreen();
        EXPECT_EQ(text("menu_stats.lblWaitingForHost.lbl"), c.waiting) << c.server << c.host;
    }
}

// A finished free-for-all as a real synchroniser holds it: Ann (slot 0) won with 3 kills against
// Bob's 1; the XP during the match is what the players' confirmations brought.
class FinishedMatchSync : public WorldSynchronizer
{
public:
    FinishedMatchSync(int ownSlot, Character* ann, Character* bob, int annXP, int bobXP)
    {
        m_ownSlot = ownSlot;
        seat(0, ann, "Ann", 3, annXP);
        seat(1, bob, "Bob", 1, bobXP);
        m_match.endState = END_FINISHED;
        // The scores were written straight into the match, so the change has to be flagged by
        // hand.
        m_scoresChanged = true;
    }

private:
    // Both players start 50 XP short of the second rank. Ann's confirmed 40 leave her 10 short, at
    // rank 1; counted twice, the 80 would lift her to rank 2.
    void seat(int slot, Character* character, const char* name, int kills, int xp)
    {
        m_slots[slot].character = character;
        std::snprintf(m_slots[slot].info.name, sizeof m_slots[slot].info.name, "%s", name);
        // Ann's rank depends on whether her points were raised once more.
        m_slots[slot].info.totalXP = static_cast<std::uint32_t>(RanksMP::CurrentTable()[1] - 50);
        // The reset comes before the kills and the taking part are set, so that it cannot undo
        // them.
        m_match.scores[slot].Reset();
        m_match.scores[slot].SetTakingPart(true);
        m_match.scores[slot].kills = static_cast<std::int16_t>(kills);
        m_xpDuringMatch[slot] = xp;
        // The count follows the last seat filled, so the seats have to be taken in order from slot
        // 0.
        m_playerCount = slot + 1;
    }
};

// The winner's own device counted his win award and confirmed it; the results screen adds
// nothing to it, so every device shows the same points and ranks.
TEST_F(GameplayScreensTest, EveryDeviceShowsTheWinnersPointsAsHisOwnDeviceConfirmedThem)
{
    Menus->LoadSWF(MpHud);
    // The characters outlive the synchronisers of all the cases, which hold only pointers to them.
    TeamCharacter ann;
    TeamCharacter bob;
    struct Case
    {
        const char* device;
        int ownSlot;
        int annXP; // -1: her confirmation has not come yet
        const char* annPoints;
    };
    for (const Case& c :
         {Case{"Ann's", 0, 40, "40"}, Case{"Bob's", 1, 40, "40"}, Case{"Bob's, unconfirmed", 1, -1, "-"}})
    {
        SCOPED_TRACE(c.device);
        // A new synchroniser for each case, alive for one pass only; the screens are pointed back
        // to the fixture's before it goes.
        FinishedMatchSync sync(c.ownSlot, &ann, &bob, c.annXP, 10);
        Screens.Sync = &sync;
        fillStats();
        EXPECT_EQ(line(1), "Ann");
        EXPECT_EQ(text("menu_stats.lbl_player1Points"), c.annPoints);
        EXPECT_EQ(text("menu_stats.Rank1.rankNumber"), "1");
        EXPECT_EQ(text("menu_stats.lbl_player2Points"), "10");
        // Filling the screen must leave the stored XP alone, even the -1 that marks a missing
        // confirmation and is shown as "-".
        EXPECT_EQ(sync.GetXpDuringMatch(0), c.annXP);
        Screens.Sync = &Sync;
    }
}

// Both functions are static and work from their arguments alone, so no fixture is needed.
TEST(GameplayAnnouncers, StartAndEndSoundsFollowModeTeamAndPlace)
{
    struct Start
    {
        int mode;
        bool firstTeam;
        int sound;
    };
    // Modes 1 and 3 are asked for the second team too, where mode 3 has a sound of its own. Modes
    // 4 and 7 have no start sound and give -1.
    for (const Start& c : {Start{0, true, 4681}, Start{1, false, 4693}, Start{2, true, 4670}, Start{3, true, 4676},
                           Start{3, false, 4677}, Start{4, true, -1}, Start{7, false, -1}})
        EXPECT_EQ(Gameplay::StartGameSound(c.mode, c.firstTeam), c.sound) << c.mode << c.firstTeam;

    struct End
    {
        bool completed;
        int mode;
        // Counted from 0, so the winner is at 0 and the last of three players at 2.
        int place;
        int players;
        bool won;
        bool firstTeam;
        int sound;
    };
    // In mode 0 second and third place have their own sounds only when somebody finished behind
    // them: place 1 of 3 gives 4683, but place 1 of 2 is last and gives 4680, as does place 5 of
    // 8. In mode 3 the sound depends on both the outcome and the team. A match that was not
    // completed gives 4687 even in mode 4, which is silent otherwise.
    const End ends[] = {
        {false, 4, 0, 2, true, true, 4687},
        {true, 4, 0, 2, true, true, -1},
        {true, 0, 0, 2, true, true, 4682},
        {true, 0, 1, 3, false, true, 4683},
        {true, 0, 1, 2, false, true, 4680},
        {true, 0, 2, 4, false, true, 4684},
        {true, 0, 2, 3, false, true, 4680},
        {true, 0, 5, 8, false, true, 4680},
        {true, 1, 0, 4, true, true, 4694},
        {true, 1, 0, 4, false, true, 4692},
        {true, 2, 0, 4, true, false, 4671},
        {true, 2, 0, 4, false, false, 4669},
        {true, 3, 0, 4, false, true, 4674},
        {true, 3, 0, 4, false, false, 4675},
        {true, 3, 0, 4, true, true, 4678},
        {true, 3, 0, 4, true, false, 4679},
    };
    for (const End& c : ends)
        EXPECT_EQ(Gameplay::EndGameSound(c.completed, c.mode, c.place, c.players, c.won, c.firstTeam), c.sound)
            << c.mode << " place " << c.place << " of " << c.players << (c.won ? " won" : " lost");
}

} // namespace
