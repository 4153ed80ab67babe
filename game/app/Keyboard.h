#pragma once
// The state of one text entry made with the on-screen keyboard: the text typed so far, the
// kind of field being edited and the place and size of the keyboard panel of the menu. It
// draws nothing; the panel is a clip of the menu's movie.

class Keyboard
{
public:
    enum Kind
    {
        KIND_TEXT = 0,
        KIND_PASSWORD = 1,
        KIND_EMAIL = 2
    };

    // Room of the text buffer, terminating zero included.
    static constexpr int k_textBufferSize = 258;

    Keyboard();
    ~Keyboard();
    // Copies carry every field and a text of their own.
    Keyboard(const Keyboard& other);
    Keyboard& operator=(const Keyboard& other);

    // 255 for an e-mail address, 15 for every other kind.
    int GetMaxTextLength() const;
    // Replaces the text with a copy cut to GetMaxTextLength(); null leaves no text.
    void SetKeyboardText(const char* text);
    // Null when there is no text.
    const char* GetKeyboardText() const { return m_text; }
    // The text's own buffer (room k_textBufferSize), for editors that type into it key by
    // key; null when there is no text.
    char* GetKeyboardTextBuffer() { return m_text; }
    // Starts an edit: an absent text becomes an empty one; an existing text stays.
    void ShowKeyboard();
    // The application's screen size.
    int GetScreenWidth() const;
    int GetScreenHeight() const;

    bool IsEditMode() const { return m_editMode; }

    int m_x;
    int m_y;
    int m_width;
    int m_height;
    int m_kind;

private:
    char* m_text;
    bool m_editMode;
    bool m_flag1;
    bool m_flag2;
};
