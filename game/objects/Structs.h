/*
 * Holds the contents of each kind of level object in a struct of its own and lets general code
 * walk the fields without knowing the type. VisitFields names every field of a struct once, base
 * fields first, and CollectFields, virtual and overridden in each type, turns that into FieldRef
 * entries that MoveFields can carry from one record to another. ReadRecord is virtual too, so a
 * GameObjectHeader pointer is enough to fill a whole record. The usual path is to learn the class
 * from a header, make the matching record on the heap, on the stack or in a RecordSlot, call
 * ReadRecord, and then hand over its strings and lists.
 */
#pragma once
// The records of the level object files and of the metatype file. Every record begins with the
// header (class, metatype, name); the class decides which record follows, and every class's
// record extends the common one. Fields are little-endian int32, "fixed" fields are 16.16 fixed
// point converted to float on reading, strings are an int32 count and the bytes (a count of 0
// reads as null), lists are an int32 count and the values.
//
// A record owns its strings and lists until the object's Load takes them over (Take leaves
// null behind). Read refuses a record that does not fit its stream: a count or length is
// checked against the bytes left before anything is allocated, and a record cut short returns
// false. Callers give Read a stream that ends with the record's entry, so a record can never
// read into the next one.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Both readers are used here only by reference, so declaring the names is enough and users of the
// records do not pull in the stream headers.
class DataStream;
class MemoryReader;

namespace Structs {

// Three int32 exactly as stored.
struct SVector3
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
};

// Hands an owned string over to its new owner (who frees it with delete[]).
inline char* Take(char*& text)
{
    // The source has to be cleared in the same step: a pointer left in the record would be freed
    // by two owners. Taking a null string gives null, and so does taking the same string twice.
    char* taken = text;
    text = nullptr;
    return taken;
}

// One field of a record as the field list gives it, for moving a record's fields into another.
struct FieldRef
{
    // Tells the code that uses a FieldRef which type to cast the field pointer back to. A new
    // field type needs an entry here, an overload in FieldCollector and handling wherever the
    // kinds are told apart.
    enum Kind
    {
        k_int,
        k_float,
        k_vector,
        k_string,
        k_intList,
        k_floatList,
        k_stringList
    };
    Kind kind;
    // Address of the member inside the record, not of its contents: for k_string it is a char**,
    // for k_stringList a std::vector<char*>*. It is valid only while that record lives, so a list
    // collected from a record must not be used after the record is destroyed.
    void* field;
    // Not owned and not to be freed: the field lists pass string literals, which outlive every
    // record.
    const char* name;
};

// The visitor behind CollectFields. The type of the member picks the overload, so the kind always
// matches the pointer stored beside it. All parameters are non-const references: a member of some
// other type, such as bool, finds no overload and stops the build instead of being stored under a
// wrong kind.
struct FieldCollector
{
    // Entries are appended and what the list held before stays. A caller that reuses a list has to
    // clear it first, or the positions no longer match those of another record's list.
    std::vector<FieldRef>& out;
    void operator()(const char* name, std::int32_t& v) { out.push_back({FieldRef::k_int, &v, name}); }
    void operator()(const char* name, float& v) { out.push_back({FieldRef::k_float, &v, name}); }
    void operator()(const char* name, SVector3& v) { out.push_back({FieldRef::k_vector, &v, name}); }
    void operator()(const char* name, char*& v) { out.push_back({FieldRef::k_string, &v, name}); }
    void operator()(const char* name, std::vector<std::int32_t>& v) { out.push_back({FieldRef::k_intList, &v, name}); }
    void operator()(const char* name, std::vector<float>& v) { out.push_back({FieldRef::k_floatList, &v, name}); }
    void operator()(const char* name, std::vector<char*>& v) { out.push_back({FieldRef::k_stringList, &v, name}); }
};

// Moves every field of `from` into the same field of `to` (both lists of one record type):
// values are copied, strings and lists change owner and `from` keeps null and empty ones.
void MoveFields(const std::vector<FieldRef>& to, const std::vector<FieldRef>& from);

// Named ahead of its definition because TakeRecord takes it by reference. Through the header type
// it accepts any two records, and the virtual CollectFields can give the fields of their real
// types.
struct GameObjectHeader;
// Moves the fields of `from` into `to`, as far as both records' own types reach (a record of
// a derived type takes every field of a record of the same type).
void TakeRecord(GameObjectHeader& to, GameObjectHeader& from);

