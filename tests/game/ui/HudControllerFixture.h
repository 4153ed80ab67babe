/*
 * Builds what a Hud needs to load in a test and puts doubles in place of the player, weapons,
 * grenades, world and game. SetUp() writes the layout files and the list of their ids, then links
 * the doubles through Gameplay::s_instance; start() sets scheme and hand in the profile before it
 * creates and loads the Hud. A test steers the controller through the doubles' public fields and
 * reads RecordingCharacter::Calls to see what was asked of the player. The profile, the game
 * instance and the working folder are shared by the whole process, so TearDown() puts them back.
 */
#pragma once
// The HUD controller over a sample application folder: a layout list (resource 5123) of three
// control schemes, right- and left-handed, whose trees hold the controller's named controls
// (the fire control raises its event while touched), a level whose player is a recording
// character, and the profile's scheme and handedness. The working folder is the test's own
// folder, so that the save folder "data" lies in it.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Grenade.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/World.h"
#include "tests/game/ui/HudFixture.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/SpriteBankWriter.h"
#include "tools/writers/StateAutomatWriter.h"

namespace tarn {
namespace test {

// Ids as the controller tests number them: HUD event n is n, and so on.
namespace ctl {
constexpr int TurretGunClass = 15;
constexpr int WeaponRackClass = 13;
constexpr int MultiRackClass = 18;
constexpr int InteractiveFlag = 1 << 17;
constexpr int InteractiveReach = 300;
constexpr int InteractiveHeight = 100;
constexpr int ReloadMustFinishType = 23;
constexpr int BoltType = 25;
constexpr int RackIconLimit = 22;
constexpr int FragGrenade = 2;
constexpr int AirStrikeGrenade = 0;
constexpr int IronSightLockWindow = 300;
constexpr int AirStrikeRecovery = 1000;
constexpr int OwnGrenadeMetatype = 786;
constexpr int IconMetatype = 899;
constexpr int TrophyMetatype = 1333;
constexpr int MetatypeIcon = 3;
constexpr int TouchTrophy = 23;
constexpr int Schemes = 3;
constexpr int LayoutList = 5123;
constexpr int ImmediateRicochet = 2;
} // namespace ctl

// Passed to setUp() as the callback that fills the constants. Groups 57, 71 and 25 map an index to
// itself within their loops, so a test can use the index directly as the id.
inline void controllerConstants(ConstantsWriter& c)
{
    for (int n = 0; n < 44; ++n)
        c.set(57, n, n);
    for (int i = 0; i <= 60; ++i)
        c.set(27, i, 100);
    // Must follow the loop above, which also writes index 43. The other entries of the group stay
    // at 100, so code that reads a wrong index gets 100 instead of 300.
    c.set(27, 43, ctl::IronSightLockWindow);
    c.set(21, 13, ctl::WeaponRackClass);
    c.set(21, 15, ctl::TurretGunClass);
    c.set(21, 18, ctl::MultiRackClass);
    c.set(19, 17, ctl::InteractiveFlag);
    c.set(18, 1, ctl::InteractiveReach);
    c.set(18, 2, ctl::InteractiveHeight);
    for (int i = 0; i <= 25; ++i)
        c.set(71, i, i);
    for (int i = 0; i <= 3; ++i)
        c.set(25, i, i);
    c.set(8, 1, 1);
    c.set(0, 0, 300);
    c.set(38, 786, ctl::OwnGrenadeMetatype);
    c.set(38, 899, ctl::IconMetatype);
    c.set(38, 1333, ctl::TrophyMetatype);
    // Index 26 lies just past the loop over group 71, so nothing overwrites it. Its value 3 is
    // also what index 3 of the group holds.
    c.set(71, 26, ctl::MetatypeIcon);
    c.set(68, 23, ctl::TouchTrophy);
    c.set(54, 5, 5);
    c.set(54, 7, 7);
    c.set(24, 1, ctl::AirStrikeRecovery);
    c.set(14, 2, ctl::ImmediateRicochet);
}

// The default ClassId 0 matches none of the turret gun (15), weapon rack (13) and multi rack (18)
// classes; a test sets the field to one of them to get that behaviour.
class TestWeapon : public Weapon
{
public:
    int GetClassId() const override { return ClassId; }
    int GetAmmo() const override { return Ammo; }
    int GetMaxAmmo() const override { return 30; }
    bool IsReloadComplete() const override { return ReloadComplete; }
    TestWeapon() { m_type = 1; }
    void SetRicochetKind(int kind) { m_ricochetKind = kind; }
    int ClassId = 0;
    int Ammo = 10;
    bool ReloadComplete = false;
};

// The range answer comes from InRange whatever character is passed, so no positions need setting
// up. Owner is a plain pointer that the test keeps alive.
class TestGrenade : public Grenade
{
public:
    int GetMetatypeId() const override { return Metatype; }
    GameObject* GetOwner() const override { return Owner; }
    bool IsInCharacterRange(Character*) const override { return InRange; }
    int Metatype = 1;
    GameObject* Owner = nullptr;
    bool InRange = true;
};

// Records the actions it is asked for, by name.
class RecordingCharacter : public Character
{
public:
    RecordingCharacter() { m_health = 100.f; }
    Weapon* GetCurrentWeapon() const override { return CurrentWeapon; }
    // The getter is const but has to return a mutable pointer, hence the cast; that is valid
    // because the fixture's Player is not a const object. The arms live inside the character and
    // must not be deleted.
    FPArms* GetFPArms() const override { return const_cast<FPArms*>(&Arms); }
    bool HasWeaponSlots() const override { return true; }
    // The grenade type is ignored: with Grenades at 2, each type reports 2.
    int GetNumGrenades(int) const override { return Grenades; }
    int GetCurrentGrenadeId() const override { return ctl::FragGrenade; }
    bool CanChangeStance() const override { return true; }
    bool IsCrouched() const override { return Crouched; }
    bool IsInIronSight() const override { return IronSight; }
    // Shooting counts as an action as well as reloading, so setting either flag makes this true.
    // Starting an action through the calls below sets neither; a test that needs the state sets
    // the flag itself.
    bool IsPerformingAction() const override { return Reloading || Shooting; }
    bool IsPerformingAction_Shoot() const override { return Shooting; }
    bool IsPerformingAction_Reload() const override { return Reloading; }
    Character* CheckMelee(bool, bool) override { return MeleeEnemy; }

