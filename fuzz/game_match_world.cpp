// Match message streams into the real world of the sample's multiplayer map: the map is loaded
// once (the gameplay state's load on the null driver, its synchroniser made as the load makes
// it) and every input plays a match on it as the host or as a client, three peers joined. What
// the peers say reaches the game's own handlers: the characters' flag and bomb actions, their
// respawns at the peer's position, grenades and rockets thrown with the peer's velocity and fuse,
// the flags' states, hits with the peer's damage, the world states. The world runs a tick after
// each message.
//
// Input: one byte of set-up (bit 0: this device is a client; bits 1-2: the match type), then
// messages, each a sender's link slot, a length and that many bytes.
//
// Between inputs the match is put back as a new match finds it: the peers' characters unspawned,
// thrown projectiles returned to their pools, a new synchroniser made and started (flags back on
// their bases, bombs hidden), the peers joined again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "fuzz/world_fuzz_common.h"
#include "engine/IDevice.h"
#include "engine/collada/CResFileManager.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/Grenade.h"
#include "game/objects/Rocket.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/MatchMessageWriter.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SampleMatchWriter.h"

namespace {

constexpr int k_peers = 3;
constexpr int k_maxMessages = 24;
constexpr int k_tickMs = 33;
constexpr int k_finalTicks = 4;

// The link: sends go nowhere (the peers are the input), the peers are connected devices.
class MatchLink : public Comms
{
public:
    bool SendData(const std::uint8_t*, std::uint32_t, std::uint8_t, bool) override { return true; }

    // Host: id 0, the peers in link slots 0 to 2 (players 1 to 3). Client: id 1, the host in
    // link slot 0.
    void Become(bool client)
    {
        ResetQueue();
        m_isHost = !client;
        m_connectionId = client ? 1 : 0;
        m_alreadyConnected = true;
        for (unsigned slot = 0; slot < static_cast<unsigned>(k_peers); ++slot)
        {
            if (!GetDevice(slot))
                AddDevice(new DeviceDetails(), static_cast<int>(slot), false, false);
            m_connected[slot] = true;
        }
    }
};

class MatchApplication : public Application
{
public:
    explicit MatchApplication(Comms* link) { m_comms = link; }
    GameState* GetCurrentState() override { return nullptr; }
};

class MatchGameplay : public Gameplay
{
public:
    WorldSynchronizer* Sync() const { return m_synchronizer; }
    // A new match on the loaded world, as the load's end starts one.
    void NewMatch()
    {
        delete m_synchronizer;
        m_synchronizer = CreateWorldSynchronizer();
        m_synchronizer->Init();
    }
};

// Every constant a match reaches (the match's XP and rank messages name texts past the level's
// first 64 of a group): each holds its own index, with the level's values over them, as the
// level's own table has them.
void writeConstants(const tarn::test::LevelFolderOnDisk& folder)
{
    tarn::test::ConstantsWriter constants;
    for (int group = 0; group < 100; ++group)
        for (int index = 0; index < 1500; ++index)
            constants.set(group, index, index);
    tarn::test::sample::levelConstants(constants, 0);
    constants.set(3, 0, static_cast<std::int32_t>(0xFFFFF0C0u));
    constants.set(3, 1, 0x00FFF0C0);
    constants.set(3, 2, 3);
    const std::string bytes = constants.finish();
    folder.put("data/Constants.bin", bytes.data(), bytes.size());
}

struct Match
{
    tarn::test::LevelFolderOnDisk folder{true};
    MatchLink* link = nullptr;
    MatchGameplay* gameplay = nullptr;
    bool ready = false;

