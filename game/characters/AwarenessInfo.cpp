/*
 * Keeps, for one owner, a fixed table of nearby enemies and which of them it can see.
 * CheckEnemiesInRange fills the slots, TestForDetectedCharacters looks for hidden enemies that
 * come into view, and UpdateVisibles checks again those already seen. Both send their
 * line-of-sight tests through TestCharacterVisiblePoints, spaced by the per-slot timers that
 * UpdateTimers counts down. The arrays share the slot index, and m_visibleCount follows the slots
 * with more than zero visible points. Changes in sight also update the owner's targets and, in
 * single player, the enemy's own table.
 */
#include "game/characters/AwarenessInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/characters/Character.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

float distanceSQ(const vector3d<float>& a, const vector3d<float>& b) { return a.getDistanceFromSQ(b); }

// A character without a world counts as single player.
bool singlePlayer(const World* world) { return !world || !world->IsMultiplayerWorld(); }

// A ray that reached nothing.
PhysicalMap::CollisionResult emptyRay()
{
    // The null object matters: it matches no enemy, so the shortcut in TestCharacterVisiblePoints
    // cannot take this ray for an earlier hit.
    PhysicalMap::CollisionResult ray;
    ray.distance = -1.f;
    ray.type = PhysicalMap::k_hitGameObject;
    ray.object = nullptr;
    return ray;
}

} // namespace

// Drops the owner too. Until one is set again, the range, visibility and target methods return
// early.
void AwarenessInfo::ResetAll()
{
    m_owner = nullptr;
    m_visibleCount = 0;
    m_farthestIndex = -1;
    m_farthestDistanceSQ = 0.f;
    m_closeEnemy = false;
    for (int i = 0; i < k_maxActiveEnemies; ++i)
    {
        m_activeEnemies[i] = nullptr;
        m_visiblePoints[i] = 0;
        m_updateTimers[i] = 0;
        m_wasVisible[i] = false;
        m_lastVisiblePositions[i] = vector3d<float>();
        // Far below any floor: the next test always runs.
        m_testPositions[i] = vector3d<float>(0.f, -9999.f, 0.f);
        ResetRays(i);
    }
}

void AwarenessInfo::ResetRays(int slot)
{
    m_lastRays[slot][0] = emptyRay();
    m_lastRays[slot][1] = emptyRay();
}

int AwarenessInfo::FindSlot(const Character* enemy) const
{
    // Without this check null would match the first empty slot. The overloads that take a pointer
    // pass the -1 on to the slot versions, which ignore it.
    if (!enemy)
        return -1;
    for (int i = 0; i < k_maxActiveEnemies; ++i)
        if (m_activeEnemies[i] == enemy)
            return i;
    return -1;
}

// Timers run on below zero. UpdateVisibles accepts 0 or less, while TestForDetectedCharacters
// needs less than 0.
void AwarenessInfo::UpdateTimers(int dt)
{
    for (int i = 0; i < k_maxActiveEnemies; ++i)
        if (m_activeEnemies[i])
            m_updateTimers[i] -= dt;
}

void AwarenessInfo::ResetUpdateTimer(int slot)
{
    if (slot < 0 || slot >= k_maxActiveEnemies)
        return;
    // The main character tests a slot again after 100 units of dt, other owners after 500.
    m_updateTimers[slot] = m_owner && m_owner->IsMainCharacter() ? 100 : 500;
}

void AwarenessInfo::ResetUpdateTimer(Character* enemy) { ResetUpdateTimer(FindSlot(enemy)); }

// Takes the first free slot; an enemy already in the table is left as it is. In a full table the
// newcomer replaces the farthest enemy, and only if it is strictly nearer. With no farthest enemy
// known (m_farthestIndex -1) it is turned away. Filling a free slot does not update the farthest
// entry; the next CheckFarthestActive does.
void AwarenessInfo::AddActiveEnemy(Character* enemy, float squaredDistance)
{
    if (!enemy || IsInActives(enemy))
        return;
    int slot = -1;
    for (int i = 0; i < k_maxActiveEnemies && slot < 0; ++i)
        if (!m_activeEnemies[i])
            slot = i;
    if (slot < 0)
    {
        if (m_farthestIndex < 0 || !(squaredDistance < m_farthestDistanceSQ))
            return;
        slot = m_farthestIndex;
        // Removing with true also clears the owner's references to the evicted enemy as target,
        // lost target or detected enemy.
        RemoveVisibleCharacter(slot, true);
        // Stored before the search below, so that the newcomer is measured as a candidate for the
        // farthest too.
        m_activeEnemies[slot] = enemy;
        CheckFarthestActive();
    }
    m_activeEnemies[slot] = enemy;
    m_visiblePoints[slot] = 0;
    // Zero is not yet due for TestForDetectedCharacters: the first test waits until UpdateTimers
    // has taken something off.
    m_updateTimers[slot] = 0;
    m_wasVisible[slot] = false;
    m_testPositions[slot] = vector3d<float>(0.f, -9999.f, 0.f);
    ResetRays(slot);
}

