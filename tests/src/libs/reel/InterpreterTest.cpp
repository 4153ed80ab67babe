// The byte-code interpreter on built movies: loops with branches over named variables and over
// the registers of a function, the FS-command channel, the object and function actions, a
// table of malformed code that must end its run with a log line and never crash, and scripts
// that use the Array and String classes (literals, the arguments array, sorting through a
// script function, string methods and the globals).

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_global.h"
#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/ScriptMovieFixture.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;
using tarn::test::Avm1Param;
using tarn::test::SwfMovie;
using Bytes = std::vector<std::uint8_t>;

enum : std::uint8_t
{
    Add2 = 0x47,
    Greater = 0x67,
    Increment = 0x50,
    Pop = 0x17,
    GetVariable = 0x1C,
    SetVariable = 0x1D,
    DefineLocal = 0x3C,
    DeclareLocal = 0x41,
    InitObject = 0x43,
    CallFunction = 0x3D,
    Return = 0x3E,
    Trace = 0x26,
};

std::vector<std::string>& traced() { return tarn::test::ScriptMovieFixture::Traced(); }

class InterpreterTest : public tarn::test::ScriptMovieFixture
{
};

TEST_F(InterpreterTest, LoopSumsOverNamedVariables)
{
    Avm1Asm code;
    code.push({Avm1Item::String("sum"), Avm1Item::Int(0)}).op(SetVariable);
    code.push({Avm1Item::String("i"), Avm1Item::Int(1)}).op(SetVariable);
    code.label("loop").push({Avm1Item::String("i")}).op(GetVariable).push({Avm1Item::Int(100)}).op(Greater);
    code.ifTrue("done");
    code.push({Avm1Item::String("sum"), Avm1Item::String("sum")}).op(GetVariable);
    code.push({Avm1Item::String("i")}).op(GetVariable).op(Add2).op(SetVariable);
    code.push({Avm1Item::String("i"), Avm1Item::String("i")}).op(GetVariable).op(Increment).op(SetVariable);
    code.jump("loop");
    code.label("done").end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ("5050", Member(r, "sum"));
}

TEST_F(InterpreterTest, LoopSumsInFunctionRegisters)
{
    Avm1Asm body;
    body.push({Avm1Item::Int(0)}).storeRegister(1).op(Pop);
    body.push({Avm1Item::Int(1)}).storeRegister(2).op(Pop);
    body.label("loop").push({Avm1Item::Register(2), Avm1Item::Int(100)}).op(Greater).ifTrue("done");
    body.push({Avm1Item::Register(1), Avm1Item::Register(2)}).op(Add2).storeRegister(1).op(Pop);
    body.push({Avm1Item::Register(2)}).op(Increment).storeRegister(2).op(Pop);
    body.jump("loop");
    body.label("done").push({Avm1Item::Register(1)}).op(Return);
    Avm1Asm code;
    code.defineFunction2("f", 3, 0, {}, body);
    code.push({Avm1Item::String("sum"), Avm1Item::Int(0), Avm1Item::String("f")}).op(CallFunction).op(SetVariable);
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ("5050", Member(r, "sum"));
}

