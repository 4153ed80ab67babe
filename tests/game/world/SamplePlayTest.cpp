// The sample level in play with its object manager, as the running game has it: a checkpoint
// reload deletes the level's objects and loads them again inside the same world, so nothing may
// still point at the old ones (the remembered ally, the objectives' targets and markers), the
// restored objective shows the markers of the new objects, the arms join the restored player
// and the HUD counts its frames afresh; the timed screen effects read the player's arms and
// weapon; the loadout's respawn countdown reads the dead arms' state time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/app/Constants.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObject.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/PostEffectControl.h"
#include "game/world/PostEffects.h"
#include "game/world/World.h"
#include "tests/game/world/SampleLevelFixture.h"
#include "tools/writers/ObjectivesWriter.h"
#include "tools/writers/SampleLevelWriter.h"

using korin::core::vector3d;

namespace tarn {
namespace test {
namespace {

// The sample's objective kinds: reach (neither kill nor trigger) and kill.
constexpr int kReach = 2;
constexpr int kKill = 0;

class SamplePlayTest : public SampleGameplayTest
{
protected:
    // The sample's mission with markers: reaching the gallery shows its marker and the truck's
    // waypoint, killing the guard shows the exit.
    void Prepare(LevelFolder& level) override
    {
        const ObjectivesWriter writer;
        ObjectiveData gallery = writer.plain(kReach, sample::GalleryMarker);
        gallery.markers = {sample::GalleryMarker, "truck_wp_0"};
        ObjectiveData guard = writer.plain(kKill, "guard");
        guard.markers = {"obj_exit"};
        std::string* objectives = level.file(levelFilePath("sample_objectives.bin"));
        ASSERT_NE(objectives, nullptr);
        *objectives = ObjectivesWriter::tree(writer.list({gallery, guard}));
        level.descriptor.objectivesResource = level.objectivesId;
        level.rewriteDescriptor();
    }

    Gameplay& game() const { return *Harness->GetGameplay(); }
    Character& player() const { return *world().GetMainCharacter(); }
    void reload() const
    {
        testing::internal::CaptureStdout();
        game().ReloadCheckpoint();
        testing::internal::GetCapturedStdout();
    }
    GameObject* object(const char* name) const
    {
        int count = 0;
        return world().GetGameObjectByName(nullptr, count, name);
    }
};

TEST_F(SamplePlayTest, TheReloadForgetsTheDeletedAllyAndActivatesTheNewMarkers)
{
    ASSERT_NE(objectives().GetRoot(), nullptr);
    GameObject* guard = object("guard");
    ASSERT_NE(guard, nullptr);
    ASSERT_TRUE(guard->IsCharacter());
    // A script remembered the guard as the ally; the checkpoint is taken at the second
    // objective.
    world().SaveAllyHP(static_cast<Character*>(guard));
    objectives().ResetToCheckPoint(1);
    ASSERT_TRUE(world().SaveCheckPointFile(false, nullptr, true));
    ASSERT_EQ(objectives().GetObjective(1)->GetMarker(0), object("obj_exit"));

    reload();

    // The ally went with the level's objects; a later save reads no ally.
    EXPECT_EQ(world().GetAlly(), nullptr);
    EXPECT_TRUE(world().SaveCheckPointFile(false, nullptr, true));

    // Every objective names the new objects; the checkpoint's objective shows its marker.
    EXPECT_EQ(objectives().GetCurrentObjectiveId(), 1);
    const Objective* gallery = objectives().GetObjective(0);
    const Objective* kill = objectives().GetObjective(1);
    GameObject* exit = object("obj_exit");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(kill->GetMarker(0), exit);
    EXPECT_EQ(kill->m_target, object("guard"));
    EXPECT_TRUE(exit->IsVisible());
    EXPECT_TRUE(exit->IsActive());
    for (int i = 0; i < 2; ++i)
    {
        GameObject* marker = gallery->GetMarker(i);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker, object(gallery->GetMarkerName(i).c_str()));
        EXPECT_FALSE(marker->IsVisible());
    }
}

TEST_F(SamplePlayTest, TheReloadBringsTheArmsToTheRestoredPlayerAndRestartsTheHudsFrames)
{
    Hud* hud = game().GetHud();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(world().GetMainCharacter(), nullptr);
    // The checkpoint is taken 300 further into the hall than the level starts the player.
    const vector3d<float> start = player().GetPosition();
    player().SetPosition(start + vector3d<float>(0, 0, 300));
    ASSERT_TRUE(world().SaveCheckPointFile(false, nullptr, true));
    world().Start();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 12; ++i)
    {
        Harness->Update(33);
        hud->Update(33);
    }
    testing::internal::GetCapturedStdout();
    ASSERT_GT(hud->GetFramesSinceStart(), 0);

