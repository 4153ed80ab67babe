// The Array class: element access by index and by digit name, the methods (splice, slice, concat,
// join, sort with its flags and comparison functions, the rest), the constructor forms, calls on
// objects that are not arrays, the index cap, and the collection of arrays that hold themselves.
// Sorting with an inconsistent or meddling comparison function must keep every element once and
// stay inside the array (the sanitizers watch).

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/cast_to.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/script_heap.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_array;
using reel::as_value;
using reel::smart_ptr;
using tarn::test::RecordedCalls;
using tarn::test::Text;
using Texts = std::vector<std::string>;

class ArrayClassTest : public tarn::test::ReelScriptTest
{
protected:
    smart_ptr<as_array> Make(const std::vector<as_value>& values)
    {
        smart_ptr<as_array> a = new (swf::MEMHINT_DEFAULT) as_array(Player.get_ptr());
        for (const as_value& v : values)
            a->push(v);
        return a;
    }
    static Texts Elements(const as_value& v)
    {
        as_array* a = reel::cast_to<as_array>(v.to_object());
        if (!a)
            return {"(no array)"};
        Texts out;
        for (int i = 0; i < a->size(); ++i)
            out.push_back(Text(a->get_values()[i]));
        return out;
    }
    static Texts Elements(const smart_ptr<as_array>& a) { return Elements(as_value(a.get_ptr())); }
    as_value Method(const smart_ptr<as_array>& a, const char* name, const std::vector<as_value>& args)
    {
        return CallMethod(as_value(a.get_ptr()), name, args);
    }
    reel::as_function* ArrayCtor()
    {
        as_value ctor;
        Global()->get_member("Array", &ctor);
        return ctor.to_function();
    }
    static std::vector<as_value> Values(const Texts& texts)
    {
        std::vector<as_value> out;
        for (const std::string& t : texts)
            out.push_back(as_value(t.c_str()));
        return out;
    }
};

TEST_F(ArrayClassTest, ElementsByIndexAndByDigitName)
{
    auto a = Make({as_value("x"), as_value("y")});
    as_value v;
    ASSERT_TRUE(a->get_member("", &v));
    EXPECT_EQ("x", Text(v));
    ASSERT_TRUE(a->get_member("1", &v));
    EXPECT_EQ("y", Text(v));
    EXPECT_FALSE(a->get_member(2, &v));
    EXPECT_FALSE(a->get_member(-1, &v));
    EXPECT_FALSE(a->get_member("99999999999999999999", &v));

    auto b = Make({});
    b->set_member("10", as_value("ten"));
    EXPECT_EQ(11, b->size());
    EXPECT_TRUE(b->get_values()[3].is_undefined());
    EXPECT_EQ(nullptr, b->find_own_member("10"));
    EXPECT_FALSE(b->set_member(-1, as_value(1)));

    // "length" always reports the element count; writing it changes nothing.
    b->set_member("length", as_value(2));
    ASSERT_TRUE(b->get_member("LENGTH", &v));
    EXPECT_EQ("11", Text(v));

    // Writes past the cap are refused with a log line (the name then lands as a plain member).
    EXPECT_FALSE(b->set_member(as_array::MAX_LENGTH, as_value(1)));
    EXPECT_TRUE(Log.Contains("write refused"));
    EXPECT_EQ(11, b->size());

    // for-in: own members, then the indices.
    reel::as_environment env(Player.get_ptr());
    a->set_member("name", as_value(1));
    a->enumerate(&env);
    ASSERT_EQ(3, env.get_stack_size());
    EXPECT_EQ("name", Text(env.bottom(0)));
    EXPECT_EQ("0", Text(env.bottom(1)));
    EXPECT_EQ("1", Text(env.bottom(2)));
}

