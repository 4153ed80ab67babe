#pragma once
// One multiplayer match kept consistent between its host and its clients. The gameplay state
// makes one for a multiplayer world once the world has loaded, calls Init and drives it every
// frame (UpdateIncoming, then SendWorldState); it lives as long as that world.
//
// The host (the device whose link is the server) decides: it validates hits, respawns players
// at spawn points, counts kills, ends the match and sends the match state; every 50 ms it sends
// the state of every player character. A client sends requests (hits, respawns, objective
// actions, throws) to the host and performs them only when the host's copy comes back; every
// 50 ms it sends the state of its own character. While incoming messages are applied, the
// game's own reactions to them run locally and are not sent again.
//
// Every match message is one game message of the link; its first byte is its type (0 to 26).
// All wire data is little-endian; the score records, the match block and the player infos go
// out as the bytes they are held in.
//
// The players, teams and next match are in WorldSynchronizerPlayers.cpp, the messages in
// WorldSynchronizerMessages.cpp, the scoring, results and score upload in
// WorldSynchronizerScore.cpp.

#include <bit>
#include <cstdint>

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"

class Character;
class Comms;
class DataStream;
class GameObject;
class Hud;
class MultiplayerMatchSettings;
class MultiplayerStatsManager;
class World;
struct SyncStateGameObject;

static_assert(std::endian::native == std::endian::little, "match records travel as they are held");

class WorldSynchronizer
{
public:
    // ---- sizes and limits
    static constexpr int k_maxPlayers = 10;
    static constexpr int k_playerNameSize = 16;
    static constexpr int k_playerInfoSize = 25;
    static constexpr int k_scoreRecordSize = 8;
    static constexpr int k_matchBlockSize = 89;
    static constexpr int k_settingsSize = 13;
    static constexpr int k_messageBufferSize = 498;
    static constexpr int k_worldStateIntervalMs = 50;
    static constexpr int k_mapCount = 5;
    static constexpr int k_throwableCount = 3;
    static constexpr int k_outfitCount = 10;
    static constexpr int k_outfitsPerTeam = 5;
    // Destination of a message to every connected link slot; the slot byte of "no object".
    static constexpr std::uint8_t k_allSlots = 255;
    static constexpr std::uint8_t k_noSlot = 0xFF;

    // The first byte of every match message.
    enum EMessageType : std::uint8_t
    {
        MSG_SETTINGS_REQUEST = 0,
        MSG_SETTINGS = 1,
        MSG_PLAYER_INFO = 2,
        MSG_MATCH_STATE = 3,
        MSG_WORLD_STATE = 4,
        MSG_HIT = 5,
        MSG_RESPAWN_REQUEST = 6,
        MSG_RESPAWN = 7,
        MSG_RESPAWN_CONFIRM = 8,
        MSG_THROW_GRENADE = 9,
        MSG_THROW_ROCKET = 10,
        MSG_DISCONNECT = 11,
        MSG_UNUSED_12 = 12,
        MSG_WEAPON_SETTINGS = 13,
        MSG_CAPTURE_FLAG = 14,
        MSG_RESCUE_FLAG = 15,
        MSG_RETURN_FLAG = 16,
        MSG_CANCEL_RETURN_FLAG = 17,
        MSG_RETURN_FLAG_COMPLETED = 18,
        MSG_UNUSED_19 = 19,
        MSG_START_DEFUSE_BOMB = 20,
        MSG_CANCEL_DEFUSE_BOMB = 21,
        MSG_UNUSED_22 = 22,
        MSG_NEXT_MATCH = 23,
        MSG_STOP_REQUEST = 24,
        MSG_MATCH_STATE_REQUEST = 25,
        MSG_CONFIRM_SCORE = 26,
        MSG_COUNT = 27
    };

    // Hit types of message 5.
    enum EHitType : std::int8_t
    {
        HIT_NORMAL = 0,
        HIT_HEADSHOT = 1,
        HIT_GRENADE = 2,
        HIT_ROCKET = 3,
        HIT_MELEE = 4
    };

    // Damage types of Character::DamageHealth.
    enum EDamageType
    {
        DAMAGE_NORMAL = 0,
        DAMAGE_HEADSHOT = 1,
        DAMAGE_MELEE = 2
    };

    // The match's end state.
    enum EEndState : std::uint8_t
    {
        END_RUNNING = 0,
        END_FINISHED = 1,
        END_STOPPED = 2
    };

