// The sample level's walls against a player, in this process on the sample folder that
// tools/mkapp writes. Every wall the level draws stands outside the tiles he may walk on, farther
// from their border than his eyes' near plane reaches: he comes right up to the border, and his
// eyes, over his body, never see through a wall. A new player's walk and turns through the
// gallery to the vault (the touches a person gave, as a TARN_TAPS list) keeps his eyes clear of
// every wall and ends looking at the vault's walls, not at the sky beyond them. A player pushing
// the stick sideways into the hall's outer wall, then at a slant along it, stops at the border,
// slides along it, and walks away from it again. Into every room's walls and every doorway's
// jambs his eyes keep clear of them. With TARN_SCREENSHOT set the last frames are kept.
// (One run of the game per process: each test is a shard of its own.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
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
#include "tools/writers/LevelFloorWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;

constexpr std::uint32_t kFrameMs = 16;
// The tiles a player may walk on: x from -400 to 400, z from 0 (the hall) to 2400 (the vault).
constexpr float kHalfWidth = 400.f;

// A wall as the level draws it, seen from above: a rectangle in x and z, from the floor to the
// ceiling.
struct Rect
{
    float x0, z0, x1, z1;

    float distance(float x, float z) const
    {
        const float dx = std::max({x0 - x, 0.f, x - x1});
        const float dz = std::max({z0 - z, 0.f, z - z1});
        return std::sqrt(dx * dx + dz * dz);
    }
    // The gap between two rectangles (0 when they overlap).
    float distance(const Rect& o) const
    {
        const float dx = std::max({x0 - o.x1, 0.f, o.x0 - x1});
        const float dz = std::max({z0 - o.z1, 0.f, o.z0 - z1});
        return std::sqrt(dx * dx + dz * dz);
    }
};

// The level's walls as the scene writer draws them from the sample's layout: each room's four
// walls 10 thick inside its box, cut by its doorways' openings, and the blocks drawn as walls.
struct DrawnWalls
{
    std::vector<Rect> walls;

    DrawnWalls()
    {
        const tarn::test::LevelLayout layout = tarn::test::sample::levelLayout();
        constexpr float kWall = 10.f;
        for (const tarn::test::LevelRoom& room : layout.rooms)
        {
            const float* b = room.box;
            for (int axis : {0, 2})
                for (int side = 0; side < 2; ++side)
                {
                    const float face = side ? b[3 + axis] : b[axis];
                    const float lo = side ? face - kWall : face, hi = side ? face : face + kWall;
                    const int along = axis == 0 ? 2 : 0;
                    std::vector<std::pair<float, float>> cuts;
                    for (const tarn::test::LevelDoorway& door : layout.doorways)
                        if (door.a == room.name || door.b == room.name)
                            if (const auto opening = openingOf(layout, door, axis, face))
                                cuts.push_back(*opening);
                    std::sort(cuts.begin(), cuts.end());
                    float start = b[along];
                    cuts.push_back({b[3 + along], b[3 + along]});
                    for (const auto& cut : cuts)
                    {
                        if (cut.first > start)
                            walls.push_back(axis == 0 ? Rect{lo, start, hi, cut.first} : Rect{start, lo, cut.first, hi});
                        start = std::max(start, cut.second);
                    }
                }
        }
        for (const tarn::test::LevelBlock& block : layout.blocks)
            if (block.wallLook)
                walls.push_back({block.x0, block.z0, block.x1, block.z1});
    }

