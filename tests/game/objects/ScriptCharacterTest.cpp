// Script instructions and automat conditions of level objects that act on characters, played on
// the sample level: the player with its arms and five weapon slots (rifle and pistol unlocked,
// shotgun, launcher and sniper rifle locked), the guard and the turret on the vault.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "tests/game/world/SampleLevelFixture.h"
#include "tests/support/RecordingSynchronizer.h"

namespace tarn {
namespace test {
namespace {

// Plays single script instructions and automat conditions against a loaded sample level and reads
// the effect straight from the characters' state. The fixture looks up the player, the guard and
// "obj_exit" once per test; most instructions run on "obj_exit", which reaches a character through
// the target set on it beforehand. The tests are mostly tables: a row prepares the state, runs one
// instruction or asks one condition, then checks the outcome. Several rows build on what the row
// before left behind, so their order is part of the test. A derived fixture adds the state record
// that conditions are asked with.
class CharacterScriptTest : public SampleLevelTest
{
protected:
    void SetUp() override
    {
        SampleLevelTest::SetUp();
        // A fatal assertion in the base only returns from the base's own SetUp, so without this
        // test the lines below would go on to use a world that may not have loaded.
        if (HasFatalFailure())
            return;
        Main = Harness->GetWorld()->GetMainCharacter();
        Guard = dynamic_cast<Character*>(find("guard"));
        Actor = find("obj_exit");
        // The cast gives null both for a missing guard and for an object that is no Character, so
        // this one assertion covers either case.
        ASSERT_TRUE(Main && Guard && Actor);
        ASSERT_NE(Main->GetFPArms(), nullptr);
        // The tables count on five slots, 0 to 4: slot 2 is the locked weapon that gets handed
        // over, and slot 6 has to lie outside.
        ASSERT_EQ(Main->GetWeaponSlotCount(), 5);
    }

    GameObject* find(const char* name) const
    {
        return Harness->GetWorld()->GetGameObjectManager()->GetGameObjectByName(name);
    }
    // Instructions are named by their index in constant group 58 and translated here, so the
    // tables stay independent of the actual instruction values. The object executes the
    // instruction directly, without an automat or a frame update in between.
    static void run(GameObject& object, int index, int arg) { object.ProcessScriptInstruction(GetConstant(58, index), arg); }
    // The player as loaded: rifle in hand, pistol unlocked, shotgun and launcher locked.
    void resetWeapons() const
    {
        // Some rows leave the player in the middle of an action, such as receiving a weapon. It is
        // ended before the slots and the weapon in hand are set.
        Main->EndAction();
        // `slot < 2` unlocks slots 0 and 1 and locks 2, 3 and 4, whatever an earlier row did to
        // them.
        for (int slot = 0; slot < Main->GetWeaponSlotCount(); ++slot)
            Main->SetUnlockedWeapons(slot, slot < 2);
        // Comes after the loop so that slot 0 is already unlocked when the player switches to it,
        // even after a row that took every weapon. Ammunition is not reset here; rows that depend
        // on it set their own.
        Main->PerformAction_SwitchWeapon(0);
    }
    // Gives -1 for a slot that holds no Weapon, so callers can compare types without testing for
    // null first.
    int slotType(int slot) const
    {
        const auto* weapon = dynamic_cast<const Weapon*>(Main->GetSlotWeapon(slot));
        return weapon ? weapon->GetType() : -1;
    }
    static bool obstructs(const Character& character, const GameObject* object)
    {
        // Only the first m_localObstructorCount entries count; a pointer left further back in the
        // array is not an obstructor. Objects are compared by identity.
        for (int i = 0; i < character.m_localObstructorCount; ++i)
            if (character.m_localObstructors[i] == object)
                return true;
        return false;
    }
    static void heal(Character& character)
    {
        // Writes the fields directly, so no script instruction takes part in the reset. The
        // cut-scene flag is cleared as well because it keeps plain damage away from the player,
        // which would falsify later damage checks.
        character.m_health = 100.f;
        character.m_inCutscene = false;
    }

