// Scenes and meshes made from resource files:
// - the morphing mesh's blend of a base and three targets over 10 000 vertices, against a plain
//   loop summing w·position over the same arrays;
// - constructing the scene of a file of 1 000 nodes, each drawing a triangle, against loading
//   that file into the cache (and letting it go) on its own.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CMorphingMesh.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/os.h"
#include "engine/video/CNullDriver.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

namespace {

using namespace korin;

constexpr std::uint32_t Vertices = 10000;
constexpr int Targets = 4; // the base and three targets
constexpr std::uint32_t Nodes = 1000;

struct MorphArrays
{
    MorphArrays() : Out(3 * Vertices)
    {
        for (int k = 0; k < Targets; ++k)
        {
            Positions[k].resize(3 * Vertices);
            for (std::uint32_t i = 0; i < 3 * Vertices; ++i)
                Positions[k][i] = static_cast<float>((i * 7 + static_cast<std::uint32_t>(k) * 13) % 101) * 0.01f;
        }
    }
    std::vector<float> Positions[Targets];
    std::vector<float> Out;
    const float Weights[Targets] = {0.4f, 0.3f, 0.2f, 0.1f};
};

void BM_MorphBlend(benchmark::State& state)
{
    MorphArrays arrays;
    for (auto _ : state)
    {
        collada::CMorphingMesh::setWeightedVertex(arrays.Out.data(), 12, arrays.Positions[0].data(), 12,
                                                  arrays.Weights[0], Vertices);
        for (int k = 1; k < Targets; ++k)
            collada::CMorphingMesh::addWeightedVertex(arrays.Out.data(), 12, arrays.Positions[k].data(), 12,
                                                      arrays.Weights[k], Vertices);
        benchmark::DoNotOptimize(arrays.Out.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] =
        benchmark::Counter(double(Vertices) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PlainWeightedSum(benchmark::State& state)
{
    MorphArrays arrays;
    for (auto _ : state)
    {
        for (std::uint32_t i = 0; i < 3 * Vertices; ++i)
        {
            float sum = 0;
            for (int k = 0; k < Targets; ++k)
                sum += arrays.Weights[k] * arrays.Positions[k][i];
            arrays.Out[i] = sum;
        }
        benchmark::DoNotOptimize(arrays.Out.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] =
        benchmark::Counter(double(Vertices) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A device with the null driver whose application folder is the temporary folder, where the
// scene file of 1 000 nodes lies.
class SceneBench
{
public:
    SceneBench()
    {
        const char* temporary = std::getenv("TMPDIR");
        Folder = std::string(temporary && *temporary ? temporary : "/tmp");
        Name = "tarn_bench_scene_" + std::to_string(static_cast<long>(getpid())) + ".bdae";
        m_gAppPath = Folder.data();
        tarn::test::writeBytes(Folder + "/" + Name, sceneFile());
        Device = new Device_();
        os::Printer::setLogLevel(ELL_NONE);
    }
    ~SceneBench()
    {
        Device->drop();
        std::remove((Folder + "/" + Name).c_str());
    }

    class Device_ : public tarn::test::HeadlessDevice
    {
    public:
        Device_() { VideoDriver = new video::CNullDriver(this); }
    };

    static std::string sceneFile()
    {
        using namespace tarn::test;
        ResourceFileWriter file;
        ColladaWriter db(file);
        db.root(1);
        BdaeMesh triangle = bdae::meshTriangle();
        db.geometry(db.library(bdae::Geometries, 1), "tri", &triangle);
        BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
        db.visualScene(scenes, "scene", "Scene");
        BdaeLoc nodes = db.libraryAt(scenes + 8, static_cast<std::int32_t>(Nodes), bdae::NodeSize);
        for (std::uint32_t i = 0; i < Nodes; ++i)
        {
            const std::string id = "node" + std::to_string(i);
            const float position[3] = {static_cast<float>(i % 32), 0, static_cast<float>(i / 32)};
            BdaeLoc node = nodes + i * bdae::NodeSize;
            db.node(node, id, id, id, position);
            db.instanceGeometry(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 3), "", "#tri", {});
        }
        db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
        return file.finish();
    }

    std::string Folder;
    std::string Name;
    Device_* Device;
};

void BM_ConstructScene1000Nodes(benchmark::State& state)
{
    SceneBench bench;
    const collada::CColladaDatabase database(bench.Name.c_str());
    if (!database.isValid())
    {
        state.SkipWithError("the scene file did not load");
        return;
    }
    for (auto _ : state)
    {
        collada::CRootSceneNode* root = database.constructScene(bench.Device->getVideoDriver());
        benchmark::DoNotOptimize(root);
        if (root)
            root->drop();
    }
    state.counters["nodes/s"] = benchmark::Counter(double(Nodes) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoadScene1000NodesFile(benchmark::State& state)
{
    SceneBench bench;
    collada::CResFileManager* files = bench.Device->getResFileManager();
    for (auto _ : state)
    {
        collada::CResFile* file = files->get(bench.Name.c_str(), true);
        benchmark::DoNotOptimize(file);
        if (!file)
        {
            state.SkipWithError("the scene file did not load");
            break;
        }
        files->unload(bench.Name.c_str(), false);
    }
}

} // namespace

BENCHMARK(BM_MorphBlend);
BENCHMARK(BM_PlainWeightedSum);
BENCHMARK(BM_ConstructScene1000Nodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScene1000NodesFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
