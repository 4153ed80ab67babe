#pragma once
// The local-network transport (UDP on the Wi-Fi network), also used as the link of the
// online lobby.

#include "game/multiplayer/Comms.h"

class CWlanIPhone : public Comms
{
public:
    // `online`: the link is opened for the online lobby (connection type 2), else for local
    // Wi-Fi (type 0).
    explicit CWlanIPhone(bool online);
    ~CWlanIPhone() override;
};
