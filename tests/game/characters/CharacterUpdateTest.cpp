// The soldier's frame update and health without a scene: the low-health level and its sounds,
// regeneration and its delay, the cut of the warning in a match without regeneration, the aim
// timer, the player's own motion held while its arms warp or show the kill cam, the push-away, the
// local obstructor table, a hidden remote copy, scripted turning, the smoothed display yaw and the
// position queries.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/korinMath.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/world/Gameplay.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/ObjectModelFixture.h"

using namespace tarn::test;
using namespace tarn::test::game;
using korin::core::vector3d;
typedef vector3d<float> V3;

namespace {

constexpr float k_pi = korin::core::PI;
constexpr int k_pushRadius = 100;
constexpr int k_pushReach = 150;
constexpr int k_pushAside = 30;
constexpr int k_regenKeptPercent = 25;
constexpr int k_soundValue = 7;
constexpr int k_soundFade = 300;
constexpr int k_matchCut = 5000;
constexpr int k_critical = 30;
constexpr int k_low = 60;
constexpr int k_deadTurnDegrees = 10;

std::string updateConstants()
{
    ConstantsWriter constants;
    gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 15, k_deadTurnDegrees);
    constants.set(6, 28, k_pushRadius);
    constants.set(6, 29, k_pushReach);
    constants.set(6, 44, k_regenKeptPercent);
    constants.set(6, 46, k_soundValue);
    constants.set(6, 47, k_soundFade);
    constants.set(6, 48, k_matchCut);
    constants.set(6, 49, 20);
    constants.set(6, 50, 40);
    constants.set(6, 51, k_pushAside);
    constants.set(6, 67, k_critical);
    constants.set(6, 68, k_low);
    constants.set(6, 72, 10);
    constants.set(6, 73, 30);
    constants.set(6, 74, 1);
    // The skills' name texts.
    for (int n = 0; n < 256; ++n)
        constants.set(81, n, n);
    return constants.finish();
}

// A soldier whose fields the tests set; human unless told otherwise.
class Soldier : public Character
{
public:
    explicit Soldier(World& world, std::uint32_t characterFlags = 0) : Character(ClassCharacter, nullptr, world)
    {
        m_characterFlags = m_initialCharacterFlags = characterFlags;
        m_flags = m_initialFlags = static_cast<std::uint32_t>(objectFlag(27));
    }
    bool IsHuman() const override { return Human; }
    Weapon* GetCurrentWeapon() const override { return Held; }
    void Place(const V3& p, float yaw = 0.f)
    {
        m_position = m_previousPosition = p;
        m_rotation.Y = yaw;
    }
    void SetObjectFlags(std::uint32_t flags) { m_flags = m_initialFlags = flags; }
    void SetDelta(const V3& delta) { m_positionDelta = delta; }
    // Moved this frame from where Place put it.
    void MoveTo(const V3& p) { m_position = p; }
    // Every motion step the soldier takes, taken as asked.
    bool MoveFromAnimationMotion(const V3& step, int dt) override
    {
        Steps.push_back(step);
        return Character::MoveFromAnimationMotion(step, dt);
    }
    using GameObject::HasFlag;
    // Standing on grid `grid` of the world's path finder.
    void StandOnGrid(int grid)
    {
        m_floor = PhysicalMap::CollisionResult();
        m_floor.distance = 1.f;
        m_floor.type = PhysicalMap::k_hitFloor;
        m_floor.index = grid;
    }
    bool Human = true;
    Weapon* Held = nullptr;
    std::vector<V3> Steps;
};

// The player's arms, warping to an object or showing the kill cam as the test says.
class BusyArms : public FPArms
{
public:
    BusyArms(World& world, Character& owner, bool warping, int killCamLeft) : FPArms(ClassFPArms, &owner, world)
    {
        m_warpElapsed = warping ? 0 : -1;
        m_killCamTimeLeft = killCamLeft;
    }
};

// A weapon whose record gives its aim time and range.
class Gun : public Weapon
{
public:
    Gun(int aimTime, float range)
    {
        m_record = new Structs::Weapon;
        m_record->aimTime = aimTime;
        m_shootingRange = range;
    }
};

