#pragma once
// Several match devices in one process: a host and its clients, each with its own link, world,
// gameplay state, sound manager, match settings and synchroniser. The synchroniser reaches all
// of these through the process-wide instances, so the harness installs a device's instances
// before that device's step and saves its settings back after it.
//
// The links are real packet layers (Comms). Their datagrams travel either through an
// in-process network that delivers them in order after each device's step and drops a seeded
// share of them (a client joins there as it does a transport's host: its link marks the host
// connected, and its first packet, the connection-id request, makes its slot on the host), or
// as UDP datagrams on 127.0.0.1 between the transports (CWlanIPhone), each client through its
// own seeded lossy relay to the host, or, for an online match, from every device to the match
// relay, each device's link opened by its own online services manager when the lobby points it
// at the relay. Each frame also runs the gameplay state's connection check (local links), which
// raises the error box into the device's recording menus, and, with the results screens, the
// end-of-match step, which pushes the results screen of the match HUD movie each device loaded.
// Time is the harness's own clock, moved only by Frame; every loop is bounded.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/CWlanIPhone.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/Grenade.h"
#include "game/objects/Rocket.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "tests/support/LossyRelay.h"
#include "tests/support/MatchRelay.h"
#include "tests/support/TempFolder.h"

class FileManager;
class MerlinManager;
class StringMgr;

namespace tarn
{
namespace test
{

// The constants the synchroniser reads, with values unlike their indices.
namespace match
{
constexpr int FLAG_NETWORK_COPY = 0x40000; // 19/18
constexpr int STATE_AWAITING = 0x200;      // 20/9
constexpr int TEAM_FIRST = 0;              // 66/1
constexpr int TEAM_SECOND = 1;             // 66/2
constexpr int FACTION_ENEMY = 16;          // 13/0
constexpr int FACTION_FRIEND = 32;         // 13/1
constexpr int GRENADE = 7930;              // 38/793
constexpr int FLASH = 7910;                // 38/791
constexpr int ROCKET = 13060;              // 38/1306
constexpr int MODEL_BASE = 900;            // metatype of outfit 0's pooled characters
constexpr int WEAPON = 4400;
} // namespace match

// The texts of the error box and of the results screen, by their string constants (83/n).
namespace match
{
constexpr const char* TEXT_HOST_LEFT = "The host has left the match"; // 83/244
constexpr const char* TEXT_LINK_LOST = "The connection was lost";     // 83/59
constexpr const char* TEXT_WIFI_LOST = "Wi-Fi is off";                // 83/53
constexpr const char* TEXT_WINNER = "%s wins";                        // 83/644
constexpr const char* TEXT_WAITING = "Waiting for the host";          // 83/34, 83/35
} // namespace match

// Loads the constants above (and nothing else); with `sampleTeams`, the match teams (group 66)
// are the sample's, as the authoring kit writes them.
void LoadMatchConstants(bool sampleTeams = false);

// The gameplay state's synchroniser, or null.
WorldSynchronizer* CurrentSynchronizer();

// A player character with plain fields. Its operations call the synchroniser as the game's
// characters do: damage asks RequestHit, a respawn RequestRespawn (and OnPlayerRespawn once it
// happens), each objective action its request. A death counts the kill through the object's
// kill count (the synchroniser's score and the statistics manager) on the device where it
// happens: on the host when the hit is applied, on a client when the host's world state brings
// the lost health with its attacker.
class MatchCharacter : public Character
{
public:
    static constexpr int k_syncSize = 12;

    MatchCharacter(int metatype, bool main);
    ~MatchCharacter() override;

    bool IsMainCharacter() const override { return Main; }
    bool IsUnspawned() const override { return Unspawned; }
    void Unspawn(bool) override;
    void Respawn() override;
    void SetPosition(const korin::core::vector3d<float>& position) override { m_position = position; }
    void SetRotation(const korin::core::vector3d<float>& rotation) override { m_rotation = rotation; }
    void SetCharacterName(const char* name) override { Name = name ? name : ""; }
    const char* GetCharacterName() const override { return Name.c_str(); }
    void MPFirstSpawn() override;
    void GoToSpawnPoint() override { m_position = SpawnPosition; }
    int GetMaxHealthPoints() const override { return 100; }
    Weapon* GetCurrentWeapon() const override { return Held; }
    // A death counts the kill (by the source, or the projectile's owner).
    bool DamageHealth(GameObject* source, float damage, int damageType) override;
    bool CaptureFlag() override;
    bool RescueFlag() override;
    bool ReturnFlag() override;
    bool CancelReturnFlag() override;
    bool ReturnFlagCompleted() override;
    bool StartDefuseBomb() override;
    bool CancelDefuseBomb() override;
    SyncStateGameObject* MP_CreateSyncState(int& size) override;
    // x and z (float each), then from the host the health (int16), the last attacker's slot and
    // the last damage type (a byte each).
    void MP_SyncStateTo(SyncStateGameObject& record) const override;
    void MP_SyncStateFrom(const SyncStateGameObject& record) override;

