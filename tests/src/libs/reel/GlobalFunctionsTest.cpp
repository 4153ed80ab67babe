// The global functions: their places in the global object, number parsing, ASSetPropFlags on
// named and listed members in old and new movies, the version and active-pointer queries, and the
// same functions and the primitive methods called from scripts.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_global_functions.h"
#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/ScriptFixture.h"
#include "tests/src/libs/reel/ScriptMovieFixture.h"
#include "tools/writers/Avm1Writer.h"

namespace {

using reel::as_value;
using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;
using tarn::test::Text;

// Copies the bytes of the double into an integer, so that two NaNs can be compared bit for bit. As
// doubles they never compare equal, and EXPECT_EQ on the values would fail even for the right NaN.
std::uint64_t bitsOf(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof(bits));
    return bits;
}

class GlobalFunctionsTest : public tarn::test::ScriptMovieFixture
{
protected:
    // Calls a native straight from C++ with a default as_value ahead of the arguments, so the
    // tests built on it need no bytecode for the call itself.
    as_value Native(reel::as_c_function_ptr native, const std::vector<as_value>& args)
    {
        return tarn::test::InvokeNative(Player.get_ptr(), native, as_value(), args);
    }
    reel::as_object* Global() { return reel::get_script_heap(Player.get_ptr())->get_global(); }
};

// Pushes the call of a global function; the result stays on the stack.
void callFunction(Avm1Asm& code, const char* name, const std::vector<Avm1Item>& args)
{
    // Arguments go on last first, so that the first one lies nearest the top, below the count and
    // the name that the opcode takes off before them. parseInt("42") pushes "42", 1, "parseInt".
    std::vector<Avm1Item> items(args.rbegin(), args.rend());
    items.push_back(Avm1Item::Int(static_cast<std::int32_t>(args.size())));
    items.push_back(Avm1Item::String(name));
    code.push(items).op(Avm1Asm::CallFunction);
}

// Pushes the call of a method of a pushed value; the result stays on the stack.
void callMethod(Avm1Asm& code, const Avm1Item& self, const char* name, const std::vector<Avm1Item>& args)
{
    // The same order as for a function, with the object between the count and the method name:
    // 255.toString(16) pushes 16, 1, 255, "toString".
    std::vector<Avm1Item> items(args.rbegin(), args.rend());
    items.push_back(Avm1Item::Int(static_cast<std::int32_t>(args.size())));
    items.push_back(self);
    items.push_back(Avm1Item::String(name));
    code.push(items).op(Avm1Asm::CallMethod);
}

TEST_F(GlobalFunctionsTest, GlobalObjectHoldsTheFunctionsHidden)
{
    reel::as_object* global = Global();
    ASSERT_NE(nullptr, global);
    // Marked alive from the start, as what the player's first collection reaches.
    EXPECT_EQ(Player->get_current_stamp(), global->get_alive_mark());
    for (const char* name : {"trace", "Object", "Number", "Boolean", "ASSetPropFlags", "setInterval", "clearInterval",
                             "getVersion", "parseFloat", "parseInt", "isNaN", "getActiveController"})
    {
        as_value v;
        ASSERT_TRUE(global->get_member(reel::zu_stringi(name), &v)) << name;
        EXPECT_TRUE(v.is_function()) << name;
        // The functions carry no player, unlike the Math object below, which belongs to the
        // fixture's player.
        EXPECT_EQ(nullptr, v.to_function()->get_player()) << name;
    }
    as_value math;
    ASSERT_TRUE(global->get_member(reel::zu_stringi("Math"), &math));
    ASSERT_NE(nullptr, math.to_object());
    EXPECT_EQ(Player.get_ptr(), math.to_object()->get_player());
    reel::as_environment env(Player.get_ptr());
    global->enumerate(&env);
    // enumerate would leave the names of visible members on this stack; size 0 shows that the
    // members checked above are hidden from enumeration.
    EXPECT_EQ(0, env.get_stack_size());
}