class RecordingSounds : public SoundManager
{
public:
    struct Call
    {
        bool play;
        int id;
        bool loop;
        int value;
        bool operator==(const Call& o) const { return play == o.play && id == o.id && loop == o.loop && value == o.value; }
    };
    int PlayEx(int id, const V3*, bool loop, float, float, int value, bool, void*, int) override
    {
        Calls.push_back({true, id, loop, value});
        return 1;
    }
    void Stop(int id, int fade) override { Calls.push_back({false, id, false, fade}); }
    int GetPlayingTime(int id) override { return id == PlayingId ? PlayingTime : -1; }
    std::vector<Call> Calls;
    int PlayingId = -1;
    int PlayingTime = -1;
};

void PrintTo(const RecordingSounds::Call& c, std::ostream* os)
{
    *os << (c.play ? "play " : "stop ") << c.id << (c.loop ? " loop " : " ") << c.value;
}

class HostSynchronizer : public WorldSynchronizer
{
public:
    bool IsServer() const override { return Host; }
    bool Host = true;
};

class MatchGameplay : public Gameplay
{
public:
    WorldSynchronizer* GetWorldSynchronizer() const override { return Sync; }
    WorldSynchronizer* Sync = nullptr;
};

class CrowdWorld : public ModelWorld
{
public:
    Character* GetMainCharacter() const override { return Main; }
    Character* const* GetAllCharacters(int& count) const override
    {
        count = static_cast<int>(Crowd.size());
        return Crowd.empty() ? nullptr : Crowd.data();
    }
    void FailMission() { m_missionFailed = true; }
    std::vector<Character*> Crowd;
    Character* Main = nullptr;
};

class CharacterUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string constants = updateConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<CrowdWorld>();
        SoundManager::s_instance = &Sounds;
    }
    void TearDown() override
    {
        SoundManager::s_instance = nullptr;
        Gameplay::s_instance = nullptr;
        GameSettings::GetInstance()->Multiplayer().SetRegeneration(false);
        Level.reset();
        FreeConstants();
    }
    // The player at `health` of `maximum`, without regeneration.
    std::unique_ptr<Soldier> player(float health, int maximum)
    {
        auto p = std::make_unique<Soldier>(*Level, static_cast<std::uint32_t>(MainCharacterFlag));
        p->m_health = health;
        p->m_maxHealth = maximum;
        return p;
    }
    // The calls the level's change made.
    std::vector<RecordingSounds::Call> take()
    {
        std::vector<RecordingSounds::Call> calls;
        calls.swap(Sounds.Calls);
        return calls;
    }
    static RecordingSounds::Call play(int id) { return {true, id, true, k_soundValue}; }
    static RecordingSounds::Call stop(int id) { return {false, id, false, k_soundFade}; }

    std::unique_ptr<CrowdWorld> Level;
    RecordingSounds Sounds;
};

} // namespace

// ---- health

TEST_F(CharacterUpdateTest, TheLowHealthLevelLoopsOneWarningAndStopsTheOther)
{
    auto p = player(55, 100);
    p->UpdateHealth(33);
    EXPECT_EQ(p->m_lowHealthLevel, 1);
    EXPECT_EQ(take(), (std::vector<RecordingSounds::Call>{stop(4842), play(4848)}));
    // The same level again changes nothing.
    p->UpdateHealth(33);
    EXPECT_TRUE(take().empty());

    p->m_health = 29.9f;
    p->UpdateHealth(33);
    EXPECT_EQ(p->m_lowHealthLevel, 2);
    EXPECT_EQ(take(), (std::vector<RecordingSounds::Call>{stop(4848), play(4842)}));

    // Health exactly 0 is no critical health: both warnings stop.
    p->m_health = 0.f;
    p->UpdateHealth(33);
    EXPECT_EQ(p->m_lowHealthLevel, 0);
    EXPECT_EQ(take(), (std::vector<RecordingSounds::Call>{stop(4848), stop(4842)}));
}

