#include "game/ui/Hud.h"

Hud::~Hud() {}

bool Hud::IsHidden() const { return false; }

MenuBase* Hud::GetLoadingMenu() const { return nullptr; }