    // Match types (settings byte 12, bits 0–2); 1 to 3 are team modes.
    enum EMatchType
    {
        MATCH_FREE_FOR_ALL = 0,
        MATCH_TEAM_DEATHMATCH = 1,
        MATCH_CAPTURE_THE_FLAG = 2,
        MATCH_DEFUSE_THE_BOMB = 3
    };

    // Flag states of a match-state message's flag info.
    enum EFlagState : std::uint8_t
    {
        FLAG_CARRIED = 0,
        FLAG_ON_BASE = 1,
        FLAG_DROPPED = 2,
        FLAG_NONE = 3
    };

    // Joined state: what the first match state showed.
    enum EJoinedState
    {
        JOINED_NOTHING_YET = 0,
        JOINED_AFTER_END = 1,
        JOINED_RUNNING = 2
    };

#pragma pack(push, 1)
    // A player's info, 25 bytes on the wire: name (NUL-terminated within its 16 bytes),
    // outfit, kill signature, total XP.
    struct PlayerInfo
    {
        char name[k_playerNameSize];
        std::int8_t outfit;
        std::uint32_t killSignature;
        std::uint32_t totalXP;
    };

    // A player's score, 8 bytes on the wire. Byte 7: bits 0–5 the team as a signed 6-bit value
    // (all ones: none), bits 6–7 set to 1 while the slot takes part in the match.
    struct ScoreRecord
    {
        std::int16_t kills;
        std::uint16_t headShots;
        std::uint16_t deaths;
        std::uint8_t flagReturns;
        std::uint8_t teamBits;

        int GetTeam() const;
        void SetTeam(int team);
        bool IsTakingPart() const { return (teamBits >> 6) == 1; }
        void SetTakingPart(bool on);
        // All zero, team none, not taking part.
        void Reset();
    };

    // The match state's block, 89 bytes on the wire.
    struct MatchBlock
    {
        ScoreRecord scores[k_maxPlayers];
        std::int32_t timeRemaining;
        std::uint8_t endState;
        std::int16_t teamScores[2];
    };
#pragma pack(pop)
    static_assert(sizeof(PlayerInfo) == k_playerInfoSize, "25-byte player info");
    static_assert(sizeof(ScoreRecord) == k_scoreRecordSize, "8-byte score record");
    static_assert(sizeof(MatchBlock) == k_matchBlockSize, "89-byte match block");

    // One player slot: the character (the own one for the own slot), its sync record (made by
    // the character, which keeps it) with its size, and the player's info.
    struct PlayerSlot
    {
        Character* character = nullptr;
        SyncStateGameObject* syncState = nullptr;
        int syncStateSize = 0;
        PlayerInfo info = {};
    };

    // The sorted result of a match, rebuilt only after the scores changed.
    struct MatchResult
    {
        struct PlayerEntry
        {
            char name[k_playerNameSize];
            ScoreRecord score;
            // Index of its team line; −1 outside team modes.
            std::int8_t teamLine;
            std::int8_t slot;
        };
        struct TeamEntry
        {
            std::uint8_t teamId;
            std::uint8_t playerCount;
            std::int16_t score;
        };
        PlayerEntry players[k_maxPlayers];
        std::int8_t playerCount = 0;
        // The local player's line, −1 when none.
        std::int8_t localLine = -1;
        TeamEntry teams[2];
        std::int8_t teamCount = 0;
    };

    // One line of the results screen: its text and the slot shown on it (−1 none).
    struct ResultsLine
    {
        char text[k_playerNameSize] = {};
        int slot = -1;
    };

    // ---- construction
    // No players, no score, time remaining −1, running, empty results, every outfit free, own
    // slot from the link (−1 while the host has not answered).
    explicit WorldSynchronizer(World* world = nullptr);
    // Deletes the statistics manager and clears the HUD's multiplayer messages.
    virtual ~WorldSynchronizer();
    WorldSynchronizer(const WorldSynchronizer&) = delete;
    WorldSynchronizer& operator=(const WorldSynchronizer&) = delete;

    // Prepares a match: statistics, waiting flag, slots, bars, bombs and flags, the own player
    // and character, the clock; a client introduces itself to the host.
    virtual void Init();
    // The settings exchange before a match (loading screen, multiplayer menus): true once the
    // settings are known. Usable before any synchroniser exists.
    static bool UpdateMultiplayerMatchSettings();
    // Set while a client has asked for the settings.
    static bool s_requestedMatchSettings;
    // Every outgoing message is written here and copied by the link at once.
    static std::uint8_t s_messageBuffer[k_messageBufferSize];

