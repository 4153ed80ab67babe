// The match messages as the synchroniser receives them, and the writers of the longer ones
// (player info, match state). Every slot read from a message is tested against the used slots;
// a message cut short stops where its bytes end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/characters/Character.h"
#include "game/characters/PhysicalMap.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/multiplayer/WorldSynchronizerWire.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/Grenade.h"
#include "game/objects/Rocket.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/ui/ProgressBar.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace
{

// The results screen's movie; null while it is not loaded.
reel::character* resultsRoot()
{
    // Both lookups may fail: with no menu manager or no such menu the result is null, which goes
    // on to AjustPlayerLineXP as it is when a confirmed score comes in.
    MenuManager* menus = MenuManager::s_instance;
    MenuBase* menu = menus ? menus->GetMenuByName("menu_stats") : nullptr;
    return menu ? menu->GetClip() : nullptr;
}

// A level's object list is far shorter; the walk stops here whatever the list holds.
constexpr int k_maxListWalk = 1 << 16;

// The range test relies on the flag messages having consecutive numbers from MSG_CAPTURE_FLAG to
// MSG_RETURN_FLAG_COMPLETED; a message type inserted between them would count as an objective
// message too. DecodeMessage uses this as its filter and ClientMaySend as its fallback.
bool isObjectiveMessage(int type)
{
    return (type >= WorldSynchronizer::MSG_CAPTURE_FLAG && type <= WorldSynchronizer::MSG_RETURN_FLAG_COMPLETED) ||
           type == WorldSynchronizer::MSG_START_DEFUSE_BOMB || type == WorldSynchronizer::MSG_CANCEL_DEFUSE_BOMB;
}

} // namespace

// ---- objective messages

int WorldSynchronizer::EncodeMessage(std::uint8_t* out, int type, int slot)
{
    // There is no capacity to test here, so the caller must provide at least two bytes.
    out[0] = static_cast<std::uint8_t>(type);
    out[1] = wire::slotByte(slot);
    return 2;
}

// The outputs are written on success alone. The slot is the raw byte, 0 to 255, so a caller has to
// pass it through ReadSlot before using it as an index.
bool WorldSynchronizer::DecodeMessage(const std::uint8_t* data, std::uint32_t length, int& type, int& slot)
{
    if (length < 2 || !isObjectiveMessage(data[0]))
        return false;
    type = data[0];
    slot = data[1];
    return true;
}

// ---- writers

int WorldSynchronizer::WritePlayerInfo(std::uint8_t* out, int capacity)
{
    // The writer remembers that something did not fit, so the single writes go unchecked and the
    // overflow is looked at once, at the end.
    wire::Writer w(out, capacity);
    w.u8(MSG_PLAYER_INFO);
    const bool server = IsServer();
    for (int slot = 0; slot < m_playerCount; ++slot)
    {
        // The host lists every slot that has a character, a client just its own. ApplyPlayerInfo
        // depends on this: a client unspawns the players missing from the host's list, and the
        // host refuses entries about somebody else.
        if (!m_slots[slot].character || (!server && slot != m_ownSlot))
            continue;
        w.u8(static_cast<std::uint8_t>(slot));
        w.bytes(&m_slots[slot].info, k_playerInfoSize);
    }
    // The loop has skipped the own slot in exactly this case, so a client's message still holds
    // one entry at most.
    if (!server && m_ownSlot >= 0 && m_ownSlot < k_maxPlayers && !m_slots[m_ownSlot].character)
    {
        // A client introduces itself before its character exists.
        w.u8(static_cast<std::uint8_t>(m_ownSlot));
        w.bytes(&m_slots[m_ownSlot].info, k_playerInfoSize);
    }
    return w.overflow ? -1 : w.size;
}

namespace
{

// Writes one flag as a state byte and what that state needs: nothing more for none or on base, a
// slot byte for carried, a position for dropped. The length therefore varies, and readFlag has to
// take the same bytes for each state or whatever follows the flag is misread.
void writeFlag(wire::Writer& w, World* world, const WorldSynchronizer& sync, int team)
{
    GameObject* flag = world ? world->MP_GetFlag(team) : nullptr;
    if (!flag)
    {
        w.u8(WorldSynchronizer::FLAG_NONE);
        return;
    }
    GameObject* owner = flag->GetOwner();
    // A flag standing at home is owned by its base, so the base is tested before the owner is
    // looked up as a player.
    if (owner && owner == world->MP_GetFlagBase(team))
    {
        w.u8(WorldSynchronizer::FLAG_ON_BASE);
        return;
    }
    const int carrier = sync.GetNetworkId(owner);
    if (carrier >= 0)
    {
        w.u8(WorldSynchronizer::FLAG_CARRIED);
        w.u8(static_cast<std::uint8_t>(carrier));
        return;
    }
    // This also covers an owner that is neither the base nor a player with a network id: the flag
    // is then sent by its position.
    w.u8(WorldSynchronizer::FLAG_DROPPED);
    w.vec3(flag->GetPosition());
}

// Applies one flag info; false when its state is unknown or its bytes run out (the rest of the
// message cannot be read then). A dropped flag's position that is unusable (`usable`) leaves the
// flag where it is and sets `refused`.
bool readFlag(wire::Reader& r, World* world, const WorldSynchronizer& sync, int team,
              const std::function<bool(const korin::core::vector3d<float>&)>& usable, bool& refused)
{
    const int state = r.u8();
    if (r.shortRead)
        return false;
    // The flag may be missing on this side. The cases below still read their bytes, so that the
    // next flag and the player info are found at the right place.
    GameObject* flag = world ? world->MP_GetFlag(team) : nullptr;
    switch (state)
    {
    case WorldSynchronizer::FLAG_CARRIED:
    {
        const int slot = r.u8();
        if (r.shortRead)
            return false;
        if (flag)
            flag->SetOwner(sync.GetNetworkGameObject(slot));
        break;
    }
    case WorldSynchronizer::FLAG_ON_BASE:
        if (flag)
            flag->SetOwner(world->MP_GetFlagBase(team));
        break;
    case WorldSynchronizer::FLAG_DROPPED:
    {
        const korin::core::vector3d<float> position = r.vec3();
        if (r.shortRead)
            return false;
        // The position's bytes are already consumed, so the result is true and reading can go on
        // after this flag. Owner, position and MP_UpdateFlag are all left out.
        if (!usable(position))
        {
            refused = true;
            return true;
        }
        if (flag)
        {
            flag->SetOwner(nullptr);
            flag->SetPosition(position);
        }
        break;
    }
    case WorldSynchronizer::FLAG_NONE:
        return true;
    default:
        appDebugLog("WorldSynchronizer: flag state %d unknown\n", state);
        return false;
    }
    // Reached by the carried, on-base and accepted dropped states, once the flag's new owner or
    // position is in place.
    if (flag && world)
        world->MP_UpdateFlag(team);
    return true;
}

} // namespace

