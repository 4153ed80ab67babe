// One shot of a soldier, from the fire event to the damage and its effects, and the geometry that
// decides hits: the body points and the screen rectangles of head, chest and legs. The player
// shoots through the screen (the HUD's roll tests its points against these rectangles); every
// other shooter rolls its weapon's accuracy against its shoot target.

#include "game/characters/Character.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/core/korinMath.h"
#include "engine/core/line3d.h"
#include "engine/core/matrix4.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/BulletTraceManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

using korin::core::vector2d;
using korin::core::vector3d;

namespace {

constexpr float k_pi = korin::core::PI;
// The spread of a trace toward a victim and of one that missed.
constexpr int k_hitRandomRange = 20;
constexpr int k_missedRandomRange = 100;
// The spread of blood at the torso.
constexpr int k_bloodRandomRange = 20;
constexpr int k_bloodRandomRangeX2 = 40;
// Ricochets and near misses.
constexpr int k_ricochetSound = 4837;
constexpr int k_nearMissSound = 4840;
// The worlds whose trophy asks that no scoped weapon be fired.
constexpr int k_noScopeWorlds[2] = {2151, 1625};
// The multiplayer skills that touch a shot: recoil and the weapon classes' damage.
constexpr int k_skillRecoil = 1;
// The two ids bound a range: GetWeaponDamage turns away any skill outside 7 to 12 before it
// compares the ids between them with the weapon's class.
constexpr int k_skillPistol = 7;
constexpr int k_skillSniper = 12;

Gameplay* gameplay() { return Gameplay::s_instance; }
// Null when there is no Gameplay instance or it has no synchronizer. DrawShotTrace takes a
// non-null result as the sign that a match is being played.
WorldSynchronizer* synchronizer() { return gameplay() ? gameplay()->GetWorldSynchronizer() : nullptr; }
Hud* hud() { return gameplay() ? gameplay()->GetHud() : nullptr; }

// The node must not be null: the chest, legs and knee queries check their bones before they come
// here.
vector3d<float> nodePosition(const korin::scene::ISceneNode* node)
{
    return node->getAbsoluteTransformation().getTranslation();
}

// Horizontal jitter across the view and vertical jitter, both within ±spread.
void jitter(vector3d<float>& d, float yaw, int spread)
{
    // A quarter turn from the yaw gives the direction across the view. The offsets are added to
    // the end of d in world units, so the same spread bends a short trace more than a long one.
    // For a spread of 20 each roll gives -20 to 19; the spread must be above 0, as it is the
    // divisor of the remainder.
    const float a = yaw + k_pi / 2.f;
    const float r1 = static_cast<float>(std::rand() % (2 * spread) - spread);
    const float r2 = static_cast<float>(std::rand() % (2 * spread) - spread);
    d.X += r1 * std::sin(a);
    d.Z += r1 * std::cos(a);
    d.Y += r2;
}

} // namespace

// ---- the shot

