#pragma once
// Data-driven state machines: the top-level flow of the game, every level object and
// character, and the HUD controls. An automat resource lists states; each state may name a
// sub-automat that runs while the state has focus, and lists transitions guarded by condition
// expressions. The owner of an automat (its Interface) creates the records and the state
// objects, answers the conditions only it understands and receives the focus and update calls.
//
// Parsed resources and state objects are shared: automats of the same resource share one
// parsed Data, and those that also share a name share their state objects (StateSet). One
// SubAutomatTable serves a whole tree of automats, so a sub-automat resource is loaded once per
// tree.

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "engine/core/korinMemory.h"
#include "game/app/Structs.h"

class DataStream;

class StateAutomat final
{
public:
    // Expression tokens: operators, and the first number token (its value is the token
    // minus this).
    enum
    {
        k_tokenNot = 0,
        k_tokenAnd = 1,
        k_tokenOr = 2,
        k_tokenXor = 3,
        k_tokenLess = 4,
        k_tokenLessEqual = 5,
        k_tokenGreater = 6,
        k_tokenGreaterEqual = 7,
        k_tokenEqual = 8,
        k_tokenNotEqual = 9,
        k_tokenNumber = 328
    };

    // Built-in conditions.
    enum
    {
        // The sub-automat's end when the state has one; the owner's otherwise.
        k_conditionEndOfSubAutomatOrOwner = -1,
        k_conditionSubAutomatDone = 10,
        k_conditionTimeInState = 12,
        k_conditionSecondsInState = 13,
        k_conditionRandom = 14,
        k_conditionRandomTimesTen = 15,
        k_conditionZero = 16,
        // Owner conditions that wait for the end of an animation.
        k_conditionEndOfAnim = 18,
        k_conditionEndOfAnimAlt = 76
    };

    // A path holds at most this many resource identifiers.
    static constexpr int k_maxPath = 8;
    // Nesting limit of sub-automats (loading, running and the walks down the current
    // sub-automats) and of condition expressions. The data never comes near either; they only
    // bound what a damaged or cyclic resource can do.
    static constexpr int k_maxNesting = 32;
    static constexpr int k_maxExpressionDepth = 64;

    class State;
    class Interface;
    class SubAutomatTable;
    // A record's transitions turned into flat programs when the resource is parsed, and
    // their ops.
    struct FlatProgram;
    struct FlatTransition;
    struct FlatOp;

    // One parsed automat resource: its records in file order (record i is state i).
    class Data
    {
    public:
        // Parses the resource of `resId`; the records come from `owner`. A resource that
        // cannot be opened, is empty, holds no states, has a state count that does not fit it
        // or ends inside a record has no records (each logged).
        Data(int resId, Interface& owner);
        ~Data();

        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;

        std::int32_t m_recordCount;
        Structs::SA_State** m_records;
        std::int32_t m_userCount;
        // Per record, its transitions as flat programs (null for a missing record, or when
        // there was no memory for them: such records are walked token by token).
        FlatProgram** m_flat;

    private:
        // Frees the records read so far of a file refused part way: none is kept.
        void DropRecords();
    };

    // The state objects built over one Data for one automat name: state i for record i.
    class StateSet
    {
    public:
        StateSet(StateAutomat& automat, const Data& data, Interface& owner);
        ~StateSet();

        StateSet(const StateSet&) = delete;
        StateSet& operator=(const StateSet&) = delete;

        // Hands every state over to another automat's owner (SA_RecycleState).
        void AddInterface(StateAutomat& automat, Interface& owner);

        std::int32_t m_stateCount;
        State** m_states;
        std::int32_t m_userCount;
        // Per state: whether a transition to it, which its owner could not create, was logged.
        bool* m_missingReported;
    };

    // A state of an automat; owners derive their own states from it.
    class State
    {
    public:
        // The record belongs to the shared Data; the state only refers to it.
        explicit State(const Structs::SA_State& record);
        // Does not free the record.
        virtual ~State() {}

        State(const State&) = delete;
        State& operator=(const State&) = delete;

        // Frees the record's name, token arrays and both transition arrays. Called on the
        // states of the last automat that uses a Data; derived states free their own record
        // fields too, and leave null behind what they free.
        virtual void FreeData();

