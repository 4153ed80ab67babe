// Automats of the soldiers: the input is read as the automat of both the guard and the player of
// the writer-made level (the sample level with only the objects the soldiers deal with); the level then runs 20 ticks
// of the longest frame the game steps (two seconds), each soldier's automat entering the input's states, checking its
// conditions and running its states' instructions on whatever the soldier has or lacks (target, record, zone, weapon,
// arms).
//
// The level loads once, on the null driver, with its own automats. Each input then restarts it
// from its checkpoint as the game does after a death: every level object is made again (the guard
// and the player reading their automats anew), the rooms, meshes and pools stay. So that a
// reproducer fails alone as it failed in a run, each restart starts from the same checkpoint file,
// and the automats of the two files are forgotten before it: a soldier the level keeps in a pool
// holds the level's own soldier automat, and the new guard would otherwise share it instead of
// reading the input. The parsed automats of the level's other objects (the arms, the weapons,
// the turret, the pickups) are kept from the load on: their files are not the input's, and a
// parsed automat is its file's records, which nothing writes after parsing, so the restart's
// objects find what parsing again would give.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>
#include <string>

#include "engine/core/os.h"
#include "fuzz/io_fuzz_common.h"
#include "fuzz/world_fuzz_common.h"
#include "game/app/Application.h"
#include "game/app/StateAutomat.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectList.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SampleObjectsWriter.h"

