#include "game/objects/Structs.h"

#include <cstddef>
#include <cstring>
#include <typeinfo>

#include "engine/io/LittleEndian.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"

namespace {

// Reads the fields of one record, each checked against the bytes the stream has left. The
// first field that does not fit fails the reader; every later field then reads as nothing, so
// a record's Read runs through its fields and reports the failure once at its end.
//
// Records are nearly always read from a level file or metatype entry already in memory: the
// bytes of a little-endian stream over a plain memory buffer are then taken in place, and the
// buffer's position is moved past them once, when the reader is done. Any other stream is read
// value by value through its own calls.
class FieldReader
{
public:
    [[gnu::always_inline]] explicit FieldReader(DataStream& stream) : m_stream(stream)
    {
        Stream& source = stream.GetSource();
        if (stream.IsBigEndian() || typeid(source) != typeid(BufferStream))
            return;
        auto& buffer = static_cast<BufferStream&>(source);
        const std::int64_t left = static_cast<std::int64_t>(buffer.BufferStream::Size()) - buffer.BufferStream::Tell();
        const unsigned char* at = buffer.GetPtr();
        if (left > 0 && !at)
            return;
        m_buffer = &buffer;
        m_start = m_at = at;
        m_end = left > 0 ? at + left : at;
    }

    [[gnu::always_inline]] ~FieldReader()
    {
        if (m_buffer && m_at != m_start)
            m_buffer->BufferStream::Seek(static_cast<int>(m_at - m_start), 1);
    }

    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    bool Ok() const { return m_ok; }

    [[gnu::always_inline]] void operator()(const char*, std::int32_t& value)
    {
        if (Fits(4))
            value = Int();
    }

    // 16.16 fixed point.
    [[gnu::always_inline]] void operator()(const char*, float& value)
    {
        std::int32_t raw = 0;
        (*this)(nullptr, raw);
        if (m_ok)
            value = static_cast<float>(raw) / 65536.f;
    }

    [[gnu::always_inline]] void operator()(const char*, Structs::SVector3& value)
    {
        (*this)(nullptr, value.x);
        (*this)(nullptr, value.y);
        (*this)(nullptr, value.z);
    }

    // Replaces a string the record may already hold.
    [[gnu::always_inline]] void operator()(const char*, char*& text)
    {
        delete[] text;
        text = nullptr;
        std::int32_t length = 0;
        if (!Count(length, 1))
            return;
        if (length == 0)
            return;
        text = new char[static_cast<std::size_t>(length) + 1];
        if (!Bytes(text, length))
        {
            delete[] text;
            text = nullptr;
            m_ok = false;
            return;
        }
        text[length] = '\0';
    }

    [[gnu::always_inline]] void operator()(const char*, std::vector<std::int32_t>& list)
    {
        list.clear();
        std::int32_t count = 0;
        if (!Count(count, 4))
            return;
        list.resize(static_cast<std::size_t>(count));
        for (std::int32_t& value : list)
            value = Int();
    }

    [[gnu::always_inline]] void operator()(const char*, std::vector<float>& list)
    {
        list.clear();
        std::int32_t count = 0;
        if (!Count(count, 4))
            return;
        list.resize(static_cast<std::size_t>(count));
        for (float& value : list)
            value = static_cast<float>(Int()) / 65536.f;
    }

    [[gnu::always_inline]] void operator()(const char*, std::vector<char*>& list)
    {
        FreeStrings(list);
        std::int32_t count = 0;
        // Every string holds at least its length.
        if (!Count(count, 4))
            return;
        list.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count && m_ok; ++i)
        {
            char* text = nullptr;
            (*this)(nullptr, text);
            list.push_back(text);
        }
    }

    static void FreeStrings(std::vector<char*>& list)
    {
        for (char* text : list)
            delete[] text;
        list.clear();
    }

private:
    [[gnu::always_inline]] std::int64_t Left()
    {
        if (m_buffer)
            return m_end - m_at;
        const std::int64_t left = static_cast<std::int64_t>(m_stream.Size()) - m_stream.Tell();
        return left > 0 ? left : 0;
    }

