// The parts of the HUD controller that the touch controls call but that are not built yet:
// the damage read-outs, the gyroscope's quick-time events and the multiplayer HUD. Here they
// do nothing.

#include "game/ui/Hud.h"

void Hud::RefreshDamage(int) {}

void Hud::RefreshDamageDirection(int) {}

void Hud::UpdateGyroscopicQTEInputs() {}

void Hud::UpdateMPStatsButton() {}

void Hud::StartPendingMatch() {}
