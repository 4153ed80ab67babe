#pragma once
// The world synchroniser of a multiplayer match as the application shell sees it. Matches
// are not built yet: the match settings never allow a start and a disconnect reaches nobody.

class Character;
class GameObject;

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
    // What the menu commands ask of a running match. No match runs yet: stopping does nothing,
    // and the match has no players or scores.
    static constexpr int k_playerNameSize = 16;
    virtual void FinishMatch() {}
    virtual void RequestStopMatch() {}
    // The name of match player `number` (by player number); null when there is none.
    virtual const char* GetPlayerNameByNumber(int number) const
    {
        (void)number;
        return nullptr;
    }
    // The player character's XP earned in this match, its kills and deaths.
    virtual int GetPlayerMatchXP() const { return 0; }
    virtual int GetPlayerKills() const { return 0; }
    virtual int GetPlayerDeaths() const { return 0; }

    // Used by the multiplayer HUD. No match runs yet: nobody is alone, nothing is finished,
    // no time limit, no names and no XP.
    virtual bool IsHostAlone() const { return false; }
    virtual bool IsMatchFinished() { return false; }
    // Milliseconds; −1 without a time limit.
    virtual int GetTimeRemaining() const { return -1; }
    virtual bool WasMatchAlreadyFinishedAfterJoining() const { return false; }
    // The player name of the object's network id; null for an object without one.
    virtual const char* GetPlayerName(const GameObject* object) const
    {
        (void)object;
        return nullptr;
    }
    // The character's total XP; −1 when it is not known.
    virtual int GetPlayerTotalXP(const Character* character) const
    {
        (void)character;
        return -1;
    }

    // ---- the gameplay state's frame and load. No match runs yet: nothing arrives, nothing is
    // sent, nobody disconnected, no match is completed, won or has statistics.
    virtual void Init() {}
    virtual void UpdateIncoming(int dt) { (void)dt; }
    virtual void SendWorldState(int dt) { (void)dt; }
    virtual void ScoreUploadFailure() {}
    virtual bool HasHostDisconnected() const { return false; }
    virtual bool IsMatchCompleted() const { return false; }
    virtual bool HasMatchStatistics() const { return false; }
    // −1 without a winner.
    virtual int GetWinningTeam() const { return -1; }
    virtual bool IsLocalPlayerWinner() const { return false; }
    virtual void IncEndMatch() {}
    virtual void SendMatchState(int target) { (void)target; }
    virtual void SendConfirmScore() {}
    virtual void DefuseBombCompleted() {}
    virtual void DefuseBombFailed() {}

    // ---- the results screen and the loadout. No match runs yet: there is no result, no team
    // name or score, nobody earns XP and no respawn is refused.
    // One player of the match result, as the results screen shows it.
    struct MatchPlayer
    {
        char name[k_playerNameSize] = {};
        int team = 0;
        int kills = 0;
        int deaths = 0;
        int score = 0;
        // XP gained in this match, and the player's XP before it.
        int matchXP = 0;
        int storedXP = 0;
        // −1 without one.
        int networkId = -1;
        bool local = false;
        bool winner = false;
        // Already one of the local player's online friends.
        bool isFriend = false;
    };
    // The players of the match result in result order; null (count 0) without a result.
    virtual const MatchPlayer* GetMatchResult(int& count) const
    {
        count = 0;
        return nullptr;
    }
    // Null without a name.
    virtual const char* GetTeamName(int team) const
    {
        (void)team;
        return nullptr;
    }
    virtual int GetTeamScore(int team) const
    {
        (void)team;
        return 0;
    }
    // The name shown on a line of the results screen (null: the line is empty).
    virtual void SetStatsLineName(int line, const char* name)
    {
        (void)line;
        (void)name;
    }
    virtual void PlayerEarnXP(int networkId, int xp)
    {
        (void)networkId;
        (void)xp;
    }
    // The local character waits for a respawn that the server refused.
    virtual bool IsRespawnRefused() const { return false; }
    // An online match that has finished (add-friend buttons are offered then).
    virtual bool IsOnlineMatchFinished() const { return false; }
};
