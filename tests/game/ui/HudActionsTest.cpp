// The player's actions from the HUD events: the held fire control, the order of the actions
// in one frame, iron sight during a shot, grenades near the player, the context buttons and
// the checked button numbers.

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/scene/CCameraSceneNode.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/WeaponRack.h"
#include "game/world/SceneRoom.h"

#include "tests/game/ui/HudControllerFixture.h"
#include "game/ui/HUDWidgets.h"
#include "tests/game/ui/ProjectingScene.h"
#include "tests/support/RecordingDriver.h"

using namespace tarn::test;

namespace {

class HudActionsTest : public HudControllerFixture
{
protected:
    // One frame of the touch controls: the sprite layer, then the actions.
    void frame(Hud& hud)
    {
        hud.GetHUDEngine()->Update(33);
        hud.UpdateActions(33);
    }
};

} // namespace

TEST_F(HudActionsTest, AHeldFireControlPressesTheTriggerEveryFrame)
{
    Hud& hud = start();
    HUDControl* fire = control("Fire");
    ASSERT_NE(fire, nullptr);
    const HUDControl::Point at = fire->GetAbsolutePosition();
    frame(hud);
    EXPECT_EQ(Player.count("PressTrigger"), 0);

    Touches.put(0, at.X + 5.f, at.Y + 5.f);
    frame(hud); // touched: the automat enters its firing state
    const int before = Player.count("PressTrigger");
    for (int i = 1; i <= 5; ++i)
    {
        frame(hud);
        EXPECT_EQ(Player.count("PressTrigger"), before + i) << i;
        EXPECT_TRUE(hud.IsFireEventThisFrame());
    }
    // Every frame releases first, then presses again while the control is held.
    EXPECT_EQ(Player.Calls.back(), "PressTrigger");

    Touches.lift(0);
    frame(hud);
    frame(hud);
    const int held = Player.count("PressTrigger");
    frame(hud);
    EXPECT_EQ(Player.count("PressTrigger"), held);
    EXPECT_FALSE(hud.IsFireEventThisFrame());
    EXPECT_EQ(Player.Calls.back(), "ReleaseTrigger");
}

TEST_F(HudActionsTest, FireAndReloadInOneFrameTheTriggerWins)
{
    Hud& hud = start();
    TestWeapon weapon;
    Player.CurrentWeapon = &weapon;
    hud.SetEvent(22);
    hud.SetEvent(21);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("PressTrigger"), 1);
    EXPECT_EQ(Player.count("StartAction_Reload"), 0);

    // Alone, the reload event starts the reload.
    hud.ClearEvents();
    hud.SetEvent(21);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("StartAction_Reload"), 1);
    EXPECT_FALSE(hud.DetectEvent(21, false));
}

// The ricochet of a shot that hit scenery sounds when the player releases the trigger; while the
// fire control is held (the trigger is released and pressed again every frame) it waits for the
// burst to end, unless the weapon's ricochet is one heard at once.
TEST_F(HudActionsTest, AShotsRicochetWaitsForTheEndOfTheBurst)
{
    // The player's own release of the trigger, which sounds the ricochet.
    class Shooter : public RecordingCharacter
    {
    public:
        void ReleaseTrigger() override
        {
            RecordingCharacter::ReleaseTrigger();
            Character::ReleaseTrigger();
        }
    };
    const struct
    {
        int kind;
        bool heardWhileHeld;
    } cases[] = {{0, false}, {ctl::ImmediateRicochet, true}};
    Hud& hud = start();
    for (const auto& c : cases)
    {
        Shooter player;
        TestWeapon weapon;
        weapon.SetRicochetKind(c.kind);
        player.CurrentWeapon = &weapon;
        hud.AttachCharacter(&player);
        player.m_sceneryHit = true;
        hud.SetEvent(22);
        hud.UpdateActions(33); // held
        EXPECT_EQ(player.m_sceneryHit, !c.heardWhileHeld) << c.kind;
        hud.UpdateActions(33); // let go
        EXPECT_FALSE(player.m_sceneryHit) << c.kind;
        hud.AttachCharacter(&Player);
    }
}

