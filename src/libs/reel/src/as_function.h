#pragma once
// The argument block of every call and the callable objects: the function base with its
// "prototype" member and the wrapper of a native. Script functions (closures over action
// buffers) come with the interpreter.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"

namespace reel {

class as_environment;

// Built on the caller's stack. Argument n is the value-stack entry at index
// (m_first_arg_bottom_index - n): callers push arguments last to first.
struct fn_call
{
    // Set to undefined by every caller, so a callee that writes nothing returns undefined.
    as_value* m_result;
    // The this value's object when the this value is an object value, else null.
    as_object* m_this_ptr;
    const as_value* m_this_value;
    as_environment* m_env;
    int m_nargs;
    int m_first_arg_bottom_index;
    const char* m_name;

    fn_call(as_value* result, as_object* this_ptr, const as_value* this_value, as_environment* env, int nargs,
            int first_arg_bottom_index, const char* name)
        : m_result(result), m_this_ptr(this_ptr), m_this_value(this_value), m_env(env), m_nargs(nargs),
          m_first_arg_bottom_index(first_arg_bottom_index), m_name(name)
    {
    }

    // Argument n. A slot past the argument count, or outside the environment's value stack,
    // reads undefined: natives need not check the count before reading what they may be given.
    const as_value& arg(int n) const;
};

// Argument n as a 32-bit integer (see to_int); undefined past the count, so 0.
int int_arg(const fn_call& fn, int n);

class as_function : public as_object
{
public:
    // Its prototype is a new empty object of the same player.
    explicit as_function(player* owner);
    ~as_function() override;

    bool is(int code) const override { return code == 4 || as_object::is(code); }
    // "<function 0x...>", in one buffer shared by every function object.
    const char* to_string() override;
    const char* _typeof() override { return "function"; }
    // "prototype" (without regard to case) is the prototype field, not a member.
    bool set_member(const zu_stringi& name, const as_value& v) override;
    bool get_member(const zu_stringi& name, as_value* out) override;
    using as_object::get_member;
    using as_object::set_member;
    void mark_references(int mark, object_list& pending) override;
    void clear_own_refs(as_object* target, object_list& pending) override;
    // The prototype counts too: changed, replaced by another player's object or taken away.
    bool has_script_state() const override;
    // Also gives the function a new empty prototype when scripts changed or replaced its own.
    void forget_script_state() override;

    virtual void operator()(const fn_call& fn) = 0;

    as_object* get_prototype() const { return m_prototype.get_ptr(); }

protected:
    smart_ptr<as_object> m_prototype;
};

class as_c_function : public as_function
{
public:
    as_c_function(player* owner, as_c_function_ptr native);

    bool is(int code) const override { return code == 5 || as_function::is(code); }
    // Runs the native when there is one.
    void operator()(const fn_call& fn) override;

    as_c_function_ptr get_native() const { return m_func; }

private:
    as_c_function_ptr m_func;
};

} // namespace reel
