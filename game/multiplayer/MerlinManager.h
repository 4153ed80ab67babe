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

private:
    bool m_showingMessage;
};
