// The host takes from a client only what that client owns (its own slot's state and requests)
// and what the message table lets a client send. A lying client's message changes nothing on the
// host and is logged once per client and kind, however often it comes.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/game/multiplayer/MatchTestSupport.h"
#include "tests/support/MatchLog.h"

namespace tarn
{
namespace test
{
namespace
{

// A MatchCharacter's sync state: x, z and the health.
std::string syncRecord(float x)
{
    std::string r(10, '\0');
    std::memcpy(&r[0], &x, 4);
    return r;
}

// A host and two clients; client 1 (player slot 1, the host's link slot 0) lies about player
// slot 2 or sends what only the host sends.
struct LyingClient
{
    bool Start()
    {
        h.Device(0).world.AddObject(&grenade);
        h.Device(0).world.AddObject(&weapon);
        if (!h.StartMatch())
            return false;
        // Whatever the honest devices still have in flight.
        apply(h, 0);
        counter = WS::GetSettingsCounter(h.Device(0).settings);
        return true;
    }
    MatchCharacter& other() { return *playerOf(h, 0, 2); }

    // Made before the harness: they outlive the world's list.
    MatchGrenade grenade{match::GRENADE};
    MatchWeapon weapon{match::WEAPON, 77};
    MatchHarness h{matchOptions(2)};
    int counter = 0;
};

TEST(MatchTrust, EveryKindOfLieFromAClientIsDroppedAndLoggedOnce)
{
    const float at[3] = {1.f, 2.f, 3.f};
    struct Case
    {
        const char* lie;
        std::function<std::string(LyingClient&)> message;
        // Prepares the host before the lie; then tells whether the host is as it was.
        std::function<void(LyingClient&)> before;
        std::function<bool(LyingClient&)> unchanged;
    };
    const Case cases[] = {
        {"world state of another player",
         [](LyingClient&) { return MMW::worldState({{1, syncRecord(5.f)}, {2, syncRecord(77.f)}}); },
         [](LyingClient& t) { t.other().SetPosition(korin::core::vector3d<float>(3.f, 0.f, 0.f)); },
         // The client's own entry is still taken.
         [](LyingClient& t) { return t.other().GetPosition().X == 3.f && playerOf(t.h, 0, 1)->GetPosition().X == 5.f; }},
        {"a respawn, which only the host sends",
         [](LyingClient& t) { return MMW::respawn(t.counter, 2, 500.f, 0.f, 0.f, 0.f, 0, 0); },
         [](LyingClient&) {},
         [](LyingClient& t) { return t.other().Respawns == 0 && t.other().GetPosition().X != 500.f; }},
        {"a respawn request for another player", [](LyingClient&) { return MMW::respawnRequest(2, 3, 1); },
         [](LyingClient&) {}, [](LyingClient& t) { return t.other().Respawns == 0; }},
        {"a respawn confirmation for another player", [](LyingClient&) { return MMW::respawnConfirm(2); },
         [](LyingClient& t) { t.other().SetStateBits(match::STATE_AWAITING); },
         [](LyingClient& t) { return (t.other().GetState() & match::STATE_AWAITING) != 0; }},
        {"another player's XP",
         [](LyingClient& t) { return MMW::confirmScore(t.counter, 2, 999); }, [](LyingClient&) {},
         [](LyingClient& t) { return t.h.Sync(0).GetXpDuringMatch(2) != 999; }},
        {"match settings",
         [](LyingClient& t)
         {
             MMW::Settings s;
             s.counter = static_cast<std::int16_t>(t.counter);
             s.maxPlayers = 0;
             return MMW::settings(s);
         },
         [](LyingClient&) {}, [](LyingClient& t) { return t.h.Device(0).settings.GetMaxPlayers() != 0; }},
        {"a next match",
         [](LyingClient& t)
         {
             MMW::Settings s;
             s.counter = static_cast<std::int16_t>(t.counter + 1);
             return MMW::nextMatch(s, MMW::MatchState());
         },
         [](LyingClient&) {}, [](LyingClient& t) { return WS::GetSettingsCounter(t.h.Device(0).settings) == t.counter; }},
        {"a match state",
         [](LyingClient& t)
         {
             MMW::MatchState state;
             state.counter = t.counter;
             state.serial = 100;
             state.scores[2].kills = 40;
             return MMW::matchState(state);
         },
         [](LyingClient&) {}, [](LyingClient& t) { return t.h.Sync(0).GetPlayerKills(&t.other()) == 0; }},
        {"another player's name",
         [](LyingClient&) { return MMW::playerInfo({{2, "liar", 0, 0, 0}}); }, [](LyingClient&) {},
         [](LyingClient& t) { return std::string(t.h.Sync(0).GetPlayerName(&t.other())) != "liar"; }},
        {"another player's grenade",
         [at](LyingClient&) { return MMW::grenade(0, 2, at, at, 1000); }, [](LyingClient&) {},
         [](LyingClient& t) { return t.grenade.Throws == 0; }},
        {"another player's objective action",
         [](LyingClient&) { return MMW::objective(WS::MSG_CAPTURE_FLAG, 2); }, [](LyingClient&) {},
         [](LyingClient& t) { return t.other().Actions[WS::MSG_CAPTURE_FLAG] == 0; }},
        {"weapon settings", [](LyingClient&) { return MMW::weaponSettings(match::WEAPON, std::string("\x05\0\0\0", 4)); },
         [](LyingClient&) {}, [](LyingClient& t) { return t.weapon.Tuning == 77; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lie);
        LyingClient t;
        ASSERT_TRUE(t.Start());
        c.before(t);
        const std::string message = c.message(t);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i)
            put(t.h, 0, 0, message);
        apply(t.h, 0);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(c.unchanged(t));
        EXPECT_EQ(RefusalLines(log, message[0]), 1) << log;
    }
}

} // namespace
} // namespace test
} // namespace tarn
