// One tick of 200 level objects running their own 4-state automats (2 or 3 condition leaves per
// transition, answered by the objects), against the same expressions evaluated by a plain switch
// on condition ids precomputed per transition, on the automats' schedule of tests and state
// entries. The ratio is the cost of dispatching conditions through the automat and the
// object's condition table, and of the object's work on entering a state.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/AppPath.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/StateAutomat.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/StateAutomatWriter.h"

namespace {

using namespace tarn::test;
using namespace tarn::test::sa;

const int k_objects = 200;
const int k_states = 4;
const int k_tick = 16;
const unsigned k_seed = 11;

// Condition leaves the objects answer: active, has a target, the level's condition value.
const int k_active = 24;
const int k_hasTarget = 83;
const int k_value = 11;

// State i leaves for the next after 100 × (i + 1) ms while the object is active, and back to
// the first when the object's value is i, it has no target and it is active.
std::vector<AutomatState> objectAutomat()
{
    std::vector<AutomatState> states;
    for (int i = 0; i < k_states; ++i)
    {
        AutomatState s;
        s.type = game::stateType(1);
        s.name = "state" + std::to_string(i);
        s.transitions.push_back({{And, k_active, Greater, TimeInState, Number(100 * (i + 1))}, (i + 1) % k_states});
        s.transitions.push_back({{And, Not, k_hasTarget, And, Equal, k_value, Number(i), k_active}, 0});
        ObjectStateFields fields;
        s.extra = objectStateTail(fields);
        states.push_back(s);
    }
    return states;
}

class BenchWorld : public World
{
public:
    BenchWorld() { m_objectManager = new GameObjectManager(*this); }
};

class BenchObject : public GameObject
{
public:
    BenchObject(World& world, int value) : GameObject(game::ClassGameObject, nullptr, world)
    {
        m_conditionValue = value;
        SetFlag(0, true);
    }
    void Run(int resId)
    {
        m_automat = new StateAutomat(*this, nullptr);
        m_automat->Load(resId);
        m_automat->Enter();
    }
};

// The same objects as plain records, their transitions as precomputed leaf kinds. They keep
// the automat's schedule, which the behaviour needs: a transition found during a tick is taken
// at the start of the next; a state entered during a tick has its transitions tested again
// at once, until a state entered twice in the same update; and every entry draws the state's
// random value and marks the state (shared by all the objects) with the update's frame.
struct PlainObject
{
    int state = 0;
    int clock = 0;
    int focusGain = 0;
    int random = 0;
    bool pending = false;
    int next = 0;
    bool active = true;
    bool hasTarget = false;
    int value = 0;
};

struct PlainStates
{
    int frame = 0;
    int focusFrame[k_states] = {-1, -1, -1, -1};
};

enum Leaf
{
    LeafActive,
    LeafHasTarget,
    LeafValue
};

int leafValue(const PlainObject& object, Leaf leaf)
{
    switch (leaf)
    {
    case LeafActive:
        return object.active ? 1 : 0;
    case LeafHasTarget:
        return object.hasTarget ? 1 : 0;
    case LeafValue:
        return object.value;
    }
    return 0;
}

// The first transition of the current state that holds, or -1.
int plainTransition(const PlainObject& object)
{
    const int i = object.state;
    if (leafValue(object, LeafActive) && object.clock - object.focusGain > 100 * (i + 1))
        return (i + 1) % k_states;
    if (!leafValue(object, LeafHasTarget) && leafValue(object, LeafValue) == i && leafValue(object, LeafActive))
        return 0;
    return -1;
}

void plainEnter(PlainObject& object, PlainStates& states, int state)
{
    object.state = state;
    object.focusGain = object.clock;
    object.random = std::rand() % 100;
    states.focusFrame[state] = states.frame;
}

// The automat's Update of one object over `dt` (0 when entering).
void plainUpdate(PlainObject& object, PlainStates& states, int dt)
{
    if (dt != 0)
        ++states.frame;
    bool changed = false;
    bool enteredBefore = false;
    bool changeNow = object.pending;
    for (;;)
    {
        if (!changeNow)
        {
            const int next = plainTransition(object);
            if (next >= 0)
            {
                object.pending = true;
                object.next = next;
            }
            if (!changed || enteredBefore || !object.pending)
                break;
        }
        changeNow = false;
        object.pending = false;
        enteredBefore = states.focusFrame[object.next] == states.frame;
        changed = true;
        plainEnter(object, states, object.next);
    }
    object.clock += dt;
}

// The objects entered at state 0, as the automat's Enter.
std::vector<PlainObject> plainObjects(PlainStates& states)
{
    std::vector<PlainObject> objects(k_objects);
    for (int i = 0; i < k_objects; ++i)
    {
        PlainObject& object = objects[static_cast<std::size_t>(i)];
        object.value = i % k_states;
        object.pending = true;
        object.next = 0;
        plainUpdate(object, states, 0);
    }
    return objects;
}

void plainTick(std::vector<PlainObject>& objects, PlainStates& states)
{
    for (PlainObject& object : objects)
        plainUpdate(object, states, k_tick);
}

// An application folder with the automat, the index and the constants, for the benchmark's run.
class ObjectAutomats
{
public:
    ObjectAutomats()
    {
        std::fflush(stdout);
        const int savedStdout = dup(1);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, 1);