// Root of all records and the only type general code needs to hold. Reading a plain
// GameObjectHeader gives the class, and with it the type to make for the full record, whose field
// list starts with these same three fields.
struct GameObjectHeader
{
    // Has to be spelled out: declaring the copy constructor below, even as deleted, stops the
    // compiler from supplying a default constructor.
    GameObjectHeader() = default;
    // Virtual because records are destroyed through this type, as RecordSlot does. Without it the
    // strings and lists of the derived record would not be released.
    virtual ~GameObjectHeader();
    // A copy would hold the same string pointers as the original, and both destructors would own
    // them. Deleting the copy also leaves the type without a move, so contents change hands
    // through Take, MoveFields or TakeRecord.
    GameObjectHeader(const GameObjectHeader&) = delete;
    GameObjectHeader& operator=(const GameObjectHeader&) = delete;

    // A block from the program's hooks, zero-filled like every block. Null when there is no
    // memory (the new expression then makes nothing).
    static void* operator new(std::size_t size) noexcept;
    // Counterpart of the operator new above, reached by a delete expression on a heap record.
    // RecordSlot runs the destructor alone and so never comes here with a pointer into its own
    // storage.
    static void operator delete(void* block) noexcept;

    // False when the record runs past the stream (fields read so far keep their values).
    bool Read(DataStream& stream);
    // Reads the record of the object's own type (false when it does not fit the stream).
    virtual bool ReadRecord(DataStream& stream) { return Read(stream); }
    // The same from bytes in memory, which it passes over (they end with the record's entry).
    virtual bool ReadRecord(MemoryReader& in);
    // Every field of the record's own type, in file order.
    virtual void CollectFields(std::vector<FieldRef>& out)
    {
        // Needs a name because VisitFields takes its visitor by non-const reference, which a
        // temporary cannot bind to.
        FieldCollector collector{out};
        VisitFields(collector);
    }

    // Every field in file order, the base record's first: v("field", field).
    template <class Visitor> void VisitFields(Visitor& v)
    {
        // These three lead every record's list, at positions 0, 1 and 2. Derived types add only
        // behind their base's fields, so the list of a base type is always the beginning of the
        // list of a type derived from it.
        v("classId", classId);
        v("metatype", metatype);
        v("name", name);
    }

    // Every number and pointer in the records needs an initialiser like this one. Heap records
    // come from a zero-filled block, but those on the stack or in a RecordSlot do not, and a read
    // that fails halfway leaves the remaining fields at their starting values.
    std::int32_t classId = -1;
    std::int32_t metatype = -1;
    // Owned by the record and null when the file holds an empty string, so users must check for
    // null before treating it as text.
    char* name = nullptr;
};

// The common record of every class.
struct GameObjectBasic : GameObjectHeader
{
    // Types that add char* fields declare a destructor, since a raw pointer does not free what it
    // owns. Types that add only numbers and lists of numbers do without, as std::vector cleans up
    // after itself.
    ~GameObjectBasic() override;
    // Not virtual: it hides the header's Read, and the static type of the caller's variable
    // decides which one runs. Called through a GameObjectHeader pointer, Read would stop after the
    // three header fields, so code that does not know the type has to call ReadRecord.
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    // The two ReadRecord overloads go together. A type that overrides only one hides the other
    // from callers that use the type directly, and through a base pointer the other source would
    // still read the base's shorter record.
    bool ReadRecord(MemoryReader& in) override;

    // A template cannot be virtual, so this only hides the base version. The virtual CollectFields
    // is what leads from a base pointer to the right list.
    template <class Visitor> void VisitFields(Visitor& v)
    {
        // The base has to be named: a plain VisitFields(v) would find this same function and call
        // itself without end.
        GameObjectHeader::VisitFields(v);
        v("textureVariant", textureVariant);
        v("animPrefix", animPrefix);
        v("followNodeName", followNodeName);
        v("automat", automat);
        v("conditionValue", conditionValue);
        v("baseAnim", baseAnim);
        v("meleeDamage", meleeDamage);
        v("defaultScriptArgument", defaultScriptArgument);
        v("flags", flags);
        v("lodDistances", lodDistances);
        v("loopTargets", loopTargets);
        // The sizes are stored in the order Y, Z, X. The values 10, 20, 30 in the file therefore
        // mean 10 along Y, 20 along Z and 30 along X; sorting these lines by axis would assign
        // them wrongly.
        v("zoneSizeY", zoneSizeY);
        v("zoneSizeZ", zoneSizeZ);
        v("zoneSizeX", zoneSizeX);
        v("mesh", mesh);
        v("motionNode", motionNode);
        v("obstructsCharacters", obstructsCharacters);
        v("position", position);
        v("rotation", rotation);
        // Stored values of 100, 50, 200 land in scale.x, scale.y and scale.z in that order and
        // mean 100 percent along x, 50 along z and 200 along y. The swap is left to whoever uses
        // the vector; the record keeps the file's order.
        v("scale", scale);
        v("targetName", targetName);
        v("movementType", movementType);
        v("exposedValue", exposedValue);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        // The body reads the same as the header's, yet the override is needed: VisitFields is
        // bound at compile time to the class it is written in. Without it a common record would
        // give 3 entries instead of 26, and the other 23 fields would be left behind in a move.
        // The same holds for every type below.
        FieldCollector collector{out};
        VisitFields(collector);
    }

