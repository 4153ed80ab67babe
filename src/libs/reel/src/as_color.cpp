/*
 * Lets script read and change the colour multipliers of a display character. Each method first
 * resolves its this object to a live character and does nothing when there is none. Changes are
 * made on a copy of the colour transform, which is then handed back to the character whole. In the
 * transform's array the first index is the channel (red, green, blue, alpha) and column 0 is the
 * multiplier.
 */
#include "src/libs/reel/src/as_color.h"

#include <cmath>
#include <cstdint>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"

namespace reel {

namespace {

// The live character of a Color this, or null.
character* target_of(const fn_call& fn)
{
    as_object* self = fn.m_this_ptr;
    if (!self || !self->is(17))
        return nullptr;
    return static_cast<as_color*>(self)->get_target();
}

// The members of a transform object per channel: the percentage and the 0..255 multiplier.
const char* const s_channel_names[4][2] = {{"ra", "rb"}, {"ga", "gb"}, {"ba", "bb"}, {"aa", "ab"}};

player* player_of(const fn_call& fn) { return fn.m_env ? fn.m_env->get_player() : nullptr; }

} // namespace

// The transform is copied once here; later changes to the character do not reach m_saved.
as_color::as_color(player* owner, character* target) : as_object(owner), m_target(target)
{
    if (target)
        m_saved = target->get_cxform();
    builtin_native("getRGB", as_color_getRGB);
    builtin_native("setRGB", as_color_setRGB);
    builtin_native("getTransform", as_color_gettransform);
    builtin_native("setTransform", as_color_settransform);
    as_value ctor;
    ctor.set_as_c_function(as_global_color_ctor);
    set_ctor(ctor);
}

as_color::~as_color() {}

character* as_color::get_target() { return m_target.get_ptr(); }

unsigned color_channel(float multiplier)
{
    // Rounds up: 0.5 gives 127.5 and so 128. Above 1 the result wraps: 1.5 gives 383, whose low 8
    // bits are 127. The negated test also sends NaN to 0.
    const float k = std::ceil(multiplier * 255.0f);
    if (!(k > 0.0f))
        return 0;
    // Converting so large a float to unsigned would be undefined; its low 8 bits are zero anyway.
    if (k >= 4294967296.0f)
        return 0;
    return static_cast<unsigned>(k) & 0xFFu;
}

void as_global_color_ctor(const fn_call& fn)
{
    if (fn.m_nargs != 1)
        return;
    character* ch = object_to_character(fn.arg(0).to_object());
    if (!ch)
        return;
    smart_ptr<as_color> color = new (swf::MEMHINT_DEFAULT) as_color(player_of(fn), ch);
    if (color && fn.m_result)
        fn.m_result->set_as_object(color.get_ptr());
}

void as_color_setRGB(const fn_call& fn)
{
    character* ch = target_of(fn);
    if (!ch || fn.m_nargs < 1)
        return;
    cxform cx = ch->get_cxform();
    const std::int32_t rgb = int_arg(fn, 0);
    // Each byte becomes a factor of 0..1: 0x336699 has red 51, which gives 0.2.
    cx.m_[0][0] = static_cast<float>((rgb >> 16) & 255) / 255.0f;
    cx.m_[1][0] = static_cast<float>((rgb >> 8) & 255) / 255.0f;
    cx.m_[2][0] = static_cast<float>(rgb & 255) / 255.0f;
    ch->set_cxform(cx);
}

void as_color_getRGB(const fn_call& fn)
{
    character* ch = target_of(fn);
    if (!ch || !fn.m_result)
        return;
    const cxform& cx = ch->get_cxform();
    const unsigned rgb = color_channel(cx.m_[0][0]) << 16 | color_channel(cx.m_[1][0]) << 8 | color_channel(cx.m_[2][0]);
    fn.m_result->set_double(rgb);
}

void as_color_gettransform(const fn_call& fn)
{
    character* ch = target_of(fn);
    if (!ch || !fn.m_result)
        return;
    smart_ptr<as_object> t = new (swf::MEMHINT_DEFAULT) as_object(player_of(fn));
    if (!t)
        return;
    const cxform& cx = ch->get_cxform();
    for (int c = 0; c < 4; ++c)
    {
        const unsigned k = color_channel(cx.m_[c][0]);
        // The percentage comes from the rounded channel, not the raw multiplier: 0.5 reads as 128
        // and about 50.2 percent.
        t->set_member(zu_stringi(s_channel_names[c][0]), as_value(static_cast<double>(static_cast<float>(k) / 255.0f * 100.0f)));
        t->set_member(zu_stringi(s_channel_names[c][1]), as_value(static_cast<double>(k)));
    }
    fn.m_result->set_as_object(t.get_ptr());
}

void as_color_settransform(const fn_call& fn)
{
    character* ch = target_of(fn);
    as_object* source = fn.arg(0).to_object();
    if (!ch || fn.m_nargs < 1 || !source)
        return;
    smart_ptr<as_object> hold(source);
    // The cast holds because target_of returned a character only after checking this object's type
    // code.
    const cxform& saved = static_cast<as_color*>(fn.m_this_ptr)->get_saved();
    cxform cx = saved;
    for (int c = 0; c < 4; ++c)
    {
        as_value v;
        // A percentage scales the saved multiplier, so repeated calls do not compound: saved 0.8
        // with "ra" 50 gives 0.4 each time. "rb" is looked at only when "ra" is not found, and
        // replaces the multiplier outright. With neither, the saved value stands.
        float m = saved.m_[c][0];
        if (source->get_member(zu_stringi(s_channel_names[c][0]), &v))
            m = saved.m_[c][0] * (static_cast<float>(v.to_number()) / 100.0f);
        else if (source->get_member(zu_stringi(s_channel_names[c][1]), &v))
            m = static_cast<float>(v.to_number()) / 255.0f;
        cx.m_[c][0] = std::isfinite(m) ? m : 0.0f;
    }
    ch->set_cxform(cx);
}

} // namespace reel