    // ---- the frame
    // Applies every match message queued at the start of the call.
    virtual void UpdateIncoming(int dt);
    // Every 50 ms of frame time: the world state (host: every player; client: its own).
    virtual void SendWorldState(int dt);

    // ---- sending
    // Message 3 to a slot (255: all).
    virtual void SendMatchState(int target);
    // Message 1 to a slot (255: all).
    virtual void SendSettings(int target = k_allSlots);
    // Message 2: the host every player, a client its own.
    virtual void SendPlayerInfo();
    // Message 11: host to all, client to the host; non-zero sends it reliably.
    virtual void SendDisconnect(int reliable);

    // ---- requests (true: perform it locally now)
    virtual bool RequestHit(Character* victim, GameObject* attacker, float damage, int hitType);
    virtual bool RequestRespawn(Character* character);
    virtual void OnPlayerRespawn(Character* character);
    virtual bool RequestCaptureFlag(Character* character);
    virtual bool RequestRescueFlag(Character* character);
    virtual bool RequestReturnFlag(Character* character);
    virtual bool RequestCancelReturnFlag(Character* character);
    virtual bool RequestReturnFlagCompleted(Character* character);
    virtual bool RequestStartDefuseBomb(Character* character);
    virtual bool RequestCancelDefuseBomb(Character* character);
    // False for a network copy; otherwise the throw is sent and true.
    virtual bool RequestThrowGrenade(int metatype, GameObject* thrower, const korin::core::vector3d<float>& position,
                                     const korin::core::vector3d<float>& velocity, int fuseTime);
    virtual bool RequestThrowRocket(int metatype, GameObject* thrower, const korin::core::vector3d<float>& position,
                                    const korin::core::vector3d<float>& velocity);
    virtual void RequestStopMatch();
    virtual void RequestMatchState();
    // The host announces settings whose counter changed since it last did.
    virtual void RequestNextMatch();
    virtual void StartNextMatch();
    // The host accepts a hit: the victim exists and lives, a character attacker lives unless
    // the hit is a grenade or rocket.
    virtual bool ValidateHit(Character* victim, GameObject* attacker, int hitType) const;

    // ---- roles and players
    virtual bool IsServer() const;
    virtual bool IsMatchHost() const;
    bool _IsMatchHost() const;
    // The lobby client's word that the local player owns the online room (false without one).
    static bool OwnsOnlineRoom();
    virtual bool IsHostAlone() const;
    bool IsPlayerStillConnected(int slot) const;
    int GetNetworkId(const GameObject* object) const;
    Character* GetNetworkGameObject(int slot) const;
    virtual int GetPlayerCount() const;
    int GetPlayerTeam(const GameObject* object) const;
    virtual const char* GetPlayerName(const GameObject* object) const;
    std::uint32_t GetPlayerKillSignature(const GameObject* object) const;
    int GetPlayerKills(const GameObject* object) const;
    int GetPlayerDeaths(const GameObject* object) const;
    virtual int GetPlayerTotalXP(const Character* character) const;
    int GetPlayerMatchXP(const GameObject* object) const;
    int GetModelId(const GameObject* object) const;
    int GetLocalTeam() const;
    const char* GetLocalTeamName() const;
    virtual const char* GetTeamName(int team) const;
    void PlayerEarnXP(Character* character, int xp);
    int GetXpDuringMatch(int slot) const;

    // ---- maps and throwables
    static int MapIndexToWorldId(int index);
    static int WorldIdToMapIndex(int worldId);
    static int MetatypeToMapIndex(int metatype);
    static int MapIndexToMetatype(int index);
    static const int* GetMapIndexToWorldIdTable();
    // Constants 38/793, 38/791, 38/1306, read on each call.
    static void GetMapIndexToMetatypeTable(int (&table)[k_throwableCount]);

    // ---- players, teams and next match
    virtual void SpawnNetworkObject(int slot, bool local);
    virtual void UnspawnNetworkObject(int slot);
    int DistributeNextTeam();
    int GetOutfitForPlayer(int team);
    void ReserveOutfit(int outfit);
    void ReleaseOutfit(int outfit);
    bool IsOutfitFree(int outfit) const
    {
        return outfit >= 0 && outfit < k_outfitCount && (m_outfitsFree >> outfit) & 1;
    }
    virtual void AssingNewOutfit(int slot);
    virtual void RefreshFactionFromTeams(bool updateObjective);