    bool Main;
    bool Unspawned = true;
    // The weapon in hand (the statistics count a kill by it); null for none.
    Weapon* Held = nullptr;
    std::string Name;
    korin::core::vector3d<float> SpawnPosition;
    int Respawns = 0;
    int Unspawns = 0;
    int FirstSpawns = 0;
    // Damage applied, in order, with its source and type.
    struct Damage
    {
        GameObject* source;
        float amount;
        int type;
    };
    std::vector<Damage> Damages;
    // Objective actions performed, by message type (14 to 21).
    int Actions[32] = {};

private:
    bool act(bool (WorldSynchronizer::*request)(Character*), int type);
    SyncStateGameObject* m_sync = nullptr;
    int m_lastDamageType = 0;
    // Respawned, not yet seen alive in the host's world state: a state of the old death that
    // was on its way is not a new one.
    bool m_awaitingLife = false;
};

// A projectile of the pool: free while unspawned without an owner.
template <class Base> class MatchProjectile : public Base
{
public:
    explicit MatchProjectile(int metatype) { this->m_metatype = metatype; }
    bool IsUnspawned() const override { return Unspawned; }
    void Unspawn(bool) override { Unspawned = true; }
    void Respawn() override { Unspawned = false; }
    void SetPosition(const korin::core::vector3d<float>& position) override { this->m_position = position; }
    void Activate(GameObject* by, bool on) override
    {
        ActivatedBy = by;
        Active = on;
    }
    bool Unspawned = true;
    GameObject* ActivatedBy = nullptr;
    bool Active = false;
    int Throws = 0;
    GameObject* Thrower = nullptr;
    korin::core::vector3d<float> Velocity;
    int Fuse = 0;
};

class MatchGrenade : public MatchProjectile<Grenade>
{
public:
    using MatchProjectile<Grenade>::MatchProjectile;
    void Throw(GameObject* thrower, const korin::core::vector3d<float>& velocity, int fuseTime) override
    {
        ++Throws;
        Thrower = thrower;
        Velocity = velocity;
        Fuse = fuseTime;
    }
};

class MatchRocket : public MatchProjectile<Rocket>
{
public:
    using MatchProjectile<Rocket>::MatchProjectile;
    void Throw(GameObject* shooter, const korin::core::vector3d<float>& velocity) override
    {
        ++Throws;
        Thrower = shooter;
        Velocity = velocity;
    }
};

// A weapon whose tuning is one int32 after its id.
class MatchWeapon : public Weapon
{
public:
    explicit MatchWeapon(int id, int tuning) : Tuning(tuning)
    {
        m_metatype = id;
        m_type = id;
    }
    void EncodeWeaponSettings(DataStream& stream) const override;
    bool DecodeWeaponSettings(DataStream& stream) override;
    int Tuning;
};

// The world of one device: the objects the test gives it, the local player as main character,
// and pooled characters of every outfit.
class MatchWorld : public World
{
public:
    MatchWorld();
    ~MatchWorld() override;
    GameObjectList* GetGameObjectList() const override { return &Objects; }
    Character* GetMainCharacter() const override { return Player; }
    // Adds an object the world does not own.
    void AddObject(GameObject* object) { Objects.Add(object); }

