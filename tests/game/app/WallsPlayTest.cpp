// The sample level's walls against a player, in this process on the sample folder that
// tools/mkapp writes. A new player's walk and turns through the gallery to the vault (the touches
// a person gave, as a TARN_TAPS list) keeps him and his eyes inside the level and ends looking at
// the vault's walls, not at the sky beyond them. And a player pushing the stick sideways into the
// hall's outer wall, then at a slant along it, stops clear of it with his eyes inside, slides
// along it, and walks away from it again. Round the vault's doorway his eyes keep out of the wall. With TARN_SCREENSHOT set the last frames are kept.
// (One run of the game per process: each test is a shard of its own.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/world/CustomSceneManager.h"
#include "platform/bps.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/Picture.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;

constexpr std::uint32_t kFrameMs = 16;
// The sample's rooms side by side: x from -400 to 400, z from 0 (the hall) to 2400 (the vault).
constexpr float kHalfWidth = 400.f;
constexpr float kFarEnd = 2400.f;
// The eyes see from 7 units before them on: nearer a wall than that they look through it.
constexpr float kEyesNear = 7.f;

struct Tracked
{
    float widestX = 0.f, widestEyesX = 0.f;
    float nearestZ = kFarEnd, farthestZ = 0.f;
    std::uint64_t frameOfWidest = 0;

    void see(const vector3d<float>& body, const vector3d<float>& eyes, std::uint64_t frame)
    {
        if (std::fabs(body.X) > widestX)
            widestX = std::fabs(body.X), frameOfWidest = frame;
        widestEyesX = std::max(widestEyesX, std::fabs(eyes.X));
        nearestZ = std::min({nearestZ, body.Z, eyes.Z});
        farthestZ = std::max({farthestZ, body.Z, eyes.Z});
    }
};

vector3d<float> eyesOf(World& world)
{
    const korin::scene::ICameraSceneNode* camera = world.GetSceneManager()->getActiveCamera();
    return camera ? camera->getAbsolutePosition() : vector3d<float>();
}

// The frame's top band, above the HUD's notices: the pale blue sky (blue well over red) or a
// room's walls and ceiling.
double skyBlueIn(const tarn::test::Picture& picture)
{
    const tarn::test::Picture::Area band = picture.area(100, 10, 700, 90);
    return band.b - band.r;
}

TEST(WallsPlayTest, ANewPlayersWalkToTheVaultStaysInsideItsWalls)
{
    // The touches of a new player: PLAY, NEW GAME, START, then stick and camera pad in turn
    // through the gallery into the vault and along its ramp.
    const char* const walk =
        "150:224,228;200:224,228;330:832,532;340:150,460-345:150,390-471:150,390;476:820,330-489:837,330-494:"
        "837,330;541:820,330-552:834,348-557:834,348;601:975,300;611:955,510-701:955,510;711:975,300;731:150,"
        "460-736:150,390-792:150,390;802:820,330-817:801,330-822:801,330;832:150,460-837:150,390-940:150,390;"
        "950:915,380-980:807,380-985:807,380;995:820,330-1005:817,330-1010:817,330;1015:150,460-1020:150,390-"
        "1053:150,390;1058:820,330-1068:829,330-1073:829,330;1083:150,460-1088:150,390-1202:150,390;1212:760,"
        "380-1242:886,380-1247:886,380;1257:150,460-1262:150,390-1400:150,390;1405:760,380-1435:866,380-1440:"
        "866,380;1450:760,380-1480:866,380-1485:866,380;1495:760,380-1525:866,380-1530:866,380;1535:150,460-1"
        "540:150,390-1678:150,390";
    constexpr std::uint64_t kLastFrame = 1700;

    tarn::test::InProcessSample run{"tarn_walls_walk"};
    ASSERT_TRUE(run.ready());
    std::vector<platform::Tap> taps;
    ASSERT_TRUE(platform::parseTaps(walk, taps));
    platform::testing::playTaps(taps);

    Tracked seen;
    bool played = false;
    tarn::test::Picture last;
    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kLastFrame)
            {
                platform::testing::postExit();
                return;
            }
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (!player)
                return;
            played = true;
            seen.see(player->GetPosition(), eyesOf(*world), frame);
            if (frame == kLastFrame - 1)
            {
                last = tarn::test::takePicture();
                tarn::test::screenshotAs("_vault");
            }
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_TRUE(played) << printed;

    // Body and eyes stay inside the level, the eyes never nearer an outer wall than they see.
    EXPECT_LE(seen.widestX, kHalfWidth - kEyesNear) << "at frame " << seen.frameOfWidest;
    EXPECT_LE(seen.widestEyesX, kHalfWidth - kEyesNear);
    EXPECT_GE(seen.nearestZ, kEyesNear);
    EXPECT_LE(seen.farthestZ, kFarEnd - kEyesNear);
    // The walk has reached the vault, and the last frame shows its walls.
    EXPECT_GT(seen.farthestZ, 1600.f);
    ASSERT_TRUE(last.read());
    EXPECT_LT(skyBlueIn(last), 20.0) << "sky where the vault's walls should be";
}

