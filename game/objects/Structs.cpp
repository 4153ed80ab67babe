#include "game/objects/Structs.h"

#include <cstddef>

#include "game/app/DataStream.h"

namespace {

// Reads the fields of one record, each checked against the bytes the stream has left. The
// first field that does not fit fails the reader; every later field then reads as nothing, so
// a record's Read runs through its fields and reports the failure once at its end.
class FieldReader
{
public:
    explicit FieldReader(DataStream& stream) : m_stream(stream) {}

    bool Ok() const { return m_ok; }

    void Int(std::int32_t& value)
    {
        if (Fits(4))
            value = m_stream.ReadInt();
    }

    void Fixed(float& value)
    {
        std::int32_t raw = 0;
        Int(raw);
        if (m_ok)
            value = static_cast<float>(raw) / 65536.f;
    }

    void Vector(Structs::SVector3& value)
    {
        Int(value.x);
        Int(value.y);
        Int(value.z);
    }

    // Replaces a string the record may already hold.
    void String(char*& text)
    {
        delete[] text;
        text = nullptr;
        std::int32_t length = 0;
        if (!Count(length, 1))
            return;
        if (length == 0)
            return;
        text = new char[static_cast<std::size_t>(length) + 1];
        if (m_stream.Read(text, length) != length)
        {
            delete[] text;
            text = nullptr;
            m_ok = false;
            return;
        }
        text[length] = '\0';
    }

    void IntList(std::vector<std::int32_t>& list)
    {
        list.clear();
        std::int32_t count = 0;
        if (!Count(count, 4))
            return;
        list.resize(static_cast<std::size_t>(count));
        for (std::int32_t& value : list)
            value = m_stream.ReadInt();
    }

    void FixedList(std::vector<float>& list)
    {
        list.clear();
        std::int32_t count = 0;
        if (!Count(count, 4))
            return;
        list.resize(static_cast<std::size_t>(count));
        for (float& value : list)
            value = static_cast<float>(m_stream.ReadInt()) / 65536.f;
    }

    void StringList(std::vector<char*>& list)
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
            String(text);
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
    std::int64_t Left()
    {
        const std::int64_t left = static_cast<std::int64_t>(m_stream.Size()) - m_stream.Tell();
        return left > 0 ? left : 0;
    }

    bool Fits(std::int64_t bytes)
    {
        if (m_ok && bytes > Left())
            m_ok = false;
        return m_ok;
    }

    // A count or length, and whether `count` items of `itemSize` bytes fit what is left.
    bool Count(std::int32_t& count, std::int64_t itemSize)
    {
        count = 0;
        if (!Fits(4))
            return false;
        const std::int32_t stored = m_stream.ReadInt();
        if (stored < 0 || !Fits(stored * itemSize))
        {
            m_ok = false;
            return false;
        }
        count = stored;
        return true;
    }

    DataStream& m_stream;
    bool m_ok = true;
};

void Free(char*& text)
{
    delete[] text;
    text = nullptr;
}

} // namespace