TEST_F(GlobalFunctionsTest, NumberParsing)
{
    const double nan = std::nan("");
    // A NaN in the last column marks a row that is compared by bit pattern. The rows show that
    // text must be a number to its end ("12px" fails), that a number argument is not converted to
    // text first, and that a value too large for 32 bits stops at 2147483647. A radix of 16 still
    // reads "42" as 42, not as 66.
    const struct
    {
        reel::as_c_function_ptr native;
        std::vector<as_value> args;
        double result;
    } rows[] = {
        {reel::as_global_parse_int, {as_value("42")}, 42},
        {reel::as_global_parse_int, {as_value(" -7")}, -7},
        {reel::as_global_parse_int, {as_value("42"), as_value(16)}, 42},
        {reel::as_global_parse_int, {as_value(42)}, nan},
        {reel::as_global_parse_int, {as_value("3.5")}, nan},
        {reel::as_global_parse_int, {as_value("12px")}, nan},
        {reel::as_global_parse_int, {as_value("")}, nan},
        {reel::as_global_parse_int, {}, nan},
        {reel::as_global_parse_int, {as_value("99999999999")}, 2147483647},
        {reel::as_global_parse_float, {as_value("2.5")}, 2.5},
        {reel::as_global_parse_float, {as_value("1e3")}, 1000},
        {reel::as_global_parse_float, {as_value("2.5"), as_value(1)}, nan},
        {reel::as_global_parse_float, {as_value(2.5)}, nan},
        {reel::as_global_parse_float, {as_value("two")}, nan},
        {reel::as_global_parse_float, {}, nan},
    };
    for (std::size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        const as_value r = Native(rows[i].native, rows[i].args);
        ASSERT_TRUE(r.is_number_type()) << "row " << i;
        // The NaN must be the quiet one with its sign bit set. The NaN in the table marks the row
        // and is not itself the expected pattern, since std::nan may give the other sign.
        if (std::isnan(rows[i].result))
            EXPECT_EQ(0xFFF8000000000000ull, bitsOf(r.to_number())) << "row " << i;
        else
            EXPECT_EQ(rows[i].result, r.to_number()) << "row " << i;
    }
    // One row passes a radix to parseInt, hence one message; the parseFloat row with a second
    // argument adds none.
    EXPECT_EQ(1, Log.Count("parseInt: radix is not yet supported"));

    // isNaN converts its argument when there is exactly one: "5" is 5 and false is 0, so neither
    // is NaN, while "x" and undefined are. With no argument or with two the answer is true, even
    // though 1 and 2 are both numbers.
    const struct
    {
        std::vector<as_value> args;
        bool result;
    } nans[] = {{{}, true},
                {{as_value(1), as_value(2)}, true},
                {{as_value("x")}, true},
                {{as_value("5")}, false},
                {{as_value()}, true},
                {{as_value(nan)}, true},
                {{as_value(false)}, false}};
    for (const auto& row : nans)
        EXPECT_EQ(row.result, Native(reel::as_global_isnan, row.args).to_bool());
}

