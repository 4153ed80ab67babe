// The parts of the HUD controller that the touch controls call but that are not built yet:
// the damage read-outs and the gyroscope's quick-time events. Here they do nothing.

#include "game/ui/Hud.h"

void Hud::RefreshDamage(int) {}

void Hud::RefreshDamageDirection(int) {}

void Hud::UpdateGyroscopicQTEInputs() {}
