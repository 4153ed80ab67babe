/*
 * Runs a whole multiplayer match, one host and its clients, in a single process and thread on a
 * simulated clock. The game code finds its state through singletons, so Install swaps one device's
 * objects in and Uninstall saves its settings and clears them; game code has to run between the
 * two. Frame advances the clock, gives the devices their turns in index order and moves their
 * datagrams along. Those travel through an in-memory queue, through UDP sockets behind a lossy
 * relay per client, or through an online relay. A test constructs the harness, connects the links,
 * joins each device to the match and then runs frames until its condition holds.
 */
#include "tests/support/MatchHarness.h"

#include <cstdio>
#include <cstring>

#include "base/AppPath.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/ui/RenderFX.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/ZipWriter.h"

namespace tarn
{
namespace test
{

// Builds a constants table in memory and makes it the loaded one. Most values are arbitrary but
// distinct within their group, so that a lookup of the wrong entry shows up as a wrong value.
void LoadMatchConstants(bool sampleTeams)
{
    ConstantsWriter w;
    w.set(19, 18, match::FLAG_NETWORK_COPY);
    w.set(20, 9, match::STATE_AWAITING);
    w.set(66, 1, match::TEAM_FIRST);
    w.set(66, 2, match::TEAM_SECOND);
    w.set(13, 0, match::FACTION_ENEMY);
    w.set(13, 1, match::FACTION_FRIEND);
    // What the world's match services read besides: the third faction, classes, states,
    // bomb metatypes and distances.
    w.set(13, 2, 64);
    // Index 8 gets 2108, for instance; groups 24 and 38 below follow the same pattern, with 2403
    // and 38205.
    for (int index : {8, 11, 13, 18})
        w.set(21, index, 2100 + index);
    w.set(20, 3, 0x8);
    for (int index : {3, 4, 12})
        w.set(24, index, 2400 + index);
    for (int index : {205, 206, 789, 790})
        w.set(38, index, 38000 + index);
    // 44/2: the defuse time.
    for (int index : {1, 2, 7, 8})
        w.set(44, index, 100 * index);
    // The wait between a completed match and its results screen (ms): the sample application's
    // value, its index.
    w.set(44, 17, 17);
    w.set(66, 0, 40);
    if (sampleTeams)
        game::gameConstants(
            [&](int group, int index, std::int32_t value)
            {
                if (group == 66)
                    w.set(group, index, value);
            });
    w.set(38, 793, match::GRENADE);
    w.set(38, 791, match::FLASH);
    w.set(38, 1306, match::ROCKET);
    // What the match's statistics read: weapons (71/n is weapon n), XP amounts and the damage
    // memory (45), texts (81, 83) and trophies (68/n is trophy n).
    for (int n = 0; n <= 25; ++n)
        w.set(71, n, n);
    // Entry 0 is 10, entry 2 is 30 and entry 15 is 160; entry 1 alone leaves the row with 3000.
    for (int i = 0; i <= 15; ++i)
        w.set(45, i, i == 1 ? 3000 : 10 * (i + 1));
    for (int i = 0; i <= 199; ++i)
        w.set(81, i, 1000 + i);
    for (int i = 0; i <= 50; ++i)
        w.set(68, i, i);
    w.set(83, 416, 5416);
    // The error box's texts: the first three of the language's table 0; then the results
    // screen's title and its wait for the host.
    w.set(83, 244, 0);
    w.set(83, 59, 1);
    w.set(83, 53, 2);
    w.set(83, 644, 3);
    // Entries 34 and 35 share the value 4, so both lead to the same text.
    w.set(83, 34, 4);
    w.set(83, 35, 4);
    const std::string bytes = w.finish();
    // The table loaded before is released first; a caller that had its own constants must load
    // them again afterwards.
    FreeConstants();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
}

// Answers for the device installed at the moment, and null between turns. Characters keep no
// pointer to their device, so their methods reach the right synchroniser only while that device is
// installed.
WorldSynchronizer* CurrentSynchronizer()
{
    return Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr;
}

// ---- characters

MatchCharacter::MatchCharacter(int metatype, bool main) : Main(main)
{
    m_metatype = metatype;
    // The pooled characters stand for the other devices' players.
    if (!main)
        SetFlags(match::FLAG_NETWORK_COPY);
    m_health = 100.f;
}

// The record was allocated as a byte array in MP_CreateSyncState, so it has to be deleted as one.
// A character that was never synchronised holds null, which delete[] accepts.
MatchCharacter::~MatchCharacter() { delete[] reinterpret_cast<std::uint8_t*>(m_sync); }

void MatchCharacter::Unspawn(bool)
{
    Unspawned = true;
    ++Unspawns;
}

// The synchroniser is asked first, and a refusal leaves the character untouched. Without one the
// respawn goes straight through. OnPlayerRespawn comes last, when health and flags already
// describe the living character.
void MatchCharacter::Respawn()
{
    WorldSynchronizer* sync = CurrentSynchronizer();
    if (sync && !sync->RequestRespawn(this))
        return;
    Unspawned = false;
    m_health = 100.f;
    // Makes MP_SyncStateFrom ignore the host's reports of the old death until one with positive
    // health arrives.
    m_awaitingLife = true;
    ++Respawns;
    if (sync)
        sync->OnPlayerRespawn(this);
}

// Unlike Respawn, this neither asks nor informs the synchroniser, and it leaves m_awaitingLife as
// it is.
void MatchCharacter::MPFirstSpawn()
{
    Unspawned = false;
    m_health = 100.f;
    ++FirstSpawns;
}

// Returns true when health is at or below zero after the hit. A hit the synchroniser refuses
// returns false and leaves no trace in health, attacker or Damages.
bool MatchCharacter::DamageHealth(GameObject* source, float damage, int damageType)
{
    WorldSynchronizer* sync = CurrentSynchronizer();
    // A projectile as the source tells a grenade or rocket hit.
    const int hitType = dynamic_cast<const Grenade*>(source)               ? WorldSynchronizer::HIT_GRENADE
                        : dynamic_cast<const Rocket*>(source)              ? WorldSynchronizer::HIT_ROCKET
                        : damageType == WorldSynchronizer::DAMAGE_HEADSHOT ? WorldSynchronizer::HIT_HEADSHOT
                        : damageType == WorldSynchronizer::DAMAGE_MELEE    ? WorldSynchronizer::HIT_MELEE
                                                                           : WorldSynchronizer::HIT_NORMAL;
    // The projectile's type outranks damageType here: a rocket that arrives with headshot damage
    // is requested as a rocket hit.
    if (sync && !sync->RequestHit(this, source, damage, hitType))
        return false;
    // Taken before the subtraction, so that a death is credited once. A hit of 120 on 100 health
    // leaves -20 and counts a kill; a further hit finds alive false and counts none.
    const bool alive = m_health > 0.f;
    m_health -= damage;
    // A grenade or rocket is replaced by its owner, who gets the kill; Damages below keeps the
    // projectile itself as the source.
    m_lastAttacker = source && !source->IsCharacter() ? source->GetOwner() : source;
    m_lastDamageType = damageType;
    Damages.push_back({source, damage, damageType});
    if (alive && m_health <= 0.f && m_lastAttacker)
        m_lastAttacker->IncKills(this, damageType == WorldSynchronizer::DAMAGE_HEADSHOT,
                                 damageType == WorldSynchronizer::DAMAGE_MELEE);
    return m_health <= 0.f;
}

// Shared path of the flag and bomb actions: the member pointer names the request to make, and type
// is the slot in Actions that counts it. A refusal returns false and counts nothing; without a
// synchroniser the action succeeds.
bool MatchCharacter::act(bool (WorldSynchronizer::*request)(Character*), int type)
{
    WorldSynchronizer* sync = CurrentSynchronizer();
    if (sync && !(sync->*request)(this))
        return false;
    ++Actions[type];
    return true;
}

bool MatchCharacter::CaptureFlag() { return act(&WorldSynchronizer::RequestCaptureFlag, WorldSynchronizer::MSG_CAPTURE_FLAG); }
bool MatchCharacter::RescueFlag() { return act(&WorldSynchronizer::RequestRescueFlag, WorldSynchronizer::MSG_RESCUE_FLAG); }
bool MatchCharacter::ReturnFlag() { return act(&WorldSynchronizer::RequestReturnFlag, WorldSynchronizer::MSG_RETURN_FLAG); }
bool MatchCharacter::CancelReturnFlag()
{
    return act(&WorldSynchronizer::RequestCancelReturnFlag, WorldSynchronizer::MSG_CANCEL_RETURN_FLAG);
}
bool MatchCharacter::ReturnFlagCompleted()
{
    return act(&WorldSynchronizer::RequestReturnFlagCompleted, WorldSynchronizer::MSG_RETURN_FLAG_COMPLETED);
}
bool MatchCharacter::StartDefuseBomb()
{
    if (!act(&WorldSynchronizer::RequestStartDefuseBomb, WorldSynchronizer::MSG_START_DEFUSE_BOMB))
        return false;
    // The defuser count rises only after an accepted start, and CancelDefuseBomb lowers it only
    // after an accepted cancel, so refused requests cannot unbalance it.
    if (WorldSynchronizer* sync = CurrentSynchronizer())
        sync->IncDefuserCount();
    return true;
}
bool MatchCharacter::CancelDefuseBomb()
{
    if (!act(&WorldSynchronizer::RequestCancelDefuseBomb, WorldSynchronizer::MSG_CANCEL_DEFUSE_BOMB))
        return false;
    if (WorldSynchronizer* sync = CurrentSynchronizer())
        sync->DecDefuserCount();
    return true;
}

// The buffer is made on the first call, zeroed by the trailing parentheses, and handed out again
// on later calls. The character owns it, so callers must not free it.
SyncStateGameObject* MatchCharacter::MP_CreateSyncState(int& size)
{
    if (!m_sync)
        m_sync = reinterpret_cast<SyncStateGameObject*>(new std::uint8_t[k_syncSize]());
    size = k_syncSize;
    return m_sync;
}

// Record layout, which MP_SyncStateFrom must match: X in bytes 0 to 3, Z in 4 to 7, health as a
// 16-bit integer in 8 and 9, the attacker's network id in 10 and the damage type in 11. Y is not
// carried.
void MatchCharacter::MP_SyncStateTo(SyncStateGameObject& record) const
{
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(&record);
    std::memcpy(bytes, &m_position.X, 4);
    std::memcpy(bytes + 4, &m_position.Z, 4);
    // The conversion cuts off the fraction: 62.7 travels as 62.
    const std::int16_t health = static_cast<std::int16_t>(m_health);
    std::memcpy(bytes + 8, &health, 2);
    const WorldSynchronizer* sync = CurrentSynchronizer();
    const int attacker = sync ? sync->GetNetworkId(m_lastAttacker) : -1;
    // 0xFF stands for no attacker, so a network id of 255 could not be told apart from none.
    bytes[10] = attacker < 0 ? 0xFF : static_cast<std::uint8_t>(attacker);
    bytes[11] = static_cast<std::uint8_t>(m_lastDamageType);
}

// The position is taken on every device, but health only on a client that has a synchroniser.
void MatchCharacter::MP_SyncStateFrom(const SyncStateGameObject& record)
{
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    std::memcpy(&m_position.X, bytes, 4);
    std::memcpy(&m_position.Z, bytes + 4, 4);
    WorldSynchronizer* sync = CurrentSynchronizer();
    // The host decides health; a client takes it from the host's state, a loss with its
    // attacker as the hit it was.
    if (!sync || sync->IsServer())
        return;
    std::int16_t health = 0;
    std::memcpy(&health, bytes + 8, 2);
    const float h = health;
    // Records sent before the host saw the respawn still carry the death. With health back at 100,
    // a record of 0 is skipped here; the first positive one clears the flag and is applied.
    if (m_awaitingLife && h <= 0.f)
        return;
    m_awaitingLife = false;
    GameObject* attacker = bytes[10] == 0xFF ? nullptr : sync->GetNetworkGameObject(bytes[10]);
    // A drop from 100 to 62 is replayed as a hit of 38, so attacker, damage list and kills follow
    // as for a local hit. Losses of 0.1 or less, and losses of a character already dead, are not
    // replayed.
    if (attacker && m_health > 0.f && m_health - h > 0.1f)
        DamageHealth(attacker, m_health - h, bytes[11]);
    // The host's figure is final, whether the replayed hit was accepted or refused.
    m_health = h;
}

void MatchWeapon::EncodeWeaponSettings(DataStream& stream) const
{
    stream.WriteInt(GetWeaponId());
    stream.WriteInt(Tuning);
}

// Reads the tuning alone, so the weapon id that EncodeWeaponSettings writes ahead of it must
// already have been taken from the stream.
bool MatchWeapon::DecodeWeaponSettings(DataStream& stream)
{
    Tuning = stream.ReadInt();
    return true;
}

// ---- world

MatchWorld::MatchWorld() { m_firstPlayerModelMetatype = match::MODEL_BASE; }

MatchWorld::~MatchWorld() = default;

// ---- menus

void MatchMenus::ReleaseMovie()
{
    // The list is emptied and the movie pointer nulled, so a second call, or one without a movie,
    // finds nothing to delete.
    for (MenuBase* menu : m_menus)
        delete menu;
    m_menus.clear();
    delete m_menuFX;
    m_menuFX = nullptr;
    // Nothing loaded is left for the unload of the destructor, which would stop the library.
    m_currentSwfId = -1;
}

// Gives "(none)" both without a movie and for a path that yields no text, which keeps a missing
// field distinct from one that is present but empty.
std::string MatchMenus::TextAt(const std::string& path)
{
    RenderFX* fx = GetRenderFX();
    const char* text = fx ? fx->GetText(path.c_str()) : nullptr;
    return text ? text : "(none)";
}

// ---- network

bool PipeLink::SendData(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t slot, bool)
{
    // Success is reported even for a datagram that will be lost: loss is decided later, in
    // Deliver, and the sender does not learn of it.
    ++Sent;
    Network.Post(Device, slot, bytes, length);
    return true;
}

bool PipeLink::StartServer(bool)
{
    m_isHost = true;
    return true;
}

bool PipeLink::StartClient()
{
    m_isHost = false;
    return true;
}

// For clients only, and the slot must already hold a device from AddDevice. The receive time
// starts at the current clock, so silence is measured from the moment of connecting.
bool PipeLink::Connect(int slot)
{
    if (m_isHost || slot < 0 || slot >= k_maxSlots || !GetDevice(static_cast<unsigned>(slot)))
        return false;
    Connected(static_cast<unsigned>(slot));
    m_lastReceiveTime[slot] = Now();
    return true;
}

// Traffic on a connected slot goes on to the link. On any other slot the host reacts only to a
// connection id request, 13 header bytes plus the type byte, and a client ignores everything.
void PipeLink::Receive(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t slot)
{
    if (IsDeviceConnected(slot))
    {
        m_lastReceiveTime[slot] = Now();
        OnDataRecv(bytes, length, slot);
        return;
    }
    // The host answers the request's resend, as over the transport.
    if (m_isHost && length == 14 && bytes[13] == MSG_CONNECTION_ID_REQUEST)
    {
        DeviceDetails* peer = new DeviceDetails();
        if (!AddDevice(peer, slot, false, false))
        {
            // A refused device stays with the caller, so it is deleted here; an accepted one is
            // left to the link.
            delete peer;
            return;
        }
        // The request that opened the slot is not passed on; the client's next one arrives on a
        // connected slot and reaches OnDataRecv.
        Connected(slot);
        m_lastReceiveTime[slot] = Now();
    }
}

// Queues a copy of the bytes, so the sender may reuse its buffer. A post by the host on slot 2
// goes to device 3 and arrives in its slot 0; a post by device 3 goes to device 0 and arrives in
// slot 2.
void MatchNetwork::Post(int from, std::uint8_t slot, const std::uint8_t* bytes, std::uint32_t length)
{
    // Device 0 hosts; client k is the host's link slot k − 1 and sees the host in slot 0.
    std::string data(reinterpret_cast<const char*>(bytes), length);
    const int to = from == 0 ? slot + 1 : 0;
    // Link header (13 bytes), link message 7, its 16-bit length, then the match message.
    if (length > 16 && bytes[13] == Comms::MSG_CUSTOM && to >= 0)
    {
        // The counters grow as devices are first addressed, with one for each value of the type
        // byte at offset 16.
        if (m_counts.size() <= static_cast<std::size_t>(to))
            m_counts.resize(static_cast<std::size_t>(to) + 1, std::vector<int>(256, 0));
        ++m_counts[static_cast<std::size_t>(to)][bytes[16]];
    }
    if (from == 0)
        InFlight.push_back({slot + 1, 0, std::move(data)});
    else
        InFlight.push_back({0, static_cast<std::uint8_t>(from - 1), std::move(data)});
    ++Posted;
}

// Counts messages when they are posted, so those lost on the way or sent to a silent device are
// included. An unknown device or a type outside 0 to 255 gives 0.
int MatchNetwork::Count(int to, int type) const
{
    if (to < 0 || static_cast<std::size_t>(to) >= m_counts.size() || type < 0 || type > 255)
        return 0;
    return m_counts[static_cast<std::size_t>(to)][static_cast<std::size_t>(type)];
}

// With LossPerMille at 50, remainders 0 to 49 lose the datagram, about one in twenty. Seed must
// not be 0: the shifts would leave it there and every datagram would be lost, which is why the
// constructor replaces 0 with 1.
bool MatchNetwork::lose()
{
    if (LossPerMille <= 0)
        return false;
    // A small xorshift generator: the same seed loses the same datagrams.
    Seed ^= Seed << 13;
    Seed ^= Seed >> 17;
    Seed ^= Seed << 5;
    return static_cast<int>(Seed % 1000) < LossPerMille;
}

// The number to handle is fixed at the start. Answers posted while a datagram is being received
// wait for the next call, so two devices replying to each other cannot keep this loop running.
void MatchNetwork::Deliver(std::vector<std::unique_ptr<MatchDevice>>& devices)
{
    const std::size_t count = InFlight.size();
    for (std::size_t i = 0; i < count && !InFlight.empty(); ++i)
    {
        Datagram d = std::move(InFlight.front());
        InFlight.pop_front();
        if (d.to < 0 || d.to >= static_cast<int>(devices.size()))
            continue;
        // Drawn before the silent check, so a datagram to a silent device still uses up its random
        // number and can count as lost.
        if (lose())
        {
            ++Lost;
            continue;
        }
        MatchDevice& device = *devices[static_cast<std::size_t>(d.to)];
        // A silent device reads nothing.
        if (device.silent)
            continue;
        device.pipe->Receive(reinterpret_cast<const std::uint8_t*>(d.bytes.data()),
                             static_cast<std::uint32_t>(d.bytes.size()), d.slot);
    }
}

// ---- harness

namespace
{
// The timer hook is a plain function without an object, so the clock reaches it through this
// pointer. That allows one harness at a time; with none, the time reads 0.
const std::uint32_t* s_harnessNow = nullptr;
std::uint32_t harnessNow() { return s_harnessNow ? *s_harnessNow : 0; }
} // namespace

MatchHarness::MatchHarness(const MatchOptions& options) : m_options(options)
{
    // Kept so that the destructor can put back the clock that was in use before.
    m_previousClock = korin::os::Timer::RealTime;
    s_harnessNow = &m_now;
    korin::os::Timer::RealTime = &harnessNow;
    LoadMatchConstants(options.sampleTeams);
    m_network.LossPerMille = options.lossPerMille;
    m_network.Seed = options.seed ? options.seed : 1;
    const int devices = options.clients + 1;
    for (int i = 0; i < devices; ++i)
    {
        auto device = std::make_unique<MatchDevice>();
        device->index = i;
        // Online there is no link yet; Frame and Connect ask the application for the one it holds
        // by then.
        if (options.online)
            device->link = nullptr;
        else if (options.udp)
            device->link = new UdpLink();
        else
            device->link = device->pipe = new PipeLink(m_network, i);
        device->app = std::make_unique<MatchApp>(device->link);
        device->name = i == 0 ? "Host" : "Client" + std::to_string(i);
        // Values that differ by device show whose data arrived: device 2 has signature 12 and 3000
        // XP.
        device->killSignature = 10 + i;
        device->xp = 1000 * (i + 1);
        device->player = std::make_unique<MatchCharacter>(match::MODEL_BASE + 1, true);
        device->player->Held = &device->weapon;
        device->world.Player = device->player.get();
        // With pooledPerOutfit at 2, the world gets two network copies of every outfit. They share
        // the device's one weapon with its player.
        for (int outfit = 0; outfit < WorldSynchronizer::k_outfitCount; ++outfit)
            for (int n = 0; n < options.pooledPerOutfit; ++n)
            {
                device->pool.push_back(std::make_unique<MatchCharacter>(match::MODEL_BASE + outfit, false));
                device->pool.back()->Held = &device->weapon;
                device->world.AddObject(device->pool.back().get());
            }
        device->gameplay.TheWorld = &device->world;
        device->gameplay.LoadedWorld = WorldSynchronizer::MapIndexToWorldId(options.mapIndex);
        MultiplayerMatchSettings& s = device->settings;
        // All devices start with the counter at -1. A host that is not online moves on to 0 below;
        // online, the host keeps -1 like the others.
        WorldSynchronizer::SetSettingsCounter(s, -1);
        WorldSynchronizer::SetMatchStateSerial(s, 0);
        if (i == 0)
        {
            s.SetWorldId(WorldSynchronizer::MapIndexToWorldId(options.mapIndex));
            s.SetMatchType(options.matchType);
            s.SetScoreLimit(options.scoreLimit);
            s.SetTimeLimit(options.timeLimitMinutes);
            s.SetMaxPlayers(WorldSynchronizer::k_maxPlayers);
            if (!options.online)
                WorldSynchronizer::SetSettingsCounter(s, 0);
        }
        m_devices.push_back(std::move(device));
    }
    // The texts the devices show, made after the applications (each makes a string manager of
    // its own, empty, which would be the current one).
    m_strings = std::make_unique<StringMgr>(0);
    {
        const std::string language = buildLanguageFile(
            {{"match", {{"HOST_LEFT", match::TEXT_HOST_LEFT}, {"LINK_LOST", match::TEXT_LINK_LOST},
                        {"WIFI_LOST", match::TEXT_WIFI_LOST}, {"WINNER", match::TEXT_WINNER},
                        {"WAITING", match::TEXT_WAITING}}}});
        // The stream is given a writable buffer, which the const string cannot supply. The copy
        // lives until the end of this block, past the last read.
        std::string copy = language;
        BufferStream buffer(1, static_cast<int>(copy.size()), copy.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        m_strings->LoadTables(stream);
    }
    Application::s_instance = nullptr;
    // A failure is printed and the harness carries on, so tests of these screens have to check
    // what they find.
    if (options.resultsScreens && !loadResultsScreens())
        std::fprintf(stderr, "MatchHarness: the results screens could not be loaded\n");
    // Seeded once everything is made: teams, outfits and bombs follow the seed.
    // Spread over the generator's range: nearby small seeds would start alike.
    korin::os::Randomizer::Seed =
        static_cast<std::int32_t>(1 + (static_cast<std::uint64_t>(options.seed) * 2654435761u) % 2147483398u);
    if (options.online)
    {
        m_relay = std::make_unique<MatchRelay>();
        // A relay that does not start is dropped, and Frame then skips it; the constructor itself
        // reports nothing.
        if (!m_relay->Start())
            m_relay.reset();
        return;
    }
    if (options.udp)
        return;
    // As the application opens its link: the host hosts; each client has found the host (its
    // search's record in slot 0) and joins it. The host makes a client's slot when the client's
    // first packet comes (Connect).
    PipeLink& host = *m_devices[0]->pipe;
    host.StartServer(true);
    host.ResetQueue();
    host.m_alreadyConnected = true;
    for (int i = 1; i < devices; ++i)
    {
        PipeLink& client = *m_devices[static_cast<std::size_t>(i)]->pipe;
        client.StartClient();
        client.ResetQueue();
        // Slot 0 needs its device first, since Connect refuses an empty slot.
        client.AddDevice(new DeviceDetails(), 0, false, false);
        client.Connect(0);
    }
}

// Adds the losses of the in-memory network to those of the UDP relays. A run uses at most one of
// the two, so the other part is zero.
std::uint64_t MatchHarness::LostDatagrams() const
{
    std::uint64_t lost = m_network.Lost;
    for (const auto& device : m_devices)
        if (device->relay)
            lost += static_cast<std::uint64_t>(device->relay->counts().dropped);
    return lost;
}

bool MatchHarness::connectUdp(int maxFrames)
{
    // The host binds a free port on 127.0.0.1; each client finds it through its relay, one
    // after the other so that connection ids follow the devices.
    Install(0);
    UdpLink& host = static_cast<UdpLink&>(*m_devices[0]->link);
    // Port 0 asks for a free one. StartServer has to replace it with the real port, and a 0 that
    // remains is taken as failure below.
    host.m_port = 0;
    host.GetLocalDeviceName();
    host.StartServer(true);
    host.ResetQueue();
    host.m_alreadyConnected = true;
    Uninstall();
    if (host.m_port == 0)
        return false;
    for (int i = 1; i < DeviceCount(); ++i)
    {
        MatchDevice& device = Device(i);
        LossyRelay::Shares shares;
        // Options count per thousand and the relay takes fractions, so 50 becomes 0.05.
        shares.drop = m_options.lossPerMille / 1000.0;
        shares.duplicate = m_options.duplicatePerMille / 1000.0;
        shares.reorder = m_options.reorderPerMille / 1000.0;
        // Adding the device index gives each client's relay a random sequence of its own that
        // still repeats from run to run.
        device.relay =
            std::make_unique<LossyRelay>(host.m_port, shares, m_options.seed + static_cast<std::uint32_t>(i));
        if (!device.relay->ok())
            return false;
        Install(i);
        UdpLink& client = static_cast<UdpLink&>(*device.link);
        std::snprintf(client.m_hostName, sizeof(client.m_hostName), "127.0.0.1");
        // The client is given its relay's port instead of the host's, so its traffic passes
        // through the losses.
        client.m_port = device.relay->port();
        client.GetLocalDeviceName();
        client.StartClient();
        client.DiscoverServers();
        client.ResetQueue();
        Uninstall();
        // The next client does not start before this one holds the id equal to its index. The
        // frame limit applies to each client separately.
        const bool joined = RunUntil(
            [&]
            {
                Install(i);
                const int id = device.link->GetConnectionId();
                Uninstall();
                return id == i;
            },
            maxFrames);
        if (!joined)
            return false;
    }
    return true;
}

bool MatchHarness::loadResultsScreens()
{
    // A folder of its own holds the movie, as the application's data folder does.
    m_folder = std::make_unique<TempFolder>("tarn_match");
    if (!m_folder->valid())
        return false;
    const std::string path = "data/menus/hud_mp.swf";
    const std::vector<std::uint8_t> movie = MultiplayerHudMovie(1024, 600).file();
    if (!writeBytes(*m_folder / path, std::string(movie.begin(), movie.end())))
        return false;
    // The index gives the movie's path an id, and the file manager made from the same bytes
    // resolves that id for LoadSWF.
    ResArrayWriter index;
    const int id = index.add(path);
    const std::string bytes = index.finish();
    m_previousFiles = FileManager::s_mgr;
    FileManager::s_mgr = new FileManager(bytes.data(), static_cast<int>(bytes.size()));
    m_previousAppPath = m_gAppPath;
    // Held in a member because m_gAppPath points into its characters and is read after this
    // function returns.
    m_appRoot = m_folder->path();
    m_gAppPath = m_appRoot.data();
    // Set once the globals have been replaced. The early returns above leave it unset, so the
    // destructor restores only what was really changed.
    m_moviesLoaded = true;
    bool loaded = true;
    for (auto& device : m_devices)
    {
        Install(device->index);
        device->menus.LoadSWF(id);
        // The flag is updated after each load instead of ending the loop, so the remaining devices
        // still get their movie when one lacks the menu.
        loaded = loaded && device->menus.GetMenuByName("menu_stats") != nullptr;
        Uninstall();
    }
    return loaded;
}

// Order matters here: synchronisers first, then the movies, then the library and file manager they
// share, and at the end the global pointers, clock and constants.
MatchHarness::~MatchHarness()
{
    Uninstall();
    for (auto& device : m_devices)
    {
        // The synchroniser goes before the world and characters it points at.
        Install(device->index);
        // Destroyed while its own device is installed, so that its teardown finds that device's
        // singletons.
        device->sync.reset();
        Uninstall();
    }
    if (m_moviesLoaded)
    {
        // Every device's movie goes before the player library they share stops.
        for (auto& device : m_devices)
            device->menus.ReleaseMovie();
        RenderFX::Finalize();
        delete FileManager::s_mgr;
        FileManager::s_mgr = m_previousFiles;
        m_gAppPath = m_previousAppPath;
    }
    Application::s_instance = nullptr;
    Gameplay::s_instance = nullptr;
    SoundManager::s_instance = nullptr;
    // The hook goes back before the pointer to this harness's time is cleared.
    korin::os::Timer::RealTime = m_previousClock;
    s_harnessNow = nullptr;
    FreeConstants();
}

// Makes one device current, saving the one before it through Uninstall. GameSettings is a single
// object shared by all devices: only match settings, name and XP are exchanged, and everything
// else in it carries over.
void MatchHarness::Install(int index)
{
    // Nothing is copied in again for the device already current. An edit to its stored settings
    // while installed has no effect and is overwritten by Uninstall.
    if (m_current == index)
        return;
    Uninstall();
    MatchDevice& device = Device(index);
    Application::s_instance = device.app.get();
    Gameplay::s_instance = &device.gameplay;
    SoundManager::s_instance = &device.sound;
    MenuManager::s_instance = &device.menus;
    GameSettings* settings = GameSettings::GetInstance();
    settings->Multiplayer() = device.settings;
    // Name and XP go in on each switch but are not copied back, so changes the game makes to them
    // last until the next Install.
    settings->SetMultiplayerName(device.name.c_str());
    settings->SetXPWifi(device.xp);
    WorldSynchronizer::s_requestedMatchSettings = device.requestedSettings;
    if (device.online)
        MerlinManager::Singleton = device.online;
    m_current = index;
}

// Copies the match settings and the requested settings back into the device, which has to happen
// while m_current still names it. Does nothing when no device is installed, so it may be called
// twice.
void MatchHarness::Uninstall()
{
    if (m_current < 0)
        return;
    Device(m_current).settings = GameSettings::GetInstance()->Multiplayer();
    Device(m_current).requestedSettings = WorldSynchronizer::s_requestedMatchSettings;
    if (Device(m_current).online)
        MerlinManager::Singleton = nullptr;
    Application::s_instance = nullptr;
    Gameplay::s_instance = nullptr;
    SoundManager::s_instance = nullptr;
    MenuManager::s_instance = nullptr;
    m_current = -1;
}

// Runs a piece of test code as one device, then returns to the device that was current before, if
// there was one. Calls can therefore be nested.
void MatchHarness::With(int index, const std::function<void()>& what)
{
    const int previous = m_current;
    Install(index);
    what();
    Uninstall();
    if (previous >= 0)
        Install(previous);
}

// One step of dt milliseconds for all devices, with the clock moved once. What the host posts in
// its turn is delivered before client 1 has its own; an answer from client 1 reaches the host's
// link after the host's turn in the same frame.
void MatchHarness::Frame(int dt)
{
    m_now += static_cast<std::uint32_t>(dt);
    for (auto& device : m_devices)
    {
        // A silent device neither updates nor sends, while time goes on for the others, as if it
        // had vanished from the network.
        if (device->silent)
            continue;
        Install(device->index);
        // Online, the device's link is whatever its application holds now.
        device->link = device->app->GetComms();
        if (device->link)
            device->link->update();
        // Every relay is pumped in every device's turn, after the link has sent. A datagram held
        // for reordering thus waits until the next turn at the latest, not a whole frame.
        for (auto& other : m_devices)
            if (other->relay)
                other->relay->pump();
        if (m_relay)
            m_relay->Pump();
        if (device->sync)
        {
            // Incoming messages are applied first, so the state sent next already includes them.
            device->sync->UpdateIncoming(dt);
            device->sync->SendWorldState(dt);
            // On an online link the check also counts down the score upload, which the online
            // tests drive themselves.
            if (device->link && device->link->GetConnectionType() != 2)
            {
                // As in the gameplay state's frame, the end of the match is looked at only while
                // the link holds.
                const bool going = device->gameplay.ConnectionStep(dt);
                if (going && m_options.resultsScreens)
                    device->gameplay.MatchEndStep(dt);
            }
        }
        Uninstall();
        m_network.Deliver(m_devices);
    }
}

// The condition is tested before each frame and once after the last, so maxFrames of 0 still tests
// it once. Frame leaves no device installed; a condition that needs the singletons must install
// one itself.
bool MatchHarness::RunUntil(const std::function<bool()>& condition, int maxFrames, int dt)
{
    for (int i = 0; i < maxFrames; ++i)
    {
        if (condition())
            return true;
        Frame(dt);
    }
    return condition();
}

bool MatchHarness::Connect(int maxFrames)
{
    // UDP runs get ten times the frames, and that for each client, since they join one after
    // another.
    if (m_options.udp)
        return connectUdp(maxFrames * 10);
    // Online, each device's id is its order of arrival at the relay (the relay itself is 0).
    const bool online = m_options.online;
    return RunUntil(
        [this, online]
        {
            for (auto& device : m_devices)
                if (device->index > 0 || online)
                {
                    Install(device->index);
                    Comms* link = device->app->GetComms();
                    const int id = link ? link->GetConnectionId() : -1;
                    Uninstall();
                    // Offline, client 2 must hold exactly id 2. Online, any id from 1 up will do,
                    // and the -1 of a missing link counts as not connected.
                    if (online ? id < 1 : id != device->index)
                        return false;
                }
            return true;
        },
        maxFrames);
}

bool MatchHarness::AwaitSettings(int index, int maxFrames)
{
    bool known = false;
    for (int i = 0; i < maxFrames && !known; ++i)
    {
        Install(index);
        known = WorldSynchronizer::UpdateMultiplayerMatchSettings();
        Uninstall();
        // No frame runs after the settings are known, so the caller continues from the very state
        // in which they were found.
        if (!known)
            Frame(16);
    }
    return known;
}

// Settings must have arrived before the synchroniser is made. Returns false, with no synchroniser
// created, when they do not come within maxFrames.
bool MatchHarness::Join(int index, int maxFrames)
{
    MatchDevice& device = Device(index);
    if (!AwaitSettings(index, maxFrames))
        return false;
    Install(index);
    // Init reads the kill signature; setting it saves the profile, so only here.
    GameSettings* profile = GameSettings::GetInstance();
    if (profile->GetKillSignature() != device.killSignature)
        profile->SetKillSignature(device.killSignature);
    device.sync = std::make_unique<WorldSynchronizer>(&device.world);
    // Gameplay receives a plain pointer before Init runs; the device remains the owner.
    device.gameplay.Sync = device.sync.get();
    device.sync->Init();
    Uninstall();
    return true;
}

// Connects all links, joins the devices with the host first, then waits for agreement: with two
// clients, each of the three synchronisers must count 3 players. Any stage that runs out of frames
// returns false and leaves the devices as far as they got.
bool MatchHarness::StartMatch(int maxFrames)
{
    // Clients take their slots one join at a time over the link: a larger match needs the
    // caller's frames for it too.
    if (!Connect(maxFrames))
        return false;
    for (int i = 0; i < DeviceCount(); ++i)
        if (!Join(i))
            return false;
    const int players = DeviceCount();
    return RunUntil(
        [this, players]
        {
            for (auto& device : m_devices)
                if (!device->sync || device->sync->GetPlayerCount() != players)
                    return false;
            return true;
        },
        maxFrames);
}

} // namespace test
} // namespace tarn
