#pragma once
// The movie's on-screen keyboard, the clip "keyboard". It edits one text field of the movie at
// a time (the multiplayer player name, the online password or an e-mail address); the movie's
// keys send "KBKeypress" commands with the key pressed. The text is held by the application's
// keyboard text holder, except a password, which goes straight into the online-services
// manager and is shown as asterisks, its last character in clear for a few updates.

#include "game/ui/MenuBase.h"
#include "src/libs/reel/src/base/smart_ptr.h"

class Keyboard;

class MenuKeyboard : public MenuBase
{
public:
    // Keys append only while the text is at most this long, so a typed text holds one more.
    static const int k_maxTypedLength = 15;
    // Updates during which the last typed password character is shown in clear.
    static const int k_revealUpdates = 50;

    MenuKeyboard();

    // Starts editing the field that the keyboard clip's "textControl" names; `kind` is
    // "password", "email" or anything else for plain text.
    void BeginEdit(const char* kind);
    // Writes the text into the edited field, forgets it, leaves the stack and saves the match
    // settings.
    void EndEdit();

    // The password echo. Replaces the base update: the keyboard counts no animations and
    // serves no online disconnect requests.
    void Update() override;
    using MenuBase::Update;
    void OnFSCommand(const char* command, const char* argument) override;

    bool IsShift() const { return m_shift; }
    int GetRevealCount() const { return m_revealCount; }
    // Null when no field is edited or the field has gone.
    reel::character* GetEditedField() const { return m_editedField.get_ptr(); }

protected:
    // Writes the keyboard's label "lbl_MultiplayerName_keyboard" (a script variable of the
    // clip); virtual so that tests can watch it.
    virtual void SetLabel(const char* text);

private:
    // False when the key ended the edit.
    bool OnKey(const char* key);
    void UpdateLabel();
    // '*' for each password character; the last one in clear when asked.
    void ShowPassword(bool revealLast);
    // Writes the text that the keys edit in the mode (the holder's, or the password).
    void StoreEditedText(int mode, const char* text);
    void SetShift(bool on);
    reel::character* Clip() const { return clip.get_ptr(); }
    static Keyboard* Holder();

    // Weak: the movie may take the field off its display list while it is edited.
    reel::weak_ptr<reel::character> m_editedField;
    bool m_editing = false;
    bool m_shift = false;
    int m_revealCount = -1;
};