void Character::PerformAction_Shoot(int soundId)
{
    Weapon* weapon = GetCurrentWeapon();
    const bool main = IsMainCharacter();
    // A soundId of -1 fires without a sound. The player's shot has no position and alternates
    // between two emitters, so a quick second shot does not use the emitter of the one before it;
    // other shooters sound from where they stand, on their first emitter.
    if (soundId != -1)
        if (SoundManager* sound = SoundManager::s_instance)
        {
            if (main)
                sound->PlayEx(soundId, nullptr, false, 1.f, 1.f, 0, false, &m_fireEmitters[m_nextFireEmitter % 2], -1);
            else
                sound->PlayEx(soundId, &m_position, false, 1.f, 1.f, 0, false, &m_fireEmitters[0], -1);
        }
    ++m_nextFireEmitter;
    if (main && weapon)
        ApplyShotRecoil(*weapon);
    // This branch leaves before the enemies are alerted and before any hit roll or trace, but
    // after the fire sound and the player's recoil, which a launcher shares with the other
    // weapons.
    if (weapon && weapon->IsRocketLauncher())
    {
        // A launcher fires the rocket it holds; the rocket, not a bullet, does the damage.
        weapon->Shoot();
        ShootRocket();
        return;
    }
    // A shooter without a weapon counts as loud. Only living, spawned, human enemies that have not
    // yet heard a sound are told, and the distance they get is squared.
    if (!(weapon && weapon->IsSilenced()) && m_world)
    {
        int count = 0;
        Character* const* enemies = m_world->GetCharacterEnemies(this, count);
        for (int i = 0; i < count; ++i)
        {
            Character* enemy = enemies[i];
            if (enemy && !enemy->IsUnspawned() && enemy->IsHuman() && enemy->m_health > 0.f && !enemy->m_heardSound)
                enemy->AddDetectedSound(m_position, m_position.getDistanceFromSQ(enemy->m_position), 0);
        }
    }

    // RollShot fills this table with one entry per character, the damage of all pellets summed, so
    // DamageHealth runs once per victim however many pellets struck.
    ShotVictim victims[k_maxShotVictims];
    int victimCount = 0;
    Character* lastVictim = nullptr;
    // The result and lastVictim say that a roll reached somebody, not that anybody is hurt: the
    // visibility chance may still leave the table empty, and the trace is then drawn toward
    // lastVictim all the same.
    const bool hit = RollShot(weapon, victims, victimCount, lastVictim);
    if (main && hit && m_world && weapon)
    {
        LevelStats& stats = m_world->GetLevelStats();
        // Counted once per shot, not per pellet. A hit with another weapon type than the last one
        // starts the one-magazine kill count again.
        ++stats.m_hits;
        if (stats.m_streakWeaponType != weapon->GetType())
        {
            stats.ClearKillsWithOneMagazine();
            stats.m_streakWeaponType = weapon->GetType();
        }
    }
    // The weapon fires after the hits are rolled and before damage and trace, so the ammo and
    // trace cycle that DrawShotTrace reads are those after this shot.
    if (weapon)
        weapon->Shoot();

    GameSettings* settings = GameSettings::GetInstance();
    for (int i = 0; i < victimCount; ++i)
    {
        Character* victim = victims[i].character;
        if (main && victim->m_bleeds && settings && settings->IsHitMark())
            if (Hud* h = hud())
                h->ShowHitMark();
        // The overlay and the shake are held back in a cutscene; the damage below is not.
        if (victim->IsMainCharacter() && !victim->m_inCutscene)
        {
            if (Hud* h = hud())
                h->DamageOverlay_Hit();
            if (victim->m_arms)
                victim->m_arms->Shake(GetConstant(61, 6));
        }
        // RollShot sets headShot for the player's shots only, so every other shooter deals
        // DAMAGE_NORMAL.
        const int type = victims[i].headShot && weapon ? weapon->GetHeadShotDamageType() : DAMAGE_NORMAL;
        // A true result makes the shooter forget its current and lost targets, even when the
        // victim was another character that the bullet went on to.
        if (victim->DamageHealth(this, victims[i].damage, type))
        {
            SetShootTarget(nullptr);
            m_lostTarget = nullptr;
            if (main && m_arms)
                m_arms->TryStartKillCam(victim, victims[i].headShot);
        }
    }

    // Without a weapon to keep the cadence, about one shot in three draws a trace.
    const bool trace = weapon ? weapon->ShouldNextBulletTrace() : std::rand() % 3 == 0;
    if (trace)
    {
        DrawShotTrace(weapon, lastVictim);
        if (!lastVictim)
            return;
    }
    else if (!lastVictim)
        return;

    // Both branches above return when nobody was reached, so lastVictim is not null from here on.
    if (lastVictim->GetSceneObject() && !lastVictim->IsMainCharacter() && settings && settings->IsBlood() && weapon &&
        weapon->ShouldNextBulletImpact() && lastVictim->IsHuman() && lastVictim->m_flinchChance > 0)
    {
        // The distance is squared, so the reach is squared for the comparison; a negative distance
        // is refused. If lastVictim has no entry in the table, headShot stays false and the blood
        // starts at the torso.
        const float front = lastVictim->GetSceneObject()->GetFrontDistanceSQFromCamera();
        const float reach = static_cast<float>(GetConstant(18, 0));
        bool headShot = false;
        for (int i = 0; i < victimCount; ++i)
            if (victims[i].character == lastVictim)
                headShot = victims[i].headShot;
        if (front >= 0.f && front < reach * reach)
            lastVictim->StartBlood(headShot);
    }
}

// Runs for the player only, and before the launcher branch, so rockets count as shots fired too.
// It keeps the level's shot statistics first and then works out the kick.
void Character::ApplyShotRecoil(Weapon& weapon)
{
    if (m_world)
    {
        LevelStats& stats = m_world->GetLevelStats();
        ++stats.m_shotsFired;
        // Two worlds keep a trophy for finishing without the scoped weapons (trophy flag 4).
        const int level = gameplay() ? gameplay()->GetLevelResId() : -1;
        if ((level == k_noScopeWorlds[0] || level == k_noScopeWorlds[1]) &&
            (weapon.GetType() == GetConstant(71, 25) || weapon.GetType() == GetConstant(71, 5)))
            stats.m_trophyFlags[3] = false;
        // One bit per weapon type: type 3 sets the value 8. Types from 31 up are left out because
        // the shift would reach the sign bit of an int.
        if (weapon.GetType() >= 0 && weapon.GetType() < 31)
            stats.m_weaponTypesUsed |= 1 << weapon.GetType();
    }
    vector2d<float> recoil = weapon.GetRecoil(m_crouched);
    if (m_mpSkill == k_skillRecoil)
        recoil *= 1.f + static_cast<float>(MultiplayerSkillValue()) / 100.f;
    // m_recoil holds the kick of this shot, m_recoilPitch the sum of the vertical kicks not yet
    // recovered. The sum grows downward from 0, and GetRecoilAttenuation brings it back.
    m_recoil = recoil;
    m_recoilPitch += recoil.Y;
    // The constant is in tenths of a degree: 50 gives 5 degrees, a limit of about -0.087 radians.
    // A shot that would pass the limit keeps only its horizontal kick, and the sum stays at the
    // limit.
    const float limit = -static_cast<float>(GetConstant(27, 22)) * 0.1f * k_pi / 180.f;
    if (m_recoilPitch < limit)
    {
        m_recoil.Y = 0.f;
        m_recoilPitch = limit;
    }
}

