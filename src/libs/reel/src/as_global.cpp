#include "src/libs/reel/src/as_global.h"

#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_string.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/zu_timer.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/script_heap.h"

namespace reel {

namespace {

constexpr int PROPERTY_COUNT = 22;

// Property 19 names no built-in member: it reads and writes an ordinary member of that name.
const char* const s_property_names[PROPERTY_COUNT] = {
    "_x",        "_y",           "_xscale",      "_yscale",   "_currentframe", "_totalframes",
    "_alpha",    "_visible",     "_width",       "_height",   "_rotation",     "_target",
    "_framesloaded", "_name",    "_droptarget",  "_url",      "_highquality",  "_focusrect",
    "_soundbuftime", "@@ mystery", "_xmouse",    "_ymouse"};

} // namespace

void action_init(player* p, as_object* global)
{
    if (!global)
        return;
    if (script_heap* heap = get_script_heap(p))
        heap->set_start_ticks(zu_timer::get_ticks());
    as_value version;
    if (p)
        version.set_zu_string(*p->get_const_string(zu_string("reel")));
    else
        version.set_string("reel");
    global->builtin_member("$version", version);

    as_value array_ctor(array_init(p));
    global->builtin_member("Array", array_ctor);
    as_value string_ctor;
    string_ctor.set_as_c_function(as_global_string_ctor);
    global->builtin_member("String", string_ctor);
}

std::uint64_t get_script_start_ticks(const player* p)
{
    script_heap* heap = get_script_heap(const_cast<player*>(p));
    return heap ? heap->get_start_ticks() : 0;
}

as_value get_property(as_object* object, int number)
{
    as_value v;
    if (static_cast<unsigned>(number) >= PROPERTY_COUNT)
    {
        log_error("error: invalid property query, property number %d\n", number);
        return v;
    }
    if (object)
        object->get_member(zu_stringi(s_property_names[number]), &v);
    return v;
}

void set_property(as_object* object, int number, const as_value& v)
{
    if (static_cast<unsigned>(number) >= PROPERTY_COUNT)
    {
        log_error("error: invalid set_property, property number %d\n", number);
        return;
    }
    if (object)
        object->set_member(zu_stringi(s_property_names[number]), v);
}

} // namespace reel