    Character* Main = nullptr;
    Character* Guard = nullptr;
    // Runs the instructions as a plain object, not a character, so an effect on a character has to
    // come through its target or the world.
    GameObject* Actor = nullptr;
};

// One row per instruction: what the row prepares, the object that runs it with its target,
// and the effect seen on the characters afterwards.
TEST_F(CharacterScriptTest, EachCharacterInstructionDoesWhatItsRowSays)
{
    FPArms& arms = *Main->GetFPArms();
    const int shakeKind = GetConstant(61, 6);
    // Bit 12 alone, 4096. The shift is done unsigned and converted because instruction arguments
    // are ints; the checks convert it back to compare with the unsigned flags.
    const int flagMask = static_cast<int>(1u << 12);
    // An argument of -1 is a placeholder for the type of the weapon in slot 2, which is known only
    // once the level is loaded. An ASSERT inside `prepare` or `check` leaves only that lambda: the
    // table carries on with the next step.
    struct Row
    {
        const char* what;
        int index;
        int arg;
        std::function<void()> prepare;
        std::function<void()> check;
    };
    // Neighbouring rows form pairs: 71 removes the obstructor that 158 added, 344 clears the bit
    // that 235 set, and 305 with 0 hides the bar that 305 with 1 showed. Moving one of them alone
    // would let its check pass without the instruction having done anything.
    const std::vector<Row> rows = {
        {"58/158 the object obstructs the target character's paths", 158, 0, [&] { Actor->SetTarget(Guard); },
         [&] { EXPECT_TRUE(obstructs(*Guard, Actor)); }},
        {"58/71 and no longer", 71, 0, [&] { Actor->SetTarget(Guard); },
         [&] { EXPECT_FALSE(obstructs(*Guard, Actor)); }},
        {"58/235 sets the target character's flags", 235, flagMask, [&] { Actor->SetTarget(Guard); },
         [&] { EXPECT_TRUE(Guard->GetCharacterFlags() & static_cast<std::uint32_t>(flagMask)); }},
        {"58/344 clears them", 344, flagMask, [&] { Actor->SetTarget(Guard); },
         [&] { EXPECT_FALSE(Guard->GetCharacterFlags() & static_cast<std::uint32_t>(flagMask)); }},
        {"58/305 shows the target's health bar", 305, 1,
         [&] {
             // Hidden first, so that a visible bar can only be the instruction's doing.
             Guard->m_showHealthBar = false;
             Actor->SetTarget(Guard);
         },
         [&] { EXPECT_TRUE(Guard->m_showHealthBar); }},
        {"58/305 with 0 hides it", 305, 0, [&] { Actor->SetTarget(Guard); }, [&] { EXPECT_FALSE(Guard->m_showHealthBar); }},
        {"58/116 script damage reaches the player even in a cut-scene", 116, 25,
         [&] {
             heal(*Main);
             // Must follow `heal`, which clears this flag.
             Main->m_inCutscene = true;
             Actor->SetTarget(Main);
         },
         [&] {
             // 100 health less the argument of 25.
             EXPECT_FLOAT_EQ(Main->m_health, 75.f);
             // Also takes the player out of the cut scene for the rows that follow.
             heal(*Main);
         }},
        {"58/62 plain damage does not", 62, 25,
         [&] {
             heal(*Main);
             Main->m_inCutscene = true;
             Actor->SetTarget(Main);
         },
         [&] {
             // The same setup as the row above with the plain instruction: the 25 points are not
             // taken.
             EXPECT_FLOAT_EQ(Main->m_health, 100.f);
             heal(*Main);
         }},
        {"58/62 with nothing to deal still hands the damage over: the object is an attacker", 62, 0,
         [&] {
             // An amount of 0 falls back on the object's melee damage, so that has to be 0 too for
             // the row to deal nothing.
             ASSERT_EQ(Actor->GetMeleeDamage(), 0);
             // The list starts empty, so a count of 1 afterwards is exactly the attacker this
             // instruction registered.
             Guard->ClearAttackers();
             Actor->SetTarget(Guard);
         },
         [&] {
             EXPECT_EQ(Guard->GetNumAttackers(), 1);
             EXPECT_TRUE(Guard->IsAlive());
         }},
        {"58/116 likewise", 116, 0,
         [&] {
             Guard->ClearAttackers();
             Actor->SetTarget(Guard);
         },
         [&] { EXPECT_EQ(Guard->GetNumAttackers(), 1); }},
        {"58/241 shakes the player's arms", 241, shakeKind, [&] { arms.StopShake(); },
         [&] {
             // The full duration is still left because no update runs between the instruction and
             // the check.
             EXPECT_EQ(arms.GetShakeTimeLeft(), GetConstant(61, 22));
             EXPECT_FALSE(arms.IsShakeForced());
         }},
        {"58/284 shakes them until stopped", 284, shakeKind, [&] { arms.StopShake(); },
         [&] {
             EXPECT_TRUE(arms.IsShaking());
             // The forced flag is what tells this shake from the timed one of 58/241, which leaves
             // it false.
             EXPECT_TRUE(arms.IsShakeForced());
         }},
        {"58/292 stops the shake", 292, 0, [&] { arms.StartShake(shakeKind); },
         [&] {
             EXPECT_FALSE(arms.IsShaking());
             EXPECT_FALSE(arms.IsShakeForced());
         }},
        {"58/190 takes the player's weapons", 190, 0, [&] { resetWeapons(); },
         [&] {
             EXPECT_EQ(Main->GetCurrentWeapon(), nullptr);
             EXPECT_EQ(Main->GetAvailableWeaponCount(), 0);
             for (int slot = 0; slot < Main->GetWeaponSlotCount(); ++slot)
                 EXPECT_FALSE(Main->IsWeaponSlotUnlocked(slot)) << slot;
         }},
        {"58/142 unlocks a slot and puts its weapon in hand", 142, 2, [&] { resetWeapons(); },
         [&] {
             EXPECT_TRUE(Main->IsWeaponSlotUnlocked(2));
             // Without this, an empty hand and an empty slot would both be null and compare equal
             // below.
             ASSERT_NE(Main->GetCurrentWeapon(), nullptr);
             EXPECT_EQ(Main->GetCurrentWeapon(), Main->GetSlotWeapon(2));
         }},
        {"58/142 with a slot outside the row changes nothing", 142, 6, [&] { resetWeapons(); },
         [&] {
             // Slot 6 of 0 to 4: the rifle stays in hand and the two weapons unlocked by
             // resetWeapons remain the only ones.
             EXPECT_EQ(Main->GetCurrentWeapon(), Main->GetSlotWeapon(0));
             EXPECT_EQ(Main->GetAvailableWeaponCount(), 2);
         }},
        {"58/146 locks a slot", 146, 1, [&] { resetWeapons(); },
         [&] {
             EXPECT_FALSE(Main->IsWeaponSlotUnlocked(1));
             EXPECT_TRUE(Main->IsWeaponSlotUnlocked(0));
         }},
        {"58/151 with 1 unlocks every slot", 151, 1, [&] { resetWeapons(); },
         [&] {
             for (int slot = 0; slot < 4; ++slot)
                 EXPECT_TRUE(Main->IsWeaponSlotUnlocked(slot)) << slot;
         }},
        {"58/151 with 0 locks all but the weapon in hand", 151, 0, [&] { resetWeapons(); },
         [&] {
             EXPECT_TRUE(Main->IsWeaponSlotUnlocked(0));
             for (int slot = 1; slot < 4; ++slot)
                 EXPECT_FALSE(Main->IsWeaponSlotUnlocked(slot)) << slot;
         }},
        {"58/141 adds ammunition of the weapon in hand", 141, 10,
         [&] {
             resetWeapons();
             // Set after the reset, with slot 0 in hand, so that the instruction adds to this
             // ammunition type: 3 + 10 = 13.
             Main->SetAmmo(Main->GetSlotAmmoType(0), 3);
         },
         [&] { EXPECT_EQ(Main->GetAmmo(Main->GetSlotAmmoType(0)), 13); }},
        {"58/118 hands a weapon and keeps the first one", 118, -1,
         [&] { resetWeapons(); },
         [&] {
             // The instruction only starts the receiving action; the test then performs the
             // exchange itself in place of the running game.
             ASSERT_TRUE(Main->IsPerformingAction_ReceiveWeapon());
             Main->PerformAction_ReceiveWeapon();
             EXPECT_EQ(Main->GetCurrentWeapon(), Main->GetSlotWeapon(2));
             EXPECT_TRUE(Main->IsWeaponSlotUnlocked(0));
             // Keeping the first weapon costs the second: slot 0 stays unlocked and slot 1 is
             // locked in exchange for slot 2. The next row shows the reverse.
             EXPECT_FALSE(Main->IsWeaponSlotUnlocked(1));
         }},
        {"58/119 hands a weapon for the first one", 119, -1,
         [&] { resetWeapons(); },
         [&] {
             ASSERT_TRUE(Main->IsPerformingAction_ReceiveWeapon());
             Main->PerformAction_ReceiveWeapon();
             EXPECT_EQ(Main->GetCurrentWeapon(), Main->GetSlotWeapon(2));
             EXPECT_FALSE(Main->IsWeaponSlotUnlocked(0));
             EXPECT_TRUE(Main->IsWeaponSlotUnlocked(1));
         }},
        {"58/152 with 0 forbids stance changes", 152, 0, [&] { Main->SetCanChangeStance(1); },
         [&] {
             EXPECT_FALSE(Main->CanChangeStance());
             // Tries the movement as well as reading the flag, so the ban is shown to have an
             // effect.
             Main->Crouch();
             EXPECT_FALSE(Main->IsCrouched());
         }},
        {"58/152 with 1 allows them", 152, 1, [&] { Main->SetCanChangeStance(0); },
         [&] { EXPECT_TRUE(Main->CanChangeStance()); }},
        {"58/155 crouches the player for good, even where stance changes were forbidden", 155, 0,
         [&] {
             Main->SetCanChangeStance(1);
             // The player has to stand up while stance changes are still allowed; it starts
             // upright, and a crouch found later comes from the instruction.
             Main->Stand();
             Main->SetCanChangeStance(0);
         },
         [&] {
             EXPECT_TRUE(Main->IsCrouched());
             // Ignored, since changes are still forbidden. The two calls at the end allow them
             // again and ask the player to stand, for the rows that follow.
             Main->Stand();
             EXPECT_TRUE(Main->IsCrouched());
             Main->SetCanChangeStance(1);
             Main->Stand();
         }},
        {"58/147 with 0 stops the player's regeneration", 147, 0, [&] { Main->m_canRegenerate = true; },
         [&] { EXPECT_FALSE(Main->m_canRegenerate); }},
        {"58/147 with 1 lets it regenerate", 147, 1, [&] { Main->m_canRegenerate = false; },
         [&] { EXPECT_TRUE(Main->m_canRegenerate); }},
        {"58/137 kills the target character and forgets it", 137, 0,
         [&] {
             heal(*Guard);
             Actor->SetTarget(Guard);
         },
         [&] {
             // Leaves the guard dead, which is why this row closes the table: earlier rows need
             // the guard alive.
             EXPECT_FALSE(Guard->IsAlive());
             EXPECT_EQ(Actor->GetTarget(), nullptr);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        row.prepare();
        // The weapon rows name the shotgun's type.
        const int arg = row.arg == -1 ? slotType(2) : row.arg;
        run(*Actor, row.index, arg);
        row.check();
    }
}

// Script damage without an amount: the object's melee damage, else, from a character, the
// damage of the weapon in its hand; area damage with no radius of its own reaches as far as the
// character attacks; and every hostile human killed at once, the player spared.
TEST_F(CharacterScriptTest, DamageFromACharacterAndToEveryHostile)
{
    Weapon* rifle = Guard->GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    ASSERT_GT(rifle->GetDamage(), 0);
    // With no melee damage and a weapon that has some, the health lost to an amount of 0 can only
    // come from the weapon in the guard's hand.
    ASSERT_EQ(Guard->GetMeleeDamage(), 0);
    heal(*Main);
    Guard->SetTarget(Main);
    run(*Guard, 116, 0);
    EXPECT_LT(Main->m_health, 100.f);
    // The damage is credited to the character that ran the instruction.
    EXPECT_EQ(Main->m_lastAttacker, Guard);

    heal(*Main);
    // 200 units apart along Z: outside the attack range of 100 set next, inside the 400 set after
    // it. Only the range changes between the two runs.
    Main->SetPosition(Guard->GetPosition() + korin::core::vector3d<float>(0.f, 0.f, 200.f));
    Guard->m_attackRange = 100;
    run(*Guard, 61, 0);
    EXPECT_FLOAT_EQ(Main->m_health, 100.f) << "beyond the attack range";
    Guard->m_attackRange = 400;
    run(*Guard, 61, 0);
    EXPECT_LT(Main->m_health, 100.f) << "within it";

    heal(*Main);
    // Makes sure the death checked below is this instruction's work and not left from before.
    ASSERT_TRUE(Guard->IsAlive());
    run(*Actor, 135, 0);
    EXPECT_FALSE(Guard->IsAlive());
    EXPECT_TRUE(Main->IsAlive());
}

// A character entering a cut scene by script brings the player's view to the player's body; a
// scripted grenade throw picks its grenade, and the flash grenade's times the scene that follows
// on the world's first script timer.
TEST_F(CharacterScriptTest, CutSceneAndGrenadeThrowInstructionsOfACharacter)
{
    FPArms& arms = *Main->GetFPArms();
    World& world = *Harness->GetWorld();
    // A place the player is not at, so the arms can match the player's position only if the
    // instruction moved them.
    const korin::core::vector3d<float> away(5000.f, 0.f, 5000.f);
    // Marks a timer nobody has written. The assertion before the loop makes sure the flash
    // grenade's real time differs from it, or an untouched timer would pass for a set one.
    const int unset = 123456;
    struct Row
    {
        const char* what;
        Character* who;
        int index;
        int arg;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"58/60 the player enters a cut scene: the arms come to it", Main, 60, 1,
         [&]
         {
             EXPECT_TRUE(Main->IsInCutscene());
             EXPECT_EQ(arms.GetPosition(), Main->GetPosition());
         }},
        {"58/60 another character's leaves the player's arms where they are", Guard, 60, 1,
         [&]
         {
             EXPECT_TRUE(Guard->IsInCutscene());
             EXPECT_EQ(arms.GetPosition(), away);
         }},
        {"58/273 a flash grenade sets the first script timer", Guard, 273, GetConstant(25, 1),
         [&]
         {
             EXPECT_EQ(Guard->GetCurrentGrenadeId(), GetConstant(25, 1));
             EXPECT_EQ(world.GetScriptTimer(0), GetConstant(24, 0));
             // The second timer keeps the marker, so the throw writes only the first.
             EXPECT_EQ(world.GetScriptTimer(1), unset);
         }},
        {"58/273 another grenade leaves it", Guard, 273, GetConstant(25, 0),
         [&]
         {
             EXPECT_EQ(Guard->GetCurrentGrenadeId(), GetConstant(25, 0));
             EXPECT_EQ(world.GetScriptTimer(0), unset);
         }},
    };
    ASSERT_NE(GetConstant(24, 0), unset);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        heal(*Main);
        heal(*Guard);
        // Each row starts with the arms away from the player and both timers marked, so no row
        // sees what another one moved or set.
        arms.SetPosition(away);
        world.SetScriptTimer(0, unset);
        world.SetScriptTimer(1, unset);
        run(*row.who, row.index, row.arg);
        row.check();
    }
    run(*Main, 60, 0);
    run(*Guard, 60, 0);
    // The arms were last left at `away`; this brings them back to the player.
    arms.SnapThisToOwner();
}

// ---- conditions

class CharacterConditionTest : public CharacterScriptTest
{
protected:
    void SetUp() override
    {
        CharacterScriptTest::SetUp();
        if (HasFatalFailure())
            return;
        // Filled in before the state is built from it.
        Record.type = GetConstant(59, 1);
        State = std::make_unique<GameObjectState>(Record);
    }
    // The answer is an int and not just yes or no: the turning conditions give whole degrees. The
    // question goes to "obj_exit", so it concerns whichever character is its target.
    int ask(int condition) { return Actor->SA_CheckCondition(*State, condition); }

