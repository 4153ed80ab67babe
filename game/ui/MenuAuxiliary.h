#pragma once
// The auxiliary menus that the front end registers with the menu manager: the menu sounds and
// the virtual-keyboard menu. Their movies are not played yet.

#include "game/ui/MenuBase.h"

class MenuSounds : public MenuBase
{
public:
    MenuSounds() : MenuBase("SOUNDS") {}
};

class MenuKeyboard : public MenuBase
{
public:
    MenuKeyboard() : MenuBase("keyboard") {}
};
