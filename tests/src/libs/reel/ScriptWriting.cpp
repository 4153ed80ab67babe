/*
 * Appends the bytecode of small script statements to an Avm1Asm as pushes followed by action
 * codes. Get and Args are the basic steps; the call and member writers combine them, and
 * ClassChain combines those into whole constructors and methods. Operands must be appended before
 * the action that consumes them, because the order of writing is the order on the stack. Function
 * bodies are built in an assembler of their own and then handed to defineFunction.
 */
#include "tests/src/libs/reel/ScriptWriting.h"

#include <cstdint>

namespace tarn {
namespace test {
namespace script {

namespace {
enum : std::uint8_t
{
    Add2 = 0x47,
    CallFunction = 0x3D,
    CallMethod = 0x52,
    Extends = 0x69,
    GetMember = 0x4E,
    GetVariable = 0x1C,
    NewObject = 0x40,
    Pop = 0x17,
    SetMember = 0x4F,
    SetVariable = 0x1D,
    Trace = 0x26,
};
} // namespace

Avm1Item S(const std::string& text) { return Avm1Item::String(text); }
Avm1Item I(int n) { return Avm1Item::Int(n); }

void Get(Avm1Asm& c, const std::string& name) { c.push({S(name)}).op(GetVariable); }
void Args(Avm1Asm& c, const std::vector<Avm1Item>& args)
{
    // Arguments {1, 2} are pushed as 2, 1 and then the count 2, so the first argument lies
    // directly under the count.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        c.push({*it});
    c.push({I(static_cast<int>(args.size()))});
}
void Call(Avm1Asm& c, const std::string& name, const std::vector<Avm1Item>& args)
{
    Args(c, args);
    c.push({S(name)}).op(CallFunction);
}
void Method(Avm1Asm& c, const std::string& object, const std::string& method, const std::vector<Avm1Item>& args)
{
    Args(c, args);
    Get(c, object);
    c.push({S(method)}).op(CallMethod);
}
void TraceMember(Avm1Asm& c, const std::string& object, const std::string& member)
{
    Get(c, object);
    c.push({S(member)}).op(GetMember).op(Trace);
}
void MemberOf(Avm1Asm& c, const std::string& object, const std::string& member)
{
    Get(c, object);
    c.push({S(member)});
}
void NewPlain(Avm1Asm& c, const std::string& name)
{
    // The variable name goes in first and waits under the new object until SetVariable takes both;
    // the 0 is the constructor's argument count.
    c.push({S(name), I(0), S("Object")}).op(NewObject).op(SetVariable);
}
void TracingFunction(Avm1Asm& c, const std::string& name, const std::string& text)
{
    Avm1Asm body;
    body.push({S(text)});
    Get(body, "this");
    body.push({S("v")}).op(GetMember).op(Add2).op(Trace);
    c.defineFunction(name, {}, body);
}

void ClassChain(Avm1Asm& c)
{
    TracingFunction(c, "A", "A ");
    Avm1Asm b;
    // Pop drops the result of super(), which would otherwise stay on the stack.
    b.push({I(0), S("super")}).op(CallFunction).op(Pop);
    b.push({S("B ")});
    Get(b, "this");
    b.push({S("v")}).op(GetMember).op(Add2).op(Trace);
    c.defineFunction("B", {}, b);
    Avm1Asm k;
    // Setting v before super() runs lets the inherited constructors see it: new C() traces "A c",
    // "B c", "C".
    MemberOf(k, "this", "v");
    k.push({S("c")}).op(SetMember);
    k.push({I(0)});
    Get(k, "super");
    k.push({Avm1Item::Undefined()}).op(CallMethod).op(Pop);
    k.push({S("C")}).op(Trace);
    c.defineFunction("C", {}, k);
    Get(c, "B");
    Get(c, "A");
    // Extends gives the subclass a new prototype, so both links must be made before any method is
    // stored; an m put on B's prototype earlier would be lost.
    c.op(Extends);
    Get(c, "C");
    Get(c, "B");
    c.op(Extends);
    Avm1Asm am;
    am.push({S("A.m ")});
    Get(am, "this");
    am.push({S("v")}).op(GetMember).op(Add2).op(Trace);
    Get(c, "A");
    c.push({S("prototype")}).op(GetMember).push({S("m")});
    // With an empty name the function stays on the stack, where SetMember takes it as the value.
    c.defineFunction("", {}, am).op(SetMember);
    Avm1Asm bm;
    Method(bm, "super", "m");
    bm.op(Pop).push({S("B.m")}).op(Trace);
    Get(c, "B");
    c.push({S("prototype")}).op(GetMember).push({S("m")});
    c.defineFunction("", {}, bm).op(SetMember);
}

} // namespace script
} // namespace test
} // namespace tarn
