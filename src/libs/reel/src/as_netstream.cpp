/*
 * Gives scripts a connection object whose connect call only tests its argument, and answers the
 * stream constructor with a log line and no object.
 */
#include "src/libs/reel/src/as_netstream.h"

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/player.h"

namespace reel {

as_netconnection::as_netconnection(player* owner) : as_object(owner)
{
    // Connect is stored as an ordinary member of each new connection, so scripts reach it by the
    // usual member lookup.
    as_value v;
    v.set_as_c_function(as_netconnection_connect);
    set_member(zu_stringi("connect"), v);
}

void as_global_netconnection_ctor(const fn_call& fn)
{
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    // Without an environment or a player, the result is left untouched.
    if (!owner)
        return;
    smart_ptr<as_netconnection> connection = new (swf::MEMHINT_DEFAULT) as_netconnection(owner);
    if (connection && fn.m_result)
        fn.m_result->set_as_object(connection.get_ptr());
}

void as_netconnection_connect(const fn_call& fn)
{
    const bool is_null = fn.m_nargs == 1 && fn.arg(0).is_object() && !fn.arg(0).to_object();
    if (fn.m_result)
        fn.m_result->set_bool(is_null);
}

void as_global_netstream_ctor(const fn_call& fn)
{
    (void)fn;
    log_error("video requires FFMPEG library\n");
}

} // namespace reel
