/*
 * Gives the menus of the movie their common behaviour: showing and hiding by animation, pausing,
 * focus, and filling text fields. A menu works on its own clip through the render layer in owner,
 * and most operations do nothing while either is absent. Show and Hide start an animation and set
 * the status, and Update then counts the updates that find the animation over. Text reaches the
 * fields in two ways: localised strings chosen by a field's "ID" member, and glyph files chosen by
 * its "glyph" member. Glyph texts replace the real ones for a while, so InitDynamicText saves
 * those first and puts them back in a second call.
 */
#include "game/ui/MenuBase.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/app/ResStream.h"
#include "game/app/StringMgr.h"
#include "game/ui/MenuManager.h"
#include "game/ui/MenuSavedText.h"
#include "game/world/Gameplay.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"

// These statics are shared by all menus. While one of the two flags is set, the base Update of
// whichever menu runs next acts on it.
bool MenuBase::s_needOnlineDisconnect = false;
bool MenuBase::s_needClearRoomData = false;
std::uint32_t MenuBase::s_timer = 0;
int MenuBase::s_counter = 0;
int MenuBase::s_subMenuState = 0;

namespace
{

// These numbers match the positions of "jp" and "cn" in k_languageCodes.
const int k_languageJapanese = 5;
const int k_languageChinese = 7;

// Glyph files are cut at this size.
const int k_glyphBufferSize = 2048;
// A localised text with its font tag.
const int k_localizedTextSize = 1024;
// A glyph resource name: "<name>_<language>_glyph".
const int k_glyphNameSize = 256;

// Indexed by the language number, so the order matters: 0 gives "en" and 8 gives "br". CacheGlyphs
// rejects numbers outside the table.
const char* const k_languageCodes[] = {"en", "fr", "de", "it", "sp", "jp", "ko", "cn", "br"};

// Member names of the movies.
const char k_memberText[] = "text";

// The characters below the clip, copied: the layer reuses its result list for every search.
std::vector<reel::character*> charactersBelow(RenderFX* fx, reel::character* clip, int flags)
{
    std::vector<reel::character*> list;
    if (!fx || !clip)
        return list;
    RenderFX::CharacterIterator& found = fx->FindCharacters(clip, nullptr, flags);
    list.reserve(static_cast<std::size_t>(found.size()));
    for (int k = 0; k < found.size(); ++k)
        list.push_back(found[k]);
    return list;
}

// False for a null character as well as for a missing member; out may be used only after true.
bool readMember(reel::character* c, const char* name, reel::as_value* out)
{
    return c && c->get_member(reel::zu_stringi(name), out);
}

} // namespace

MenuBase::MenuBase(const char* clipName) : MenuFX::State(clipName) {}

MenuBase::~MenuBase() {}

// Can be null, so callers test the result before they use it.
reel::character* MenuBase::GetClip() const { return clip.get_ptr(); }

void MenuBase::Show()
{
    if (!m_registered || m_paused)
        return;
    SetVisible(true);
    if (owner)
        owner->PlayAnim(GetClip(), "show", 0);
    // Restarts the count that Update keeps, so that it refers to the "show" animation just
    // started.
    m_animOverCount = 0;
    status = MenuFX::STATUS_SHOWN;
}

void MenuBase::Hide()
{
    if (!m_registered || m_paused)
        return;
    status = MenuFX::STATUS_HIDING;
    // The clip stays visible: the stack hides it once "hide" has played.
    if (owner)
        owner->PlayAnim(GetClip(), "hide", 0);
}