TEST_F(HudActionsTest, EventsTakeTheFirstActionThatApplies)
{
    struct Case
    {
        std::vector<int> events;
        std::string call;
    };
    const Case cases[] = {
        {{41}, "StartAction_PickWeapon 0"},
        {{43}, "StartAction_PickWeapon 2"},
        {{2, 42}, "StartAction_PickWeapon 1"},
        {{3}, "StartAction_Generic 3"},
        {{0, 1}, "StartAction_Generic 0"},
    };
    Hud& hud = start();
    for (const Case& c : cases)
    {
        hud.ClearEvents();
        Player.Calls.clear();
        for (int e : c.events)
            hud.SetEvent(e);
        hud.UpdateActions(33);
        EXPECT_EQ(Player.count(c.call), 1) << c.call;
    }
}

TEST_F(HudActionsTest, IronSightDuringABoltShotWaitsForTheShotOnce)
{
    Hud& hud = start();
    TestWeapon bolt;
    bolt.m_type = ctl::BoltType;
    Player.CurrentWeapon = &bolt;
    Player.Shooting = true;
    hud.SetEvent(35);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("EnterIronSight"), 0);
    EXPECT_TRUE(hud.HasPendingIronSightToggle());
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("EnterIronSight"), 0);

    Player.Shooting = false;
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("EnterIronSight"), 1);
    EXPECT_EQ(hud.m_ironSightLockWindow, ctl::IronSightLockWindow);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("EnterIronSight"), 1);
    EXPECT_EQ(Player.count("ExitIronSight"), 0);
}

// Restricted controls (a scripted cut-scene, or the exit from cover to the front) take no iron sight.
TEST_F(HudActionsTest, NoIronSightWhileTheControlsAreRestricted)
{
    Hud& hud = start();
    TestWeapon weapon;
    Player.CurrentWeapon = &weapon;
    Player.m_inCutscene = true;
    hud.SetEvent(35);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("EnterIronSight"), 0);

    Player.m_inCutscene = false;
    hud.SetEvent(35);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("EnterIronSight"), 1);
}

TEST_F(HudActionsTest, GrenadesNearThePlayer)
{
    Hud& hud = start();
    TestGrenade grenades[6];
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(hud.AddGrenadeInProximity(&grenades[i])) << i;
    EXPECT_TRUE(control("GrenadeThrowback")->IsActive());
    // A sixth, one already listed, the player's own and one of the excluded metatype are refused.
    EXPECT_FALSE(hud.AddGrenadeInProximity(&grenades[5]));
    EXPECT_FALSE(hud.AddGrenadeInProximity(&grenades[0]));
    TestGrenade own;
    own.Owner = &Player;
    EXPECT_FALSE(hud.AddGrenadeInProximity(&own));
    TestGrenade excluded;
    excluded.Metatype = ctl::OwnGrenadeMetatype;
    EXPECT_FALSE(hud.AddGrenadeInProximity(&excluded));
    EXPECT_EQ(hud.GetGrenadesInProximityCount(), 5);

    hud.SetEvent(29);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("StartAction_ThrowGrenade grenade -1"), 1);
    EXPECT_EQ(hud.GetGrenadesInProximityCount(), 4);

    // Grenades out of range leave the list; with none left the button hides.
    for (TestGrenade& g : grenades)
        g.InRange = false;
    hud.UpdateGrenadesInProximity(33);
    EXPECT_EQ(hud.GetGrenadesInProximityCount(), 0);
    EXPECT_FALSE(hud.HasGrenadeInProximity());
    EXPECT_FALSE(control("GrenadeThrowback")->IsActive());
}

