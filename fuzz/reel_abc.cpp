// DoABC tags over hostile bodies: the block is read, every method it made (up to a bound) is
// called with no this object and disassembled.

#include <cstddef>
#include <cstdint>

#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/reel_abc.h"
#include "src/libs/reel/src/reel_avm2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    fuzz::loadTagMovie("reel_abc", 82, data, size, [](reel::movie_def_impl* def) {
        reel::abc_def* abc = def ? def->get_abc() : nullptr;
        if (!abc)
            return;
        for (int i = 0; i < abc->m_method.size() && i < 64; ++i)
        {
            reel::as_3_function* f = abc->get_method(i);
            reel::as_environment env(def->get_player());
            reel::call_method(reel::as_value(f), &env, reel::as_value(), 0, 0, "???");
            if (i < 4)
                reel::log_disasm_avm2(f->m_code, abc);
        }
        reel::clear_disasm();
    });
    return 0;
}