    // The opening a doorway cuts in the wall across `axis` at `face`, along the other axis.
    static std::optional<std::pair<float, float>> openingOf(const tarn::test::LevelLayout& layout,
                                                            const tarn::test::LevelDoorway& door, int axis, float face)
    {
        const tarn::test::LevelRoom *a = nullptr, *b = nullptr;
        for (const tarn::test::LevelRoom& room : layout.rooms)
        {
            if (room.name == door.a)
                a = &room;
            if (room.name == door.b)
                b = &room;
        }
        if (!a || !b)
            return std::nullopt;
        const bool shared = (std::fabs(a->box[3 + axis] - b->box[axis]) < 0.01f && std::fabs(face - b->box[axis]) < 0.01f) ||
                            (std::fabs(b->box[3 + axis] - a->box[axis]) < 0.01f && std::fabs(face - a->box[axis]) < 0.01f);
        if (!shared)
            return std::nullopt;
        const int along = axis == 0 ? 2 : 0;
        const float centre = door.centred ? (std::max(a->box[along], b->box[along]) + std::min(a->box[3 + along], b->box[3 + along])) * 0.5f
                                          : door.centre;
        return std::pair<float, float>{centre - door.width * 0.5f, centre + door.width * 0.5f};
    }

    // How far a point is from the nearest wall, and which.
    float nearest(float x, float z, std::size_t* which = nullptr) const
    {
        float best = 1e9f;
        for (std::size_t i = 0; i < walls.size(); ++i)
            if (walls[i].distance(x, z) < best)
            {
                best = walls[i].distance(x, z);
                if (which)
                    *which = i;
            }
        return best;
    }
};

// How far the eyes see through what stands before them: the near plane's corners lie this far
// from the eyes.
float nearReach(const korin::scene::ICameraSceneNode& camera)
{
    const float t = std::tan(camera.getFOV() * 0.5f);
    const float aspect = camera.getAspectRatio();
    return camera.getNearValue() * std::sqrt(1.f + t * t * (1.f + aspect * aspect));
}

// The nearest the eyes came to a drawn wall.
struct Nearest
{
    float distance = 1e9f;
    vector3d<float> eyes;
    std::uint64_t frame = 0;

    void see(const DrawnWalls& walls, const vector3d<float>& at, std::uint64_t when)
    {
        const float d = walls.nearest(at.X, at.Z);
        if (d < distance)
            distance = d, eyes = at, frame = when;
    }
};

std::ostream& operator<<(std::ostream& out, const Nearest& n)
{
    return out << n.distance << " from a wall, eyes at " << n.eyes.X << ", " << n.eyes.Y << ", " << n.eyes.Z << " (frame "
               << n.frame << ")";
}

struct Tracked
{
    float widestX = 0.f;
    float farthestZ = 0.f;
    std::uint64_t frameOfWidest = 0;

    void see(const vector3d<float>& body, std::uint64_t frame)
    {
        if (std::fabs(body.X) > widestX)
            widestX = std::fabs(body.X), frameOfWidest = frame;
        farthestZ = std::max(farthestZ, body.Z);
    }
};

vector3d<float> eyesOf(World& world)
{
    const korin::scene::ICameraSceneNode* camera = world.GetSceneManager()->getActiveCamera();
    return camera ? camera->getAbsolutePosition() : vector3d<float>();
}

