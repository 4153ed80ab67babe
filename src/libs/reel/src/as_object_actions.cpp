// The actions on objects and functions: function definitions, calls, construction, members,
// initialisers, enumeration, type tests and inheritance. Counts read from the stack are clamped
// to the values the stack holds.

#include <cstdint>
#include <cstring>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/as_s_function.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/cast_to.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_loadlib.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/player.h"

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

as_value null_value()
{
    as_value v;
    v.set_as_object(nullptr);
    return v;
}

// Runs the function with the nargs arguments whose first lies at first_arg; the arguments stay
// where they are.
as_value call_with(as_environment* env, const as_value& function, const as_value& this_value, int nargs,
                   int first_arg, const char* name)
{
    return call_method(function, env, this_value, nargs, first_arg, name);
}

// An object made by a construction is marked alive at once, so that a collection running
// before a script stores it does not take it.
void keep_alive(as_environment* env, as_object* made)
{
    if (!made)
        return;
    if (player* p = env->get_player())
        made->set_alive_mark(p->get_current_stamp());
}

// A new object whose prototype comes from the script constructor, its prototype pointing back
// at it (so that super calls and methods reached through super run on the object itself), then
// the constructor run on it. Its result is dropped.
smart_ptr<as_object> construct(as_environment* env, const as_value& ctor, int nargs, int first_arg, const char* name)
{
    smart_ptr<as_object> made = new (swf::MEMHINT_DEFAULT) as_object(env->get_player());
    if (!made)
        return nullptr;
    if (as_object* proto = made->create_proto(ctor))
        proto->set_this_ptr(made.get_ptr());
    call_with(env, ctor, as_value(made.get_ptr()), nargs, first_arg, name);
    return made;
}

struct function_header
{
    zu_string name;
    array<as_s_function::arg_spec> params;
    std::uint8_t registers = 0;
    std::uint16_t flags = 0;
    int length = 0;
};

// Reads a DefineFunction or DefineFunction2 record; false (with a log line where the header
// itself is cut) when it does not fit.
bool read_function_header(const action_buffer& b, int code, int payload, int stop, function_header* out)
{
    int at = payload;
    if (!read_text(b, &at, stop, &out->name) || at + 2 > stop)
    {
        log_error("error: function header does not fit its record\n");
        return false;
    }
    const int nparams = u16(b, at);
    at += 2;
    if (code == 0x8E)
    {
        if (at + 3 > stop)
            return false;
        out->registers = b[at];
        out->flags = u16(b, at + 1);
        at += 3;
    }
    for (int i = 0; i < nparams; ++i)
    {
        as_s_function::arg_spec param;
        param.m_register = 0;
        if (code == 0x8E)
        {
            if (at >= stop)
                return false;
            param.m_register = b[at++];
        }
        if (!read_text(b, &at, stop, &param.m_name))
        {
            log_error("error: function parameter does not fit its record\n");
            return false;
        }
        out->params.push_back(param);
    }
    if (at + 2 > stop)
        return false;
    out->length = u16(b, at);
    // A body that claims more than the code holds ends at the code's end.
    if (stop + out->length > b.get_length())
        out->length = b.get_length() - stop;
    return true;
}

// The function that an earlier run of the same record left under the name: a frame that runs
// again keeps its function objects.
bool already_defined(as_environment* env, const action_buffer& b, int start, const zu_string& name)
{
    as_value existing;
    env->get_member(zu_stringi(name.c_str()), &existing);
    as_object* o = existing.to_object();
    if (!o || !o->is(6))
        return false;
    const as_s_function* f = static_cast<as_s_function*>(o);
    return f->m_action_buffer.data() == b.data() && f->m_start == start;
}

