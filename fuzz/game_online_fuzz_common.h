#pragma once
// Shared by the online fuzz targets and their seeder: what the first byte of a lobby input
// selects, and the body header every lobby reply or push starts with.

#include <cstdint>
#include <string>

namespace fuzz
{

// The first byte of a game_lobby_replies input picks the reader; the rest is the body behind
// the message type (and behind the status for a reply).
enum LobbyReader : std::uint8_t
{
    READ_ROOM_PAGE = 0,
    READ_ROOMS_BY_NAME = 1,
    READ_JOIN = 2,
    READ_REJOIN = 3,
    READ_ROOM_INFO = 4,
    READ_CREATE = 5,
    READ_LOGIN = 6,
    // Pushes: READ_PUSH + n is the n-th of the pushed types below.
    READ_PUSH = 7
};
constexpr int k_pushTypes[] = {17, 18, 21, 32, 35, 38, 41, 44, 47, 50, 76, 80};
constexpr int k_pushTypeCount = sizeof(k_pushTypes) / sizeof(k_pushTypes[0]);

// The markers and a big-endian message type, then the status when it is a reply.
inline std::string LobbyHeader(int type, bool reply)
{
    std::string header = {'\x01', '\x02'};
    for (int shift = 24; shift >= 0; shift -= 8)
        header += static_cast<char>((type >> shift) & 0xFF);
    if (reply)
        header += std::string(4, '\0');
    return header;
}

} // namespace fuzz
