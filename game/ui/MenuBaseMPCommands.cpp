#include "game/ui/MenuBase.h"

// The multiplayer and online commands are not interpreted yet.

void MenuBase::OnMultiplayerFSCommand(const char*, const char*) {}
