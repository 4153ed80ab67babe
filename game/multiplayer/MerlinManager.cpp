#include "game/multiplayer/MerlinManager.h"

MerlinManager* MerlinManager::Singleton = nullptr;

MerlinManager::MerlinManager() : m_showingMessage(false) {}

MerlinManager::~MerlinManager() {}

void MerlinManager::Update(int) {}

void MerlinManager::SendKeepAlive() {}