        Structs::SA_State* GetRecord() const { return m_record; }
        int GetFocusFrame() const { return m_focusFrame; }

    protected:
        // Never replaced: the state's programs were made from it.
        Structs::SA_State* m_record;
        // The frame identifier at which the state last gained focus; −1 at creation.
        std::int32_t m_focusFrame;
        // The flat programs of the record, set by the state set when the record is its Data's.
        const FlatProgram* m_flat;
        // The program's transitions, which every update of the state tests, kept at hand.
        const FlatTransition* m_flatBegin;
        const FlatTransition* m_flatEnd;

        friend class StateAutomat;
    };

    // Whether a pointer field of any pointer type, read through its bytes, is not null.
    static bool PointerFieldSet(const void* field)
    {
        std::uintptr_t bits;
        std::memcpy(&bits, field, sizeof bits);
        return bits != 0;
    }

    // A condition that its owner answers from one of its own fields and nothing else. The
    // automat reads the field itself where it asks the condition: transitions ask such
    // conditions of every object at every tick, and a call to the owner costs more than the
    // answer.
    struct FieldCondition
    {
        enum Kind : std::uint8_t
        {
            // The field's int32 value.
            Value,
            // 1 when the uint32 field has one of `mask`'s bits.
            AnyBit,
            // 1 when the pointer field is not null.
            NotNull
        };
        const void* field;
        std::int32_t condition;
        std::uint32_t mask;
        Kind kind;

        int Read() const
        {
            switch (kind)
            {
            case Value:
                return *static_cast<const std::int32_t*>(field);
            case AnyBit:
                return (*static_cast<const std::uint32_t*>(field) & mask) != 0 ? 1 : 0;
            default:
                return PointerFieldSet(field) ? 1 : 0;
            }
        }
    };
    // A power of two.
    static constexpr int k_maxFieldConditions = 4;

    // What the owner of an automat implements. Automats never delete their owner.
    class Interface
    {
    public:
        // Reads one state record whose type (not yet consumed from the stream) is `type`.
        virtual Structs::SA_State* SA_CreateStateData(int type, DataStream& stream);
        // The state object of a record.
        virtual State* SA_CreateState(StateAutomat& automat, const Structs::SA_State& record);
        // Another automat takes over an existing state object.
        virtual void SA_RecycleState(StateAutomat& automat, State& state);
        // The value of an owner-defined condition.
        virtual int SA_CheckCondition(const State& state, int condition);
        virtual void SA_OnFocusGain(State& state);
        virtual void SA_OnUpdate(State& state, int dt);
        virtual void SA_OnFocusLost(State& state);

    protected:
        ~Interface() {}
    };

    // What an owner may also tell its automats, so that they skip calls whose answer is known.
    // An owner offers it by deriving from it besides Interface: it stays out of the owner's
    // table of automat callbacks, which is fixed. The automat asks it when it loads.
    class FieldShortcuts
    {
    public:
        // The conditions, at most `capacity`, that SA_CheckCondition answers from a field of
        // the owner's and nothing else, for as long as the owner lives: the automat reads
        // those fields instead of asking. An owner whose answer to one of them may ever
        // differ from its field's (a class that answers it otherwise, a field that moves)
        // leaves it out. None by default.
        virtual int SA_FieldConditions(FieldCondition* out, int capacity) const;
        // A pointer field of the owner's, for as long as the owner lives: while it holds null,
        // SA_OnUpdate and SA_OnFocusLost do nothing at all, and the automat does not call
        // them (most objects have nothing to step). Null, the default: they are always called.
        // A class that overrides either hook with work done while the field is null gives none.
        virtual const void* SA_QuietWhileNull() const;

    protected:
        ~FieldShortcuts() {}
    };

    // Sub-automats of one tree by automat identifier (the first resource of their path). The
    // root owns the table; destroying it destroys every automat in it.
    class SubAutomatTable
    {
    public:
        SubAutomatTable() {}
        virtual ~SubAutomatTable();

        SubAutomatTable(const SubAutomatTable&) = delete;
        SubAutomatTable& operator=(const SubAutomatTable&) = delete;