    void PressTrigger() override { Calls.push_back("PressTrigger"); }
    void ReleaseTrigger() override { Calls.push_back("ReleaseTrigger"); }
    // Besides recording, this changes state: the sights are up at once and the controller's
    // pending toggle is cleared. Owner is null until start() has run, hence the check.
    void EnterIronSight(int) override
    {
        Calls.push_back("EnterIronSight");
        IronSight = true;
        if (Owner)
            Owner->SetPendingIronSightToggle(false);
    }
    // Only records. IronSight keeps its value, so a test that goes on after leaving the sights
    // clears the flag itself.
    void ExitIronSight(int) override { Calls.push_back("ExitIronSight"); }
    bool StartAction_Reload() override { return call("StartAction_Reload"); }
    void EndAction_Reload() override { Calls.push_back("EndAction_Reload"); }
    bool StartAction_Melee() override { return call("StartAction_Melee"); }
    bool StartAction_Generic(int i) override { return call("StartAction_Generic " + std::to_string(i)); }
    bool StartAction_PickWeapon(int i) override { return call("StartAction_PickWeapon " + std::to_string(i)); }
    // The entry tells whether a grenade was handed over, not which one: a null grenade with type 2
    // gives "StartAction_ThrowGrenade none 2".
    bool StartAction_ThrowGrenade(Grenade* g, int type) override
    {
        return call(std::string("StartAction_ThrowGrenade ") + (g ? "grenade" : "none") + " " + std::to_string(type));
    }
    bool StartAction_GrabGrenade(int type) override { return call("StartAction_GrabGrenade " + std::to_string(type)); }
    // A start the double records; it always starts.
    bool call(const std::string& what)
    {
        Calls.push_back(what);
        return true;
    }
    void AddGrenades(int type, int count) override
    {
        Calls.push_back("AddGrenades " + std::to_string(type) + " " + std::to_string(count));
    }

    // Compares whole entries, arguments included: after StartAction_Generic(1),
    // count("StartAction_Generic 1") is 1 but count("StartAction_Generic") is 0.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : Calls)
            n += c == call ? 1 : 0;
        return n;
    }

