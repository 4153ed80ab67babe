/*
 * Loads one menu movie, wraps its "menu_" clips in states and drives them. LoadSWF picks a file
 * for the screen width, starts the player library, creates the MenuFX layer and registers the
 * states; UnloadSWF undoes this in reverse and also runs before a different movie is loaded. On
 * each Update the movie advances first, then the touch points become the cursor sent to the layer.
 * The list of menus and the layer are shared by nearly all the methods, so menu pointers and
 * indexes handed out last only until the next unload. Most calls do nothing, or return a neutral
 * value, while no movie is loaded.
 */
#include "game/ui/MenuManager.h"

#include <cstdio>
#include <cstring>

#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/app/TouchScreenBase.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuFX.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/utf8.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"

MenuManager* MenuManager::s_instance = nullptr;

namespace
{

// The game keeps the player's own messages out of its console.
void reel_logger(bool, const char*) {}

// These numbers are compared both with the language of GameSettings, for the glyph cache, and with
// that of StringMgr, for the HUD filters.
const int k_languageJapanese = 5;
const int k_languageKorean = 6;
const int k_languageChinese = 7;

// Room for a short name with its variant suffix.
const int k_variantNameSize = 256;

// The id of the screen-width variant of a movie, or the id itself when there is none.
int chooseVariant(int resourceId, int width)
{
    // Widths from 801 to 899 match neither case and keep the plain movie.
    const char* suffix = nullptr;
    if (width <= 800)
        suffix = "_hd_swf";
    else if (width >= 900)
        suffix = "960_hd_swf";
    if (!suffix)
        return resourceId;
    appDebugLog("Win32 MenuManager::LoadSWF() HD screenResolution.getWidth() = %d", width);
    FileManager* files = FileManager::s_mgr;
    const char* name = files ? files->_GetName(resourceId) : nullptr;
    if (!name)
        return resourceId;
    // The suffix replaces everything from the first "_swf": at width 960, "hud_a_swf" becomes
    // "hud_a960_hd_swf". A name without "_swf" is kept whole and the suffix is added.
    const char* cut = std::strstr(name, "_swf");
    const int keep = cut ? static_cast<int>(cut - name) : static_cast<int>(std::strlen(name));
    char variant[k_variantNameSize];
    const int written = std::snprintf(variant, sizeof(variant), "%.*s%s", keep, name, suffix);
    // A name cut to fit the buffer could match the wrong resource or none, so the plain id is used
    // instead.
    if (written < 0 || written >= k_variantNameSize)
        return resourceId;
    const int id = files->_GetId(variant);
    return id >= 0 ? id : resourceId;
}

// The scratch text of SetText: the text rewritten for display, cut at a character boundary
// when it does not fit.
const int k_setTextBufferSize = 512;

} // namespace

MenuManager::MenuManager()
{
    reel::register_log_callback(reel_logger);
    s_instance = this;
}

MenuManager::~MenuManager()
{
    // The menus are destroyed while s_instance is still set, so their destructors can still reach
    // the manager through it.
    UnloadSWF();
    // A manager constructed later may have taken over the pointer; it must not be cleared then.
    if (s_instance == this)
        s_instance = nullptr;
}