TEST_F(InterpreterTest, FunctionsBindArgumentsAndLeaveTheStack)
{
    // function add(a, b) { return a + b; } and function2 with a in register 1, b a local.
    Avm1Asm plain;
    plain.push({Avm1Item::String("a")}).op(GetVariable).push({Avm1Item::String("b")}).op(GetVariable).op(Add2).op(Return);
    Avm1Asm regs;
    regs.push({Avm1Item::Register(1), Avm1Item::String("b")}).op(GetVariable).op(Add2).op(Return);
    Avm1Asm code;
    code.defineFunction("add", {"a", "b"}, plain);
    code.defineFunction2("add2", 1, 0, {Avm1Param{1, "a"}, Avm1Param{0, "b"}}, regs);
    code.push({Avm1Item::String("x"), Avm1Item::Int(4), Avm1Item::Int(3), Avm1Item::Int(2), Avm1Item::String("add")})
        .op(CallFunction).op(SetVariable);
    code.push({Avm1Item::String("y"), Avm1Item::String("z"), Avm1Item::String("y"), Avm1Item::Int(2),
               Avm1Item::String("add2")})
        .op(CallFunction).op(SetVariable);
    code.push({Avm1Item::Int(7)}).op(Trace).end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ("7", Member(r, "x"));
    EXPECT_EQ("yz", Member(r, "y"));
    EXPECT_EQ(std::vector<std::string>{"7"}, traced());
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

struct FsCall
{
    reel::character* from;
    std::string command, args;
};
std::vector<FsCall> s_fs;
void recordFs(reel::character* from, const char* command, const char* args) { s_fs.push_back({from, command, args}); }

TEST_F(InterpreterTest, FsCommandsReachTheCallback)
{
    Avm1Asm code;
    code.getUrl("FSCommand:quit", "now");
    code.push({Avm1Item::String("FSCommand:quit"), Avm1Item::String("later")}).getUrl2(0).end();
    s_fs.clear();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_TRUE(s_fs.empty());

    reel::register_fscommand_callback(recordFs);
    auto r2 = RunScript(code.bytes());
    ASSERT_TRUE(r2);
    ASSERT_EQ(2u, s_fs.size());
    EXPECT_EQ(Movie(r2), s_fs[0].from);
    EXPECT_EQ("quit", s_fs[0].command);
    EXPECT_EQ("now", s_fs[0].args);
    EXPECT_EQ("quit", s_fs[1].command);
    EXPECT_EQ("later", s_fs[1].args);
}

// Call runs another frame's actions at once, without moving: a number counts frames from 1 (and
// is truncated), a text is a label or else a frame counted from 0; an unknown frame runs nothing
// and is logged.
TEST_F(InterpreterTest, CallRunsAnotherFramesActions)
{
    const std::uint8_t Call = 0x9E;
    Avm1Asm code;
    for (const Avm1Item& frame : {Avm1Item::Int(2), Avm1Item::Double(2.9), Avm1Item::String("2"),
                                  Avm1Item::String("last"), Avm1Item::Int(0), Avm1Item::String("9")})
        code.push({frame}).op(Call);
    code.end();
    SwfMovie movie;
    movie.frameCount = 3;
    movie.doAction(code.bytes());
    movie.showFrame();
    movie.doAction(Avm1Asm().push({Avm1Item::String("second")}).op(Trace).end().bytes());
    movie.showFrame();
    movie.doAction(Avm1Asm().push({Avm1Item::String("third")}).op(Trace).end().bytes());
    movie.frameLabel("Last");
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    EXPECT_EQ((std::vector<std::string>{"second", "second", "third", "third"}), traced());
    EXPECT_EQ(0, Movie(r)->get_current_frame());
    EXPECT_EQ(2, Log.Errors());
    EXPECT_TRUE(Log.Contains("error: call_frame('') -- unknown frame\n"));
    EXPECT_TRUE(Log.Contains("error: call_frame('9') -- unknown frame\n"));
}

TEST_F(InterpreterTest, ObjectActions)
{
    // o = {k: 1, k: 2, m: 3}; for (n in o) trace(n); function A() { made = true; }
    // function B() { super(); } B extends A; inst = new B (names ignore case);
    Avm1Asm ctor;
    ctor.push({Avm1Item::String("made"), Avm1Item::Bool(true)}).op(SetVariable);
    Avm1Asm sub;
    sub.push({Avm1Item::Int(0), Avm1Item::String("super")}).op(GetVariable).push({Avm1Item::Undefined()}).op(0x52).op(Pop);
    Avm1Asm code;
    code.push({Avm1Item::String("o"), Avm1Item::String("k"), Avm1Item::Int(1), Avm1Item::String("k"),
               Avm1Item::Int(2), Avm1Item::String("m"), Avm1Item::Int(3), Avm1Item::Int(3)})
        .op(0x43).op(SetVariable);
    code.push({Avm1Item::String("o")}).op(GetVariable).push({Avm1Item::String("k")}).op(0x4E).op(Trace);
    // for-in: the null marker first, then the names above it.
    code.push({Avm1Item::String("o")}).op(GetVariable).op(0x55);
    code.label("next").storeRegister(0).push({Avm1Item::Null()}).op(0x49).ifTrue("done");
    code.push({Avm1Item::Register(0)}).op(Trace).jump("next");
    code.label("done");
    code.defineFunction("A", {}, ctor);
    code.defineFunction("B", {}, sub);
    code.push({Avm1Item::String("B")}).op(GetVariable).push({Avm1Item::String("A")}).op(GetVariable).op(0x69);
    code.push({Avm1Item::String("inst"), Avm1Item::Int(0), Avm1Item::String("B")}).op(0x40).op(SetVariable);
    code.push({Avm1Item::String("inst")}).op(GetVariable).push({Avm1Item::String("A")}).op(GetVariable).op(0x54).op(Trace);
    code.push({Avm1Item::String("inst")}).op(GetVariable).push({Avm1Item::String("B")}).op(GetVariable).op(0x54).op(Trace);
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    ASSERT_EQ(5u, traced().size()) << ::testing::PrintToString(traced());
    EXPECT_EQ("1", traced()[0]);
    std::vector<std::string> names(traced().begin() + 1, traced().begin() + 3);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"k", "m"}), names);
    EXPECT_EQ("true", traced()[3]);
    EXPECT_EQ("true", traced()[4]);
    EXPECT_EQ("true", Member(r, "made")) << "B's super() ran A";
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

