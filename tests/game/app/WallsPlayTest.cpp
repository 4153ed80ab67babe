// The sample level's solids against a player, in this process on the sample folder that
// tools/mkapp writes. Every solid the level draws that he can walk into (a wall, a thick wall, a
// raised floor whose top stands above a step, the platform's railing, a prop that stands in his
// way) stands outside the tiles he may walk on, or below his eyes, farther from them than his
// eyes' near plane reaches: he comes right up to the border, and his eyes, over his body,
// standing or crouched, never see through a solid. A new player's walk and turns through the
// gallery to the vault (the touches a person gave, as a TARN_TAPS list) keeps his eyes clear of
// every solid and ends looking at the vault's walls, not at the sky beyond them. A player pushing
// the stick sideways into the hall's outer wall, then at a slant along it, stops at the border,
// slides along it, and walks away from it again. Into every room's walls and every doorway's
// jambs, into the platform's front and the ramp's side from the vault's floor, along the railing
// at the ramp's top and past the thick wall's end, his eyes keep clear of them. With
// TARN_SCREENSHOT set the last frames are kept. (One run of the game per process: each test is a
// shard of its own.)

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
#include "game/objects/GameObjectList.h"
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
#include "tools/writers/FPArmsModel.h"
#include "tools/writers/LevelFloorWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using korin::core::vector3d;

constexpr std::uint32_t kFrameMs = 16;
// The tiles a player may walk on: x from -400 to 400, z from 0 (the hall) to 2400 (the vault).
constexpr float kHalfWidth = 400.f;

// A solid the level draws, as a box: a room's wall from the floor to the ceiling, a block, a
// raised floor (a ramp cut in slices along its slope, each as high as its high end), a length of
// the platform's railing, a prop.
struct Solid
{
    float lo[3], hi[3];
    std::string what;

    float distance(const vector3d<float>& p) const
    {
        const float at[3] = {p.X, p.Y, p.Z};
        float sum = 0.f;
        for (int k = 0; k < 3; ++k)
        {
            const float d = std::max({lo[k] - at[k], 0.f, at[k] - hi[k]});
            sum += d * d;
        }
        return std::sqrt(sum);
    }
    // The gap between this box and the box (lo, hi) (0 when they overlap).
    float distance(const float (&olo)[3], const float (&ohi)[3]) const
    {
        float sum = 0.f;
        for (int k = 0; k < 3; ++k)
        {
            const float d = std::max({lo[k] - ohi[k], 0.f, olo[k] - hi[k]});
            sum += d * d;
        }
        return std::sqrt(sum);
    }
};

// The level's solids as the scene writer draws them from the sample's layout: each room's four
// walls 10 thick inside its box, cut by its doorways' openings; the blocks; the raised floors;
// the "HD" detail crates; the railing along the vault's platform. And, at run time, the props
// that stand in the player's way (those that obstruct the grid).
struct DrawnSolids
{
    std::vector<Solid> solids;
    // The solids of the layout alone.
    std::size_t fixed = 0;

