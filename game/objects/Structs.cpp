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

#if defined(__SANITIZE_ADDRESS__)
#define TARN_RECORD_BLOCKS_KEPT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_RECORD_BLOCKS_KEPT 0
#endif
#endif
#ifndef TARN_RECORD_BLOCKS_KEPT
// Under the address sanitizer every record gets a fresh block, so a record used after it
// was freed is still found.
#define TARN_RECORD_BLOCKS_KEPT 1
#endif

// Freed record blocks by size, for the next record of that size. There are as many sizes as
// record types; a few blocks of each are enough for reading one entry after another.
class RecordBlocks
{
public:
    static constexpr int k_sizes = 24;
    static constexpr int k_blocksPerSize = 4;

    ~RecordBlocks()
    {
        for (Size& entry : m_sizes)
            for (int i = 0; i < entry.count; ++i)
                ::operator delete(entry.blocks[i]);
        // Records freed later in the thread's (or the program's) end go back to the heap.
        m_closed = true;
    }

    void* Take(std::size_t size)
    {
        if (m_closed)
            return nullptr;
        for (Size& entry : m_sizes)
            if (entry.size == size)
                return entry.count > 0 ? entry.blocks[--entry.count] : nullptr;
        return nullptr;
    }

    // False when the block is not kept (its size has enough, or too many sizes are kept).
    bool Keep(void* block, std::size_t size)
    {
        if (m_closed)
            return false;
        for (Size& entry : m_sizes)
        {
            if (entry.size == 0)
                entry.size = size;
            if (entry.size != size)
                continue;
            if (entry.count == k_blocksPerSize)
                return false;
            entry.blocks[entry.count++] = block;
            return true;
        }
        return false;
    }

private:
    struct Size
    {
        std::size_t size = 0;
        int count = 0;
        void* blocks[k_blocksPerSize] = {};
    };
    Size m_sizes[k_sizes];
    bool m_closed = false;
};

#if TARN_RECORD_BLOCKS_KEPT
thread_local RecordBlocks t_recordBlocks;
#endif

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

void* GameObjectHeader::operator new(std::size_t size)
{
#if TARN_RECORD_BLOCKS_KEPT
    if (void* block = t_recordBlocks.Take(size))
        return block;
#endif
    return ::operator new(size);
}

void GameObjectHeader::operator delete(void* block, std::size_t size)
{
    if (!block)
        return;
#if TARN_RECORD_BLOCKS_KEPT
    if (t_recordBlocks.Keep(block, size))
        return;
#else
    (void)size;
#endif
    ::operator delete(block);
}

// Every level of a record is read by one reader, which takes the record's bytes in place once:
// ReadFields of a record type reads its base's fields first, and stops where they fail, as a
// Read that fails leaves the derived fields untouched.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, GameObjectHeader& r)
{
    in("classId", r.classId);
    in("metatype", r.metatype);
    in("name", r.name);
}

bool GameObjectHeader::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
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

// The fields of GameObjectBasic, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, GameObjectBasic& r)
{
    ReadFields(in, static_cast<GameObjectHeader&>(r));
    if (!in.Ok())
        return;
    in("textureVariant", r.textureVariant);
    in("animPrefix", r.animPrefix);
    in("followNodeName", r.followNodeName);
    in("automat", r.automat);
    in("conditionValue", r.conditionValue);
    in("baseAnim", r.baseAnim);
    in("meleeDamage", r.meleeDamage);
    in("defaultScriptArgument", r.defaultScriptArgument);
    in("flags", r.flags);
    in("lodDistances", r.lodDistances);
    in("loopTargets", r.loopTargets);
    in("zoneSizeY", r.zoneSizeY);
    in("zoneSizeZ", r.zoneSizeZ);
    in("zoneSizeX", r.zoneSizeX);
    in("mesh", r.mesh);
    in("motionNode", r.motionNode);
    in("obstructsCharacters", r.obstructsCharacters);
    in("position", r.position);
    in("rotation", r.rotation);
    in("scale", r.scale);
    in("targetName", r.targetName);
    in("movementType", r.movementType);
    in("exposedValue", r.exposedValue);
}

bool GameObjectBasic::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

