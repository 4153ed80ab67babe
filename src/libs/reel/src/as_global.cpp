/*
 * Fills a player's global object with native functions and ready-made objects, and turns property
 * numbers into member access. action_init also records the starting tick in the player's script
 * heap, where get_script_start_ticks finds it when the interpreter works out a script's running
 * time. get_property and set_property share one name table and go through the object's own
 * get_member and set_member, so the object decides what a name such as _x means.
 */
#include "src/libs/reel/src/as_global.h"

#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_boolean.h"
#include "src/libs/reel/src/as_broadcaster.h"
#include "src/libs/reel/src/as_color.h"
#include "src/libs/reel/src/as_date.h"
#include "src/libs/reel/src/as_flash.h"
#include "src/libs/reel/src/as_global_functions.h"
#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/as_key.h"
#include "src/libs/reel/src/as_math.h"
#include "src/libs/reel/src/as_mcloader.h"
#include "src/libs/reel/src/as_netstream.h"
#include "src/libs/reel/src/as_sound.h"
#include "src/libs/reel/src/as_movieclip.h"
#include "src/libs/reel/src/as_number.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_selection.h"
#include "src/libs/reel/src/as_textformat.h"
#include "src/libs/reel/src/as_string.h"
#include "src/libs/reel/src/as_timers.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/base/zu_timer.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/script_heap.h"

namespace reel {

namespace {

// Sizes the name table and bounds both property functions. The position in the table is the number
// that scripts' actions carry, so the order must not change: 4 is _currentframe and 13 is _name. A
// count larger than the list would leave null names at the end.
constexpr int PROPERTY_COUNT = 22;

// Property 19 names no built-in member: it reads and writes an ordinary member of that name.
const char* const s_property_names[PROPERTY_COUNT] = {
    "_x",        "_y",           "_xscale",      "_yscale",   "_currentframe", "_totalframes",
    "_alpha",    "_visible",     "_width",       "_height",   "_rotation",     "_target",
    "_framesloaded", "_name",    "_droptarget",  "_url",      "_highquality",  "_focusrect",
    "_soundbuftime", "@@ mystery", "_xmouse",    "_ymouse"};

// A global function: a native function object of no player, hidden from for-in.
void install_native(as_object* global, const char* name, as_c_function_ptr native)
{
    as_value v;
    v.set_as_c_function(native);
    global->builtin_member(zu_stringi(name), v);
}

// Callers pass the raw pointer of a temporary smart pointer, which keeps the object alive until
// the install_object call has returned.
void install_object(as_object* global, const char* name, as_object* object)
{
    as_value v(object);
    global->builtin_member(zu_stringi(name), v);
}

} // namespace

void action_init(player* p, as_object* global)
{
    if (!global)
        return;
    // Scripts measure their time from this tick; when there is no heap for the player, nothing is
    // recorded.
    if (script_heap* heap = get_script_heap(p))
        heap->set_start_ticks(zu_timer::get_ticks());
    if (p)
        global->set_alive_mark(p->get_current_stamp());
    // The table is sized before the 29 members below go in.
    global->get_members().set_raw_capacity(32);
    // In the order of the standard table: names that differ only in case find the first.
    install_native(global, "trace", as_global_trace);
    install_native(global, "Object", as_global_object_ctor);
    install_native(global, "Sound", as_global_sound_ctor);
    // Array, like Selection, math, Key, AsBroadcaster and flash, is an object built by its own
    // init function, while the other names, $version aside, are bare natives.
    install_object(global, "Array", array_init(p).get_ptr());
    install_native(global, "MovieClip", as_global_movieclip_ctor);
    install_native(global, "TextField", as_global_textfield_ctor);
    install_native(global, "TextFormat", as_global_textformat_ctor);
    install_native(global, "MovieClipLoader", as_global_mcloader_ctor);
    install_native(global, "String", as_global_string_ctor);
    install_native(global, "Number", as_global_number_ctor);
    install_native(global, "Boolean", as_global_boolean_ctor);
    install_native(global, "Color", as_global_color_ctor);
    install_native(global, "Date", as_global_date_ctor);
    install_object(global, "Selection", selection_init(p).get_ptr());
    install_native(global, "ASSetPropFlags", as_global_assetpropflags);
    install_native(global, "NetStream", as_global_netstream_ctor);
    install_native(global, "NetConnection", as_global_netconnection_ctor);
    // Member names compare without case, so a script's Math finds this entry.
    install_object(global, "math", math_init(p).get_ptr());
    install_object(global, "Key", key_init(p).get_ptr());
    install_object(global, "AsBroadcaster", broadcaster_init(p).get_ptr());
    install_object(global, "flash", flash_init(p).get_ptr());
    install_native(global, "setInterval", as_global_setinterval);
    install_native(global, "clearInterval", as_global_clearinterval);
    install_native(global, "getVersion", as_global_get_version);
    install_native(global, "parseFloat", as_global_parse_float);
    install_native(global, "parseInt", as_global_parse_int);
    install_native(global, "isNaN", as_global_isnan);
    // A plain string member with a fixed text; getVersion() instead asks get_reel_version on each
    // call. With a player, the text is the player's own constant string.
    as_value version;
    if (p)
        version.set_zu_string(*p->get_const_string(zu_string("reel")));
    else
        version.set_string("reel");
    global->builtin_member("$version", version);
    install_native(global, "getActiveController", as_global_get_active_controller);
}

// Returns the recorded tick itself, and the interpreter subtracts it from the current one: a start
// of 5000 and a present tick of 5250 give a script 250. With no heap the answer is 0, so that
// subtraction yields the whole tick count.
std::uint64_t get_script_start_ticks(const player* p)
{
    script_heap* heap = get_script_heap(const_cast<player*>(p));
    return heap ? heap->get_start_ticks() : 0;
}

as_value get_property(as_object* object, int number)
{
    as_value v;
    // The cast lets one comparison reject both ends: -1 becomes 4294967295, far above the last
    // valid number, 21.
    if (static_cast<unsigned>(number) >= PROPERTY_COUNT)
    {
        log_error("error: invalid property query, property number %d\n", number);
        return v;
    }
    // A null object gives undefined without a log line, unlike a number out of range. The answer
    // of get_member is not looked at, so a missing member raises no error here.
    if (object)
        object->get_member(zu_stringi(s_property_names[number]), &v);
    return v;
}

void set_property(as_object* object, int number, const as_value& v)
{
    // The number must be tested before it indexes the name table, as it comes from a script's
    // operand.
    if (static_cast<unsigned>(number) >= PROPERTY_COUNT)
    {
        log_error("error: invalid set_property, property number %d\n", number);
        return;
    }
    // A null object is ignored silently, and the answer of set_member is dropped, so the caller
    // does not learn whether the object took the value.
    if (object)
        object->set_member(zu_stringi(s_property_names[number]), v);
}

} // namespace reel
