// The level objects: reading a level object file of 10,000 records of every class into their
// records against one read of the same bytes and a plain loop over its int32 fields; the
// manager's update walk over 2,000 objects in 40 rooms (every room active, then 8 of them)
// against a plain loop calling the same Update from a vector; and a prefix filter over 5,000
// objects against a strncasecmp loop over their names.

#include <benchmark/benchmark.h>

#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/IDevice.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/MemoryReader.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/Structs.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelObjectWriter.h"

namespace {

using namespace tarn::test;
using namespace tarn::test::game;

// Fills the game's global constant table with the values from the writers. GetConstant reads that
// table, so the fixtures call this before they create any game object.
void loadSampleConstants()
{
    // The initialiser of a static local runs once, so the fixtures and the record benchmark can
    // each call this function and only the first call loads the table.
    static const bool loaded = [] {
        ConstantsWriter constants;
        gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        // The scene manager's near layer.
        constants.set(4, 0, 100);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        return true;
    }();
    (void)loaded;
}

// ---- reading records ---------------------------------------------------------------------------

constexpr int k_records = 10000;

// A file of 10,000 records, every record type in turn, written to a temporary file.
const std::string& recordFile()
{
    // Written on the first call and kept for the rest of the process. Both reading benchmarks ask
    // for the path before their timed loops, so writing the file is not part of either figure.
    static const std::string path = [] {
        // One template record per class, 16 in all. Taken in turn over 10,000 entries, each is
        // written 625 times.
        std::vector<std::shared_ptr<GameObjectBasicRecord>> kinds = {
            std::make_shared<GameObjectBasicRecord>(ClassGameObject, -1, "prop"),
            std::make_shared<CharacterRecord>(ClassCharacter, -1, "soldier"),
            std::make_shared<VehicleRecord>(ClassVehicle, -1, "truck"),
            std::make_shared<WeaponRecord>(ClassWeapon, -1, "rifle"),
            std::make_shared<TurretRecord>(ClassTurret, -1, "turret"),
            std::make_shared<GrenadeRecord>(ClassGrenade, -1, "frag"),
            std::make_shared<RocketRecord>(ClassRocket, -1, "rocket"),
            std::make_shared<SpawnGroupRecord>(ClassSpawnGroup, -1, "group"),
            std::make_shared<SpawnPointMPRecord>(ClassSpawnPointMP, -1, "spawnmp"),
            std::make_shared<CoverZoneRecord>(ClassCoverZone, -1, "cover"),
            std::make_shared<InteractionZoneRecord>(ClassInteractionZone, -1, "use"),
            std::make_shared<FPArmsRecord>(ClassFPArms, -1, "arms"),
            std::make_shared<TriggerZoneRecord>(ClassTriggerZone, -1, "zone"),
            std::make_shared<PickableObjectRecord>(ClassPickableObject, -1, "ammo"),
            std::make_shared<WeaponRackZoneRecord>(ClassWeaponRack, -1, "rack"),
            std::make_shared<SpawnPointRecord>(ClassSpawnPoint, -1, "sp")};
        // The indexes follow the order of the list above: 1 is the character record and 3 the
        // weapon record. Inserting or moving an entry there means changing these two lines.
        kinds[1]->automat = {1, 2, 3};
        kinds[3]->lodDistances = {500, 1000};
        LevelObjectFile file;
        // Entries 0, 16, 32 and so on are the prop, so neighbouring entries differ in class and
        // the reader has to switch record type at each one.
        for (int i = 0; i < k_records; ++i)
            file.add(*kinds[static_cast<std::size_t>(i) % kinds.size()]);
        // mkstemp replaces the X's in place, so the name must be a writable array and holds the
        // real path only after the call.
        char name[] = "/tmp/tarn_bench_objects_XXXXXX";
        const int fd = mkstemp(name);
        const std::string bytes = file.finish();
        // A short write is treated like a failed open: the run stops here instead of timing a
        // truncated file.
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        close(fd);
        // atexit takes a plain function pointer, so the lambda cannot capture and needs a static
        // to reach the path. The string is constructed before the handler is registered, which
        // means the handler runs before the string is destroyed at exit.
        static std::string made = name;
        std::atexit([] { std::remove(made.c_str()); });
        return made;
    }();
    return path;
}

// Reads the whole file into memory, taking the size from the position at its end. Both reading
// benchmarks load through this function, so the cost of the file access is the same on each side.
std::vector<char> readFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    std::vector<char> bytes(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    // Fewer bytes than the measured size ends the run, since the rest of the buffer would be zeros
    // and would be parsed as if it were file content.
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
    return bytes;
}

// What the manager's Load reads: every entry within its bounds into the record of its class.
void BM_ReadLevelObjectRecords(benchmark::State& state)
{
    loadSampleConstants();
    const std::string& path = recordFile();
    std::int64_t read = 0;
    for (auto _ : state)
    {
        // Loading sits inside the timed pass, just as in the plain loop below, so the difference
        // between the two benchmarks comes from parsing the records.
        std::vector<char> bytes = readFile(path);
        MemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        // As the manager's records on the stack: each record in turn, destroyed by the next.
        Structs::RecordSlot slot;
        // The file starts with the number of records. Each record then comes as a length followed
        // by its bytes, and the length gives the entry its own bounded reader.
        const int count = in.ReadInt();
        for (int i = 0; i < count; ++i)
        {
            MemoryReader entry = in.Entry(in.ReadInt());
            // The class number stands at the front of the entry. Peeking leaves it in place for
            // ReadRecord, while the number decides which record type is built in the slot. A null
            // result is not read and not counted.
            Structs::GameObjectHeader* fields = GameObjectManager::NewRecordOfClass(entry.Peek4(), slot);
            read += fields && fields->ReadRecord(entry) ? 1 : 0;
        }
    }
    // The count runs over all passes and kIsRate divides it by the elapsed time, which gives
    // records per second.
    state.counters["records"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadLevelObjectRecords)->Unit(benchmark::kMillisecond);

// The same bytes read at once and summed as int32 values.
void BM_ReadPlainInt32Loop(benchmark::State& state)
{
    const std::string& path = recordFile();
    for (auto _ : state)
    {
        std::vector<char> bytes = readFile(path);
        std::int64_t sum = 0;
        // The bound i + 4 <= size stops before a partial value, so up to three bytes at the end
        // are left out: a size of 10 gives the values at 0 and 4.
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        {
            std::int32_t value;
            // Copying through memcpy reads an int32 out of a char buffer without breaking the
            // aliasing rules, and compilers turn it into a plain load.
            std::memcpy(&value, bytes.data() + i, 4);
            sum += value;
        }
        // Without a visible use of the sum the compiler could drop the whole loop.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadPlainInt32Loop)->Unit(benchmark::kMillisecond);

// ---- the update walk ---------------------------------------------------------------------------

constexpr int k_rooms = 40;
constexpr int k_objects = 2000;

// An object whose Update does almost nothing, so that the time measured is that of reaching the
// objects and not of the work inside them.
class BenchObject : public GameObject
{
public:
    BenchObject(World& world, const char* name) : GameObject(ClassGameObject, nullptr, world)
    {
        const std::size_t length = std::strlen(name);
        // The base gets a null record, so the name is set here, in a heap copy with room for the
        // terminator.
        m_name = new char[length + 1];
        std::memcpy(m_name, name, length + 1);
    }
    // The term Sum % 7 makes each call depend on the result of the one before, so calls cannot be
    // merged. With dt 33 the sum goes from 0 to 33, then to 33 + 33 + 5 = 71.
    void Update(int dt) override { Sum += dt + Sum % 7; }
    std::int64_t Sum = 0;
};

class BenchCharacter : public Character
{
public:
    explicit BenchCharacter(World& world) : Character(ClassCharacter, nullptr, world) {}
    void Update(int dt) override { Sum += dt; }
    std::int64_t Sum = 0;
};

// Re-exports members of World through using declarations, so that the fixture can wire up the
// managers, the player and the clock by hand.
class BenchWorld : public World
{
public:
    using World::m_mainCharacter;
    using World::m_objectManager;
    using World::m_sceneManager;
    using World::m_worldClock;
    ~BenchWorld() override
    {
        // The base destructor runs after this body and so finds both pointers null.
        m_sceneManager = nullptr;
        m_mainCharacter = nullptr;
    }
};

// 40 rooms in a row, each with a portal to the next and back, 50 objects in each; the player in
// the first.
struct Rooms
{
    // Order matters here: constants, application and device come first, then the scene manager and
    // object manager are attached to the world, and only then are rooms and objects made, since
    // their constructors and Add calls work with those managers.
    Rooms()
    {
        loadSampleConstants();
        if (!Application::s_instance)
            Application::CreateInstance();
        Device = LevelLoadHarness::CreateNullDevice();
        // The cast is unchecked and relies on the harness's device carrying a CustomSceneManager.
        Scene = static_cast<CustomSceneManager*>(Device->getSceneManager());
        Scene->Init(&TheWorld);
        TheWorld.m_sceneManager = Scene;
        Manager = new GameObjectManager(TheWorld);
        TheWorld.m_objectManager = Manager;
        for (int i = 0; i < k_rooms; ++i)
        {
            auto* node = new korin::scene::CEmptySceneNode();
            Scene->getRootSceneNode()->addChild(node);
            // Gives up the reference held since new. The node is still used below, kept alive by
            // the root node it was added to.
            node->drop();
            auto* room = new SceneRoom(node, Scene);
            Scene->AddRoom(room);
            List.push_back(room);
        }
        // Makes 39 pairs for 40 rooms, so the first and last room have one portal and the others
        // two. For i = 0, forward leads to room 1 and hangs in room 0, while back leads to room 0
        // and hangs in room 1. Both share one node.
        for (int i = 0; i + 1 < k_rooms; ++i)
        {
            auto* node = new korin::scene::CEmptySceneNode();
            Scene->getRootSceneNode()->addChild(node);
            node->drop();
            auto* forward = new ScenePortal(node, List[static_cast<std::size_t>(i + 1)], Scene);
            auto* back = new ScenePortal(node, List[static_cast<std::size_t>(i)], Scene);
            List[static_cast<std::size_t>(i)]->AddPortal(forward);
            List[static_cast<std::size_t>(i + 1)]->AddPortal(back);
        }
        Player = new BenchCharacter(TheWorld);
        Manager->Add(Player);
        List[0]->AddObject(Player);
        TheWorld.m_mainCharacter = Player;
        for (int i = 0; i < k_objects; ++i)
        {
            // Every third object, starting with 0, is a guard: 667 guards and 1,333 crates.
            auto* object = new BenchObject(TheWorld, i % 3 ? "crate" : "guard");
            Manager->Add(object);
            // Dealt out in turn: objects 0, 40, 80 and so on share room 0. Activating the first 8
            // rooms therefore covers 400 of the 2,000 objects. The player is extra and is not in
            // the vector the plain loop walks.
            List[static_cast<std::size_t>(i % k_rooms)]->AddObject(object);
            Objects.push_back(object);
        }
    }

    // Runs inside the timed pass, before each walk, so activating the rooms is part of the
    // measured cost.
    void activate(int count)
    {
        for (int i = 0; i < count; ++i)
            List[static_cast<std::size_t>(i)]->Activate(nullptr);
    }

    // Allocated once and not deleted, so no game object is torn down during static destruction.
    // Both update benchmarks use this one instance, and the clock and the objects' stamps carry
    // over from one to the other.
    static Rooms& get()
    {
        static Rooms* rooms = new Rooms();
        return *rooms;
    }

    BenchWorld TheWorld;
    korin::IDevice* Device = nullptr;
    CustomSceneManager* Scene = nullptr;
    GameObjectManager* Manager = nullptr;
    BenchCharacter* Player = nullptr;
    std::vector<SceneRoom*> List;
    std::vector<GameObject*> Objects;
};

void BM_UpdateGameObjects(benchmark::State& state)
{
    Rooms& rooms = Rooms::get();
    const int active = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        rooms.activate(active);
        rooms.TheWorld.m_worldClock += 33;
        rooms.Manager->UpdateGameObjects(33);
    }
    state.counters["rooms"] = rooms.Manager->GetRoomsVisited();
    state.counters["updated"] = rooms.Manager->GetObjectsUpdated();
}
BENCHMARK(BM_UpdateGameObjects)->Arg(k_rooms)->Arg(8);

// The same objects from a vector, with what every update needs of each: an object waiting to be
// unspawned or unspawned is not updated, and an object is updated once per tick (stamped).
void BM_UpdatePlainLoop(benchmark::State& state)
{
    Rooms& rooms = Rooms::get();
    // Both state masks are joined before the loop, so skipping an object costs a single test.
    const std::uint32_t skipped = static_cast<std::uint32_t>(GetConstant(20, 6) | GetConstant(20, 8));
    for (auto _ : state)
    {
        // The clock has to move on in every pass. An object stamped 33 in one pass is updated
        // again at 66, but with the clock still at 33 the test for an earlier stamp would fail and
        // the pass would update nothing.
        rooms.TheWorld.m_worldClock += 33;
        const int now = rooms.TheWorld.m_worldClock;
        for (GameObject* object : rooms.Objects)
            if (!(object->GetState() & skipped) && object->GetLastUpdateTime() < now)
            {
                object->SetLastUpdateTime(now);
                object->Update(33);
            }
    }
    state.counters["updated"] = static_cast<double>(rooms.Objects.size());
}
BENCHMARK(BM_UpdatePlainLoop);

// ---- the prefix filter -------------------------------------------------------------------------

constexpr int k_named = 5000;

// The list and the array of names hold the same objects in the same order, so the filter and the
// plain loop look at identical input.
struct Named
{
    Named()
    {
        loadSampleConstants();
        // Three of the six words start with "guard" when case is ignored. Over 5,000 objects that
        // makes 834 + 833 + 833 = 2,500 matches for the plain loop.
        static const char* const words[] = {"crate", "guard", "Guard_elite", "zone_door", "marker", "GUARDIAN"};
        for (int i = 0; i < k_named; ++i)
        {
            const std::string name = std::string(words[i % 6]) + "_" + std::to_string(i);
            auto* object = new BenchObject(TheWorld, name.c_str());
            List.Add(object);
            // Points into the object's own name buffer, so the entry is good only while the object
            // lives.
            Names.push_back(object->GetName());
        }
        // Sized for the case where every object matches, so neither benchmark has to grow it while
        // being timed.
        Out.resize(k_named);
    }
    static Named& get()
    {
        static Named* named = new Named();
        return *named;
    }
    World TheWorld;
    GameObjectList List;
    std::vector<const char*> Names;
    std::vector<GameObject*> Out;
};

void BM_FillListPrefix(benchmark::State& state)
{
    Named& named = Named::get();
    const IterationConditionPrefix guards("guard");
    int count = 0;
    for (auto _ : state)
    {
        // Out has k_named elements, the same number that is passed here.
        named.List.FillList(&guards, k_named, named.Out.data(), count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = count;
}
BENCHMARK(BM_FillListPrefix);

void BM_StrncasecmpLoop(benchmark::State& state)
{
    Named& named = Named::get();
    int count = 0;
    for (auto _ : state)
    {
        // Reset in each pass, so the counter reports the matches of one pass and not their total.
        count = 0;
        // A match stores its index plus one, cast to a pointer, in place of an object address.
        // That costs the same write as the real filter, and the value is not dereferenced.
        for (std::size_t i = 0; i < named.Names.size(); ++i)
            if (strncasecmp(named.Names[i], "guard", 5) == 0)
                named.Out[static_cast<std::size_t>(count++)] = reinterpret_cast<GameObject*>(i + 1);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = count;
}
// none
BENCHMARK(BM_StrncasecmpLoop);

} // namespace

BENCHMARK_MAIN();
