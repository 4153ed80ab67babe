/*
 * The caller fills in a record struct, hands it to LevelObjectFile::add and calls the file's
 * finish for the bytes. Inheritance follows the file layout: a derived struct's bytes are its
 * base's bytes with its own fields after them. A record is turned into bytes when it is added,
 * while the count, the sizes and the damage are settled when the file is finished. Damage settings
 * left unset give a file whose counts and sizes match its contents; field values are not checked
 * against any range.
 */
#pragma once
// Writes the level object files and the metatype file: an int32 entry count, then per entry the
// int32 size of its record and the record's bytes, little-endian. One builder per record type
// writes its fields one by one in file order: int32 as is, "fixed" fields as 16.16 fixed point,
// strings as an int32 length and the bytes, lists as an int32 count and the values. Overrides
// write damaged files: a stored entry size or count, trailing bytes in an entry, a stored list
// count or string length, and a file cut short.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace tarn {
namespace test {

// A forward declaration is enough, since the header only names the writer by reference; code that
// includes it does not pull in RecordWriter.h.
class RecordWriter;

// The common record of every class; `finish` gives the record's bytes.
struct GameObjectBasicRecord
{
    // Declaring the constructor below removes the implicit default one, which the derived structs
    // also need for their own default construction.
    GameObjectBasicRecord() = default;
    // The parameters hide the members of the same names, so the move takes from the parameter.
    // Derived structs bring this constructor in with their using declarations, and their own
    // fields keep the defaults.
    GameObjectBasicRecord(std::int32_t classId, std::int32_t metatype, std::string name)
        : classId(classId), metatype(metatype), name(std::move(name))
    {
    }
    // Lets a derived record be destroyed through a pointer to this base.
    virtual ~GameObjectBasicRecord() = default;

    // Not tied to the struct type: the caller has to give the identifier that belongs to the
    // struct it fills in, as the file holds no other sign of the layout.
    std::int32_t classId = 0;
    std::int32_t metatype = -1;
    std::string name;
    std::int32_t textureVariant = 0;
    std::string animPrefix;
    std::string followNodeName;
    std::vector<std::int32_t> automat;
    std::int32_t conditionValue = 0;
    std::string baseAnim;
    std::int32_t meleeDamage = 0;
    std::int32_t defaultScriptArgument = 0;
    std::int32_t flags = 0;
    // Real numbers written as 16.16, so a value must lie from −32768 to just below 32768; 1.5
    // becomes 98304.
    std::vector<double> lodDistances;
    std::int32_t loopTargets = 0;
    // Declared in file order, y, z, x; set these by name rather than by position.
    std::int32_t zoneSizeY = -1;
    std::int32_t zoneSizeZ = -1;
    std::int32_t zoneSizeX = -1;
    std::int32_t mesh = -1;
    std::string motionNode;
    std::int32_t obstructsCharacters = 0;
    // Written as whole int32 values and not as fixed point, so a position cannot hold a fraction.
    std::int32_t position[3] = {0, 0, 0};
    // Whole degrees: pitch, yaw, roll.
    std::int32_t rotation[3] = {0, 0, 0};
    // Percent. The file stores x, then z, then y: these three go out in that order.
    std::int32_t scaleX = 100;
    std::int32_t scaleZ = 100;
    std::int32_t scaleY = 100;
    std::string targetName;
    std::int32_t movementType = 0;
    std::int32_t exposedValue = 0;

    // Damage: the name's stored length and the automat list's stored count.
    std::optional<std::int32_t> storedNameLength;
    // Unset means the real count. A 0 is a set value and writes a count of 0 in front of whatever
    // values the list holds.
    std::optional<std::int32_t> storedAutomatCount;