bool define_function(as_environment* env, action_buffer& b, int code, int payload, int stop,
                     array<with_stack_entry>& scopes, int* next)
{
    function_header header;
    if (!read_function_header(b, code, payload, stop, &header))
        return true;
    *next = stop + header.length;
    if (header.name.length() > 0 && already_defined(env, b, stop, header.name))
        return true;
    smart_ptr<as_s_function> f = new (swf::MEMHINT_DEFAULT) as_s_function(env->get_player(), b, stop, scopes);
    if (!f)
        return true;
    f->m_target = env->get_target();
    if (code == 0x8E)
    {
        f->m_is_function2 = true;
        f->m_local_register_count = header.registers;
        f->m_function2_flags = header.flags;
    }
    f->m_args = header.params;
    f->m_length = header.length;
    as_value v;
    v.set_as_object(f.get_ptr());
    // A named function is a member of the target under its whole name, wherever the code runs:
    // neither with-scopes nor locals nor paths take it.
    if (header.name.length() == 0)
        env->push(v);
    else
        env->set_member(zu_stringi(header.name.c_str()), v);
    return true;
}

// CallFunction: stack arguments, count, name or function (top).
void call_function(as_environment* env, array<with_stack_entry>& scopes)
{
    const as_value a = operand(env, 0);
    const int nargs = count_operand(env, 1, 1);
    const int first_arg = env->get_top_index() - 2;
    as_value this_value = null_value();
    as_value f;
    zu_string name("?");
    smart_ptr<as_object> saved_target;
    bool restore_target = false;
    if (a.is_string())
    {
        name = a.to_zu_string();
        int with_index = -1;
        f = env->get_variable(name, scopes, &with_index);
        if (with_index >= 0 && with_index < scopes.size())
        {
            // A name found in a with-scope that is a clip runs with that clip as the target.
            saved_target = env->get_target_object();
            restore_target = true;
            if (character* ch = object_to_character(scopes[with_index].m_object.get_ptr()))
                env->set_target(ch);
        }
        as_value ctor;
        if (as_object* o = f.to_object(); o && o->get_ctor(&ctor))
        {
            smart_ptr<as_object> hold(o);
            f = ctor;
            if (std::strcmp(name.c_str(), "super") == 0)
            {
                this_value = as_value(o);
                o->create_proto(ctor);
            }
        }
        if (!f.to_function())
            log_error("error in call_function: '%s' is not a function\n", name.c_str());
    }
    else
    {
        f = a;
    }
    const as_value result = call_with(env, f, this_value, nargs, first_arg, name.c_str());
    drop(env, 2 + nargs);
    env->push(result);
    if (restore_target)
        env->set_target_object(saved_target.get_ptr());
}

// CallMethod: stack arguments, count, object, method name (top).
void call_object_method(as_environment* env)
{
    const as_value a = operand(env, 0);
    const as_value b = operand(env, 1);
    const int nargs = count_operand(env, 2, 1);
    const int first_arg = env->get_top_index() - 3;
    const zu_string name = a.is_string() ? a.to_zu_string() : zu_string();
    as_value result;
    as_value method;
    if (b.get_member(name, &method))
    {
        result = call_with(env, method, b, nargs, first_arg, name.c_str());
    }
    else if (!a.is_undefined() && name.length() > 0)
    {
        log_error("error: can't find method %s\n", name.c_str());
    }
    else if (as_object* o = b.is_object() ? b.to_object() : nullptr)
    {
        // The object itself is called: a function directly, a prototype made for an object
        // (the compiled form of super(...)) through its constructor on that object.
        smart_ptr<as_object> hold(o);
        as_value ctor;
        if (o->is(4))
            result = call_with(env, b, as_value(o), nargs, first_arg, name.c_str());
        else if (o->get_this_ptr())
        {
            if (o->get_ctor(&ctor))
            {
                o->create_proto(ctor);
                result = call_with(env, ctor, as_value(o), nargs, first_arg, name.c_str());
            }
        }
        else
        {
            o->set_this_ptr(nullptr);
            log_error("error: call_method can't call constructor 0x%p.%s\n", static_cast<void*>(o), name.c_str());
        }
    }
    drop(env, 3 + nargs);
    env->push(result);
}

