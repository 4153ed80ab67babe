// Scenes and meshes made from resource files:
// - the morphing mesh's blend of a base and three targets over 10 000 vertices, against a plain
//   loop summing w·position over the same arrays;
// - constructing the scene of a file of 1 000 nodes, each drawing a triangle, against loading
//   that file into the cache (and letting it go) on its own;
// - preparing a grid of 16 384 vertices for drawing (loading its file, building its mesh and
//   mesh buffer, measuring its box) with 16-bit quantised positions and texture coordinates,
//   against the same grid stored as floats; "bytes/vertex" gives each one's vertex size.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CMorphingMesh.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/os.h"
#include "engine/scene/CMeshBuffer.h"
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
    // The base and the targets as a morph blends them.
    collada::CMorphingMesh::SWeightedSource sources[Targets];
    for (int k = 0; k < Targets; ++k)
        sources[k] = {arrays.Positions[k].data(), 12, arrays.Weights[k]};
    for (auto _ : state)
    {
        collada::CMorphingMesh::blendVertices(arrays.Out.data(), 12, sources, Targets, true, Vertices);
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
    explicit SceneBench(const std::string& bytes = sceneFile())
    {
        const char* temporary = std::getenv("TMPDIR");
        Folder = std::string(temporary && *temporary ? temporary : "/tmp");
        Name = "tarn_bench_scene_" + std::to_string(static_cast<long>(getpid())) + ".bdae";
        m_gAppPath = Folder.data();
        tarn::test::writeBytes(Folder + "/" + Name, bytes);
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

constexpr std::uint32_t GridSide = 128;

// One geometry "grid": GridSide × GridSide vertices of a position and a texture coordinate in
// one interleaved block, quantised to 16 bits (with their scale-and-offset records) or floats,
// and one group of triangles over them.
std::string gridFile(bool quantised)
{
    using namespace tarn::test;
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeMesh mesh;
    mesh.interleaved = true;
    const std::uint32_t count = GridSide * GridSide;
    mesh.vertexCount = count;
    BdaeVertexStream positions, coords;
    positions.valueType = quantised ? 2 : 6;
    coords.valueType = quantised ? 3 : 6;
    coords.components = 2;
    mesh.streams = {positions, coords};
    mesh.stride = quantised ? 12 : 20;
    mesh.offsets = {0, quantised ? 8u : 12u};
    mesh.interleavedData.assign(std::size_t(mesh.stride) * count, '\0');
    const float step = 1.0f / float(GridSide - 1);
    for (std::uint32_t v = 0; v < count; ++v)
    {
        const float x = float(v % GridSide) * step, y = float(v / GridSide) * step;
        char* at = &mesh.interleavedData[std::size_t(v) * mesh.stride];
        if (quantised)
        {
            const std::int16_t p[3] = {std::int16_t((x * 2 - 1) * 32767), std::int16_t((y * 2 - 1) * 32767), 0};
            const std::uint16_t t[2] = {std::uint16_t(x * 65535), std::uint16_t(y * 65535)};
            std::memcpy(at, p, 6);
            std::memcpy(at + 8, t, 4);
        }
        else
        {
            const float p[5] = {x, y, 0, x, y};
            std::memcpy(at, p, 12);
            std::memcpy(at + 12, p + 3, 8);
        }
    }
    if (quantised)
    {
        mesh.quantisations[0] = {0.5f / 32767, 0.5f / 32767, 1, 0.5f, 0.5f, 0};
        mesh.quantisations[1] = {1.0f / 65535, 1.0f / 65535, 1, 0, 0, 0};
    }
    BdaeGroup group;
    group.streams[4] = 1;
    group.lastVertex = count - 1;
    std::string indices;
    for (std::uint32_t row = 0; row + 1 < GridSide; ++row)
        for (std::uint32_t column = 0; column + 1 < GridSide; ++column)
        {
            const std::uint32_t a = row * GridSide + column;
            for (std::uint32_t i : {a, a + 1, a + GridSide, a + GridSide, a + 1, a + GridSide + 1})
            {
                const std::uint16_t index = static_cast<std::uint16_t>(i);
                indices.append(reinterpret_cast<const char*>(&index), 2);
            }
        }
    group.indexCount = static_cast<std::uint32_t>(indices.size() / 2);
    group.indices = indices;
    mesh.groups = {group};
    const float box[6] = {0, 0, 0, 1, 1, 0};
    std::memcpy(mesh.box, box, sizeof box);
    db.geometry(db.library(bdae::Geometries, 1), "grid", &mesh);
    return file.finish();
}

// Each round loads the grid's file, builds its mesh (one mesh buffer, its driver buffers made
// from the file's data) and measures the buffer's box, then lets the file go.
void prepareGrid(benchmark::State& state, bool quantised)
{
    SceneBench bench(gridFile(quantised));
    collada::CResFileManager* files = bench.Device->getResFileManager();
    std::uint32_t stride = 0;
    for (auto _ : state)
    {
        {
            const collada::CColladaDatabase database(bench.Name.c_str());
            const boost::intrusive_ptr<collada::IMesh> mesh =
                database.constructGeometry(bench.Device->getVideoDriver(), "grid");
            const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh ? mesh->getMeshBuffer(0) : nullptr;
            if (!buffer)
            {
                state.SkipWithError("the grid did not build");
                break;
            }
            core::aabbox3d<float> box;
            buffer->getVertexStreams()->computeBoundingBox(0, GridSide * GridSide, box);
            benchmark::DoNotOptimize(box);
            stride = buffer->getVertexStreams()->getStream(video::EVA_POSITION)->Stride;
        }
        files->unload(bench.Name.c_str(), false);
    }
    state.counters["bytes/vertex"] = double(stride);
    state.counters["vertices/s"] = benchmark::Counter(double(GridSide * GridSide) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_PrepareQuantisedGrid(benchmark::State& state) { prepareGrid(state, true); }
void BM_PrepareFloatGrid(benchmark::State& state) { prepareGrid(state, false); }

} // namespace

BENCHMARK(BM_PrepareQuantisedGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareFloatGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MorphBlend);
BENCHMARK(BM_PlainWeightedSum);
BENCHMARK(BM_ConstructScene1000Nodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScene1000NodesFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