    // −1: a random choice of 0 and 1; −2: a random choice of 0 to 3.
    std::int32_t textureVariant = 0;
    char* animPrefix = nullptr;
    char* followNodeName = nullptr;
    // The object's own state automat when not empty.
    std::vector<std::int32_t> automat;
    std::int32_t conditionValue = 0;
    char* baseAnim = nullptr;
    std::int32_t meleeDamage = 0;
    std::int32_t defaultScriptArgument = 0;
    std::int32_t flags = 0;
    // Read from 16.16 fixed point, hence a list of float and not of int32. An empty list is valid,
    // so the count has to be checked before the first entry is used.
    std::vector<float> lodDistances;
    std::int32_t loopTargets = 0;
    // Negative: no explicit size.
    std::int32_t zoneSizeY = -1;
    std::int32_t zoneSizeZ = -1;
    std::int32_t zoneSizeX = -1;
    // −1: no 3D object.
    std::int32_t mesh = -1;
    char* motionNode = nullptr;
    // Stays an int32 like the other numbers in the file. Making it a bool would change its size
    // against the stored field and leave it without a FieldCollector overload.
    std::int32_t obstructsCharacters = 0;
    SVector3 position;
    // Whole degrees: x pitch, y yaw, z roll.
    SVector3 rotation;
    // Percent, stored as x, then z, then y: scale.y holds the z scale and scale.z the y scale.
    SVector3 scale;
    char* targetName = nullptr;
    std::int32_t movementType = 0;
    std::int32_t exposedValue = 0;
};

// Adds 55 fields to the 26 common ones, so its list has 81 entries and its own fields start at
// position 26.
struct Character : GameObjectBasic
{
    // Needed for displayName, groupName and followTargetName, which the record owns until they are
    // taken.
    ~Character() override;
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("playerTargetChance", playerTargetChance);
        v("aimTimePercent", aimTimePercent);
        v("startAmmo", startAmmo);
        v("armsMetatype", armsMetatype);
        v("attackRange", attackRange);
        // The file stores the maximum before the minimum, here and for the cover times below. Both
        // are int32, so swapping them by mistake would raise no error and only exchange the
        // values.
        v("autoLockDistanceMax", autoLockDistanceMax);
        v("autoLockDistanceMin", autoLockDistanceMin);
        v("autoLockZoneScale", autoLockZoneScale);
        v("bodyPartResistance", bodyPartResistance);
        v("coverTimeMax", coverTimeMax);
        v("coverTimeMin", coverTimeMin);
        v("characterFlags", characterFlags);
        v("displayName", displayName);
        v("shootRange", shootRange);
        v("sounds", sounds);
        v("teamMask", teamMask);
        v("coverChance", coverChance);
        v("canBeFlashed", canBeFlashed);
        v("flinchChance", flinchChance);
        v("objectiveReachRange", objectiveReachRange);
        v("rolledChanceThreshold", rolledChanceThreshold);
        v("rerollInterval", rerollInterval);
        v("canDropGift", canDropGift);
        v("advanceChance", advanceChance);
        v("startGrenades", startGrenades);
        v("grenadeThrowChance", grenadeThrowChance);
        v("groupName", groupName);
        v("health", health);
        v("healthPerDifficulty", healthPerDifficulty);
        v("regenDelay", regenDelay);
        v("regenRate", regenRate);
        v("bleeds", bleeds);
        v("coverFireChance", coverFireChance);
        v("maxAmmo", maxAmmo);
        v("coverReachDistance", coverReachDistance);
        v("hearingRange", hearingRange);
        v("maxGrenades", maxGrenades);
        v("roomActivationDepth", roomActivationDepth);
        v("alertVisibilityDistance", alertVisibilityDistance);
        v("visibilityAngle", visibilityAngle);
        v("visibilityDistance", visibilityDistance);
        v("coverEnemyDistance", coverEnemyDistance);
        v("autoShootDelay", autoShootDelay);
        v("nameStringId", nameStringId);
        v("numAvailableWeapons", numAvailableWeapons);
        v("fleeChance", fleeChance);
        v("advanceDistance", advanceDistance);
        v("advanceLimit", advanceLimit);
        v("showHealthBar", showHealthBar);
        v("grenadeChance", grenadeChance);
        v("sideArmMetatype", sideArmMetatype);
        v("turretGunMetatype", turretGunMetatype);
        v("usePreferredCover", usePreferredCover);
        v("followTargetName", followTargetName);
        v("weapons", weapons);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t playerTargetChance = 0;
    std::int32_t aimTimePercent = 0;
    // This list, maxAmmo, startGrenades and maxGrenades each carry their own count in the file.
    // Nothing in the record makes the lengths agree, so an index that is valid for one has to be
    // checked again for another.
    std::vector<std::int32_t> startAmmo;
    std::int32_t armsMetatype = -1;
    std::int32_t attackRange = 0;
    std::int32_t autoLockDistanceMax = 0;
    std::int32_t autoLockDistanceMin = 0;
    std::int32_t autoLockZoneScale = 0;
    std::vector<float> bodyPartResistance;
    std::int32_t coverTimeMax = 0;
    std::int32_t coverTimeMin = 0;
    std::int32_t characterFlags = 0;
    char* displayName = nullptr;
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
    char* groupName = nullptr;
    std::int32_t health = 0;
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
    // Starts at −1, as visibilityDistance does, while hearingRange and attackRange start at 0. A
    // record that was never filled is therefore not zero throughout.
    std::int32_t alertVisibilityDistance = -1;
    std::int32_t visibilityAngle = 0;
    std::int32_t visibilityDistance = -1;
    std::int32_t coverEnemyDistance = 0;
    std::int32_t autoShootDelay = 0;
    std::int32_t nameStringId = -1;
    std::int32_t numAvailableWeapons = -1;
    std::int32_t fleeChance = 0;
    std::int32_t advanceDistance = 0;
    std::int32_t advanceLimit = 0;
    std::int32_t showHealthBar = 0;
    std::int32_t grenadeChance = 0;
    std::int32_t sideArmMetatype = -1;
    std::int32_t turretGunMetatype = -1;
    std::int32_t usePreferredCover = 0;
    char* followTargetName = nullptr;
    std::vector<std::int32_t> weapons;
};