// Finds the farthest enemy inside the active range by squared distance. One at or beyond the range
// loses its visibility but keeps its slot, and is not considered as the farthest.
void AwarenessInfo::CheckFarthestActive()
{
    m_farthestIndex = -1;
    m_farthestDistanceSQ = 0.f;
    if (!m_owner)
        return;
    for (int i = 0; i < k_maxActiveEnemies; ++i)
    {
        Character* enemy = m_activeEnemies[i];
        if (!enemy)
            continue;
        const float d = distanceSQ(enemy->GetPosition(), m_owner->GetPosition());
        if (d >= k_activeRangeSQ)
            RemoveVisibleCharacter(i, false);
        else if (m_farthestIndex < 0 || d > m_farthestDistanceSQ)
        {
            m_farthestIndex = i;
            m_farthestDistanceSQ = d;
        }
    }
}

int AwarenessInfo::CheckEnemiesInRange()
{
    // Comes before the additions because AddActiveEnemy compares newcomers with the farthest entry
    // found here. The return value is 0 on every path and carries no count.
    CheckFarthestActive();
    World* world = m_owner ? m_owner->GetWorld() : nullptr;
    if (!world)
        return 0;
    const bool main = m_owner->IsMainCharacter();
    int count = 0;
    Character* const* enemies = world->GetCharacterEnemies(m_owner, count);
    for (int i = 0; enemies && i < count; ++i)
    {
        Character* enemy = enemies[i];
        if (!enemy || enemy == m_owner || !enemy->WasUpdatedLastFrame() || enemy->IsUnspawned() || !enemy->IsAlive() ||
            !enemy->IsShootable())
            continue;
        // An enemy that is not human is taken in only by the main character, or by an owner that
        // has it as its follow target.
        if (!enemy->IsHuman() && !main && enemy != m_owner->m_followTarget)
            continue;
        const float d = distanceSQ(enemy->GetPosition(), m_owner->GetPosition());
        if (d < k_activeRangeSQ)
            AddActiveEnemy(enemy, d);
    }
    return 0;
}

