#include "game/ui/MenuManager.h"

MenuManager* MenuManager::s_instance = nullptr;

MenuManager::~MenuManager() {}

void MenuManager::Update(int) {}

void MenuManager::Draw(int, int, int, int) {}

bool MenuManager::onEvent(const korin::SEvent&) { return false; }

MenuBase* MenuManager::GetMenuByName(const char*) { return nullptr; }

void MenuManager::PushMenu(MenuBase*) {}

bool MenuManager::HasVisibleMenu() const { return false; }

int MenuManager::GetMenuStackCount() const { return 0; }

int MenuManager::GetElapsedTime() const { return 0; }
