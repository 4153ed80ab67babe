#pragma once
// The SWF menu layer. Until its movies are played it holds no menu file and no menu: it
// absorbs no event, draws nothing and finds no menu by name.

#include <vector>

#include "engine/core/IEventReceiver.h"

class MenuBase;
class RenderFX;

class MenuManager
{
public:
    // Null before the application creates the menu manager.
    static MenuManager* s_instance;

    MenuManager();
    // Deletes the registered menus.
    virtual ~MenuManager();

    // Loads the menu file of an SWF resource; no movie can be played yet, so none is loaded.
    virtual void LoadSWF(int resourceId);
    virtual void UnloadSWF();
    // The manager keeps the menu and deletes it with itself.
    virtual void RegisterMenu(MenuBase* menu);
    // Sets a global variable of the loaded movie; there is none yet.
    virtual void SetGlobalVariable(const char* name, bool value);
    virtual void ProcessLocalization();
    virtual void PlayAnim(const char* menuName, const char* animName);
    // The SWF player of the loaded menu file; null without one.
    virtual RenderFX* GetRenderFX() const;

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

private:
    std::vector<MenuBase*> m_registered;
};
