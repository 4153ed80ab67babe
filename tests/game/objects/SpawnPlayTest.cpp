// The hall's spawner in the running game, in this process on the sample folder that tools/mkapp
// writes: closed while the player keeps to the mission's route, opened when the player stands in
// "zone_spawn" in the hall's back corner; it then spawns one alerted soldier within its delay,
// a second one a delay later, and stops, its group counting it while its soldiers live. The
// player then stands in the hall's middle through the soldiers' whole fight and their advance
// after it: both fire at him, and neither comes closer than a soldier's advance distance allows
// (they once walked onto his spot and through him, never firing); in no 3 s do they take half
// of his health.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "game/characters/Character.h"
#include "game/characters/CharacterManager.h"
#include "game/objects/Weapon.h"
#include "game/objects/SpawnGroup.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/PlayFrame.h"

namespace
{

constexpr std::uint64_t kMostFrames = 3500;
// The game time of a frame: the tablet's 60 Hz.
constexpr std::uint32_t kFrameMs = 16;
// The spawner's delays in the sample (ms).
constexpr int kMinDelay = 1000;
constexpr int kMaxDelay = 2000;
// Frames the run watches the hall before the player steps into the zone: nothing spawns.
constexpr std::uint64_t kQuietFrames = 60;
// Frames it waits for both soldiers: two longest delays, and some.
constexpr std::uint64_t kPatience = 240;
// Frames the fight is watched: longer than the soldiers' longest cover time (15 s) and the walk
// of their advance after it.
constexpr std::uint64_t kFightFrames = 1300;
// The closest a soldier may come: its advance stops SoldierAdvanceDistance short of the player;
// the walk's last step and the path's corners give some of that back.
constexpr float kClosest = 250.f;
// What the two soldiers' fire may take from a player who stands in the open before them: at most
// half of his 100 in any kWindowMs, so that the two of them kill nobody within a few seconds.
constexpr int kWindowMs = 3000;
constexpr float kMostDamage = 50.f;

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
        kFight,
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
    // Of the fight: the closest each soldier came, the rounds each fired, the damage taken.
    float closest[2] = {1e9f, 1e9f};
    int roundsFired[2] = {0, 0};
    int lastClip[2] = {-1, -1};
    float damageTaken = 0.f;
    // The hits of the last kWindowMs (world time, damage), their sum and its highest value.
    std::deque<std::pair<int, float>> recentHits;
    float recentDamage = 0.f, mostInWindow = 0.f;
    std::string hitLog;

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
                {
                    // Out of the zone, into the hall's middle, facing the corner.
                    player->SetPosition(korin::core::vector3d<float>(0.f, player->GetPosition().Y, 400.f));
                    player->InitFloor();
                    phase = kFight;
                    phaseFrame = frame;
                }
                if (frame > phaseFrame + kPatience && !second.seen)
                {
                    where = "waited for the spawns: " + std::to_string(point->GetNumAlive()) + " alive, " +
                            std::to_string(point->GetNumReady()) + " ready, open " + std::to_string(point->IsOpen());
                    phase = kDone;
                }
                break;
            case kFight:
                // The player is kept alive and counts what he took.
                if (const float damage = static_cast<float>(player->m_maxHealth) - player->m_health; damage > 0.f)
                {
                    const int now = world->GetWorldClock();
                    damageTaken += damage;
                    recentHits.emplace_back(now, damage);
                    recentDamage += damage;
                    while (recentHits.front().first <= now - kWindowMs)
                    {
                        recentDamage -= recentHits.front().second;
                        recentHits.pop_front();
                    }
                    mostInWindow = std::max(mostInWindow, recentDamage);
                    hitLog += std::to_string(now) + ":" + std::to_string(static_cast<int>(damage)) + " ";
                }
                player->m_health = player->m_maxHealth;
                for (int i = 0; i < 2; ++i)
                    if (auto* soldier = dynamic_cast<Character*>(point->GetAliveObject(i)))
                    {
                        const korin::core::vector3d<float> off = soldier->GetPosition() - player->GetPosition();
                        closest[i] = std::min(closest[i], std::hypot(off.X, off.Z));
                        const Weapon* weapon = soldier->GetCurrentWeapon();
                        const int clip = weapon ? weapon->GetAmmo() : -1;
                        if (lastClip[i] >= 0 && clip >= 0 && clip < lastClip[i])
                            roundsFired[i] += lastClip[i] - clip;
                        lastClip[i] = clip;
                    }
                if (frame > phaseFrame + kFightFrames)
                    phase = kDone;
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
    // The fight: both soldiers fired and hit, and kept their distance throughout.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_GT(roundsFired[i], 5) << "soldier " << i;
        EXPECT_GE(closest[i], kClosest) << "soldier " << i;
    }
    EXPECT_GT(damageTaken, 0.f);
    RecordProperty("damage_taken", static_cast<int>(damageTaken));
    RecordProperty("most_damage_in_window", static_cast<int>(mostInWindow));
    EXPECT_LE(mostInWindow, kMostDamage) << "hits (world ms:damage) " << hitLog;
    EXPECT_EQ(printed.find("SpawnPoint"), std::string::npos) << printed;
}

} // namespace
