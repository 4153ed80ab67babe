#include "src/libs/reel/src/as_timers.h"

#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"

namespace reel {

namespace {

player* block_player(const fn_call& fn) { return fn.m_env ? fn.m_env->get_player() : nullptr; }

root* root_of(player* p) { return p ? p->get_root() : nullptr; }

} // namespace

as_timer::as_timer(const as_value& this_value, const as_value& function, double interval_ms, const fn_call& fn,
                   int first_param)
    : as_object(block_player(fn)),
      m_interval(static_cast<float>(static_cast<float>(interval_ms) / 1000.0)),
      m_this(this_value),
      m_function(function),
      m_elapsed(0.0f)
{
    for (int i = first_param; i < fn.m_nargs; ++i)
        m_params.push_back(fn.arg(i));
    m_root = root_of(get_player());
    if (root* r = m_root.get_ptr())
        r->get_frame_listeners().add(this);
}

as_timer::~as_timer() {}

void as_timer::advance(float dt)
{
    m_elapsed += dt;
    if (!(m_elapsed >= m_interval))
        return;
    m_elapsed = 0.0f;
    // Copies: the call may clear this timer or replace what it holds.
    const as_value function = m_function;
    const as_value self = m_this;
    as_environment env(get_player());
    for (int i = m_params.size() - 1; i >= 0; --i)
        env.push(m_params[i]);
    call_method(function, &env, self, m_params.size(), env.get_top_index(), "timer");
}

void as_timer::clear()
{
    if (root* r = m_root.get_ptr())
        r->get_frame_listeners().remove(this);
}

void as_timer::mark_references(int mark, object_list& pending)
{
    as_object::mark_references(mark, pending);
    const auto reach = [&](const as_value& v) {
        as_object* o = v.to_object();
        if (o && o->get_alive_mark() != mark)
        {
            o->set_alive_mark(mark);
            pending.push_back(o);
        }
    };
    reach(m_this);
    reach(m_function);
    for (int i = 0; i < m_params.size(); ++i)
        reach(m_params[i]);
}

void as_timer::clear_own_refs(as_object* target, object_list& pending)
{
    as_object::clear_own_refs(target, pending);
    const auto cut = [&](as_value& v) {
        as_object* o = v.to_object();
        if (!o)
            return;
        if (o == target)
            v.set_double(0.0);
        else
            pending.push_back(o);
    };
    cut(m_this);
    cut(m_function);
    for (int i = 0; i < m_params.size(); ++i)
        cut(m_params[i]);
}

void as_global_setinterval(const fn_call& fn)
{
    as_value function;
    as_value self;
    int next = 1;
    const as_value& first = fn.arg(0);
    if (first.is_function())
        function = first;
    else
    {
        self = first;
        next = 2;
        // Only a string names the method; a null object or no object has none.
        if (as_object* object = first.to_object())
            object->get_member(zu_stringi(fn.arg(1).to_zu_string().c_str()), &function);
    }
    smart_ptr<as_timer> timer;
    if (function.is_function() && fn.m_nargs > next)
        timer = new (swf::MEMHINT_DEFAULT) as_timer(self, function, fn.arg(next).to_number(), fn, next + 1);
    if (fn.m_result)
        fn.m_result->set_as_object(timer.get_ptr());
}

void as_global_clearinterval(const fn_call& fn)
{
    if (fn.m_nargs != 1)
        return;
    as_object* object = fn.arg(0).to_object();
    if (object && object->is(37))
        static_cast<as_timer*>(object)->clear();
}

} // namespace reel
