/*
 * Keeps the number of active enemy soldiers within a budget taken from the opened spawn points.
 * Characters are gathered in m_listed between two updates; Update takes their number as the active
 * count, closes idle points, prepares at most one more ready object, unspawns characters to make
 * room and then empties the list for the next round. Opening or closing a point recomputes the
 * weight sum and the budget, which the weighted draw and the room tests read. Both lists hold
 * plain pointers, valid only below their counts.
 */
#include "game/characters/CharacterManager.h"

#include <cstdlib>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Diagnostics.h"
#include "game/characters/Character.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace
{

// The main character's facing cone in rail mode: half of k_staySpawnAngle.
constexpr float k_stayHalfAngle = CharacterManager::k_staySpawnAngle / 2.f;

} // namespace

CharacterManager::CharacterManager(World& world, bool multiplayer)
    : m_world(world), m_spawnBudget(multiplayer ? k_multiplayerBudget : k_defaultBudget)
{
}

CharacterManager::~CharacterManager() {}

// ---- opened points and the budget

void CharacterManager::IncNumOpened(SpawnPoint* point)
{
    if (!point)
        return;
    if (m_openedCount >= k_maxOpenedSpawnPoints)
    {
        if (!m_openedOverflowLogged)
            appDebugLog("CharacterManager: more than %d opened spawn points; %s and further ones are not used\n",
                        k_maxOpenedSpawnPoints, point->GetName() ? point->GetName() : "");
        m_openedOverflowLogged = true;
        return;
    }
    // There is no duplicate test, so a point must be opened once: a second entry would add its
    // weight twice.
    m_opened[m_openedCount++] = point;
    OnSpawnPointListChanged();
}

void CharacterManager::DecNumOpened(SpawnPoint* point)
{
    for (int i = 0; i < m_openedCount; ++i)
        if (m_opened[i] == point)
        {
            // The last point fills the gap, so order is not kept: removing B from A B C D leaves A
            // D C.
            m_opened[i] = m_opened[m_openedCount - 1];
            m_opened[--m_openedCount] = nullptr;
            OnSpawnPointListChanged();
            return;
        }
}

void CharacterManager::OnSpawnPointListChanged()
{
    m_totalWeight = 0;
    int budget = -1;
    for (int i = 0; i < m_openedCount; ++i)
    {
        m_totalWeight += m_opened[i]->GetWeight();
        const int limit = m_opened[i]->GetMaxConcurrentObjects();
        if (limit > budget)
            budget = limit;
    }
    // The budget is the largest limit, not the sum: limits 3, 8 and 5 give 8. A limit of 0 counts
    // as set; only -1 throughout, or an empty list, gives the default.
    m_spawnBudget = budget == -1 ? k_defaultBudget : budget;
}

// Forgets points and characters without closing or unspawning them. The spawn counters keep
// running across a restart.
void CharacterManager::OnRestartCheckpoint()
{
    for (SpawnPoint*& point : m_opened)
        point = nullptr;
    m_openedCount = 0;
    m_totalWeight = 0;
    m_listedCount = 0;
    m_deadCount = 0;
    m_activeCount = 0;
    m_spawnBudget = k_defaultBudget;
}

// ---- the listed characters

void CharacterManager::OnCharacterUpdated(Character* character)
{
    if (!character || !character->IsHuman() || character->IsUnspawned())
        return;
    if (m_listedCount >= k_maxListedCharacters)
    {
        if (!m_listedOverflowLogged)
            appDebugLog("CharacterManager: more than %d enemy characters in one update; the rest are not counted\n",
                        k_maxListedCharacters);
        m_listedOverflowLogged = true;
        return;
    }
    m_listed[m_listedCount++] = character;
    if (character->GetDeathTime() >= 0)
        ++m_deadCount;
}

void CharacterManager::OnObjectSpawned()
{
    ++m_spawnedCount;
    ++m_spawnedSinceUpdate;
}

Character* CharacterManager::ChooseBehindCamera(bool orFirst) const
{
    CustomSceneManager* scene = m_world.GetSceneManager();
    const korin::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (!camera)
        return nullptr;
    const vector3d<float> eye = camera->getAbsolutePosition();
    const vector3d<float> forward = camera->getTarget() - eye;
    Character* farthest = nullptr;
    Character* first = nullptr;
    float farthestSQ = 0.f;
    for (int i = 0; i < m_listedCount; ++i)
    {
        Character* c = m_listed[i];
        if (c->IsUnspawned())
            continue;
        if (!first)
            first = c;
        const vector3d<float> offset = c->GetPosition() - eye;
        // Only the sign matters, so forward needs no normalizing. With forward (0, 0, 10) and
        // offset (3, 0, -4) the product is -40: behind, at squared distance 25. A product of 0,
        // exactly beside the camera, is not behind.
        if (forward.dotProduct(offset) >= 0.f)
            continue;
        const float distanceSQ = offset.getLengthSQ();
        if (!farthest || distanceSQ > farthestSQ)
        {
            farthest = c;
            farthestSQ = distanceSQ;
        }
    }
    return farthest ? farthest : orFirst ? first : nullptr;
}