// Each roll stands for one pellet and may reach several characters in a row. The function appends
// to victims, so the caller must start with victimCount at 0 and room for k_maxShotVictims
// entries.
bool Character::RollShot(Weapon* weapon, ShotVictim* victims, int& victimCount, Character*& lastVictim)
{
    const bool main = IsMainCharacter();
    Hud* h = main ? hud() : nullptr;
    if (h)
        h->PrepareShoot();
    // Only the player's weapon rolls pellet by pellet, and at least once; another shooter makes
    // one roll whatever its weapon.
    const int rolls = main && weapon ? std::max(weapon->GetBulletsPerShot(), 1) : 1;
    const float base = weapon ? static_cast<float>(GetWeaponDamage(weapon)) : static_cast<float>(m_meleeDamage);
    // The least power a bullet must still have to strike the next character. With a threshold of
    // 0.5 and a resistance of 40 at each body, the first is struck at power 1, the second at 0.6,
    // and a third not at all, since 0.36 is below the threshold.
    const float threshold = weapon ? weapon->GetPenetration() : 1.f;
    bool anyHit = false;
    for (int roll = 0; roll < rolls; ++roll)
    {
        Character* targets[k_maxRollHits] = {};
        int parts[k_maxRollHits] = {};
        int hitCount = 0;
        // The clamp keeps the loops below inside the two fixed arrays.
        if (main)
            hitCount = std::clamp(RollScreenShot(targets, parts), 0, k_maxRollHits);
        else if (IsTargetHit())
        {
            targets[0] = m_shootTarget;
            // A part of -1 means that no body part is known, so the multipliers and the resistance
            // are passed over and the base damage stands.
            parts[0] = -1;
            hitCount = 1;
        }
        if (hitCount > 0)
        {
            anyHit = true;
            // Every roll that reaches somebody overwrites this, so the trace and the blood follow
            // the last such roll.
            lastVictim = targets[hitCount - 1];
        }
        // Power starts full for each roll: what one pellet lost in a body does not weaken the
        // next.
        float power = 1.f;
        for (int i = 0; i < hitCount && threshold <= power; ++i)
        {
            Character* victim = targets[i];
            if (!victim)
                continue;
            const int part = parts[i];
            float damage = base;
            if (main && weapon && part >= 0)
            {
                const std::vector<float>& multipliers = weapon->GetDamageMultipliers();
                // A part beyond the end of the weapon's list counts as 1 and leaves the damage as
                // it is.
                damage *= part < static_cast<int>(multipliers.size()) ? multipliers[static_cast<std::size_t>(part)] : 1.f;
                damage *= weapon->GetMCDamageMultiplierFromDistance(victim);
                if (part == 1)
                    damage *= weapon->GetMCDamageMultiplierFromOrientation(victim);
                damage *= power;
            }
            const bool headShot = main && part == 0;
            // The player takes only a percentage of a shot that comes from outside the front arc:
            // with the constant at 50, 20 becomes 10.
            if (!main && victim->IsMainCharacter() && !victim->IsObjInFront(this, k_pi / 2.f))
                damage = damage * static_cast<float>(GetConstant(6, 1)) / 100.f;
            int chance = 100;
            if (victim->IsHuman() && m_awarenessInfo)
            {
                // Each of the two body points that is not seen lowers the chance by the constant.
                // With 30, two visible points give 100, one gives 70 and none 40. The player's
                // head shot through iron sights skips this.
                const int seen = GetNumVisiblePoints(victim);
                if (main)
                    chance = headShot && IsInIronSight() ? 100 : 100 - (2 - seen) * GetConstant(6, 0);
                else
                    chance = 100 - (2 - seen) * GetConstant(6, 27);
            }
            // The roll is 0 to 99, so a chance of 100 always passes and one of 0 or less never
            // does. A failed roll costs the bullet no power, and it goes on to the next target.
            if (std::rand() % 100 >= chance)
                continue;
            // Pellets on the same character share an entry: 12 and then 8 make 20, and a single
            // head hit marks the whole entry as a head shot.
            int index = 0;
            while (index < victimCount && victims[index].character != victim)
                ++index;
            if (index < victimCount)
            {
                victims[index].damage += damage;
                if (main)
                    victims[index].headShot = victims[index].headShot || headShot;
                continue;
            }
            // The table is full: the first six victims keep their hits, a seventh gets none.
            if (victimCount >= k_maxShotVictims)
                continue;
            victims[victimCount++] = ShotVictim{victim, damage, headShot};
            if (main && part >= 0 && part < victim->m_bodyPartResistanceCount && victim->m_bodyPartResistance)
                power *= 1.f - victim->m_bodyPartResistance[part] / 100.f;
        }
    }
    return anyHit;
}