TEST_F(CharacterUpdateTest, TheLevelFollowsTheTruncatedPercentOfTheMaximum)
{
    const struct
    {
        float health;
        int maximum;
        int level;
    } cases[] = {
        {55, 100, 1},   {60, 100, 0}, {59.99f, 100, 1}, {30, 100, 1},  {29.99f, 100, 2}, {0.01f, 100, 2},
        {32, 110, 2},   {65, 110, 1}, {66, 110, 0}, {100, 100, 0},    {55, 0, 0},    {55, -5, 0},      {-3, 100, 0},
    };
    for (const auto& c : cases)
    {
        auto p = player(c.health, c.maximum);
        EXPECT_EQ(p->GetLowHealthLevel(), c.level) << c.health << " of " << c.maximum;
    }
}

TEST_F(CharacterUpdateTest, OnlyThePlayerHearsTheWarning)
{
    Soldier guard(*Level);
    guard.m_health = 10;
    guard.m_maxHealth = 100;
    guard.UpdateHealth(33);
    EXPECT_EQ(guard.m_lowHealthLevel, 0);
    EXPECT_TRUE(take().empty());
    // Once the mission failed the player's health stands still.
    auto p = player(10, 100);
    Level->FailMission();
    p->UpdateHealth(33);
    EXPECT_TRUE(take().empty());
}

TEST_F(CharacterUpdateTest, AHitEveryTwoSecondsWithAThreeSecondDelayNeverRegenerates)
{
    Soldier s(*Level);
    s.m_health = 50;
    s.m_maxHealth = 100;
    s.m_regenRate = 10;
    s.m_regenDelay = 3000;
    for (int t = 0; t < 20000; t += 20)
    {
        // What a hit does: some damage and the delay starts again.
        if (t % 2000 == 0)
        {
            s.m_health -= 1.f;
            s.m_regenTimer = s.m_regenDelay;
        }
        const float before = s.m_health;
        s.UpdateHealth(20);
        ASSERT_EQ(s.m_health, before) << "at " << t << " ms";
    }
    EXPECT_EQ(s.m_health, 40.f);
    // Unhurt for the delay, it regenerates at its rate and stops at its maximum.
    s.m_regenTimer = s.m_regenDelay;
    s.UpdateHealth(2999);
    EXPECT_EQ(s.m_health, 40.f);
    s.UpdateHealth(1000);
    EXPECT_FLOAT_EQ(s.m_health, 50.f);
    s.UpdateHealth(100000);
    EXPECT_EQ(s.m_health, 100.f);
    // A character that may not regenerate, or has no rate, keeps its health.
    s.m_health = 50;
    s.m_canRegenerate = false;
    s.UpdateHealth(1000);
    EXPECT_EQ(s.m_health, 50.f);
}

TEST_F(CharacterUpdateTest, InAMatchOnlyTheHostRegeneratesAndOnlyWhenTheMatchAllowsIt)
{
    HostSynchronizer sync;
    MatchGameplay match;
    match.Sync = &sync;
    Gameplay::s_instance = &match;
    const struct
    {
        bool allowed;
        bool host;
        float health;
    } cases[] = {{false, true, 50}, {true, false, 50}, {true, true, 60}};
    for (const auto& c : cases)
    {
        GameSettings::GetInstance()->Multiplayer().SetRegeneration(c.allowed);
        sync.Host = c.host;
        Soldier s(*Level);
        s.m_health = 50;
        s.m_maxHealth = 100;
        s.m_regenRate = 10;
        s.UpdateHealth(1000);
        EXPECT_FLOAT_EQ(s.m_health, c.health) << c.allowed << " " << c.host;
    }
}

TEST_F(CharacterUpdateTest, WithoutRegenerationAMatchCutsAWarningThatPlayedTooLong)
{
    HostSynchronizer sync;
    MatchGameplay match;
    match.Sync = &sync;
    Gameplay::s_instance = &match;
    auto p = player(20, 100);
    p->UpdateHealth(33);
    EXPECT_EQ(take(), (std::vector<RecordingSounds::Call>{stop(4848), play(4842)}));
    Sounds.PlayingId = 4842;
    Sounds.PlayingTime = k_matchCut;
    p->UpdateHealth(33);
    EXPECT_TRUE(take().empty());
    Sounds.PlayingTime = k_matchCut + 1;
    p->UpdateHealth(33);
    EXPECT_EQ(take(), (std::vector<RecordingSounds::Call>{stop(4842)}));
    // A match with regeneration lets it play.
    GameSettings::GetInstance()->Multiplayer().SetRegeneration(true);
    p->UpdateHealth(33);
    EXPECT_TRUE(take().empty());
}