namespace Structs {

GameObjectHeader::~GameObjectHeader() { Free(name); }

bool GameObjectHeader::Read(DataStream& stream)
{
    FieldReader in(stream);
    in.Int(classId);
    in.Int(metatype);
    in.String(name);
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
    in.Int(textureVariant);
    in.String(animPrefix);
    in.String(followNodeName);
    in.IntList(automat);
    in.Int(conditionValue);
    in.String(baseAnim);
    in.Int(meleeDamage);
    in.Int(defaultScriptArgument);
    in.Int(flags);
    in.FixedList(lodDistances);
    in.Int(loopTargets);
    in.Int(zoneSizeY);
    in.Int(zoneSizeZ);
    in.Int(zoneSizeX);
    in.Int(mesh);
    in.String(motionNode);
    in.Int(obstructsCharacters);
    in.Vector(position);
    in.Vector(rotation);
    in.Vector(scale);
    in.String(targetName);
    in.Int(movementType);
    in.Int(exposedValue);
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
    in.Int(playerTargetChance);
    in.Int(aimTimePercent);
    in.IntList(startAmmo);
    in.Int(armsMetatype);
    in.Int(attackRange);
    in.Int(autoLockDistanceMax);
    in.Int(autoLockDistanceMin);
    in.Int(autoLockZoneScale);
    in.FixedList(bodyPartResistance);
    in.Int(coverTimeMax);
    in.Int(coverTimeMin);
    in.Int(characterFlags);
    in.String(displayName);
    in.Int(shootRange);
    in.IntList(sounds);
    in.Int(teamMask);
    in.Int(coverChance);
    in.Int(canBeFlashed);
    in.Int(flinchChance);
    in.Int(objectiveReachRange);
    in.Int(rolledChanceThreshold);
    in.Int(rerollInterval);
    in.Int(canDropGift);
    in.Int(advanceChance);
    in.IntList(startGrenades);
    in.Int(grenadeThrowChance);
    in.String(groupName);
    in.Int(health);
    in.IntList(healthPerDifficulty);
    in.Int(regenDelay);
    in.Int(regenRate);
    in.Int(bleeds);
    in.Int(coverFireChance);
    in.IntList(maxAmmo);
    in.Int(coverReachDistance);
    in.Int(hearingRange);
    in.IntList(maxGrenades);
    in.Int(roomActivationDepth);
    in.Int(alertVisibilityDistance);
    in.Int(visibilityAngle);
    in.Int(visibilityDistance);
    in.Int(coverEnemyDistance);
    in.Int(autoShootDelay);
    in.Int(nameStringId);
    in.Int(numAvailableWeapons);
    in.Int(fleeChance);
    in.Int(advanceDistance);
    in.Int(advanceLimit);
    in.Int(showHealthBar);
    in.Int(grenadeChance);
    in.Int(sideArmMetatype);
    in.Int(turretGunMetatype);
    in.Int(usePreferredCover);
    in.String(followTargetName);
    in.IntList(weapons);
    return in.Ok();
}

bool Vehicle::Read(DataStream& stream)
{
    if (!Character::Read(stream))
        return false;
    FieldReader in(stream);
    in.Int(acceleration);
    in.Int(hitPitchImpulse);
    in.Int(hitRollImpulse);
    in.Int(engineSound);
    in.Int(engineSoundParam);
    in.Int(maxSteer);
    in.Int(arrivalDistance);
    in.Int(passDistance);
    in.Int(pitchSpringDamping);
    in.Int(pitchSpringStiffness);
    in.Int(pitchSpringAngle);
    in.Int(rollSpringDamping);
    in.Int(rollSpringStiffness);
    in.Int(rollSpringAngle);
    in.Int(maxSpeed);
    in.Int(steerReturnRate);
    in.Int(steerRate);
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
    in.IntList(accuracyTable);
    in.IntList(accuracyModifiers);
    in.IntList(rangeBands);
    in.Int(aimTime);
    in.Int(ammoType);
    in.String(holderPrefix);
    in.Int(spareFlag);
    in.Fixed(backDamageMultiplier);
    in.Int(traceLength);
    in.Int(penetrationPercent);
    in.Int(traceValue);
    in.Int(turnSlowdown);
    in.IntList(damageTable);
    in.Int(ricochetKind);
    in.Int(spareValue);
    in.Int(lockRange);
    in.Int(lockRangeIronSight);
    in.FixedList(damageMultipliers);
    in.Int(impactCycle);
    in.Int(mcIronSightBonus);
    in.Int(ironSightZoom);
    in.Int(ironSightRecoil);
    in.Int(ironSightShake);
    in.Int(oneHanded);
    in.IntList(coneCrouched);
    in.IntList(coneCrouchedAiming);
    in.IntList(coneStanding);
    in.IntList(coneStandingAiming);
    in.Int(mcDamage);
    in.Int(mcFalloffStart);
    in.Int(mcFalloffEnd);
    in.Int(mcDamageFar);
    in.Int(bulletsPerShot);
    in.Int(clipSize);
    in.Int(recoilCrouchedSide);
    in.Int(recoilCrouchedUpMax);
    in.Int(recoilSide);
    in.Int(recoilUpMax);
    in.Int(weaponRange);
    in.Int(recoilCrouchedUpMin);
    in.Int(recoilUpMin);
    in.Int(recoilRecovery);
    in.Int(weaponCategory);
    in.Int(steadyTime);
    in.Int(roundsPerMinute);
    in.Int(silenced);
    in.Int(moveSlowdown);
    in.Int(traceCycle);
    in.Int(headShotFlag);
    in.Int(weaponType);
    in.String(modelPattern);
    return in.Ok();
}

bool Turret::Read(DataStream& stream)
{
    if (!Weapon::Read(stream))
        return false;
    FieldReader in(stream);
    in.Int(pitchMin);
    in.Int(sideLimit);
    in.Int(pitchMax);
    in.Int(damping);
    in.Int(follow);
    in.Int(friction);
    return in.Ok();
}

bool Grenade::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in.Int(size);
    in.Int(fuseTime);
    in.Int(gravity);
    in.Int(restSpeed);
    return in.Ok();
}

