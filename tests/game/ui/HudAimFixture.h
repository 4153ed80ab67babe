#pragma once
// The HUD controller with a player, its weapon and arms, enemies whose screen shapes the test
// sets, and a scene manager that projects a world point (x, y, z) to the viewport point
// (x, y) when z > 0. The application's screen is 1024 × 600 and the render target 2048 × 1200,
// so viewport coordinates are twice the HUD's. The sprite layer holds the reticle controls,
// the camera and movement sticks.

#include <vector>

#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/ui/HUDWidgets.h"
#include "game/world/CustomSceneManager.h"
#include "tests/game/ui/ProjectingScene.h"
#include "game/world/World.h"
#include "tests/game/ui/HudControllerFixture.h"
#include "tests/game/ui/HudFixture.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/HudListWriter.h"

namespace tarn {
namespace test {

// The HUD's tuning values as the tests number them.
namespace aim {
constexpr int PauseEvent = 20;
constexpr int SkipEvent = 24;
constexpr int DebugEvent = 34;
constexpr int RecentreDelay = 500;   // (27, 24) ms
constexpr int AutoAimDelay = 300;    // (27, 11) ms
constexpr int RecentreSpeed = 90;    // (27, 23) degrees per second
constexpr int RestPitch = 100;       // (27, 25) tenths of a degree
constexpr int RestPitchSights = 50;  // (27, 26)
constexpr int CameraGain = 150;      // (27, 55) percent
constexpr int SightsGain = 50;       // (27, 42)
constexpr int SniperType = 5;        // (71, 5)
constexpr int RifleType = 25;        // (71, 25)
constexpr int KnifeType = 23;        // (71, 23)
constexpr int RecoilFlag = 0x400;    // (7, 10)
constexpr int SightsLockFlag = 0x1;  // (7, 0)
constexpr int RunThreshold = 50;     // (6, 65) percent
} // namespace aim

// The detection zones, group 27: per kind the zone percent, minimum width and height, added
// width and height (data: any distinct values do).
inline void aimConstants(ConstantsWriter& c)
{
    // The controller's own ids and tuning values first: the frame runs its actions too.
    controllerConstants(c);
    for (int i = 0; i <= 55; ++i)
        c.set(27, i, 0);
    // Kind 0 from the hip and through the sights.
    c.set(27, 9, 200), c.set(27, 5, 10), c.set(27, 7, 12), c.set(27, 1, 20), c.set(27, 3, 30);
    c.set(27, 10, 150), c.set(27, 6, 14), c.set(27, 8, 16), c.set(27, 2, 4), c.set(27, 4, 6);
    // Kind 1.
    c.set(27, 20, 400), c.set(27, 16, 18), c.set(27, 18, 20), c.set(27, 12, 40), c.set(27, 14, 50);
    c.set(27, 21, 300), c.set(27, 17, 22), c.set(27, 19, 24), c.set(27, 13, 8), c.set(27, 15, 10);
    // Kind 2.
    c.set(27, 54, 100), c.set(27, 52, 300), c.set(27, 53, 8), c.set(27, 50, 2), c.set(27, 51, 40);
    c.set(27, 11, aim::AutoAimDelay);
    c.set(27, 24, aim::RecentreDelay);
    c.set(27, 23, aim::RecentreSpeed);
    c.set(27, 25, aim::RestPitch);
    c.set(27, 26, aim::RestPitchSights);
    c.set(27, 40, 100);
    c.set(27, 41, 50);
    c.set(27, 42, aim::SightsGain);
    c.set(27, 43, 400);
    c.set(27, 44, 50);
    c.set(27, 45, 25);
    c.set(27, 55, aim::CameraGain);
    c.set(57, aim::PauseEvent, aim::PauseEvent);
    c.set(57, aim::SkipEvent, aim::SkipEvent);
    c.set(57, aim::DebugEvent, aim::DebugEvent);
    c.set(6, 5, 20);
    c.set(6, 7, 30);
    c.set(6, 8, -30);
    c.set(6, 36, 60);
    c.set(6, 43, -60);
    c.set(6, 65, aim::RunThreshold);
    c.set(7, 0, aim::SightsLockFlag);
    c.set(7, 10, aim::RecoilFlag);
    c.set(71, 5, aim::SniperType);
    c.set(71, 23, aim::KnifeType);
    c.set(71, 25, aim::RifleType);
    c.set(9, 1, 7);
    c.set(50, 0, 1);
}

class TestArms : public FPArms
{
public:
    bool HasCameraFocus() const override { return Focus; }
    bool Focus = true;
};

// A soldier whose answers the test sets; it records what the HUD tells it.
class TestCharacter : public Character
{
public:
    // The record's auto-lock zone at its full size.
    TestCharacter() { m_autoLockZoneScale = 100; }
    Weapon* GetCurrentWeapon() const override { return Held; }
    Turret* GetTurret() const override { return UsedTurret; }
    FPArms* GetFPArms() const override { return Arms; }
    // The visible enemies by awareness slot (null: a slot without one); the count is the slots
    // holding one.
    int GetNumVisibleEnemies() const override
    {
        int count = 0;
        for (const Character* c : Visible)
            count += c != nullptr;
        return count;
    }
    Character* GetVisibleEnemy(int i) const override
    {
        return i >= 0 && i < static_cast<int>(Visible.size()) ? Visible[i] : nullptr;
    }
    bool IsInVisibles(const Character* other) const override
    {
        for (const Character* c : Visible)
            if (c == other)
                return true;
        return false;
    }
    bool IsHuman() const override { return Human; }
    bool IsInIronSight() const override { return IronSight; }
    bool IsPerformingAction_Shoot() const override { return Shooting; }
    korin::core::vector3d<float> GetTorsoPosition() const override { return Torso; }
    korin::core::vector3d<float> GetHeadPosition() const override { return Head; }
    bool GetKneesPositions(korin::core::vector3d<float>& first, korin::core::vector3d<float>& second) const override
    {
        first = Knees[0];
        second = Knees[1];
        return HasKnees;
    }
    bool CalculateScreenBoundingBox(korin::core::rect<float>& box) override
    {
        box = Box;
        return HasBox;
    }
    bool CheckHeadShotHit(Character* target, const korin::core::vector2d<float>& p) override
    {
        return static_cast<TestCharacter*>(target)->HeadZone.Contains(p.X, p.Y);
    }
    void GetChestScreenRect(ScreenRect& out) const override { out = Chest; }
    void GetLegsScreenRect(ScreenRect& out) const override { out = Legs; }
    void ReceivedCloseBullet(Character* shooter) override { CloseBulletsFrom.push_back(shooter); }
    void SetShootTarget(Character* target) override { ShootTarget = target; }
    bool Move(const korin::core::vector3d<float>& movement) override
    {
        Moves.push_back(movement);
        return movement.getLengthSQ() > 0.f;
    }