TEST_F(GlobalFunctionsTest, VersionAndActiveController)
{
    EXPECT_EQ("LINUX", Text(Native(reel::as_global_get_version, {})));
    // Without a running movie there is no controller to report.
    EXPECT_TRUE(Native(reel::as_global_get_active_controller, {}).is_undefined());
    // A script with nothing but its end is enough to give the player a running movie, and from
    // then on the query has a controller to report.
    auto r = RunScript(Avm1Asm().end().bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ("0", Text(Native(reel::as_global_get_active_controller, {})));
    // The field is written directly: the native reads it at call time, so the next call answers 3
    // without another frame being run.
    r->m_active_controller = 3;
    EXPECT_EQ("3", Text(Native(reel::as_global_get_active_controller, {})));
}

TEST_F(GlobalFunctionsTest, SetPropFlags)
{
    // Reads the flags of a member held by the object itself. The result of the lookup is used
    // without a null check, so the name must exist on the object.
    const auto flagsOf = [](reel::as_object* o, const char* name)
    { return static_cast<int>(o->find_own_member(reel::zu_stringi(name))->get_flags()); };
    // Names: the string values of an object's own members name members, digit names included;
    // the elements of an array are no members and name nothing.
    auto names = reel::smart_ptr<reel::as_object>(new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr()));
    // Of these four values, "A" finds member a despite its case and "c" finds c; the number 5 is
    // no name, and "missing" matches nothing on the target and is passed over.
    names->set_member("x", as_value("A"));
    names->set_member("y", as_value("c"));
    names->set_member("z", as_value(5));
    names->set_member("w", as_value("missing"));
    auto list = reel::smart_ptr<reel::as_object>(new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr()));
    list->set_member("0", as_value("b"));
    list->set_member("length", as_value(1));
    auto elements = reel::smart_ptr<reel::as_array>(new (swf::MEMHINT_DEFAULT) reel::as_array(Player.get_ptr()));
    elements->push(as_value("b"));
    // The arguments after the object are the names, the bits to set and the bits to clear. Row 7
    // names b alone: 3 without 1, plus 4, is 6. With undefined names and no clear mask, version 5
    // replaces the flags (7 becomes 0 or 1) while version 10 keeps them and adds 1, even for a set
    // mask of 0. The text "a,b" is not split into names: c changes too. A set mask of 9 leaves 1,
    // as just the low three bits count.
    const struct
    {
        int version;
        int start;
        std::vector<as_value> args;
        int a, b, c;
    } rows[] = {
        {10, 0, {as_value(), as_value(0)}, 1, 1, 1},
        {5, 7, {as_value(), as_value(0)}, 0, 0, 0},
        {5, 7, {as_value(), as_value(1)}, 1, 1, 1},
        {10, 7, {as_value(), as_value(1)}, 7, 7, 7},
        {10, 0, {as_value(), as_value(0), as_value(0)}, 1, 1, 1},
        {10, 7, {as_value(), as_value(1), as_value(6)}, 1, 1, 1},
        {10, 0, {as_value(names.get_ptr()), as_value(4), as_value(0)}, 4, 0, 4},
        {10, 3, {as_value(list.get_ptr()), as_value(4), as_value(1)}, 3, 6, 3},
        {10, 3, {as_value(elements.get_ptr()), as_value(4), as_value(1)}, 3, 3, 3},
        {10, 0, {as_value("a,b"), as_value(2), as_value(0)}, 2, 2, 2},
        {10, 0, {as_value(), as_value(9), as_value(-1)}, 1, 1, 1},
        {10, 0, {}, 1, 1, 1},
    };
    for (std::size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        // Each row first runs an empty movie of its own version, because the native's treatment of
        // a missing clear mask depends on that version.
        auto r = RunScript(Avm1Asm().end().bytes(), 0.05f, rows[i].version);
        ASSERT_TRUE(r);
        auto o = reel::smart_ptr<reel::as_object>(new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr()));
        for (const char* name : {"a", "b", "c"})
        {
            as_value v(1);
            // The starting flags travel on the value, so set_member has to store them with it; the
            // rows that expect an unchanged 3 or 7 rest on this.
            v.set_flags(static_cast<std::uint8_t>(rows[i].start));
            o->set_member(name, v);
        }
        std::vector<as_value> args{as_value(o.get_ptr())};
        // The object goes first and the row's arguments follow, so the last row, which has none,
        // calls the native with the object alone.
        args.insert(args.end(), rows[i].args.begin(), rows[i].args.end());
        Native(reel::as_global_assetpropflags, args);
        EXPECT_EQ(rows[i].a, flagsOf(o.get_ptr(), "a")) << "row " << i;
        EXPECT_EQ(rows[i].b, flagsOf(o.get_ptr(), "b")) << "row " << i;
        EXPECT_EQ(rows[i].c, flagsOf(o.get_ptr(), "c")) << "row " << i;
    }
    // A read-only member keeps its value.
    auto o = reel::smart_ptr<reel::as_object>(new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr()));
    o->set_member("k", as_value(1));
    // Bit 4 makes the member read-only, so the assignment of 2 that follows is dropped without
    // replacing the 1.
    Native(reel::as_global_assetpropflags, {as_value(o.get_ptr()), as_value(), as_value(4), as_value(0)});
    o->set_member("k", as_value(2));
    EXPECT_EQ("1", Text(*o->find_own_member("k")));

    // Checked before the failing calls, so that the count of 3 below comes from them alone.
    EXPECT_EQ(0, Log.Count("assetpropflags for NULL object"));
    // A value of object type that holds a null pointer, which is a different case from undefined.
    // This one, a string in place of the object and an empty argument list each log the same
    // error.
    as_value null;
    null.set_as_object(nullptr);
    Native(reel::as_global_assetpropflags, {null, as_value(), as_value(1)});
    Native(reel::as_global_assetpropflags, {as_value("o"), as_value(), as_value(1)});
    Native(reel::as_global_assetpropflags, {});
    EXPECT_EQ(3, Log.Count("error: assetpropflags for NULL object"));
}