TEST_F(CharacterUpdateTest, TheMaximumHealthSkillRaisesTheMaximum)
{
    Soldier s(*Level);
    s.m_maxHealth = 100;
    EXPECT_EQ(s.GetMaxHealthPoints(), 100);
    for (int level = 0; level < SkillsMP::k_levels; ++level)
    {
        s.m_mpSkill = SkillsMP::SKILL_MAX_HEALTH;
        s.m_mpSkillLevel = static_cast<std::int8_t>(level);
        const int value = SkillsMP::GetSkill(SkillsMP::SKILL_MAX_HEALTH, level).value;
        EXPECT_EQ(s.GetMaxHealthPoints(), static_cast<int>(100.f * (1.f + value / 100.f))) << level;
    }
    // The regeneration skill counts only in a match.
    s.m_regenRate = 10;
    s.m_mpSkill = SkillsMP::SKILL_HEALTH_REGEN;
    s.m_mpSkillLevel = 1;
    EXPECT_EQ(s.GetHealthRegen(), 10.f);
}

// ---- path cost

// A soldier leaves its path cost where it stands (30 on its tile, 20 on the ring around, from
// 6/73, 6/74 and 6/72), moved whenever the integer part of x ÷ 100 or z ÷ 100 changes.
TEST_F(CharacterUpdateTest, ThePathCostFollowsTheIntegerPartOfTheHundredUnitCell)
{
    Finder paths(oneGrid(PathGridRecord::fromMap({"........"}, 100, -400, 0)));
    Level->Paths = paths.Search.get();
    const auto cost = [&](float x) { return PathFindingGrid::Cost(*paths->GetRealTile(0, x, 0.f)); };
    Soldier s(*Level);
    s.StandOnGrid(0);
    s.Place(V3(150.f, 0.f, 0.f));
    s.MoveTo(V3(250.f, 0.f, 0.f));
    s.UpdatePathCost();
    EXPECT_EQ(s.m_pathCostIndex, 0);
    EXPECT_EQ(cost(250.f), 30);
    EXPECT_EQ(cost(150.f), 20);
    // From 50 to -50 the integer part of x ÷ 100 stays 0: the cost stays where it was.
    s.Place(V3(50.f, 0.f, 0.f));
    s.MoveTo(V3(-50.f, 0.f, 0.f));
    s.UpdatePathCost();
    EXPECT_EQ(s.m_pathCostIndex, 0);
    EXPECT_EQ(cost(-50.f), 0);
    // From -50 to -150 it changes: the next entry of the ring takes the new place.
    s.Place(V3(-50.f, 0.f, 0.f));
    s.MoveTo(V3(-150.f, 0.f, 0.f));
    s.UpdatePathCost();
    EXPECT_EQ(s.m_pathCostIndex, 1);
    EXPECT_EQ(cost(-150.f), 30);
    EXPECT_EQ(cost(-50.f), 20);
    EXPECT_EQ(cost(250.f), 30);
    Level->Paths = nullptr;
}

// ---- aim

TEST_F(CharacterUpdateTest, ANewTargetTakesTheWeaponsAimTime)
{
    Soldier s(*Level);
    // Never asked to aim: the aim is settled.
    EXPECT_TRUE(s.HasEnemyInAim());
    Gun gun(400, 2500);
    s.Held = &gun;
    s.m_aimTimeFactor = 0.5f;
    Soldier enemy(*Level);
    s.SetShootTarget(&enemy);
    EXPECT_EQ(s.AimEnemy(), &gun);
    EXPECT_EQ(s.m_aimTimer, 200);
    EXPECT_FALSE(s.HasEnemyInAim());
    // Aimed once, asking again starts nothing.
    EXPECT_EQ(s.AimEnemy(), &s);
    s.UpdateAim(150);
    EXPECT_EQ(s.m_aimTimer, 50);
    s.UpdateAim(150);
    EXPECT_TRUE(s.HasEnemyInAim());
    // The same target keeps the aim; another, clearing or un-aiming asks for it again.
    s.SetShootTarget(&enemy);
    EXPECT_FALSE(s.m_mustAim);
    s.SetShootTarget(nullptr);
    EXPECT_TRUE(s.m_mustAim);
    s.m_mustAim = false;
    s.UnaimEnemy();
    EXPECT_TRUE(s.m_mustAim);
    s.m_mustAim = false;
    s.ClearShootTarget();
    EXPECT_TRUE(s.m_mustAim);
    EXPECT_EQ(s.m_shootTarget, nullptr);
    // Without a weapon there is nothing to aim with.
    s.Held = nullptr;
    EXPECT_EQ(s.AimEnemy(), nullptr);
    EXPECT_TRUE(s.m_mustAim);
    EXPECT_EQ(s.GetAttackRange(), 0.f);
    s.m_attackRange = 120;
    EXPECT_EQ(s.GetAttackRange(), 120.f);
    s.Held = &gun;
    EXPECT_EQ(s.GetAttackRange(), 2500.f);
}

