#include "src/libs/reel/src/as_standard.h"

#include "src/libs/reel/src/as_s_function.h"

#include "src/libs/reel/src/as_movieclip.h"

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

namespace {

typedef hash<zu_stringi, as_value> method_map;

method_map* s_standard_method_map[BUILTIN_COUNT] = {};

method_map* new_standard_method_map(builtin_object kind)
{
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

} // namespace

void standard_method_map_init()
{
    add_native(BUILTIN_OBJECT, "addProperty", as_object_addproperty);
    add_native(BUILTIN_OBJECT, "registerClass", as_object_registerclass);
    add_native(BUILTIN_OBJECT, "hasOwnProperty", as_object_hasownproperty);
    add_native(BUILTIN_OBJECT, "watch", as_object_watch);
    add_native(BUILTIN_OBJECT, "unwatch", as_object_unwatch);
    add_native(BUILTIN_OBJECT, "addEventListener", as_object_add_event_listener);
    add_native(BUILTIN_FUNCTION, "call", as_s_function_call);
    // The MovieClip methods.
    register_movieclip_methods([](const char* name, as_c_function_ptr native) {
        add_native(BUILTIN_MOVIECLIP, name, native);
    });
}

void clear_standard_method_map()
{
    for (method_map*& map : s_standard_method_map)
    {
        delete_internal(map);
        map = nullptr;
    }
    clear_static_strings();
}

bool get_builtin(builtin_object kind, const zu_stringi& name, as_value* out)
{
    if (kind < 0 || kind >= BUILTIN_COUNT || !s_standard_method_map[kind])
        return false;
    const method_map& map = *s_standard_method_map[kind];
    const int index = map.find_index(name);
    if (index < 0)
        return false;
    if (out)
        *out = map.slot(index).second;
    return true;
}

void register_as_native_function(const char* name, as_c_function_ptr native)
{
    add_native(BUILTIN_OBJECT, name, native);
}

} // namespace reel
