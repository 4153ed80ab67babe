// Writes starting inputs for the match-world target: for each match type, what the clients send
// a host (their respawns, moves, hits, throws and objective actions) and what a host sends a
// client (match states with the flags carried, dropped and on their bases, respawns, throws,
// objective actions, the next match and a disconnect), and one message of every kind from every
// peer, from the match message writer.

#include "fuzz/seed_main.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/MatchMessageWriter.h"

using tarn::test::MatchMessageWriter;

namespace {

using W = MatchMessageWriter;

// Objective messages: capture, rescue, return, cancel return, return completed; start and
// cancel the bomb's defuse.
constexpr std::uint8_t k_objectives[] = {14, 15, 16, 17, 18, 20, 21};

struct Stream
{
    std::string bytes;
    void add(int sender, const std::string& message)
    {
        if (message.size() > 255)
            return;
        bytes += static_cast<char>(sender);
        bytes += static_cast<char>(message.size());
        bytes += message;
    }
};

// Ten bytes of a character's record: x, z, yaw, floor, health 100.
std::string characterRecord(std::uint8_t x)
{
    return {char(x), char(0), char(0x40), char(0), char(0), char(0), char(100), char(0), char(0), char(0)};
}

// The host's list of the match's four players (slot 1 is the client's own).
std::vector<W::Player> players()
{
    std::vector<W::Player> out;
    for (int slot = 0; slot < 4; ++slot)
    {
        W::Player player;
        player.slot = static_cast<std::uint8_t>(slot);
        player.name = "peer" + std::to_string(slot);
        player.outfit = static_cast<std::int8_t>(slot);
        out.push_back(player);
    }
    return out;
}

std::string host(int matchType)
{
    Stream s;
    s.bytes += static_cast<char>(matchType << 1);
    const float position[3] = {-150.f, 0.f, 300.f};
    const float velocity[3] = {0.f, 200.f, 600.f};
    s.add(0, W::respawnRequest(1, 3, 2));
    s.add(0, W::worldState({{1, characterRecord(20)}}));
    s.add(1, W::worldState({{2, characterRecord(60)}}));
    s.add(0, W::hit(0, 1, 0, 250));
    s.add(1, W::hit(1, 2, 1, 1000));
    s.add(0, W::grenade(0, 1, position, velocity, 2500));
    s.add(1, W::rocket(2, 2, position, velocity));
    for (std::uint8_t type : k_objectives)
        s.add(0, W::objective(type, 1));
    s.add(2, W::respawnConfirm(3));
    s.add(2, W::disconnect(3));
    return s.bytes;
}

std::string client(int matchType)
{
    Stream s;
    s.bytes += static_cast<char>(1 | (matchType << 1));
    W::MatchState state;
    state.players = players();
    state.timeRemaining = 60000;
    state.bombIndex = 0;
    for (int slot = 0; slot < 4; ++slot)
    {
        state.scores[slot].team = slot % 2;
        state.scores[slot].takingPart = true;
        state.scores[slot].kills = static_cast<std::int16_t>(slot);
    }
    state.flags[0].state = 0;
    state.flags[0].carrier = 2;
    state.flags[1].state = 2;
    state.flags[1].x = 100.f;
    state.flags[1].z = 800.f;
    s.add(0, W::matchState(state));
    const float position[3] = {150.f, 0.f, 1400.f};
    const float velocity[3] = {0.f, 300.f, -600.f};
    s.add(0, W::respawn(0, 0, 150.f, 0.f, 1400.f, 3.14f, 2, 1));
    s.add(0, W::respawn(0, 1, -150.f, 0.f, 200.f, 0.f, 0, 0));
    s.add(0, W::worldState({{0, characterRecord(10)}, {2, characterRecord(30)}}));
    s.add(0, W::grenade(0, 2, position, velocity, 1500));
    s.add(0, W::grenade(1, 0, position, velocity, 0));
    s.add(0, W::rocket(2, 3, position, velocity));
    for (std::uint8_t type : k_objectives)
        s.add(0, W::objective(type, 2));
    state.serial = 2;
    state.flags[0].state = 1;
    state.flags[1].state = 0;
    state.flags[1].carrier = 1;
    s.add(0, W::matchState(state));
    W::Settings next;
    next.counter = 1;
    next.matchType = static_cast<std::uint8_t>(matchType);
    s.add(0, W::nextMatch(next, state));
    s.add(0, W::disconnect(0));
    return s.bytes;
}

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    for (int matchType = 0; matchType < 4; ++matchType)
    {
        out.push_back(host(matchType));
        out.push_back(client(matchType));
    }
    // Every message kind, 0 to 26 and one past the table, from each peer to a host and to a client
    // of each match type, so that the switch sees every case from the start; what the writer's
    // defaults leave out follows (a stop request, a score confirmation, another weapon's settings).
    for (int matchType = 0; matchType < 4; ++matchType)
        for (int side = 0; side < 2; ++side)
        {
            Stream every;
            every.bytes += static_cast<char>(side | (matchType << 1));
            for (int sender = 0; sender < 3; ++sender)
                for (const std::string& message : W::everyType())
                    every.add(sender, message);
            every.add(0, W::unused(27));
            every.add(1, W::stopRequest(1));
            every.add(2, W::confirmScore(1, 2, 500));
            every.add(0, W::weaponSettings(3, std::string(24, '\x05')));
            out.push_back(every.bytes);
        }
    // Out-of-range values the peers could send: a flag carried by a slot nobody holds, a respawn
    // far outside the map, a grenade of no pool, a hit of the largest damage.
    Stream odd;
    odd.bytes += static_cast<char>(1 | (2 << 1));
    W::MatchState state;
    state.flags[0].state = 0;
    state.flags[0].carrier = 9;
    state.flags[1].state = 2;
    state.flags[1].x = 3.0e38f;
    state.flags[1].y = -3.0e38f;
    odd.add(0, W::matchState(state));
    odd.add(0, W::respawn(0, 2, 1.0e30f, -1.0e30f, 1.0e30f, 1.0e30f, -32768, 32767));
    const float far[3] = {1.0e30f, 1.0e30f, 1.0e30f};
    odd.add(0, W::grenade(7, 2, far, far, -1));
    odd.add(0, W::grenade(0, 2, far, far, 0x7FFFFFFF));
    out.push_back(odd.bytes);
    Stream hits;
    hits.bytes += static_cast<char>(3 << 1);
    hits.add(0, W::hit(0, 1, 2, 32767));
    hits.add(1, W::hit(2, 0xFF, 3, -32768));
    hits.add(0, W::grenade(2, 1, far, far, 100));
    out.push_back(hits.bytes);
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
