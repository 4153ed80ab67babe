// The sniper rifle's sights in the running game, in this process on the sample folder that
// tools/mkapp writes, started from the front end as a player starts it: the player raises and
// lowers the sights of the rifle he starts with (they look where his eyes looked, and the
// objective arrow keeps its place and size on the screen through them), takes the
// sniper rifle from "rack_sniper" by its button and raises the sights by the sights button: the
// sights camera's narrow view (the guard, put ahead of the player, grows on the screen), looking
// where the eyes looked, with the reticle's dot in its middle. The scope's lens is made for
// screens of the 800 : 480 shape, so on the game's 1024 × 600 screen it stays shut: no scope
// effect runs and no dark ring frames the view. With TARN_SCREENSHOT set the view is kept as
// "<name>_scope.png".
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/app/platform/Screen.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "game/ui/HUDControl.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/PostEffects.h"
#include "game/world/World.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/GuardAhead.h"
#include "tests/game/app/Picture.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SampleObjectsWriter.h"
#include "tools/writers/WeaponModel.h"

namespace
{

namespace weapon = tarn::test::weapon;
namespace sample = tarn::test::sample;
using korin::core::vector2d;
using korin::core::vector3d;
using tarn::test::objectByName;

constexpr std::uint64_t kMostFrames = 3000;
constexpr std::uint32_t kFrameMs = 16;
// Frames a step may take.
constexpr std::uint64_t kStepFrames = 240;
// How far ahead of the player the guard stands to be looked at.
constexpr float kGuardAhead = 600.f;

// Where the scene's active camera looks.
vector3d<float> viewDirection(World& world)
{
    const korin::scene::ICameraSceneNode* camera = world.GetSceneManager()->getActiveCamera();
    if (!camera)
        return {};
    return (camera->getTarget() - camera->getAbsolutePosition()).normalize();
}

// The guard's size on the screen: from its torso to its head, in pixels.
float guardOnScreen(World& world, Character& guard)
{
    CustomSceneManager* scene = world.GetSceneManager();
    vector2d<float> head, torso;
    if (!scene || !scene->GetScreenPosition(guard.GetHeadPosition(), head) ||
        !scene->GetScreenPosition(guard.GetTorsoPosition(), torso))
        return -1.f;
    return static_cast<float>((head - torso).getLength());
}

// The objective arrow on the screen: the pixels that change when it is hidden, in the view above
// the HUD's lower controls (the gun and the buttons below). The sights sway a little from frame
// to frame, which changes a few pixels along the view's edges too: the arrow is where the middle
// of the changes is (their median), and its size the count of those within 80 pixels of it.
struct ArrowOnScreen
{
    int pixels = 0;
    double x = -1, y = -1;
};

ArrowOnScreen arrowBetween(const tarn::test::Picture& shown, const tarn::test::Picture& hidden)
{
    std::vector<int> xs, ys;
    for (int y = 0; y < std::min(shown.height, 340); ++y)
        for (int x = 0; x < std::min(shown.width, 700); ++x)
        {
            const tarn::test::Rgb a = shown.at(x, y), b = hidden.at(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) >= 60)
                xs.push_back(x), ys.push_back(y);
        }
    ArrowOnScreen arrow;
    if (xs.empty())
        return arrow;
    const auto median = [](std::vector<int> v)
    {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    arrow.x = median(xs);
    arrow.y = median(ys);
    for (std::size_t i = 0; i < xs.size(); ++i)
        arrow.pixels += std::abs(xs[i] - arrow.x) <= 80 && std::abs(ys[i] - arrow.y) <= 80;
    return arrow;
}

std::ostream& operator<<(std::ostream& out, const ArrowOnScreen& a)
{
    return out << a.pixels << " pixels about (" << a.x << ", " << a.y << ")";
}

struct Seen
{
    bool sniperInHand = false, inSights = false, sightsUp = false, scopeRan = false, lensShown = false;
    float eyesFov = 0, scopeFov = 0;
    float guardByEye = -1, guardInScope = -1;
    vector3d<float> lookByEye, lookInScope;
    // With the rifle the player starts with: by eye, through its sights, and by eye again.
    vector3d<float> rifleByEye, rifleInSights, rifleBack;
    // The objective arrow by eye and through the rifle's sights.
    ArrowOnScreen arrowByEye, arrowInSights;
    tarn::test::Picture withArrow;
    std::uint64_t rifleUp = 0, rifleDown = 0;
    // On the screen, in pixels: the reticle's dot and the scope's centre marker.
    vector2d<float> reticle{-1.f, -1.f}, scopeCenter{-1.f, -1.f};
    tarn::test::Picture open;
};

TEST(ScopePlayTest, TheSniperRiflesSightsZoomWithTheScopeShutOnTheGamesScreen)
{
    tarn::test::InProcessSample run{"tarn_scope"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStartLevel,
        kRifleSights,
        kRifleBack,
        kTakeSniper,
        kSniperInHand,
        kLookByEye,
        kSights,
        kDone
    };
    Phase phase = kStartLevel;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    Seen seen;
    std::ostringstream failure;
    const int sniper = weapon::TypeOf[weapon::Sniper];

    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (frame >= kMostFrames)
                failure << "out of frames in phase " << phase;
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            auto* rack = dynamic_cast<WeaponRack*>(objectByName(world, sample::SniperRackName));
            auto* guard = dynamic_cast<Character*>(objectByName(world, "guard"));
            const auto next = [&](Phase to)
            {
                phase = to;
                phaseFrame = frame;
            };
            const auto giveUp = [&](const char* what)
            {
                failure << what << " at frame " << frame;
                if (player)
                {
                    const Weapon* held = player->GetCurrentWeapon();
                    failure << ": weapon " << (held ? held->GetType() : -1) << " action " << player->GetAction()
                            << " in sights " << player->IsInIronSight() << " effect "
                            << (gameplay ? gameplay->GetPostEffectControl().GetRunningEffect() : -2);
                }
                phase = kDone;
            };
            if (phase > kStartLevel && phase < kDone && frame > phaseFrame + kStepFrames)
                giveUp("a step waited too long");
            switch (phase)
            {
            case kStartLevel:
                if (taps.Reach(frame, playing))
                {
                    if (!rack || !hud || !guard)
                    {
                        giveUp("no rack_sniper, guard or HUD");
                        break;
                    }
                    next(kRifleSights);
                }
                break;
            case kRifleSights:
                // The rifle's sights, raised and lowered by the sights button: the view turns
                // by the HUD's step while it moves each way.
                if (frame == phaseFrame + 20)
                {
                    seen.rifleByEye = viewDirection(*world);
                    taps.Tap({sample::SightsButtonX, sample::SightsButtonY}, frame);
                }
                if (frame > phaseFrame + 20 && player->IsInIronSight() && seen.rifleUp == 0 &&
                    world->GetSceneManager()->IsInterpolationComplete() &&
                    world->GetSceneManager()->IsInterpolationFOVComplete())
                    seen.rifleUp = frame;
                // Two frames on, the picture is one drawn through the sights: the arrow in it, a
                // picture with it and then, its option off, one without it.
                if (seen.rifleUp > 0 && frame == seen.rifleUp + 2)
                {
                    seen.withArrow = tarn::test::takePicture();
                    tarn::test::screenshotAs("_arrow_sights");
                    GameSettings::GetInstance()->ToggleObjectiveArrow();
                }
                if (seen.rifleUp > 0 && frame == seen.rifleUp + 4)
                {
                    seen.arrowInSights = arrowBetween(seen.withArrow, tarn::test::takePicture());
                    GameSettings::GetInstance()->ToggleObjectiveArrow();
                    seen.rifleInSights = viewDirection(*world);
                    taps.Tap({sample::SightsButtonX, sample::SightsButtonY}, frame + 2);
                    next(kRifleBack);
                }
                break;
            case kRifleBack:
                if (frame > phaseFrame + 2 && !player->IsInIronSight() && seen.rifleDown == 0 &&
                    world->GetSceneManager()->IsInterpolationComplete() &&
                    world->GetSceneManager()->IsInterpolationFOVComplete())
                    seen.rifleDown = frame;
                // By eye again: the arrow as in the sights.
                if (seen.rifleDown > 0 && frame == seen.rifleDown + 2)
                {
                    seen.withArrow = tarn::test::takePicture();
                    tarn::test::screenshotAs("_arrow_eyes");
                    GameSettings::GetInstance()->ToggleObjectiveArrow();
                }
                if (seen.rifleDown > 0 && frame == seen.rifleDown + 4)
                {
                    seen.arrowByEye = arrowBetween(seen.withArrow, tarn::test::takePicture());
                    GameSettings::GetInstance()->ToggleObjectiveArrow();
                    seen.rifleBack = viewDirection(*world);
                    player->WarpToObject(rack, 0);
                    next(kTakeSniper);
                }
                break;
            case kTakeSniper:
                // The rack's automat shows its one button with the rifle on it.
                if (hud->GetWeaponRackIcon(0) == sniper)
                {
                    if (!tarn::test::tapHudControl(hud, "Weapon0", taps, frame))
                    {
                        giveUp("no Weapon0 control");
                        break;
                    }
                    next(kSniperInHand);
                }
                break;
            case kSniperInHand:
                if (player->GetCurrentWeapon() && player->GetCurrentWeapon()->GetType() == sniper &&
                    !player->IsPerformingAction())
                {
                    seen.sniperInHand = true;
                    // Stepped away from the wall toward the hall's middle and turned down the
                    // hall toward its back wall, with room ahead for the guard, who is put there
                    // with his back to the player (so he neither sees nor fires at him).
                    const vector3d<float> at = player->GetPosition();
                    player->SetPosition(vector3d<float>(100.f, at.Y, at.Z));
                    player->SetRotation(vector3d<float>(0.f, 3.14159265f, 0.f));
                    next(kLookByEye);
                }
                break;
            case kLookByEye:
                // A few frames for the turned view to be drawn, then the guard by eye.
                if (frame == phaseFrame + 2)
                {
                    tarn::test::placeAhead(*guard, *player, kGuardAhead);
                    guard->SetRotation(vector3d<float>(0.f, player->GetRotation().Y, 0.f));
                }
                if (frame == phaseFrame + 6)
                {
                    seen.eyesFov = player->GetFPArms() ? player->GetFPArms()->GetCamera()->getFOV() : 0.f;
                    seen.guardByEye = guardOnScreen(*world, *guard);
                    seen.lookByEye = viewDirection(*world);
                    tarn::test::screenshotAs("_eyes");
                    taps.Tap({sample::SightsButtonX, sample::SightsButtonY}, frame);
                    next(kSights);
                }
                break;
            case kSights:
            {
                PostEffectControl& control = gameplay->GetPostEffectControl();
                PostEffects* effects = control.GetPostEffects();
                const auto* lens = effects ? static_cast<const PostEffects::EffectParamLens*>(
                                                 effects->GetEffectParam(PostEffects::k_lens))
                                           : nullptr;
                seen.inSights = seen.inSights || player->IsInIronSight();
                // Whatever the frame, the scope never runs and the lens is never drawn.
                seen.scopeRan = seen.scopeRan || control.GetRunningEffect() == GetConstant(49, 3);
                seen.lensShown = seen.lensShown || (lens && effects->GetActiveEffect() == PostEffects::k_lens);
                // Up: the camera's move into the sights done.
                const bool up = player->IsInIronSight() && world->GetSceneManager()->IsInterpolationComplete() &&
                                world->GetSceneManager()->IsInterpolationFOVComplete();
                if (up && !seen.sightsUp)
                {
                    seen.sightsUp = true;
                    phaseFrame = frame;
                }
                // The sights camera rides in the gun at the hip, beside the eyes: the guard is
                // put on its line as far ahead as he stood ahead of the eyes, and two frames on
                // the picture is one drawn through the sights with him in it. The scope's
                // transition would be over by then.
                if (seen.sightsUp && frame == phaseFrame + 1)
                {
                    tarn::test::placeAhead(*guard, *player, kGuardAhead);
                    guard->SetRotation(vector3d<float>(0.f, player->GetRotation().Y, 0.f));
                }
                if (seen.sightsUp && frame == phaseFrame + 3)
                {
                    const korin::scene::ICameraSceneNode* camera = world->GetSceneManager()->getActiveCamera();
                    seen.scopeFov = camera ? camera->getFOV() : 0.f;
                    seen.guardInScope = guardOnScreen(*world, *guard);
                    seen.lookInScope = viewDirection(*world);
                    const HUDControl::Point dot = hud->GetAbsPixelsPositionForReticle();
                    seen.reticle = vector2d<float>(dot.X, dot.Y);
                    if (const korin::scene::ISceneNode* marker = player->GetCurrentWeapon()->FindDummy("ScopeCenter"))
                        world->GetSceneManager()->GetScreenPosition(marker->getAbsolutePosition(), seen.scopeCenter);
                    seen.open = tarn::test::takePicture();
                    tarn::test::screenshotAs("_scope");
                    phase = kDone;
                }
                break;
            }
            default:
                break;
            }
            if (phase == kDone)
                platform::testing::postExit();
        });

    std::string printed;
    const int status = tarn::test::runGameToExit(run, printed);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(failure.str(), "") << printed;
    EXPECT_TRUE(seen.sniperInHand);
    EXPECT_TRUE(seen.inSights);
    ASSERT_TRUE(seen.sightsUp);
    // The screen is not of the lens's 800 : 480 shape: the scope is refused.
    EXPECT_FALSE(seen.scopeRan);
    EXPECT_FALSE(seen.lensShown);

    // Zoomed: the scope's field of view is the rifle's 0.2 radians, far narrower than the eyes',
    // and the guard stands several times taller on the screen.
    EXPECT_NEAR(seen.scopeFov, 0.2f, 1e-3f);
    EXPECT_GT(seen.eyesFov, 3.f * seen.scopeFov);
    ASSERT_GT(seen.guardByEye, 0.f);
    EXPECT_GT(seen.guardInScope, 3.f * seen.guardByEye);

    // The sights look where the eyes looked: the HUD's turn while the view moves into them is
    // met by the gun's aim in the hands, to within its last frame's step (the view turned about
    // 0.1 radians when they were parallel).
    const auto turned = [](const vector3d<float>& a, const vector3d<float>& b)
    { return std::acos(std::min(1.f, a.dotProduct(b))); };
    ASSERT_NEAR(seen.lookByEye.getLength(), 1.f, 1e-3f);
    ASSERT_NEAR(seen.lookInScope.getLength(), 1.f, 1e-3f);
    EXPECT_LT(turned(seen.lookByEye, seen.lookInScope), 0.01f)
        << "by eye " << seen.lookByEye.X << ' ' << seen.lookByEye.Y << ' ' << seen.lookByEye.Z << ", in the scope "
        << seen.lookInScope.X << ' ' << seen.lookInScope.Y << ' ' << seen.lookInScope.Z;
    // So do the rifle's, and leaving them the eyes look there again.
    ASSERT_NEAR(seen.rifleInSights.getLength(), 1.f, 1e-3f);
    EXPECT_LT(turned(seen.rifleByEye, seen.rifleInSights), 0.01f);
    EXPECT_LT(turned(seen.rifleByEye, seen.rifleBack), 0.01f);
    // The objective arrow keeps its place and size on the screen when the sights come up: the
    // sights' camera sits beside the eyes and sees far narrower, and an arrow hung before the
    // eyes alone showed off to the top left at several times its size.
    ASSERT_GT(seen.arrowByEye.pixels, 20) << seen.arrowByEye;
    EXPECT_NEAR(seen.arrowInSights.x, seen.arrowByEye.x, 6.0) << "by eye " << seen.arrowByEye << "; in the sights "
                                                              << seen.arrowInSights;
    EXPECT_NEAR(seen.arrowInSights.y, seen.arrowByEye.y, 6.0) << "by eye " << seen.arrowByEye << "; in the sights "
                                                              << seen.arrowInSights;
    EXPECT_GT(seen.arrowInSights.pixels * 10, seen.arrowByEye.pixels * 7)
        << "by eye " << seen.arrowByEye << "; in the sights " << seen.arrowInSights;
    EXPECT_LT(seen.arrowInSights.pixels * 10, seen.arrowByEye.pixels * 13)
        << "by eye " << seen.arrowByEye << "; in the sights " << seen.arrowInSights;
    // The reticle's dot is drawn where the scope's centre marker is seen: the middle of the view.
    EXPECT_NEAR(seen.reticle.X, seen.scopeCenter.X, 1.f);
    EXPECT_NEAR(seen.reticle.Y, seen.scopeCenter.Y, 1.f);
    EXPECT_NEAR(seen.scopeCenter.X, 512.f, 1.f);
    EXPECT_NEAR(seen.scopeCenter.Y, 300.f, 1.f);

    // The picture: no dark ring at the screen's edges and corners (drawn with the lens they read
    // below 3), a lit middle, and no cross hairs across the view's middle row and column (below
    // 10 with the lens).
    const tarn::test::Picture& picture = seen.open;
    ASSERT_TRUE(picture.read());
    const int w = picture.width, h = picture.height, cx = w / 2, cy = h / 2;
    const auto brightness = [](const tarn::test::Picture::Area& a) { return 0.3 * a.r + 0.59 * a.g + 0.11 * a.b; };
    struct Box
    {
        const char* what;
        int x0, y0, x1, y1;
    };
    // Away from the HUD's controls and read-outs.
    const Box lit[] = {
        {"top left corner", 0, 0, 40, 40},
        {"left edge", 0, cy - 20, 40, cy + 20},
        {"bottom left corner", 0, h - 40, 40, h},
        {"top edge", cx + 60, 0, cx + 140, 20},
        {"upper right", 800, 10, 880, 60},
        {"lower right", 780, 432, 880, 462},
        {"upper left of the centre", cx - 70, cy - 70, cx - 10, cy - 10},
        {"upper right of the centre", cx + 10, cy - 70, cx + 70, cy - 10},
        {"lower left of the centre", cx - 70, cy + 10, cx - 10, cy + 70},
        {"lower right of the centre", cx + 10, cy + 10, cx + 70, cy + 70},
    };
    for (const Box& box : lit)
        EXPECT_GT(brightness(picture.area(box.x0, box.y0, box.x1, box.y1)), 20.0) << box.what;
    const int sx = static_cast<int>(std::lround(seen.scopeCenter.X));
    const int sy = static_cast<int>(std::lround(seen.scopeCenter.Y));
    for (const auto& [what, x, y] : {std::tuple{"left of the dot", sx - 40, sy}, std::tuple{"right of the dot", sx + 40, sy},
                                     std::tuple{"above the dot", sx, sy - 40}, std::tuple{"below the dot", sx, sy + 40}})
        EXPECT_GT(brightness(picture.area(x - 1, y - 1, x + 2, y + 2)), 20.0) << what;

    // The reticle's red dot sits in the middle of the view.
    double redX = 0, redY = 0;
    int red = 0;
    for (int y = sy - 15; y <= sy + 15; ++y)
        for (int x = sx - 15; x <= sx + 15; ++x)
        {
            const tarn::test::Rgb c = picture.at(x, y);
            if (c.r > 150 && c.g < 80 && c.b < 80)
                redX += x, redY += y, ++red;
        }
    ASSERT_GT(red, 0) << "no red dot near the view's centre";
    EXPECT_NEAR(redX / red, sx, 1.5);
    EXPECT_NEAR(redY / red, sy, 1.5);
}

} // namespace
