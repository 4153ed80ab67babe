#pragma once
// A match synchroniser as a test double, for the characters' match record and objectives: it
// plays the host, a client or a host alone as told, holds the players and teams the test gives
// it, records every objective request and answers it as told. A client applying the host's
// messages performs hits and respawns, so those are always accepted. Header-only, so that the
// fuzz targets and benchmarks use it too.

#include <cstdio>
#include <string>
#include <vector>

#include "game/characters/Character.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/world/Gameplay.h"

namespace tarn {
namespace test {

class RecordingSync : public WorldSynchronizer
{
public:
    enum Role
    {
        Host,
        Client,
        HostAlone
    };
    bool IsServer() const override { return Plays != Client; }
    bool IsHostAlone() const override { return Plays == HostAlone; }
    bool HasMatchStatistics() const override { return false; }
    bool RequestHit(Character*, GameObject*, float, int) override { return true; }
    bool RequestRespawn(Character*) override { return true; }
    void OnPlayerRespawn(Character*) override {}
    bool RequestCaptureFlag(Character*) override { return ask("capture"); }
    bool RequestRescueFlag(Character*) override { return ask("rescue"); }
    bool RequestReturnFlag(Character*) override { return ask("return"); }
    bool RequestCancelReturnFlag(Character*) override { return ask("cancel return"); }
    bool RequestReturnFlagCompleted(Character*) override { return ask("return completed"); }
    bool RequestStartDefuseBomb(Character*) override { return ask("start defuse"); }
    bool RequestCancelDefuseBomb(Character*) override { return ask("cancel defuse"); }
    bool IsMatchFinished() override { return false; }

    // The character becomes the player of the next slot; its slot (−1 when the match is full).
    int AddPlayer(Character* character, int team, const char* name = "player")
    {
        if (Players >= k_maxPlayers)
            return -1;
        const int slot = Players++;
        m_slots[slot].character = character;
        std::snprintf(m_slots[slot].info.name, sizeof m_slots[slot].info.name, "%s", name);
        m_match.scores[slot].SetTeam(team);
        RecountPlayers();
        return slot;
    }

    Role Plays = Host;
    bool Accept = true;
    std::vector<std::string> Asked;
    int Players = 0;

private:
    bool ask(const char* what)
    {
        Asked.push_back(what);
        return Accept;
    }
};

// The gameplay state of a match: the synchroniser and the HUD the test gives it (null: none).
class RecordingMatchPlay : public Gameplay
{
public:
    WorldSynchronizer* GetWorldSynchronizer() const override { return Sync; }
    Hud* GetHud() const override { return TheHud; }
    WorldSynchronizer* Sync = nullptr;
    Hud* TheHud = nullptr;
};

} // namespace test
} // namespace tarn
