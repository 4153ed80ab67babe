// The parts of the HUD controller that the touch controls, the aim and the shot call but that
// are built with the controller itself: here they do nothing and report nothing.

#include "game/ui/Hud.h"

void Hud::Pause(bool, bool) {}

void Hud::UpdateActions(int) {}

void Hud::UpdateContextButtons() {}

void Hud::UpdateGrenadesInProximity(int) {}

float Hud::GetActionMeterPct() const { return 0.f; }

void Hud::RefreshDamage(int) {}

void Hud::RefreshDamageDirection(int) {}

void Hud::UpdateGyroscopicQTEInputs() {}

void Hud::UpdateMPStatsButton() {}

void Hud::StartPendingMatch() {}
