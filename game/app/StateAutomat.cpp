#include "game/app/StateAutomat.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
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

} // namespace

// ---------------------------------------------------------------------------------------------
// Flat programs
//
// Every transition of every current state is tested each tick. Walking its tokens means a
// recursive call per operator and a dispatch per condition to tell numbers, built-ins and the
// owner's conditions apart; all of that depends on the tokens alone, so it is done once, when
// the resource is parsed. A transition's expression becomes a small array of nodes, each with
// the function that evaluates it: leaves already told apart, nesting beyond the limit and
// missing operands already turned into 0. An operator whose operand is an owner condition, a
// number or the time in the state evaluates that operand itself instead of through another
// call, and And and Or do the same with a negated owner condition and with an owner condition
// or the time in the state compared with a number, so the usual expressions cost a call or two.

struct StateAutomat::FlatOp
{
    typedef int (*Eval)(StateAutomat& automat, State& state, const FlatOp& op);

    // What an operand of And or Or is, for the operator to evaluate it in place.
    enum Shape : std::uint8_t
    {
        // Evaluated through a call.
        ShapeCall,
        // An owner condition.
        ShapeOwner,
        // Not of an owner condition.
        ShapeNotOwner,
        // An owner condition compared with a number.
        ShapeOwnerVsNumber,
        // The time in the state compared with a number.
        ShapeTimeVsNumber
    };

    Eval eval;
    const FlatOp* first;
    const FlatOp* second;
    // The number, the owner's condition, or the operator's token.
    std::int32_t value;
    // The nesting an owner condition is asked at.
    std::int32_t depth;
    // The operands while the program is built.
    std::int32_t firstIndex;
    std::int32_t secondIndex;
    Shape shape;
    // A comparison with a number evaluated in place: which of a < b, a == b, a > b hold it
    // (bits 0, 1, 2), and the number b.
    std::uint8_t relation;
    std::int32_t number;

    // Operands.
    static int Call(StateAutomat& automat, State& state, const FlatOp& op) { return op.eval(automat, state, op); }
    static int Number(StateAutomat&, State&, const FlatOp& op) { return op.value; }
    static int Owner(StateAutomat& automat, State& state, const FlatOp& op)
    {
        return automat.AskOwner(state, op.value, op.depth);
    }
    static int EndOrOwner(StateAutomat& automat, State& state, const FlatOp& op)
    {
        if (automat.m_currentSub)
            return automat.m_currentSub->IsEntered() ? 0 : 1;
        return Owner(automat, state, op);
    }
    static int SubAutomatDone(StateAutomat& automat, State&, const FlatOp&)
    {
        return !automat.m_currentSub || !automat.m_currentSub->IsEntered() ? 1 : 0;
    }
    static int TimeInState(StateAutomat& automat, State&, const FlatOp&)
    {
        return wrapSub(automat.m_clock, automat.m_focusGainTime);
    }
    static int SecondsInState(StateAutomat& automat, State&, const FlatOp&)
    {
        return wrapSub(automat.m_clock, automat.m_focusGainTime) / 1000;
    }
    static int Random(StateAutomat& automat, State&, const FlatOp&) { return automat.m_random; }
    static int RandomTimesTen(StateAutomat& automat, State&, const FlatOp&) { return automat.m_random * 10; }

    // Operators; `First` and `Second` evaluate the operands.
    template <Eval Operand> static int Not(StateAutomat& automat, State& state, const FlatOp& op)
    {
        return Operand(automat, state, *op.first) == 0 ? 1 : 0;
    }
    template <Eval First, Eval Second> static int And(StateAutomat& automat, State& state, const FlatOp& op)
    {
        if (First(automat, state, *op.first) == 0)
            return 0;
        return Second(automat, state, *op.second) != 0 ? 1 : 0;
    }
    template <Eval First, Eval Second> static int Or(StateAutomat& automat, State& state, const FlatOp& op)
    {
        if (First(automat, state, *op.first) != 0)
            return 1;
        return Second(automat, state, *op.second) != 0 ? 1 : 0;
    }
    template <int Token, Eval First, Eval Second>
    static int Compare(StateAutomat& automat, State& state, const FlatOp& op)
    {
        // The first operand is asked first.
        const int a = First(automat, state, *op.first);
        const int b = Second(automat, state, *op.second);
        return Compared(Token, a, b);
    }
    static int Compared(int token, int a, int b)
    {
        switch (token)
        {
        case k_tokenXor:
            return (a != 0) != (b != 0) ? 1 : 0;
        case k_tokenLess:
            return a < b ? 1 : 0;
        case k_tokenLessEqual:
            return a <= b ? 1 : 0;
        case k_tokenGreater:
            return a > b ? 1 : 0;
        case k_tokenGreaterEqual:
            return a >= b ? 1 : 0;
        case k_tokenEqual:
            return a == b ? 1 : 0;
        default:
            return a != b ? 1 : 0;
        }
    }

