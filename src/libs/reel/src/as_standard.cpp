/*
 * Keeps one table of native methods and properties for each builtin kind, shared by the whole
 * process, and looks names up in them. The init function fills the tables, get_builtin reads them
 * and the clear function frees them. Before the first registration and after clearing, a lookup
 * returns false. As the natives are shared, state that scripts leave on them is removed by a
 * separate pass that keeps the tables.
 */
#include "src/libs/reel/src/as_standard.h"

#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_boolean.h"
#include "src/libs/reel/src/as_movieclip.h"
#include "src/libs/reel/src/as_number.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_s_function.h"
#include "src/libs/reel/src/as_string.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

namespace {

typedef hash<zu_stringi, as_value> method_map;

// A slot stays null until the first entry of its kind is added, and get_builtin takes null to mean
// that the kind has no methods.
method_map* s_standard_method_map[BUILTIN_COUNT] = {};

method_map* new_standard_method_map(builtin_object kind)
{
    // The table is made on first use, so registrations need no set order between kinds. The result
    // can be null when the allocation fails, which is why both add functions test it.
    if (!s_standard_method_map[kind])
        s_standard_method_map[kind] = new (swf::MEMHINT_DEFAULT) method_map();
    return s_standard_method_map[kind];
}

void add_native(builtin_object kind, const char* name, as_c_function_ptr native)
{
    method_map* map = new_standard_method_map(kind);
    if (!map)
        return;
    as_value v;
    v.set_as_c_function(native);
    map->set(zu_stringi(name), v);
}

// A read-only property: the getter native and no setter.
void add_getter(builtin_object kind, const char* name, as_c_function_ptr getter)
{
    method_map* map = new_standard_method_map(kind);
    as_value get;
    get.set_as_c_function(getter);
    smart_ptr<as_property> prop = new (swf::MEMHINT_DEFAULT) as_property(get, as_value());
    if (!map || !prop)
        return;
    as_value v;
    v.set_as_property(prop.get_ptr());
    map->set(zu_stringi(name), v);
}

} // namespace

void standard_method_map_init()
{
    // Entries are filed by kind, so one name can have several natives: toString is registered
    // separately for numbers, booleans, strings and arrays.
    add_native(BUILTIN_OBJECT, "addProperty", as_object_addproperty);
    add_native(BUILTIN_OBJECT, "registerClass", as_object_registerclass);
    add_native(BUILTIN_OBJECT, "hasOwnProperty", as_object_hasownproperty);
    add_native(BUILTIN_OBJECT, "watch", as_object_watch);
    add_native(BUILTIN_OBJECT, "unwatch", as_object_unwatch);
    add_native(BUILTIN_OBJECT, "addEventListener", as_object_add_event_listener);
    add_native(BUILTIN_NUMBER, "toString", as_number_to_string);
    add_native(BUILTIN_NUMBER, "valueOf", as_number_valueof);
    add_native(BUILTIN_BOOLEAN, "toString", as_boolean_to_string);
    add_native(BUILTIN_BOOLEAN, "valueOf", as_boolean_valueof);
    // The String methods.
    add_native(BUILTIN_STRING, "toString", string_to_string);
    add_native(BUILTIN_STRING, "fromCharCode", string_from_char_code);
    add_native(BUILTIN_STRING, "charCodeAt", string_char_code_at);
    add_native(BUILTIN_STRING, "concat", string_concat);
    add_native(BUILTIN_STRING, "indexOf", string_index_of);
    add_native(BUILTIN_STRING, "lastIndexOf", string_last_index_of);
    add_native(BUILTIN_STRING, "slice", string_slice);
    add_native(BUILTIN_STRING, "split", string_split);
    add_native(BUILTIN_STRING, "substring", string_substring);
    add_native(BUILTIN_STRING, "substr", string_substr);
    add_native(BUILTIN_STRING, "toLowerCase", string_to_lowercase);
    add_native(BUILTIN_STRING, "toUpperCase", string_to_uppercase);
    add_native(BUILTIN_STRING, "charAt", string_char_at);
    // Registered as a getter, so script reads the length as a member, without call brackets.
    add_getter(BUILTIN_STRING, "length", string_length);
    // as_s_function::get_member asks this table before the function's own members, so a script
    // member named "call" does not hide the native.
    add_native(BUILTIN_FUNCTION, "call", as_s_function_call);
    // The MovieClip methods.
    register_movieclip_methods([](const char* name, as_c_function_ptr native) {
        // The callback receives each name and native, which leaves the list of methods with the
        // MovieClip code and only the choice of table here.
        add_native(BUILTIN_MOVIECLIP, name, native);
    });
    add_native(BUILTIN_TEXTFIELD, "setTextFormat", set_textformat);
    add_native(BUILTIN_TEXTFIELD, "getTextFormat", get_textformat);
    // The Array methods.
    add_native(BUILTIN_ARRAY, "toString", as_array_tostring);
    add_native(BUILTIN_ARRAY, "push", as_array_push);
    add_native(BUILTIN_ARRAY, "pop", as_array_pop);
    add_native(BUILTIN_ARRAY, "concat", as_array_concat);
    add_native(BUILTIN_ARRAY, "join", as_array_join);
    add_native(BUILTIN_ARRAY, "reverse", as_array_reverse);
    add_native(BUILTIN_ARRAY, "sort", as_array_sort);
    add_native(BUILTIN_ARRAY, "shift", as_array_shift);
    add_native(BUILTIN_ARRAY, "unshift", as_array_unshift);
    add_native(BUILTIN_ARRAY, "slice", as_array_slice);
    add_native(BUILTIN_ARRAY, "splice", as_array_splice);
    add_getter(BUILTIN_ARRAY, "length", as_array_length);
}

void clear_standard_method_map()
{
    // The loop variable is a reference to the slot itself, so the null assigned below reaches the
    // table. With a copy, get_builtin would go on to read a deleted map, and a later init would
    // add to it.
    for (method_map*& map : s_standard_method_map)
    {
        delete_internal(map);
        map = nullptr;
    }
    clear_static_strings();
}

bool get_builtin(builtin_object kind, const zu_stringi& name, as_value* out)
{
    // The kind is used as an array index, so the range test has to come before the slot is read.
    if (kind < 0 || kind >= BUILTIN_COUNT || !s_standard_method_map[kind])
        return false;
    const method_map& map = *s_standard_method_map[kind];
    const int index = map.find_index(name);
    if (index < 0)
        return false;
    // The out pointer may be null when the caller only wants to know whether the name exists.
    if (out)
        *out = map.slot(index).second;
    return true;
}

// The natives live as long as the tables, so members a script has set on one would still be there
// for the next script to use it. This drops that state and leaves the entries registered.
void forget_standard_method_script_state()
{
    for (method_map* map : s_standard_method_map)
    {
        if (!map)
            continue;
        for (const auto& e : *map)
        {
            // Entries that yield no object are passed over, and so are natives that no script has
            // changed.
            as_object* native = e.second.to_object();
            if (native && native->has_script_state())
                native->forget_script_state();
        }
    }
}

void register_as_native_function(const char* name, as_c_function_ptr native)
{
    // The native joins the table of the object kind. This works before standard_method_map_init,
    // since the table is made on demand, but clear_standard_method_map removes it and it must then
    // be registered again.
    add_native(BUILTIN_OBJECT, name, native);
}

} // namespace reel