// Each case must end its run with the log line and without a crash.
TEST_F(InterpreterTest, MalformedCodeEndsTheRun)
{
    Avm1Asm recurse;
    recurse.push({Avm1Item::Int(0), Avm1Item::String("f")}).op(CallFunction).op(Return);
    struct Case
    {
        const char* what;
        Bytes code;
        const char* line;
    };
    const Case cases[] = {
        {"truncated record", Avm1Asm().rawBytes({0x96, 0x40}).bytes(), ""},
        {"jump past the end", Avm1Asm().jumpBy(300).bytes(), ""},
        {"jump before the start", Avm1Asm().op(0x06).jumpBy(-300).bytes(), "lies before the start"},
        {"if outside", Avm1Asm().push({Avm1Item::Bool(true)}).ifTrueBy(-100).bytes(), "branch to offset"},
        {"if outside after a comparison",
         Avm1Asm().push({Avm1Item::Int(2), Avm1Item::Int(1)}).op(Greater).ifTrueBy(-100).bytes(), "branch to offset"},
        {"stack underflow", Avm1Asm().op(0x0A).op(Pop).op(Pop).op(0x4D).op(SetVariable).op(0x3D).op(0x52).op(0x43).end().bytes(), ""},
        {"register outside", Avm1Asm().push({Avm1Item::Register(9)}).storeRegister(7).end().bytes(), "register out of bounds"},
        {"deep recursion", Avm1Asm().defineFunction("f", {}, recurse).push({Avm1Item::Int(0), Avm1Item::String("f")}).op(CallFunction).end().bytes(), "nested deeper"},
        {"bad cached index", Avm1Asm().push({Avm1Item::Raw(10, {0x40, 0x00, 'x', 0})}).end().bytes(), ""},
        {"pool index", Avm1Asm().push({Avm1Item::Constant8(5)}).end().bytes(), "dict_lookup(5)"},
        // Objects that only the operand holds outlive the action that reads them.
        {"remove a fresh object", Avm1Asm().push({Avm1Item::Int(0)}).op(0x43).op(0x25).end().bytes(), ""},
        {"set a property of a fresh object",
         Avm1Asm().push({Avm1Item::Int(0)}).op(0x43).push({Avm1Item::Int(0), Avm1Item::Int(1)}).op(0x23).end().bytes(),
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto r = RunScript(c.code);
        ASSERT_TRUE(r);
        if (*c.line)
        {
            EXPECT_TRUE(Log.Contains(c.line));
        }
    }
}

const char* parsedCall(reel::as_environment* env, reel::as_object* self, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* r = reel::call_method_parsed(env, self, name, format, args);
    va_end(args);
    return r;
}

TEST_F(InterpreterTest, HostCallsDeliverArgumentsInOrderAndKeepStrings)
{
    // function f(a, b) { return a + "," + b; }  function g() { return 5; }
    Avm1Asm f;
    f.push({Avm1Item::String("a")}).op(GetVariable).push({Avm1Item::String(",")}).op(Add2);
    f.push({Avm1Item::String("b")}).op(GetVariable).op(Add2).op(Return);
    Avm1Asm g;
    g.push({Avm1Item::Int(5)}).op(Return);
    auto r = RunScript(Avm1Asm().defineFunction("f", {"a", "b"}, f).defineFunction("g", {}, g).end().bytes());
    ASSERT_TRUE(r);
    reel::sprite_instance* clip = Movie(r);
    reel::as_environment* env = clip->get_environment();
    env->push(reel::as_value(99));
    const int depth = env->get_stack_size();

    const reel::as_value args[] = {reel::as_value("x"), reel::as_value(2)};
    EXPECT_STREQ("x,2", reel::call_method(env, clip, "f", args, 2).c_str());
    EXPECT_STREQ("", reel::call_method(env, clip, "g", nullptr, 0).c_str());
    EXPECT_STREQ("", reel::call_method(env, clip, "nothing", args, 2).c_str());
    EXPECT_EQ(depth, env->get_stack_size());

    const char* first = parsedCall(env, clip, "f", "%d, %s", 3, "text");
    EXPECT_STREQ("3,text", first);
    EXPECT_STREQ("undefined,undefined", parsedCall(env, clip, "f", "%x"));
    EXPECT_TRUE(Log.Contains("call_method_parsed('f','%x') -- invalid fmt '%x'"));
    EXPECT_STREQ("", parsedCall(env, clip, "g", ""));
    EXPECT_EQ(depth, env->get_stack_size());

    const reel::as_value notAFunction(7);
    EXPECT_TRUE(reel::call_method(notAFunction, env, reel::as_value(), 0, 0, "x").is_undefined());
}

TEST_F(InterpreterTest, GlobalObjectAndPropertyNumbers)
{
    // for (n in _global) trace("in " + n); trace(_global.$version); trace(getProperty(_root, 20));
    // trace(getProperty(_root, 22))
    Avm1Asm code;
    code.push({Avm1Item::String("_global")}).op(GetVariable).op(0x55);
    code.label("next").storeRegister(0).push({Avm1Item::Null()}).op(0x49).ifTrue("done");
    code.push({Avm1Item::String("in "), Avm1Item::Register(0)}).op(Add2).op(Trace).jump("next");
    code.label("done").push({Avm1Item::String("_global")}).op(GetVariable);
    code.push({Avm1Item::String("$version")}).op(0x4E).op(Trace);
    code.push({Avm1Item::String("_root"), Avm1Item::Int(20)}).op(0x22).op(Trace);
    code.push({Avm1Item::String("_root"), Avm1Item::Int(22)}).op(0x22).op(Trace).end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    reel::as_value xmouse;
    Movie(r)->get_member(reel::zu_stringi("_xmouse"), &xmouse);
    reel::zu_string buf;
    // Members that the host adds later (the viewport) may be listed; the global's own are not.
    std::vector<std::string> lines;
    for (const std::string& line : traced())
    {
        if (line.rfind("in ", 0) == 0)
            EXPECT_NE("in $version", line);
        else
            lines.push_back(line);
    }
    EXPECT_EQ((std::vector<std::string>{"reel", xmouse.to_string(buf).c_str(), "undefined"}), lines);
    EXPECT_TRUE(Log.Contains("error: invalid property query, property number 22"));
}

TEST_F(InterpreterTest, DisassemblyLines)
{
    const struct
    {
        Bytes record;
        const char* text;
    } cases[] = {
        {{0x07}, "stop           \n"},
        {Avm1Asm().jumpBy(-5).bytes(), "goto            -5\n"},
        {{0xA0, 0x02, 0x00, 0x01, 0x02}, "<unknown>[0xA0] 0x01 0x02\n"},
        {{0x70}, "<unknown>[0x70]\n"},
        {Avm1Asm().push({Avm1Item::String("ab"), Avm1Item::Int(7)}).bytes(), "push_data      \n\t\t\"ab\"\n\t\t(int) 7\n"},
        {Avm1Asm().push({Avm1Item::Raw(7, {1})}).bytes(), "push_data      \n\t\t<disasm error -- length exceeded>\n"},
        // A pool text that runs to the record's end, and the texts after it.
        {Avm1Asm().rawConstantPool(3, {"ab", "c"}, false).bytes(),
         "decl_dict       [3]\n\t\t\"ab\"\n\t\t\"c<disasm error -- length exceeded>\n\"\n"
         "\t\t\"<disasm error -- length exceeded>\n\"\n"},
        {Avm1Asm().constantPool({"ab", ""}).bytes(), "decl_dict       [2]\n\t\t\"ab\"\n\t\t\"\"\n"},
    };
    for (const auto& c : cases)
    {
        const std::size_t before = Log.Lines().size();
        reel::log_disasm(c.record.data());
        std::string text;
        for (std::size_t i = before; i < Log.Lines().size(); ++i)
            text += Log.Lines()[i].text;
        EXPECT_EQ(c.text, text);
    }
    const std::size_t before = Log.Lines().size();
    reel::log_disasm(Avm1Asm().defineFunction2("f", 0, 0x0001, {}, Avm1Asm()).bytes().data());
    std::string text;
    for (std::size_t i = before; i < Log.Lines().size(); ++i)
        text += Log.Lines()[i].text;
    EXPECT_NE(std::string::npos, text.find("st = 0, pt = 1"));
    EXPECT_NE(std::string::npos, text.find("name = 'f', arg_count = 0, reg_count = 0"));
}

// Each row pushes its operands, runs one action and traces the result.
TEST_F(InterpreterTest, ValueActionsTable)
{
    const struct
    {
        std::vector<Avm1Item> operands;
        std::uint8_t action;
        const char* result;
    } rows[] = {
        {{Avm1Item::Int(7), Avm1Item::Int(0)}, 0x3F, "undefined"},
        {{Avm1Item::Int(7), Avm1Item::Double(-0.0)}, 0x3F, "undefined"},
        {{Avm1Item::Int(7), Avm1Item::Int(2)}, 0x3F, "1"},
        {{Avm1Item::Double(-1.5)}, 0x18, "-2"},
        {{Avm1Item::Int(-1), Avm1Item::Int(0)}, 0x65, "0"},
        {{Avm1Item::Double(4294967295.0), Avm1Item::Int(0)}, 0x65, "-1"},
        {{Avm1Item::Int(1), Avm1Item::Int(33)}, 0x63, "0"},
        {{Avm1Item::Int(-8), Avm1Item::Int(40)}, 0x64, "-1"},
        {{Avm1Item::Int(1), Avm1Item::String("2")}, 0x47, "12"},
        {{Avm1Item::Int(1), Avm1Item::String("2")}, 0x0A, "3"},
        {{Avm1Item::Int(1), Avm1Item::String("2")}, 0x21, "2"},
        {{Avm1Item::Int(10), Avm1Item::String("9")}, 0x48, "false"},
        {{Avm1Item::String("abc"), Avm1Item::String("abd")}, 0x29, "true"},
        {{Avm1Item::String("hello"), Avm1Item::Int(2), Avm1Item::Int(3)}, 0x15, "ell"},
        {{Avm1Item::String("hello"), Avm1Item::Int(0), Avm1Item::Int(99)}, 0x15, "hello"},
        {{Avm1Item::String("hello"), Avm1Item::Int(2), Avm1Item::Int(-3)}, 0x15, ""},
        {{Avm1Item::Int(321)}, 0x33, "A"},
        {{Avm1Item::String("\xC3\xA9")}, 0x32, "-61"},
        {{Avm1Item::Int(-5)}, 0x30, "0"},
        {{Avm1Item::Int(3), Avm1Item::Int(2)}, 0x4D, "3"},
    };
    Avm1Asm code;
    for (const auto& row : rows)
        code.push(row.operands).op(row.action).op(Trace);
    // A text made by an action belongs to its value alone, which CharToAscii takes off the stack
    // before it reads the first byte; one longer than the allocator's slab blocks goes back to
    // the host at once, where a late read shows.
    code.push({Avm1Item::String("\xC3\xA9"), Avm1Item::String(std::string(600, 'x'))}).op(0x21).op(0x32).op(Trace);
    // Swap leaves the lower value on the stack: clear it.
    code.op(Pop).end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    ASSERT_EQ(std::size(rows) + 1, traced().size());
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].result, traced()[i]) << "row " << i;
    EXPECT_EQ("-61", traced().back());
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

