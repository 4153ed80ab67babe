/*
 * Presents a character's matrix and colour transform to scripts as member objects. Construction
 * runs init, which fills four members from the character; afterwards reads and writes are sorted
 * by standard member number, and names without special handling go to the base object. Writing one
 * of the two own transforms stores the object and passes its values to the character, while the
 * concatenated ones are results that scripts can only read. The character is held weakly, so each
 * use asks for it again and copes with null.
 */
#include "src/libs/reel/src/as_transform.h"

#include "src/libs/reel/src/as_color_transform.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_matrix.h"
#include "src/libs/reel/src/as_standard_member.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"

namespace reel {

as_transform::as_transform(player* owner, character* target) : as_object(owner), m_target(target) { init(); }

as_transform::~as_transform() {}

// Only the link changes: the members stay snapshots of the earlier character until init is run,
// apart from the concatenated colour transform, which follows the new one at its next read.
void as_transform::set_target(character* target) { m_target = target; }

void as_transform::init()
{
    character* ch = get_target();
    if (!ch)
        return;
    // The member link is weak, so this keeps the character alive until all four snapshots are
    // taken.
    smart_ptr<character> hold(ch);
    player* owner = get_player();
    // The two own transforms go through the member store below, which hands the same values
    // back to the character; the concatenated ones are stored directly, as that store refuses
    // them.
    as_value v(new (swf::MEMHINT_DEFAULT) as_color_transform(owner, &ch->get_cxform()));
    builtin_member(zu_stringi("colorTransform"), v);
    v = as_value(new (swf::MEMHINT_DEFAULT) as_color_transform(owner, &ch->get_world_cxform()));
    v.set_flags(as_value::DONT_ENUM);
    as_object::set_member(zu_stringi("concatenatedColorTransform"), v);
    v = as_value(new (swf::MEMHINT_DEFAULT) as_matrix(owner, &ch->get_matrix()));
    builtin_member(zu_stringi("matrix"), v);
    v = as_value(new (swf::MEMHINT_DEFAULT) as_matrix(owner, &ch->get_world_matrix()));
    v.set_flags(as_value::DONT_ENUM);
    as_object::set_member(zu_stringi("concatenatedMatrix"), v);
}

bool as_transform::get_member(const zu_stringi& name, as_value* out)
{
    const as_standard_member member = get_standard_member(name);
    if (member == M_CONCATENATEDMATRIX)
    {
        as_object::get_member(name, out);
        return true;
    }
    if (member == M_CONCATENATEDCOLORTRANSFORM)
    {
        if (as_object::get_member(name, out))
        {
            as_object* o = out->to_object();
            character* ch = get_target();
            // The stored object is updated in place, so a script that kept it from an earlier read
            // sees the new values too. Without a living character it keeps its last values.
            if (o && o->is(28) && ch)
                static_cast<as_color_transform*>(o)->m_cxform = ch->get_world_cxform();
        }
        return true;
    }
    return as_object::get_member(name, out);
}

bool as_transform::set_member(const zu_stringi& name, const as_value& v)
{
    const as_standard_member member = get_standard_member(name);
    switch (member)
    {
    case M_MATRIX:
    {
        as_object* o = v.to_object();
        // The kind test must come before the cast below. A value of another kind is dropped, yet
        // the call reports the name as handled.
        if (!o || !o->is(26))
            return true;
        // The member keeps the script's own object while the character gets its values, so a later
        // change to that object reaches the character only when it is assigned again.
        as_object::set_member(name, v);
        if (character* ch = get_target())
            ch->set_matrix(static_cast<as_matrix*>(o)->m_matrix);
        return true;
    }
    case M_COLORTRANSFORM:
    {
        as_object* o = v.to_object();
        if (!o || !o->is(28))
            return true;
        as_object::set_member(name, v);
        if (character* ch = get_target())
            ch->set_cxform(static_cast<as_color_transform*>(o)->m_cxform);
        return true;
    }
    case M_CONCATENATEDMATRIX:
    case M_CONCATENATEDCOLORTRANSFORM:
        // Reported as handled without storing, which is why init writes these two through the base
        // class.
        return true;
    default:
        return as_object::set_member(name, v);
    }
}

void as_global_transform_ctor(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    // Exactly one argument counts; with two, the result is null even if the first is a character.
    character* ch = fn.m_nargs == 1 ? object_to_character(fn.arg(0).to_object()) : nullptr;
    if (!ch)
    {
        fn.m_result->set_as_object(nullptr);
        return;
    }
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    fn.m_result->set_as_object(new (swf::MEMHINT_DEFAULT) as_transform(owner, ch));
}

} // namespace reel
