// Calls, constructors and class chains run by the interpreter on built movies, their trace lines
// compared line by line: calls by name and by value, super in both compiled forms, methods
// reached through super, __resolve, functions kept when their definition runs again, scripts
// on clips (typeof, for-in, with, depth look-ups), and script results that must come out right.
// Also the native plug-in lookup of unknown classes.

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/base/zu_loadlib.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/ScriptMovieFixture.h"
#include "tests/src/libs/reel/ScriptWriting.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;
using tarn::test::Avm1Param;
using tarn::test::SwfMovie;
using tarn::test::SwfTags;
using namespace tarn::test::script;

enum : std::uint8_t
{
    Add2 = 0x47,
    CallFunction = 0x3D,
    CallMethod = 0x52,
    DefineLocal = 0x3C,
    DefineLocal2 = 0x41,
    Delete = 0x3A,
    Enumerate2 = 0x55,
    Equals2 = 0x49,
    Extends = 0x69,
    GetMember = 0x4E,
    GetVariable = 0x1C,
    Increment = 0x50,
    InitArray = 0x42,
    InitObject = 0x43,
    Less2 = 0x48,
    NewMethod = 0x53,
    NewObject = 0x40,
    Not = 0x12,
    Pop = 0x17,
    Return = 0x3E,
    SetMember = 0x4F,
    SetVariable = 0x1D,
    StrictEquals = 0x66,
    Trace = 0x26,
    TypeOf = 0x44,
};

struct ScriptCase
{
    const char* what;
    Avm1Asm code;
    std::vector<std::string> lines;
    // A log line the case must give, or "".
    const char* log = "";
};

class ObjectFunctionActionsTest : public tarn::test::ScriptMovieFixture
{
protected:
    static std::vector<std::string>& traced() { return Traced(); }

    void RunCases(const std::vector<ScriptCase>& cases)
    {
        for (const ScriptCase& c : cases)
        {
            SCOPED_TRACE(c.what);
            traced().clear();
            Avm1Asm code = c.code;
            auto r = RunScript(code.end().bytes());
            ASSERT_TRUE(r);
            EXPECT_EQ(c.lines, traced());
            if (*c.log)
            {
                EXPECT_TRUE(Log.Contains(c.log)) << c.log;
            }
            EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
        }
    }
};