    DrawnSolids()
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
                            add(axis == 0 ? lo : start, b[1], axis == 0 ? start : lo, axis == 0 ? hi : cut.first, b[4],
                                axis == 0 ? cut.first : hi, "the " + room.name + "'s wall");
                        start = std::max(start, cut.second);
                    }
                }
        }
        const auto floorOf = [&layout](const std::string& name)
        {
            for (const tarn::test::LevelRoom& room : layout.rooms)
                if (room.name == name)
                    return room.floorHeight;
            return 0.f;
        };
        for (const tarn::test::LevelBlock& block : layout.blocks)
        {
            const float floor = floorOf(block.room);
            add(block.x0, floor, block.z0, block.x1, floor + block.height, block.z1,
                block.wallLook ? "the " + block.room + "'s thick wall" : "a block in the " + block.room);
        }
        for (const tarn::test::LevelRaise& raise : layout.raises)
        {
            const float floor = floorOf(raise.room);
            if (raise.rise0 == raise.rise1)
            {
                add(raise.x0, floor, raise.z0, raise.x1, floor + raise.rise0, raise.z1,
                    raise.closes ? "the platform's front" : "the platform");
                continue;
            }
            constexpr int kSlices = 30;
            for (int i = 0; i < kSlices; ++i)
            {
                const float t0 = static_cast<float>(i) / kSlices, t1 = static_cast<float>(i + 1) / kSlices;
                const float top = floor + std::max(raise.rise0 + (raise.rise1 - raise.rise0) * t0,
                                                   raise.rise0 + (raise.rise1 - raise.rise0) * t1);
                if (raise.alongX)
                    add(raise.x0 + (raise.x1 - raise.x0) * t0, floor, raise.z0, raise.x0 + (raise.x1 - raise.x0) * t1, top,
                        raise.z1, "the ramp");
                else
                    add(raise.x0, floor, raise.z0 + (raise.z1 - raise.z0) * t0, raise.x1, top,
                        raise.z0 + (raise.z1 - raise.z0) * t1, "the ramp");
            }
        }
        for (const tarn::test::LevelDetail& detail : layout.details)
            add(detail.centre[0] - detail.half, detail.centre[1] - detail.half, detail.centre[2] - detail.half,
                detail.centre[0] + detail.half, detail.centre[1] + detail.half, detail.centre[2] + detail.half, detail.name);
        for (const tarn::test::PropBox& box : tarn::test::sample::platformRailing())
            add(box.lo[0], box.lo[1], box.lo[2], box.hi[0], box.hi[1], box.hi[2], "the platform's railing");
        fixed = solids.size();
    }

    void add(float x0, float y0, float z0, float x1, float y1, float z1, std::string what)
    {
        solids.push_back({{x0, y0, z0}, {x1, y1, z1}, std::move(what)});
    }

    // The layout's solids and the props that stand in the grid's way now: the objects with a
    // 3D object that obstruct (a shut door, the parked truck), but for the characters.
    void takeProps(World& world)
    {
        solids.resize(fixed);
        GameObjectList* list = world.GetGameObjectList();
        for (GameObject* object = list ? list->GetFirstObject() : nullptr; object; object = object->GetNext())
        {
            if (object->IsCharacter() || object->IsUnspawned() || !object->GetSceneObject() ||
                !(static_cast<std::uint32_t>(object->GetFlags()) & static_cast<std::uint32_t>(GetConstant(19, 21))))
                continue;
            korin::core::aabbox3d<float> box;
            object->GetBoundingVolume(box);
            add(box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z, box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z,
                object->GetName() ? object->GetName() : "a prop");
        }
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

    // How far a point is from the nearest solid, and which.
    float nearest(const vector3d<float>& p, const Solid** which = nullptr) const
    {
        float best = 1e9f;
        for (const Solid& solid : solids)
            if (solid.distance(p) < best)
            {
                best = solid.distance(p);
                if (which)
                    *which = &solid;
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

// The nearest the eyes came to a drawn solid.
struct Nearest
{
    float distance = 1e9f;
    vector3d<float> eyes;
    std::uint64_t frame = 0;
    std::string what;

    void see(const DrawnSolids& drawn, const vector3d<float>& at, std::uint64_t when)
    {
        const Solid* which = nullptr;
        const float d = drawn.nearest(at, &which);
        if (d < distance)
            distance = d, eyes = at, frame = when, what = which ? which->what : "";
    }
};

std::ostream& operator<<(std::ostream& out, const Nearest& n)
{
    return out << n.distance << " from " << n.what << ", eyes at " << n.eyes.X << ", " << n.eyes.Y << ", " << n.eyes.Z
               << " (frame " << n.frame << ")";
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
    // through the gallery into the vault.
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

    DrawnSolids drawn;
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
            drawn.takeProps(*world);
            nearest.see(drawn, eyesOf(*world), frame);
            if (frame == kLastFrame - 1)
            {
                last = tarn::test::takePicture();
                tarn::test::screenshotAs("_vault");
            }
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_TRUE(played) << printed;

    // The body stays on the walkable tiles, the eyes never nearer a solid than they see.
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

    DrawnSolids drawn;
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
            drawn.takeProps(*world);
            nearest.see(drawn, eyesOf(*world), frame);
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
// up to the east wall, where its side rises out of the vault's floor, along the platform's front
// into it and up the ramp along the east wall: no frame's move carries the player farther than
// the stick's step, nor lifts him higher than a step. Each leg puts him on his spot and holds the
// stick fully over; the guard is kept out of it.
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
        // Onto the ramp's first tile, whose side is ankle-high, from the floor on its west side
        // and across it to the east wall.
        {"across the ramp's foot", 140.f, 1840.f, kFacingEast, 0, -kFull, 70},
        // From the vault's floor into the ramp's side, 60 above the floor there.
        {"into the ramp's side", 120.f, 1950.f, kFacingEast, 0, -kFull, 50},
        // Along the platform's front on the vault's floor into the ramp's side, 64 above it.
        {"along the platform's front into the ramp's side", 0.f, 1985.f, kFacingEast, 0, -kFull, 70},
        // Up the ramp along the east wall, onto the platform.
        {"up the ramp along the east wall", 390.f, 1760.f, 0.f, 0, -kFull, 100},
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
    // Onto the ramp's first tile and over it up to the east wall.
    EXPECT_GT(xAfter[2], 380.f) << "stopped short of the east wall";
    EXPECT_LE(xAfter[2], 400.f) << "into the east wall";
    EXPECT_GT(floorAfter[2], 10.f) << "not on the ramp's planks";
    // The ramp's side stops him on the vault's floor, where its face is drawn.
    EXPECT_LT(floorAfter[3], 10.f + stepHeight) << "lifted onto the ramp's side";
    EXPECT_GT(xAfter[3], 120.f + 30.f) << "walked up to the ramp's side";
    EXPECT_LT(xAfter[3], 200.f) << "through the ramp's side";
    // Its high part cannot be entered from the side: he stands on the floor at its edge.
    EXPECT_LT(floorAfter[4], 10.f + stepHeight) << "lifted onto the ramp's side";
    EXPECT_GT(xAfter[4], 200.f - 30.f) << "walked up to the ramp's side";
    EXPECT_LT(xAfter[4], 200.f) << "through the ramp's side";
    // Along the wall the ramp takes him up onto the platform, the wall beside him all the way.
    EXPECT_GT(floorAfter[5], 10.f + tarn::test::sample::RampRise - 1.f) << "not up on the platform: at " << xAfter[5] << ", " << zAfter[5];
    EXPECT_GT(xAfter[5], 380.f) << "pushed off the east wall";
    EXPECT_LE(xAfter[5], 400.f) << "into the east wall";
}

// Into every room's walls and every doorway's jambs, and along them; in the vault into the
// platform's front and the ramp's side from its floor, along the railing at the ramp's top and
// past the thick wall's end: the eyes stay farther from each drawn solid than the near plane
// reaches, and the body comes up to the border of the tiles he may walk on. And every walkable
// tile of the sample's grid lies that far from every solid, for eyes standing or crouched over
// it: the gap is measured from the border itself. Each leg puts him on his spot facing +z (the
// stick pushed right walks him toward -x, pushed up toward +z), or turned by its yaw, and holds
// the stick over; the guard is kept out of it.
TEST(WallsPlayTest, InEveryRoomAndDoorwayTheEyesStayFartherFromAWallThanTheyReach)
{
    DrawnSolids drawn;
    tarn::test::InProcessSample run{"tarn_walls_rooms"};
    ASSERT_TRUE(run.ready());

    constexpr int kFull = tarn::test::sample::MoveStickReach + 10;
    constexpr float kOn = 0.f, kUp = tarn::test::sample::RampRise; // the vault's floor, its platform
    constexpr float kTowardVault = 0.785f;                          // between +z and -x
    // The ramp's rise under a point of it.
    const auto rampAt = [](float z)
    {
        using namespace tarn::test::sample;
        return static_cast<float>(RampRise) * (z - static_cast<float>(RampZ0)) / static_cast<float>(RampZ1 - RampZ0);
    };
    struct Leg
    {
        const char* what;
        float x, z, rise, yaw;
        int dx, dy;
        int frames;
        bool toWall; // ends at a wall's border
    };
    const Leg legs[] = {
        {"the hall's west wall", -250.f, 400.f, kOn, 0.f, kFull, 0, 60, true},
        {"the hall's east wall", 250.f, 400.f, kOn, 0.f, -kFull, 0, 60, true},
        {"the hall's back wall", -250.f, 120.f, kOn, 0.f, 0, kFull, 60, true},
        {"the hall's wall beside its door", -250.f, 700.f, kOn, 0.f, 0, -kFull, 60, true},
        {"through the hall's door", 0.f, 650.f, kOn, 0.f, 0, -kFull, 110, false},
        {"the hall doorway's west jamb", 0.f, 850.f, kOn, 0.f, kFull, 0, 40, true},
        {"the hall doorway's east jamb", 0.f, 850.f, kOn, 0.f, -kFull, 0, 40, true},
        {"the gallery's west wall", -250.f, 1000.f, kOn, 0.f, kFull, 0, 60, true},
        {"the gallery's east wall", 250.f, 1450.f, kOn, 0.f, -kFull, 0, 60, true},
        {"the gallery's wall to the hall", 300.f, 1000.f, kOn, 0.f, 0, kFull, 50, true},
        {"the gallery's back wall", -250.f, 1450.f, kOn, 0.f, 0, -kFull, 60, true},
        {"the vault doorway's west jamb, the thick wall's end", 300.f, 1650.f, kOn, 0.f, kFull, 0, 50, true},
        {"the vault doorway's east wall", 300.f, 1650.f, kOn, 0.f, -kFull, 0, 50, true},
        {"past the thick wall's end into the vault", 250.f, 1690.f, kOn, kTowardVault, 0, -kFull, 30, false},
        {"the thick wall's face beside the doorway", 150.f, 1750.f, kOn, 0.f, 0, kFull, 40, true},
        {"the vault's wall to the gallery", -250.f, 1800.f, kOn, 0.f, 0, kFull, 50, true},
        {"the vault's west wall", -250.f, 1950.f, kOn, 0.f, kFull, 0, 60, true},
        {"the vault's east wall", 250.f, 1750.f, kOn, 0.f, -kFull, 0, 60, true},
        {"the platform's front from the vault's floor", -250.f, 1950.f, kOn, 0.f, 0, -kFull, 50, true},
        {"the platform's front beside the ramp", 150.f, 1950.f, kOn, 0.f, 0, -kFull, 50, true},
        {"the ramp's side from the vault's floor", 130.f, 1960.f, kOn, 0.f, -kFull, 0, 40, false},
        // The ramp runs along the east wall: up on its planks, into that wall.
        {"the east wall from the ramp", 300.f, 1950.f, rampAt(1950.f), 0.f, -kFull, 0, 40, true},
        {"the railing at the ramp's top, strafing right", 240.f, 2095.f, rampAt(2095.f), 0.f, kFull, 0, 40, false},
        {"the railing from the platform by the ramp's top", 240.f, 2110.f, kUp, 0.f, kFull, 0, 40, false},
        {"the platform's far wall", -250.f, 2300.f, kUp, 0.f, 0, -kFull, 50, true},
        {"the platform's west wall", -250.f, 2300.f, kUp, 0.f, kFull, 0, 60, true},
    };
    constexpr int kLegs = sizeof legs / sizeof legs[0];
    constexpr std::uint64_t kMostFrames = 4200;

    Legs legRun(kLegs);
    float reach = 0.f;
    // How far a crouch lowers the eyes, from the sample's constants once they are loaded.
    float crouch = 0.f;
    Nearest nearest[kLegs];
    vector3d<float> ended[kLegs];

    tarn::test::FrameClock clock{kFrameMs};
    legRun.Drive(clock, legs, kMostFrames,
        [&](Legs::Phase phase, int leg, Character& player, World& world)
        {
            if (phase == Legs::Start)
            {
                crouch = static_cast<float>(GetConstant(6, 12));
                const float floorY = player.GetPosition().Y - player.GetFloor().position.Y;
                tarn::test::warpTo(player, vector3d<float>(legs[leg].x, 10.f + legs[leg].rise + floorY, legs[leg].z),
                                   legs[leg].yaw);
                return;
            }
            if (phase != Legs::Held && phase != Legs::Released)
                return;
            reach = std::max(reach, reachOf(world));
            drawn.takeProps(world);
            nearest[leg].see(drawn, eyesOf(world), 0);
            if (phase == Legs::Released)
                ended[leg] = player.GetPosition();
        });
    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(legRun.failure.str(), "") << printed;
    ASSERT_TRUE(legRun.Done()) << printed;
    ASSERT_GT(reach, 7.f);

    const DrawnSolids layout;
    for (int i = 0; i < kLegs; ++i)
    {
        SCOPED_TRACE(legs[i].what);
        EXPECT_GT(nearest[i].distance, reach) << nearest[i];
        const Solid* which = nullptr;
        const float wall = layout.nearest(ended[i], &which);
        // Up to the border, stopped 2 short of it at the most.
        if (legs[i].toWall)
            EXPECT_LT(wall, tarn::test::sample::WallGap + 3.f)
                << "ended at " << ended[i].X << ", " << ended[i].Z << ", " << wall << " from " << (which ? which->what : "");
    }
    EXPECT_GT(ended[4].Z, 900.f) << "through the door";
    EXPECT_LT(ended[13].X, 200.f) << "past the thick wall's end";
    EXPECT_GT(ended[13].Z, 1700.f) << "past the thick wall's end";

    // Every tile the grid lets him walk on lies farther from every solid than the eyes reach:
    // the eyes over it stand from the crouch's depth under a standing player's eyes to those,
    // over the floor at the tile's low edge to the floor at its high one.
    const tarn::test::LevelLayout level = tarn::test::sample::levelLayout();
    const tarn::test::PathGridRecord grid = tarn::test::levelGrid(level, 100);
    const float half = static_cast<float>(grid.tileSize) * 0.5f;
    ASSERT_GT(crouch, 0.f);
    float nearestTile = 1e9f;
    std::ostringstream nearestWhere;
    for (int r = 0; r < grid.height; ++r)
        for (int c = 0; c < grid.width; ++c)
            if (grid.fields(c, r).walkable)
            {
                const float cx = static_cast<float>(grid.originX + c * grid.tileSize);
                const float cz = static_cast<float>(grid.originZ + r * grid.tileSize);
                float low = static_cast<float>(grid.baseHeight + grid.fields(c, r).height), high = low;
                for (const tarn::test::LevelRaise& raise : level.raises)
                    if (raise.rise0 != raise.rise1 && cx > raise.x0 && cx < raise.x1 && cz > raise.z0 && cz < raise.z1)
                    {
                        low = 10.f + std::min(raise.riseAt(cx - half, cz - half), raise.riseAt(cx + half, cz + half));
                        high = 10.f + std::max(raise.riseAt(cx - half, cz - half), raise.riseAt(cx + half, cz + half));
                    }
                const float eyesLo[3] = {cx - half, low + tarn::test::arms::EyeHeight - crouch, cz - half};
                const float eyesHi[3] = {cx + half, high + tarn::test::arms::EyeHeight, cz + half};
                for (std::size_t k = 0; k < layout.fixed; ++k)
                {
                    const Solid& solid = layout.solids[k];
                    if (solid.distance(eyesLo, eyesHi) < nearestTile)
                    {
                        nearestTile = solid.distance(eyesLo, eyesHi);
                        nearestWhere.str("");
                        nearestWhere << "the tile x " << eyesLo[0] << " to " << eyesHi[0] << ", z " << eyesLo[2] << " to "
                                     << eyesHi[2] << ", from " << solid.what;
                    }
                }
            }
    EXPECT_GT(nearestTile, reach) << nearestWhere.str();
}

} // namespace
