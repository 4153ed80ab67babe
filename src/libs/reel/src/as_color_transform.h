#pragma once
// flash.geom.ColorTransform: the eight values of a colour transform as members "redMultiplier"
// .. "alphaOffset" (multipliers plain factors, offsets in 0..255 colour units) and the write-only
// "rgb", which makes the colour opaque in that colour. Bound to no character.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class player;
struct fn_call;

// The member numbers of a ColorTransform; 10 for every other name.
enum as_color_transform_member
{
    CT_RED_MULTIPLIER = 1,
    CT_GREEN_MULTIPLIER,
    CT_BLUE_MULTIPLIER,
    CT_ALPHA_MULTIPLIER,
    CT_RED_OFFSET,
    CT_GREEN_OFFSET,
    CT_BLUE_OFFSET,
    CT_ALPHA_OFFSET,
    CT_RGB,
    CT_NONE
};

as_color_transform_member get_color_transform_member(const zu_stringi& name);

class as_color_transform : public as_object
{
public:
    // The identity for a null transform.
    as_color_transform(player* owner, const cxform* cx);

    bool is(int code) const override { return code == 28 || code == 0; }
    // The eight values by name; "rgb" reads undefined.
    bool get_member(const zu_stringi& name, as_value* out) override;
    bool set_member(const zu_stringi& name, const as_value& v) override;
    using as_object::get_member;
    using as_object::set_member;

    cxform m_cxform;
};

void as_global_color_transform_ctor(const fn_call& fn);

} // namespace reel