TEST_F(ArrayClassTest, TextsAreThoseOfStringElementsOnly)
{
    // Numbers, booleans, undefined and nested arrays have no text of their own.
    auto numbers = Make({as_value(1), as_value(2), as_value(3)});
    EXPECT_STREQ(",,", numbers->to_string());
    EXPECT_EQ(",,", Text(Method(numbers, "toString", {})));
    EXPECT_EQ(",,", Text(as_value(numbers.get_ptr())));
    auto mixed = Make({as_value(true), as_value(), as_value("s"), as_value(2.5), as_value(numbers.get_ptr())});
    EXPECT_EQ(";;s;;", Text(Method(mixed, "join", {as_value(";")})));
    // An array that holds itself gives a text at once.
    auto self = Make({as_value("x")});
    self->push(as_value(self.get_ptr()));
    EXPECT_STREQ("x,", self->to_string());
    self->get_values().resize(1);
    auto ab = Make({as_value("a"), as_value("b")});
    EXPECT_EQ("a-b", Text(Method(ab, "join", {as_value("-")})));
    EXPECT_EQ("ab", Text(Method(ab, "join", {as_value(5)})));
    EXPECT_EQ("a,b", Text(Method(ab, "join", {})));
    EXPECT_EQ("", Text(Method(Make({}), "join", {})));
}

