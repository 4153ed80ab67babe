#pragma once
// A player with its script side: the Object methods registered, the player's script heap and the
// static tables released before the allocator is checked. Natives that record their calls stand
// in for script functions.

#include <string>
#include <vector>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "tests/src/libs/reel/MovieFixture.h"

namespace tarn {
namespace test {

class ReelScriptTest : public ReelMovieTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A plain object of the test player.
    reel::smart_ptr<reel::as_object> NewObject();
    // A native function object of the test player.
    reel::smart_ptr<reel::as_c_function> NewFunction(reel::as_c_function_ptr native);
    // Calls a native's function object with the arguments (argument 0 first) on a fresh
    // environment of the player.
    reel::as_value Call(reel::as_function* f, reel::as_object* self, const std::vector<reel::as_value>& args);
    // Calls a native directly with any this value (a number or boolean for their methods).
    reel::as_value CallOn(reel::as_c_function_ptr native, const reel::as_value& this_value,
                          const std::vector<reel::as_value>& args);
    // Calls the member `name` of the value (a method of its built-in kind, or its object's
    // member) with the value as this; undefined when the member is no function.
    reel::as_value CallMethod(const reel::as_value& self, const char* name, const std::vector<reel::as_value>& args);
    reel::as_object* Global();
};

// Calls a function object with the this value and the arguments (argument 0 first) on a fresh
// environment of the player.
reel::as_value Invoke(reel::player* p, reel::as_function* f, const reel::as_value& this_value,
                      const std::vector<reel::as_value>& args);
// The same for a native, wrapped in a function object of the player.
reel::as_value InvokeNative(reel::player* p, reel::as_c_function_ptr native, const reel::as_value& this_value,
                            const std::vector<reel::as_value>& args);

// What the recording natives saw: per call, the this object and the arguments as texts.
struct RecordedCall
{
    reel::as_object* self;
    std::vector<std::string> args;
};
std::vector<RecordedCall>& RecordedCalls();
// Records the call; answers the text "result".
void RecordingNative(const reel::fn_call& fn);
// Answers the number 42 and records the call.
void FortyTwoNative(const reel::fn_call& fn);

// The value's text through to_string(buffer).
std::string Text(const reel::as_value& v);

} // namespace test
} // namespace tarn
