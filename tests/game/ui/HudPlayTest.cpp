// The sample level's HUD as a player sees it, in the running game on the folder tools/mkapp
// writes, started from the front end in this process: every button is drawn in its colour
// where its touch zone lies (where the player, and the scripted taps, press it), the stick's
// knob follows the finger, the clip, reserve and grenade counts show in digits, lost health
// reddens the screen's edges, and the door ahead shows its wood within the doorway and none
// of it on the wall above. (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/IDevice.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/ui/HUDControl.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/PostEffectControl.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/Picture.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

namespace sample = tarn::test::sample;

constexpr std::uint64_t kMostFrames = 3000;
constexpr std::uint32_t kFrameMs = 16;
// Frames the level plays before the HUD is looked at: past the HUD's reset of its sixth frame.
constexpr std::uint64_t kSettleFrames = 40;
// Where the finger pushes the stick: 55 pixels up, inside the knob's reach.
constexpr int kStickPushY = sample::MoveStickY - 55;
// The player's health while the screen is looked at for damage: a quarter left.
constexpr float kHurtHealth = 0.25f;
// The frame of the hurt shake's widest swing (a sine of one period a second, from the hit):
// a quarter of a second in.
constexpr std::uint64_t kShakePeakFrame = 250 / kFrameMs;
// The row and the span of the door's left edge in the hall's view from the start, clear of the
// HUD and of the damage vignette's red.
constexpr int kEdgeRow = 250, kEdgeFrom = 300, kEdgeTo = 460;
// A point of the wall left of the door, inside the vignette's clear middle.
constexpr int kFlushX = 300, kFlushY = 300;
// A part of the door's panel in the view from the start, right of the reticle and below the
// objective's banner and the top of the doorway.
constexpr int kDoorX0 = 530, kDoorX1 = 620, kDoorY0 = 200, kDoorY1 = 260;
// The wall over the hall's doorway (230 wide about x 0, 250 high from the floor at 10, the
// hall's side of the wall at z 815), where the door's panel stands hidden: its points between
// the opening's top and the panel's, left and right of the objective's arrow and the pipe
// above it. Those under the objective's banner are left out.
constexpr float kLintelXs[] = {-92, -80, -68, -56, 56, 68, 80, 92};
constexpr float kLintelYs[] = {266, 274, 282, 290, 298};
constexpr float kHallWallZ = 815;
constexpr int kBannerBottom = 145;

using tarn::test::Picture;
using tarn::test::Rgb;
using tarn::test::takePicture;

std::string describe(const Rgb& c)
{
    std::ostringstream out;
    out << "(" << c.r << "," << c.g << "," << c.b << ")";
    return out.str();
}

// A colour a player tells at a glance, as the HUD's buttons use them.
struct Family
{
    const char* name;
    std::function<bool(const Rgb&)> is;
};
const Family kRed{"red", [](const Rgb& c) { return c.r > 170 && c.g < 90 && c.b < 90; }};
const Family kAmber{"amber", [](const Rgb& c) { return c.r > 180 && c.g > 110 && c.g < 200 && c.b < 90; }};
const Family kBlue{"blue", [](const Rgb& c) { return c.b > 150 && c.r < 100 && c.b > c.g + 40; }};
const Family kTeal{"teal", [](const Rgb& c) { return c.g > 110 && c.b > 90 && c.r < 80; }};
const Family kSlate{"slate", [](const Rgb& c) { return c.b > c.r + 20 && c.b < 170 && c.r < 120; }};
const Family kGreen{"green", [](const Rgb& c) { return c.g > c.r + 15 && c.g > c.b + 30; }};
const Family kLight{"light", [](const Rgb& c) { return c.r > 170 && c.g > 170 && c.b > 170; }};

// A control of the layout: its name, the control that holds its touch zone, where the player
// finds it (its centre on the screen), and a point of its drawing (offset from the centre,
// clear of its glyph) with the colour seen there.
struct Expected
{
    const char* name;
    const char* zone;
    int x, y;
    int dx, dy;
    const Family* colour;
};

} // namespace

