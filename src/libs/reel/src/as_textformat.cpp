/*
 * Builds a TextFormat for a script by storing each constructor argument as an ordinary member
 * under the name that belongs to its position.
 */
#include "src/libs/reel/src/as_textformat.h"

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

// The order is the script's argument order: the third argument becomes "color". Moving a name
// changes what existing calls set.
const char* const as_global_textformat_ctor_paramnames[TEXTFORMAT_PARAM_COUNT] = {
    "font", "size", "color", "bold", "italic", "underline", "url", "target", "align", "leftMargin", "rightMargin",
    "indent", "leading"};

void as_global_textformat_ctor(const fn_call& fn)
{
    // A player that has gone has no scripts left to hand a TextFormat to.
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    if (!owner)
        return;
    smart_ptr<as_textformat> format = new (swf::MEMHINT_DEFAULT) as_textformat(owner);
    if (!format)
        return;
    // Arguments beyond the table are ignored, and members for missing ones are not set.
    for (int i = 0; i < fn.m_nargs && i < TEXTFORMAT_PARAM_COUNT; ++i)
        format->set_member(zu_stringi(as_global_textformat_ctor_paramnames[i]), fn.arg(i));
    if (fn.m_result)
        fn.m_result->set_as_object(format.get_ptr());
}

} // namespace reel
