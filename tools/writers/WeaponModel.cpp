#include "tools/writers/WeaponModel.h"

#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace weapon {

WeaponRecord record(Kind kind, std::int32_t metatype, const std::string& name)
{
    WeaponRecord r(game::ClassWeapon, metatype, name);
    r.weaponType = TypeOf[kind];
    r.modelPattern = PatternOf[kind];
    r.traceValue = 4;
    r.traceLength = 400;
    r.steadyTime = 600;
    r.backDamageMultiplier = 1.5;
    r.damageMultipliers = {3.0, 1.0, 0.75};
    r.accuracyModifiers = {80, 120, 50};
    r.ironSightRecoil = 60;
    r.ironSightZoom = 140;
    r.ironSightShake = 50;
    r.penetrationPercent = 40;
    r.recoilRecovery = 30;
    r.headShotFlag = 1;
    // Per stance: steady, rest, walking, running, maximum, per shot, per unit of turn, recovery
    // rate, rate; the sights halve the spread.
    r.coneCrouched = {8, 12, 20, 30, 50, 4, 6, 40, 80};
    r.coneStanding = {10, 16, 24, 36, 60, 5, 8, 40, 80};
    r.coneCrouchedAiming = {4, 6, 10, 15, 25, 2, 3, 40, 80};
    r.coneStandingAiming = {5, 8, 12, 18, 30, 3, 4, 40, 80};
    switch (kind)
    {
    case Rifle:
        r.rangeBands = {500, 1000, 2000, 4000};
        r.accuracyTable = {90, 75, 50, 25};
        r.damageTable = {34, 30, 24, 16};
        r.clipSize = 30;
        r.roundsPerMinute = 600;
        r.traceCycle = 3;
        r.impactCycle = 2;
        r.mcDamage = 30;
        r.mcDamageFar = 15;
        r.mcFalloffStart = 1000;
        r.mcFalloffEnd = 3000;
        r.mcIronSightBonus = 5;
        r.recoilSide = 40;
        r.recoilUpMin = 60;
        r.recoilUpMax = 140;
        r.recoilCrouchedSide = 20;
        r.recoilCrouchedUpMin = 30;
        r.recoilCrouchedUpMax = 80;
        r.weaponRange = 4000;
        r.lockRange = 1500;
        r.lockRangeIronSight = 3000;
        r.moveSlowdown = 10;
        r.turnSlowdown = 15;
        r.aimTime = 300;
        break;
    case Pistol:
        r.rangeBands = {300, 800, 1500};
        r.accuracyTable = {85, 60, 30};
        r.damageTable = {25, 20, 12};
        r.clipSize = 12;
        r.roundsPerMinute = 300;
        r.mcDamage = 25;
        r.mcDamageFar = 10;
        r.mcFalloffStart = 600;
        r.mcFalloffEnd = 1500;
        r.recoilSide = 30;
        r.recoilUpMin = 80;
        r.recoilUpMax = 120;
        r.recoilCrouchedSide = 15;
        r.recoilCrouchedUpMin = 40;
        r.recoilCrouchedUpMax = 60;
        r.weaponRange = 1500;
        r.lockRange = 800;
        r.lockRangeIronSight = 1200;
        r.oneHanded = 1;
        r.aimTime = 200;
        break;
    case Shotgun:
        r.rangeBands = {200, 600, 1000};
        r.accuracyTable = {95, 50, 10};
        r.damageTable = {15, 8, 3};
        r.clipSize = 8;
        r.roundsPerMinute = 70;
        r.bulletsPerShot = 8;
        r.mcDamage = 15;
        r.mcDamageFar = 2;
        r.mcFalloffStart = 300;
        r.mcFalloffEnd = 1000;
        r.recoilSide = 80;
        r.recoilUpMin = 300;
        r.recoilUpMax = 400;
        r.recoilCrouchedSide = 40;
        r.recoilCrouchedUpMin = 200;
        r.recoilCrouchedUpMax = 300;
        r.weaponRange = 1000;
        r.lockRange = 600;
        r.lockRangeIronSight = 800;
        r.moveSlowdown = 15;
        r.turnSlowdown = 20;
        r.aimTime = 400;
        break;
    case Launcher:
        r.rangeBands = {1000, 5000};
        r.accuracyTable = {95, 80};
        r.damageTable = {200, 200};
        r.clipSize = 1;
        r.roundsPerMinute = 30;
        r.ammoType = 1;
        r.mcDamage = 200;
        r.mcDamageFar = 200;
        r.recoilUpMin = 500;
        r.recoilUpMax = 500;
        r.recoilCrouchedUpMin = 400;
        r.recoilCrouchedUpMax = 400;
        r.weaponRange = 5000;
        r.lockRange = 2000;
        r.lockRangeIronSight = 4000;
        r.moveSlowdown = 30;
        r.turnSlowdown = 30;
        r.aimTime = 800;
        break;
    }
    return r;
}

} // namespace weapon
} // namespace test
} // namespace tarn
