#include "game/characters/AwarenessManager.h"

AwarenessManager::AwarenessManager(World& world) : m_world(world) {}

AwarenessManager::~AwarenessManager() {}

void AwarenessManager::Update(int) {}
