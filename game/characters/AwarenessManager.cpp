/*
 * Lends a fixed pool of awareness records to characters and decides when each is evaluated. A
 * record and its owner point at each other, so lending and clearing cut the old owner's link
 * before the record is reset. Update serves slot 0 first, then walks the others, running the
 * timers of the owned ones but evaluating at most one per frame. UpdateAwareness moves the owner
 * between awareness levels and restarts its pause, which gives later slots their turn.
 */
#include "game/characters/AwarenessManager.h"

#include <cstdlib>

#include "game/characters/AwarenessInfo.h"
#include "game/characters/Character.h"
#include "game/objects/SpawnGroup.h"
#include "game/world/World.h"

namespace {

// The pause between two evaluations of one character: 200–499 ms.
int nextEvaluation() { return 200 + std::rand() % 300; }

void clearAttackers(Character& character)
{
    character.m_attackerCount = 0;
    for (GameObject*& attacker : character.m_attackers)
        attacker = nullptr;
}

} // namespace

AwarenessManager::AwarenessManager(World& world) : m_world(world)
{
    for (AwarenessInfo*& info : m_infos)
        info = new AwarenessInfo;
    // Without a main character slot 0 is left unlinked here, and GetAwarenessInfo hands it over on
    // request.
    if (Character* main = world.GetMainCharacter())
    {
        m_infos[0]->m_owner = main;
        main->m_awarenessInfo = m_infos[0];
    }
}

AwarenessManager::~AwarenessManager()
{
    // The world's objects are gone by now: the owners are not touched.
    for (AwarenessInfo* info : m_infos)
        delete info;
}

AwarenessInfo* AwarenessManager::GetAwarenessInfo(int slot)
{
    return slot >= 0 && slot < k_numInfos ? m_infos[slot] : nullptr;
}

AwarenessInfo* AwarenessManager::GetAwarenessInfo(Character* character)
{
    if (!character)
        return nullptr;
    // In a match Update returns before it reaches slots 1 to 7, so it would never evaluate a
    // record lent from there.
    if (m_world.IsMultiplayerWorld() && !character->IsMainCharacter())
        return nullptr;
    // Asking twice must not hold two slots.
    if (character->m_awarenessInfo && character->m_awarenessInfo->m_owner == character)
        return character->m_awarenessInfo;
    // Slot 0 is the main character's alone: only it is evaluated first every frame, and a
    // non-player owner there would never be evaluated nor given back.
    int slot = character->IsMainCharacter() ? 0 : -1;
    for (int i = 1; i < k_numInfos && slot < 0; ++i)
        if (!m_infos[i]->m_owner || m_infos[i]->m_owner->m_health <= 0.f)
            slot = i;
    if (slot < 0)
    {
        // Every owner lives: the one left longest without an update gives its record up; the
        // main character's never.
        int longest = -1;
        for (int i = 1; i < k_numInfos; ++i)
        {
            // The search above found no free record, so each owner here is non-null. The strict
            // comparison keeps the lower slot on a tie: idle times of 40, 90 and 90 in slots 1 to
            // 3, with the rest lower, pick slot 2.
            const int idle = m_infos[i]->m_owner->GetTimeSinceLastUpdate();
            if (slot < 0 || idle > longest)
            {
                slot = i;
                longest = idle;
            }
        }
    }
    AwarenessInfo* info = m_infos[slot];
    // The previous owner must lose its link before the record changes hands, or it would go on
    // reading another character's perceptions. The comparison spares an owner that already points
    // at a different record.
    if (info->m_owner && info->m_owner->m_awarenessInfo == info)
        info->m_owner->m_awarenessInfo = nullptr;
    info->ResetAll();
    info->m_owner = character;
    character->m_awarenessInfo = info;
    return info;
}

