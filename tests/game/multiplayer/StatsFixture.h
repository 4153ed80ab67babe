#pragma once
// A match as the statistics and the scoring see it: the profile (GameSettings' own instance)
// over a data folder with a trophy table, constants whose values tell the actions apart, a
// gameplay state with a recording HUD, a world whose elapsed game time the test sets, a
// recording sound manager, and characters holding weapons of a chosen class.

#include <algorithm>
#include <string>
#include <vector>

#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/CWlanIPhone.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/objects/TriggerZone.h"
#include "game/objects/Weapon.h"
#include "game/ui/ProgressBar.h"
#include "game/world/World.h"
#include "tests/game/app/data/SettingsFixture.h"

namespace tarn
{
namespace test
{

// Constant values of the match: 68/n is trophy n; 81/n is text 1000 + n; 83/n is 5000 + n.
constexpr int k_trophyCount = 80;
constexpr int k_damageMemory = 3000;
constexpr int k_firstTeam = 0;
constexpr int k_secondTeam = 1;
// 45/n is 10·(n + 1) except these, so that every action's XP is its own.
constexpr int k_winXP = 1000;

// A leaderboard that keeps the requests it is asked to send instead of sending them.
class RecordingLeaderboard : public BrimfallLeaderboard
{
public:
    int SendByGet(const char* request) override
    {
        Requests.push_back(request ? request : "");
        return 1;
    }
    std::vector<std::string> Requests;
};

class RecordingOnlineManager : public MerlinManager
{
protected:
    BrimfallLeaderboard* CreateLeaderboard() override { return new RecordingLeaderboard(); }
};

inline std::string matchConstants()
{
    ConstantsWriter w;
    for (int n = 0; n <= 25; ++n)
        w.set(71, n, n);
    for (int i = 0; i <= 199; ++i)
        w.set(81, i, 1000 + i);
    for (int i = 0; i <= 600; ++i)
        w.set(83, i, 5000 + i);
    for (int i = 0; i <= 15; ++i)
        w.set(45, i, 10 * (i + 1));
    w.set(45, 1, k_damageMemory);
    w.set(45, 15, k_winXP);
    for (int i = 0; i <= 50; ++i)
        w.set(68, i, i);
    // Object flags and states: one bit each.
    for (int i = 0; i <= 30; ++i)
    {
        w.set(19, i, 1 << i);
        w.set(20, i, 1 << i);
    }
    w.set(66, 1, k_firstTeam);
    w.set(66, 2, k_secondTeam);
    return w.finish();
}

class RecordingSoundManager : public SoundManager
{
public:
    int PlayEx(int id, const korin::core::vector3d<float>* pos, bool loop, float gain, float pitch, int group,
               bool streamed, void* owner, int channel) override
    {
        const bool plain =
            !pos && !loop && gain == 1.f && pitch == 1.f && group == 0 && !streamed && !owner && channel == -1;
        Played.push_back(plain ? id : -id);
        return 0;
    }
    void LoadSound(int id) override { Loaded.push_back(id); }
    void Stop(int id, int fadeMs) override { Stopped.push_back(id * 10000 + fadeMs); }
    int count(int id) const { return static_cast<int>(std::count(Played.begin(), Played.end(), id)); }
    std::vector<int> Played;
    std::vector<int> Loaded;
    std::vector<int> Stopped;
};

// Writes every message of a match's statistics as one line.
class RecordingHud : public Hud
{
public:
    void StartMessage(Character* character, int message) override
    {
        add("message " + std::string(character && character->GetCharacterName() ? character->GetCharacterName() : "?") +
            " " + std::to_string(message));
    }
    void StartXPMessage(int reason, int xp) override { add("xp " + std::to_string(reason) + " " + std::to_string(xp)); }
    void StartXPMessage(int reason, int xp, int chain) override
    {
        add("xp " + std::to_string(reason) + " " + std::to_string(xp) + " chain " + std::to_string(chain));
    }
    void StartNewRankMessage(int rankName) override { add("rank " + std::to_string(rankName)); }
    void StartGrenadeFragUnlockedMessage(int count) override { add("frag " + std::to_string(count)); }
    void StartGrenadeFlashUnlockedMessage(int count) override { add("flash " + std::to_string(count)); }
    void StartSkillUnlockedMessage(int skill, int level) override
    {
        add("skill " + std::to_string(skill) + " " + std::to_string(level));
    }
    void StartKillSignatureUnlockedMessage(int name) override { add("signature " + std::to_string(name)); }
    void StartWeaponUnlockedMessage(int weapon) override { add("weapon " + std::to_string(weapon)); }
    void RankPop() override { add("rank pop"); }
    void SwitchTopBarPosition() override { add("switch"); }

