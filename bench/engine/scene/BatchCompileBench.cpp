// Static batching. A frame of a 2,000-node static scene (small cubes in 8 materials, placed
// material after material, as mesh nodes register no material to sort by) on the recording null
// driver, drawn as it is and compiled into a batch node: the time per frame and
// the draw calls it makes (counter "draws"). Beside them, clustering the triangles of one draw:
// 100,000 triangle records cut by the kd-tree and by the grid, against a plain std::sort of the
// same records by their centre.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/SSharedString.h"
#include "engine/core/os.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/triangleClustering.h"
#include "tests/support/RecordingDriver.h"

namespace {

using namespace korin;
using namespace korin::video;

constexpr int Nodes = 2000;
constexpr int Materials = 8;

// A null shader reading positions, with one float uniform so that materials hash apart.
class PositionShader : public CNullShader
{
public:
    PositionShader(std::uint16_t id, IVideoDriver* driver) : CNullShader(id, "Positions", driver)
    {
        // Def and Attribute are members of this object, and the base fields point into it, so a
        // shader must not be copied or moved. The pointers are set in the body because the members
        // do not exist yet while the base constructor runs.
        Def.name = "Gain";
        Def.type = ESPT_CONSTANT;
        Def.valueType = ESPVT_FLOAT;
        Def.arraySize = 1;
        Parameters[ESS_VERTEX].Defs = &Def;
        Parameters[ESS_VERTEX].Count = 1;
        Attribute.attribute = EVA_POSITION;
        Attribute.index = 0;
        VertexAttributeDefs = &Attribute;
        VertexAttributeCount = 1;
        // Matches the cube meshes below, which are created with positions alone.
        VertexAttributeMask = EVAM_POSITION;
    }
    // The same for every instance: it is the Gain value, not the shader, that tells the materials
    // apart.
    std::uint32_t getHashValue() const override { return 0x5CE7Eu; }

private:
    SShaderParameterDef Def;
    SShaderVertexAttributeDef Attribute;
};

// Builds the same 2,000 nodes for both variants; the compiled one adds a batch node made from them
// and hides the originals. All of it happens in the constructor, so a timed frame contains no
// building or compiling.
class StaticScene
{
public:
    explicit StaticScene(bool compiled)
    {
        core::initSharedStringHeap(true);
        Driver = new tarn::test::RecordingDriver();
        Driver->CaptureData = false;
        CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        Shader = new PositionShader(1, Driver);
        // The calls nest: a pass belongs to the open technique, and a technique to the open
        // renderer. endMaterialRenderer returns the handle that get turns into the renderer the
        // materials need.
        renderers.beginMaterialRenderer("Positions", true);
        renderers.beginTechnique(nullptr, false);
        renderers.addRenderPass(boost::intrusive_ptr<const IShader>(Shader), detail::renderpass::SRenderState());
        renderers.endTechnique(true, 0);
        boost::intrusive_ptr<CMaterialRenderer> renderer = renderers.get(renderers.endMaterialRenderer());
        std::vector<boost::intrusive_ptr<scene::CMesh>> meshes;
        for (int m = 0; m < Materials; ++m)
        {
            boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer);
            // Gain runs from 0 to 7, one value per material; without it the eight materials would
            // be equal.
            material->setParameter(renderer->getParameterID("Gain"), 0, static_cast<float>(m));
            meshes.push_back(scene::createCubeMesh(EVAM_POSITION, Driver, 0.5f));
            meshes.back()->setMaterial(0, material, nullptr);
        }

        Manager = new scene::CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        std::vector<scene::ISceneNode*> nodes;
        for (int i = 0; i < Nodes; ++i)
        {
            const core::vector3d<float> at(static_cast<float>(i % 50), static_cast<float>(i / 50), 0);
            // The multiplication has to come first, as Materials / Nodes is 0 in integers. Nodes 0
            // to 249 get mesh 0, node 250 gets 2000 / 2000 = 1 and node 1999 gets 15992 / 2000 =
            // 7, so each material covers a run of 250 nodes.
            scene::CMeshSceneNode* node = new scene::CMeshSceneNode(meshes[i * Materials / Nodes], -1, at);
            Manager->getRootSceneNode()->addChild(node);
            nodes.push_back(node);
            // Gives up the creator's reference; the scene graph keeps the node alive, and the raw
            // pointers in nodes depend on that.
            node->drop();
        }
        Manager->update(0.f, false);
        if (compiled)
        {
            scene::CBatchSceneNode* batch =
                Manager->compile(nodes, nullptr, false, nullptr, nullptr, core::vector3d<float>(0, 0, 0));
            // Without this each cube would be drawn twice, by its own node and by the batch. The
            // hidden nodes remain children of the root.
            for (scene::ISceneNode* node : nodes)
                node->setVisible(false);
            Manager->getRootSceneNode()->addChild(batch);
            batch->drop();
        }
    }