    [[gnu::always_inline]] bool Fits(std::int64_t bytes)
    {
        if (m_ok && bytes > Left())
            m_ok = false;
        return m_ok;
    }

    // The next int32; the caller has made sure it fits.
    [[gnu::always_inline]] std::int32_t Int()
    {
        if (!m_buffer)
            return m_stream.ReadInt();
        const std::int32_t value = korin::io::le::getS32(m_at);
        m_at += 4;
        return value;
    }

    // The next `count` bytes; the caller has made sure they fit.
    [[gnu::always_inline]] bool Bytes(char* out, std::int32_t count)
    {
        if (!m_buffer)
            return m_stream.Read(out, count) == count;
        std::memcpy(out, m_at, static_cast<std::size_t>(count));
        m_at += count;
        return true;
    }

    // A count or length, and whether `count` items of `itemSize` bytes fit what is left.
    [[gnu::always_inline]] bool Count(std::int32_t& count, std::int64_t itemSize)
    {
        count = 0;
        if (!Fits(4))
            return false;
        const std::int32_t stored = Int();
        if (stored < 0 || !Fits(stored * itemSize))
        {
            m_ok = false;
            return false;
        }
        count = stored;
        return true;
    }

    DataStream& m_stream;
    // Set when the bytes are taken in place: the buffer, where this reader began in it, the
    // next byte and the end of the data.
    BufferStream* m_buffer = nullptr;
    const unsigned char* m_start = nullptr;
    const unsigned char* m_at = nullptr;
    const unsigned char* m_end = nullptr;
    bool m_ok = true;
};

void Free(char*& text)
{
    delete[] text;
    text = nullptr;
}

} // namespace