// Copies the HUD's results into the two parallel arrays RollShot reads. Without a HUD the player's
// roll reaches nobody.
int Character::RollScreenShot(Character** targets, int* parts)
{
    Hud* h = hud();
    if (!h)
        return 0;
    Hud::ShootResult hits[k_maxRollHits];
    const int count = std::clamp(h->ShootRoll(hits), 0, k_maxRollHits);
    for (int i = 0; i < count; ++i)
    {
        targets[i] = hits[i].target;
        parts[i] = hits[i].part;
    }
    return count;
}

// d runs from the muzzle to the end of the trace and keeps its full length throughout. It is aimed
// at the victim, else along the camera, else at the shoot target, else along the shooter's own
// heading; then it is jittered and, for a miss, cut at the scenery.
void Character::DrawShotTrace(Weapon* weapon, Character* lastVictim)
{
    const bool main = IsMainCharacter();
    const vector3d<float> origin = weapon ? weapon->ComputeBulletOrigin() : m_position;
    vector3d<float> d;
    int spread = k_missedRandomRange;
    korin::scene::ICameraSceneNode* camera = nullptr;
    if (m_world && m_world->GetSceneManager())
        camera = m_world->GetSceneManager()->getActiveCamera();
    if (lastVictim)
    {
        d = lastVictim->GetTorsoPosition() - origin;
        spread = k_hitRandomRange;
    }
    else if (m_arms && m_arms->HasCameraFocus() && camera)
    {
        // The inverse of the view matrix leads from camera space to the world. Only its rotation
        // is applied, since d is a direction and must not take on the camera's position.
        korin::core::CMatrix4<float> toWorld;
        camera->getViewMatrix().getInverse(toWorld);
        vector3d<float> far(0.f, 0.f, camera->getFarValue());
        toWorld.rotateVect(far);
        d = far;
    }
    else if (m_shootTarget)
        d = m_shootTarget->GetTorsoPosition() - origin;
    else
    {
        const float far = camera ? camera->getFarValue() : 0.f;
        // The heading gives the horizontal part and the upper body's pitch replaces the height.
        // Without a camera the length is 0 and only the jitter is left.
        d = GetDirection() * far;
        d.Y = far * std::sin(m_upperBodyPitch);
    }
    jitter(d, m_rotation.Y, spread);
    if (!lastVictim && m_world)
    {
        // The ray runs twice as far as the aim, so a bullet that misses a target 300 units away
        // can still strike a wall up to 600 away. If it meets nothing, the trace keeps the doubled
        // length.
        d *= 2.f;
        const PhysicalMap::CollisionResult hit = m_world->CollideRay(this, origin, d, nullptr);
        if (hit.IsHit())
        {
            // The trace now ends on the surface, and the near miss test below stops there too.
            d = d.normalize() * hit.distance;
            const vector3d<float> point = origin + d;
            if (weapon && weapon->ShouldNextBulletImpact() && hit.type == PhysicalMap::k_hitRoom && hit.room &&
                m_world->GetSceneManager() && m_world->GetSceneManager()->IsPositionInCameraFrustum(point))
                PlaceImpact(hit, point);
            if (main)
            {
                // Must be set before the call below, which does nothing without it. The last
                // bullet, or one at trace cycle 1, sounds now; the other hits wait for
                // ReleaseTrigger.
                m_sceneryHit = true;
                if ((weapon && weapon->GetAmmo() <= 0) || (weapon && weapon->GetTraceCycle() == 1))
                    PlayRicochet(false);
            }
        }
        else if (main)
            m_sceneryHit = false;
    }
    // The weapon takes the trace as a vector from the origin, the manager as an end point.
    if (weapon)
        weapon->PlayBulletTrace(origin, d);
    else if (m_world && m_world->GetBulletTraceManager())
        if (GetSceneObject() && GetSceneObject()->GetRootNode())
            m_world->GetBulletTraceManager()->PlayBulletTrace(GetSceneObject()->GetRootNode(), origin + d, 6, 600);
    if (lastVictim || !m_world)
        return;
    Character* player = m_world->GetMainCharacter();
    // In a match another shooter's bullet is heard by where it flies, not by whom it aimed at.
    bool nearMiss = player && m_shootTarget == player;
    if (player && synchronizer() && !main)
    {
        // The segment ends where the bullet struck, so a wall between the shooter and the player
        // keeps the near miss silent. Only whether the box is crossed counts; the two fractions
        // are not used.
        korin::core::aabbox3d<float> box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
        player->GetBoundingVolume(box);
        float enter = 0.f;
        float leave = 1.f;
        nearMiss = box.intersectsWithSegment(korin::core::line3d<float>(origin, origin + d), enter, leave);
    }
    if (nearMiss)
        m_world->PlayShotHitSound(k_nearMissSound + std::rand() % 2);
}