    ~StaticScene()
    {
        // Teardown goes from the users to what they use: the scene first, then the material still
        // set in the driver and the batch bakers, then the shader, the driver and last the string
        // heap that was set up first.
        Manager->drop();
        Driver->setMaterial(nullptr);
        Driver->getMaterialRendererManager()->removeAllBatchBaker();
        // Released by hand, because the member itself would only let go after this body, when the
        // driver has been dropped and the string heap shut down.
        Shader = nullptr;
        Driver->drop();
        core::initSharedStringHeap(false);
    }

    void frame()
    {
        os::Timer::tick();
        // Empties the record of the previous frame; otherwise Draws would keep growing and the
        // counter would add up all frames. The clearing is part of the measured time.
        Driver->clear();
        Manager->drawAll();
    }

    tarn::test::RecordingDriver* Driver;
    boost::intrusive_ptr<IShader> Shader;
    scene::CSceneManager* Manager;
};

void drawScene(benchmark::State& state, bool compiled)
{
    StaticScene scene(compiled);
    std::size_t draws = 0;
    for (auto _ : state)
    {
        scene.frame();
        // Overwritten every time, so the counter shows the draws of a single frame and not their
        // sum.
        draws = scene.Driver->Draws.size();
    }
    state.counters["draws"] = static_cast<double>(draws);
}

void BM_StaticSceneCompiled(benchmark::State& state) { drawScene(state, true); }
void BM_StaticSceneUncompiled(benchmark::State& state) { drawScene(state, false); }

// 100,000 small triangles scattered over a 1,000-unit cube.
std::vector<STriangleRecord> scattered(core::aabbox3d<float>& bounds)
{
    std::vector<STriangleRecord> records;
    std::uint32_t seed = 2024;
    // Yields 0 to 999.99 in steps of 0.01; a remainder of 12345 becomes 123.45. The shift drops
    // the low bits, which repeat quickly in such a generator. The fixed seed gives the three
    // benchmarks the same records.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) % 100000) / 100.f;
    };
    // Starts as a point at the origin. No coordinate is negative, so the lower corner stays there,
    // while the upper one can reach 1000.99, the largest position plus the box size of 1.
    bounds = core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
    for (std::uint32_t t = 0; t < 100000; ++t)
    {
        const core::vector3d<float> p(next(), next(), next());
        records.emplace_back(t, core::aabbox3d<float>(p, p + core::vector3d<float>(1, 1, 1)));
        bounds.addInternalBox(records.back().second);
    }
    return records;
}

void BM_KdTreeClustering100k(benchmark::State& state)
{
    core::aabbox3d<float> bounds;
    const std::vector<STriangleRecord> records = scattered(bounds);
    for (auto _ : state)
    {
        // A new map for every pass, so each clustering starts empty; filling and freeing it are
        // both measured.
        TClusterMap map;
        kdTreeClustering(map, records, 192, bounds);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 100000);
}

void BM_GridClustering100k(benchmark::State& state)
{
    // Needed only because scattered fills it in; the grid, unlike the kd-tree, is not given the
    // bounds.
    core::aabbox3d<float> bounds;
    const std::vector<STriangleRecord> records = scattered(bounds);
    for (auto _ : state)
    {
        TClusterMap map;
        spatialGridClustering(map, records, core::vector3d<float>(100, 100, 100));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 100000);
}

// The reference: the same records ordered by the x of their centre.
void BM_SortRecords100k(benchmark::State& state)
{
    core::aabbox3d<float> bounds;
    const std::vector<STriangleRecord> records = scattered(bounds);
    for (auto _ : state)
    {
        // Sorting works in place, so each pass needs a fresh unsorted copy; the copying is
        // included in the time.
        std::vector<STriangleRecord> sorted = records;
        std::sort(sorted.begin(), sorted.end(), [](const STriangleRecord& a, const STriangleRecord& b) {
            // The sum of both edges is twice the centre, and leaving out the halving does not
            // change the order: a box from 3 to 4 gives 7, one from 5 to 6 gives 11.
            return a.second.MinEdge.X + a.second.MaxEdge.X < b.second.MinEdge.X + b.second.MaxEdge.X;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 100000);
}

} // namespace

BENCHMARK(BM_StaticSceneCompiled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaticSceneUncompiled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KdTreeClustering100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridClustering100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRecords100k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
