// The match synchroniser's core: construction and Init, the pre-match settings exchange, the
// frame (incoming messages, world state), the requests and the queries about players.
#include "game/multiplayer/WorldSynchronizer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/WorldSynchronizerWire.h"
#include "game/objects/SpawnPointMP.h"
#include "game/ui/Hud.h"
#include "game/ui/ProgressBar.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"

// True once this device has asked for the settings, or, as the room's owner, announced its own. It
// keeps UpdateMultiplayerMatchSettings from queueing the same message on each call while the
// counter is still negative, and is cleared when the connection is gone so that the next one asks
// again.
bool WorldSynchronizer::s_requestedMatchSettings = false;
// One scratch buffer serves all the senders below, so a message has to be handed to the link
// before the next one is composed. Incoming messages are copied to local arrays instead, because
// answering them writes here.
std::uint8_t WorldSynchronizer::s_messageBuffer[WorldSynchronizer::k_messageBufferSize];

namespace
{
// The position in this table is what travels in a settings message, so all devices of a match need
// the same order: world 2760 is sent as index 2.
const int k_mapWorldIds[WorldSynchronizer::k_mapCount] = {2739, 2750, 2760, 2770, 2780};
} // namespace

// ---- score records

int WorldSynchronizer::ScoreRecord::GetTeam() const
{
    // A signed 6-bit value: bit 5 is the sign.
    const int bits = teamBits & 0x3F;
    // Stored bits 0x3F are 63, bit 5 is set, and 63 − 64 gives −1, the value for no team; stored
    // bits 1 give team 1.
    return (bits & 0x20) ? bits - 0x40 : bits;
}

// Replaces the low six bits and keeps the upper two, so changing the team does not disturb the
// taking-part flag in bit 6. A team of −1 is stored as 0x3F.
void WorldSynchronizer::ScoreRecord::SetTeam(int team)
{
    teamBits = static_cast<std::uint8_t>((teamBits & 0xC0) | (static_cast<unsigned>(team) & 0x3F));
}

// Rewrites bit 6 and keeps the six team bits, so the flag and the team can be set in either order.
void WorldSynchronizer::ScoreRecord::SetTakingPart(bool on)
{
    teamBits = static_cast<std::uint8_t>((teamBits & 0x3F) | (on ? 0x40 : 0));
}

void WorldSynchronizer::ScoreRecord::Reset()
{
    kills = 0;
    headShots = 0;
    deaths = 0;
    flagReturns = 0;
    // Six set bits read back as team −1, and the clear bit 6 means not taking part.
    teamBits = 0x3F;
}

// ---- construction

WorldSynchronizer::WorldSynchronizer(World* world) : m_world(world), m_ownSlot(-1)
{
    // Without a link the slot stays −1, which IsMatchHost takes as hosting. The slot is read here
    // once; Init checks its range before using it as an index.
    if (Comms* link = Link())
        m_ownSlot = link->GetConnectionId();
    ResetMatchBlock();
    // −1 marks a slot whose experience is not counted on this device; Init sets the own slot to 0
    // so that PlayerEarnXP adds from there.
    for (int i = 0; i < k_maxPlayers; ++i)
        m_xpDuringMatch[i] = -1;
    m_uploadBaseline.Reset();
    m_result = MatchResult();
}

WorldSynchronizer::~WorldSynchronizer()
{
    StatsDelete();
    if (Hud* hud = GetHud())
        hud->ClearMessages();
}

// ---- the process-wide services

Comms* WorldSynchronizer::Link() { return Application::s_instance ? Application::s_instance->GetComms() : nullptr; }

MultiplayerMatchSettings* WorldSynchronizer::Settings()
{
    GameSettings* settings = GameSettings::GetInstance();
    return settings ? &settings->Multiplayer() : nullptr;
}

Hud* WorldSynchronizer::GetHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// Without settings the match counts as free for all, so callers need no null check of their own.
int WorldSynchronizer::MatchType() const
{
    const MultiplayerMatchSettings* settings = Settings();
    return settings ? settings->GetMatchType() : MATCH_FREE_FOR_ALL;
}

bool WorldSynchronizer::IsTeamMode() const
{
    const int type = MatchType();
    // A range test: it relies on the team modes having consecutive values from
    // MATCH_TEAM_DEATHMATCH to MATCH_DEFUSE_THE_BOMB. A mode added between them becomes a team
    // mode too.
    return type >= MATCH_TEAM_DEATHMATCH && type <= MATCH_DEFUSE_THE_BOMB;
}

int WorldSynchronizer::TimeLimitMs() const
{
    const MultiplayerMatchSettings* settings = Settings();
    const int minutes = settings ? settings->GetTimeLimit() : 0;
    // −1 stands for no limit, also when the settings are missing or hold 0 minutes; 10 minutes
    // give 600000.
    return minutes > 0 ? minutes * 60000 : -1;
}

// ---- the settings record's counters

int WorldSynchronizer::GetSettingsCounter(const MultiplayerMatchSettings& settings)
{
    // The counter is kept inside the record's bytes, so it travels with every copy of the
    // settings. The cast to a signed 16-bit value restores the sign: stored 0xFFFF reads as −1,
    // which means the settings are not known yet.
    return static_cast<std::int16_t>(wire::getU16(settings.Bytes() + 4));
}

void WorldSynchronizer::SetSettingsCounter(MultiplayerMatchSettings& settings, int counter)
{
    wire::putU16(settings.Bytes() + 4, static_cast<std::uint16_t>(counter));
}

