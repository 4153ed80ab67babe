// The soldiers of the sample level in the running game, in this process on the sample folder
// that tools/mkapp writes, started from the front end as a player starts it: the player walked
// by a finger held on the movement stick through the hall's door into the gallery until the
// low wall stops it, then the guard sent around the low wall to a goal behind it.
// The guard stays calm while the player is in the hall and watches once its gallery is seen.
// The guard keeps facing the player, whom it has lost from sight, so that its path around the
// wall takes every direction of its walks and their blends.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/app/StateAutomat.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/Weapon.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "platform/bps.h"
#include "platform/pps.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SoldierModel.h"

namespace
{

using korin::core::vector3d;

// The sample's floor and its low wall across the gallery (SampleLevelWriter's layout).
constexpr float kFloor = 10.f;
constexpr float kWallX = 200.f;
constexpr float kWallZ0 = 1190.f, kWallZ1 = 1210.f;
// The hall–gallery doorway.
constexpr float kDoorZ = 800.f;
// The guard's goal: behind the low wall seen from the guard, past its left end, where the
// hall's camera sees it through the doorway once the door is open.
const vector3d<float> kGuardGoal(-120.f, kFloor, 1050.f);
// The guard's reach range (the sample's record).
constexpr float kReach = 40.f;

// Frames each part may take at most (the sanitised game runs a few frames a second).
constexpr std::uint64_t kMostFrames = 6000;
constexpr int kGuardFrames = 900;
constexpr int kPlayerFrames = 900;

// What one frame of a walk showed.
struct Sample
{
    float x = 0, z = 0;
    // The animation played and whether it is a mix of two.
    std::string anim;
    bool mixed = false;
    bool moving = false;
    // The lower foot node's height over the floor.
    float foot = 0;
    bool walkable = true;
    // The held rifle: the cosine between its barrel (its +Z) and the soldier's facing, and its
    // muzzle's height over the top of the helmet (1 and −1e9 without a rifle).
    float barrelAhead = 1;
    float muzzleOverHelmet = -1e9f;
};

std::string animName(const SceneObject* object, int index)
{
    const SceneAnimationSet* set = object ? object->GetAnimationSet() : nullptr;
    const SceneAnimationSet::Anim* record = set ? set->GetAnim(index) : nullptr;
    if (!record)
        return "none";
    if (record->partCount == 2)
        return std::string(set->GetAnimName(record->master)) + "+" + set->GetAnimName(record->secondPart);
    return record->name;
}

Sample sampleOf(Character& character, World& world)
{
    Sample s;
    const vector3d<float> p = character.GetPosition();
    s.x = p.X;
    s.z = p.Z;
    SceneObject* object = character.GetSceneObject();
    const int anim = object ? object->GetCurrentAnim() : -1;
    s.anim = animName(object, anim);
    const SceneAnimationSet* set = object ? object->GetAnimationSet() : nullptr;
    const SceneAnimationSet::Anim* record = set ? set->GetAnim(anim) : nullptr;
    s.mixed = record && record->partCount == 2;
    // The soldier's automat walks in its move state (type 59/19).
    const StateAutomat* automat = character.GetAutomat();
    s.moving = automat && automat->IsEntered() && automat->GetCurrentStateType() == 19;
    if (object && object->GetRootNode())
    {
        object->GetRootNode()->updateAbsolutePosition(true);
        float lowest = 1e9f;
        for (const char* foot : {"Bip01_L_Foot", "Bip01_R_Foot"})
            if (korin::scene::ISceneNode* node = character.FindDummy(foot))
                lowest = std::min(lowest, node->getAbsolutePosition().Y);
        s.foot = lowest - kFloor;
        const Weapon* weapon = character.GetCurrentWeapon();
        SceneObject* held = weapon ? weapon->GetSceneObject() : nullptr;
        korin::scene::ISceneNode* muzzle = weapon ? weapon->FindDummy("muzzle_flash") : nullptr;
        korin::scene::ISceneNode* helmet = character.FindDummy("HelmetTop");
        if (weapon && weapon->IsAttached() && held && held->GetRootNode() && muzzle && helmet)
        {
            vector3d<float> barrel(0.f, 0.f, 1.f), facing(0.f, 0.f, 1.f);
            held->GetRootNode()->getAbsoluteTransformation().rotateVect(barrel);
            object->GetRootNode()->getAbsoluteTransformation().rotateVect(facing);
            facing.Y = 0.f;
            s.barrelAhead = barrel.normalize().dotProduct(facing.normalize());
            s.muzzleOverHelmet = muzzle->getAbsolutePosition().Y - helmet->getAbsolutePosition().Y;
        }
    }
    if (PathFinding* paths = world.GetPathFinding())
        if (const PathFindingGrid::Tile* tile = paths->GetRealTile(0, p.X, p.Z))
            s.walkable = PathFindingGrid::Walkable(*tile) != 0;
    return s;
}

std::string trace(const std::vector<Sample>& samples)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < samples.size(); i += std::max<std::size_t>(1, samples.size() / 40))
        out << "(" << samples[i].x << "," << samples[i].z << " " << samples[i].anim << " foot " << samples[i].foot
            << ") ";
    return out.str();
}