void Character::PlaceImpact(const PhysicalMap::CollisionResult& hit, const vector3d<float>& point)
{
    const int metatype = GetConstant(38, 207);
    // Impacts come from a pool. When none is free the oldest is unspawned and moved here, so a
    // long burst reuses old marks; with none to take, no mark is placed.
    GameObject* impact = m_world->GetAvailableObject(metatype);
    if (!impact)
    {
        impact = m_world->GetOldestObject(IterationConditionMetatype(metatype), true);
        if (!impact)
            return;
        impact->Unspawn(false);
        // The taken-over impact starts afresh: its old puff does not hang on at the old place.
        if (SceneObject* scene = impact->GetSceneObject())
            scene->KillAllParticles();
    }
    const korin::core::triangle3d<float>& t = hit.triangle;
    // The normal need not have unit length, since atan2 depends only on the ratio of its
    // arguments. A normal of (0, 0, 1) gives no rotation, and (0, 1, 0) a pitch of -90 degrees
    // with yaw 0.
    const vector3d<float> normal = (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
    impact->SetPosition(point);
    const float flat = std::sqrt(normal.X * normal.X + normal.Z * normal.Z);
    impact->SetRotation(vector3d<float>(-std::atan2(normal.Y, flat), std::atan2(normal.X, normal.Z), 0.f));
    // Position and rotation are set first, so the impact comes back already in place, and its room
    // is updated from there.
    impact->Respawn();
    impact->UpdateRoom(true);
}

// ---- rolls and damage

bool Character::IsTargetHit()
{
    // Without a target, or with one that is no longer an enemy, the shot misses before accuracy is
    // asked.
    if (!m_shootTarget || !IsEnemyWith(m_shootTarget))
        return false;
    Weapon* weapon = GetCurrentWeapon();
    if (!weapon)
        return true;
    // The roll is 0 to 99 and equality counts as a hit: an accuracy of 70 hits on 71 of 100 rolls,
    // and even 0 hits on one.
    return weapon->GetAccuracy() >= static_cast<float>(std::rand() % 100);
}

int Character::GetWeaponDamage() const { return GetWeaponDamage(GetCurrentWeapon()); }

int Character::GetWeaponDamage(const Weapon* weapon) const
{
    if (!weapon)
        return m_meleeDamage;
    const int damage = weapon->GetDamage();
    if (m_mpSkill < k_skillPistol || m_mpSkill > k_skillSniper)
        return damage;
    // The skill helps only with its own class of weapon; any other weapon keeps its plain damage.
    const bool matches = (m_mpSkill == 7 && weapon->IsPistol()) || (m_mpSkill == 8 && weapon->IsAssault()) ||
                         (m_mpSkill == 9 && weapon->IsShotgun()) || (m_mpSkill == 10 && weapon->IsSubMachine()) ||
                         (m_mpSkill == 11 && weapon->IsHeavy()) || (m_mpSkill == 12 && weapon->IsSniper());
    if (!matches)
        return damage;
    // The bonus is a percentage and the result is cut to a whole number: 50 with a skill value of
    // 25 is 62.5 and becomes 62.
    return static_cast<int>(static_cast<float>(damage) * (1.f + static_cast<float>(MultiplayerSkillValue()) / 100.f));
}

int Character::MultiplayerSkillValue() const
{
    // ApplyShotRecoil and GetWeaponDamage check m_mpSkill before they call this, so the skill
    // table is asked only for skills they know.
    return SkillsMP::GetSkill(static_cast<SkillsMP::eSkills>(m_mpSkill), m_mpSkillLevel).value;
}

// ---- body points

vector3d<float> Character::GetHeadPosition() const
{
    // A character with first-person arms has its head at the camera, so the view and the head shot
    // geometry start from the same point.
    if (m_arms && m_world && m_world->GetSceneManager())
        if (korin::scene::ICameraSceneNode* camera = m_world->GetSceneManager()->getActiveCamera())
            return camera->getAbsolutePosition();
    if (!m_headNode)
        return m_position;
    // The point lies 10 units along the head node's own X axis and is carried into the world by
    // its matrix, so it turns with the head.
    vector3d<float> point(10.f, 0.f, 0.f);
    m_headNode->getAbsoluteTransformation().transformVect(point);
    return point;
}

vector3d<float> Character::GetBodyCentre() const
{
    korin::core::aabbox3d<float> box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
    GetBoundingVolume(box);
    return box.getCenter();
}

vector3d<float> Character::GetTorsoPosition() const
{
    // The height is fixed above the position and does not follow the pose; without a head node the
    // middle of the bounding box stands in.
    return m_headNode ? m_position + vector3d<float>(0.f, 40.f, 0.f) : GetBodyCentre();
}

vector3d<float> Character::GetBellyPosition() const
{
    if (!m_headNode)
        return GetBodyCentre();
    vector3d<float> belly = m_position + vector3d<float>(0.f, 20.f, 0.f);
    if (IsMainCharacter() && m_crouched)
        belly.Y -= static_cast<float>(GetConstant(6, 12));
    return belly;
}

bool Character::GetKneesPositions(vector3d<float>& right, vector3d<float>& left) const
{
    // Both calves are needed: on false neither output has been touched, so the caller must not
    // read them.
    if (!m_rightCalfNode || !m_leftCalfNode)
        return false;
    right = nodePosition(m_rightCalfNode);
    left = nodePosition(m_leftCalfNode);
    return true;
}

// ---- screen tests

void Character::ProjectToScreen(const vector3d<float>* points, vector2d<float>* out, int count) const
{
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    const korin::core::CMatrix4<float>* product = scene ? scene->GetCameraViewProjection() : nullptr;
    if (!product)
    {
        // Without a camera matrix every point gets (-1, -1), the same answer as a point behind the
        // camera. The max turns a negative count into an empty fill.
        std::fill(out, out + std::max(count, 0), vector2d<float>(-1.f, -1.f));
        return;
    }
    float w, h;
    scene->GetScreenHalves(w, h);
    // The clip coordinates point by point, the four components side by side (each takes the
    // products and sums of CMatrix4::transformVect in the same order), then four points at a
    // time, one to a lane, for one division that serves the four: every screen position has
    // the bits the scene manager's GetScreenPosition gives the point.
    using Lanes = float __attribute__((vector_size(16)));
    using Mask = std::int32_t __attribute__((vector_size(16)));
    static_assert(std::is_trivially_copyable_v<vector2d<float>> && sizeof(vector2d<float>) == 2 * sizeof(float),
                  "screen points are stored as pairs of floats");
    const auto all = [](float v) { return Lanes{v, v, v, v}; };
    // The matrix's columns taken once: as far as the compiler can tell the stores below could
    // overwrite them, and it would read them again for every point.
    Lanes c0, c1, c2, c3;
    const float* m = product->pointer();
    // Each copy takes four consecutive floats and asks no alignment of the matrix's storage.
    std::memcpy(&c0, m, sizeof c0);
    std::memcpy(&c1, m + 4, sizeof c1);
    std::memcpy(&c2, m + 8, sizeof c2);
    std::memcpy(&c3, m + 12, sizeof c3);
    const auto clipOf = [&](const vector3d<float>& q) __attribute__((always_inline))
    {
        // A point's fourth component is 1, so the last column is added without a product.
        return all(q.X) * c0 + all(q.Y) * c1 + all(q.Z) * c2 + c3;
    };
    const Lanes one = all(1.f);
    const Lanes minusOne = all(-1.f);
    const Lanes halfWidth = all(w);
    const Lanes halfHeight = all(h);
    const auto project = [&](const vector3d<float>* p, vector2d<float>* o, int n) __attribute__((always_inline))
    {
        // Lanes past the last point repeat the first, and their answers are not stored.
        const Lanes k0 = clipOf(p[0]);
        const Lanes k1 = n > 1 ? clipOf(p[1]) : k0;
        const Lanes k2 = n > 2 ? clipOf(p[2]) : k0;
        const Lanes k3 = n > 3 ? clipOf(p[3]) : k0;
        // (x0, x1, y0, y1), (x2, x3, y2, y3) and the same of z and w, then x, y and w by point.
        const Lanes xy01 = __builtin_shufflevector(k0, k1, 0, 4, 1, 5);
        const Lanes xy23 = __builtin_shufflevector(k2, k3, 0, 4, 1, 5);
        const Lanes zw01 = __builtin_shufflevector(k0, k1, 2, 6, 3, 7);
        const Lanes zw23 = __builtin_shufflevector(k2, k3, 2, 6, 3, 7);
        // Indices 0 to 3 pick from the first vector and 4 to 7 from the second, so this yields x0,
        // x1, x2, x3. Depth is left behind in zw01 and zw23, because only w is needed for the
        // division.
        const Lanes cx = __builtin_shufflevector(xy01, xy23, 0, 1, 4, 5);
        const Lanes cy = __builtin_shufflevector(xy01, xy23, 2, 3, 6, 7);
        const Lanes cw = __builtin_shufflevector(zw01, zw23, 2, 3, 6, 7);
        // 1 / w, and 1 where w is 0 (dividing 1 by 1 instead of by 0 gives that 1).
        const Mask atZero = cw == all(0.f);
        const Lanes f = one / (atZero ? one : cw);
        const Mask behind = cw < all(0.f);
        // With a half width of 400, x of 1 and w of 2 this gives 400 + 400 * 0.5 = 600. Screen y
        // grows downward, hence the minus below. The order of the products must stay, or the last
        // bits would differ from GetScreenPosition.
        const Lanes sx = behind ? minusOne : halfWidth + halfWidth * cx * f;
        const Lanes sy = behind ? minusOne : halfHeight - halfHeight * cy * f;
        // (x, y) pairs of the first two points and of the last two, stored whole: no lane goes
        // through memory one at a time.
        const Lanes low = __builtin_shufflevector(sx, sy, 0, 4, 1, 5);
        const Lanes high = __builtin_shufflevector(sx, sy, 2, 6, 3, 7);
        // A group of one point stores 8 bytes and not 16, so nothing is written past the end of
        // the caller's array; the second store does the same for a group of three.
        std::memcpy(static_cast<void*>(o), &low, n > 1 ? sizeof low : sizeof low / 2);
        if (n > 2)
            std::memcpy(static_cast<void*>(o + 2), &high, n > 3 ? sizeof high : sizeof high / 2);
    };
    // Six chest points go as four and two, five leg points as four and one. A count of 0 or less
    // enters neither call.
    int first = 0;
    for (; first + 4 <= count; first += 4)
        project(points + first, out + first, 4);
    if (first < count)
        project(points + first, out + first, count - first);
}

bool Character::CheckHeadShotHit(Character* target, const vector2d<float>& point)
{
    if (!target || !target->IsHuman())
        return false;
    const vector3d<float> head = target->GetHeadPosition();
    const vector3d<float> v = head - GetHeadPosition();
    // This is level and at right angles to the line of sight: for v = (3, 5, 4) it is (4, 0, -3),
    // and the products 12 and -12 cancel. Its projected length is therefore the head's radius as
    // the shooter sees it, and shrinks with distance.
    vector3d<float> side(v.Z, 0.f, -v.X);
    side.setLength(static_cast<float>(GetConstant(6, 5)) * 0.1f);
    const vector3d<float> points[2] = {head, head + side};
    vector2d<float> screen[2];
    ProjectToScreen(points, screen, 2);
    // Squared distances: the same comparison without two square roots on every shot.
    return (point - screen[0]).getLengthSQ() <= (screen[1] - screen[0]).getLengthSQ();
}

// The check inline in the chest query; the heading's direction made again out of line.
[[gnu::always_inline]] inline const vector3d<float>& Character::ChestForwardOffset() const
{
    const SChestForward& kept = m_chestForward;
    std::uint32_t yawBits;
    // The yaw is compared by its bits, so the slightest turn remakes the offset. The key holds
    // only yaw and constant: if GetDirection came to depend on anything else, the kept offset
    // would go stale.
    std::memcpy(&yawBits, &m_rotation.Y, sizeof yawBits);
    const int constant = GetConstant(6, 4);
    if (!kept.made || kept.yawBits != yawBits || kept.constant != constant) [[unlikely]]
        RemakeChestForward(yawBits, constant);
    // The reference points into the character's own cache and changes with the next remake.
    return kept.offset;
}

void Character::RemakeChestForward(std::uint32_t yawBits, int constant) const
{
    SChestForward& kept = m_chestForward;
    kept.offset = GetDirection();
    // The constant is in tenths, and half is kept because the chest query goes this far both
    // forward and back: 40 gives 2 each way, 4 in all.
    kept.offset.setLength(static_cast<float>(constant) * 0.1f * 0.5f);
    kept.yawBits = yawBits;
    kept.constant = constant;
    kept.made = true;
}

void Character::GetChestScreenRect(ScreenRect& out) const
{
    // Cleared first, so a character that is not human or lacks a bone leaves an empty default
    // rectangle and not the caller's old one.
    out = ScreenRect();
    if (!IsHuman() || !m_headNode || !m_rightUpperArmNode || !m_leftUpperArmNode || !m_spineNode)
        return;
    const vector3d<float> right = nodePosition(m_rightUpperArmNode);
    const vector3d<float> left = nodePosition(m_leftUpperArmNode);
    const vector3d<float> spine = nodePosition(m_spineNode);
    vector3d<float> s = right - left;
    // Each shoulder is pushed outward by this length: with the constant at 50, arms 30 apart span
    // 40.
    s.setLength(static_cast<float>(GetConstant(6, 6)) * 0.1f);
    const vector3d<float>& f = ChestForwardOffset();
    // The points before and behind the spine give the rectangle some width when the body is seen
    // from the side and the shoulders fall together.
    const vector3d<float> points[6] = {nodePosition(m_headNode), right + s, left - s, spine, spine + f, spine - f};
    vector2d<float> screen[6];
    ProjectToScreen(points, screen, 6);
    out = BoundScreenPoints(screen, 6);
}

void Character::GetLegsScreenRect(ScreenRect& out) const
{
    out = ScreenRect();
    if (!IsHuman() || !m_rightFootNode || !m_leftFootNode || !m_rightCalfNode || !m_leftCalfNode || !m_spineNode)
        return;
    // The spine closes the rectangle at the top and the feet below; the calves widen it when the
    // knees are bent, as in a crouch.
    const vector3d<float> points[5] = {nodePosition(m_spineNode), nodePosition(m_rightFootNode),
                                       nodePosition(m_leftFootNode), nodePosition(m_rightCalfNode),
                                       nodePosition(m_leftCalfNode)};
    vector2d<float> screen[5];
    ProjectToScreen(points, screen, 5);
    out = BoundScreenPoints(screen, 5);
}

// ---- recoil, ricochets, blood

vector2d<float> Character::GetRecoilAttenuation(int ms)
{
    // Nothing is recovered while the shot action runs or once the sum is back at 0.
    if (IsPerformingAction_Shoot() || m_recoilPitch >= 0.f)
        return vector2d<float>();
    Weapon* weapon = GetCurrentWeapon();
    const float rate = weapon ? weapon->GetRecoilRecovery() : static_cast<float>(GetConstant(27, 23)) * 0.1f;
    // The rate is in degrees per second, and b is this frame's share in radians, negative like the
    // sum it reduces.
    const float b = -rate * static_cast<float>(ms) * k_pi / 180.f / 1000.f;
    // The larger of two negative values is the smaller step, so the view never returns past where
    // it began. In degrees, with a sum of -3 and a step of -2, the first call returns 2 and leaves
    // -1; the next returns 1 and leaves 0.
    const vector2d<float> result(0.f, -std::max(m_recoilPitch, b));
    m_recoilPitch -= b;
    if (m_recoilPitch >= 0.f)
        m_recoilPitch = 0.f;
    return result;
}

void Character::PlayRicochet(bool released)
{
    Weapon* weapon = GetCurrentWeapon();
    // A release with an empty magazine stays silent, because DrawShotTrace has already given the
    // last bullet its ricochet.
    if (!weapon || weapon->IsRocketLauncher() || (released && weapon->GetAmmo() <= 0) || !m_sceneryHit)
        return;
    // While the player holds the HUD's fire control, a ricochet waits for the burst to end, unless
    // the weapon's ricochet is one heard at once.
    const Hud* h = hud();
    // Only a release can be put off here; a call from DrawShotTrace always goes through. The
    // return leaves m_sceneryHit set, so a later call can still sound it.
    if (h && h->IsFireEventThisFrame() && !(weapon->GetRicochetKind() == GetConstant(14, 2) || !released))
        return;
    if (m_world)
        m_world->PlayShotHitSound(k_ricochetSound + std::rand() % 3);
    // One hit on the scenery gives one ricochet; the next needs a new hit.
    m_sceneryHit = false;
}

void Character::PressTrigger() { m_triggerPressed = true; }

void Character::ReleaseTrigger()
{
    m_triggerPressed = false;
    PlayRicochet(true);
}

bool Character::IsPressingTrigger() const { return m_triggerPressed; }

void Character::StartBlood(bool head)
{
    if (!m_bleeds || !m_world)
        return;
    GameSettings* settings = GameSettings::GetInstance();
    // Unlike an impact, blood does not take over an older object: when none is free, none is
    // shown.
    GameObject* blood = m_world->GetAvailableObject(GetConstant(38, head ? 203 : 201));
    if (!blood || !settings || !settings->IsBlood())
        return;
    // A unit vector across the character's heading: the head's blood is moved one unit along it,
    // the torso's up to 20 either way and as much in height.
    const float a = m_rotation.Y + k_pi / 2.f;
    const vector3d<float> across(std::sin(a), 0.f, std::cos(a));
    vector3d<float> at;
    if (head)
        at = GetHeadPosition() + across;
    else
    {
        const float r1 = static_cast<float>(std::rand() % k_bloodRandomRangeX2 - k_bloodRandomRange);
        const float r2 = static_cast<float>(std::rand() % k_bloodRandomRangeX2 - k_bloodRandomRange);
        at = GetTorsoPosition() + across * r1 + vector3d<float>(0.f, r2, 0.f);
    }
    // Blood outside the view is dropped before the object is moved or respawned.
    if (!m_world->GetSceneManager() || !m_world->GetSceneManager()->IsPositionInCameraFrustum(at))
        return;
    blood->SetPosition(at);
    blood->Respawn();
}