int WorldSynchronizer::GetMatchStateSerial(const MultiplayerMatchSettings& settings)
{
    // Follows the counter directly, in bytes 6 and 7, and is signed in the same way.
    return static_cast<std::int16_t>(wire::getU16(settings.Bytes() + 6));
}

void WorldSynchronizer::SetMatchStateSerial(MultiplayerMatchSettings& settings, int serial)
{
    wire::putU16(settings.Bytes() + 6, static_cast<std::uint16_t>(serial));
}

// Writes the record in its wire form: the bytes as they are, with the first four replaced by the
// map's index. The copy has to come first, or it would overwrite the index. A world that is not in
// the table goes out as −1.
void WorldSynchronizer::WriteSettingsBytes(const MultiplayerMatchSettings& settings, std::uint8_t* out)
{
    std::memcpy(out, settings.Bytes(), k_settingsSize);
    wire::putU32(out, static_cast<std::uint32_t>(WorldIdToMapIndex(settings.GetWorldId())));
}

// The reverse of WriteSettingsBytes. It reads k_settingsSize bytes without checking, so callers
// test the message length first. The sender's counter arrives with the bytes and replaces the
// local one.
void WorldSynchronizer::ReadSettingsBytes(const std::uint8_t* in, MultiplayerMatchSettings& settings)
{
    std::memcpy(settings.Bytes(), in, k_settingsSize);
    // Any index outside the maps reads as no world.
    settings.SetWorldId(MapIndexToWorldId(static_cast<std::int32_t>(wire::getU32(in))));
}

// ---- maps and throwables

int WorldSynchronizer::MapIndexToWorldId(int index)
{
    if (index < 0 || index >= k_mapCount)
        return -1;
    return k_mapWorldIds[index];
}

int WorldSynchronizer::WorldIdToMapIndex(int worldId)
{
    for (int i = 0; i < k_mapCount; ++i)
        if (k_mapWorldIds[i] == worldId)
            return i;
    return -1;
}

const int* WorldSynchronizer::GetMapIndexToWorldIdTable() { return k_mapWorldIds; }

// Fills the table of throwable metatypes in the order used on the wire. Grenade and rocket
// messages carry the index 0 to 2 from MetatypeToMapIndex, and MapIndexToMetatype turns it back,
// so the order has to be the same on all devices.
void WorldSynchronizer::GetMapIndexToMetatypeTable(int (&table)[k_throwableCount])
{
    table[0] = GetConstant(38, 793);
    table[1] = GetConstant(38, 791);
    table[2] = GetConstant(38, 1306);
}

int WorldSynchronizer::MetatypeToMapIndex(int metatype)
{
    int table[k_throwableCount];
    GetMapIndexToMetatypeTable(table);
    for (int i = 0; i < k_throwableCount; ++i)
        if (table[i] == metatype)
            return i;
    // A metatype outside the table is sent as −1, which MapIndexToMetatype also turns into −1.
    return -1;
}

int WorldSynchronizer::MapIndexToMetatype(int index)
{
    if (index < 0 || index >= k_throwableCount)
        return -1;
    int table[k_throwableCount];
    GetMapIndexToMetatypeTable(table);
    return table[index];
}

// ---- Init

void WorldSynchronizer::Init()
{
    m_hostLeft = false;
    StatsInit();
    if (m_world)
        StatsPlayerConnected(m_world->GetMainCharacter());
    // Has to be set before IsHostAlone is asked at the end of Init, since that answer depends on
    // it.
    m_waitingForPlayers = _IsMatchHost() || IsServer();
    // All slots are emptied before the own one is filled below; the later steps find only this
    // device's player until others are added.
    for (int i = 0; i < k_maxPlayers; ++i)
    {
        m_slots[i] = PlayerSlot();
        m_live[i] = false;
        m_resultsLines[i] = ResultsLine();
    }
    m_playerCount = 0;
    ResetObjectives();

    MultiplayerMatchSettings* settings = Settings();
    GameSettings* profile = GameSettings::GetInstance();
    // The slot is used as an array index from here on, so a value the arrays cannot hold ends Init
    // early. −1 passes: it means a device without a player of its own, and the steps for the own
    // player are skipped.
    if (m_ownSlot >= k_maxPlayers || m_ownSlot < -1)
    {
        LeaveMatch("the link gave a slot outside the match's ten");
        return;
    }
    if (m_ownSlot >= 0 && profile)
    {
        profile->SetMultiplayerModelId(1);
        PlayerInfo& info = m_slots[m_ownSlot].info;
        info = PlayerInfo();
        info.outfit = static_cast<std::int8_t>(profile->GetMultiplayerModelId());
        info.killSignature = static_cast<std::uint32_t>(profile->GetKillSignature());
        info.totalXP = static_cast<std::uint32_t>(profile->GetXP());
        const char* name = profile->GetMultiplayerName();
        Comms* link = Link();
        // On a link of type 2 the online user name is taken in place of the profile's. On other
        // links, an empty or missing profile name falls back to a text from the string table.
        if (link && link->GetConnectionType() == 2 && MerlinManager::Singleton)
            name = MerlinManager::Singleton->GetUserName();
        else if (!name || !name[0])
            name = StringMgr::Get() ? StringMgr::Get()->GetString(GetConstant(83, 527)) : nullptr;
        // A longer name is cut to the field, whose last byte stays the terminating zero (the
        // record was cleared above).
        if (name)
            std::memcpy(info.name, name, strnlen(name, k_playerNameSize - 1));
        // From −1 to 0: the own player's experience counts from here.
        m_xpDuringMatch[m_ownSlot] = 0;
        SpawnNetworkObject(m_ownSlot, true);
    }
    m_match.timeRemaining = TimeLimitMs();
    // Sent after the own record is filled, so that the name, outfit and XP in it are the current
    // ones. The server and the device in slot 0 do not announce themselves this way.
    if (settings && !IsServer() && m_ownSlot > 0)
        SendPlayerInfo();
    if (Hud* hud = GetHud())
    {
        hud->UpdateFlagIndicator();
        hud->SetNoUploadTextVisible(IsHostAlone());
    }
}