// Decides whether the owner sees the enemy in slot i and records the answer. With removeIfHidden
// false, a failed test leaves the visibility as it was, which suits slots that are already hidden.
void AwarenessInfo::TestCharacterVisiblePoints(int i, bool removeIfHidden)
{
    Character* enemy = i >= 0 && i < k_maxActiveEnemies ? m_activeEnemies[i] : nullptr;
    if (!enemy || !m_owner)
        return;
    Character& owner = *m_owner;

    // A ray reached this enemy last time: neither moved enough for the answer to change.
    for (const PhysicalMap::CollisionResult& ray : m_lastRays[i])
        if (ray.object == enemy)
        {
            // The distance the owner may move grows with its speed factor but has a lower limit;
            // the enemy's has none. Both are squared because the distances are. ray.position is
            // the enemy's position at the last sighting, written by AddVisibleCharacter. Returning
            // here does not restart the timer, so UpdateVisibles comes back to the slot on its
            // next call.
            const float ownerGate = std::max(k_minMovementToRetestVisibility * owner.m_speedFactor, k_realMinMovementToRetest);
            const float enemyGate = k_minMovementToRetestVisibility * enemy->m_speedFactor;
            if (distanceSQ(owner.GetPosition(), m_testPositions[i]) < ownerGate * ownerGate &&
                distanceSQ(enemy->GetPosition(), ray.position) < enemyGate * enemyGate)
                return;
            break;
        }
    m_testPositions[i] = owner.GetPosition();

    const vector3d<float> eye = owner.IsHuman() ? owner.GetHeadPosition() : owner.GetPosition();
    // Stays 0 when the enemy is beyond the maximum distance, which then counts as hidden without a
    // ray being cast.
    int points = 0;
    if (distanceSQ(eye, enemy->GetPosition()) <= k_maxVisibleDistanceSQ)
    {
        // Directions from the eye, belly first and head second; an enemy that is not human is
        // tested with the belly alone.
        vector3d<float> offsets[2] = {enemy->GetBellyPosition() - eye, enemy->GetHeadPosition() - eye};
        points = owner.TestLineOfSight(enemy, offsets, enemy->IsHuman() ? 2 : 1, eye, m_lastRays[i]);
    }

    if (points > 0)
    {
        m_lastVisiblePositions[i] = enemy->GetPosition();
        m_wasVisible[i] = true;
        owner.m_rerollTimer = -1;
        // The enemy's table is updated only if it already holds the owner and the enemy sees it,
        // follows it or has it in its field of view.
        AwarenessInfo* theirs = enemy->m_awarenessInfo;
        if (singlePlayer(owner.GetWorld()) && enemy->IsHuman() && owner.IsShootable() && theirs &&
            theirs->IsInActives(&owner) &&
            (theirs->IsInVisibles(&owner) || enemy->m_followTarget == &owner || enemy->IsInFieldOfView(&owner)))
        {
            // Seeing is mutual: one ray back from the enemy's head to the owner's belly.
            const vector3d<float> head = enemy->GetHeadPosition();
            PhysicalMap::CollisionResult back;
            const bool reached = enemy->TestLineOfSight(&owner, owner.GetBellyPosition() - head, head, back);
            // Even a blocked ray back counts as one point, since the owner's own ray got through.
            // Adding directly instead of testing keeps the two tables from calling each other in
            // turn.
            theirs->AddVisibleCharacter(&owner, reached ? 2 : 1);
        }
        AddVisibleCharacter(i, points);
    }
    else if (removeIfHidden)
    {
        // Sight is lost on both sides, but both keep their slots so that the pair can be found
        // again.
        if (enemy->m_awarenessInfo)
            enemy->m_awarenessInfo->RemoveVisibleCharacter(&owner, false);
        RemoveVisibleCharacter(i, false);
    }
}

// Records a sighting and restarts the slot's timer. points must be positive, or m_visibleCount
// would rise for a slot that still reads as hidden.
void AwarenessInfo::AddVisibleCharacter(int i, int points)
{
    Character* enemy = i >= 0 && i < k_maxActiveEnemies ? m_activeEnemies[i] : nullptr;
    if (!enemy || !m_owner)
        return;
    // Both rays are made to point at the enemy where it stands now, whichever of them reached it;
    // the shortcut in TestCharacterVisiblePoints measures the enemy's movement from this position.
    for (PhysicalMap::CollisionResult& ray : m_lastRays[i])
    {
        ray.type = PhysicalMap::k_hitGameObject;
        ray.object = enemy;
        ray.position = enemy->GetPosition();
    }
    ResetUpdateTimer(i);
    m_testPositions[i] = m_owner->GetPosition();
    m_lastVisiblePositions[i] = enemy->GetPosition();
    m_wasVisible[i] = true;
    // Only the change from hidden to seen is counted, so this has to come before the new points
    // are stored. A newly seen human becomes the detected enemy when there is none or when it is
    // nearer than the known one.
    if (m_visiblePoints[i] <= 0)
    {
        ++m_visibleCount;
        Character* known = m_owner->m_detectedEnemy;
        if (enemy->IsHuman() &&
            (!known || distanceSQ(enemy->GetPosition(), m_owner->GetPosition()) <
                           distanceSQ(known->GetPosition(), m_owner->GetPosition())))
            m_owner->m_detectedEnemy = enemy;
    }
    m_visiblePoints[i] = points;
    CheckForCloseShootEnemy();
}

void AwarenessInfo::AddVisibleCharacter(Character* enemy, int points) { AddVisibleCharacter(FindSlot(enemy), points); }