// ---- the push-away

TEST_F(CharacterUpdateTest, ThePushComesFromAheadAndFadesWithDistance)
{
    Soldier s(*Level);
    // Facing +Z.
    s.Place(V3(0, 0, 0), 0.f);
    const struct
    {
        V3 other;
        V3 push;
    } cases[] = {
        // Straight ahead at 40: h = 1, k = 0.6.
        {V3(0, 0, 40), V3(0, 0, -40) * 0.36f},
        // Straight behind: h = 0.
        {V3(0, 0, -40), V3()},
        // To the side at 50: h = 0.5, k = 0.5.
        {V3(50, 0, 0), V3(-50, 0, 0) * (0.25f * 0.25f)},
        // At the same place: nothing to push along.
        {V3(0, 0, 0), V3()},
        // At the radius and beyond: none.
        {V3(0, 0, 100), V3()},
        {V3(0, 0, 400), V3()},
    };
    for (const auto& c : cases)
    {
        Soldier other(*Level);
        other.Place(c.other);
        const V3 push = s.GetEnemyPosModifier(&other);
        EXPECT_NEAR(push.X, c.push.X, 1e-4f) << c.other.X << "," << c.other.Z;
        EXPECT_NEAR(push.Y, c.push.Y, 1e-4f) << c.other.X << "," << c.other.Z;
        EXPECT_NEAR(push.Z, c.push.Z, 1e-4f) << c.other.X << "," << c.other.Z;
    }
    EXPECT_EQ(s.GetEnemyPosModifier(nullptr), V3());
}

TEST_F(CharacterUpdateTest, APushRadiusOfZeroOrLessPushesNothing)
{
    for (const int radius : {0, -100})
    {
        ConstantsWriter constants;
        gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        constants.set(6, 28, radius);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Soldier s(*Level), other(*Level);
        other.Place(V3(0, 0, 10));
        EXPECT_EQ(s.GetEnemyPosModifier(&other), V3()) << radius;
    }
}

TEST_F(CharacterUpdateTest, InAMatchEveryLivingCharacterPushesAndTheHeightIsDropped)
{
    HostSynchronizer sync;
    MatchGameplay match;
    match.Sync = &sync;
    Gameplay::s_instance = &match;
    Soldier s(*Level), ahead(*Level), above(*Level), dead(*Level);
    s.Place(V3(0, 0, 0));
    ahead.Place(V3(0, 0, 50));
    ahead.m_health = 100;
    above.Place(V3(0, 60, 0.001f));
    above.m_health = 100;
    dead.Place(V3(0, 0, 10));
    Level->Crowd = {&s, &ahead, &above, &dead};
    const V3 push = s.GetEnemiesPosModifier();
    EXPECT_EQ(push.Y, 0.f);
    EXPECT_NEAR(push.Z, -50.f * 0.25f, 1e-3f);
}