// Extends the character record, not just the common one: a vehicle's entry in the file holds all
// 81 character fields and then these 17. A field added to Character moves the vehicle's own fields
// back as well. Since it adds nothing but int32, it needs no destructor of its own.
struct Vehicle : Character
{
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        Character::VisitFields(v);
        v("acceleration", acceleration);
        v("hitPitchImpulse", hitPitchImpulse);
        v("hitRollImpulse", hitRollImpulse);
        v("engineSound", engineSound);
        v("engineSoundParam", engineSoundParam);
        v("maxSteer", maxSteer);
        v("arrivalDistance", arrivalDistance);
        v("passDistance", passDistance);
        v("pitchSpringDamping", pitchSpringDamping);
        v("pitchSpringStiffness", pitchSpringStiffness);
        v("pitchSpringAngle", pitchSpringAngle);
        v("rollSpringDamping", rollSpringDamping);
        v("rollSpringStiffness", rollSpringStiffness);
        v("rollSpringAngle", rollSpringAngle);
        v("maxSpeed", maxSpeed);
        v("steerReturnRate", steerReturnRate);
        v("steerRate", steerRate);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t acceleration = 0;
    std::int32_t hitPitchImpulse = 0;
    std::int32_t hitRollImpulse = 0;
    std::int32_t engineSound = -1;
    std::int32_t engineSoundParam = 0;
    std::int32_t maxSteer = 0;
    std::int32_t arrivalDistance = 0;
    std::int32_t passDistance = 0;
    std::int32_t pitchSpringDamping = 0;
    std::int32_t pitchSpringStiffness = 0;
    std::int32_t pitchSpringAngle = 0;
    std::int32_t rollSpringDamping = 0;
    std::int32_t rollSpringStiffness = 0;
    std::int32_t rollSpringAngle = 0;
    std::int32_t maxSpeed = 0;
    std::int32_t steerReturnRate = 0;
    std::int32_t steerRate = 0;
};