// Puts the score and time block back to its state before a match: no teams, no limit and
// END_RUNNING. The constructor calls it, and Init sets the real time limit later.
void WorldSynchronizer::ResetMatchBlock()
{
    for (ScoreRecord& score : m_match.scores)
        score.Reset();
    m_match.timeRemaining = -1;
    m_match.endState = END_RUNNING;
    m_match.teamScores[0] = 0;
    m_match.teamScores[1] = 0;
}

void WorldSynchronizer::ResetMatchBars()
{
    if (Hud* hud = GetHud())
        for (int which : {Hud::k_topBar, Hud::k_bottomBar})
            if (ProgressBar* bar = hud->m_progressBars[which])
                bar->Stop();
}

// Brings bombs and flags back to their starting state. The bars are stopped and the defuser count
// cleared even when there is no world, since neither depends on one.
void WorldSynchronizer::ResetObjectives()
{
    ResetMatchBars();
    m_defuserCount = 0;
    if (!m_world)
        return;
    m_world->MP_HideAllBombs();
    // All bombs were hidden just above, so in the other modes none is left showing; here one is
    // picked at random.
    if (MatchType() == MATCH_DEFUSE_THE_BOMB)
        m_world->MP_SetBomb(m_world->MP_GetRandomBomb());
    for (int team : {GetConstant(66, 1), GetConstant(66, 2)})
        if (GameObject* flag = m_world->MP_GetFlag(team))
        {
            // The base becomes the flag's owner before the update, so that MP_UpdateFlag works
            // with the new owner and not with a character who still carried the flag.
            flag->SetOwner(m_world->MP_GetFlagBase(team));
            m_world->MP_UpdateFlag(team);
        }
}

// Logs the reason and sends a reliable disconnect message. It tears nothing down itself, so the
// caller has to return without going on with the match.
void WorldSynchronizer::LeaveMatch(const char* why)
{
    appDebugLog("WorldSynchronizer: leaving the match: %s\n", why);
    SendDisconnect(1);
}

// ---- the pre-match settings exchange

