/*
 * Sets the default match options and converts the packed record to and from the ten-number lobby
 * text. Reading and writing share one field order, so a change to either must be matched in the
 * other. WorldSynchronizer translates between the map index in the text and the world id in the
 * record. Reading stores the sender's rank and player count, but writing takes both from the
 * running game, so a text read and written again can differ.
 */
#include "game/app/MultiplayerMatchSettings.h"

#include "engine/io/LittleEndian.h"

#include <cstdio>
#include <cstdlib>

#include "game/multiplayer/WorldSynchronizer.h"
#include "game/world/Gameplay.h"

MultiplayerMatchSettings::MultiplayerMatchSettings()
{
    m_bytes[0] = m_bytes[1] = m_bytes[2] = m_bytes[3] = 0xFF;
    m_bytes[4] = m_bytes[5] = 0xFF;
    m_bytes[6] = m_bytes[7] = 0;
    m_bytes[8] = 0;
    m_bytes[9] = 10;
    m_bytes[10] = 5;
    // 10 is 0x0A: a maximum of ten players, and an advertised count of 0 in the high bits.
    m_bytes[11] = 10;
    // Regeneration on; bits 6-7 start as the zero-filled memory of a new object.
    m_bytes[12] = 0x10;
}

int MultiplayerMatchSettings::GetWorldId() const
{
    return korin::io::le::getS32(m_bytes);
}

void MultiplayerMatchSettings::SetWorldId(int worldId)
{
    korin::io::le::putU32(m_bytes, static_cast<std::uint32_t>(worldId));
}

namespace {
// The numbers of a lobby text; a missing or unreadable number stays 0. Each number is taken
// as a decimal int32 (out-of-range values saturate rather than overflow).
void parseNumbers(const char* text, long long (&numbers)[10])
{
    for (long long& n : numbers)
        n = 0;
    if (!text)
        return;
    const char* p = text;
    for (int i = 0; i < 10; ++i)
    {
        char* end = nullptr;
        long long value = std::strtoll(p, &end, 10);
        // An empty field ends the parse: "3|1||5" gives 3, 1 and eight zeros, and the 5 is not
        // reached.
        if (end == p)
            break;
        if (value > INT32_MAX)
            value = INT32_MAX;
        if (value < INT32_MIN)
            value = INT32_MIN;
        numbers[i] = value;
        p = end;
        if (*p != '|')
            break;
        ++p;
    }
}
} // namespace

void MultiplayerMatchSettings::ReadFromGameParam(const char* text)
{
    long long n[10];
    parseNumbers(text, n);
    // The index comes from a peer: one outside the map table stores no world.
    SetWorldId(WorldSynchronizer::MapIndexToWorldId(static_cast<int>(n[0])));
    SetMatchType(static_cast<int>(n[1]));
    // The cast keeps the low 8 bits, so 300 is stored as 44.
    m_bytes[9] = static_cast<std::uint8_t>(n[2]);
    m_bytes[10] = static_cast<std::uint8_t>(n[3]);
    m_bytes[8] = static_cast<std::uint8_t>(n[4]);
    SetAutoLock(n[5] != 0);
    SetRegeneration(n[6] != 0);
    SetThirdFlag(n[7] != 0);
    // 8 players of at most 10 pack to 0x8A.
    m_bytes[11] = static_cast<std::uint8_t>((n[8] & 0x0F) << 4 | (n[9] & 0x0F));
}

int MultiplayerMatchSettings::WriteToGameParam(char* buffer) const
{
    const int mapIndex = WorldSynchronizer::WorldIdToMapIndex(GetWorldId());
    if (mapIndex == -1 || !buffer)
        return 0;
    const WorldSynchronizer* sync = Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr;
    int rank = 0;
    int players = 0;
    if (sync)
    {
        rank = sync->GetGameRank();
        players = sync->GetPlayerCount();
        if (players < 1)
            players = 1;
    }
    const int written = std::snprintf(buffer, k_gameParamSize, "%d|%d|%d|%d|%d|%d|%d|%d|%d|%d", mapIndex, GetMatchType(),
                                      GetScoreLimit(), GetTimeLimit(), rank, IsAutoLock() ? 1 : 0,
                                      IsRegeneration() ? 1 : 0, IsThirdFlag() ? 1 : 0, players, GetMaxPlayers());
    return written < 0 ? 0 : written;
}
