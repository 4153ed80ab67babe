// The statistics of a match over the real synchroniser: kills and what they pay (suicides, team
// kills, chains, first blood, assists, payback), defuse starts and their pause, level-ups and
// their announcements, the top rank, kill signatures, the online kill trophies and the XP
// sounds; the XP bar through the match start; kills added by weapon class; the player record's
// ring of kills and its damage memory.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/multiplayer/MultiplayerStatsManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/ui/MenuBase.h"
#include "tests/game/multiplayer/StatsFixture.h"

namespace tarn
{
namespace test
{
namespace
{

// Texts (81/n) and XP (45/n) of the actions.
constexpr int k_killText = 1194;
// In the first blood case two plain kills and one first blood must give exactly 2 * 100 + 50 = 250
// XP, so these amounts have to match what the statistics pay.
constexpr int k_killXP = 100;
constexpr int k_headshotText = 1193;
constexpr int k_assistText = 1182;
constexpr int k_chainText = 1195;
constexpr int k_chainXP = 110;
constexpr int k_startDefuseText = 1186;
constexpr int k_paybackText = 1197;
constexpr int k_lowHealthText = 1183;
constexpr int k_firstBloodText = 1188;
constexpr int k_firstBloodXP = 50;

// A synchroniser over the test's world whose players' slots and scores the test sets.
class MatchSynchronizer : public WorldSynchronizer
{
public:
    explicit MatchSynchronizer(World* world) : WorldSynchronizer(world) {}
    // Seating a slot also restarts its match XP at 0. The player count only ever grows, to the
    // highest seated slot plus one, so seating 0 to 3 gives 4 players. Seating slot 3 alone would
    // count three slots below it that hold no character from here.
    void seat(int slot, Character* character)
    {
        m_slots[slot].character = character;
        m_xpDuringMatch[slot] = 0;
        if (slot + 1 > m_playerCount)
            m_playerCount = slot + 1;
    }
    void setOwnSlot(int slot) { m_ownSlot = slot; }
    void setDeaths(int slot, int deaths) { m_match.scores[slot].deaths = static_cast<std::uint16_t>(deaths); }
    void setKills(int slot, int kills) { m_match.scores[slot].kills = static_cast<std::int16_t>(kills); }
    void end() { m_match.endState = END_FINISHED; }
    // The tests play a match this device does not host.
    bool IsMatchHost() const override { return false; }
    // Counts the upload requests instead of sending anything, so a test can check how often the
    // statistics asked for one. The result is false each time.
    bool SendOnlineScore(bool, bool) override
    {
        ++Uploads;
        return false;
    }
    int xp(int slot) const { return m_xpDuringMatch[slot]; }
    int Uploads = 0;
};

class StatsTest : public MatchFixture
{
public:
    // Besides the framework's own call, the table tests call this by hand for each case, after
    // TearDown(). The synchroniser has to be in Game.Sync with its slots filled before the
    // statistics are made and initialised over it.
    void SetUp() override
    {
        MatchFixture::SetUp();
        Sync = std::make_unique<MatchSynchronizer>(&TheWorld);
        Game.Sync = Sync.get();
        // Full health keeps the low-health bonus out of a case unless it lowers the health itself,
        // as those with 5 and 10 do.
        for (Player* p : {&Local, &Foe, &Other, &Mate})
            p->m_health = 100.f;
        // The local player alone holds the pistol, so m_mpKillsPistol tells its kills apart from
        // those of the three rifle holders.
        Local.Held = &Pistol;
        Foe.Held = &Rifle;
        Other.Held = &Rifle;
        Mate.Held = &Rifle;
        Sync->setOwnSlot(0);
        Sync->seat(0, &Local);
        Sync->seat(1, &Foe);
        Sync->seat(2, &Other);
        Sync->seat(3, &Mate);
        Stats = std::make_unique<MultiplayerStatsManager>();
        Stats->Init();
    }
    // Undoes SetUp() in reverse: the statistics go first, and Game.Sync is cleared before the
    // synchroniser it points to is destroyed.
    void TearDown() override
    {
        Stats.reset();
        Game.Sync = nullptr;
        Sync.reset();
        MatchFixture::TearDown();
    }

