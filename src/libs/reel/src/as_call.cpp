/*
 * Runs script functions for native callers. Both by-name forms put their arguments on the
 * environment's stack with argument 0 on top, look the name up as a variable, and hand over to the
 * by-value form, which does the actual call. They record the stack size first and restore it
 * afterwards, so the by-value form never has to clean up.
 */
#include "src/libs/reel/src/as_call.h"

#include <cwchar>
#include <string>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/log.h"

namespace reel {

as_value call_method(const as_value& method, as_environment* env, const as_value& this_value, int nargs,
                     int first_arg, const char* name)
{
    as_value result;
    as_function* f = method.to_function();
    if (!f || !env)
        return result;
    // The script may overwrite the variable that holds this function while it runs; the extra
    // reference keeps it alive until the call returns.
    smart_ptr<as_function> hold(f);
    fn_call call(&result, this_value.to_object(), &this_value, env, nargs, first_arg, name);
    (*f)(call);
    return result;
}

namespace {
zu_string string_result(const as_value& result) { return result.is_string() ? result.to_zu_string() : zu_string(); }
} // namespace

zu_string call_method(as_environment* env, as_object* this_object, const char* method_name, const as_value* args,
                      int nargs)
{
    if (!env || !method_name)
        return zu_string();
    const int size = env->get_stack_size();
    // Pushed last to first so that args[0] ends on top, where get_top_index finds it.
    for (int i = nargs - 1; i >= 0; --i)
        env->push(args[i]);
    const as_value f = env->get_variable(method_name, array<with_stack_entry>());
    const as_value self(this_object);
    const as_value result = call_method(f, env, self, nargs, env->get_top_index(), method_name);
    env->set_stack_size(size);
    return string_result(result);
}

const char* call_method_parsed(as_environment* env, as_object* this_object, const char* method_name,
                               const char* format, va_list args)
{
    static std::string s_retval;
    s_retval.clear();
    if (!env || !method_name || !format)
        return s_retval.c_str();
    const int size = env->get_stack_size();
    for (const char* p = format; *p; ++p)
    {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == ',')
            continue;
        if (c != '%')
        {
            log_error("call_method_parsed('%s','%s') -- invalid char '%c'\n", method_name, format, c);
            continue;
        }
        // A lone "%" at the end of the format stops the parsing; the items before it are still
        // passed.
        const char k = *++p;
        if (!k)
            break;
        if (k == 'd')
            env->push(as_value(va_arg(args, int)));
        else if (k == 'f')
            env->push(as_value(va_arg(args, double)));
        else if (k == 's')
            env->push(as_value(va_arg(args, const char*)));
        else if (k == 'l')
        {
            const char w = *++p;
            if (!w)
                break;
            if (w == 's')
            {
                // Wide characters are narrowed one by one; the texts the host passes are ASCII.
                const wchar_t* wide = va_arg(args, const wchar_t*);
                zu_string text;
                for (; wide && *wide; ++wide)
                {
                    // Anything from 0x80 up becomes "?", so each wide character gives exactly one
                    // byte.
                    const char one[2] = {static_cast<char>(*wide < 0x80 ? *wide : '?'), 0};
                    text += one;
                }
                env->push(as_value(text));
            }
            else
                log_error("call_method_parsed('%s','%s') -- invalid fmt '%%l%c'\n", method_name, format, w);
        }
        else
            log_error("call_method_parsed('%s','%s') -- invalid fmt '%%%c'\n", method_name, format, k);
    }
    const int k = env->get_stack_size() - size;
    // The first format item becomes argument 0, the top.
    for (int i = 0; i < k / 2; ++i)
    {
        // The items were pushed in format order, which leaves the first one lowest. With k = 3 the
        // outer two change places and the middle one stays.
        as_value low = env->bottom(size + i);
        env->bottom(size + i) = env->bottom(size + k - 1 - i);
        env->bottom(size + k - 1 - i) = low;
    }
    const as_value f = env->get_variable(method_name, array<with_stack_entry>());
    const as_value self(this_object);
    const as_value result = call_method(f, env, self, k, env->get_top_index(), "???");
    env->set_stack_size(size);
    // Assigned only after the script has run, so a nested call that used the same static buffer
    // cannot spoil this answer.
    s_retval = string_result(result).c_str();
    return s_retval.c_str();
}

} // namespace reel
