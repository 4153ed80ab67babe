#pragma once
// Builds the match messages of the multiplayer game (the payload of link message 7), every type
// from 0 to 26, byte by byte at explicit offsets (little-endian). The first byte is the type.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn
{
namespace test
{

class MatchMessageWriter
{
public:
    // The 13 settings bytes as they travel: map index (int32), settings counter (int16),
    // match-state serial (int16), rank, score limit, time limit, byte 11 (bits 0-3 maximum
    // players), byte 12 (bits 0-2 match type).
    struct Settings
    {
        std::int32_t mapIndex = 0;
        std::int16_t counter = 0;
        std::int16_t serial = 0;
        std::uint8_t rank = 0;
        std::uint8_t scoreLimit = 0;
        std::uint8_t timeLimit = 0;
        std::uint8_t maxPlayers = 10;
        std::uint8_t matchType = 0;
    };
    // 25 bytes: name (16, NUL-padded, written as given up to 16 bytes), outfit, kill signature,
    // total XP; preceded by its slot.
    struct Player
    {
        std::uint8_t slot = 0;
        std::string name;
        std::int8_t outfit = 0;
        std::uint32_t killSignature = 0;
        std::uint32_t totalXP = 0;
    };
    // 8 bytes: kills, head shots, deaths, flag returns, byte 7 (team bits 0-5, taking part
    // bits 6-7 = 1).
    struct Score
    {
        std::int16_t kills = 0;
        std::uint16_t headShots = 0;
        std::uint16_t deaths = 0;
        std::uint8_t flagReturns = 0;
        int team = -1;
        bool takingPart = false;
    };
    // Flag info: state 0 carried (slot), 1 on its base, 2 dropped (position), 3 none.
    struct Flag
    {
        std::uint8_t state = 3;
        std::uint8_t carrier = 0;
        float x = 0.f, y = 0.f, z = 0.f;
    };
    struct MatchState
    {
        std::int32_t counter = 0;
        std::int32_t serial = 1;
        Score scores[10];
        std::int32_t timeRemaining = -1;
        std::uint8_t endState = 0;
        std::int16_t teamScores[2] = {0, 0};
        std::uint8_t bombIndex = 0xFF;
        std::int16_t defuseProgress = -1;
        Flag flags[2];
        std::vector<Player> players;
    };

    static std::string settingsRequest();
    static std::string settings(const Settings& s);
    static std::string playerInfo(const std::vector<Player>& players);
    static std::string matchState(const MatchState& state);
    // Entries of a slot and its sync-state bytes.
    static std::string worldState(const std::vector<std::pair<std::uint8_t, std::string>>& entries);
    static std::string hit(std::uint8_t victim, std::uint8_t attacker, std::int8_t hitType,
                           std::int16_t damageTimesTen);
    static std::string respawnRequest(std::uint8_t slot, std::int16_t skill, std::int8_t level);
    static std::string respawn(std::int32_t counter, std::uint8_t slot, float x, float y, float z, float rotation,
                               std::int16_t skill, std::int16_t level);
    static std::string respawnConfirm(std::uint8_t slot);
    static std::string grenade(std::int32_t index, std::uint8_t slot, const float position[3], const float velocity[3],
                               std::int32_t fuse);
    static std::string rocket(std::int32_t index, std::uint8_t slot, const float position[3], const float velocity[3]);
    static std::string disconnect(std::uint8_t slot);
    // Types 12, 19 and 22 carry nothing.
    static std::string unused(std::uint8_t type);
    // The weapon's id, then its tuning bytes as given.
    static std::string weaponSettings(std::int32_t id, const std::string& tuning);
    // Types 14 to 18, 20, 21: type and slot.
    static std::string objective(std::uint8_t type, std::uint8_t slot);
    static std::string nextMatch(const Settings& s, const MatchState& state);
    static std::string stopRequest(std::int32_t counter);
    static std::string matchStateRequest();
    static std::string confirmScore(std::int32_t counter, std::int32_t slot, std::int32_t xp);

    // One message of every type 0 to 26, in type order.
    static std::vector<std::string> everyType();
};

} // namespace test
} // namespace tarn