void AwarenessManager::Update(int dt)
{
    AwarenessInfo* first = m_infos[0];
    Character* main = m_world.GetMainCharacter();
    if (main && main->IsAlive() && first->m_owner)
    {
        UpdateAwareness(first);
        first->UpdateTimers(dt);
        clearAttackers(*main);
    }
    if (m_world.IsMultiplayerWorld())
    {
        // A match gives slot 0 up once its owner dies or is unspawned; outside a match this
        // function leaves a dead main character's record in place.
        if (first->m_owner && (!first->m_owner->IsAlive() || first->m_owner->IsUnspawned()))
            ClearInfo(0);
        return;
    }
    // An owner whose awareness timer still runs answers false and passes the turn on: with 300 ms
    // left in slot 1 and slot 2 due, slot 2 is evaluated this frame.
    bool evaluated = false;
    for (int i = 1; i < k_numInfos; ++i)
    {
        AwarenessInfo* info = m_infos[i];
        Character* owner = info->m_owner;
        if (!owner)
            continue;
        clearAttackers(*owner);
        info->UpdateTimers(dt);
        if (!owner->IsAlive() || owner->IsUnspawned())
            ClearInfo(i);
        else if (!evaluated)
            evaluated = UpdateAwareness(info);
    }
}

bool AwarenessManager::UpdateAwareness(AwarenessInfo* info)
{
    Character* owner = info ? info->m_owner : nullptr;
    if (!owner || owner->IsUnspawned() || owner->GetAwarenessTimer() > 0)
        return false;
    switch (owner->m_awarenessLevel)
    {
    case 0:
    case 1:
        // The range check grades nothing, so an unaware character always becomes watchful.
        info->CheckEnemiesInRange();
        owner->SetAwarenessLevel(2);
        owner->SetAwarenessTimer(nextEvaluation());
        break;
    case 2:
        info->CheckEnemiesInRange();
        info->TestForDetectedCharacters();
        // The new level takes effect at the next evaluation, after the pause set below.
        if (info->m_visibleCount > 0)
            owner->SetAwarenessLevel(3);
        owner->SetAwarenessTimer(nextEvaluation());
        break;
    case 3:
        info->UpdateVisibles();
        info->CheckEnemiesInRange();
        info->TestForDetectedCharacters();
        owner->SetAwarenessTimer(nextEvaluation());
        // Only an ally calms down, and only with nobody visible and no detected enemy; other
        // owners stay at level 3 here.
        if (owner->IsAllyCharacter() && info->m_visibleCount <= 0 && !owner->m_detectedEnemy)
            owner->SetAwarenessLevel(2);
        break;
    default:
        break;
    }
    return true;
}

void AwarenessManager::UpdateGroupAwareness(Character* character, int level)
{
    if (!character || m_world.IsMultiplayerWorld())
        return;
    // The cast gives null both for a character without a group and for a group of another class.
    auto* group = dynamic_cast<SpawnGroup*>(character->m_group);
    if (!group)
        return;
    group->SetAware();
    if (level > 2)
        group->SetAlerted();
    int count = 0;
    Character* const* allies = m_world.GetCharacterAllies(character, count);
    for (int i = 0; allies && i < count; ++i)
    {
        Character* ally = allies[i];
        // Sharing only raises levels: at level 2 a member at 0 is lifted, while one at 3 keeps its
        // level and its own detected enemy.
        if (!ally || ally == character || ally->m_group != character->m_group || ally->m_awarenessLevel >= level)
            continue;
        ally->SetAwarenessLevel(level);
        ally->m_detectedEnemy = character->m_detectedEnemy;
        if (level > 2)
            ally->m_alerted = true;
    }
}

void AwarenessManager::RemoveFromProximityLists(Character* character)
{
    for (AwarenessInfo* info : m_infos)
        info->RemoveVisibleCharacter(character, true);
}

void AwarenessManager::ClearInfo(int slot)
{
    AwarenessInfo* info = GetAwarenessInfo(slot);
    if (!info)
        return;
    if (info->m_owner && info->m_owner->m_awarenessInfo == info)
        info->m_owner->m_awarenessInfo = nullptr;
    info->ResetAll();
}

void AwarenessManager::ClearInfos()
{
    for (int i = 0; i < k_numInfos; ++i)
        ClearInfo(i);
}
