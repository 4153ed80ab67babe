#pragma once
// NetConnection answers its connect call and does nothing else; NetStream only reports that the
// player plays no video.

#include "src/libs/reel/src/as_object.h"

namespace reel {

struct fn_call;

class as_netconnection : public as_object
{
public:
    explicit as_netconnection(player* owner);
    bool is(int code) const override { return code == 29 || code == 0; }
};

void as_global_netconnection_ctor(const fn_call& fn);
// True exactly for one argument that is the null object value; nothing is connected.
void as_netconnection_connect(const fn_call& fn);
// Logs that video is not available; makes nothing.
void as_global_netstream_ctor(const fn_call& fn);

} // namespace reel
