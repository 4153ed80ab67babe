// Dope sheets, blob shadows and bullet traces: advancing 1,000 dope scripts by one frame
// against a plain loop over the same event arrays; parsing a 1 MB dope resource against
// reading its bytes; writing the vertices of 8 tracers and 8 shadows against a plain loop
// writing the same vertices into a mapped buffer.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IBuffer.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/world/AnimScript.h"
#include "game/world/BulletTraceManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/ShadowManager.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/DopeSheetWriter.h"

using namespace tarn::test;

namespace {

void loadConstants()
{
    static bool loaded = false;
    if (loaded)
        return;
    ConstantsWriter constants;
    for (int n = 0; n <= 10; ++n)
        constants.set(2, n, n);
    constants.set(3, 0, -1);
    constants.set(3, 1, 0);
    constants.set(3, 2, 1);
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    loaded = true;
}

// An owner whose events count themselves.
class CountingOwner : public AnimScript::Owner
{
public:
    long steps = 0;
    int GetClassId() const override { return 0; }
    AnimScript::Character* AsCharacter() override { return nullptr; }
    Owner* GetOwner() const override { return nullptr; }
    AnimScript::Character* GetArmsOwnerCharacter() override { return nullptr; }
    int GetNumAnims() const override { return 4; }
    int FindAnim(int) const override { return -1; }
    float GetAnimSpeedFactor() const override { return 1; }
    void PlaySound(int, bool, bool, int, float) override {}
    void StopSound(int, int) override {}
    void PlayStepSound() override { ++steps; }
    void StartQTE(const char*, int) override {}
    void StartQTE(const korin::core::vector2d<float>&, int) override {}
    void EndQTE() override {}
    Owner* GetTarget() const override { return nullptr; }
    void SetTarget(Owner*) override {}
    void SetTargetByName(const char*) override {}
    void ProcessScriptInstruction(int, int) override {}
};

constexpr int Scripts = 1000;
constexpr int EventsPerSheet = 30;
constexpr int Frames = 120;

// A sheet of step events every 4 frames under animation 2.
AnimScript::AnimDopeSheetSet* stepSheet(CountingOwner& owner)
{
    std::string empty;
    BufferStream buffer(1, 0, nullptr);
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    auto* set = new AnimScript::AnimDopeSheetSet(stream, owner);
    set->sheets.resize(4);
    AnimScript::AnimDopeSheetSet::Sheet& sheet = set->sheets[2];
    static const Structs::AnimDope step(10);
    for (int e = 0; e < EventsPerSheet; ++e)
    {
        sheet.events.push_back(&step);
        sheet.frames.push_back(e * 4);
    }
    sheet.eventCount = EventsPerSheet;
    return set;
}

void BM_AdvanceDopeScripts(benchmark::State& state)
{
    loadConstants();
    CountingOwner owner;
    AnimScript::s_AnimDopeSheetSets[1] = stepSheet(owner);
    std::vector<std::unique_ptr<AnimScript>> scripts;
    for (int i = 0; i < Scripts; ++i)
        scripts.push_back(std::make_unique<AnimScript>(1, owner));
    int frame = 0;
    for (auto _ : state)
    {
        const bool looped = frame == Frames;
        frame = looped ? 0 : frame + 1;
        for (auto& script : scripts)
            script->AdvanceTo(2, frame, looped);
    }
    benchmark::DoNotOptimize(owner.steps);
    state.SetItemsProcessed(state.iterations() * Scripts);
}
BENCHMARK(BM_AdvanceDopeScripts);

void BM_PlainEventLoop(benchmark::State& state)
{
    std::vector<int> frames;
    for (int e = 0; e < EventsPerSheet; ++e)
        frames.push_back(e * 4);
    std::vector<int> next(Scripts, 0), last(Scripts, -1);
    long steps = 0;
    int frame = 0;
    for (auto _ : state)
    {
        const bool looped = frame == Frames;
        frame = looped ? 0 : frame + 1;
        for (int s = 0; s < Scripts; ++s)
        {
            if (looped)
            {
                next[s] = 0;
                last[s] = -1;
            }
            while (next[s] < EventsPerSheet && last[s] < frames[next[s]] && frames[next[s]] <= frame)
            {
                ++next[s];
                benchmark::DoNotOptimize(++steps);
            }
            last[s] = frame;
        }
    }
    state.SetItemsProcessed(state.iterations() * Scripts);
}
BENCHMARK(BM_PlainEventLoop);

// About 1 MB of sheets of every kind.
const std::string& megabyteOfSheets()
{
    static const std::string bytes = [] {
        DopeSheetWriter dope;
        while (dope.finish().size() < (1u << 20))
        {
            dope.sheet("walk");
            for (int f = 0; f < 200; f += 10)
                dope.sound(f, "step_wav", 0, 1, 0)
                    .stepSound(f + 1)
                    .fire(f + 2, "shot_wav", "")
                    .callScript(f + 3, "door", 4, 5)
                    .qte(f + 4, "", 400, 240, 1, 1)
                    .melee(f + 5);
        }
        return dope.finish();
    }();
    return bytes;
}

void BM_ParseDopeResource(benchmark::State& state)
{
    loadConstants();
    const std::string& bytes = megabyteOfSheets();
    CountingOwner owner;
    for (auto _ : state)
    {
        BufferStream buffer(1, static_cast<int>(bytes.size()), const_cast<char*>(bytes.data()));
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        AnimScript::AnimDopeSheetSet set(stream, owner);
        benchmark::DoNotOptimize(set.sheets.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes.size()));
}
BENCHMARK(BM_ParseDopeResource);

void BM_ReadDopeBytes(benchmark::State& state)
{
    const std::string& bytes = megabyteOfSheets();
    std::vector<char> copy(bytes.size());
    for (auto _ : state)
    {
        BufferStream buffer(1, static_cast<int>(bytes.size()), const_cast<char*>(bytes.data()));
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        stream.Read(copy.data(), static_cast<int>(copy.size()));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes.size()));
}
BENCHMARK(BM_ReadDopeBytes);

