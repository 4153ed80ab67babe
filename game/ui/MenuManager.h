#pragma once
// The owner of the one SWF menu file loaded at a time: the front-end movie, or the in-game movie
// (HUD and in-game menus) during a level. It makes a menu state for every clip named "menu_...",
// pushes and pops them on the file's stack, feeds the touch screen to the movie as controller
// 0's cursor, updates and draws the movie, and offers texts, animations and the movie's global
// script variables by name. The operations are virtual so that tests can record them.

#include <vector>

#include "engine/core/IEventReceiver.h"
#include "game/ui/RenderFX.h"

class MenuBase;
class MenuFX;

namespace reel
{
class as_value;
struct render_state;
}

class MenuManager
{
public:
    // Set by the constructor, cleared by the destructor.
    static MenuManager* s_instance;

    MenuManager();
    virtual ~MenuManager();

    // Loads the menu movie of a resource (or its screen-width variant); the id already loaded
    // does nothing.
    virtual void LoadSWF(int resourceId);
    // Deletes every registered menu state and the movie.
    virtual void UnloadSWF();
    // Kept (and owned) only when the movie has the menu's clip; the menu's registered flag says.
    virtual void RegisterMenu(MenuBase* menu);
    // A new menu registered: the menu when the manager keeps it, else null and the menu deleted.
    template <class T> T* RegisterOrDelete(T* menu)
    {
        RegisterMenu(menu);
        if (menu->IsRegistered())
            return menu;
        delete menu;
        return nullptr;
    }
    virtual void ProcessLocalization();
    virtual void EnableTextBuffering(bool enabled);

    virtual void Update(int dt);
    virtual void Draw(int x, int y, int width, int height);
    virtual void HideAll();
    virtual bool HasVisibleMenu() const;

    // Null outside the list.
    virtual MenuBase* GetMenuByID(int index);
    // The first registered menu whose clip name is `name`, else null.
    virtual MenuBase* GetMenuByName(const char* name);
    virtual int GetNumMenus() const;
    // "unknown" outside the list.
    virtual const char* GetMenuName(int index) const;
    virtual void PushMenu(MenuBase* menu);
    // Pops the top state; the argument is not used.
    virtual void PopMenu(MenuBase* ignored = nullptr);
    virtual void UpdateStatusBarIGM();
    // Offers the event to every registered menu; always true.
    virtual bool onEvent(const korin::SEvent& event);

    // Missing fields are ignored. Texts are rewritten for display (no-break space before
    // "!:;?", '|' to 0x11) into a bounded buffer.
    virtual void SetText(const char* name, const char* text, reel::character* root = nullptr, bool html = false);
    virtual const char* GetText(const char* name, reel::character* root = nullptr);
    virtual void PlayAnim(const char* clipPath, const char* label);
    // The movie's variables through its root clip's script environment; undefined when absent.
    virtual reel::as_value GetGlobalVariable(const char* name);
    virtual void SetGlobalVariable(const char* name, const reel::as_value& value);

    // The menu layer of the loaded movie; null without one.
    virtual MenuFX* GetMenuFX() const { return m_menuFX; }
    virtual RenderFX* GetRenderFX() const;
    // States on the loaded movie's stack; 0 without a movie.
    virtual int GetMenuStackCount() const;
    // Milliseconds since the last push or pop made through the manager.
    virtual int GetElapsedTime() const { return m_timeSincePush; }
    int GetCurrentSwfId() const { return m_currentSwfId; }
    const RenderFX::Cursor& GetCursor() const { return m_cursor; }

    // Display callback of the "flush_text" markers: draws the text buffered so far.
    static void FlushTextCallback(reel::render_state& state, void* root);
    // The text rewritten for display into the buffer (no-break space before "!:;?", '|' to
    // 0x11), cut before a character that would not fit; the bytes written before the zero.
    static int FormatDisplayText(const char* text, char* buffer, int size);

protected:
    int m_currentSwfId = -1;
    std::vector<MenuBase*> m_menus;
    MenuFX* m_menuFX = nullptr;
    RenderFX::Cursor m_cursor;
    int m_timeSincePush = 0;
};