// The loop takes add, equality and comparison of two numbers itself and hands other operands
// to the general forms: both must answer alike, so each row gives the action on numbers and on
// operands the general form converts to the same numbers.
TEST_F(InterpreterTest, NumberPathsAgreeWithTheGeneralForms)
{
    const double nan = std::nan("");
    const struct
    {
        std::vector<Avm1Item> numbers, others;
        std::uint8_t action;
        const char* result;
    } rows[] = {
        {{Avm1Item::Int(1), Avm1Item::Int(4)}, {Avm1Item::Bool(true), Avm1Item::Int(4)}, Add2, "5"},
        {{Avm1Item::Int(2), Avm1Item::Int(2)}, {Avm1Item::String("2"), Avm1Item::Int(2)}, 0x49, "true"},
        {{Avm1Item::Int(1), Avm1Item::Int(2)}, {Avm1Item::String("1"), Avm1Item::Int(2)}, 0x49, "false"},
        {{Avm1Item::Double(nan), Avm1Item::Double(nan)}, {Avm1Item::String("x"), Avm1Item::Double(nan)}, 0x49, "false"},
        {{Avm1Item::Int(1), Avm1Item::Int(1)}, {Avm1Item::Bool(true), Avm1Item::Int(1)}, 0x0E, "true"},
        {{Avm1Item::Int(3), Avm1Item::Int(2)}, {Avm1Item::Bool(true), Avm1Item::Int(0)}, Greater, "true"},
        {{Avm1Item::Int(2), Avm1Item::Int(3)}, {Avm1Item::Bool(true), Avm1Item::Int(1)}, Greater, "false"},
        {{Avm1Item::Int(2), Avm1Item::Int(3)}, {Avm1Item::Bool(false), Avm1Item::Int(1)}, 0x48, "true"},
        {{Avm1Item::Double(nan), Avm1Item::Int(3)}, {Avm1Item::Undefined(), Avm1Item::Int(3)}, 0x48, "false"},
    };
    Avm1Asm code;
    for (const auto& row : rows)
    {
        code.push(row.numbers).op(row.action).op(Trace);
        code.push(row.others).op(row.action).op(Trace);
    }
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    ASSERT_EQ(2 * std::size(rows), traced().size());
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        EXPECT_EQ(rows[i].result, traced()[2 * i]) << "row " << i << ", numbers";
        EXPECT_EQ(rows[i].result, traced()[2 * i + 1]) << "row " << i << ", general form";
    }
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