// NewObject: stack arguments, count, class name (top).
void new_object(as_environment* env, array<with_stack_entry>& scopes)
{
    const as_value a = operand(env, 0);
    const int nargs = count_operand(env, 1, 1);
    const int first_arg = env->get_top_index() - 2;
    zu_string buf;
    const zu_string name = a.to_string(buf);
    const as_value k = env->get_variable(name, scopes);
    as_object* ko = k.to_object();
    as_value result;
    if (ko && ko->is(5))
    {
        // A native constructor (Array, Object, Date ...) makes its object itself.
        const as_value none = null_value();
        smart_ptr<as_object> hold(ko);
        (*static_cast<as_function*>(ko))(fn_call(&result, nullptr, &none, env, nargs, first_arg, "new"));
    }
    else if (ko && ko->is(6))
    {
        smart_ptr<as_object> made = construct(env, k, nargs, first_arg, name.c_str());
        if (made)
        {
            made->set_ctor(k);
            result = as_value(made.get_ptr());
        }
    }
    else
    {
        array<as_value> args;
        for (int i = 0; i < nargs; ++i)
            args.push_back(env->bottom(first_arg - i));
        const zu_string class_name = a.to_zu_string();
        if (as_object* plugin = action_buffer::load_as_plugin(env->get_player(), class_name, args))
            result = as_value(plugin);
        else
            log_error("can't create object with unknown class '%s'\n", class_name.c_str());
    }
    if (result.is_object())
        keep_alive(env, result.to_object());
    drop(env, 2 + nargs);
    env->push(result);
}

// NewMethod: stack arguments, count, object, method name (top). No object made pushes null.
void new_method(as_environment* env)
{
    const as_value a = operand(env, 0);
    const as_value b = operand(env, 1);
    const int nargs = count_operand(env, 2, 1);
    const int first_arg = env->get_top_index() - 3;
    smart_ptr<as_object> object(b.is_object() ? b.to_object() : nullptr);
    smart_ptr<as_object> made;
    const auto by_native = [&](const as_value& native) {
        const as_value r = call_with(env, native, null_value(), nargs, first_arg, "???");
        if (r.is_object())
            made = r.to_object();
    };
    as_object* ao = a.is_object() ? a.to_object() : nullptr;
    if (ao && ao->is(5))
        by_native(a);
    else if (ao && ao->is(6))
        made = construct(env, a, nargs, first_arg, "???");
    else if (object)
    {
        as_value m;
        if (object->get_member(zu_stringi(a.to_zu_string().c_str()), &m))
        {
            as_object* mo = m.to_object();
            if (mo && mo->is(6))
                made = construct(env, m, nargs, first_arg, "???");
            else if (mo && mo->is(5))
                by_native(m);
        }
    }
    keep_alive(env, made.get_ptr());
    drop(env, 3 + nargs);
    as_value r;
    r.set_as_object(made.get_ptr());
    env->push(r);
}

