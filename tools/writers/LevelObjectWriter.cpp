/*
 * Turns the record structs into the bytes of a level object file. GameObjectBasicRecord::finish
 * writes the common fields and then calls the virtual writeOwn, so a record type adds only its own
 * tail; a type that extends another calls its parent's writeOwn first. No names or tags are
 * written between fields, so the order of the calls is the format itself. LevelObjectFile::finish
 * then puts a count and sizes around the finished records and applies the damage asked for.
 */
#include "tools/writers/LevelObjectWriter.h"

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

namespace {

// The count comes from the vector, so an empty list still writes a 0. For {3, 7} the output is 2,
// 3, 7, which is 12 bytes.
void ints(RecordWriter& out, const std::vector<std::int32_t>& values)
{
    out.int32(static_cast<std::int32_t>(values.size()));
    for (const std::int32_t value : values)
        out.int32(value);
}

// Only the values are fixed point, the count is a plain int32: {0.5} writes 1 and then 32768.
void fixeds(RecordWriter& out, const std::vector<double>& values)
{
    out.int32(static_cast<std::int32_t>(values.size()));
    for (const double value : values)
        out.fixed(value);
}

// Each string carries its own length after the list's count, so {"ab"} takes 10 bytes: 1, 2 and
// the two characters.
void strings(RecordWriter& out, const std::vector<std::string>& values)
{
    out.int32(static_cast<std::int32_t>(values.size()));
    for (const std::string& value : values)
        out.string(value);
}

} // namespace

// Starts a new writer on each call, so a record can be changed and finished again. The call to
// writeOwn goes to the most derived type, even through a reference to the base.
std::string GameObjectBasicRecord::finish() const
{
    RecordWriter out;
    writeBasic(out);
    writeOwn(out);
    return out.bytes();
}

// Adds nothing, so a class with no fields of its own can be written with the base struct directly.
void GameObjectBasicRecord::writeOwn(RecordWriter&) const {}

void GameObjectBasicRecord::writeBasic(RecordWriter& out) const
{
    out.int32(classId).int32(metatype);
    // The override changes only the number, the whole name still follows. With "crate" and a
    // stored length of 3, a reader takes "cra" and then reads "te" as the start of textureVariant.
    if (storedNameLength)
        out.int32(*storedNameLength).raw(name);
    else
        out.string(name);
    out.int32(textureVariant).string(animPrefix).string(followNodeName);
    // As with the name, all real values go out whatever the count says. Two values under a stored
    // count of 5 make a reader take the next three int32s, from conditionValue on, as list
    // entries.
    if (storedAutomatCount)
    {
        out.int32(*storedAutomatCount);
        for (const std::int32_t value : automat)
            out.int32(value);
    }
    else
        ints(out, automat);
    out.int32(conditionValue).string(baseAnim).int32(meleeDamage).int32(defaultScriptArgument).int32(flags);
    fixeds(out, lodDistances);
    // The zone goes out as y, z, x, which matches neither the position's order nor the scale's.
    // Making them uniform would shift the values for a reader.
    out.int32(loopTargets).int32(zoneSizeY).int32(zoneSizeZ).int32(zoneSizeX).int32(mesh).string(motionNode);
    out.int32(obstructsCharacters);
    out.int32(position[0]).int32(position[1]).int32(position[2]);
    out.int32(rotation[0]).int32(rotation[1]).int32(rotation[2]);
    // Stored order: x, z, y.
    out.int32(scaleX).int32(scaleZ).int32(scaleY);
    // The type's own fields follow directly, with no padding or marker between the two parts.
    out.string(targetName).int32(movementType).int32(exposedValue);
}

