#include "src/libs/reel/src/as_textformat.h"

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

void as_global_textformat_ctor(const fn_call& fn)
{
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    smart_ptr<as_textformat> format = new (swf::MEMHINT_DEFAULT) as_textformat(owner);
    if (fn.m_result)
        fn.m_result->set_as_object(format.get_ptr());
}

} // namespace reel
