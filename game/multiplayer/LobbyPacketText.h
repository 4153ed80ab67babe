#pragma once
// Reads one 2-byte-length text of a lobby packet into a string, for the room browser and the
// online services manager.

#include <memory>
#include <string>

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacket.h"

// False when the text cannot be read; `out` is then left as it was.
inline bool ReadLobbyText(DataPacket* packet, std::string& out)
{
    char* text = nullptr;
    short length = 0;
    const bool read = packet && packet->getShortLenString(text, length);
    std::unique_ptr<char[]> owned(text);
    if (!read)
        return false;
    out.assign(text ? text : "", text && length > 0 ? static_cast<std::size_t>(length) : 0);
    return true;
}