bool WorldSynchronizer::UpdateMultiplayerMatchSettings()
{
    Application* app = Application::s_instance;
    MultiplayerMatchSettings* settings = Settings();
    Comms* link = Link();
    if (!settings)
        return false;
    if (!app || !link || !app->IsNetConnected())
    {
        // Without a connection the settings are marked as unknown again, so a later connection
        // cannot start with those of an earlier match.
        SetSettingsCounter(*settings, -1);
        s_requestedMatchSettings = false;
        return false;
    }
    // The link's server is not asked to request anything: if its counter is negative, it waits for
    // a MSG_SETTINGS from the room's owner, handled below.
    const bool server = link->m_isHost;
    // On an online link every device is a client of the match server; the room's owner is the
    // match's host and speaks for the settings.
    const bool roomOwner = !server && link->GetConnectionType() == 2 && OwnsOnlineRoom();
    if (!server && GetSettingsCounter(*settings) < 0 && !s_requestedMatchSettings)
    {
        if (roomOwner)
        {
            // Its own settings are the match's: known from now on, and announced as known (a
            // counter of −1 would leave every device, the owner too, waiting for settings).
            SetSettingsCounter(*settings, 0);
            s_messageBuffer[0] = MSG_SETTINGS;
            WriteSettingsBytes(*settings, s_messageBuffer + 1);
            link->PutCustomMessageInQueue(s_messageBuffer, 1 + k_settingsSize, 0, true);
        }
        else
        {
            s_messageBuffer[0] = MSG_SETTINGS_REQUEST;
            // Goes to slot 0, the server. The request is a single type byte; the answer is a
            // MSG_SETTINGS.
            link->PutCustomMessageInQueue(s_messageBuffer, 1, 0, true);
        }
        s_requestedMatchSettings = true;
    }

    // Only what waits now: messages put back wait for the match.
    int pending = 0;
    // Counts the entries between the read and write positions of the ring, wrapping at
    // k_queueSize. The number is fixed before the loop, because messages put back move the write
    // position and a loop that ran until the queue was empty would meet them again.
    for (std::uint32_t i = link->GetQueueReadPosition();
         i != link->GetQueueWritePosition() && pending < Comms::k_queueSize; i = (i + 1) % Comms::k_queueSize)
        ++pending;
    for (int n = 0; n < pending; ++n)
    {
        std::uint32_t length = 0;
        std::uint8_t sender = 0;
        const std::uint8_t* data = link->GetCustomMessageInQueue(length, sender);
        if (!data)
            break;
        // An empty message has no type byte to switch on.
        if (length == 0)
            continue;
        // Copied: putting a message back may overwrite the entry it was read from.
        std::uint8_t message[Comms::k_queueEntrySize];
        std::memcpy(message, data, length);
        // Worked out anew for each message, since an earlier one in the same pass may have brought
        // the settings. The first MSG_SETTINGS is then read here and a second one is put back for
        // the match.
        const bool missing = GetSettingsCounter(*settings) < 0;
        switch (message[0])
        {
        case MSG_SETTINGS_REQUEST:
            if (server || roomOwner)
            {
                s_messageBuffer[0] = MSG_SETTINGS;
                WriteSettingsBytes(*settings, s_messageBuffer + 1);
                // Answers just the device that asked. The counter goes out with the bytes, so if
                // it is still −1 here, the receiver goes on counting its settings as missing.
                link->PutCustomMessageInQueue(s_messageBuffer, 1 + k_settingsSize, sender, true);
            }
            break;
        case MSG_SETTINGS:
            // One type byte and the whole record; anything shorter would make ReadSettingsBytes
            // read past the message.
            if (length < 1 + k_settingsSize)
            {
                appDebugLog("WorldSynchronizer: settings message of %u bytes dropped\n", length);
                break;
            }
            if (missing)
            {
                ReadSettingsBytes(message + 1, *settings);
                // The server learns the settings from the room's owner. It marks them as known
                // with counter 0 and passes them on to all slots, which also serves devices whose
                // request came before the settings did.
                if (server)
                {
                    SetSettingsCounter(*settings, 0);
                    s_messageBuffer[0] = MSG_SETTINGS;
                    WriteSettingsBytes(*settings, s_messageBuffer + 1);
                    link->PutCustomMessageInQueue(s_messageBuffer, 1 + k_settingsSize, k_allSlots, true);
                }
            }
            else
                link->RequeueCustomMessage(message, length, sender);
            break;
        // Devices in neither role drop this message before the match.
        case MSG_PLAYER_INFO:
            // The room's owner waits for the other players as the link's server does.
            if (server || roomOwner)
                link->RequeueCustomMessage(message, length, sender);
            break;
        // The server performs respawns, so on other devices this message is dropped here.
        case MSG_RESPAWN_REQUEST:
            if (server)
                link->RequeueCustomMessage(message, length, sender);
            break;
        case MSG_MATCH_STATE:
        case MSG_STOP_REQUEST:
            link->RequeueCustomMessage(message, length, sender);
            break;
        case MSG_NEXT_MATCH:
            // Layout: the MSG_NEXT_MATCH byte, a complete settings message (its own type byte and
            // the record), then a match state. That is why the record starts at byte 2 and the
            // state at byte 2 + k_settingsSize. With the settings already known, the whole message
            // is put back for the match.
            if (missing && length >= 2 + k_settingsSize && message[1] == MSG_SETTINGS)
            {
                ReadSettingsBytes(message + 2, *settings);
                // The embedded match state becomes a message of its own.
                const std::uint32_t rest = length - (2 + k_settingsSize);
                if (rest > 0)
                    link->RequeueCustomMessage(message + 2 + k_settingsSize, rest, sender);
            }
            else
                link->RequeueCustomMessage(message, length, sender);
            break;
        default:
            break;
        }
    }
    // The caller may go on once the counter is 0 or more.
    return GetSettingsCounter(*settings) >= 0;
}

// ---- the frame

void WorldSynchronizer::UpdateIncoming(int)
{
    Comms* link = Link();
    if (!link)
        return;
    // Leaves the queue untouched while the match is suspended, so the messages are applied later
    // in the order they came.
    if (Gameplay::s_instance && Gameplay::s_instance->IsMatchSuspended())
        return;
    // While this is set, the Request methods on a client return true at once: what is being
    // applied came from the server, so it has to take effect locally and must not be sent back as
    // a new request.
    m_applyingIncoming = true;
    m_playersChanged = false;

    // The write position is noted before the first message is applied, so entries added during the
    // pass lie beyond it.
    const std::uint32_t end = link->GetQueueWritePosition();
    // Bounded by the queue's size: entries put back during this pass wait for the next frame.
    for (int n = 0; n < Comms::k_queueSize && link->GetQueueReadPosition() != end; ++n)
    {
        std::uint32_t length = 0;
        std::uint8_t sender = 0;
        const std::uint8_t* data = link->GetCustomMessageInQueue(length, sender);
        if (!data)
            break;
        std::uint8_t message[Comms::k_queueEntrySize];
        std::memcpy(message, data, length);
        ApplyMessage(message, length, sender);
    }

    // The server alone removes players whose device has gone. The own slot is skipped, and so are
    // empty slots within the count.
    if (IsServer())
    {
        for (int slot = 0; slot < m_playerCount; ++slot)
            if (slot != m_ownSlot && m_slots[slot].character && !IsPlayerStillConnected(slot))
            {
                UnspawnNetworkObject(slot);
                m_playersChanged = true;
            }
        if (m_playersChanged)
        {
            SendMatchState(k_allSlots);
            if (m_match.endState != END_RUNNING)
                SendMatchState(k_allSlots);
        }
    }
    m_applyingIncoming = false;
}

