#include "game/ui/MenuBase.h"

// Inert bodies until the menu states are built: a menu shows nothing and handles no command.

bool MenuBase::s_needOnlineDisconnect = false;
bool MenuBase::s_needClearRoomData = false;
std::uint32_t MenuBase::s_timer = 0;
int MenuBase::s_counter = 0;
int MenuBase::s_subMenuState = 0;

MenuBase::MenuBase(const char* clipName) : MenuFX::State(clipName) {}

MenuBase::~MenuBase() {}

void MenuBase::Show() {}
void MenuBase::Hide() {}
void MenuBase::GotFocus() {}
void MenuBase::LostFocus() {}
void MenuBase::Update() {}
void MenuBase::Update(int) { Update(); }
void MenuBase::OnEvent(RenderFX::Event&) {}
bool MenuBase::CanHandleEvent(RenderFX::Event&) { return true; }
void MenuBase::Pause() {}
void MenuBase::Unpause() {}
bool MenuBase::onEvent(const korin::SEvent&) { return false; }
void MenuBase::ProcessLocalization() {}
void MenuBase::InitDynamicText(SavedTextBuffer&, bool) {}
void MenuBase::PreloadGlyphs() {}
void MenuBase::UnsetTexts() {}
void MenuBase::SetVisible(bool) {}
bool MenuBase::IsVisible() const { return false; }
reel::character* MenuBase::GetClip() const { return nullptr; }
void MenuBase::CacheGlyphs(reel::character*, const char*, const char*) {}
void MenuBase::CacheGlyphs(reel::character*, int, const char*) {}
void MenuBase::CacheLevelSpecificGlyphs(reel::character*, const char*, const char*) {}
void MenuBase::SetIntVarInCurrMenu(const char*, int) {}
const char* MenuBase::SetStrVarInCurrMenu(const char*, const char*) { return nullptr; }
