#include "game/objects/Structs.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <typeinfo>

#include "base/MemoryHooks.h"
#include "engine/core/korinMemory.h"
#include "engine/io/LittleEndian.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/MemoryReader.h"

namespace {

// The little-endian int32 at `at`; a plain load on a little-endian machine.
[[gnu::always_inline]] inline std::int32_t Le32(const unsigned char* at)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        std::int32_t value;
        std::memcpy(&value, at, 4);
        return value;
    }
    else
        return korin::io::le::getS32(at);
}

void FreeStrings(std::vector<char*>& list)
{
    for (char* text : list)
        delete[] text;
    list.clear();
}

// Reads the fields of one record, each checked against the bytes the stream has left. The
// first field that does not fit fails the reader; every later field then reads as nothing, so
// a record's Read runs through its fields and reports the failure once at its end.
//
// Records are nearly always read from bytes already in memory: a level file or metatype entry
// parsed through a MemoryReader, or a little-endian stream over a plain memory buffer. Their
// fields are then taken in place (InPlace), and the caller moves past what the reader took once
// it is done. Any other stream is read value by value through its own calls. The two are
// separate readers so that the one every level load runs carries no test of which it is.
template <bool InPlace> class FieldReader
{
public:
    // The buffer under a stream whose bytes can be taken in place; null for any other stream.
    static BufferStream* InPlaceSource(DataStream& stream)
    {
        Stream& source = stream.GetSource();
        if (stream.IsBigEndian() || typeid(source) != typeid(BufferStream))
            return nullptr;
        auto& buffer = static_cast<BufferStream&>(source);
        if (buffer.BufferStream::Size() - buffer.BufferStream::Tell() > 0 && !buffer.GetPtr())
            return nullptr;
        return &buffer;
    }

    // In place: the bytes from `at` to `end`.
    [[gnu::always_inline]] FieldReader(const unsigned char* at, const unsigned char* end) : m_at(at), m_end(end)
    {
        static_assert(InPlace);
    }

    // Value by value through the stream's calls.
    explicit FieldReader(DataStream& stream) : m_stream(&stream) { static_assert(!InPlace); }

    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    bool Ok() const { return m_ok; }
    // In place: the byte after the last field taken.
    const unsigned char* Here() const { return m_at; }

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

    // Strings and lists are mostly empty: a count of 0 into a record that holds nothing there
    // yet is passed over inline, anything else is read out of line.
    [[gnu::always_inline]] void operator()(const char*, char*& text)
    {
        if (!EmptyInPlace(text == nullptr))
            ReadString(text);
    }

    [[gnu::always_inline]] void operator()(const char*, std::vector<std::int32_t>& list)
    {
        if (!EmptyInPlace(list.empty()))
            ReadList(list);
    }

    [[gnu::always_inline]] void operator()(const char*, std::vector<float>& list)
    {
        if (!EmptyInPlace(list.empty()))
            ReadList(list);
    }

    [[gnu::always_inline]] void operator()(const char*, std::vector<char*>& list)
    {
        if (!EmptyInPlace(list.empty()))
            ReadStrings(list);
    }

    // A run of fixed-size fields (int32, 16.16 fixed, vectors) back to back: in place, checked
    // against the bytes left once and taken straight from the buffer. A run that does not fit
    // whole is read field by field, so the fields before the end keep what they read.
    template <class... Fields> [[gnu::always_inline]] void Run(Fields&... fields)
    {
        if constexpr (InPlace)
        {
            constexpr std::int64_t bytes = (SizeOf(static_cast<Fields*>(nullptr)) + ...);
            if (m_ok && m_end - m_at >= bytes)
            {
                const unsigned char* at = m_at;
                (Take(at, fields), ...);
                m_at = at;
                return;
            }
        }
        ((*this)(nullptr, fields), ...);
    }

private:
    // In place, with nothing held yet: a count of 0 is taken (true). False for anything else,
    // which the out-of-line reads then handle.
    [[gnu::always_inline]] bool EmptyInPlace(bool holdsNothing)
    {
        if constexpr (InPlace)
        {
            if (m_ok && holdsNothing && m_end - m_at >= 4 && Le32(m_at) == 0)
            {
                m_at += 4;
                return true;
            }
        }
        return false;
    }

    // Replaces a string the record may already hold.
    [[gnu::noinline]] void ReadString(char*& text)
    {
        // After a failure the record's later fields are left as they are.
        if (!m_ok)
            return;
        delete[] text;
        text = nullptr;
        std::int32_t length = 0;
        if (!Count(length, 1))
            return;
        if (length == 0)
            return;
        // Freed with delete[] as any string of the record.
        text = static_cast<char*>(KorinAlloc(static_cast<std::size_t>(length) + 1, korin::memory::EMH_DEFAULT));
        if (!text)
        {
            m_ok = false;
            return;
        }
        if (!Bytes(text, length))
        {
            delete[] text;
            text = nullptr;
            m_ok = false;
            return;
        }
        text[length] = '\0';
    }

    [[gnu::noinline]] void ReadList(std::vector<std::int32_t>& list)
    {
        if (!m_ok)
            return;
        list.clear();
        std::int32_t count = 0;
        if (!Count(count, 4))
            return;
        list.resize(static_cast<std::size_t>(count));
        for (std::int32_t& value : list)
            value = Int();
    }

    [[gnu::noinline]] void ReadList(std::vector<float>& list)
    {
        if (!m_ok)
            return;
        list.clear();
        std::int32_t count = 0;
        if (!Count(count, 4))
            return;
        list.resize(static_cast<std::size_t>(count));
        for (float& value : list)
            value = static_cast<float>(Int()) / 65536.f;
    }

    [[gnu::noinline]] void ReadStrings(std::vector<char*>& list)
    {
        if (!m_ok)
            return;
        FreeStrings(list);
        std::int32_t count = 0;
        // Every string holds at least its length.
        if (!Count(count, 4))
            return;
        list.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count && m_ok; ++i)
        {
            char* text = nullptr;
            ReadString(text);
            list.push_back(text);
        }
    }

    static constexpr std::int64_t SizeOf(const std::int32_t*) { return 4; }
    static constexpr std::int64_t SizeOf(const float*) { return 4; }
    static constexpr std::int64_t SizeOf(const Structs::SVector3*) { return 12; }

    [[gnu::always_inline]] static void Take(const unsigned char*& at, std::int32_t& value)
    {
        value = Le32(at);
        at += 4;
    }
    [[gnu::always_inline]] static void Take(const unsigned char*& at, float& value)
    {
        value = static_cast<float>(Le32(at)) / 65536.f;
        at += 4;
    }
    [[gnu::always_inline]] static void Take(const unsigned char*& at, Structs::SVector3& value)
    {
        Take(at, value.x);
        Take(at, value.y);
        Take(at, value.z);
    }

    [[gnu::always_inline]] std::int64_t Left()
    {
        if constexpr (InPlace)
            return m_end - m_at;
        const std::int64_t left = static_cast<std::int64_t>(m_stream->Size()) - m_stream->Tell();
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
        if constexpr (!InPlace)
            return m_stream->ReadInt();
        const std::int32_t value = Le32(m_at);
        m_at += 4;
        return value;
    }

    // The next `count` bytes; the caller has made sure they fit.
    [[gnu::always_inline]] bool Bytes(char* out, std::int32_t count)
    {
        if constexpr (!InPlace)
            return m_stream->Read(out, count) == count;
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

    // By value: the stream. In place: the next byte and the end of the data.
    DataStream* m_stream = nullptr;
    const unsigned char* m_at = nullptr;
    const unsigned char* m_end = nullptr;
    bool m_ok = true;
};

