#pragma once
// State automats over resources in a temporary application folder: a recording owner double,
// resources written with the automat writer and listed in a resource index, and the constants
// of the two special sub-automat identifiers. The process-wide parsed data and state sets must
// be empty again after every test.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/StateAutomat.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/StateAutomatWriter.h"

namespace tarn {
namespace test {

// The values of GetConstant(64, 1) and GetConstant(64, 2) in these tests.
constexpr int kRestOfPath = 9001;
constexpr int kResumedRestOfPath = 9002;

// An owner that records every call and answers its conditions from a table. Its states count
// how often their record was freed.
class RecordingOwner : public StateAutomat::Interface
{
public:
    class CountingState : public StateAutomat::State
    {
    public:
        CountingState(const Structs::SA_State& record, std::map<const Structs::SA_State*, int>* frees)
            : State(record), Frees(frees)
        {
        }
        void FreeData() override
        {
            ++(*Frees)[GetRecord()];
            State::FreeData();
        }
        std::map<const Structs::SA_State*, int>* Frees;
    };

    virtual ~RecordingOwner() {}

    Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override
    {
        DataTypes.push_back(type);
        return Interface::SA_CreateStateData(type, stream);
    }
    StateAutomat::State* SA_CreateState(StateAutomat&, const Structs::SA_State& record) override
    {
        ++Created;
        return new CountingState(record, &Frees);
    }
    void SA_RecycleState(StateAutomat&, StateAutomat::State& state) override { Log.push_back("recycle " + type(state)); }
    int SA_CheckCondition(const StateAutomat::State&, int condition) override
    {
        Asked.push_back(condition);
        auto found = Conditions.find(condition);
        return found == Conditions.end() ? 0 : found->second;
    }
    void SA_OnFocusGain(StateAutomat::State& state) override { Log.push_back("gain " + type(state)); }
    void SA_OnUpdate(StateAutomat::State& state, int dt) override
    {
        Log.push_back("update " + type(state) + " " + std::to_string(dt));
    }
    void SA_OnFocusLost(StateAutomat::State& state) override { Log.push_back("lost " + type(state)); }

    static std::string type(const StateAutomat::State& state)
    {
        return state.GetRecord() ? std::to_string(state.GetRecord()->type) : "?";
    }

    std::vector<std::string> Log;
    std::vector<int> Asked;
    std::vector<int> DataTypes;
    std::map<int, int> Conditions;
    std::map<const Structs::SA_State*, int> Frees;
    int Created = 0;
};

class AutomatFixture : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        ConstantsWriter constants;
        constants.set(64, 1, kRestOfPath);
        constants.set(64, 2, kResumedRestOfPath);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));

        // Frame identifiers are process-wide; every test starts from a known one.
        StateAutomat::s_frameId = 1000;
    }

    void TearDown() override
    {
        Automats.clear();
        EXPECT_TRUE(StateAutomat::s_datas.empty());
        EXPECT_TRUE(StateAutomat::s_stateSets.empty());
        DataFolderTest::TearDown();
    }

    // Resource identifiers are handed out in order from 0; the index is read by index().
    int addBytes(const std::string& bytes)
    {
        const std::string stored = "data/automat/r" + std::to_string(Index.entries().size()) + ".sa";
        put(stored, bytes);
        return Index.add(stored);
    }
    int add(const std::vector<AutomatState>& states) { return addBytes(buildStateAutomat(states)); }
    // An identifier whose file is missing.
    int addMissing() { return Index.add("data/automat/missing" + std::to_string(Index.entries().size()) + ".sa"); }

    void index() { installIndex(Index); }

    // A root automat of `Owner`, loaded from `path`; kept until the end of the test.
    StateAutomat& load(std::vector<int> path, const char* name = nullptr, RecordingOwner* owner = nullptr)
    {
        Automats.push_back(std::make_unique<StateAutomat>(owner ? *owner : Owner, nullptr));
        Automats.back()->Load(path.data(), static_cast<int>(path.size()), name);
        return *Automats.back();
    }

    // An owner that lives as long as the automats of the test.
    template <class Owner>
    Owner& makeOwner()
    {
        Owners.push_back(std::make_unique<Owner>());
        return static_cast<Owner&>(*Owners.back());
    }

    // The owner calls made since the last call of this.
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> log;
        log.swap(Owner.Log);
        return log;
    }

    ResArrayWriter Index;
    RecordingOwner Owner;
    std::vector<std::unique_ptr<RecordingOwner>> Owners;
    std::vector<std::unique_ptr<StateAutomat>> Automats;
};

// A state of `type` with the given transitions and sub-automat.
inline AutomatState state(int type, std::vector<AutomatTransition> transitions = {}, int subAutomat = -1)
{
    AutomatState s;
    s.type = type;
    s.subAutomat = subAutomat;
    s.name = "state" + std::to_string(type);
    s.transitions = std::move(transitions);
    return s;
}

} // namespace test
} // namespace tarn
