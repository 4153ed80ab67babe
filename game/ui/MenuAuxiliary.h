#pragma once
// The auxiliary menus that the front end registers with the menu manager: the music playlist
// menu and the on-screen keyboard.

#include "game/ui/MenuKeyboard.h"
#include "game/ui/MenuSounds.h"
