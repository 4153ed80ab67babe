/*
 * Writes small AVM1 scripts for tests of the built-in classes and looks at the results from C++.
 * The script helpers append stack actions to an assembler and return it for chaining; they build
 * on Get, which leaves one value on the stack. Stage puts two nested clips in front of the
 * finished script and runs it, after which the lookup helpers read members and globals or call
 * native functions on the fixture's player.
 */
#include "tests/src/libs/reel/BuiltinClassFixture.h"

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace tarn {
namespace test {

namespace {
// Takes the constructor name from the top of the stack, then the argument count and the arguments,
// and leaves the new object.
constexpr std::uint8_t NewObjectCode = 0x40;
} // namespace

Avm1Asm& BuiltinClassFixture::Get(Avm1Asm& code, const std::string& path)
{
    // The first name is a variable, each further one a member of what the previous gave.
    std::size_t start = 0;
    std::size_t dot = path.find('.');
    // Without a dot, substr gets npos as its length and takes the whole path.
    code.push({Avm1Item::String(path.substr(0, dot))}).op(Avm1Asm::GetVariable);
    while (dot != std::string::npos)
    {
        start = dot + 1;
        dot = path.find('.', start);
        // In "a.bc.d" the second name starts at 2 and the next dot is at 4, giving two characters;
        // the last name runs to the end.
        code.push({Avm1Item::String(path.substr(start, dot == std::string::npos ? dot : dot - start))});
        code.op(Avm1Asm::GetMember);
    }
    return code;
}

Avm1Asm& BuiltinClassFixture::SetMember(Avm1Asm& code, const std::string& path, const std::string& member,
                                        const Avm1Item& v)
{
    // The action expects the object lowest, then the name, with the value on top.
    Get(code, path).push({Avm1Item::String(member), v});
    return code.op(Avm1Asm::SetMember);
}

Avm1Asm& BuiltinClassFixture::Call(Avm1Asm& code, const std::string& path, const std::string& method,
                                   const std::vector<Avm1Item>& args)
{
    // Pushed backwards so that the first argument lies nearest the count: for x, y the stack gets
    // y, x, 2.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        code.push({*it});
    code.push({Avm1Item::Int(static_cast<int>(args.size()))});
    Get(code, path).push({Avm1Item::String(method)});
    // The result stays on the stack, so a caller that doesn't use it must add a Pop.
    return code.op(Avm1Asm::CallMethod);
}

Avm1Asm& BuiltinClassFixture::New(Avm1Asm& code, const std::string& var, const std::string& ctor,
                                  const std::vector<Avm1Item>& args)
{
    // The variable's name goes in first and waits beneath everything else, since SetVariable needs
    // it under the finished object.
    code.push({Avm1Item::String(var)});
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        code.push({*it});
    code.push({Avm1Item::Int(static_cast<int>(args.size())), Avm1Item::String(ctor)}).op(NewObjectCode);
    return code.op(Avm1Asm::SetVariable);
}

Avm1Asm& BuiltinClassFixture::Method(Avm1Asm& code, const std::string& path, const std::string& member,
                                     const std::vector<std::string>& params, const Avm1Asm& body)
{
    Get(code, path).push({Avm1Item::String(member)});
    // Given an empty name, the function is left on the stack as the value for SetMember.
    code.defineFunction("", params, body);
    return code.op(Avm1Asm::SetMember);
}

Avm1Asm& BuiltinClassFixture::TraceWith(Avm1Asm& code, const std::string& text, const std::string& path)
{
    code.push({Avm1Item::String(text)});
    Get(code, path).op(Avm1Asm::Add2);
    return code.op(Avm1Asm::Trace);
}

reel::smart_ptr<reel::root> BuiltinClassFixture::Stage(const Avm1Asm& code)
{
    Avm1Asm all;
    // Clip c must exist before k can be created inside it, and both come before the test's code,
    // which may use them at once.
    Call(all, "this", "createEmptyMovieClip", {Avm1Item::String("c"), Avm1Item::Int(1)}).op(Avm1Asm::Pop);
    Call(all, "c", "createEmptyMovieClip", {Avm1Item::String("k"), Avm1Item::Int(1)}).op(Avm1Asm::Pop);
    std::vector<std::uint8_t> bytes = all.bytes();
    const std::vector<std::uint8_t> rest = code.bytes();
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    if (bytes.empty() || bytes.back() != Avm1Asm::End)
        bytes.push_back(Avm1Asm::End);
    return RunScript(bytes);
}

reel::sprite_instance* BuiltinClassFixture::Clip(const reel::smart_ptr<reel::root>& r, const char* name)
{
    reel::sprite_instance* top = r ? Movie(r) : nullptr;
    reel::as_value v;
    if (!top || !top->get_member(reel::zu_stringi(name), &v))
        return nullptr;
    reel::as_object* o = v.to_object();
    // The type is checked before the cast, so a member that is no sprite gives null, as a missing
    // one does.
    return o && o->is(2) ? static_cast<reel::sprite_instance*>(reel::object_to_character(o)) : nullptr;
}

reel::as_value BuiltinClassFixture::GlobalMember(const char* name)
{
    reel::as_value v;
    reel::script_heap* heap = reel::get_script_heap(Player.get_ptr());
    // With no heap or no such global, the value stays undefined.
    if (heap && heap->get_global())
        heap->get_global()->get_member(reel::zu_stringi(name), &v);
    return v;
}

reel::as_value BuiltinClassFixture::Native(reel::as_c_function_ptr native, const reel::as_value& self,
                                           const std::vector<reel::as_value>& args)
{
    // Calls the function directly, without a member lookup, so a test can pass a "this" that no
    // script object would supply.
    return InvokeNative(Player.get_ptr(), native, self, args);
}

reel::as_value BuiltinClassFixture::MemberOf(const reel::as_value& object, const char* name)
{
    // Stays undefined for a non-object or an absent member, so lookups can be nested without
    // checks in between.
    reel::as_value v;
    if (reel::as_object* o = object.to_object())
        o->get_member(reel::zu_stringi(name), &v);
    return v;
}

} // namespace test
} // namespace tarn