// Adds 51 fields to the common record, 77 in all. Turret builds on this list, so a change here
// changes the layout of both records.
struct Weapon : GameObjectBasic
{
    // Needed for holderPrefix and modelPattern; the lists release themselves.
    ~Weapon() override;
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("accuracyTable", accuracyTable);
        v("accuracyModifiers", accuracyModifiers);
        v("rangeBands", rangeBands);
        v("aimTime", aimTime);
        v("ammoType", ammoType);
        v("holderPrefix", holderPrefix);
        v("spareFlag", spareFlag);
        // A stored 98304 arrives here as 98304 / 65536 = 1.5. Since the member is a float,
        // FieldCollector files it as k_float; treating the raw int32 as the multiplier would make
        // it 65536 times too large.
        v("backDamageMultiplier", backDamageMultiplier);
        v("traceLength", traceLength);
        v("penetrationPercent", penetrationPercent);
        v("traceValue", traceValue);
        v("turnSlowdown", turnSlowdown);
        v("damageTable", damageTable);
        v("ricochetKind", ricochetKind);
        v("spareValue", spareValue);
        v("lockRange", lockRange);
        v("lockRangeIronSight", lockRangeIronSight);
        v("damageMultipliers", damageMultipliers);
        v("impactCycle", impactCycle);
        v("mcIronSightBonus", mcIronSightBonus);
        v("ironSightZoom", ironSightZoom);
        v("ironSightRecoil", ironSightRecoil);
        v("ironSightShake", ironSightShake);
        v("oneHanded", oneHanded);
        v("coneCrouched", coneCrouched);
        v("coneCrouchedAiming", coneCrouchedAiming);
        v("coneStanding", coneStanding);
        v("coneStandingAiming", coneStandingAiming);
        v("mcDamage", mcDamage);
        v("mcFalloffStart", mcFalloffStart);
        v("mcFalloffEnd", mcFalloffEnd);
        v("mcDamageFar", mcDamageFar);
        v("bulletsPerShot", bulletsPerShot);
        v("clipSize", clipSize);
        v("recoilCrouchedSide", recoilCrouchedSide);
        // The maximum comes well before recoilCrouchedUpMin, with other fields in between, and
        // recoilUpMax and recoilUpMin are split in the same way. The pairs cannot be read as two
        // values in a row.
        v("recoilCrouchedUpMax", recoilCrouchedUpMax);
        v("recoilSide", recoilSide);
        v("recoilUpMax", recoilUpMax);
        v("weaponRange", weaponRange);
        v("recoilCrouchedUpMin", recoilCrouchedUpMin);
        v("recoilUpMin", recoilUpMin);
        v("recoilRecovery", recoilRecovery);
        v("weaponCategory", weaponCategory);
        v("steadyTime", steadyTime);
        v("roundsPerMinute", roundsPerMinute);
        v("silenced", silenced);
        v("moveSlowdown", moveSlowdown);
        v("traceCycle", traceCycle);
        v("headShotFlag", headShotFlag);
        v("weaponType", weaponType);
        v("modelPattern", modelPattern);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::vector<std::int32_t> accuracyTable;
    std::vector<std::int32_t> accuracyModifiers;
    std::vector<std::int32_t> rangeBands;
    std::int32_t aimTime = 0;
    std::int32_t ammoType = 0;
    char* holderPrefix = nullptr;
    std::int32_t spareFlag = 0;
    // The only single fixed-point field of all records.
    float backDamageMultiplier = 0.f;
    std::int32_t traceLength = 0;
    std::int32_t penetrationPercent = 0;
    std::int32_t traceValue = 0;
    std::int32_t turnSlowdown = 0;
    std::vector<std::int32_t> damageTable;
    std::int32_t ricochetKind = 0;
    std::int32_t spareValue = 0;
    std::int32_t lockRange = 0;
    std::int32_t lockRangeIronSight = 0;
    std::vector<float> damageMultipliers;
    std::int32_t impactCycle = 0;
    std::int32_t mcIronSightBonus = 0;
    std::int32_t ironSightZoom = 0;
    std::int32_t ironSightRecoil = 0;
    std::int32_t ironSightShake = 0;
    std::int32_t oneHanded = 0;
    // The four cone lists are separate lists with a count each, so one of them may be empty while
    // the others are filled.
    std::vector<std::int32_t> coneCrouched;
    std::vector<std::int32_t> coneCrouchedAiming;
    std::vector<std::int32_t> coneStanding;
    std::vector<std::int32_t> coneStandingAiming;
    std::int32_t mcDamage = 0;
    std::int32_t mcFalloffStart = -1;
    std::int32_t mcFalloffEnd = 0;
    std::int32_t mcDamageFar = 0;
    std::int32_t bulletsPerShot = 0;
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
    std::int32_t roundsPerMinute = 0;
    std::int32_t silenced = 0;
    std::int32_t moveSlowdown = 0;
    std::int32_t traceCycle = 0;
    std::int32_t headShotFlag = 0;
    std::int32_t weaponType = 0;
    char* modelPattern = nullptr;
};