    // Operands of And and Or evaluated in place, by their shape; the comparisons switch on
    // the token the node keeps.
    static int NotOwner(StateAutomat& automat, State& state, const FlatOp& op)
    {
        return Owner(automat, state, *op.first) == 0 ? 1 : 0;
    }
    static int OwnerVsNumber(StateAutomat& automat, State& state, const FlatOp& op)
    {
        return Related(op.relation, Owner(automat, state, *op.first), op.number);
    }
    static int TimeVsNumber(StateAutomat& automat, State& state, const FlatOp& op)
    {
        return Related(op.relation, TimeInState(automat, state, *op.first), op.number);
    }
    // Without a jump on the token: a comparison's outcome picks its bit of the relation.
    static int Related(std::uint8_t relation, int a, int b)
    {
        return (relation >> ((a > b) - (a < b) + 1)) & 1;
    }
    static std::uint8_t Relation(int token)
    {
        switch (token)
        {
        case k_tokenLess:
            return 1;
        case k_tokenLessEqual:
            return 3;
        case k_tokenGreater:
            return 4;
        case k_tokenGreaterEqual:
            return 6;
        case k_tokenEqual:
            return 2;
        default:
            return 5;
        }
    }

    // The shape of an operator node over its operands.
    static Shape OperatorShape(int token, const FlatOp& first, const FlatOp* second)
    {
        if (token == k_tokenNot)
            return first.eval == &Owner ? ShapeNotOwner : ShapeCall;
        // Xor is no ordering of its operands: it stays a call.
        if (token <= k_tokenXor || !second || second->eval != &Number)
            return ShapeCall;
        if (first.eval == &Owner)
            return ShapeOwnerVsNumber;
        return first.eval == &TimeInState ? ShapeTimeVsNumber : ShapeCall;
    }

    // The evaluator of an operand that its operator runs in place: owner conditions, numbers
    // and the time in the state (for the second operand, numbers only); the call otherwise.
    static Eval InPlace(const FlatOp& operand, bool second)
    {
        if (operand.eval == &Number)
            return &Number;
        if (second)
            return &Call;
        if (operand.eval == &Owner || operand.eval == &TimeInState)
            return operand.eval;
        return &Call;
    }
    template <Eval First, Eval Second> static Eval Logical(int token)
    {
        return token == k_tokenAnd ? &And<First, Second> : &Or<First, Second>;
    }
    template <Eval First> static Eval Logical(int token, Shape second)
    {
        switch (second)
        {
        case ShapeOwner:
            return Logical<First, Owner>(token);
        case ShapeNotOwner:
            return Logical<First, NotOwner>(token);
        case ShapeOwnerVsNumber:
            return Logical<First, OwnerVsNumber>(token);
        case ShapeTimeVsNumber:
            return Logical<First, TimeVsNumber>(token);
        default:
            return Logical<First, Call>(token);
        }
    }
    static Eval Logical(int token, Shape first, Shape second)
    {
        switch (first)
        {
        case ShapeOwner:
            return Logical<Owner>(token, second);
        case ShapeNotOwner:
            return Logical<NotOwner>(token, second);
        case ShapeOwnerVsNumber:
            return Logical<OwnerVsNumber>(token, second);
        case ShapeTimeVsNumber:
            return Logical<TimeVsNumber>(token, second);
        default:
            return Logical<Call>(token, second);
        }
    }
    template <int Token> static Eval Comparison(Eval first, Eval second)
    {
        const bool number = second == &Number;
        if (first == &Owner)
            return number ? &Compare<Token, Owner, Number> : &Compare<Token, Owner, Call>;
        if (first == &TimeInState)
            return number ? &Compare<Token, TimeInState, Number> : &Compare<Token, TimeInState, Call>;
        if (first == &Number)
            return number ? &Compare<Token, Number, Number> : &Compare<Token, Number, Call>;
        return number ? &Compare<Token, Call, Number> : &Compare<Token, Call, Call>;
    }
    // The evaluator of an operator node over its operands.
    static Eval Operator(int token, const FlatOp& first, const FlatOp* second)
    {
        const bool owner = first.eval == &Owner;
        switch (token)
        {
        case k_tokenNot:
            return owner ? &Not<Owner> : &Not<Call>;
        case k_tokenAnd:
        case k_tokenOr:
            return Logical(token, first.shape, second->shape);
        default:
            break;
        }
        const Eval a = InPlace(first, false);
        const Eval b = InPlace(*second, true);
        switch (token)
        {
        case k_tokenXor:
            return Comparison<k_tokenXor>(a, b);
        case k_tokenLess:
            return Comparison<k_tokenLess>(a, b);
        case k_tokenLessEqual:
            return Comparison<k_tokenLessEqual>(a, b);
        case k_tokenGreater:
            return Comparison<k_tokenGreater>(a, b);
        case k_tokenGreaterEqual:
            return Comparison<k_tokenGreaterEqual>(a, b);
        case k_tokenEqual:
            return Comparison<k_tokenEqual>(a, b);
        default:
            return Comparison<k_tokenNotEqual>(a, b);
        }
    }
};