void MenuManager::LoadSWF(int resourceId)
{
    Application* app = Application::s_instance;
    const int width = app ? app->GetScreenWidth() : 0;
    appDebugLog("Win32 MenuManager::LoadSWF()");

    const int id = app ? chooseVariant(resourceId, width) : resourceId;
    // The comparison uses the variant's id, not the requested one. The id is stored before the
    // file is looked up, so asking again after a missing file does not retry until UnloadSWF has
    // run.
    if (id == m_currentSwfId)
        return;
    // Must come before RenderFX::Initialize below, since unloading a movie calls
    // RenderFX::Finalize and would stop a library that had just been started.
    UnloadSWF();
    m_currentSwfId = id;

    RenderFX::InitializationParameters parameters;
    parameters.driver = app ? app->GetVideoDriver() : nullptr;
    parameters.textureLoader = nullptr;
    parameters.unused = 0;
    parameters.glyphCacheWidth = 1024;
    parameters.glyphCacheHeight = 512;
    parameters.bitmapGlyphCacheWidth = 0;
    parameters.bitmapGlyphCacheHeight = 0;
    parameters.loadFontsIntoMemory = false;
    parameters.glyphScale = 1.0f;
    // Japanese glyphs are drawn at scale 2, which takes about four times the area, so both sides
    // of the cache are doubled: 1024 by 512 becomes 2048 by 1024.
    if (GameSettings::GetInstance()->GetLanguage() == k_languageJapanese)
    {
        parameters.glyphCacheWidth = 2048;
        parameters.glyphCacheHeight = 1024;
        parameters.glyphScale = 2.0f;
    }
    RenderFX::Initialize(parameters);

    m_menuFX = new MenuFX();
    FileManager* files = FileManager::s_mgr;
    const char* stored = files ? files->_GetDvdName(id) : nullptr;
    if (stored && app)
        m_menuFX->Load(app->GetResourcePath(stored), nullptr);
    else
        appDebugLog("MenuManager::LoadSWF: no file for the resource %d\n", id);

    m_menuFX->SetInputBehavior(176);
    EnableTextBuffering(true);

    reel::character* root = m_menuFX->GetFlashRoot();
    // Without a root there are no clips to register, but the layer and the current id stay set
    // until UnloadSWF.
    if (!root)
        return;

    // The layer reuses its result list for every search, registration included.
    RenderFX::CharacterIterator& found = m_menuFX->FindCharacters(root, "menu_", 0);
    std::vector<reel::character*> clips;
    for (int k = 0; k < found.size(); ++k)
        clips.push_back(found[k]);
    for (reel::character* clip : clips)
    {
        const char* name = clip->get_name().c_str();
        // Registration searches for the clip again by its name; a state whose clip is not found
        // that way is deleted at once, and its clip is skipped.
        if (!RegisterOrDelete(new MenuBase(name)))
            continue;
        if (std::strcmp(name, "menu_StartMenu") == 0)
        {
            if (reel::character* exit = m_menuFX->Find("btn_exit", clip))
                exit->set_visible(false);
        }
        else if (std::strcmp(name, "menu_multiplayerstart") == 0)
        {
            for (const char* child : {"btn_btooth", "btn_local"})
                if (reel::character* button = m_menuFX->Find(child, clip))
                    button->set_visible(false);
        }
    }

    RenderFX::CharacterIterator& markers = m_menuFX->FindCharacters(root, "flush_text", 0);
    // The last argument comes back as the untyped pointer of FlushTextCallback, which casts it to
    // reel::root, so it must stay the movie's root object and not the root clip.
    for (int k = 0; k < markers.size(); ++k)
        m_menuFX->RegisterDisplayCallback(markers[k], FlushTextCallback, m_menuFX->GetRoot());

    // This is the name of the file actually loaded. A variant changes only the end of the name, so
    // the "hud_" prefix test works for it as well.
    const char* shortName = files ? files->_GetName(id) : nullptr;
    const StringMgr* strings = StringMgr::Get();
    const int language = strings ? strings->getCurrentLanguage() : -1;
    if (shortName && std::strncmp(shortName, "hud_", 4) == 0 &&
        (language == k_languageJapanese || language == k_languageKorean || language == k_languageChinese))
    {
        // Filters blur the small glyphs of these scripts beyond reading.
        RenderFX::CharacterIterator& all = m_menuFX->FindCharacters(root, nullptr, 0);
        for (int k = 0; k < all.size(); ++k)
            all[k]->set_effect_ref(&reel::effect::identity);
    }
}

void MenuManager::UnloadSWF()
{
    // Read before the members are reset below, as they are what shows that LoadSWF started the
    // library.
    const bool loaded = m_menuFX || m_currentSwfId != -1;
    // The states go before the layer because each state keeps a pointer to it as its owner.
    for (MenuBase* menu : m_menus)
        delete menu;
    m_menus.clear();
    delete m_menuFX;
    m_menuFX = nullptr;
    // Only a manager that started the player library stops it: tests and tools may run the
    // library for movies of their own.
    if (loaded)
        RenderFX::Finalize();
    m_currentSwfId = -1;
}

// The registered flag tells the caller who owns the menu. A menu whose clip is missing is marked
// false and stays with the caller; one already in the list returns early with its flag untouched,
// which prevents a double delete in UnloadSWF.
void MenuManager::RegisterMenu(MenuBase* menu)
{
    if (!menu)
        return;
    for (MenuBase* known : m_menus)
        if (known == menu)
            return;
    if (!m_menuFX || !m_menuFX->Find(menu->name))
    {
        menu->SetRegistered(false);
        return;
    }
    m_menus.push_back(menu);
    m_menuFX->RegisterState(menu, nullptr);
    menu->SetRegistered(true);
}

