// The weapon's tuning as a stream: a host hands its own tuning of a weapon to its peers. Ints
// are four bytes in the stream's order, floats travel as their bits, booleans as one byte;
// there is no length or version. The receiver keeps the tables the stream does not carry.

#include <algorithm>
#include <cmath>

#include "game/app/DataStream.h"
#include "game/objects/Weapon.h"

namespace
{

// The fields between the type and the band count: 32 four-byte values and 4 booleans.
constexpr int k_fixedBytes = 32 * 4 + 4;
// The decoder refuses the whole stream when bulletsPerShot is above this: 64 passes, 65 does not.
constexpr int k_maxBulletsPerShot = 64;

} // namespace

// A scratch copy of the tuning fields, so that the decoder can read and check a complete set
// before the weapon changes. GetSettings fills it by position: a field added, removed or moved
// here needs the same change there, and ApplySettings, both stream methods and k_fixedBytes have
// to follow.
struct Weapon::Settings
{
    int fireInterval, maxRange, clipSize, ammo, ammoType;
    float ironSightRecoil, recoilRecovery, penetration;
    int recoilSide, recoilUpMax, recoilCrouchedSide, recoilCrouchedUpMax, recoilUpMin, recoilCrouchedUpMin;
    int traceValue, traceLength, spareValue, ricochetKind, weaponCategory, aimTime;
    bool spareFlag, silenced, oneHanded, headShotType;
    float moveSlowdown, turnSlowdown;
    int weaponRange, lockRange, lockRangeIronSight;
    int mcDamage, mcDamageFar, falloffStart, falloffEnd, ironSightBonus;
    float ironSightZoom;
    int bulletsPerShot;
    // The one part of variable length. The stream puts a count in front of the values, which is
    // why k_fixedBytes leaves them out.
    std::vector<int> bands;
    int walkModifier, crouchModifier, runModifier;
};

// Lists the members in exactly the order the struct declares them. Two neighbours of the same type
// can be swapped without a compile error, and their values would then silently trade places.
void Weapon::GetSettings(Settings& s) const
{
    s = Settings{m_fireInterval,
                 m_maxRange,
                 m_clipSize,
                 m_ammo,
                 m_ammoType,
                 m_ironSightRecoil,
                 m_recoilRecovery,
                 m_penetration,
                 m_recoilSide,
                 m_recoilUpMax,
                 m_recoilCrouchedSide,
                 m_recoilCrouchedUpMax,
                 m_recoilUpMin,
                 m_recoilCrouchedUpMin,
                 m_traceValue,
                 m_traceLength,
                 m_spareValue,
                 m_ricochetKind,
                 m_weaponCategory,
                 m_aimTime,
                 m_spareFlag != 0,
                 m_silenced != 0,
                 m_oneHanded != 0,
                 m_headShotType != 0,
                 m_movementSlowdown,
                 m_aimSlowdown,
                 m_weaponRange,
                 m_lockRange,
                 m_lockRangeIronSight,
                 m_mcDamage,
                 m_mcDamageFar,
                 m_falloffStart,
                 m_falloffEnd,
                 m_ironSightBonus,
                 m_ironSightZoom,
                 m_bulletsPerShot,
                 m_bands,
                 m_walkModifier,
                 m_crouchModifier,
                 m_runModifier};
}