// The stick held at a point: pressed at its centre, moved there, held until released.
struct Stick
{
    static constexpr int kX = tarn::test::sample::MoveStickX, kY = tarn::test::sample::MoveStickY;

    static void press(int dx, int dy)
    {
        platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, kX, kY);
        platform::testing::postTouch(SCREEN_EVENT_MOVE, 0, kX + dx, kY + dy);
    }
    static void release(int dx, int dy) { platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, kX + dx, kY + dy); }
};

// Legs of stick pushes played one after another once the game plays, with the guard kept out of
// them. A leg starts on a frame of its own (the player is put on his spot), presses the stick 10
// frames later, holds it for its frames and releases it; the next starts 5 frames after that.
struct Legs
{
    enum Phase
    {
        Waiting, // before the first leg, between a leg's start and its press, after the last
        Start,   // put the player on the leg's spot
        Pressed, // the stick was pressed this frame
        Held,    // the stick is held
        Released // the stick was released this frame: the leg (`ended`) is over
    };
    int count;
    int leg = -1, ended = -1;
    tarn::test::FrontEndTaps taps;
    std::ostringstream failure;
    std::uint64_t legFrame = 0;
    bool pressed = false;

    explicit Legs(int legs) : count(legs) {}

    // Starts the first leg on the next frame.
    void Begin(std::uint64_t frame, World* world)
    {
        if (Character* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard")))
            guard->m_visibilityDistanceSquared = guard->m_alertVisibilityDistanceSquared = 1.f;
        leg = 0;
        legFrame = frame + 1;
    }
    bool Done() const { return leg >= count; }

    // Plays the legs on the clock's frames (`most` at the most, after the front end's taps have
    // reached the game), each reading its stick push (dx, dy, frames) from `legs`, and hands
    // every frame's phase, but for the waiting ones, to onPhase(phase, leg, player, world).
    template <class Leg, class OnPhase>
    void Drive(tarn::test::FrameClock& clock, const Leg* legs, std::uint64_t most, OnPhase onPhase)
    {
        clock.onFramePresented(
            [this, legs, most, onPhase](std::uint64_t frame)
            {
                if (frame >= most)
                    failure << "out of frames at leg " << leg;
                if (taps.Skip(frame, most))
                    return;
                auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
                const int current = leg;
                Phase phase = Waiting;
                if (leg < 0)
                {
                    if (taps.Reach(frame, playing))
                        Begin(frame, world);
                }
                else if (!Done())
                    phase = At(frame, legs[leg].dx, legs[leg].dy, legs[leg].frames);
                if (phase != Waiting)
                    onPhase(phase, current, *player, *world);
            });
    }

    // The current leg's phase at this frame, pressing and releasing the stick over (dx, dy).
    Phase At(std::uint64_t frame, int dx, int dy, int frames)
    {
        if (leg < 0 || leg >= count)
            return Waiting;
        if (frame == legFrame)
            return Start;
        if (frame == legFrame + 10)
        {
            Stick::press(dx, dy);
            pressed = true;
            return Pressed;
        }
        if (!pressed)
            return Waiting;
        if (frame != legFrame + 10 + static_cast<std::uint64_t>(frames))
            return Held;
        Stick::release(dx, dy);
        pressed = false;
        ended = leg++;
        legFrame = frame + 5;
        if (leg == count)
            platform::testing::postExit();
        return Released;
    }
};

TEST(WallsPlayTest, ASidewaysPushIntoAWallStopsClearOfItAndLetsThePlayerGo)
{
    tarn::test::InProcessSample run{"tarn_walls_push"};
    ASSERT_TRUE(run.ready());

    // Each push holds the stick fully over (past its reach) for a while; the player starts in the hall's middle,
    // facing along it (+z), so that sideways is across the hall, toward its outer walls.
    struct Push
    {
        const char* what;
        int dx, dy;
        int frames;
    };
    constexpr int kFull = tarn::test::sample::MoveStickReach + 10;
    const Push pushes[] = {
        {"right", kFull, 0, 120},
        {"right and forward", kFull, -kFull, 60},
        {"left, away from the wall", -kFull, 0, 90},
        {"left into the other wall", -kFull, 0, 120},
    };
    constexpr int kPushes = sizeof pushes / sizeof pushes[0];
    constexpr std::uint64_t kMostFrames = 2000;

    tarn::test::FrontEndTaps taps;
    int push = -1;
    std::uint64_t pushFrame = 0;
    Tracked seen;
    float xAfter[kPushes] = {}, zAfter[kPushes] = {};
    std::ostringstream failure;

    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames)
                failure << "out of frames at push " << push;
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (push < 0)
            {
                if (!taps.Reach(frame, playing))
                    return;
                // The hall's middle, away from its crate, facing along the hall.
                vector3d<float> middle = player->GetPosition();
                middle.X = 0.f;
                middle.Z = 550.f;
                player->SetPosition(middle);
                player->SetRotation(vector3d<float>(0.f, 0.f, 0.f));
                push = 0;
                pushFrame = frame + 10;
                return;
            }
            if (push >= kPushes)
                return;
            seen.see(player->GetPosition(), eyesOf(*world), frame);
            const Push& now = pushes[push];
            if (frame == pushFrame)
                Stick::press(now.dx, now.dy);
            if (frame == pushFrame + static_cast<std::uint64_t>(now.frames))
            {
                Stick::release(now.dx, now.dy);
                xAfter[push] = player->GetPosition().X;
                zAfter[push] = player->GetPosition().Z;
                if (push == 0)
                    tarn::test::screenshotAs("_wall");
                ++push;
                pushFrame = frame + 5;
                if (push == kPushes)
                    platform::testing::postExit();
            }
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(failure.str(), "") << printed;
    ASSERT_EQ(push, kPushes) << printed;