void MenuManager::ProcessLocalization()
{
    for (std::size_t k = 0; k < m_menus.size(); ++k)
        m_menus[k]->ProcessLocalization();
}

void MenuManager::EnableTextBuffering(bool enabled)
{
    if (m_menuFX)
        m_menuFX->SetTextBufferingEnabled(enabled);
}

void MenuManager::Update(int dt)
{
    if (m_menuFX)
    {
        m_menuFX->Update(dt, false);

        // Touches come in screen pixels and the cursor is wanted in viewport pixels. With a
        // viewport 960 wide on a screen 480 wide, sx is 2 and a touch at x 100 becomes 200.
        // Without an application or driver the scale stays 1.
        float sx = 1.0f;
        float sy = 1.0f;
        const Application* app = Application::s_instance;
        korin::video::IVideoDriver* driver = app ? app->GetVideoDriver() : nullptr;
        if (app && driver)
        {
            const korin::core::rect<std::int32_t> viewport = driver->getCurrentViewport();
            const int screenWidth = app->isGalaxyS() ? 800 : app->GetScreenWidth();
            const int screenHeight = app->GetScreenHeight();
            // An empty viewport (a driver with no render target) has nothing to scale to.
            if (screenWidth > 0 && viewport.getWidth() > 0)
                sx = static_cast<float>(viewport.getWidth()) / static_cast<float>(screenWidth);
            if (screenHeight > 0 && viewport.getHeight() > 0)
                sy = static_cast<float>(viewport.getHeight()) / static_cast<float>(screenHeight);
        }

        // The points come in identifier order, so the highest identifier decides; a lifted
        // finger lingers with its pressed flag clear, which delivers the release.
        if (const TouchScreenBase* touches = HUDEngine::GetTouchScreen())
        {
            for (auto it = touches->GetTouchListBegin(); it != touches->GetTouchListEnd(); ++it)
            {
                m_cursor.x = it->second.position.X * sx;
                m_cursor.y = it->second.position.Y * sy;
                m_cursor.down = it->second.active ? 1 : 0;
            }
        }
        // m_cursor keeps its values between updates, so with no touch points the last position and
        // button state are sent again. With an empty stack the cursor is recorded but not
        // delivered.
        if (m_menuFX->GetStackCount() > 0)
            m_menuFX->UpdateCursor(m_cursor, 0);
    }
    // Outside the test for a movie, so the time also runs while none is loaded.
    m_timeSincePush += dt;
}

void MenuManager::Draw(int x, int y, int width, int height)
{
    if (!m_menuFX)
        return;
    m_menuFX->SetOrientation(0);
    m_menuFX->SetViewport(x, y, width, height);
    m_menuFX->Render();
}

// Changes visibility only: no state is popped here and the time since the last push goes on
// counting.
void MenuManager::HideAll()
{
    for (MenuBase* menu : m_menus)
        if (menu->IsVisible())
            menu->SetVisible(false);
}

bool MenuManager::HasVisibleMenu() const
{
    for (const MenuBase* menu : m_menus)
        if (menu->IsVisible())
            return true;
    return false;
}

MenuBase* MenuManager::GetMenuByID(int index)
{
    if (index < 0 || index >= GetNumMenus())
        return nullptr;
    return m_menus[static_cast<std::size_t>(index)];
}

MenuBase* MenuManager::GetMenuByName(const char* name)
{
    if (!name)
        return nullptr;
    for (MenuBase* menu : m_menus)
        if (std::strcmp(menu->name, name) == 0)
            return menu;
    return nullptr;
}

int MenuManager::GetNumMenus() const { return static_cast<int>(m_menus.size()); }

const char* MenuManager::GetMenuName(int index) const
{
    if (index < 0 || index >= GetNumMenus())
        return "unknown";
    return m_menus[static_cast<std::size_t>(index)]->name;
}

void MenuManager::PushMenu(MenuBase* menu)
{
    if (!menu || !m_menuFX)
        return;
    // The layer is given the name, not the pointer, so it finds the state among those registered
    // with it. A push made directly on the layer, as PushErrorBox does, leaves m_timeSincePush
    // alone.
    m_menuFX->PushMenu(menu->name);
    m_timeSincePush = 0;
}

