// How a loaded automat runs: condition expressions, built-in conditions, the per-frame update
// with its focus calls and transitions, leaving, and sub-automats.

#include <algorithm>

#include "tests/game/app/data/AutomatFixture.h"

namespace tarn {
namespace test {
namespace {

using namespace sa;
// The owner's hook calls as text, in the order they were made: "gain 100", "lost 100", "update 100
// 16", where the last number is the update's milliseconds. Comparing whole lists checks which
// hooks ran and in what order, and also that no other hook was logged between them.
typedef std::vector<std::string> Calls;

// Adds nothing to the fixture; it only gives these tests a suite name of their own. Each test gets
// a fresh object from gtest, so resources, owners and automats do not carry over from one test to
// the next, only from one case to the next inside a test.
class AutomatRun : public AutomatFixture
{
};

// ---------------------------------------------------------------------------------------------
// Condition expressions

struct ExpressionCase
{
    // Printed when an expectation fails, since the cases share the same check lines and could not
    // be told apart otherwise.
    const char* what;
    // Prefix order: an operator comes before its operands, so {And, Or, 20, 21, Not, 22} reads as
    // (20 or 21) and (not 22).
    std::vector<int> tokens;
    // Condition to answer. A condition left out answers 0: "or, both false" lists no answers and
    // expects both operands to be asked and the result to be 0.
    std::map<int, int> answers;
    // A condition or number standing alone keeps its own value, such as 7 or -3. Operators give
    // exactly 0 or 1, so the And of 1 and 2 is 1 and not 2.
    int value;
    // The owner conditions asked, in order.
    std::vector<int> asked;
};

// Checks the result, the conditions asked and the place where the cursor stops for each
// expression. The list of conditions asked matters as much as the value: And and Or must not ask
// an operand that can no longer change the result, while Xor asks both.
TEST_F(AutomatRun, ConditionExpressionsAskTheOwnerOnlyForWhatTheyEvaluate)
{
    // A state without transitions has no expression of its own, so entering and updating it asks
    // the owner nothing. What is asked below comes from the direct calls. The order is add, then
    // index, then load; the whole suite keeps it.
    const int id = add({state(100)});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    StateAutomat::State& current = *automat.GetState(0);

    // In the nested case {And, Or, 20, 21, Not, 22}, 20 answers 1, which decides the Or, so 21 is
    // passed over unasked; 22 answers 0, Not makes it 1 and the And gives 1. Asked is therefore
    // {20, 22}. In the short cases the tokens end early: a missing operand counts 0, so {Not}
    // alone gives 1.
    const ExpressionCase cases[] = {
        {"number", {Number(5)}, {}, 5, {}},
        {"token 328 is the number 0", {Number(0)}, {}, 0, {}},
        {"owner condition", {20}, {{20, 7}}, 7, {20}},
        {"conditions between the operators and the numbers", {327}, {{327, 3}}, 3, {327}},
        {"negative condition", {-5}, {{-5, -3}}, -3, {-5}},
        {"not of 0", {Not, 20}, {{20, 0}}, 1, {20}},
        {"not of non-zero", {Not, 20}, {{20, 7}}, 0, {20}},
        {"and, false first: second not asked", {And, 20, 21}, {{20, 0}, {21, 1}}, 0, {20}},
        {"and, both", {And, 20, 21}, {{20, 1}, {21, 2}}, 1, {20, 21}},
        {"and, true then false", {And, 20, 21}, {{20, 1}, {21, 0}}, 0, {20, 21}},
        {"or, true first: second not asked", {Or, 20, 21}, {{20, 3}}, 1, {20}},
        {"or, both false", {Or, 20, 21}, {}, 0, {20, 21}},
        {"xor of two true", {Xor, 20, 21}, {{20, 1}, {21, 5}}, 0, {20, 21}},
        {"xor of one true", {Xor, 20, 21}, {{20, 0}, {21, 5}}, 1, {20, 21}},
        {"less", {Less, Number(3), Number(4)}, {}, 1, {}},
        {"less, equal", {Less, Number(4), Number(4)}, {}, 0, {}},
        {"less or equal", {LessEqual, Number(4), Number(4)}, {}, 1, {}},
        {"greater", {Greater, Number(3), Number(4)}, {}, 0, {}},
        {"greater or equal", {GreaterEqual, Number(4), Number(4)}, {}, 1, {}},
        {"equal", {Equal, 20, Number(7)}, {{20, 7}}, 1, {20}},
        {"not equal", {NotEqual, 20, Number(7)}, {{20, 7}}, 0, {20}},
        {"signed comparison", {Less, 20, Number(0)}, {{20, -3}}, 1, {20}},
        {"nested: or decided, its second operand skipped",
         {And, Or, 20, 21, Not, 22},
         {{20, 1}, {22, 0}},
         1,
         {20, 22}},
        {"and decided: a whole nested operand is skipped",
         {And, 20, Or, 21, And, 22, 23},
         {{21, 1}, {22, 1}, {23, 1}},
         0,
         {20}},
        {"short: a missing second operand counts 0", {And, 20}, {{20, 1}}, 0, {20}},
        {"short: or still decided by its first operand", {Or, 20}, {{20, 1}}, 1, {20}},
        {"short: greater than the missing 0", {Greater, Number(3)}, {}, 1, {}},
        {"short: not of nothing", {Not}, {}, 1, {}},
        {"empty", {}, {}, 0, {}},
    };
    for (const ExpressionCase& c : cases)
    {
        // The whole map is replaced, not merged, so an answer from the case before cannot leak
        // into this one.
        Owner.Conditions = c.answers;
        Owner.Asked.clear();
        // CheckConditions moves this pointer along as it reads, which is why it is a variable set
        // anew for every case and not the data pointer itself.
        const int* cursor = c.tokens.data();
        const int* end = c.tokens.data() + c.tokens.size();
        EXPECT_EQ(automat.CheckConditions(current, cursor, end, true), c.value) << c.what;
        EXPECT_EQ(Owner.Asked, c.asked) << c.what;
        // Operands that are not evaluated must still be read past. Otherwise an operator further
        // out would take its next operand from the middle of a skipped one.
        EXPECT_EQ(cursor, end) << c.what << ": the whole expression is consumed";
    }
}

// With the last argument false, CheckConditions only finds where an expression ends. An operand
// that is already decided has to be passed over in this way, without the owner noticing.
TEST_F(AutomatRun, AnUnevaluatedExpressionAsksNothingAndStopsAfterItself)
{
    const int id = add({state(100)});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    // Two expressions back to back: only the first is read.
    const std::vector<int> tokens = {And, 20, Not, 21, Number(9)};
    const int* cursor = tokens.data();
    automat.CheckConditions(*automat.GetState(0), cursor, tokens.data() + tokens.size(), false);
    EXPECT_TRUE(Owner.Asked.empty());
    // And takes two operands: 20, and Not with its own operand 21. That makes 1 + 1 + 2 = 4
    // tokens, so the cursor stops on Number(9), the start of the second expression.
    EXPECT_EQ(cursor, tokens.data() + 4);
}

// Data nested too deep must neither reach the owner below the limit nor lose its place in the
// tokens.
TEST_F(AutomatRun, ExpressionsNestedBeyondTheLimitCountZeroBelowIt)
{
    const int id = add({state(100)});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    // 200 nots around a true condition: evaluated to the limit, the rest skipped as 0.
    std::vector<int> tokens(200, Not);
    tokens.push_back(20);
    // A second expression after the first. If the skipped part were measured wrongly, the cursor
    // would end on or after this token, or short of it.
    tokens.push_back(Number(1));
    // Condition 20 would answer 1, but the empty Asked list shows that it is never reached.
    Owner.Conditions[20] = 1;
    const int* cursor = tokens.data();
    automat.CheckConditions(*automat.GetState(0), cursor, tokens.data() + tokens.size(), true);
    EXPECT_TRUE(Owner.Asked.empty());
    // 200 nots and condition 20 make 201 tokens. They are consumed although only the outer levels
    // were evaluated, and Number(1) is left unread.
    EXPECT_EQ(cursor, tokens.data() + 201);
}

// Pins the exact edge: 64 levels are evaluated, and an operand on the 65th counts 0 without being
// asked.
TEST_F(AutomatRun, TheNestingLimitFallsBetweenTheLastOperandAskedAndTheFirstSkipped)
{
    const int id = add({state(100)});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    // Both conditions answer 0, the same as a skipped operand. The value then depends only on the
    // number of nots and the level of the operator, and the Asked list tells an operand that was
    // asked from one that was skipped.
    Owner.Conditions = {{20, 0}, {21, 0}};
    struct Case
    {
        // Each Not adds one level above the inner expression, so its first token stands on level
        // nots + 1.
        int nots;
        std::vector<int> inner;
        int value;
        std::vector<int> asked;
    };
    // An odd number of nots turns the inner 0 into 1 and an even number leaves it 0. With 62 nots
    // the Or is on level 63 and its operands on 64, so both are asked. With 63 nots the Or is on
    // level 64 and its operands on 65, so neither is asked, and 63 nots of 0 give 1.
    const Case cases[] = {
        // 63 nots put the condition at the 64th level, the last evaluated: 63 nots of 0.
        {63, {20}, 1, {20}},
        // One more and it is skipped as 0: 64 nots of 0.
        {64, {20}, 0, {}},
        // An operator on the last level but one asks both its operands; on the last, neither.
        {62, {Or, 20, 21}, 0, {20, 21}},
        {63, {Or, 20, 21}, 1, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<int> tokens(static_cast<std::size_t>(c.nots), Not);
        tokens.insert(tokens.end(), c.inner.begin(), c.inner.end());
        Owner.Asked.clear();
        const int* cursor = tokens.data();
        EXPECT_EQ(automat.CheckConditions(*automat.GetState(0), cursor, tokens.data() + tokens.size(), true), c.value)
            << c.nots << " nots";
        EXPECT_EQ(Owner.Asked, c.asked) << c.nots << " nots";
        // The tokens past the limit are read to the end in the same way as those that were
        // evaluated.
        EXPECT_EQ(cursor, tokens.data() + tokens.size()) << c.nots << " nots";
    }
}

// Conditions the automat answers from its own clock, its random value or its sub-automat, against
// those it passes on to the owner.
TEST_F(AutomatRun, BuiltInConditions)
{
    const int id = add({state(100)});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    StateAutomat::State& current = *automat.GetState(0);
    // The value is drawn by the automat, so the test can check only its range, 0 to 99. It is kept
    // to show below that a stay in one state does not draw again.
    const int random = automat.CheckCondition(current, Random);
    EXPECT_GE(random, 0);
    EXPECT_LT(random, 100);
    // Times ten is derived from the same draw and not from a second one; otherwise this would fail
    // in most runs.
    EXPECT_EQ(automat.CheckCondition(current, RandomTimesTen), random * 10);

    // The entry's own update adds 0 ms, so two updates of 250 make exactly 500. Whole seconds are
    // cut off, not rounded: 500 ms is still second 0, and the 1500 ms reached below are second 1.
    automat.Update(250);
    automat.Update(250);
    EXPECT_EQ(automat.CheckCondition(current, TimeInState), 500);
    EXPECT_EQ(automat.CheckCondition(current, SecondsInState), 0);
    // Less than 1500 ms in the state.
    const std::vector<int> under1500 = {Less, TimeInState, 1828};
    // Token 1828 is written out as the data holds it. Number(0) is token 328, so 1828 stands for
    // 1828 - 328 = 1500.
    const int* cursor = under1500.data();
    EXPECT_EQ(automat.CheckConditions(current, cursor, under1500.data() + 3, true), 1);

    automat.Update(1000);
    EXPECT_EQ(automat.CheckCondition(current, TimeInState), 1500);
    EXPECT_EQ(automat.CheckCondition(current, SecondsInState), 1);
    // The first walk left the cursor at the end of the tokens, so it has to be set back before the
    // expression can be read again. Now 1500 is compared with 1500, and Less is false on equality.
    cursor = under1500.data();
    EXPECT_EQ(automat.CheckConditions(current, cursor, under1500.data() + 3, true), 0);

    // The random value stays for the whole stay in the state.
    EXPECT_EQ(automat.CheckCondition(current, Random), random);
    EXPECT_EQ(automat.CheckCondition(current, Zero), 0);
    EXPECT_EQ(automat.CheckCondition(current, Number(72)), 72);
    // No sub-automat: 10 is 1 and −1 is the owner's.
    EXPECT_EQ(automat.CheckCondition(current, SubAutomatDone), 1);
    Owner.Conditions[-1] = 7;
    Owner.Asked.clear();
    EXPECT_EQ(automat.CheckCondition(current, -1), 7);
    // Condition 17 has no answer, so it is 0 just as Zero is; only the Asked list shows that this
    // one went to the owner. The list also shows that SubAutomatDone, Zero and the number did not.
    EXPECT_EQ(automat.CheckCondition(current, 17), 0);
    EXPECT_EQ(Owner.Asked, (std::vector<int>{-1, 17}));
}

// Transitions are tested from the form they are given when the resource is parsed; the
// expression walk (CheckConditions) reads the tokens as they are. Both must give the same
// value and ask the owner the same conditions in the same order (some conditions end an
// action as they are read).
class WalkingOwner : public RecordingOwner
{
public:
    // Condition 77 evaluates this expression again from where it is asked.
    std::vector<int> Nested;
    // Null until the test sets it, and condition 77 then answers like any other. It has to be set
    // after load and before Enter, because Enter already tests transitions and may call the
    // focus-lost hook, which walks through it.
    StateAutomat* Automat = nullptr;
    // The same tokens that the transition of state 100 was loaded with, for Walk to read directly.
    std::vector<int> Tokens;
    // The walk made when state 100 loses focus, before anything of the move is done.
    bool Walked = false;
    // Result of the walk made in SA_OnFocusLost; it belongs to the current case only while Walked
    // is true.
    int WalkValue = 0;
    std::vector<int> WalkAsked;

    // The base class records the question first, so 77 stands in Asked before whatever its nested
    // expression asks. The nested walk runs while the outer evaluation is still in progress, which
    // shows that CheckConditions can be entered again from inside a condition.
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override
    {
        const int value = RecordingOwner::SA_CheckCondition(state, condition);
        if (condition != 77 || !Automat)
            return value;
        // A local cursor, so the nested walk does not disturb the place of the outer one. The cast
        // is needed because CheckConditions takes a State it may change, while this hook is handed
        // a const one.
        const int* cursor = Nested.data();
        return Automat->CheckConditions(const_cast<StateAutomat::State&>(state), cursor, Nested.data() + Nested.size(),
                                        true);
    }
    // Once the automat has moved on, the time and random value of state 100 are gone, so a walk
    // made after Enter returns could see something else than the test did. This hook is the last
    // moment at which both see the same.
    void SA_OnFocusLost(StateAutomat::State& state) override
    {
        RecordingOwner::SA_OnFocusLost(state);
        if (type(state) != "100")
            return;
        // Sets the questions of the transition's test aside so that the walk records into an empty
        // list, takes the walk's list into WalkAsked, then puts the first list back. Without the
        // exchange the two would run together and could not be compared.
        std::vector<int> asked;
        asked.swap(Asked);
        WalkValue = Walk(state);
        WalkAsked.swap(Asked);
        Asked.swap(asked);
        Walked = true;
    }
    int Walk(StateAutomat::State& state)
    {
        const int* cursor = Tokens.data();
        return Automat->CheckConditions(state, cursor, Tokens.data() + Tokens.size(), true);
    }
};

// Compares two ways of evaluating the same tokens: the transition as the automat tests it, and the
// walk by CheckConditions. No expected values are listed, because the walk is the reference and
// the tests above pin its results.
TEST_F(AutomatRun, TransitionsAreTestedAsTheirExpressionsWalk)
{
    struct Case
    {
        const char* what;
        std::vector<int> tokens;
        std::map<int, int> answers;
        // State 100 runs a sub-automat that stays entered.
        bool sub;
    };
    // The four expressions around the nesting limit. With 20 and 21 unanswered, 70 nots give 0 (64
    // levels evaluated over a skipped 0), 63 nots over 20 give 1, 62 nots over the Or give 0 and
    // 63 nots over the Or give 1.
    std::vector<int> deep(70, Not);
    deep.push_back(20);
    std::vector<int> lastLevel(63, Not);
    lastLevel.push_back(20);
    std::vector<int> lastOperator(62, Not);
    lastOperator.insert(lastOperator.end(), {Or, 20, 21});
    std::vector<int> pastOperator(63, Not);
    pastOperator.insert(pastOperator.end(), {Or, 20, 21});
    // Operators inside comparisons, such as {Equal, And, 20, 21, Number(1)}, need a true And or Or
    // to be exactly 1 and not merely non-zero: 20 answers 2 and 21 answers 3 there, yet the And
    // must compare equal to 1.
    const Case cases[] = {
        {"number 0", {Number(0)}, {}, false},
        {"number 5", {Number(5)}, {}, false},
        {"zero", {Zero}, {}, false},
        {"owner condition", {20}, {{20, 7}}, false},
        {"owner condition, false", {20}, {}, false},
        {"negative owner condition", {-5}, {{-5, -3}}, false},
        {"condition between the operators and the numbers", {327}, {{327, 1}}, false},
        {"not", {Not, 20}, {}, false},
        {"and, false first", {And, 20, 21}, {{21, 1}}, false},
        {"and, both", {And, 20, 21}, {{20, 2}, {21, 3}}, false},
        {"and, true then false", {And, 20, 21}, {{20, 2}}, false},
        {"or, true first", {Or, 20, 21}, {{20, -1}}, false},
        {"or, both false", {Or, 20, 21}, {}, false},
        {"or, false then true", {Or, 20, 21}, {{21, 4}}, false},
        {"and as a number", {Equal, And, 20, 21, Number(1)}, {{20, 2}, {21, 3}}, false},
        {"or decided as a number", {Equal, Or, 20, 21, Number(1)}, {{20, -1}}, false},
        {"or as a number", {Equal, Number(1), Or, 20, 21}, {{21, 4}}, false},
        {"xor", {Xor, 20, 21}, {{20, 3}}, false},
        {"xor of two true", {Xor, 20, 21}, {{20, 3}, {21, 1}}, false},
        {"less, signed", {Less, 20, Number(0)}, {{20, -3}}, false},
        {"less or equal", {LessEqual, 20, 21}, {{20, 4}, {21, 4}}, false},
        {"greater", {Greater, 20, 21}, {{20, 4}, {21, 5}}, false},
        {"greater or equal", {GreaterEqual, Number(4), 20}, {{20, 4}}, false},
        {"equal", {Equal, 20, Number(7)}, {{20, 7}}, false},
        {"not equal", {NotEqual, 20, Number(7)}, {{20, 7}}, false},
        {"time in state", {Greater, TimeInState, Number(1000)}, {}, false},
        {"seconds in state", {Equal, SecondsInState, Number(1)}, {}, false},
        {"random", {Less, Random, Number(50)}, {}, false},
        {"random times ten", {GreaterEqual, RandomTimesTen, Number(500)}, {}, false},
        {"sub-automat done, none", {SubAutomatDone}, {}, false},
        {"sub-automat done, running", {Not, SubAutomatDone}, {}, true},
        {"end of the owner", {-1}, {{-1, 1}}, false},
        {"end of the sub-automat", {Or, -1, 20}, {{-1, 1}}, true},
        {"nested, or decided", {And, Or, 20, 21, Not, 22}, {{20, 1}}, false},
        {"nested, and decided", {And, 20, Or, 21, And, 22, 23}, {{21, 1}, {22, 1}, {23, 1}}, false},
        {"nested, every operand", {Or, Not, 20, Xor, 21, Less, 22, 23}, {{20, 1}, {21, 1}, {23, 2}}, false},
        {"and over comparisons with numbers", {And, LessEqual, 20, Number(4), GreaterEqual, 21, Number(4)},
         {{20, 4}, {21, 4}}, false},
        {"and over comparisons, false first", {And, Greater, 20, Number(4), Less, 21, Number(9)}, {{20, 4}}, false},
        {"or over comparisons with numbers", {Or, NotEqual, 20, Number(7), Xor, 21, Number(0)}, {{20, 7}, {21, 2}},
         false},
        {"or over comparisons, true first", {Or, Equal, 20, Number(-2), Less, 21, Number(0)}, {{20, -2}}, false},
        {"and over the time in the state and a negation", {And, Less, TimeInState, Number(1000), Not, 20}, {}, false},
        {"or of a negation and the time in the state", {Or, Not, 20, GreaterEqual, TimeInState, Number(1400)},
         {{20, 1}}, false},
        {"and of a negation and a nested and", {And, Not, 20, And, Equal, 21, Number(3), 22}, {{21, 3}, {22, 1}},
         false},
        {"and of ands nested first", {And, And, 20, Not, 21, Greater, TimeInState, Number(500)}, {{20, 1}}, false},
        {"and of four", {And, 20, And, 21, And, 22, LessEqual, 23, Number(2)}, {{20, 1}, {21, 1}, {22, 1}, {23, 2}},
         false},
        {"and of four, the third false", {And, 20, And, 21, And, 22, 23}, {{20, 1}, {21, 1}, {23, 1}}, false},
        {"and with a number", {And, Number(2), And, 20, Or, 21, 22}, {{20, 1}, {22, 1}}, false},
        {"and with a zero", {And, 20, Number(0)}, {{20, 1}}, false},
        {"and, cut short", {And, 20}, {{20, 1}}, false},
        {"or, cut short", {Or, 20}, {{20, 1}}, false},
        {"greater than nothing", {Greater, Number(3)}, {}, false},
        {"not of nothing", {Not}, {}, false},
        {"no expression", {}, {}, false},
        {"nested beyond the limit", deep, {}, false},
        {"a condition on the last level", lastLevel, {}, false},
        {"an operator on the last level but one", lastOperator, {}, false},
        {"an operator on the last level", pastOperator, {}, false},
        {"an owner evaluating again from the top", {77}, {{20, 1}}, false},
        {"an owner evaluating again from an operand", {And, 77, Number(1)}, {{20, 1}}, false},
    };
    WalkingOwner& owner = makeOwner<WalkingOwner>();
    // 62 nots over condition 20 are 63 levels, one less than the 64 evaluated. Condition 77 asked
    // from the top and asked from inside an And start this expression at different depths, so a
    // different count of levels in the test and in the walk can show here.
    owner.Nested.assign(62, Not);
    owner.Nested.push_back(20);
    // State 200 has no transitions, so the sub-automat cannot end by itself and SubAutomatDone
    // stays 0 for the cases that use it.
    const int sub = add({state(200)});
    for (const Case& c : cases)
    {
        // One transition from 100 to state 1, which is type 101. State 101 has neither transitions
        // nor a sub-automat, so reaching it is final and its type is what the automat reports.
        const int id = add({state(100, {{c.tokens, 1}}, c.sub ? sub : -1), state(101)});
        index();
        testing::internal::CaptureStdout();
        StateAutomat& automat = load({id}, nullptr, &owner);
        const std::string out = testing::internal::GetCapturedStdout();
        // Expressions cut short or nested too deep are the data's own: the parse says nothing of
        // them.
        EXPECT_EQ(out.find("transition"), std::string::npos) << c.what << "\n" << out;
        // One owner serves the whole table, so what a case reads from it is set again here, before
        // Enter makes the first test.
        owner.Automat = &automat;
        owner.Tokens = c.tokens;
        owner.Conditions = c.answers;
        owner.Walked = false;
        owner.Asked.clear();
        automat.Enter();
        // The walk that saw what the coming test will see.
        int walked = 0;
        std::vector<int> walkAsked;
        // Step 0 looks at the test made by Enter, steps 1 to 3 at one Update(700) each. An update
        // tests before its time is added, so those tests see 0, 700 and 1400 ms. "Greater than
        // 1000" and "second 1" therefore become true only at step 3, and GreaterEqual 1400 holds
        // there exactly on its edge.
        for (int step = 0;; ++step)
        {
            // The entry's update moves at once; a later one leaves the move to the next.
            const bool left = automat.GetCurrentStateType() == 101;
            const bool taken = left || automat.IsTransitionRequested();
            std::vector<int> tested;
            // Takes the questions of the latest test and leaves Asked empty, ready for the walk to
            // fill.
            tested.swap(owner.Asked);
            // The focus-lost walk must have happened exactly when the automat has left state 100;
            // otherwise the values compared below would belong to another moment.
            EXPECT_EQ(owner.Walked, left) << c.what << ", step " << step;
            if (left)
            {
                // Walked as the move began.
                walked = owner.WalkValue;
                walkAsked = owner.WalkAsked;
            }
            else if (step == 0)
            {
                // The entry's update is of 0 ms: nothing has changed since its test.
                walked = owner.Walk(*automat.GetState(0));
                walkAsked.swap(owner.Asked);
                owner.Asked.clear();
            }
            // Any non-zero value takes the transition, negative ones included: the case of
            // condition -5 answering -3 must move.
            EXPECT_EQ(walked != 0, taken) << c.what << ", step " << step;
            EXPECT_EQ(tested, walkAsked) << c.what << ", step " << step;
            // Once the transition is taken there is nothing further to compare. Step 3 is the last
            // for expressions that never hold.
            if (taken || step == 3)
                break;
            // The update tests first, at the clock of this walk.
            walkAsked.clear();
            // Made before the update, as the update adds its 700 ms after testing. Walking
            // afterwards would compare a later clock with the test's.
            walked = owner.Walk(*automat.GetState(0));
            walkAsked.swap(owner.Asked);
            owner.Asked.clear();
            automat.Update(700);
        }
        Automats.clear();
    }
}

// An owner that answers some conditions from its fields: the automat reads them there and asks
// the owner only for the others.
class FieldOwner : public RecordingOwner, public StateAutomat::FieldShortcuts
{
public:
    // Answers condition 20 as it is. It is listed for 33 too, where it must have no effect.
    std::int32_t Value = 0;
    // Condition 22 holds when any bit of 0x6 is set: 0x2 and 0x4 do, 0x1 does not.
    std::uint32_t Flags = 0;
    const void* Target = nullptr;
    // 20 and 33 share a slot: the second listed is asked of the owner as any other.
    int SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const override
    {
        using Field = StateAutomat::FieldCondition;
        // Each entry gives the address of the field, the condition it answers, a mask and how to
        // read it. The address is handed over and not the value, so changes made to the fields
        // after load are seen by the next test.
        const Field fields[] = {{&Value, 20, 0, Field::Value},
                                {&Flags, 22, 0x6, Field::AnyBit},
                                {&Target, 24, 0, Field::NotNull},
                                {&Value, 33, 0, Field::Value}};
        int count = 0;
        // Never writes past the capacity given by the caller, and returns the number actually
        // written, at most four.
        for (const Field& field : fields)
            if (count < capacity)
                out[count++] = field;
        return count;
    }
};

// Shows that field conditions give the right result, are not asked of the owner, and are read
// alike by the transition's test and by the token walk.
TEST_F(AutomatRun, FieldConditionsAreReadWhereTheOwnerKeepsThem)
{
    FieldOwner& owner = makeOwner<FieldOwner>();
    // The answers for 20, 22 and 24 are deliberately wrong: a 99 would break the Equal with 2 and
    // the Not of 24. For 33 the owner says 4 while the shared field holds 2 in the steps that
    // succeed, so Equal 33, 4 can hold only if the owner was really asked.
    owner.Conditions = {{20, 99}, {22, 99}, {24, 99}, {33, 4}, {26, 1}};
    // Five terms; and three whose last, after two fields, is asked of the owner.
    const std::vector<int> conditions[] = {
        {And, Equal, 20, Number(2), And, 22, And, Not, 24, And, Equal, 33, Number(4), 26},
        {And, Not, 24, And, Equal, 20, Number(2), 26},
    };
    // State 200 moves on when 20 and 22 both hold, using no other condition, so the sub-automat
    // can run on the root's fields alone.
    const int sub = add({state(200, {{{And, 20, 22}, 1}}), state(201)});
    const int withSub = add({state(102, {}, sub)});
    for (const std::vector<int>& condition : conditions)
    {
        const int id = add({state(100, {{condition, 1}}), state(101)});
        index();
        StateAutomat& automat = load({id}, nullptr, &owner);

        // Every field read as its kind says; only 33 (in 20's slot) and 26 reach the owner.
        struct Step
        {
            std::int32_t value;
            std::uint32_t flags;
            bool target;
            bool holds;
            // Result of the second, shorter expression. It does not read the flags, so the step
            // with flags 0x1 fails the first expression but holds in this one.
            bool shortHolds;
        };
        const Step steps[] = {
            {2, 0x2, false, true, true},   {2, 0x4, false, true, true},  {1, 0x2, false, false, false},
            {2, 0x1, false, false, true}, {2, 0x2, true, false, false},
        };
        // The same automat is entered again for each step, even if the last one left it in state
        // 101. The steps rely on Enter starting over at state 0, so that the transition is tested
        // anew.
        for (const Step& step : steps)
        {
            // The fields are set before Enter because the entry's own update already tests the
            // transition.
            owner.Value = step.value;
            owner.Flags = step.flags;
            owner.Target = step.target ? &owner : nullptr;
            owner.Asked.clear();
            // The transition's test, then the walk of its tokens.
            automat.Enter();
            // A transition that holds may have been carried out already or may still be pending,
            // depending on whether the automat could move at once. Both count as taken.
            const bool taken = automat.GetCurrentStateType() == 101 || automat.IsTransitionRequested();
            const std::vector<int> askedByTest = owner.Asked;
            owner.Asked.clear();
            const int* cursor = condition.data();
            const int walked =
                automat.CheckConditions(*automat.GetState(0), cursor, condition.data() + condition.size(), true);
            for (int asked : owner.Asked)
                EXPECT_TRUE(asked == 33 || asked == 26) << asked;
            // Equal lists also mean that And stopped at the same term in both: with Value 1 the
            // first Equal fails and neither list contains anything.
            EXPECT_EQ(askedByTest, owner.Asked) << step.value << " " << step.flags << " " << step.target;
            const bool holds = &condition == &conditions[0] ? step.holds : step.shortHolds;
            EXPECT_EQ(taken, holds) << step.value << " " << step.flags << " " << step.target;
            EXPECT_EQ(walked != 0, holds) << step.value << " " << step.flags << " " << step.target;
        }
    }

    // A sub-automat reads its root's fields: 20 and 22 hold without a call.
    StateAutomat& root = load({withSub}, nullptr, &owner);
    // With Value 0 the And is false, so the sub-automat stays in state 200 through the entry. The
    // first update below then requests the move and the second carries it out.
    owner.Value = 0;
    root.Enter();
    owner.Value = 1;
    owner.Flags = 0x4;
    owner.Asked.clear();
    root.Update(10);
    root.Update(10);
    EXPECT_EQ(root.GetCurrentStateType(), 201);
    EXPECT_TRUE(owner.Asked.empty());
}

// An owner whose update and focus-lost hooks have nothing to do while `Body` is null.
class QuietOwner : public RecordingOwner, public StateAutomat::FieldShortcuts
{
public:
    // Null at first, so the owner starts out quiet. The test sets it later without loading the
    // automat again.
    const void* Body = nullptr;
    // Returns the address of the field, never null itself. The automat can look at it at each
    // call, which is why setting Body takes effect at once.
    const void* SA_QuietWhileNull() const override { return &Body; }
};

// Leaving out the calls must change only what the owner hears, not where the automats go.
TEST_F(AutomatRun, AQuietOwnerIsNotCalledToUpdateOrLoseFocusWhileItsFieldIsNull)
{
    QuietOwner& owner = makeOwner<QuietOwner>();
    const int sub = add({state(200, {{{20}, 1}}), state(201)});
    const int id = add({state(100, {{{21}, 1}}), state(101, {}, sub)});
    index();
    StateAutomat& automat = load({id}, nullptr, &owner);

    // Focus gains and the transitions go on; updates and focus losses are left out, in the
    // sub-automat too.
    automat.Enter();
    owner.Conditions[21] = 1;
    // The first update requests 101 and the second moves there and enters the sub-automat. The
    // next pair does the same for 200 to 201. Four moves into a state give four gains, and the
    // losses and updates between them are missing from the log.
    automat.Update(16);
    automat.Update(16);
    owner.Conditions[20] = 1;
    automat.Update(16);
    automat.Update(16);
    EXPECT_EQ(owner.Log, (Calls{"gain 100", "gain 101", "gain 200", "gain 201"}));
    EXPECT_EQ(automat.GetCurrentSubAutomat()->GetCurrentStateType(), 201);

    // Once the field is set, both are called again.
    owner.Log.clear();
    owner.Body = &owner;
    automat.Update(16);
    automat.Exit();
    // Only 201 is updated: a state that runs a sub-automat does not get the update call itself. On
    // Exit the outer state loses focus before the inner one.
    EXPECT_EQ(owner.Log, (Calls{"update 201 16", "lost 101", "lost 201"}));
}

// ---------------------------------------------------------------------------------------------
// Update

TEST_F(AutomatRun, EnterFocusesStateZeroAndUpdatesIt)
{
    const int id = add({state(100), state(101)});
    index();
    StateAutomat& automat = load({id});
    EXPECT_FALSE(automat.IsEntered());
    EXPECT_EQ(automat.GetCurrentStateType(), -1);
    automat.Enter();
    EXPECT_TRUE(automat.IsEntered());
    EXPECT_EQ(automat.GetCurrentStateType(), 100);
    // Enter runs a whole update of 0 ms, so a state sees its first update, and has its transitions
    // tested, before Enter returns.
    EXPECT_EQ(takeLog(), (Calls{"gain 100", "update 100 0"}));
    automat.Update(16);
    automat.Update(16);
    EXPECT_EQ(takeLog(), (Calls{"update 100 16", "update 100 16"}));
    EXPECT_EQ(automat.GetClock(), 32);
    EXPECT_EQ(automat.GetCurrentStateTime(), 32);
    EXPECT_EQ(automat.GetState(0)->GetFocusFrame(), 1000);
}

// A change found while updating a state that was entered earlier is only recorded; the move is
// made at the start of the next update. Many tests below therefore call Update twice for one
// transition.
TEST_F(AutomatRun, ARequestWhileUpdatingAnOldStateWaitsForTheNextUpdate)
{
    const int id = add({state(100, {{{20}, 1}}), state(101)});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    takeLog();
    // Set only after Enter, because the entry's own test would otherwise take the transition at
    // once.
    Owner.Conditions[20] = 1;
    automat.Update(16);
    EXPECT_EQ(automat.GetCurrentStateType(), 100);
    EXPECT_TRUE(automat.IsTransitionRequested());
    EXPECT_EQ(automat.GetNextState(), automat.GetState(1));
    EXPECT_EQ(takeLog(), (Calls{"update 100 16"}));
    automat.Update(16);
    EXPECT_EQ(automat.GetCurrentStateType(), 101);
    // The requested change comes first; the new state is updated in the same call.
    EXPECT_EQ(takeLog(), (Calls{"lost 100", "gain 101", "update 101 16"}));
    // The 16 ms of the update that made the change count for the new state and not for the old
    // one.
    EXPECT_EQ(automat.GetCurrentStateTime(), 16);
}

TEST_F(AutomatRun, TransitionsAreTestedInOrderAndTheFirstThatHoldsIsTaken)
{
    const int id = add({state(100, {{{20}, 1}, {{21}, 2}, {{22}, 3}}), state(101), state(102), state(103)});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    Owner.Conditions = {{21, 1}, {22, 1}};
    Owner.Asked.clear();
    automat.Update(16);
    // 20 is false, 21 holds, and 22 is not asked although it would hold too. The target is the 2
    // of the second transition, which is type 102.
    EXPECT_EQ(Owner.Asked, (std::vector<int>{20, 21}));
    automat.Update(16);
    EXPECT_EQ(automat.GetCurrentStateType(), 102);
}

// A transition on time 0 has one chance: the test made in the call that entered the state. If its
// other condition is false then, it cannot be taken later in the same stay.
TEST_F(AutomatRun, TimeZeroHoldsOnlyInTheUpdateThatGainedFocus)
{
    struct Case
    {
        bool gateOpenOnEntry;
        int finalType;
    };
    const Case cases[] = {{true, 102}, {false, 101}};
    for (const Case& c : cases)
    {
        const int id = add({state(100, {{{20}, 1}}),
                            state(101, {{{And, 21, Equal, TimeInState, Number(0)}, 2}}), state(102)});
        index();
        RecordingOwner& owner = makeOwner<RecordingOwner>();
        StateAutomat& automat = load({id}, nullptr, &owner);
        automat.Enter();
        owner.Conditions[20] = 1;
        // This gate is what state 101 sees at its time 0. When it is closed, opening it later does
        // not help, because the following tests see 100 and 200 ms.
        owner.Conditions[21] = c.gateOpenOnEntry ? 1 : 0;
        automat.Update(100);
        automat.Update(100);
        // State 101 was entered in this call, at time 0 in it.
        owner.Conditions[21] = 1;
        automat.Update(100);
        automat.Update(100);
        EXPECT_EQ(automat.GetCurrentStateType(), c.finalType) << c.gateOpenOnEntry;
        Automats.clear();
    }
}

TEST_F(AutomatRun, AnAlwaysTransitionLeavesAStateInTheCallThatEnteredIt)
{
    const int id = add({state(100, {{{Always}, 1}}), state(101)});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    EXPECT_EQ(automat.GetCurrentStateType(), 101);
    // Both updates have 0 ms because the whole chain runs inside Enter. A state entered in the
    // current call may be left at once, unlike one entered earlier.
    EXPECT_EQ(takeLog(), (Calls{"gain 100", "update 100 0", "lost 100", "gain 101", "update 101 0"}));
}

// Two states that always lead to each other would loop for ever. The automat ends the chain when
// it comes back to a state it has already met in this frame, keeps the next change pending and
// goes on from there in the next update.
TEST_F(AutomatRun, UnconditionalPingPongStopsWithinOneUpdate)
{
    const int id = add({state(100, {{{Always}, 1}}), state(101, {{{Always}, 0}})});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    // State 100 is met again in the same frame: it is updated once more and the automat stops
    // with the transition to 101 pending.
    EXPECT_EQ(takeLog(), (Calls{"gain 100", "update 100 0", "lost 100", "gain 101", "update 101 0", "lost 101",
                                "gain 100", "update 100 0"}));
    EXPECT_TRUE(automat.IsTransitionRequested());

    automat.Update(16);
    // The pending move to 101 comes first, then 100, then 101 again, where the chain stops. Each
    // update call gets the full 16 ms, yet the clock checked below advances by 16 only once.
    EXPECT_EQ(takeLog(), (Calls{"lost 100", "gain 101", "update 101 16", "lost 101", "gain 100", "update 100 16",
                                "lost 100", "gain 101", "update 101 16"}));
    EXPECT_EQ(automat.GetCurrentStateType(), 101);
    EXPECT_EQ(automat.GetClock(), 16);
}

TEST_F(AutomatRun, AnotherUpdateInTheSameFrameMakesOneChange)
{
    const int id = add({state(100, {{{Always}, 1}}), state(101, {{{Always}, 0}})});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    // The same frame again (a time of 0 does not advance it): one change, then it stops.
    takeLog();
    // Both states were already met in this frame, so the first one reached ends the chain.
    automat.Update(0);
    EXPECT_EQ(takeLog(), (Calls{"lost 100", "gain 101", "update 101 0"}));
}

// Target -1 means leaving the automat. It goes through the same two steps as a move: requested in
// one update, done in the next.
TEST_F(AutomatRun, ATransitionToMinusOneLeavesTheAutomat)
{
    const int id = add({state(100, {{{20}, -1}})});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    automat.Update(40);
    Owner.Conditions[20] = 1;
    automat.Update(40);
    automat.Update(40);
    EXPECT_FALSE(automat.IsEntered());
    EXPECT_EQ(automat.GetCurrentState(), nullptr);
    EXPECT_EQ(automat.GetCurrentStateType(), -1);
    EXPECT_EQ(automat.GetCurrentStateTime(), 0);
    // The focus-lost call is the last one: nothing is updated in the call that leaves.
    EXPECT_EQ(takeLog().back(), "lost 100");
    // A left automat updates nothing.
    automat.Update(40);
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(AutomatRun, RequestsOutsideTheStatesAreIgnoredWithALogLine)
{
    const int id = add({state(100), state(101)});
    index();
    StateAutomat& automat = load({id});
    automat.Enter();
    testing::internal::CaptureStdout();
    // With two states the valid targets are 0, 1 and -1. The values just outside on either side
    // are refused, and a refused request leaves nothing pending.
    automat.RequestTransitionTo(2);
    automat.RequestTransitionTo(-2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("has no state 2; transition ignored"), std::string::npos) << out;
    EXPECT_NE(out.find("has no state -2; transition ignored"), std::string::npos) << out;
    EXPECT_FALSE(automat.IsTransitionRequested());
    automat.RequestTransitionTo(1);
    automat.Update(16);
    EXPECT_EQ(automat.GetCurrentStateType(), 101);
    automat.RequestTransitionTo(-1);
    automat.Update(16);
    EXPECT_FALSE(automat.IsEntered());
}

namespace {

// An owner that cannot make the state objects of one type.
class OwnerWithoutType : public tarn::test::RecordingOwner
{
public:
    // Returning null leaves the automat with a state record that has no object behind it; the
    // tests below lead the automat into such a state.
    StateAutomat::State* SA_CreateState(StateAutomat& automat, const Structs::SA_State& record) override
    {
        return record.type == Missing ? nullptr : RecordingOwner::SA_CreateState(automat, record);
    }
    // No state in these tests has type -1, so until this is set every state gets its object.
    int Missing = -1;
};

// Steps on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST_F(AutomatRun, ATransitionToAStateItsOwnerCouldNotCreateIsLoggedOnce)
{
    const int id = add({state(100, {{{20}, 1}}), state(101)});
    index();
    OwnerWithoutType& owner = makeOwner<OwnerWithoutType>();
    owner.Missing = 101;
    owner.Conditions[20] = 1;
    StateAutomat& automat = load({id}, nullptr, &owner);
    testing::internal::CaptureStdout();
    // Each round tries the same move again and ends with the automat left, not stuck in state 100.
    // Three attempts must still give a single log line, so that broken data does not flood the
    // log.
    for (int round = 0; round < 3; ++round)
    {
        automat.Enter();
        automat.Update(16);
        EXPECT_FALSE(automat.IsEntered()) << round;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(out, "has no object for state 1 (type 101)"), 1u) << out;

    // Entering at a state that does not exist says so too.
    const int first = add({state(102), state(100)});
    index();
    OwnerWithoutType& other = makeOwner<OwnerWithoutType>();
    other.Missing = 102;
    StateAutomat& noStart = load({first}, nullptr, &other);
    testing::internal::CaptureStdout();
    noStart.Enter();
    const std::string entered = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(noStart.IsEntered());
    EXPECT_NE(entered.find("has no object for state 0 (type 102)"), std::string::npos) << entered;
}

TEST_F(AutomatRun, AFocusLostCallMayRequestWhereTheAutomatGoesAfterLeaving)
{
    // The owner sends the automat to state 2 whenever it leaves state 0 for good.
    struct RedirectingOwner : RecordingOwner
    {
        // Asks for a new target in the middle of a move, after the old target was chosen but
        // before the new state gains focus. Only type 100 does this; state 102 must not redirect
        // to itself.
        void SA_OnFocusLost(StateAutomat::State& state) override
        {
            RecordingOwner::SA_OnFocusLost(state);
            if (state.GetRecord()->type == 100 && Automat)
                Automat->RequestTransitionTo(2);
        }
        StateAutomat* Automat = nullptr;
    };
    // Leaving for nothing or for state 1: the focus-lost request replaces the pending target,
    // so state 1 never gains focus.
    for (const int target : {-1, 1})
    {
        const int id = add({state(100, {{{20}, target}}), state(101), state(102)});
        index();
        RedirectingOwner& owner = makeOwner<RedirectingOwner>();
        StateAutomat& automat = load({id}, nullptr, &owner);
        owner.Automat = &automat;
        automat.Enter();
        owner.Conditions[20] = 1;
        owner.Log.clear();
        // The first update records the target from the data, -1 or 1. The second begins the move,
        // calls the hook, and continues with the hook's target 2. For -1 this also means that the
        // automat stays entered.
        automat.Update(16);
        automat.Update(16);
        EXPECT_EQ(automat.GetCurrentStateType(), 102) << target;
        EXPECT_EQ(std::count(owner.Log.begin(), owner.Log.end(), "gain 101"), 0) << target;
    }
}

TEST_F(AutomatRun, ExitCallsFocusLostAndLeaves)
{
    const int id = add({state(100)});
    index();
    StateAutomat& automat = load({id});
    // Exit on an automat that was never entered does nothing and makes no focus-lost call.
    automat.Exit();
    EXPECT_TRUE(takeLog().empty());
    automat.Enter();
    takeLog();
    automat.Exit();
    EXPECT_FALSE(automat.IsEntered());
    EXPECT_EQ(takeLog(), (Calls{"lost 100"}));
}

TEST_F(AutomatRun, AnAutomatWithoutStatesCannotBeEntered)
{
    const int id = addMissing();
    index();
    StateAutomat& automat = load({id});
    // Enter fails quietly towards the owner, and the update that follows must cope with having no
    // current state.
    automat.Enter();
    automat.Update(16);
    EXPECT_FALSE(automat.IsEntered());
    EXPECT_TRUE(takeLog().empty());
}

// A search over the tokens, not an evaluation: it looks into both operands of And and Or whatever
// their values would be, and the automat need not be entered.
TEST_F(AutomatRun, EndOfAnimationConditionsAreFoundAnywhereInTheExpression)
{
    const int id = add({state(100)});
    index();
    StateAutomat& automat = load({id});
    struct Case
    {
        std::vector<int> tokens;
        bool found;
    };
    // The search finds 18, 76 and -1 where they stand as conditions. Numbers have tokens of their
    // own, so Number(76), which is 328 + 76 = 404, is not mistaken for condition 76.
    const Case cases[] = {
        {{18}, true},
        {{Not, Not, 76}, true},
        {{-1}, true},
        {{And, 20, Or, 21, -1}, true},
        {{Or, Not, 18, 20}, true},
        {{And, 20, 21}, false},
        {{Less, TimeInState, Number(18)}, false},
        {{Number(76)}, false},
        {{And, 20}, false},
        {{}, false},
    };
    for (const Case& c : cases)
    {
        const int* cursor = c.tokens.data();
        const int* end = c.tokens.data() + c.tokens.size();
        EXPECT_EQ(automat.HasEndOfAnimConditions(*automat.GetState(0), cursor, end), c.found) << c.tokens.size();
        // The end of the tokens is promised only when nothing was found, so a caller should not
        // rely on the cursor after a hit.
        if (!c.found)
        {
            EXPECT_EQ(cursor, end);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sub-automats

TEST_F(AutomatRun, AStateWithASubAutomatIsLeftInTheUpdateInWhichTheSubAutomatEnds)
{
    // Resource 0: state 100 runs sub-automat 1 and moves on when it is done.
    const int parent = add({state(100, {{{SubAutomatDone}, 1}}, 1), state(101)});
    // Gets id 1, the number written into state 100 above, so the two add calls must keep this
    // order.
    const int child = add({state(200, {{{20}, -1}})});
    index();
    StateAutomat& automat = load({parent});
    automat.Enter();
    // The sub-automat's own entry updates its state, and so does the parent's update of the
    // state it has just entered.
    EXPECT_EQ(takeLog(), (Calls{"gain 100", "gain 200", "update 200 0", "update 200 0"}));
    EXPECT_EQ(automat.GetCurrentStateType(), 200);
    EXPECT_EQ(automat.GetCurrentSubAutomat(), automat.FindSubAutomat(child));
    // While the sub-automat runs, -1 is answered by the automat and gives 0; without a sub-automat
    // it is the owner's condition.
    EXPECT_EQ(automat.CheckCondition(*automat.GetState(0), SubAutomatDone), 0);
    EXPECT_EQ(automat.CheckCondition(*automat.GetState(0), -1), 0);

    automat.Update(16);
    automat.Update(16);
    EXPECT_EQ(takeLog(), (Calls{"update 200 16", "update 200 16"}));
    EXPECT_EQ(automat.GetCurrentStateTime(), 32);

    Owner.Conditions[20] = 1;
    // The first update only records the sub-automat's leaving. In the second it leaves, and since
    // the parent tests its transitions after updating the sub-automat, SubAutomatDone is already 1
    // and the parent moves without waiting another update.
    automat.Update(16);
    automat.Update(16);
    // The sub-automat leaves in the second update, and its parent state is left in that same
    // update.
    EXPECT_EQ(takeLog(), (Calls{"update 200 16", "lost 200", "lost 100", "gain 101", "update 101 16"}));
    EXPECT_EQ(automat.GetCurrentStateType(), 101);
    EXPECT_FALSE(automat.FindSubAutomat(child)->IsEntered());
}

TEST_F(AutomatRun, ResumedSubAutomatsKeepTheirStateRestartedOnesStartOver)
{
    struct Case
    {
        // The value written into the state selects the sub-automat and also whether it goes on or
        // starts over when the state is entered again.
        int subAutomat;
        int typeOnReturn;
        Calls callsOnReturn;
    };
    const Case cases[] = {
        {kResumedRestOfPath, 201, {"lost 101", "gain 100", "gain 201", "update 201 16"}},
        {kRestOfPath, 200, {"lost 101", "gain 100", "gain 200", "update 200 0", "update 200 16"}},
    };
    for (const Case& c : cases)
    {
        const int parent = add({state(100, {{{20}, 1}}, c.subAutomat), state(101, {{{21}, 0}})});
        const int child = add({state(200, {{{22}, 1}}), state(201)});
        index();
        StateAutomat& automat = load({parent, child});
        automat.Enter();
        // The sub-automat moves to its second state.
        Owner.Conditions = {{22, 1}};
        // One update requests the move from 200 to 201, the next makes it. Condition 22 is dropped
        // again below, so a restarted sub-automat stays in 200.
        automat.Update(16);
        automat.Update(16);
        EXPECT_EQ(automat.GetCurrentStateType(), 201);
        // The parent moves to 101 (the sub-automat is not exited) and back.
        Owner.Conditions = {{20, 1}};
        automat.Update(16);
        automat.Update(16);
        EXPECT_EQ(automat.GetCurrentStateType(), 101);
        EXPECT_TRUE(automat.FindSubAutomat(c.subAutomat)->IsEntered());
        Owner.Conditions = {{21, 1}};
        // Requests the return only; the log is emptied afterwards so that it holds just the calls
        // of the move itself.
        automat.Update(16);
        takeLog();
        automat.Update(16);
        EXPECT_EQ(automat.GetCurrentStateType(), c.typeOnReturn) << c.subAutomat;
        // Resuming gives 201 its focus back and updates it once. Restarting enters the sub-automat
        // again, so its entry adds an update of 0 ms before the 16 ms one.
        EXPECT_EQ(takeLog(), c.callsOnReturn) << c.subAutomat;
        Automats.clear();
    }
}

TEST_F(AutomatRun, ExitingTheRootExitsEverySubAutomat)
{
    const int parent = add({state(100, {}, 1)});
    const int child = add({state(200, {}, 2)});
    add({state(300)});
    index();
    StateAutomat& automat = load({parent});
    automat.Enter();
    EXPECT_EQ(automat.GetCurrentStateType(), 300);
    takeLog();
    automat.Exit();
    Calls log = takeLog();
    // Sorted because this test asks only that each level loses focus once, not in which order.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (Calls{"lost 100", "lost 200", "lost 300"}));
    EXPECT_FALSE(automat.FindSubAutomat(child)->IsEntered());
    EXPECT_FALSE(automat.FindSubAutomat(2)->IsEntered());
}

TEST_F(AutomatRun, QueriesFollowTheCurrentSubAutomatsDown)
{
    const int parent = add({state(100, {}, 1)});
    add({state(200, {{{20}, 1}}, 2), state(201)});
    add({state(300, {{{21}, 1}}), state(301, {{{22}, -1}})});
    index();
    StateAutomat& automat = load({parent});
    StateAutomat* deep = automat.FindSubAutomat(2);
    ASSERT_NE(deep, nullptr);
    automat.Enter();
    // The sub-automats were entered with the root and their clocks run with it, so the deepest
    // state has also been current for 100 ms.
    automat.Update(100);
    EXPECT_EQ(automat.GetCurrentState(), deep->GetState(0));
    EXPECT_EQ(automat.GetCurrentStateType(), 300);
    EXPECT_EQ(automat.GetCurrentStateTime(), 100);

    Owner.Conditions[21] = 1;
    automat.Update(100);
    // The pending change belongs to the deepest automat, and the root reports it as its own next
    // state.
    EXPECT_EQ(automat.GetNextState(), deep->GetState(1));
    automat.Update(100);
    EXPECT_EQ(automat.GetCurrentStateType(), 301);
    EXPECT_EQ(automat.GetCurrentStateTime(), 100);

    // The deepest sub-automat leaves: the chain ends at an automat without a current state.
    Owner.Conditions[22] = 1;
    automat.Update(100);
    automat.Update(100);
    // The middle automat is still in state 200, but the queries do not fall back on it: they
    // answer for the end of the chain, which has no state left.
    EXPECT_TRUE(automat.FindSubAutomat(1)->IsEntered());
    EXPECT_EQ(automat.GetCurrentState(), nullptr);
    EXPECT_EQ(automat.GetCurrentStateType(), -1);
    EXPECT_EQ(automat.GetCurrentStateTime(), 0);
}

} // namespace
} // namespace test
} // namespace tarn