namespace {

constexpr const char* k_automats[] = {"data/automat/soldier.sa", "data/automat/player.sa"};
constexpr int k_ticks = 20;
constexpr int k_tickMs = Application::k_maxDt;

// FNV-1a of the input.
unsigned seedOf(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

GameObject* guardOf(World& world)
{
    GameObjectList* objects = world.GetGameObjectList();
    return objects ? objects->GetGameObjectByName("guard") : nullptr;
}

// The resource of an object's automat, −1 without one.
int automatResource(const GameObject* object)
{
    const StateAutomat* automat = object ? object->GetAutomat() : nullptr;
    return automat && automat->GetData() ? automat->GetPath()[0] : -1;
}

// The sample level with only the objects the soldiers' instructions and conditions deal with:
// the two soldiers, the gallery's cover, ammunition and marker, the vault's jump, railing,
// turret, exit and marker (the mission's objectives name the markers and the guard). The other
// objects (crates, door, racks, truck, spawner, air strike and their zones) would be made again
// at every restart and updated at every tick for nothing the automats reach.
tarn::test::LevelFolderOptions levelOptions()
{
    using namespace tarn::test::sample;
    tarn::test::LevelFolderOptions options;
    options.keptObjects = {"player", "guard", "cover_gallery", "ammo_gallery", GalleryMarker, "jump_vault",
                           "rail_vault", "rail_vault_east", TurretName, ExitZone, "obj_exit", VaultMarker};
    return options;
}

// The level loaded once, with what an input's restart starts from.
struct Level
{
    tarn::test::LevelFolderOnDisk folder{true, levelOptions()};
    std::unique_ptr<LevelLoadHarness> harness;
    World* world = nullptr;
    int resources[2] = {-1, -1};
    bool hasCheckpoint = false;
    std::string checkpoint;

    Level()
    {
        if (folder.path.empty())
            return;
        harness = std::make_unique<LevelLoadHarness>(folder.path.c_str());
        if (!harness->IsReady() || !harness->Load(folder.level.worldId) || !harness->GetWorld())
            return;
        world = harness->GetWorld();
        resources[0] = automatResource(guardOf(*world));
        resources[1] = automatResource(world->GetMainCharacter());
        keepOtherAutomats();
        std::ifstream file(World::GetCheckPointFile(), std::ios::binary);
        hasCheckpoint = file.good();
        checkpoint.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // One more user for the parsed automat of every level object and of its sub-automats, but
    // for the input's two files: the restart frees the others with their last object (the game
    // parses them again with the next), these stay parsed. Every level object reads its records
    // through the same object reader, so whichever object first asks for one of them after a
    // restart gets the same records. Never released: held by a list that outlives the level, so
    // that the leak check at the process's end finds them held.
    void keepOtherAutomats() const
    {
        static auto* kept = new std::vector<StateAutomat::Data*>;
        std::vector<const StateAutomat::Data*> input;
        for (int resource : resources)
            if (auto data = StateAutomat::s_datas.find(resource); data != StateAutomat::s_datas.end())
                input.push_back(data->second);
        const auto keep = [&](const StateAutomat* automat)
        {
            StateAutomat::Data* data = automat ? automat->GetData() : nullptr;
            if (!data || std::find(input.begin(), input.end(), data) != input.end() ||
                std::find(kept->begin(), kept->end(), data) != kept->end())
                return;
            kept->push_back(data);
            ++data->m_userCount;
        };
        GameObjectList* objects = world->GetGameObjectList();
        for (GameObject* object = objects ? objects->GetFirstObject() : nullptr; object; object = object->GetNext())
        {
            const StateAutomat* automat = object->GetAutomat();
            keep(automat);
            if (const StateAutomat::SubAutomatTable* table = automat ? automat->GetSubAutomatTable() : nullptr)
                for (const auto& sub : table->m_automats)
                    keep(sub.second);
        }
    }

    // The checkpoint file as the load left it (an input's instructions may save another).
    void putCheckpointBack() const
    {
        const char* path = World::GetCheckPointFile();
        if (!hasCheckpoint)
        {
            std::remove(path);
            return;
        }
        if (std::FILE* file = std::fopen(path, "wb"))
        {
            std::fwrite(checkpoint.data(), 1, checkpoint.size(), file);
            std::fclose(file);
        }
    }

    // The next automat of these resources reads its file again; the automats that hold the parsed
    // ones keep them and free them when they go.
    void forgetAutomats() const
    {
        for (int resource : resources)
        {
            auto data = StateAutomat::s_datas.find(resource);
            if (data == StateAutomat::s_datas.end())
                continue;
            for (auto set = StateAutomat::s_stateSets.begin(); set != StateAutomat::s_stateSets.end();)
                set = set->first.data == data->second ? StateAutomat::s_stateSets.erase(set) : std::next(set);
            StateAutomat::s_datas.erase(data);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::AbsolutePaths(argc, argv);
    fuzz::WithoutLeakScan(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The load and the restarts save the settings and the checkpoint into "data" of the working
    // folder: a folder of the target's own.
    static const std::string saves = fuzz::enterScratchFolder();
    static Level level;
    if (!level.world || !level.harness->GetGameplay() || Gameplay::s_instance)
        return 0;
    for (const char* automat : k_automats)
        level.folder.put(automat, reinterpret_cast<const char*>(data), size);
    level.forgetAutomats();
    level.putCheckpointBack();
    // The game's random source starts from the input's own seed (a hash of its bytes), not where
    // the inputs before left it: an input draws the same numbers alone as in a run, and inputs
    // that differ draw differently (a guard who sees the player on one draw and not another). The
    // engine's source starts from its fixed seed.
    std::srand(seedOf(data, size));
    korin::os::Randomizer::reset();
    // The restart reads the level's descriptor through the gameplay state of the game, which the
    // load's own gameplay state stands for while it runs.
    Gameplay* gameplay = level.harness->GetGameplay();
    Gameplay::s_instance = gameplay;
    gameplay->ReloadCheckpoint();
    Gameplay::s_instance = nullptr;
    // Without drawing no room is seen, and a room nobody sees is not updated past the player's:
    // the guard's room is woken before each tick, as being seen would.
    GameObject* guard = guardOf(*level.world);
    for (int tick = 0; tick < k_ticks; ++tick)
    {
        if (SceneRoom* room = guard ? guard->GetRoom() : nullptr)
            room->Activate(nullptr);
        level.harness->Update(k_tickMs, 1);
    }
    return 0;
}

