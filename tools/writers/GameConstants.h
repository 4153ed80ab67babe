#pragma once
// The constants that the sample's level data and the game's code agree on: the soldiers' speeds
// and the other constants of their moving, pushing and health (group 6), character flags
// (group 7), commands (8), the difficulty percentages of health (12), sides (13), object flags
// (19), object state bits (20), object classes (21), the metatypes of the sample's metatype file
// (38), movement types (39) and the match teams (66). The sample's constants table starts from
// these; the level data writes the same values.

#include <cstdint>
#include <functional>

namespace tarn {
namespace test {
namespace game {

// Groups 7, 19 and 20 are single-bit masks: constant n is bit n, so any set of flags can be
// combined without two meeting by chance.
constexpr std::int32_t bit(int n) { return static_cast<std::int32_t>(1u << n); }
constexpr std::int32_t characterFlag(int n) { return bit(n); }
constexpr std::int32_t objectFlag(int n) { return bit(n); }
constexpr std::int32_t stateBit(int n) { return bit(n); }

// The main character's flag.
constexpr std::int32_t MainCharacterFlag = characterFlag(8);

// Group 21: each class identifier is its own index, so all are distinct; 21/4 names no class.
enum ClassId : std::int32_t
{
    ClassGameObject = 0,
    ClassCharacter = 1,
    ClassCoverZone = 2,
    ClassFPArms = 3,
    ClassUnused = 4,
    ClassGrenade = 5,
    ClassInteractionZone = 6,
    ClassInteractionZoneJumpDown = 7,
    ClassPickableObject = 8,
    ClassRocket = 9,
    ClassSpawnGroup = 10,
    ClassSpawnPoint = 11,
    ClassSpawnPointMP = 12,
    ClassWeaponRack = 13,
    ClassTriggerZone = 14,
    ClassTurret = 15,
    ClassVehicle = 16,
    ClassWeapon = 17,
    ClassWeaponRack2 = 18,
};

// Group 13 holds side bits: the enemy side is bit 1, the player's side bit 0, and a side that
// counts as both has both.
constexpr std::int32_t SideEnemy = 2;
constexpr std::int32_t SidePlayer = 1;
constexpr std::int32_t SideBoth = 3;

// Group 66, the match teams: a team is a number, not a side. The match's score records keep a
// player's team as 0 or 1 and its two team scores are those of team 0 and team 1, so the first
// team (66/1) is 0 and the second (66/2) is 1; the neutral value (66/0) of spawn points open to
// both is neither.
enum MatchTeam : std::int32_t
{
    TeamFirst = 0,
    TeamSecond = 1,
    TeamNeutral = 2,
};

// The sample's metatype file, by index. Every record's metatype field is its own index, and the
// group-38 constants below name these indices.
enum SampleMetatype : std::int32_t
{
    MetaArms = 0,
    MetaRifle = 1,
    MetaPistol = 2,
    MetaFrag = 3,
    MetaFlash = 4,
    MetaCannon = 5,
    MetaRocket = 6,
    MetaImpact = 7,
    MetaBlood = 8,
    MetaRackRifle = 9,
    MetaRackPistol = 10,
    MetaSoldier = 11,
    MetaSpawnPointMP = 12,
    // A trigger zone whose records never add a box to a zone of the same name.
    MetaLoneZone = 13,
    // The player's knife and leg (hidden until the melee and the kick show them).
    MetaKnife = 14,
    MetaLeg = 15,
    // The shotgun and the rocket launcher, carried by nobody yet.
    MetaShotgun = 16,
    MetaLauncher = 17,
    // The eyelids the arms spawn.
    MetaEyelids = 18,
    // The ammunition box a weapon rack hands out, and a match flag.
    MetaAmmoBox = 19,
    MetaFlag = 20,
    // The player's turret gun.
    MetaTurretGun = 21,
    // The explosion object: a grenade's or rocket's fireball, an exploding vehicle's bursts.
    MetaExplosion = 22,
    // The scoped sniper rifle the hall's second rack holds.
    MetaSniper = 23,
    // The soldiers' rifle: the rifle's record hung on the hand's hold node of the soldier figure.
    // The player keeps MetaRifle, whose weapon the arms take without a hold node.
    MetaSoldierRifle = 24,
    // The soldiers' pistol, hung on the hand's hold node as their rifle is.
    MetaSoldierPistol = 25,
    MetaCount = 26
};

// Group 48, the items of pick-ups: an ammunition item's kind is its ammunition type (the
// sample's firearms all use type 0, the launcher type 1); the two grenade items lie past the
// ammunition kinds.
constexpr std::int32_t AmmoKindRifle = 0;
constexpr std::int32_t AmmoKindRocket = 1;
constexpr std::int32_t ItemKindNothing = 5;
constexpr std::int32_t ItemKindFrag = 6;
constexpr std::int32_t ItemKindFlash = 7;

// Zones placed in the level only, past the metatype file's indices (no record of the file makes
// them): the anti-jump zone (38/14) and the anti-jump railing zone (38/17).
constexpr std::int32_t MetaAntiJumpZone = 1014;
constexpr std::int32_t MetaRailingZone = 1017;
// The object that calls in an air strike (38/1): its rockets are the sample's rocket (38/516).
constexpr std::int32_t MetaAirStrike = 1001;

// Group 9, the kinds of cover, compared only: each its own index. 9/0 the plain kind, 9/1 the
// kind the player may leave forward.
constexpr std::int32_t CoverPlain = 0;
constexpr std::int32_t CoverExitForward = 1;

// Group 56: the sample's condition constants lie below −1, so that they never read as the
// automat's operators, numbers or built-in conditions, nor as the plain ids 18–327 that level
// objects answer. The top-level automat's conditions use the same values.
constexpr std::int32_t conditionConstant(int n) { return -(n + 2); }
constexpr int ConditionConstantCount = 331;
// Group 58 (script instructions) and group 59 (state types): each its own index, so all are
// distinct. Instruction 58/214 and state type 59/11 are the HUD's, with the same values.
// The exceptions are the range the first-person arms pass to their owner, from the value of
// 58/270 up to that of 58/232: those two and the owner's reload, weapon switch and their ends
// (58/167, 58/91, 58/170, 58/94) and the grenade's throw end and putting away (58/95, 58/165),
// which the arms' automat runs, take values past every other
// instruction's, so that the range holds them and no instruction the arms run themselves.
constexpr int InstructionCount = 400;
constexpr std::int32_t instructionId(int n)
{
    switch (n)
    {
    case 270: return InstructionCount;
    case 167: return InstructionCount + 1;
    case 91: return InstructionCount + 2;
    case 170: return InstructionCount + 3;
    case 94: return InstructionCount + 4;
    case 95: return InstructionCount + 5;
    case 165: return InstructionCount + 6;
    case 232: return InstructionCount + 7;
    default: return n;
    }
}
constexpr std::int32_t stateType(int n) { return n; }
constexpr int StateTypeCount = 64;

// Sets the constants of the groups above through `set(group, index, value)`.
void gameConstants(const std::function<void(int group, int index, std::int32_t value)>& set);

} // namespace game
} // namespace test
} // namespace tarn