    // Pushed into each outer wall at full stick, the body stops clear of it and the eyes inside,
    // not within the distance they start seeing from.
    EXPECT_LE(seen.widestX, kHalfWidth - 2.f * kEyesNear) << "at frame " << seen.frameOfWidest;
    EXPECT_LE(seen.widestEyesX, kHalfWidth - kEyesNear);
    // Each push reached its wall: the hall is far narrower than a push is long.
    EXPECT_GT(std::fabs(xAfter[0]), kHalfWidth - 100.f);
    EXPECT_GT(std::fabs(xAfter[3]), kHalfWidth - 100.f);
    EXPECT_LT(xAfter[0] * xAfter[3], 0.f) << "one wall on each side";
    // At a slant the player slides along the wall, and he leaves it again when pushed away.
    EXPECT_GT(zAfter[1], zAfter[0] + 100.f) << "slid along the wall";
    EXPECT_GT(std::fabs(xAfter[1] - xAfter[2]), 200.f) << "walked away from the wall";
}

// In the vault, by the closed row of tiles along the wall to the gallery, across the ramp's foot
// and where its side rises out of the vault's floor: no frame's move carries the player farther
// than the stick's step, nor lifts him higher than a step. Each leg puts him on his spot and
// holds the stick fully over; the guard is kept out of it.
TEST(WallsPlayTest, AtTheRampNoFrameCarriesThePlayerFartherThanHisStepOrLiftsHimOntoALedge)
{
    tarn::test::InProcessSample run{"tarn_walls_ramp"};
    ASSERT_TRUE(run.ready());

    constexpr float kFacingWest = 1.5707963f;  // toward -x
    constexpr float kFacingEast = -1.5707963f; // toward +x, across the ramp
    constexpr int kFull = tarn::test::sample::MoveStickReach + 10;
    struct Leg
    {
        const char* what;
        float x, z, yaw;
        int dx, dy;
        int frames;
    };
    const Leg legs[] = {
        // Sideways toward the wall to the gallery, until its closed row stops him.
        {"strafe at the closed row", -282.f, 1731.f, kFacingWest, kFull, 0, 50},
        // Then forward, turned a little toward that row: he slides along it, over the border
        // between two tile columns.
        {"along the closed row", 0.f, 0.f, kFacingWest + 0.12f, 0, -kFull, 40},
        // Across the ramp's first tile, whose side is ankle-high, from the floor on one side
        // to the floor on the other.
        {"across the ramp's foot", -160.f, 1840.f, kFacingEast, 0, -kFull, 70},
        // From the vault's floor into the ramp's side, 60 above the floor there.
        {"into the ramp's side", -180.f, 1950.f, kFacingEast, 0, -kFull, 50},
    };
    constexpr int kLegs = sizeof legs / sizeof legs[0];
    constexpr std::uint64_t kMostFrames = 1500;
    // The highest step a character climbs, from the sample's constants once they are loaded.
    float stepHeight = 0.f;

    Legs legRun(kLegs);
    vector3d<float> before;
    float floorBefore = 0.f;
    float widestMove[kLegs] = {}, allowed[kLegs] = {}, highestRise[kLegs] = {};
    float xAfter[kLegs] = {}, zAfter[kLegs] = {}, floorAfter[kLegs] = {};

    tarn::test::FrameClock clock{kFrameMs};
    legRun.Drive(clock, legs, kMostFrames,
        [&](Legs::Phase phase, int leg, Character& player, World&)
        {
            const Leg& now = legs[leg];
            if (phase == Legs::Start)
            {
                stepHeight = static_cast<float>(GetConstant(6, 50));
                // A leg with a spot of its own starts there; the others go on from where the last ended.
                const vector3d<float> here = player.GetPosition();
                tarn::test::warpTo(player, now.z > 0.f ? vector3d<float>(now.x, here.Y, now.z) : here, now.yaw);
                return;
            }
            if (phase == Legs::Pressed)
            {
                before = player.GetPosition();
                floorBefore = player.GetFloor().position.Y;
                return;
            }
            const vector3d<float> at = player.GetPosition();
            const float floorY = player.GetFloor().position.Y;
            const float moved = vector3d<float>(at.X - before.X, 0.f, at.Z - before.Z).getLength();
            widestMove[leg] = std::max(widestMove[leg], moved);
            allowed[leg] = std::max(allowed[leg], player.GetMovementSpeed() * static_cast<float>(kFrameMs));
            highestRise[leg] = std::max(highestRise[leg], floorY - floorBefore);
            before = at;
            floorBefore = floorY;
            if (phase == Legs::Released)
            {
                xAfter[leg] = at.X;
                zAfter[leg] = at.Z;
                floorAfter[leg] = floorY;
            }
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(legRun.failure.str(), "") << printed;
    ASSERT_TRUE(legRun.Done()) << printed;

    ASSERT_GT(stepHeight, 0.f);
    for (int i = 0; i < kLegs; ++i)
    {
        // A step cut short of a tile border may end up to 2 units back.
        EXPECT_GT(allowed[i], 0.f) << legs[i].what;
        EXPECT_LE(widestMove[i], allowed[i] + 2.5f) << legs[i].what << ": ended at " << xAfter[i] << ", " << zAfter[i];
        EXPECT_LE(highestRise[i], stepHeight) << legs[i].what;
    }
    // The strafe went toward the gallery's wall, the forward push along the closed row in front of it.
    EXPECT_LT(zAfter[0], 1731.f);
    EXPECT_LT(xAfter[1], -282.f - 50.f) << "slid along the closed row";
    EXPECT_LT(zAfter[1], 1731.f) << "stayed by the closed row";
    // Over the ramp's first tile and off its other side.
    EXPECT_GT(xAfter[2], 100.f) << "stopped on the ramp's foot";
    // The ramp's side stops him on the vault's floor, where its face is drawn.
    EXPECT_LT(floorAfter[3], 10.f + stepHeight) << "lifted onto the ramp's side";
    EXPECT_GT(xAfter[3], -180.f + 30.f) << "walked up to the ramp's side";
    EXPECT_LT(xAfter[3], -100.f) << "through the ramp's side";
}

// The wall between the gallery and the vault, drawn 10 deep on either side of the line the
// rooms share, but for the vault's doorway: how near the eyes come to it. Nearer than the 7 they
// see from, and in it, they look through it at its far side.
struct VaultWall
{
    float left = 0.f, right = 0.f; // the doorway's opening across x
    static constexpr float kLine = 1600.f, kDepth = 10.f;

    float distance(const vector3d<float>& eyes) const
    {
        const float dz = std::max(0.f, std::fabs(eyes.Z - kLine) - kDepth);
        // Beside the doorway the wall is under the eyes; in it, the nearer jamb is the wall's end.
        const float dx = eyes.X <= left || eyes.X >= right ? 0.f : std::min(eyes.X - left, right - eyes.X);
        return std::sqrt(dx * dx + dz * dz);
    }
};

// Walking round the vault's doorway, into its jambs from inside it and from the gallery and
// along the wall beside it, the eyes keep clear of the wall: a new player who strafed past a jamb
// saw the whole view filled with the wall's far side.
TEST(WallsPlayTest, RoundTheVaultsDoorwayTheEyesKeepOutOfItsWall)
{
    VaultWall wall;
    for (const tarn::test::LevelDoorway& door : tarn::test::sample::levelLayout().doorways)
        if (door.b == "vault")
        {
            wall.left = door.centre - door.width * 0.5f;
            wall.right = door.centre + door.width * 0.5f;
        }
    ASSERT_LT(wall.left, wall.right) << "no doorway into the vault";
    const float middle = (wall.left + wall.right) * 0.5f;

    tarn::test::InProcessSample run{"tarn_walls_doorway"};
    ASSERT_TRUE(run.ready());

    constexpr int kFull = tarn::test::sample::MoveStickReach + 10;
    // Facing along +z, the stick pushed right walks toward -x, pulled back toward -z.
    struct Leg
    {
        const char* what;
        float x, z;
        int dx, dy;
        int frames;
    };
    const Leg legs[] = {
        // From the vault, back and to the side through the doorway's corner, as the new player did.
        {"back past the jamb", middle, 1690.f, kFull * 4 / 5, kFull * 3 / 5, 90},
        // In the doorway, sideways into its jamb.
        {"into the jamb", middle, 1600.f, kFull, 0, 60},
        // In the gallery, sideways along the wall and past the jamb's corner.
        {"along the wall", middle, 1570.f, kFull, 0, 60},
        // From the gallery's side, forward into the wall beside the doorway.
        {"into the wall", wall.left - 60.f, 1500.f, 0, -kFull, 60},
    };
    constexpr int kLegs = sizeof legs / sizeof legs[0];
    constexpr std::uint64_t kMostFrames = 1500;

    Legs legRun(kLegs);
    float nearest[kLegs];
    std::fill(nearest, nearest + kLegs, 1e9f);
    vector3d<float> nearestAt[kLegs], ended[kLegs];

    tarn::test::FrameClock clock{kFrameMs};
    legRun.Drive(clock, legs, kMostFrames,
        [&](Legs::Phase phase, int leg, Character& player, World& world)
        {
            if (phase == Legs::Start)
                tarn::test::warpTo(player, vector3d<float>(legs[leg].x, player.GetPosition().Y, legs[leg].z), 0.f);
            if (phase != Legs::Held && phase != Legs::Released)
                return;
            const vector3d<float> eyes = eyesOf(world);
            if (wall.distance(eyes) < nearest[leg])
                nearest[leg] = wall.distance(eyes), nearestAt[leg] = eyes;
            if (phase == Legs::Released)
                ended[leg] = player.GetPosition();
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(legRun.failure.str(), "") << printed;
    ASSERT_TRUE(legRun.Done()) << printed;

    for (int i = 0; i < kLegs; ++i)
        EXPECT_GE(nearest[i], kEyesNear) << legs[i].what << ": eyes at " << nearestAt[i].X << ", " << nearestAt[i].Y
                                         << ", " << nearestAt[i].Z;
    // Each leg went where it meant to: out of the vault past the jamb, up to the jamb, along the
    // wall past the doorway's edge and up to the wall.
    EXPECT_LT(ended[0].Z, 1610.f) << "stayed in the vault";
    EXPECT_LT(ended[0].X, middle - 40.f);
    EXPECT_LT(ended[1].X, wall.left + 40.f) << "short of the jamb";
    EXPECT_LT(ended[2].X, wall.left - 40.f) << "stopped at the doorway's edge";
    EXPECT_GT(ended[3].Z, 1540.f) << "short of the wall";
}

} // namespace