namespace Structs {

void MoveFields(const std::vector<FieldRef>& to, const std::vector<FieldRef>& from)
{
    for (std::size_t i = 0; i < to.size() && i < from.size(); ++i)
    {
        void* a = to[i].field;
        void* b = from[i].field;
        switch (to[i].kind)
        {
        case FieldRef::k_int:
            *static_cast<std::int32_t*>(a) = *static_cast<std::int32_t*>(b);
            break;
        case FieldRef::k_float:
            *static_cast<float*>(a) = *static_cast<float*>(b);
            break;
        case FieldRef::k_vector:
            *static_cast<SVector3*>(a) = *static_cast<SVector3*>(b);
            break;
        case FieldRef::k_string:
            delete[] *static_cast<char**>(a);
            *static_cast<char**>(a) = Take(*static_cast<char**>(b));
            break;
        case FieldRef::k_intList:
            static_cast<std::vector<std::int32_t>*>(a)->swap(*static_cast<std::vector<std::int32_t>*>(b));
            static_cast<std::vector<std::int32_t>*>(b)->clear();
            break;
        case FieldRef::k_floatList:
            static_cast<std::vector<float>*>(a)->swap(*static_cast<std::vector<float>*>(b));
            static_cast<std::vector<float>*>(b)->clear();
            break;
        case FieldRef::k_stringList:
            FieldReader::FreeStrings(*static_cast<std::vector<char*>*>(a));
            static_cast<std::vector<char*>*>(a)->swap(*static_cast<std::vector<char*>*>(b));
            break;
        }
    }
}

void TakeRecord(GameObjectHeader& to, GameObjectHeader& from)
{
    std::vector<FieldRef> toFields, fromFields;
    to.CollectFields(toFields);
    from.CollectFields(fromFields);
    MoveFields(toFields, fromFields);
}

GameObjectHeader::~GameObjectHeader() { Free(name); }

bool GameObjectHeader::Read(DataStream& stream)
{
    FieldReader in(stream);
    in("classId", classId);
    in("metatype", metatype);
    in("name", name);
    return in.Ok();
}

GameObjectBasic::~GameObjectBasic()
{
    Free(animPrefix);
    Free(followNodeName);
    Free(baseAnim);
    Free(motionNode);
    Free(targetName);
}

bool GameObjectBasic::Read(DataStream& stream)
{
    if (!GameObjectHeader::Read(stream))
        return false;
    FieldReader in(stream);
    in("textureVariant", textureVariant);
    in("animPrefix", animPrefix);
    in("followNodeName", followNodeName);
    in("automat", automat);
    in("conditionValue", conditionValue);
    in("baseAnim", baseAnim);
    in("meleeDamage", meleeDamage);
    in("defaultScriptArgument", defaultScriptArgument);
    in("flags", flags);
    in("lodDistances", lodDistances);
    in("loopTargets", loopTargets);
    in("zoneSizeY", zoneSizeY);
    in("zoneSizeZ", zoneSizeZ);
    in("zoneSizeX", zoneSizeX);
    in("mesh", mesh);
    in("motionNode", motionNode);
    in("obstructsCharacters", obstructsCharacters);
    in("position", position);
    in("rotation", rotation);
    in("scale", scale);
    in("targetName", targetName);
    in("movementType", movementType);
    in("exposedValue", exposedValue);
    return in.Ok();
}

Character::~Character()
{
    Free(displayName);
    Free(groupName);
    Free(followTargetName);
}

bool Character::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("playerTargetChance", playerTargetChance);
    in("aimTimePercent", aimTimePercent);
    in("startAmmo", startAmmo);
    in("armsMetatype", armsMetatype);
    in("attackRange", attackRange);
    in("autoLockDistanceMax", autoLockDistanceMax);
    in("autoLockDistanceMin", autoLockDistanceMin);
    in("autoLockZoneScale", autoLockZoneScale);
    in("bodyPartResistance", bodyPartResistance);
    in("coverTimeMax", coverTimeMax);
    in("coverTimeMin", coverTimeMin);
    in("characterFlags", characterFlags);
    in("displayName", displayName);
    in("shootRange", shootRange);
    in("sounds", sounds);
    in("teamMask", teamMask);
    in("coverChance", coverChance);
    in("canBeFlashed", canBeFlashed);
    in("flinchChance", flinchChance);
    in("objectiveReachRange", objectiveReachRange);
    in("rolledChanceThreshold", rolledChanceThreshold);
    in("rerollInterval", rerollInterval);
    in("canDropGift", canDropGift);
    in("advanceChance", advanceChance);
    in("startGrenades", startGrenades);
    in("grenadeThrowChance", grenadeThrowChance);
    in("groupName", groupName);
    in("health", health);
    in("healthPerDifficulty", healthPerDifficulty);
    in("regenDelay", regenDelay);
    in("regenRate", regenRate);
    in("bleeds", bleeds);
    in("coverFireChance", coverFireChance);
    in("maxAmmo", maxAmmo);
    in("coverReachDistance", coverReachDistance);
    in("hearingRange", hearingRange);
    in("maxGrenades", maxGrenades);
    in("roomActivationDepth", roomActivationDepth);
    in("alertVisibilityDistance", alertVisibilityDistance);
    in("visibilityAngle", visibilityAngle);
    in("visibilityDistance", visibilityDistance);
    in("coverEnemyDistance", coverEnemyDistance);
    in("autoShootDelay", autoShootDelay);
    in("nameStringId", nameStringId);
    in("numAvailableWeapons", numAvailableWeapons);
    in("fleeChance", fleeChance);
    in("advanceDistance", advanceDistance);
    in("advanceLimit", advanceLimit);
    in("showHealthBar", showHealthBar);
    in("grenadeChance", grenadeChance);
    in("sideArmMetatype", sideArmMetatype);
    in("turretGunMetatype", turretGunMetatype);
    in("usePreferredCover", usePreferredCover);
    in("followTargetName", followTargetName);
    in("weapons", weapons);
    return in.Ok();
}