    // ---- scoring, end and results
    void CountKill(GameObject* killer, GameObject* victim, bool headShot);
    virtual void DefuseBombCompleted();
    virtual void DefuseBombFailed();
    void IncFlagReturned(Character* character);
    virtual bool IsMatchFinished();
    virtual bool IsMatchCompleted() const;
    virtual void FinishMatch();
    virtual int GetTimeRemaining() const;
    virtual bool WasMatchAlreadyFinishedAfterJoining() const;
    int GetLeaderScore();
    bool IsTie();
    bool IsSuddenDeath();
    bool IsWinner(const GameObject* character);
    const MatchResult& GetMatchResult();
    static bool CompareMatchResultPlayerEntries(const MatchResult& result, int matchType,
                                                const MatchResult::PlayerEntry& a, const MatchResult::PlayerEntry& b);
    static bool CompareMatchResultTeamEntries(const MatchResult::TeamEntry& a, const MatchResult::TeamEntry& b);
    void UpdateScore();
    virtual int GetGameRank() const;
    void SendConfirmScore(int slot);
    // Writes the line's text (the format applied to the line number and the slot), bounded to
    // 16 bytes; −1 for a line outside 0 to 9. Returns the text's length.
    int SetPlayerName(const char* format, int line, int slot);
    virtual bool SendOnlineScore(bool finished, bool won);
    virtual void ScoreUploadSuccess();
    virtual void ScoreUploadFailure();

    // ---- state the gameplay state, the HUD, the menus and tests read
    int GetOwnSlot() const { return m_ownSlot; }
    // The name the match gives the local player (the profile's, its default when empty, or the
    // online user name); null until the own slot is known.
    const char* GetOwnPlayerName() const { return m_ownSlot >= 0 && m_ownSlot < k_maxPlayers ? m_slots[m_ownSlot].info.name : nullptr; }
    const PlayerSlot& GetSlot(int slot) const { return m_slots[slot]; }
    const MatchBlock& GetMatchBlock() const { return m_match; }
    MatchBlock& GetMatchBlock() { return m_match; }
    bool IsLive(int slot) const { return slot >= 0 && slot < k_maxPlayers && m_live[slot]; }
    bool IsApplyingIncoming() const { return m_applyingIncoming; }
    bool IsWaitingForPlayers() const { return m_waitingForPlayers; }
    int GetDefuserCount() const { return m_defuserCount; }
    // Raised and lowered (not below 0) by the characters' defuse actions.
    void IncDefuserCount() { ++m_defuserCount; }
    void DecDefuserCount()
    {
        if (m_defuserCount > 0)
            --m_defuserCount;
    }
    int GetJoinedState() const { return m_joinedState; }
    int GetWorldStateTimer() const { return m_worldStateTimer; }
    const ResultsLine& GetResultsLine(int line) const { return m_resultsLines[line]; }
    MultiplayerStatsManager* GetStatsManager() const { return m_statsManager; }
    World* GetWorld() const { return m_world; }
    std::uint16_t GetOutfitAvailability() const { return m_outfitsFree; }
    void MarkScoresChanged() { m_scoresChanged = true; }

    // ---- views the application shell, the HUD, the menus and the results screen read
    // (overridable so that their tests can give fixed answers).
    // The name of the n-th slot that holds a character; null when there is none.
    virtual const char* GetPlayerNameByNumber(int number) const;
    // The local player's XP during the match, kills and deaths.
    virtual int GetPlayerMatchXP() const;
    virtual int GetPlayerKills() const;
    virtual int GetPlayerDeaths() const;
    // The host left a local match (the host-left flag).
    virtual bool HasHostDisconnected() const { return m_hostLeft; }
    virtual bool HasMatchStatistics() const;
    // −1 without a winner.
    virtual int GetWinningTeam() const;
    virtual bool IsLocalPlayerWinner() const;
    // Counts the local player's win (end of match).
    virtual void IncEndMatch();
    // The own slot's confirmation.
    virtual void SendConfirmScore();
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
    virtual const MatchPlayer* GetMatchResult(int& count) const;
    virtual int GetTeamScore(int team) const;
    // The name shown on a line of the results screen (null: the line is empty).
    virtual void SetStatsLineName(int line, const char* name);
    // The local character waits for a respawn that the host never answered.
    virtual bool IsRespawnRefused() const;
    // An online match that has finished (add-friend buttons are offered then).
    virtual bool IsOnlineMatchFinished() const;

