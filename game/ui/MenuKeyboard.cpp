#include "game/ui/MenuKeyboard.h"

#include <cstring>

#include "game/app/Application.h"
#include "game/app/Keyboard.h"
#include "game/multiplayer/MerlinManager.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/utf8.h"
#include "src/libs/reel/src/character.h"

namespace
{

const char* const k_labelName = "lbl_MultiplayerName_keyboard";
const char* const k_shiftHighlight = "btnEditName_Shift_Highlight";

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The clip's script member as an integer, when it holds a number.
void readNumber(reel::character* clip, const char* member, int& out)
{
    reel::as_value value;
    if (clip->get_member(member, &value) && value.is_number())
        out = reel::to_int(value.to_number());
}

// The password as the online-services manager holds it; empty without one.
const char* password() { return MerlinManager::Singleton ? MerlinManager::Singleton->GetPassword() : ""; }

} // namespace

MenuKeyboard::MenuKeyboard() : MenuBase("keyboard") {}

Keyboard* MenuKeyboard::Holder() { return Application::s_instance ? Application::s_instance->GetKeyboard() : nullptr; }

void MenuKeyboard::SetShift(bool on)
{
    m_shift = on;
    reel::character* highlight = owner && Clip() ? owner->Find(k_shiftHighlight, Clip()) : nullptr;
    if (highlight)
        highlight->set_visible(on);
}

void MenuKeyboard::BeginEdit(const char* kind)
{
    SetShift(false);
    m_editedField = nullptr;
    Keyboard* holder = Holder();
    if (!holder)
        return;
    if (kind && std::strcmp(kind, "password") == 0)
        holder->m_kind = Keyboard::KIND_PASSWORD;
    else if (kind && std::strcmp(kind, "email") == 0)
        holder->m_kind = Keyboard::KIND_EMAIL;
    else
        holder->m_kind = Keyboard::KIND_TEXT;

    // The panel is the child "keyboard" of the menu's clip of the same name.
    reel::character* panel = owner && Clip() ? owner->Find("keyboard.keyboard", Clip()) : nullptr;
    if (panel)
    {
        readNumber(panel, "xPosition", holder->m_x);
        readNumber(panel, "yPosition", holder->m_y);
        readNumber(panel, "largeur", holder->m_width);
        readNumber(panel, "hauteur", holder->m_height);
        reel::as_value path;
        if (panel->get_member("textControl", &path) && path.is_string())
        {
            reel::character* field = owner->Find(path.to_string());
            m_editedField = field;
            if (field)
                holder->SetKeyboardText(owner->GetText(field));
        }
    }
    holder->ShowKeyboard();
}

void MenuKeyboard::EndEdit()
{
    Keyboard* holder = Holder();
    reel::character* field = m_editedField.get_ptr();
    if (field && owner)
    {
        const char* text = holder ? holder->GetKeyboardText() : nullptr;
        // An e-mail address may hold 255 bytes; each byte may become two (no-break space).
        char formatted[2 * Keyboard::k_textBufferSize];
        formatted[0] = '\0';
        if (text)
            reel::format_utf_text(text, formatted, static_cast<int>(sizeof formatted), '|');
        owner->SetText(field, formatted, false);
    }
    SetLabel("");
    if (holder)
        holder->SetKeyboardText(nullptr);
    if (Application::s_instance)
        Application::s_instance->RemoveKeyboard();
    m_editing = false;
    if (owner)
        owner->PopMenu();
    OnFSCommand("MPSaveSettings", "");
}

void MenuKeyboard::StoreEditedText(int mode, const char* text)
{
    if (mode == Keyboard::KIND_PASSWORD)
    {
        if (MerlinManager::Singleton)
            MerlinManager::Singleton->SetPassword(text);
        return;
    }
    Keyboard* holder = Holder();
    if (!holder)
        return;
    holder->ShowKeyboard();
    char* buffer = holder->GetKeyboardTextBuffer();
    // The typed text is at most k_maxTypedLength + 1 bytes, well inside the holder's room.
    if (buffer && std::strlen(text) < static_cast<std::size_t>(Keyboard::k_textBufferSize))
        std::strcpy(buffer, text);
}

