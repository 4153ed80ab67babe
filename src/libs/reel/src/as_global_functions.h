#pragma once
// The global functions of scripts besides trace and the interval timers: the player's version,
// member flags, the active pointer, and number parsing.

namespace reel {

struct fn_call;

// getVersion(): the player's version text.
void as_global_get_version(const fn_call& fn);
// ASSetPropFlags(object, names, set, clear): changes the flag bits 0..2 of the named members, or
// of every member.
void as_global_assetpropflags(const fn_call& fn);
// getActiveController(): the index of the pointer the host reported last.
void as_global_get_active_controller(const fn_call& fn);
// parseInt(text): a whole decimal integer text as a number, else NaN; a radix is not read.
void as_global_parse_int(const fn_call& fn);
// parseFloat(text): a whole number text as a number, else NaN.
void as_global_parse_float(const fn_call& fn);
// isNaN(value): true when the value converts to NaN, and for any count but one.
void as_global_isnan(const fn_call& fn);

} // namespace reel
