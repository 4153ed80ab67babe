// The soldier's side of awareness: what it sees through its record, what it hears, and the
// enemies it comes to know through hits, close bullets and sounds.

#include <cmath>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/Character.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/CharacterYaw.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

constexpr float k_pi = 3.14159265358979f;

// Distances in this file stay squared, so whatever they are compared with must be squared as well.
float distanceSQ(const GameObject& a, const GameObject& b) { return a.GetPosition().getDistanceFromSQ(b.GetPosition()); }

bool inMatch(const World* world) { return world && world->IsMultiplayerWorld(); }

} // namespace

float Character::GetVisibilityAngle() const
{
    // Above level 2 the angle doubles: a half angle of 0.5 rad becomes 1.0 rad.
    return m_awarenessLevel > 2 ? 2.f * m_visibilityHalfAngle : m_visibilityHalfAngle;
}

float Character::GetVisibilityDistSQ() const
{
    // A negative alert distance counts as not set and falls through to the ordinary one. The main
    // character uses the ordinary distance at every level.
    if (!IsMainCharacter() && m_awarenessLevel > 2 && m_alertVisibilityDistanceSquared >= 0.f)
        return m_alertVisibilityDistanceSquared;
    return m_visibilityDistanceSquared;
}

bool Character::IsInFieldOfView(const GameObject* object) const
{
    if (!object)
        return false;
    const float reach = GetVisibilityDistSQ();
    // A negative reach means no distance limit, but the object must still lie within the angle.
    return (reach < 0.f || distanceSQ(*this, *object) <= reach) && IsObjInFront(object, GetVisibilityAngle());
}

// ---- the record's queries

int Character::GetNumVisibleEnemies() const { return m_awarenessInfo ? m_awarenessInfo->m_visibleCount : 0; }

Character* Character::GetVisibleEnemy(int slot) const
{
    // The slot is checked here, so callers such as CheckMelee can walk the whole range and just
    // test for null.
    if (!m_awarenessInfo || slot < 0 || slot >= AwarenessInfo::k_maxActiveEnemies)
        return nullptr;
    // A slot counts as visible only while it has visible points; an enemy stored with zero points
    // is returned as null.
    return m_awarenessInfo->m_visiblePoints[slot] > 0 ? m_awarenessInfo->m_activeEnemies[slot] : nullptr;
}

bool Character::IsInVisibles(const Character* other) const { return m_awarenessInfo && m_awarenessInfo->IsInVisibles(other); }

Character* Character::GetRandomVisibleEnemy(float range) const
{
    return m_awarenessInfo ? m_awarenessInfo->GetRandomVisibleEnemy(range) : nullptr;
}

Character* Character::GetClosestVisibleEnemy(float range, bool preferPlayer) const
{
    return m_awarenessInfo ? m_awarenessInfo->GetClosestVisibleEnemy(range, preferPlayer) : nullptr;
}

int Character::GetNumVisiblePoints(Character* other) const
{
    return m_awarenessInfo ? m_awarenessInfo->GetNumVisiblePoints(other) : 0;
}

bool Character::HasCloseShootEnemy() const { return m_awarenessInfo && m_awarenessInfo->m_closeEnemy; }

bool Character::WasVisible(const Character* enemy) const { return m_awarenessInfo && m_awarenessInfo->WasVisible(enemy); }

PhysicalMap::CollisionResult Character::GetLasCollisionResult(const Character* enemy, int which) const
{
    return m_awarenessInfo ? m_awarenessInfo->GetLasCollisionResult(enemy, which) : PhysicalMap::CollisionResult();
}

// ---- enemies known without sight

void Character::AddDetectedEnemy(Character* other)
{
    if (!other)
        return;
    // The level rises even when the enemy below is not taken, and any value above 2 also widens
    // the sight angle and can change the sight distance.
    m_awarenessLevel = 3;
    // The nearer enemy is kept. On equal distances the present one stays, because the comparison
    // is strict.
    if (!m_detectedEnemy || (m_detectedEnemy != other && distanceSQ(*m_detectedEnemy, *this) > distanceSQ(*other, *this)))
        m_detectedEnemy = other;
}

void Character::ReceivedCloseBullet(Character* shooter)
{
    // Unlike AddDetectedEnemy, a known enemy is not replaced by a nearer one here, and the level
    // is then left as it was.
    if (m_detectedEnemy || !shooter)
        return;
    m_detectedEnemy = shooter;
    m_awarenessLevel = 3;
}