// Lists and strings lie between the numbers, so most fields have no fixed offset; a reader has to
// walk the record from its start.
void CharacterRecord::writeOwn(RecordWriter& out) const
{
    out.int32(playerTargetChance).int32(aimTimePercent);
    ints(out, startAmmo);
    out.int32(armsMetatype).int32(attackRange).int32(autoLockDistanceMax).int32(autoLockDistanceMin);
    out.int32(autoLockZoneScale);
    // The one fixed-point list among the character's own fields; the others are plain int32.
    fixeds(out, bodyPartResistance);
    out.int32(coverTimeMax).int32(coverTimeMin).int32(characterFlags).string(displayName).int32(shootRange);
    ints(out, sounds);
    out.int32(teamMask).int32(coverChance).int32(canBeFlashed).int32(flinchChance).int32(objectiveReachRange);
    out.int32(rolledChanceThreshold).int32(rerollInterval).int32(canDropGift).int32(advanceChance);
    ints(out, startGrenades);
    out.int32(grenadeThrowChance).string(groupName).int32(health);
    ints(out, healthPerDifficulty);
    out.int32(regenDelay).int32(regenRate).int32(bleeds).int32(coverFireChance);
    ints(out, maxAmmo);
    out.int32(coverReachDistance).int32(hearingRange);
    ints(out, maxGrenades);
    out.int32(roomActivationDepth).int32(alertVisibilityDistance).int32(visibilityAngle).int32(visibilityDistance);
    out.int32(coverEnemyDistance).int32(autoShootDelay).int32(nameStringId).int32(numAvailableWeapons);
    out.int32(fleeChance).int32(advanceDistance).int32(advanceLimit).int32(showHealthBar).int32(grenadeChance);
    out.int32(sideArmMetatype).int32(turretGunMetatype).int32(usePreferredCover).string(followTargetName);
    ints(out, weapons);
}

// The full character tail comes first, then 17 int32 values (68 bytes) that belong to the vehicle.
void VehicleRecord::writeOwn(RecordWriter& out) const
{
    CharacterRecord::writeOwn(out);
    out.int32(acceleration).int32(hitPitchImpulse).int32(hitRollImpulse).int32(engineSound);
    out.int32(engineSoundParam).int32(maxSteer).int32(arrivalDistance).int32(passDistance);
    out.int32(pitchSpringDamping).int32(pitchSpringStiffness).int32(pitchSpringAngle);
    out.int32(rollSpringDamping).int32(rollSpringStiffness).int32(rollSpringAngle);
    out.int32(maxSpeed).int32(steerReturnRate).int32(steerRate);
}

void WeaponRecord::writeOwn(RecordWriter& out) const
{
    ints(out, accuracyTable);
    ints(out, accuracyModifiers);
    ints(out, rangeBands);
    // The multiplier must go through fixed: 1.0 is stored as 65536, while a plain 1 would be read
    // back as 1/65536.
    out.int32(aimTime).int32(ammoType).string(holderPrefix).int32(spareFlag).fixed(backDamageMultiplier);
    out.int32(traceLength).int32(penetrationPercent).int32(traceValue).int32(turnSlowdown);
    ints(out, damageTable);
    out.int32(ricochetKind).int32(spareValue).int32(lockRange).int32(lockRangeIronSight);
    fixeds(out, damageMultipliers);
    out.int32(impactCycle).int32(mcIronSightBonus).int32(ironSightZoom).int32(ironSightRecoil);
    out.int32(ironSightShake).int32(oneHanded);
    // Four separate lists, crouched before standing and the plain one before the aiming one. Each
    // has its own count, and nothing here makes their lengths agree.
    ints(out, coneCrouched);
    ints(out, coneCrouchedAiming);
    ints(out, coneStanding);
    ints(out, coneStandingAiming);
    out.int32(mcDamage).int32(mcFalloffStart).int32(mcFalloffEnd).int32(mcDamageFar).int32(bulletsPerShot);
    // The recoil maxima go out here and the minima on the next line after weaponRange, so the
    // pairs are not adjacent in the file.
    out.int32(clipSize).int32(recoilCrouchedSide).int32(recoilCrouchedUpMax).int32(recoilSide).int32(recoilUpMax);
    out.int32(weaponRange).int32(recoilCrouchedUpMin).int32(recoilUpMin).int32(recoilRecovery);
    out.int32(weaponCategory).int32(steadyTime).int32(roundsPerMinute).int32(silenced).int32(moveSlowdown);
    out.int32(traceCycle).int32(headShotFlag).int32(weaponType).string(modelPattern);
}

// Six int32 values follow the weapon's last string, so where they begin depends on the length of
// modelPattern.
void TurretRecord::writeOwn(RecordWriter& out) const
{
    WeaponRecord::writeOwn(out);
    out.int32(pitchMin).int32(sideLimit).int32(pitchMax).int32(damping).int32(follow).int32(friction);
}

void GrenadeRecord::writeOwn(RecordWriter& out) const
{
    out.int32(size).int32(fuseTime).int32(gravity).int32(restSpeed);
}

void RocketRecord::writeOwn(RecordWriter& out) const { out.int32(speed); }

void SpawnGroupRecord::writeOwn(RecordWriter& out) const { out.int32(maxConcurrent); }

void SpawnPointMPRecord::writeOwn(RecordWriter& out) const { out.int32(teamValue).int32(isFlagBase).int32(team); }