    // An enemy standing `distance` away whose box, chest and legs lie around the viewport
    // point (x, y): box ±40 × ±80, chest the upper half, legs the lower half, head ±10 above.
    void placeOnScreen(float x, float y, float distance)
    {
        m_position = korin::core::vector3d<float>(0.f, 0.f, distance);
        m_health = 100.f;
        HasBox = true;
        Box = korin::core::rect<float>(x - 40.f, y - 80.f, x + 40.f, y + 80.f);
        Torso = korin::core::vector3d<float>(x, y, 1.f);
        Head = korin::core::vector3d<float>(x, y - 70.f, 1.f);
        Chest = rectAround(x, y - 40.f, 40.f, 40.f);
        Legs = rectAround(x, y + 40.f, 40.f, 40.f);
        HeadZone = rectAround(x, y - 70.f, 10.f, 10.f);
    }

    static ScreenRect rectAround(float x, float y, float halfWidth, float halfHeight)
    {
        ScreenRect r;
        r.x0 = x - halfWidth;
        r.y0 = y - halfHeight;
        r.x1 = x + halfWidth;
        r.y1 = y + halfHeight;
        r.valid = true;
        return r;
    }

    Weapon* Held = nullptr;
    Turret* UsedTurret = nullptr;
    FPArms* Arms = nullptr;
    std::vector<Character*> Visible;
    bool Human = true;
    bool IronSight = false;
    bool Shooting = false;
    bool HasBox = false;
    korin::core::rect<float> Box;
    korin::core::vector3d<float> Torso;
    korin::core::vector3d<float> Head;
    bool HasKnees = false;
    korin::core::vector3d<float> Knees[2];
    ScreenRect Chest;
    ScreenRect Legs;
    ScreenRect HeadZone;
    std::vector<Character*> CloseBulletsFrom;
    Character* ShootTarget = nullptr;
    std::vector<korin::core::vector3d<float>> Moves;
};

class TestTurret : public Turret
{
public:
    void RotateTurret(korin::core::vector3d<float> step) override { Steps.push_back(step); }
    std::vector<korin::core::vector3d<float>> Steps;
};

inline HudControlRecord hudNode(const std::string& name, int type, int x = 0, int y = 0, const std::string& extra = "")
{
    HudControlRecord r;
    r.name = name;
    r.type = type;
    r.x = x;
    r.y = y;
    r.extra = extra;
    return r;
}

// A stick container (type 7) with its base (8) and tip (9); 40 pixels of reach past a dead
// zone of 10, linear.
inline HudControlRecord hudStick(const std::string& name, int x, int y)
{
    HudStickExtra extra;
    extra.tip = name + "_tip";
    extra.deadZone = 10;
    extra.maxRadius = 50;
    extra.curveX = extra.curveY = 99;
    extra.minSensX = extra.maxSensX = extra.minSensY = extra.maxSensY = 100;
    HudControlRecord base = hudNode(name + "_base", 8, 0, 0, hudStickExtra(extra));
    base.children.push_back(hudNode(name + "_tip", 9, 0, 0, hudTipExtra("knob")));
    HudControlRecord container = hudNode(name, 7, x, y);
    container.children.push_back(base);
    return container;
}

class HudAimFixture : public ::testing::Test, public HudEnvironment
{
protected:
    // The reticle's centre in HUD pixels.
    static constexpr float ReticleX = 512.f;
    static constexpr float ReticleY = 300.f;

