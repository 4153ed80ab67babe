#include "game/ui/MenuBase.h"

// The multiplayer pages are not filled yet.

void MenuBase::ShowRoom(const char*, reel::character*, int, const char*, const MultiplayerMatchSettings*, int, bool,
                        bool)
{
}
void MenuBase::UpdateServerList(const char*, int, const char*, bool) {}
void MenuBase::UpdateLobbyPage(const char*, const char*) {}
void MenuBase::UpdateNavigationVariable() {}
void MenuBase::UpdateLobbyNavigationVariable() {}
void MenuBase::DisplayError(int) {}
void MenuBase::RefreshPlayerStats(int, int, int, int) {}
void MenuBase::RefreshIGMPlayerStats(int, int, int, int) {}
void MenuBase::DisconnectOnline() {}
void MenuBase::ClearRoomData() {}
void MenuBase::StartMatchBluetooth() {}