TEST_F(ObjectFunctionActionsTest, CallsConstructorsAndSuper)
{
    std::vector<ScriptCase> cases;
    {
        // new C(): each constructor calls super() before its own trace, so the base traces first,
        // and every level runs on the new object (this.v set by C is seen by A and B).
        ScriptCase c{"two-level chain in both compiled forms of super", {}, {"A c", "B c", "C"}};
        ClassChain(c.code);
        c.code.push({I(0), S("C")}).op(NewObject).op(Pop);
        cases.push_back(c);
    }
    {
        // super.m() inside a method runs the base method with the instance as this.
        ScriptCase c{"super.m() through new", {}, {"A undefined", "B undefined", "A.m x", "B.m"}};
        ClassChain(c.code);
        c.code.push({S("b"), I(0), S("B")}).op(NewObject).op(SetVariable);
        MemberOf(c.code, "b", "v");
        c.code.push({S("x")}).op(SetMember);
        Method(c.code, "b", "m");
        c.code.op(Pop);
        cases.push_back(c);
    }
    {
        ScriptCase c{"super.m() through new of a method", {}, {"A undefined", "B undefined", "A.m y", "B.m"}};
        ClassChain(c.code);
        NewPlain(c.code, "holder");
        MemberOf(c.code, "holder", "K");
        Get(c.code, "B");
        c.code.op(SetMember);
        c.code.push({S("x"), I(0)});
        Get(c.code, "holder");
        c.code.push({S("K")}).op(NewMethod).op(SetVariable);
        MemberOf(c.code, "x", "v");
        c.code.push({S("y")}).op(SetMember);
        Method(c.code, "x", "m");
        c.code.op(Pop);
        cases.push_back(c);
    }
    {
        // o = new D(); o(): the name resolves to an object whose constructor runs.
        ScriptCase c{"an object called by name runs its constructor", {}, {"D", "D"}};
        Avm1Asm d;
        d.push({S("D")}).op(Trace);
        c.code.defineFunction("D", {}, d);
        c.code.push({S("o"), I(0), S("D")}).op(NewObject).op(SetVariable);
        Call(c.code, "o");
        c.code.op(Pop);
        cases.push_back(c);
    }
    {
        ScriptCase c{"a function value is called as it is", {}, {"called 4"}};
        Avm1Asm f;
        f.push({S("called ")});
        Get(f, "n");
        f.op(Add2).op(Trace);
        c.code.defineFunction("f", {"n"}, f);
        c.code.push({I(4), I(1)});
        Get(c.code, "f");
        c.code.op(CallFunction).op(Pop);
        cases.push_back(c);
    }
    {
        ScriptCase c{"a name that is no function", {}, {"undefined"}, "error in call_function: 'nope' is not a function\n"};
        Call(c.code, "nope", {I(1)});
        c.code.op(Trace);
        cases.push_back(c);
    }
    {
        ScriptCase c{"a missing method", {}, {"undefined"}, "error: can't find method missing\n"};
        NewPlain(c.code, "o");
        Method(c.code, "o", "missing");
        c.code.op(Trace);
        cases.push_back(c);
    }
    {
        // "0x%p": the address comes after the line's own "0x" as the platform prints pointers.
        ScriptCase c{"an object without a self-reference called", {}, {"undefined"},
                     "error: call_method can't call constructor 0x0x"};
        NewPlain(c.code, "o");
        c.code.push({I(0)});
        Get(c.code, "o");
        c.code.push({Avm1Item::Undefined()}).op(CallMethod).op(Trace);
        cases.push_back(c);
    }
    {
        // f called through an undefined method name gets itself as this.
        ScriptCase c{"a function called as a method of nothing", {}, {"true"}};
        Avm1Asm f;
        Get(f, "this");
        Get(f, "f");
        f.op(StrictEquals).op(Trace);
        c.code.defineFunction("f", {}, f);
        c.code.push({I(0)});
        Get(c.code, "f");
        c.code.push({Avm1Item::Undefined()}).op(CallMethod).op(Pop);
        cases.push_back(c);
    }
    {
        ScriptCase c{"new of an unknown class", {}, {"undefined"}, "can't create object with unknown class 'Nowhere'\n"};
        c.code.push({I(0), S("Nowhere")}).op(NewObject).op(TypeOf).op(Trace);
        cases.push_back(c);
    }
    {
        // o.__resolve answers missing members; a member holding undefined and a primitive's
        // missing member do not reach it.
        ScriptCase c{"__resolve", {}, {"r:abc", "undefined", "undefined"}};
        NewPlain(c.code, "o");
        Avm1Asm resolve;
        resolve.push({S("r:")});
        Get(resolve, "k");
        resolve.op(Add2).op(Return);
        MemberOf(c.code, "o", "__resolve");
        c.code.defineFunction("", {"k"}, resolve).op(SetMember);
        TraceMember(c.code, "o", "abc");
        MemberOf(c.code, "o", "u");
        c.code.push({Avm1Item::Undefined()}).op(SetMember);
        TraceMember(c.code, "o", "u");
        c.code.push({S("s"), S("text")}).op(SetVariable);
        TraceMember(c.code, "s", "foo");
        cases.push_back(c);
    }
    {
        // A named definition is a member of the target under its whole name: a local of the
        // same name, a with-object holding the name and a path in the name do not take it.
        ScriptCase c{"a named function is a member of the target", {},
                     {"1", "function", "keep", "function", "function", "undefined"}};
        const auto typeOf = [&c](const char* object, const char* member)
        {
            Get(c.code, object);
            c.code.push({S(member)}).op(GetMember).op(TypeOf).op(Trace);
        };
        Avm1Asm body;
        body.push({S("g"), I(1)}).op(DefineLocal);
        body.defineFunction("g", {}, Avm1Asm());
        Get(body, "g");
        body.op(Trace);
        c.code.defineFunction("f", {}, body);
        Call(c.code, "f");
        c.code.op(Pop);
        typeOf("_root", "g");
        NewPlain(c.code, "o");
        MemberOf(c.code, "o", "h");
        c.code.push({S("keep")}).op(SetMember);
        Get(c.code, "o");
        c.code.with("end").defineFunction("h", {}, Avm1Asm()).label("end");
        TraceMember(c.code, "o", "h");
        typeOf("_root", "h");
        c.code.defineFunction("/:p", {}, Avm1Asm());
        typeOf("this", "/:p");
        Get(c.code, "p");
        c.code.op(TypeOf).op(Trace);
        cases.push_back(c);
    }
    {
        // The same DefineFunction run twice keeps the function it made the first time.
        ScriptCase c{"a definition that runs again", {}, {"true"}};
        c.code.push({S("i"), I(0)}).op(SetVariable);
        c.code.label("again").defineFunction("f", {}, Avm1Asm());
        Get(c.code, "i");
        c.code.push({I(0)}).op(Equals2).op(Not).ifTrue("skip");
        c.code.push({S("saved")});
        Get(c.code, "f");
        c.code.op(SetVariable);
        c.code.label("skip").push({S("i")});
        Get(c.code, "i");
        c.code.op(Increment).op(SetVariable);
        Get(c.code, "i");
        c.code.push({I(2)}).op(Less2).ifTrue("again");
        Get(c.code, "saved");
        Get(c.code, "f");
        c.code.op(StrictEquals).op(Trace);
        cases.push_back(c);
    }
    RunCases(cases);
}

