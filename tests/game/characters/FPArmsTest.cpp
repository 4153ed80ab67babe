// The player's first-person arms over owner doubles and soldiers made from their records: the
// crouch height of the view, shakes, the kill-cam streak and its phases, footsteps and their
// emitter, the rig's offsets, the eyelids object, the instructions the arms pass to their owner
// and those they carry out themselves.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/Vehicle.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace tarn {
namespace test {
namespace {

using namespace game;
using korin::core::vector3d;

constexpr float k_pi = 3.14159265358979f;

class ArmsWorld : public World
{
public:
    using World::m_elapsedGameTime;
    using World::m_missionFailed;
    using World::m_objectManager;
    ~ArmsWorld() override { m_objectManager = nullptr; }
};

// An owner that records the instructions it is given.
class OwnerDouble : public Character
{
public:
    explicit OwnerDouble(World& world) : Character(ClassCharacter, nullptr, world) {}
    using Character::m_floor;
    using Character::m_followObject;
    using Character::m_position;
    using Character::m_previousPosition;
    void ProcessScriptInstruction(int id, int argument) override { Received.emplace_back(id, argument); }
    bool IsInIronSight() const override { return Sights; }
    Weapon* GetCurrentWeapon() const override { return Held; }
    std::vector<std::pair<int, int>> Received;
    bool Sights = false;
    Weapon* Held = nullptr;
};

// A weapon that lets through a share of the shakes seen through its sights.
class SightsGun : public Weapon
{
public:
    explicit SightsGun(float shake) { m_ironSightShake = shake; }
};

// A weapon of a given type.
class ScopedGun : public Weapon
{
public:
    explicit ScopedGun(int type) { m_type = type; }
};

using Overrides = std::map<std::pair<int, int>, int>;

// The game's constants with some changed.
void loadConstants(const Overrides& overrides = {})
{
    ConstantsWriter constants;
    gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    for (const auto& [key, value] : overrides)
        constants.set(key.first, key.second, value);
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
}

// The metatypes: an eyelids object, arms without eyelids, with them, and with a metatype
// outside the file.
enum Meta
{
    MetaEyelids,
    MetaArmsBare,
    MetaArmsWithEyelids,
    MetaArmsLostEyelids,
    // Damaged data: arms whose eyelids are the arms themselves.
    MetaArmsSelfEyelids,
};

class FPArmsTest : public DataFolderTest
{
protected:
    static constexpr const char* k_objectPath = "data/level/objects.bin";
    static constexpr const char* k_metatypePath = "data/level/metatypes.bin";

    void SetUp() override
    {
        DataFolderTest::SetUp();
        loadConstants();
        ResArrayWriter index;
        index.add(k_objectPath);
        index.add(k_metatypePath);
        put(k_objectPath, LevelObjectFile().finish());
        LevelObjectFile metatypes;
        metatypes.add(GameObjectBasicRecord(ClassGameObject, MetaEyelids, "eyelids"));
        metatypes.add(FPArmsRecord(ClassFPArms, MetaArmsBare, "arms"));
        FPArmsRecord withEyelids(ClassFPArms, MetaArmsWithEyelids, "arms_eyelids");
        withEyelids.eyelidsMetatype = MetaEyelids;
        metatypes.add(withEyelids);
        FPArmsRecord lost(ClassFPArms, MetaArmsLostEyelids, "arms_lost");
        lost.eyelidsMetatype = 99;
        metatypes.add(lost);
        FPArmsRecord self(ClassFPArms, MetaArmsSelfEyelids, "arms_self");
        self.eyelidsMetatype = MetaArmsSelfEyelids;
        metatypes.add(self);
        put(k_metatypePath, metatypes.finish());
        installIndex(index);
        Manager = std::make_unique<GameObjectManager>(TheWorld);
        TheWorld.m_objectManager = Manager.get();
        ASSERT_TRUE(Manager->LoadMetatypes(1));
    }

    void TearDown() override
    {
        Manager.reset();
        TheWorld.m_objectManager = nullptr;
        DataFolderTest::TearDown();
    }

