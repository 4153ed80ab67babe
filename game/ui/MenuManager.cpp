#include "game/ui/MenuManager.h"

#include "game/ui/MenuBase.h"

MenuManager* MenuManager::s_instance = nullptr;

MenuManager::MenuManager() {}

MenuManager::~MenuManager()
{
    for (MenuBase* menu : m_registered)
        delete menu;
}

void MenuManager::LoadSWF(int) {}

void MenuManager::UnloadSWF() {}

void MenuManager::RegisterMenu(MenuBase* menu)
{
    if (menu)
        m_registered.push_back(menu);
}

void MenuManager::SetGlobalVariable(const char*, bool) {}

void MenuManager::ProcessLocalization() {}

void MenuManager::PlayAnim(const char*, const char*) {}

RenderFX* MenuManager::GetRenderFX() const { return nullptr; }

void MenuManager::Update(int) {}

void MenuManager::Draw(int, int, int, int) {}

bool MenuManager::onEvent(const korin::SEvent&) { return false; }

MenuBase* MenuManager::GetMenuByName(const char*) { return nullptr; }

void MenuManager::PushMenu(MenuBase*) {}

bool MenuManager::HasVisibleMenu() const { return false; }

int MenuManager::GetMenuStackCount() const { return 0; }

int MenuManager::GetElapsedTime() const { return 0; }