// Does two jobs: the confirmation box gets its question, and the registered menus have their
// glyphs preloaded.
void MenuBase::GotFocus()
{
    if (!m_registered)
        return;
    MenuManager* menus = MenuManager::s_instance;
    reel::character* own = GetClip();
    if (own && std::strcmp(name, "menu_ConfirmBox") == 0)
    {
        reel::as_value command;
        // The movie names the pending action in this variable, and the action selects the
        // question. "RestartLevel" gives index 49, and constant (83, 49) is the string to show.
        // With an unknown command the index stays −1 and the text is left alone.
        if (readMember(own, "commandToExecute", &command) && command.is_string())
        {
            const char* which = command.to_string();
            int index = -1;
            if (std::strcmp(which, "RestartCheckPoint") == 0)
                index = 41;
            else if (std::strcmp(which, "RestartLevel") == 0)
                index = 49;
            else if (std::strcmp(which, "QuitToMenu") == 0)
                index = 43;
            const StringMgr* strings = StringMgr::Get();
            if (index >= 0 && strings && menus)
            {
                const char* question = strings->GetString(GetConstant(83, index));
                menus->SetText("confirmationBox.lbltxt.lbl", question, own, false);
            }
        }
    }
    if (!menus)
        return;
    // Goes through the manager's whole list, not just this menu, and skips empty places and menus
    // that are not registered.
    for (int k = 0; k < menus->GetNumMenus(); ++k)
        if (MenuBase* menu = menus->GetMenuByID(k))
            if (menu->IsRegistered())
                menu->PreloadGlyphs();
}

void MenuBase::LostFocus() {}

void MenuBase::Update()
{
    // Adds one on each update that finds the animation over, so the count keeps growing after the
    // end; it is not a count of animations.
    if (owner && GetClip() && owner->IsAnimOver(GetClip()))
        ++m_animOverCount;
    if (s_needOnlineDisconnect)
        DisconnectOnline();
    if (s_needClearRoomData)
        ClearRoomData();
}

// The base has no use for the elapsed time. A menu that paces itself, such as MenuAmmos, overrides
// this form.
void MenuBase::Update(int) { Update(); }

bool MenuBase::CanHandleEvent(RenderFX::Event& event)
{
    // The cursor keeps its place after a release, so a roll-over without a finger is stale.
    if (event.type == RenderFX::EVENT_ROLL_OVER)
        return event.buttonDown != 0;
    return true;
}

void MenuBase::OnEvent(RenderFX::Event& event)
{
    if (!owner)
        return;
    // A finger dragged onto a character with the button down moves the focus there, and dragging
    // off it drops the focus. Other events change nothing here.
    if (event.type == RenderFX::EVENT_DRAG_OVER && event.buttonDown == 1)
        owner->SetFocus(event.character, 0);
    else if (event.type == RenderFX::EVENT_DRAG_OUT)
        owner->ResetFocus(0);
}

// The flag is set only together with stopping the clip, so a menu without a clip does not count as
// paused. While it is set, Show and Hide are ignored.
void MenuBase::Pause()
{
    reel::character* own = GetClip();
    if (m_paused || !own)
        return;
    m_paused = true;
    own->set_play_state(reel::character::STOP);
}

void MenuBase::Unpause()
{
    reel::character* own = GetClip();
    if (!m_paused || !own)
        return;
    m_paused = false;
    own->set_play_state(reel::character::PLAY);
}

bool MenuBase::onEvent(const korin::SEvent&) { return false; }

// Has no effect before the menu is registered. Unlike Show, it works while paused and starts no
// animation.
void MenuBase::SetVisible(bool visible)
{
    reel::character* own = GetClip();
    if (m_registered && own)
        own->set_visible(visible);
}

bool MenuBase::IsVisible() const
{
    const reel::character* own = GetClip();
    return own && own->get_visible();
}