// Builds the whole state in a fixed order: type, settings counter, serial, match block, bomb byte,
// defuse progress, the two flags, then a complete player info message. ApplyMatchState reads in
// the same order, so a change here needs the same change there. The result is the length, or -1
// when the buffer is too small.
int WorldSynchronizer::WriteMatchState(std::uint8_t* out, int capacity)
{
    MultiplayerMatchSettings* settings = Settings();
    int serial = 0;
    int counter = -1;
    if (settings)
    {
        // The serial moves on with every call, even one that ends in -1. It lets a receiver drop a
        // state that arrives after a newer one.
        serial = static_cast<std::int16_t>(GetMatchStateSerial(*settings) + 1);
        SetMatchStateSerial(*settings, serial);
        counter = GetSettingsCounter(*settings);
    }
    wire::Writer w(out, capacity);
    w.u8(MSG_MATCH_STATE);
    w.i32(counter);
    w.i32(serial);
    w.bytes(&m_match, k_matchBlockSize);
    const int bomb = m_world ? m_world->MP_GetBombIndex() : -1;
    // No bomb, -1, becomes the byte 0xFF, which ApplyMatchState turns back into -1.
    w.u8(static_cast<std::uint8_t>(bomb));
    w.i16(DefuseProgress());
    writeFlag(w, m_world, *this, GetConstant(66, 1));
    writeFlag(w, m_world, *this, GetConstant(66, 2));
    if (w.overflow)
        return -1;
    // The list goes right behind the flags with its own MSG_PLAYER_INFO byte in front, by which
    // the receiver recognises it. It gets just the room that is left: with 1000 bytes and 300
    // used, 700.
    const int info = WritePlayerInfo(out + w.size, capacity - w.size);
    return info < 0 ? -1 : w.size + info;
}

// The result is -1 when no defusing is under way: another match type, no HUD, no bar or a bar that
// stands still. A running bar of 40000 ms is sent as 32767; a plain cast to 16 bits would make it
// negative and the receiver would stop its bar.
std::int16_t WorldSynchronizer::DefuseProgress() const
{
    Hud* hud = GetHud();
    const ProgressBar* bar = hud ? hud->m_progressBars[Hud::k_bottomBar] : nullptr;
    if (MatchType() != MATCH_DEFUSE_THE_BOMB || !bar || !bar->running)
        return -1;
    // The bar's ms; a defuse time past the field's range still reads as under way.
    return static_cast<std::int16_t>(std::min<unsigned>(bar->value, INT16_MAX));
}

// Brings the local bars in line with a received match state; `progress` is what DefuseProgress
// returned on the sender. Above zero the defuse bar runs from that value, while 0 and -1 both stop
// it.
void WorldSynchronizer::FollowDefuseProgress(int progress)
{
    Hud* hud = GetHud();
    if (!hud)
        return;
    if (MatchType() == MATCH_DEFUSE_THE_BOMB)
        hud->StartBombBars(m_match.timeRemaining);
    ProgressBar* defuse = hud->m_progressBars[Hud::k_bottomBar];
    if (!defuse)
        return;
    // The constant is held at zero or above before the cast, since a negative one would become a
    // huge unsigned length.
    if (progress > 0)
        defuse->Start(static_cast<unsigned>(std::max(GetConstant(44, 2), 0)), static_cast<unsigned>(progress), false);
    // Outside defuse the bomb the bar shows a score, which only a running bar would disturb.
    else if (defuse->running || MatchType() == MATCH_DEFUSE_THE_BOMB)
        defuse->Stop();
}

// ---- readers

