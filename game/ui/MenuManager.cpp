#include "game/ui/MenuManager.h"

#include "game/ui/MenuBase.h"
#include "game/ui/MenuFX.h"
#include "src/libs/reel/src/as_value.h"

// Inert bodies until the manager loads its movies: it keeps the menus registered with it.

MenuManager* MenuManager::s_instance = nullptr;

MenuManager::MenuManager() {}

MenuManager::~MenuManager()
{
    for (MenuBase* menu : m_menus)
        delete menu;
}

void MenuManager::LoadSWF(int) {}
void MenuManager::UnloadSWF() {}

void MenuManager::RegisterMenu(MenuBase* menu)
{
    if (menu)
        m_menus.push_back(menu);
}

void MenuManager::ProcessLocalization() {}
void MenuManager::EnableTextBuffering(bool) {}
void MenuManager::Update(int) {}
void MenuManager::Draw(int, int, int, int) {}
void MenuManager::HideAll() {}
bool MenuManager::HasVisibleMenu() const { return false; }
MenuBase* MenuManager::GetMenuByID(int) { return nullptr; }
MenuBase* MenuManager::GetMenuByName(const char*) { return nullptr; }
int MenuManager::GetNumMenus() const { return 0; }
const char* MenuManager::GetMenuName(int) const { return "unknown"; }
void MenuManager::PushMenu(MenuBase*) {}
void MenuManager::PopMenu(MenuBase*) {}
void MenuManager::UpdateStatusBarIGM() {}
bool MenuManager::onEvent(const korin::SEvent&) { return true; }
void MenuManager::SetText(const char*, const char*, reel::character*, bool) {}
const char* MenuManager::GetText(const char*, reel::character*) { return nullptr; }
void MenuManager::PlayAnim(const char*, const char*) {}
reel::as_value MenuManager::GetGlobalVariable(const char*) { return reel::as_value(); }
void MenuManager::SetGlobalVariable(const char*, const reel::as_value&) {}
RenderFX* MenuManager::GetRenderFX() const { return m_menuFX; }
int MenuManager::GetMenuStackCount() const { return 0; }
void MenuManager::FlushTextCallback(reel::render_state&, void*) {}
