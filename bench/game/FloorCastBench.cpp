// Floor casts on a floor of 20,000 triangles: PhysicalMap::CollideFloor from random points, and
// RetestFloor on a triangle that is still under the point, against a plain loop of vertical
// ray-triangle tests over the same triangles. Items are casts.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CResFileManager.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ITriangleSelector.h"
#include "engine/video/CNullDriver.h"
#include "game/app/FileManager.h"
#include "game/characters/PhysicalMap.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/FloorWriter.h"
#include "tools/writers/ResArrayWriter.h"

using namespace korin;
using namespace tarn::test;
typedef core::vector3d<float> V3;

namespace {

// Every benchmark casts from the same 1,000 points, so that an iteration of each is the same
// work; the items counters give the rate per cast.
constexpr int Casts = 1000;

class BenchDevice : public HeadlessDevice
{
public:
    BenchDevice()
    {
        VideoDriver = video::createNullDriver(this);
        SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

// An application folder with one floor resource, a ramp of 100 x 100 cells of two triangles
// over (0, 0)-(5000, 5000); the map over it, its triangles and the cast points.
struct Floors
{
    std::string Folder;
    char AppPath[512] = {};
    BenchDevice* Device = nullptr;
    std::unique_ptr<PhysicalMap> Map;
    std::vector<core::triangle3d<float>> Triangles;
    std::vector<V3> Points;

    Floors()
    {
        char pattern[] = "/tmp/tarn_bench_floor_XXXXXX";
        Folder = mkdtemp(pattern);
        static std::string made;
        made = Folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        if (chdir(Folder.c_str()) != 0)
            std::perror("chdir");
        std::snprintf(AppPath, sizeof AppPath, "%s", Folder.c_str());
        m_gAppPath = AppPath;
        std::filesystem::create_directories(Folder + "/data/3d");
        std::ofstream(Folder + "/data/3d/bench_floor.bdae", std::ios::binary)
            << floorScene({{"ground", {FloorPiece{0, 0, 5000, 5000, 0, 200, true, 100}}}});
        ResArrayWriter index;
        const int id = index.add("data/3d/bench_floor.bdae");
        const std::string bytes = index.finish();
        FileManager::s_mgr = new FileManager(bytes.data(), static_cast<int>(bytes.size()));
        Device = new BenchDevice();
        Device->getResFileManager()->ResFactory = &CustomResFactory::factory;
        Map = std::make_unique<PhysicalMap>(1, &id, Device->getSceneManager());
        scene::ITriangleSelector* selector = Map->GetFloor(0)->GetNode()->getTriangleSelector();
        Triangles.resize(static_cast<std::size_t>(selector->getTriangleCount()));
        std::int32_t count = 0;
        selector->getTriangles(Triangles.data(), static_cast<std::int32_t>(Triangles.size()), count, nullptr);
        Triangles.resize(static_cast<std::size_t>(count));
        std::mt19937 random(5);
        for (int i = 0; i < Casts; ++i)
            Points.push_back(V3(static_cast<float>(random() % 4990) + 5.f, 400.f, static_cast<float>(random() % 4990) + 5.f));
    }

    static Floors& get()
    {
        static Floors* floors = new Floors();
        return *floors;
    }
};

Floors& floors() { return Floors::get(); }

void BM_CollideFloor(benchmark::State& state)
{
    Floors& f = floors();
    for (auto _ : state)
        for (const V3& p : f.Points)
            benchmark::DoNotOptimize(f.Map->CollideFloor(p, -1, false).distance);
    state.SetItemsProcessed(state.iterations() * Casts);
    state.counters["triangles"] = static_cast<double>(f.Triangles.size());
}

void BM_RetestFloor(benchmark::State& state)
{
    Floors& f = floors();
    std::vector<PhysicalMap::CollisionResult> previous;
    for (const V3& p : f.Points)
        previous.push_back(f.Map->CollideFloor(p, -1, false));
    for (auto _ : state)
        for (std::size_t i = 0; i < f.Points.size(); ++i)
            benchmark::DoNotOptimize(f.Map->RetestFloor(f.Points[i] + V3(0, 1, 0), previous[i], false).distance);
    state.SetItemsProcessed(state.iterations() * Casts);
}

// Every triangle against the vertical line through the point; the nearest hit below it.
void BM_PlainRayLoop(benchmark::State& state)
{
    Floors& f = floors();
    for (auto _ : state)
        for (const V3& p : f.Points)
        {
            float nearest = -1.f;
            for (const core::triangle3d<float>& t : f.Triangles)
            {
                V3 hit;
                if (t.getIntersectionWithLine(p, V3(0, -1, 0), hit) && hit.Y <= p.Y)
                {
                    const float d = p.Y - hit.Y;
                    if (nearest < 0 || d < nearest)
                        nearest = d;
                }
            }
            benchmark::DoNotOptimize(nearest);
        }
    state.SetItemsProcessed(state.iterations() * Casts);
}

} // namespace

BENCHMARK(BM_CollideFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RetestFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRayLoop)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
