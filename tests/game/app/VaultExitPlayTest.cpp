// The end of the sample's mission as a player meets it, in this process on the sample folder that
// tools/mkapp writes: with "Climb the ramp" the objective (the gallery reached, its guard dead),
// he walks straight out of the vault's doorway's passage, the stick pushed full or half forward,
// at 33 ms and at 20 ms frames, up the ramp straight ahead and onto the square straight ahead of
// its top; up the ramp by its middle or by either side or onto it from its west side low down;
// and across the square's near and far parts from the platform's west side: "Climb the ramp" is
// done on the ramp, and the level ends on the square. And the railing along the platform's front
// holds him: walked at it from the platform, he stays on the platform. The frames are 33 ms long
// but where a case says otherwise. With TARN_SCREENSHOT set the frame as the stick lets go is
// kept. (One run of the game per process: the game object is the process's; the cases run in
// shards of their own.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/objects/TriggerZone.h"
#include "game/world/Objective.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;
namespace sample = tarn::test::sample;

constexpr std::uint32_t kFrameMs = 33;
// The game time a run may take besides its walk: the front end, the eyes opening, the spots.
constexpr std::uint64_t kMostMsBesidesTheWalk = 52800;
// Full over, running; half over, walking.
constexpr int kFullPush = sample::MoveStickReach + 10, kHalfPush = sample::MoveStickReach / 2;
// The frames between putting the player in place and pressing the stick.
constexpr std::uint64_t kPressAfter = 10;
// The player's middle over the floor he stands on; the vault's floor and the platform's top.
constexpr float kMiddle = 95.f, kFloor = 10.f, kPlatform = kFloor + sample::RampRise;
// The objectives' places in the mission: the gallery, the guard, the ramp, the exit.
constexpr int kRampObjective = 2, kExitObjective = 3;

// One stretch of a walk: turned to `yaw` (0 looks along +z, a quarter turn toward -x), the stick
// held forward for `ms` of game time.
struct Stretch
{
    float yaw;
    int ms;
};

// How a walk is played: the frames' length and how far the stick is pushed.
struct Pace
{
    std::uint32_t frameMs = kFrameMs;
    int push = kFullPush;

    long long frames(long long ms) const { return (ms + frameMs - 1) / frameMs; }
};

// A run that taps through the front end, waits for the eyes to open, reaches the gallery and
// kills its guard (so that "Climb the ramp" is the objective; with `climbed`, stands at the
// ramp's foot too, so that the exit is), puts the player at `at`, and walks its stretches one
// after another at its pace, the stick held throughout. `during` sees each frame of play after the placement
// with the player and the frames since the press began (negative before it); it may end the
// run. The level leaving play ends it too.
struct StickRun
{
    vector3d<float> last;
    bool pressed = false, leftPlay = false;
    std::string failure;