// Ends the sighting of slot i. With remove false the enemy stays in the table and can be detected
// again; with true the slot is freed and the owner's references to the enemy are dropped.
void AwarenessInfo::RemoveVisibleCharacter(int i, bool remove)
{
    Character* enemy = i >= 0 && i < k_maxActiveEnemies ? m_activeEnemies[i] : nullptr;
    if (!enemy || !m_owner)
        return;
    Character& owner = *m_owner;
    if (owner.m_shootTarget == enemy)
    {
        // A living target that goes out of sight is remembered as lost, which lets
        // TestForDetectedCharacters test it outside the field of view. With remove set, the block
        // below forgets it again.
        if (!enemy->IsUnspawned() && enemy->IsAlive())
            owner.m_lostTarget = enemy;
        owner.ClearShootTarget();
    }
    if (remove)
    {
        if (owner.m_lostTarget == enemy)
            owner.m_lostTarget = nullptr;
        if (owner.GetTarget() == enemy)
            owner.SetTarget(nullptr);
        if (owner.m_detectedEnemy == enemy)
            owner.m_detectedEnemy = nullptr;
        m_wasVisible[i] = false;
    }
    // Concerns any melee target that is dead or unspawned, not just the enemy in this slot.
    if (owner.m_meleeTarget && (owner.m_meleeTarget->IsUnspawned() || !owner.m_meleeTarget->IsAlive()))
        owner.m_meleeTarget = nullptr;
    // Taken before the points are cleared, so that removing an enemy that was already hidden does
    // not lower the count twice.
    const bool wasVisible = m_visiblePoints[i] > 0;
    m_visiblePoints[i] = 0;
    if (wasVisible)
    {
        --m_visibleCount;
        ResetRays(i);
        // Losing an enemy can only turn the flag off, so there is nothing to work out when it is
        // already false.
        if (m_closeEnemy)
            CheckForCloseShootEnemy();
        // An ally that sees nobody any more falls back to level 2 from any higher level; lower
        // levels stay.
        if (m_visibleCount <= 0 && owner.IsAllyCharacter() && owner.m_awarenessLevel > 2)
            owner.SetAwarenessLevel(2);
    }
    if (remove)
    {
        m_activeEnemies[i] = nullptr;
        if (m_farthestIndex == i)
        {
            // The index must not go on naming a freed slot, which AddActiveEnemy would take for an
            // enemy to evict.
            m_farthestIndex = -1;
            m_farthestDistanceSQ = 0.f;
        }
    }
}

void AwarenessInfo::RemoveVisibleCharacter(Character* enemy, bool remove) { RemoveVisibleCharacter(FindSlot(enemy), remove); }

// True when at least one visible enemy is nearer than the shoot range. With a range of 10 the
// squared distance must be below 100, so an enemy at exactly 10 does not count.
void AwarenessInfo::CheckForCloseShootEnemy()
{
    m_closeEnemy = false;
    if (!m_owner)
        return;
    const float range = static_cast<float>(m_owner->m_shootRange);
    for (int i = 0; i < k_maxActiveEnemies && !m_closeEnemy; ++i)
        m_closeEnemy = m_activeEnemies[i] && m_visiblePoints[i] > 0 &&
                       distanceSQ(m_activeEnemies[i]->GetPosition(), m_owner->GetPosition()) < range * range;
}

void AwarenessInfo::UpdateVisibles()
{
    if (!m_owner)
        return;
    Character& owner = *m_owner;
    World* world = owner.GetWorld();
    // May be null; the loop compares it only with enemies that are not null, so a null never
    // passes for the player.
    Character* main = world ? world->GetMainCharacter() : nullptr;
    for (int i = 0; i < k_maxActiveEnemies; ++i)
    {
        Character* enemy = m_activeEnemies[i];
        if (!enemy || m_visiblePoints[i] <= 0 || m_updateTimers[i] > 0)
            continue;
        // The player looking at the owner sees it as well as it sees the player.
        if (enemy == main && owner.IsShootable() && main->IsInFieldOfView(&owner))
            continue;
        if (!enemy->WasUpdatedLastFrame())
            RemoveVisibleCharacter(i, false);
        TestCharacterVisiblePoints(i, true);
    }
    // Runs after the loop, so that the melee check sees the refreshed visibility.
    if (!owner.IsMainCharacter())
        owner.CheckMelee(true, false);
}