float reachOf(World& world)
{
    const korin::scene::ICameraSceneNode* camera = world.GetSceneManager()->getActiveCamera();
    return camera ? nearReach(*camera) : 0.f;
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

    const DrawnWalls walls;
    Tracked seen;
    Nearest nearest;
    float reach = 0.f;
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
            reach = std::max(reach, reachOf(*world));
            seen.see(player->GetPosition(), frame);
            nearest.see(walls, eyesOf(*world), frame);
            if (frame == kLastFrame - 1)
            {
                last = tarn::test::takePicture();
                tarn::test::screenshotAs("_vault");
            }
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_TRUE(played) << printed;

    // The body stays on the walkable tiles, the eyes never nearer a wall than they see.
    EXPECT_LE(seen.widestX, kHalfWidth) << "at frame " << seen.frameOfWidest;
    ASSERT_GT(reach, 7.f);
    EXPECT_GT(nearest.distance, reach) << nearest;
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
                    // The first leg's warp waits for the eyes to open: see tarn::test::eyesOpen.
                    if (taps.Reach(frame, playing) && tarn::test::eyesOpen(*player))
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

TEST(WallsPlayTest, ASidewaysPushIntoAWallStopsAtTheBorderAndLetsThePlayerGo)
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

    const DrawnWalls walls;
    tarn::test::FrontEndTaps taps;
    int push = -1;
    std::uint64_t pushFrame = 0;
    Tracked seen;
    Nearest nearest;
    float reach = 0.f;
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
            seen.see(player->GetPosition(), frame);
            nearest.see(walls, eyesOf(*world), frame);
            reach = std::max(reach, reachOf(*world));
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

    // Pushed into each outer wall at full stick, the body comes up to the border of the tiles
    // he may walk on, and the eyes over it stay farther from the wall than they see.
    EXPECT_LE(seen.widestX, kHalfWidth) << "at frame " << seen.frameOfWidest;
    ASSERT_GT(reach, 7.f);
    EXPECT_GT(nearest.distance, reach) << nearest;
    // Each push reached the border: the hall is far narrower than a push is long.
    EXPECT_GT(std::fabs(xAfter[0]), kHalfWidth - 10.f);
    EXPECT_GT(std::fabs(xAfter[3]), kHalfWidth - 10.f);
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
        // Along the platform's barrier on the vault's floor into the ramp's top, 100 above it.
        {"along the barrier into the ramp's top", 300.f, 2085.f, kFacingWest, 0, -kFull, 70},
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
    tarn::test::Picture firstSeen;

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
                if (leg == 0)
                    firstSeen = tarn::test::takePicture();
            }
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(legRun.failure.str(), "") << printed;
    ASSERT_TRUE(legRun.Done()) << printed;

    ASSERT_GT(stepHeight, 0.f);
    // Warped into the vault as the level begins, he sees it lit: the view is not one flat dark.
    ASSERT_TRUE(firstSeen.read());
    const tarn::test::Picture::Area view = firstSeen.area(100, 150, 700, 260);
    EXPECT_GT(view.r + view.g + view.b, 90.0) << "a dark view of the vault";
    EXPECT_GT(view.spread, 3.0) << "a flat view of the vault";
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
    // Its high part cannot be entered from the side: he stands on the floor at its edge.
    EXPECT_LT(floorAfter[4], 10.f + stepHeight) << "lifted onto the ramp's top";
    EXPECT_LT(xAfter[4], 100.f + 30.f) << "walked up to the ramp's side";
    EXPECT_GT(xAfter[4], 100.f) << "through the ramp's side";
}