    // Declared before State, so it is destroyed after it.
    Structs::GameObjectState Record;
    std::unique_ptr<GameObjectState> State;
};

TEST_F(CharacterConditionTest, EachCharacterConditionAnswersWhatItsRowSays)
{
    FPArms& arms = *Main->GetFPArms();
    // The HUD's stick and action meter, read through the running gameplay state.
    Hud own;
    RecordingMatchPlay play;
    play.TheHud = &own;
    // Kept so that the global pointer can be put back; the gameplay state installed next lives
    // only on this test's stack.
    Gameplay* const previous = Gameplay::s_instance;
    Gameplay::s_instance = &play;
    Hud* hud = &own;
    auto* turret = dynamic_cast<Turret*>(find("turret_vault"));
    ASSERT_NE(turret, nullptr);
    // The condition is asked before and after `act`, so each row proves a change, or with an empty
    // `act` that a value is simply there.
    struct Row
    {
        const char* what;
        int condition;
        int before;
        std::function<void()> act;
        int after;
    };
    // The rows run as one sequence: 167 lets go of the turret that 166 grabbed, the kill camera
    // turns the failed mission's 1 into 0, and conditions 274 to 276 read the turn made in the row
    // for 273.
    const std::vector<Row> rows = {
        {"72 the target walks", 72, 0, [&] { Main->Move({0.f, 0.f, 1.f}); }, 1},
        {"73 the target runs", 73, 0, [&] { hud->m_movementMagnitude = 1.f; }, 1},
        {"166 the player grabs a turret", 166, 0, [&] { run(*turret, 145, 0); }, 1},
        {"167 the player lets it go", 167, 0, [&] { run(*turret, 148, 0); }, 1},
        {"262 the player holds weapon 71/23", 262, 0,
         [&] {
             // Unlocking the matching slot is enough for the condition; the weapon is not put in
             // hand.
             for (int slot = 0; slot < 4; ++slot)
                 if (slotType(slot) == GetConstant(71, 23))
                     Main->SetUnlockedWeapons(slot, true);
         },
         1},
        {"272 the mission failed", 272, 0, [&] { Harness->GetWorld()->FailMission(true, 0); }, 1},
        {"272 but not while the kill camera runs", 272, 1, [&] { arms.StartKillCam(Guard); }, 0},
        {"273 the arms turned to the left", 273, 0,
         [&] {
             // Starts the count from the current direction, so it has to run before the turn.
             run(*Actor, 150, 1);
             // A little over 30° and 10°, which the conditions truncate.
             korin::core::vector3d<float> turned = Main->GetRotation();
             // 0.524 radians are about 30.02° and 0.175 about 10.03°. Exactly 30° could fall just
             // short in floating point and be truncated to 29.
             turned.Y -= 0.524f;
             Main->SetRotation(turned);
             // Body and arms get the same yaw, so they agree when the arms are updated.
             arms.m_yaw = turned.Y;
             arms.m_pitch -= 0.175f;
             arms.Update(16);
         },
         30},
        {"275 as much either way", 275, 30, [] {}, 30},
        {"274 and down", 274, 10, [] {}, 10},
        {"276 as much either way", 276, 10, [] {}, 10},
        {"150 with 0 starts counting afresh", 273, 30, [&] { run(*Actor, 150, 0); }, 0},
        {"277 the action meter runs", 277, 0, [&] { hud->StartActionMeter(2000); }, 1},
        {"277 and stops", 277, 1, [&] { hud->StopActionMeter(); }, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Set for every row, because the conditions are about the object's target and must find
        // the player there.
        Actor->SetTarget(Main);
        EXPECT_EQ(ask(row.condition), row.before);
        row.act();
        EXPECT_EQ(ask(row.condition), row.after);
    }
    // Has to happen while `play` still exists, or the global pointer would outlive what it points
    // to.
    Gameplay::s_instance = previous;
}

// 279: the weapon in hand is empty: a clip without a round, a launcher without a rocket; never
// without a weapon, and not for the player while its arms show the kill cam.
TEST_F(CharacterConditionTest, TheWeaponIsEmptyUnlessThePlayerWatchesTheKillCam)
{
    FPArms& arms = *Main->GetFPArms();
    int launcher = -1;
    // The slot is searched for rather than assumed. The assertion below stops the test if no slot
    // holds a launcher, before -1 can be used as a slot.
    for (int slot = 0; slot < Main->GetWeaponSlotCount(); ++slot)
        if (const auto* weapon = dynamic_cast<const Weapon*>(Main->GetSlotWeapon(slot));
            weapon && weapon->IsRocketLauncher())
            launcher = slot;
    ASSERT_GE(launcher, 0);
    const auto clip = [](Character& who, int rounds)
    {
        auto* weapon = dynamic_cast<Weapon*>(who.GetCurrentWeapon());
        ASSERT_NE(weapon, nullptr);
        // Sets the rounds in the weapon currently in hand, so a row that changes weapons has to do
        // so first.
        weapon->SetAmmo(rounds);
    };
    struct Row
    {
        const char* what;
        Character* who;
        std::function<void()> prepare;
        int expected;
    };
    const std::vector<Row> rows = {
        {"the player's rifle with rounds", Main, [&] { clip(*Main, 5); }, 0},
        {"the player's rifle empty", Main, [&] { clip(*Main, 0); }, 1},
        {"empty while the kill cam shows", Main,
         [&]
         {
             clip(*Main, 0);
             arms.StartKillCam(Guard);
         },
         0},
        {"a launcher without a rocket", Main,
         [&]
         {
             // resetWeapons locked this slot, so it is unlocked before the switch. No rocket is
             // held, since the loop clears it after each row, and the launcher counts as empty.
             Main->SetUnlockedWeapons(launcher, true);
             Main->PerformAction_SwitchWeapon(launcher);
         },
         1},
        {"a launcher with its rocket", Main,
         [&]
         {
             Main->SetUnlockedWeapons(launcher, true);
             Main->PerformAction_SwitchWeapon(launcher);
             // Any object will do as the held rocket; with one set, the same launcher counts as
             // loaded.
             Main->m_heldRocket = Actor;
         },
         0},
        {"no weapon", Main, [&] { run(*Actor, 190, 0); }, 0},
        {"a soldier's empty rifle, whatever the player's view shows", Guard,
         [&]
         {
             // The kill cam runs on the player's arms and excuses only the player, so the guard's
             // empty rifle still answers 1.
             clip(*Guard, 0);
             arms.StartKillCam(Guard);
         },
         1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        resetWeapons();
        // Stopped before `prepare`, which may start it again; otherwise the kill cam of one row
        // would hide an empty weapon in the next.
        arms.StopKillCam();
        row.prepare();
        // Asked of the character itself, not through "obj_exit" as `ask` does.
        EXPECT_EQ(row.who->SA_CheckCondition(*State, 279), row.expected);
        Main->m_heldRocket = nullptr;
    }
    arms.StopKillCam();
    resetWeapons();
}

// "shoot" and "grenade" name what a character aims at and what it flees from; other objects
// have neither.
TEST_F(CharacterConditionTest, ShootAndGrenadeTargetsAreTheCharactersOwn)
{
    EXPECT_EQ(Guard->GetTargetByName("shoot"), nullptr);
    Guard->SetShootTarget(Main);
    EXPECT_EQ(Guard->GetTargetByName("shoot"), Main);
    // Compared with the getter first, whatever it holds after loading, and then with a known
    // object.
    EXPECT_EQ(Guard->GetTargetByName("grenade"), Guard->GetIncomingGrenade());
    Guard->m_incomingGrenade = Actor;
    EXPECT_EQ(Guard->GetTargetByName("grenade"), Actor);
    // The guard has both targets at this point, so the nulls below show that the names are not
    // passed on to an object's target.
    Actor->SetTarget(Guard);
    EXPECT_EQ(Actor->GetTargetByName("shoot"), nullptr);
    EXPECT_EQ(Actor->GetTargetByName("grenade"), nullptr);
    Guard->m_incomingGrenade = nullptr;
}

} // namespace
} // namespace test
} // namespace tarn