// Fills the fields that carry an "ID" member with the string of that name from the table
// "str_Menu". Fields without the member, or whose string is not found, keep their text. Japanese
// and Chinese are set two sizes smaller.
void MenuBase::ProcessLocalization()
{
    const StringMgr* strings = StringMgr::Get();
    if (!owner || !GetClip() || !strings)
        return;
    const std::vector<reel::character*> named = charactersBelow(owner, GetClip(), 4);
    const int table = strings->GetTableIndex("str_Menu");
    const int language = GameSettings::GetInstance()->GetLanguage();
    const char* prefix =
        language == k_languageChinese || language == k_languageJapanese ? "<font size='-2'>" : "<font size='-0'>";
    static const char suffix[] = "</font>";
    const int prefixLength = static_cast<int>(std::strlen(prefix));
    const int suffixLength = static_cast<int>(sizeof(suffix) - 1);
    for (reel::character* c : named)
    {
        reel::as_value id;
        if (!readMember(c, "ID", &id))
            continue;
        const char* text = strings->GetString(table, id.to_string());
        if (!text)
            continue;
        char buffer[k_localizedTextSize];
        // The buffer is built in three pieces: the opening tag without its terminator, the text,
        // then the closing tag. The tags take 16 and 7 characters, so the text is given 1024 − 16
        // − 7 = 1001 bytes. Copying sizeof(suffix) bytes brings the final terminator along.
        std::memcpy(buffer, prefix, static_cast<std::size_t>(prefixLength));
        // The closing tag always fits: the text is cut (at a character boundary) before it.
        const int length = MenuManager::FormatDisplayText(text, buffer + prefixLength,
                                                          k_localizedTextSize - prefixLength - suffixLength);
        std::memcpy(buffer + prefixLength + length, suffix, sizeof(suffix));
        owner->SetText(c, buffer, true);
    }
}

// With save set, stores the text of each glyph field and then fills the field with its glyphs;
// without it, hands the stored texts back. The buffer is read without field names, so both passes
// must meet the same fields in the same order.
void MenuBase::InitDynamicText(SavedTextBuffer& buffer, bool save)
{
    if (!owner || !GetClip())
        return;
    char* const limit = buffer.area + SavedTextBuffer::k_size;
    const std::vector<reel::character*> named = charactersBelow(owner, GetClip(), 4);
    for (reel::character* field : named)
    {
        reel::as_value glyph;
        // Applied in both passes alike: a field skipped while saving must also be skipped while
        // restoring, or the later texts would land in the wrong fields.
        if (!readMember(field, "glyph", &glyph) || !glyph.is_string())
            continue;
        const char* glyphName = glyph.to_string();
        if (!glyphName || !*glyphName)
            continue;
        if (save)
        {
            // Taken before the save, which works on the buffer. A failure is logged only if there
            // was room beforehand, so fields that come after the buffer is full add no messages.
            const bool hadRoom = buffer.cursor < limit;
            const char* text = owner->GetText(field);
            if (!SaveMenuText(buffer, text))
            {
                // Past this point nothing is saved, and the fields keep their texts: a field
                // filled with glyphs could not be given its text back.
                if (hadRoom)
                    appDebugLog("MenuBase::InitDynamicText: no room for the text of %s in %s (%zu bytes)\n",
                                field->get_name().c_str(), name, (text ? std::strlen(text) : 0) + 1);
                continue;
            }
            // The glyph value is copied: filling the field may run the movie's scripts.
            std::string glyphCopy(glyphName);
            CacheGlyphs(field, glyphCopy.c_str(), nullptr);
        }
        else
        {
            // Null means that there is no further text to give back, so the remaining fields are
            // left as they are.
            const char* text = RestoreMenuText(buffer);
            if (!text)
                return;
            owner->SetText(field, text, true);
        }
    }
}

void MenuBase::PreloadGlyphs()
{
    const Application* app = Application::s_instance;
    // The null driver draws nothing, so glyphs would be prepared for no use.
    if (app && app->IsNullDriver())
        return;
    // A null start would preload the whole movie.
    if (owner && GetClip())
        owner->PreloadGlyphs(GetClip());
}

void MenuBase::UnsetTexts()
{
    if (!owner || !GetClip())
        return;
    for (reel::character* c : charactersBelow(owner, GetClip(), 0))
        owner->SetText(c, "", false);
}

