#pragma once
// Calling script functions from native code: by function value (the primitive every native
// caller uses), and by name with native arguments, for the host, which gets a text back.

#include <cstdarg>

#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

class as_environment;
class as_object;

// Runs method with the nargs arguments on env's stack (argument 0 at first_arg); neither pushes
// nor removes them. Undefined when method is not a function.
as_value call_method(const as_value& method, as_environment* env, const as_value& this_value, int nargs,
                     int first_arg, const char* name);

// Resolves method_name as a variable from env and calls it with args (args[0] is argument 0);
// the stack is left as found. The result's text when it is a string value, else empty.
zu_string call_method(as_environment* env, as_object* this_object, const char* method_name, const as_value* args,
                      int nargs);

// As above, the arguments given by a format of "%d" (int), "%f" (double), "%s" (text) and "%ls"
// (wide text), separated by spaces, tabs or commas. The answer stays valid until the next call.
const char* call_method_parsed(as_environment* env, as_object* this_object, const char* method_name,
                               const char* format, va_list args);

// Writes one action record, its mnemonic and operands, to the message log. The record's bytes
// must hold its declared payload.
void log_disasm(const unsigned char* record);

} // namespace reel