void WorldSynchronizer::ApplyPlayerInfo(const std::uint8_t* data, std::uint32_t length, std::uint8_t sender)
{
    // Takes a list of entries, each a slot byte followed by k_playerInfoSize bytes; `data` starts
    // behind the type byte. Used for a message of its own and for the list at the end of a match
    // state, which ApplyMatchState passes on with sender 0.
    wire::Reader r(data, length);
    const bool server = IsServer();
    bool listed[k_maxPlayers] = {};
    // A list cut short tells nothing of the players after the cut: none of them is unspawned.
    bool complete = true;
    // The entry limit bounds the work for one message. A slot may be listed more than once; the
    // later entry then replaces the earlier one.
    for (int n = 0; n < k_maxPlayers * 4 && r.left() > 0; ++n)
    {
        const int slot = r.u8();
        PlayerInfo info;
        if (!r.has(k_playerInfoSize))
        {
            // Once per peer: a joined peer could send such a list every frame.
            if (!AlreadyRefused(sender, MSG_PLAYER_INFO))
                appLog("WorldSynchronizer: player info entry cut short\n");
            complete = false;
            break;
        }
        r.bytes(&info, k_playerInfoSize);
        // The name comes from the wire and may lack its terminator; without this, reading it as a
        // string could run past the field.
        info.name[k_playerNameSize - 1] = '\0';
        // The entry has been read in full by now, so skipping it leaves the reader at the start of
        // the next one.
        if (slot >= k_maxPlayers)
            continue;
        // An outfit outside the table would pick another kind of object as a player's model (the
        // host gives outfits itself): the player keeps the one it has.
        if (!server && (info.outfit < 0 || info.outfit >= k_outfitCount))
        {
            appDebugLog("WorldSynchronizer: player %d's outfit %d is outside the outfits\n", slot, info.outfit);
            info.outfit = m_slots[slot].info.outfit;
        }
        // A client speaks only for itself; the host's list speaks for everybody.
        if (server && !IsSendersSlot(slot, sender))
        {
            RefuseFromClient(sender, MSG_PLAYER_INFO, slot);
            continue;
        }
        listed[slot] = true;
        PlayerSlot& player = m_slots[slot];
        // Kept before the slot is overwritten, because the comparison further down decides whether
        // the player's model has to be replaced.
        const int oldOutfit = player.info.outfit;
        // The host keeps the outfit it gave a player.
        if (server && player.character)
            info.outfit = player.info.outfit;
        player.info = info;
        if (server)
        {
            Comms* link = Link();
            if (link && link->GetConnectionType() != 2)
                SendWeaponSettings(LinkSlotOfPlayer(slot));
        }
        // The local player's info is updated, but its own character is neither created nor
        // exchanged by a player list.
        if (slot == m_ownSlot)
            continue;
        if (!player.character)
        {
            SpawnNetworkObject(slot, false);
            m_live[slot] = true;
        }
        else if (!player.character->IsUnspawned() && oldOutfit != info.outfit)
        {
            // On the host the outfit of an existing character was put back above, so this exchange
            // happens on clients alone. The info is stored again after the unspawn, so that the
            // slot holds the new outfit when the spawn runs, whatever the unspawn left there.
            UnspawnNetworkObject(slot);
            m_slots[slot].info = info;
            SpawnNetworkObject(slot, false);
            m_live[slot] = true;
        }
    }
    // For a client, a player the host no longer lists is gone. An empty list counts as complete
    // and removes everybody but the local player.
    if (!server && complete)
        for (int slot = 0; slot < m_playerCount; ++slot)
            if (slot != m_ownSlot && !listed[slot] && m_slots[slot].character)
                UnspawnNetworkObject(slot);
    UpdateScore();
    if (server)
        m_playersChanged = true;
}

// Takes over the host's match state; `data` starts behind the type byte. False means that the
// state was cut short or out of date, and then neither the match block nor the serial has been
// touched. A flag or player list that cannot be read does not make it false: the rest still
// applies.
bool WorldSynchronizer::ApplyMatchState(const std::uint8_t* data, std::uint32_t length)
{
    MultiplayerMatchSettings* settings = Settings();
    wire::Reader r(data, length);
    const int counter = r.i32();
    const int serial = r.i32();
    // The 3 are the bomb byte and the two bytes of defuse progress, so the fixed part can be read
    // below without further tests.
    if (!r.has(k_matchBlockSize + 3) || !settings)
    {
        appLog("WorldSynchronizer: match state cut short\n");
        return false;
    }
    // States from earlier settings or with an older serial are dropped. With serial 7 stored, 6 is
    // refused while 7 and 8 are taken, so the same state may be applied twice.
    if (counter < GetSettingsCounter(*settings) || serial < GetMatchStateSerial(*settings))
        return false;
    // Read before the match block is overwritten; it lets the client notice the step to
    // END_FINISHED once, although ended states may keep arriving.
    const int endBefore = m_match.endState;
    SetMatchStateSerial(*settings, serial);
    r.bytes(&m_match, k_matchBlockSize);
    const int bomb = r.u8();
    const int progress = r.i16();
    if (m_world && MatchType() == MATCH_DEFUSE_THE_BOMB)
        m_world->MP_SetBomb(bomb == 0xFF ? -1 : bomb);
    FollowDefuseProgress(progress);

    // The flags are read twice, before and after the player list. The list lies behind the flags,
    // whose length varies, so the first pass is also what finds it; this position is where the
    // second pass starts.
    const std::uint32_t flagsAt = r.pos;
    const int team1 = GetConstant(66, 1);
    const int team2 = GetConstant(66, 2);
    const auto usable = [this](const korin::core::vector3d<float>& p) { return IsUsablePosition(p); };
    bool refused = false;
    // The second flag is tried only if the first was read, since otherwise its start is unknown.
    bool flagsRead =
        readFlag(r, m_world, *this, team1, usable, refused) && readFlag(r, m_world, *this, team2, usable, refused);
    if (flagsRead && r.left() > 0)
    {
        const std::uint32_t infoAt = r.pos;
        if (data[infoAt] == MSG_PLAYER_INFO)
            ApplyPlayerInfo(data + infoAt + 1, length - infoAt - 1, 0);
        // The carriers may exist only now.
        wire::Reader again(data, length);
        // The second pass goes over bytes the first has already accepted, so its result is not
        // needed.
        again.pos = flagsAt;
        readFlag(again, m_world, *this, team1, usable, refused) &&
            readFlag(again, m_world, *this, team2, usable, refused);
    }
    // Both flags in both passes may set `refused`; it is reported once, after them.
    if (refused)
        RefuseNumbers(0, MSG_MATCH_STATE);

    if (Hud* hud = GetHud())
    {
        // A negative remaining time means that no timer is shown.
        if (m_match.timeRemaining >= 0 && !IsHostAlone())
            hud->StartTimer(m_match.timeRemaining);
        else
            hud->StopTimer();
    }
    // Remembers whether this player saw the match running. If the first state to arrive is already
    // an ended one, the player joined too late, and the end is not counted in the statistics
    // below. A later running state clears that.
    if (m_match.endState == END_RUNNING)
        m_joinedState = JOINED_RUNNING;
    else if (m_joinedState == JOINED_NOTHING_YET)
        m_joinedState = JOINED_AFTER_END;
    m_scoresChanged = true;
    RefreshFactionFromTeams(true);
    UpdateScore();
    // The statistics are closed once, on the change to END_FINISHED, but the own score is sent for
    // every ended state that arrives; the host answers it in the MSG_CONFIRM_SCORE case.
    if (!IsServer() && m_match.endState != END_RUNNING)
    {
        if (m_match.endState == END_FINISHED && endBefore != END_FINISHED && m_joinedState != JOINED_AFTER_END)
            StatsMatchFinishedOnClient();
        SendConfirmScore(m_ownSlot);
    }
    return true;
}