bool Vehicle::Read(DataStream& stream)
{
    if (!Character::Read(stream))
        return false;
    FieldReader in(stream);
    in("acceleration", acceleration);
    in("hitPitchImpulse", hitPitchImpulse);
    in("hitRollImpulse", hitRollImpulse);
    in("engineSound", engineSound);
    in("engineSoundParam", engineSoundParam);
    in("maxSteer", maxSteer);
    in("arrivalDistance", arrivalDistance);
    in("passDistance", passDistance);
    in("pitchSpringDamping", pitchSpringDamping);
    in("pitchSpringStiffness", pitchSpringStiffness);
    in("pitchSpringAngle", pitchSpringAngle);
    in("rollSpringDamping", rollSpringDamping);
    in("rollSpringStiffness", rollSpringStiffness);
    in("rollSpringAngle", rollSpringAngle);
    in("maxSpeed", maxSpeed);
    in("steerReturnRate", steerReturnRate);
    in("steerRate", steerRate);
    return in.Ok();
}

Weapon::~Weapon()
{
    Free(holderPrefix);
    Free(modelPattern);
}

bool Weapon::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("accuracyTable", accuracyTable);
    in("accuracyModifiers", accuracyModifiers);
    in("rangeBands", rangeBands);
    in("aimTime", aimTime);
    in("ammoType", ammoType);
    in("holderPrefix", holderPrefix);
    in("spareFlag", spareFlag);
    in("backDamageMultiplier", backDamageMultiplier);
    in("traceLength", traceLength);
    in("penetrationPercent", penetrationPercent);
    in("traceValue", traceValue);
    in("turnSlowdown", turnSlowdown);
    in("damageTable", damageTable);
    in("ricochetKind", ricochetKind);
    in("spareValue", spareValue);
    in("lockRange", lockRange);
    in("lockRangeIronSight", lockRangeIronSight);
    in("damageMultipliers", damageMultipliers);
    in("impactCycle", impactCycle);
    in("mcIronSightBonus", mcIronSightBonus);
    in("ironSightZoom", ironSightZoom);
    in("ironSightRecoil", ironSightRecoil);
    in("ironSightShake", ironSightShake);
    in("oneHanded", oneHanded);
    in("coneCrouched", coneCrouched);
    in("coneCrouchedAiming", coneCrouchedAiming);
    in("coneStanding", coneStanding);
    in("coneStandingAiming", coneStandingAiming);
    in("mcDamage", mcDamage);
    in("mcFalloffStart", mcFalloffStart);
    in("mcFalloffEnd", mcFalloffEnd);
    in("mcDamageFar", mcDamageFar);
    in("bulletsPerShot", bulletsPerShot);
    in("clipSize", clipSize);
    in("recoilCrouchedSide", recoilCrouchedSide);
    in("recoilCrouchedUpMax", recoilCrouchedUpMax);
    in("recoilSide", recoilSide);
    in("recoilUpMax", recoilUpMax);
    in("weaponRange", weaponRange);
    in("recoilCrouchedUpMin", recoilCrouchedUpMin);
    in("recoilUpMin", recoilUpMin);
    in("recoilRecovery", recoilRecovery);
    in("weaponCategory", weaponCategory);
    in("steadyTime", steadyTime);
    in("roundsPerMinute", roundsPerMinute);
    in("silenced", silenced);
    in("moveSlowdown", moveSlowdown);
    in("traceCycle", traceCycle);
    in("headShotFlag", headShotFlag);
    in("weaponType", weaponType);
    in("modelPattern", modelPattern);
    return in.Ok();
}

bool Turret::Read(DataStream& stream)
{
    if (!Weapon::Read(stream))
        return false;
    FieldReader in(stream);
    in("pitchMin", pitchMin);
    in("sideLimit", sideLimit);
    in("pitchMax", pitchMax);
    in("damping", damping);
    in("follow", follow);
    in("friction", friction);
    return in.Ok();
}

bool Grenade::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("size", size);
    in("fuseTime", fuseTime);
    in("gravity", gravity);
    in("restSpeed", restSpeed);
    return in.Ok();
}

bool Rocket::ReadRecord(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("speed", speed);
    return in.Ok();
}

bool SpawnGroup::ReadRecord(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("maxConcurrent", maxConcurrent);
    return in.Ok();
}