    // Gives the record without its size; LevelObjectFile adds that in front.
    std::string finish() const;
    // The fields after the common ones.
    virtual void writeOwn(RecordWriter& out) const;
    // Not virtual, as the common part has the same layout for every type.
    void writeBasic(RecordWriter& out) const;
};

// The members stand in the order writeOwn writes them, which makes the two easy to compare. A new
// field needs a line in both places, and its place in writeOwn decides where it lands in the file.
struct CharacterRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::int32_t playerTargetChance = 0;
    std::int32_t aimTimePercent = 100;
    std::vector<std::int32_t> startAmmo;
    std::int32_t armsMetatype = -1;
    std::int32_t attackRange = 0;
    std::int32_t autoLockDistanceMax = 0;
    std::int32_t autoLockDistanceMin = 0;
    std::int32_t autoLockZoneScale = 100;
    // Fixed point, unlike the other lists here: 0.25 is stored as 16384.
    std::vector<double> bodyPartResistance;
    std::int32_t coverTimeMax = 0;
    std::int32_t coverTimeMin = 0;
    std::int32_t characterFlags = 0;
    std::string displayName;
    std::int32_t shootRange = 0;
    std::vector<std::int32_t> sounds;
    std::int32_t teamMask = 0;
    std::int32_t coverChance = 0;
    std::int32_t canBeFlashed = 0;
    std::int32_t flinchChance = 0;
    std::int32_t objectiveReachRange = 0;
    std::int32_t rolledChanceThreshold = 0;
    std::int32_t rerollInterval = 0;
    std::int32_t canDropGift = 0;
    std::int32_t advanceChance = 0;
    std::vector<std::int32_t> startGrenades;
    std::int32_t grenadeThrowChance = 0;
    std::string groupName;
    std::int32_t health = 100;
    // Independent of health: both are written as they stand and neither is derived from the other.
    std::vector<std::int32_t> healthPerDifficulty;
    std::int32_t regenDelay = 0;
    std::int32_t regenRate = 0;
    std::int32_t bleeds = 0;
    std::int32_t coverFireChance = 0;
    std::vector<std::int32_t> maxAmmo;
    std::int32_t coverReachDistance = 0;
    std::int32_t hearingRange = 0;
    std::vector<std::int32_t> maxGrenades;
    std::int32_t roomActivationDepth = 0;
    // Starts at −1, as visibilityDistance does, while most distances here start at 0; a 0 has to
    // be set on purpose.
    std::int32_t alertVisibilityDistance = -1;
    std::int32_t visibilityAngle = 90;
    std::int32_t visibilityDistance = -1;
    std::int32_t coverEnemyDistance = 0;
    std::int32_t autoShootDelay = 0;
    std::int32_t nameStringId = -1;
    // Not derived from the weapons list. A caller that adds weapons and wants the two to agree has
    // to set this too.
    std::int32_t numAvailableWeapons = -1;
    std::int32_t fleeChance = 0;
    std::int32_t advanceDistance = 0;
    std::int32_t advanceLimit = 0;
    std::int32_t showHealthBar = 0;
    std::int32_t grenadeChance = 0;
    std::int32_t sideArmMetatype = -1;
    std::int32_t turretGunMetatype = -1;
    std::int32_t usePreferredCover = 0;
    std::string followTargetName;
    std::vector<std::int32_t> weapons;

    void writeOwn(RecordWriter& out) const override;
};

// Every character field is part of a vehicle's record too and can be set on it directly.
struct VehicleRecord : CharacterRecord
{
    using CharacterRecord::CharacterRecord;

    std::int32_t acceleration = 100;
    std::int32_t hitPitchImpulse = 0;
    std::int32_t hitRollImpulse = 0;
    std::int32_t engineSound = -1;
    std::int32_t engineSoundParam = 0;
    std::int32_t maxSteer = 30;
    std::int32_t arrivalDistance = 100;
    std::int32_t passDistance = 100;
    // Pitch and roll each go out as damping, stiffness, angle. All six are plain int32, so a swap
    // would not show as a wrong size, only as wrong values.
    std::int32_t pitchSpringDamping = 50;
    std::int32_t pitchSpringStiffness = 10;
    std::int32_t pitchSpringAngle = 5;
    std::int32_t rollSpringDamping = 50;
    std::int32_t rollSpringStiffness = 10;
    std::int32_t rollSpringAngle = 5;
    std::int32_t maxSpeed = 100;
    std::int32_t steerReturnRate = 90;
    std::int32_t steerRate = 90;

    void writeOwn(RecordWriter& out) const override;
};