bool MenuKeyboard::OnKey(const char* key)
{
    Keyboard* holder = Holder();
    if (!holder || !key)
        return true;
    const int mode = holder->m_kind;
    if (startsWith(key, "Shift"))
    {
        SetShift(!m_shift);
        return true;
    }
    if (startsWith(key, "Enter"))
    {
        if (mode == Keyboard::KIND_PASSWORD)
            holder->SetKeyboardText(password());
        EndEdit();
        return false;
    }
    // The e-mail address comes from the platform keyboard, not from the movie's keys.
    if (mode == Keyboard::KIND_EMAIL)
        return true;

    char text[Keyboard::k_textBufferSize] = {};
    const char* current = mode == Keyboard::KIND_PASSWORD ? password() : holder->GetKeyboardText();
    if (current)
    {
        std::strncpy(text, current, sizeof text - 1);
    }
    const std::size_t length = std::strlen(text);
    if (startsWith(key, "Delete"))
    {
        if (length > 0)
        {
            text[length - 1] = '\0';
            StoreEditedText(mode, text);
        }
        return true;
    }
    if (mode == Keyboard::KIND_PASSWORD)
        m_revealCount = k_revealUpdates;

    char c;
    if (startsWith(key, "AC"))
        c = '@';
    else if (startsWith(key, "Dot"))
        c = '.';
    else if (startsWith(key, "Underline"))
        c = '_';
    else
    {
        c = key[0];
        // The movie sends capitals and their neighbours; unless shift is on, every key above
        // '@' is raised by 32 ('A' to 'a', '[' to '{', '^' to '~'). A key whose lowered
        // form would not be printable ('_', '`', lower-case letters, '{' to DEL) is typed as
        // sent. Only single-byte characters are typed: a lone byte of a longer UTF-8 character
        // would not be text.
        if (!m_shift && c > '@' && c + 32 <= '~')
            c = static_cast<char>(c + 32);
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    if (length <= static_cast<std::size_t>(k_maxTypedLength))
    {
        text[length] = c;
        text[length + 1] = '\0';
        StoreEditedText(mode, text);
    }
    return true;
}

void MenuKeyboard::SetLabel(const char* text) { SetStrVarInCurrMenu(k_labelName, text); }

void MenuKeyboard::ShowPassword(bool revealLast)
{
    char stars[MerlinManager::k_passwordSize];
    const char* typed = password();
    const std::size_t length = std::strlen(typed);
    std::memset(stars, '*', length);
    stars[length] = '\0';
    if (revealLast && length > 0)
        stars[length - 1] = typed[length - 1];
    SetLabel(stars);
}

void MenuKeyboard::UpdateLabel()
{
    Keyboard* holder = Holder();
    if (!holder)
        return;
    if (holder->m_kind == Keyboard::KIND_TEXT)
    {
        const char* text = holder->GetKeyboardText();
        SetLabel(text ? text : "");
    }
    else if (holder->m_kind == Keyboard::KIND_PASSWORD)
        ShowPassword(false);
}

void MenuKeyboard::Update()
{
    if (!Application::s_instance || m_revealCount < 0 || password()[0] == '\0')
        return;
    Keyboard* holder = Application::s_instance->GetKeyboard();
    if (!holder || holder->m_kind != Keyboard::KIND_PASSWORD)
        return;
    if (m_revealCount > 0)
    {
        ShowPassword(true);
        --m_revealCount;
    }
    else
    {
        ShowPassword(false);
        m_revealCount = -1;
    }
}

void MenuKeyboard::OnFSCommand(const char* command, const char* argument)
{
    if (!command)
        return;
    if (std::strcmp(command, "showKeyboard") == 0)
    {
        m_revealCount = -1;
        BeginEdit(argument);
        UpdateLabel();
    }
    else if (std::strncmp(command, "KBKeypress", 10) == 0)
    {
        // "Enter" ends the edit, which has already emptied the label.
        if (OnKey(argument))
            UpdateLabel();
    }
    else
        MenuBase::OnFSCommand(command, argument);
}