// A weapon record with 6 more fields, 83 in all. Code that handles a Weapon can take a turret's
// record by its base, but Weapon::Read on it would leave these six at 0.
struct Turret : Weapon
{
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        Weapon::VisitFields(v);
        // sideLimit stands between the two pitch limits in the file, so the order here must not be
        // tidied into min, max, side.
        v("pitchMin", pitchMin);
        v("sideLimit", sideLimit);
        v("pitchMax", pitchMax);
        v("damping", damping);
        v("follow", follow);
        v("friction", friction);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t pitchMin = 0;
    std::int32_t sideLimit = 0;
    std::int32_t pitchMax = 0;
    std::int32_t damping = 0;
    std::int32_t follow = 0;
    std::int32_t friction = 0;
};

// Its list shows the rule for all types: positions 0 to 25 are the common fields and 26 to 29 are
// size, fuseTime, gravity and restSpeed. Against a GameObjectBasic only the first 26 have a
// partner.
struct Grenade : GameObjectBasic
{
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("size", size);
        v("fuseTime", fuseTime);
        v("gravity", gravity);
        v("restSpeed", restSpeed);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    // Diameter; the collision radius is half of it.
    std::int32_t size = 0;
    std::int32_t fuseTime = 0;
    std::int32_t gravity = 0;
    std::int32_t restSpeed = 0;
};

// Read as the common record and one int32.
struct Rocket : GameObjectBasic
{
    // There is no Read of this type. Calling Read on a Rocket finds GameObjectBasic::Read, which
    // ends before speed and leaves it at 0, so a rocket has to be read through ReadRecord.
    bool ReadRecord(DataStream& stream) override;
    bool ReadRecord(MemoryReader& in) override;
    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("speed", speed);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t speed = 0;
};

// Read as the common record and one int32.
struct SpawnGroup : GameObjectBasic
{
    // As with Rocket, only ReadRecord fills the whole record; the inherited Read would leave
    // maxConcurrent at 0.
    bool ReadRecord(DataStream& stream) override;
    bool ReadRecord(MemoryReader& in) override;
    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("maxConcurrent", maxConcurrent);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t maxConcurrent = 0;
};

// teamValue and team are two separate stored fields with isFlagBase between them. They also start
// differently, at 0 and at −1, so one cannot stand in for the other.
struct SpawnPointMP : GameObjectBasic
{
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("teamValue", teamValue);
        v("isFlagBase", isFlagBase);
        v("team", team);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t teamValue = 0;
    std::int32_t isFlagBase = 0;
    // −1: the default team.
    std::int32_t team = -1;
};

// Also the base of InteractionZone, whose own fields follow these five in the file. A field added
// here therefore has to be present in both kinds of entry.
struct CoverZone : GameObjectBasic
{
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("spareValue", spareValue);
        v("coverKind", coverKind);
        v("side", side);
        v("mainCharacterOnly", mainCharacterOnly);
        v("needsTrigger", needsTrigger);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t spareValue = 0;
    std::int32_t coverKind = 0;
    std::int32_t side = 0;
    std::int32_t mainCharacterOnly = 0;
    std::int32_t needsTrigger = 0;
};

// Holds 36 fields: the 26 common ones, 5 from CoverZone and 5 of its own. Unlike its base it owns
// strings of its own, animName and userAnimPrefix, hence the destructor.
struct InteractionZone : CoverZone
{
    ~InteractionZone() override;
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        CoverZone::VisitFields(v);
        v("keepFlag", keepFlag);
        v("alignRotation", alignRotation);
        v("animName", animName);
        v("userAnimPrefix", userAnimPrefix);
        v("testFacing", testFacing);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t keepFlag = 0;
    std::int32_t alignRotation = 0;
    // May hold '*'.
    char* animName = nullptr;
    char* userAnimPrefix = nullptr;
    std::int32_t testFacing = 0;
};

// Six int32 on top of the common record and nothing owned, so the inherited destructor is enough.
// Only eyelidsMetatype starts at −1, the others at 0.
struct FPArms : GameObjectBasic
{
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("eyelidsMetatype", eyelidsMetatype);
        v("runStepDistance", runStepDistance);
        v("runStepVolume", runStepVolume);
        v("sprintStepDistance", sprintStepDistance);
        v("sprintStepVolume", sprintStepVolume);
        v("stepInterval", stepInterval);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t eyelidsMetatype = -1;
    std::int32_t runStepDistance = 0;
    std::int32_t runStepVolume = 0;
    std::int32_t sprintStepDistance = 0;
    std::int32_t sprintStepVolume = 0;
    std::int32_t stepInterval = 0;
};

