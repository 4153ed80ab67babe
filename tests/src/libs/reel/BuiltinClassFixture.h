#pragma once
// Running movies for the built-in classes: scripts written with the AVM1 assembler (variables,
// members, method calls, new objects and function members) and natives called straight on a
// movie's clips.

#include <string>
#include <vector>

#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "tests/src/libs/reel/ScriptMovieFixture.h"
#include "tools/writers/Avm1Writer.h"

namespace reel {
class as_object;
class sprite_instance;
} // namespace reel

namespace tarn {
namespace test {

class BuiltinClassFixture : public ScriptMovieFixture
{
protected:
    // The script pieces; each leaves what its action leaves (a call or a read pushes one value).
    // A path "a.b.c" reads the variable a and then its members.
    static Avm1Asm& Get(Avm1Asm& code, const std::string& path);
    // path.member = the value the pushed items make (one item).
    static Avm1Asm& SetMember(Avm1Asm& code, const std::string& path, const std::string& member, const Avm1Item& v);
    // path.method(args...), its result pushed.
    static Avm1Asm& Call(Avm1Asm& code, const std::string& path, const std::string& method,
                         const std::vector<Avm1Item>& args);
    // var = new ctor(args...), the constructor found as a variable.
    static Avm1Asm& New(Avm1Asm& code, const std::string& var, const std::string& ctor, const std::vector<Avm1Item>& args);
    // path.member = function(params) { body }.
    static Avm1Asm& Method(Avm1Asm& code, const std::string& path, const std::string& member,
                           const std::vector<std::string>& params, const Avm1Asm& body);
    // trace(text + variable), the variable read by path.
    static Avm1Asm& TraceWith(Avm1Asm& code, const std::string& text, const std::string& path);

    // A movie whose script makes the empty clip "c" (with its child "k") before running `code`.
    reel::smart_ptr<reel::root> Stage(const Avm1Asm& code);
    // The root movie's clip of that name, or null.
    static reel::sprite_instance* Clip(const reel::smart_ptr<reel::root>& r, const char* name);
    // The global object's member.
    reel::as_value GlobalMember(const char* name);
    // A native called with a this value and arguments (argument 0 first) on the test player.
    reel::as_value Native(reel::as_c_function_ptr native, const reel::as_value& self, const std::vector<reel::as_value>& args);
    // A member of an object value, or undefined.
    static reel::as_value MemberOf(const reel::as_value& object, const char* name);
};

} // namespace test
} // namespace tarn
