#pragma once
// Booleans are primitive values without an object class: the global function Boolean converts,
// and the methods that boolean values find in their method map answer for them.

namespace reel {

struct fn_call;

// Boolean(value): the value as a boolean; false for any count but one.
void as_global_boolean_ctor(const fn_call& fn);
// toString() of a boolean: "true" or "false".
void as_boolean_to_string(const fn_call& fn);
// valueOf() of a boolean: the boolean itself; nothing when called on anything but a boolean.
void as_boolean_valueof(const fn_call& fn);

} // namespace reel