        std::map<int, StateAutomat*, std::less<int>, korin::core::SAllocator<std::pair<const int, StateAutomat*>>>
            m_automats;
    };

    struct StateSetKey
    {
        const Data* data;
        korin::core::stringc name;
    };
    struct StateSetKeyLess
    {
        bool operator()(const StateSetKey& a, const StateSetKey& b) const;
    };

    typedef std::map<int, Data*, std::less<int>, korin::core::SAllocator<std::pair<const int, Data*>>> DataMap;
    typedef std::map<StateSetKey, StateSet*, StateSetKeyLess,
                     korin::core::SAllocator<std::pair<const StateSetKey, StateSet*>>>
        StateSetMap;

    // Parsed resources by resource identifier, state sets by (data, automat name).
    static DataMap s_datas;
    static StateSetMap s_stateSets;
    // Advanced by every root automat's Update with a non-zero time; −1 at start.
    static std::int32_t s_frameId;

    // A root (no parent) creates its own sub-automat table; a sub-automat uses its parent's.
    StateAutomat(Interface& owner, StateAutomat* parent);
    // Releases the state set and the data; a root destroys its tree.
    virtual ~StateAutomat();

    StateAutomat(const StateAutomat&) = delete;
    StateAutomat& operator=(const StateAutomat&) = delete;

    void Load(int resId);
    // Loads from a path of 1 to 8 resource identifiers (the first is the automat's resource;
    // the rest serve the sub-automats that stand for "the rest of the path") under a name
    // (null for none). An automat loads once; a path outside 1 … 8 is logged and not loaded.
    void Load(const int* path, int count, const char* name);

    // The resource path of an automat identifier: for the two special identifiers the rest of
    // this automat's path, for any other the identifier alone.
    const int* AutomatIdToResIds(const int& id, int& count) const;
    StateAutomat* FindSubAutomat(int id) const;
    // The sub-automat of an identifier, loaded (and entered into the table before it loads,
    // so that a resource naming itself finds itself) when the tree has none yet. Null when the
    // identifier gives no path or the nesting limit is reached.
    StateAutomat* LoadSubAutomat(int id);
    // Null outside the state set.
    State* GetState(int index) const;
    int GetStateCount() const;

    // Starts at state 0 (the current state is dropped without a focus-lost call).
    void Enter();
    void Update(int dt);
    void Exit();
    void Resume();
    // The change happens during Update; −1 leaves the automat. An index outside the state
    // set is logged and ignored.
    void RequestTransitionTo(int index);

    bool IsEntered() const { return m_current != nullptr; }
    // Of the deepest current sub-automat.
    State* GetCurrentState() const;
    State* GetNextState() const;
    int GetCurrentStateType() const;
    int GetCurrentStateTime() const;

    // True when the expression at `cursor` (ending at `end`) waits for the end of an
    // animation (conditions −1, 18 or 76).
    bool HasEndOfAnimConditions(State& state, const int*& cursor, const int* end) const;
    static bool HasEndOfAnimCondition(int condition);

    // Focus and update steps of the automat itself, around the owner's calls (in line in
    // Update: most states have no sub-automat, and their steps are the owner's calls alone).
    void OnFocusGain(State& state);
    // True when the state's sub-automat has just been left.
    bool OnUpdate(State& state, int dt);
    void OnFocusLost(State& state);
    // The sub-automat of that id when it can run from here, null otherwise; and its start.
    [[gnu::noinline]] StateAutomat* RunnableSubAutomat(int subId);
    [[gnu::noinline]] void StartSubAutomat(StateAutomat& sub, int subId);
    // Evaluates the expression at `cursor` and moves `cursor` past it. The expression ends at
    // `end`: an operand missing there counts 0. With `evaluate` false nothing is asked and
    // conditions count 1.
    virtual int CheckConditions(State& state, const int*& cursor, const int* end, bool evaluate);
    virtual int CheckCondition(State& state, int condition);