TEST_F(ArrayClassTest, SpliceTable)
{
    const as_value undefined;
    const struct
    {
        std::vector<as_value> args;
        Texts kept, removed;
    } rows[] = {
        {{as_value(1), as_value(1), as_value("x")}, {"a", "x", "c"}, {"b"}},
        {{as_value(3), as_value(0), as_value("x")}, {"a", "b", "c"}, {}},
        {{as_value(-1)}, {"a", "b"}, {"c"}},
        {{as_value(1), as_value(1), undefined}, {"a", "c"}, {"b"}},
        {{as_value(0), as_value(2), as_value("x"), as_value("y")}, {"x", "c"}, {"a", "b"}},
        {{}, {}, {"a", "b", "c"}},
        // A start far before the front makes the end negative too: nothing is removed.
        {{as_value(-9), as_value(1)}, {"a", "b", "c"}, {}},
        {{as_value(1), as_value(-4)}, {"a", "b", "c"}, {}},
        {{as_value(2), as_value(99)}, {"a", "b"}, {"c"}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(i);
        auto a = Make(Values({"a", "b", "c"}));
        EXPECT_EQ(rows[i].removed, Elements(Method(a, "splice", rows[i].args)));
        EXPECT_EQ(rows[i].kept, Elements(a));
    }
    auto empty = Make({});
    EXPECT_EQ(Texts{}, Elements(Method(empty, "splice", {as_value(0), as_value(0), as_value("x")})));
    EXPECT_EQ(Texts{}, Elements(empty));
}

TEST_F(ArrayClassTest, SliceAndConcatTable)
{
    const struct
    {
        std::vector<as_value> args;
        Texts result;
    } slices[] = {
        {{as_value(-2)}, {"d", "e"}},
        {{as_value(3), as_value(1)}, {}},
        {{}, {"a", "b", "c", "d", "e"}},
        {{as_value(1), as_value(-1)}, {"b", "c", "d"}},
        {{as_value(-99), as_value(99)}, {"a", "b", "c", "d", "e"}},
        {{as_value("x")}, {"a", "b", "c", "d", "e"}},
    };
    auto five = Make(Values({"a", "b", "c", "d", "e"}));
    for (const auto& row : slices)
        EXPECT_EQ(row.result, Elements(Method(five, "slice", row.args)));
    EXPECT_EQ(5, five->size());

    auto a = Make(Values({"a"}));
    const as_value joined =
        Method(a, "concat",
               {as_value(Make({as_value("1")}).get_ptr()), as_value("2"), as_value(NewObject().get_ptr()),
                as_value(Make(Values({"3"})).get_ptr()), as_value(a.get_ptr())});
    EXPECT_EQ((Texts{"a", "1", "3", "a"}), Elements(joined));
    EXPECT_NE(a.get_ptr(), joined.to_object());
    EXPECT_EQ(Texts{"a"}, Elements(a));
}

TEST_F(ArrayClassTest, StackMethods)
{
    auto a = Make({});
    EXPECT_TRUE(Method(a, "pop", {}).is_undefined());
    EXPECT_TRUE(Method(a, "shift", {}).is_undefined());
    EXPECT_EQ(0, a->size());
    EXPECT_EQ("0", Text(Method(a, "push", {})));
    EXPECT_EQ("2", Text(Method(a, "push", {as_value("x"), as_value("y")})));
    EXPECT_EQ("4", Text(Method(a, "unshift", {as_value("v"), as_value("w")})));
    EXPECT_EQ((Texts{"v", "w", "x", "y"}), Elements(a));
    EXPECT_EQ("y", Text(Method(a, "pop", {})));
    EXPECT_EQ("v", Text(Method(a, "shift", {})));
    EXPECT_TRUE(Method(a, "reverse", {}).is_undefined());
    EXPECT_EQ((Texts{"x", "w"}), Elements(a));
    as_value length;
    ASSERT_TRUE(a->get_member("length", &length));
    EXPECT_EQ("2", Text(length));

    // The same natives on an object that is no array do nothing.
    auto plain = NewObject();
    for (const char* name : {"push", "pop", "shift", "unshift", "sort", "splice", "join", "slice", "concat"})
    {
        as_value m;
        ASSERT_TRUE(as_value(a.get_ptr()).get_member(name, &m)) << name;
        EXPECT_TRUE(Call(m.to_function(), plain.get_ptr(), {as_value(1)}).is_undefined()) << name;
        EXPECT_TRUE(Call(m.to_function(), nullptr, {as_value(1)}).is_undefined()) << name;
    }
    EXPECT_EQ(0, plain->get_members().size());
}

TEST_F(ArrayClassTest, ConstructorForms)
{
    reel::as_function* ctor = ArrayCtor();
    ASSERT_NE(nullptr, ctor);
    EXPECT_EQ(Texts{}, Elements(Call(ctor, nullptr, {})));
    EXPECT_EQ(Texts{}, Elements(Call(ctor, nullptr, {as_value(-2)})));
    EXPECT_EQ(Texts{}, Elements(Call(ctor, nullptr, {as_value("x")})));
    EXPECT_EQ((Texts{"undefined", "undefined", "undefined"}), Elements(Call(ctor, nullptr, {as_value(3)})));
    EXPECT_EQ((Texts{"5", "6"}), Elements(Call(ctor, nullptr, {as_value(5), as_value(6)})));
    EXPECT_EQ(Texts{}, Elements(Call(ctor, nullptr, {as_value(1e12)})));
    EXPECT_TRUE(Log.Contains("above the limit"));

    // The sort flags are hidden members of the constructor.
    as_value flag;
    ASSERT_TRUE(ctor->get_member("NUMERIC", &flag));
    EXPECT_EQ("16", Text(flag));
    ASSERT_TRUE(ctor->get_member("CASEINSENSITIVE", &flag));
    EXPECT_EQ("1", Text(flag));
    EXPECT_NE(0, ctor->find_own_member("DESCENDING")->get_flags() & as_value::DONT_ENUM);

    // Every array answers the Array constructor as its own.
    auto a = Make({});
    EXPECT_TRUE(as_value(a.get_ptr()).is_instance_of(ctor));
    EXPECT_TRUE(a->is(0));
    EXPECT_FALSE(a->is(4));
}

// A comparison native: answers x - y for its arguments (x, y).
void Difference(const reel::fn_call& fn) { fn.m_result->set_double(fn.arg(0).to_number() - fn.arg(1).to_number()); }
// Answers 1 when its first argument is greater, else -1.
void Greater(const reel::fn_call& fn)
{
    fn.m_result->set_double(fn.arg(0).to_number() > fn.arg(1).to_number() ? 1 : -1);
}

TEST_F(ArrayClassTest, SortTable)
{
    const int numeric = 16, descending = 2, caseless = 1;
    auto greater = NewFunction(Greater);
    auto difference = NewFunction(Difference);
    const struct
    {
        std::vector<as_value> values;
        std::vector<as_value> args;
        Texts result;
    } rows[] = {
        // Numbers have no text: without flags every pair is equal and the order stays, and
        // DESCENDING reverses it.
        {{as_value(3), as_value(1), as_value(2)}, {}, {"3", "1", "2"}},
        {{as_value(3), as_value(1), as_value(2)}, {as_value(descending)}, {"2", "1", "3"}},
        {Values({"b", "x", "a", "x"}), {as_value(descending)}, {"x", "x", "b", "a"}},
        {{as_value(3), as_value(1), as_value(2)}, {as_value(numeric)}, {"1", "2", "3"}},
        {{as_value(3), as_value(1), as_value(2)}, {as_value(numeric | descending)}, {"3", "2", "1"}},
        {{as_value(10), as_value(9), as_value(-1.5), as_value(100)}, {as_value(numeric)}, {"-1.5", "9", "10", "100"}},
        {Values({"b", "A", "a"}), {as_value(caseless)}, {"A", "a", "b"}},
        {Values({"b", "A", "a"}), {}, {"A", "a", "b"}},
        {Values({"b", "c", "a"}), {as_value(descending)}, {"c", "b", "a"}},
        {Values({"b", "A", "a"}), {as_value(caseless | descending)}, {"b", "a", "A"}},
        {{as_value(3), as_value(1), as_value(2)}, {as_value(greater.get_ptr())}, {"1", "2", "3"}},
        // The flags after a function change nothing.
        {{as_value(3), as_value(1), as_value(2)}, {as_value(greater.get_ptr()), as_value(descending)}, {"1", "2", "3"}},
        // Only a difference of exactly 1 puts an element first.
        {{as_value(2), as_value(1)}, {as_value(difference.get_ptr())}, {"1", "2"}},
        {{as_value(3), as_value(1)}, {as_value(difference.get_ptr())}, {"3", "1"}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(i);
        auto a = Make(rows[i].values);
        const as_value result = Method(a, "sort", rows[i].args);
        EXPECT_EQ(a.get_ptr(), result.to_object());
        EXPECT_EQ(rows[i].result, Elements(a));
    }

    RecordedCalls().clear();
    auto empty = Make({});
    auto recording = NewFunction(tarn::test::RecordingNative);
    EXPECT_EQ(empty.get_ptr(), Method(empty, "sort", {as_value(recording.get_ptr())}).to_object());
    EXPECT_TRUE(RecordedCalls().empty());

    // The function is called with itself as this; asked whether q goes before p, it gets p
    // first.
    auto pair = Make(Values({"p", "q"}));
    Method(pair, "sort", {as_value(recording.get_ptr())});
    ASSERT_EQ(1u, RecordedCalls().size());
    EXPECT_EQ((Texts{"p", "q"}), RecordedCalls()[0].args);
    EXPECT_EQ(recording.get_ptr(), RecordedCalls()[0].self);
}

std::mt19937& Random()
{
    static std::mt19937 random;
    return random;
}
// Answers 1 or -1 at random, and sometimes nonsense.
void Inconsistent(const reel::fn_call& fn)
{
    const unsigned r = Random()() % 4;
    if (r == 3)
        fn.m_result->set_string("x");
    else
        fn.m_result->set_double(r == 0 ? -1 : 1);
}
as_array* s_meddled = nullptr;
// Grows and shrinks the array being sorted while answering.
void Meddling(const reel::fn_call& fn)
{
    if (Random()() % 2)
        s_meddled->push(as_value("new"));
    else
        s_meddled->get_values().resize(0);
    fn.m_result->set_double(1);
}

TEST_F(ArrayClassTest, InconsistentComparisonKeepsEveryElementOnce)
{
    Random().seed(7);
    auto inconsistent = NewFunction(Inconsistent);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<as_value> values;
        Texts expected;
        for (int i = 0; i < 50 + round; ++i)
        {
            values.push_back(as_value(std::to_string(i).c_str()));
            expected.push_back(std::to_string(i));
        }
        auto a = Make(values);
        Method(a, "sort", {as_value(inconsistent.get_ptr())});
        Texts got = Elements(a);
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, got);
    }

    // A function that changes the array mid-sort: the sort finishes on what it started with.
    auto meddling = NewFunction(Meddling);
    auto a = Make(Values({"d", "c", "b", "a", "e", "f", "g"}));
    s_meddled = a.get_ptr();
    Method(a, "sort", {as_value(meddling.get_ptr())});
    s_meddled = nullptr;
    Texts got = Elements(a);
    std::sort(got.begin(), got.end());
    EXPECT_EQ((Texts{"a", "b", "c", "d", "e", "f", "g"}), got);
}