// A call from a loop runs a function of the same code whose text pushes fill the cached strings'
// table (it grows and moves): the loop's next pushes of strings cached before the call must read
// the table as it is now.
TEST_F(InterpreterTest, CachedPushesAfterACallThatGrowsTheTable)
{
    Avm1Asm g;
    for (int k = 0; k < 40; ++k)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "s%d", k);
        g.push({Avm1Item::String(name)}).op(Pop);
    }
    Avm1Asm code;
    code.defineFunction("g", {}, g);
    code.push({Avm1Item::String("n"), Avm1Item::Int(0)}).op(SetVariable);
    code.label("loop").push({Avm1Item::String("x")}).op(Trace);
    code.push({Avm1Item::Int(0), Avm1Item::String("g")}).op(CallFunction).op(Pop);
    code.push({Avm1Item::String("n"), Avm1Item::String("n")}).op(GetVariable).op(Increment).op(SetVariable);
    code.push({Avm1Item::String("n")}).op(GetVariable).push({Avm1Item::Int(3)}).op(0x48).ifTrue("loop");
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"x", "x", "x"}), traced());
    EXPECT_EQ("3", Member(r, "n"));
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

// A GetVariable right after the push of its name reads a plain local in the push. A function
// called twice runs its pushes first as written, then as cached strings, which take that way:
// both calls must read the same values, through a with block, a path, a timeline variable and
// locals (one undefined, one named after a timeline variable).
TEST_F(InterpreterTest, NamesReadAsTheyArePushedAgreeWithTheGeneralForm)
{
    Avm1Asm body;
    body.push({Avm1Item::String("l"), Avm1Item::String("local")}).op(DefineLocal);
    body.push({Avm1Item::String("g"), Avm1Item::String("shadow")}).op(DefineLocal);
    body.push({Avm1Item::String("u")}).op(DeclareLocal);
    body.push({Avm1Item::String("o"), Avm1Item::String("x"), Avm1Item::String("member"), Avm1Item::Int(1)})
        .op(InitObject)
        .op(DefineLocal);
    body.push({Avm1Item::String("x"), Avm1Item::String("outside")}).op(DefineLocal);
    for (const char* name : {"l", "g", "u", "x", "_root.t", "t"})
        body.push({Avm1Item::String(name)}).op(GetVariable).op(Trace);
    // Not the record's last item: the number is the name read.
    body.push({Avm1Item::String("l"), Avm1Item::Int(7)}).op(GetVariable).op(Trace).op(Pop);
    // A with block: the object's member comes before the local.
    body.push({Avm1Item::String("o")}).op(GetVariable).with("after");
    body.push({Avm1Item::String("x")}).op(GetVariable).op(Trace);
    body.label("after");
    Avm1Asm code;
    code.defineFunction("f", {}, body);
    code.push({Avm1Item::String("g"), Avm1Item::String("timeline")}).op(SetVariable);
    code.push({Avm1Item::String("t"), Avm1Item::String("timeline t")}).op(SetVariable);
    code.push({Avm1Item::Int(0), Avm1Item::String("f")}).op(CallFunction).op(Pop);
    code.push({Avm1Item::Int(0), Avm1Item::String("f")}).op(CallFunction).op(Pop);
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    const std::vector<std::string> once = {"local",      "shadow",     "undefined", "outside",
                                           "timeline t", "timeline t", "undefined", "member"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(twice, traced());
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

// The loop finds a local again by its interned name without a lookup until an action run out of
// line: new locals that grow the table (it moves) must not leave it reading or writing the local
// where it was, nor must a call. The last read, in a with block, takes the general lookup. The
// function runs twice: the second time its pushes are of interned names.
TEST_F(InterpreterTest, LocalsFoundAgainAfterTheLocalsMove)
{
    Avm1Asm g;
    g.push({Avm1Item::String("x"), Avm1Item::Int(0)}).op(DefineLocal);
    Avm1Asm body;
    body.push({Avm1Item::String("x"), Avm1Item::Int(1)}).op(DefineLocal);
    body.push({Avm1Item::String("x")}).op(GetVariable).op(Trace);
    for (int k = 0; k < 40; ++k)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "l%d", k);
        body.push({Avm1Item::String(name), Avm1Item::Int(k)}).op(DefineLocal);
    }
    body.push({Avm1Item::String("x"), Avm1Item::String("x")}).op(GetVariable).op(Increment).op(SetVariable);
    body.push({Avm1Item::String("x")}).op(GetVariable).op(Trace);
    body.push({Avm1Item::Int(0), Avm1Item::String("g")}).op(CallFunction).op(Pop);
    body.push({Avm1Item::String("x"), Avm1Item::String("x")}).op(GetVariable).op(Increment).op(SetVariable);
    body.push({Avm1Item::Int(0)}).op(InitObject).with("after");
    body.push({Avm1Item::String("x")}).op(GetVariable).op(Trace);
    body.label("after");
    Avm1Asm code;
    code.defineFunction("g", {}, g);
    code.defineFunction("f", {}, body);
    code.push({Avm1Item::Int(0), Avm1Item::String("f")}).op(CallFunction).op(Pop);
    code.push({Avm1Item::Int(0), Avm1Item::String("f")}).op(CallFunction).op(Pop);
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "1", "2", "3"}), traced());
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

