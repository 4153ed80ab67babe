// The world's ray cast through rooms and portals (World::CollideRay) over an 8 × 8 grid of
// rooms with doorways, against the same 1,000 rays tested against every room's collision and
// the nearest hit kept. Both report the hits found as a counter.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/objects/GameObject.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/FigureWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "bench/game/LevelBenchFiles.h"

using namespace korin;
using namespace tarn::test;

namespace {

using tarn::bench::fitBox;
using tarn::bench::put;

constexpr int k_gridSize = 8;
constexpr int k_rays = 1000;

class NullDevice : public HeadlessDevice
{
public:
    NullDevice()
    {
        // The driver comes first: the effect provider is set through it and the scene manager is
        // constructed with it.
        VideoDriver = video::createNullDriver(this);
        VideoDriver->getMaterialRendererManager()->setEffectProvider(&collada::CColladaEffectProvider::Instance);
        SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

// Without a driver that draws, the rooms take their collision from their own meshes.
class NullApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
};

// A world over the grid's scene manager.
class RayWorld : public World
{
public:
    explicit RayWorld(CustomSceneManager* scene) { m_sceneManager = scene; }
    // The scene manager is only borrowed. This body runs before the base destructor, so World
    // finds a null pointer there and not a manager it does not own.
    ~RayWorld() override { m_sceneManager = nullptr; }
};



// The ray is the whole displacement from start, not a unit direction, so its length is also its
// reach. The thrower is not owned; it carries the room the ray starts in.
struct Ray
{
    GameObject* from;
    core::vector3d<float> start;
    core::vector3d<float> ray;
};

struct Level
{
    Level()
    {
        Folder = tarn::bench::makeGridLevelFolder("rays", k_gridSize, true);
        // Must use the same size as the folder made above, because rooms and portals are looked up
        // below by names taken from this layout.
        const LevelLayout layout = bdae::gridLayout(k_gridSize);

        App = new NullApplication();
        Device = new NullDevice();
        Scene = static_cast<CustomSceneManager*>(Device->getSceneManager());
        Scene->Init(nullptr);
        scene::ISceneNode* root = nullptr;
        {
            const collada::CColladaDatabase database("level.bdae", &CustomColladaFactory::factory);
            collada::CRootSceneNode* made = database.constructScene(Scene->getVideoDriver());
            // The scene's root takes its own reference, so the drop that follows gives up only the
            // one from construction, and the node stays valid as root after the database is gone.
            Scene->getRootSceneNode()->addChild(made);
            made->drop();
            made->onAnimate(0);
            root = made;
        }
        // Finds rooms by name for the doorways. It must be complete before they are linked, since
        // operator[] would quietly add a null room for an unknown name.
        std::map<std::string, SceneRoom*> rooms;
        for (const LevelRoom& r : layout.rooms)
        {
            scene::ISceneNode* node = Scene->getSceneNodeFromName(("room_" + r.name).c_str(), root);
            fitBox(node);
            SceneRoom* room = new SceneRoom(node, Scene);
            Scene->AddRoom(room);
            rooms[r.name] = room;
        }
        for (const LevelDoorway& door : layout.doorways)
        {
            scene::ISceneNode* node = Scene->getSceneNodeFromName(("portal_" + door.a + "_" + door.b).c_str(), root);
            fitBox(node);
            // One doorway node serves two portals: ab belongs to room a and leads to b, ba the
            // other way round. Linking then makes them a pair.
            auto* ab = new ScenePortal(node, rooms[door.b], Scene);
            auto* ba = new ScenePortal(node, rooms[door.a], Scene);
            rooms[door.a]->AddPortal(ab);
            rooms[door.b]->AddPortal(ba);
            ScenePortal::LinkPortals(*ab, *ba);
        }
        WorldOfRooms = new RayWorld(Scene);

        // One thrower per room; rays from random points of random rooms, mostly level, up to
        // three rooms long.
        std::mt19937 random(7);
        // Both ends of this distribution are included, hence the - 1. The generator's fixed seed
        // gives the same rays on every run with the same standard library.
        std::uniform_int_distribution<int> whichRoom(0, Scene->GetNumRooms() - 1);
        std::uniform_real_distribution<float> inside(60.f, 740.f), height(40.f, 360.f), turn(-1.f, 1.f),
            length(200.f, 2400.f);
        // Thrower i stands in room i, so one random index further down picks both the room's box
        // and the matching thrower.
        for (int i = 0; i < Scene->GetNumRooms(); ++i)
        {
            Throwers.push_back(new GameObject());
            Throwers.back()->SetRoom(Scene->GetRooms()[i]);
        }
        for (int k = 0; k < k_rays; ++k)
        {
            const int index = whichRoom(random);
            const core::aabbox3d<float>& box = Scene->GetRooms()[index]->GetBox();
            const core::vector3d<float> start(box.MinEdge.X + inside(random), height(random),
                                              box.MinEdge.Z + inside(random));
            core::vector3d<float> direction(turn(random), turn(random) * 0.1f, turn(random));
            // A direction shorter than 0.01 is too close to zero to normalise reliably, so X is
            // set to 1 first.
            if (direction.getLengthSQ() < 1e-4f)
                direction.X = 1.f;
            Rays.push_back({Throwers[static_cast<std::size_t>(index)], start, direction.normalize() * length(random)});
        }
    }

    // Built on the first call, before any timing starts, and kept until the program ends. Both
    // benchmarks therefore cast the same rays in the same level.
    static Level& get()
    {
        static Level* level = new Level();
        return *level;
    }

    std::string Folder;
    NullApplication* App = nullptr;
    NullDevice* Device = nullptr;
    CustomSceneManager* Scene = nullptr;
    RayWorld* WorldOfRooms = nullptr;
    std::vector<GameObject*> Throwers;
    std::vector<Ray> Rays;
};

void BM_CollideRayThroughPortals(benchmark::State& state)
{
    Level& level = Level::get();
    int hits = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter shows the hits of one pass over the 1,000 rays and
        // not a sum that grows with the iterations.
        hits = 0;
        for (const Ray& r : level.Rays)
        {
            const PhysicalMap::CollisionResult result = level.WorldOfRooms->CollideRay(r.from, r.start, r.ray, nullptr);
            // Only a distance above zero counts as a hit. The reference applies the same test,
            // which keeps the two counters comparable.
            hits += result.distance > 0.f ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_CollideRayThroughPortals)->Unit(benchmark::kMicrosecond);

// The reference: every room's collision, the nearest hit kept.
void BM_CollideRayEveryRoom(benchmark::State& state)
{
    Level& level = Level::get();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const Ray& r : level.Rays)
        {
            // Negative means nothing hit yet, so the first hit is taken whatever its distance.
            // Hits at 900, 300 and 500 leave 300.
            float nearest = -1.f;
            // No room is skipped and nothing ends the search early: 64 rooms make 64,000 tests per
            // pass.
            for (int i = 0; i < level.Scene->GetNumRooms(); ++i)
            {
                float distance = -1.f;
                core::triangle3d<float> triangle;
                core::vector3d<float> point;
                // The distance is compared only once the room reports a hit, so a miss never
                // reaches nearest.
                if (level.Scene->GetRooms()[i]->CollideRay(r.start, r.ray, distance, triangle, point) &&
                    (nearest < 0.f || distance < nearest))
                    nearest = distance;
            }
            hits += nearest > 0.f ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_CollideRayEveryRoom)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