bool SpawnPointMP::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in.Int(teamValue);
    in.Int(isFlagBase);
    in.Int(team);
    return in.Ok();
}

bool CoverZone::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in.Int(spareValue);
    in.Int(coverKind);
    in.Int(side);
    in.Int(mainCharacterOnly);
    in.Int(needsTrigger);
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
    in.Int(keepFlag);
    in.Int(alignRotation);
    in.String(animName);
    in.String(userAnimPrefix);
    in.Int(testFacing);
    return in.Ok();
}

bool FPArms::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in.Int(eyelidsMetatype);
    in.Int(runStepDistance);
    in.Int(runStepVolume);
    in.Int(sprintStepDistance);
    in.Int(sprintStepVolume);
    in.Int(stepInterval);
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
    in.IntList(spareList);
    in.IntList(actionButtons);
    in.Int(fillTiles);
    in.StringList(filterNames);
    in.Int(spareValueA);
    in.Int(spareValueB);
    in.Int(useBoundingVolume);
    in.Int(testFacing);
    in.Int(notifyTargets);
    in.Int(triggerId);
    in.Int(notifyEnterer);
    in.Int(allInside);
    in.StringList(triggerNames);
    return in.Ok();
}

bool PickableObject::Read(DataStream& stream)
{
    if (!TriggerZone::Read(stream))
        return false;
    FieldReader in(stream);
    in.Int(spareValue);
    in.IntList(itemKinds);
    in.IntList(itemAmounts);
    in.Int(zoneHalfSize);
    return in.Ok();
}

bool WeaponRackZone::Read(DataStream& stream)
{
    if (!GameObjectBasic::Read(stream))
        return false;
    FieldReader in(stream);
    in.Int(pickupMetatype);
    in.IntList(buttonAmmo);
    in.IntList(buttonWeapons);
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
    in.Int(playerTargetChance);
    in.String(alarmName);
    in.Int(spawnAlerted);
    in.Int(coverChance);
    in.Int(rolledChanceThreshold);
    in.Int(rerollInterval);
    in.Int(dropGift);
    in.Int(advanceChance);
    in.IntList(grenadeCounts);
    in.Int(grenadeThrowChance);
    in.String(groupName);
    in.Int(coverFireChance);
    in.Int(maxConcurrent);
    in.Int(maxAlive);
    in.Int(totalLimit);
    in.Int(batchSize);
    in.Int(requireFacing);
    in.Int(weight);
    in.Int(maxDelay);
    in.Int(minDelay);
    in.Int(advanceDistance);
    in.Int(advanceLimit);
    in.Int(characterFlags);
    in.String(baseAnim);
    in.Int(objectFlags);
    in.IntList(metatypes);
    in.Int(grenadeChance);
    in.Int(waitForEmpty);
    in.String(followTargetName);
    in.Int(weaponMetatype);
    return in.Ok();
}

} // namespace Structs