// The GetVariable read in its name's push counts as an action: a run limited to n actions
// ends where it would have, whichever of the loop's actions the limit falls on.
TEST_F(InterpreterTest, ActionLimitCountsAGetVariableReadInThePush)
{
    Avm1Asm body;
    body.push({Avm1Item::String("n"), Avm1Item::Int(0)}).op(DefineLocal);
    body.label("loop").push({Avm1Item::String("n"), Avm1Item::String("n")}).op(GetVariable).op(Increment);
    body.op(SetVariable);
    body.push({Avm1Item::String("n")}).op(GetVariable).op(Trace);
    body.jump("loop");
    Avm1Asm code;
    code.defineFunction("f", {}, body);
    code.push({Avm1Item::Int(0), Avm1Item::String("f")}).op(CallFunction).op(Pop);
    code.end();
    const long saved = reel::get_action_limit();
    for (long limit = 10; limit <= 44; ++limit)
    {
        traced().clear();
        reel::set_action_limit(limit);
        auto r = RunScript(code.bytes());
        reel::set_action_limit(saved);
        ASSERT_TRUE(r);
        // Actions 1 to 3 define and call f, 4 and 5 declare n; each pass of the loop is eight
        // actions, the seventh the trace.
        const long passes = limit < 12 ? 0 : (limit - 12) / 8 + 1;
        EXPECT_EQ(static_cast<std::size_t>(passes), traced().size()) << limit;
        if (!traced().empty())
        {
            EXPECT_EQ(std::to_string(passes), traced().back()) << limit;
        }
    }
}