struct StateAutomat::FlatProgram
{
    // One operand of a transition's outer conjunction, in order (an expression that is no And
    // is one term): the transition holds when every term does, and the first that fails ends
    // the test, as And would. The usual operands are told apart here and tested in line by the
    // automat, without a call per node; the others through their node.
    struct Term
    {
        enum Kind : std::uint8_t
        {
            // An owner condition, not 0.
            OwnerTrue,
            // Not of an owner condition.
            OwnerFalse,
            // An owner condition compared with a number.
            OwnerRelated,
            // The time in the state compared with a number.
            TimeRelated,
            // A number: `condition` is its truth.
            Constant,
            // Any other node, evaluated through its function.
            Node
        };
        Kind kind;
        // As FlatOp::relation.
        std::uint8_t relation;
        // The owner condition's field slot, which depends on its number alone.
        std::uint8_t slot;
        std::int32_t condition;
        // The nesting the owner condition is asked at.
        std::int32_t depth;
        std::int32_t number;
        const FlatOp* node;
    };
    // Whether every term from the given one on holds (as many as the transition has).
    typedef bool (*Holds)(StateAutomat& automat, State& state, const Term* terms, std::uint32_t count);
    typedef FlatTransition Transition;
    // The transitions with tokens and a target among the states, in record order.
    std::vector<Transition> transitions;
    std::vector<FlatOp> ops;
    std::vector<Term> terms;

    // 1 or 0: whether a term whose owner condition (or time in the state) is `value` holds.
    template <Term::Kind Kind> [[gnu::always_inline]] static int Truth(const Term& term, int value)
    {
        if constexpr (Kind == Term::OwnerTrue)
            return value != 0 ? 1 : 0;
        else if constexpr (Kind == Term::OwnerFalse)
            return value == 0 ? 1 : 0;
        else
            return FlatOp::Related(term.relation, value, term.number);
    }
    template <Term::Kind Kind>
    [[gnu::always_inline]] static bool TermHolds(StateAutomat& automat, State& state, const Term& term)
    {
        if constexpr (Kind == Term::TimeRelated)
            return Truth<Kind>(term, wrapSub(automat.m_clock, automat.m_focusGainTime)) != 0;
        else
            return Truth<Kind>(term, automat.AskOwnerAt(state, term.slot, term.condition, term.depth)) != 0;
    }
    // 1 or 0 for a term answered by a field of the owner's or by the time in the state; −1
    // when the owner must be asked.
    template <Term::Kind Kind>
    [[gnu::always_inline]] static int TermFromFields(const StateAutomat& automat, const Term& term)
    {
        if constexpr (Kind == Term::TimeRelated)
            return Truth<Kind>(term, wrapSub(automat.m_clock, automat.m_focusGainTime));
        else
        {
            const FieldCondition& field = automat.m_fields[term.slot];
            if (field.condition != term.condition)
                return -1;
            return Truth<Kind>(term, field.Read());
        }
    }
    // The usual conjunctions of one to three owner or time terms, each tested in line. From
    // the first term the owner must answer, the loop over any terms takes over (as a jump, so
    // that the usual case, all in fields, calls nothing and saves no registers).
    template <Term::Kind First, Term::Kind... Rest>
    [[gnu::always_inline]] static bool AllFrom(StateAutomat& automat, State& state, const Term* terms)
    {
        const int holds = TermFromFields<First>(automat, *terms);
        if (holds < 0) [[unlikely]]
            return AnyTerms(automat, state, terms, 1 + sizeof...(Rest));
        if (holds == 0)
            return false;
        if constexpr (sizeof...(Rest) == 0)
            return true;
        else
            return AllFrom<Rest...>(automat, state, terms + 1);
    }
    template <Term::Kind... Kinds>
    static bool All(StateAutomat& automat, State& state, const Term* terms, std::uint32_t)
    {
        return AllFrom<Kinds...>(automat, state, terms);
    }
    // Any terms, each told apart as it comes.
    [[gnu::noinline]] static bool AnyTerms(StateAutomat& automat, State& state, const Term* term, std::uint32_t count)
    {
        for (const Term* end = term + count; term != end; ++term)
        {
            bool holds;
            switch (term->kind)
            {
            case Term::OwnerTrue:
                holds = TermHolds<Term::OwnerTrue>(automat, state, *term);
                break;
            case Term::OwnerFalse:
                holds = TermHolds<Term::OwnerFalse>(automat, state, *term);
                break;
            case Term::OwnerRelated:
                holds = TermHolds<Term::OwnerRelated>(automat, state, *term);
                break;
            case Term::TimeRelated:
                holds = TermHolds<Term::TimeRelated>(automat, state, *term);
                break;
            case Term::Constant:
                holds = term->condition != 0;
                break;
            default:
                holds = term->node->eval(automat, state, *term->node) != 0;
                break;
            }
            if (!holds)
                return false;
        }
        return true;
    }
    static std::uint8_t FieldSlot(int condition) { return static_cast<std::uint8_t>(StateAutomat::FieldSlot(condition)); }
    // The test for `count` terms at `terms`.
    static Holds TestFor(const Term* terms, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            if (terms[i].kind > Term::TimeRelated)
                return &AnyTerms;
        switch (count)
        {
        case 1:
            return Pick<>(terms, 1);
        case 2:
            return Pick<>(terms, 2);
        case 3:
            return Pick<>(terms, 3);
        default:
            return &AnyTerms;
        }
    }
    // The test whose kinds are `Chosen` followed by those of the `left` terms at `terms`.
    template <Term::Kind... Chosen> static Holds Pick(const Term* terms, std::uint32_t left)
    {
        if constexpr (sizeof...(Chosen) == 3)
            return &All<Chosen...>;
        else
        {
            if constexpr (sizeof...(Chosen) > 0)
                if (left == 0)
                    return &All<Chosen...>;
            switch (terms->kind)
            {
            case Term::OwnerTrue:
                return Pick<Chosen..., Term::OwnerTrue>(terms + 1, left - 1);
            case Term::OwnerFalse:
                return Pick<Chosen..., Term::OwnerFalse>(terms + 1, left - 1);
            case Term::OwnerRelated:
                return Pick<Chosen..., Term::OwnerRelated>(terms + 1, left - 1);
            default:
                return Pick<Chosen..., Term::TimeRelated>(terms + 1, left - 1);
            }
        }
    }
};

