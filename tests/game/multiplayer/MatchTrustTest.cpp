// The host takes from a client only what that client owns (its own slot's state and requests)
// and what the message table lets a client send. A lying client's message changes nothing on the
// host and is logged once per client and kind, however often it comes.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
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
        h.Device(0).world.AddObject(&rocket);
        h.Device(0).world.AddObject(&weapon);
        h.Device(2).world.AddObject(&clientGrenade);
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
    MatchRocket rocket{match::ROCKET};
    MatchWeapon weapon{match::WEAPON, 77};
    MatchGrenade clientGrenade{match::GRENADE};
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

// A list of players cut short says so once per peer, however often the peer sends one.
TEST(MatchTrust, APlayerListCutShortIsLoggedOnce)
{
    LyingClient t;
    ASSERT_TRUE(t.Start());
    std::string message = MMW::playerInfo({{1, "short", 0, 0, 0}});
    message.resize(message.size() - 4);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        put(t.h, 0, 0, message);
    apply(t.h, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string line = "WorldSynchronizer: player info entry cut short";
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 1) << log;
}

// The lines refusing a message of `type` that a client (from link slot 0) sent to the host, or
// that the host's link sent to a client.
int NumberRefusals(const std::string& log, bool onHost, int type)
{
    if (onHost)
        return RefusalLines(log, type);
    const std::string line = "WorldSynchronizer: peer 0 sent message " + std::to_string(type) + ",";
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    return count;
}

// A NaN or an infinity from a peer never reaches a projectile or a character: the host refuses a
// client's throws and a hit that would heal, a client refuses the host's respawns and relayed
// throws; each kind is logged once however often it comes, and the match goes on.
TEST(MatchTrust, NumbersThatAreNotFiniteAreRefusedOnTheHostAndOnAClient)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float at[3] = {1.f, 2.f, 3.f};
    const float nowhere[3] = {nan, 0.f, 0.f};
    const float far[3] = {0.f, -inf, 0.f};
    struct Case
    {
        const char* what;
        // The device that receives it: 0 the host (from client 1), 2 a client (from the host).
        int device;
        std::function<std::string(LyingClient&)> message;
        std::function<bool(LyingClient&)> unchanged;
    };
    const Case cases[] = {
        {"a grenade thrown from nowhere", 0, [&](LyingClient&) { return MMW::grenade(0, 1, nowhere, at, 1000); },
         [](LyingClient& t) { return t.grenade.Throws == 0; }},
        {"a grenade thrown infinitely fast", 0, [&](LyingClient&) { return MMW::grenade(0, 1, at, far, 1000); },
         [](LyingClient& t) { return t.grenade.Throws == 0; }},
        {"a rocket launched from infinity", 0, [&](LyingClient&) { return MMW::rocket(2, 1, far, at); },
         [](LyingClient& t) { return t.rocket.Throws == 0; }},
        {"a rocket launched toward NaN", 0, [&](LyingClient&) { return MMW::rocket(2, 1, at, nowhere); },
         [](LyingClient& t) { return t.rocket.Throws == 0; }},
        {"a hit that heals", 0, [](LyingClient&) { return MMW::hit(2, 1, 0, -500); },
         [](LyingClient& t) { return t.other().Damages.empty() && t.other().m_health == 100.f; }},
        {"a respawn at NaN", 2, [&](LyingClient& t) { return MMW::respawn(t.counter, 1, nan, 0.f, 0.f, 0.f, 0, 0); },
         [](LyingClient& t) { return playerOf(t.h, 2, 1)->Respawns == 0; }},
        {"a respawn turned by infinity", 2,
         [&](LyingClient& t) { return MMW::respawn(t.counter, 1, 1.f, 0.f, 0.f, inf, 0, 0); },
         [](LyingClient& t) { return playerOf(t.h, 2, 1)->Respawns == 0; }},
        {"a relayed grenade from nowhere", 2, [&](LyingClient&) { return MMW::grenade(0, 1, nowhere, at, 1000); },
         [](LyingClient& t) { return t.clientGrenade.Throws == 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LyingClient t;
        ASSERT_TRUE(t.Start());
        const std::string message = c.message(t);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i)
            put(t.h, c.device, 0, message);
        apply(t.h, c.device);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(c.unchanged(t));
        EXPECT_EQ(NumberRefusals(log, c.device == 0, message[0]), 1) << log;
        // The match goes on: an honest throw is still taken.
        put(t.h, c.device, 0, MMW::grenade(0, 1, at, at, 1000));
        apply(t.h, c.device);
        EXPECT_EQ((c.device == 0 ? t.grenade : t.clientGrenade).Throws, 1);
    }
}

// The host brings a client's player in when it has chosen its weapons and back when it has
// died; a live player's request to respawn (full health at a spawn point, at will) is refused
// and logged once while the match runs. Once it has ended, the results screen brings every
// player back, the living ones too.
TEST(MatchTrust, OnlyADeadOrNewPlayerRespawnsUntilTheMatchEnds)
{
    LyingClient t;
    ASSERT_TRUE(t.Start());
    MatchCharacter& self = *playerOf(t.h, 0, 1);
    const std::string request = MMW::respawnRequest(1, 0, 0);
    put(t.h, 0, 0, request);
    apply(t.h, 0);
    EXPECT_EQ(self.Respawns, 1) << "the first spawn after the weapon selection";

    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        put(t.h, 0, 0, request);
    apply(t.h, 0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(self.Respawns, 1) << "alive";
    EXPECT_EQ(RefusalLines(log, WS::MSG_RESPAWN_REQUEST), 1) << log;
    EXPECT_NE(log.find("who is alive"), std::string::npos) << log;

    self.m_health = 0.f;
    put(t.h, 0, 0, request);
    apply(t.h, 0);
    EXPECT_EQ(self.Respawns, 2) << "dead";

    ASSERT_GT(self.m_health, 0.f);
    for (const std::uint8_t end : {WS::END_FINISHED, WS::END_STOPPED})
    {
        SCOPED_TRACE(+end);
        t.h.Sync(0).GetMatchBlock().endState = end;
        const int before = self.Respawns;
        put(t.h, 0, 0, request);
        apply(t.h, 0);
        EXPECT_EQ(self.Respawns, before + 1) << "alive, at the results screen";
    }
}

// The refusals are logged per peer: a new peer that the link lets into a slot between two passes
// is logged for what it sends, even when the previous peer of that slot sent the same.
TEST(MatchTrust, ANewPeerInAReusedLinkSlotIsLoggedAgain)
{
    LyingClient t;
    ASSERT_TRUE(t.Start());
    const std::string lie = MMW::respawnConfirm(2);
    testing::internal::CaptureStdout();
    put(t.h, 0, 0, lie);
    apply(t.h, 0);
    Comms& link = *t.h.Device(0).link;
    link.ConnectionClosedWith(0);
    link.Connected(0);
    for (int i = 0; i < 2; ++i)
        put(t.h, 0, 0, lie);
    apply(t.h, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(RefusalLines(log, WS::MSG_RESPAWN_CONFIRM), 2) << log;
}

} // namespace
} // namespace test
} // namespace tarn