    std::vector<std::string> Calls;
    Weapon* CurrentWeapon = nullptr;
    FPArms Arms;
    Hud* Owner = nullptr;
    Character* MeleeEnemy = nullptr;
    int Grenades = 0;
    bool Crouched = false;
    bool IronSight = false;
    bool Reloading = false;
    bool Shooting = false;
};

class TestWorld : public World
{
public:
    bool IsReallyStarted() const override { return Started; }
    Character* GetMainCharacter() const override { return Player; }
    bool Started = true;
    Character* Player = nullptr;
};

// Holds pointers only and owns none of them. SetUp() fills WorldPtr and start() fills HudPtr, so
// GetHud() returns null before the first start().
class ControllerGameplay : public Gameplay
{
public:
    Hud* GetHud() const override { return HudPtr; }
    World* GetWorld() const override { return WorldPtr; }
    bool IsShowingIntroScreen() const override { return IntroScreen; }
    CustomSceneManager* GetSceneManager() const override { return Scene; }
    Hud* HudPtr = nullptr;
    World* WorldPtr = nullptr;
    // Null unless a test gives one.
    CustomSceneManager* Scene = nullptr;
    bool IntroScreen = false;
};

// The controls every layout holds; the right-handed scheme 2 has no "airstrike_selector".
inline const std::vector<std::string>& layoutControlNames()
{
    static const std::vector<std::string> names = {
        "PauseButton", "crouch",        "iron_sight",        "Fire",     "weapon_selector", "grenade_selector",
        "Thumbstick_move", "Thumbstick_camera", "airstrike_selector", "tank_grenade_fire", "Action0",
        "Action1",     "Action2",       "Action3",           "MeleeBack", "GrenadeThrowback", "MoveThumbstickContainer",
        "health_bar_target", "grenadeThrow", "Reticle", "flash_overlay", "Weapon2", "ClickableObject", "active_weapon_slot",
        "weapon_slot1", "weapon_slot2", "turret_heat2"};
    // The order matters, since SetUp() derives each control's group and x from its place in this
    // list. The 27 names make three groups of seven and one of six.
    return names;
}

class HudControllerFixture : public ::testing::Test, public HudEnvironment
{
protected:
    void SetUp() override
    {
        setUp(controllerConstants);
        std::filesystem::create_directories(Folder / "data");
        // Saved before the change below, so that TearDown() can return to it.
        SavedWorkingFolder = std::filesystem::current_path();
        std::filesystem::current_path(Folder.path());

        // The fire control raises HUD event 22 on every update while touched.
        const int fireAutomat = file("data/automat/fire.sa", hudFireAutomat(22));
        // The slot read-outs show animations 0 to 3.
        const int slotsBank = file("data/2d/slots.bsprite", buildSpriteBank(squareBank(4, 8, 1)));

        // Each vector collects resource ids in scheme order; hand 0 fills right and hand 1 fills
        // left.
        std::vector<std::int32_t> right, left;
        for (int hand = 0; hand < 2; ++hand)
            for (int scheme = 0; scheme < ctl::Schemes; ++scheme)
            {
                HudControlRecord root;
                root.name = "HUD";
                root.catchesTouches = 0;
                // A control holds at most hud::ChildCapacity children: groups of seven.
                int x = 40;
                int placed = 0;
                for (const std::string& name : layoutControlNames())
                {
                    // Skipping before placed and x advance leaves no gap: in this layout
                    // "tank_grenade_fire" moves up from x 445 to 400, and the last group holds
                    // five controls instead of six.
                    if (name == "airstrike_selector" && hand == 0 && scheme == 2)
                        continue;
                    if (placed++ % 7 == 0)
                    {
                        HudControlRecord group;
                        // The condition has already incremented placed, so it is 1, 8, 15 or 22
                        // here, and the division names the groups "group0" to "group3".
                        group.name = "group" + std::to_string(placed / 7);
                        group.catchesTouches = 0;
                        root.children.push_back(group);
                    }
                    HudControlRecord control;
                    control.name = name;
                    control.x = x;
                    // The schemes lie at y 100, 110 and 120, so a control's position tells which
                    // scheme was loaded. Both hands use the same positions.
                    control.y = 100 + 10 * scheme;
                    // Narrower than the step of 45 between controls, so neighbouring touch zones
                    // do not overlap.
                    control.zoneWidth = control.zoneHeight = 30;
                    if (name == "Fire")
                        control.automat = fireAutomat;
                    if (name == "active_weapon_slot" || name.rfind("weapon_slot", 0) == 0 || name == "turret_heat2")
                        control.sprite = slotsBank;
                    // The interactive-object marker is a marker widget.
                    if (name == "ClickableObject")
                        control.type = 0;
                    // Context buttons start hidden.
                    if (name.rfind("Action", 0) == 0 || name == "MeleeBack" || name == "GrenadeThrowback")
                        control.activeAtStart = 0;
                    // The current group is the last child of the root; the first name opens one,
                    // so back() is valid here.
                    root.children.back().children.push_back(control);
                    x += 45;
                }
                const std::string path =
                    "data/hud/layout" + std::to_string(hand) + "_" + std::to_string(scheme) + ".hud";
                (hand ? left : right).push_back(file(path, buildHudList(root)));
            }
        // Right-handed ids come first, so a layout is found at hand * ctl::Schemes + scheme:
        // left-handed scheme 1 is Layouts[4].
        Layouts = right;
        Layouts.insert(Layouts.end(), left.begin(), left.end());

        // Resource 5123 is the layout list.
        for (int id = static_cast<int>(Index.entries().size()); id < ctl::LayoutList; ++id)
            Index.add("data/unused.bin", "unused" + std::to_string(id));
        std::string list = RecordWriterBytes(right, left);
        // An id is a position in the index, so the padding above must leave exactly 5123 entries.
        // If it does not, the assertion ends SetUp() and the test body is skipped, while
        // TearDown() still runs.
        ASSERT_EQ(file("data/hud/layouts.bin", list), ctl::LayoutList);
        index();

        Player.Owner = nullptr;
        Level.Player = &Player;
        Game.WorldPtr = &Level;
        Gameplay::s_instance = &Game;
    }

