#include "game/multiplayer/WorldSynchronizer.h"

WorldSynchronizer::~WorldSynchronizer() {}

bool WorldSynchronizer::UpdateMultiplayerMatchSettings() { return false; }

void WorldSynchronizer::SendDisconnect(int) {}

namespace {
const int k_mapWorldIds[WorldSynchronizer::k_mapCount] = {2739, 2750, 2760, 2770, 2780};
}

int WorldSynchronizer::MapIndexToWorldId(int index)
{
    if (index < 0 || index >= k_mapCount)
        return -1;
    return k_mapWorldIds[index];
}

int WorldSynchronizer::WorldIdToMapIndex(int worldId)
{
    for (int i = 0; i < k_mapCount; ++i)
        if (k_mapWorldIds[i] == worldId)
            return i;
    return -1;
}

int WorldSynchronizer::GetPlayerCount() const { return 0; }

int WorldSynchronizer::GetGameRank() const { return 1; }

bool WorldSynchronizer::IsServer() const { return false; }

bool WorldSynchronizer::IsMatchHost() const { return false; }

void WorldSynchronizer::StartNextMatch() {}

void WorldSynchronizer::RequestNextMatch() {}

void WorldSynchronizer::SendOnlineScore(bool, bool) {}