// Handles the slots UpdateVisibles passes over: enemies in the table that are not seen and whose
// timer has run below zero. Those that are dead, unspawned or were not updated last frame lose
// their slot here.
void AwarenessInfo::TestForDetectedCharacters()
{
    if (!m_owner)
        return;
    Character& owner = *m_owner;
    for (int i = 0; i < k_maxActiveEnemies; ++i)
    {
        Character* enemy = m_activeEnemies[i];
        if (!enemy || m_visiblePoints[i] > 0 || m_updateTimers[i] >= 0)
            continue;
        if (enemy->IsUnspawned() || !enemy->WasUpdatedLastFrame() || !enemy->IsAlive())
        {
            RemoveVisibleCharacter(i, true);
            continue;
        }
        // Restarted before the outcome is known, so that an enemy that stays hidden also waits a
        // full period for its next test.
        ResetUpdateTimer(i);
        if (enemy != owner.m_lostTarget && enemy != owner.m_followTarget && !owner.IsInFieldOfView(enemy))
        {
            // Out of sight, a running owner can still be heard.
            if (!enemy->IsMainCharacter() && owner.IsRunning())
                enemy->AddDetectedSound(owner.GetPosition(), distanceSQ(owner.GetPosition(), enemy->GetPosition()), 1);
            continue;
        }
        // Puts off the enemy's own test of the owner, since the test below can settle both
        // directions at once.
        if (enemy->IsHuman() && enemy->m_awarenessInfo)
            enemy->m_awarenessInfo->ResetUpdateTimer(&owner);
        TestCharacterVisiblePoints(i, false);
    }
}

// Starts at a random slot and goes once round the table, wrapping to 0 after the last. The choice
// is not even: with only slots 0 and 1 visible and in range, slot 1 is returned just for a start
// at 1. A negative range means no limit.
Character* AwarenessInfo::GetRandomVisibleEnemy(float range) const
{
    if (!m_owner)
        return nullptr;
    const int start = std::rand() % k_maxActiveEnemies;
    for (int k = 0; k < k_maxActiveEnemies; ++k)
    {
        const int i = (start + k) % k_maxActiveEnemies;
        Character* enemy = m_activeEnemies[i];
        if (enemy && m_visiblePoints[i] > 0 &&
            (range < 0.f || distanceSQ(enemy->GetPosition(), m_owner->GetPosition()) < range * range))
            return enemy;
    }
    return nullptr;
}

Character* AwarenessInfo::GetClosestVisibleEnemy(float range, bool preferPlayer) const
{
    if (!m_owner)
        return nullptr;
    // rand() % 100 gives 0 to 99, so a chance of 30 succeeds for 0 to 29, 0 never does and 100
    // always does. A player picked this way must be visible, but the range is not applied to it.
    if (preferPlayer && std::rand() % 100 < m_owner->m_playerTargetChance)
    {
        World* world = m_owner->GetWorld();
        Character* main = world ? world->GetMainCharacter() : nullptr;
        if (main && IsInVisibles(main))
            return main;
    }
    Character* closest = nullptr;
    float best = 0.f;
    for (int i = 0; i < k_maxActiveEnemies; ++i)
    {
        Character* enemy = m_activeEnemies[i];
        if (!enemy || m_visiblePoints[i] <= 0)
            continue;
        const float d = distanceSQ(enemy->GetPosition(), m_owner->GetPosition());
        // A negative range means no limit. Of two enemies equally far away, the one in the lower
        // slot stays.
        if ((range < 0.f || d < range * range) && (!closest || d < best))
        {
            closest = enemy;
            best = d;
        }
    }
    return closest;
}

int AwarenessInfo::GetNumVisiblePoints(const Character* enemy) const
{
    const int slot = FindSlot(enemy);
    return slot < 0 ? 0 : m_visiblePoints[slot];
}

bool AwarenessInfo::IsInVisibles(const Character* enemy) const { return GetNumVisiblePoints(enemy) > 0; }

bool AwarenessInfo::IsInActives(const Character* enemy) const { return FindSlot(enemy) >= 0; }

// Stays true after the enemy is hidden again, until its slot is freed, reused or reset.
bool AwarenessInfo::WasVisible(const Character* enemy) const
{
    const int slot = FindSlot(enemy);
    return slot >= 0 && m_wasVisible[slot];
}

vector3d<float> AwarenessInfo::GetLastVisiblePos(const Character* enemy) const
{
    const int slot = FindSlot(enemy);
    // An enemy outside the table gives a default vector, which says nothing about a sighting;
    // WasVisible tells the cases apart.
    return slot < 0 ? vector3d<float>() : m_lastVisiblePositions[slot];
}

PhysicalMap::CollisionResult AwarenessInfo::GetLasCollisionResult(const Character* enemy, int which) const
{
    const int slot = FindSlot(enemy);
    if (slot < 0 || which < 0 || which > 1)
        return PhysicalMap::CollisionResult();
    // After a sighting both entries name the enemy and its position at that time, not the point
    // where a ray struck.
    return m_lastRays[slot][which];
}