struct StateAutomat::FlatTransition
{
    std::int32_t target;
    std::uint32_t termCount;
    // Its terms, in the program's list.
    const FlatProgram::Term* terms;
    // A test made for the transition's kinds of terms, or the loop over any terms.
    FlatProgram::Holds holds;
};

namespace {

class FlatBuilder
{
public:
    explicit FlatBuilder(std::vector<StateAutomat::FlatOp>& ops) : m_ops(ops) {}

    // Adds the expression at `cursor` (ending at `end`) as the node at nesting `depth`, as
    // Evaluate walks it, and moves `cursor` past it; the node's index.
    std::int32_t Add(const int*& cursor, const int* end, int depth)
    {
        if (cursor >= end)
            return Leaf(&StateAutomat::FlatOp::Number, 0, 0);
        if (depth >= StateAutomat::k_maxExpressionDepth)
        {
            // Below the limit nothing is asked: the whole operand counts 0.
            std::int64_t missing = 1;
            while (missing > 0 && cursor < end)
                missing += OperandCount(*cursor++) - 1;
            return Leaf(&StateAutomat::FlatOp::Number, 0, 0);
        }
        const int token = *cursor++;
        if (!IsOperator(token))
            return Condition(token, depth + 1);
        const std::int32_t first = Add(cursor, end, depth + 1);
        const std::int32_t second = token == StateAutomat::k_tokenNot ? -1 : Add(cursor, end, depth + 1);
        const StateAutomat::FlatOp::Eval eval =
            StateAutomat::FlatOp::Operator(token, m_ops[static_cast<std::size_t>(first)],
                                           second < 0 ? nullptr : &m_ops[static_cast<std::size_t>(second)]);
        const StateAutomat::FlatOp::Shape shape =
            StateAutomat::FlatOp::OperatorShape(token, m_ops[static_cast<std::size_t>(first)],
                                                second < 0 ? nullptr : &m_ops[static_cast<std::size_t>(second)]);
        const bool inPlace = shape == StateAutomat::FlatOp::ShapeOwnerVsNumber ||
                             shape == StateAutomat::FlatOp::ShapeTimeVsNumber;
        m_ops.push_back({eval, nullptr, nullptr, token, 0, first, second, shape,
                         inPlace ? StateAutomat::FlatOp::Relation(token) : std::uint8_t{0},
                         inPlace ? m_ops[static_cast<std::size_t>(second)].value : 0});
        return static_cast<std::int32_t>(m_ops.size() - 1);
    }

private:
    std::int32_t Leaf(StateAutomat::FlatOp::Eval eval, std::int32_t value, int depth)
    {
        m_ops.push_back({eval, nullptr, nullptr, value, depth, -1, -1,
                         eval == &StateAutomat::FlatOp::Owner ? StateAutomat::FlatOp::ShapeOwner
                                                              : StateAutomat::FlatOp::ShapeCall,
                         0, 0});
        return static_cast<std::int32_t>(m_ops.size() - 1);
    }

