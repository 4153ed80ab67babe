#pragma once
// What the runs that tap through the game's menus read of them: the top menu, where a page's
// buttons are, and whether the loading screen shows its start button.

#include <string>
#include <utility>

#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/ui/RenderFX.h"
#include "src/libs/reel/src/character.h"
#include "tools/writers/MenuMovieWriter.h"

namespace tarn {
namespace test {

// The top menu's name, or "" without a menu on the stack.
inline std::string topMenu()
{
    MenuManager* menus = MenuManager::s_instance;
    MenuFX* fx = menus ? menus->GetMenuFX() : nullptr;
    MenuFX::State* top = fx ? fx->GetCurrentState() : nullptr;
    return top ? top->name : "";
}

// The centre of button `button` of a page laid out as the front end's.
inline std::pair<int, int> pageButton(int button)
{
    const MenuButtonLayout layout;
    return {layout.left + layout.width / 2, layout.firstTop + button * layout.step + layout.height / 2};
}

// The loading screen's start button is on the screen (a tap before it shows is lost).
inline bool startButtonShown()
{
    MenuManager* menus = MenuManager::s_instance;
    RenderFX* movie = menus ? menus->GetRenderFX() : nullptr;
    reel::character* button = movie ? movie->Find("menu_LOADING.btn_loading") : nullptr;
    return button && button->get_visible();
}

} // namespace test
} // namespace tarn