TEST_F(CharacterUpdateTest, ThePlayerWalkingIntoACharacterPushesItAside)
{
    Soldier p(*Level, static_cast<std::uint32_t>(MainCharacterFlag));
    Level->Main = &p;
    Soldier s(*Level);
    s.m_teamMask = SideEnemy;
    p.m_teamMask = SidePlayer;
    s.Place(V3(0, 0, 0));
    // The player steps 10 along +Z toward the character, from 110 to 100 away.
    p.Place(V3(0, 0, -100));
    p.SetDelta(V3(0, 0, 10));
    const V3 push = s.GetEnemiesPosModifier();
    const float a = k_pushAside * k_pi / 180.f;
    EXPECT_NEAR(push.X, -10.f * std::sin(a), 1e-4f);
    EXPECT_NEAR(push.Z, 10.f * std::cos(a), 1e-4f);
    // The toggle turns it the other way.
    s.m_motionToggle = true;
    EXPECT_NEAR(s.GetEnemiesPosModifier().X, 10.f * std::sin(a), 1e-4f);
    // Walking away, standing still or out of reach pushes nothing.
    p.SetDelta(V3(0, 0, -10));
    EXPECT_EQ(s.GetEnemiesPosModifier(), V3());
    p.SetDelta(V3());
    EXPECT_EQ(s.GetEnemiesPosModifier(), V3());
    p.Place(V3(0, 0, -200));
    p.SetDelta(V3(0, 0, 10));
    EXPECT_EQ(s.GetEnemiesPosModifier(), V3());
    // The player itself, without an awareness record, is pushed by nobody.
    EXPECT_EQ(p.GetEnemiesPosModifier(), V3());
}

// ---- local obstructors

TEST_F(CharacterUpdateTest, TheObstructorTableKeepsOneSlotPerObjectAndShrinksPastEmptySlots)
{
    Soldier s(*Level);
    Thing a(*Level), b(*Level), c(*Level);
    s.AddLocalObstructor(&a);
    s.AddLocalObstructor(&a);
    EXPECT_EQ(s.m_localObstructorCount, 1);
    s.AddLocalObstructor(&b);
    s.AddLocalObstructor(&c);
    EXPECT_EQ(s.m_localObstructorCount, 3);
    s.RemoveLocalObstructor(&b);
    EXPECT_EQ(s.m_localObstructorCount, 3);
    // An object already held keeps its slot even with an empty slot before it.
    s.AddLocalObstructor(&c);
    EXPECT_EQ(s.m_localObstructors[1], nullptr);
    s.RemoveLocalObstructor(&c);
    EXPECT_EQ(s.m_localObstructorCount, 1);
    s.RemoveLocalObstructor(&a);
    EXPECT_EQ(s.m_localObstructorCount, 0);
    // The emptied slot is taken first.
    s.AddLocalObstructor(&a);
    s.AddLocalObstructor(&b);
    s.RemoveLocalObstructor(&a);
    s.AddLocalObstructor(&c);
    EXPECT_EQ(s.m_localObstructors[0], &c);
    EXPECT_EQ(s.m_localObstructorCount, 2);
}

TEST_F(CharacterUpdateTest, ASeventeenthObstructorIsRefused)
{
    Soldier s(*Level);
    std::vector<std::unique_ptr<Thing>> things;
    for (int i = 0; i < Character::k_maxLocalObstructors + 1; ++i)
        things.push_back(std::make_unique<Thing>(*Level));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (auto& thing : things)
        s.AddLocalObstructor(thing.get());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.m_localObstructorCount, Character::k_maxLocalObstructors);
    for (int i = 0; i < Character::k_maxLocalObstructors; ++i)
        EXPECT_EQ(s.m_localObstructors[i], things[static_cast<std::size_t>(i)].get());
}

TEST_F(CharacterUpdateTest, ApplyingObstructorsHandsTheObstructionOver)
{
    const std::uint32_t obstructs = static_cast<std::uint32_t>(objectFlag(21));
    Soldier s(*Level);
    s.SetObjectFlags(obstructs);
    s.m_health = 100;
    Thing a(*Level), b(*Level);
    s.AddLocalObstructor(&a);
    s.AddLocalObstructor(&b);
    s.ApplyLocalObstructors();
    EXPECT_FALSE(s.GetFlags() & obstructs);
    EXPECT_TRUE(a.GetFlags() & obstructs);
    EXPECT_TRUE(b.GetFlags() & obstructs);
    s.UnApplyLocalObstructors();
    EXPECT_TRUE(s.GetFlags() & obstructs);
    EXPECT_FALSE(a.GetFlags() & obstructs);
    EXPECT_FALSE(b.GetFlags() & obstructs);
    // A dead character does not obstruct again.
    s.ApplyLocalObstructors();
    s.m_health = 0;
    s.UnApplyLocalObstructors();
    EXPECT_FALSE(s.GetFlags() & obstructs);
    // A human obstructs the point it stands on.
    s.Place(V3(120, 5, -40));
    korin::core::aabbox3d<float> box;
    s.GetObstructBox(box);
    EXPECT_EQ(box.MinEdge, V3(120, 5, -40));
    EXPECT_EQ(box.MaxEdge, V3(120, 5, -40));
}

