// Dope sheets, blob shadows and bullet traces: advancing 1,000 dope scripts by one frame
// against a plain loop over the same event arrays; parsing a 1 MB dope resource against
// reading its bytes; writing the vertices of 8 tracers and 8 shadows against plain code
// computing the same vertices into mapped buffers, with the same driver calls.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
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

// The static flag makes this run once per process, so each benchmark can call it first without
// caring which of them ran before, or how often the library calls the same one again.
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
    // Grows only through PlayStepSound. It is read after the timed loop, which gives the fired
    // events an effect the compiler has to keep.
    long steps = 0;
    int GetClassId() const override { return 0; }
    AnimScript::Character* AsCharacter() override { return nullptr; }
    Owner* GetOwner() const override { return nullptr; }
    AnimScript::Character* GetArmsOwnerCharacter() override { return nullptr; }
    // Matches the four sheets that stepSheet makes; change the two together.
    int GetNumAnims() const override { return 4; }
    int FindAnim(int) const override { return -1; }
    float GetAnimSpeedFactor() const override { return 1; }
    void PlaySound(int, bool, bool, int, float) override {}
    void StopSound(int, int) override {}
    // The one callback that does any work. The others are empty or return a constant, so the owner
    // adds next to nothing to the time measured.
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
// The last event sits at frame 29 * 4 = 116, so a run up to 120 passes all 30 events before it
// starts over.
constexpr int Frames = 120;

// A sheet of step events every 4 frames under animation 2.
AnimScript::AnimDopeSheetSet* stepSheet(CountingOwner& owner)
{
    std::string empty;
    // A stream of no bytes: the sheets are filled in by hand below instead of being parsed.
    BufferStream buffer(1, 0, nullptr);
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    auto* set = new AnimScript::AnimDopeSheetSet(stream, owner);
    set->sheets.resize(4);
    AnimScript::AnimDopeSheetSet::Sheet& sheet = set->sheets[2];
    // Static because the sheet keeps this object's address and outlives the function; a local
    // would leave dangling pointers behind.
    static const Structs::AnimDope step(10);
    for (int e = 0; e < EventsPerSheet; ++e)
    {
        // Events and frames are parallel arrays: entry e of one belongs to entry e of the other,
        // so both must grow together. All 30 entries point at the same step object.
        sheet.events.push_back(&step);
        sheet.frames.push_back(e * 4);
    }
    // The count is stored apart from the vectors, so filling them by hand means setting it by hand
    // too.
    sheet.eventCount = EventsPerSheet;
    return set;
}

void BM_AdvanceDopeScripts(benchmark::State& state)
{
    loadConstants();
    CountingOwner owner;
    // The slot number is the same 1 that each AnimScript below is given, so the two must agree.
    // The thousand scripts share this one set.
    AnimScript::s_AnimDopeSheetSets[1] = stepSheet(owner);
    std::vector<std::unique_ptr<AnimScript>> scripts;
    for (int i = 0; i < Scripts; ++i)
        scripts.push_back(std::make_unique<AnimScript>(1, owner));
    int frame = 0;
    for (auto _ : state)
    {
        // Tested on the old frame, before it moves. Frames run 1, 2 ... 120, then 0 with looped
        // set, so a full cycle takes 121 iterations and holds 30 events for each script.
        const bool looped = frame == Frames;
        frame = looped ? 0 : frame + 1;
        for (auto& script : scripts)
            script->AdvanceTo(2, frame, looped);
    }
    benchmark::DoNotOptimize(owner.steps);
    // An item is one script advanced by one frame, whether or not an event fires. The plain loop
    // counts the same way, which makes the two rates comparable.
    state.SetItemsProcessed(state.iterations() * Scripts);
}
BENCHMARK(BM_AdvanceDopeScripts);

