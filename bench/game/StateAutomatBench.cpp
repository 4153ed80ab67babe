// One frame of 500 level objects' state automats: each object has its own states (objects are
// named), every state tests 3 to 5 transitions with owner conditions, times, random values and
// numbers, and some of them fire.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/StateAutomat.h"
#include "base/AppPath.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/StateAutomatWriter.h"

namespace {

using namespace tarn::test;
using namespace tarn::test::sa;

const int k_automats = 500;
const int k_resources = 3;
const int k_states = 4;

// Answers its conditions from a tick that its states' updates advance.
class TickingOwner : public StateAutomat::Interface
{
public:
    virtual ~TickingOwner() {}
    // A condition holds when the tick plus its number divides by 5. At tick 0, conditions 20 and
    // 25 hold and 21 to 24 do not, so the answers follow the sequence of updates alone and repeat
    // from run to run.
    int SA_CheckCondition(const StateAutomat::State&, int condition) override
    {
        return (m_tick + condition) % 5 == 0 ? 1 : 0;
    }
    void SA_OnUpdate(StateAutomat::State&, int) override { ++m_tick; }
    // Gaining focus shifts which conditions hold: from tick 0 to tick 3, condition 22 takes over
    // from 20 and 25.
    void SA_OnFocusGain(StateAutomat::State&) override { m_tick += 3; }

private:
    int m_tick = 0;
};

// Seed 1 gives its states the types 10 to 13, so types stay distinct between seeds while there are
// at most ten states.
std::vector<AutomatState> objectAutomat(int seed)
{
    std::vector<AutomatState> states;
    for (int i = 0; i < k_states; ++i)
    {
        AutomatState s;
        s.type = seed * 10 + i;
        s.name = "state" + std::to_string(i);
        // Expressions are written operator first, then operands. Targets wrap round the four
        // states: from state 3 they are 0, 1, 0, 3 and 2, the fourth being the state itself.
        const std::vector<AutomatTransition> all = {
            {{And, 20, Greater, TimeInState, Number(200)}, (i + 1) % k_states},
            {{Or, 21, Equal, Random, Number(7)}, (i + 2) % k_states},
            {{GreaterEqual, TimeInState, Number(1500)}, 0},
            {{And, Not, 22, 23}, i},
            {{Xor, 24, 25}, (i + 3) % k_states},
        };
        // Takes the first 3, 4 or 5 entries, never more than the list holds: state 2 of seed 2
        // gets 3 + 4 % 3 = 4. The timed transition back to state 0 is third, so every state has
        // it.
        s.transitions.assign(all.begin(), all.begin() + 3 + (i + seed) % 3);
        states.push_back(s);
    }
    return states;
}

// An application folder with the resources, the index and the constants, for the life of
// the benchmark.
class AutomatWorld
{
public:
    AutomatWorld()
    {
        // The loader's lines are not what is measured: standard output is quiet meanwhile.
        std::fflush(stdout);
        // The swap is made on the descriptor, beneath stdio's buffer, hence the flush before each
        // switch: text still buffered would otherwise come out on the wrong side.
        const int savedStdout = dup(1);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, 1);

        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/tarn_bench_automat_XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        std::snprintf(m_appPath, sizeof(m_appPath), "%s", m_folder.c_str());
        m_savedAppPath = m_gAppPath;
        // The global now points into this object's buffer, so the destructor has to put the old
        // pointer back.
        m_gAppPath = m_appPath;
        std::filesystem::create_directories(m_folder + "/data/automat");
        Application::CreateInstance();

        ResArrayWriter index;
        for (int r = 0; r < k_resources; ++r)
        {
            const std::string stored = "data/automat/object" + std::to_string(r) + ".sa";
            writeStateAutomat(m_folder + "/" + stored, objectAutomat(r));
            // Added in the order 0, 1, 2, the same numbers the automats' paths use below.
            index.add(stored);
        }
        writeBytes(m_folder + "/data/Res.array", index.finish());
        FileManager::Init();

        ConstantsWriter constants;
        constants.set(64, 2, -2);
        constants.set(64, 1, -3);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));

        for (int i = 0; i < k_automats; ++i)
        {
            // The automat takes its owner by reference, so the owner is made first and on the
            // heap, where growth of the vector does not move it.
            m_owners.push_back(std::make_unique<TickingOwner>());
            m_automats.push_back(std::make_unique<StateAutomat>(*m_owners.back(), nullptr));
            // Object 4 loads resource 1 under the name "object4": resources are shared, names are
            // not.
            const int path[1] = {i % k_resources};
            const std::string name = "object" + std::to_string(i);
            m_automats.back()->Load(path, 1, name.c_str());
            m_automats.back()->Enter();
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

    ~AutomatWorld()
    {
        std::fflush(stdout);
        // The automats go first, while their owners, the constants, the file manager and the
        // application still exist.
        m_automats.clear();
        FreeConstants();
        FileManager::Destroy();
        delete Application::s_instance;
        m_gAppPath = m_savedAppPath;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void update(int dt)
    {
        for (const std::unique_ptr<StateAutomat>& automat : m_automats)
            automat->Update(dt);
    }

    // Adds up the current state types, so automats in states 12 and 3 give 15; the sum depends on
    // every automat's final state.
    int changes() const
    {
        int sum = 0;
        for (const std::unique_ptr<StateAutomat>& automat : m_automats)
            sum += automat->GetCurrentStateType();
        return sum;
    }

private:
    static void writeBytes(const std::string& path, const std::string& bytes)
    {
        if (std::FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }

    std::string m_folder;
    char m_appPath[512] = {};
    char* m_savedAppPath = nullptr;
    // Declared before the automats, so that members are destroyed with the automats ahead of the
    // owners they refer to.
    std::vector<std::unique_ptr<TickingOwner>> m_owners;
    std::vector<std::unique_ptr<StateAutomat>> m_automats;
};

void BM_UpdateObjectAutomats(benchmark::State& state)
{
    // Built before the loop, which keeps the writing and loading of the files out of the measured
    // time.
    AutomatWorld world;
    for (auto _ : state)
    {
        world.update(16);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(world.changes());
    // An item is one automat's update, so each frame counts 500.
    state.SetItemsProcessed(state.iterations() * k_automats);
}
BENCHMARK(BM_UpdateObjectAutomats)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
