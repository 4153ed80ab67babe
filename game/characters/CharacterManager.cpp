#include "game/characters/CharacterManager.h"

CharacterManager::CharacterManager(World& world, bool multiplayer) : m_world(world), m_spawnBudget(multiplayer ? 10 : 5)
{
}

CharacterManager::~CharacterManager() {}

void CharacterManager::Update(int)
{
    // No character was listed since the last update: nobody active, nobody alerted.
    m_activeCount = 0;
    m_alertCount = 0;
    m_deadCount = 0;
    m_listedCount = 0;
}

void CharacterManager::OnCharacterUpdated(Character*) {}

bool CharacterManager::UnspawnActiveCharacter() { return false; }

void CharacterManager::OnRestartCheckpoint()
{
    m_openedCount = 0;
    m_totalWeight = 0;
    m_listedCount = 0;
    m_deadCount = 0;
    m_activeCount = 0;
    m_spawnBudget = 5;
}
