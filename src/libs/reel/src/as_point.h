#pragma once
// flash.geom.Point: x and y (single precision) with the computed length, add, subtract and
// normalize.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class player;
struct fn_call;

class as_point : public as_object
{
public:
    as_point(player* owner, float x, float y);

    bool is(int code) const override { return code == 25 || code == 0; }
    // "x" and "y" are the coordinates, "length" is computed; other names are members.
    bool get_member(const zu_stringi& name, as_value* out) override;
    // "x" and "y" store the value's number; every other name, "length" too, is a member.
    bool set_member(const zu_stringi& name, const as_value& v) override;
    using as_object::get_member;
    using as_object::set_member;

    point m_point;
};

void as_global_point_ctor(const fn_call& fn);
void as_point_add(const fn_call& fn);
void as_point_subtract(const fn_call& fn);
void as_point_normalize(const fn_call& fn);

} // namespace reel
