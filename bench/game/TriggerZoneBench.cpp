// Trigger zones: 50 zones, each watching its own 100 objects, for one tick (each zone's Update
// tests every watched object against its box and counts entries and exits), against a plain
// loop of the same tests over the same objects: the box, then, for an object over it, whether it
// is spawned and on the zone's floor.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/TriggerZone.h"
#include "game/objects/Structs.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace {

using namespace tarn::test;
using namespace tarn::test::game;

// The 50 zones and 100 objects a zone make 5000 object tests a tick, the item count that both
// benchmarks report.
constexpr int k_zones = 50;
constexpr int k_objectsPerZone = 100;
constexpr float k_half = 100.f;

// Scene is built anew on each benchmark call, but the static's initialiser runs once, so the
// constants are encoded and loaded a single time per process.
void loadSampleConstants()
{
    static const bool loaded = [] {
        ConstantsWriter constants;
        gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        return true;
    }();
    (void)loaded;
}

class BenchWorld : public World
{
public:
    BenchWorld() { m_objectManager = new GameObjectManager(*this); }
};

// A bare object with a name and flags. The name is copied into a buffer of its own because Scene
// passes a temporary string; the extra byte holds the terminator.
class Thing : public GameObject
{
public:
    Thing(World& world, const std::string& name) : GameObject(ClassGameObject, nullptr, world)
    {
        m_name = new char[name.size() + 1];
        std::snprintf(m_name, name.size() + 1, "%s", name.c_str());
        m_flags = m_initialFlags = static_cast<std::uint32_t>(objectFlag(0));
    }
};

// A zone set up in code: the constructor fills a record with one filter name and hands it to Load,
// then Place sets the box.
class Zone : public TriggerZone
{
public:
    Zone(World& world, const std::string& name, const std::string& filter)
        : TriggerZone(ClassTriggerZone, nullptr, world)
    {
        Structs::TriggerZone record;
        record.name = new char[name.size() + 1];
        std::snprintf(record.name, name.size() + 1, "%s", name.c_str());
        record.filterNames.push_back(new char[filter.size() + 1]);
        std::snprintf(record.filterNames[0], filter.size() + 1, "%s", filter.c_str());
        record.flags = objectFlag(0);
        record.triggerId = 0;
        Load(record);
    }
    // Replaces the first box with a cube of half-width k_half round the centre: for a centre at X
    // 3000 it spans 2900 to 3100. Element 0 of m_zones must already exist, since this assigns and
    // does not add.
    void Place(const korin::core::vector3d<float>& centre)
    {
        m_zones[0] = korin::core::aabbox3d<float>(centre - korin::core::vector3d<float>(k_half, k_half, k_half),
                                                  centre + korin::core::vector3d<float>(k_half, k_half, k_half));
    }
};

// The setting both benchmarks share. The vectors hold plain pointers and delete nothing; objects
// are stored zone by zone, an order BM_PlainBoxLoop relies on to find a zone's group.
struct Scene
{
    std::unique_ptr<BenchWorld> world;
    std::vector<Zone*> zones;
    std::vector<Thing*> objects;

    Scene()
    {
        loadSampleConstants();
        world = std::make_unique<BenchWorld>();
        // A fixed seed gives each Scene of a run the same positions, so the two benchmarks test
        // the same layout.
        std::srand(7);
        GameObjectManager& list = *world->GetGameObjectManager();
        for (int z = 0; z < k_zones; ++z)
        {
            char prefix[16];
            // Two digits and the underscore keep one group's prefix from beginning another's
            // names: g01_ does not begin g10_5, while a bare g1 would.
            std::snprintf(prefix, sizeof prefix, "g%02d_", z);
            // Centres lie 1000 apart, while an object starts at most 200 from its centre and moves
            // 100, so no group reaches a neighbour's box.
            const korin::core::vector3d<float> centre(static_cast<float>(z) * 1000.f, 0.f, 0.f);
            for (int i = 0; i < k_objectsPerZone; ++i)
            {
                auto* object = new Thing(*world, std::string(prefix) + std::to_string(i));
                // About half inside the zone's box, half around it.
                object->SetPosition(centre + korin::core::vector3d<float>(static_cast<float>(std::rand() % 400 - 200),
                                                                          0.f,
                                                                          static_cast<float>(std::rand() % 400 - 200)));
                list.Add(object);
                objects.push_back(object);
            }
        }
        // Zones are made only after all the objects are in the list, so CacheObjectsToTest runs
        // against the full list. Zone 3 gets the filter g03_, which begins the names g03_0 to
        // g03_99.
        for (int z = 0; z < k_zones; ++z)
        {
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "g%02d_", z);
            auto* zone = new Zone(*world, "zone" + std::to_string(z), prefix);
            list.Add(zone);
            zone->Place(korin::core::vector3d<float>(static_cast<float>(z) * 1000.f, 0.f, 0.f));
            zone->CacheObjectsToTest();
            zones.push_back(zone);
        }
    }
};