// Takes records of a slot byte followed by that character's sync state. The record's size is known
// from the local character alone, so a record that cannot be matched cannot be stepped over
// either: any doubt ends the message, while the records before it stay applied.
void WorldSynchronizer::ApplyWorldState(const std::uint8_t* data, std::uint32_t length, std::uint8_t sender)
{
    wire::Reader r(data, length);
    const bool server = IsServer();
    for (int n = 0; n < k_maxPlayers && r.left() > 0; ++n)
    {
        const int slot = r.u8();
        if (slot >= m_playerCount)
            return;
        // A client's state is its own character's; what it says of others ends the message.
        if (server && !IsSendersSlot(slot, sender))
        {
            RefuseFromClient(sender, MSG_WORLD_STATE, slot);
            return;
        }
        PlayerSlot& player = m_slots[slot];
        // A character that is missing, unspawned or not yet live takes no state, so a late packet
        // does not move a player who is still waiting for a respawn.
        if (!player.character || !m_live[slot] || player.character->IsUnspawned() || !player.syncState)
            return;
        const std::uint8_t* bytes = r.skip(static_cast<std::uint32_t>(player.syncStateSize));
        if (!bytes)
            return;
        // Tested on the message's bytes before the copy, so a refused record leaves the last good
        // sync state in place.
        if (!IsUsableSyncPosition(bytes, player.syncStateSize))
        {
            RefuseNumbers(sender, MSG_WORLD_STATE);
            return;
        }
        std::memcpy(player.syncState, bytes, static_cast<std::size_t>(player.syncStateSize));
        player.character->MP_SyncStateFrom(*player.syncState);
    }
}

// Sends one message for each weapon in the world's object list to a single peer. A negative link
// slot, as for a player without a link, sends nothing.
void WorldSynchronizer::SendWeaponSettings(int linkSlot)
{
    Comms* link = Link();
    GameObjectList* list = m_world ? m_world->GetGameObjectList() : nullptr;
    if (!link || !list || linkSlot < 0)
        return;
    int count = 0;
    for (GameObject* object = list->GetFirstObject(); object && count < k_maxListWalk;
         object = object->GetNext(), ++count)
    {
        const Weapon* weapon = dynamic_cast<const Weapon*>(object);
        if (!weapon)
            continue;
        // The shared buffer is filled anew for each weapon: the type goes in the first byte, and
        // the stream covers the rest. Tell() counts from the second byte, hence the 1 added to the
        // length.
        s_messageBuffer[0] = MSG_WEAPON_SETTINGS;
        BufferStream buffer(0, k_messageBufferSize - 1, s_messageBuffer + 1);
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        weapon->EncodeWeaponSettings(stream);
        Send(1 + buffer.Tell(), linkSlot, true);
    }
}

// ---- what a client may say

bool WorldSynchronizer::ClientMaySend(int type)
{
    // A list of what is allowed: a new message type is refused by the host until it is added here.
    // MSG_SETTINGS, MSG_MATCH_STATE, MSG_RESPAWN, MSG_WEAPON_SETTINGS and MSG_NEXT_MATCH are
    // absent, as they go from the host to the clients.
    switch (type)
    {
    case MSG_SETTINGS_REQUEST:
    case MSG_PLAYER_INFO:
    case MSG_WORLD_STATE:
    case MSG_HIT:
    case MSG_RESPAWN_REQUEST:
    case MSG_RESPAWN_CONFIRM:
    case MSG_THROW_GRENADE:
    case MSG_THROW_ROCKET:
    case MSG_DISCONNECT:
    case MSG_STOP_REQUEST:
    case MSG_MATCH_STATE_REQUEST:
    case MSG_CONFIRM_SCORE:
        return true;
    default:
        return isObjectiveMessage(type);
    }
}

// Player slots and link slots are different numberings: `slot` is what the message claims,
// `sender` is the link slot it came in on. The two are compared only after the claimed slot has
// been mapped to its link slot.
bool WorldSynchronizer::IsSendersSlot(int slot, std::uint8_t sender) const
{
    return slot >= 0 && slot < k_maxPlayers && LinkSlotOfPlayer(slot) == static_cast<int>(sender);
}

// Asks and records in one: the first call for a peer and kind returns false and marks it, later
// ones return true. Call it once per refusal, since a second call would suppress the log line.
bool WorldSynchronizer::AlreadyRefused(std::uint8_t sender, int type)
{
    // A peer that lies lies in every packet: one line per peer and kind is enough to see it. A
    // new peer in a link slot is another peer, even when the slot was reused between two frames.
    const int peer = sender < k_maxPlayers ? sender : k_maxPlayers - 1;
    const Comms* link = Link();
    const std::uint32_t serial = link ? link->GetPeerSerial(sender) : 0;
    // A changed serial means a new peer in this link slot, so the marks of the previous one are
    // cleared.
    if (m_refusedPeer[peer] != serial)
    {
        m_refusedPeer[peer] = serial;
        m_refusedKinds[peer] = 0;
    }
    // Types 0 to 30 have a bit each: type 5 uses 0x20. Bit 31 is shared by type 31 and everything
    // outside the range, so type 40 silences type 31 as well.
    const std::uint32_t bit = type >= 0 && type < 32 ? 1u << type : 1u << 31;
    if (m_refusedKinds[peer] & bit)
        return true;
    m_refusedKinds[peer] |= bit;
    return false;
}

