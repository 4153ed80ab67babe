#pragma once
// How the HUD gets the menus of its movie (used by the controller's parts only).

#include "game/ui/MenuManager.h"

// The HUD's menu of the clip: the one the manager already has for the loaded movie (loading
// the same movie again keeps its menus), else a new one registered with the manager, which
// then owns it; null (and the menu gone) when the movie has no clip for it.
template <class T>
T* RegisterHudMenu(MenuManager& manager, const char* clipName)
{
    if (T* existing = dynamic_cast<T*>(manager.GetMenuByName(clipName)))
        return existing;
    return manager.RegisterOrDelete(new T());
}