    // Read access for owners and tests.
    Interface* GetInterface() const { return m_interface; }
    StateAutomat* GetParent() const { return m_parent; }
    SubAutomatTable* GetSubAutomatTable() const { return m_table; }
    StateAutomat* GetCurrentSubAutomat() const { return m_currentSub; }
    Data* GetData() const { return m_data; }
    StateSet* GetStateSet() const { return m_stateSet; }
    const korin::core::stringc& GetName() const { return m_name; }
    const int* GetPath() const { return m_path; }
    int GetPathLength() const { return m_pathLength; }
    int GetClock() const { return m_clock; }
    int GetRandomValue() const { return m_random; }
    bool IsTransitionRequested() const { return m_transitionRequested; }

private:
    struct Evaluated
    {
        int value;
        const int* cursor;
    };
    // CheckConditions' walk: the value of the expression at `cursor` and the cursor past it;
    // `depth` is the nesting of the expression's enclosing operators.
    Evaluated Evaluate(State& state, const int* cursor, const int* end, bool evaluate, int depth);
    // One condition token at nesting `depth`.
    int Leaf(State& state, int condition, int depth);
    // Tests the current state's transitions in record order and requests the first that holds.
    void TestTransitions(State& state);
    // An owner condition asked at nesting `depth`: read from its field, or asked of the owner.
    [[gnu::always_inline]] int AskOwner(State& state, int condition, int depth)
    {
        return AskOwnerAt(state, FieldSlot(condition), condition, depth);
    }
    // The same with the condition's field slot already known.
    [[gnu::always_inline]] int AskOwnerAt(State& state, int slot, int condition, int depth)
    {
        const FieldCondition& field = m_fields[slot];
        if (field.condition == condition)
            return field.Read();
        return CallOwner(state, condition, depth);
    }
    [[gnu::noinline]] int CallOwner(State& state, int condition, int depth);
    // The same by walking the record's tokens.
    void WalkTransitions(State& state, const Structs::SA_State& record);
    // The state at `index` for a transition: the owner may have failed to create it, which is
    // logged once per state.
    State* TransitionTarget(int index) const;
    // Moves `cursor` past one expression without evaluating anything.
    static void SkipExpression(const int*& cursor, const int* end);
    // Whether a sub-automat may run from here: not already running further up this call and
    // within the nesting limit (logged when not).
    bool CanRun(const StateAutomat& sub) const;

    int m_path[k_maxPath];
    int m_pathLength;
    Interface* m_interface;
    Data* m_data;
    korin::core::stringc m_name;
    StateSet* m_stateSet;
    State* m_current;
    std::int32_t m_focusGainTime;
    StateAutomat* m_currentSub;
    bool m_transitionRequested;
    State* m_next;
    StateAutomat* m_parent;
    SubAutomatTable* m_table;
    std::int32_t m_random;
    std::int32_t m_clock;

    // Depth of this automat below its root when it was loaded.
    int m_loadDepth;
    // Set while this automat's Update runs, so that a sub-automat cycle is not run again.
    bool m_running;
    // Nesting of the expression being evaluated.
    int m_expressionDepth;
    // Updates running now, across every automat (owners may update other automats).
    static int s_runDepth;

    // The owner's conditions read from its fields, asked when the automat loads, each in the
    // slot its number hashes to (one comparison finds it); a free slot holds a condition that
    // hashes elsewhere, so it never matches.
    FieldCondition m_fields[k_maxFieldConditions];
    // The owner's SA_QuietWhileNull (a root's, for its sub-automats), or null.
    const void* m_quietGate;
    // Whether the owner's update and focus-lost hooks have anything to do now.
    bool OwnerHooksAwake() const { return !m_quietGate || PointerFieldSet(m_quietGate); }

    static int FieldSlot(int condition)
    {
        return static_cast<int>((static_cast<unsigned>(condition) ^ (static_cast<unsigned>(condition) >> 2)) &
                                (k_maxFieldConditions - 1));
    }
    // The field condition `condition` is, or null.
    const FieldCondition* FindField(int condition) const
    {
        const FieldCondition& field = m_fields[FieldSlot(condition)];
        return field.condition == condition ? &field : nullptr;
    }
    // Lists the owner's field conditions (a sub-automat takes its root's); or none.
    void ListFieldConditions();
    void ClearFieldConditions();
};