    // ---- messages (WorldSynchronizerMessages.cpp)
    // Applies one received match message from a link slot.
    void ApplyMessage(const std::uint8_t* data, std::uint32_t length, std::uint8_t sender);
    // Objective messages 14 to 18, 20, 21: type and slot.
    static int EncodeMessage(std::uint8_t* out, int type, int slot);
    static bool DecodeMessage(const std::uint8_t* data, std::uint32_t length, int& type, int& slot);
    // Host: sends to all and gives true; client: sends to the host and gives false, except
    // while applying incoming messages (true, nothing sent).
    bool RequestMessage(int type, Character* character);

    // The settings record's counter (bytes 4–5) and match-state serial (bytes 6–7).
    static int GetSettingsCounter(const MultiplayerMatchSettings& settings);
    static void SetSettingsCounter(MultiplayerMatchSettings& settings, int counter);
    static int GetMatchStateSerial(const MultiplayerMatchSettings& settings);
    static void SetMatchStateSerial(MultiplayerMatchSettings& settings, int serial);
    // The 13 settings bytes as sent: the map index in place of the world id; and back (a map
    // index outside 0 to 4 reads as no world, −1).
    static void WriteSettingsBytes(const MultiplayerMatchSettings& settings, std::uint8_t* out);
    static void ReadSettingsBytes(const std::uint8_t* in, MultiplayerMatchSettings& settings);

    // ---- scoring, results and statistics (WorldSynchronizerScore.cpp)
    // A local match counts once as a Wi-Fi match played, however often its score is uploaded
    // (level-ups and new kill signatures upload too); cleared when a match starts.
    bool m_wifiMatchCounted = false;
    // The result as the results screen reads it (GetMatchResult(int&)), rebuilt by that call.
    mutable MatchPlayer m_resultPlayers[k_maxPlayers];

protected:
    // The process-wide services, each null when absent.
    static Comms* Link();
    static MultiplayerMatchSettings* Settings();
    static Hud* GetHud();
    int MatchType() const;
    bool IsTeamMode() const;
    int TimeLimitMs() const;
    // Sends a written message from s_messageBuffer; refused (logged) when it does not fit.
    void Send(int length, int slot, bool reliable);
    // The link slot of a player slot: the host is link slot 0 on a client; client k of the host
    // is player slot k + 1.
    int LinkSlotOfPlayer(int slot) const;
    // Highest slot with a character + 1.
    void RecountPlayers();
    // A slot read from a message: its index when it is one of the used slots, else −1.
    int ReadSlot(int value) const;
    void ResetMatchBlock();
    void ResetObjectives();
    // Match state: writes the whole message (type 3) into out; returns its length.
    int WriteMatchState(std::uint8_t* out, int capacity);
    // Applies a match state's fields after its type byte; false when it was ignored.
    bool ApplyMatchState(const std::uint8_t* data, std::uint32_t length);
    // The match state's defuse progress: the ms of the HUD's running defuse bar in defuse the
    // bomb, −1 otherwise. A client follows the host's: the bomb bars restart from the match
    // clock, and the defuse bar runs on from the host's progress or stops.
    std::int16_t DefuseProgress() const;
    void FollowDefuseProgress(int progress);
    // Stops the match's score bars or bomb bars; the XP bar keeps what the statistics set.
    void ResetMatchBars();
    // Player info: writes a whole message (type 2); applies one (after its type byte).
    int WritePlayerInfo(std::uint8_t* out, int capacity);
    void ApplyPlayerInfo(const std::uint8_t* data, std::uint32_t length, std::uint8_t sender);
    void ApplyWorldState(const std::uint8_t* data, std::uint32_t length, std::uint8_t sender);
    // On the host: whether a client may send a message of this type at all (the client → host
    // column of the message table), and whether a slot it names is its own. A refusal is logged
    // once per client and kind.
    static bool ClientMaySend(int type);
    bool IsSendersSlot(int slot, std::uint8_t sender) const;
    void RefuseFromClient(std::uint8_t sender, int type, int slot);
    // Numbers from a peer, on the host and on a client: a position must be finite and inside
    // the level (LevelBounds), a velocity finite and slower than crossing the level in a
    // millisecond, a direction or an angle finite. Without a physical map only finiteness is
    // checked. A refusal is logged once per peer and kind, like the refusals above.
    bool LevelBounds(korin::core::aabbox3d<float>& box) const;
    bool IsUsablePosition(const korin::core::vector3d<float>& position) const;
    bool IsUsableVelocity(const korin::core::vector3d<float>& velocity) const;
    // A sync record's x and z (its first four bytes), within the level's x and z.
    bool IsUsableSyncPosition(const std::uint8_t* record, int size) const;
    void RefuseNumbers(std::uint8_t sender, int type);
    void RefuseMessage(std::uint8_t sender, int type, const char* why);
    // Whether this peer has already been told off for this kind (and notes it now).
    bool AlreadyRefused(std::uint8_t sender, int type);
    // A respawn request the host grants: the slot's character is dead, or not yet in the match
    // (its first spawn, or the next match's, waits for the player's weapon selection).
    bool MayRespawn(int slot) const;
    void SendWeaponSettings(int linkSlot);
    // Leaves the match: the own slot is unusable or no character could be made.
    void LeaveMatch(const char* why);

