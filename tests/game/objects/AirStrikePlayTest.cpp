// The hall's air strike in the running game, in this process on the sample folder that
// tools/mkapp writes: the player walks up to the hall's rack by the movement stick, facing it,
// and nothing falls while he looks at the rack; once he turns back toward the hall's east side,
// still in the zone around the rack, the strike comes down there, in front of him. Each rocket
// falls from high above the open hall onto a spot near the strike's point, explodes there (its
// fireball stands on the spot, and the guard, held on the spot, is hurt by the blast) and goes
// back to its pool; the player, by the rack, is not touched, and the view shows the fireballs.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/Rocket.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/Picture.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SampleObjectsWriter.h"

namespace
{

namespace sample = tarn::test::sample;
using korin::core::vector2d;
using korin::core::vector3d;
using tarn::test::objectByName;

constexpr std::uint64_t kMostFrames = 3000;
constexpr std::uint32_t kFrameMs = 16;
// Frames a step may take.
constexpr std::uint64_t kStepFrames = 400;
// Frames after the last explosion at which the view is looked at: its fireball stands.
constexpr std::uint64_t kLookFrames = 4;
// Height the strike's rockets start from, above the strike's point.
constexpr float kDropHeight = 2500.f;
// The walk up to the rack ends this close to it; the player then looks at the rack for as long
// as the whole strike would take, had it come on entry.
constexpr float kAtRack = 60.f;
constexpr std::uint64_t kFacingRackFrames = 120;

struct Flight
{
    vector3d<float> first, last;
    int frames = 0;
    bool exploded = false;
    // A fireball stood within reach of where the rocket ended when it went back to its pool.
    bool fireballThere = false;
};

// Orange of the fireball: its ball and burst are orange, its core yellow.
int fireballPixels(const tarn::test::Picture& picture, int cx, int cy, int half)
{
    int count = 0;
    for (int y = cy - half; y <= cy + half; ++y)
        for (int x = cx - half; x <= cx + half; ++x)
        {
            const tarn::test::Rgb c = picture.at(x, y);
            count += c.r > 200 && c.g > 40 && c.g < 225 && c.b < 90;
        }
    return count;
}

// The view turned toward a point, as the camera pad turns it: the arms hold the view's yaw, the
// player follows.
void face(Character& player, const vector3d<float>& at)
{
    const vector3d<float> to = at - player.GetPosition();
    const float yaw = std::atan2(-to.X, to.Z);
    if (FPArms* arms = player.GetFPArms())
        arms->m_yaw = yaw;
    player.SetRotation(vector3d<float>(0.f, yaw, 0.f));
}

float groundDistance(const vector3d<float>& a, const vector3d<float>& b) { return std::hypot(a.X - b.X, a.Z - b.Z); }

bool fireballNear(World& world, const vector3d<float>& at)
{
    GameObjectList* objects = world.GetGameObjectList();
    for (GameObject* o = objects ? objects->GetFirst(nullptr) : nullptr; o; o = objects->GetNext(nullptr, o))
        if (o->GetMetatypeId() == tarn::test::game::MetaExplosion && !o->IsUnspawned())
        {
            const vector3d<float> off = o->GetPosition() - at;
            if (off.X * off.X + off.Z * off.Z <= 150.f * 150.f)
                return true;
        }
    return false;
}

TEST(AirStrikePlayTest, TheRackZonesAirStrikeRocketsFallOntoTheHallsEastSideAndExplodeInView)
{
    tarn::test::InProcessSample run{"tarn_airstrike"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStartLevel,
        kWalkToRack,
        kFaceRack,
        kTurn,
        kStrike,
        kLook,
        kDone
    };
    Phase phase = kStartLevel;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0, lastExplosionFrame = 0;
    std::ostringstream failure;
    std::map<Rocket*, Flight> flights;
    const vector3d<float> spot(static_cast<float>(sample::AirStrikeX), 10.f, static_cast<float>(sample::AirStrikeZ));
    float guardHealthBefore = -1.f, guardHealthAfter = -1.f;
    float playerHealthLowest = 1e9f;
    int orangeBefore = -1, orangeAfter = -1;
    vector3d<float> strikeAt;
    bool stickHeld = false;
    float closestToRack = 1e9f;
    // Rockets the strike had thrown by the time the player turned from the rack.
    std::size_t thrownFacingRack = 0;

    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            GameObject* rack = objectByName(world, "rack_hall");
            GameObject* strike = objectByName(world, sample::AirStrikeName);
            auto* guard = dynamic_cast<Character*>(objectByName(world, "guard"));
            CustomSceneManager* scene = world ? world->GetSceneManager() : nullptr;
            const auto next = [&](Phase to)
            {
                phase = to;
                phaseFrame = frame;
            };
            if (phase > kStartLevel && phase < kDone)
            {
                if (!player || !rack || !strike || !guard || !scene)
                {
                    failure << "no player, rack, strike, guard or scene in phase " << phase;
                    phase = kDone;
                }
                else if (frame > phaseFrame + kStepFrames)
                {
                    failure << "phase " << phase << " waited; rockets seen " << flights.size();
                    phase = kDone;
                }
            }
            if (phase > kStartLevel && phase < kDone)
            {
                playerHealthLowest = std::min(playerHealthLowest, player->m_health);
                // The guard stands on the strike's point, facing away from the player, until
                // the strike is over.
                if (phase < kLook)
                {
                    guard->SetPosition(vector3d<float>(spot.X, guard->GetPosition().Y, spot.Z));
                    guard->SetRotation(vector3d<float>(0.f, 0.f, 0.f));
                    if (SceneRoom* room = scene->PickRoom(guard->GetPosition() + vector3d<float>(0.f, 50.f, 0.f)))
                        guard->ChangeRoom(room);
                    guard->NeedsSync();
                }
            }
            if (phase > kStartLevel && phase < kLook)
            {
                GameObjectList* objects = world->GetGameObjectList();
                for (GameObject* o = objects ? objects->GetFirst(nullptr) : nullptr; o;
                     o = objects->GetNext(nullptr, o))
                    if (auto* rocket = dynamic_cast<Rocket*>(o);
                        rocket && rocket->GetThrower() == strike && !rocket->IsUnspawned() && !flights.count(rocket))
                        flights[rocket].first = rocket->GetPosition();
                for (auto& [rocket, flight] : flights)
                {
                    if (flight.exploded)
                        continue;
                    if (!rocket->IsUnspawned() && rocket->GetThrower() == strike)
                    {
                        flight.last = rocket->GetPosition();
                        ++flight.frames;
                        continue;
                    }
                    // Its automat read the hit, dealt the blast, left the fireball and gave the
                    // rocket back to the pool.
                    flight.exploded = true;
                    flight.fireballThere = fireballNear(*world, flight.last);
                    lastExplosionFrame = frame;
                }
            }
            switch (phase)
            {
            case kStartLevel:
                if (taps.Reach(frame, playing))
                {
                    if (!rack || !guard)
                    {
                        failure << "no rack or guard";
                        phase = kDone;
                        break;
                    }
                    guard->SetPosition(vector3d<float>(spot.X, guard->GetPosition().Y, spot.Z));
                    guard->InitFloor();
                    guardHealthBefore = guard->m_health;
                    next(kWalkToRack);
                }
                break;
            case kWalkToRack:
                // From where the level starts, straight at the rack, the stick pushed up.
                face(*player, rack->GetPosition());
                closestToRack = std::min(closestToRack, groundDistance(player->GetPosition(), rack->GetPosition()));
                if (closestToRack > kAtRack)
                {
                    // Held, then pushed all the way up.
                    const int y = stickHeld ? sample::MoveStickY - sample::MoveStickReach : sample::MoveStickY;
                    platform::testing::postTouch(stickHeld ? SCREEN_EVENT_MOVE : SCREEN_EVENT_TOUCH, 1,
                                                 sample::MoveStickX, y);
                    stickHeld = true;
                    break;
                }
                platform::testing::postTouch(SCREEN_EVENT_RELEASE, 1, sample::MoveStickX,
                                             sample::MoveStickY - sample::MoveStickReach);
                next(kFaceRack);
                break;
            case kFaceRack:
                // In the zone, looking at the rack's buttons.
                face(*player, rack->GetPosition() + (rack->GetPosition() - strike->GetPosition()));
                if (frame >= phaseFrame + kFacingRackFrames)
                {
                    thrownFacingRack = flights.size();
                    next(kTurn);
                }
                break;
            case kTurn:
            {
                // Back toward the hall's east side, by the rack.
                face(*player, spot);
                if (frame == phaseFrame + 2)
                {
                    const vector2d<float> at = scene->GetScreenPosition(spot + vector3d<float>(0.f, 60.f, 0.f));
                    orangeBefore = fireballPixels(tarn::test::takePicture(), static_cast<int>(at.X),
                                                  static_cast<int>(at.Y), 60);
                }
                if (frame > phaseFrame + 2)
                {
                    strikeAt = strike->GetPosition();
                    next(kStrike);
                }
                break;
            }
            case kStrike:
            {
                face(*player, spot);
                int exploded = 0;
                for (const auto& entry : flights)
                    exploded += entry.second.exploded;
                if (exploded == sample::AirStrikeRockets)
                    next(kLook);
                break;
            }
            case kLook:
                if (frame == lastExplosionFrame + kLookFrames)
                {
                    const vector2d<float> at = scene->GetScreenPosition(spot + vector3d<float>(0.f, 60.f, 0.f));
                    orangeAfter = fireballPixels(tarn::test::takePicture(), static_cast<int>(at.X),
                                                 static_cast<int>(at.Y), 60);
                    guardHealthAfter = guard->m_health;
                    phase = kDone;
                }
                break;
            case kDone:
                break;
            }
            if (phase == kDone)
                platform::testing::postExit();
        });

    std::string printed;
    const int status = tarn::test::runGameToExit(run, printed);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(failure.str(), "") << printed;
    // The walk reached the rack, and nothing fell while the player looked at it.
    EXPECT_LE(closestToRack, kAtRack);
    EXPECT_EQ(thrownFacingRack, 0u);
    ASSERT_EQ(flights.size(), static_cast<std::size_t>(sample::AirStrikeRockets));
    for (const auto& [rocket, flight] : flights)
    {
        // Dropped from high above a spot within the strike's radius, it fell for a while
        // straight down onto the hall's floor there.
        EXPECT_NEAR(flight.first.Y, strikeAt.Y + kDropHeight, 100.f);
        EXPECT_GT(flight.frames, 10);
        EXPECT_LT(flight.last.Y, 200.f);
        const vector3d<float> off = flight.last - strikeAt;
        EXPECT_LE(std::sqrt(off.X * off.X + off.Z * off.Z), sample::AirStrikeRadius + 1.f);
        EXPECT_NEAR(flight.last.X, flight.first.X, 1.f);
        EXPECT_NEAR(flight.last.Z, flight.first.Z, 1.f);
        EXPECT_TRUE(flight.exploded);
        EXPECT_TRUE(flight.fireballThere);
    }
    // The blasts hurt the guard on the spot, not the player by the rack.
    EXPECT_LT(guardHealthAfter, guardHealthBefore);
    EXPECT_GE(playerHealthLowest, 100.f);
    // The fireballs are in view where the strike came down.
    EXPECT_GT(orangeAfter, orangeBefore + 400) << "before " << orangeBefore;
}

} // namespace
