// What a hit does to a soldier over doubles: death below one point, a dead soldier left alone, a
// refused non-finite damage, the soldier that cannot lose health but still flinches, the five
// attackers, god mode, a match kill counted by its kind in the player's career, and what Respawn
// (held while the connection error box is up) and a match player's first appearance restore.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/KillSignaturesMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/support/RecordingSynchronizer.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/PathGridWriter.h"

namespace tarn {
namespace test {
namespace {

using korin::core::vector3d;

class Soldier : public Character
{
public:
    Soldier(World& world, std::uint32_t characterFlags, std::uint32_t team)
        : Character(game::ClassCharacter, nullptr, world)
    {
        m_characterFlags = characterFlags;
        m_initialCharacterFlags = characterFlags;
        m_teamMask = team;
        m_maxHealth = 100;
        m_health = 100.f;
    }
    ~Soldier() override
    {
        m_weapons = nullptr;
        m_weaponAvailable = nullptr;
    }
    void SetFloor(float y)
    {
        m_floor.position.Y = y;
        m_floor.type = PhysicalMap::k_hitFloor;
        m_floor.index = 0;
        m_floor.distance = 1.f;
    }
    Weapon* GetCurrentWeapon() const override { return Held ? Held : Character::GetCurrentWeapon(); }
    using Character::m_flinchChance;
    using GameObject::SetFlag;
    Weapon* Held = nullptr;
};

constexpr std::uint32_t characterFlag(int n) { return static_cast<std::uint32_t>(game::characterFlag(n)); }
const std::uint32_t k_takesDamage = characterFlag(2);

class DamageTest : public ObjectModelTest
{
protected:
    Soldier& soldier(std::uint32_t flags = k_takesDamage, std::uint32_t team = 1)
    {
        Soldiers.push_back(std::make_unique<Soldier>(*Level, flags, team));
        return *Soldiers.back();
    }
    void TearDown() override
    {
        Soldiers.clear();
        ObjectModelTest::TearDown();
    }
    std::vector<std::unique_ptr<Soldier>> Soldiers;
};

TEST_F(DamageTest, HealthBelowOnePointIsDeathAndTheDeadAreLeftAlone)
{
    const struct
    {
        float health;
        float damage;
        bool dead;
        float after;
    } cases[] = {
        {10.f, 9.1f, true, 0.f},   // 0.9 left truncates to 0
        {10.f, 8.9f, false, 1.1f},
        {10.f, 0.f, false, 10.f},  // nothing to take
        {10.f, -5.f, false, 10.f}, // never heals
        {0.f, 50.f, true, 0.f},    // already dead: true, nothing else
        {10.f, std::numeric_limits<float>::quiet_NaN(), false, 10.f},
        {10.f, std::numeric_limits<float>::infinity(), false, 10.f},
    };
    for (const auto& c : cases)
    {
        Soldier& victim = soldier();
        Soldier& shooter = soldier(k_takesDamage, 2);
        victim.m_health = c.health;
        EXPECT_EQ(victim.DamageHealth(&shooter, c.damage, Character::DAMAGE_NORMAL), c.dead) << c.damage;
        EXPECT_NEAR(victim.m_health, c.after, 1e-4f) << c.damage;
        if (c.health <= 0.f || !std::isfinite(c.damage))
        {
            EXPECT_EQ(victim.GetNumAttackers(), 0) << "nothing changes";
        }
        if (c.dead && c.health > 0.f)
        {
            EXPECT_GE(victim.m_deathType, 1);
        }
    }
}

// A world whose rail mode the test sets.
class RailWorld : public ModelWorld
{
public:
    bool IsInRailMode() const override { return Rail; }
    bool Rail = false;
};

TEST_F(DamageTest, AGunnerDyingOnATurretStaysOnItOnlyWhileTheWorldRidesItsRail)
{
    Level = std::make_unique<RailWorld>();
    auto& world = static_cast<RailWorld&>(*Level);
    for (const bool rail : {false, true})
    {
        world.Rail = rail;
        // Neither the gunner nor its killer is the player.
        Soldier& gunner = soldier(k_takesDamage, 2);
        Soldier& shooter = soldier(k_takesDamage, 1);
        gunner.m_onTurret = true;
        EXPECT_TRUE(gunner.DamageHealth(&shooter, 500.f, Character::DAMAGE_NORMAL));
        EXPECT_EQ(gunner.m_onTurret, rail) << (rail ? "rail mode" : "no rail mode");
    }
}

TEST_F(DamageTest, WithoutTheDamageFlagASoldierKeepsItsHealthButFlinchesAndCounts)
{
    Soldier& victim = soldier(0);
    victim.SetFlag(23, true);
    victim.m_flinchChance = 100;
    Soldier& shooter = soldier(static_cast<std::uint32_t>(game::MainCharacterFlag), 2);
    EXPECT_FALSE(victim.DamageHealth(&shooter, 25.f, Character::DAMAGE_NORMAL));
    EXPECT_FLOAT_EQ(victim.m_health, 100.f);
    EXPECT_EQ(victim.GetFlinchType(), 3) << "25 is above 15/0, not above 15/1: big";
    EXPECT_EQ(victim.GetNumAttackers(), 1);
    EXPECT_EQ(victim.m_lastAttacker, &shooter);
    EXPECT_TRUE(victim.m_wasHit);
    EXPECT_EQ(victim.m_detectedEnemy, &shooter) << "a human's hit tells who shot";
}

TEST_F(DamageTest, AreaAndScriptDamageReachTheSoldier)
{
    // Halfway into a 100-unit reach: half of 80.
    Soldier& victim = soldier();
    struct Hands : Thing
    {
        using Thing::Thing;
        using Thing::HandDamage;
    };
    auto* made = new Hands(*Level, "bomb");
    list().Add(made);
    Hands& bomb = *made;
    const korin::core::aabbox3d<float> point(vector3d<float>(0.f, 0.f, 0.f));
    const int amount = GameObject::AreaDamageAmount(point, vector3d<float>(50.f, 0.f, 0.f), vector3d<float>(), 80, 100);
    EXPECT_EQ(amount, 40);
    EXPECT_FALSE(bomb.HandDamage(victim, amount));
    EXPECT_FLOAT_EQ(victim.m_health, 60.f);
    EXPECT_EQ(victim.m_lastAttacker, &bomb);

    // 58/62 with no argument, no melee damage and no weapon hands over a damage of nothing: the
    // soldier counts the object among its attackers, and is neither hurt nor hit.
    Soldier& untouched = soldier();
    bomb.SetTarget(&untouched);
    bomb.ProcessScriptInstruction(GetConstant(58, 62), 0);
    EXPECT_FLOAT_EQ(untouched.m_health, 100.f);
    EXPECT_EQ(untouched.GetNumAttackers(), 1);
    EXPECT_FALSE(untouched.m_wasHit);
}

// Arms whose kill cam runs for the given time.
class KillCamArms : public FPArms
{
public:
    KillCamArms(World& world, Character& owner, int timeLeft) : FPArms(game::ClassFPArms, &owner, world)
    {
        m_killCamTimeLeft = timeLeft;
    }
};

// While the player's arms show the kill cam only a script's damage reaches the player.
TEST_F(DamageTest, ThePlayerIgnoresHitsWhileItsArmsShowTheKillCam)
{
    for (const int timeLeft : {500, 0, -1})
    {
        Soldier& player = soldier(k_takesDamage | static_cast<std::uint32_t>(game::MainCharacterFlag));
        Soldier& shooter = soldier(k_takesDamage, 2);
        KillCamArms arms(*Level, player, timeLeft);
        player.m_arms = &arms;
        const bool shown = timeLeft > 0;
        EXPECT_FALSE(player.DamageHealth(&shooter, 10.f, Character::DAMAGE_NORMAL)) << timeLeft;
        EXPECT_FLOAT_EQ(player.m_health, shown ? 100.f : 90.f) << timeLeft;
        player.DamageHealth(nullptr, 10.f, Character::DAMAGE_SCRIPT);
        EXPECT_FLOAT_EQ(player.m_health, shown ? 90.f : 80.f) << timeLeft;
        player.m_arms = nullptr;
    }
}

TEST_F(DamageTest, GodModeKeepsThePlayerAtOnePoint)
{
    GameSettings& settings = *GameSettings::GetInstance();
    ASSERT_FALSE(settings.IsInGodMode());
    settings.ToggleGodMode();
    Soldier& player = soldier(k_takesDamage | static_cast<std::uint32_t>(game::MainCharacterFlag));
    Soldier& enemy = soldier(k_takesDamage, 2);
    const bool dead = player.DamageHealth(&enemy, 500.f, Character::DAMAGE_NORMAL);
    settings.ToggleGodMode();
    EXPECT_FALSE(dead);
    EXPECT_FLOAT_EQ(player.m_health, 1.f);
    EXPECT_TRUE(player.DamageHealth(&enemy, 500.f, Character::DAMAGE_NORMAL)) << "without it the player dies";
}

// A match whose host answers hits as the test says.
class HostAnswer : public WorldSynchronizer
{
public:
    bool RequestHit(Character*, GameObject*, float, int hitType) override
    {
        HitTypes.push_back(hitType);
        return Accept;
    }
    bool IsServer() const override { return false; }
    bool Accept = false;
    std::vector<int> HitTypes;
};

class MatchPlay : public Gameplay
{
public:
    using Gameplay::RaiseErrorBox;
    WorldSynchronizer* GetWorldSynchronizer() const override { return Sync; }
    bool IsInWeaponSelectorScreen() const override { return OnSelector; }
    WorldSynchronizer* Sync = nullptr;
    bool OnSelector = false;
};

TEST_F(DamageTest, AClientAppliesOnlyWhatTheHostAccepts)
{
    HostAnswer host;
    MatchPlay match;
    match.Sync = &host;
    Gameplay* const previous = Gameplay::s_instance;
    Gameplay::s_instance = &match;
    Soldier& victim = soldier();
    Soldier& shooter = soldier(k_takesDamage, 2);
    const bool refusedDead = victim.DamageHealth(&shooter, 30.f, Character::DAMAGE_HEADSHOT);
    const float refusedHealth = victim.m_health;
    const int refusedAttackers = victim.GetNumAttackers();
    host.Accept = true;
    const bool acceptedDead = victim.DamageHealth(&shooter, 30.f, Character::DAMAGE_MELEE);
    Gameplay::s_instance = previous;

    EXPECT_FALSE(refusedDead);
    EXPECT_FLOAT_EQ(refusedHealth, 100.f);
    EXPECT_EQ(refusedAttackers, 0);
    EXPECT_FALSE(acceptedDead);
    EXPECT_FLOAT_EQ(victim.m_health, 70.f);
    EXPECT_EQ(host.HitTypes, (std::vector<int>{1, 4})) << "head shot, then melee";
}

// A grenade launched by someone, or by nobody the match knows.
class Launched : public GameObject
{
public:
    Launched(World& world, GameObject* thrower) : GameObject(game::ClassGrenade, nullptr, world), Thrower(thrower) {}
    GameObject* GetThrower() const override { return Thrower; }
    GameObject* Thrower;
};

// In a match a grenade's hit stands for its thrower's (hit type 2): the thrower is the attacker,
// and a grenade with no thrower leaves no attacker at all.
TEST_F(DamageTest, InAMatchAGrenadesHitIsItsThrowers)
{
    HostAnswer host;
    host.Accept = true;
    MatchPlay match;
    match.Sync = &host;
    Gameplay* const previous = Gameplay::s_instance;
    Gameplay::s_instance = &match;
    Soldier& victim = soldier();
    Soldier& thrower = soldier(k_takesDamage, 2);
    Launched thrown(*Level, &thrower);
    Launched loose(*Level, nullptr);
    victim.DamageHealth(&thrown, 10.f, Character::DAMAGE_NORMAL);
    const GameObject* byThrown = victim.m_lastAttacker;
    victim.m_lastAttacker = nullptr;
    victim.ClearAttackers();
    victim.DamageHealth(&loose, 10.f, Character::DAMAGE_NORMAL);
    Gameplay::s_instance = previous;

    EXPECT_EQ(byThrown, &thrower);
    EXPECT_EQ(victim.m_lastAttacker, nullptr);
    EXPECT_EQ(victim.GetNumAttackers(), 0);
    EXPECT_FLOAT_EQ(victim.m_health, 80.f);
    EXPECT_EQ(host.HitTypes, (std::vector<int>{2, 2}));
}

TEST_F(DamageTest, SixSourcesLeaveFiveAttackers)
{
    Soldier& victim = soldier();
    std::vector<Soldier*> sources;
    for (int i = 0; i < 6; ++i)
        sources.push_back(&soldier(k_takesDamage, 2));
    for (Soldier* s : sources)
        victim.DamageHealth(s, 1.f, Character::DAMAGE_NORMAL);
    ASSERT_EQ(victim.GetNumAttackers(), Character::k_maxAttackers);
    for (int i = 0; i < Character::k_maxAttackers; ++i)
        EXPECT_EQ(victim.GetAttacker(i), sources[static_cast<std::size_t>(i)]);
    EXPECT_EQ(victim.GetAttacker(5), nullptr);
    EXPECT_FALSE(victim.AddAttacker(sources[5]));
    victim.ClearAttackers();
    EXPECT_EQ(victim.GetNumAttackers(), 0);
}

TEST_F(DamageTest, RespawnRestoresHealthStanceAndAnAvailableSlot)
{
    Soldier& s = soldier(k_takesDamage | characterFlag(4));
    GameObject* weapons[3] = {};
    int available[3] = {0, 0, 1};
    s.m_weapons = weapons;
    s.m_weaponAvailable = available;
    s.m_weaponSlotCount = 3;
    s.m_availableWeaponCount = 1;
    s.DamageHealth(nullptr, 500.f, Character::DAMAGE_SCRIPT);
    ASSERT_FLOAT_EQ(s.m_health, 0.f);
    s.m_characterFlags = 0;
    s.Respawn();
    EXPECT_FLOAT_EQ(s.m_health, 100.f);
    EXPECT_TRUE(s.IsCrouched()) << "7/4 without 7/7 crouches";
    EXPECT_EQ(s.GetCurrentWeaponSlot(), 2);
    EXPECT_EQ(s.m_characterFlags, s.m_initialCharacterFlags);
    EXPECT_EQ(s.m_deathType, 0);

    // A record that claims a weapon but has none available: one cycle, then no weapon.
    available[2] = 0;
    s.Respawn();
    EXPECT_EQ(s.GetCurrentWeaponSlot(), -1);
}

// A match whose host answers respawn requests as the test says.
class RespawnHost : public HostAnswer
{
public:
    bool RequestRespawn(Character*) override
    {
        ++Requests;
        return Grant;
    }
    void OnPlayerRespawn(Character*) override { ++Respawned; }
    bool IsMatchFinished() override { return Finished; }
    bool Grant = true;
    bool Finished = false;
    int Requests = 0;
    int Respawned = 0;
};

// A dead match player asks to come back: while the connection error box is up it asks nothing
// and changes nothing, until "QuitToMenu" lets go; a refusal is kept for the caller to retry; a
// grant revives it and, unless the match is over, counts its weapon selection as done.
TEST_F(DamageTest, AMatchPlayerComesBackOnlyWhenNothingHoldsItBackAndTheHostAgrees)
{
    const struct
    {
        const char* name;
        bool errorBox, letGo, grant, finished;
        float health;
        bool refused;
        int requests;
        bool selectionDone;
    } cases[] = {
        {"error box up", true, false, true, false, 0.f, false, 0, false},
        {"error box, then quit to the menu", true, true, true, false, 100.f, false, 1, true},
        {"refused", false, false, false, false, 0.f, true, 1, false},
        {"granted", false, false, true, false, 100.f, false, 1, true},
        {"granted after the end", false, false, true, true, 100.f, false, 1, false},
    };
    for (const auto& c : cases)
    {
        RespawnHost host;
        host.Grant = c.grant;
        host.Finished = c.finished;
        MatchPlay match;
        match.Sync = &host;
        if (c.errorBox)
            match.RaiseErrorBox(0);
        if (c.letGo)
            match.SetHoldMultiplayerLoadout(false);
        EXPECT_EQ(match.IsHoldingMultiplayerLoadout(), c.errorBox && !c.letGo) << c.name;
        Gameplay* const previous = Gameplay::s_instance;
        Gameplay::s_instance = &match;
        Soldier& player = soldier(k_takesDamage | static_cast<std::uint32_t>(game::MainCharacterFlag));
        player.m_health = 0.f;
        player.Respawn();
        Gameplay::s_instance = previous;

        EXPECT_FLOAT_EQ(player.m_health, c.health) << c.name;
        EXPECT_EQ(player.m_respawnRefused, c.refused) << c.name;
        EXPECT_EQ(host.Requests, c.requests) << c.name;
        EXPECT_EQ(host.Respawned, c.health > 0.f ? 1 : 0) << c.name;
        EXPECT_EQ(match.m_weaponSelectionCompleted, c.selectionDone) << c.name;
    }
}

// A match this device plays, with the statistics of its players.
class StatsMatch : public RecordingSync
{
public:
    StatsMatch() { StatsInit(); }
    bool SendOnlineScore(bool, bool) override { return false; }
};

class SignatureHud : public Hud
{
public:
    void StartKillSignatureUnlockedMessage(int name) override { Unlocked.push_back(name); }
    std::vector<int> Unlocked;
};

// The player's career statistics live in the process-wide profile: the test gives them back.
class CareerKeeper
{
public:
    CareerKeeper()
    {
        for (std::size_t i = 0; i < std::size(m_fields); ++i)
            m_saved[i] = *m_fields[i];
    }
    ~CareerKeeper()
    {
        for (std::size_t i = 0; i < std::size(m_fields); ++i)
            *m_fields[i] = m_saved[i];
        m_profile.SetXPWifi(m_wifiXP);
        m_profile.SetXPOnline(m_onlineXP);
    }

private:
    GameSettings& m_profile = *GameSettings::GetInstance();
    std::int32_t* m_fields[16] = {&m_profile.m_mpDeaths,      &m_profile.m_mpHeadshots,    &m_profile.m_mpMaxKillChain,
                                  &m_profile.m_mpFlagSteals,  &m_profile.m_mpBombDefuses,  &m_profile.m_mpKillsKnife,
                                  &m_profile.m_mpKillsRPG,    &m_profile.m_mpKillsSMG,     &m_profile.m_mpKillsPistol,
                                  &m_profile.m_mpKillsSniper, &m_profile.m_mpKillsAssault, &m_profile.m_mpKillsShotgun,
                                  &m_profile.m_mpKillsHeavy,  &m_profile.m_mpWifiKills,    &m_profile.m_mpWifiDeaths,
                                  &m_profile.m_mpWifiMatches};
    std::int32_t m_saved[16] = {};
    int m_wifiXP = m_profile.GetXPWifi();
    int m_onlineXP = m_profile.GetXPOnline();
};

// The game's constants and what a counted kill reads: the XP of the match actions (45/n) and
// their texts (81/n).
void loadMatchKillConstants()
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    for (int n = 0; n <= 15; ++n)
        constants.set(45, n, 10 * (n + 1));
    for (int n = 0; n < 256; ++n)
        constants.set(81, n, n);
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
}

// The player's blow that kills counts as a knife kill in its career, on the host that decides it
// and on a client that learns it from the host's record of the victim; the signature waiting for
// that many knife kills is unlocked and shown. Other kills count no knife.
TEST_F(DamageTest, AMatchKillByTheKnifeCountsAsAKnifeKill)
{
    const KillSignaturesMP::KillSignature* knifeSignature = nullptr;
    for (const auto& signature : KillSignaturesMP::killSignatures)
        if (signature.condition == KillSignaturesMP::CONDITION_KNIFE_KILLS && !knifeSignature)
            knifeSignature = &signature;
    ASSERT_NE(knifeSignature, nullptr);
    const struct
    {
        const char* name;
        bool client;
        int damageType;
        int knifeKills, headShots;
    } cases[] = {
        {"the host's blow", false, Character::DAMAGE_MELEE, 1, 0},
        {"the host's head shot", false, Character::DAMAGE_HEADSHOT, 0, 1},
        {"the host's shot", false, Character::DAMAGE_NORMAL, 0, 0},
        {"a client's blow", true, Character::DAMAGE_MELEE, 1, 0},
    };
    loadMatchKillConstants();
    const CareerKeeper keeper;
    GameSettings& profile = *GameSettings::GetInstance();
    Level->SetClock(5000, 4950);
    for (const auto& c : cases)
    {
        profile.m_mpKillsKnife = knifeSignature->threshold - 1;
        profile.m_mpHeadshots = 0;
        SignatureHud hud;
        RecordingMatchPlay match;
        match.TheHud = &hud;
        Gameplay* const previous = Gameplay::s_instance;
        Gameplay::s_instance = &match;
        StatsMatch sync;
        match.Sync = &sync;
        Weapon knifeHand;
        Soldier& player = soldier(k_takesDamage | static_cast<std::uint32_t>(game::MainCharacterFlag));
        player.Held = &knifeHand;
        Soldier& foe = soldier(k_takesDamage, 2);
        const int playerSlot = sync.AddPlayer(&player, game::TeamFirst, "player");
        sync.AddPlayer(&foe, game::TeamSecond, "foe");
        if (c.client)
        {
            // The host's record of the foe: no health left, the player its last attacker, by melee.
            sync.Plays = RecordingSync::Client;
            SyncStateGameObject record;
            record.bytes[7] = static_cast<std::uint8_t>(playerSlot << 2 | (WorldSynchronizer::HIT_MELEE & 3) << 6);
            record.bytes[8] = static_cast<std::uint8_t>(WorldSynchronizer::HIT_MELEE >> 2);
            foe.MP_SyncStateFrom(record);
        }
        else
            EXPECT_TRUE(foe.DamageHealth(&player, 500.f, c.damageType)) << c.name;
        Gameplay::s_instance = previous;

        EXPECT_FLOAT_EQ(foe.m_health, 0.f) << c.name;
        EXPECT_EQ(profile.m_mpKillsKnife, knifeSignature->threshold - 1 + c.knifeKills) << c.name;
        EXPECT_EQ(profile.m_mpHeadshots, c.headShots) << c.name;
        const bool shown =
            std::find(hud.Unlocked.begin(), hud.Unlocked.end(), knifeSignature->text) != hud.Unlocked.end();
        EXPECT_EQ(shown, c.knifeKills > 0) << c.name;
        player.Held = nullptr;
    }
}

// The first appearance in a match puts the player at a spawn point, unless the weapon selector
// is already up: there it stays until it has chosen.
TEST_F(DamageTest, AFirstMatchSpawnMovesToASpawnPointOffTheWeaponSelector)
{
    auto* point = new SpawnPointMP(game::ClassSpawnPointMP, nullptr, *Level);
    Structs::SpawnPointMP record;
    record.scale = {100, 100, 100};
    record.position.x = 400;
    record.position.z = 250;
    point->Load(record);
    list().Add(point);
    ASSERT_EQ(Level->MP_GetSpawnPointCount(), 1);
    for (const bool onSelector : {false, true})
    {
        RespawnHost host;
        MatchPlay match;
        match.Sync = &host;
        match.OnSelector = onSelector;
        Gameplay* const previous = Gameplay::s_instance;
        Gameplay::s_instance = &match;
        Soldier& player = soldier(k_takesDamage | static_cast<std::uint32_t>(game::MainCharacterFlag));
        player.MPFirstSpawn();
        Gameplay::s_instance = previous;

        EXPECT_EQ(host.Requests, 0) << "no request with no health to come back to";
        EXPECT_FLOAT_EQ(player.m_health, 0.f);
        const vector3d<float> expected = onSelector ? vector3d<float>() : point->GetPosition();
        EXPECT_FLOAT_EQ(player.GetPosition().X, expected.X) << onSelector;
        EXPECT_FLOAT_EQ(player.GetPosition().Z, expected.Z) << onSelector;
    }
}

TEST_F(DamageTest, AFirstMatchSpawnLeavesThePlayerHiddenWithNoHealth)
{
    Soldier& player = soldier(k_takesDamage | static_cast<std::uint32_t>(game::MainCharacterFlag));
    player.MPFirstSpawn();
    EXPECT_FLOAT_EQ(player.m_health, 0.f);
    EXPECT_FALSE(player.IsVisible());
    EXPECT_EQ(player.GetMaxHealthPoints(), 100) << "the maximum comes back";
    player.Respawn();
    EXPECT_FLOAT_EQ(player.m_health, 100.f);
}

// A soldier on a ledge 150 high, one tile wide along z, with level floor on both sides.
class LedgeWorld : public ModelWorld
{
public:
    LedgeWorld()
    {
        m_fallLimit1 = 200;
        m_fallLimit2 = 500;
        m_jumpDownLimit = 400;
    }
};

TEST(DeathAtALedge, AHeadShotFallsAboutHalfOfTheTime)
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 50, 40);
    constants.set(33, 6, 0);
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    {
        LedgeWorld level;
        PathGridRecord ledge = PathGridRecord::fromMap({".....", ".....", ".....", ".....", "....."}, 100);
        for (int row = 0; row < 5; ++row)
            ledge.setHeight(1, row, 150);
        Finder paths(oneGrid(ledge), 40);
        level.Paths = paths.Search.get();
        Soldier s(level, k_takesDamage, 1);
        s.SetPosition(vector3d<float>(100.f, 150.f, 200.f));
        s.SetFloor(150.f);
        std::srand(17);
        int falls = 0, headShots = 0;
        constexpr int k_trials = 400;
        for (int i = 0; i < k_trials; ++i)
        {
            s.m_health = 100.f;
            s.StopDeath();
            ASSERT_TRUE(s.DamageHealth(nullptr, 500.f, Character::DAMAGE_HEADSHOT));
            falls += s.m_deathType == 5 || s.m_deathType == 7;
            headShots += s.m_deathType == 4;
        }
        EXPECT_EQ(falls + headShots, k_trials);
        EXPECT_GT(falls, k_trials * 3 / 10);
        EXPECT_LT(falls, k_trials * 7 / 10);
    }
    FreeConstants();
}

} // namespace
} // namespace test
} // namespace tarn