// Into every room's walls and every doorway's jambs, and along them: the eyes stay farther
// from each drawn wall than the near plane reaches, and the body comes up to the border of the
// tiles he may walk on. And every walkable tile of the sample's grid lies that far from every
// wall: the gap is measured from the border itself. Each leg puts him on his spot facing +z
// (the stick pushed right walks him toward -x, pushed up toward +z) and holds the stick over;
// the guard is kept out of it.
TEST(WallsPlayTest, InEveryRoomAndDoorwayTheEyesStayFartherFromAWallThanTheyReach)
{
    const DrawnWalls walls;
    tarn::test::InProcessSample run{"tarn_walls_rooms"};
    ASSERT_TRUE(run.ready());

    constexpr int kFull = tarn::test::sample::MoveStickReach + 10;
    constexpr float kOn = 0.f, kUp = 120.f; // the vault's floor, its platform
    struct Leg
    {
        const char* what;
        float x, z, rise;
        int dx, dy;
        int frames;
        bool toWall; // ends at a wall's border
    };
    const Leg legs[] = {
        {"the hall's west wall", -250.f, 400.f, kOn, kFull, 0, 60, true},
        {"the hall's east wall", 250.f, 400.f, kOn, -kFull, 0, 60, true},
        {"the hall's back wall", -250.f, 120.f, kOn, 0, kFull, 60, true},
        {"the hall's wall beside its door", -250.f, 700.f, kOn, 0, -kFull, 60, true},
        {"through the hall's door", 0.f, 650.f, kOn, 0, -kFull, 110, false},
        {"the hall doorway's west jamb", 0.f, 850.f, kOn, kFull, 0, 40, true},
        {"the hall doorway's east jamb", 0.f, 850.f, kOn, -kFull, 0, 40, true},
        {"the gallery's west wall", -250.f, 1000.f, kOn, kFull, 0, 60, true},
        {"the gallery's east wall", 250.f, 1450.f, kOn, -kFull, 0, 60, true},
        {"the gallery's wall to the hall", 300.f, 1000.f, kOn, 0, kFull, 50, true},
        {"the gallery's back wall", -250.f, 1450.f, kOn, 0, -kFull, 60, true},
        {"the vault doorway's west jamb", 300.f, 1650.f, kOn, kFull, 0, 50, true},
        {"the vault doorway's east wall", 300.f, 1650.f, kOn, -kFull, 0, 50, true},
        {"the vault's wall to the gallery", -250.f, 1800.f, kOn, 0, kFull, 50, true},
        {"the vault's west wall", -250.f, 1950.f, kOn, kFull, 0, 60, true},
        {"the vault's east wall", 250.f, 1950.f, kOn, -kFull, 0, 60, true},
        {"the platform's far wall", -250.f, 2300.f, kUp, 0, -kFull, 50, true},
        {"the platform's west wall", -250.f, 2300.f, kUp, kFull, 0, 60, true},
    };
    constexpr int kLegs = sizeof legs / sizeof legs[0];
    constexpr std::uint64_t kMostFrames = 3000;

    Legs legRun(kLegs);
    float reach = 0.f;
    Nearest nearest[kLegs];
    vector3d<float> ended[kLegs];

    tarn::test::FrameClock clock{kFrameMs};
    legRun.Drive(clock, legs, kMostFrames,
        [&](Legs::Phase phase, int leg, Character& player, World& world)
        {
            if (phase == Legs::Start)
            {
                const float floorY = player.GetPosition().Y - player.GetFloor().position.Y;
                tarn::test::warpTo(player, vector3d<float>(legs[leg].x, 10.f + legs[leg].rise + floorY, legs[leg].z), 0.f);
                return;
            }
            if (phase != Legs::Held && phase != Legs::Released)
                return;
            reach = std::max(reach, reachOf(world));
            nearest[leg].see(walls, eyesOf(world), 0);
            if (phase == Legs::Released)
                ended[leg] = player.GetPosition();
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(legRun.failure.str(), "") << printed;
    ASSERT_TRUE(legRun.Done()) << printed;
    ASSERT_GT(reach, 7.f);

    for (int i = 0; i < kLegs; ++i)
    {
        SCOPED_TRACE(legs[i].what);
        EXPECT_GT(nearest[i].distance, reach) << nearest[i];
        const float wall = walls.nearest(ended[i].X, ended[i].Z);
        // Up to the border, stopped 2 short of it at the most.
        if (legs[i].toWall)
            EXPECT_LT(wall, tarn::test::sample::WallGap + 3.f) << "ended at " << ended[i].X << ", " << ended[i].Z;
    }
    EXPECT_GT(ended[4].Z, 900.f) << "through the door";

    // Every tile the grid lets him walk on lies farther from every wall than the eyes reach.
    const tarn::test::PathGridRecord grid = tarn::test::levelGrid(tarn::test::sample::levelLayout(), 100);
    const float half = static_cast<float>(grid.tileSize) * 0.5f;
    float nearestTile = 1e9f;
    Rect nearestRect{};
    for (int r = 0; r < grid.height; ++r)
        for (int c = 0; c < grid.width; ++c)
            if (grid.fields(c, r).walkable)
            {
                const float cx = static_cast<float>(grid.originX + c * grid.tileSize);
                const float cz = static_cast<float>(grid.originZ + r * grid.tileSize);
                const Rect tile{cx - half, cz - half, cx + half, cz + half};
                for (const Rect& wall : walls.walls)
                    if (wall.distance(tile) < nearestTile)
                        nearestTile = wall.distance(tile), nearestRect = tile;
            }
    EXPECT_GT(nearestTile, reach) << "the tile x " << nearestRect.x0 << " to " << nearestRect.x1 << ", z " << nearestRect.z0
                                  << " to " << nearestRect.z1;
}

} // namespace