    reload();
    ASSERT_NE(world().GetMainCharacter(), nullptr);
    const FPArms* arms = player().GetFPArms();
    ASSERT_NE(arms, nullptr);
    const vector3d<float> restored = player().GetPosition();
    EXPECT_NEAR(restored.Z, start.Z + 300, 1.f);
    // Beside the player, not where the level made them.
    EXPECT_LT(std::fabs(arms->GetPosition().Z - restored.Z), 100.f);
    EXPECT_LT(std::fabs(arms->GetPosition().X - restored.X), 100.f);
    EXPECT_EQ(hud->GetFramesSinceStart(), 0);
    // The restored player holds the main character's awareness record before any update.
    AwarenessManager* awareness = world().GetAwarenessManager();
    ASSERT_NE(awareness, nullptr);
    EXPECT_EQ(player().m_awarenessInfo, awareness->GetAwarenessInfo(0));
    EXPECT_EQ(awareness->GetAwarenessInfo(0)->m_owner, &player());
}

// The kill camera's blur runs while the player's arms have kill-camera time left and ends by
// itself without it.
TEST_F(SamplePlayTest, TheKillCameraRunsWhileThePlayersArmsHaveKillCameraTime)
{
    PostEffects effects(Harness->GetSceneManager());
    game().GetPostEffectControl().SetPostEffects(&effects);
    FPArms* arms = player().GetFPArms();
    ASSERT_NE(arms, nullptr);

    const int killCam = GetConstant(49, 2);
    testing::internal::CaptureStdout();
    game().StartPostEffect(killCam);
    game().UpdatePostEffect(33);
    game().UpdatePostEffect(33);
    const int withoutTime = game().GetPostEffectControl().GetRunningEffect();
    arms->StartKillCam(nullptr);
    ASSERT_GT(arms->GetKillCamTimeLeft(), 0);
    game().StartPostEffect(killCam);
    game().UpdatePostEffect(33);
    game().UpdatePostEffect(33);
    const int withTime = game().GetPostEffectControl().GetRunningEffect();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(withoutTime, -1);
    EXPECT_EQ(withTime, killCam);
    game().StopPostEffect(false);
    game().GetPostEffectControl().SetPostEffects(nullptr);
}

// The respawn countdown of a match's loadout runs on the time the dead player's arms have spent
// in their dead state.
TEST_F(SamplePlayTest, TheRespawnCountdownFollowsTheDeadArmsStateTime)
{
    FPArms* arms = player().GetFPArms();
    ASSERT_NE(arms, nullptr);
    world().Start();
    testing::internal::CaptureStdout();
    player().DamageHealth(nullptr, 100000.f, 0);
    int deadFrames = 0;
    int previous = Gameplay::k_respawnTicks;
    for (int i = 0; i < 90; ++i)
    {
        Harness->Update(33);
        if (!arms->IsInDeadState())
            continue;
        ++deadFrames;
        const int left = game().TimeLeftBeforeSpawn();
        EXPECT_EQ(left, Gameplay::k_respawnTicks - std::min(arms->GetStateTime() * 30 / 1000, Gameplay::k_respawnTicks));
        EXPECT_LE(left, previous);
        previous = left;
    }
    testing::internal::GetCapturedStdout();
    ASSERT_GT(deadFrames, 30) << "the arms enter their dead state";
    // The death slows the world: its time, not the frames', counts down (more than 300 ms of it).
    EXPECT_GT(arms->GetStateTime(), 300);
    EXPECT_LT(previous, Gameplay::k_respawnTicks - 9);
}

} // namespace
} // namespace test
} // namespace tarn
