// The driver's draw path on the recording driver, which does the interface's work and stops
// where a device would start: a frame of 2,000 small draws (one quad each, one material) with
// dynamic batching off and on, reporting the draws that reached the device per frame; and
// setMaterial with a material that did not change, the most frequent call of a frame.

#include <benchmark/benchmark.h>

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/SSharedString.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IShader.h"
#include "engine/video/SRenderPass.h"
#include "tests/support/RecordingDriver.h"

namespace {

using namespace korin;
using namespace korin::video;

const int DRAWS_PER_FRAME = 2000;

// A null shader that reads positions, so that the batch baker lays the append buffers out
// for them.
class PositionShader : public CNullShader
{
public:
    PositionShader(std::uint16_t id, IVideoDriver* driver) : CNullShader(id, "Flat", driver)
    {
        VertexAttributeDefs = new SShaderVertexAttributeDef[1];
        VertexAttributeDefs[0].attribute = EVA_POSITION;
        VertexAttributeCount = 1;
    }
    ~PositionShader() override { delete[] VertexAttributeDefs; }
};

// A recording driver that keeps no vertex data, with one material over that shader and a
// quad of four positions and six 16-bit indices.
class Scene
{
public:
    Scene()
    {
        core::initSharedStringHeap(true);
        Driver = new tarn::test::RecordingDriver();
        Driver->CaptureData = false;
        Driver->initImplementationDependentData();

        CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        Shader = new PositionShader(1, Driver);
        detail::renderpass::SRenderState pass;
        renderers.beginMaterialRenderer("Flat", true);
        renderers.beginTechnique(nullptr, false);
        renderers.addRenderPass(boost::intrusive_ptr<const IShader>(Shader), pass);
        renderers.endTechnique(true, 0);
        Material = CMaterial::allocate(renderers.get(renderers.endMaterialRenderer()));

        float* positions = new float[12]{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        const SVertexStream stream(Driver->createBuffer(EBT_VERTEX, EBU_STATIC, 48, positions, true), 0, EVA_POSITION,
                                   EVAVT_FLOAT, 3, 12);
        Streams = CVertexStreams::allocate(4, EVAM_POSITION, 0, 1, &stream);
        std::uint16_t* indices = new std::uint16_t[6]{0, 1, 2, 2, 1, 3};
        Primitives = CPrimitiveStream(Driver->createBuffer(EBT_INDEX, EBU_STATIC, 12, indices, true), EIT_16BIT, 0, 6,
                                      0, 4, EPT_TRIANGLES);
        Map.reset(new CVertexAttributeMap(Streams.get()));
    }

    ~Scene()
    {
        Driver->setOption(EVDO_BATCHING, false);
        Driver->setMaterial(nullptr, 0);
        Shader = nullptr;
        Material = nullptr;
        Streams = nullptr;
        Primitives = CPrimitiveStream();
        Map = nullptr;
        Driver->drop();
        core::initSharedStringHeap(false);
    }

    tarn::test::RecordingDriver* Driver;
    boost::intrusive_ptr<IShader> Shader;
    boost::intrusive_ptr<CMaterial> Material;
    boost::intrusive_ptr<const CVertexStreams> Streams;
    CPrimitiveStream Primitives;
    boost::intrusive_ptr<CVertexAttributeMap> Map;
};

// Argument 0: batching off; 1: batching on.
void BM_SmallDrawsPerFrame(benchmark::State& state)
{
    Scene scene;
    tarn::test::RecordingDriver& driver = *scene.Driver;
    driver.setOption(EVDO_BATCHING, state.range(0) != 0);
    const boost::intrusive_ptr<const scene::CMeshBuffer> noMeshBuffer;

    std::size_t deviceDraws = 0;
    std::size_t materialCommits = 0;
    std::size_t rendererCommits = 0;
    for (auto _ : state)
    {
        driver.clear();
        driver.beginScene();
        for (int i = 0; i < DRAWS_PER_FRAME; ++i)
        {
            driver.setMaterial(scene.Material, 0, &scene.Map);
            driver.draw(scene.Streams, scene.Primitives, nullptr, noMeshBuffer);
        }
        driver.flush();
        driver.endScene();
        deviceDraws = driver.Draws.size();
        materialCommits = driver.materialCommitCount();
        rendererCommits = driver.rendererCommitCount();
    }
    driver.setOption(EVDO_BATCHING, false);
    state.counters["device_draws_per_frame"] = static_cast<double>(deviceDraws);
    state.counters["material_commits_per_frame"] = static_cast<double>(materialCommits);
    state.counters["renderer_commits_per_frame"] = static_cast<double>(rendererCommits);
    state.SetItemsProcessed(state.iterations() * DRAWS_PER_FRAME);
}
BENCHMARK(BM_SmallDrawsPerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SetMaterialUnchanged(benchmark::State& state)
{
    Scene scene;
    tarn::test::RecordingDriver& driver = *scene.Driver;
    driver.setMaterial(scene.Material, 0, &scene.Map);
    for (auto _ : state)
    {
        driver.setMaterial(scene.Material, 0, &scene.Map);
        benchmark::DoNotOptimize(driver.getCurrentMaterial());
    }
    // Only the first call sent the material to the device.
    state.counters["material_commits"] = static_cast<double>(driver.materialCommitCount());
    state.counters["renderer_commits"] = static_cast<double>(driver.rendererCommitCount());
}
BENCHMARK(BM_SetMaterialUnchanged);

} // namespace

BENCHMARK_MAIN();