TEST_F(ArrayClassTest, CollectionFreesArraysThatHoldThemselves)
{
    reel::script_heap* heap = reel::get_script_heap(Player.get_ptr());
    heap->set_as_garbage();
    heap->clear_garbage();
    const int base = heap->size();
    reel::weak_ptr<as_array> gone;
    {
        auto a = Make({});
        auto o = NewObject();
        a->push(as_value(a.get_ptr()));
        a->push(as_value(o.get_ptr()));
        o->set_member("back", as_value(a.get_ptr()));
        gone = a.get_ptr();
        auto kept = Make({as_value(NewObject().get_ptr())});
        Global()->set_member("kept", as_value(kept.get_ptr()));
    }
    ASSERT_TRUE(gone.get_ptr());
    heap->set_as_garbage();
    heap->clear_garbage();
    EXPECT_FALSE(gone.get_ptr());
    // The kept array and its element are reached through the global object.
    EXPECT_EQ(base + 2, heap->size());
    as_value kept;
    Global()->get_member("kept", &kept);
    EXPECT_EQ(1, reel::cast_to<as_array>(kept.to_object())->size());
    EXPECT_TRUE(reel::cast_to<as_array>(kept.to_object())->get_values()[0].to_object());

    // A long chain of arrays, each the only element of the one before, is freed by a loop.
    reel::weak_ptr<as_array> last;
    {
        // Arrays of no player: no heap holds them.
        smart_ptr<as_array> head = new (swf::MEMHINT_DEFAULT) as_array(nullptr);
        as_array* tail = head.get_ptr();
        for (int i = 0; i < 30000; ++i)
        {
            smart_ptr<as_array> next = new (swf::MEMHINT_DEFAULT) as_array(nullptr);
            tail->push(as_value(next.get_ptr()));
            tail = next.get_ptr();
        }
        last = tail;
    }
    EXPECT_FALSE(last.get_ptr());
}

TEST_F(ArrayClassTest, ArgumentSlotsOutsideTheBlockReadUndefined)
{
    reel::as_environment env(Player.get_ptr());
    env.push(as_value("only"));
    as_value result;
    // A block that claims three arguments over a stack of one.
    const reel::fn_call call(&result, nullptr, nullptr, &env, 3, env.get_top_index(), "test");
    EXPECT_EQ("only", Text(call.arg(0)));
    EXPECT_TRUE(call.arg(1).is_undefined());
    EXPECT_TRUE(call.arg(3).is_undefined());
    EXPECT_TRUE(call.arg(-1).is_undefined());
    const reel::fn_call no_env(&result, nullptr, nullptr, nullptr, 1, 0, "test");
    EXPECT_TRUE(no_env.arg(0).is_undefined());
}

} // namespace