    struct BorrowedList : GameObjectList
    {
        ~BorrowedList() override
        {
            for (int i = 0; i < 100000; ++i)
            {
                GameObject* first = GetFirstObject();
                if (!first)
                    break;
                Remove(first);
            }
        }
    };
    mutable BorrowedList Objects;
    MatchCharacter* Player = nullptr;
};

// Records what the synchroniser asks of the gameplay state.
class MatchGameplay : public Gameplay
{
public:
    WorldSynchronizer* GetWorldSynchronizer() const override { return Sync; }
    World* GetWorld() const override { return TheWorld; }
    // No HUD unless a test gives the device one.
    Hud* GetHud() const override { return TheHud; }
    int GetLevelResId() const override { return LoadedWorld; }
    void RestartWorld() override { ++Restarts; }
    void ChangeWorld(int worldId, bool) override { Changes.push_back(worldId); }
    void QuitToMenu() override { ++Quits; }
    WorldSynchronizer* Sync = nullptr;
    World* TheWorld = nullptr;
    Hud* TheHud = nullptr;
    int LoadedWorld = -1;
    int Restarts = 0;
    int Quits = 0;
    std::vector<int> Changes;
    // One step of the gameplay state's end-of-match test, over this device's synchroniser.
    void MatchEndStep(int dt)
    {
        m_synchronizer = Sync;
        UpdateMatchEnd(dt);
        m_synchronizer = nullptr;
    }
    // The frame's connection check, over this device's synchroniser: false when it raised the
    // error box.
    bool ConnectionStep(int dt)
    {
        m_synchronizer = Sync;
        const bool going = UpdateConnection(dt);
        m_synchronizer = nullptr;
        return going;
    }
};

// The menus of one device: they hold the message box and record what is pushed and what text
// is set where. With the results screens (MatchOptions), the menus of the match HUD movie the
// device loaded are found by name too.
class MatchMenus : public MenuManager
{
public:
    MenuBase* GetMenuByName(const char* name) override
    {
        if (name && std::string(name) == "menu_messageBox")
            return &Box;
        return MenuManager::GetMenuByName(name);
    }
    // Lets the loaded movie go but leaves the player library running for the other devices'
    // movies (the harness stops it once every device's movie is gone).
    void ReleaseMovie();
    // The text at a path of the loaded movie ("(none)" without such a text).
    std::string TextAt(const std::string& path);
    void PushMenu(MenuBase* menu) override { Pushed.push_back(menu ? menu->name : "null"); }
    void SetText(const char* name, const char* text, reel::character*, bool) override
    {
        Texts.push_back({name ? name : "", text ? text : ""});
    }
    MenuBase Box{"menu_messageBox"};
    std::vector<std::string> Pushed;
    std::vector<std::pair<std::string, std::string>> Texts;
};

class MatchSound : public SoundManager
{
public:
    int PlayEx(int id, const korin::core::vector3d<float>*, bool, float, float, int, bool, void*, int) override
    {
        Played.push_back(id);
        return 0;
    }
    void Stop(int id, int fade) override { Stopped.push_back({id, fade}); }
    std::vector<int> Played;
    std::vector<std::pair<int, int>> Stopped;
};

class MatchNetwork;

// A link that hands its datagrams to the in-process network. It hosts, joins and takes a new
// client as the transport does.
class PipeLink : public Comms
{
public:
    PipeLink(MatchNetwork& network, int device) : Network(network), Device(device) {}
    bool SendData(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t slot, bool reliable) override;
    bool StartServer(bool) override;
    bool StartClient() override;
    // Joins the host found in the slot (always 0).
    bool Connect(int slot) override;
    // A datagram from the peer of a slot: a connected peer's goes to the packet layer; on the
    // host a new client's first packet (its connection-id request alone) makes its slot.
    void Receive(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t slot);
    void SetConnectionType(int type) { m_connectionType = type; }
    MatchNetwork& Network;
    int Device;
    // Datagrams sent per frame (counted by the harness).
    int Sent = 0;
};

// The UDP transport of one device on 127.0.0.1, with Wi-Fi always on and no error shown.
class UdpLink : public CWlanIPhone
{
public:
    UdpLink() : CWlanIPhone(false) {}
    void ShowServerGone(int) override {}
    bool IsWifiEnabled() const override { return true; }
};

// The application of one device: it owns the device's link.
class MatchApp : public Application
{
public:
    explicit MatchApp(Comms* link) { m_comms = link; }
    GameState* GetCurrentState() override { return nullptr; }
};

struct MatchDevice
{
    int index = 0;
    std::unique_ptr<MatchApp> app;
    // The device's link; `pipe` is the same link in the in-process network (null over UDP).
    Comms* link = nullptr;
    PipeLink* pipe = nullptr;
    // Over UDP: a client's relay to the host.
    std::unique_ptr<LossyRelay> relay;
    // The objects outlive the world's list of them.
    std::vector<std::unique_ptr<MatchCharacter>> pool;
    std::unique_ptr<MatchCharacter> player;
    std::vector<std::unique_ptr<GameObject>> objects;
    MatchGameplay gameplay;
    MatchWorld world;
    MatchSound sound;
    MatchMenus menus;
    MatchWeapon weapon{match::WEAPON + 1, 0};
    // A silent device runs no frames: its process stands still, its link says nothing.
    bool silent = false;
    MultiplayerMatchSettings settings;
    // The process-wide "asked for the settings" mark of this device.
    bool requestedSettings = false;
    // Online: the device's online services manager (the test's), made current with the device.
    MerlinManager* online = nullptr;
    std::string name;
    int killSignature = 0;
    int xp = 0;
    std::unique_ptr<WorldSynchronizer> sync;
};

// Datagrams between the devices, delivered in order; a seeded share is lost.
class MatchNetwork
{
public:
    struct Datagram
    {
        int to;
        std::uint8_t slot;
        std::string bytes;
    };
    void Post(int from, std::uint8_t slot, const std::uint8_t* bytes, std::uint32_t length);
    // Delivers what is in flight now (what the deliveries send waits for the next call).
    void Deliver(std::vector<std::unique_ptr<MatchDevice>>& devices);
    // Loss in parts per thousand, and the generator's seed.
    int LossPerMille = 0;
    std::uint32_t Seed = 1;
    // Match messages posted to a device, by type (the first unit of each datagram).
    int Count(int to, int type) const;
    void ResetCounts() { m_counts.clear(); }
    std::deque<Datagram> InFlight;
    std::uint64_t Posted = 0;
    std::uint64_t Lost = 0;

private:
    bool lose();
    std::vector<std::vector<int>> m_counts;
};

struct MatchOptions
{
    int clients = 1;
    int matchType = WorldSynchronizer::MATCH_FREE_FOR_ALL;
    int scoreLimit = 0;
    int timeLimitMinutes = 0;
    int mapIndex = 0;
    int lossPerMille = 0;
    std::uint32_t seed = 1;
    int pooledPerOutfit = 2;
    // UDP transports on 127.0.0.1, each client through a lossy relay (loss as above).
    bool udp = false;
    // Over UDP: the relays' shares of duplicated and reordered datagrams, per thousand.
    int duplicatePerMille = 0;
    int reorderPerMille = 0;
    // An online match: no link until the device's online services manager opens one to the
    // harness's match relay; the first device holds the settings but, like every device before
    // its link connects, has none known yet.
    bool online = false;
    // The sample's team values instead of the harness's (LoadMatchConstants).
    bool sampleTeams = false;
    // Every device loads the sample's match HUD movie, its results screen "menu_stats" among its
    // menus, and each frame runs the gameplay state's end-of-match step after the connection
    // check: at the end of a match the results screen is pushed and filled on every device, and
    // the score confirmations that come later change its lines, as in the game.
    bool resultsScreens = false;
};

class MatchHarness
{
public:
    explicit MatchHarness(const MatchOptions& options);
    ~MatchHarness();
    MatchHarness(const MatchHarness&) = delete;
    MatchHarness& operator=(const MatchHarness&) = delete;

