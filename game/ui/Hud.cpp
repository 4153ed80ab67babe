#include "game/ui/Hud.h"

Hud::~Hud() {}

bool Hud::IsHidden() const { return false; }

MenuBase* Hud::GetLoadingMenu() const { return nullptr; }

void Hud::ChangeHUD(int layout) { m_currentLayout = layout; }

int Hud::GetCurrentLayout() const { return m_currentLayout; }

HUDControl* Hud::GetLoadingControl() const { return nullptr; }

void Hud::HideLoading() {}

void Hud::AllowStartNextLevel() {}

HUDControl::~HUDControl() {}

void HUDControl::DeActivate() {}
