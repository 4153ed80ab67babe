#include "game/app/StateAutomat.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/ResStream.h"

StateAutomat::DataMap StateAutomat::s_datas;
StateAutomat::StateSetMap StateAutomat::s_stateSets;
std::int32_t StateAutomat::s_frameId = -1;
int StateAutomat::s_runDepth = 0;

namespace {

// Every state record takes at least 16 bytes: type, sub-automat, name count, transition count.
const int k_minRecordSize = 16;

// 32-bit clock arithmetic that wraps as on the tablet instead of overflowing.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrapSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

bool IsOperator(int token) { return token >= StateAutomat::k_tokenNot && token <= StateAutomat::k_tokenNotEqual; }

int OperandCount(int token)
{
    if (token == StateAutomat::k_tokenNot)
        return 1;
    return IsOperator(token) ? 2 : 0;
}

// The two special automat identifiers: the rest of this automat's path, entered afresh or
// resumed.
int RestOfPathId() { return GetConstant(64, 1); }
int ResumedRestOfPathId() { return GetConstant(64, 2); }

// Walks one expression without evaluating it: whether it ends before `end`, and how deeply its
// operators nest (the expression itself is depth 1).
void MeasureExpression(const int* cursor, const int* end, bool& complete, int& depth)
{
    // Operands still missing for each operator open at that nesting; the whole expression is
    // the single operand of the bottom entry.
    std::vector<int> open(1, 1);
    depth = 0;
    complete = true;
    while (!open.empty())
    {
        if (cursor >= end)
        {
            complete = false;
            return;
        }
        const int token = *cursor++;
        --open.back();
        depth = std::max(depth, static_cast<int>(open.size()));
        if (const int operands = OperandCount(token))
            open.push_back(operands);
        while (!open.empty() && open.back() == 0)
            open.pop_back();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Flat programs
//
// Every transition of every current state is tested each tick. Walking its tokens means a
// recursive call per operator and a dispatch per condition to tell numbers, built-ins and the
// owner's conditions apart; all of that depends on the tokens alone, so it is done once, when
// the resource is parsed. A transition's expression becomes a short program for a value
// stack: leaves already told apart, nesting beyond the limit and missing operands already
// turned into 0, and "and"/"or" as jumps over the operand they need not evaluate.

struct StateAutomat::FlatOp
{
    enum Kind : std::uint8_t
    {
        Const,
        // An owner condition: `value` is the condition, `depth` the nesting it is asked at.
        Owner,
        // Condition −1: the sub-automat's end when the state has one, the owner's otherwise.
        EndOrOwner,
        SubAutomatDone,
        TimeInState,
        SecondsInState,
        Random,
        RandomTimesTen,
        Not,
        // The first operand on top decides (0 for "and", non-zero for "or"): its value as 0 or
        // 1 stays and the program goes on `jump` ops further; otherwise it is dropped.
        AndTest,
        OrTest,
        // The top as 0 or 1.
        Bool,
        Xor,
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        Equal,
        NotEqual,
        // A comparison of the top with the number `value`, its second operand.
        LessNumber,
        LessEqualNumber,
        GreaterNumber,
        GreaterEqualNumber,
        EqualNumber,
        NotEqualNumber,
        // An owner condition and what its operator does with it at once: the first operand of
        // an "and" or "or", the operand of a "not", the second operand of an "and" or "or".
        OwnerAndTest,
        OwnerOrTest,
        OwnerNot,
        OwnerBool,
        End
    };
    Kind kind;
    std::uint8_t depth;
    std::int32_t value;
    std::int32_t jump;
};

struct StateAutomat::FlatProgram
{
    struct Transition
    {
        std::int32_t target;
        // Index of the transition's first op.
        std::uint32_t first;
    };
    // The record the programs were made from.
    const Structs::SA_State* record = nullptr;
    // The transitions with tokens, in record order.
    std::vector<Transition> transitions;
    std::vector<FlatOp> ops;
};

namespace {

// Values a program holds at once: one per operator still waiting for its second operand, at
// most one per nesting level, and the operand being evaluated.
constexpr int k_flatStack = StateAutomat::k_maxExpressionDepth + 2;

class FlatBuilder
{
public:
    explicit FlatBuilder(std::vector<StateAutomat::FlatOp>& ops) : m_ops(ops) {}

    // Emits the expression at `cursor` (ending at `end`) as the node at nesting `depth`, as
    // Evaluate walks it; returns the cursor past it. `boolean` tells whether its value is
    // always 0 or 1.
    const int* Emit(const int* cursor, const int* end, int depth, bool& boolean)
    {
        boolean = true;
        if (cursor >= end)
        {
            Push(StateAutomat::FlatOp::Const, 0);
            return cursor;
        }
        if (depth >= StateAutomat::k_maxExpressionDepth)
        {
            // Below the limit nothing is asked: the whole operand counts 0.
            std::int64_t missing = 1;
            while (missing > 0 && cursor < end)
                missing += OperandCount(*cursor++) - 1;
            Push(StateAutomat::FlatOp::Const, 0);
            return cursor;
        }
        const int token = *cursor++;
        if (!IsOperator(token))
        {
            EmitLeaf(token, depth + 1, boolean);
            return cursor;
        }
        bool ignored = false;
        std::size_t operand = m_ops.size();
        cursor = Emit(cursor, end, depth + 1, ignored);
        // An owner condition alone as the operand: the operator is done by its op.
        const bool owner = m_ops.size() == operand + 1 && m_ops[operand].kind == StateAutomat::FlatOp::Owner;
        if (token == StateAutomat::k_tokenNot)
        {
            if (owner)
                m_ops[operand].kind = StateAutomat::FlatOp::OwnerNot;
            else
                Push(StateAutomat::FlatOp::Not, 0);
            return cursor;
        }
        if (token == StateAutomat::k_tokenAnd || token == StateAutomat::k_tokenOr)
        {
            const bool isAnd = token == StateAutomat::k_tokenAnd;
            const std::size_t test = owner ? operand : m_ops.size();
            if (owner)
                m_ops[test].kind = isAnd ? StateAutomat::FlatOp::OwnerAndTest : StateAutomat::FlatOp::OwnerOrTest;
            else
                Push(isAnd ? StateAutomat::FlatOp::AndTest : StateAutomat::FlatOp::OrTest, 0);
            --m_height;
            bool second = false;
            operand = m_ops.size();
            cursor = Emit(cursor, end, depth + 1, second);
            if (m_ops.size() == operand + 1 && m_ops[operand].kind == StateAutomat::FlatOp::Owner)
                m_ops[operand].kind = StateAutomat::FlatOp::OwnerBool;
            else if (!second)
                Push(StateAutomat::FlatOp::Bool, 0);
            // Relative, so that a transition's program runs from its first op alone.
            m_ops[test].jump = static_cast<std::int32_t>(m_ops.size() - test);
            return cursor;
        }
        operand = m_ops.size();
        cursor = Emit(cursor, end, depth + 1, ignored);
        --m_height;
        const int comparison = token - StateAutomat::k_tokenXor;
        if (token != StateAutomat::k_tokenXor && m_ops.size() == operand + 1 &&
            m_ops[operand].kind == StateAutomat::FlatOp::Const)
        {
            // A number as the second operand is compared with in place.
            m_ops[operand].kind = static_cast<StateAutomat::FlatOp::Kind>(StateAutomat::FlatOp::LessNumber + comparison - 1);
            return cursor;
        }
        Push(static_cast<StateAutomat::FlatOp::Kind>(StateAutomat::FlatOp::Xor + comparison), 0);
        return cursor;
    }

    int MaxHeight() const { return m_maxHeight; }

private:
    void Push(StateAutomat::FlatOp::Kind kind, std::int32_t value, int depth = 0)
    {
        m_ops.push_back({kind, static_cast<std::uint8_t>(depth), value, 0});
        if (kind <= StateAutomat::FlatOp::RandomTimesTen)
            m_maxHeight = std::max(m_maxHeight, ++m_height);
    }

    // A leaf at nesting `depth`, as StateAutomat::Leaf and CheckCondition answer it.
    void EmitLeaf(int condition, int depth, bool& boolean)
    {
        boolean = false;
        if (condition >= StateAutomat::k_tokenNumber)
        {
            const int value = condition - StateAutomat::k_tokenNumber;
            boolean = value == 0 || value == 1;
            return Push(StateAutomat::FlatOp::Const, value);
        }
        switch (condition)
        {
        case StateAutomat::k_conditionEndOfSubAutomatOrOwner:
            return Push(StateAutomat::FlatOp::EndOrOwner, condition, depth);
        case StateAutomat::k_conditionSubAutomatDone:
            boolean = true;
            return Push(StateAutomat::FlatOp::SubAutomatDone, 0);
        case StateAutomat::k_conditionTimeInState:
            return Push(StateAutomat::FlatOp::TimeInState, 0);
        case StateAutomat::k_conditionSecondsInState:
            return Push(StateAutomat::FlatOp::SecondsInState, 0);
        case StateAutomat::k_conditionRandom:
            return Push(StateAutomat::FlatOp::Random, 0);
        case StateAutomat::k_conditionRandomTimesTen:
            return Push(StateAutomat::FlatOp::RandomTimesTen, 0);
        case StateAutomat::k_conditionZero:
            boolean = true;
            return Push(StateAutomat::FlatOp::Const, 0);
        default:
            return Push(StateAutomat::FlatOp::Owner, condition, depth);
        }
    }

    std::vector<StateAutomat::FlatOp>& m_ops;
    int m_height = 0;
    int m_maxHeight = 0;
};

// The flat programs of a record's transitions; null when a program would not fit the value
// stack (which the nesting limit rules out) or there is no memory.
StateAutomat::FlatProgram* MakeFlatProgram(const Structs::SA_State& record)
{
    StateAutomat::FlatProgram* program = new StateAutomat::FlatProgram();
    if (!program)
        return nullptr;
    program->record = &record;
    if (!record.tokenCounts || !record.transitions)
        return program;
    for (std::int32_t t = 0; t < record.transitionCount; ++t)
    {
        const int count = record.tokenCounts[t];
        const int* tokens = record.transitions[t];
        if (count < 1 || !tokens)
            continue;
        const std::uint32_t first = static_cast<std::uint32_t>(program->ops.size());
        FlatBuilder builder(program->ops);
        bool boolean = false;
        builder.Emit(tokens, tokens + count - 1, 0, boolean);
        program->ops.push_back({StateAutomat::FlatOp::End, 0, 0, 0});
        if (builder.MaxHeight() > k_flatStack)
        {
            delete program;
            return nullptr;
        }
        program->transitions.push_back({tokens[count - 1], first});
    }
    return program;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Interface: the base behaviour of an owner.

Structs::SA_State* StateAutomat::Interface::SA_CreateStateData(int, DataStream& stream)
{
    Structs::SA_State* record = new Structs::SA_State();
    if (record)
        record->Read(stream);
    return record;
}

StateAutomat::State* StateAutomat::Interface::SA_CreateState(StateAutomat&, const Structs::SA_State& record)
{
    return new State(record);
}

void StateAutomat::Interface::SA_RecycleState(StateAutomat&, State&) {}

int StateAutomat::Interface::SA_CheckCondition(const State&, int) { return 0; }

void StateAutomat::Interface::SA_OnFocusGain(State&) {}

void StateAutomat::Interface::SA_OnUpdate(State&, int) {}

void StateAutomat::Interface::SA_OnFocusLost(State&) {}

// ---------------------------------------------------------------------------------------------
// State

// The parsed records belong to the shared Data; the last automat that uses them frees their
// arrays through its states, hence the mutable reference.
StateAutomat::State::State(const Structs::SA_State& record)
    : m_record(const_cast<Structs::SA_State*>(&record)), m_focusFrame(-1), m_flat(nullptr)
{
}

void StateAutomat::State::FreeData()
{
    if (m_record)
        m_record->FreeArrays();
}

// ---------------------------------------------------------------------------------------------
// Data

StateAutomat::Data::Data(int resId, Interface& owner)
    : m_recordCount(0), m_records(nullptr), m_userCount(0), m_flat(nullptr)
{
    const char* stored = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(resId) : nullptr;
    appDebugLog("stateautomat resid = %d; file name: %s\n", resId, stored ? stored : "");

    ResStream file(resId);
    if (!file.IsValid())
    {
        appDebugLog("stateautomat resid = %d: cannot be opened; no states\n", resId);
        return;
    }
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);

    std::int32_t count = stream.ReadInt();
    const std::int64_t remaining = static_cast<std::int64_t>(stream.Size()) - stream.Tell();
    if (count < 0 || static_cast<std::int64_t>(count) * k_minRecordSize > remaining)
    {
        appDebugLog("stateautomat resid = %d: %d states do not fit the %lld bytes of the file; no states\n", resId,
                    count, static_cast<long long>(remaining));
        return;
    }
    m_records = new Structs::SA_State*[count]();
    if (count > 0 && !m_records)
    {
        appDebugLog("stateautomat resid = %d: no memory for %d states\n", resId, count);
        return;
    }
    m_recordCount = count;

    for (std::int32_t i = 0; i < count; ++i)
    {
        // The owner chooses the record layout by the type, which the record begins with.
        const int type = stream.Peek4();
        Structs::SA_State* record = owner.SA_CreateStateData(type, stream);
        if (record)
        {
            // Names only label the states in the editor; they are not kept.
            delete[] record->name;
            record->name = nullptr;
        }
        m_records[i] = record;
    }
    CheckTransitions(resId);

    // Without them the records are walked token by token, as they read.
    m_flat = new FlatProgram*[count]();
    if (m_flat)
        for (std::int32_t i = 0; i < count; ++i)
            m_flat[i] = m_records[i] ? MakeFlatProgram(*m_records[i]) : nullptr;
}

StateAutomat::Data::~Data()
{
    for (std::int32_t i = 0; i < m_recordCount; ++i)
    {
        delete m_records[i];
        if (m_flat)
            delete m_flat[i];
    }
    delete[] m_records;
    delete[] m_flat;
}

void StateAutomat::Data::CheckTransitions(int resId) const
{
    for (std::int32_t s = 0; s < m_recordCount; ++s)
    {
        const Structs::SA_State* record = m_records[s];
        if (!record || !record->tokenCounts || !record->transitions)
            continue;
        for (std::int32_t t = 0; t < record->transitionCount; ++t)
        {
            const int count = record->tokenCounts[t];
            const int* tokens = record->transitions[t];
            if (count < 1 || !tokens)
            {
                appDebugLog("stateautomat resid = %d: state %d, transition %d has no tokens; skipped\n", resId, s, t);
                continue;
            }
            const int target = tokens[count - 1];
            if (target < -1 || target >= m_recordCount)
                appDebugLog("stateautomat resid = %d: state %d, transition %d leads to state %d, outside the %d "
                            "states; skipped\n",
                            resId, s, t, target, m_recordCount);
            bool complete = true;
            int depth = 0;
            MeasureExpression(tokens, tokens + count - 1, complete, depth);
            if (!complete)
                appDebugLog("stateautomat resid = %d: state %d, transition %d: the expression runs past its %d "
                            "tokens; missing operands count 0\n",
                            resId, s, t, count - 1);
            if (depth > k_maxExpressionDepth)
                appDebugLog("stateautomat resid = %d: state %d, transition %d: the expression nests %d deep; "
                            "below %d it counts 0\n",
                            resId, s, t, depth, k_maxExpressionDepth);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// StateSet

StateAutomat::StateSet::StateSet(StateAutomat& automat, const Data& data, Interface& owner)
    : m_stateCount(0), m_states(nullptr), m_userCount(0), m_missingReported(nullptr)
{
    m_states = new State*[data.m_recordCount]();
    m_missingReported = new bool[data.m_recordCount]();
    if (data.m_recordCount > 0 && (!m_states || !m_missingReported))
    {
        appDebugLog("StateAutomat: no memory for %d states\n", data.m_recordCount);
        return;
    }
    m_stateCount = data.m_recordCount;
    for (std::int32_t i = 0; i < m_stateCount; ++i)
    {
        const Structs::SA_State* record = data.m_records[i];
        m_states[i] = record ? owner.SA_CreateState(automat, *record) : nullptr;
        // An owner may build a state over a record of its own: that one is walked.
        if (m_states[i] && data.m_flat && m_states[i]->m_record == record)
            m_states[i]->m_flat = data.m_flat[i];
    }
}

StateAutomat::StateSet::~StateSet()
{
    for (std::int32_t i = 0; i < m_stateCount; ++i)
        delete m_states[i];
    delete[] m_states;
    delete[] m_missingReported;
}

void StateAutomat::StateSet::AddInterface(StateAutomat& automat, Interface& owner)
{
    for (std::int32_t i = 0; i < m_stateCount; ++i)
    {
        if (m_states[i])
            owner.SA_RecycleState(automat, *m_states[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// SubAutomatTable

StateAutomat::SubAutomatTable::~SubAutomatTable()
{
    for (auto& entry : m_automats)
        delete entry.second;
    m_automats.clear();
}

bool StateAutomat::StateSetKeyLess::operator()(const StateSetKey& a, const StateSetKey& b) const
{
    if (a.data != b.data)
        return std::less<const Data*>()(a.data, b.data);
    return a.name < b.name;
}

// ---------------------------------------------------------------------------------------------
// StateAutomat: loading and release

StateAutomat::StateAutomat(Interface& owner, StateAutomat* parent)
    : m_pathLength(0), m_interface(&owner), m_data(nullptr), m_stateSet(nullptr), m_current(nullptr),
      m_focusGainTime(0), m_currentSub(nullptr), m_transitionRequested(false), m_next(nullptr), m_parent(parent),
      m_table(parent ? parent->m_table : new SubAutomatTable()), m_random(0), m_clock(0),
      m_loadDepth(parent ? parent->m_loadDepth + 1 : 0), m_running(false), m_expressionDepth(0)
{
    for (int& id : m_path)
        id = -1;
}

StateAutomat::~StateAutomat()
{
    if (m_stateSet)
    {
        // The last user of the parsed records frees their arrays through its states.
        if (m_data && m_data->m_userCount == 1)
        {
            for (std::int32_t i = 0; i < m_stateSet->m_stateCount; ++i)
            {
                if (m_stateSet->m_states[i])
                    m_stateSet->m_states[i]->FreeData();
            }
        }
        if (--m_stateSet->m_userCount == 0)
        {
            StateSetMap::iterator found = s_stateSets.find(StateSetKey{m_data, m_name});
            if (found != s_stateSets.end() && found->second == m_stateSet)
                s_stateSets.erase(found);
            delete m_stateSet;
        }
        m_stateSet = nullptr;
    }
    if (m_data)
    {
        if (--m_data->m_userCount == 0)
        {
            DataMap::iterator found = s_datas.find(m_path[0]);
            if (found != s_datas.end() && found->second == m_data)
                s_datas.erase(found);
            delete m_data;
        }
        m_data = nullptr;
    }
    if (!m_parent)
        delete m_table;
    m_table = nullptr;
}

void StateAutomat::Load(int resId) { Load(&resId, 1, nullptr); }

void StateAutomat::Load(const int* path, int count, const char* name)
{
    if (m_data)
    {
        appDebugLog("StateAutomat: already loaded from resource %d; not loaded again\n", m_path[0]);
        return;
    }
    if (!path)
    {
        appDebugLog("StateAutomat: no path; not loaded\n");
        return;
    }
    if (count < 1 || count > k_maxPath)
    {
        appDebugLog("StateAutomat: a path of %d resources does not fit (1 to %d); not loaded\n", count, k_maxPath);
        return;
    }
    std::copy(path, path + count, m_path);
    m_pathLength = count;
    const int resId = m_path[0];

    DataMap::iterator foundData = s_datas.find(resId);
    Data* data = foundData != s_datas.end() ? foundData->second : nullptr;
    if (!data)
    {
        data = new Data(resId, *m_interface);
        if (!data)
        {
            appDebugLog("StateAutomat: no memory for resource %d\n", resId);
            return;
        }
        s_datas[resId] = data;
    }
    ++data->m_userCount;
    m_data = data;

    m_name = name ? name : "";

    const StateSetKey key{m_data, m_name};
    StateSetMap::iterator foundSet = s_stateSets.find(key);
    StateSet* set = foundSet != s_stateSets.end() ? foundSet->second : nullptr;
    if (set)
    {
        set->AddInterface(*this, *m_interface);
    }
    else
    {
        set = new StateSet(*this, *m_data, *m_interface);
        if (!set)
        {
            appDebugLog("StateAutomat: no memory for the states of resource %d\n", resId);
            return;
        }
        s_stateSets[key] = set;
    }
    ++set->m_userCount;
    m_stateSet = set;

    // The whole tree loads now, each sub-automat resource once.
    for (std::int32_t i = 0; i < set->m_stateCount; ++i)
    {
        const Structs::SA_State* record = i < m_data->m_recordCount ? m_data->m_records[i] : nullptr;
        if (record && record->subAutomat != -1)
            LoadSubAutomat(record->subAutomat);
    }
}

const int* StateAutomat::AutomatIdToResIds(const int& id, int& count) const
{
    if (id == RestOfPathId() || id == ResumedRestOfPathId())
    {
        count = m_pathLength > 1 ? m_pathLength - 1 : 0;
        return m_path + 1;
    }
    count = 1;
    return &id;
}

StateAutomat* StateAutomat::FindSubAutomat(int id) const
{
    int count = 0;
    const int* path = AutomatIdToResIds(id, count);
    if (count < 1 || !m_table)
        return nullptr;
    auto found = m_table->m_automats.find(path[0]);
    return found != m_table->m_automats.end() ? found->second : nullptr;
}

StateAutomat* StateAutomat::LoadSubAutomat(int id)
{
    if (StateAutomat* found = FindSubAutomat(id))
        return found;
    int count = 0;
    const int* path = AutomatIdToResIds(id, count);
    if (count < 1 || !m_table)
        return nullptr;
    // A tree nests at most k_maxNesting automats deep, its root included.
    if (m_loadDepth + 1 >= k_maxNesting)
    {
        appDebugLog("StateAutomat: sub-automat %d of resource %d lies deeper than %d automats; not loaded\n", id,
                    m_path[0], k_maxNesting);
        return nullptr;
    }
    StateAutomat* sub = new StateAutomat(*m_interface, this);
    if (!sub)
    {
        appDebugLog("StateAutomat: no memory for sub-automat %d\n", id);
        return nullptr;
    }
    // Entered before it loads: a resource that names itself (directly or through others)
    // finds this automat instead of loading for ever.
    m_table->m_automats[path[0]] = sub;
    sub->Load(path, count, m_name.c_str());
    return sub;
}

StateAutomat::State* StateAutomat::GetState(int index) const
{
    if (!m_stateSet || index < 0 || index >= m_stateSet->m_stateCount)
        return nullptr;
    return m_stateSet->m_states[index];
}

int StateAutomat::GetStateCount() const { return m_stateSet ? m_stateSet->m_stateCount : 0; }

// ---------------------------------------------------------------------------------------------
// StateAutomat: run time

void StateAutomat::Enter()
{
    m_current = nullptr;
    m_next = TransitionTarget(0);
    m_transitionRequested = true;
    m_clock = 0;
    Update(0);
}

void StateAutomat::Update(int dt)
{
    if (!m_parent && dt != 0)
        s_frameId = wrapAdd(s_frameId, 1);

    const bool wasRunning = m_running;
    m_running = true;
    ++s_runDepth;

    bool changed = false;
    // The state entered last in this call had already gained focus earlier in this frame.
    bool enteredBefore = false;
    bool changeNow = m_transitionRequested;
    for (;;)
    {
        if (!changeNow)
        {
            if (m_current)
            {
                if (OnUpdate(*m_current, dt))
                    changed = true;
                // The owner may have exited the automat from its update.
                if (m_current)
                    TestTransitions(*m_current);
            }
            if (!changed || enteredBefore || !m_transitionRequested)
                break;
        }
        changeNow = false;

        // The pending target is taken before the focus-lost call, so that a transition the
        // focus-lost call requests is carried out after it rather than lost.
        State* target = m_next;
        m_transitionRequested = false;
        if (m_current)
            OnFocusLost(*m_current);
        m_current = target;
        if (!m_current)
        {
            if (m_transitionRequested)
            {
                changeNow = true;
                continue;
            }
            break;
        }
        enteredBefore = m_current->m_focusFrame == s_frameId;
        changed = true;
        OnFocusGain(*m_current);
    }

    m_clock = wrapAdd(m_clock, dt);
    --s_runDepth;
    m_running = wasRunning;
}

void StateAutomat::TestTransitions(State& state)
{
    const Structs::SA_State* record = state.m_record;
    if (!record || !record->tokenCounts || !record->transitions)
        return;
    const int stateCount = GetStateCount();
    // The flat programs stand for a walk from nesting 0: an owner evaluating again from within
    // a condition walks the tokens.
    const FlatProgram* flat = state.m_flat;
    if (flat && flat->record == record && m_expressionDepth == 0)
    {
        for (const FlatProgram::Transition& transition : flat->transitions)
        {
            // Logged when the resource was parsed.
            if (transition.target < -1 || transition.target >= stateCount)
                continue;
            if (RunFlat(state, flat->ops.data() + transition.first) != 0)
            {
                RequestTransitionTo(transition.target);
                return;
            }
        }
        return;
    }
    for (std::int32_t i = 0; i < record->transitionCount; ++i)
    {
        const int count = record->tokenCounts[i];
        const int* tokens = record->transitions[i];
        if (count < 1 || !tokens)
            continue;
        const int target = tokens[count - 1];
        // Logged when the resource was parsed.
        if (target < -1 || target >= stateCount)
            continue;
        const int* cursor = tokens;
        if (CheckConditions(state, cursor, tokens + count - 1, true) != 0)
        {
            RequestTransitionTo(target);
            return;
        }
    }
}

void StateAutomat::Exit()
{
    if (m_current)
    {
        m_next = nullptr;
        m_transitionRequested = false;
        OnFocusLost(*m_current);
        m_current = m_next;
    }
    if (!m_parent && m_table)
    {
        for (auto& entry : m_table->m_automats)
            entry.second->Exit();
    }
}

void StateAutomat::Resume()
{
    StateAutomat* automat = this;
    for (int step = 1;; ++step)
    {
        if (!automat->m_current)
        {
            automat->Enter();
            return;
        }
        StateAutomat* sub = automat->m_currentSub;
        if (!sub)
        {
            // Times are not reset: the state goes on where it was.
            automat->m_interface->SA_OnFocusGain(*automat->m_current);
            return;
        }
        if (sub->m_running || step >= k_maxNesting)
        {
            appDebugLog("StateAutomat: resuming resource %d stops at sub-automat %d, which is already running or "
                        "too deep\n",
                        m_path[0], sub->m_path[0]);
            return;
        }
        automat = sub;
    }
}

void StateAutomat::RequestTransitionTo(int index)
{
    if (index < -1 || index >= GetStateCount())
    {
        appDebugLog("StateAutomat: resource %d has no state %d; transition ignored\n", m_path[0], index);
        return;
    }
    m_next = index == -1 ? nullptr : TransitionTarget(index);
    m_transitionRequested = true;
}

StateAutomat::State* StateAutomat::TransitionTarget(int index) const
{
    State* state = GetState(index);
    if (state || index < 0 || index >= GetStateCount() || m_stateSet->m_missingReported[index])
        return state;
    // The automat is left, as for a transition to -1; a state that never exists is said once.
    m_stateSet->m_missingReported[index] = true;
    const Structs::SA_State* record =
        m_data && index < m_data->m_recordCount ? m_data->m_records[index] : nullptr;
    appDebugLog("StateAutomat: resource %d has no object for state %d (type %d): its owner could not create it; "
                "the automat is left\n",
                m_path[0], index, record ? static_cast<int>(record->type) : -1);
    return nullptr;
}

StateAutomat::State* StateAutomat::GetCurrentState() const
{
    const StateAutomat* automat = this;
    for (int step = 1; automat->m_current && automat->m_currentSub && step < k_maxNesting; ++step)
        automat = automat->m_currentSub;
    return automat->m_current;
}

StateAutomat::State* StateAutomat::GetNextState() const
{
    const StateAutomat* automat = this;
    for (int step = 1; automat->m_current && automat->m_currentSub && step < k_maxNesting; ++step)
        automat = automat->m_currentSub;
    return automat->m_next;
}

int StateAutomat::GetCurrentStateType() const
{
    const State* state = GetCurrentState();
    return state && state->m_record ? state->m_record->type : -1;
}

int StateAutomat::GetCurrentStateTime() const
{
    const StateAutomat* automat = this;
    for (int step = 1;; ++step)
    {
        if (!automat->m_current)
            return 0;
        if (!automat->m_currentSub || step >= k_maxNesting)
            return wrapSub(automat->m_clock, automat->m_focusGainTime);
        automat = automat->m_currentSub;
    }
}

bool StateAutomat::CanRun(const StateAutomat& sub) const
{
    if (sub.m_running)
    {
        appDebugLog("StateAutomat: sub-automat %d of resource %d is already running; not run again\n", sub.m_path[0],
                    m_path[0]);
        return false;
    }
    if (s_runDepth + 1 > k_maxNesting)
    {
        appDebugLog("StateAutomat: sub-automat %d of resource %d would run deeper than %d automats; not run\n",
                    sub.m_path[0], m_path[0], k_maxNesting);
        return false;
    }
    return true;
}

void StateAutomat::OnFocusGain(State& state)
{
    m_focusGainTime = m_clock;
    const Structs::SA_State* record = state.m_record;
    const int subId = record ? record->subAutomat : -1;
    StateAutomat* sub = subId != -1 ? FindSubAutomat(subId) : nullptr;
    if (sub && !CanRun(*sub))
        sub = nullptr;
    m_currentSub = sub;
    m_interface->SA_OnFocusGain(state);
    m_random = std::rand() % 100;
    state.m_focusFrame = s_frameId;
    if (sub)
    {
        if (subId == ResumedRestOfPathId())
            sub->Resume();
        else
            sub->Enter();
    }
}

bool StateAutomat::OnUpdate(State& state, int dt)
{
    if (StateAutomat* sub = m_currentSub)
    {
        if (!sub->IsEntered() || !CanRun(*sub))
            return false;
        sub->Update(dt);
        return !sub->IsEntered();
    }
    m_interface->SA_OnUpdate(state, dt);
    return false;
}

void StateAutomat::OnFocusLost(State& state) { m_interface->SA_OnFocusLost(state); }

// ---------------------------------------------------------------------------------------------
// Conditions

int StateAutomat::CheckConditions(State& state, const int*& cursor, const int* end, bool evaluate)
{
    if (!cursor)
        return 0;
    const Evaluated result = Evaluate(state, cursor, end, evaluate, m_expressionDepth);
    cursor = result.cursor;
    return result.value;
}

// Every transition of every automat is walked each tick, so the walk is kept cheap: the cursor
// and the nesting travel in registers (the nesting is stored only around a condition, for the
// owner that evaluates again from there), and an operator's plain operands are read in place
// instead of through another call.
StateAutomat::Evaluated StateAutomat::Evaluate(State& state, const int* cursor, const int* end, bool evaluate,
                                               int depth)
{
    if (cursor >= end)
        return {0, cursor};
    if (depth >= k_maxExpressionDepth)
    {
        SkipExpression(cursor, end);
        return {0, cursor};
    }
    const int token = *cursor++;
    if (!IsOperator(token))
        return {evaluate ? Leaf(state, token, depth + 1) : 1, cursor};

    // One operand of this operator, one level deeper.
    const auto operand = [&](bool evaluateOperand) -> int {
        if (cursor < end && !IsOperator(*cursor) && depth + 1 < k_maxExpressionDepth)
        {
            const int leaf = *cursor++;
            return evaluateOperand ? Leaf(state, leaf, depth + 2) : 1;
        }
        const Evaluated inner = Evaluate(state, cursor, end, evaluateOperand, depth + 1);
        cursor = inner.cursor;
        return inner.value;
    };

    if (token == k_tokenNot)
    {
        const int value = operand(evaluate) == 0 ? 1 : 0;
        return {value, cursor};
    }
    const int first = operand(evaluate);
    // And with a false first operand, or with a true one: the second is only read.
    const bool decided = (token == k_tokenAnd && first == 0) || (token == k_tokenOr && first != 0);
    const int second = operand(decided ? false : evaluate);
    int value;
    switch (token)
    {
    case k_tokenAnd:
        value = first != 0 && second != 0;
        break;
    case k_tokenOr:
        value = first != 0 || second != 0;
        break;
    case k_tokenXor:
        value = (first != 0) != (second != 0);
        break;
    case k_tokenLess:
        value = first < second;
        break;
    case k_tokenLessEqual:
        value = first <= second;
        break;
    case k_tokenGreater:
        value = first > second;
        break;
    case k_tokenGreaterEqual:
        value = first >= second;
        break;
    case k_tokenEqual:
        value = first == second;
        break;
    default:
        value = first != second;
        break;
    }
    return {value, cursor};
}

int StateAutomat::Leaf(State& state, int condition, int depth)
{
    // Numbers need no one.
    if (condition >= k_tokenNumber)
        return condition - k_tokenNumber;
    const int outer = m_expressionDepth;
    m_expressionDepth = depth;
    const int value = CheckCondition(state, condition);
    m_expressionDepth = outer;
    return value;
}

int StateAutomat::OwnerCondition(State& state, const FlatOp& op)
{
    // As Leaf: the nesting is there for an owner that evaluates again from here.
    m_expressionDepth = op.depth;
    const int value = m_interface->SA_CheckCondition(state, op.value);
    m_expressionDepth = 0;
    return value;
}

int StateAutomat::RunFlat(State& state, const FlatOp* op)
{
    // The top of the stack is kept apart, in `top`; `stack` holds the values under it.
    int stack[k_flatStack];
    int height = 0;
    int top = 0;
    const auto push = [&](int value) {
        stack[height++] = top;
        top = value;
    };
    const auto pop = [&] { return stack[--height]; };
    for (;; ++op)
    {
        switch (op->kind)
        {
        case FlatOp::Const:
            push(op->value);
            break;
        case FlatOp::EndOrOwner:
            if (m_currentSub)
            {
                push(m_currentSub->IsEntered() ? 0 : 1);
                break;
            }
            [[fallthrough]];
        case FlatOp::Owner:
            push(OwnerCondition(state, *op));
            break;
        case FlatOp::SubAutomatDone:
            push(!m_currentSub || !m_currentSub->IsEntered() ? 1 : 0);
            break;
        case FlatOp::TimeInState:
            push(wrapSub(m_clock, m_focusGainTime));
            break;
        case FlatOp::SecondsInState:
            push(wrapSub(m_clock, m_focusGainTime) / 1000);
            break;
        case FlatOp::Random:
            push(m_random);
            break;
        case FlatOp::RandomTimesTen:
            push(m_random * 10);
            break;
        case FlatOp::Not:
            top = top == 0 ? 1 : 0;
            break;
        case FlatOp::AndTest:
            if (top == 0)
                op += op->jump - 1;
            else
                top = pop();
            break;
        case FlatOp::OrTest:
            if (top != 0)
            {
                top = 1;
                op += op->jump - 1;
            }
            else
                top = pop();
            break;
        case FlatOp::Bool:
            top = top != 0 ? 1 : 0;
            break;
        case FlatOp::Xor:
            top = (pop() != 0) != (top != 0) ? 1 : 0;
            break;
        case FlatOp::Less:
            top = pop() < top ? 1 : 0;
            break;
        case FlatOp::LessEqual:
            top = pop() <= top ? 1 : 0;
            break;
        case FlatOp::Greater:
            top = pop() > top ? 1 : 0;
            break;
        case FlatOp::GreaterEqual:
            top = pop() >= top ? 1 : 0;
            break;
        case FlatOp::Equal:
            top = pop() == top ? 1 : 0;
            break;
        case FlatOp::NotEqual:
            top = pop() != top ? 1 : 0;
            break;
        case FlatOp::LessNumber:
            top = top < op->value ? 1 : 0;
            break;
        case FlatOp::LessEqualNumber:
            top = top <= op->value ? 1 : 0;
            break;
        case FlatOp::GreaterNumber:
            top = top > op->value ? 1 : 0;
            break;
        case FlatOp::GreaterEqualNumber:
            top = top >= op->value ? 1 : 0;
            break;
        case FlatOp::EqualNumber:
            top = top == op->value ? 1 : 0;
            break;
        case FlatOp::NotEqualNumber:
            top = top != op->value ? 1 : 0;
            break;
        case FlatOp::OwnerAndTest:
            if (OwnerCondition(state, *op) == 0)
            {
                push(0);
                op += op->jump - 1;
            }
            break;
        case FlatOp::OwnerOrTest:
            if (OwnerCondition(state, *op) != 0)
            {
                push(1);
                op += op->jump - 1;
            }
            break;
        case FlatOp::OwnerNot:
            push(OwnerCondition(state, *op) == 0 ? 1 : 0);
            break;
        case FlatOp::OwnerBool:
            push(OwnerCondition(state, *op) != 0 ? 1 : 0);
            break;
        case FlatOp::End:
            return top;
        }
    }
}

int StateAutomat::CheckCondition(State& state, int condition)
{
    switch (condition)
    {
    case k_conditionEndOfSubAutomatOrOwner:
        if (m_currentSub)
            return m_currentSub->IsEntered() ? 0 : 1;
        break;
    case k_conditionSubAutomatDone:
        return !m_currentSub || !m_currentSub->IsEntered() ? 1 : 0;
    case k_conditionTimeInState:
        return wrapSub(m_clock, m_focusGainTime);
    case k_conditionSecondsInState:
        return wrapSub(m_clock, m_focusGainTime) / 1000;
    case k_conditionRandom:
        return m_random;
    case k_conditionRandomTimesTen:
        return m_random * 10;
    case k_conditionZero:
        return 0;
    default:
        if (condition >= k_tokenNumber)
            return condition - k_tokenNumber;
        break;
    }
    return m_interface->SA_CheckCondition(state, condition);
}

void StateAutomat::SkipExpression(const int*& cursor, const int* end)
{
    std::int64_t missing = 1;
    while (missing > 0 && cursor < end)
    {
        const int token = *cursor++;
        missing += OperandCount(token) - 1;
    }
}

bool StateAutomat::HasEndOfAnimCondition(int condition)
{
    return condition == k_conditionEndOfSubAutomatOrOwner || condition == k_conditionEndOfAnim ||
           condition == k_conditionEndOfAnimAlt;
}

bool StateAutomat::HasEndOfAnimConditions(State&, const int*& cursor, const int* end) const
{
    // The operands are searched in order, the first before the second: every condition of
    // the expression is looked at until one matches.
    std::int64_t missing = 1;
    while (missing > 0 && cursor && cursor < end)
    {
        const int token = *cursor++;
        missing += OperandCount(token) - 1;
        if (!IsOperator(token) && HasEndOfAnimCondition(token))
            return true;
    }
    return false;
}