// A closed door that obstructs by itself and stands in one soldier's way too is left obstructing
// when his obstructors are taken off; applied again inside an application (a path search looking
// at a walk), the obstructors stay on until the outer one is taken off.
TEST_F(CharacterUpdateTest, TakingTheObstructorsOffLeavesThoseThatObstructByThemselves)
{
    const std::uint32_t obstructs = static_cast<std::uint32_t>(objectFlag(21));
    Soldier s(*Level);
    s.m_health = 100;
    Thing door(*Level), crate(*Level);
    door.SetObstruct(true);
    s.AddLocalObstructor(&door);
    s.AddLocalObstructor(&crate);
    for (int round = 0; round < 2; ++round)
    {
        s.ApplyLocalObstructors();
        s.ApplyLocalObstructors();
        EXPECT_TRUE(door.GetFlags() & obstructs);
        EXPECT_TRUE(crate.GetFlags() & obstructs);
        s.UnApplyLocalObstructors();
        EXPECT_TRUE(crate.GetFlags() & obstructs) << round;
        s.UnApplyLocalObstructors();
        EXPECT_TRUE(door.GetFlags() & obstructs) << round;
        EXPECT_FALSE(crate.GetFlags() & obstructs) << round;
    }
    // Taking off what was never applied changes nothing.
    s.UnApplyLocalObstructors();
    EXPECT_TRUE(door.GetFlags() & obstructs);
}

// ---- the update

// The player walks where the stick points, unless its arms carry the view: during their warp to an
// object and while they show the kill cam the player's own motion waits.
TEST_F(CharacterUpdateTest, ThePlayerStandsWhileItsArmsWarpOrShowTheKillCam)
{
    const struct
    {
        const char* name;
        bool arms, warping;
        int killCamLeft;
        bool walks;
    } cases[] = {
        {"no arms", false, false, -1, true},     {"arms following", true, false, -1, true},
        {"arms warping", true, true, -1, false}, {"kill cam", true, false, 500, false},
        {"kill cam over", true, false, 0, true},
    };
    for (const auto& c : cases)
    {
        Soldier p(*Level, static_cast<std::uint32_t>(MainCharacterFlag));
        Level->Main = &p;
        p.m_health = 100.f;
        p.m_maxHealth = 100;
        p.m_movementInput[Character::k_moveDirection] = V3(0.f, 0.f, 1.f);
        BusyArms arms(*Level, p, c.warping, c.killCamLeft);
        if (c.arms)
            p.m_arms = &arms;
        p.Update(40);
        p.m_arms = nullptr;
        Level->Main = nullptr;
        EXPECT_EQ(!p.Steps.empty(), c.walks) << c.name;
        if (c.walks && !p.Steps.empty())
        {
            EXPECT_GT(p.Steps.front().Z, 0.f) << c.name << ": along the stick";
        }
    }
}

TEST_F(CharacterUpdateTest, AHiddenRemoteCopyStopsAfterTheNetworkStep)
{
    for (const bool visible : {false, true})
    {
        Soldier s(*Level);
        s.SetObjectFlags(static_cast<std::uint32_t>(objectFlag(18)) |
                         (visible ? static_cast<std::uint32_t>(objectFlag(27)) : 0u));
        int size = 0;
        s.MP_CreateSyncState(size);
        s.m_firstUpdate = false;
        s.m_grenadeCooldown = 100;
        s.m_aimTimer = 100;
        s.m_wasHit = true;
        s.m_3dObjectSynchronized = true;
        s.m_moveStateTime = 0;
        s.m_health = 50;
        s.m_maxHealth = 100;
        s.m_regenRate = 1000;
        s.Update(40);
        // Steps up to the network step run either way.
        EXPECT_EQ(s.m_grenadeCooldown, 60) << visible;
        EXPECT_EQ(s.m_aimTimer, visible ? 60 : 100) << visible;
        EXPECT_EQ(s.m_wasHit, !visible) << visible;
        EXPECT_EQ(s.m_3dObjectSynchronized, !visible) << visible;
        EXPECT_EQ(s.m_moveStateTime, visible ? 40 : 0) << visible;
        EXPECT_EQ(s.m_health, visible ? 90.f : 50.f) << visible;
    }
}

