#include "game/multiplayer/WorldSynchronizer.h"

WorldSynchronizer::~WorldSynchronizer() {}

bool WorldSynchronizer::UpdateMultiplayerMatchSettings() { return false; }

void WorldSynchronizer::SendDisconnect(int) {}