Character::~Character()
{
    Free(displayName);
    Free(groupName);
    Free(followTargetName);
}

// The fields of Character, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, Character& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("playerTargetChance", r.playerTargetChance);
    in("aimTimePercent", r.aimTimePercent);
    in("startAmmo", r.startAmmo);
    in("armsMetatype", r.armsMetatype);
    in("attackRange", r.attackRange);
    in("autoLockDistanceMax", r.autoLockDistanceMax);
    in("autoLockDistanceMin", r.autoLockDistanceMin);
    in("autoLockZoneScale", r.autoLockZoneScale);
    in("bodyPartResistance", r.bodyPartResistance);
    in("coverTimeMax", r.coverTimeMax);
    in("coverTimeMin", r.coverTimeMin);
    in("characterFlags", r.characterFlags);
    in("displayName", r.displayName);
    in("shootRange", r.shootRange);
    in("sounds", r.sounds);
    in("teamMask", r.teamMask);
    in("coverChance", r.coverChance);
    in("canBeFlashed", r.canBeFlashed);
    in("flinchChance", r.flinchChance);
    in("objectiveReachRange", r.objectiveReachRange);
    in("rolledChanceThreshold", r.rolledChanceThreshold);
    in("rerollInterval", r.rerollInterval);
    in("canDropGift", r.canDropGift);
    in("advanceChance", r.advanceChance);
    in("startGrenades", r.startGrenades);
    in("grenadeThrowChance", r.grenadeThrowChance);
    in("groupName", r.groupName);
    in("health", r.health);
    in("healthPerDifficulty", r.healthPerDifficulty);
    in("regenDelay", r.regenDelay);
    in("regenRate", r.regenRate);
    in("bleeds", r.bleeds);
    in("coverFireChance", r.coverFireChance);
    in("maxAmmo", r.maxAmmo);
    in("coverReachDistance", r.coverReachDistance);
    in("hearingRange", r.hearingRange);
    in("maxGrenades", r.maxGrenades);
    in("roomActivationDepth", r.roomActivationDepth);
    in("alertVisibilityDistance", r.alertVisibilityDistance);
    in("visibilityAngle", r.visibilityAngle);
    in("visibilityDistance", r.visibilityDistance);
    in("coverEnemyDistance", r.coverEnemyDistance);
    in("autoShootDelay", r.autoShootDelay);
    in("nameStringId", r.nameStringId);
    in("numAvailableWeapons", r.numAvailableWeapons);
    in("fleeChance", r.fleeChance);
    in("advanceDistance", r.advanceDistance);
    in("advanceLimit", r.advanceLimit);
    in("showHealthBar", r.showHealthBar);
    in("grenadeChance", r.grenadeChance);
    in("sideArmMetatype", r.sideArmMetatype);
    in("turretGunMetatype", r.turretGunMetatype);
    in("usePreferredCover", r.usePreferredCover);
    in("followTargetName", r.followTargetName);
    in("weapons", r.weapons);
}

bool Character::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of Vehicle, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, Vehicle& r)
{
    ReadFields(in, static_cast<Character&>(r));
    if (!in.Ok())
        return;
    in("acceleration", r.acceleration);
    in("hitPitchImpulse", r.hitPitchImpulse);
    in("hitRollImpulse", r.hitRollImpulse);
    in("engineSound", r.engineSound);
    in("engineSoundParam", r.engineSoundParam);
    in("maxSteer", r.maxSteer);
    in("arrivalDistance", r.arrivalDistance);
    in("passDistance", r.passDistance);
    in("pitchSpringDamping", r.pitchSpringDamping);
    in("pitchSpringStiffness", r.pitchSpringStiffness);
    in("pitchSpringAngle", r.pitchSpringAngle);
    in("rollSpringDamping", r.rollSpringDamping);
    in("rollSpringStiffness", r.rollSpringStiffness);
    in("rollSpringAngle", r.rollSpringAngle);
    in("maxSpeed", r.maxSpeed);
    in("steerReturnRate", r.steerReturnRate);
    in("steerRate", r.steerRate);
}

bool Vehicle::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

Weapon::~Weapon()
{
    Free(holderPrefix);
    Free(modelPattern);
}