struct NodeScene
{
    NodeScene()
    {
        loadConstants();
        driver = korin::video::createNullDriver(nullptr);
        scene = new CustomSceneManager(driver, nullptr, nullptr, nullptr);
    }
    ~NodeScene()
    {
        scene->drop();
        driver->drop();
    }
    korin::video::IVideoDriver* driver;
    CustomSceneManager* scene;
};

void BM_TracerAndShadowVertices(benchmark::State& state)
{
    NodeScene world;
    BulletTraceManager traces(world.scene);
    ShadowManager shadows(world.scene);
    auto* muzzle = new korin::scene::CEmptySceneNode();
    for (int i = 0; i < 8; ++i)
        traces.PlayBulletTrace(muzzle, korin::core::vector3d<float>(0, 0, 1e7f), 4, 100);
    for (auto _ : state)
    {
        for (int i = 0; i < 8; ++i)
            shadows.RegisterShadow(korin::core::vector3d<float>(float(i), 0, 0), 50, 0.5f);
        shadows.UpdateVertices();
        traces.render(nullptr);
    }
    muzzle->drop();
}
BENCHMARK(BM_TracerAndShadowVertices);

void BM_PlainVertexLoop(benchmark::State& state)
{
    NodeScene world;
    boost::intrusive_ptr<korin::video::IBuffer> shadowBuffer = world.driver->createBuffer(
        korin::video::EBT_VERTEX, korin::video::EBU_CPU_ONLY, 0, nullptr, true);
    boost::intrusive_ptr<korin::video::IBuffer> traceBuffer = world.driver->createBuffer(
        korin::video::EBT_VERTEX, korin::video::EBU_CPU_ONLY, 0, nullptr, true);
    shadowBuffer->reset(1152, new unsigned char[1152](), true);
    traceBuffer->reset(384, new unsigned char[384](), true);
    for (auto _ : state)
    {
        auto* s = static_cast<float*>(shadowBuffer->map(korin::video::EBMA_WRITE));
        for (int i = 0; i < 48; ++i)
        {
            float* v = s + i * 6;
            v[0] = float(i);
            v[1] = 3;
            v[2] = float(i);
            v[3] = 1;
            v[4] = 0;
            std::memset(v + 5, 0xFF, 4);
        }
        shadowBuffer->unmap();
        auto* t = static_cast<float*>(traceBuffer->map(korin::video::EBMA_WRITE));
        for (int i = 0; i < 24; ++i)
        {
            float* v = t + i * 4;
            v[0] = float(i);
            v[1] = 0;
            v[2] = float(i) * 2;
        }
        traceBuffer->unmap();
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_PlainVertexLoop);

} // namespace

BENCHMARK_MAIN();