// super comes from the this object: a function called without one (a plain call by name) has
// none, in either compiled form.
TEST_F(ObjectFunctionActionsTest, SuperOnlyWithAThisObject)
{
    // f (DefineFunction2) preloads super into register 1 and _global into register 2 and keeps the
    // local "super": it traces register 1, the local, and whether register 2 is _global. g
    // (DefineFunction) traces its local "super".
    auto functions = [](Avm1Asm& c) {
        Avm1Asm f;
        f.push({Avm1Item::Register(1)}).op(Trace);
        Get(f, "super");
        f.op(Trace);
        f.push({Avm1Item::Register(2)});
        Get(f, "_global");
        f.op(StrictEquals).op(Trace);
        c.defineFunction2("f", 3, 0x0010 | 0x0100, {}, f);
        Avm1Asm g;
        Get(g, "super");
        g.op(Trace);
        c.defineFunction("g", {}, g);
    };
    std::vector<ScriptCase> cases;
    {
        ScriptCase c{"DefineFunction2 form called by name", {}, {"undefined", "undefined", "true"}};
        functions(c.code);
        Call(c.code, "f");
        c.code.op(Pop);
        cases.push_back(c);
    }
    {
        ScriptCase c{"DefineFunction form called by name", {}, {"undefined"}};
        functions(c.code);
        Call(c.code, "g");
        c.code.op(Pop);
        cases.push_back(c);
    }
    {
        // As methods of an instance of K, super is the instance's prototype, K.prototype.
        ScriptCase c{"both forms called as methods",
                     {},
                     {"[object Object]", "[object Object]", "true", "[object Object]"}};
        functions(c.code);
        c.code.defineFunction("K", {}, Avm1Asm());
        c.code.push({S("o"), I(0), S("K")}).op(NewObject).op(SetVariable);
        for (const char* name : {"f", "g"})
        {
            MemberOf(c.code, "o", name);
            Get(c.code, name);
            c.code.op(SetMember);
        }
        Method(c.code, "o", "f");
        c.code.op(Pop);
        Method(c.code, "o", "g");
        c.code.op(Pop);
        cases.push_back(c);
    }
    RunCases(cases);
}