// Writes the log line and nothing else, at most once per peer and kind. Dropping the message is up
// to the caller, who has to leave its case or return afterwards.
void WorldSynchronizer::RefuseMessage(std::uint8_t sender, int type, const char* why)
{
    if (AlreadyRefused(sender, type))
        return;
    appDebugLog("WorldSynchronizer: %s %d sent message %d, %s; dropped\n", IsServer() ? "client" : "peer",
                static_cast<int>(sender), type, why);
}

void WorldSynchronizer::RefuseNumbers(std::uint8_t sender, int type)
{
    RefuseMessage(sender, type, "whose numbers are not finite or lie outside the level");
}

// Gives the box that received positions must lie in. False means there is no map or no floor to
// measure; the callers then accept any finite number, and `box` is not to be used.
bool WorldSynchronizer::LevelBounds(korin::core::aabbox3d<float>& box) const
{
    const PhysicalMap* map = m_world ? m_world->GetPhysicalMap() : nullptr;
    if (!map || map->GetNumFloors() == 0)
        return false;
    map->GetBoundingBox(box);
    // The floors bound where characters stand; a throw leaves a hand above them, a level may
    // have rooms above its floors: the box grows by its own largest side in every direction.
    const korin::core::vector3d<float> extent = box.MaxEdge - box.MinEdge;
    // For floors of 100 x 10 x 60 starting at zero, the box grows by 100 each way: X runs from
    // -100 to 200, Y from -100 to 110. The 1 keeps a margin around a level with almost no extent.
    const float grow = std::max({extent.X, extent.Y, extent.Z, 1.f});
    box.MinEdge -= korin::core::vector3d<float>(grow, grow, grow);
    box.MaxEdge += korin::core::vector3d<float>(grow, grow, grow);
    return true;
}