bool SpawnPointMP::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("teamValue", teamValue);
    in("isFlagBase", isFlagBase);
    in("team", team);
    return in.Ok();
}

bool CoverZone::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("spareValue", spareValue);
    in("coverKind", coverKind);
    in("side", side);
    in("mainCharacterOnly", mainCharacterOnly);
    in("needsTrigger", needsTrigger);
    return in.Ok();
}

InteractionZone::~InteractionZone()
{
    Free(animName);
    Free(userAnimPrefix);
}

bool InteractionZone::Read(DataStream& stream)
{
    if (!CoverZone::Read(stream))
        return false;
    FieldReader in(stream);
    in("keepFlag", keepFlag);
    in("alignRotation", alignRotation);
    in("animName", animName);
    in("userAnimPrefix", userAnimPrefix);
    in("testFacing", testFacing);
    return in.Ok();
}

bool FPArms::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("eyelidsMetatype", eyelidsMetatype);
    in("runStepDistance", runStepDistance);
    in("runStepVolume", runStepVolume);
    in("sprintStepDistance", sprintStepDistance);
    in("sprintStepVolume", sprintStepVolume);
    in("stepInterval", stepInterval);
    return in.Ok();
}

TriggerZone::~TriggerZone()
{
    FieldReader::FreeStrings(filterNames);
    FieldReader::FreeStrings(triggerNames);
}

bool TriggerZone::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("spareList", spareList);
    in("actionButtons", actionButtons);
    in("fillTiles", fillTiles);
    in("filterNames", filterNames);
    in("spareValueA", spareValueA);
    in("spareValueB", spareValueB);
    in("useBoundingVolume", useBoundingVolume);
    in("testFacing", testFacing);
    in("notifyTargets", notifyTargets);
    in("triggerId", triggerId);
    in("notifyEnterer", notifyEnterer);
    in("allInside", allInside);
    in("triggerNames", triggerNames);
    return in.Ok();
}

bool PickableObject::Read(DataStream& stream)
{
    if (!TriggerZone::Read(stream))
        return false;
    FieldReader in(stream);
    in("spareValue", spareValue);
    in("itemKinds", itemKinds);
    in("itemAmounts", itemAmounts);
    in("zoneHalfSize", zoneHalfSize);
    return in.Ok();
}

bool WeaponRackZone::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("pickupMetatype", pickupMetatype);
    in("buttonAmmo", buttonAmmo);
    in("buttonWeapons", buttonWeapons);
    return in.Ok();
}

SpawnPoint::~SpawnPoint()
{
    Free(alarmName);
    Free(groupName);
    Free(baseAnim);
    Free(followTargetName);
}

bool SpawnPoint::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in("playerTargetChance", playerTargetChance);
    in("alarmName", alarmName);
    in("spawnAlerted", spawnAlerted);
    in("coverChance", coverChance);
    in("rolledChanceThreshold", rolledChanceThreshold);
    in("rerollInterval", rerollInterval);
    in("dropGift", dropGift);
    in("advanceChance", advanceChance);
    in("grenadeCounts", grenadeCounts);
    in("grenadeThrowChance", grenadeThrowChance);
    in("groupName", groupName);
    in("coverFireChance", coverFireChance);
    in("maxConcurrent", maxConcurrent);
    in("maxAlive", maxAlive);
    in("totalLimit", totalLimit);
    in("batchSize", batchSize);
    in("requireFacing", requireFacing);
    in("weight", weight);
    in("maxDelay", maxDelay);
    in("minDelay", minDelay);
    in("advanceDistance", advanceDistance);
    in("advanceLimit", advanceLimit);
    in("characterFlags", characterFlags);
    in("baseAnim", baseAnim);
    in("objectFlags", objectFlags);
    in("metatypes", metatypes);
    in("grenadeChance", grenadeChance);
    in("waitForEmpty", waitForEmpty);
    in("followTargetName", followTargetName);
    in("weaponMetatype", weaponMetatype);
    return in.Ok();
}

} // namespace Structs