TEST_F(ObjectFunctionActionsTest, ScriptResultsComeOutRight)
{
    std::vector<ScriptCase> cases;
    {
        // Only a passed parameter is a local: an unpassed x reads and assigns the timeline's x
        // (in both compiled forms), a passed one leaves it alone.
        ScriptCase c{"only passed parameters are locals", {}, {"timeline", "set", "timeline", "set", "arg", "timeline"}};
        Avm1Asm assign;
        Get(assign, "x");
        assign.op(Trace);
        assign.push({S("x"), S("set")}).op(SetVariable);
        c.code.defineFunction("f", {"x"}, assign);
        c.code.defineFunction2("g", 2, 0, {Avm1Param{0, "x"}}, assign);
        for (const char* name : {"f", "g"})
        {
            c.code.push({S("x"), S("timeline")}).op(SetVariable);
            Call(c.code, name);
            c.code.op(Pop);
            Get(c.code, "x");
            c.code.op(Trace);
        }
        c.code.push({S("x"), S("timeline")}).op(SetVariable);
        Call(c.code, "f", {S("arg")});
        c.code.op(Pop);
        Get(c.code, "x");
        c.code.op(Trace);
        cases.push_back(c);
    }
    {
        // In a function: a with-object's member comes before a local of the same name, for
        // reading and assigning; a local whose name holds a dot is never reached by that name
        // (it reads as a path); numbers in locals read, add and store in place.
        ScriptCase c{"locals beside with and paths", {}, {"member", "local", "w", "undefined", "12"}};
        Avm1Asm body;
        body.push({S("x"), S("local")}).op(DefineLocal);
        NewPlain(body, "o");
        MemberOf(body, "o", "x");
        body.push({S("member")}).op(SetMember);
        Get(body, "o");
        body.with("end");
        Get(body, "x");
        body.op(Trace);
        body.push({S("x"), S("w")}).op(SetVariable);
        body.label("end");
        Get(body, "x");
        body.op(Trace);
        TraceMember(body, "o", "x");
        body.push({S("a.b"), S("dotted")}).op(DefineLocal);
        Get(body, "a.b");
        body.op(Trace);
        body.push({S("n"), I(5)}).op(DefineLocal);
        body.push({S("n")});
        Get(body, "n");
        body.push({I(7)}).op(Add2).op(SetVariable);
        Get(body, "n");
        body.op(Trace);
        c.code.defineFunction("f", {}, body);
        Call(c.code, "f");
        c.code.op(Pop);
        cases.push_back(c);
    }
    {
        // A write under a key that is neither a string nor a number names the member with the
        // key's own text, which is empty, while a read converts the key: o[true] = 1 writes
        // o[""], and o[true] reads o["true"]. A number names the member by its text on a plain
        // object, for writing as for reading.
        ScriptCase c{"keys that are no strings", {}, {"undefined", "1", "7", "4", "4"}};
        NewPlain(c.code, "o");
        Get(c.code, "o");
        c.code.push({Avm1Item::Bool(true), I(1)}).op(SetMember);
        Get(c.code, "o");
        c.code.push({Avm1Item::Bool(true)}).op(GetMember).op(Trace);
        TraceMember(c.code, "o", "");
        Get(c.code, "o");
        c.code.push({Avm1Item::Undefined(), I(7)}).op(SetMember);
        TraceMember(c.code, "o", "");
        Get(c.code, "o");
        c.code.push({I(3), I(4)}).op(SetMember);
        Get(c.code, "o");
        c.code.push({I(3)}).op(GetMember).op(Trace);
        TraceMember(c.code, "o", "3");
        cases.push_back(c);
    }
    {
        // A copy of a member with a getter is the getter's value with that value's flags: the
        // member's read-only flag stays with the member.
        ScriptCase c{"a getter's value leaves the member's flags behind", {}, {"5", "7"}};
        NewPlain(c.code, "o");
        NewPlain(c.code, "q");
        // o.addProperty("p", function () { return 5; }, null)
        Avm1Asm getter;
        getter.push({I(5)}).op(Return);
        c.code.push({Avm1Item::Null()});
        c.code.defineFunction("", {}, getter);
        c.code.push({S("p"), I(3)});
        Get(c.code, "o");
        c.code.push({S("addProperty")}).op(CallMethod).op(Pop);
        // ASSetPropFlags(o, "p", 4)
        c.code.push({I(4), S("p")});
        Get(c.code, "o");
        c.code.push({I(3), S("ASSetPropFlags")}).op(CallFunction).op(Pop);
        // q.x = o.p; trace(q.x); q.x = 7; trace(q.x)
        MemberOf(c.code, "q", "x");
        Get(c.code, "o");
        c.code.push({S("p")}).op(GetMember).op(SetMember);
        TraceMember(c.code, "q", "x");
        MemberOf(c.code, "q", "x");
        c.code.push({I(7)}).op(SetMember);
        TraceMember(c.code, "q", "x");
        cases.push_back(c);
    }
    {
        // StrictEquals answers as Equals2 does: it converts, so types never decide on their own.
        ScriptCase c{"strict equality is equality", {}, {"true", "true", "true", "true", "true", "false", "true"}};
        c.code.push({I(2), S("2")}).op(StrictEquals).op(Trace);
        c.code.push({I(2), S("2")}).op(Equals2).op(Trace);
        c.code.push({Avm1Item::Null(), Avm1Item::Undefined()}).op(StrictEquals).op(Trace);
        c.code.push({Avm1Item::Double(1.5), Avm1Item::Double(1.5)}).op(StrictEquals).op(Trace);
        c.code.push({S("a"), S("a")}).op(StrictEquals).op(Trace);
        c.code.push({S("a"), S("b")}).op(StrictEquals).op(Trace);
        c.code.push({Avm1Item::Bool(true), I(1)}).op(StrictEquals).op(Trace);
        cases.push_back(c);
    }
    {
        // Only string elements have a text of their own.
        ScriptCase c{"array texts", {}, {",,", ",", "a,b,"}};
        c.code.push({I(3), I(2), I(1), I(3)}).op(InitArray).op(Trace);
        c.code.push({Avm1Item::Undefined(), Avm1Item::Bool(true), I(2)}).op(InitArray).op(Trace);
        c.code.push({I(1), S("b"), S("a"), I(3)}).op(InitArray).op(Trace);
        cases.push_back(c);
    }
    {
        ScriptCase c{"lastIndexOf from a start", {}, {"-1", "4"}};
        c.code.push({S("s"), S("abcabc")}).op(SetVariable);
        Method(c.code, "s", "lastIndexOf", {S("b"), I(5)});
        c.code.op(Trace);
        Method(c.code, "s", "lastIndexOf", {S("b")});
        c.code.op(Trace);
        cases.push_back(c);
    }
    {
        // var x = 5 and var y in timeline code make locals of the clip's environment: read
        // and assigned by name, they are no members of the timeline.
        ScriptCase c{"a timeline var", {}, {"undefined", "undefined", "undefined", "5", "undefined", "7"}};
        c.code.push({S("x"), I(5)}).op(DefineLocal);
        TraceMember(c.code, "_root", "x");
        TraceMember(c.code, "this", "x");
        Get(c.code, "/:x");
        c.code.op(Trace);
        Get(c.code, "x");
        c.code.op(Trace);
        c.code.push({S("y")}).op(DefineLocal2);
        c.code.push({S("y"), I(7)}).op(SetVariable);
        TraceMember(c.code, "_root", "y");
        Get(c.code, "y");
        c.code.op(Trace);
        cases.push_back(c);
    }
    {
        // A second addProperty is an assignment to a member that holds a property: its value
        // goes to the old setter and the old getter stays.
        // o.addProperty("p", g1, null); o.addProperty("p", g2, s2); trace(o.p); o.p = 3;
        // q.addProperty("p", g1, s1); q.addProperty("p", g2, s2); trace(q.p); q.p = 3;
        ScriptCase c{"addProperty over a property", {}, {"true", "g1", "s1", "true", "g1", "s1"}};
        Avm1Asm g1, g2, s1, s2;
        g1.push({S("g1")}).op(Return);
        g2.push({S("g2")}).op(Return);
        s1.push({S("s1")}).op(Trace);
        s2.push({S("s2")}).op(Trace);
        c.code.defineFunction("g1", {}, g1).defineFunction("g2", {}, g2);
        c.code.defineFunction("s1", {"v"}, s1).defineFunction("s2", {"v"}, s2);
        for (const char* object : {"o", "q"})
        {
            NewPlain(c.code, object);
            if (object[0] == 'o')
                c.code.push({Avm1Item::Null()});
            else
                Get(c.code, "s1");
            Get(c.code, "g1");
            c.code.push({S("p"), I(3)});
            Get(c.code, object);
            c.code.push({S("addProperty")}).op(CallMethod).op(Pop);
            Get(c.code, "s2");
            Get(c.code, "g2");
            c.code.push({S("p"), I(3)});
            Get(c.code, object);
            c.code.push({S("addProperty")}).op(CallMethod).op(Trace);
            TraceMember(c.code, object, "p");
            MemberOf(c.code, object, "p");
            c.code.push({I(3)}).op(SetMember);
        }
        cases.push_back(c);
    }
    {
        // delete o.k after ASSetPropFlags(o, {n: "k"}, 4) made it read-only answers true (the
        // member is found) but keeps its value; delete o.j empties j.
        ScriptCase c{"delete spares a read-only member", {}, {"true", "1", "true", "undefined"}};
        NewPlain(c.code, "o");
        MemberOf(c.code, "o", "k");
        c.code.push({I(1)}).op(SetMember);
        MemberOf(c.code, "o", "j");
        c.code.push({I(2)}).op(SetMember);
        c.code.push({I(4), S("n"), S("k"), I(1)}).op(InitObject);
        Get(c.code, "o");
        c.code.push({I(3), S("ASSetPropFlags")}).op(CallFunction).op(Pop);
        Get(c.code, "o");
        c.code.push({S("k")}).op(Delete).op(Trace);
        TraceMember(c.code, "o", "k");
        Get(c.code, "o");
        c.code.push({S("j")}).op(Delete).op(Trace);
        TraceMember(c.code, "o", "j");
        cases.push_back(c);
    }
    {
        // delete a[0] on the array [5, 6] finds the element through the array's own reading and
        // empties it (the length stays); a missing member and a value that is no object answer
        // false.
        ScriptCase c{"delete empties what the object reads", {},
                     {"true", "undefined", "2", "false", "undefined", "false"}};
        c.code.push({S("a"), I(6), I(5), I(2)}).op(InitArray).op(SetVariable);
        Get(c.code, "a");
        c.code.push({S("0")}).op(Delete).op(Trace);
        TraceMember(c.code, "a", "0");
        TraceMember(c.code, "a", "length");
        Get(c.code, "a");
        c.code.push({S("none")}).op(Delete).op(Trace);
        TraceMember(c.code, "a", "none");
        c.code.push({I(1), S("x")}).op(Delete).op(Trace);
        cases.push_back(c);
    }
    RunCases(cases);

    // A function's text names its address once.
    Avm1Asm code;
    code.defineFunction("f", {}, Avm1Asm());
    Get(code, "f");
    code.op(Trace).end();
    traced().clear();
    auto r = RunScript(code.bytes());
    ASSERT_EQ(1u, traced().size());
    EXPECT_TRUE(std::regex_match(traced()[0], std::regex("<function 0x[0-9a-f]+>"))) << traced()[0];
}