// The fields of Weapon, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, Weapon& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("accuracyTable", r.accuracyTable);
    in("accuracyModifiers", r.accuracyModifiers);
    in("rangeBands", r.rangeBands);
    in("aimTime", r.aimTime);
    in("ammoType", r.ammoType);
    in("holderPrefix", r.holderPrefix);
    in("spareFlag", r.spareFlag);
    in("backDamageMultiplier", r.backDamageMultiplier);
    in("traceLength", r.traceLength);
    in("penetrationPercent", r.penetrationPercent);
    in("traceValue", r.traceValue);
    in("turnSlowdown", r.turnSlowdown);
    in("damageTable", r.damageTable);
    in("ricochetKind", r.ricochetKind);
    in("spareValue", r.spareValue);
    in("lockRange", r.lockRange);
    in("lockRangeIronSight", r.lockRangeIronSight);
    in("damageMultipliers", r.damageMultipliers);
    in("impactCycle", r.impactCycle);
    in("mcIronSightBonus", r.mcIronSightBonus);
    in("ironSightZoom", r.ironSightZoom);
    in("ironSightRecoil", r.ironSightRecoil);
    in("ironSightShake", r.ironSightShake);
    in("oneHanded", r.oneHanded);
    in("coneCrouched", r.coneCrouched);
    in("coneCrouchedAiming", r.coneCrouchedAiming);
    in("coneStanding", r.coneStanding);
    in("coneStandingAiming", r.coneStandingAiming);
    in("mcDamage", r.mcDamage);
    in("mcFalloffStart", r.mcFalloffStart);
    in("mcFalloffEnd", r.mcFalloffEnd);
    in("mcDamageFar", r.mcDamageFar);
    in("bulletsPerShot", r.bulletsPerShot);
    in("clipSize", r.clipSize);
    in("recoilCrouchedSide", r.recoilCrouchedSide);
    in("recoilCrouchedUpMax", r.recoilCrouchedUpMax);
    in("recoilSide", r.recoilSide);
    in("recoilUpMax", r.recoilUpMax);
    in("weaponRange", r.weaponRange);
    in("recoilCrouchedUpMin", r.recoilCrouchedUpMin);
    in("recoilUpMin", r.recoilUpMin);
    in("recoilRecovery", r.recoilRecovery);
    in("weaponCategory", r.weaponCategory);
    in("steadyTime", r.steadyTime);
    in("roundsPerMinute", r.roundsPerMinute);
    in("silenced", r.silenced);
    in("moveSlowdown", r.moveSlowdown);
    in("traceCycle", r.traceCycle);
    in("headShotFlag", r.headShotFlag);
    in("weaponType", r.weaponType);
    in("modelPattern", r.modelPattern);
}

bool Weapon::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of Turret, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, Turret& r)
{
    ReadFields(in, static_cast<Weapon&>(r));
    if (!in.Ok())
        return;
    in("pitchMin", r.pitchMin);
    in("sideLimit", r.sideLimit);
    in("pitchMax", r.pitchMax);
    in("damping", r.damping);
    in("follow", r.follow);
    in("friction", r.friction);
}

bool Turret::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of Grenade, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, Grenade& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("size", r.size);
    in("fuseTime", r.fuseTime);
    in("gravity", r.gravity);
    in("restSpeed", r.restSpeed);
}

bool Grenade::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of Rocket, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, Rocket& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("speed", r.speed);
}

bool Rocket::ReadRecord(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of SpawnGroup, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, SpawnGroup& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("maxConcurrent", r.maxConcurrent);
}

bool SpawnGroup::ReadRecord(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of SpawnPointMP, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, SpawnPointMP& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("teamValue", r.teamValue);
    in("isFlagBase", r.isFlagBase);
    in("team", r.team);
}

bool SpawnPointMP::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of CoverZone, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, CoverZone& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("spareValue", r.spareValue);
    in("coverKind", r.coverKind);
    in("side", r.side);
    in("mainCharacterOnly", r.mainCharacterOnly);
    in("needsTrigger", r.needsTrigger);
}

bool CoverZone::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

InteractionZone::~InteractionZone()
{
    Free(animName);
    Free(userAnimPrefix);
}