void WorldSynchronizer::SendWorldState(int dt)
{
    // The match clock advances by positive steps alone, on every call, while the part below runs
    // once per interval.
    if (dt > 0)
        m_gameTimeMs += dt;
    m_worldStateTimer += dt;
    // Everything after this, the HUD's time and the sudden death objective included, waits until
    // k_worldStateIntervalMs has built up. With calls of 16 ms and an interval of 100 ms, that
    // would be every seventh call.
    if (m_worldStateTimer < k_worldStateIntervalMs)
        return;
    m_worldStateTimer = 0;
    if (Comms* link = Link())
    {
        wire::Writer w(s_messageBuffer, k_messageBufferSize);
        w.u8(MSG_WORLD_STATE);
        const bool server = IsServer();
        for (int slot = 0; slot < m_playerCount; ++slot)
        {
            // A client speaks for its own character alone and sends it to slot 0; the server sends
            // every player's state to all slots.
            if (!server && slot != m_ownSlot)
                continue;
            const PlayerSlot& player = m_slots[slot];
            if (!player.character || !player.syncState)
                continue;
            // The character writes its current state into the slot's own buffer, from which
            // exactly syncStateSize bytes follow the slot number. A receiver therefore needs the
            // same size for that slot.
            player.character->MP_SyncStateTo(*player.syncState);
            w.u8(static_cast<std::uint8_t>(slot));
            w.bytes(player.syncState, player.syncStateSize);
        }
        if (w.overflow)
            appDebugLog("WorldSynchronizer: world state does not fit %d bytes; not sent\n", k_messageBufferSize);
        else
            link->PutCustomMessageInQueue(s_messageBuffer, static_cast<std::uint32_t>(w.size), server ? k_allSlots : 0,
                                          false);
    }
    if (Hud* hud = GetHud())
    {
        // The HUD runs the countdown and its value is copied into the match block. Both have to be
        // 0 or more, so that a match without a limit keeps its −1.
        if (m_match.timeRemaining >= 0 && hud->m_countdownTimer >= 0)
            m_match.timeRemaining = hud->m_countdownTimer;
        if (IsSuddenDeath())
            hud->UpdateSuddenDeathMatchObjective();
    }
}

// Queues the first `length` bytes of s_messageBuffer, which the caller has already filled. Without
// a link nothing happens, and a length of 0 or less, or one beyond the buffer, is logged and
// dropped.
void WorldSynchronizer::Send(int length, int slot, bool reliable)
{
    Comms* link = Link();
    if (!link)
        return;
    if (length <= 0 || length > k_messageBufferSize)
    {
        appDebugLog("WorldSynchronizer: message of %d bytes does not fit; not sent\n", length);
        return;
    }
    link->PutCustomMessageInQueue(s_messageBuffer, static_cast<std::uint32_t>(length), static_cast<std::uint8_t>(slot),
                                  reliable);
}

// ---- sending

void WorldSynchronizer::SendMatchState(int target)
{
    if (!Link())
        return;
    Send(WriteMatchState(s_messageBuffer, k_messageBufferSize), target, true);
}

void WorldSynchronizer::SendSettings(int target)
{
    const MultiplayerMatchSettings* settings = Settings();
    if (!settings || !Link())
        return;
    s_messageBuffer[0] = MSG_SETTINGS;
    WriteSettingsBytes(*settings, s_messageBuffer + 1);
    Send(1 + k_settingsSize, target, true);
}

void WorldSynchronizer::SendPlayerInfo()
{
    if (!Link())
        return;
    // The server tells all slots, a client tells slot 0; most senders below choose their target in
    // this way.
    Send(WritePlayerInfo(s_messageBuffer, k_messageBufferSize), IsServer() ? k_allSlots : 0, true);
}

void WorldSynchronizer::SendDisconnect(int reliable)
{
    if (!Link())
        return;
    s_messageBuffer[0] = MSG_DISCONNECT;
    // A device without a valid slot sends k_noSlot, since an out-of-range number would not survive
    // the cut to one byte.
    s_messageBuffer[1] = m_ownSlot >= 0 && m_ownSlot < k_maxPlayers ? static_cast<std::uint8_t>(m_ownSlot) : k_noSlot;
    Send(2, IsServer() ? k_allSlots : 0, reliable != 0);
}

// ---- requests

bool WorldSynchronizer::ValidateHit(Character* victim, GameObject* attacker, int hitType) const
{
    if (!victim || victim->m_health <= 0.f)
        return false;
    if (attacker && attacker->IsCharacter() && hitType != HIT_GRENADE && hitType != HIT_ROCKET &&
        static_cast<Character*>(attacker)->m_health <= 0.f)
        return false;
    return true;
}

// True tells the caller to carry out the hit now. The server decides by ValidateHit; a client gets
// true while applying the server's messages, and otherwise sends MSG_HIT to slot 0 and returns
// false, so the damage waits for the server. The other Request methods for respawns, flags and
// bombs follow the same pattern.
bool WorldSynchronizer::RequestHit(Character* victim, GameObject* attacker, float damage, int hitType)
{
    if (IsServer())
        return ValidateHit(victim, attacker, hitType);
    if (m_applyingIncoming)
        return true;
    wire::Writer w(s_messageBuffer, k_messageBufferSize);
    w.u8(MSG_HIT);
    w.u8(wire::slotByte(GetNetworkId(victim)));
    w.u8(wire::slotByte(GetNetworkId(attacker)));
    w.u8(static_cast<std::uint8_t>(hitType));
    w.i16(wire::damageToWire(damage));
    Send(w.size, 0, true);
    return false;
}