TEST_F(HudActionsTest, AMeleeAbleEnemyHidesTheActionButtons)
{
    Hud& hud = start();
    hud.ActivateActionButton(3, 1, 200);
    hud.UpdateContextButtons();
    EXPECT_TRUE(control("Action1")->IsActive());
    EXPECT_FALSE(control("MeleeBack")->IsActive());

    RecordingCharacter enemy;
    Player.MeleeEnemy = &enemy;
    hud.UpdateContextButtons();
    EXPECT_FALSE(control("Action1")->IsActive());
    EXPECT_TRUE(control("MeleeBack")->IsActive());
    hud.SetEvent(19);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("StartAction_Melee"), 1);

    Player.MeleeEnemy = nullptr;
    hud.UpdateContextButtons();
    EXPECT_TRUE(control("Action1")->IsActive());
    EXPECT_FALSE(control("MeleeBack")->IsActive());
    EXPECT_EQ(hud.GetActionIcon(1), 3);
}

TEST_F(HudActionsTest, ButtonNumbersOutsideTheirTablesAreIgnored)
{
    Hud& hud = start();
    for (int button : {-1, 4, 1000})
    {
        hud.ActivateActionButton(2, button, 10);
        hud.UpdateActionButton(2, button, 10);
        hud.DeactivateActionButton(button);
        EXPECT_EQ(hud.GetActionIcon(button), -1) << button;
    }
    for (int rack : {-1, 3})
    {
        hud.ActivateWeaponRackButton(1, rack, 10);
        hud.UpdateWeaponRackButton(1, rack, 10);
        EXPECT_EQ(hud.GetWeaponRackIcon(rack), -1) << rack;
    }
    hud.ActivateWeaponRackButton(1, 2, 10);
    EXPECT_EQ(hud.GetWeaponRackIcon(2), 1);
    EXPECT_EQ(control("Weapon2")->GetAbsolutePosition(), HUDControl::Point(10.f, 220.f));
    // A button the layout lacks does nothing.
    hud.ActivateWeaponRackButton(1, 1, 10);
    EXPECT_EQ(hud.GetWeaponRackIcon(1), -1);
    hud.DeactivateWeaponRackButtons();
    EXPECT_EQ(hud.GetWeaponRackIcon(2), -1);
}

TEST_F(HudActionsTest, TheAirStrikeRecoversAfterItsTimer)
{
    Hud& hud = start();
    hud.SetAirStrikeRecoveryTimer();
    EXPECT_FALSE(control("airstrike_selector")->IsActive());
    hud.Update(ctl::AirStrikeRecovery - 1);
    EXPECT_EQ(Player.count("AddGrenades 0 1"), 0);
    hud.Update(1);
    EXPECT_EQ(Player.count("AddGrenades 0 1"), 1);
    EXPECT_TRUE(control("airstrike_selector")->IsActive());
    EXPECT_EQ(hud.GetAirStrikeRecoveryTimer(), 0);
}

TEST_F(HudActionsTest, AGrenadeEventThrowsAtOnceWithGrenadeAutoAim)
{
    Hud& hud = start();
    ASSERT_TRUE(GameSettings::GetInstance()->IsAutoAimGrenade());
    hud.SetEvent(32);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.Calls.size(), 1u); // only the trigger release: no grenades held
    Player.Grenades = 2;
    hud.SetEvent(32);
    hud.UpdateActions(33);
    EXPECT_EQ(Player.count("StartAction_ThrowGrenade none -1"), 1);

    // Without grenade auto-aim the grenade is grabbed and aimed with "grenadeThrow".
    GameSettings::GetInstance()->ToggleAutoAimGrenade();
    hud.SetEvent(32);
    hud.UpdateActions(33);
    GameSettings::GetInstance()->ToggleAutoAimGrenade();
    EXPECT_EQ(Player.count("StartAction_GrabGrenade -1"), 1);
    EXPECT_TRUE(control("grenadeThrow")->IsActive());
    EXPECT_FALSE(control("Thumbstick_move")->IsActive());
    hud.ReleaseGrenade();
    EXPECT_FALSE(control("grenadeThrow")->IsActive());
    EXPECT_TRUE(control("Thumbstick_move")->IsActive());
}