namespace
{

bool isFinite(const korin::core::vector3d<float>& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

} // namespace

// The finite test comes first because it is the only one left when the level has no bounds.
bool WorldSynchronizer::IsUsablePosition(const korin::core::vector3d<float>& position) const
{
    if (!isFinite(position))
        return false;
    korin::core::aabbox3d<float> box;
    return !LevelBounds(box) || box.isPointInside(position);
}

// The limit is the diagonal of the grown box times 1000: with a diagonal of 300, a speed up to
// 300000 passes. The comparison uses squares, which saves the root of the received vector.
bool WorldSynchronizer::IsUsableVelocity(const korin::core::vector3d<float>& velocity) const
{
    if (!isFinite(velocity))
        return false;
    korin::core::aabbox3d<float> box;
    if (!LevelBounds(box))
        return true;
    // Units per second: crossing the whole level within a millisecond is no throw.
    const float limit = (box.MaxEdge - box.MinEdge).getLength() * 1000.f;
    return velocity.getLengthSQ() <= limit * limit;
}

// Whole numbers cannot be infinite or NaN, so the bounds alone are tested, and the height is left
// out. A record under four bytes, or a level without bounds, passes.
bool WorldSynchronizer::IsUsableSyncPosition(const std::uint8_t* record, int size) const
{
    korin::core::aabbox3d<float> box;
    if (size < 4 || !LevelBounds(box))
        return true;
    // A record begins with x and z as whole units (int16 each).
    const float x = static_cast<float>(static_cast<std::int16_t>(wire::getU16(record)));
    // The cast through int16 restores the sign: 65336 read as unsigned is -200.
    const float z = static_cast<float>(static_cast<std::int16_t>(wire::getU16(record + 2)));
    return x >= box.MinEdge.X && x <= box.MaxEdge.X && z >= box.MinEdge.Z && z <= box.MaxEdge.Z;
}

// A respawn is granted for the first spawn, to a player who is unspawned or dead, and to everybody
// once the match has ended. A slot out of range or without a character gets none.
bool WorldSynchronizer::MayRespawn(int slot) const
{
    const Character* character = slot >= 0 && slot < k_maxPlayers ? m_slots[slot].character : nullptr;
    // Once the match has ended, the results screen brings every player back.
    return character && (m_firstSpawnPending[slot] || character->IsUnspawned() || !character->IsAlive() ||
                         m_match.endState != END_RUNNING);
}

// The slot chooses the text: -1 stands for a message type that clients may not send at all,
// anything else for one about another player. As with RefuseMessage, the caller drops the message
// itself.
void WorldSynchronizer::RefuseFromClient(std::uint8_t sender, int type, int slot)
{
    if (AlreadyRefused(sender, type))
        return;
    if (slot >= 0)
        appDebugLog("WorldSynchronizer: client %d sent message %d about player %d, who is not its own; dropped\n",
                    static_cast<int>(sender), type, slot);
    else
        appDebugLog("WorldSynchronizer: client %d sent message %d, which only the host sends; dropped\n",
                    static_cast<int>(sender), type);
}

// ---- one received message

void WorldSynchronizer::ApplyMessage(const std::uint8_t* data, std::uint32_t length, std::uint8_t sender)
{
    // Handles one message from the queue, with the type in its first byte. Most cases follow one
    // pattern: read the fields, stop if the bytes ran out, check slot and sender, check the
    // numbers, and only then change the game. Keep that order in new cases, so that a refused
    // message leaves nothing half done.
    if (!data || length == 0)
        return;
    Comms* link = Link();
    MultiplayerMatchSettings* settings = Settings();
    const bool server = IsServer();
    // Taken before any case replaces the settings, so it still names the current match when
    // MSG_SETTINGS compares the counters.
    const int localCounter = settings ? GetSettingsCounter(*settings) : -1;
    // The reader starts behind the type byte. Cases that hand the message on use `data` and
    // `length` instead, since those still hold the whole of it.
    wire::Reader r(data + 1, length - 1);
    const int type = data[0];
    // Only the host's word decides the match: what the table gives to the host alone is not
    // taken from a client.
    if (server && !ClientMaySend(type))
    {
        RefuseFromClient(sender, type, -1);
        return;
    }
    switch (type)
    {
    case MSG_SETTINGS_REQUEST:
        // The match host answers; on an online link the other players' requests reach every
        // device, and only the room's owner speaks for the settings.
        if (server || _IsMatchHost())
            SendSettings(sender);
        break;
    case MSG_SETTINGS:
    {
        if (!settings || !r.has(k_settingsSize))
            break;
        ReadSettingsBytes(data + 1, *settings);
        // Settings with an unchanged counter are just taken over; a different counter means
        // another match, which a client then starts.
        if (!server && GetSettingsCounter(*settings) != localCounter)
            StartNextMatch();
        break;
    }
    case MSG_PLAYER_INFO:
        ApplyPlayerInfo(data + 1, length - 1, sender);
        break;
    case MSG_MATCH_STATE:
        // Only the host decides the match.
        if (!server)
            ApplyMatchState(data + 1, length - 1);
        break;
    case MSG_WORLD_STATE:
        ++m_worldStatesReceived;
        ApplyWorldState(data + 1, length - 1, sender);
        break;
    case MSG_HIT:
    {
        if (!server)
            break;
        // The cases below use the character of a slot from ReadSlot without a null test, so they
        // rely on a non-negative result meaning a slot that is in use.
        const int victimSlot = ReadSlot(r.u8());
        const int attackerByte = r.u8();
        const int hitType = static_cast<std::int8_t>(r.u8());
        const int wireDamage = r.i16();
        if (r.shortRead || victimSlot < 0)
            break;
        // A hit takes health; it never gives any back.
        if (wireDamage < 0)
        {
            RefuseNumbers(sender, type);
            break;
        }
        // An attacker byte that names no used slot does not end the case: the attacker stays null
        // and ValidateHit decides.
        const int attackerSlot = ReadSlot(attackerByte);
        Character* victim = m_slots[victimSlot].character;
        GameObject* attacker = attackerSlot >= 0 ? m_slots[attackerSlot].character : nullptr;
        if (attackerSlot >= 0 && !m_live[attackerSlot])
            break;
        if (!ValidateHit(victim, attacker, hitType))
            break;
        GameObject* source = attacker;
        const korin::core::vector3d<float> still(0.f, 0.f, 0.f);
        // For an explosive hit the damage should come from a grenade or rocket rather than from
        // the player. One is fetched from the world and thrown by the attacker without any speed,
        // to serve as the source. If none is available, the attacker remains the source.
        if (hitType == HIT_GRENADE && attacker && m_world)
        {
            if (Grenade* grenade = dynamic_cast<Grenade*>(m_world->GetAvailableGrenade(GetConstant(38, 793))))
            {
                grenade->Throw(attacker, still, -1);
                source = grenade;
            }
        }
        else if (hitType == HIT_ROCKET && attacker && m_world)
        {
            if (Rocket* rocket = dynamic_cast<Rocket*>(m_world->GetAvailableRocket(GetConstant(38, 1306))))
            {
                rocket->Throw(attacker, still);
                source = rocket;
            }
        }
        const int damageType = hitType == HIT_HEADSHOT ? DAMAGE_HEADSHOT
                               : hitType == HIT_MELEE  ? DAMAGE_MELEE
                                                       : DAMAGE_NORMAL;
        // Damage travels in tenths: 255 on the wire takes 25.5 health.
        victim->DamageHealth(source, static_cast<float>(wireDamage) * 0.1f, damageType);
        break;
    }
    case MSG_RESPAWN_REQUEST:
    {
        if (!server)
            break;
        const int slot = ReadSlot(r.u8());
        if (slot < 0)
            break;
        // A client asks only for its own respawn.
        if (!IsSendersSlot(slot, sender))
        {
            RefuseFromClient(sender, type, slot);
            break;
        }
        Character* character = m_slots[slot].character;
        const int skill = r.i16();
        const int level = static_cast<std::int8_t>(r.u8());
        // Skill and level have been read but not used yet, so a short message ends here with the
        // character unchanged.
        if (r.shortRead)
        {
            appLog("WorldSynchronizer: respawn of player %d cut short\n", slot);
            break;
        }
        // A live player does not come back at a spawn point with full health at will.
        if (!MayRespawn(slot))
        {
            RefuseMessage(sender, type, "a respawn of a player who is alive");
            break;
        }
        character->m_mpSkill = static_cast<std::int16_t>(skill);
        character->m_mpSkillLevel = static_cast<std::int8_t>(level);
        character->Respawn();
        break;
    }
    case MSG_RESPAWN:
    {
        const int counter = r.i32();
        const int slotByte = r.u8();
        const korin::core::vector3d<float> position = r.vec3();
        const float rotation = r.f32();
        const int skill = r.i16();
        const int level = r.i16();
        // The slot is tested against the table's size and not with ReadSlot, because a respawn may
        // arrive before the player has a character; that case is put back in the queue below.
        if (r.shortRead || slotByte >= k_maxPlayers)
            break;
        // With a local counter of 4, a respawn for 5 goes back into the queue and one for 3 is
        // dropped.
        if (counter != localCounter)
        {
            // A respawn of a match whose settings have not arrived yet waits for them.
            if (counter > localCounter && link)
                link->RequeueCustomMessage(data, length, sender);
            break;
        }
        Character* character = m_slots[slotByte].character;
        // The player list that creates this character has not been applied yet, so the message is
        // put back to be tried again.
        if (!character)
        {
            if (link)
                link->RequeueCustomMessage(data, length, sender);
            break;
        }
        if (!IsUsablePosition(position) || !std::isfinite(rotation))
        {
            RefuseNumbers(sender, type);
            break;
        }
        m_live[slotByte] = true;
        character->m_mpSkill = static_cast<std::int16_t>(skill);
        character->m_mpSkillLevel = static_cast<std::int8_t>(level);
        character->SetPosition(position);
        character->SetRotation(korin::core::vector3d<float>(0.f, rotation, 0.f));
        character->Respawn();
        break;
    }
    case MSG_RESPAWN_CONFIRM:
    {
        const int slot = ReadSlot(r.u8());
        if (r.shortRead || slot < 0)
            break;
        if (server && !IsSendersSlot(slot, sender))
        {
            RefuseFromClient(sender, type, slot);
            break;
        }
        // From here on the host accepts the player's world states, grenade throws and objective
        // actions, and hits in which it is the attacker; each of those tests this mark.
        m_live[slot] = true;
        m_slots[slot].character->ClearStateBits(GetConstant(20, 9));
        break;
    }
    case MSG_THROW_GRENADE:
    case MSG_THROW_ROCKET:
    {
        const bool grenadeThrow = type == MSG_THROW_GRENADE;
        const int index = r.i32();
        const int slot = ReadSlot(r.u8());
        const korin::core::vector3d<float> position = r.vec3();
        const korin::core::vector3d<float> velocity = r.vec3();
        // A rocket message ends with the direction. Reading a fuse there would count as a short
        // read and drop the throw.
        const int fuse = grenadeThrow ? r.i32() : 0;
        if (r.shortRead || slot < 0)
            break;
        // A client throws only its own character's grenades and rockets (copies throw none).
        if (server && !IsSendersSlot(slot, sender))
        {
            RefuseFromClient(sender, type, slot);
            break;
        }
        // A rocket's direction is only a direction (the rocket flies at its own speed).
        if (!IsUsablePosition(position) || !(grenadeThrow ? IsUsableVelocity(velocity) : isFinite(velocity)))
        {
            RefuseNumbers(sender, type);
            break;
        }
        if (grenadeThrow && server && !m_live[slot])
            break;
        Character* thrower = m_slots[slot].character;
        // An index without a metatype gives a negative number, and then no object is fetched.
        const int metatype = MapIndexToMetatype(index);
        GameObject* object = nullptr;
        if (metatype >= 0 && m_world)
            object = grenadeThrow ? m_world->GetAvailableGrenade(metatype) : m_world->GetAvailableRocket(metatype);
        Grenade* grenade = grenadeThrow ? dynamic_cast<Grenade*>(object) : nullptr;
        Rocket* rocket = grenadeThrow ? nullptr : dynamic_cast<Rocket*>(object);
        // Without a rocket the case ends and nothing is passed on. A throw message whose grenade
        // could not be fetched goes on, so the host still relays it to the others.
        if (!grenadeThrow && !rocket)
            break;
        GameObject* thrown = grenade ? static_cast<GameObject*>(grenade) : rocket;
        if (thrown)
        {
            // The object is made ready before it is thrown: owner, position, respawn, flags and
            // room come first, then the throw with the received velocity, and the activation last.
            thrown->SetOwner(thrower);
            thrown->SetPosition(position);
            thrown->Respawn();
            thrown->SetFlags(thrown->GetFlags() | GetConstant(19, 18));
            thrown->UpdateRoom(true);
            if (grenade)
                grenade->Throw(thrower, velocity, fuse);
            else
                rocket->Throw(thrower, velocity);
            thrown->Activate(thrower, true);
        }
        // The host passes the message on unchanged to every other connected device. This comes
        // after all the checks, so a refused throw is not spread.
        if (server && link)
            for (unsigned i = 0; i < link->GetDevicesNo(); ++i)
                if (i != sender && link->IsDeviceConnected(i))
                    link->PutCustomMessageInQueue(data, length, static_cast<std::uint8_t>(i), true);
        break;
    }
    case MSG_DISCONNECT:
    {
        if (!link)
            break;
        // The queue's record of the sender, not the slot the message claims.
        if (!server && sender == 0 && link->GetConnectionType() == 0)
            m_hostLeft = true;
        link->ConnectionClosedWith(sender);
        link->RemoveDevice(sender);
        break;
    }
    case MSG_WEAPON_SETTINGS:
    {
        const int id = r.i32();
        GameObjectList* list = m_world ? m_world->GetGameObjectList() : nullptr;
        // The short read test also guarantees at least five bytes, which the subtraction below
        // needs to stay at zero or above.
        if (r.shortRead || !list)
            break;
        int count = 0;
        for (GameObject* object = list->GetFirstObject(); object && count < k_maxListWalk;
             object = object->GetNext(), ++count)
        {
            Weapon* weapon = dynamic_cast<Weapon*>(object);
            if (!weapon || weapon->GetWeaponId() != id)
                continue;
            // Only the message's own bytes.
            std::uint8_t copy[Comms::k_queueEntrySize];
            // The 5 are the type byte and the four bytes of the id: a message of 25 bytes leaves
            // 20 for the weapon. The copy has k_queueEntrySize bytes, so the rest must not be
            // longer than that.
            const int rest = static_cast<int>(length) - 5;
            std::memcpy(copy, data + 5, static_cast<std::size_t>(rest));
            BufferStream buffer(0, rest, copy);
            DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
            weapon->DecodeWeaponSettings(stream);
            break;
        }
        break;
    }
    case MSG_CAPTURE_FLAG:
    case MSG_RESCUE_FLAG:
    case MSG_RETURN_FLAG:
    case MSG_CANCEL_RETURN_FLAG:
    case MSG_RETURN_FLAG_COMPLETED:
    case MSG_START_DEFUSE_BOMB:
    case MSG_CANCEL_DEFUSE_BOMB:
    {
        // The slot from DecodeMessage is still the raw byte; ReadSlot below decides whether it can
        // be used.
        int decodedType = 0;
        int slotValue = 0;
        if (!DecodeMessage(data, length, decodedType, slotValue))
            break;
        const int slot = ReadSlot(slotValue);
        if (slot < 0)
            break;
        // A client asks for its own character's objective actions; the host sees the others'.
        if (server && !IsSendersSlot(slot, sender))
        {
            RefuseFromClient(sender, type, slot);
            break;
        }
        if (server && !m_live[slot])
            break;
        Character* character = m_slots[slot].character;
        // The outer cases admit seven types and six are named here, so the default stands for
        // MSG_CANCEL_DEFUSE_BOMB. A new objective message needs its own case, or it would cancel a
        // defuse.
        switch (decodedType)
        {
        case MSG_CAPTURE_FLAG:
            character->CaptureFlag();
            break;
        case MSG_RESCUE_FLAG:
            character->RescueFlag();
            break;
        case MSG_RETURN_FLAG:
            character->ReturnFlag();
            break;
        case MSG_CANCEL_RETURN_FLAG:
            character->CancelReturnFlag();
            break;
        case MSG_RETURN_FLAG_COMPLETED:
            character->ReturnFlagCompleted();
            break;
        case MSG_START_DEFUSE_BOMB:
            character->StartDefuseBomb();
            break;
        default:
            character->CancelDefuseBomb();
            break;
        }
        break;
    }
    case MSG_NEXT_MATCH:
    {
        // The message holds others inside it: its own type, a MSG_SETTINGS byte, the settings from
        // byte 2 on, and possibly a match state after them. The length test covers everything up
        // to the end of the settings.
        if (server || !settings || length < 2 + k_settingsSize || data[1] != MSG_SETTINGS)
            break;
        // The settings are read straight into the live object, so a copy is kept to undo that if
        // the message turns out to belong to an earlier match. An equal counter is accepted.
        const MultiplayerMatchSettings saved = *settings;
        ReadSettingsBytes(data + 2, *settings);
        if (GetSettingsCounter(*settings) < GetSettingsCounter(saved))
        {
            *settings = saved;
            break;
        }
        // The other players leave the world, and what was counted for the old match is reset
        // before the new state is applied.
        for (int slot = 0; slot < m_playerCount; ++slot)
            if (slot != m_ownSlot && m_slots[slot].character)
                m_slots[slot].character->Unspawn(false);
        m_uploadBaseline.Reset();
        m_uploadBaselineXP = 0;
        m_defuserCount = 0;
        m_scoresChanged = true;
        if (m_world)
            m_world->MP_HideAllBombs();
        const std::uint32_t stateAt = 2 + k_settingsSize;
        // The match state is optional; without it the next match starts from the settings alone.
        if (length > stateAt && data[stateAt] == MSG_MATCH_STATE)
        {
            // The new match's serials start again.
            SetMatchStateSerial(*settings, 0);
            // The stored serial belongs to the old match; had it not been set back,
            // ApplyMatchState would drop the new state as out of date. The extra 1 skips the
            // state's type byte.
            ApplyMatchState(data + stateAt + 1, length - stateAt - 1);
        }
        StartNextMatch();
        break;
    }
    case MSG_STOP_REQUEST:
    {
        // The counter must match, so that a stop request left over from the previous match does
        // not end the current one.
        const int counter = r.i32();
        if (!r.shortRead && counter == localCounter)
            FinishMatch();
        break;
    }
    case MSG_MATCH_STATE_REQUEST:
        if (server)
            SendMatchState(sender);
        break;
    case MSG_CONFIRM_SCORE:
    {
        const int counter = r.i32();
        const int slot = r.i32();
        const int xp = r.i32();
        // XP of another match is ignored, since the table below holds the current match alone.
        if (r.shortRead || counter != localCounter)
            break;
        // A client confirms its own XP; slot −1 changes nothing.
        if (server && slot != -1 && !IsSendersSlot(slot, sender))
        {
            RefuseFromClient(sender, type, slot);
            break;
        }
        // An XP of -1 carries no value and leaves the stored one as it is.
        if (slot != -1 && xp != -1 && slot >= 0 && slot < k_maxPlayers)
        {
            // The host stores the value and answers with its own confirmation; a client just
            // stores it, so the exchange ends there.
            m_xpDuringMatch[slot] = xp;
            if (server)
                SendConfirmScore(slot);
        }
        // Once the match is over the results may already be on screen, so the line showing this
        // slot is corrected at once. The search stops at the first line that fits.
        if (m_match.endState != END_RUNNING)
            for (int line = 0; line < k_maxPlayers; ++line)
                if (m_resultsLines[line].slot == slot)
                {
                    if (Gameplay::s_instance)
                    {
                        // For a slot outside the table there is no stored XP or player info, so
                        // the line gets the XP from the message and -1 as the total.
                        const bool player = slot >= 0 && slot < k_maxPlayers;
                        Gameplay::s_instance->AjustPlayerLineXP(
                            resultsRoot(), line, player ? m_xpDuringMatch[slot] : xp,
                            player ? static_cast<int>(m_slots[slot].info.totalXP) : -1);
                    }
                    break;
                }
        break;
    }
    default:
        appDebugLog("WorldSynchronizer: match message %d ignored\n", type);
        break;
    }
}