// The tables start empty and write just a zero count each; a caller whose reader indexes into them
// has to fill them first.
struct WeaponRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::vector<std::int32_t> accuracyTable;
    std::vector<std::int32_t> accuracyModifiers;
    std::vector<std::int32_t> rangeBands;
    std::int32_t aimTime = 100;
    std::int32_t ammoType = 0;
    std::string holderPrefix;
    std::int32_t spareFlag = 0;
    // The one single fixed-point field.
    double backDamageMultiplier = 1.0;
    std::int32_t traceLength = 0;
    std::int32_t penetrationPercent = 0;
    std::int32_t traceValue = 0;
    std::int32_t turnSlowdown = 0;
    // Whole numbers, while damageMultipliers below holds fixed-point values; the two lists are
    // written by different helpers.
    std::vector<std::int32_t> damageTable;
    std::int32_t ricochetKind = 0;
    std::int32_t spareValue = 0;
    std::int32_t lockRange = 0;
    std::int32_t lockRangeIronSight = 0;
    std::vector<double> damageMultipliers;
    std::int32_t impactCycle = 1;
    std::int32_t mcIronSightBonus = 0;
    std::int32_t ironSightZoom = 100;
    std::int32_t ironSightRecoil = 100;
    std::int32_t ironSightShake = 100;
    std::int32_t oneHanded = 0;
    std::vector<std::int32_t> coneCrouched;
    std::vector<std::int32_t> coneCrouchedAiming;
    std::vector<std::int32_t> coneStanding;
    std::vector<std::int32_t> coneStandingAiming;
    std::int32_t mcDamage = 0;
    // The start defaults to −1 and the end to 0, so setting only one of them leaves a mixed pair.
    std::int32_t mcFalloffStart = -1;
    std::int32_t mcFalloffEnd = 0;
    std::int32_t mcDamageFar = 0;
    std::int32_t bulletsPerShot = 1;
    std::int32_t clipSize = 0;
    std::int32_t recoilCrouchedSide = 0;
    std::int32_t recoilCrouchedUpMax = 0;
    std::int32_t recoilSide = 0;
    std::int32_t recoilUpMax = 0;
    std::int32_t weaponRange = 0;
    std::int32_t recoilCrouchedUpMin = 0;
    std::int32_t recoilUpMin = 0;
    std::int32_t recoilRecovery = 0;
    std::int32_t weaponCategory = 0;
    std::int32_t steadyTime = 0;
    std::int32_t roundsPerMinute = 600;
    std::int32_t silenced = 0;
    std::int32_t moveSlowdown = 0;
    std::int32_t traceCycle = 1;
    std::int32_t headShotFlag = 0;
    std::int32_t weaponType = 0;
    std::string modelPattern;

    void writeOwn(RecordWriter& out) const override;
};

// Extends the weapon's record, so the weapon's tables and its model pattern are written for a
// turret too.
struct TurretRecord : WeaponRecord
{
    using WeaponRecord::WeaponRecord;

    // Goes out as the positive 20, the same as pitchMax; no sign is applied on the way to the
    // file.
    std::int32_t pitchMin = 20;
    std::int32_t sideLimit = 60;
    std::int32_t pitchMax = 20;
    std::int32_t damping = 50;
    std::int32_t follow = 50;
    std::int32_t friction = 10;

    void writeOwn(RecordWriter& out) const override;
};

// Adds four int32 values, so its own part is 16 bytes whatever the values are.
struct GrenadeRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::int32_t size = 10;
    std::int32_t fuseTime = 3000;
    std::int32_t gravity = 980;
    std::int32_t restSpeed = 20;

    void writeOwn(RecordWriter& out) const override;
};

// The common record and the rocket's speed.
struct RocketRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::int32_t speed = 2000;

    void writeOwn(RecordWriter& out) const override;
};

// The common record and one int32.
struct SpawnGroupRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::int32_t maxConcurrent = 1;

    void writeOwn(RecordWriter& out) const override;
};

// Two team fields with different defaults, 0 and −1, stand on either side of isFlagBase; both are
// written as given and neither follows the other.
struct SpawnPointMPRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::int32_t teamValue = 0;
    std::int32_t isFlagBase = 0;
    std::int32_t team = -1;

    void writeOwn(RecordWriter& out) const override;
};

// Also the base of InteractionZoneRecord, so a field added here moves that record's later fields
// as well.
struct CoverZoneRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::int32_t spareValue = 0;
    std::int32_t coverKind = 0;
    std::int32_t side = 0;
    std::int32_t mainCharacterOnly = 0;
    std::int32_t needsTrigger = 0;

    void writeOwn(RecordWriter& out) const override;
};

// A cover zone's five values come first, even where the caller leaves them at their defaults.
struct InteractionZoneRecord : CoverZoneRecord
{
    using CoverZoneRecord::CoverZoneRecord;

    std::int32_t keepFlag = 0;
    std::int32_t alignRotation = 0;
    std::string animName;
    std::string userAnimPrefix;
    std::int32_t testFacing = 0;

    void writeOwn(RecordWriter& out) const override;
};

struct FPArmsRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::int32_t eyelidsMetatype = -1;
    std::int32_t runStepDistance = 150;
    std::int32_t runStepVolume = 100;
    std::int32_t sprintStepDistance = 200;
    std::int32_t sprintStepVolume = 100;
    std::int32_t stepInterval = 600;

    void writeOwn(RecordWriter& out) const override;
};

