#pragma once
// Writers of the compiled forms that test scripts use, over the AVM1 assembler: variables,
// calls by name and as methods, members, and a small class chain whose constructors call super
// in both compiled forms.

#include <string>
#include <vector>

#include "tools/writers/Avm1Writer.h"

namespace tarn {
namespace test {
namespace script {

Avm1Item S(const std::string& text);
Avm1Item I(int n);
// Pushes the variable's value.
void Get(Avm1Asm& c, const std::string& name);
// Pushes the arguments, last first, and their count.
void Args(Avm1Asm& c, const std::vector<Avm1Item>& args);
// name(args): the result stays on the stack.
void Call(Avm1Asm& c, const std::string& name, const std::vector<Avm1Item>& args = {});
// object.method(args), object a variable: the result stays on the stack.
void Method(Avm1Asm& c, const std::string& object, const std::string& method, const std::vector<Avm1Item>& args = {});
// trace(object.member)
void TraceMember(Avm1Asm& c, const std::string& object, const std::string& member);
// Pushes the object and the member name of an assignment; the caller pushes the value and
// writes SetMember.
void MemberOf(Avm1Asm& c, const std::string& object, const std::string& member);
// name = new Object()
void NewPlain(Avm1Asm& c, const std::string& name);
// function name() { trace(text + this.v); }
void TracingFunction(Avm1Asm& c, const std::string& name, const std::string& text);
// The class chain: A traces "A " + this.v; B calls super() in its CallFunction form and traces
// "B " + this.v; C sets this.v to "c", calls super() in the CallMethod form with an undefined
// name and traces "C". B extends A, C extends B. A's prototype has a method m tracing
// "A.m " + this.v; B's prototype has m calling super.m() and tracing "B.m".
void ClassChain(Avm1Asm& c);

} // namespace script
} // namespace test
} // namespace tarn
