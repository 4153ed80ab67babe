/*
 * Builds the flash package object that action_init places on the global object. Each init function
 * allocates one object, installs its members, with nested objects coming from their own init
 * functions, and returns it in a smart pointer. A null allocation is returned at once, before any
 * member is touched.
 */
#include "src/libs/reel/src/as_flash.h"

#include "src/libs/reel/src/as_color_transform.h"
#include "src/libs/reel/src/as_matrix.h"
#include "src/libs/reel/src/as_point.h"
#include "src/libs/reel/src/as_transform.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/player.h"

namespace reel {

namespace {

void install(as_object* object, const char* name, const as_value& value)
{
    as_value v(value);
    object->builtin_member(zu_stringi(name), v);
}

} // namespace

smart_ptr<as_object> flash_init(player* p)
{
    smart_ptr<as_object> flash = new (swf::MEMHINT_DEFAULT) as_object(p);
    if (!flash)
        return flash;
    // The smart pointer from geom_init is a temporary that lives until this statement ends, so the
    // raw pointer taken from it is still valid while install stores the value.
    install(flash.get_ptr(), "geom", as_value(geom_init(p).get_ptr()));
    install(flash.get_ptr(), "Events", as_value(event_init(p).get_ptr()));
    return flash;
}

smart_ptr<as_object> geom_init(player* p)
{
    smart_ptr<as_object> geom = new (swf::MEMHINT_DEFAULT) as_object(p);
    if (!geom)
        return geom;
    geom->builtin_native("Point", as_global_point_ctor);
    geom->builtin_native("Matrix", as_global_matrix_ctor);
    geom->builtin_native("Transform", as_global_transform_ctor);
    geom->builtin_native("ColorTransform", as_global_color_transform_ctor);
    return geom;
}

smart_ptr<as_object> event_init(player* p)
{
    smart_ptr<as_object> events = new (swf::MEMHINT_DEFAULT) as_event(p);
    if (!events)
        return events;
    install(events.get_ptr(), "MouseEvent", as_value(mouse_event_init(p).get_ptr()));
    return events;
}

smart_ptr<as_object> mouse_event_init(player* p)
{
    smart_ptr<as_object> mouse = new (swf::MEMHINT_DEFAULT) as_mouse_event(p);
    if (!mouse)
        return mouse;
    // The player's permanent copy, so that every read refers to the same string.
    as_value click;
    // The string table belongs to a player; without one the static strings supply the same text,
    // so CLICK reads "click" either way.
    if (p)
        click.set_zu_string(*p->get_const_string(zu_string("click")));
    else
        click.set_zu_string(*get_static_string(zu_string("click")));
    install(mouse.get_ptr(), "CLICK", click);
    return mouse;
}

} // namespace reel