// Builds the resource name for the current language: "title" in language 0 becomes
// "title_en_glyph". When the name cannot be built or has no resource, the field keeps its text.
void MenuBase::CacheGlyphs(reel::character* field, const char* glyphName, const char* format)
{
    const StringMgr* strings = StringMgr::Get();
    FileManager* files = FileManager::s_mgr;
    if (!field || !glyphName || !strings || !files)
        return;
    const int language = strings->getCurrentLanguage();
    const int codes = static_cast<int>(sizeof(k_languageCodes) / sizeof(k_languageCodes[0]));
    if (language < 0 || language >= codes)
        return;
    char resource[k_glyphNameSize];
    const int written = std::snprintf(resource, sizeof(resource), "%s_%s_glyph", glyphName, k_languageCodes[language]);
    // snprintf returns the length that the full name needs, so 256 or more means it was cut. A cut
    // name is refused, since it could match a different resource.
    if (written < 0 || written >= k_glyphNameSize)
    {
        appLog("MenuBase::CacheGlyphs: glyph name too long: %s\n", glyphName);
        return;
    }
    const int id = files->_GetId(resource);
    if (id >= 0)
        CacheGlyphs(field, id, format);
}

void MenuBase::CacheGlyphs(reel::character* field, int resourceId, const char* format)
{
    if (!field || !owner)
        return;
    // The inner block destroys the stream before the field is filled. The text is in the local
    // buffer by then.
    char text[k_glyphBufferSize] = {};
    {
        ResStream stream(resourceId);
        if (!stream.IsValid())
            return;
        // Longer glyph files are cut at the buffer, before a character that would straddle it.
        const int read = stream.Read(text, k_glyphBufferSize - 1);
        // A failed read with a negative result counts as 0 bytes, which gives an empty text. At
        // most 2047 bytes are read, so the terminator has its place.
        const int kept = RenderFX::CompleteUtf8Length(text, read > 0 ? read : 0);
        text[kept] = '\0';
    }
    if (format)
        owner->FormatHTML(field, format, text);
    else
        owner->SetText(field, text, false);
}

// Puts the level's name, cut before "_array", in front of the glyph name. For a level
// "dock_array_1" and the glyph "hint" this gives "dock_hint", to which the overload by name adds
// the language.
void MenuBase::CacheLevelSpecificGlyphs(reel::character* field, const char* glyphName, const char* format)
{
    const Gameplay* gameplay = Gameplay::s_instance;
    FileManager* files = FileManager::s_mgr;
    if (!gameplay || !files || !glyphName)
        return;
    const char* level = files->_GetName(gameplay->GetLevelResId());
    if (!level)
        return;
    const char* cut = std::strstr(level, "_array");
    const int keep = cut ? static_cast<int>(cut - level) : static_cast<int>(std::strlen(level));
    char combined[k_glyphNameSize];
    const int written = std::snprintf(combined, sizeof(combined), "%.*s_%s", keep, level, glyphName);
    if (written < 0 || written >= k_glyphNameSize)
    {
        appLog("MenuBase::CacheLevelSpecificGlyphs: glyph name too long: %s\n", glyphName);
        return;
    }
    CacheGlyphs(field, combined, format);
}

void MenuBase::SetIntVarInCurrMenu(const char* variable, int value)
{
    reel::character* own = GetClip();
    reel::as_value current;
    // Only a variable that already exists and holds a number is changed; a wrong name does not
    // create a new member in the movie.
    if (!variable || !readMember(own, variable, &current) || !current.is_number_type())
        return;
    own->set_member(reel::zu_stringi(variable), reel::as_value(static_cast<double>(value)));
}

const char* MenuBase::SetStrVarInCurrMenu(const char* path, const char* text)
{
    reel::character* own = GetClip();
    if (!owner || !own || !path)
        return nullptr;
    reel::character* target = owner->Find(path, own);
    reel::as_value current;
    // The character found by the path must already have a string in its "text" member, otherwise
    // nothing is written. A null text is stored as an empty string.
    if (!readMember(target, k_memberText, &current) || !current.is_string())
        return nullptr;
    target->set_member(reel::zu_stringi(k_memberText), reel::as_value(text ? text : ""));
    return nullptr;
}