    int DeviceCount() const { return static_cast<int>(m_devices.size()); }
    MatchDevice& Device(int index) { return *m_devices[static_cast<std::size_t>(index)]; }
    WorldSynchronizer& Sync(int index) { return *Device(index).sync; }
    MatchNetwork& Network() { return m_network; }
    // Datagrams lost on the way, by the in-process network or the relays.
    std::uint64_t LostDatagrams() const;
    // Online: the match server every device's link goes to.
    MatchRelay* Relay() { return m_relay.get(); }
    // The engine's real time while the harness lives (ms).
    std::uint32_t Now() const { return m_now; }

    // Makes a device current: its application, gameplay state, sound manager and settings.
    void Install(int index);
    // Saves the current device's settings back and clears the instances.
    void Uninstall();
    // Runs `what` with the device installed.
    void With(int index, const std::function<void()>& what);

    // One frame of dt ms on every device (link update, incoming messages, world state), then
    // the network delivers.
    void Frame(int dt);
    // Frames until the condition holds; false when it still does not after maxFrames.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames, int dt = 16);

    // Links connected and every client's connection id known.
    bool Connect(int maxFrames = 200);
    // Synchronisers made, the settings exchanged, Init on every device, every player known on
    // the host and every client. Device i joins in order.
    bool StartMatch(int maxFrames = 400);
    // Runs the device's settings exchange (and frames) until it knows the settings.
    bool AwaitSettings(int index, int maxFrames = 200);
    // Exchanges settings until the device knows them, then makes its synchroniser and Init.
    bool Join(int index, int maxFrames = 200);

private:
    bool connectUdp(int maxFrames);
    bool loadResultsScreens();

    std::vector<std::unique_ptr<MatchDevice>> m_devices;
    std::unique_ptr<MatchRelay> m_relay;
    std::unique_ptr<StringMgr> m_strings;
    MatchNetwork m_network;
    MatchOptions m_options;
    std::uint32_t m_now = 1000;
    korin::os::Timer::RealTimeSource m_previousClock = nullptr;
    int m_current = -1;
    // With the results screens: the folder of the movie, its resource index and the
    // application folder, and what they replaced.
    std::unique_ptr<TempFolder> m_folder;
    std::string m_appRoot;
    FileManager* m_previousFiles = nullptr;
    char* m_previousAppPath = nullptr;
    bool m_moviesLoaded = false;
};

} // namespace test
} // namespace tarn