TEST_F(CharacterUpdateTest, ScriptedTurningTakesTheShortWayAndStopsOnTheWantedYaw)
{
    Soldier s(*Level);
    s.m_firstUpdate = false;
    Thing target(*Level);
    // At 170° the target lies at −170° (+X −Z side): the short way crosses ±π.
    s.Place(V3(0, 0, 0), 170.f * k_pi / 180.f);
    const float wanted = -170.f * k_pi / 180.f;
    target.SetPosition(V3(std::sin(-wanted) * 100.f, 0, std::cos(wanted) * 100.f));
    s.m_turnTarget = &target;
    // 10° per 100 ms.
    s.m_turnSpeed = 10.f * k_pi / 180.f / 100.f;
    s.Update(100);
    EXPECT_NEAR(GetAngleDeltaRad(s.GetRotation().Y, 180.f * k_pi / 180.f), 0.f, 1e-4f);
    EXPECT_GT(s.m_turnSpeed, 0.f);
    s.Update(1000);
    EXPECT_NEAR(GetAngleDeltaRad(s.GetRotation().Y, wanted), 0.f, 1e-5f);
    EXPECT_EQ(s.m_turnSpeed, 0.f);
    // Without a target or a heard sound the turn ends at once.
    s.m_turnTarget = nullptr;
    s.m_turnSpeed = 0.001f;
    s.Update(100);
    EXPECT_EQ(s.m_turnSpeed, 0.f);
    EXPECT_NEAR(GetAngleDeltaRad(s.GetRotation().Y, wanted), 0.f, 1e-5f);
}

TEST_F(CharacterUpdateTest, TheDrawnYawFollowsAFifthOfTheWay)
{
    Soldier s(*Level, static_cast<std::uint32_t>(characterFlag(9)));
    s.Place(V3(), 1.f);
    s.m_displayYaw = 0.f;
    s.Synchronize3dObject();
    EXPECT_FLOAT_EQ(s.m_displayYaw, 0.2f);
    EXPECT_EQ(s.GetRotation().Y, 1.f);
    EXPECT_TRUE(s.m_3dObjectSynchronized);
    s.Synchronize3dObject();
    EXPECT_FLOAT_EQ(s.m_displayYaw, 0.2f + 0.2f * 0.8f);
    // Without the flag it stays.
    Soldier plain(*Level);
    plain.Place(V3(), 1.f);
    plain.Synchronize3dObject();
    EXPECT_EQ(plain.m_displayYaw, 0.f);
}

// ---- position queries

TEST_F(CharacterUpdateTest, RangeIsHorizontalAndInclusiveAndTheTrajectoryCountsTheLastStep)
{
    Soldier s(*Level);
    s.Place(V3(0, 0, 0));
    EXPECT_TRUE(s.IsPositionInRange(V3(30, 500, 40), 50));
    EXPECT_FALSE(s.IsPositionInRange(V3(30, 0, 40.01f), 50));
    // Standing still: the same test.
    s.SetDelta(V3(0.05f, 0, 0.05f));
    EXPECT_FALSE(s.IsPositionInTrajectory(V3(-100, 0, 0), 50));
    // After a step of 200 along −X the point beside the path is near it.
    s.SetDelta(V3(-200, 0, 0));
    EXPECT_TRUE(s.IsPositionInTrajectory(V3(100, 0, 30), 50));
    EXPECT_FALSE(s.IsPositionInTrajectory(V3(100, 0, 60), 50));
    EXPECT_FALSE(s.IsPositionInTrajectory(V3(-100, 0, 0), 50));
}