TEST_F(ObjectFunctionActionsTest, ClipsInScripts)
{
    // A three-frame clip "kid" and a bitmap "pic" on the root; the root's script asks them.
    Bitmap(1, 10, 10);
    SwfTags kid;
    for (int i = 0; i < 3; ++i)
        kid.showFrame();
    kid.end();
    Avm1Asm code;
    Get(code, "kid");
    code.op(TypeOf).op(Trace);
    Get(code, "pic");
    code.op(TypeOf).op(Trace);
    Get(code, "this");
    code.op(TypeOf).op(Trace);
    // for (n in this) trace(n);
    Get(code, "this");
    code.op(Enumerate2);
    code.label("next").storeRegister(0).push({Avm1Item::Null()}).op(Equals2).ifTrue("done");
    code.push({Avm1Item::Register(0)}).op(Trace).jump("next");
    code.label("done");
    // with (kid) { gotoAndStop(3); } and the root is the target again afterwards.
    Get(code, "kid");
    code.with("end");
    Call(code, "gotoAndStop", {I(3)});
    code.op(Pop);
    code.label("end");
    TraceMember(code, "kid", "_currentframe");
    Get(code, "_currentframe");
    code.op(Trace);
    // getInstanceAtDepth(-16384) looks at internal depth 0, where nothing stands.
    Method(code, "this", "getInstanceAtDepth", {I(-16384)});
    code.op(Trace);
    Method(code, "this", "getInstanceAtDepth", {I(-16383)});
    code.push({S("_name")}).op(GetMember).op(Trace);
    code.end();

    SwfMovie movie;
    movie.defineSprite(2, 3, kid);
    Place(movie, 2, 1, "kid");
    Place(movie, 1, 2, "pic");
    movie.doAction(code.bytes());
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    // The clip's own members are pushed first ("$version"), then its named children in list
    // order; the loop takes them from the top.
    EXPECT_EQ((std::vector<std::string>{"movieclip", "object", "movieclip", "pic", "kid", "$version", "3", "1", "null",
                                        "kid"}),
              traced());
}

