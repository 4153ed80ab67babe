/*
 * Builds an object with a single native that looks up a character and sends it the set-focus
 * event, reporting through the call's result whether one was found.
 */
#include "src/libs/reel/src/as_selection.h"

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"

namespace reel {

smart_ptr<as_object> selection_init(player* p)
{
    smart_ptr<as_object> selection = new (swf::MEMHINT_DEFAULT) as_selection(p);
    if (!selection)
        return selection;
    selection->builtin_native("setFocus", as_selection_setfocus);
    return selection;
}

void as_selection_setfocus(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    // Stored first, so that the early returns below already answer false.
    fn.m_result->set_bool(false);
    if (!fn.m_this_ptr || !fn.m_this_ptr->is(24) || fn.m_nargs < 1 || !fn.m_env)
        return;
    character* target = object_to_character(fn.m_env->find_target(fn.arg(0)));
    if (!target)
        return;
    // A handler may drop other references to the character; this one keeps it alive until on_event
    // returns.
    smart_ptr<character> hold(target);
    event_id ev;
    ev.m_id = event_id::SETFOCUS;
    target->on_event(ev);
    fn.m_result->set_bool(true);
}

} // namespace reel
