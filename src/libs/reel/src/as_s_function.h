#pragma once
// The script function: a closure over a range of an action buffer, made when DefineFunction or
// DefineFunction2 runs. A call opens a frame of locals (and, for the second form, a window of
// registers) in an environment, binds the arguments and runs the body.

#include <cstdint>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"

namespace reel {

class as_s_function : public as_function
{
public:
    struct arg_spec
    {
        // 0: the parameter is a local variable; 1..255: it is stored in that register.
        int m_register;
        zu_string m_name;
    };

    // Preload and suppress flags of the second form.
    enum preload_flag : std::uint16_t
    {
        PRELOAD_THIS = 0x0001,
        SUPPRESS_THIS = 0x0002,
        PRELOAD_ARGUMENTS = 0x0004,
        SUPPRESS_ARGUMENTS = 0x0008,
        PRELOAD_SUPER = 0x0010,
        SUPPRESS_SUPER = 0x0020,
        PRELOAD_ROOT = 0x0040,
        PRELOAD_PARENT = 0x0080,
        PRELOAD_GLOBAL = 0x0100
    };

    as_s_function(player* owner, const action_buffer& buffer, int start, const array<with_stack_entry>& with_stack);
    ~as_s_function() override;

    bool is(int code) const override { return code == 6 || as_function::is(code); }
    // The methods of functions ("call") come before the members.
    bool get_member(const zu_stringi& name, as_value* out) override;
    using as_function::get_member;

    void operator()(const fn_call& fn) override;
    // The scope objects of the definition are reached through the function.
    void mark_references(int mark, object_list& pending) override;
    void clear_own_refs(as_object* target, object_list& pending) override;

    // The size of the register window a call opens: enough for the declared count, every
    // parameter register and every preload, plus register 0.
    int register_window() const;

    action_buffer m_action_buffer;
    array<with_stack_entry> m_with_stack;
    int m_start;
    int m_length;
    array<arg_spec> m_args;
    bool m_is_function2;
    std::uint8_t m_local_register_count;
    std::uint16_t m_function2_flags;
    weak_ptr<character> m_target;
};

// Function.call: calls the this object as a function with argument 0 as its this value.
void as_s_function_call(const fn_call& fn);

} // namespace reel