    // A condition token at nesting `depth`, as StateAutomat::Leaf and CheckCondition answer it.
    std::int32_t Condition(int condition, int depth)
    {
        typedef StateAutomat::FlatOp Op;
        if (condition >= StateAutomat::k_tokenNumber)
            return Leaf(&Op::Number, condition - StateAutomat::k_tokenNumber, 0);
        switch (condition)
        {
        case StateAutomat::k_conditionEndOfSubAutomatOrOwner:
            return Leaf(&Op::EndOrOwner, condition, depth);
        case StateAutomat::k_conditionSubAutomatDone:
            return Leaf(&Op::SubAutomatDone, 0, 0);
        case StateAutomat::k_conditionTimeInState:
            return Leaf(&Op::TimeInState, 0, 0);
        case StateAutomat::k_conditionSecondsInState:
            return Leaf(&Op::SecondsInState, 0, 0);
        case StateAutomat::k_conditionRandom:
            return Leaf(&Op::Random, 0, 0);
        case StateAutomat::k_conditionRandomTimesTen:
            return Leaf(&Op::RandomTimesTen, 0, 0);
        case StateAutomat::k_conditionZero:
            return Leaf(&Op::Number, 0, 0);
        default:
            return Leaf(&Op::Owner, condition, depth);
        }
    }