bool WorldSynchronizer::RequestRespawn(Character* character)
{
    if (!character)
        return false;
    const int flagCopy = GetConstant(19, 18);
    // The flag marks a character that is played on another device and only mirrored here.
    const bool networkCopy = (character->GetFlags() & flagCopy) != 0;
    if (IsServer())
    {
        // The character is moved first, so the message built below carries the new spawn position
        // and rotation. All clients then place the player where the server did.
        character->GoToSpawnPoint();
        if (networkCopy)
            character->SetStateBits(GetConstant(20, 9));
        const int slot = GetNetworkId(character);
        if (slot >= 0)
        {
            // The slot comes from GetNetworkId and is −1 for a character without one; such a
            // character respawns here without being announced.
            m_firstSpawnPending[slot] = false;
            const MultiplayerMatchSettings* settings = Settings();
            wire::Writer w(s_messageBuffer, k_messageBufferSize);
            w.u8(MSG_RESPAWN);
            w.i32(settings ? GetSettingsCounter(*settings) : -1);
            w.u8(static_cast<std::uint8_t>(slot));
            w.vec3(character->GetPosition());
            w.f32(character->GetRotation().Y);
            w.i16(character->m_mpSkill);
            w.i16(character->m_mpSkillLevel);
            Send(w.size, k_allSlots, true);
        }
        return true;
    }
    if (m_applyingIncoming)
        return true;
    const int slot = GetNetworkId(character);
    // A client may ask for its own player alone; for mirrored characters it waits for the server's
    // MSG_RESPAWN.
    if (networkCopy || slot < 0 || slot != m_ownSlot)
        return false;
    wire::Writer w(s_messageBuffer, k_messageBufferSize);
    w.u8(MSG_RESPAWN_REQUEST);
    w.u8(static_cast<std::uint8_t>(slot));
    w.i16(character->m_mpSkill);
    // The skill level is one byte here but two in MSG_RESPAWN, so the two messages need separate
    // readers.
    w.u8(static_cast<std::uint8_t>(character->m_mpSkillLevel));
    Send(w.size, 0, true);
    return false;
}

void WorldSynchronizer::OnPlayerRespawn(Character* character)
{
    const int slot = GetNetworkId(character);
    if (slot < 0)
        return;
    // A negative kill count is raised to 0 when the player appears again; a count of 0 or more is
    // kept.
    if (m_match.scores[slot].kills < 0)
        m_match.scores[slot].kills = 0;
    // A client confirms its own respawn to slot 0 and stays silent about those of others.
    if (!IsServer() && slot == m_ownSlot)
    {
        s_messageBuffer[0] = MSG_RESPAWN_CONFIRM;
        s_messageBuffer[1] = static_cast<std::uint8_t>(slot);
        Send(2, 0, true);
    }
}

// Shared path of the flag and bomb requests, which differ in their message type alone. The server
// announces the action to all slots and returns true; a client sends it to slot 0 and returns
// false, so the caller does nothing until the server's message comes back.
bool WorldSynchronizer::RequestMessage(int type, Character* character)
{
    if (IsServer())
    {
        Send(EncodeMessage(s_messageBuffer, type, GetNetworkId(character)), k_allSlots, true);
        return true;
    }
    if (m_applyingIncoming)
        return true;
    Send(EncodeMessage(s_messageBuffer, type, GetNetworkId(character)), 0, true);
    return false;
}

bool WorldSynchronizer::RequestCaptureFlag(Character* c) { return RequestMessage(MSG_CAPTURE_FLAG, c); }
bool WorldSynchronizer::RequestRescueFlag(Character* c) { return RequestMessage(MSG_RESCUE_FLAG, c); }
bool WorldSynchronizer::RequestReturnFlag(Character* c) { return RequestMessage(MSG_RETURN_FLAG, c); }
bool WorldSynchronizer::RequestCancelReturnFlag(Character* c) { return RequestMessage(MSG_CANCEL_RETURN_FLAG, c); }
bool WorldSynchronizer::RequestReturnFlagCompleted(Character* c)
{
    return RequestMessage(MSG_RETURN_FLAG_COMPLETED, c);
}
bool WorldSynchronizer::RequestStartDefuseBomb(Character* c) { return RequestMessage(MSG_START_DEFUSE_BOMB, c); }
bool WorldSynchronizer::RequestCancelDefuseBomb(Character* c) { return RequestMessage(MSG_CANCEL_DEFUSE_BOMB, c); }

bool WorldSynchronizer::RequestThrowGrenade(int metatype, GameObject* thrower,
                                            const korin::core::vector3d<float>& position,
                                            const korin::core::vector3d<float>& velocity, int fuseTime)
{
    // A mirrored thrower is refused: the device that plays the character sends the throw itself,
    // and sending it here as well would create a second grenade.
    if (thrower && (thrower->GetFlags() & GetConstant(19, 18)) != 0)
        return false;
    wire::Writer w(s_messageBuffer, k_messageBufferSize);
    w.u8(MSG_THROW_GRENADE);
    w.i32(MetatypeToMapIndex(metatype));
    w.u8(wire::slotByte(GetNetworkId(thrower)));
    w.vec3(position);
    w.vec3(velocity);
    w.i32(fuseTime);
    Send(w.size, IsServer() ? k_allSlots : 0, true);
    // Unlike a hit or a respawn, a throw is not held back for the server: a client also gets true
    // and can launch at once.
    return true;
}

// Works as RequestThrowGrenade does, but the message carries no fuse time.
bool WorldSynchronizer::RequestThrowRocket(int metatype, GameObject* thrower,
                                           const korin::core::vector3d<float>& position,
                                           const korin::core::vector3d<float>& velocity)
{
    if (thrower && (thrower->GetFlags() & GetConstant(19, 18)) != 0)
        return false;
    wire::Writer w(s_messageBuffer, k_messageBufferSize);
    w.u8(MSG_THROW_ROCKET);
    w.i32(MetatypeToMapIndex(metatype));
    w.u8(wire::slotByte(GetNetworkId(thrower)));
    w.vec3(position);
    w.vec3(velocity);
    Send(w.size, IsServer() ? k_allSlots : 0, true);
    return true;
}