    void play(tarn::test::InProcessSample& run, const vector3d<float>& at, const std::vector<Stretch>& stretches,
              const Pace& pace, bool climbed, const char* picture,
              const std::function<void(Character&, World&, long long)>& during)
    {
        long long walkMs = 0;
        for (const Stretch& s : stretches)
            walkMs += s.ms;
        const std::uint64_t mostFrames = static_cast<std::uint64_t>(pace.frames(kMostMsBesidesTheWalk + walkMs));
        tarn::test::FrontEndTaps taps;
        // The spots he is put on first, each until its objective is done: the gallery's marker,
        // then the ramp's foot.
        struct Spot
        {
            vector3d<float> at;
            int done;
        };
        std::vector<Spot> spots = {{{0.f, kFloor + kMiddle, 730.f}, kRampObjective}};
        if (climbed)
            spots.push_back({{static_cast<float>(sample::RampFootX), kFloor + kMiddle, static_cast<float>(sample::RampZ0) - 40.f},
                             kExitObjective});
        int spot = -1;
        bool placed = false;
        std::uint64_t spotFrame = 0, pressFrame = 0;
        std::size_t stretch = 0;
        long long stretchEnd = 0, walkedMs = 0;
        tarn::test::FrameClock clock{pace.frameMs};
        clock.onFramePresented(
            [&](std::uint64_t frame)
            {
                if (frame >= mostFrames)
                {
                    failure = "out of frames";
                    platform::testing::postExit();
                    return;
                }
                if (taps.Skip(frame, mostFrames))
                    return;
                auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
                if (spot < 0)
                {
                    if (!taps.Reach(frame, playing) || !tarn::test::eyesOpen(*player))
                        return;
                    if (Character* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard")))
                    {
                        guard->m_visibilityDistanceSquared = guard->m_alertVisibilityDistanceSquared = 1.f;
                        guard->m_health = 0.f;
                    }
                    spot = 0;
                    tarn::test::warpTo(*player, spots.front().at, 0.f);
                    spotFrame = frame;
                    return;
                }
                if (!placed)
                {
                    const ObjectiveEngine* objectives = world->GetObjectiveEngine();
                    if (!objectives || objectives->GetCurrentObjectiveId() < spots[static_cast<std::size_t>(spot)].done)
                    {
                        if (frame > spotFrame + 30)
                        {
                            failure = "the objectives did not move on at the spot " + std::to_string(spot);
                            platform::testing::postExit();
                        }
                        return;
                    }
                    if (++spot < static_cast<int>(spots.size()))
                    {
                        tarn::test::warpTo(*player, spots[static_cast<std::size_t>(spot)].at, 0.f);
                        spotFrame = frame;
                        return;
                    }
                    tarn::test::warpTo(*player, at, stretches.front().yaw);
                    placed = true;
                    pressFrame = frame + kPressAfter;
                    stretchEnd = pace.frames(stretches.front().ms);
                    return;
                }
                if (!playing)
                {
                    // The level has left play: the next section loads.
                    if (pressed && !leftPlay)
                    {
                        leftPlay = true;
                        platform::testing::postExit();
                    }
                    return;
                }
                last = player->GetPosition();
                const int stickX = sample::MoveStickX, stickY = sample::MoveStickY;
                const long long sincePress = static_cast<long long>(frame) - static_cast<long long>(pressFrame);
                if (frame == pressFrame)
                {
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, stickX, stickY);
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, 0, stickX, stickY - pace.push);
                    pressed = true;
                }
                if (pressed && stretch < stretches.size() && sincePress == stretchEnd)
                {
                    if (++stretch < stretches.size())
                    {
                        // Turned as a player turns with the pad, on with the stick still held.
                        player->SetRotation(vector3d<float>(0.f, stretches[stretch].yaw, 0.f));
                        walkedMs += stretches[stretch - 1].ms;
                        stretchEnd = pace.frames(walkedMs + stretches[stretch].ms);
                    }
                    else
                    {
                        platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, stickX, stickY - pace.push);
                        tarn::test::screenshotAs(picture);
                    }
                }
                during(*player, *world, sincePress);
            });
        std::string printed;
        EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
        EXPECT_EQ(failure, "") << printed;
        EXPECT_TRUE(pressed) << printed;
    }
};

constexpr float kUpTheRamp = 0.f, kTowardEast = -1.5707963f;
constexpr Pace kRunning, kRunningAt20Ms{20, kFullPush}, kWalking{kFrameMs, kHalfPush}, kWalkingAt20Ms{20, kHalfPush};
// Long enough for a walk at half push from the doorway's passage onto the square.
constexpr int kWalkedOutMs = 16000;

// A walk to the exit: where it starts, its stretches, its pace, and whether it climbs the ramp
// (the others start on the platform, the ramp's objective already done by the climb that took
// him there).
struct Walk
{
    const char* name;
    vector3d<float> from;
    std::vector<Stretch> stretches;
    Pace pace;
    bool climbs;
};

std::ostream& operator<<(std::ostream& out, const Walk& walk) { return out << walk.name; }

class VaultExitPlayTest : public ::testing::TestWithParam<Walk>
{
};