// Every field of each record in file order, the base record's first: one reader takes a whole
// record, so its bytes are found and passed over once.
template <class In> void fieldsOf(In& in, Structs::GameObjectHeader& r)
{
    in.Run(r.classId, r.metatype);
    in("name", r.name);
}

template <class In> void fieldsOf(In& in, Structs::GameObjectBasic& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectHeader&>(r));
    in("textureVariant", r.textureVariant);
    in("animPrefix", r.animPrefix);
    in("followNodeName", r.followNodeName);
    in("automat", r.automat);
    in("conditionValue", r.conditionValue);
    in("baseAnim", r.baseAnim);
    in.Run(r.meleeDamage, r.defaultScriptArgument, r.flags);
    in("lodDistances", r.lodDistances);
    in.Run(r.loopTargets, r.zoneSizeY, r.zoneSizeZ, r.zoneSizeX, r.mesh);
    in("motionNode", r.motionNode);
    in.Run(r.obstructsCharacters, r.position, r.rotation, r.scale);
    in("targetName", r.targetName);
    in.Run(r.movementType, r.exposedValue);
}

template <class In> void fieldsOf(In& in, Structs::Character& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in.Run(r.playerTargetChance, r.aimTimePercent);
    in("startAmmo", r.startAmmo);
    in.Run(r.armsMetatype, r.attackRange, r.autoLockDistanceMax, r.autoLockDistanceMin, r.autoLockZoneScale);
    in("bodyPartResistance", r.bodyPartResistance);
    in.Run(r.coverTimeMax, r.coverTimeMin, r.characterFlags);
    in("displayName", r.displayName);
    in("shootRange", r.shootRange);
    in("sounds", r.sounds);
    in.Run(r.teamMask, r.coverChance, r.canBeFlashed, r.flinchChance, r.objectiveReachRange, r.rolledChanceThreshold, r.rerollInterval, r.canDropGift, r.advanceChance);
    in("startGrenades", r.startGrenades);
    in("grenadeThrowChance", r.grenadeThrowChance);
    in("groupName", r.groupName);
    in("health", r.health);
    in("healthPerDifficulty", r.healthPerDifficulty);
    in.Run(r.regenDelay, r.regenRate, r.bleeds, r.coverFireChance);
    in("maxAmmo", r.maxAmmo);
    in.Run(r.coverReachDistance, r.hearingRange);
    in("maxGrenades", r.maxGrenades);
    in.Run(r.roomActivationDepth, r.alertVisibilityDistance, r.visibilityAngle, r.visibilityDistance, r.coverEnemyDistance, r.autoShootDelay, r.nameStringId, r.numAvailableWeapons, r.fleeChance, r.advanceDistance, r.advanceLimit, r.showHealthBar, r.grenadeChance, r.sideArmMetatype, r.turretGunMetatype, r.usePreferredCover);
    in("followTargetName", r.followTargetName);
    in("weapons", r.weapons);
}

