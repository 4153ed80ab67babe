#include "src/libs/reel/src/as_timers.h"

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
      m_callee(function.to_function())
{
    for (int i = first_param; i < fn.m_nargs; ++i)
        m_params.push_back(fn.arg(i));
    m_root = root_of(get_player());
    if (root* r = m_root.get_ptr())
        r->get_frame_listeners().add(this, m_interval);
}

as_timer::~as_timer() {}

namespace {

// One call of the timer's function on a context: its arguments pushed, the result dropped.
[[gnu::always_inline]] inline void call_timer(as_function* f, const as_value& self, const array<as_value>& params,
                                              as_environment* env)
{
    for (int i = params.size() - 1; i >= 0; --i)
        env->push(params[i]);
    as_value result;
    (*f)(fn_call(&result, self.to_object(), &self, env, params.size(), env->get_top_index(), "timer"));
}

// The rare call without the player's spare context (the player is gone, a call made during
// another took it, or no memory): on a context of its own, kept out of the frame's path.
[[gnu::noinline]] void call_timer_on_own_context(as_function* f, const as_value& self,
                                                 const array<as_value>& params, player* owner)
{
    as_environment local(owner);
    call_timer(f, self, params, &local);
}

} // namespace

void as_timer::advance(float)
{
    as_function* f = m_callee;
    if (!f)
        return;
    // The call may clear this timer or replace what it holds: the function and the this value
    // are held here through it. A this value that is no object (a timer made with a function)
    // needs no copy that counts.
    const smart_ptr<as_function> function = f;
    as_value self;
    if (!m_this.is_undefined())
        self = m_this;
    player* owner = get_player();
    as_environment* env = owner ? owner->take_call_environment() : nullptr;
    if (!env)
    {
        call_timer_on_own_context(f, self, m_params, owner);
        return;
    }
    call_timer(f, self, m_params, env);
    // The call may have ended the player: the context's own link tells.
    if (player* still = env->get_player())
        still->give_back_call_environment(env);
    else
        delete_internal(env);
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
    m_callee = m_function.to_function();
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
