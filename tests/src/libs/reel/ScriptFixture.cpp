/*
 * Calls run through Invoke, which pushes the arguments on a fresh environment and hands the
 * function a call record whose result is a local value. Call, CallOn and CallMethod lead into it,
 * while InvokeNative first wraps a bare native in a function object. The recording natives append
 * what they receive to one static list that outlives a test, so SetUp empties it.
 */
#include "tests/src/libs/reel/ScriptFixture.h"

#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/script_heap.h"

namespace tarn {
namespace test {

void ReelScriptTest::SetUp()
{
    ReelMovieTest::SetUp();
    RecordedCalls().clear();
    reel::standard_method_map_init();
}

void ReelScriptTest::TearDown()
{
    // The heap is looked up by Player, so it is released before the base tear-down runs.
    reel::release_script_heap(Player.get_ptr());
    ReelMovieTest::TearDown();
}

reel::smart_ptr<reel::as_object> ReelScriptTest::NewObject()
{
    return new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr());
}

reel::smart_ptr<reel::as_c_function> ReelScriptTest::NewFunction(reel::as_c_function_ptr native)
{
    return new (swf::MEMHINT_DEFAULT) reel::as_c_function(Player.get_ptr(), native);
}

reel::as_value Invoke(reel::player* p, reel::as_function* f, const reel::as_value& this_value,
                      const std::vector<reel::as_value>& args)
{
    reel::as_environment env(p);
    // Pushed last to first, so argument 0 ends on top. For {a, b} the stack holds b, a, and the
    // index passed as the first argument's is 1.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        env.push(*it);
    reel::as_value result;
    (*f)(reel::fn_call(&result, this_value.to_object(), &this_value, &env, static_cast<int>(args.size()),
                       env.get_top_index(), "test"));
    return result;
}

reel::as_value InvokeNative(reel::player* p, reel::as_c_function_ptr native, const reel::as_value& this_value,
                            const std::vector<reel::as_value>& args)
{
    // The smart pointer keeps the wrapper alive until the call has returned.
    reel::smart_ptr<reel::as_c_function> f = new (swf::MEMHINT_DEFAULT) reel::as_c_function(p, native);
    return Invoke(p, f.get_ptr(), this_value, args);
}

reel::as_value ReelScriptTest::Call(reel::as_function* f, reel::as_object* self, const std::vector<reel::as_value>& args)
{
    return Invoke(Player.get_ptr(), f, reel::as_value(self), args);
}

reel::as_value ReelScriptTest::CallOn(reel::as_c_function_ptr native, const reel::as_value& this_value,
                                      const std::vector<reel::as_value>& args)
{
    return InvokeNative(Player.get_ptr(), native, this_value, args);
}

reel::as_value ReelScriptTest::CallMethod(const reel::as_value& self, const char* name,
                                          const std::vector<reel::as_value>& args)
{
    reel::as_value method;
    self.get_member(reel::zu_string(name), &method);
    reel::as_function* f = method.to_function();
    return f ? Invoke(Player.get_ptr(), f, self, args) : reel::as_value();
}

reel::as_object* ReelScriptTest::Global() { return reel::get_script_heap(Player.get_ptr())->get_global(); }

std::vector<RecordedCall>& RecordedCalls()
{
    static std::vector<RecordedCall> calls;
    return calls;
}

void RecordingNative(const reel::fn_call& fn)
{
    // Arguments are kept as texts, so later changes to an object do not alter the record; self is
    // a bare pointer that holds no reference.
    RecordedCall call{fn.m_this_ptr, {}};
    for (int i = 0; i < fn.m_nargs; ++i)
        call.args.push_back(Text(fn.arg(i)));
    RecordedCalls().push_back(call);
    if (fn.m_result)
        fn.m_result->set_string("result");
}

void FortyTwoNative(const reel::fn_call& fn)
{
    RecordingNative(fn);
    // Replaces the text "result" that RecordingNative has just stored.
    if (fn.m_result)
        fn.m_result->set_double(42);
}

std::string Text(const reel::as_value& v)
{
    reel::zu_string buffer;
    // The text may lie in buffer, so it is copied into the returned string before buffer is
    // destroyed.
    return v.to_string(buffer).c_str();
}

} // namespace test
} // namespace tarn