void MenuManager::PopMenu(MenuBase*)
{
    // An empty stack returns before the timer is reset, so a pop that removes nothing does not
    // count.
    if (!m_menuFX || m_menuFX->GetStackCount() < 1)
        return;
    m_menuFX->PopMenu();
    m_timeSincePush = 0;
}

void MenuManager::UpdateStatusBarIGM()
{
    Gameplay* gameplay = Gameplay::s_instance;
    World* world = gameplay ? gameplay->GetWorld() : nullptr;
    if (!world || world->IsMissionFailed() || !Application::s_instance)
        return;
    // The bar shows only with exactly one state on the stack; with none, or with a second menu on
    // top, it is hidden. Outside a level or after a failed mission the early return leaves it as
    // it was.
    Application::s_instance->ShowStatusBar(GetMenuStackCount() == 1);
}

// The size is read again at each step, so a menu registered during the loop receives the same
// event too.
bool MenuManager::onEvent(const korin::SEvent& event)
{
    // By index: a menu may register another while it handles the event.
    for (std::size_t k = 0; k < m_menus.size(); ++k)
        m_menus[k]->onEvent(event);
    return true;
}

void MenuManager::SetText(const char* name, const char* text, reel::character* root, bool html)
{
    if (!m_menuFX || !name)
        return;
    reel::character* field = root ? m_menuFX->Find(name, root) : m_menuFX->Find(name);
    if (!field)
        return;
    // Holds 511 bytes and the final zero; longer texts are shortened by FormatDisplayText.
    char buffer[k_setTextBufferSize];
    FormatDisplayText(text, buffer, k_setTextBufferSize);
    m_menuFX->SetText(field, buffer, html);
}

const char* MenuManager::GetText(const char* name, reel::character* root)
{
    if (!m_menuFX || !name)
        return nullptr;
    reel::character* field = root ? m_menuFX->Find(name, root) : m_menuFX->Find(name);
    return field ? m_menuFX->GetText(field) : nullptr;
}

void MenuManager::PlayAnim(const char* clipPath, const char* label)
{
    if (!m_menuFX || !clipPath)
        return;
    reel::character* clip = m_menuFX->Find(clipPath);
    if (!clip)
        return;
    // The clip may have been hidden, for example by LoadSWF or HideAll, and its animation would
    // then not be seen.
    clip->set_visible(true);
    m_menuFX->PlayAnim(clip, label, 0);
}

namespace
{

reel::as_environment* rootEnvironment(MenuFX* menuFX)
{
    reel::character* root = menuFX ? menuFX->GetFlashRoot() : nullptr;
    // The type test guards the cast below: a root that fails it has no usable environment here, so
    // reads give undefined and writes are dropped.
    if (!root || !root->is(2))
        return nullptr;
    return static_cast<reel::sprite_instance*>(root)->get_environment();
}

} // namespace

reel::as_value MenuManager::GetGlobalVariable(const char* name)
{
    reel::as_environment* environment = rootEnvironment(m_menuFX);
    if (!environment || !name)
        return reel::as_value();
    // No script "with" block is open when the game asks, so the list of its scopes is empty.
    const reel::array<reel::with_stack_entry> noWith;
    return environment->get_variable(reel::zu_string(name), noWith);
}

void MenuManager::SetGlobalVariable(const char* name, const reel::as_value& value)
{
    reel::as_environment* environment = rootEnvironment(m_menuFX);
    if (!environment || !name)
        return;
    const reel::array<reel::with_stack_entry> noWith;
    environment->set_variable(reel::zu_string(name), value, noWith);
}

RenderFX* MenuManager::GetRenderFX() const { return m_menuFX; }

int MenuManager::GetMenuStackCount() const { return m_menuFX ? m_menuFX->GetStackCount() : 0; }

int MenuManager::FormatDisplayText(const char* text, char* buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    // The rewriting may stop inside a character when the buffer is full; CompleteUtf8Length then
    // drops the partial bytes. If only two bytes of a three-byte character fitted, both go, and
    // the zero is written in their place.
    const int written = RenderFX::CompleteUtf8Length(buffer, reel::format_utf_text(text, buffer, size, '|'));
    buffer[written] = '\0';
    return written;
}

// Runs when a marker clip is drawn, so text buffered before it lands beneath whatever the movie
// draws after the marker.
void MenuManager::FlushTextCallback(reel::render_state&, void* root)
{
    if (root)
        static_cast<reel::root*>(root)->flush_buffered_text();
}