template <class In> void fieldsOf(In& in, Structs::Vehicle& r)
{
    fieldsOf(in, static_cast<Structs::Character&>(r));
    in.Run(r.acceleration, r.hitPitchImpulse, r.hitRollImpulse, r.engineSound, r.engineSoundParam, r.maxSteer, r.arrivalDistance, r.passDistance, r.pitchSpringDamping, r.pitchSpringStiffness, r.pitchSpringAngle, r.rollSpringDamping, r.rollSpringStiffness, r.rollSpringAngle, r.maxSpeed, r.steerReturnRate, r.steerRate);
}

template <class In> void fieldsOf(In& in, Structs::Weapon& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in("accuracyTable", r.accuracyTable);
    in("accuracyModifiers", r.accuracyModifiers);
    in("rangeBands", r.rangeBands);
    in.Run(r.aimTime, r.ammoType);
    in("holderPrefix", r.holderPrefix);
    in.Run(r.spareFlag, r.backDamageMultiplier, r.traceLength, r.penetrationPercent, r.traceValue, r.turnSlowdown);
    in("damageTable", r.damageTable);
    in.Run(r.ricochetKind, r.spareValue, r.lockRange, r.lockRangeIronSight);
    in("damageMultipliers", r.damageMultipliers);
    in.Run(r.impactCycle, r.mcIronSightBonus, r.ironSightZoom, r.ironSightRecoil, r.ironSightShake, r.oneHanded);
    in("coneCrouched", r.coneCrouched);
    in("coneCrouchedAiming", r.coneCrouchedAiming);
    in("coneStanding", r.coneStanding);
    in("coneStandingAiming", r.coneStandingAiming);
    in.Run(r.mcDamage, r.mcFalloffStart, r.mcFalloffEnd, r.mcDamageFar, r.bulletsPerShot, r.clipSize, r.recoilCrouchedSide, r.recoilCrouchedUpMax, r.recoilSide, r.recoilUpMax, r.weaponRange, r.recoilCrouchedUpMin, r.recoilUpMin, r.recoilRecovery, r.weaponCategory, r.steadyTime, r.roundsPerMinute, r.silenced, r.moveSlowdown, r.traceCycle, r.headShotFlag, r.weaponType);
    in("modelPattern", r.modelPattern);
}

