#include "game/ui/MenuBase.h"

MenuBase::~MenuBase() {}

bool MenuBase::IsVisible() const { return false; }

void MenuBase::DisplayError(int) {}