        char pattern[] = "/tmp/tarn_bench_object_automat_XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        std::snprintf(m_appPath, sizeof(m_appPath), "%s", m_folder.c_str());
        m_savedAppPath = m_gAppPath;
        m_gAppPath = m_appPath;
        std::filesystem::create_directories(m_folder + "/data/automat");
        Application::CreateInstance();

        ResArrayWriter index;
        writeStateAutomat(m_folder + "/data/automat/object.sa", objectAutomat());
        index.add("data/automat/object.sa");
        const std::string indexBytes = index.finish();
        if (std::FILE* file = std::fopen((m_folder + "/data/Res.array").c_str(), "wb"))
        {
            std::fwrite(indexBytes.data(), 1, indexBytes.size(), file);
            std::fclose(file);
        }
        FileManager::Init();

        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int i, std::int32_t value) { constants.set(group, i, value); });
        constants.set(64, 1, 900001);
        constants.set(64, 2, 900002);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));

        m_world = std::make_unique<BenchWorld>();
        // Frame identifiers are process-wide: the plain objects count theirs from 0 too, so the
        // check below holds whichever benchmarks ran before.
        StateAutomat::s_frameId = 0;
        // Each entry into a state draws its random value: a fixed sequence lets a run be
        // compared with the plain objects.
        std::srand(k_seed);
        for (int i = 0; i < k_objects; ++i)
        {
            m_objects.push_back(std::make_unique<BenchObject>(*m_world, i % k_states));
            m_objects.back()->Run(0);
        }

        std::fflush(stdout);
        if (savedStdout >= 0)
        {
            dup2(savedStdout, 1);
            close(savedStdout);
        }
        if (devNull >= 0)
            close(devNull);
    }

    ~ObjectAutomats()
    {
        std::fflush(stdout);
        m_objects.clear();
        m_world.reset();
        FreeConstants();
        FileManager::Destroy();
        delete Application::s_instance;
        m_gAppPath = m_savedAppPath;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void tick()
    {
        for (const std::unique_ptr<BenchObject>& object : m_objects)
            object->GetAutomat()->Update(k_tick);
    }

    int stateIndex(int i) const
    {
        const StateAutomat& automat = *m_objects[static_cast<std::size_t>(i)]->GetAutomat();
        for (int s = 0; s < automat.GetStateCount(); ++s)
            if (automat.GetState(s) == automat.GetCurrentState())
                return s;
        return -1;
    }
    int random(int i) const { return m_objects[static_cast<std::size_t>(i)]->GetAutomat()->GetRandomValue(); }
    int stateTime(int i) const { return m_objects[static_cast<std::size_t>(i)]->GetAutomat()->GetCurrentStateTime(); }

    int states() const
    {
        int sum = 0;
        for (const std::unique_ptr<BenchObject>& object : m_objects)
            sum += object->GetAutomat()->GetCurrentStateTime();
        return sum;
    }

private:
    std::string m_folder;
    char m_appPath[512] = {};
    char* m_savedAppPath = nullptr;
    std::unique_ptr<BenchWorld> m_world;
    std::vector<std::unique_ptr<BenchObject>> m_objects;
};

void BM_ObjectAutomatTick(benchmark::State& state)
{
    ObjectAutomats automats;
    for (auto _ : state)
    {
        automats.tick();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(automats.states());
    state.SetItemsProcessed(state.iterations() * k_objects);
}
BENCHMARK(BM_ObjectAutomatTick)->Unit(benchmark::kMicrosecond);

void BM_PlainSwitchTick(benchmark::State& state)
{
    PlainStates states;
    std::vector<PlainObject> objects = plainObjects(states);
    {
        // Like for like: from the same seed, the plain objects enter the automats' states as
        // often and at the same times (each entry draws the state's random value).
        const int k_checkTicks = 64;
        std::vector<int> trace;
        {
            ObjectAutomats automats;
            for (int tick = 0; tick < k_checkTicks; ++tick)
            {
                automats.tick();
                for (int i = 0; i < k_objects; ++i)
                {
                    trace.push_back(automats.stateIndex(i));
                    trace.push_back(automats.stateTime(i));
                    trace.push_back(automats.random(i));
                }
            }
        }
        std::srand(k_seed);
        PlainStates checkStates;
        std::vector<PlainObject> check = plainObjects(checkStates);
        std::size_t at = 0;
        for (int tick = 0; tick < k_checkTicks; ++tick)
        {
            plainTick(check, checkStates);
            for (const PlainObject& object : check)
            {
                if (trace[at] != object.state || trace[at + 1] != object.clock - object.focusGain ||
                    trace[at + 2] != object.random)
                {
                    state.SkipWithError("the plain objects do not follow the automats");
                    return;
                }
                at += 3;
            }
        }
    }
    for (auto _ : state)
    {
        plainTick(objects, states);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(objects.data());
    state.SetItemsProcessed(state.iterations() * k_objects);
}
BENCHMARK(BM_PlainSwitchTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
