#pragma once
// Constants of the multiplayer transport.

namespace NetworkCst {

// The kind of link a transport is opened for. Other values open no transport.
enum ConnectionType : int
{
    CONNECTION_LOCAL_WIFI = 0,
    CONNECTION_ONLINE = 2
};

} // namespace NetworkCst