TEST(CharacterPlayTest, TheStickWalksThePlayerIntoTheGalleryAndTheGuardWalksAroundTheLowWall)
{
    tarn::test::InProcessSample sample{"tarn_soldiers"};
    ASSERT_TRUE(sample.ready());

    enum Step
    {
        kStart,
        kWaitForPlay,
        kStickDown,
        kStickForward,
        kPlayerWalks,
        kGuardStarts,
        kGuardWalks,
        kDone
    };
    Step step = kStart;
    tarn::test::FrontEndTaps taps;
    int stepFrames = 0;
    std::vector<Sample> guardWalk, playerWalk;
    bool guardStarted = false;
    bool guardFound = false, playerFound = false;
    vector3d<float> playerStart;
    float guardMaxSpeed = 0;
    // The sample at which the guard's go-to order was done (−1 while it was not).
    int orderDone = -1;
    // The body nodes the game looks up on a soldier, and the grip of its weapon, that the
    // guard's 3D object lacks.
    std::vector<std::string> missingNodes;
    // The world or a soldier went away in the middle.
    bool lost = false;
    // The guard's awareness while the player walks: world time, the player's z, the guard's
    // level, whether the player is its detected enemy and stands in its field of view.
    struct Awareness
    {
        int clock;
        float playerZ;
        int level;
        bool detected;
        bool inView;
    };
    std::vector<Awareness> awareness;
    // The guard's rifle as he sets off: its scene node hangs from his hand's hold node, its
    // distance from that node, its height over the floor.
    bool rifleOnHand = false;
    float rifleFromHand = -1.f, rifleOverFloor = -1.f;

    const int stickX = tarn::test::sample::MoveStickX, stickY = tarn::test::sample::MoveStickY;

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            GameObjectList* objects = world && world->IsReallyStarted() ? world->GetGameObjectList() : nullptr;
            Character* guard = objects ? dynamic_cast<Character*>(objects->GetGameObjectByName("guard")) : nullptr;
            // Past the start every step needs both soldiers.
            if (step >= kStickDown && step < kDone && (!guard || !player))
            {
                lost = true;
                step = kDone;
            }
            switch (step)
            {
            case kStart:
                if (taps.Reach(frame, playing))
                    step = kWaitForPlay;
                break;
            case kWaitForPlay:
                guardFound = guard != nullptr;
                playerFound = player != nullptr;
                if (!guard || !player)
                {
                    step = kDone;
                    platform::testing::postExit();
                    break;
                }
                for (const char* node : {"Bip01_Head", "Bip01_R_UpperArm", "Bip01_L_UpperArm", "Bip01_R_Calf",
                                         "Bip01_L_Calf", "Bip01_R_Foot", "Bip01_L_Foot", "Bip01_Spine", "Bip01_Spine1",
                                         "HandGunHold", "HandLeftGunHold", "Bip01_Footsteps"})
                    if (!guard->FindDummy(node))
                        missingNodes.push_back(node);
                // This run is about the walks: the guard is kept out of the fight, seeing no
                // farther than a unit, so that it stays watchful (level 2) and free for the order.
                guard->m_visibilityDistanceSquared = 1.f;
                guard->m_alertVisibilityDistanceSquared = 1.f;
                // The player goes first: the closed door shuts the gallery out of the hall's
                // view, and a room nobody sees is not updated, so the guard would stand still.
                step = kStickDown;
                break;
            case kGuardStarts:
                // The guard is sent behind the low wall, keeping its eyes on the player it has
                // lost sight of: it walks sideways and backwards as the path turns, on the
                // blends of its walks.
                guard->m_lostTarget = player;
                // By now his own rifle hangs on his hand's hold node: his weapon record names it.
                if (Weapon* rifle = guard->GetCurrentWeapon())
                {
                    korin::scene::ISceneNode* hand = guard->FindDummy(tarn::test::soldier::GunHoldNode);
                    SceneObject* held = rifle->GetSceneObject();
                    rifleOnHand = hand && held && held->GetRootNode() && held->GetRootNode()->getParent() == hand;
                    if (hand)
                    {
                        hand->updateAbsolutePosition(true);
                        rifleFromHand = (rifle->GetPosition() - hand->getAbsolutePosition()).getLength();
                    }
                    rifleOverFloor = rifle->GetPosition().Y - kFloor;
                }
                guard->SelectGoToPosition(kGuardGoal, 0, nullptr);
                guardStarted = true;
                stepFrames = 0;
                step = kGuardWalks;
                break;
            case kGuardWalks:
            {
                const Sample s = sampleOf(*guard, *world);
                if (!guardWalk.empty())
                    guardMaxSpeed = std::max(guardMaxSpeed, std::hypot(s.x - guardWalk.back().x, s.z - guardWalk.back().z));
                guardWalk.push_back(s);
                ++stepFrames;
                if (orderDone < 0 && stepFrames > 1 && guard->GetActiveCommand() == -1)
                    orderDone = static_cast<int>(guardWalk.size()) - 1;
                // Done a little after the order is, once the guard stands again and its walk
                // has blended into the stand.
                const bool done = orderDone >= 0 && !s.moving && static_cast<int>(guardWalk.size()) > orderDone + 15;
                if (done || stepFrames > kGuardFrames)
                    step = kDone;
                break;
            }
            case kStickDown:
                playerStart = player->GetPosition();
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, stickX, stickY);
                step = kStickForward;
                break;
            case kStickForward:
                // The finger slides up past the stick's reach: forward, all the way.
                platform::testing::postTouch(SCREEN_EVENT_MOVE, 0, stickX, stickY - tarn::test::sample::MoveStickReach - 10);
                step = kPlayerWalks;
                break;
            case kPlayerWalks:
            {
                playerWalk.push_back(sampleOf(*player, *world));
                awareness.push_back({world->GetWorldClock(), player->GetPosition().Z, guard->m_awarenessLevel,
                                     guard->m_detectedEnemy == player, guard->IsInFieldOfView(player)});
                ++stepFrames;
                // It has stopped when it moved less than a unit over the last 30 frames.
                const std::size_t n = playerWalk.size();
                const bool stopped = n > 60 && std::fabs(playerWalk[n - 1].z - playerWalk[n - 31].z) < 1.f &&
                                     playerWalk[n - 1].z > kDoorZ;
                if (stopped || stepFrames > kPlayerFrames)
                {
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, stickX, stickY - 70);
                    step = kGuardStarts;
                    stepFrames = 0;
                    taps.WaitUntil(frame + 5);
                }
                break;
            }
            case kDone:
                platform::testing::postExit();
                break;
            }
        });

    // The last frame, when TARN_SCREENSHOT asks for it: the guard behind the wall, the player at it.
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(sample, printed), 0);
    ASSERT_EQ(step, kDone) << printed;
    ASSERT_TRUE(guardFound && playerFound);
    EXPECT_FALSE(lost);
    ASSERT_TRUE(guardStarted);

    // ---- the guard's awareness: calm while the player is in the hall; once the gallery is seen
    // and updated, the record lent to the guard is evaluated and the guard watches (level 2).
    std::ostringstream seen;
    for (const Awareness& a : awareness)
        seen << a.clock << ":" << a.playerZ << "/" << a.level << (a.detected ? "d" : "") << (a.inView ? "v" : "") << " ";
    bool watched = false;
    for (const Awareness& a : awareness)
    {
        if (a.playerZ < kDoorZ)
        {
            EXPECT_LE(a.level, 2) << seen.str();
        }
        watched = watched || a.level >= 2;
    }
    EXPECT_TRUE(watched) << seen.str();

    // ---- the guard
    EXPECT_TRUE(missingNodes.empty()) << missingNodes.front();
    // His rifle is in his hand, not lying at his feet.
    EXPECT_TRUE(rifleOnHand);
    EXPECT_GE(rifleFromHand, 0.f);
    EXPECT_LT(rifleFromHand, 5.f);
    EXPECT_GT(rifleOverFloor, 50.f);
    ASSERT_FALSE(guardWalk.empty());
    ASSERT_GE(orderDone, 0) << trace(guardWalk);
    // The order was done within its reach range of the goal, and the guard stopped there: the
    // blend from its walk into its stand carries it on by less than a stride.
    const Sample& atDone = guardWalk[static_cast<std::size_t>(orderDone)];
    EXPECT_LE(std::hypot(atDone.x - kGuardGoal.X, atDone.z - kGuardGoal.Z), kReach) << trace(guardWalk);
    const Sample& guardEnd = guardWalk.back();
    EXPECT_LE(std::hypot(guardEnd.x - atDone.x, guardEnd.z - atDone.z), 30.f)
        << "done at " << orderDone << " of " << guardWalk.size() << ": " << atDone.x << "," << atDone.z;
    EXPECT_FALSE(guardEnd.moving) << trace(guardWalk);
    std::set<std::string> played;
    bool blended = false, passedTheEnd = false, armed = false;
    for (const Sample& s : guardWalk)
    {
        // It never walked through the wall: level with it, it is past one of its ends.
        if (s.z > kWallZ0 - 20 && s.z < kWallZ1 + 20)
        {
            EXPECT_GE(std::fabs(s.x), kWallX) << s.x << "," << s.z << " " << trace(guardWalk);
            passedTheEnd = true;
        }
        EXPECT_TRUE(s.walkable) << s.x << "," << s.z;
        if (!s.moving)
            continue;
        played.insert(s.anim);
        blended = blended || s.mixed;
        // Its feet stay on the floor: the lower one is never under it nor far above it.
        EXPECT_GE(s.foot, tarn::test::soldier::AnkleHeight - 3.f) << s.anim << " " << trace(guardWalk);
        EXPECT_LE(s.foot, tarn::test::soldier::AnkleHeight + 25.f) << s.anim << " " << trace(guardWalk);
        // His rifle points where he faces, about level, its muzzle below his helmet.
        armed = armed || s.muzzleOverHelmet > -1e8f;
        EXPECT_GT(s.barrelAhead, 0.95f) << s.anim << " at " << s.x << "," << s.z;
        EXPECT_LT(s.muzzleOverHelmet, 0.f) << s.anim << " at " << s.x << "," << s.z;
    }
    EXPECT_TRUE(passedTheEnd) << trace(guardWalk);
    for (const std::string& anim : played)
        EXPECT_NE(anim.find("soldier_walk_"), std::string::npos) << anim;
    EXPECT_TRUE(blended) << trace(guardWalk);
    EXPECT_TRUE(armed);
    // The root motion walks it at the walk's pace, a few units a frame.
    EXPECT_GT(guardMaxSpeed, 0.5f);

    // ---- the player
    ASSERT_FALSE(playerWalk.empty());
    const Sample& playerEnd = playerWalk.back();
    for (const Sample& s : playerWalk)
        EXPECT_TRUE(s.walkable) << "on a blocked tile at " << s.x << "," << s.z << " " << trace(playerWalk);
    // Through the door into the gallery, stopped short of the low wall: where the body's
    // clearance from the wall's closed tiles stops it, which depends on the last step's length
    // (the frame's time on the wall clock): from 1052 to past 1070 has been seen.
    EXPECT_GT(playerEnd.z, kDoorZ + 100.f) << trace(playerWalk);
    EXPECT_LT(playerEnd.z, kWallZ0) << trace(playerWalk);
    EXPECT_GT(playerEnd.z, kWallZ0 - 150.f) << trace(playerWalk);
    EXPECT_NEAR(playerEnd.x, playerStart.X, 50.f) << trace(playerWalk);
}

} // namespace
