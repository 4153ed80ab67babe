#pragma once
// Numbers are primitive values without an object class: the global function Number converts,
// and the methods that number values find in their method map format them.

namespace reel {

struct fn_call;

// Number(value): the value as a number; 0 for any count but one.
void as_global_number_ctor(const fn_call& fn);
// toString([radix]) of a number: "%.14g" without a radix; with one from 2 to 36 the integer part
// in that radix (digits 0-9 then A-Z, a negative value as "-" and its magnitude's digits); the
// empty text for any other radix.
void as_number_to_string(const fn_call& fn);
// valueOf() of a number: the number itself; nothing when called on anything but a number.
void as_number_valueof(const fn_call& fn);

} // namespace reel
