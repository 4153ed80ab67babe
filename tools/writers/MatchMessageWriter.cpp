/*
 * Each function returns one complete message as a string, written field by field through helpers
 * that take an absolute offset and grow the string on demand. Larger messages are put together
 * from smaller ones: a match state ends with a whole player-info message, the next-match message
 * holds a settings block and a whole match state, and a grenade is a rocket message with its type
 * replaced and a fuse added. No state is kept between calls. A change to one layout therefore also
 * changes the messages that embed it.
 */
#include "tools/writers/MatchMessageWriter.h"

#include <cstring>

namespace tarn
{
namespace test
{
namespace
{

// Grows the string just far enough to hold offset `at`, filling any gap with zeros, and overwrites
// a byte that is already there. It never shortens the string, so fields may be written in any
// order and a finished message can be patched.
void u8(std::string& s, std::size_t at, std::uint32_t v)
{
    if (s.size() < at + 1)
        s.resize(at + 1, '\0');
    s[at] = static_cast<char>(v & 0xFF);
}

void u16(std::string& s, std::size_t at, std::uint32_t v)
{
    u8(s, at, v);
    u8(s, at + 1, v >> 8);
}

void u32(std::string& s, std::size_t at, std::uint32_t v)
{
    u16(s, at, v);
    u16(s, at + 2, v >> 16);
}

void f32(std::string& s, std::size_t at, float v)
{
    std::uint32_t bits;
    // Takes the float's bits unchanged, so 1.0f (0x3F800000) is written as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    u32(s, at, bits);
}

// The 13 settings bytes at `at`.
void putSettings(std::string& s, std::size_t at, const MatchMessageWriter::Settings& v)
{
    u32(s, at + 0, static_cast<std::uint32_t>(v.mapIndex));
    u16(s, at + 4, static_cast<std::uint16_t>(v.counter));
    u16(s, at + 6, static_cast<std::uint16_t>(v.serial));
    u8(s, at + 8, v.rank);
    u8(s, at + 9, v.scoreLimit);
    u8(s, at + 10, v.timeLimit);
    // Four bits hold 0 to 15, so 16 would be written as 0; the upper bits of this byte stay clear.
    u8(s, at + 11, v.maxPlayers & 0x0F);
    u8(s, at + 12, v.matchType & 0x07);
}

// Slot and the 25 info bytes at `at`.
void putPlayer(std::string& s, std::size_t at, const MatchMessageWriter::Player& p)
{
    u8(s, at, p.slot);
    // All 16 bytes are written each time, which keeps the fields behind the name at fixed offsets.
    // A name of 16 or more characters fills the field without a terminating NUL, and the excess is
    // dropped.
    for (std::size_t i = 0; i < 16; ++i)
        u8(s, at + 1 + i, i < p.name.size() ? static_cast<unsigned char>(p.name[i]) : 0);
    u8(s, at + 17, static_cast<std::uint8_t>(p.outfit));
    u32(s, at + 18, p.killSignature);
    u32(s, at + 22, p.totalXP);
}

std::string playerInfoAt(const std::vector<MatchMessageWriter::Player>& players)
{
    std::string s;
    u8(s, 0, 2);
    // A record is 26 bytes, the slot and 25 info bytes, so players start at offsets 1, 27, 53 and
    // so on. No count is written; the number of players follows from the length. An empty list
    // leaves just the type byte.
    for (std::size_t i = 0; i < players.size(); ++i)
        putPlayer(s, 1 + 26 * i, players[i]);
    return s;
}

} // namespace

std::string MatchMessageWriter::settingsRequest() { return std::string(1, '\0'); }

std::string MatchMessageWriter::settings(const Settings& v)
{
    std::string s;
    u8(s, 0, 1);
    putSettings(s, 1, v);
    return s;
}

std::string MatchMessageWriter::playerInfo(const std::vector<Player>& players) { return playerInfoAt(players); }

std::string MatchMessageWriter::matchState(const MatchState& m)
{
    std::string s;
    u8(s, 0, 3);
    u32(s, 1, static_cast<std::uint32_t>(m.counter));
    u32(s, 5, static_cast<std::uint32_t>(m.serial));
    // All ten entries are written whether or not a player takes part, so the fields after them
    // stay at fixed offsets. The last one starts at 9 + 8 * 9 = 81 and ends at 88, right before
    // the remaining time at 89.
    for (int i = 0; i < 10; ++i)
    {
        const std::size_t at = 9 + 8 * static_cast<std::size_t>(i);
        const Score& c = m.scores[i];
        u16(s, at, static_cast<std::uint16_t>(c.kills));
        u16(s, at + 2, c.headShots);
        u16(s, at + 4, c.deaths);
        u8(s, at + 6, c.flagReturns);
        // Six bits hold the team, so the default -1 becomes 63 (0x3F). Team 1 taking part gives
        // 0x01 | 0x40 = 0x41.
        u8(s, at + 7, (static_cast<unsigned>(c.team) & 0x3F) | (c.takingPart ? 0x40 : 0));
    }
    u32(s, 89, static_cast<std::uint32_t>(m.timeRemaining));
    u8(s, 93, m.endState);
    u16(s, 94, static_cast<std::uint16_t>(m.teamScores[0]));
    u16(s, 96, static_cast<std::uint16_t>(m.teamScores[1]));
    u8(s, 98, m.bombIndex);
    u16(s, 99, static_cast<std::uint16_t>(m.defuseProgress));
    // From here on offsets vary, because a flag's size depends on its state: 2 bytes when carried,
    // 13 when dropped, 1 otherwise. Two flags in state 3 end the section at 103; one on its base
    // and one dropped end it at 115.
    std::size_t at = 101;
    for (const Flag& f : m.flags)
    {
        u8(s, at++, f.state);
        if (f.state == 0)
            u8(s, at++, f.carrier);
        else if (f.state == 2)
        {
            f32(s, at, f.x);
            f32(s, at + 4, f.y);
            f32(s, at + 8, f.z);
            at += 12;
        }
    }
    // The players come as a complete player-info message, its type byte 2 included, directly
    // behind the last flag.
    return s + playerInfoAt(m.players);
}

std::string MatchMessageWriter::worldState(const std::vector<std::pair<std::uint8_t, std::string>>& entries)
{
    std::string s;
    u8(s, 0, 4);
    std::size_t at = 1;
    for (const auto& e : entries)
    {
        u8(s, at, e.first);
        s.resize(at + 1);
        s += e.second;
        // The next entry starts right behind these bytes, with no length in between. Two entries
        // of 10 bytes put their slots at offsets 1 and 12 and make a message of 23 bytes.
        at = s.size();
    }
    return s;
}

std::string MatchMessageWriter::hit(std::uint8_t victim, std::uint8_t attacker, std::int8_t hitType,
                                    std::int16_t damageTimesTen)
{
    std::string s;
    u8(s, 0, 5);
    u8(s, 1, victim);
    u8(s, 2, attacker);
    u8(s, 3, static_cast<std::uint8_t>(hitType));
    // Tenths of a point fit in two bytes: 123 stands for 12.3 and is written as 7B 00. A negative
    // value keeps its two's complement bits.
    u16(s, 4, static_cast<std::uint16_t>(damageTimesTen));
    return s;
}

std::string MatchMessageWriter::respawnRequest(std::uint8_t slot, std::int16_t skill, std::int8_t level)
{
    std::string s;
    u8(s, 0, 6);
    u8(s, 1, slot);
    u16(s, 2, static_cast<std::uint16_t>(skill));
    u8(s, 4, static_cast<std::uint8_t>(level));
    return s;
}

std::string MatchMessageWriter::respawn(std::int32_t counter, std::uint8_t slot, float x, float y, float z,
                                        float rotation, std::int16_t skill, std::int16_t level)
{
    std::string s;
    u8(s, 0, 7);
    u32(s, 1, static_cast<std::uint32_t>(counter));
    u8(s, 5, slot);
    f32(s, 6, x);
    f32(s, 10, y);
    f32(s, 14, z);
    f32(s, 18, rotation);
    u16(s, 22, static_cast<std::uint16_t>(skill));
    u16(s, 24, static_cast<std::uint16_t>(level));
    return s;
}

std::string MatchMessageWriter::respawnConfirm(std::uint8_t slot) { return objective(8, slot); }

std::string MatchMessageWriter::grenade(std::int32_t index, std::uint8_t slot, const float position[3],
                                        const float velocity[3], std::int32_t fuse)
{
    // The rocket layout fills bytes 0 to 29. The type 10 at offset 0 is then overwritten with 9
    // and the fuse appended at 30, which gives 34 bytes. Any change to the rocket's length has to
    // move the fuse too.
    std::string s = rocket(index, slot, position, velocity);
    u8(s, 0, 9);
    u32(s, 30, static_cast<std::uint32_t>(fuse));
    return s;
}

std::string MatchMessageWriter::rocket(std::int32_t index, std::uint8_t slot, const float position[3],
                                       const float velocity[3])
{
    std::string s;
    u8(s, 0, 10);
    u32(s, 1, static_cast<std::uint32_t>(index));
    u8(s, 5, slot);
    for (int i = 0; i < 3; ++i)
    {
        // Position takes offsets 6 to 17 and velocity 18 to 29, x, y and z in turn. Both arrays
        // must hold three floats.
        f32(s, 6 + 4 * static_cast<std::size_t>(i), position[i]);
        f32(s, 18 + 4 * static_cast<std::size_t>(i), velocity[i]);
    }
    return s;
}

std::string MatchMessageWriter::disconnect(std::uint8_t slot) { return objective(11, slot); }

std::string MatchMessageWriter::unused(std::uint8_t type) { return std::string(1, static_cast<char>(type)); }

std::string MatchMessageWriter::weaponSettings(std::int32_t id, const std::string& tuning)
{
    std::string s;
    u8(s, 0, 13);
    u32(s, 1, static_cast<std::uint32_t>(id));
    // The tuning bytes start at offset 5 and run to the end, with no length in front of them.
    return s + tuning;
}

std::string MatchMessageWriter::objective(std::uint8_t type, std::uint8_t slot)
{
    std::string s;
    u8(s, 0, type);
    u8(s, 1, slot);
    return s;
}

std::string MatchMessageWriter::nextMatch(const Settings& v, const MatchState& state)
{
    std::string s;
    u8(s, 0, 23);
    // This byte and the 13 settings bytes equal the output of settings(v), so the message is 23,
    // then a settings message, then a match-state message starting at offset 15.
    u8(s, 1, 1);
    putSettings(s, 2, v);
    return s + matchState(state);
}

std::string MatchMessageWriter::stopRequest(std::int32_t counter)
{
    std::string s;
    u8(s, 0, 24);
    u32(s, 1, static_cast<std::uint32_t>(counter));
    return s;
}

std::string MatchMessageWriter::matchStateRequest() { return std::string(1, static_cast<char>(25)); }

std::string MatchMessageWriter::confirmScore(std::int32_t counter, std::int32_t slot, std::int32_t xp)
{
    std::string s;
    u8(s, 0, 26);
    u32(s, 1, static_cast<std::uint32_t>(counter));
    u32(s, 5, static_cast<std::uint32_t>(slot));
    u32(s, 9, static_cast<std::uint32_t>(xp));
    return s;
}

// The order of the calls is what makes a message's index equal its type: 27 messages, index 0 to
// 26. A message added or moved in the middle would break that for those after it.
std::vector<std::string> MatchMessageWriter::everyType()
{
    const float position[3] = {10.f, 0.f, -20.f};
    const float velocity[3] = {1.f, 2.f, 3.f};
    Settings base;
    MatchState state;
    state.scores[0].team = 0;
    state.scores[0].takingPart = true;
    state.scores[1].team = 1;
    state.scores[1].takingPart = true;
    state.scores[1].kills = 3;
    // Two different states exercise both the one-byte form and the form with a position, so the
    // match state runs to 115 bytes before the player section. Two players add 1 + 2 * 26 = 53,
    // for 168 in all.
    state.flags[0].state = 1;
    state.flags[1].state = 2;
    state.flags[1].x = 5.f;
    state.players = {{0, "Host", 2, 11, 1000}, {1, "Client", 7, 12, 2000}};
    std::vector<std::string> all;
    all.push_back(settingsRequest());
    all.push_back(settings(base));
    all.push_back(playerInfo(state.players));
    all.push_back(matchState(state));
    all.push_back(worldState({{0, std::string(10, '\x01')}, {1, std::string(10, '\x02')}}));
    all.push_back(hit(1, 0, 1, 123));
    all.push_back(respawnRequest(1, 4, 2));
    all.push_back(respawn(0, 1, 1.f, 2.f, 3.f, 90.f, 4, 2));
    all.push_back(respawnConfirm(1));
    all.push_back(grenade(0, 1, position, velocity, 1500));
    all.push_back(rocket(2, 1, position, velocity));
    all.push_back(disconnect(1));
    all.push_back(unused(12));
    // The explicit length 4 keeps the zero bytes in the string; without it the literal would end
    // after the 05. The message is 9 bytes long.
    all.push_back(weaponSettings(4400, std::string("\x05\x00\x00\x00", 4)));
    for (std::uint8_t type = 14; type <= 18; ++type)
        all.push_back(objective(type, 1));
    all.push_back(unused(19));
    all.push_back(objective(20, 1));
    all.push_back(objective(21, 1));
    all.push_back(unused(22));
    all.push_back(nextMatch(base, state));
    all.push_back(stopRequest(0));
    all.push_back(matchStateRequest());
    all.push_back(confirmScore(0, 1, 250));
    return all;
}

} // namespace test
} // namespace tarn
