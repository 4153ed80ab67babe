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

    // The number of multiplayer maps.
    static constexpr int k_mapCount = 5;
    // The world of map index 0 to 4; −1 for any other index.
    static int MapIndexToWorldId(int index);
    // The map index 0 to 4 of a world; −1 when it is none of the multiplayer worlds.
    static int WorldIdToMapIndex(int worldId);
    // The number of occupied player slots of the match.
    virtual int GetPlayerCount() const;
    // The rank (1 to 72) of the players' average XP.
    virtual int GetGameRank() const;

    // Whether the local link is the match's server, and whether this device hosts the match.
    virtual bool IsServer() const;
    virtual bool IsMatchHost() const;
    // The server starts the next match; a host that is not the server asks for it.
    virtual void StartNextMatch();
    virtual void RequestNextMatch();
    // Reports the player's match score to the online services.
    virtual void SendOnlineScore(bool finished, bool won);
};
