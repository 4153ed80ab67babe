// One tick of 200 level objects running their own 4-state automats (2 or 3 condition leaves per
// transition, answered by the objects), against the same expressions evaluated by a plain switch
// on condition ids precomputed per transition. The ratio is the cost of dispatching conditions
// through the automat and the object's condition table.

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

// The same objects as plain records, their transitions as precomputed leaf kinds.
struct PlainObject
{
    int state = 0;
    int time = 0;
    bool active = true;
    bool hasTarget = false;
    int value = 0;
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

void plainTick(std::vector<PlainObject>& objects)
{
    for (PlainObject& object : objects)
    {
        object.time += k_tick;
        const int i = object.state;
        int next = -1;
        if (leafValue(object, LeafActive) && object.time > 100 * (i + 1))
            next = (i + 1) % k_states;
        else if (!leafValue(object, LeafHasTarget) && leafValue(object, LeafValue) == i &&
                 leafValue(object, LeafActive))
            next = 0;
        if (next >= 0)
        {
            object.state = next;
            object.time = 0;
        }
    }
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
    std::vector<PlainObject> objects(k_objects);
    for (int i = 0; i < k_objects; ++i)
        objects[static_cast<std::size_t>(i)].value = i % k_states;
    for (auto _ : state)
    {
        plainTick(objects);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(objects.data());
    state.SetItemsProcessed(state.iterations() * k_objects);
}
BENCHMARK(BM_PlainSwitchTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
