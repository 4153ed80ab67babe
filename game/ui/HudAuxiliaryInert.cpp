#include "game/ui/Hud.h"

// The HUD's music player is not built yet: its controls and playlist name show nothing.

void Hud::ShowIPodControls(bool) {}

void Hud::SetPlayListName(const char*) {}