TEST_F(GlobalFunctionsTest, TraceWithoutArgumentWritesUndefined)
{
    Native(reel::as_global_trace, {});
    // Arguments after the first are not traced.
    Native(reel::as_global_trace, {as_value(1.5), as_value("ignored")});
    EXPECT_EQ((std::vector<std::string>{"undefined", "1.5"}), Traced());
}

// Each row leaves one value on the stack, which is traced.
TEST_F(GlobalFunctionsTest, CalledFromScripts)
{
    struct Row
    {
        Avm1Asm code;
        const char* traced;
    };
    std::vector<Row> rows;
    // Returns a reference into the vector, which the next call may invalidate when the vector
    // grows. Finish building a row before adding another.
    const auto add = [&](const char* traced) -> Avm1Asm&
    {
        rows.push_back({Avm1Asm(), traced});
        return rows.back().code;
    };
    // Digits above 9 come out in upper case: 255 in base 16 is "FF". The next row shows that a
    // negative number keeps its sign in front of the binary digits, and that the method name is
    // found in any case.
    callMethod(add("FF"), Avm1Item::Int(255), "toString", {Avm1Item::Int(16)});
    callMethod(add("-101"), Avm1Item::Int(-5), "TOSTRING", {Avm1Item::Int(2)});
    callMethod(add("0.1"), Avm1Item::Double(0.1), "toString", {});
    callMethod(add("true"), Avm1Item::Bool(true), "toString", {});
    callMethod(add("3"), Avm1Item::Int(3), "valueOf", {});
    callFunction(add("12"), "Number", {Avm1Item::String("12")});
    callFunction(add("0"), "Number", {});
    callFunction(add("false"), "Boolean", {Avm1Item::Int(0)});
    callFunction(add("true"), "boolean", {Avm1Item::String("x")});
    callFunction(add("42"), "parseInt", {Avm1Item::String("42")});
    callFunction(add("NaN"), "parseInt", {Avm1Item::Int(42)});
    callFunction(add("2.5"), "parseFloat", {Avm1Item::String("2.5")});
    callFunction(add("true"), "isNaN", {});
    callFunction(add("LINUX"), "getVersion", {});
    callFunction(add("0"), "getActiveController", {});
    callFunction(add("null"), "setInterval", {Avm1Item::String("f")});
    // Math.round(-2.5), Math.PI through the member of the global's lower-case "math".
    {
        Avm1Asm& code = add("-2");
        // Written out because callMethod takes a literal as its object, while here GetVariable has
        // to replace the name "Math" with the object first. The stack then holds -2.5, 1 and the
        // object, and "round" goes on top. Halves round upwards, so -2.5 gives -2.
        code.push({Avm1Item::Double(-2.5), Avm1Item::Int(1), Avm1Item::String("Math")}).op(Avm1Asm::GetVariable);
        code.push({Avm1Item::String("round")}).op(Avm1Asm::CallMethod);
    }
    add("3.1415926535898")
        .push({Avm1Item::String("MATH")})
        .op(Avm1Asm::GetVariable)
        .push({Avm1Item::String("pi")})
        .op(0x4E);
    Avm1Asm script;
    // The rows carry no end action of their own, so their bytes can be joined into one script;
    // Trace takes off the one value that each row leaves.
    for (const Row& row : rows)
        script.rawBytes(row.code.bytes()).op(Avm1Asm::Trace);
    // trace() with no argument, through the global function.
    callFunction(script, "trace", {});
    // The call leaves its return value on the stack, and no Trace opcode follows to consume it.
    // Without this Pop the stack would not be empty at the last check.
    script.op(Avm1Asm::Pop).end();
    auto r = RunScript(script.bytes());
    ASSERT_TRUE(r);
    // Must stop the test on a mismatch, because the loop below indexes the traced lines by row.
    // The extra line comes from the final call of trace().
    ASSERT_EQ(rows.size() + 1, Traced().size()) << ::testing::PrintToString(Traced());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].traced, Traced()[i]) << "row " << i;
    EXPECT_EQ("undefined", Traced().back());
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

} // namespace