    void add(const std::string& line) { Lines.push_back(line); }
    int count(const std::string& line) const { return static_cast<int>(std::count(Lines.begin(), Lines.end(), line)); }
    std::vector<std::string> Lines;
};

// The active bomb site: the test says who stands in it.
class BombZone : public TriggerZone
{
public:
    BombZone() { m_insideTestOverridden = true; }
    bool TestInZone(GameObject* object) const override
    {
        return std::find(Inside.begin(), Inside.end(), object) != Inside.end();
    }
    std::vector<GameObject*> Inside;
};

class StatsWorld : public World
{
public:
    GameObject* MP_GetBomb() const override { return Bomb; }
    Character* GetMainCharacter() const override { return Main ? Main : World::GetMainCharacter(); }
    void setTime(int ms) { m_elapsedGameTime = static_cast<std::uint32_t>(ms); }
    BombZone* Bomb = nullptr;
    Character* Main = nullptr;
};

class ClassWeapon : public Weapon
{
public:
    enum Class
    {
        PISTOL,
        RPG,
        SMG,
        SNIPER,
        ASSAULT,
        HEAVY,
        SHOTGUN,
        // A class the kill counters do not count.
        NONE
    };
    explicit ClassWeapon(Class c) : Kind(c) {}
    bool IsPistol() const override { return Kind == PISTOL; }
    bool IsRPG() const override { return Kind == RPG; }
    bool IsSubMachine() const override { return Kind == SMG; }
    bool IsSniper() const override { return Kind == SNIPER; }
    bool IsAssault() const override { return Kind == ASSAULT; }
    bool IsHeavy() const override { return Kind == HEAVY; }
    bool IsShotgun() const override { return Kind == SHOTGUN; }
    Class Kind;
};

class Player : public Character
{
public:
    Player(const char* name, int team, World* world, bool local = false) : Name(name), Team(team), Local(local)
    {
        m_world = world;
        m_health = 100.f;
    }
    bool IsMainCharacter() const override { return Local; }
    int GetTeam() const override { return Team; }
    Weapon* GetCurrentWeapon() const override { return Held; }
    int GetMaxHealthPoints() const override { return 100; }
    const char* GetCharacterName() const override { return Name; }
    const char* Name;
    int Team;
    bool Local;
    Weapon* Held = nullptr;
};

// The application with a transport of its own kind: none, local or online.
class StatsApplication : public DataApplication
{
public:
    void open(bool online)
    {
        delete m_comms;
        m_comms = new CWlanIPhone(online);
    }
    void close()
    {
        delete m_comms;
        m_comms = nullptr;
    }
};

class StatsGameplay : public GameplayDouble
{
public:
    World* GetWorld() const override { return WorldPtr; }
    World* WorldPtr = nullptr;
};

class MatchFixture : public SettingsTest
{
public:
    // Objects read constants while they go: the table stays until the fixture's last member
    // is gone (this one goes last).
    struct ConstantsKeeper
    {
        ~ConstantsKeeper() { FreeConstants(); }
    } Keeper;

    void SetUp() override
    {
        SettingsTest::SetUp();
        App.reset();
        auto app = std::make_unique<StatsApplication>();
        Linked = app.get();
        App = std::move(app);
        const std::string constants = matchConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        std::vector<TrophyData> trophies(k_trophyCount);
        installTrophies(buildTrophyResource(trophies));
        RanksMP::RanksCache.clear();

        Settings = GameSettings::GetInstance();
        Settings->LoadTrophiesData();
        clearProfile();
        SoundManager::s_instance = &Sounds;
        Sounds.Played.clear();
        Sounds.Loaded.clear();
        Sounds.Stopped.clear();
        TheHud.Lines.clear();
        TheWorld.setTime(0);
        TheWorld.Bomb = nullptr;

        Game.WorldPtr = &TheWorld;
        Game.HudPtr = &TheHud;
        Gameplay::s_instance = &Game;
        XPBar = new ProgressBar(nullptr, nullptr, nullptr);
        TheHud.m_progressBars[Hud::k_experienceBar] = XPBar;
    }

    void TearDown() override
    {
        TheHud.m_progressBars[Hud::k_experienceBar] = nullptr;
        delete XPBar;
        delete MerlinManager::Singleton;
        MerlinManager::Singleton = nullptr;
        Settings->LoadTrophiesData();
        clearProfile();
        RanksMP::RanksCache.clear();
        SettingsTest::TearDown();
        const std::string constants = matchConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
    }

    // The process-wide profile starts every test empty.
    void clearProfile()
    {
        Settings->SetXPWifi(0);
        Settings->SetXPOnline(0);
        for (std::int32_t* counter :
             {&Settings->m_mpDeaths, &Settings->m_mpHeadshots, &Settings->m_mpMaxKillChain, &Settings->m_mpFlagSteals,
              &Settings->m_mpBombDefuses, &Settings->m_mpKillsKnife, &Settings->m_mpKillsRPG, &Settings->m_mpKillsSMG,
              &Settings->m_mpKillsPistol, &Settings->m_mpKillsSniper, &Settings->m_mpKillsAssault,
              &Settings->m_mpKillsShotgun, &Settings->m_mpKillsHeavy, &Settings->m_mpWifiKills,
              &Settings->m_mpWifiDeaths, &Settings->m_mpWifiMatches})
            *counter = 0;
        Settings->Multiplayer().SetMatchType(0);
    }

    // An online services manager with its components made, whose leaderboard keeps the requests
    // it would send and whose own entry has `kills`.
    RecordingLeaderboard& onlineManager(int kills = 0)
    {
        if (!MerlinManager::Singleton)
            new RecordingOnlineManager();
        MerlinManager::Singleton->MakeSureConfigIsLoaded();
        auto& board = static_cast<RecordingLeaderboard&>(*MerlinManager::Singleton->GetBrimfallLeaderboard());
        board.GetOwnEntry().stats[BrimfallLeaderboard::STAT_KILLS] = kills;
        return board;
    }

    std::vector<int> unlockedTrophies() const
    {
        std::vector<int> ids;
        for (int i = 0; i < k_trophyCount; ++i)
            if (Settings->IsTrophyUnlocked(i))
                ids.push_back(i);
        return ids;
    }

    StatsApplication* Linked = nullptr;
    GameSettings* Settings = nullptr;
    RecordingSoundManager Sounds;
    RecordingHud TheHud;
    StatsWorld TheWorld;
    StatsGameplay Game;
    ProgressBar* XPBar = nullptr;
};

} // namespace test
} // namespace tarn