template <class In> void fieldsOf(In& in, Structs::Turret& r)
{
    fieldsOf(in, static_cast<Structs::Weapon&>(r));
    in.Run(r.pitchMin, r.sideLimit, r.pitchMax, r.damping, r.follow, r.friction);
}

template <class In> void fieldsOf(In& in, Structs::Grenade& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in.Run(r.size, r.fuseTime, r.gravity, r.restSpeed);
}

template <class In> void fieldsOf(In& in, Structs::Rocket& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in("speed", r.speed);
}

template <class In> void fieldsOf(In& in, Structs::SpawnGroup& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in("maxConcurrent", r.maxConcurrent);
}

template <class In> void fieldsOf(In& in, Structs::SpawnPointMP& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in.Run(r.teamValue, r.isFlagBase, r.team);
}

template <class In> void fieldsOf(In& in, Structs::CoverZone& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in.Run(r.spareValue, r.coverKind, r.side, r.mainCharacterOnly, r.needsTrigger);
}

template <class In> void fieldsOf(In& in, Structs::InteractionZone& r)
{
    fieldsOf(in, static_cast<Structs::CoverZone&>(r));
    in.Run(r.keepFlag, r.alignRotation);
    in("animName", r.animName);
    in("userAnimPrefix", r.userAnimPrefix);
    in("testFacing", r.testFacing);
}

template <class In> void fieldsOf(In& in, Structs::FPArms& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in.Run(r.eyelidsMetatype, r.runStepDistance, r.runStepVolume, r.sprintStepDistance, r.sprintStepVolume, r.stepInterval);
}

template <class In> void fieldsOf(In& in, Structs::TriggerZone& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in("spareList", r.spareList);
    in("actionButtons", r.actionButtons);
    in("fillTiles", r.fillTiles);
    in("filterNames", r.filterNames);
    in.Run(r.spareValueA, r.spareValueB, r.useBoundingVolume, r.testFacing, r.notifyTargets, r.triggerId, r.notifyEnterer, r.allInside);
    in("triggerNames", r.triggerNames);
}

template <class In> void fieldsOf(In& in, Structs::PickableObject& r)
{
    fieldsOf(in, static_cast<Structs::TriggerZone&>(r));
    in("spareValue", r.spareValue);
    in("itemKinds", r.itemKinds);
    in("itemAmounts", r.itemAmounts);
    in("zoneHalfSize", r.zoneHalfSize);
}

template <class In> void fieldsOf(In& in, Structs::WeaponRackZone& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in("pickupMetatype", r.pickupMetatype);
    in("buttonAmmo", r.buttonAmmo);
    in("buttonWeapons", r.buttonWeapons);
}

template <class In> void fieldsOf(In& in, Structs::SpawnPoint& r)
{
    fieldsOf(in, static_cast<Structs::GameObjectBasic&>(r));
    in("playerTargetChance", r.playerTargetChance);
    in("alarmName", r.alarmName);
    in.Run(r.spawnAlerted, r.coverChance, r.rolledChanceThreshold, r.rerollInterval, r.dropGift, r.advanceChance);
    in("grenadeCounts", r.grenadeCounts);
    in("grenadeThrowChance", r.grenadeThrowChance);
    in("groupName", r.groupName);
    in.Run(r.coverFireChance, r.maxConcurrent, r.maxAlive, r.totalLimit, r.batchSize, r.requireFacing, r.weight, r.maxDelay, r.minDelay, r.advanceDistance, r.advanceLimit, r.characterFlags);
    in("baseAnim", r.baseAnim);
    in("objectFlags", r.objectFlags);
    in("metatypes", r.metatypes);
    in.Run(r.grenadeChance, r.waitForEmpty);
    in("followTargetName", r.followTargetName);
    in("weaponMetatype", r.weaponMetatype);
}