struct TriggerZone : GameObjectBasic
{
    // The two name lists need it: std::vector<char*> frees its array of pointers but not the
    // strings they point to.
    ~TriggerZone() override;
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("spareList", spareList);
        v("actionButtons", actionButtons);
        v("fillTiles", fillTiles);
        v("filterNames", filterNames);
        v("spareValueA", spareValueA);
        v("spareValueB", spareValueB);
        v("useBoundingVolume", useBoundingVolume);
        v("testFacing", testFacing);
        v("notifyTargets", notifyTargets);
        v("triggerId", triggerId);
        v("notifyEnterer", notifyEnterer);
        v("allInside", allInside);
        v("triggerNames", triggerNames);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::vector<std::int32_t> spareList;
    std::vector<std::int32_t> actionButtons;
    std::int32_t fillTiles = 0;
    // Empty names read as null entries.
    std::vector<char*> filterNames;
    std::int32_t spareValueA = 0;
    std::int32_t spareValueB = 0;
    std::int32_t useBoundingVolume = 0;
    std::int32_t testFacing = 0;
    std::int32_t notifyTargets = 0;
    std::int32_t triggerId = -1;
    std::int32_t notifyEnterer = 0;
    std::int32_t allInside = 0;
    // Each entry is an owned string of its own. When the list moves to a new owner, that owner has
    // to free the strings one by one as well as drop the list.
    std::vector<char*> triggerNames;
};

// Extends the trigger record, so it carries all 13 trigger fields, both name lists included,
// before these four. Its additions clean up by themselves, and the inherited destructor deals with
// the names.
struct PickableObject : TriggerZone
{
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        TriggerZone::VisitFields(v);
        v("spareValue", spareValue);
        v("itemKinds", itemKinds);
        v("itemAmounts", itemAmounts);
        v("zoneHalfSize", zoneHalfSize);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t spareValue = 0;
    // Stored apart from itemAmounts and with a count of its own. Code that walks both lists by one
    // index has to keep within the shorter of them.
    std::vector<std::int32_t> itemKinds;
    std::vector<std::int32_t> itemAmounts;
    std::int32_t zoneHalfSize = 0;
};

struct WeaponRackZone : GameObjectBasic
{
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("pickupMetatype", pickupMetatype);
        v("buttonAmmo", buttonAmmo);
        v("buttonWeapons", buttonWeapons);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    std::int32_t pickupMetatype = -1;
    // As with the item lists of PickableObject, nothing here ties the length of buttonAmmo to that
    // of buttonWeapons.
    std::vector<std::int32_t> buttonAmmo;
    std::vector<std::int32_t> buttonWeapons;
};

// Override fields hold −1 to leave the spawned character's own value.
struct SpawnPoint : GameObjectBasic
{
    // Needed for alarmName, groupName, followTargetName and this type's own baseAnim.
    ~SpawnPoint() override;
    bool Read(DataStream& stream);
    bool ReadRecord(DataStream& stream) override { return Read(stream); }
    bool ReadRecord(MemoryReader& in) override;

    template <class Visitor> void VisitFields(Visitor& v)
    {
        GameObjectBasic::VisitFields(v);
        v("playerTargetChance", playerTargetChance);
        v("alarmName", alarmName);
        v("spawnAlerted", spawnAlerted);
        v("coverChance", coverChance);
        v("rolledChanceThreshold", rolledChanceThreshold);
        v("rerollInterval", rerollInterval);
        v("dropGift", dropGift);
        v("advanceChance", advanceChance);
        v("grenadeCounts", grenadeCounts);
        v("grenadeThrowChance", grenadeThrowChance);
        v("groupName", groupName);
        v("coverFireChance", coverFireChance);
        v("maxConcurrent", maxConcurrent);
        v("maxAlive", maxAlive);
        v("totalLimit", totalLimit);
        v("batchSize", batchSize);
        v("requireFacing", requireFacing);
        v("weight", weight);
        // Maximum first, then minimum: stored values of 8 and 3 mean a delay between 3 and 8.
        v("maxDelay", maxDelay);
        v("minDelay", minDelay);
        v("advanceDistance", advanceDistance);
        v("advanceLimit", advanceLimit);
        v("characterFlags", characterFlags);
        // Names this type's own member and not the one in GameObjectBasic. The list of a spawn
        // point thus has two entries called "baseAnim", at positions 8 and 49, so fields must be
        // matched by position and not by name alone.
        v("baseAnim", baseAnim);
        v("objectFlags", objectFlags);
        v("metatypes", metatypes);
        v("grenadeChance", grenadeChance);
        v("waitForEmpty", waitForEmpty);
        v("followTargetName", followTargetName);
        v("weaponMetatype", weaponMetatype);
    }
    void CollectFields(std::vector<FieldRef>& out) override
    {
        FieldCollector collector{out};
        VisitFields(collector);
    }