void Character::AddDetectedSound(const vector3d<float>& position, float squaredDistance, int type)
{
    float range = m_hearingRangeSquared;
    const int percent = type == 1 ? GetConstant(6, 64) : type == 2 ? GetConstant(6, 63) : type == 3 ? GetConstant(6, 3) : 100;
    // The percentage is applied twice because the range is squared. At 50 percent a squared range
    // of 10000 becomes 2500, so 100 units shrink to 50.
    range *= (percent / 100.f) * (percent / 100.f);
    // One sound is held at a time: while the flag is set, later sounds are dropped, even closer
    // ones.
    if (m_heardSound || squaredDistance > range)
        return;
    m_awarenessLevel = 3;
    m_heardSound = true;
    m_heardSoundPosition = position;
}

bool Character::TestDetectEnemy(Character* enemy)
{
    if (!enemy)
        return false;
    bool took = false;
    const Weapon* weapon = enemy->GetCurrentWeapon();
    // A weapon without a record counts as loud; having no weapon at all counts as quiet.
    const bool loud = weapon && !(weapon->GetRecord() && weapon->GetRecord()->silenced != 0);
    // With no health left, this soldier takes the enemy only if the weapon was loud. The
    // neighbours below are tested either way, and the result speaks for this soldier alone.
    if (m_health > 0.f || loud)
    {
        AddDetectedEnemy(enemy);
        took = true;
    }
    AwarenessManager* manager = m_world ? m_world->GetAwarenessManager() : nullptr;
    const float hearing = GetConstant(6, 63) / 100.f;
    for (int i = 0; manager && i < AwarenessManager::k_numInfos; ++i)
    {
        Character* owner = manager->GetAwarenessInfo(i)->m_owner;
        // Owners already above level 2 are passed over, so the enemy they know is not exchanged
        // here.
        if (!owner || owner == this || owner->IsUnspawned() || !owner->IsAlive() || !owner->IsEnemyWith(enemy) ||
            owner->m_awarenessLevel > 2)
            continue;
        // Hearing is measured to this soldier, not to the enemy. The factor is squared to match
        // the squared range.
        const bool heard = distanceSQ(*owner, *this) < hearing * hearing * owner->m_hearingRangeSquared;
        // Noticing this soldier is enough: the neighbour learns of the enemy without having seen
        // it.
        if (heard || owner->IsInFieldOfView(this))
            owner->AddDetectedEnemy(enemy);
    }
    return took;
}

// ---- melee target and neighbours

Character* Character::CheckMelee(bool front, bool back)
{
    // The null result is stored too, so a call that finds nobody, or is made while attached,
    // clears the previous melee target.
    Character* result = nullptr;
    if (!IsAttached() && IsMeleeEnabled() && m_awarenessInfo)
    {
        // Outside a match the half angle is pi / 8, or 22.5 degrees to each side. The match value
        // is given in degrees and converted.
        const float half = inMatch(m_world) ? GetConstant(6, 33) * k_pi / 180.f : k_pi / 8.f;
        const float reach = static_cast<float>(m_attackRange) * static_cast<float>(m_attackRange);
        for (int i = 0; i < AwarenessInfo::k_maxActiveEnemies; ++i)
        {
            Character* enemy = GetVisibleEnemy(i);
            if (!enemy || enemy->IsAttached())
                continue;
            const float x = std::fabs(GetAngleDeltaRad(m_rotation.Y, YawToward(m_position, enemy->GetPosition(), m_rotation.Y)));
            // Front takes precedence when both flags are set. Back alone accepts everything
            // outside the front wedge, sides included, and with neither flag the angle is not
            // tested.
            if ((front && !(x < half)) || (!front && back && x < half))
                continue;
            // The loop runs on after a hit, so the last slot that qualifies becomes the target.
            if (distanceSQ(*enemy, *this) < reach && enemy->IsMeleeable())
                result = enemy;
        }
    }
    m_meleeTarget = result;
    return result;
}

bool Character::IsThereCharacterInRange(int range) const
{
    if (!m_world)
        return false;
    const float reach = static_cast<float>(range) * static_cast<float>(range);
    const bool single = !inMatch(m_world);
    int count = 0;
    Character* const* all = m_world->GetAllCharacters(count);
    for (int i = 0; all && i < count; ++i)
    {
        const Character* other = all[i];
        if (!other || other == this || other->IsUnspawned() || !(distanceSQ(*other, *this) < reach))
            continue;
        // Outside a match, a character in range counts only from the same room or an adjacent one.
        // In a match rooms are ignored.
        if (single && other->GetRoom() != m_room && !(m_room && m_room->IsAdjacent(other->GetRoom(), 0)))
            continue;
        return true;
    }
    return false;
}

bool Character::IsAimedByMC() const
{
    if (IsMainCharacter())
        return false;
    const Hud* hud = Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr;
    return hud && hud->m_lockTarget.object == this;
}
