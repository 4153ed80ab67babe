#include "game/ui/Hud.h"

// The pause and the custom layouts of the HUD are not built yet: nothing is paused, moved or
// saved.

void Hud::UnPause(int) {}

void Hud::ResetHUDPositions() {}

void Hud::SaveHUDPositions() {}