    void SetUp() override
    {
        setUp(aimConstants);
        Driver = new RecordingDriver();
        Driver->onResize(korin::core::dimension2d<std::int32_t>(2048, 1200));
        Scene = new ProjectingScene(Driver);
        Play.Scene = Scene;
        Play.TheWorld = &TheWorld;

        HudControlRecord root = hudNode("HUD", 3);
        root.children.push_back(hudStick("Reticle", static_cast<int>(ReticleX), static_cast<int>(ReticleY)));
        root.children.push_back(
            hudNode("ReticleTargetter", 6, static_cast<int>(ReticleX), static_cast<int>(ReticleY), hudReticleExtra(50)));
        root.children.push_back(hudNode("ReticleTarget", 3));
        root.children.push_back(hudNode("ReticleReturn", 3));
        HudControlRecord bases = hudNode("bases", 3);
        for (const char* name : {"ReticleBase", "ReticleBaseIronSightTransition", "ReticleBaseMeleeTransition"})
            bases.children.push_back(hudNode(name, 3));
        root.children.push_back(bases);
        HudControlRecord sticks = hudNode("sticks", 3);
        sticks.children.push_back(hudStick("Thumbstick_camera", 800, 400));
        sticks.children.push_back(hudStick("Thumbstick_move", 100, 400));
        root.children.push_back(sticks);
        const int id = file("data/hud/aim.hud", buildHudList(root));
        index();
        engine().Push(id, 0);
        ASSERT_NE(engine().FindControlByName("Thumbstick_move_tip"), nullptr);

        Gun.m_autoAim = true;
        Gun.m_shootingRange = 1000.f;
        Gun.m_headShotRangeHip = 100.f;
        Gun.m_headShotRangeIronSight = 200.f;
        Player.Held = &Gun;
        Player.Arms = &Arms;
        Player.m_health = 100.f;
        Hud& h = hud();
        Play.Controller.m_hudEngine = &engine();
        h.InitHUDControls();
        h.AttachCharacter(&Player);
        h.m_cameraGain = aim::CameraGain * 0.01f;
        h.m_ironSightGain = aim::SightsGain * 0.01f;
        targetter()->AttachWeapon(&Gun);
        // The layout may move controls for the screen; the tests aim from a known point.
        control("Reticle")->SetAbsolutePosition(HUDControl::Point(ReticleX, ReticleY));
        targetter()->SetAbsolutePosition(HUDControl::Point(ReticleX, ReticleY));
    }

    void TearDown() override
    {
        Play.Controller.m_hudEngine = nullptr;
        Play.Scene = nullptr;
        Play.TheWorld = nullptr;
        Scene->drop();
        Driver->drop();
        tearDown();
    }

    HUDControl* control(const char* name) { return engine().FindControlByName(name); }
    ReticleTargetter* targetter() { return static_cast<ReticleTargetter*>(control("ReticleTargetter")); }

    // An enemy the player sees, at the viewport point (x, y), `distance` away.
    TestCharacter& enemy(float x, float y, float distance)
    {
        Enemies.emplace_back(new TestCharacter());
        TestCharacter& e = *Enemies.back();
        e.placeOnScreen(x, y, distance);
        Player.Visible.push_back(&e);
        return e;
    }

    RecordingDriver* Driver = nullptr;
    ProjectingScene* Scene = nullptr;
    World TheWorld;
    Weapon Gun;
    TestArms Arms;
    TestCharacter Player;
    std::vector<std::unique_ptr<TestCharacter>> Enemies;
};

} // namespace test
} // namespace tarn
