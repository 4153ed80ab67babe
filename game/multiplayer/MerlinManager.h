#pragma once
// The online services manager. The online client is not built yet: its updates do nothing.

class MerlinManager
{
public:
    // Null while no online services manager exists.
    static MerlinManager* Singleton;

    MerlinManager();
    virtual ~MerlinManager();

    virtual void Update(int dt);
    // Keeps the lobby session alive during long loads; does nothing.
    virtual void SendKeepAlive();

    // Set while a multiplayer message is shown.
    void SetShowingMessage(bool showing) { m_showingMessage = showing; }
    bool IsShowingMessage() const { return m_showingMessage; }

    // Used by the on-screen keyboard
    // The password of the online account, typed on the keyboard menu.
    static constexpr int k_passwordLength = 34;
    const char* GetPassword() const { return m_password; }
    // Keeps at most k_passwordLength bytes; null empties it.
    void SetPassword(const char* password)
    {
        int length = 0;
        while (password && length < k_passwordLength && password[length])
        {
            m_password[length] = password[length];
            ++length;
        }
        m_password[length] = '\0';
    }

private:
    bool m_showingMessage;
    // Used by the on-screen keyboard
    char m_password[k_passwordLength + 1] = {};
};
