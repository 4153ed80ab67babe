#pragma once
// A method of an ActionScript 3 block as a script function: its signature, its body and the
// small interpreter that runs the body. The interpreter knows what a document-class constructor
// of the simplest kind needs (constants, locals, the scope stack, finding, reading and
// initialising properties, calls whose result is dropped); any other opcode ends the method with
// a log line. Bad byte code never leaves the code or the pools: a missing operand, register or
// pool entry reads undefined (or 0).

#include <cstdint>

#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/reel_abc.h"

namespace reel {

class as_3_function : public as_function
{
public:
    as_3_function(abc_def* abc, int method, player* owner);
    ~as_3_function() override;

    bool is(int code) const override { return code == 7 || as_function::is(code); }
    void operator()(const fn_call& fn) override;

    // Runs the code from offset 0 with the given register file and stacks.
    void execute(array<as_value>& lregister, array<as_value>& stack, array<as_value>& scope, as_value* result);

    // The method record and the method body, as the block lays them out.
    void read(stream* in);
    void read_body(stream* in);

    smart_ptr<abc_def> m_abc;
    std::int32_t m_return_type;
    array<std::int32_t> m_param_type;
    std::int32_t m_name;
    std::uint8_t m_flags;
    array<option_detail> m_options;
    std::int32_t m_method;
    std::int32_t m_max_stack;
    std::int32_t m_local_count;
    std::int32_t m_init_scope_depth;
    std::int32_t m_max_scope_depth;
    membuf m_code;
    array<smart_ptr<except_info>> m_exception;
    array<smart_ptr<traits_info>> m_trait;
};

// Decodes the variable-length integer at in, reading nothing at or past end (missing bytes end
// the value). Answers the bytes taken, 0 to 5.
int read_vu30(int& result, const std::uint8_t* in, const std::uint8_t* end);

// Prints the byte code of one method body, one line per instruction and per operand.
void log_disasm_avm2(const membuf& data, const abc_def* abc);
// Frees the instruction table of the disassembly.
void clear_disasm();

} // namespace reel
