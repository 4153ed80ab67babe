#include "game/ui/MenuBase.h"

// The front-end, options and pause-menu commands are not interpreted yet.

void MenuBase::OnFSCommand(const char*, const char*) {}