TEST_F(HudActionsTest, TouchingTheMarkedObjectWaitsForTheCameraAndEarnsItsTrophy)
{
    class TouchedObject : public GameObject
    {
    public:
        int GetMetatypeId() const override { return Metatype; }
        void Trigger(GameObject* by, int, GameObject*) override { Touches.push_back(by); }
        int Metatype = 0;
        std::vector<GameObject*> Touches;
    };
    RecordingDriver* driver = new RecordingDriver();
    ProjectingScene* scene = new ProjectingScene(driver);
    Game.Scene = scene;
    Hud& hud = start();
    auto* marker = dynamic_cast<ClickableObject*>(control("ClickableObject"));
    ASSERT_NE(marker, nullptr);

    const struct
    {
        bool cameraDone;
        bool fovDone;
        int level;
        int metatype;
        bool touched;
        bool trophy;
    } cases[] = {
        {true, true, 2659, ctl::TrophyMetatype, true, true},
        {true, true, 2712, ctl::TrophyMetatype, true, true},
        {false, true, 2659, ctl::TrophyMetatype, false, false},
        {true, false, 2659, ctl::TrophyMetatype, false, false},
        {true, true, 2660, ctl::TrophyMetatype, true, false},
        {true, true, 2659, ctl::TrophyMetatype + 1, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.metatype << " " << c.cameraDone << c.fovDone);
        TouchedObject object;
        object.Metatype = c.metatype;
        marker->SetObjectToTarget(&object);
        marker->Activate();
        scene->CameraDone = c.cameraDone;
        scene->FovDone = c.fovDone;
        Game.SetWorldToLoad(c.level);
        testing::internal::CaptureStdout();
        hud.SetEvent(38);
        hud.UpdateActions(33);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(object.Touches.size(), c.touched ? 1u : 0u);
        if (c.touched && !object.Touches.empty())
        {
            EXPECT_EQ(object.Touches.front(), &Player);
        }
        // The profile of the test has no trophy table: the unlock is refused by name.
        EXPECT_EQ(log.find("UnlockTrophy: no trophy 23") != std::string::npos, c.trophy);
        marker->SetObjectToTarget(nullptr);
    }
    Game.Scene = nullptr;
    scene->drop();
    driver->drop();
}

TEST_F(HudActionsTest, TheSlotReadOutsFollowTheSlotsAndTheirAmmunition)
{
    class SlotCharacter : public RecordingCharacter
    {
    public:
        int GetWeaponSlotCount() const override { return Slots; }
        int GetCurrentWeaponSlot() const override { return Current; }
        int GetSlotRounds(int slot) const override { return slot == 0 ? Rounds[0] : Rounds[1]; }
        // Slot n's weapon takes ammunition type 10 + n.
        int GetSlotAmmoType(int slot) const override { return 10 + slot; }
        int GetAmmo(int type) const override { return type == 10 ? Reserve[0] : type == 11 ? Reserve[1] : 0; }
        int Slots = 2;
        int Current = 0;
        int Rounds[2] = {};
        int Reserve[2] = {};
    };
    SlotCharacter player;
    Level.Player = &player;
    Hud& hud = start();
    const struct
    {
        int slots, current, rounds0, reserve0, rounds1, reserve1;
        int active, first, second;
    } cases[] = {
        {2, 1, 5, 0, 0, 30, 1, 1, 1},  // clip or reserve left: 1
        {2, 0, 0, 0, 3, 0, 0, 2, 1},   // the first is empty: 2
        {2, 0, 4, 4, 0, 0, 0, 1, 2},   // the second is empty: 2
        {1, 0, 4, 4, 0, 0, 0, 1, 0},   // one slot: the second shows 0
        {0, -1, 0, 0, 0, 0, 0, 2, 0},  // no slots at all: no current slot leaves it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.slots << " " << c.current << " " << c.rounds0 << " " << c.rounds1);
        player.Slots = c.slots;
        player.Current = c.current;
        player.Rounds[0] = c.rounds0;
        player.Reserve[0] = c.reserve0;
        player.Rounds[1] = c.rounds1;
        player.Reserve[1] = c.reserve1;
        hud.Render();
        EXPECT_EQ(control("active_weapon_slot")->GetCurrentAnim(), c.active);
        EXPECT_EQ(control("weapon_slot1")->GetCurrentAnim(), c.first);
        EXPECT_EQ(control("weapon_slot2")->GetCurrentAnim(), c.second);
    }
    Level.Player = &Player;
}