    // Sets the world's clock to an absolute time; it does not advance it by `ms`.
    void at(int ms) { TheWorld.setTime(ms); }
    void kill(Player& killer, Player& victim, bool headShot = false, bool knife = false)
    {
        Stats->IncKill(&killer, &victim, headShot, knife);
    }
    // How many XP messages of a text the local player was shown.
    int shown(int text) const
    {
        int n = 0;
        // rfind with position 0 tests for a prefix, and the comparison adds 0 or 1. The space
        // after the number keeps text 119 from matching "xp 1194 100".
        for (const std::string& line : TheHud.Lines)
            n += line.rfind("xp " + std::to_string(text) + " ", 0) == 0;
        return n;
    }

    ClassWeapon Pistol{ClassWeapon::PISTOL};
    ClassWeapon Rifle{ClassWeapon::ASSAULT};
    // Local and Mate share the first team, Foe and Other the second. A kill within either pair is
    // therefore a team kill once a case has chosen a team match type.
    Player Local{"Local", k_firstTeam, &TheWorld, true};
    Player Foe{"Foe", k_secondTeam, &TheWorld};
    Player Other{"Other", k_secondTeam, &TheWorld};
    Player Mate{"Mate", k_firstTeam, &TheWorld};
    // Declared before Stats, so that if members are destroyed without TearDown() the statistics
    // still go before the synchroniser.
    std::unique_ptr<MatchSynchronizer> Sync;
    std::unique_ptr<MultiplayerStatsManager> Stats;
};

TEST_F(StatsTest, KillsAndWhatTheyPay)
{
    // The local player kills two enemies `gap` ms apart.
    auto twoKills = [](int gap)
    {
        // The gap is captured by value because the returned function runs long after twoKills()
        // has ended.
        return [gap](StatsTest& t)
        {
            t.at(1000);
            t.kill(t.Local, t.Foe);
            t.at(1000 + gap);
            t.kill(t.Local, t.Other);
        };
    };
    // `play` drives the match and `check` looks at the result. Both get the fixture as an argument
    // because the table's functions capture no `this`.
    struct Case
    {
        const char* name;
        std::function<void(StatsTest&)> play;
        std::function<void(StatsTest&)> check;
    };
    const Case cases[] = {
        {"a suicide counts nothing", [](StatsTest& t) { t.kill(t.Local, t.Local); },
         [](StatsTest& t)
         {
             EXPECT_TRUE(t.TheHud.Lines.empty());
             EXPECT_EQ(t.Settings->GetXPWifi(), 0);
             EXPECT_EQ(t.Settings->m_mpDeaths, 0);
             EXPECT_EQ(t.Settings->m_mpKillsPistol, 0);
             // -1 means that the suicide did not even make a record for the player.
             EXPECT_EQ(t.Stats->GetPlayerId(&t.Local), -1);
         }},
        {"a team kill counts the weapon, the death and first blood only",
         [](StatsTest& t)
         {
             t.Settings->Multiplayer().SetMatchType(1);
             t.at(1000);
             // The local player's damage would make an assist in an enemy's kill.
             t.Stats->IncHit(&t.Local, &t.Other, 40.f);
             // Foe and Other are on the same team, so this too is a team kill, and the 40 damage
             // dealt by the local player must not turn into an assist.
             t.kill(t.Foe, t.Other);
             // Low health and a chain would pay.
             t.Local.m_health = 5.f;
             t.kill(t.Local, t.Mate);
             t.at(2000);
             // The kill comes 1000 ms after the last one, well inside the 5000 ms in which enemy
             // kills would chain.
             t.kill(t.Local, t.Mate);
         },
         [](StatsTest& t)
         {
             EXPECT_EQ(t.Settings->m_mpKillsPistol, 2);
             // No deaths are set in the scores, so both of the local player's team kills still
             // come early enough for first blood.
             EXPECT_EQ(t.shown(k_firstBloodText), 2);
             EXPECT_EQ(t.shown(k_assistText), 0);
             EXPECT_EQ(t.shown(k_killText), 0);
             EXPECT_EQ(t.shown(k_chainText), 0);
             EXPECT_EQ(t.shown(k_lowHealthText), 0);
             // The victim's damage records are cleared all the same.
             const PlayerStats* other = t.Stats->GetPlayerStats(t.Stats->GetPlayerId(&t.Other));
             // Stops this function before the next line would dereference a null record. An ASSERT
             // returns from the enclosing lambda, not from the whole test.
             ASSERT_NE(other, nullptr);
             EXPECT_EQ(other->GetDamageRecord(0).attacker, nullptr);
         }},
        {"a team kill of the local player counts its death",
         [](StatsTest& t)
         {
             t.Settings->Multiplayer().SetMatchType(2);
             // Opens the link as Wi-Fi, which is why the death also counts in m_mpWifiDeaths; the
             // online test passes true.
             t.Linked->open(false);
             t.kill(t.Mate, t.Local);
         },
         [](StatsTest& t)
         {
             EXPECT_EQ(t.Settings->m_mpDeaths, 1);
             EXPECT_EQ(t.Settings->m_mpWifiDeaths, 1);
             EXPECT_EQ(t.Sync->xp(3), 0); // the synchroniser keeps the local player's XP only
             EXPECT_EQ(t.Settings->GetXPWifi(), 0);
         }},
        {"kills 4999 ms apart make a chain of 2", twoKills(4999),
         [](StatsTest& t)
         {
             EXPECT_EQ(
                 t.TheHud.count("xp " + std::to_string(k_chainText) + " " + std::to_string(k_chainXP) + " chain 2"), 1);
             EXPECT_EQ(t.Settings->m_mpMaxKillChain, 2);
             EXPECT_EQ(t.Stats->GetPlayerStats(t.Stats->GetPlayerId(&t.Local))->GetKillChain(), 2);
         }},
        {"kills 5000 ms apart restart the chain", twoKills(5000),
         [](StatsTest& t)
         {
             EXPECT_EQ(t.shown(k_chainText), 0);
             EXPECT_EQ(t.shown(k_killText), 2);
             // A single kill is not recorded as a longest chain, so the profile stays at 0
             // although the current chain is 1.
             EXPECT_EQ(t.Settings->m_mpMaxKillChain, 0);
             EXPECT_EQ(t.Stats->GetPlayerStats(t.Stats->GetPlayerId(&t.Local))->GetKillChain(), 1);
         }},
        {"first blood only while at most one death is counted",
         [](StatsTest& t)
         {
             // One death in the scores still allows first blood. The second, set for slot 2 below,
             // makes the total 1 + 1 = 2 and ends it. The deaths are summed over the slots, not
             // taken from the victim's.
             t.Sync->setDeaths(1, 1);
             t.kill(t.Local, t.Foe);
             t.Sync->setDeaths(2, 1);
             // Far enough on that no chain XP enters the sum checked below.
             t.at(10000);
             t.kill(t.Local, t.Other);
         },
         [](StatsTest& t)
         {
             EXPECT_EQ(t.shown(k_firstBloodText), 1);
             EXPECT_EQ(t.Sync->xp(0), 2 * k_killXP + k_firstBloodXP);
             EXPECT_EQ(t.Settings->GetXPWifi(), 2 * k_killXP + k_firstBloodXP);
         }},
        {"an assist, a head shot and a low-health kill",
         [](StatsTest& t)
         {
             // Five deaths rule out first blood, leaving the assist, head shot and low-health
             // messages to be looked at.
             t.Sync->setDeaths(1, 5);
             t.at(1000);
             t.Stats->IncHit(&t.Local, &t.Foe, 30.f);
             t.Stats->IncHit(&t.Other, &t.Foe, 30.f); // equal damage: the earlier attacker
             t.kill(t.Mate, t.Foe);
             // A health of exactly 10 still counts as low.
             t.Local.m_health = 10.f;
             t.kill(t.Local, t.Other, true);
         },
         [](StatsTest& t)
         {
             EXPECT_EQ(t.shown(k_assistText), 1);
             // The head shot's text replaces the plain kill's, hence no k_killText below.
             EXPECT_EQ(t.shown(k_headshotText), 1);
             EXPECT_EQ(t.shown(k_killText), 0);
             EXPECT_EQ(t.shown(k_lowHealthText), 1);
             EXPECT_EQ(t.Settings->m_mpHeadshots, 1);
         }},
        {"damage older than the damage memory makes no assist",
         [](StatsTest& t)
         {
             t.at(1000);
             t.Stats->IncHit(&t.Local, &t.Foe, 30.f);
             // One millisecond past the memory, the smallest age at which the hit has to be
             // forgotten.
             t.at(1000 + k_damageMemory + 1);
             t.kill(t.Mate, t.Foe);
         },
         [](StatsTest& t) { EXPECT_EQ(t.shown(k_assistText), 0); }},
        {"payback once per life on the player who last killed you",
         [](StatsTest& t)
         {
             t.at(1000);
             // This death is what arms the payback: the kill at 2000 uses it up, and since the
             // local player does not die again the one at 4000 finds none.
             t.kill(t.Foe, t.Local);
             t.at(2000);
             t.kill(t.Local, t.Foe);
             t.at(3000);
             t.kill(t.Local, t.Other);
             // The foe's latest kill is still the local player, who has not died since.
             t.at(4000);
             t.kill(t.Local, t.Foe);
         },
         [](StatsTest& t) { EXPECT_EQ(t.shown(k_paybackText), 1); }},
        {"nothing once the match is finished",
         [](StatsTest& t)
         {
             t.Sync->end();
             t.kill(t.Local, t.Foe);
             t.Stats->IncCaptureFlag(&t.Local);
         },
         [](StatsTest& t)
         {
             EXPECT_TRUE(t.TheHud.Lines.empty());
             EXPECT_EQ(t.Settings->m_mpKillsPistol, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp() once, so each case first tears that state down and
        // builds a new one. The framework's final TearDown() then pairs with the last SetUp() of
        // the loop.
        TearDown();
        SetUp();
        c.play(*this);
        c.check(*this);
    }
}

TEST_F(StatsTest, DefuseStartsPayOncePerPause)
{
    // The wait is 5500 ms from the last paid start or the last cancel. In the third case the
    // cancel at 4000 moves its end to 9500, so the start at 9499 is unpaid, and being unpaid it
    // does not push the end further: the one at 9500 pays.
    const struct
    {
        const char* name;
        std::vector<std::pair<int, bool>> events; // time, cancel (else start)
        int paid;
    } cases[] = {
        {"5499 ms apart pay once", {{1000, false}, {6499, false}}, 1},
        {"5500 ms apart pay twice", {{1000, false}, {6500, false}}, 2},
        {"a cancel restarts the wait", {{1000, false}, {4000, true}, {9499, false}, {9500, false}}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Gives the local player a record, without which a defuse start pays nothing.
        Stats->PlayerConnected(&Local);
        for (const auto& [time, cancel] : c.events)
        {
            at(time);
            if (cancel)
                Stats->IncCancelDefuseBomb(&Local);
            else
                Stats->IncStartDefuseBomb(&Local);
        }
        EXPECT_EQ(shown(k_startDefuseText), c.paid);
    }
    // A character without a record earns nothing.
    Stats->IncStartDefuseBomb(&Foe);
    EXPECT_EQ(Sync->xp(1), 0);
}

TEST_F(StatsTest, LevelUpAnnouncesOnlyTheLastRankReached)
{
    // The bar shows progress within the rank. 400 of 450 at 700 XP puts rank 2 from 300 to 750.
    // After the win the XP is 1700, and 200 of 750 puts rank 4 from 1500 to 2250.
    Settings->SetXPWifi(700); // rank 2
    // SetUp() initialised the statistics before the XP was set, so they have to read the profile
    // again.
    Stats->Init();
    ASSERT_EQ(Stats->GetRank(), 2);
    EXPECT_EQ(XPBar->maximum, 450u);
    EXPECT_EQ(XPBar->value, 400u);

    Stats->IncEndMatch(&Local); // +1000: rank 4 (weapon 19 at rank 3, weapon 25 at rank 4)
    EXPECT_EQ(Stats->GetRank(), 4);
    const std::vector<std::string> expected = {"xp 1199 1000", "rank pop", "weapon 25", "rank 1026"};
    // Compares the whole list, so the order counts and a message for weapon 19 or rank 3 would
    // fail the test.
    EXPECT_EQ(TheHud.Lines, expected);
    EXPECT_EQ(unlockedTrophies(), std::vector<int>{39});
    EXPECT_EQ(Sounds.count(MultiplayerStatsManager::k_xpSound), 1);
    EXPECT_EQ(Sounds.count(MultiplayerStatsManager::k_rankUpSound), 1);
    EXPECT_EQ(Sounds.Loaded, std::vector<int>{MultiplayerStatsManager::k_xpSound});
    EXPECT_EQ(XPBar->maximum, 750u);
    EXPECT_EQ(XPBar->value, 200u);
    EXPECT_EQ(Sync->xp(0), k_winXP);
    // Two ranks were passed, yet the score is uploaded once.
    EXPECT_EQ(Sync->Uploads, 1);
}

TEST_F(StatsTest, AtTheTopRankXPAddsUpWithoutALevelUp)
{
    // Entry 71 is the XP at which rank 72 starts, so the player begins one XP short of the top
    // rank. The win's 1000 leaves it 999 past that entry, the number the bar shows.
    Settings->SetXPWifi(RanksMP::xpForRankWifi[71] - 1);
    Stats->Init();
    ASSERT_EQ(Stats->GetRank(), 71);
    Stats->IncEndMatch(&Local);
    ASSERT_EQ(Stats->GetRank(), 72);
    EXPECT_EQ(unlockedTrophies(), std::vector<int>{40});
    // The bar shows full at the top rank, however far the XP goes.
    EXPECT_EQ(XPBar->value, 999u);
    EXPECT_EQ(XPBar->maximum, 999u);

    TheHud.Lines.clear();
    Stats->IncEndMatch(&Local);
    EXPECT_EQ(Settings->GetXPWifi(), RanksMP::xpForRankWifi[71] + 1999);
    EXPECT_EQ(TheHud.Lines, std::vector<std::string>{"xp 1199 1000"});
    EXPECT_EQ(Stats->GetRank(), 72);
    EXPECT_EQ(XPBar->value, 1999u);
    EXPECT_EQ(XPBar->maximum, 1999u);
    // The sounds were not cleared between the two wins, so the single rank-up sound is the one for
    // reaching rank 72.
    EXPECT_EQ(Sounds.count(MultiplayerStatsManager::k_rankUpSound), 1);
}

TEST_F(StatsTest, AKillSignatureIsAnnouncedOnce)
{
    Settings->m_mpKillsPistol = 49; // signature 8 needs 50 kills
    // Neither first blood nor a rank reached uploads on the way.
    Settings->SetXPWifi(300);
    // Two deaths are one more than first blood allows. From 300 XP, three kills of 100 reach 600,
    // below the 750 at which rank 3 starts.
    Sync->setDeaths(1, 2);
    Stats->Init();
    kill(Local, Foe);
    // Two numbers packed into one: 4 in the high half and 572 in the low 16 bits, which prints as
    // 262716.
    const std::string fifty = "signature " + std::to_string((4 << 16) | 572);
    EXPECT_EQ(TheHud.count(fifty), 1);
    EXPECT_EQ(Sync->Uploads, 1);

    at(60000);
    kill(Local, Other);
    // Initialising again from the profile must not bring the announcement back, though the count
    // is now past 50.
    Stats->Init();
    at(120000);
    kill(Local, Foe);
    EXPECT_EQ(TheHud.count(fifty), 1);
    EXPECT_EQ(Sync->Uploads, 1);
}

TEST_F(StatsTest, OnlineKillTotalsUnlockTheirTrophiesExactly)
{
    Linked->open(true);
    const struct
    {
        int recorded;
        int matchKills;
        std::vector<int> trophies;
    } cases[] = {{90, 10, {24}}, {91, 10, {}}, {490, 10, {31}}, {1990, 10, {30}}};
    // The recorded online kills and those of the match are added, and a trophy needs the exact
    // total: 90 + 10 = 100 unlocks 24, while 91 + 10 = 101 unlocks nothing.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.recorded);
        // The unlocked list is compared whole, so what one case unlocked must not remain for the
        // next.
        Settings->LoadTrophiesData();
        onlineManager(c.recorded);
        // The match score already includes the kill reported below; that report does not raise it,
        // or the first total would be 101.
        Sync->setKills(0, c.matchKills);
        kill(Local, Foe);
        EXPECT_EQ(unlockedTrophies(), c.trophies);
    }
    // Online kills are not Wi-Fi kills.
    EXPECT_EQ(Settings->m_mpWifiKills, 0);
    // The fixture is not rebuilt in this loop, so the four cases' pistol kills add up.
    EXPECT_EQ(Settings->m_mpKillsPistol, 4);
}

TEST_F(StatsTest, DefusersInTheZoneEarnTheDefuse)
{
    BombZone zone;
    TheWorld.Bomb = &zone;
    zone.Inside = {&Local, &Foe};
    // The defuse pays only while match time is left, so this must be above zero before the first
    // completion.
    Sync->GetMatchBlock().timeRemaining = 1000;
    for (Player* p : {&Foe, &Local, &Mate})
        Stats->PlayerConnected(p);
    Stats->DefuseBombCompleted();
    // The local player is a defender (first team) in the zone; the foe is in the zone but
    // attacks; the mate defends outside it.
    EXPECT_EQ(TheHud.count("message Local 5416"), 1);
    // Two lines in all leave no room for a message about Foe or Mate.
    EXPECT_EQ(TheHud.Lines.size(), 2u);
    EXPECT_EQ(Settings->m_mpBombDefuses, 1);

    // A remote defender in the zone is announced, but the profile counts this device's player
    // only.
    TheHud.Lines.clear();
    zone.Inside = {&Mate};
    Stats->DefuseBombCompleted();
    EXPECT_EQ(TheHud.count("message Mate 5416"), 1);
    EXPECT_EQ(Settings->m_mpBombDefuses, 1);

    // Without time left nothing is paid.
    TheHud.Lines.clear();
    Sync->GetMatchBlock().timeRemaining = 0;
    Stats->DefuseBombCompleted();
    EXPECT_TRUE(TheHud.Lines.empty());
    // The zone is a local of this test, so the world must not keep its address into TearDown().
    TheWorld.Bomb = nullptr;
}

TEST_F(StatsTest, TheMatchStartKeepsTheXPBarTheStatisticsSet)
{
    // The HUD's match bars run from an earlier match; the XP bar is the statistics'.
    ProgressBar top(nullptr, nullptr, nullptr), bottom(nullptr, nullptr, nullptr);
    TheHud.m_progressBars[Hud::k_topBar] = &top;
    TheHud.m_progressBars[Hud::k_bottomBar] = &bottom;
    top.Start(1000, 10, false);
    bottom.Start(1000, 20, false);
    Settings->SetXPWifi(700); // rank 2: 400 of the rank's 450
    // Stats->Init() is deliberately not called after the XP changed: the 400 of 450 below shows
    // that the synchroniser's start brings the bar up to date and does not reset it with the match
    // bars.
    Sync->Init();
    EXPECT_EQ(XPBar->maximum, 450u);
    EXPECT_EQ(XPBar->value, 400u);
    EXPECT_FALSE(top.running);
    EXPECT_FALSE(bottom.running);
    EXPECT_EQ(bottom.value, 0u);
    // Both bars live on this function's stack and have to leave the HUD before it returns.
    TheHud.m_progressBars[Hud::k_topBar] = nullptr;
    TheHud.m_progressBars[Hud::k_bottomBar] = nullptr;
}

TEST_F(StatsTest, AddedKillsCountByTheClassOfThePlayersWeapon)
{
    const struct
    {
        ClassWeapon::Class kind;
        // A pointer to member lets one loop check the case's own counter and then that the other
        // six stayed at 0.
        std::int32_t GameSettings::*counter;
    } cases[] = {
        {ClassWeapon::PISTOL, &GameSettings::m_mpKillsPistol}, {ClassWeapon::RPG, &GameSettings::m_mpKillsRPG},
        {ClassWeapon::SMG, &GameSettings::m_mpKillsSMG},       {ClassWeapon::SNIPER, &GameSettings::m_mpKillsSniper},
        {ClassWeapon::ASSAULT, &GameSettings::m_mpKillsAssault}, {ClassWeapon::HEAVY, &GameSettings::m_mpKillsHeavy},
        {ClassWeapon::SHOTGUN, &GameSettings::m_mpKillsShotgun},
    };
    TheWorld.Main = &Local;
    MenuBase menu("menu_IGM");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Without this the counts of earlier cases would remain and fail the checks for 0.
        clearProfile();
        ClassWeapon held(c.kind);
        Local.Held = &held;
        // The text "1012" adds 12 kills, not 1012.
        menu.OnMultiplayerFSCommand("MPAddKill", "1012");
        EXPECT_EQ(Settings->*c.counter, 12);
        for (const auto& other : cases)
            if (other.counter != c.counter)
                EXPECT_EQ(Settings->*other.counter, 0);
    }
    // A weapon of no class, or no weapon, adds nothing.
    clearProfile();
    ClassWeapon unclassed(ClassWeapon::NONE);
    Local.Held = &unclassed;
    menu.OnMultiplayerFSCommand("MPAddKill", "5");
    // The weapon is a local, so this also keeps the player from pointing at it after the test.
    Local.Held = nullptr;
    menu.OnMultiplayerFSCommand("MPAddKill", "5");
    for (const auto& c : cases)
        EXPECT_EQ(Settings->*c.counter, 0);
    TheWorld.Main = nullptr;
}

TEST_F(StatsTest, TheRecordKeepsTheFourLatestKills)
{
    PlayerStats record(&Local);
    record.Init();
    // Kills are numbered back from the latest, which is 1. Without one the record gives null, and
    // -1 for the time.
    EXPECT_EQ(record.GetLastKill(1), nullptr);
    EXPECT_EQ(record.GetTimeSinceKill(1), -1);
    Player* victims[] = {&Foe, &Other, &Mate, &Foe, &Other, &Mate};
    // Six kills at 1000 to 6000 go through four places, leaving those at 3000 (Mate), 4000 (Foe),
    // 5000 (Other) and 6000 (Mate). Kill 4 is thus the one at 3000, and 5 is out of range, as is
    // 0.
    for (int i = 0; i < 6; ++i)
    {
        at(1000 * (i + 1));
        record.IncKill(victims[i]);
    }
    at(10000);
    EXPECT_EQ(record.GetLastKill(1)->victim, &Mate);
    EXPECT_EQ(record.GetTimeSinceKill(1), 4000);
    EXPECT_EQ(record.GetLastKill(4)->victim, &Mate);
    EXPECT_EQ(record.GetLastKill(4)->time, 3000);
    EXPECT_EQ(record.GetLastKill(5), nullptr);
    EXPECT_EQ(record.GetLastKill(0), nullptr);

    // A player who leaves keeps the kills' times without a victim.
    record.RemovePlayer(&Mate);
    EXPECT_EQ(record.GetLastKill(1)->victim, nullptr);
    EXPECT_EQ(record.GetLastKill(1)->time, 6000);

    // Ten attackers fill the damage records; an eleventh is not recorded.
    std::vector<std::unique_ptr<Player>> attackers;
    for (int i = 0; i < 11; ++i)
    {
        // Each attacker has its own allocation, so the addresses kept in the damage records stay
        // valid when the vector grows.
        attackers.push_back(std::make_unique<Player>("A", k_secondTeam, &TheWorld));
        record.ReceiveDamageFrom(attackers.back().get(), 1.f + static_cast<float>(i));
    }
    // The damages run from 1 to 11. The tenth attacker, with 10, is the highest recorded; the
    // eleventh dealt more but found no free record.
    EXPECT_EQ(record.GetAssist(nullptr), attackers[9].get());
    // A death empties the damage memory and makes the payback available again.
    record.IncDeath();
    EXPECT_EQ(record.GetAssist(nullptr), nullptr);
    EXPECT_TRUE(record.IsPaybackReady());
}

} // namespace
} // namespace test
} // namespace tarn