// Checks nothing itself; DecodeWeaponSettings calls it only once its limits hold. The weapon's
// type is not part of the set and stays as it is.
void Weapon::ApplySettings(const Settings& s)
{
    m_fireInterval = s.fireInterval;
    m_maxRange = s.maxRange;
    m_clipSize = s.clipSize;
    m_ammo = s.ammo;
    m_ammoType = s.ammoType;
    m_ironSightRecoil = s.ironSightRecoil;
    m_recoilRecovery = s.recoilRecovery;
    m_penetration = s.penetration;
    m_recoilSide = s.recoilSide;
    m_recoilUpMax = s.recoilUpMax;
    m_recoilCrouchedSide = s.recoilCrouchedSide;
    m_recoilCrouchedUpMax = s.recoilCrouchedUpMax;
    m_recoilUpMin = s.recoilUpMin;
    m_recoilCrouchedUpMin = s.recoilCrouchedUpMin;
    m_traceValue = s.traceValue;
    m_traceLength = s.traceLength;
    m_spareValue = s.spareValue;
    m_ricochetKind = s.ricochetKind;
    m_weaponCategory = s.weaponCategory;
    m_aimTime = s.aimTime;
    m_spareFlag = s.spareFlag;
    m_silenced = s.silenced;
    m_oneHanded = s.oneHanded;
    m_headShotType = s.headShotType;
    m_movementSlowdown = s.moveSlowdown;
    m_aimSlowdown = s.turnSlowdown;
    m_weaponRange = s.weaponRange;
    m_lockRange = s.lockRange;
    m_lockRangeIronSight = s.lockRangeIronSight;
    // Stands after the assignments to the ranges, so that it runs with the new values already in
    // the members.
    CopyRangesForHud();
    m_mcDamage = s.mcDamage;
    m_mcDamageFar = s.mcDamageFar;
    m_falloffStart = s.falloffStart;
    m_falloffEnd = s.falloffEnd;
    m_ironSightBonus = s.ironSightBonus;
    m_ironSightZoom = s.ironSightZoom;
    m_bulletsPerShot = s.bulletsPerShot;
    // Replaces the whole vector, its size included. After a decode the size is still the
    // receiver's own, because the scratch copy began as a copy of this weapon's bands.
    m_bands = s.bands;
    m_walkModifier = s.walkModifier;
    m_crouchModifier = s.crouchModifier;
    m_runModifier = s.runModifier;
}

// With n bands this writes 4 + 132 + 4 + 4n + 12 bytes, so three bands make 164. The order of the
// groups is the format: no tags mark the fields, so a change of order here must be made in
// DecodeWeaponSettings too.
void Weapon::EncodeWeaponSettings(DataStream& out) const
{
    Settings s;
    GetSettings(s);
    // DecodeWeaponSettings does not read the type. The receiving side has to take these four bytes
    // off the stream before calling it.
    out.WriteInt(m_type);
    for (const int v : {s.fireInterval, s.maxRange, s.clipSize, s.ammo, s.ammoType})
        out.WriteInt(v);
    for (const float v : {s.ironSightRecoil, s.recoilRecovery, s.penetration})
        out.WriteFloat(v);
    for (const int v : {s.recoilSide, s.recoilUpMax, s.recoilCrouchedSide, s.recoilCrouchedUpMax, s.recoilUpMin,
                        s.recoilCrouchedUpMin, s.traceValue, s.traceLength, s.spareValue, s.ricochetKind,
                        s.weaponCategory, s.aimTime})
        out.WriteInt(v);
    for (const bool v : {s.spareFlag, s.silenced, s.oneHanded, s.headShotType})
        out.WriteBoolean(v);
    out.WriteFloat(s.moveSlowdown);
    out.WriteFloat(s.turnSlowdown);
    for (const int v : {s.weaponRange, s.lockRange, s.lockRangeIronSight, s.mcDamage, s.mcDamageFar, s.falloffStart,
                        s.falloffEnd, s.ironSightBonus})
        out.WriteInt(v);
    out.WriteFloat(s.ironSightZoom);
    out.WriteInt(s.bulletsPerShot);
    // The count goes ahead of the values so that a receiver with another number of bands still
    // finds the modifiers behind them.
    out.WriteInt(static_cast<int>(s.bands.size()));
    for (const int band : s.bands)
        out.WriteInt(band);
    out.WriteInt(s.walkModifier);
    out.WriteInt(s.crouchModifier);
    out.WriteInt(s.runModifier);
}