TEST_F(HudActionsTest, TheMarkerTakesTheNearestInteractiveObjectOfThePlayersRoomInFront)
{
    class RoomObject : public GameObject
    {
    public:
        RoomObject(float x, float y, float z, bool interactive)
        {
            SetPosition(korin::core::vector3d<float>(x, y, z));
            SetFlags(interactive ? ctl::InteractiveFlag : 0);
        }
    };
    class Rack : public WeaponRack
    {
    public:
        // Button 0 holds weapon 4, marked as taken.
        explicit Rack(float z)
        {
            SetPosition(korin::core::vector3d<float>(0.f, 0.f, z));
            SetFlags(ctl::InteractiveFlag);
            m_record.buttonWeapons = {ctl::RackIconLimit + 4};
        }
        int GetClassId() const override { return ctl::WeaponRackClass; }
    };
    class UnlockingPlayer : public RecordingCharacter
    {
    public:
        bool IsWeaponUnlocked(int type) const override { return type == Unlocked; }
        int Unlocked = -1;
    };
    RecordingDriver* driver = new RecordingDriver();
    ProjectingScene* scene = new ProjectingScene(driver);
    // The camera stands at the origin and looks along +z.
    korin::scene::CCameraSceneNode* camera = new korin::scene::CCameraSceneNode(
        -1, korin::core::vector3d<float>(0.f, 0.f, 0.f), korin::core::vector3d<float>(0.f, 0.f, 10.f));
    scene->getRootSceneNode()->addChild(camera);
    camera->drop();
    scene->setActiveCamera(camera);
    camera->updateAbsolutePosition(false);
    Game.Scene = scene;
    UnlockingPlayer player;
    Level.Player = &player;
    Hud& hud = start();
    auto* marker = dynamic_cast<ClickableObject*>(control("ClickableObject"));
    ASSERT_NE(marker, nullptr);

    // In the room's order: a far one in front, nearer ones that do not count (behind the
    // view, not interactive, too high, out of reach aside), the nearest in front, a rack.
    RoomObject far(0.f, 0.f, 200.f, true), behind(0.f, 0.f, -20.f, true), plain(0.f, 0.f, 20.f, false),
        high(0.f, 150.f, 60.f, true), nearest(10.f, 0.f, 80.f, true);
    Rack rack(40.f);
    GameObjectList list;
    SceneRoom room(nullptr, scene);
    for (GameObject* object : std::initializer_list<GameObject*>{&far, &behind, &plain, &high, &nearest, &rack})
    {
        list.Add(object, false);
        room.AddObject(object);
    }
    player.SetRoom(&room);

    // A rack of a weapon the player has is passed over; one it lacks is the nearest.
    player.Unlocked = 4;
    hud.UpdateContextButtons();
    EXPECT_EQ(marker->GetTargetObject(), &nearest);
    EXPECT_TRUE(marker->IsActive());
    EXPECT_TRUE(marker->IsVisible());
    player.Unlocked = -1;
    hud.UpdateContextButtons();
    EXPECT_EQ(marker->GetTargetObject(), &rack);

    // Out of the room, nothing is offered and the marker comes down.
    player.SetRoom(nullptr);
    hud.UpdateContextButtons();
    EXPECT_EQ(marker->GetTargetObject(), nullptr);
    EXPECT_FALSE(marker->IsVisible());

    for (GameObject* object : std::initializer_list<GameObject*>{&far, &behind, &plain, &high, &nearest, &rack})
    {
        room.RemoveObject(object);
        list.Remove(object);
    }
    Level.Player = &Player;
    Game.Scene = nullptr;
    scene->drop();
    driver->drop();
}