    // Starts at −1 where the field of the same name in Character starts at 0. Zero is a value a
    // spawn point can really impose, so a test for an override has to compare with −1 and not with
    // 0.
    std::int32_t playerTargetChance = -1;
    char* alarmName = nullptr;
    std::int32_t spawnAlerted = 0;
    std::int32_t coverChance = -1;
    std::int32_t rolledChanceThreshold = -1;
    std::int32_t rerollInterval = -1;
    std::int32_t dropGift = 0;
    std::int32_t advanceChance = -1;
    // A list has no −1 of its own; what a record without values leaves here is an empty list.
    std::vector<std::int32_t> grenadeCounts;
    std::int32_t grenadeThrowChance = -1;
    char* groupName = nullptr;
    std::int32_t coverFireChance = -1;
    std::int32_t maxConcurrent = 0;
    std::int32_t maxAlive = 0;
    std::int32_t totalLimit = -1;
    std::int32_t batchSize = 0;
    std::int32_t requireFacing = 0;
    std::int32_t weight = 0;
    std::int32_t maxDelay = 0;
    std::int32_t minDelay = 0;
    std::int32_t advanceDistance = -1;
    std::int32_t advanceLimit = -1;
    // Starts at 0, as objectFlags does, so the −1 rule of the number overrides does not apply to
    // an unread record here.
    std::int32_t characterFlags = 0;
    // Hides GameObjectBasic::baseAnim. Both strings exist in a spawn point and are owned
    // separately; the common one is reached only with the base's name in front or through a base
    // pointer.
    char* baseAnim = nullptr;
    std::int32_t objectFlags = 0;
    std::vector<std::int32_t> metatypes;
    std::int32_t grenadeChance = -1;
    std::int32_t waitForEmpty = 0;
    char* followTargetName = nullptr;
    std::int32_t weaponMetatype = -1;
};

// Room for one record of any type at a time. A record is made in it in place of the one it
// held, and destroyed by the next or with the slot: records read one after another through a
// slot take no heap block of their own, as those the manager reads on the stack.
class RecordSlot
{
public:
    RecordSlot() = default;
    // Destroys the last record, so strings that nobody took do not outlive the slot.
    ~RecordSlot() { Clear(); }
    // m_record points into this object's own storage. A copied slot would point into the other
    // slot's bytes, and both would destroy the same record.
    RecordSlot(const RecordSlot&) = delete;
    RecordSlot& operator=(const RecordSlot&) = delete;

    // Gives an empty record with its default values, which the caller still has to read. Record
    // must derive from GameObjectHeader, or the assignment to m_record does not compile. Each call
    // ends the life of the record before it, so earlier pointers, and FieldRefs collected from
    // that record, are no longer valid.
    template <class Record> Record* Emplace()
    {
        // Checked for each type the slot is used with, at compile time. If a record outgrows the
        // 768 bytes after fields are added, the build stops here and m_storage has to be enlarged.
        static_assert(sizeof(Record) <= sizeof(m_storage) && alignof(Record) <= alignof(std::max_align_t));
        // Has to come before the construction: the new record takes the same bytes, and
        // overwriting the old one first would lose the strings and lists it still owns.
        Clear();
        // The global form: records have their own operator new.
        Record* record = ::new (static_cast<void*>(m_storage)) Record;
        // Set only once the record is fully built, so the slot never refers to bytes that hold no
        // record. Stored as the header type, it still reaches the real type through the virtual
        // functions.
        m_record = record;
        return record;
    }

    // The record held; null for none.
    GameObjectHeader* Get() const { return m_record; }
    // May be called at any time, also on an empty slot or twice in a row. It ends the record but
    // frees no block, since the storage belongs to the slot.
    void Clear()
    {
        if (m_record)
            m_record->~GameObjectHeader();
        // Without this the next Emplace, or the slot's own destructor, would destroy the same
        // record a second time.
        m_record = nullptr;
    }

private:
    // Either null or the record that lives in m_storage; it never points to a heap record, so it
    // must not be passed to delete.
    GameObjectHeader* m_record = nullptr;
    // Raw bytes aligned for any ordinary type, with no record in them until Emplace. They are not
    // cleared between records, so a new one relies on its member initialisers alone for its
    // starting values.
    alignas(std::max_align_t) unsigned char m_storage[768];
};

} // namespace Structs
