#pragma once
// The SWF menu layer. Until its movies are played it holds no menu file and no menu: it
// absorbs no event, draws nothing and finds no menu by name.

#include "engine/core/IEventReceiver.h"

class MenuBase;

class MenuManager
{
public:
    // Null before the application creates the menu manager.
    static MenuManager* s_instance;

    virtual ~MenuManager();

    virtual void Update(int dt);
    virtual void Draw(int x, int y, int width, int height);
    // True when the event was absorbed by a menu.
    virtual bool onEvent(const korin::SEvent& event);
    // Null when no menu has that name.
    virtual MenuBase* GetMenuByName(const char* name);
    virtual void PushMenu(MenuBase* menu);
    virtual bool HasVisibleMenu() const;
    // The number of menu states on the current menu file's stack; 0 without a menu file.
    virtual int GetMenuStackCount() const;
    // Milliseconds counted by the menu updates.
    virtual int GetElapsedTime() const;
};