TEST_F(ObjectFunctionActionsTest, FunctionCallAndRegisterPreloads)
{
    std::vector<ScriptCase> cases;
    {
        // f.call() runs nothing; f.call(5, 1, 2) runs f with a null this (5 is no object) and the
        // arguments 1 and 2.
        ScriptCase c{"Function.call", {}, {"null", "1", "2"}};
        Avm1Asm f;
        for (const char* name : {"this", "a", "b"})
        {
            Get(f, name);
            f.op(Trace);
        }
        c.code.defineFunction("f", {"a", "b"}, f);
        Method(c.code, "f", "call");
        c.code.op(Pop);
        Method(c.code, "f", "call", {I(5), I(1), I(2)});
        c.code.op(Pop);
        cases.push_back(c);
    }
    {
        // Flags 0x41: this in register 1, _root in register 2.
        ScriptCase c{"preloads of this and _root", {}, {"true", "true", "false"}};
        Avm1Asm h;
        h.push({Avm1Item::Register(1)});
        Get(h, "o");
        h.op(StrictEquals).op(Trace);
        h.push({Avm1Item::Register(2)});
        Get(h, "_root");
        h.op(StrictEquals).op(Trace);
        h.push({Avm1Item::Register(2)});
        Get(h, "o");
        h.op(StrictEquals).op(Trace);
        c.code.defineFunction2("h", 3, 0x41, {}, h);
        NewPlain(c.code, "o");
        MemberOf(c.code, "o", "h");
        Get(c.code, "h");
        c.code.op(SetMember);
        Method(c.code, "o", "h");
        c.code.op(Pop);
        cases.push_back(c);
    }
    RunCases(cases);
}