void WorldSynchronizer::RequestStopMatch()
{
    const MultiplayerMatchSettings* settings = Settings();
    wire::Writer w(s_messageBuffer, k_messageBufferSize);
    w.u8(MSG_STOP_REQUEST);
    // The counter says which match is to stop; −1 is sent when there are no settings.
    w.i32(settings ? GetSettingsCounter(*settings) : -1);
    Send(w.size, 0, true);
}

void WorldSynchronizer::RequestMatchState()
{
    s_messageBuffer[0] = MSG_MATCH_STATE_REQUEST;
    Send(1, 0, true);
}

void WorldSynchronizer::RequestNextMatch()
{
    const MultiplayerMatchSettings* settings = Settings();
    if (!settings || !(IsServer() || _IsMatchHost()))
        return;
    const int counter = GetSettingsCounter(*settings);
    // The counter tells the matches apart, so repeated calls for the same one send the settings
    // once. If the counter was 3 at the last announcement, nothing goes out until it changes.
    if (counter == m_lastAnnouncedCounter)
        return;
    SendSettings(k_allSlots);
    m_lastAnnouncedCounter = counter;
}

// ---- roles

bool WorldSynchronizer::IsServer() const
{
    const Comms* link = Link();
    return link && link->m_isHost;
}

// A slot of −1 counts as host too, which covers a synchroniser built without a link.
bool WorldSynchronizer::IsMatchHost() const { return m_ownSlot == -1 || _IsMatchHost(); }

bool WorldSynchronizer::_IsMatchHost() const
{
    Comms* link = Link();
    if (!link)
        return false;
    // On a link of type 2 the room's ownership decides, on others connection number 0.
    if (link->GetConnectionType() == 2)
        return OwnsOnlineRoom();
    return link->GetConnectionId() == 0;
}

bool WorldSynchronizer::OwnsOnlineRoom()
{
    KestrelMPLobby* lobby = MerlinManager::Singleton ? MerlinManager::Singleton->GetLobbyClient() : nullptr;
    return lobby && lobby->mpIsMaster();
}

bool WorldSynchronizer::IsHostAlone() const
{
    const Comms* link = Link();
    if (!link || link->GetConnectionType() == 1)
        return false;
    return (_IsMatchHost() || IsServer()) && m_waitingForPlayers;
}

// The server's own player takes slot 0, so its devices are numbered one lower: player 3 is link
// slot 2. A client has one connection, the server's, at link slot 0.
int WorldSynchronizer::LinkSlotOfPlayer(int slot) const { return IsServer() ? slot - 1 : 0; }

bool WorldSynchronizer::IsPlayerStillConnected(int slot) const
{
    const Comms* link = Link();
    if (!link || slot < 0 || slot >= k_maxPlayers)
        return false;
    if (slot == m_ownSlot)
        return true;
    const int linkSlot = LinkSlotOfPlayer(slot);
    // On a client this gives the same answer for every other player, since all of them are reached
    // through the server. On the server, slot 0 would give −1 and counts as not connected unless
    // it is the own slot.
    return linkSlot >= 0 && link->IsDeviceConnected(static_cast<unsigned>(linkSlot));
}

// ---- players

int WorldSynchronizer::GetNetworkId(const GameObject* object) const
{
    // Needed because empty slots hold a null character: without this test a null object would
    // match the first empty slot.
    if (!object)
        return -1;
    for (int slot = 0; slot < m_playerCount; ++slot)
        if (m_slots[slot].character == object)
            return slot;
    return -1;
}

Character* WorldSynchronizer::GetNetworkGameObject(int slot) const
{
    if (slot < 0 || slot >= m_playerCount)
        return nullptr;
    return m_slots[slot].character;
}

// Counts the occupied slots, while m_playerCount is the highest occupied slot plus 1. With players
// in slots 0 and 3 this returns 2 and m_playerCount is 4, which is why loops up to m_playerCount
// also test for a character.
int WorldSynchronizer::GetPlayerCount() const
{
    int count = 0;
    for (int slot = 0; slot < m_playerCount; ++slot)
        if (m_slots[slot].character)
            ++count;
    return count;
}

// Checks a slot number before it is used as an index: it comes back unchanged if a player is
// there, and as −1 otherwise.
int WorldSynchronizer::ReadSlot(int value) const
{
    return value >= 0 && value < m_playerCount && m_slots[value].character ? value : -1;
}

void WorldSynchronizer::RecountPlayers()
{
    m_playerCount = 0;
    // Searches from the top, so the first occupied slot found sets the count; when all slots are
    // empty it stays 0.
    for (int slot = k_maxPlayers - 1; slot >= 0; --slot)
        if (m_slots[slot].character)
        {
            m_playerCount = slot + 1;
            break;
        }
}

int WorldSynchronizer::GetPlayerTeam(const GameObject* object) const
{
    const int slot = GetNetworkId(object);
    // −1 means either an object that is no player or a player without a team.
    return slot < 0 ? -1 : m_match.scores[slot].GetTeam();
}

const char* WorldSynchronizer::GetPlayerName(const GameObject* object) const
{
    const int slot = GetNetworkId(object);
    // Points into the slot's record, so the text changes or empties when the slot is filled anew.
    return slot < 0 ? nullptr : m_slots[slot].info.name;
}

