#pragma once
// Bounds of the byte-code interpreter and the trace channel of scripts.

#include "src/libs/reel/src/base/container.h"

namespace reel {

class action_buffer;
class as_environment;
class as_value;
struct fn_call;
struct with_stack_entry;

// The deepest nesting of interpreter runs (function calls inside actions); a call past it
// yields undefined with one log line.
constexpr int MAX_RUN_DEPTH = 64;

// The number of actions one outermost run may execute before it is ended; 0 (the default) is
// no limit. Hosts that play untrusted code headless (the fuzz targets, the command-line
// player) set one so an endless loop ends.
void set_action_limit(long limit);
long get_action_limit();

// Where trace lines go: the handler receives each line without its line end. Without one the
// line is written to the log.
typedef void (*trace_handler)(const char* line);
void set_trace_handler(trace_handler handler);

// The actions on objects and functions (calls, construction, members, enumeration, type tests,
// inheritance, function definitions): false for a code that is none of them. next may be moved
// past a function body.
bool execute_object_action(as_environment* env, action_buffer& buffer, int code, int payload, int stop,
                           array<with_stack_entry>& scopes, bool function2, int* next);

// The global trace function: writes string(argument 0).
void as_global_trace(const fn_call& fn);

} // namespace reel