// The fields of InteractionZone, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, InteractionZone& r)
{
    ReadFields(in, static_cast<CoverZone&>(r));
    if (!in.Ok())
        return;
    in("keepFlag", r.keepFlag);
    in("alignRotation", r.alignRotation);
    in("animName", r.animName);
    in("userAnimPrefix", r.userAnimPrefix);
    in("testFacing", r.testFacing);
}

bool InteractionZone::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of FPArms, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, FPArms& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("eyelidsMetatype", r.eyelidsMetatype);
    in("runStepDistance", r.runStepDistance);
    in("runStepVolume", r.runStepVolume);
    in("sprintStepDistance", r.sprintStepDistance);
    in("sprintStepVolume", r.sprintStepVolume);
    in("stepInterval", r.stepInterval);
}

bool FPArms::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

TriggerZone::~TriggerZone()
{
    FieldReader::FreeStrings(filterNames);
    FieldReader::FreeStrings(triggerNames);
}

// The fields of TriggerZone, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, TriggerZone& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("spareList", r.spareList);
    in("actionButtons", r.actionButtons);
    in("fillTiles", r.fillTiles);
    in("filterNames", r.filterNames);
    in("spareValueA", r.spareValueA);
    in("spareValueB", r.spareValueB);
    in("useBoundingVolume", r.useBoundingVolume);
    in("testFacing", r.testFacing);
    in("notifyTargets", r.notifyTargets);
    in("triggerId", r.triggerId);
    in("notifyEnterer", r.notifyEnterer);
    in("allInside", r.allInside);
    in("triggerNames", r.triggerNames);
}

bool TriggerZone::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of PickableObject, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, PickableObject& r)
{
    ReadFields(in, static_cast<TriggerZone&>(r));
    if (!in.Ok())
        return;
    in("spareValue", r.spareValue);
    in("itemKinds", r.itemKinds);
    in("itemAmounts", r.itemAmounts);
    in("zoneHalfSize", r.zoneHalfSize);
}

bool PickableObject::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

// The fields of WeaponRackZone, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, WeaponRackZone& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("pickupMetatype", r.pickupMetatype);
    in("buttonAmmo", r.buttonAmmo);
    in("buttonWeapons", r.buttonWeapons);
}

bool WeaponRackZone::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

SpawnPoint::~SpawnPoint()
{
    Free(alarmName);
    Free(groupName);
    Free(baseAnim);
    Free(followTargetName);
}

// The fields of SpawnPoint, its base's first.
[[gnu::always_inline]] static inline void ReadFields(FieldReader& in, SpawnPoint& r)
{
    ReadFields(in, static_cast<GameObjectBasic&>(r));
    if (!in.Ok())
        return;
    in("playerTargetChance", r.playerTargetChance);
    in("alarmName", r.alarmName);
    in("spawnAlerted", r.spawnAlerted);
    in("coverChance", r.coverChance);
    in("rolledChanceThreshold", r.rolledChanceThreshold);
    in("rerollInterval", r.rerollInterval);
    in("dropGift", r.dropGift);
    in("advanceChance", r.advanceChance);
    in("grenadeCounts", r.grenadeCounts);
    in("grenadeThrowChance", r.grenadeThrowChance);
    in("groupName", r.groupName);
    in("coverFireChance", r.coverFireChance);
    in("maxConcurrent", r.maxConcurrent);
    in("maxAlive", r.maxAlive);
    in("totalLimit", r.totalLimit);
    in("batchSize", r.batchSize);
    in("requireFacing", r.requireFacing);
    in("weight", r.weight);
    in("maxDelay", r.maxDelay);
    in("minDelay", r.minDelay);
    in("advanceDistance", r.advanceDistance);
    in("advanceLimit", r.advanceLimit);
    in("characterFlags", r.characterFlags);
    in("baseAnim", r.baseAnim);
    in("objectFlags", r.objectFlags);
    in("metatypes", r.metatypes);
    in("grenadeChance", r.grenadeChance);
    in("waitForEmpty", r.waitForEmpty);
    in("followTargetName", r.followTargetName);
    in("weaponMetatype", r.weaponMetatype);
}

bool SpawnPoint::Read(DataStream& stream)
{
    FieldReader in(stream);
    ReadFields(in, *this);
    return in.Ok();
}

} // namespace Structs
