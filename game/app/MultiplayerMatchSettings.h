#pragma once
// The options of a multiplayer match, packed in 13 bytes as the lobby and the local-network
// code exchange them, and their lobby text: ten decimal numbers separated by "|".
//
//   bytes 0-3   world id, least significant byte first (−1: none)
//   bytes 4-7   carried for the lobby code, never read here
//   byte 8      rank of the advertised game
//   byte 9      score limit (0: none)
//   byte 10     time limit (0: none)
//   byte 11     bits 0-3 maximum players, bits 4-7 players of the advertised game
//   byte 12     bits 0-2 match type, bit 3 auto-lock, bit 4 regeneration, bit 5 third flag,
//               bits 6-7 carried

#include <cstdint>

class MultiplayerMatchSettings
{
public:
    static constexpr int k_size = 13;
    // Room for the longest lobby text: ten signed int32 numbers, nine separators and the NUL.
    static constexpr int k_gameParamSize = 10 * 11 + 9 + 1;

    MultiplayerMatchSettings();

    int GetWorldId() const;
    void SetWorldId(int worldId);
    int GetMatchType() const { return m_bytes[12] & 7; }
    void SetMatchType(int type) { m_bytes[12] = static_cast<std::uint8_t>((m_bytes[12] & ~7) | (type & 7)); }
    int GetScoreLimit() const { return m_bytes[9]; }
    void SetScoreLimit(int limit) { m_bytes[9] = static_cast<std::uint8_t>(limit); }
    int GetTimeLimit() const { return m_bytes[10]; }
    void SetTimeLimit(int limit) { m_bytes[10] = static_cast<std::uint8_t>(limit); }
    int GetGameRank() const { return m_bytes[8]; }
    int GetMaxPlayers() const { return m_bytes[11] & 0x0F; }
    void SetMaxPlayers(int count) { m_bytes[11] = static_cast<std::uint8_t>((m_bytes[11] & 0xF0) | (count & 0x0F)); }
    int GetPlayerCount() const { return m_bytes[11] >> 4; }
    bool IsAutoLock() const { return getFlag(3); }
    void SetAutoLock(bool on) { setFlag(3, on); }
    bool IsRegeneration() const { return getFlag(4); }
    void SetRegeneration(bool on) { setFlag(4, on); }
    bool IsThirdFlag() const { return getFlag(5); }
    void SetThirdFlag(bool on) { setFlag(5, on); }

    // Reads the lobby text: the world of map index n1 (−1 for an index that is no map), the
    // type n2 (3 bits), score and time limits n3, n4 (8 bits), the rank n5, the flags n6-n8
    // (non-zero is on), the player count n9 and the maximum n10 (4 bits each). Missing or
    // unreadable numbers count as 0. Bytes 4-7 and bits 6-7 of byte 12 are left alone.
    void ReadFromGameParam(const char* text);
    // Writes the lobby text into `buffer` (at least k_gameParamSize bytes) and returns its
    // length; writes nothing and returns 0 when the world is none of the multiplayer maps.
    // The rank and the player count come from the gameplay state's synchroniser (0 without
    // one; the count at least 1 with one).
    int WriteToGameParam(char* buffer) const;

    const std::uint8_t* Bytes() const { return m_bytes; }
    std::uint8_t* Bytes() { return m_bytes; }

private:
    bool getFlag(int bit) const { return (m_bytes[12] >> bit) & 1; }
    void setFlag(int bit, bool on)
    {
        m_bytes[12] = static_cast<std::uint8_t>(on ? (m_bytes[12] | (1 << bit)) : (m_bytes[12] & ~(1 << bit)));
    }

    std::uint8_t m_bytes[k_size];
};

static_assert(sizeof(MultiplayerMatchSettings) == MultiplayerMatchSettings::k_size, "packed 13-byte record");