std::uint32_t WorldSynchronizer::GetPlayerKillSignature(const GameObject* object) const
{
    const int slot = GetNetworkId(object);
    return slot < 0 ? 0 : m_slots[slot].info.killSignature;
}

int WorldSynchronizer::GetPlayerKills(const GameObject* object) const
{
    const int slot = GetNetworkId(object);
    return slot < 0 ? 0 : m_match.scores[slot].kills;
}

int WorldSynchronizer::GetPlayerDeaths(const GameObject* object) const
{
    const int slot = GetNetworkId(object);
    return slot < 0 ? 0 : m_match.scores[slot].deaths;
}

int WorldSynchronizer::GetPlayerTotalXP(const Character* character) const
{
    const int slot = GetNetworkId(character);
    return slot < 0 ? -1 : static_cast<int>(m_slots[slot].info.totalXP);
}

int WorldSynchronizer::GetPlayerMatchXP(const GameObject* object) const
{
    const int slot = GetNetworkId(object);
    return slot < 0 ? -1 : m_xpDuringMatch[slot];
}

int WorldSynchronizer::GetModelId(const GameObject* object) const
{
    const int slot = GetNetworkId(object);
    return slot < 0 ? -1 : m_slots[slot].info.outfit;
}

int WorldSynchronizer::GetLocalTeam() const
{
    // Uses the slot directly, so it also works before the own character is spawned.
    return m_ownSlot >= 0 && m_ownSlot < k_maxPlayers ? m_match.scores[m_ownSlot].GetTeam() : -1;
}

const char* WorldSynchronizer::GetLocalTeamName() const { return GetTeamName(GetLocalTeam()); }

const char* WorldSynchronizer::GetTeamName(int team) const
{
    if (team != 0 && team != 1)
        return nullptr;
    return StringMgr::Get() ? StringMgr::Get()->GetString(GetConstant(83, team == 0 ? 642 : 643)) : nullptr;
}

void WorldSynchronizer::PlayerEarnXP(Character* character, int xp)
{
    const int slot = GetNetworkId(character);
    // Just the own player's experience is counted here. The test for 0 or more matters: an unknown
    // character and a device without a slot are both −1 and would otherwise match.
    if (slot >= 0 && slot == m_ownSlot)
        m_xpDuringMatch[slot] += xp;
}

int WorldSynchronizer::GetXpDuringMatch(int slot) const
{
    return slot >= 0 && slot < k_maxPlayers ? m_xpDuringMatch[slot] : -1;
}

// ---- views

const char* WorldSynchronizer::GetPlayerNameByNumber(int number) const
{
    int n = 0;
    for (int slot = 0; slot < m_playerCount; ++slot)
        if (m_slots[slot].character && n++ == number)
            return m_slots[slot].info.name;
    return nullptr;
}

int WorldSynchronizer::GetPlayerMatchXP() const { return m_ownSlot >= 0 ? GetXpDuringMatch(m_ownSlot) : 0; }

int WorldSynchronizer::GetPlayerKills() const
{
    return m_ownSlot >= 0 && m_ownSlot < k_maxPlayers ? m_match.scores[m_ownSlot].kills : 0;
}

int WorldSynchronizer::GetPlayerDeaths() const
{
    return m_ownSlot >= 0 && m_ownSlot < k_maxPlayers ? m_match.scores[m_ownSlot].deaths : 0;
}

bool WorldSynchronizer::IsRespawnRefused() const
{
    // The host performs every respawn it is asked for; none is refused.
    return false;
}

// Builds one line of text for diagnostics and returns its full length, which may exceed what
// fitted into `out`, as snprintf does. A null `out` or a size of 0 just measures. A player's part
// reads like " score2=5/1/live": slot, kills, deaths, state.
int WorldSynchronizer::DescribeMatch(char* out, int size) const
{
    std::string line;
    char field[96];
    const MultiplayerMatchSettings* settings = Settings();
    std::snprintf(field, sizeof field, "match slot=%d players=%d settings=%d time_ms=%lld world_states=%d", m_ownSlot,
                  GetPlayerCount(), settings ? GetSettingsCounter(*settings) : -1, static_cast<long long>(m_gameTimeMs),
                  m_worldStatesReceived);
    line += field;
    for (int slot = 0; slot < m_playerCount && slot < k_maxPlayers; ++slot)
    {
        const ScoreRecord& score = m_match.scores[slot];
        // A copy is live while its world states are applied; the own player while it is spawned.
        const Character* own = slot == m_ownSlot ? m_slots[slot].character : nullptr;
        const bool live = slot == m_ownSlot ? own && !own->IsUnspawned() : m_live[slot];
        std::snprintf(field, sizeof field, " score%d=%d/%u/%s", slot, static_cast<int>(score.kills),
                      static_cast<unsigned>(score.deaths), live ? "live" : "dead");
        line += field;
    }
    std::snprintf(field, sizeof field, " teams=%d/%d", static_cast<int>(m_match.teamScores[0]),
                  static_cast<int>(m_match.teamScores[1]));
    line += field;
    const char* end = m_match.endState == END_RUNNING    ? "running"
                      : m_match.endState == END_FINISHED ? "finished"
                      : m_match.endState == END_STOPPED  ? "stopped"
                                                         : "unknown";
    line += " end=";
    line += end;
    if (out && size > 0)
        std::snprintf(out, static_cast<std::size_t>(size), "%s", line.c_str());
    return static_cast<int>(line.size());
}