    void TearDown() override
    {
        // Done while the test's folder is still the working folder, because changing the profile
        // saves it. Without this reset the next test would inherit the scheme and hand.
        setProfile(0, false);
        Controller.reset();
        Gameplay::s_instance = nullptr;
        std::filesystem::current_path(SavedWorkingFolder);
        tearDown();
    }

    // Encodes each hand as a count followed by its ids, all 32-bit little-endian whatever the
    // host's byte order. Three ids per hand give 4 + 12 + 4 + 12 = 32 bytes, and an id of 5123
    // (0x1403) becomes 03 14 00 00.
    static std::string RecordWriterBytes(const std::vector<std::int32_t>& right, const std::vector<std::int32_t>& left)
    {
        std::string bytes;
        auto put = [&bytes](std::int32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
        };
        put(static_cast<std::int32_t>(right.size()));
        for (std::int32_t v : right)
            put(v);
        put(static_cast<std::int32_t>(left.size()));
        for (std::int32_t v : left)
            put(v);
        return bytes;
    }

    // The profile's control scheme and handedness (the profile saves into the test's folder).
    static void setProfile(int scheme, bool leftHanded)
    {
        // Changes only what differs. For the hand this is essential: the profile offers just a
        // toggle, so calling it when the value already matches would switch to the other hand.
        GameSettings* profile = GameSettings::GetInstance();
        if (profile->GetControlScheme() != scheme)
            profile->UpdateSavedControlScheme(scheme);
        if (profile->IsLeftHandedMode() != leftHanded)
            profile->ToggleLeftHandedMode();
    }

    // A controller made now (after the layout list exists), loaded for the level.
    Hud& start(int scheme = 0, bool leftHanded = false)
    {
        setProfile(scheme, leftHanded);
        // A second start() replaces the controller and destroys the previous one, so references
        // and controls taken from it are dead. The two pointers below are renewed before loading
        // begins.
        Controller = std::make_unique<Hud>();
        Game.HudPtr = Controller.get();
        Player.Owner = Controller.get();
        Controller->LoadBeforeWorld(false);
        Controller->LoadAfterWorld(Level);
        return *Controller;
    }

    HUDControl* control(const char* name) const
    {
        // Gives null before start() or while the controller has no HUD engine, so a test should
        // assert the result before using it.
        return Controller && Controller->GetHUDEngine() ? Controller->GetHUDEngine()->FindControlByName(name) : nullptr;
    }

    std::vector<std::int32_t> Layouts;
    std::filesystem::path SavedWorkingFolder;
    RecordingCharacter Player;
    TestWorld Level;
    ControllerGameplay Game;
    std::unique_ptr<Hud> Controller;
};

} // namespace test
} // namespace tarn