// Reads a record's fields with the reader its stream allows.
template <class Record> bool readFields(DataStream& stream, Record& record)
{
    if (BufferStream* buffer = FieldReader<true>::InPlaceSource(stream))
    {
        const std::int64_t left = static_cast<std::int64_t>(buffer->BufferStream::Size()) - buffer->BufferStream::Tell();
        const unsigned char* at = buffer->GetPtr();
        FieldReader<true> in(at, left > 0 ? at + left : at);
        fieldsOf(in, record);
        if (in.Here() != at)
            buffer->BufferStream::Seek(static_cast<int>(in.Here() - at), 1);
        return in.Ok();
    }
    FieldReader<false> in(stream);
    fieldsOf(in, record);
    return in.Ok();
}

template <class Record> bool readFields(MemoryReader& bytes, Record& record)
{
    FieldReader<true> in(bytes.Here(), bytes.End());
    fieldsOf(in, record);
    bytes.PassTo(in.Here());
    return in.Ok();
}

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
            FreeStrings(*static_cast<std::vector<char*>*>(a));
            static_cast<std::vector<char*>*>(a)->swap(*static_cast<std::vector<char*>*>(b));
            break;
        }
    }
}

void TakeRecord(GameObjectHeader& to, GameObjectHeader& from)
{
    std::vector<FieldRef> toFields, fromFields;
    // Room for the longest record's fields (under a hundred) at once: a record is taken for every
    // object made, and growing the lists a field at a time allocated eight times for each.
    constexpr std::size_t k_mostFields = 128;
    toFields.reserve(k_mostFields);
    fromFields.reserve(k_mostFields);
    to.CollectFields(toFields);
    from.CollectFields(fromFields);
    MoveFields(toFields, fromFields);
}

void* GameObjectHeader::operator new(std::size_t size) noexcept { return KorinAlloc(size, korin::memory::EMH_DEFAULT); }

void GameObjectHeader::operator delete(void* block) noexcept { KorinFree(block); }

GameObjectHeader::~GameObjectHeader() { Free(name); }

bool GameObjectHeader::Read(DataStream& stream)
{
    return readFields(stream, *this);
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
    return readFields(stream, *this);
}

Character::~Character()
{
    Free(displayName);
    Free(groupName);
    Free(followTargetName);
}

bool Character::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

bool Vehicle::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

Weapon::~Weapon()
{
    Free(holderPrefix);
    Free(modelPattern);
}

bool Weapon::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

bool Turret::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

bool Grenade::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

bool Rocket::ReadRecord(DataStream& stream)
{
    return readFields(stream, *this);
}

bool SpawnGroup::ReadRecord(DataStream& stream)
{
    return readFields(stream, *this);
}

bool SpawnPointMP::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

bool CoverZone::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

InteractionZone::~InteractionZone()
{
    Free(animName);
    Free(userAnimPrefix);
}

bool InteractionZone::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

bool FPArms::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

TriggerZone::~TriggerZone()
{
    FreeStrings(filterNames);
    FreeStrings(triggerNames);
}

bool TriggerZone::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

bool PickableObject::Read(DataStream& stream)
{
    return readFields(stream, *this);
}

bool WeaponRackZone::Read(DataStream& stream)
{
    return readFields(stream, *this);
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
    return readFields(stream, *this);
}

bool GameObjectHeader::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool GameObjectBasic::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool Character::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool Vehicle::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool Weapon::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool Turret::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool Grenade::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool Rocket::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool SpawnGroup::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool SpawnPointMP::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool CoverZone::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool InteractionZone::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool FPArms::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool TriggerZone::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool PickableObject::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool WeaponRackZone::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

bool SpawnPoint::ReadRecord(MemoryReader& in) { return readFields(in, *this); }

} // namespace Structs
