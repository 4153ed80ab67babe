// The actions on objects and functions: function definitions, calls, construction, members,
// initialisers, enumeration, type tests and inheritance. Counts read from the stack are clamped
// to the values the stack holds.

#include <cstring>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/as_s_function.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/cast_to.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"

namespace reel {

namespace {

as_value operand(as_environment* env, int distance)
{
    return distance < env->get_stack_size() ? env->top(distance) : as_value();
}

void drop(as_environment* env, int count)
{
    const int size = env->get_stack_size();
    env->set_stack_size(count < size ? size - count : 0);
}

// A count operand limited to the values below it (first_below values already used).
int count_operand(as_environment* env, int distance, int per_item)
{
    double n = operand(env, distance).to_number();
    const int available = (env->get_stack_size() - distance - 1) / per_item;
    if (!(n > 0))
        return 0;
    return n > available ? available : static_cast<int>(n);
}

std::uint16_t u16(const action_buffer& b, int at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

bool read_text(const action_buffer& b, int* at, int stop, zu_string* out)
{
    int end = *at;
    while (end < stop && b[end] != 0)
        ++end;
    if (end >= stop)
        return false;
    *out = zu_string(reinterpret_cast<const char*>(b.data() + *at), end - *at);
    *at = end + 1;
    return true;
}

// Calls the function with the nargs values below the top `skip` values as arguments (argument 0
// nearest the top), then removes the arguments and the skipped values and pushes the result.
void call_and_replace(as_environment* env, const as_value& function, as_object* self, const as_value& this_value,
                      int skip, int nargs, const char* name)
{
    as_value result;
    if (as_function* f = function.to_function())
    {
        as_value keep_this = this_value;
        smart_ptr<as_function> hold(f);
        fn_call call(&result, self, &keep_this, env, nargs, env->get_top_index() - skip, name);
        (*f)(call);
    }
    drop(env, skip + nargs);
    env->push(result);
}

bool define_function(as_environment* env, action_buffer& b, int code, int payload, int stop,
                     array<with_stack_entry>& scopes, int* next)
{
    int at = payload;
    zu_string name;
    if (!read_text(b, &at, stop, &name) || at + 2 > stop)
    {
        log_error("error: function header does not fit its record\n");
        return true;
    }
    const int nparams = u16(b, at);
    at += 2;
    std::uint8_t registers = 0;
    std::uint16_t flags = 0;
    if (code == 0x8E)
    {
        if (at + 3 > stop)
            return true;
        registers = b[at];
        flags = u16(b, at + 1);
        at += 3;
    }
    smart_ptr<as_s_function> f = new (swf::MEMHINT_DEFAULT) as_s_function(env->get_player(), b, stop, scopes);
    for (int i = 0; i < nparams; ++i)
    {
        as_s_function::arg_spec param;
        param.m_register = 0;
        if (code == 0x8E)
        {
            if (at >= stop)
                return true;
            param.m_register = b[at++];
        }
        if (!read_text(b, &at, stop, &param.m_name))
        {
            log_error("error: function parameter does not fit its record\n");
            return true;
        }
        f->m_args.push_back(param);
    }
    if (at + 2 > stop)
        return true;
    int length = u16(b, at);
    // A body that claims more than the code holds ends at the code's end.
    if (stop + length > b.get_length())
        length = b.get_length() - stop;
    f->m_length = length;
    f->m_is_function2 = code == 0x8E;
    f->m_local_register_count = registers;
    f->m_function2_flags = flags;
    f->m_target = env->get_target();
    *next = stop + length;
    as_value v;
    v.set_as_object(f.get_ptr());
    if (name.length() == 0)
        env->push(v);
    else
        env->set_variable(name, v, scopes);
    return true;
}

} // namespace

bool execute_object_action(as_environment* env, action_buffer& b, int code, int payload, int stop,
                           array<with_stack_entry>& scopes, bool function2, int* next)
{
    (void)function2;
    switch (code)
    {
    case 0x9B:
    case 0x8E:
        return define_function(env, b, code, payload, stop, scopes, next);
    case 0x3D:
    {
        // Stack: arguments, count, name (top).
        const zu_string name = operand(env, 0).to_zu_string();
        const int nargs = count_operand(env, 1, 1);
        const as_value function = env->get_variable(name, scopes);
        const as_value undefined;
        call_and_replace(env, function, nullptr, undefined, 2, nargs, name.c_str());
        return true;
    }
    case 0x52:
    case 0x53:
    {
        // Stack: arguments, count, object, method name (top). An empty or undefined name calls
        // the object itself.
        const as_value name = operand(env, 0);
        const as_value object = operand(env, 1);
        const int nargs = count_operand(env, 2, 1);
        as_value function = object;
        const zu_string& method = name.to_zu_string();
        if (!name.is_undefined() && method.length() > 0)
        {
            function.set_undefined();
            object.get_member(method, &function);
        }
        if (code == 0x53 && function.to_function() && function.to_object()->is(5))
        {
            // A native constructor makes its object itself.
            const as_value none(static_cast<as_object*>(nullptr));
            call_and_replace(env, function, nullptr, none, 3, nargs, "???");
            if (!env->top(0).is_object())
                env->top(0) = none;
            return true;
        }
        if (code == 0x53)
        {
            // new object.method(...): construct with the method as constructor.
            smart_ptr<as_object> made = new (swf::MEMHINT_DEFAULT) as_object(env->get_player());
            made->create_proto(function);
            made->set_ctor(function);
            as_value self(made.get_ptr());
            call_and_replace(env, function, made.get_ptr(), self, 3, nargs, "new");
            env->top(0) = self;
            return true;
        }
        call_and_replace(env, function, object.to_object(), object, 3, nargs, method.c_str());
        return true;
    }
    case 0x40:
    {
        // Stack: arguments, count, class name (top).
        const zu_string name = operand(env, 0).to_zu_string();
        const int nargs = count_operand(env, 1, 1);
        const as_value ctor = env->get_variable(name, scopes);
        if (!ctor.to_function())
        {
            log_error("can't create object with unknown class '%s'\n", name.c_str());
            drop(env, 2 + nargs);
            as_value none;
            none.set_as_object(nullptr);
            env->push(none);
            return true;
        }
        if (ctor.to_object()->is(5))
        {
            // A native constructor (Array, String, Object ...) makes what it answers itself.
            const as_value none(static_cast<as_object*>(nullptr));
            call_and_replace(env, ctor, nullptr, none, 2, nargs, "new");
            return true;
        }
        smart_ptr<as_object> made = new (swf::MEMHINT_DEFAULT) as_object(env->get_player());
        made->create_proto(ctor);
        made->set_ctor(ctor);
        as_value self(made.get_ptr());
        call_and_replace(env, ctor, made.get_ptr(), self, 2, nargs, name.c_str());
        env->top(0) = self;
        return true;
    }
    case 0x42:
    {
        // The Array constructor takes the count and the elements off the stack itself.
        as_value result;
        const as_value none(static_cast<as_object*>(nullptr));
        as_global_array_ctor(fn_call(&result, nullptr, &none, env, -1, -1, "array"));
        env->push(result);
        return true;
    }
    case 0x43:
    {
        // Stack: name, value pairs (first pair deepest), count (top). A duplicate name keeps the
        // value of its first pair.
        const int n = count_operand(env, 0, 2);
        smart_ptr<as_object> made = new (swf::MEMHINT_DEFAULT) as_object(env->get_player());
        for (int j = n - 1; j >= 0; --j)
        {
            const zu_stringi key(operand(env, 2 + 2 * j).to_zu_string().c_str());
            if (!made->find_own_member(key))
                made->set_member(key, operand(env, 1 + 2 * j));
        }
        drop(env, 1 + 2 * n);
        env->push(as_value(made.get_ptr()));
        return true;
    }
    case 0x4E:
    {
        const as_value object = operand(env, 1);
        const as_value key = operand(env, 0);
        as_value v;
        if (as_array* a = key.is_number() ? cast_to<as_array>(object.to_object()) : nullptr)
        {
            a->get_member(to_int(key.to_number()), &v);
        }
        else
        {
            zu_string buf;
            const zu_string name = key.to_string(buf);
            object.get_member(name, &v);
            // A property of a primitive (the "length" of a string) is read on the primitive.
            if (v.is_property() && !object.is_object())
            {
                const as_value prop = v;
                v.set_undefined();
                prop.get_property(object, &v);
            }
        }
        drop(env, 2);
        env->push(v);
        return true;
    }
    case 0x4F:
    {
        as_object* object = operand(env, 2).to_object();
        const as_value key = operand(env, 1);
        zu_string buf;
        const zu_string name = key.to_string(buf);
        const as_value v = operand(env, 0);
        smart_ptr<as_object> hold(object);
        drop(env, 3);
        if (as_array* a = key.is_number() ? cast_to<as_array>(object) : nullptr)
            a->set_member(to_int(key.to_number()), v);
        else if (object)
            object->set_member(zu_stringi(name.c_str()), v);
        return true;
    }
    case 0x3A:
    {
        as_object* object = operand(env, 1).to_object();
        const zu_stringi name(operand(env, 0).to_zu_string().c_str());
        bool r = false;
        if (object)
            if (as_value* member = object->find_own_member(name))
            {
                member->set_undefined();
                r = true;
            }
        drop(env, 2);
        env->push(as_value(r));
        return true;
    }
    case 0x46:
    case 0x55:
    {
        // Pushes the null marker, then the names.
        const as_value a = operand(env, 0);
        as_value target = a;
        if (code == 0x46)
            target = env->get_variable(a.to_zu_string(), scopes);
        drop(env, 1);
        as_value marker;
        marker.set_as_object(nullptr);
        env->push(marker);
        if (as_object* o = target.to_object())
        {
            smart_ptr<as_object> hold(o);
            o->enumerate(env);
        }
        return true;
    }
    case 0x54:
    {
        const as_value ctor = operand(env, 0);
        const as_value object = operand(env, 1);
        const bool r = object.is_instance_of(ctor.to_function());
        drop(env, 2);
        env->push(as_value(r));
        return true;
    }
    case 0x2B:
    {
        // Stack: constructor, object (top): the object when it is an instance, else null.
        const as_value object = operand(env, 0);
        const as_value ctor = operand(env, 1);
        as_value r;
        r.set_as_object(object.is_instance_of(ctor.to_function()) ? object.to_object() : nullptr);
        drop(env, 2);
        env->push(r);
        return true;
    }
    case 0x69:
    {
        // Stack: subclass, superclass (top): the subclass gets a new prototype whose own
        // prototype is the superclass's.
        const as_value super_class = operand(env, 0);
        as_object* sub = operand(env, 1).to_object();
        smart_ptr<as_object> hold(sub);
        drop(env, 2);
        as_value super_proto;
        if (!sub || !super_class.to_object() ||
            !super_class.to_object()->get_member(zu_stringi("prototype"), &super_proto))
            return true;
        smart_ptr<as_object> proto = new (swf::MEMHINT_DEFAULT) as_object(env->get_player());
        proto->set_proto(super_proto.to_object());
        proto->set_ctor(super_class);
        sub->set_member(zu_stringi("prototype"), as_value(proto.get_ptr()));
        return true;
    }
    default:
        return false;
    }
}

} // namespace reel
