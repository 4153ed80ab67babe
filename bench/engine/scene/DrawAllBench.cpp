// A frame of the scene manager on the null driver: 1,000 and 10,000 nodes, each registering
// one solid entry over 50 materials and drawing nothing of its own, so that the frame is the
// registration walk, the heap sort of the solid list and the list's draw loop. Beside it, the
// reference: the same entries copied into a vector and sorted with std::sort. Both report
// the time per node.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/SSharedString.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/SRenderPass.h"
#include "tests/support/RecordingDriver.h"

namespace {

using namespace korin;
using namespace korin::video;

const int MATERIALS = 50;

// A null shader with one float uniform, so that materials of different values hash apart.
class GainShader : public CNullShader
{
public:
    GainShader(std::uint16_t id, IVideoDriver* driver) : CNullShader(id, "Gain", driver)
    {
        // The base fields point to the member Def, so the shader must stay at its address. No
        // vertex attributes are declared, as the nodes here never submit geometry.
        Def.name = "Gain";
        Def.type = ESPT_CONSTANT;
        Def.valueType = ESPVT_FLOAT;
        Def.arraySize = 1;
        Parameters[ESS_VERTEX].Defs = &Def;
        Parameters[ESS_VERTEX].Count = 1;
    }

private:
    SShaderParameterDef Def;
};

// Hands the manager one solid entry per registration. Its render only counts the call, so the time
// of a frame is spent in the manager and not in the nodes.
class SolidNode : public scene::ISceneNode
{
public:
    SolidNode(const boost::intrusive_ptr<CMaterial>& material, std::uint32_t vertices)
        : Material(material), Vertices(vertices)
    {
    }
    bool onRegisterSceneNode() override
    {
        SceneManager->registerNodeForRendering(this, Material, nullptr, scene::ESNRP_SOLID, nullptr,
                                               scene::CSceneManager::NodeRenderingLayer);
        return true;
    }
    void render(void*) override { ++Drawn; }
    std::uint32_t getRenderVertexCount(void*) const override { return Vertices; }
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }

    boost::intrusive_ptr<CMaterial> Material;
    std::uint32_t Vertices;
    core::aabbox3d<float> Box;
    // Shared by all nodes of all scenes and never reset, so it is a running total and not the
    // count of one frame.
    static std::uint64_t Drawn;
};

std::uint64_t SolidNode::Drawn = 0;

class Scene
{
public:
    explicit Scene(int nodes)
    {
        core::initSharedStringHeap(true);
        Driver = new tarn::test::RecordingDriver();
        Driver->CaptureData = false;
        CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        Shader = new GainShader(1, Driver);
        renderers.beginMaterialRenderer("Gain", true);
        renderers.beginTechnique(nullptr, false);
        renderers.addRenderPass(boost::intrusive_ptr<const IShader>(Shader), detail::renderpass::SRenderState());
        renderers.endTechnique(true, 0);
        boost::intrusive_ptr<CMaterialRenderer> renderer = renderers.get(renderers.endMaterialRenderer());
        for (int m = 0; m < MATERIALS; ++m)
        {
            Materials.push_back(CMaterial::allocate(renderer));
            Materials.back()->setParameter(renderer->getParameterID("Gain"), 0, static_cast<float>(m));
            // Asked for after the parameter is set and before any timing, so whatever a first call
            // costs stays out of the loops.
            Materials.back()->getHashCode();
        }

        Manager = new scene::CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        std::uint32_t seed = 12345;
        for (int i = 0; i < nodes; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            // One generator step picks both values. The first seed is 3554416254, which gives
            // material 38 and 1015 vertices. Materials thus come in scattered order and leave the
            // sort real work, and the fixed start makes both benchmarks see the same nodes.
            SolidNode* node = new SolidNode(Materials[(seed >> 8) % MATERIALS], (seed >> 4) % 5000);
            Manager->getRootSceneNode()->addChild(node);
            // Repeats by hand the entry that onRegisterSceneNode asks the manager for, in creation
            // order and so still unsorted.
            Entries.emplace_back(node, node->Material, nullptr, node->getRenderingLayer());
            node->drop();
        }
    }

    ~Scene()
    {
        // The entries refer to nodes, so they go before the manager drops the scene. Materials and
        // shader are released by hand because as members they would outlast the driver and the
        // string heap.
        Entries.clear();
        Manager->drop();
        Materials.clear();
        Shader = nullptr;
        Driver->drop();
        core::initSharedStringHeap(false);
    }

    tarn::test::RecordingDriver* Driver;
    boost::intrusive_ptr<IShader> Shader;
    std::vector<boost::intrusive_ptr<CMaterial>> Materials;
    scene::CSceneManager* Manager;
    std::vector<scene::CSceneManager::SDefaultNodeEntry> Entries;
};

void perNode(benchmark::State& state)
{
    // The flags multiply the node count by the iterations, divide by the elapsed time and take the
    // inverse, giving seconds per node. With 1,000 nodes, 200 iterations in 0.05 s are 4,000,000
    // nodes per second, shown as 250 ns.
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void DrawAll(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.Manager->drawAll();
    benchmark::DoNotOptimize(SolidNode::Drawn);
    perNode(state);
}

void PlainSortOfTheSameEntries(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    std::vector<scene::CSceneManager::SDefaultNodeEntry> list;
    // Reserved once, and clear keeps the capacity, so no pass of the loop has to allocate the
    // list.
    list.reserve(scene.Entries.size());
    for (auto _ : state)
    {
        // The sort leaves the list ordered, so it is refilled from the unsorted entries each time.
        // Copying and clearing are measured along with the sort.
        list.assign(scene.Entries.begin(), scene.Entries.end());
        std::sort(list.begin(), list.end());
        benchmark::DoNotOptimize(list.data());
        list.clear();
    }
    perNode(state);
}

} // namespace

// The argument is the number of nodes. A comparison sort needs about log2(n) steps per node,
// roughly 10 at 1,000 and 13 at 10,000, so some growth of the time per node is expected.
BENCHMARK(DrawAll)->Arg(1000)->Arg(10000);
BENCHMARK(PlainSortOfTheSameEntries)->Arg(1000)->Arg(10000);

BENCHMARK_MAIN();