    // The statistics manager's part (WorldSynchronizerScore.cpp): a new manager initialised
    // for a match (kept when one exists), a player in or out, the end of a match as a client
    // sees it, and the manager's deletion.
    void StatsInit();
    void StatsPlayerConnected(Character* character);
    void StatsPlayerDisconnected(Character* character);
    void StatsMatchFinishedOnClient();
    void StatsDelete();

    World* m_world;
    int m_ownSlot;
    PlayerSlot m_slots[k_maxPlayers];
    int m_playerCount = 0;
    MatchBlock m_match;
    int m_worldStateTimer = 0;
    bool m_live[k_maxPlayers] = {};
    // By link slot: a bit per message type already refused from that peer (and logged); cleared
    // when the client's player leaves, or when the link has seen another peer join that slot.
    std::uint32_t m_refusedKinds[k_maxPlayers] = {};
    std::uint32_t m_refusedPeer[k_maxPlayers] = {};
    // A slot whose character the host has not brought into this match yet (set when the
    // character is made and when a match starts, cleared by the host's respawn of it).
    bool m_firstSpawnPending[k_maxPlayers] = {};
    std::int32_t m_xpDuringMatch[k_maxPlayers];
    // Bit per outfit, set while no player wears it.
    std::uint16_t m_outfitsFree = (1u << k_outfitCount) - 1;
    bool m_waitingForPlayers = false;
    bool m_applyingIncoming = false;
    bool m_hostLeft = false;
    int m_defuserCount = 0;
    int m_joinedState = JOINED_NOTHING_YET;
    MatchResult m_result;
    bool m_scoresChanged = true;
    MultiplayerStatsManager* m_statsManager = nullptr;
    int m_lastAnnouncedCounter = -1;
    // Online upload: the baseline of the last successful upload, first-upload and allowed marks.
    ScoreRecord m_uploadBaseline = {};
    std::int32_t m_uploadBaselineXP = 0;
    bool m_firstUpload = true;
    bool m_uploadAllowed = true;
    // An upload of this match waits for its answer.
    bool m_uploadInFlight = false;
    ResultsLine m_resultsLines[k_maxPlayers];
    // The players changed during this pass of UpdateIncoming.
    bool m_playersChanged = false;
    // The local player's place on the free-for-all bars last shown (for SwitchTopBarPosition).
    bool m_localOnTopBar = true;

    // ---- what this device saw of the match, for the line the program prints as it ends
public:
    int GetWorldStatesReceived() const { return m_worldStatesReceived; }
    std::int64_t GetGameTimeMs() const { return m_gameTimeMs; }
    // One line: "match slot=S players=P settings=C time_ms=T world_states=W" then, for every
    // slot in use, " scoreN=kills/deaths/live|dead" (the own player live while spawned, another
    // while this device applies its world states), the two team scores " teams=T0/T1" and last
    // " end=running|finished|stopped".
    // Written into `out` (cut to `size`, NUL-terminated); returns the whole line's length.
    int DescribeMatch(char* out, int size) const;

private:
    int m_worldStatesReceived = 0;
    // The game time the match frames covered (the world state's clock).
    std::int64_t m_gameTimeMs = 0;
};
