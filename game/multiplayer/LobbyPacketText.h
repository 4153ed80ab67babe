#pragma once
// Reads one 2-byte-length text of a lobby packet into a string, for the room browser and the
// online services manager.

#include <memory>
#include <string>

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacket.h"

// The packet gives an empty text and a text it cannot read alike (no text): both read as
// empty. Readers of lists stop at their fixed-size fields, which fail only at the packet's end.
inline void ReadLobbyText(DataPacket* packet, std::string& out)
{
    char* text = nullptr;
    short length = 0;
    const bool read = packet && packet->getShortLenString(text, length);
    std::unique_ptr<char[]> owned(text);
    out.assign(read && text ? text : "", read && text && length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Reads one 2-byte-length blob whole (embedded zeros kept); a blob that cannot be read leaves
// `out` empty and gives false.
inline bool ReadLobbyBlob(DataPacket* packet, std::string& out)
{
    char* data = nullptr;
    short length = 0;
    const bool read = packet && packet->getBlob(data, length);
    std::unique_ptr<char[]> owned(data);
    out.assign(read && data ? data : "", read && data && length > 0 ? static_cast<std::size_t>(length) : 0);
    return read;
}
