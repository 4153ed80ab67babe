#pragma once
// Reads one 2-byte-length text or blob of a lobby packet into a string, for the room browser and
// the online services manager.

#include <memory>
#include <string>

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacket.h"

// One length-prefixed field through the packet's getter (which hands over a buffer the caller
// frees); a field that cannot be read leaves `out` empty and gives false.
inline bool ReadLobbyField(DataPacket* packet, std::string& out, bool (DataPacket::*get)(char*&, short&))
{
    char* data = nullptr;
    short length = 0;
    const bool read = packet && (packet->*get)(data, length);
    std::unique_ptr<char[]> owned(data);
    out.assign(read && data ? data : "", read && data && length > 0 ? static_cast<std::size_t>(length) : 0);
    return read;
}

// The packet gives an empty text and a text it cannot read alike (no text): both read as
// empty. Readers of lists stop at their fixed-size fields, which fail only at the packet's end.
inline void ReadLobbyText(DataPacket* packet, std::string& out)
{
    ReadLobbyField(packet, out, &DataPacket::getShortLenString);
}

// A blob whole, embedded zeros kept.
inline bool ReadLobbyBlob(DataPacket* packet, std::string& out) { return ReadLobbyField(packet, out, &DataPacket::getBlob); }