// A function defined in a placed clip runs in that clip's environment when the root calls it,
// with the clip as this or with no this object at all.
TEST_F(ObjectFunctionActionsTest, AClipsFunctionReadsTheClipsVariables)
{
    Avm1Asm kidCode;
    kidCode.push({S("v"), S("clip")}).op(SetVariable);
    Avm1Asm f;
    Get(f, "v");
    f.op(Trace);
    kidCode.defineFunction("f", {}, f);
    SwfTags kid;
    kid.doAction(kidCode.end().bytes());
    kid.showFrame();
    kid.end();

    Avm1Asm code;
    code.push({S("v"), S("root")}).op(SetVariable);
    // g = kid.f; g(); kid.f();
    code.push({S("g")});
    Get(code, "kid");
    code.push({S("f")}).op(GetMember).op(SetVariable);
    Call(code, "g");
    code.op(Pop);
    Method(code, "kid", "f");
    code.op(Pop);
    Get(code, "v");
    code.op(Trace);
    Call(code, "stop");
    code.op(Pop);

    SwfMovie movie;
    movie.frameCount = 2;
    movie.defineSprite(2, 1, kid);
    Place(movie, 2, 1, "kid");
    movie.showFrame();
    movie.doAction(code.end().bytes());
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    for (int i = 0; i < 4; ++i)
        r->advance(0.1f, false);
    EXPECT_EQ((std::vector<std::string>{"clip", "clip", "root"}), traced());
}

TEST_F(ObjectFunctionActionsTest, UnknownClassesAskThePlugInTableOncePerName)
{
    Avm1Asm code;
    for (const char* name : {"Gadget", "Gadget", "Widget"})
        code.push({I(0), S(name)}).op(NewObject).op(Pop);
    ::testing::internal::CaptureStdout();
    auto r = RunScript(code.end().bytes());
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r);
    EXPECT_EQ(2, reel::get_shared_libs().size());
    EXPECT_EQ("can't load shared library 'libGadget.so'\ncan't load shared library 'libWidget.so'\n", out);
    reel::array<reel::as_value> none;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, reel::action_buffer::load_as_plugin(Player.get_ptr(), reel::zu_string("Gadget"), none));
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
}

} // namespace