void BM_PlainEventLoop(benchmark::State& state)
{
    std::vector<int> frames;
    for (int e = 0; e < EventsPerSheet; ++e)
        frames.push_back(e * 4);
    // Starting last at -1 lets the event at frame 0 pass the strict "last < event frame" test on
    // the first pass.
    std::vector<int> next(Scripts, 0), last(Scripts, -1);
    long steps = 0;
    int frame = 0;
    for (auto _ : state)
    {
        const bool looped = frame == Frames;
        frame = looped ? 0 : frame + 1;
        for (int s = 0; s < Scripts; ++s)
        {
            // Without this reset next would stay at 30 after the first run and no event would fire
            // again.
            if (looped)
            {
                next[s] = 0;
                last[s] = -1;
            }
            // Fires the events in the window after last, up to and including frame. With last = 3,
            // frame = 4 and next = 1, the event at 4 fires; the one at 8 then ends the loop. The
            // bound on next comes first because it guards the reads of frames.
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
    // Built on the first call and kept, so both benchmarks work on identical bytes and the slow
    // building stays outside their timed loops.
    static const std::string bytes = [] {
        DopeSheetWriter dope;
        // The writer is finished again on each pass just to measure it, so finish() must leave it
        // able to take more sheets. The loop stops at the first size of 1,048,576 bytes or more.
        while (dope.finish().size() < (1u << 20))
        {
            dope.sheet("walk");
            // Twenty groups of six events make 120 per sheet. A group uses frames f to f + 5 and
            // the next starts at f + 10, so frames rise through the sheet.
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
        // The cast only satisfies the parameter type. These bytes are shared by every iteration
        // and by the other benchmark, so nothing may write through the pointer.
        BufferStream buffer(1, static_cast<int>(bytes.size()), const_cast<char*>(bytes.data()));
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        // The set lives for one iteration, so the time covers building it and destroying it.
        AnimScript::AnimDopeSheetSet set(stream, owner);
        benchmark::DoNotOptimize(set.sheets.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes.size()));
}
BENCHMARK(BM_ParseDopeResource);

void BM_ReadDopeBytes(benchmark::State& state)
{
    const std::string& bytes = megabyteOfSheets();
    // Allocated before the loop, so that the reference times the reading and not the allocation.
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
    // Released in reverse order of creation, since the scene manager was built on the driver.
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
    // Declared first so that it is destroyed last, after the two managers built on its scene.
    NodeScene world;
    BulletTraceManager traces(world.scene);
    ShadowManager shadows(world.scene);
    auto* muzzle = new korin::scene::CEmptySceneNode();
    // Started once, before timing. A length of 100 on a line of 1e7 is the fraction 1e-5 that the
    // plain loop uses for its own tracers.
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

// The same frame in plain code: 8 shadow squares and 8 tracers (each following its muzzle, its
// side corner across the line as seen from the eye) computed from plain arrays and written
// into mapped buffers, with the one material, blend, transform and draw of the tracer batch
// that the tracers' node issues too.
void BM_PlainVertexLoop(benchmark::State& state)
{
    namespace video = korin::video;
    NodeScene world;
    boost::intrusive_ptr<video::IBuffer> shadowBuffer =
        world.driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    boost::intrusive_ptr<video::IBuffer> traceBuffer =
        world.driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    // 1152 bytes are 8 shadows of 6 vertices, each 24 bytes: position, two texture coordinates and
    // a colour.
    shadowBuffer->reset(1152, new unsigned char[1152](), true);
    // 384 bytes are 8 tracers of 3 vertices, each 16 bytes: position and colour. The parentheses
    // zero the block, and the loop below writes only positions into it.
    traceBuffer->reset(384, new unsigned char[384](), true);
    const std::uint32_t traceMask = video::EVAM_POSITION | video::EVAM_COLOR0;
    boost::intrusive_ptr<video::CVertexStreams> traceStreams = video::CVertexStreams::allocate(std::uint8_t(1), traceMask);
    traceStreams->setupStreams(traceBuffer, traceMask);
    traceStreams->setVertexCount(24);
    boost::intrusive_ptr<video::CMaterial> material =
        world.driver->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_NON_TEXTURED_BLEND);
    // The null driver has no renderer for it: the material is null, set as such.
    const std::uint8_t technique = material ? material->getTechnique() : 0xFF;
    const korin::core::CMatrix4<float> identity;
    // No index buffer: the 24 vertices are taken in threes, one triangle for each tracer.
    const video::CPrimitiveStream triangles(nullptr, video::EIT_NONE, 0, 24, 0, 24, video::EPT_TRIANGLES);

    // The tracers as the benchmark above plays them: from the origin toward z = 1e7, 100 long.
    float start[8][3] = {}, end[8][3], progress[8], length[8], width[8];
    const float muzzle[8][3] = {};
    const korin::core::vector3d<float> eye(0, 0, 0);
    for (int i = 0; i < 8; ++i)
    {
        end[i][0] = end[i][1] = 0;
        end[i][2] = 1e7f;
        // 100 / 1e7 = 1e-5. With progress equal to length the tail lies at the muzzle and the head
        // 100 units along the line.
        length[i] = progress[i] = 1e-5f;
        width[i] = 4;
    }
    float shadowAt[8][3], shadowSize[8], shadowAlpha[8];
    int shadows = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 8; ++i)
        {
            shadowAt[i][0] = float(i);
            shadowAt[i][1] = shadowAt[i][2] = 0;
            shadowSize[i] = 50;
            shadowAlpha[i] = 0.5f;
        }
        shadows = 8;
        auto* s = static_cast<float*>(shadowBuffer->map(video::EBMA_WRITE));
        for (int i = 0; i < shadows; ++i)
        {
            const float half = shadowSize[i] * 0.5f;
            // The alpha goes into the top byte, truncated: 0.5 gives 127, so the colour is
            // 0x7FFFFFFF. Alpha must stay within 0 to 1 to fit that byte.
            const std::uint32_t colour = 0x00FFFFFFu | std::uint32_t(255.0f * shadowAlpha[i]) << 24;
            const float x0 = shadowAt[i][0] - half, x1 = shadowAt[i][0] + half;
            const float z0 = shadowAt[i][2] - half, z1 = shadowAt[i][2] + half;
            const float y = shadowAt[i][1];
            // 6 vertices of 6 floats make 36 per shadow. The last one starts at float 252 and ends
            // at 288, exactly the 1152 bytes of the buffer.
            float* v = s + i * 36;
            const auto put = [&](int c, float x, float z, float u, float w) {
                v[c * 6] = x;
                v[c * 6 + 1] = y;
                v[c * 6 + 2] = z;
                v[c * 6 + 3] = u;
                v[c * 6 + 4] = w;
                // Copies the colour's bits into a float slot; an assignment would convert the
                // number instead.
                std::memcpy(v + c * 6 + 5, &colour, 4);
            };
            // Two triangles share the diagonal from (x1, z0) to (x0, z1). Without indices its two
            // corners are written twice, as 0 and 4 and as 2 and 5.
            put(0, x1, z0, 1, 0);
            put(1, x0, z0, 0, 0);
            put(2, x0, z1, 0, 1);
            put(3, x1, z1, 1, 1);
            put(4, x1, z0, 1, 0);
            put(5, x0, z1, 0, 1);
        }
        shadowBuffer->unmap();
        shadows = 0;
        world.driver->setMaterial(material, technique, nullptr);
        world.driver->setBlendFunc(video::EBF_ONE, video::EBF_ONE);
        world.driver->setTransform(video::ETS_WORLD, identity);
        auto* t = static_cast<float*>(traceBuffer->map(video::EBMA_WRITE));
        for (int i = 0; i < 8; ++i)
        {
            using V = korin::core::vector3d<float>;
            const V at(muzzle[i][0], muzzle[i][1], muzzle[i][2]);
            const V from(start[i][0], start[i][1], start[i][2]);
            // The end moves by as much as the muzzle has moved since the last pass, so the line
            // keeps its direction and length.
            const V to = V(end[i][0], end[i][1], end[i][2]) + (at - from);
            const V line = to - at;
            const V head = at + line * progress[i];
            const V tail = at + line * (progress[i] - length[i]);
            V across = (tail - head).crossProduct(eye - head);
            const float square = across.getLengthSQ();
            // A line that points straight at the eye has no sideways direction, and dividing by
            // its zero length would give NaN. These tracers run through the eye at the origin, so
            // across stays zero and side equals head.
            if (square != 0)
                across *= 1 / std::sqrt(square);
            across *= width[i];
            const V side = head + across;
            // Stored only after the shift has been taken from the old start; the next pass
            // measures the muzzle's movement from here.
            start[i][0] = at.X;
            start[i][1] = at.Y;
            start[i][2] = at.Z;
            end[i][0] = to.X;
            end[i][1] = to.Y;
            end[i][2] = to.Z;
            // 12 floats per tracer, 4 per vertex. Slots 3, 7 and 11 hold the colours and are left
            // alone.
            float* v = t + i * 12;
            v[0] = head.X;
            v[1] = head.Y;
            v[2] = head.Z;
            v[4] = side.X;
            v[5] = side.Y;
            v[6] = side.Z;
            v[8] = tail.X;
            v[9] = tail.Y;
            v[10] = tail.Z;
        }
        traceBuffer->unmap();
        world.driver->draw(traceStreams, triangles, nullptr, nullptr);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_PlainVertexLoop);

} // namespace

BENCHMARK_MAIN();