TEST(HudPlayTest, TheLevelsControlsAndReadOutsAreDrawnWhereTheyAreTouchedAndDamageReddensTheEdges)
{
    tarn::test::InProcessSample run{"tarn_hud"};
    ASSERT_TRUE(run.ready());

    enum Step
    {
        kStart,
        kSettle,
        kPush,
        kHurt,
        kDone
    };
    Step step = kStart;
    tarn::test::FrontEndTaps taps;
    std::uint64_t stepFrame = 0;
    Picture rest, pushed, shaken, hurt;
    int hurtEffect = -2, hurtEffectAfter = -2, hurtId = -3;
    std::ostringstream failure;
    // Per control: its drawn centre, and whether its zone holds the place the player presses.
    std::vector<std::string> placement;
    // Where the points of the wall over the doorway lie in the view from the start.
    std::vector<std::pair<int, int>> lintel;

    const Expected controls[] = {
        {"PauseButton", "PauseButton", sample::PauseButtonX, sample::PauseButtonY, 0, 22, &kSlate},
        {"crouch", "crouch", sample::CrouchButtonX, sample::CrouchButtonY, -24, 0, &kSlate},
        {"iron_sight", "iron_sight", sample::SightsButtonX, sample::SightsButtonY, 18, 18, &kTeal},
        {"Fire", "Fire", sample::FireButtonX, sample::FireButtonY, 0, 36, &kRed},
        {"reload", "reload", sample::ReloadButtonX, sample::ReloadButtonY, 26, 0, &kAmber},
        {"weapon_selector", "weapon_selector", sample::SwitchButtonX, sample::SwitchButtonY, 0, -24, &kBlue},
        {"grenade_selector", "grenade_selector", sample::GrenadeButtonX, sample::GrenadeButtonY, -24, 0, &kGreen},
        {"grenade_switch", "grenade_switch", sample::GrenadeSwitchButtonX, sample::GrenadeSwitchButtonY, 0, -28, &kGreen},
        {"Thumbstick_move_base", "Thumbstick_move_tip", sample::MoveStickX, sample::MoveStickY, 70, 0, &kLight},
        {sample::CameraPadName, sample::CameraPadName, sample::CameraPadX, sample::CameraPadY, -94, 0, &kLight},
    };

    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames && step != kDone)
                failure << "out of frames at step " << step;
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            HUDEngine* engine = hud ? hud->GetHUDEngine() : nullptr;
            switch (step)
            {
            case kStart:
                if (taps.Reach(frame, playing))
                    step = kSettle, stepFrame = frame;
                break;
            case kSettle:
                if (frame < stepFrame + kSettleFrames)
                    break;
                if (!engine || !player)
                {
                    failure << "no HUD engine or player once the level plays";
                    step = kDone;
                    break;
                }
                rest = takePicture();
                if (korin::scene::ICameraSceneNode* eye = world->GetSceneManager()->getActiveCamera())
                    for (float x : kLintelXs)
                        for (float y : kLintelYs)
                        {
                            korin::scene::ISceneCollisionManager* rays =
                                world->GetSceneManager()->getSceneCollisionManager();
                            const korin::core::position2d<std::int32_t> at = rays->getScreenCoordinatesFrom3DPosition(
                                korin::core::vector3d<float>(x, y, kHallWallZ), eye);
                            if (at.Y > kBannerBottom)
                                lintel.push_back({at.X, at.Y});
                        }
                for (const Expected& e : controls)
                {
                    HUDControl* drawn = engine->FindControlByName(e.name);
                    HUDControl* zone = engine->FindControlByName(e.zone);
                    std::ostringstream out;
                    out << e.name << ": ";
                    if (!drawn || !zone)
                        out << "missing";
                    else
                    {
                        const HUDControl::Point at = drawn->GetAbsolutePosition();
                        out << "drawn at " << std::lround(at.X * drawn->GetScaleX() / 100) << ","
                            << std::lround(at.Y * drawn->GetScaleY() / 100)
                            << (drawn->IsVisible() ? " shown" : " hidden") << ", zone "
                            << (zone->TestInZone(HUDControl::Point(static_cast<float>(e.x), static_cast<float>(e.y)))
                                    ? "holds"
                                    : "misses")
                            << " the press";
                    }
                    placement.push_back(out.str());
                }
                // The finger goes down on the stick and pushes it up.
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, sample::MoveStickX, sample::MoveStickY);
                step = kPush, stepFrame = frame;
                break;
            case kPush:
                if (frame == stepFrame + 2)
                    platform::testing::postTouch(SCREEN_EVENT_MOVE, 0, sample::MoveStickX, kStickPushY);
                if (frame == stepFrame + 6)
                {
                    pushed = takePicture();
                    platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, sample::MoveStickX, kStickPushY);
                    step = kHurt, stepFrame = frame;
                }
                break;
            case kHurt:
                if (!player)
                    break;
                // The guard's shot takes three quarters of the player's health and starts the hurt
                // effect's shake; then the health is held there while the overlay catches up.
                if (frame == stepFrame + 1)
                {
                    player->DamageHealth(tarn::test::objectByName(world, "guard"),
                                         (1 - kHurtHealth) * static_cast<float>(player->GetMaxHealthPoints()),
                                         Character::DAMAGE_NORMAL);
                    hurtEffect = gameplay->GetPostEffectControl().GetRunningEffect();
                    hurtId = GetConstant(49, 1);
                }
                player->m_health = kHurtHealth * static_cast<float>(player->GetMaxHealthPoints());
                // A quarter of a second in, the shake is at its widest.
                if (frame == stepFrame + 1 + kShakePeakFrame)
                    shaken = takePicture();
                if (frame >= stepFrame + 60)
                {
                    hurt = takePicture();
                    hurtEffectAfter = gameplay->GetPostEffectControl().GetRunningEffect();
                    step = kDone;
                }
                break;
            case kDone:
                break;
            }
            if (step == kDone)
                platform::testing::postExit();
        });

    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(failure.str(), "") << printed;
    ASSERT_TRUE(rest.read() && pushed.read() && shaken.read() && hurt.read());

    // Each control is drawn centred where it is pressed, its zone holds that place, and its
    // colour shows there.
    ASSERT_EQ(placement.size(), std::size(controls));
    for (std::size_t i = 0; i < placement.size(); ++i)
    {
        const Expected& e = controls[i];
        std::ostringstream want;
        want << e.name << ": drawn at " << e.x << "," << e.y << " shown, zone holds the press";
        EXPECT_EQ(placement[i], want.str());
        const Rgb seen = rest.at(e.x + e.dx, e.y + e.dy);
        EXPECT_TRUE(e.colour->is(seen)) << e.name << " is " << e.colour->name << " at +" << e.dx << ",+" << e.dy
                                        << ": seen " << describe(seen);
    }

    // The read-outs: a full rifle clip of 30 in the clip's last two positions (the first one
    // blank), the reserve of 90 likewise, two frags on the grenade button's corner.
    const int digitStep = 24, reserveStep = 24 * 70 / 100;
    EXPECT_EQ(rest.whiteIn(sample::ClipReadOutX, sample::AmmoPanelY, 9, 13), 0);
    EXPECT_GT(rest.whiteIn(sample::ClipReadOutX + digitStep, sample::AmmoPanelY, 9, 13), 40);
    EXPECT_GT(rest.whiteIn(sample::ClipReadOutX + 2 * digitStep, sample::AmmoPanelY, 9, 13), 40);
    EXPECT_GT(rest.whiteIn(sample::ReserveReadOutX + reserveStep, sample::AmmoPanelY + 4, 6, 9), 15);
    EXPECT_GT(rest.whiteIn(sample::ReserveReadOutX + 2 * reserveStep, sample::AmmoPanelY + 4, 6, 9), 15);
    EXPECT_GT(rest.whiteIn(sample::GrenadeButtonX + 32, sample::GrenadeButtonY - 27, 5, 8), 10);

    // The door ahead is wooden planks, lit: brown, with the grain and the gaps between the
    // planks showing (a flat slab has no spread at all).
    const Picture::Area door = rest.area(kDoorX0, kDoorY0, kDoorX1, kDoorY1);
    EXPECT_GT(door.r, door.g + 20) << door.r << "," << door.g << "," << door.b;
    EXPECT_GT(door.g, door.b + 15) << door.r << "," << door.g << "," << door.b;
    EXPECT_GT(door.spread, 5.0) << "the door's panel is one flat colour";
    // Above the doorway the wall covers the panel's top: no wood comes through it, as it would
    // where the panel's face lay in the wall's own plane.
    EXPECT_GE(lintel.size(), std::size(kLintelXs) * std::size(kLintelYs) / 2);
    std::ostringstream woodOverDoorway;
    for (const auto& [x, y] : lintel)
    {
        const Rgb c = rest.at(x, y);
        if (c.r > c.b + 40)
            woodOverDoorway << " " << x << "," << y << " " << describe(c);
    }
    EXPECT_EQ(woodOverDoorway.str(), "") << "the door's wood on the wall over the doorway";

    // The stick's knob rests in its ring's middle, then follows the finger up.
    EXPECT_TRUE(kLight.is(rest.at(sample::MoveStickX, sample::MoveStickY + 10)))
        << describe(rest.at(sample::MoveStickX, sample::MoveStickY + 10));
    EXPECT_TRUE(kLight.is(pushed.at(sample::MoveStickX, kStickPushY + 10)))
        << describe(pushed.at(sample::MoveStickX, kStickPushY + 10));
    EXPECT_FALSE(kLight.is(pushed.at(sample::MoveStickX, sample::MoveStickY + 10)))
        << describe(pushed.at(sample::MoveStickX, sample::MoveStickY + 10));

    // Hurt, the screen's corners turn red: red stands out of green and blue where it did not.
    const auto redness = [](const Rgb& c) { return c.r - std::max(c.g, c.b); };
    for (const auto& [x, y] : {std::pair{6, 6}, std::pair{1017, 6}, std::pair{6, 593}, std::pair{1017, 593}})
    {
        const Rgb before = rest.at(x, y), after = hurt.at(x, y);
        EXPECT_TRUE(redness(after) > redness(before) + 60 && redness(after) > 60)
            << "corner " << x << "," << y << ": " << describe(before) << " then " << describe(after);
    }
    // The hit shook the view: the hurt effect ran, and at its widest the door's edge stood
    // pixels away from where it rests once the effect is over.
    EXPECT_EQ(hurtEffect, hurtId);
    EXPECT_EQ(hurtEffectAfter, -1);
    const auto edge = [](const Picture& p)
    {
        for (int x = kEdgeFrom; x < kEdgeTo; ++x)
        {
            const Rgb c = p.at(x, kEdgeRow);
            if (c.r > c.b + 40)
                return x;
        }
        return -1;
    };
    ASSERT_GE(edge(hurt), 0);
    EXPECT_GE(std::abs(edge(shaken) - edge(hurt)), 3) << edge(shaken) << " then " << edge(hurt);
    // And it flushed the middle of the view red, where the vignette leaves the picture clear.
    const Rgb wall = hurt.at(kFlushX, kFlushY), flushed = shaken.at(kFlushX, kFlushY);
    EXPECT_GT(redness(flushed), redness(wall) + 25) << describe(wall) << " then " << describe(flushed);
    EXPECT_EQ(printed.find("missing"), std::string::npos) << printed;
}
