#pragma once
// The world synchroniser of a multiplayer match as the application shell sees it. Matches
// are not built yet: the match settings never allow a start and a disconnect reaches nobody.

class WorldSynchronizer
{
public:
    virtual ~WorldSynchronizer();

    // True when the multiplayer match may start.
    static bool UpdateMultiplayerMatchSettings();
    // Tells the peers that this player leaves.
    virtual void SendDisconnect(int reason);
};
