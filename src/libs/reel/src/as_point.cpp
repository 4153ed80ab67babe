/*
 * Implements a script object with two coordinates, whose methods are natives that take the object
 * from the call. Adding and subtracting leave both operands alone and hand a new point back
 * through the call's result, while normalizing changes the this object in place and sets no
 * result. Operands are checked for their kind before use, so a call on another kind of object
 * changes nothing.
 */
#include "src/libs/reel/src/as_point.h"

#include <cmath>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

namespace {

// Null for a null object as well as for one of another kind. The cast is only valid because the
// type test comes first.
as_point* point_of(as_object* object) { return object && object->is(25) ? static_cast<as_point*>(object) : nullptr; }

player* player_of(const fn_call& fn) { return fn.m_env ? fn.m_env->get_player() : nullptr; }

void answer_point(const fn_call& fn, float x, float y)
{
    smart_ptr<as_point> p = new (swf::MEMHINT_DEFAULT) as_point(player_of(fn), x, y);
    if (p && fn.m_result)
        fn.m_result->set_as_object(p.get_ptr());
}

} // namespace

as_point::as_point(player* owner, float x, float y) : as_object(owner), m_point(x, y)
{
    static const struct
    {
        const char* name;
        as_c_function_ptr native;
    } methods[] = {{"add", as_point_add}, {"subtract", as_point_subtract}, {"normalize", as_point_normalize}};
    for (const auto& method : methods)
        builtin_native(method.name, method.native);
}

bool as_point::get_member(const zu_stringi& name, as_value* out)
{
    // The length is worked out from the coordinates at each read, so it cannot go stale after a
    // write to x or y.
    if (name == "x")
        out->set_double(m_point.m_x);
    else if (name == "y")
        out->set_double(m_point.m_y);
    else if (name == "length")
        out->set_double(m_point.get_length());
    else
        return as_object::get_member(name, out);
    return true;
}

bool as_point::set_member(const zu_stringi& name, const as_value& v)
{
    // Narrowing to float loses digits: a script that stores 0.1 reads back about 0.1000000015.
    if (name == "x")
        m_point.m_x = static_cast<float>(v.to_number());
    else if (name == "y")
        m_point.m_y = static_cast<float>(v.to_number());
    else
        return as_object::set_member(name, v);
    return true;
}

void as_global_point_ctor(const fn_call& fn)
{
    // Exactly two arguments are used; one or three give the point (0, 0).
    if (fn.m_nargs == 2)
        answer_point(fn, static_cast<float>(fn.arg(0).to_number()), static_cast<float>(fn.arg(1).to_number()));
    else
        answer_point(fn, 0.0f, 0.0f);
}

void as_point_add(const fn_call& fn)
{
    as_point* self = point_of(fn.m_this_ptr);
    as_point* other = point_of(fn.arg(0).to_object());
    if (self && other)
        answer_point(fn, self->m_point.m_x + other->m_point.m_x, self->m_point.m_y + other->m_point.m_y);
}

void as_point_subtract(const fn_call& fn)
{
    as_point* self = point_of(fn.m_this_ptr);
    as_point* other = point_of(fn.arg(0).to_object());
    if (self && other)
        answer_point(fn, self->m_point.m_x - other->m_point.m_x, self->m_point.m_y - other->m_point.m_y);
}

void as_point_normalize(const fn_call& fn)
{
    as_point* self = point_of(fn.m_this_ptr);
    if (!self || fn.m_nargs < 1)
        return;
    const float length = static_cast<float>(fn.arg(0).to_number());
    if (length == 0.0f)
        return;
    // The factor is fixed before either coordinate changes, since the length depends on both. For
    // (3, 4) and a requested length of 10 it is 10 / 5 = 2, which gives (6, 8).
    const float f = length / self->m_point.get_length();
    self->m_point.m_x *= f;
    self->m_point.m_y *= f;
}

} // namespace reel