TEST_F(HudActionsTest, TheHeatGaugeFollowsATurretGunsHeat)
{
    class HotGun : public TestWeapon
    {
    public:
        float GetHeat() const override { return Heat; }
        float Heat = 0.f;
    };
    HotGun gun;
    Player.CurrentWeapon = &gun;
    Hud& hud = start();
    HUDControl* gauge = control("turret_heat2");
    ASSERT_NE(gauge, nullptr);
    auto width = [&](int classId, float heat) {
        gun.ClassId = classId;
        gun.Heat = heat;
        hud.Render();
        return gauge->GetClipRect().right - gauge->GetClipRect().left;
    };
    const int full = width(ctl::TurretGunClass, 1.f);
    ASSERT_GT(full, 0);
    EXPECT_EQ(width(ctl::TurretGunClass, 0.5f), (full + 1) / 2);
    EXPECT_EQ(width(ctl::TurretGunClass, 0.f), 0);
    // A gun that is not a turret's leaves the gauge as it was.
    EXPECT_EQ(width(0, 1.f), 0);
    Player.CurrentWeapon = nullptr;
}

TEST_F(HudActionsTest, AnObjectIsAccessibleWhenNothingStandsBetweenTheCameraAndIt)
{
    class RayWorld : public TestWorld
    {
    public:
        korin::core::vector3d<float> GetCameraPosition() const override { return korin::core::vector3d<float>(0.f, 10.f, 0.f); }
        PhysicalMap::CollisionResult CollideRay(GameObject*, const korin::core::vector3d<float>&,
                                                const korin::core::vector3d<float>& ray, const IterationCondition*) override
        {
            Rays.push_back(ray);
            PhysicalMap::CollisionResult result;
            result.distance = Hit;
            return result;
        }
        std::vector<korin::core::vector3d<float>> Rays;
        float Hit = -1.f;
    };
    class Rack : public WeaponRack
    {
    public:
        int GetClassId() const override { return ctl::WeaponRackClass; }
    };
    RayWorld world;
    world.Player = &Player;
    Hud& hud = start();
    Game.WorldPtr = &world;
    GameObject object;
    object.SetPosition(korin::core::vector3d<float>(0.f, 10.f, 50.f));

    EXPECT_FALSE(hud.IsObjectAccessible(nullptr, true));
    Rack rack;
    EXPECT_TRUE(hud.IsObjectAccessible(&rack, true));
    EXPECT_TRUE(world.Rays.empty());

    // The ray runs from the camera to the object; a wall hit on the way hides it. The result
    // holds for a few frames unless a new test is forced.
    world.Hit = 20.f;
    EXPECT_FALSE(hud.IsObjectAccessible(&object, true));
    ASSERT_EQ(world.Rays.size(), 1u);
    EXPECT_EQ(world.Rays[0], korin::core::vector3d<float>(0.f, 0.f, 50.f));
    world.Hit = -1.f;
    EXPECT_FALSE(hud.IsObjectAccessible(&object, false));
    EXPECT_EQ(world.Rays.size(), 1u);
    EXPECT_TRUE(hud.IsObjectAccessible(&object, true));
    Game.WorldPtr = &Level;
}
