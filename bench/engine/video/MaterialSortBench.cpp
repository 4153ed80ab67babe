// Sorting a render list of 10,000 entries over 50 materials by the material order: once with
// every hash word current, once with every material marked changed before each sort, so that
// the comparisons refresh the words they read.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/core/os.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CNullShaderManager.h"

namespace {

using namespace korin;
using namespace korin::video;

// A shader with a texture and two plain values, all bindable.
class SortShader : public IShader
{
public:
    SortShader(std::uint16_t id, const char* name, IVideoDriver* driver) : IShader(id, name, driver)
    {
        Defs[0].name = "DiffuseMap";
        Defs[0].type = ESPT_TEXTURE;
        Defs[0].valueType = ESPVT_SAMPLER2D;
        Defs[0].auxIndex = 0;
        Defs[1].name = "Gain";
        Defs[1].type = ESPT_CONSTANT;
        Defs[1].valueType = ESPVT_FLOAT;
        Defs[2].name = "Tint";
        Defs[2].type = ESPT_DIFFUSE_COLOR;
        Defs[2].valueType = ESPVT_FLOAT4;
        for (SShaderParameterDef& def : Defs)
            def.arraySize = 1;
        // The base keeps a pointer into this object's own array, so the definitions live exactly
        // as long as the shader. A member-wise copy would still point at the source's array.
        Parameters[ESS_VERTEX].Defs = Defs;
        Parameters[ESS_VERTEX].Count = 3;
    }
    void releaseDriverSpecificResources() override {}
    std::uint32_t getHashValue() const override { return 0; }
    std::uint32_t getShaderSize() const override { return 0; }

private:
    SShaderParameterDef Defs[3];
};

// The null driver, whose own shader manager (a null one) takes the benchmark's shaders.
class SortDriver : public CNullDriver
{
public:
    SortDriver() : CNullDriver(nullptr) {}
    // Runs before the base destructor, so the shaders are removed while the driver is still whole.
    ~SortDriver() override { shaders().removeAll(true); }

    // The cast is unchecked: it holds only while the null driver creates a CNullShaderManager.
    CNullShaderManager& shaders() { return *static_cast<CNullShaderManager*>(ShaderManager); }
};

struct SEntry
{
    // Not owned. Copying or sorting entries touches no reference count, but the fixture's
    // Materials must outlive every list.
    CMaterial* Material;
    std::uint32_t Vertices;
};

class SortFixture
{
public:
    SortFixture()
    {
        // Comes before the driver and the named shaders, and is undone last in the destructor.
        core::initSharedStringHeap(true);
        Driver = new SortDriver();
        const char* names[] = {"S0", "S1", "S2", "S3", "S4"};
        for (int s = 0; s < 5; ++s)
        {
            boost::intrusive_ptr<IShader> shader(new SortShader(Driver->shaders().getNextId(), names[s], Driver));
            Driver->shaders().insert(shader->getName(), shader, false);
            CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
            // The calls nest: renderer, technique, pass, then the ends in reverse. The last end
            // returns the id by which the finished renderer is fetched.
            m.beginMaterialRenderer(names[s], true);
            m.beginTechnique("T", true);
            m.addRenderPass(boost::intrusive_ptr<const IShader>(shader), detail::renderpass::SRenderState());
            m.endTechnique(true, 0);
            Renderers.push_back(m.get(m.endMaterialRenderer()));
        }
        for (int i = 0; i < 50; ++i)
        {
            // i % 5 picks the renderer and i / 5 the value, so all 50 pairs differ: material 17
            // gets renderer 2 and value 3.
            boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(Renderers[i % 5]);
            material->setParameter(std::uint16_t(1), 0, static_cast<float>(i / 5));
            Materials.push_back(material);
        }
        // Reset before drawing, so that both benchmarks sort the same sequence of entries.
        os::Randomizer::reset();
        // The conversion to an unsigned type keeps the index within 0 to 49. With 10,000 entries
        // over 50 materials, about 200 share each one, so many comparisons meet equal materials.
        for (int i = 0; i < 10000; ++i)
            Entries.push_back({Materials[static_cast<std::size_t>(os::Randomizer::rand()) % 50].get(), static_cast<std::uint32_t>(i)});
        // Called for its effect, not its result: the hashes are computed here, outside the timing.
        for (auto& material : Materials)
            material->getHashCode();
    }
    ~SortFixture()
    {
        // Users go before what they use: entries point at materials, materials are built on
        // renderers, and these came from the driver's manager. The string heap goes last.
        Entries.clear();
        Materials.clear();
        Renderers.clear();
        Driver->drop();
        core::initSharedStringHeap(false);
    }

    SortDriver* Driver;
    std::vector<boost::intrusive_ptr<CMaterialRenderer>> Renderers;
    std::vector<boost::intrusive_ptr<CMaterial>> Materials;
    std::vector<SEntry> Entries;
};

// Compares the materials, not their addresses, which would give an order that varies between runs.
// Vertices takes no part, so entries of one material may end in any order.
bool byMaterial(const SEntry& a, const SEntry& b) { return *a.Material < *b.Material; }

void BM_SortWithValidHashes(benchmark::State& state)
{
    SortFixture fixture;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each pass sorts a fresh copy, since a list already sorted would make later passes
        // different work. The copying is not timed.
        std::vector<SEntry> list = fixture.Entries;
        state.ResumeTiming();
        std::sort(list.begin(), list.end(), byMaterial);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SortWithValidHashes);

void BM_SortWithInvalidatedHashes(benchmark::State& state)
{
    SortFixture fixture;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<SEntry> list = fixture.Entries;
        // Marks each of the 50 materials once, not once per entry. The marking is untimed, but the
        // refreshing it causes falls inside the sort and is what this adds to the benchmark above.
        for (auto& material : fixture.Materials)
            material->setDirtyInternal();
        state.ResumeTiming();
        std::sort(list.begin(), list.end(), byMaterial);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SortWithInvalidatedHashes);

} // namespace
BENCHMARK_MAIN();