    // Loads and initialises a player with arms of the metatype; its arms, or null.
    FPArms* makePlayer(int armsMetatype)
    {
        Manager->Clear();
        CharacterRecord record(ClassCharacter, -1, "player");
        record.teamMask = SidePlayer;
        record.characterFlags = MainCharacterFlag;
        record.armsMetatype = armsMetatype;
        LevelObjectFile file;
        file.add(record);
        put(k_objectPath, file.finish());
        testing::internal::CaptureStdout();
        Manager->Load(0);
        Manager->InitializeGameObjects(true);
        testing::internal::GetCapturedStdout();
        for (GameObject* o = Manager->GetFirstObject(); o; o = o->GetNext())
            if (auto* arms = dynamic_cast<FPArms*>(o))
                return arms;
        return nullptr;
    }

    ArmsWorld TheWorld;
    std::unique_ptr<GameObjectManager> Manager;
};

TEST_F(FPArmsTest, TheEyelidsAreAttachedHiddenAndSkippedWhenThereAreNone)
{
    struct Case
    {
        const char* what;
        int arms;
        bool eyelids;
    };
    const Case cases[] = {
        {"eyelids named", MetaArmsWithEyelids, true},
        {"metatype -1", MetaArmsBare, false},
        {"a spawn that fails", MetaArmsLostEyelids, false},
    };
    for (const Case& c : cases)
    {
        FPArms* arms = makePlayer(c.arms);
        ASSERT_NE(arms, nullptr) << c.what;
        ASSERT_TRUE(arms->GetOwnerCharacter()) << c.what;
        EXPECT_EQ(arms->GetEyelids() != nullptr, c.eyelids) << c.what;
        arms->Respawn();
        if (GameObject* eyelids = arms->GetEyelids())
        {
            EXPECT_EQ(eyelids->GetOwner(), arms) << c.what;
            EXPECT_FALSE(eyelids->IsVisible()) << c.what;
        }
        // The respawn also ends any kill-cam streak.
        EXPECT_EQ(arms->GetKillCount(), 0) << c.what;
        EXPECT_EQ(arms->GetKillCamCooldown(), GetConstant(37, 3)) << c.what;
    }
}

TEST_F(FPArmsTest, ArmsWhoseEyelidsAreThemselvesEndAFewObjectsDeep)
{
    testing::internal::CaptureStdout();
    GameObject* arms = Manager->SpawnGameObject(MetaArmsSelfEyelids, nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(arms, nullptr);
    int made = 0;
    for (GameObject* o = Manager->GetFirstObject(); o; o = o->GetNext())
        made += dynamic_cast<FPArms*>(o) ? 1 : 0;
    // Each pair of arms holds the next as its eyelids, until the manager stops making them,
    // without a word: a damaged level is not reported.
    EXPECT_EQ(made, 8);
    EXPECT_EQ(log.find("the metatypes name each other"), std::string::npos) << log;
}

TEST(FPArmsOffsets, TheRigOffsetsTurnWithPitchAndYawAndHaveNoHeight)
{
    struct Case
    {
        float pitch;
        float yaw;
        vector3d<float> arms;
        vector3d<float> owner;
    };
    const Case cases[] = {
        {0.f, 0.f, {-5.f, 0.f, -23.9f}, {4.7f, 0.f, -23.9f}},
        // A half turn of yaw mirrors x and z; a half turn of pitch mirrors z alone.
        {0.f, k_pi, {5.f, 0.f, 23.9f}, {-4.7f, 0.f, 23.9f}},
        {k_pi, 0.f, {-5.f, 0.f, 23.9f}, {4.7f, 0.f, 23.9f}},
    };
    for (const Case& c : cases)
    {
        const vector3d<float> arms = FPArms::ArmsOffset(c.pitch, c.yaw);
        const vector3d<float> owner = FPArms::OwnerOffset(c.pitch, c.yaw);
        EXPECT_NEAR(arms.X, c.arms.X, 1e-3) << c.pitch << " " << c.yaw;
        EXPECT_EQ(arms.Y, 0.f);
        EXPECT_NEAR(arms.Z, c.arms.Z, 1e-3) << c.pitch << " " << c.yaw;
        EXPECT_NEAR(owner.X, c.owner.X, 1e-3) << c.pitch << " " << c.yaw;
        EXPECT_EQ(owner.Y, 0.f);
        EXPECT_NEAR(owner.Z, c.owner.Z, 1e-3) << c.pitch << " " << c.yaw;
    }
}

// Arms made directly with an owner double, for the arms' own logic.
class FPArmsLogicTest : public testing::Test
{
protected:
    // The objects read constants as they are made.
    bool ConstantsLoaded = (loadConstants(), true);
    ArmsWorld TheWorld;
    OwnerDouble Owner{TheWorld};
    FPArms Arms{ClassFPArms, &Owner, TheWorld};
};

TEST_F(FPArmsLogicTest, CrouchingReachesTheDepthExactlyAndStandingComesBackToZero)
{
    struct Case
    {
        int depth;
        int time;
        int dt;
        // What one frame moves: dt × depth ÷ time in whole units (all of it without a time).
        int step;
    };
    const Case cases[] = {{40, 300, 16, 2},  {40, 300, 10, 1}, {40, 300, 1000, 133},
                          {37, 300, 33, 4},  {40, 0, 16, 40},  {40, -5, 16, 40}};
    for (const Case& c : cases)
    {
        loadConstants({{{6, 12}, c.depth}, {{6, 14}, c.time}});
        FPArms arms(ClassFPArms, &Owner, TheWorld);
        const std::string name = std::to_string(c.depth) + "/" + std::to_string(c.time) + " by " + std::to_string(c.dt);
        Owner.m_crouched = true;
        for (int frame = 0; frame < 100 && arms.GetCrouchOffset() > -c.depth; ++frame)
        {
            const int before = arms.GetCrouchOffset();
            arms.UpdateCrouchOffset(c.dt);
            EXPECT_EQ(arms.GetCrouchOffset(), std::max(before - c.step, -c.depth)) << name;
        }
        EXPECT_EQ(arms.GetCrouchOffset(), -c.depth) << name;
        arms.UpdateCrouchOffset(c.dt);
        EXPECT_EQ(arms.GetCrouchOffset(), -c.depth) << name;

        Owner.m_crouched = false;
        for (int frame = 0; frame < 100 && arms.GetCrouchOffset() < 0; ++frame)
        {
            const int before = arms.GetCrouchOffset();
            arms.UpdateCrouchOffset(c.dt);
            EXPECT_EQ(arms.GetCrouchOffset(), std::min(before + c.step, 0)) << name;
        }
        EXPECT_EQ(arms.GetCrouchOffset(), 0) << name;
        arms.UpdateCrouchOffset(c.dt);
        EXPECT_EQ(arms.GetCrouchOffset(), 0) << name;
    }
}

// Arms with an empty 3D object, whose motion node stays at the origin.
class ModelledArms : public FPArms
{
public:
    ModelledArms(World& world, Character& owner) : FPArms(ClassFPArms, &owner, world)
    {
        m_sceneObject = new SceneObject(-1, false);
    }
    ~ModelledArms() override
    {
        delete m_sceneObject;
        m_sceneObject = nullptr;
    }
};

TEST_F(FPArmsLogicTest, TheViewStandsOnTheFloorOnTheGroundAndKeepsTheOwnersHeightWithoutOne)
{
    struct Case
    {
        const char* what;
        bool onFloor;
        bool floorHit;
        float height;
    };
    // The owner stands at 100 over a floor at 40; the follow-floor height is -500.
    const Case cases[] = {
        {"on the ground over a floor", true, true, 40.f},
        {"on the ground with no floor under it", true, false, 100.f},
        {"off the ground", false, true, -500.f},
    };
    for (const Case& c : cases)
    {
        ModelledArms arms(TheWorld, Owner);
        arms.UpdateFollowFloorY(-500.f);
        Owner.m_position = vector3d<float>(10.f, 100.f, 20.f);
        Owner.m_onFloor = c.onFloor;
        Owner.m_floor = PhysicalMap::CollisionResult();
        if (c.floorHit)
        {
            Owner.m_floor.position = vector3d<float>(10.f, 40.f, 20.f);
            Owner.m_floor.distance = 60.f;
        }
        arms.SnapThisToOwner();
        EXPECT_FLOAT_EQ(arms.GetPosition().Y, c.height) << c.what;
    }
}

TEST_F(FPArmsLogicTest, AShakeAskedForWhileOneRunsIsIgnored)
{
    // Kind 61/6 lasts 61/22 ms, 61/7 lasts 61/23.
    Arms.Shake(GetConstant(61, 6));
    ASSERT_TRUE(Arms.IsShaking());
    EXPECT_EQ(Arms.GetShakeTimeLeft(), GetConstant(61, 22));
    Arms.UpdateShake(100);
    Arms.UpdateShake(100);
    EXPECT_NE(Arms.GetShakeAngles(), vector3d<float>());
    Arms.Shake(GetConstant(61, 7));
    EXPECT_EQ(Arms.GetShakeTimeLeft(), GetConstant(61, 22) - 200);
    // It runs out and stops.
    while (Arms.GetShakeTimeLeft() > 0)
        Arms.UpdateShake(100);
    Arms.UpdateShake(100);
    EXPECT_FALSE(Arms.IsShaking());
    EXPECT_EQ(Arms.GetShakeAngles(), vector3d<float>());
    // Now another starts; other kinds and lost chances start nothing.
    Arms.Shake(GetConstant(61, 7));
    EXPECT_EQ(Arms.GetShakeTimeLeft(), GetConstant(61, 23));
    Arms.StopShake();
    Arms.Shake(GetConstant(61, 16));
    EXPECT_FALSE(Arms.IsShaking());
    loadConstants({{{61, 16}, 0}});
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        std::srand(seed);
        Arms.Shake(GetConstant(61, 6));
        EXPECT_FALSE(Arms.IsShaking()) << seed;
    }
}

TEST_F(FPArmsLogicTest, InTheSightsAShakeIsShorterAndWeakerByTheWeaponsShare)
{
    // Kind 61/6: 2 degrees for 400 ms; in the sights 61/13 = 50 % of the time and 61/11 = 50 %
    // of the amplitude times the weapon's own 50 %.
    SightsGun gun(0.5f);
    Owner.Held = &gun;
    int durations[2] = {};
    float pitches[2] = {};
    for (const bool sights : {false, true})
    {
        Owner.Sights = sights;
        Arms.StopShake();
        Arms.Shake(GetConstant(61, 6));
        durations[sights] = Arms.GetShakeTimeLeft();
        // 100 ms in: three quarters of 2 degrees by eye, half of 0.5 in the sights.
        Arms.UpdateShake(100);
        Arms.UpdateShake(0);
        pitches[sights] = Arms.GetShakeAngles().X;
    }
    Owner.Held = nullptr;
    EXPECT_EQ(durations[0], 400);
    EXPECT_EQ(durations[1], 200);
    ASSERT_NE(pitches[0], 0.f);
    EXPECT_NEAR(pitches[1] / pitches[0], 0.25f / 1.5f, 1e-4f);
}

TEST_F(FPArmsLogicTest, AForcedShakeRepeatsUntilStopShake)
{
    Arms.StartShake(GetConstant(61, 10));
    const int duration = GetConstant(61, 24);
    ASSERT_EQ(Arms.GetShakeTimeLeft(), duration);
    for (int round = 0; round < 3; ++round)
    {
        for (int t = 0; t < duration; t += 50)
            Arms.UpdateShake(50);
        Arms.UpdateShake(50);
        EXPECT_EQ(Arms.GetShakeTimeLeft(), duration) << round;
        EXPECT_TRUE(Arms.IsShakeForced());
    }
    Arms.StopShake();
    EXPECT_FALSE(Arms.IsShaking());
    EXPECT_FALSE(Arms.IsShakeForced());
    Arms.UpdateShake(50);
    EXPECT_FALSE(Arms.IsShaking());
}

TEST_F(FPArmsLogicTest, AKillStreakNeedsKillsCloserThanTheWindowAndAGapRestartsIt)
{
    // 37/2 = 3 kills, 37/0 = 3000 ms.
    struct Case
    {
        const char* what;
        std::vector<unsigned> times;
        std::vector<int> counts;
        bool reached;
    };
    const Case cases[] = {
        {"three close kills", {0, 2999, 5998}, {1, 2, 3}, true},
        {"a gap of exactly the window keeps the streak", {100, 3100, 6100}, {1, 2, 3}, true},
        {"a longer gap restarts at one", {0, 1000, 4001}, {1, 2, 1}, false},
        {"two kills are not enough", {0, 10}, {1, 2}, false},
        {"a restart then two more", {0, 5000, 5001, 5002}, {1, 1, 2, 3}, true},
    };
    for (const Case& c : cases)
    {
        FPArms arms(ClassFPArms, &Owner, TheWorld);
        bool reached = false;
        for (std::size_t i = 0; i < c.times.size(); ++i)
        {
            TheWorld.m_elapsedGameTime = c.times[i];
            reached = arms.CountKill();
            EXPECT_EQ(arms.GetKillCount(), c.counts[i]) << c.what << " kill " << i;
        }
        EXPECT_EQ(reached, c.reached) << c.what;
    }
    // A victim without a head to look at counts no kill.
    FPArms arms(ClassFPArms, &Owner, TheWorld);
    OwnerDouble victim(TheWorld);
    EXPECT_FALSE(arms.TryStartKillCam(&victim, true));
    EXPECT_EQ(arms.GetKillCount(), 0);
}

TEST_F(FPArmsLogicTest, TheKillCamZoomsInHoldsAndZoomsBackToTheSavedFieldOfView)
{
    struct Case
    {
        int zoomIn;
        int hold;
        int zoomOut;
    };
    const Case cases[] = {{300, 500, 200}, {0, 500, 200}, {300, 0, 200}, {300, 500, 0}, {0, 0, 0}};
    const float target = static_cast<float>(GetConstant(37, 8)) / 1000.f;
    for (const Case& c : cases)
    {
        loadConstants({{{37, 10}, c.zoomIn}, {{37, 12}, c.hold}, {{37, 11}, c.zoomOut}});
        FPArms arms(ClassFPArms, &Owner, TheWorld);
        const float saved = arms.GetFieldOfView();
        const int total = c.zoomIn + c.hold + c.zoomOut;
        arms.StartKillCam(nullptr);
        const std::string what =
            std::to_string(c.zoomIn) + "/" + std::to_string(c.hold) + "/" + std::to_string(c.zoomOut);
        if (total > 0)
        {
            EXPECT_EQ(arms.GetKillCamTimeLeft(), total) << what;
            EXPECT_FLOAT_EQ(TheWorld.GetTargetSpeedFactor(), GetConstant(37, 7) / 100.f) << what;
        }
        for (int elapsed = 50; elapsed < total; elapsed += 50)
        {
            arms.UpdateKillCam(50);
            float expected = target;
            if (elapsed < c.zoomIn)
                expected = saved + (target - saved) * static_cast<float>(elapsed) / static_cast<float>(c.zoomIn);
            else if (elapsed > c.zoomIn + c.hold)
                expected = target + (saved - target) * static_cast<float>(elapsed - c.zoomIn - c.hold) /
                                        static_cast<float>(c.zoomOut);
            EXPECT_NEAR(arms.GetFieldOfView(), expected, 1e-5) << what << " at " << elapsed;
        }
        arms.UpdateKillCam(50);
        EXPECT_EQ(arms.GetKillCamTimeLeft(), 0) << what;
        EXPECT_FLOAT_EQ(arms.GetFieldOfView(), saved) << what;
        EXPECT_FLOAT_EQ(TheWorld.GetTargetSpeedFactor(), 1.f) << what;
        EXPECT_EQ(arms.GetKillCamCooldown(), GetConstant(37, 3)) << what;
    }
}

// A kill cam is a cut scene of the player's: it is counted, the player plays it in its cut
// scene and no hit hurts it until the kill cam ends, which gives the view and the control back.
TEST_F(FPArmsLogicTest, AKillCamIsACountedCutSceneInWhichThePlayerIsNotHurt)
{
    // The player, whom hits hurt (7/2).
    Owner.m_characterFlags = static_cast<std::uint32_t>(GetConstant(7, 8) | GetConstant(7, 2));
    Owner.m_arms = &Arms;
    Owner.m_health = 50.f;
    Owner.m_maxHealth = 100;
    ASSERT_TRUE(Owner.IsMainCharacter());
    Owner.StartAction_Reload();
    const int countedBefore = TheWorld.GetLevelStats().m_killCams;

    Arms.StartKillCam(nullptr);
    ASSERT_GT(Arms.GetKillCamTimeLeft(), 0);
    EXPECT_EQ(TheWorld.GetLevelStats().m_killCams, countedBefore + 1);
    EXPECT_TRUE(Owner.IsInCutscene());
    // The cut scene cancelled the reload it found.
    EXPECT_FALSE(Owner.IsPerformingAction_Reload());
    EXPECT_TRUE(Owner.IsArmsInKillCam());
    EXPECT_FALSE(Owner.DamageHealth(&Owner, 30.f, Character::DAMAGE_NORMAL));
    EXPECT_FLOAT_EQ(Owner.m_health, 50.f);

    const int total = Arms.GetKillCamTimeLeft();
    for (int t = 0; t <= total; t += 50)
        Arms.UpdateKillCam(50);
    EXPECT_EQ(Arms.GetKillCamTimeLeft(), 0);
    EXPECT_FALSE(Owner.IsInCutscene());
    EXPECT_FLOAT_EQ(TheWorld.GetTargetSpeedFactor(), 1.f);
    Owner.DamageHealth(&Owner, 30.f, Character::DAMAGE_NORMAL);
    EXPECT_FLOAT_EQ(Owner.m_health, 20.f);
    Owner.m_arms = nullptr;
}

// Ending a kill cam that never ran leaves a scripted cut scene alone: only a kill cam that ran
// ends the cut scene it started.
TEST_F(FPArmsLogicTest, StoppingAKillCamThatDoesNotRunLeavesTheCutSceneAlone)
{
    Owner.m_inCutscene = true;
    Arms.StopKillCam();
    EXPECT_TRUE(Owner.IsInCutscene());
}

// The player's grenade throw stops a kill cam only when one runs: without one, the kill streak,
// the kill cam's cooldown and the world's pace stay as they were.
TEST_F(FPArmsLogicTest, AGrenadeThrowStopsOnlyARunningKillCam)
{
    Owner.m_characterFlags = static_cast<std::uint32_t>(GetConstant(7, 8));
    Owner.m_arms = &Arms;
    ASSERT_TRUE(Owner.IsMainCharacter());
    TheWorld.m_elapsedGameTime = 100;
    Arms.CountKill();
    Arms.CountKill();
    Arms.UpdateKillCam(0);
    Arms.Update(500);
    const int cooldown = Arms.GetKillCamCooldown();
    ASSERT_LT(cooldown, GetConstant(37, 3));
    TheWorld.SetSpeedFactor(0.5f);
    Owner.StartAction_ThrowGrenade(nullptr, -1);
    EXPECT_EQ(Arms.GetKillCount(), 2);
    EXPECT_EQ(Arms.GetKillCamCooldown(), cooldown);
    EXPECT_FLOAT_EQ(TheWorld.GetTargetSpeedFactor(), 0.5f);

    // A running one ends.
    Owner.EndAction();
    Arms.StartKillCam(nullptr);
    ASSERT_GT(Arms.GetKillCamTimeLeft(), 0);
    Owner.StartAction_ThrowGrenade(nullptr, -1);
    EXPECT_EQ(Arms.GetKillCamTimeLeft(), 0);
    EXPECT_FLOAT_EQ(TheWorld.GetTargetSpeedFactor(), 1.f);
    Owner.m_arms = nullptr;
}

class HudPlay : public Gameplay
{
public:
    Hud* GetHud() const override { return TheHud; }
    Hud* TheHud = nullptr;
};

// The scoped weapons keep their own view, and a zoom into or out of the sights (the weapon in
// the left hand) keeps the camera busy: three quick kills then start no kill cam.
TEST_F(FPArmsLogicTest, NoKillCamStartsWithAScopedWeaponInHandOrDuringASightsZoom)
{
    loadConstants({{{37, 3}, 0}, {{37, 4}, 100}, {{37, 1}, 0}});
    OwnerDouble victim{TheWorld};
    auto* head = new korin::scene::CEmptySceneNode();
    victim.m_headNode = head;
    ScopedGun scoped(GetConstant(71, 25));
    ScopedGun plain(GetConstant(71, 0));
    Hud hud;
    HudPlay play;
    play.TheHud = &hud;
    Gameplay* const previous = Gameplay::s_instance;
    Gameplay::s_instance = &play;
    const struct
    {
        Weapon* held;
        bool leftHand;
        bool starts;
    } cases[] = {{&scoped, false, false}, {&plain, false, true}, {&plain, true, false}};
    for (const auto& c : cases)
    {
        Owner.Held = c.held;
        hud.m_leftHandHold = c.leftHand;
        FPArms fresh(ClassFPArms, &Owner, TheWorld);
        bool started = false;
        for (int kill = 0; kill < GetConstant(37, 2); ++kill)
            started = fresh.TryStartKillCam(&victim, true) || started;
        EXPECT_EQ(started, c.starts) << c.held->GetType() << " " << c.leftHand;
        fresh.StopKillCam();
    }
    Gameplay::s_instance = previous;
    Owner.Held = nullptr;
    Owner.m_inCutscene = false;
    victim.m_headNode = nullptr;
    head->drop();
}

TEST_F(FPArmsLogicTest, TwoStepSoundsInARowAreNeverTheSame)
{
    std::set<int> heard;
    for (unsigned seed = 1; seed <= 5; ++seed)
    {
        std::srand(seed);
        for (int i = 0; i < 100; ++i)
        {
            const int last = Arms.GetLastStepSound();
            Arms.PlayStepSound(1.f);
            EXPECT_NE(Arms.GetLastStepSound(), last);
            EXPECT_GE(Arms.GetLastStepSound(), 0);
            EXPECT_LT(Arms.GetLastStepSound(), 4);
            heard.insert(Arms.GetLastStepSound());
        }
    }
    EXPECT_EQ(heard.size(), 4u);
    // While a cut scene is skipped no step is heard.
    TheWorld.SetSkipping(true);
    const int last = Arms.GetLastStepSound();
    Arms.PlayStepSound(1.f);
    EXPECT_EQ(Arms.GetLastStepSound(), last);
    TheWorld.SetSkipping(false);
}

// A sound manager that, as the real one, hands the caller the sound engine's emitter of every
// sound it plays.
class HandingSounds : public SoundManager
{
public:
    int PlayEx(int, const vector3d<float>*, bool, float, float, int, bool, void* emitterOut, int) override
    {
        Kept.push_back(emitterOut);
        if (emitterOut)
            *static_cast<tamber::EmitterHandle*>(emitterOut) = Emitter;
        return 1;
    }
    tamber::EmitterHandle Emitter;
    std::vector<void*> Kept;
};

// The arms keep the emitter of their step sound, one handle for every step, and give it back
// when they go.
TEST_F(FPArmsLogicTest, TheStepSoundsEmitterIsKeptAndGivenBackWithTheArms)
{
    tamber::TamberEngineInternal* engine = tamber::GetTamberEngineInternal();
    auto* emitter = tamber::TamberNew<tamber::EmitterObj>();
    emitter->SetId(engine->GetFreeEmitterObjectId());
    HandingSounds sounds;
    sounds.Emitter = engine->MakeEmitterHandle(emitter);
    {
        tamber::ScopedWriteAccess access(engine->GetEmitterAccess());
        engine->GetMainEmitterContainer().Add(emitter);
    }
    SoundManager* const previous = SoundManager::s_instance;
    SoundManager::s_instance = &sounds;
    auto arms = std::make_unique<FPArms>(ClassFPArms, &Owner, TheWorld);
    arms->PlayStepSound(1.f);
    arms->PlayStepSound(1.f);
    ASSERT_EQ(sounds.Kept.size(), 2u);
    EXPECT_NE(sounds.Kept[0], nullptr);
    EXPECT_EQ(sounds.Kept[0], sounds.Kept[1]) << "one handle for every step";
    EXPECT_EQ(arms->GetStepEmitter().GetId(), sounds.Emitter.GetId());
    EXPECT_EQ(emitter->GetRefCount(), 2) << "the manager's and the arms'";
    arms.reset();
    EXPECT_EQ(emitter->GetRefCount(), 1) << "the arms' reference went with them";
    SoundManager::s_instance = previous;
    sounds.Emitter = tamber::EmitterHandle();
    tamber::TamberDelete(engine);
}

TEST_F(FPArmsLogicTest, ACutSceneMovingTheOwnerPlaysNoStepsAndOnlyLetsTheStepTimerRun)
{
    // A sprinting owner, far from where the last step was heard.
    Owner.m_sprintValue = GetConstant(6, 66) + 1;
    Owner.m_previousPosition = vector3d<float>(0.f, 0.f, 0.f);
    Owner.m_position = vector3d<float>(500.f, 0.f, 0.f);
    ASSERT_TRUE(Owner.IsMoving() && Owner.IsSprinting());
    Owner.m_inCutscene = true;
    const int last = Arms.GetLastStepSound();
    Arms.UpdateStepSounds(40);
    Arms.UpdateStepSounds(40);
    EXPECT_EQ(Arms.GetLastStepSound(), last);
    EXPECT_EQ(Arms.GetStepTimer(), 80);
    // Out of the cut scene the same stride is heard at once.
    Owner.m_inCutscene = false;
    Arms.UpdateStepSounds(40);
    EXPECT_NE(Arms.GetLastStepSound(), last);
    EXPECT_EQ(Arms.GetStepTimer(), 0);
}

TEST_F(FPArmsLogicTest, TheArmsPassToTheirOwnerExactlyTheListedInstructions)
{
    const int passed[] = {299, 101, 97, 100, 289, 122, 188, 59, 265, 268, 267, 87, 200, 140, 138, 77, 189, 227, 177};
    // The arms' own, and one inside 270–232, a range that with ids in index order holds none.
    const int kept[] = {358, 108, 60, 275, 281, 96, 98, 198, 252, 254, 326, 73, 279, 250};
    for (const int index : passed)
    {
        Owner.Received.clear();
        Arms.ProcessScriptInstruction(GetConstant(58, index), 7);
        ASSERT_EQ(Owner.Received.size(), 1u) << index;
        EXPECT_EQ(Owner.Received[0], std::make_pair(GetConstant(58, index), 7)) << index;
    }
    for (const int index : kept)
    {
        Owner.Received.clear();
        Arms.ProcessScriptInstruction(GetConstant(58, index), 7);
        EXPECT_TRUE(Owner.Received.empty()) << index;
    }
    // With the values of 270 and 232 the other way round, the ids between them pass.
    loadConstants({{{58, 270}, 232}, {{58, 232}, 270}});
    for (const int id : {232, 250, 270})
    {
        Owner.Received.clear();
        Arms.ProcessScriptInstruction(id, 1);
        EXPECT_EQ(Owner.Received.size(), 1u) << id;
    }
}

// A knife that remembers how it was triggered.
class KnifeDouble : public GameObject
{
public:
    explicit KnifeDouble(World& world) : GameObject(ClassGameObject, nullptr, world) {}
    void Trigger(GameObject* user, int id, GameObject* triggerer) override
    {
        Triggers.push_back({user, id, triggerer});
    }
    struct Pull
    {
        GameObject* user;
        int id;
        GameObject* triggerer;
    };
    std::vector<Pull> Triggers;
};

// The instructions the arms carry out themselves, each seen in what it does to the owner, the
// owner's objects or the world.
TEST_F(FPArmsLogicTest, TheArmsOwnInstructionsActOnTheOwnerItsObjectsAndTheWorld)
{
    KnifeDouble knife(TheWorld);
    GameObject leg(ClassGameObject, nullptr, TheWorld);
    Vehicle truck(ClassVehicle, nullptr, TheWorld);
    GameObject* weapons[3] = {};
    int available[3] = {1, 1, 1};
    Owner.m_weapons = weapons;
    Owner.m_weaponAvailable = available;
    Owner.m_weaponSlotCount = 3;
    Owner.m_availableWeaponCount = 3;
    const struct
    {
        int index;
        int value;
        const char* what;
        std::function<void()> before;
        std::function<bool()> done;
    } rows[] = {
        {198, 0, "back to the weapon held when the cut scene began",
         [&]
         {
             Owner.m_currentWeaponSlot = 2;
             Arms.ProcessScriptInstruction(GetConstant(58, 60), 1);
             Owner.m_currentWeaponSlot = 0;
         },
         [&] { return Owner.GetCurrentWeaponSlot() == 2; }},
        {326, 7, "the knife triggered with the value", [&] { Owner.m_knife = &knife; },
         [&]
         {
             return knife.Triggers.size() == 1 && knife.Triggers[0].user == &Owner && knife.Triggers[0].id == 7 &&
                    knife.Triggers[0].triggerer == &Owner;
         }},
        {73, 0, "the vehicle the owner rides stops and explodes", [&] { Owner.m_followObject = &truck; },
         [&] { return truck.IsExploding(); }},
        {254, 1, "the leg shown",
         [&]
         {
             Owner.m_leg = &leg;
             leg.SetVisible(false);
         },
         [&] { return leg.IsVisible(); }},
        {254, 0, "the leg hidden",
         [&]
         {
             Owner.m_leg = &leg;
             leg.SetVisible(true);
         },
         [&] { return !leg.IsVisible(); }},
        {281, 0, "a quick-time event's cut scene: failure, event flag and target cleared",
         [&]
         {
             TheWorld.m_missionFailed = true;
             TheWorld.SetQTEResult(true);
             Arms.SetTarget(&leg);
         },
         [&] {
             return !TheWorld.IsMissionFailed() && !TheWorld.GetQTEResult() && !Arms.GetTarget() &&
                    Owner.IsInCutscene();
         }},
    };
    for (const auto& row : rows)
    {
        row.before();
        Arms.ProcessScriptInstruction(GetConstant(58, row.index), row.value);
        EXPECT_TRUE(row.done()) << "58/" << row.index << " " << row.value << ": " << row.what;
        Owner.m_inCutscene = false;
        Owner.m_knife = Owner.m_leg = nullptr;
        Owner.m_followObject = nullptr;
    }
    Owner.m_weapons = nullptr;
    Owner.m_weaponAvailable = nullptr;
    Owner.m_weaponSlotCount = Owner.m_availableWeaponCount = 0;
}

} // namespace
} // namespace test
} // namespace tarn