    std::vector<StateAutomat::FlatOp>& m_ops;
};

// The terms of the conjunction at `node`, in evaluation order: And's operands are flattened
// (the nesting is bounded by the expression depth limit).
void AddTerms(const StateAutomat::FlatOp& node, std::vector<StateAutomat::FlatProgram::Term>& terms)
{
    typedef StateAutomat::FlatOp Op;
    typedef StateAutomat::FlatProgram::Term Term;
    if (node.firstIndex >= 0 && node.secondIndex >= 0 && node.value == StateAutomat::k_tokenAnd)
    {
        AddTerms(*node.first, terms);
        AddTerms(*node.second, terms);
        return;
    }
    switch (node.shape)
    {
    case Op::ShapeOwner:
        terms.push_back({Term::OwnerTrue, 0, 0, node.value, node.depth, 0, nullptr});
        return;
    case Op::ShapeNotOwner:
        terms.push_back({Term::OwnerFalse, 0, 0, node.first->value, node.first->depth, 0, nullptr});
        return;
    case Op::ShapeOwnerVsNumber:
        terms.push_back(
            {Term::OwnerRelated, node.relation, 0, node.first->value, node.first->depth, node.number, nullptr});
        return;
    case Op::ShapeTimeVsNumber:
        terms.push_back({Term::TimeRelated, node.relation, 0, 0, 0, node.number, nullptr});
        return;
    default:
        break;
    }
    if (node.eval == &Op::Number)
        terms.push_back({Term::Constant, 0, 0, node.value != 0 ? 1 : 0, 0, 0, nullptr});
    else
        terms.push_back({Term::Node, 0, 0, 0, 0, 0, &node});
}

// The flat programs of a record's transitions to one of `stateCount` states (the others are
// never taken, as logged when the resource was parsed); null when there is no memory for them.
StateAutomat::FlatProgram* MakeFlatProgram(const Structs::SA_State& record, std::int32_t stateCount)
{
    StateAutomat::FlatProgram* program = new StateAutomat::FlatProgram();
    if (!program)
        return nullptr;
    if (!record.tokenCounts || !record.transitions)
        return program;
    std::vector<std::pair<std::int32_t, std::int32_t>> roots;
    for (std::int32_t t = 0; t < record.transitionCount; ++t)
    {
        const int count = record.tokenCounts[t];
        const int* tokens = record.transitions[t];
        if (count < 1 || !tokens || tokens[count - 1] < -1 || tokens[count - 1] >= stateCount)
            continue;
        FlatBuilder builder(program->ops);
        const int* cursor = tokens;
        roots.emplace_back(tokens[count - 1], builder.Add(cursor, tokens + count - 1, 0));
    }
    // The nodes stay where they are from here on: the operands are pointed at.
    for (StateAutomat::FlatOp& op : program->ops)
    {
        op.first = op.firstIndex < 0 ? nullptr : &program->ops[static_cast<std::size_t>(op.firstIndex)];
        op.second = op.secondIndex < 0 ? nullptr : &program->ops[static_cast<std::size_t>(op.secondIndex)];
    }
    std::vector<std::uint32_t> firstTerms;
    for (const auto& root : roots)
    {
        const auto first = static_cast<std::uint32_t>(program->terms.size());
        AddTerms(program->ops[static_cast<std::size_t>(root.second)], program->terms);
        firstTerms.push_back(first);
        program->transitions.push_back(
            {root.first, static_cast<std::uint32_t>(program->terms.size() - first), nullptr, nullptr});
    }
    // The terms stay where they are from here on: the transitions point at theirs.
    for (StateAutomat::FlatProgram::Term& term : program->terms)
        term.slot = StateAutomat::FlatProgram::FieldSlot(term.condition);
    for (std::size_t t = 0; t < program->transitions.size(); ++t)
    {
        StateAutomat::FlatProgram::Transition& transition = program->transitions[t];
        transition.terms = program->terms.data() + firstTerms[t];
        transition.holds = StateAutomat::FlatProgram::TestFor(transition.terms, transition.termCount);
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
int StateAutomat::FieldShortcuts::SA_FieldConditions(FieldCondition*, int) const { return 0; }

const void* StateAutomat::FieldShortcuts::SA_QuietWhileNull() const { return nullptr; }

void StateAutomat::Interface::SA_OnFocusGain(State&) {}

void StateAutomat::Interface::SA_OnUpdate(State&, int) {}

void StateAutomat::Interface::SA_OnFocusLost(State&) {}

// ---------------------------------------------------------------------------------------------
// State

// The parsed records belong to the shared Data; the last automat that uses them frees their
// arrays through its states, hence the mutable reference.
StateAutomat::State::State(const Structs::SA_State& record)
    : m_record(const_cast<Structs::SA_State*>(&record)), m_focusFrame(-1), m_flat(nullptr), m_flatBegin(nullptr),
      m_flatEnd(nullptr)
{
}

void StateAutomat::State::FreeData()
{
    if (m_record)
        m_record->FreeArrays();
}

// ---------------------------------------------------------------------------------------------
// Data

namespace {

// The file under the records' readers, which take a byte missing at the end as 0: a read that
// comes short marks the file as cut, so that a record read past the end is never kept.
class CutCheckStream : public Stream
{
public:
    explicit CutCheckStream(Stream& source) : m_source(source), m_cut(false) {}

    using Stream::Read;
    using Stream::Write;
    int Read(void* buffer, int count) override
    {
        const int got = m_source.Read(buffer, count);
        if (count > 0 && got < count)
            m_cut = true;
        return got;
    }
    int Write(const void*, int) override { return 0; }
    void Seek(int offset, int origin) override { m_source.Seek(offset, origin); }
    int Tell() override { return m_source.Tell(); }
    int Size() override { return m_source.Size(); }

    bool IsCut() const { return m_cut; }

private:
    Stream& m_source;
    bool m_cut;
};

} // namespace

StateAutomat::Data::Data(int resId, Interface& owner)
    : m_recordCount(0), m_records(nullptr), m_userCount(0), m_flat(nullptr)
{
    const char* stored = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(resId) : nullptr;
    appDebugLog("stateautomat resid = %d; file name: %s\n", resId, stored ? stored : "");

    // A resource that cannot be opened reads as no states: the automat cannot be entered.
    ResStream file(resId);
    if (!file.IsValid())
        return;
    CutCheckStream checked(file);
    DataStream stream(checked, DataStream::LITTLE_ENDIAN_DATA);

    if (static_cast<std::int64_t>(stream.Size()) - stream.Tell() < 4)
    {
        // The automat of an object the level names: without states the object never acts, which
        // is said at every log level, with the file.
        appLog("stateautomat resid = %d (%s): the file ends before its state count; no states\n", resId, file.Name());
        return;
    }
    std::int32_t count = stream.ReadInt();
    const std::int64_t remaining = static_cast<std::int64_t>(stream.Size()) - stream.Tell();
    if (count < 0)
    {
        appLog("stateautomat resid = %d (%s): %d states do not fit the %lld bytes of the file; no states\n", resId,
               file.Name(), count, static_cast<long long>(remaining));
        return;
    }
    // No more records than the bytes can hold are reserved; those there are read until the file
    // ends.
    if (static_cast<std::int64_t>(count) * k_minRecordSize > remaining)
    {
        const std::int32_t fit = static_cast<std::int32_t>(remaining / k_minRecordSize);
        appLog("stateautomat resid = %d (%s): %d states do not fit the %lld bytes of the file; %s\n", resId,
               file.Name(), count, static_cast<long long>(remaining),
               fit > 0 ? "its states are read as far as they go" : "no states");
        if (fit == 0)
            return;
        count = fit;
    }
    if (count == 0)
        return;
    m_records = new Structs::SA_State*[count]();
    if (!m_records)
    {
        appLog("stateautomat resid = %d: no memory for %d states\n", resId, count);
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
        if (checked.IsCut())
        {
            // The record the file ends in was read partly from nothing: it is no state. Those
            // before it were read whole and are kept.
            delete record;
            if (i == 0)
                appLog("stateautomat resid = %d (%s): the file ends inside state %d of %d; no states\n", resId,
                       file.Name(), i, count);
            else
                appLog("stateautomat resid = %d (%s): the file ends inside state %d of %d; the %d states before it are "
                       "kept\n",
                       resId, file.Name(), i, count, i);
            m_recordCount = i;
            break;
        }
        m_records[i] = record;
    }
    if (m_recordCount == 0)
    {
        DropRecords();
        return;
    }
    // Without them the records are walked token by token, as they read.
    m_flat = new FlatProgram*[m_recordCount]();
    if (m_flat)
        for (std::int32_t i = 0; i < m_recordCount; ++i)
            m_flat[i] = m_records[i] ? MakeFlatProgram(*m_records[i], m_recordCount) : nullptr;
}

void StateAutomat::Data::DropRecords()
{
    for (std::int32_t i = 0; i < m_recordCount; ++i)
        delete m_records[i];
    delete[] m_records;
    m_records = nullptr;
    m_recordCount = 0;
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

// ---------------------------------------------------------------------------------------------
// StateSet

StateAutomat::StateSet::StateSet(StateAutomat& automat, const Data& data, Interface& owner)
    : m_stateCount(0), m_states(nullptr), m_userCount(0), m_missingReported(nullptr)
{
    m_states = new State*[data.m_recordCount]();
    m_missingReported = new bool[data.m_recordCount]();
    if (data.m_recordCount > 0 && (!m_states || !m_missingReported))
    {
        appLog("StateAutomat: no memory for %d states\n", data.m_recordCount);
        return;
    }
    m_stateCount = data.m_recordCount;
    for (std::int32_t i = 0; i < m_stateCount; ++i)
    {
        const Structs::SA_State* record = data.m_records[i];
        m_states[i] = record ? owner.SA_CreateState(automat, *record) : nullptr;
        // An owner may build a state over a record of its own: that one is walked.
        if (m_states[i] && data.m_flat && m_states[i]->m_record == record)
        {
            State& state = *m_states[i];
            state.m_flat = data.m_flat[i];
            if (state.m_flat)
            {
                state.m_flatBegin = state.m_flat->transitions.data();
                state.m_flatEnd = state.m_flatBegin + state.m_flat->transitions.size();
            }
        }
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
      m_loadDepth(parent ? parent->m_loadDepth + 1 : 0), m_running(false), m_expressionDepth(0),
      m_quietGate(nullptr)
{
    for (int& id : m_path)
        id = -1;
    ClearFieldConditions();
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
        appLog("StateAutomat: already loaded from resource %d; not loaded again\n", m_path[0]);
        return;
    }
    if (!path)
    {
        appLog("StateAutomat: no path; not loaded\n");
        return;
    }
    if (count < 1 || count > k_maxPath)
    {
        appLog("StateAutomat: a path of %d resources does not fit (1 to %d); not loaded\n", count, k_maxPath);
        return;
    }
    std::copy(path, path + count, m_path);
    m_pathLength = count;
    const int resId = m_path[0];
    ListFieldConditions();

    DataMap::iterator foundData = s_datas.find(resId);
    Data* data = foundData != s_datas.end() ? foundData->second : nullptr;
    if (!data)
    {
        data = new Data(resId, *m_interface);
        if (!data)
        {
            appLog("StateAutomat: no memory for resource %d\n", resId);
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
            appLog("StateAutomat: no memory for the states of resource %d\n", resId);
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
        appLog("StateAutomat: sub-automat %d of resource %d lies deeper than %d automats; not loaded\n", id,
                    m_path[0], k_maxNesting);
        return nullptr;
    }
    StateAutomat* sub = new StateAutomat(*m_interface, this);
    if (!sub)
    {
        appLog("StateAutomat: no memory for sub-automat %d\n", id);
        return nullptr;
    }
    // Entered before it loads: a resource that names itself (directly or through others)
    // finds this automat instead of loading for ever.
    m_table->m_automats[path[0]] = sub;
    sub->Load(path, count, m_name.c_str());
    return sub;
}

int StateAutomat::CallOwner(State& state, int condition, int depth)
{
    // As Leaf: the nesting is there for an owner that evaluates again from here.
    m_expressionDepth = depth;
    const int value = m_interface->SA_CheckCondition(state, condition);
    m_expressionDepth = 0;
    return value;
}

void StateAutomat::ClearFieldConditions()
{
    // Slot s is free with condition s + 1 (mod the slot count), which hashes to another slot.
    for (int s = 0; s < k_maxFieldConditions; ++s)
        m_fields[s] = FieldCondition{nullptr, (s + 1) & (k_maxFieldConditions - 1), 0, FieldCondition::Value};
}

void StateAutomat::ListFieldConditions()
{
    if (m_parent)
    {
        std::copy(m_parent->m_fields, m_parent->m_fields + k_maxFieldConditions, m_fields);
        m_quietGate = m_parent->m_quietGate;
        return;
    }
    ClearFieldConditions();
    const FieldShortcuts* shortcuts = dynamic_cast<const FieldShortcuts*>(m_interface);
    if (!shortcuts)
    {
        m_quietGate = nullptr;
        return;
    }
    m_quietGate = shortcuts->SA_QuietWhileNull();
    FieldCondition listed[k_maxFieldConditions];
    const int count = shortcuts->SA_FieldConditions(listed, k_maxFieldConditions);
    for (int i = 0; i < count && i < k_maxFieldConditions; ++i)
    {
        // Two conditions of one slot: the second is asked of the owner, as any other.
        FieldCondition& slot = m_fields[FieldSlot(listed[i].condition)];
        if (!slot.field && listed[i].field)
            slot = listed[i];
    }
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

// Every update of every automat tests the current state's transitions: inline in Update, with
// the token walk apart.
inline void StateAutomat::TestTransitions(State& state)
{
    // The flat programs stand for a walk from nesting 0: an owner evaluating again from within
    // a condition walks the tokens. A record without transitions has a program without any.
    if (state.m_flat && m_expressionDepth == 0)
    {
        // Only the transitions to states of the set have programs (the set has as many
        // states as the records the programs were made with): the request needs no check.
        for (const FlatTransition* transition = state.m_flatBegin; transition != state.m_flatEnd; ++transition)
        {
            if (transition->holds(*this, state, transition->terms, transition->termCount))
            {
                const std::int32_t target = transition->target;
                State* next = target == -1 ? nullptr : m_stateSet->m_states[target];
                // A state its owner could not create is logged there.
                m_next = next || target == -1 ? next : TransitionTarget(target);
                m_transitionRequested = true;
                return;
            }
        }
        return;
    }
    const Structs::SA_State* record = state.m_record;
    if (!record || !record->tokenCounts || !record->transitions)
        return;
    WalkTransitions(state, *record);
}

void StateAutomat::WalkTransitions(State& state, const Structs::SA_State& record)
{
    const int stateCount = GetStateCount();
    for (std::int32_t i = 0; i < record.transitionCount; ++i)
    {
        const int count = record.tokenCounts[i];
        const int* tokens = record.transitions[i];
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

// Focus and update steps, in line in the automat's update: most states have no sub-automat,
// and their steps are the owner's calls alone.
inline void StateAutomat::OnFocusGain(State& state)
{
    m_focusGainTime = m_clock;
    const Structs::SA_State* record = state.m_record;
    const int subId = record ? record->subAutomat : -1;
    StateAutomat* sub = subId != -1 ? RunnableSubAutomat(subId) : nullptr;
    m_currentSub = sub;
    m_interface->SA_OnFocusGain(state);
    m_random = std::rand() % 100;
    state.m_focusFrame = s_frameId;
    if (sub)
        StartSubAutomat(*sub, subId);
}

inline void StateAutomat::OnFocusLost(State& state)
{
    if (OwnerHooksAwake())
        m_interface->SA_OnFocusLost(state);
}

inline bool StateAutomat::OnUpdate(State& state, int dt)
{
    if (StateAutomat* sub = m_currentSub)
    {
        if (!sub->IsEntered() || !CanRun(*sub))
            return false;
        sub->Update(dt);
        return !sub->IsEntered();
    }
    if (OwnerHooksAwake())
        m_interface->SA_OnUpdate(state, dt);
    return false;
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
            if (State* current = m_current)
            {
                if (OnUpdate(*current, dt))
                    changed = true;
                // The owner may have exited the automat from its update.
                if (m_current)
                    TestTransitions(*m_current);
            }
            if (!changed || enteredBefore || !m_transitionRequested)
                break;
        }
        changeNow = false;

        // The state being left speaks last: a transition its focus-lost call requests
        // replaces the pending target.
        if (m_current)
            OnFocusLost(*m_current);
        m_transitionRequested = false;
        m_current = m_next;
        if (!m_current)
            break;
        State& entered = *m_current;
        enteredBefore = entered.m_focusFrame == s_frameId;
        changed = true;
        OnFocusGain(entered);
    }

    m_clock = wrapAdd(m_clock, dt);
    --s_runDepth;
    m_running = wasRunning;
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
            appLog("StateAutomat: resuming resource %d stops at sub-automat %d, which is already running or "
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
        appLog("StateAutomat: resource %d has no state %d; transition ignored\n", m_path[0], index);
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
    appLog("StateAutomat: resource %d has no object for state %d (type %d): its owner could not create it; "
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
        appLog("StateAutomat: sub-automat %d of resource %d is already running; not run again\n", sub.m_path[0],
                    m_path[0]);
        return false;
    }
    if (s_runDepth + 1 > k_maxNesting)
    {
        appLog("StateAutomat: sub-automat %d of resource %d would run deeper than %d automats; not run\n",
                    sub.m_path[0], m_path[0], k_maxNesting);
        return false;
    }
    return true;
}

StateAutomat* StateAutomat::RunnableSubAutomat(int subId)
{
    StateAutomat* sub = FindSubAutomat(subId);
    return sub && CanRun(*sub) ? sub : nullptr;
}

void StateAutomat::StartSubAutomat(StateAutomat& sub, int subId)
{
    if (subId == ResumedRestOfPathId())
        sub.Resume();
    else
        sub.Enter();
}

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
    if (const FieldCondition* field = FindField(condition))
        return field->Read();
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
