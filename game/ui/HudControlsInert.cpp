// Stand-ins for the touch controls' operations that the HUD calls, until they are built.
#include "game/ui/Hud.h"

void Hud::UpdateControls(int, bool) {}
void Hud::ResetCameraRecenterTimer() {}
void Hud::UpdateAutoAim() {}
void Hud::SetThumbstickCameraSensitivityScale(float) {}
void Hud::ActivateJoystick(bool) {}
void Hud::ClearLockTarget() {}
void Hud::ClearMeleeTarget() {}
void Hud::SetMeleeTarget(Character*) {}