// The middle of the vault doorway's passage, from which the ramp and the square lie straight
// ahead; and the floor 50 before the ramp's foot. The square lies straight ahead of every part of
// the ramp's width, its near edge 400 from there, and every part of the square ends the level, its
// far edge and its sides as its middle.
const vector3d<float> kInThePassage(300.f, kFloor + kMiddle, 1650.f);
constexpr float kBeforeTheFoot = sample::RampZ0 - 50.f;
const Walk kWalks[] = {
    {"StraightOutOfTheDoorway", kInThePassage, {{kUpTheRamp, 2640}}, kRunning, true},
    {"StraightOutOfTheDoorwayAt20Ms", kInThePassage, {{kUpTheRamp, 2640}}, kRunningAt20Ms, true},
    {"StraightOutOfTheDoorwayWalking", kInThePassage, {{kUpTheRamp, kWalkedOutMs}}, kWalking, true},
    {"StraightOutOfTheDoorwayWalkingAt20Ms", kInThePassage, {{kUpTheRamp, kWalkedOutMs}}, kWalkingAt20Ms, true},
    {"UpTheMiddle", {static_cast<float>(sample::RampFootX), kFloor + kMiddle, kBeforeTheFoot}, {{kUpTheRamp, 2640}}, kRunning, true},
    // Along the east wall.
    {"UpTheLeftSide", {sample::RampX1 - 5.f, kFloor + kMiddle, kBeforeTheFoot}, {{kUpTheRamp, 2640}}, kRunning, true},
    {"UpTheRightSide", {sample::RampX0 + 5.f, kFloor + kMiddle, kBeforeTheFoot}, {{kUpTheRamp, 2640}}, kRunning, true},
    // Onto the ramp's first planks from its west side, low down, then up it along that side.
    {"OntoItsSideLowDownThenUp", {sample::RampX0 - 60.f, kFloor + kMiddle, sample::RampZ0 + 40.f},
     {{kTowardEast, 231}, {kUpTheRamp, 2640}}, kRunning, true},
    // Across the square from the platform's west side, over its far and its near part.
    {"AcrossTheFarPart", {-200.f, kPlatform + kMiddle, static_cast<float>(sample::ExitZoneZ0 + sample::ExitZoneSizeZ) - 8.f},
     {{kTowardEast, 2640}}, kRunning, false},
    {"AcrossTheNearPart", {-200.f, kPlatform + kMiddle, static_cast<float>(sample::ExitZoneZ0) + 8.f}, {{kTowardEast, 2640}},
     kRunning, false},
};

TEST_P(VaultExitPlayTest, TheWalkEndsTheLevelOnTheSquare)
{
    const Walk& walk = GetParam();
    tarn::test::InProcessSample run{"tarn_vault_exit"};
    ASSERT_TRUE(run.ready());

    long long totalMs = 0;
    for (const Stretch& s : walk.stretches)
        totalMs += s.ms;
    const long long total = walk.pace.frames(totalMs);
    // Where he was when "Climb the ramp" was done; the frames he stood on the ramp's planks with
    // it still to do; where he was on the last frame before the level ended.
    bool climbed = !walk.climbs, entered = false;
    vector3d<float> climbedAt, enteredAt;
    int onPlanksUndone = 0;
    // The exit zone's box and the drawn square's, seen from above.
    korin::core::aabbox3d<float> zoneBox, squareBox;
    StickRun stick;
    stick.play(run, walk.from, walk.stretches, walk.pace, !walk.climbs, ("_" + std::string(walk.name)).c_str(),
               [&](Character& player, World& world, long long sincePress)
               {
                   const ObjectiveEngine* objectives = world.GetObjectiveEngine();
                   const int current = objectives ? objectives->GetCurrentObjectiveId() : -1;
                   const vector3d<float> at = player.GetPosition();
                   if (!climbed && current >= kExitObjective)
                   {
                       climbed = true;
                       climbedAt = at;
                   }
                   const bool onPlanks = at.X > sample::RampX0 && at.X < sample::RampX1 && at.Z > sample::RampZ0 &&
                                         at.Z < sample::RampZ1;
                   if (onPlanks && current == kRampObjective)
                       ++onPlanksUndone;
                   const auto* zone = dynamic_cast<const TriggerZone*>(tarn::test::objectByName(&world, sample::ExitZone));
                   if (const GameObject* square = tarn::test::objectByName(&world, "exit_mark"); zone && square)
                   {
                       zoneBox = zone->GetZone(0);
                       square->GetBoundingVolume(squareBox);
                       if (!entered && zone->GetNumObjectsInZone() > 0)
                       {
                           entered = true;
                           enteredAt = at;
                       }
                   }
                   // Three seconds after the stick lets go the level has had its time to end.
                   if (sincePress == total + walk.pace.frames(3000))
                   {
                       stick.failure = "the level did not end; the player is at " + std::to_string(at.X) + ", " +
                                       std::to_string(at.Z);
                       platform::testing::postExit();
                   }
               });
    // "Climb the ramp" was done as he set foot on the ramp (the zone's test follows his step by
    // a frame), on its first tile, not left undone while he walked its planks.
    constexpr float kFrameRun = 15.f;
    EXPECT_TRUE(climbed);
    EXPECT_LE(onPlanksUndone, 1) << "frames on the ramp's planks with \"Climb the ramp\" still to do";
    if (walk.climbs)
        EXPECT_LT(climbedAt.Z, static_cast<float>(sample::RampZ0) + 100.f) << "the ramp was climbed only at " << climbedAt.Z;
    EXPECT_TRUE(stick.leftPlay) << "ended at " << stick.last.X << ", " << stick.last.Z;
    // The zone that ends the level is the square drawn on the platform: he came into it as he
    // stepped onto the square, at its edge, within a frame's run of it.
    EXPECT_NEAR(zoneBox.MinEdge.X, squareBox.MinEdge.X, 1.f);
    EXPECT_NEAR(zoneBox.MaxEdge.X, squareBox.MaxEdge.X, 1.f);
    EXPECT_NEAR(zoneBox.MinEdge.Z, squareBox.MinEdge.Z, 1.f);
    EXPECT_NEAR(zoneBox.MaxEdge.Z, squareBox.MaxEdge.Z, 1.f);
    ASSERT_TRUE(entered);
    EXPECT_GT(enteredAt.Y, kPlatform);
    const float inside = std::min({enteredAt.X - squareBox.MinEdge.X, squareBox.MaxEdge.X - enteredAt.X,
                                   enteredAt.Z - squareBox.MinEdge.Z, squareBox.MaxEdge.Z - enteredAt.Z});
    EXPECT_GT(inside, 0.f) << "came into the zone off the square, at " << enteredAt.X << ", " << enteredAt.Z;
    EXPECT_LT(inside, kFrameRun) << "came into the zone well inside the square, at " << enteredAt.X << ", " << enteredAt.Z;
}