    Match()
    {
        if (folder.path.empty())
            return;
        writeConstants(folder);
        m_gAppPath = folder.path.data();
        link = new MatchLink();
        link->Become(false);
        auto* app = new MatchApplication(link);
        app->Init(LevelLoadHarness::CreateNullDevice());
        FileManager::Init();
        LoadConstants();
        korin::IDevice* device = app->GetDevice();
        if (!device)
            return;
        if (korin::collada::CResFileManager* files = device->getResFileManager())
            files->ResFactory = &CustomResFactory::factory;
        gameplay = new MatchGameplay();
        Gameplay::s_instance = gameplay;
        gameplay->SetWorldToLoad(tarn::test::sample::MatchWorld);
        bool done = false;
        for (int step = 0; step < LevelLoadHarness::k_loadSteps; ++step)
            gameplay->LoadWorld(done);
        ready = done && gameplay->GetWorld() && gameplay->GetWorld()->IsMultiplayerWorld() && gameplay->Sync();
        // The sample's outfits carry no launcher, so the map pools no rocket: two are pooled as a
        // map with a launcher pools them, for the peers' rocket throws to find.
        GameObjectManager* objects = ready ? gameplay->GetWorld()->GetGameObjectManager() : nullptr;
        if (objects)
        {
            for (int n = 0; n < 2; ++n)
                objects->SpawnGameObjectForPooling(GetConstant(38, 1306));
            objects->InitializeGameObjects(true);
        }
    }
};

void queue(Comms& link, std::uint8_t sender, const std::string& message)
{
    link.RequeueCustomMessage(message.data(), static_cast<std::uint32_t>(message.size()), sender);
}

// Thrown grenades and rockets go back to their pools.
void returnProjectiles(World& world)
{
    GameObjectList* list = world.GetGameObjectList();
    int walked = 0;
    for (GameObject* object = list ? list->GetFirstObject() : nullptr; object && walked < 1 << 16;
         object = object->GetNext(), ++walked)
        if ((dynamic_cast<Grenade*>(object) || dynamic_cast<Rocket*>(object)) && !object->IsUnspawned())
        {
            object->Unspawn(false);
            object->SetOwner(nullptr);
        }
}

// The peers introduce themselves as they do when a match starts: each client its own player
// to the host; the host every player to a client.
void joinPeers(Match& match, bool client)
{
    using W = tarn::test::MatchMessageWriter;
    WorldSynchronizer& sync = *match.gameplay->Sync();
    if (client)
    {
        std::vector<W::Player> players;
        for (int slot = 0; slot <= k_peers; ++slot)
        {
            W::Player player;
            player.slot = static_cast<std::uint8_t>(slot);
            player.name = "peer" + std::to_string(slot);
            player.outfit = static_cast<std::int8_t>(slot);
            players.push_back(player);
        }
        queue(*match.link, 0, W::playerInfo(players));
    }
    else
        for (int peer = 0; peer < k_peers; ++peer)
        {
            W::Player player;
            player.slot = static_cast<std::uint8_t>(peer + 1);
            player.name = "peer" + std::to_string(peer + 1);
            queue(*match.link, static_cast<std::uint8_t>(peer), W::playerInfo({player}));
        }
    sync.UpdateIncoming(k_tickMs);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::WithoutLeakScan(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Match match;
    if (!match.ready)
        std::abort();
    if (size < 1)
        return 0;
    const bool client = (data[0] & 1) != 0;
    World& world = *match.gameplay->GetWorld();

    // The last match's players leave and its projectiles land before the new match starts.
    WorldSynchronizer* last = match.gameplay->Sync();
    for (int slot = 0; slot < WorldSynchronizer::k_maxPlayers; ++slot)
        if (slot != last->GetOwnSlot())
            last->UnspawnNetworkObject(slot);
    returnProjectiles(world);
    MultiplayerMatchSettings& settings = GameSettings::GetInstance()->Multiplayer();
    settings.SetMatchType((data[0] >> 1) & 3);
    WorldSynchronizer::SetSettingsCounter(settings, 0);
    WorldSynchronizer::SetMatchStateSerial(settings, 0);
    match.link->Become(client);
    match.gameplay->NewMatch();
    joinPeers(match, client);

    std::size_t at = 1;
    for (int n = 0; n < k_maxMessages && at + 2 <= size; ++n)
    {
        const std::uint8_t sender = data[at] % k_peers;
        const std::size_t length = data[at + 1];
        at += 2;
        if (length == 0 || at + length > size)
            break;
        match.link->RequeueCustomMessage(data + at, static_cast<std::uint32_t>(length), sender);
        at += length;
        match.gameplay->Sync()->UpdateIncoming(k_tickMs);
        world.Update(k_tickMs);
    }
    for (int tick = 0; tick < k_finalTicks; ++tick)
        world.Update(k_tickMs);

    const WorldSynchronizer& sync = *match.gameplay->Sync();
    if (sync.GetPlayerCount() < 0 || sync.GetPlayerCount() > WorldSynchronizer::k_maxPlayers)
        std::abort();
    return 0;
}