// Also the base of PickableObjectRecord, whose fields begin after triggerNames and so shift with
// the number and length of those names.
struct TriggerZoneRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::vector<std::int32_t> spareList;
    std::vector<std::int32_t> actionButtons;
    std::int32_t fillTiles = 0;
    std::vector<std::string> filterNames;
    std::int32_t spareValueA = 0;
    std::int32_t spareValueB = 0;
    std::int32_t useBoundingVolume = 0;
    std::int32_t testFacing = 0;
    std::int32_t notifyTargets = 0;
    // Starts at −1, not 0, so a zone that sets no number differs from one that sets 0.
    std::int32_t triggerId = -1;
    std::int32_t notifyEnterer = 0;
    std::int32_t allInside = 0;
    std::vector<std::string> triggerNames;

    void writeOwn(RecordWriter& out) const override;
};

struct PickableObjectRecord : TriggerZoneRecord
{
    using TriggerZoneRecord::TriggerZoneRecord;

    std::int32_t spareValue = 0;
    // Entry i here goes with entry i of itemAmounts only if the caller keeps both lists the same
    // length; each is written with its own count.
    std::vector<std::int32_t> itemKinds;
    std::vector<std::int32_t> itemAmounts;
    std::int32_t zoneHalfSize = 50;

    void writeOwn(RecordWriter& out) const override;
};

struct WeaponRackZoneRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::int32_t pickupMetatype = -1;
    std::vector<std::int32_t> buttonAmmo;
    std::vector<std::int32_t> buttonWeapons;

    void writeOwn(RecordWriter& out) const override;
};

// The fields shared by name with CharacterRecord, such as coverChance, rerollInterval and
// advanceLimit, default to −1 here and to 0 there. Copying values from one struct to the other
// therefore needs care with fields left unset.
struct SpawnPointRecord : GameObjectBasicRecord
{
    using GameObjectBasicRecord::GameObjectBasicRecord;

    std::int32_t playerTargetChance = -1;
    std::string alarmName;
    std::int32_t spawnAlerted = 0;
    std::int32_t coverChance = -1;
    std::int32_t rolledChanceThreshold = -1;
    std::int32_t rerollInterval = -1;
    std::int32_t dropGift = 0;
    std::int32_t advanceChance = -1;
    // Not empty by default: it writes a count of 1 and then −1. Clear it to get a zero count,
    // since push_back would keep the −1 in front.
    std::vector<std::int32_t> grenadeCounts = {-1};
    std::int32_t grenadeThrowChance = -1;
    std::string groupName;
    std::int32_t coverFireChance = -1;
    std::int32_t maxConcurrent = 1;
    std::int32_t maxAlive = 1;
    std::int32_t totalLimit = -1;
    std::int32_t batchSize = 0;
    std::int32_t requireFacing = 0;
    std::int32_t weight = 1;
    std::int32_t maxDelay = 0;
    std::int32_t minDelay = 0;
    std::int32_t advanceDistance = -1;
    std::int32_t advanceLimit = -1;
    std::int32_t characterFlags = 0;
    // Hides the common baseAnim, so plain record.baseAnim sets this one. The common field is
    // reached as record.GameObjectBasicRecord::baseAnim; both go into the file.
    std::string baseAnim;
    std::int32_t objectFlags = 0;
    std::vector<std::int32_t> metatypes;
    std::int32_t grenadeChance = -1;
    std::int32_t waitForEmpty = 0;
    std::string followTargetName;
    std::int32_t weaponMetatype = -1;

    void writeOwn(RecordWriter& out) const override;
};

// A record of class −1 in the metatype file: an empty slot.
std::string emptyMetatypeSlot();

// An entry's index is its place in records, in the order added, and the same index keys the two
// damage maps. Ready-made bytes such as emptyMetatypeSlot can be pushed into records directly and
// take an index as well.
struct LevelObjectFile
{
    // Each record from its class identifier on.
    std::vector<std::string> records;
    // Replaces only the leading count: with three records and 5 stored, a reader looks for two
    // entries past the end.
    std::optional<std::int32_t> storedCount;
    // Damage by entry index: a stored size in place of the real one, bytes after the record.
    std::map<std::size_t, std::int32_t> storedSizes;
    // These bytes count in the entry's size unless storedSizes has the same index. Storing the
    // record's own size there leaves them outside the entry, where a reader expects the next
    // entry's size.
    std::map<std::size_t, std::string> trailing;
    // The file ends after this many bytes.
    std::optional<std::size_t> cutTo;

    // Takes the base by reference, so a derived record is not sliced and its own fields are kept.
    // Returns the file itself so that calls can be chained.
    LevelObjectFile& add(const GameObjectBasicRecord& record)
    {
        // Only the bytes are kept: changing the record afterwards has no effect on the file, so
        // finish filling it in first.
        records.push_back(record.finish());
        return *this;
    }
    // Leaves the records and settings as they are, so the same file can be finished whole, then
    // given damage and finished again.
    std::string finish() const;
};

} // namespace test
} // namespace tarn