INSTANTIATE_TEST_SUITE_P(Walks, VaultExitPlayTest, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

// Walked from the platform beside the square (at x) straight at its front (toward the door, -z),
// the player is held by the railing along it: he does not jump down to the vault's floor.
void walkAtThePlatformsFront(float x)
{
    tarn::test::InProcessSample run{"tarn_vault_rail"};
    ASSERT_TRUE(run.ready());

    constexpr float kOnPlatform = kPlatform + kMiddle;
    const float front = static_cast<float>(sample::PlatformZ);
    // Two seconds' run would carry him 700 units: well past the front, 150 ahead.
    constexpr int kHoldFrames = 60;
    constexpr Pace pace;

    float lowest = kOnPlatform;
    vector3d<float> lowestAt;
    StickRun stick;
    // Yaw pi faces -z, toward the door.
    stick.play(run, vector3d<float>(x, kOnPlatform, 2250.f), {{3.14159265f, kHoldFrames * static_cast<int>(pace.frameMs)}}, pace, false,
               "_rail",
               [&](Character& player, World&, long long sincePress)
               {
                   const vector3d<float> at = player.GetPosition();
                   if (at.Y < lowest)
                   {
                       lowest = at.Y;
                       lowestAt = at;
                   }
                   if (sincePress == kHoldFrames + 20)
                       platform::testing::postExit();
               });
    // He walked up to the railing and stayed on the platform's top, behind it.
    EXPECT_LT(stick.last.Z, front + 60.f) << "he did not reach the front";
    EXPECT_GE(stick.last.Z, sample::RailZ1);
    EXPECT_NEAR(lowest, kOnPlatform, 1.f) << "he left the platform at " << lowestAt.X << ", " << lowestAt.Z;
}

// West of the ramp, the only side the platform has a front on: beside the ramp's top and
// halfway to the west wall.
TEST(VaultRailingPlayTest, TheRailingHoldsThePlayerOnThePlatformBesideTheRampsTop) { walkAtThePlatformsFront(150.f); }

TEST(VaultRailingPlayTest, TheRailingHoldsThePlayerOnThePlatformTowardTheWestWall) { walkAtThePlatformsFront(-120.f); }

} // namespace
