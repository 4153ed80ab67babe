/*
 * Runs a script function's body in an environment picked from the call, the this object and the
 * function's target. A call opens a frame, binds the arguments as locals or registers, executes
 * the action range, then cuts the stack, locals and registers back, so nested calls can share one
 * environment. The scope objects captured at the definition are handed to the body and are also
 * visited when references are marked or cleared. Function.call enters by the same call operator,
 * with an environment of its own.
 */
#include "src/libs/reel/src/as_s_function.h"

#include <initializer_list>

#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"

namespace reel {

as_s_function::as_s_function(player* owner, const action_buffer& buffer, int start,
                             const array<with_stack_entry>& with_stack)
    : as_function(owner), m_action_buffer(buffer), m_with_stack(with_stack), m_start(start), m_length(0),
      m_is_function2(false), m_local_register_count(0), m_function2_flags(0)
{
    // as_s_function_call finds the function to run through get_this_ptr, so the function has to
    // name itself here.
    set_this_ptr(this);
}

as_s_function::~as_s_function() {}

bool as_s_function::get_member(const zu_stringi& name, as_value* out)
{
    if (get_builtin(BUILTIN_FUNCTION, name, out))
        return true;
    return as_function::get_member(name, out);
}

void as_s_function::mark_references(int mark, object_list& pending)
{
    as_function::mark_references(mark, pending);
    for (int i = 0; i < m_with_stack.size(); ++i)
        reach(m_with_stack[i].m_object.get_ptr(), mark, pending);
}

void as_s_function::clear_own_refs(as_object* target, object_list& pending)
{
    as_function::clear_own_refs(target, pending);
    for (int i = 0; i < m_with_stack.size(); ++i)
    {
        // A reference to the target is emptied but its entry stays, so the other scope entries
        // keep their positions. Other objects are queued so that the walk goes on through them.
        as_object* o = m_with_stack[i].m_object.get_ptr();
        if (o == target)
            m_with_stack[i].m_object = nullptr;
        else if (o)
            pending.push_back(o);
    }
}

int as_s_function::register_window() const
{
    int highest = m_local_register_count;
    for (int i = 0; i < m_args.size(); ++i)
        if (m_args[i].m_register > highest)
            highest = m_args[i].m_register;
    // Preloads fill registers from 1 upward, so their count is also the highest register they use.
    // With a declared count of 2, a parameter in register 4 and three preloads, the highest is 4
    // and the window is 5.
    int preloads = 0;
    for (std::uint16_t flag : {PRELOAD_THIS, PRELOAD_ARGUMENTS, PRELOAD_SUPER, PRELOAD_ROOT, PRELOAD_PARENT,
                               PRELOAD_GLOBAL})
        if (m_function2_flags & flag)
            ++preloads;
    if (preloads > highest)
        highest = preloads;
    return highest + 1;
}

namespace {
as_value object_value(as_object* o)
{
    as_value v;
    v.set_as_object(o);
    return v;
}
} // namespace

void as_s_function::operator()(const fn_call& fn)
{
    // m_target is weak, and the body may remove the character; this reference keeps it alive until
    // the call ends.
    smart_ptr<character> target(m_target.get_ptr());

    as_environment* env = fn.m_env;
    if (fn.m_this_ptr)
        if (as_environment* own = fn.m_this_ptr->get_environment())
            env = own;

    as_object* self = fn.m_this_ptr;
    if (self)
    {
        // An object can name another one as its this. The body sees that one, while super is still
        // taken from fn.m_this_ptr.
        if (as_object* real = self->get_this_ptr())
            self = real;
    }
    else
    {
        self = env->get_target_object();
    }

    if (target && target->is(1))
    {
        // The target's own environment replaces the one chosen above when the target has a nonzero
        // depth, or has no parent and an id of -1. The this value is already settled and does not
        // change with it.
        character* parent = target->get_parent();
        if (target->get_depth() != 0 || (!parent && target->get_id() == -1))
            if (as_environment* own = target->get_environment())
                env = own;
    }

    // The size is read before the first entry is added, so the final resize drops that entry
    // together with the frame's locals.
    const int frames = env->get_locals().size();
    env->add_local(zu_string(), as_value());

    const int nargs = fn.m_nargs;
    smart_ptr<as_array> arguments;
    int window = 0;
    if (!m_is_function2)
    {
        // Only passed parameters become locals: an unpassed one is looked up (and assigned)
        // like any other free name.
        for (int i = 0; i < nargs && i < m_args.size(); ++i)
            env->add_local(m_args[i].m_name, fn.arg(i));
        env->set_local("this", object_value(self));
        if (fn.m_this_ptr)
            env->add_local("super", object_value(fn.m_this_ptr->get_proto()));
    }
    else
    {
        window = register_window();
        array<as_value>& regs = env->m_local_register;
        const int base = regs.size();
        // The window lies above the registers of the calling function. With base 10 and window 5,
        // register 0 is entry 14 and register 4 is entry 10.
        regs.resize(base + window);
        // Register r is entry (size - 1 - r).
        auto reg = [&](int r) -> as_value& { return regs[base + window - 1 - r]; };
        // Parameters are written before the preloads, so a preload that lands on the same register
        // replaces the argument.
        for (int i = 0; i < nargs && i < m_args.size(); ++i)
        {
            if (m_args[i].m_register == 0)
                env->add_local(m_args[i].m_name, fn.arg(i));
            else
                reg(m_args[i].m_register) = fn.arg(i);
        }
        const std::uint16_t flags = m_function2_flags;
        // The array is skipped only when suppress is set without preload: flags 0x0008 skip it,
        // while 0x0000 needs it for the local and 0x000C for the register.
        if ((flags & (PRELOAD_ARGUMENTS | SUPPRESS_ARGUMENTS)) != SUPPRESS_ARGUMENTS)
        {
            arguments = new (swf::MEMHINT_DEFAULT) as_array(env->get_player());
            if (arguments)
                for (int j = 0; j < nargs; ++j)
                    arguments->push(fn.arg(j));
        }
        // Without a this object there is no super: its register keeps its number but stays
        // undefined and no local is made, as in the DefineFunction form.
        const bool has_super = fn.m_this_ptr != nullptr;
        const as_value super_value = has_super ? object_value(fn.m_this_ptr->get_proto()) : as_value();
        // Preloads take consecutive registers in the fixed order of the tests below, and an absent
        // one leaves no gap: with only this and root set, this is register 1 and root is register
        // 2. Reordering the tests would move values away from the registers the body reads.
        int next = 1;
        if (flags & PRELOAD_THIS)
            reg(next++) = object_value(self);
        if (!(flags & SUPPRESS_THIS))
            env->add_local("this", object_value(self));
        if (flags & PRELOAD_ARGUMENTS)
            reg(next++) = object_value(arguments.get_ptr());
        if (!(flags & SUPPRESS_ARGUMENTS))
            env->add_local("arguments", object_value(arguments.get_ptr()));
        if (flags & PRELOAD_SUPER)
            reg(next++) = super_value;
        if (!(flags & SUPPRESS_SUPER) && has_super)
            env->add_local("super", super_value);
        if (flags & PRELOAD_ROOT)
        {
            player* p = env->get_player();
            root* r = p ? p->get_root() : nullptr;
            reg(next++) = object_value(r ? r->get_root_movie() : nullptr);
        }
        if (flags & PRELOAD_PARENT)
            reg(next++) = env->get_variable("_parent", array<with_stack_entry>());
        if (flags & PRELOAD_GLOBAL)
            reg(next++) = object_value(get_global());
    }

    // The body may leave values on the stack; the saved size lets them be dropped afterwards.
    const int stack = env->get_stack_size();
    m_action_buffer.execute(env, m_start, m_length, fn.m_result, m_with_stack, m_is_function2);

    env->set_stack_size(stack);
    env->get_locals().resize(frames);
    if (m_is_function2)
        env->m_local_register.resize(env->m_local_register.size() - window);
}

void as_s_function_call(const fn_call& fn)
{
    if (fn.m_nargs <= 0 || !fn.m_this_ptr)
        return;
    as_object* target = fn.m_this_ptr->get_this_ptr();
    as_function* f = target && target->is(4) ? static_cast<as_function*>(target) : nullptr;
    if (!f)
        return;
    as_environment env(fn.m_env->get_player());
    // Arguments are pushed last to first: for call(o, a, b), b goes first and a ends at the top
    // index given to the new call.
    for (int i = fn.m_nargs - 1; i >= 1; --i)
        env.push(fn.arg(i));
    // Argument 0 becomes the this value and is not counted among the callee's arguments. A value
    // that is not an object turns into a null this, which sends the callee down its path without
    // one.
    as_value self = fn.arg(0);
    if (!self.is_object())
        self.set_as_object(nullptr);
    as_value result;
    fn_call call(&result, self.to_object(), &self, &env, fn.m_nargs - 1, env.get_top_index(), "call");
    (*f)(call);
    *fn.m_result = result;
}

} // namespace reel
