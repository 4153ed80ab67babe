// The parts of the HUD controller that the touch controls call but that are not built yet:
// the multiplayer HUD. Here they do nothing.

#include "game/ui/Hud.h"

void Hud::UpdateMPStatsButton() {}

void Hud::StartPendingMatch() {}