// A comparison and the If after it are run as one, and so are a StoreRegister and the Pop after
// it, unless a with block is in force: the same code in a with block takes them one by one, and
// both must branch alike on every comparison, taken or not.
TEST_F(InterpreterTest, ComparisonsJoinedWithTheirIfAgreeWithTheGeneralForm)
{
    const double nan = std::nan("");
    const struct
    {
        Avm1Item below, top;
        std::uint8_t action;
    } rows[] = {
        {Avm1Item::Int(3), Avm1Item::Int(2), Greater}, {Avm1Item::Int(2), Avm1Item::Int(3), Greater},
        {Avm1Item::Int(2), Avm1Item::Int(3), 0x48},    {Avm1Item::Double(nan), Avm1Item::Int(3), 0x48},
        {Avm1Item::Int(2), Avm1Item::Int(2), 0x49},    {Avm1Item::Int(1), Avm1Item::Int(2), 0x0E},
        {Avm1Item::String("4"), Avm1Item::Int(3), Greater},
    };
    for (bool inWith : {false, true})
    {
        Avm1Asm code;
        if (inWith)
            code.push({Avm1Item::Int(0)}).op(InitObject).with("after");
        for (std::size_t i = 0; i < std::size(rows); ++i)
        {
            const std::string yes = "yes" + std::to_string(i), next = "next" + std::to_string(i);
            code.push({rows[i].below, rows[i].top}).op(rows[i].action).ifTrue(yes);
            code.push({Avm1Item::String("no")}).op(Trace).jump(next);
            code.label(yes).push({Avm1Item::String("yes")}).op(Trace);
            code.label(next);
        }
        code.push({Avm1Item::Int(5)}).storeRegister(1).op(Pop).push({Avm1Item::Register(1)}).op(Trace);
        code.label("after").end();
        traced().clear();
        auto r = RunScript(code.bytes());
        ASSERT_TRUE(r);
        EXPECT_EQ((std::vector<std::string>{"yes", "no", "yes", "no", "yes", "no", "yes", "5"}), traced()) << inWith;
        EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size()) << inWith;
    }
}

// The second action of a joined pair counts as an action: a run limited to n actions stops at
// the same action, with the same stack, as the same code in a with block, which takes each
// action alone, wherever in the loop the limit falls.
TEST_F(InterpreterTest, ActionLimitCountsJoinedActions)
{
    auto loop = [](bool inWith) {
        Avm1Asm code;
        if (inWith)
            code.push({Avm1Item::Int(0)}).op(InitObject).with("after");
        else
            code.push({Avm1Item::Int(0)}).op(Pop).op(0x09);
        code.push({Avm1Item::Int(0)}).storeRegister(1).op(Pop);
        code.label("loop").push({Avm1Item::Register(1), Avm1Item::Int(9)}).op(Greater).ifTrue("after");
        code.push({Avm1Item::Register(1)}).op(Increment).storeRegister(1).op(Pop);
        code.push({Avm1Item::Register(1)}).op(Trace);
        code.jump("loop");
        code.label("after").end();
        return code.bytes();
    };
    const Bytes plain = loop(false), inWith = loop(true);
    const long saved = reel::get_action_limit();
    for (long limit = 3; limit <= 30; ++limit)
    {
        std::vector<std::string> traces[2];
        int stack[2];
        for (int form = 0; form < 2; ++form)
        {
            traced().clear();
            reel::set_action_limit(limit);
            auto r = RunScript(form == 0 ? plain : inWith);
            reel::set_action_limit(saved);
            ASSERT_TRUE(r);
            traces[form] = traced();
            stack[form] = Movie(r)->get_environment()->get_stack_size();
        }
        EXPECT_EQ(traces[1], traces[0]) << limit;
        EXPECT_EQ(stack[1], stack[0]) << limit;
    }
}

// The Array and String classes as scripts reach them.

// Pushes the variable's value.
Avm1Asm& var(Avm1Asm& code, const char* name) { return code.push({Avm1Item::String(name)}).op(GetVariable); }
// object.method(...) once the caller has pushed the arguments (the last first): the count, the
// object held by the variable and the method name, then the call.
Avm1Asm& callOn(Avm1Asm& code, const char* object, const char* method, int nargs)
{
    code.push({Avm1Item::Int(nargs)});
    var(code, object);
    return code.push({Avm1Item::String(method)}).op(Avm1Asm::CallMethod);
}

TEST_F(InterpreterTest, ArrayLiteralsMembersAndConstructor)
{
    Avm1Asm code;
    // a = ["a", "b", "c"]
    code.push({Avm1Item::String("a"), Avm1Item::String("c"), Avm1Item::String("b"), Avm1Item::String("a"),
               Avm1Item::Int(3)})
        .op(Avm1Asm::InitArray).op(SetVariable);
    code.push({Avm1Item::String("-")});
    callOn(code, "a", "join", 1).op(Trace);
    var(code, "a").push({Avm1Item::String("length")}).op(Avm1Asm::GetMember).op(Trace);
    var(code, "a").push({Avm1Item::Int(1)}).op(Avm1Asm::GetMember).op(Trace);
    // a[5] = "f"; trace(a.length); trace(a["5"])
    var(code, "a").push({Avm1Item::Int(5), Avm1Item::String("f")}).op(Avm1Asm::SetMember);
    var(code, "a").push({Avm1Item::String("length")}).op(Avm1Asm::GetMember).op(Trace);
    var(code, "a").push({Avm1Item::String("5")}).op(Avm1Asm::GetMember).op(Trace);
    // n = new Array(5, 6); trace(n.length); trace(n[1])
    code.push({Avm1Item::String("n"), Avm1Item::Int(6), Avm1Item::Int(5), Avm1Item::Int(2), Avm1Item::String("Array")})
        .op(Avm1Asm::NewObject).op(SetVariable);
    var(code, "n").push({Avm1Item::String("length")}).op(Avm1Asm::GetMember).op(Trace);
    var(code, "n").push({Avm1Item::Int(1)}).op(Avm1Asm::GetMember).op(Trace);
    // A literal that claims more elements than the stack holds takes what there is.
    code.push({Avm1Item::String("x"), Avm1Item::Int(40)}).op(Avm1Asm::InitArray);
    code.push({Avm1Item::String("length")}).op(Avm1Asm::GetMember).op(Trace);
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"a-b-c", "3", "b", "6", "f", "2", "6", "1"}), traced());
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