// GetMember: stack object, key (top).
void get_member_action(as_environment* env)
{
    const as_value object = operand(env, 1);
    const as_value key = operand(env, 0);
    as_value v;
    as_object* o = object.is_object() ? object.to_object() : nullptr;
    smart_ptr<as_object> hold(o);
    if (as_array* a = key.is_number() ? cast_to<as_array>(o) : nullptr)
    {
        a->get_member(to_int(key.to_number()), &v);
    }
    else if (o)
    {
        zu_string buf;
        const zu_stringi name(key.to_string(buf).c_str());
        as_value resolve;
        if (!o->get_member(name, &v) && o->get_member(zu_stringi("__resolve"), &resolve) && resolve.to_object() &&
            resolve.to_object()->is(4))
        {
            // A missing member goes to the object's __resolve with the key as its one argument.
            smart_ptr<as_object> fn_hold(resolve.to_object());
            as_value result;
            const as_value self(o);
            (*static_cast<as_function*>(resolve.to_object()))(
                fn_call(&result, o, &self, env, 1, env->get_top_index(), "__resolve"));
            v = result;
        }
    }
    else
    {
        zu_string buf;
        object.get_member(key.to_string(buf), &v);
        // A property of a primitive (the "length" of a string) is read on the primitive.
        if (v.is_property())
        {
            const as_value prop = v;
            v.set_undefined();
            prop.get_property(object, &v);
        }
    }
    drop(env, 2);
    env->push(v);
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
        call_function(env, scopes);
        return true;
    case 0x52:
        call_object_method(env);
        return true;
    case 0x53:
        new_method(env);
        return true;
    case 0x40:
        new_object(env, scopes);
        return true;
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
        get_member_action(env);
        return true;
    case 0x4F:
    {
        as_object* object = operand(env, 2).to_object();
        const as_value key = operand(env, 1);
        // A number names the member by its text where the object is no array (the index alone
        // would store nothing); any other key writes the member its own text names, which is
        // the empty name for every key that is not a string.
        zu_string buf;
        const zu_string name = key.is_number() || key.is_string() ? key.to_string(buf) : zu_string();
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
        // Held: the operand may be the only reference to the object, and a watch or a setter
        // may run.
        const smart_ptr<as_object> object(operand(env, 1).to_object());
        const zu_stringi name(operand(env, 0).to_zu_string().c_str());
        drop(env, 2);
        // The member is emptied, not removed, through the object's own reading and writing, so
        // an inherited member, a clip's child or a property counts as well; a read-only member
        // keeps its value.
        as_value found;
        const bool r = object && object->get_member(name, &found);
        if (r)
            object->set_member(name, as_value());
        env->push(as_value(r));
        return true;
    }
    case 0x46:
    case 0x55:
    {
        const as_value a = operand(env, 0);
        as_value target = a;
        if (code == 0x46)
            target = env->get_variable(a.to_zu_string(), scopes);
        drop(env, 1);
        action_buffer::enumerate(env, target.is_object() ? target.to_object() : nullptr);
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
        // prototype is the superclass's and whose constructor is the superclass.
        const as_value super_class = operand(env, 0);
        as_object* sub = operand(env, 1).to_object();
        smart_ptr<as_object> hold(sub);
        smart_ptr<as_object> hold_super(super_class.to_object());
        drop(env, 2);
        if (!sub || !super_class.to_object())
            return true;
        as_value super_proto;
        super_class.to_object()->get_member(zu_stringi("prototype"), &super_proto);
        smart_ptr<as_object> proto = new (swf::MEMHINT_DEFAULT) as_object(env->get_player());
        if (!proto)
            return true;
        proto->set_proto(super_proto.to_object());
        proto->set_ctor(super_class);
        sub->set_member(zu_stringi("prototype"), as_value(proto.get_ptr()));
        return true;
    }
    default:
        return false;
    }
}

void action_buffer::enumerate(as_environment* env, as_object* obj)
{
    if (!env)
        return;
    env->push(null_value());
    if (obj)
    {
        smart_ptr<as_object> hold(obj);
        obj->enumerate(env);
    }
}

as_object* action_buffer::load_as_plugin(player* p, const zu_string& name, const array<as_value>& args)
{
    typedef as_object* (*module_init)(player*, const array<as_value>&);
    hash<zu_string, zu_loadlib*>& libs = get_shared_libs();
    zu_loadlib* lib = nullptr;
    if (!libs.get(name, &lib))
    {
        // Entered whether or not it opens, so that a class name is tried once.
        lib = new (swf::MEMHINT_DEFAULT) zu_loadlib(name.c_str());
        libs.add(name, lib);
    }
    void* entry = lib ? lib->get_function("reel_module_init") : nullptr;
    if (!entry)
        return nullptr;
    return reinterpret_cast<module_init>(entry)(p, args);
}

} // namespace reel
