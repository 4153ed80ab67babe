/*
 * Exposes a colour transform to script as named numeric members. A name is first turned into a
 * member number, and the number then selects a cell of the transform; names without a number go to
 * the plain object's members. The constructor fills the same cells by position, so the enum order,
 * the name table and the argument order must agree.
 */
#include "src/libs/reel/src/as_color_transform.h"

#include <cstdint>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

namespace {

// The field of a member number 1 .. 8.
float& field(cxform& cx, int member)
{
    // Multipliers 1 .. 4 then offsets 5 .. 8, each red, green, blue, alpha.
    return member <= CT_ALPHA_MULTIPLIER ? cx.m_[member - CT_RED_MULTIPLIER][0] : cx.m_[member - CT_RED_OFFSET][1];
}

} // namespace

// The table follows the enum, so index 4, "redOffset", becomes 1 + 4 = CT_RED_OFFSET. A new name
// has to go in at the same place in both.
as_color_transform_member get_color_transform_member(const zu_stringi& name)
{
    static const char* const names[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                        "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset",
                                        "rgb"};
    for (int i = 0; i < 9; ++i)
        if (name == names[i])
            return static_cast<as_color_transform_member>(CT_RED_MULTIPLIER + i);
    return CT_NONE;
}

as_color_transform::as_color_transform(player* owner, const cxform* cx) : as_object(owner)
{
    if (cx)
        m_cxform = *cx;
}

// Reading "rgb" still counts as found, so the lookup does not go on to the plain object.
bool as_color_transform::get_member(const zu_stringi& name, as_value* out)
{
    const as_color_transform_member member = get_color_transform_member(name);
    if (member == CT_NONE)
        return as_object::get_member(name, out);
    if (member == CT_RGB)
        out->set_undefined();
    else
        out->set_double(field(m_cxform, member));
    return true;
}

bool as_color_transform::set_member(const zu_stringi& name, const as_value& v)
{
    const as_color_transform_member member = get_color_transform_member(name);
    if (member == CT_NONE)
        return as_object::set_member(name, v);
    if (member == CT_RGB)
    {
        // Zero multipliers drop the source colour and the offsets supply the new one: 0x336699
        // gives offsets 51, 102 and 153, with alpha 255.
        const std::int32_t rgb = to_int(v.to_number());
        for (int c = 0; c < 4; ++c)
            m_cxform.m_[c][0] = 0.0f;
        m_cxform.m_[0][1] = static_cast<float>((rgb >> 16) & 255);
        m_cxform.m_[1][1] = static_cast<float>((rgb >> 8) & 255);
        m_cxform.m_[2][1] = static_cast<float>(rgb & 255);
        m_cxform.m_[3][1] = 255.0f;
    }
    else
        field(m_cxform, member) = finite_or_zero(static_cast<float>(v.to_number()));
    return true;
}

void as_global_color_transform_ctor(const fn_call& fn)
{
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    // Starts from the default transform, so two arguments set the red and green multipliers and
    // leave the other six values alone.
    smart_ptr<as_color_transform> ct = new (swf::MEMHINT_DEFAULT) as_color_transform(owner, nullptr);
    if (!ct)
        return;
    // redMultiplier .. alphaMultiplier, then redOffset .. alphaOffset; more than eight arguments
    // use none.
    if (fn.m_nargs >= 1 && fn.m_nargs <= 8)
        for (int i = 0; i < fn.m_nargs; ++i)
            field(ct->m_cxform, CT_RED_MULTIPLIER + i) = finite_or_zero(static_cast<float>(fn.arg(i).to_number()));
    if (fn.m_result)
        fn.m_result->set_as_object(ct.get_ptr());
}

} // namespace reel
