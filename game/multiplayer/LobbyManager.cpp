#include "game/multiplayer/LobbyManager.h"

LobbyManager::LobbyManager() {}

LobbyManager::~LobbyManager() {}

void LobbyManager::Activate(bool active)
{
    m_active = active;
    if (active)
        m_unsentRequests.push_back(m_requestType == REQUEST_BY_NAME ? "room by name" : "room list");
}

void LobbyManager::GetMoreRooms() { m_unsentRequests.push_back("more rooms"); }

void LobbyManager::Refresh() { m_unsentRequests.push_back("refresh"); }

const LobbyManager::Room* LobbyManager::GetLobby(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_rooms.size()))
        return nullptr;
    return &m_rooms[static_cast<std::size_t>(index)];
}

void LobbyManager::SetRooms(const std::vector<Room>& rooms, bool moreRooms)
{
    m_rooms = rooms;
    m_moreRooms = moreRooms;
}

void LobbyManager::JoinLobby(const Room* room)
{
    if (room)
        m_unsentRequests.push_back("join " + room->name);
}

void LobbyManager::AutoMatch(int rank)
{
    m_autoMatching = true;
    m_unsentRequests.push_back("auto match " + std::to_string(rank));
}

void LobbyManager::CancelAutoMatch()
{
    if (!m_autoMatching)
        return;
    m_autoMatching = false;
    m_unsentRequests.push_back("cancel auto match");
}
