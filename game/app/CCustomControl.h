#pragma once
// Native text controls laid over the screen. Nothing in the game creates them, and the
// platform hooks (registration, first responder) do nothing here.

class CCustomControl
{
public:
    enum Type
    {
        TYPE_EDIT_BOX = 0
    };

    CCustomControl(Type type, int x, int y, int width, int height, int value1, int value2, bool flag1, bool flag2);
    // Not virtual: the control's only virtual operations are its value's, and a control is
    // deleted as what it was made.
    ~CCustomControl();

    CCustomControl(const CCustomControl&) = delete;
    CCustomControl& operator=(const CCustomControl&) = delete;

    virtual void SetValue(const char* value);
    virtual const char* GetValue();

    // Becoming active makes the control the first responder.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    // An active control resigns and becomes first responder again, so the platform can lay it
    // out anew.
    void UpdateOrientation(bool orientation);
    bool GetOrientation() const { return m_orientation; }

    // The localised texts of the invalid-text message; empty while the text is absent.
    static const char* GetInvalidTextErrorMsg();
    static const char* GetInvalidTextErrorMsgTitle();

    Type GetType() const { return m_type; }

protected:
    void RegisterControl() {}
    void UnRegisterControl() {}
    void BecomeFirstResponder() {}
    void ResignFirstResponder() {}

    Type m_type;
    int m_x;
    int m_y;
    int m_width;
    int m_height;
    int m_value1;
    int m_value2;
    bool m_flag1;
    bool m_flag2;
    bool m_orientation;
    bool m_active;
};

class CCustomEditBox : public CCustomControl
{
public:
    static constexpr int k_valueSize = 257;
    static constexpr int k_displaySize = 258;

    CCustomEditBox(int x, int y, int width, int height, int value1, int value2, bool flag1, bool flag2);
    ~CCustomEditBox();

    // Keeps at most 256 characters.
    void SetValue(const char* value) override;
    const char* GetValue() override { return m_value; }
    // The value as shown: one "*" per character for a password.
    const char* GetText();
    void SetPassword(bool password) { m_password = password; }

private:
    char m_value[k_valueSize];
    char m_display[k_displaySize];
    bool m_password;
    int m_secondValue;
};