// Reads what EncodeWeaponSettings writes after the type. On false the weapon is unchanged, though
// the stream may already have moved on.
bool Weapon::DecodeWeaponSettings(DataStream& in)
{
    // Measured before the first read, because the room for bands is worked out from it further
    // down. The least that passes is 132 + 4 + 12 = 148 bytes, a stream without bands.
    const int left = in.Size() - in.Tell();
    // The fixed fields, the band count and the three modifiers.
    if (left < k_fixedBytes + 4 + 12)
        return false;
    Settings s;
    // Starting from the weapon's present tuning gives s.bands the receiver's size and leaves its
    // own value in each band the sender does not have.
    GetSettings(s);
    for (int* v : {&s.fireInterval, &s.maxRange, &s.clipSize, &s.ammo, &s.ammoType})
        *v = in.ReadInt();
    for (float* v : {&s.ironSightRecoil, &s.recoilRecovery, &s.penetration})
        *v = in.ReadFloat();
    for (int* v : {&s.recoilSide, &s.recoilUpMax, &s.recoilCrouchedSide, &s.recoilCrouchedUpMax, &s.recoilUpMin,
                   &s.recoilCrouchedUpMin, &s.traceValue, &s.traceLength, &s.spareValue, &s.ricochetKind,
                   &s.weaponCategory, &s.aimTime})
        *v = in.ReadInt();
    for (bool* v : {&s.spareFlag, &s.silenced, &s.oneHanded, &s.headShotType})
        *v = in.ReadBoolean();
    s.moveSlowdown = in.ReadFloat();
    s.turnSlowdown = in.ReadFloat();
    for (int* v : {&s.weaponRange, &s.lockRange, &s.lockRangeIronSight, &s.mcDamage, &s.mcDamageFar, &s.falloffStart,
                   &s.falloffEnd, &s.ironSightBonus})
        *v = in.ReadInt();
    s.ironSightZoom = in.ReadFloat();
    s.bulletsPerShot = in.ReadInt();
    // The sender's band count and its values: the receiver keeps as many as it has bands, and
    // the modifiers after them stay aligned whatever the two counts.
    const int count = in.ReadInt();
    // How many bands fit once the modifiers' 12 bytes are set aside: 160 bytes at the start give
    // (160 − 148) / 4 = 3. It is an upper limit, not an exact match, so other data may follow in
    // the stream.
    const int room = (left - k_fixedBytes - 4 - 12) / 4;
    if (count < 0 || count > room)
        return false;
    for (int i = 0; i < count; ++i)
    {
        // Read even when there is no band to take it. From five sent bands a receiver with three
        // stores the first three and drops two; from two sent bands it keeps its own third.
        const int band = in.ReadInt();
        if (static_cast<std::size_t>(i) < s.bands.size())
            s.bands[static_cast<std::size_t>(i)] = band;
    }
    s.walkModifier = in.ReadInt();
    s.crouchModifier = in.ReadInt();
    s.runModifier = in.ReadInt();

    // NaN makes every ordered comparison false, so range tests written like those below would let
    // it through; hence the separate test.
    bool finite = true;
    for (const float v :
         {s.ironSightRecoil, s.recoilRecovery, s.penetration, s.moveSlowdown, s.turnSlowdown, s.ironSightZoom})
        finite = finite && std::isfinite(v);
    // With a clipSize of 30, an ammo of 0 to 30 passes and 31 fails. One bad value drops the whole
    // set, so the weapon never ends up with a mix of old and new tuning.
    if (!finite || s.clipSize < 1 || s.ammo < 0 || s.ammo > s.clipSize || s.bulletsPerShot < 1 ||
        s.bulletsPerShot > k_maxBulletsPerShot || s.fireInterval < 0 || s.maxRange < 0 || s.weaponRange < 0 ||
        s.lockRange < 0 || s.lockRangeIronSight < 0)
        return false;
    ApplySettings(s);
    return true;
}
