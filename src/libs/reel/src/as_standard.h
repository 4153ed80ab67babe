#pragma once
// The standard method maps: per built-in kind, the natives that every value of that kind finds
// before its own members. Process-wide, filled once at start-up and cleared at shutdown; a kind
// with no natives has no map.

#include "src/libs/reel/src/as_standard_member.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

enum builtin_object
{
    BUILTIN_OBJECT = 0,
    BUILTIN_MOVIECLIP = 1,
    BUILTIN_NUMBER = 2,
    BUILTIN_BOOLEAN = 3,
    BUILTIN_STRING = 4,
    BUILTIN_FUNCTION = 5,
    BUILTIN_TEXTFIELD = 6,
    BUILTIN_ARRAY = 7,
    BUILTIN_COUNT = 8
};

// Registers the built-in methods.
void standard_method_map_init();
// Releases every map and empties the static string cache. The host calls it at shutdown with
// clear_standard_property_map (as_standard_member.h).
void clear_standard_method_map();
// Looks the name up (without case) in the kind's map; on a hit copies the value into out (when
// not null). False before standard_method_map_init and for a kind without methods.
bool get_builtin(builtin_object kind, const zu_stringi& name, as_value* out);
// Takes from the natives of every map what scripts gave them (members, watches, prototypes).
// The natives belong to no player and outlive every one: left alone, a member set by one movie's
// script would hold that player's objects, and the strings of its string table, after it is gone.
// Every player's release calls it.
void forget_standard_method_script_state();
// Adds a native to the Object map, replacing one of the same name.
void register_as_native_function(const char* name, as_c_function_ptr native);

} // namespace reel