TEST_F(InterpreterTest, ArgumentsIsAnArray)
{
    // function2 f() { trace(arguments.join("+")); trace(arguments.length); }
    Avm1Asm local;
    local.push({Avm1Item::String("+")});
    callOn(local, "arguments", "join", 1).op(Trace);
    var(local, "arguments").push({Avm1Item::String("length")}).op(Avm1Asm::GetMember).op(Trace);
    // function2 g() with arguments preloaded into register 1 and no local.
    Avm1Asm preloaded;
    preloaded.push({Avm1Item::Register(1), Avm1Item::Int(0)}).op(Avm1Asm::GetMember).op(Trace);
    var(preloaded, "arguments").op(Trace);
    Avm1Asm code;
    code.defineFunction2("f", 0, 0, {}, local);
    code.defineFunction2("g", 1, 0x0004 | 0x0008, {}, preloaded);
    code.push({Avm1Item::String("y"), Avm1Item::String("x"), Avm1Item::Int(2), Avm1Item::String("f")})
        .op(CallFunction).op(Pop);
    code.push({Avm1Item::String("z"), Avm1Item::Int(1), Avm1Item::String("g")}).op(CallFunction).op(Pop);
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"x+y", "2", "z", "undefined"}), traced());
}

TEST_F(InterpreterTest, SortThroughAScriptFunctionAndFlags)
{
    // function cmp(x, y) { return Number(x > y); }
    Avm1Asm cmp;
    var(cmp, "x");
    var(cmp, "y").op(Greater).op(Avm1Asm::ToNumber).op(Return);
    Avm1Asm code;
    code.defineFunction("cmp", {"x", "y"}, cmp);
    code.push({Avm1Item::String("a"), Avm1Item::Int(2), Avm1Item::Int(1), Avm1Item::Int(3), Avm1Item::Int(3)})
        .op(Avm1Asm::InitArray).op(SetVariable);
    var(code, "cmp");
    callOn(code, "a", "sort", 1).op(Pop);
    for (int i = 0; i < 3; ++i)
        var(code, "a").push({Avm1Item::Int(i)}).op(Avm1Asm::GetMember).op(Trace);
    // a.sort(Array.NUMERIC | Array.DESCENDING)
    var(code, "Array").push({Avm1Item::String("NUMERIC")}).op(Avm1Asm::GetMember);
    var(code, "Array").push({Avm1Item::String("DESCENDING")}).op(Avm1Asm::GetMember).op(0x61);
    callOn(code, "a", "sort", 1).op(Pop);
    for (int i = 0; i < 3; ++i)
        var(code, "a").push({Avm1Item::Int(i)}).op(Avm1Asm::GetMember).op(Trace);
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "3", "2", "1"}), traced());
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

TEST_F(InterpreterTest, StringMethodsAndGlobals)
{
    Avm1Asm code;
    code.push({Avm1Item::String("s"), Avm1Item::String("h\xC3\xA9llo")}).op(SetVariable);
    var(code, "s").push({Avm1Item::String("length")}).op(Avm1Asm::GetMember).op(Trace);
    callOn(code, "s", "toUpperCase", 0).op(Trace);
    code.push({Avm1Item::Int(1)});
    callOn(code, "s", "charAt", 1).op(Trace);
    // trace(s.split("l").length); trace(s.split("l")[0])
    code.push({Avm1Item::String("l")});
    callOn(code, "s", "split", 1).push({Avm1Item::String("length")}).op(Avm1Asm::GetMember).op(Trace);
    code.push({Avm1Item::String("l")});
    callOn(code, "s", "split", 1).push({Avm1Item::Int(0)}).op(Avm1Asm::GetMember).op(Trace);
    // trace(String(12)); trace(new String(5)); trace(String(1, 2) + "|")
    code.push({Avm1Item::Int(12), Avm1Item::Int(1), Avm1Item::String("String")}).op(CallFunction).op(Trace);
    code.push({Avm1Item::Int(5), Avm1Item::Int(1), Avm1Item::String("String")}).op(Avm1Asm::NewObject).op(Trace);
    code.push({Avm1Item::Int(2), Avm1Item::Int(1), Avm1Item::Int(2), Avm1Item::String("String")}).op(CallFunction);
    code.push({Avm1Item::String("|")}).op(Add2).op(Trace);
    // trace(s instanceof String); trace(s instanceof Array)
    var(code, "s");
    var(code, "String").op(Avm1Asm::InstanceOf).op(Trace);
    var(code, "s");
    var(code, "Array").op(Avm1Asm::InstanceOf).op(Trace);
    code.end();
    auto r = RunScript(code.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"6", "H\xC3\xA9LLO", "\xC3\xA9", "3", "h\xC3\xA9", "12", "5", "|", "true",
                                        "false"}),
              traced());
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

} // namespace
