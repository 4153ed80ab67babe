#include "game/ui/Hud.h"

// The HUD's SWF layer is not built: the music player shows nothing and no cut-scene runs.

void Hud::ShowIPodControls(bool) {}

void Hud::SetPlayListName(const char*) {}

bool Hud::IsInCutScene() const { return false; }