void CoverZoneRecord::writeOwn(RecordWriter& out) const
{
    out.int32(spareValue).int32(coverKind).int32(side).int32(mainCharacterOnly).int32(needsTrigger);
}

// The parent's version is named explicitly; an unqualified call would come back to this method
// without end.
void InteractionZoneRecord::writeOwn(RecordWriter& out) const
{
    CoverZoneRecord::writeOwn(out);
    out.int32(keepFlag).int32(alignRotation).string(animName).string(userAnimPrefix).int32(testFacing);
}

void FPArmsRecord::writeOwn(RecordWriter& out) const
{
    out.int32(eyelidsMetatype).int32(runStepDistance).int32(runStepVolume).int32(sprintStepDistance);
    out.int32(sprintStepVolume).int32(stepInterval);
}

// With every list empty the tail is still 52 bytes, as each of the four lists writes its zero
// count.
void TriggerZoneRecord::writeOwn(RecordWriter& out) const
{
    ints(out, spareList);
    ints(out, actionButtons);
    out.int32(fillTiles);
    strings(out, filterNames);
    out.int32(spareValueA).int32(spareValueB).int32(useBoundingVolume).int32(testFacing).int32(notifyTargets);
    out.int32(triggerId).int32(notifyEnterer).int32(allInside);
    strings(out, triggerNames);
}

void PickableObjectRecord::writeOwn(RecordWriter& out) const
{
    TriggerZoneRecord::writeOwn(out);
    out.int32(spareValue);
    // Kinds and amounts are two lists one after the other, not pairs: kinds {4, 5} with amounts
    // {10} write 2, 4, 5, 1, 10. Their lengths are not compared.
    ints(out, itemKinds);
    ints(out, itemAmounts);
    out.int32(zoneHalfSize);
}

void WeaponRackZoneRecord::writeOwn(RecordWriter& out) const
{
    out.int32(pickupMetatype);
    ints(out, buttonAmmo);
    ints(out, buttonWeapons);
}

// Many names match CharacterRecord's, but the order is this type's own, so the two cannot share
// code.
void SpawnPointRecord::writeOwn(RecordWriter& out) const
{
    out.int32(playerTargetChance).string(alarmName).int32(spawnAlerted).int32(coverChance);
    out.int32(rolledChanceThreshold).int32(rerollInterval).int32(dropGift).int32(advanceChance);
    ints(out, grenadeCounts);
    out.int32(grenadeThrowChance).string(groupName).int32(coverFireChance).int32(maxConcurrent).int32(maxAlive);
    out.int32(totalLimit).int32(batchSize).int32(requireFacing).int32(weight).int32(maxDelay).int32(minDelay);
    // This baseAnim is the spawn point's own member, which hides the common one; writeBasic has
    // already written the other.
    out.int32(advanceDistance).int32(advanceLimit).int32(characterFlags).string(baseAnim).int32(objectFlags);
    ints(out, metatypes);
    out.int32(grenadeChance).int32(waitForEmpty).string(followTargetName).int32(weaponMetatype);
}

// Takes 12 bytes: class −1, metatype −1 and a 0 where a full record has its name length. The rest
// of the common fields are left out, so a default GameObjectBasicRecord cannot stand in for it.
std::string emptyMetatypeSlot()
{
    RecordWriter out;
    out.int32(-1).int32(-1).int32(0);
    return out.bytes();
}

std::string LevelObjectFile::finish() const
{
    RecordWriter out;
    // A stored count replaces only the number; every record is still written after it.
    out.int32(storedCount ? *storedCount : static_cast<std::int32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        // Trailing bytes join the record before its size is taken: 100 bytes with 4 trailing store
        // a size of 104. An index past the last record is never looked up and has no effect.
        const auto extra = trailing.find(i);
        const std::string record = records[i] + (extra != trailing.end() ? extra->second : std::string());
        // A stored size leaves the bytes alone. With 90 stored for a 100-byte record, a reader
        // that goes by the sizes starts the next entry 10 bytes early.
        const auto stored = storedSizes.find(i);
        out.int32(stored != storedSizes.end() ? stored->second : static_cast<std::int32_t>(record.size()));
        out.raw(record);
    }
    std::string bytes = out.bytes();
    // The cut comes last and counts from the start of the file: 6 keeps the entry count and half
    // of the first size. The comparison keeps resize from padding a shorter file with zeros.
    if (cutTo && *cutTo < bytes.size())
        bytes.resize(*cutTo);
    return bytes;
}

} // namespace test
} // namespace tarn
