/*
 * Gives natives access to their arguments and gives function objects their prototype. A caller
 * describes its part of the value stack in an fn_call, and the function's call operator reads it
 * through arg. The prototype lives in a field beside the member table, so member access, marking,
 * reference clearing and script state each handle it in addition to what as_object does.
 */
#include "src/libs/reel/src/as_function.h"

#include <cstdint>
#include <cstdio>

#include "src/libs/reel/src/as_environment.h"

namespace reel {

// With a first index of 7 and three arguments, arg(0) is entry 7, arg(2) is entry 5 and arg(3) is
// undefined. The reference may point into the value stack, so copy the value before running
// anything that can move the stack.
const as_value& fn_call::arg(int n) const
{
    // Returned by reference, so it must outlive the call.
    static const as_value undefined;
    const int index = m_first_arg_bottom_index - n;
    if (n < 0 || n >= m_nargs || !m_env || index < 0 || index >= m_env->get_stack_size())
        return undefined;
    return m_env->bottom(index);
}

int int_arg(const fn_call& fn, int n) { return to_int(fn.arg(n).to_number()); }

namespace {
bool is_prototype_name(const zu_stringi& name) { return name == "prototype"; }
} // namespace

as_function::as_function(player* owner) : as_object(owner)
{
    m_prototype = new (swf::MEMHINT_DEFAULT) as_object(owner);
}

as_function::~as_function() {}

const char* as_function::to_string()
{
    // The longest text takes 30 bytes: 12 for the prefix, 16 hex digits, the closing bracket and
    // the terminator. Use or copy it before the next call overwrites it.
    static char text[50];
    std::snprintf(text, sizeof(text), "<function 0x%llx>",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    return text;
}

bool as_function::set_member(const zu_stringi& name, const as_value& v)
{
    if (is_prototype_name(name))
    {
        // A value that gives no object leaves the prototype null, which the methods below allow
        // for.
        m_prototype = v.to_object();
        return true;
    }
    return as_object::set_member(name, v);
}

bool as_function::get_member(const zu_stringi& name, as_value* out)
{
    if (is_prototype_name(name))
    {
        out->set_as_object(m_prototype.get_ptr());
        return true;
    }
    return as_object::get_member(name, out);
}

void as_function::mark_references(int mark, object_list& pending)
{
    as_object::mark_references(mark, pending);
    as_object* proto = m_prototype.get_ptr();
    // Marking before queueing keeps a prototype that refers back to this function from being
    // queued again in the same pass.
    if (proto && proto->get_alive_mark() != mark)
    {
        proto->set_alive_mark(mark);
        pending.push_back(proto);
    }
}

void as_function::clear_own_refs(as_object* target, object_list& pending)
{
    as_object::clear_own_refs(target, pending);
    // A prototype other than the target stays, but is queued because it may itself hold references
    // to the target.
    if (m_prototype.get_ptr() == target)
        m_prototype = nullptr;
    else if (m_prototype)
        pending.push_back(m_prototype.get_ptr());
}

bool as_function::has_script_state() const
{
    const as_object* proto = m_prototype.get_ptr();
    return as_object::has_script_state() || !proto || proto->get_player() != get_player() || proto->has_script_state();
}

void as_function::forget_script_state()
{
    const as_object* proto = m_prototype.get_ptr();
    // These are the prototype conditions of has_script_state; keep the two in step, or a function
    // could still report script state after being reset. An untouched prototype is kept, so
    // references to it still match.
    const bool new_prototype = !proto || proto->get_player() != get_player() || proto->has_script_state();
    as_object::forget_script_state();
    if (new_prototype)
        m_prototype = new (swf::MEMHINT_DEFAULT) as_object(get_player());
}

as_c_function::as_c_function(player* owner, as_c_function_ptr native) : as_function(owner), m_func(native) {}

void as_c_function::operator()(const fn_call& fn)
{
    // Without a native, the result stays as the caller set it.
    if (m_func)
        m_func(fn);
}

} // namespace reel
