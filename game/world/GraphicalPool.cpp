/*
 * Lends a limited set of 3D instances per resource to game objects, and takes one from its holder
 * when none is free. AddShared3DObject has to fill a resource's pool before GetShared3DObject can
 * lend from it. Each pool entry remembers its holder and the world clock of the loan, which decide
 * who may lose the instance later.
 */
#include "game/world/World.h"

#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"

namespace {

// The deepest owner that holds the object loses with it (a character with its weapons).
void UnspawnOutermost(GameObject* object)
{
    GameObject* outermost = object;
    // Owner chains are short; the bound guards against a loop of owners.
    for (int depth = 0; depth < 32 && outermost->GetOwner(); ++depth)
        outermost = outermost->GetOwner();
    outermost->Unspawn(false);
}

// Null and objects that are not characters give -1, so they fail the tests for a death time of at
// least 0.
int DeathTime(const GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<const Character*>(object)->GetDeathTime() : -1;
}

} // namespace

// Adds at most one instance per call, so a pool of three needs three successful calls. Nothing is
// added while a restart from a checkpoint is requested.
void World::AddShared3DObject(int resourceId, int wantedCount, int flags)
{
    const auto found = m_graphicalPool.find(resourceId);
    const std::size_t size = found == m_graphicalPool.end() ? 0 : found->second.size();
    // The signed comparison makes a negative count return here; as an unsigned value it would be
    // huge.
    if (static_cast<long long>(size) >= wantedCount)
        return;
    if (Gameplay::s_instance && Gameplay::s_instance->IsRestartFromCheckPointRequested())
        return;
    // Once the pool is batched its instances share the batch's geometry: no more are made.
    if (size > 0)
    {
        const SceneObject* last = found->second.back().instance;
        if (last && last->GetSegmentGroup())
            return;
    }
    SceneObject* instance = Add3DObject(resourceId, true);
    if (!instance)
    {
        appDebugLog("World: no shared 3D object of resource %d\n", resourceId);
        return;
    }
    if (!instance->GetSegmentGroup())
    {
        // The two flags work in opposite ways: the first keeps fog from being enabled, the second
        // turns lighting off.
        if (!(flags & GetConstant(19, 20)))
            SceneObject::EnableFog(instance->GetRootNode(), true);
        if (flags & GetConstant(19, 22))
            SceneObject::DisableLighting(instance->GetRootNode());
    }
    GraphicalPoolInstance entry;
    entry.instance = instance;
    m_graphicalPool[resourceId].push_back(entry);
}

// A free entry or the requester's own is taken first, otherwise the best candidate among the other
// holders. The main character's instance is not taken from it by another requester, so the result
// can be null although the pool has entries.
SceneObject* World::GetShared3DObject(int resourceId, GameObject* requester, GameObject** previousHolder)
{
    if (previousHolder)
        *previousHolder = nullptr;
    const auto found = m_graphicalPool.find(resourceId);
    if (found == m_graphicalPool.end() || found->second.empty())
        return nullptr;

    GraphicalPoolInstance* taken = nullptr;
    GraphicalPoolInstance* candidate = nullptr;
    int latestDeath = 0;
    for (GraphicalPoolInstance& entry : found->second)
    {
        GameObject* holder = entry.holder;
        if (!holder || holder == requester)
        {
            taken = &entry;
            break;
        }
        if (holder == m_mainCharacter)
            continue;
        const int death = DeathTime(holder);
        // Among dead characters the largest death time wins, so 5000 replaces 3000. An unspawned
        // holder met later replaces the candidate too. With no such death found and a candidate
        // still spawned, the holder that has gone longest without an update is chosen.
        if (holder->IsCharacter() && death > latestDeath)
        {
            latestDeath = death;
            candidate = &entry;
        }
        else if (!candidate || holder->IsUnspawned())
            candidate = &entry;
        else if (latestDeath <= 0 && !candidate->holder->IsUnspawned() &&
                 candidate->holder->GetTimeSinceLastUpdate() < holder->GetTimeSinceLastUpdate())
            candidate = &entry;
    }
    if (!taken)
        taken = candidate;
    if (!taken)
        return nullptr;

    GameObject* previous = taken->holder;
    // Its own instance comes back to the requester: nobody loses anything.
    if (previous && previous != requester)
    {
        if (previousHolder)
            *previousHolder = previous;
        previous->DetachOwnedObjects();
        previous->Detach();
        previous->SetStateBits(GetConstant(20, 2) | GetConstant(20, 5));
        // While the clock is at 0 the previous holder is detached but not unspawned.
        if (m_worldClock > 0)
        {
            if (previous->IsCharacter() && static_cast<Character*>(previous)->m_health <= 0.f)
                UnspawnOutermost(previous);
            // Two objects want the same instance within one clock value. A dead previous holder is
            // unspawned, and a living character stays against a dead requester. Otherwise the
            // longer life time loses: 900 against 200 unspawns the previous holder, a tie does
            // not.
            if (!previous->IsUnspawned() && taken->lendClock == GetWorldClock())
            {
                bool loses;
                if (DeathTime(previous) >= 0)
                    loses = true;
                else if (previous->IsCharacter() && DeathTime(requester) >= 0)
                    loses = false;
                else
                    loses = previous->GetLifeTime() > (requester ? requester->GetLifeTime() : 0);
                if (loses)
                    UnspawnOutermost(previous);
            }
        }
    }
    taken->holder = requester;
    taken->lendClock = GetWorldClock();
    if (requester)
        requester->ClearStateBits(GetConstant(20, 2));
    return taken->instance;
}

// Holders are forgotten without being detached or told, and the instances stay in their pools, so
// the next request finds its first entry free.
void World::ClearAll3DObjectsUsers()
{
    for (auto& pool : m_graphicalPool)
        for (GraphicalPoolInstance& entry : pool.second)
            entry.holder = nullptr;
}