void BM_TriggerZonesTick(benchmark::State& state)
{
    Scene scene;
    bool flip = false;
    for (auto _ : state)
    {
        // Every tick moves the objects across the zones' borders, so entries and exits happen.
        flip = !flip;
        // The step alternates, so two ticks bring an object back and the positions never drift.
        // One starting at X offset -150 goes to -50, inside the box, then out again on the next
        // tick.
        const korin::core::vector3d<float> step(flip ? 100.f : -100.f, 0.f, 0.f);
        for (Thing* object : scene.objects)
            object->SetPosition(object->GetPosition() + step);
        for (Zone* zone : scene.zones)
            zone->Update(16);
        benchmark::DoNotOptimize(scene.zones[0]->GetNumObjectsInZone());
    }
    state.SetItemsProcessed(state.iterations() * k_zones * k_objectsPerZone);
}
BENCHMARK(BM_TriggerZonesTick);

// The zones here only supply their box, floor and follow state; their Update is never called.
// Moving the objects is timed in both benchmarks, so it does not favour either.
void BM_PlainBoxLoop(benchmark::State& state)
{
    Scene scene;
    std::vector<std::vector<GameObject*>> watched(k_zones);
    std::vector<std::vector<unsigned char>> inside(k_zones);
    for (int z = 0; z < k_zones; ++z)
        for (int i = 0; i < k_objectsPerZone; ++i)
        {
            // Zone 3's object 7 is at index 307, as Scene appended the groups in zone order.
            watched[static_cast<std::size_t>(z)].push_back(scene.objects[static_cast<std::size_t>(z * k_objectsPerZone + i)]);
            // Flags start at 0, matching the zero counts, so an object found inside on the first
            // tick counts as an entry.
            inside[static_cast<std::size_t>(z)].push_back(0);
        }
    std::vector<int> counts(k_zones, 0);
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        const korin::core::vector3d<float> step(flip ? 100.f : -100.f, 0.f, 0.f);
        for (Thing* object : scene.objects)
            object->SetPosition(object->GetPosition() + step);
        for (int z = 0; z < k_zones; ++z)
        {
            const korin::core::aabbox3d<float>& box = scene.zones[static_cast<std::size_t>(z)]->GetZone(0);
            const int floor = scene.zones[static_cast<std::size_t>(z)]->GetFloorIndex();
            const bool zoneFollows = scene.zones[static_cast<std::size_t>(z)]->GetFollowObject() != nullptr;
            auto& flags = inside[static_cast<std::size_t>(z)];
            const auto& list = watched[static_cast<std::size_t>(z)];
            for (std::size_t i = 0; i < list.size(); ++i)
            {
                const GameObject* object = list[i];
                const korin::core::vector3d<float>& p = object->GetPosition();
                // The height is left out of this first test, and the edges are exclusive: with a
                // box from 2900 to 3100, an object at X 3100 is outside. The later height test
                // includes its edges.
                unsigned char now =
                    p.X > box.MinEdge.X && p.X < box.MaxEdge.X && p.Z > box.MinEdge.Z && p.Z < box.MaxEdge.Z;
                // An object over the box is in the zone only while it is spawned and on the
                // zone's floor (or within the box's height while one of them follows another).
                if (now)
                    now = !object->IsUnspawned() &&
                          (zoneFollows || object->GetFollowObject() ? p.Y >= box.MinEdge.Y && p.Y <= box.MaxEdge.Y
                                                                    : object->GetFloorIndex() == floor);
                // Both flags are promoted to int before the subtraction, so an entry gives 1, an
                // exit -1 and no change 0. The count thus stays equal to the number of flags set
                // for the zone, provided the flag is stored after it.
                counts[static_cast<std::size_t>(z)] += now - flags[i];
                flags[i] = now;
            }
        }
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * k_zones * k_objectsPerZone);
}
BENCHMARK(BM_PlainBoxLoop);

} // namespace

BENCHMARK_MAIN();