bool CharacterManager::UnspawnDeadCharacter()
{
    if (m_deadCount < 1 || m_listedCount < 1)
        return false;
    Character* first = nullptr;
    for (int i = 0; i < m_listedCount; ++i)
    {
        Character* c = m_listed[i];
        // A character unspawned earlier in the same round is still listed, hence the first test.
        if (c->IsUnspawned() || c->GetDeathTime() < 0)
            continue;
        if (!first || c->GetDeathTime() < first->GetDeathTime())
            first = c;
    }
    if (!first)
        return false;
    first->Unspawn(false);
    // The list's last entry drops out of this frame's list.
    --m_deadCount;
    --m_listedCount;
    // Lowered at once, so that HasRoomForSpawn and TryPoint see the free place in this frame.
    --m_activeCount;
    return true;
}

bool CharacterManager::UnspawnActiveCharacter()
{
    Character* chosen = ChooseBehindCamera(true);
    if (!chosen)
        return false;
    // No counter changes here; the next Update takes the new count.
    chosen->Unspawn(false);
    return true;
}

// ---- preparing objects

bool CharacterManager::TryPoint(SpawnPoint* point)
{
    // With budget 5, 4 active and 1 ready, a dead character has to go first. The point is asked
    // even when none was found.
    if (m_activeCount + m_readyCount >= m_spawnBudget)
        UnspawnDeadCharacter();
    if (!point->IncReadyObjects())
        return false;
    ++m_readyCount;
    return true;
}

bool CharacterManager::IncReadyObjects()
{
    // The opened list may change under an attempt (an unspawn reaching a point): the walks
    // read the count afresh each step.
    for (int i = 0; i < m_openedCount; ++i)
    {
        SpawnPoint* point = m_opened[i];
        // Batches already begun come first: a point that waits for empty, with some but not all of
        // its objects ready.
        if (point->IsWaitForEmpty() && point->GetNumReady() > 0 && point->GetNumReady() < point->GetMaxAlive() &&
            TryPoint(point))
            return true;
    }
    // A total weight of 0 or less has no draw.
    if (m_totalWeight > 0)
    {
        // Weights 2, 3 and 5 with r = 4 give sums 2, 5 and 10: the second point is tried first
        // and, if it refuses, the third. The last walk reaches the points before the drawn one.
        const int r = std::rand() % m_totalWeight;
        int sum = 0;
        for (int i = 0; i < m_openedCount; ++i)
        {
            SpawnPoint* point = m_opened[i];
            sum += point->GetWeight();
            if (sum > r && TryPoint(point))
                return true;
        }
    }
    for (int i = 0; i < m_openedCount; ++i)
        if (TryPoint(m_opened[i]))
            return true;
    return false;
}

// ---- the frame

void CharacterManager::Update(int)
{
    m_activeCount = m_listedCount;
    m_readyCount = 0;
    m_spawnedSinceUpdate = 0;
    bool eager = false;
    for (int i = 0; i < m_openedCount;)
    {
        SpawnPoint* point = m_opened[i];
        if (!point->WasUpdatedLastFrame() && point->GetForceActivateTimer() <= 0)
        {
            // Its slot takes the last point, which is not visited in this update.
            point->Close(true);
            ++i;
            continue;
        }
        m_readyCount += point->GetNumReady();
        if (!eager && point->WouldReallyLoveToSpawn())
            eager = true;
        ++i;
    }

    // A full level still gets an attempt while a dead character could make room.
    if (m_openedCount > 0 && (m_activeCount + m_readyCount < m_spawnBudget || m_deadCount > 0))
        IncReadyObjects();

    // Clearing a dead character above may already have lowered the active count; then no one
    // behind the camera is removed.
    if (m_activeCount >= m_spawnBudget && eager)
        if (Character* farthest = ChooseBehindCamera(false))
            farthest->Unspawn(false);

    if (m_world.IsInRailMode())
        if (Character* main = m_world.GetMainCharacter())
            for (int i = 0; i < m_listedCount; ++i)
                if (!m_listed[i]->IsUnspawned() && !main->IsObjInFront(m_listed[i], k_stayHalfAngle))
                    m_listed[i]->Unspawn(false);

    m_alertCount = 0;
    // Characters unspawned above are still read here, so Unspawn must leave the object in memory.
    for (int i = 0; i < m_listedCount; ++i)
        if (m_listed[i]->m_health > 0.f && m_listed[i]->m_awarenessLevel == 3)
            ++m_alertCount;

    // The list is emptied last because the steps above read it; m_activeCount stays for the coming
    // object update.
    m_deadCount = 0;
    m_listedCount = 0;
}
