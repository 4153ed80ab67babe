// The hall's spawner in the running game, in this process on the sample folder that tools/mkapp
// writes: closed while the player keeps to the mission's route, opened when the player stands in
// "zone_spawn" in the hall's back corner; it then spawns one alerted soldier within its delay,
// a second one a delay later, and stops, its group counting it while its soldiers live.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/characters/Character.h"
#include "game/characters/CharacterManager.h"
#include "game/objects/SpawnGroup.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/PlayFrame.h"

namespace
{

constexpr std::uint64_t kMostFrames = 2000;
// The game time of a frame: the tablet's 60 Hz.
constexpr std::uint32_t kFrameMs = 16;
// The spawner's delays in the sample (ms).
constexpr int kMinDelay = 1000;
constexpr int kMaxDelay = 2000;
// Frames the run watches the hall before the player steps into the zone: nothing spawns.
constexpr std::uint64_t kQuietFrames = 60;
// Frames it waits for both soldiers: two longest delays, and some.
constexpr std::uint64_t kPatience = 240;

using tarn::test::objectByName;

// What the run saw of one spawned soldier.
struct Spawned
{
    bool seen = false;
    // World time since the point opened.
    int afterOpenMs = -1;
    int awareness = -1;
    bool enemyIsPlayer = false;
    bool ownedByPoint = false;
    bool inGroup = false;
    bool alive = false;
    bool visible = false;
    float distanceToPoint = -1.f;
};

TEST(SpawnPlayTest, TheHallsSpawnerOpensInItsZoneAndSpawnsTwoAlertedSoldiersOneDelayApart)
{
    tarn::test::InProcessSample run{"tarn_spawn_play"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStartLevel,
        kQuiet,
        kWarp,
        kWatch,
        kDone
    };
    Phase phase = kStartLevel;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0, secondFrame = 0;
    std::string where;
    bool quietAlive = false, quietOpen = false, foundObjects = false;
    bool opened = false, killedAfterSecond = false, groupCountsWhileAlive = false;
    int openTime = -1, budgetOpen = -1;
    Spawned first, second;
    SpawnPoint* point = nullptr;
    SpawnGroup* group = nullptr;

    // The game's time moves by the frames, so the run plays the same however busy the machine.
    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames)
                where = "ran out of frames in phase " + std::to_string(phase);
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (phase > kStartLevel && phase < kDone && !player)
            {
                where = "no player in phase " + std::to_string(phase);
                phase = kDone;
            }
            const auto look = [&](int index, Spawned& out)
            {
                GameObject* object = point->GetAliveObject(index);
                auto* soldier = dynamic_cast<Character*>(object);
                if (!soldier)
                    return;
                out.seen = true;
                out.afterOpenMs = world->GetWorldClock() - openTime;
                out.awareness = soldier->m_awarenessLevel;
                out.enemyIsPlayer = soldier->m_detectedEnemy == player;
                out.ownedByPoint = soldier->GetOwner() == point;
                out.inGroup = soldier->m_group == group;
                out.alive = soldier->m_health > 0.f && !soldier->IsUnspawned();
                out.visible = soldier->IsVisible();
                out.distanceToPoint = soldier->GetPosition().getDistanceFrom(point->GetPosition());
            };
            switch (phase)
            {
            case kStartLevel:
                if (taps.Reach(frame, playing))
                {
                    point = dynamic_cast<SpawnPoint*>(objectByName(world, "sp_hall"));
                    group = dynamic_cast<SpawnGroup*>(objectByName(world, "group_hall"));
                    foundObjects = point && group && objectByName(world, "zone_spawn");
                    phase = foundObjects ? kQuiet : kDone;
                    phaseFrame = frame;
                    if (!foundObjects)
                        where = "no sp_hall, group_hall or zone_spawn";
                }
                break;
            case kQuiet:
                // Off the zone, the point stays closed and spawns nobody.
                quietOpen = quietOpen || point->IsOpen();
                quietAlive = quietAlive || point->GetNumAlive() > 0 || point->GetNumReady() > 0;
                if (frame > phaseFrame + kQuietFrames)
                    phase = kWarp;
                break;
            case kWarp:
                player->WarpToObject(objectByName(world, "zone_spawn"), 0);
                phase = kWatch;
                phaseFrame = frame;
                break;
            case kWatch:
                if (!opened && point->IsOpen())
                {
                    opened = true;
                    openTime = world->GetWorldClock();
                    budgetOpen = world->GetCharacterManager()->GetSpawnBudget();
                }
                if (opened && !first.seen && point->GetNumAlive() >= 1)
                    look(0, first);
                if (first.seen && !second.seen && point->GetNumAlive() >= 2)
                {
                    look(1, second);
                    killedAfterSecond = !point->IsPointActive();
                    groupCountsWhileAlive = group->GetNumPoints() == 1 && group->IsGroupActive();
                    player->SetRotation(korin::core::vector3d<float>(0.f, 1.75f, 0.f));
                }
                if (second.seen && !secondFrame)
                    secondFrame = frame;
                // The corner seen from the zone, with both soldiers, is the last frame.
                if (secondFrame && frame > secondFrame + 10)
                    phase = kDone;
                if (frame > phaseFrame + kPatience && !second.seen)
                {
                    where = "waited for the spawns: " + std::to_string(point->GetNumAlive()) + " alive, " +
                            std::to_string(point->GetNumReady()) + " ready, open " + std::to_string(point->IsOpen());
                    phase = kDone;
                }
                break;
            case kDone:
                platform::testing::postExit();
                break;
            }
        });

    std::string printed;
    const int status = tarn::test::runGameToExit(run, printed);

    EXPECT_EQ(status, 0);
    ASSERT_EQ(phase, kDone) << where << printed;
    ASSERT_TRUE(foundObjects) << where;
    EXPECT_FALSE(quietOpen);
    EXPECT_FALSE(quietAlive);
    EXPECT_TRUE(opened) << where;
    // The group's limit is the budget while the point is open.
    EXPECT_EQ(budgetOpen, 3);

    // The first soldier comes within the point's delay of its opening, the second one more
    // delay later; both alerted with the player as their enemy, the point's and the group's.
    ASSERT_TRUE(first.seen) << where;
    EXPECT_LE(first.afterOpenMs, kMaxDelay);
    ASSERT_TRUE(second.seen) << where;
    EXPECT_GE(second.afterOpenMs - first.afterOpenMs, kMinDelay);
    EXPECT_LE(second.afterOpenMs - first.afterOpenMs, kMaxDelay + 200);
    for (const Spawned* s : {&first, &second})
    {
        EXPECT_EQ(s->awareness, 3);
        EXPECT_TRUE(s->enemyIsPlayer);
        EXPECT_TRUE(s->ownedByPoint);
        EXPECT_TRUE(s->inGroup);
        EXPECT_TRUE(s->alive);
        EXPECT_TRUE(s->visible);
        // At the point, or at a neighbour 200 away on the grid.
        EXPECT_LE(s->distanceToPoint, 290.f);
    }
    // Two in all: the second spawn stops the point; its group counts it while they live.
    EXPECT_TRUE(killedAfterSecond);
    EXPECT_TRUE(groupCountsWhileAlive);
    EXPECT_EQ(printed.find("SpawnPoint"), std::string::npos) << printed;
}

} // namespace
