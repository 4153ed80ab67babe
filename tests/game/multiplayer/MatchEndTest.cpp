// The end of a match across a host and two clients: the host ends it at the score limit, every
// device sorts the same result, each client's confirmed XP (its win award included) reaches
// every device, and a confirmation for no slot changes nobody's XP. A match played to its score
// limit with real hits shows the same results screen on every device.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "game/app/StringMgr.h"
#include "tests/support/MatchHarness.h"

namespace tarn
{
namespace test
{
namespace
{

using WS = WorldSynchronizer;

// A line of a device's results screen, as its texts show it.
struct ResultsLine
{
    std::string name, kills, points, rank;
    bool operator==(const ResultsLine&) const = default;
};

void PrintTo(const ResultsLine& line, std::ostream* out)
{
    *out << line.name << ": " << line.kills << " kills, " << line.points << " points, rank " << line.rank;
}

class MatchEndTest : public ::testing::Test
{
public:
    MatchEndTest() : H(options()) {}

    static MatchOptions options()
    {
        MatchOptions o;
        o.clients = 2;
        o.scoreLimit = 2;
        o.timeLimitMinutes = 5;
        o.seed = 11;
        return o;
    }
    Character* player(int device, int slot) { return H.Sync(device).GetNetworkGameObject(slot); }
    // The host counts a kill, as its hit handling does.
    void hostKill(int killer, int victim)
    {
        H.With(0, [&] { H.Sync(0).CountKill(player(0, killer), player(0, victim), false); });
    }
    bool allEnded()
    {
        for (int d = 0; d < H.DeviceCount(); ++d)
            if (H.Sync(d).GetMatchBlock().endState == WS::END_RUNNING)
                return false;
        return true;
    }

    MatchHarness H;
};

TEST_F(MatchEndTest, TheScoreLimitEndsTheMatchWithTheSameResultEverywhere)
{
    ASSERT_TRUE(H.StartMatch());
    // Each device shows the slots on the lines of its results screen.
    for (int d = 0; d < 3; ++d)
        H.With(d,
               [&]
               {
                   for (int slot = 0; slot < 3; ++slot)
                       H.Sync(d).SetPlayerName("%d", slot, slot);
               });
    // The clients earned XP during the match.
    H.With(1, [&] { H.Sync(1).PlayerEarnXP(player(1, 1), 120); });
    H.With(2, [&] { H.Sync(2).PlayerEarnXP(player(2, 2), 70); });

    hostKill(2, 0);
    hostKill(1, 0);
    EXPECT_EQ(H.Sync(0).GetMatchBlock().endState, WS::END_RUNNING);
    hostKill(2, 1);
    ASSERT_EQ(H.Sync(0).GetMatchBlock().endState, WS::END_FINISHED);
    H.With(0, [&] { H.Sync(0).SendMatchState(WS::k_allSlots); });
    ASSERT_TRUE(H.RunUntil([&] { return allEnded(); }, 200));

    const WS::MatchResult hostResult = H.Sync(0).GetMatchResult();
    ASSERT_EQ(hostResult.playerCount, 3);
    const int order[] = {2, 1, 0};
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        const WS::MatchResult& r = H.Sync(d).GetMatchResult();
        ASSERT_EQ(r.playerCount, 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(r.players[i].slot, order[i]);
            EXPECT_EQ(int{r.players[i].score.kills}, int{hostResult.players[i].score.kills});
            EXPECT_EQ(int{r.players[i].score.deaths}, int{hostResult.players[i].score.deaths});
            EXPECT_STREQ(r.players[i].name, hostResult.players[i].name);
        }
        EXPECT_EQ(r.localLine, order[0] == d ? 0 : (order[1] == d ? 1 : 2));
    }
    EXPECT_TRUE(H.Sync(2).IsWinner(player(2, 2)));
    EXPECT_FALSE(H.Sync(1).IsWinner(player(1, 1)));

    // The clients confirm their XP; the host repeats it to everyone. The winner's includes the
    // win award (45/15) that its own device counted when it saw the end.
    const int winAward = 160;
    ASSERT_TRUE(H.RunUntil(
        [&]
        {
            for (int d = 0; d < 3; ++d)
                if (H.Sync(d).GetXpDuringMatch(1) != 120 || H.Sync(d).GetXpDuringMatch(2) != 70 + winAward)
                    return false;
            return true;
        },
        200));
    for (int d = 0; d < 3; ++d)
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(H.Sync(d).GetResultsLine(line).slot, line);

    // A confirmation for no slot changes no XP.
    H.With(1, [&] { H.Sync(1).SendConfirmScore(-1); });
    for (int i = 0; i < 20; ++i)
        H.Frame(16);
    for (int d = 0; d < 3; ++d)
    {
        EXPECT_EQ(H.Sync(d).GetXpDuringMatch(1), 120);
        EXPECT_EQ(H.Sync(d).GetXpDuringMatch(2), 70 + winAward);
    }
}

// A match played to its score limit: each hit goes through the host, every device counts the
// kills it sees through its own statistics (their XP awards are the local player's only), the
// winner's own device counts his win award, and the score confirmations come over the link. The
// results screen that every device pushes at the end shows each player's points as his own
// device confirmed them, on the same line and with the same rank everywhere, the winner first.
TEST(MatchEndScreens, EveryDevicesResultsScreenShowsEachPlayersPointsAsHisOwnDeviceConfirmedThem)
{
    struct Case
    {
        const char* what;
        int winner;
        int other;
        int third;
    };
    for (const Case& c : {Case{"the host wins", 0, 1, 2}, Case{"a client wins", 2, 0, 1}})
    {
        SCOPED_TRACE(c.what);
        // Two clients, the score limit at two kills.
        MatchOptions o = MatchEndTest::options();
        o.resultsScreens = true;
        MatchHarness h(o);
        for (int d = 0; d < h.DeviceCount(); ++d)
            ASSERT_NE(h.Device(d).menus.GetMenuByName("menu_stats"), nullptr) << d;
        ASSERT_TRUE(h.StartMatch());
        const int devices = h.DeviceCount();
        // A slot's player as a device sees it: its own player, or the copy of another's.
        auto character = [&](int device, int slot) -> MatchCharacter*
        {
            return device == slot ? h.Device(device).player.get()
                                  : static_cast<MatchCharacter*>(h.Sync(device).GetNetworkGameObject(slot));
        };
        // Every device sees the slot's player alive (live on the others), or dead.
        auto everywhere = [&](int slot, bool alive)
        {
            for (int d = 0; d < devices; ++d)
            {
                MatchCharacter* seen = character(d, slot);
                if (!seen || (seen->m_health > 0.f) != alive || (alive && d != slot && !h.Sync(d).IsLive(slot)))
                    return false;
            }
            return true;
        };
        // A respawned player is seen alive once the host's world states tell every device so (a
        // client's own state goes to the host first): until then a death could be the old one.
        auto seenAlive = [&](int slot)
        {
            if (!h.RunUntil([&] { return everywhere(slot, true); }, 400))
                return false;
            std::vector<int> states;
            for (int d = 0; d < devices; ++d)
                states.push_back(h.Sync(d).GetWorldStatesReceived());
            return h.RunUntil(
                [&]
                {
                    for (int d = 0; d < devices; ++d)
                        if (h.Sync(d).GetWorldStatesReceived() < states[static_cast<std::size_t>(d)] + 3)
                            return false;
                    return true;
                },
                400);
        };
        // Every player deploys, as from the loadout.
        for (int d = 0; d < devices; ++d)
            h.With(d, [&] { h.Device(d).player->Respawn(); });
        for (int slot = 0; slot < devices; ++slot)
            ASSERT_TRUE(seenAlive(slot)) << slot;
        // The attacker's device shoots the victim as it sees him; once every device has seen him
        // die, the dead player deploys again unless the match is over.
        auto kill = [&](int attacker, int victim, bool last)
        {
            MatchCharacter& own = *h.Device(attacker).player;
            h.With(attacker, [&] { character(attacker, victim)->DamageHealth(&own, 150.f, WS::DAMAGE_NORMAL); });
            if (last)
                return true;
            if (!h.RunUntil([&] { return everywhere(victim, false); }, 400))
                return false;
            h.With(victim, [&] { h.Device(victim).player->Respawn(); });
            return seenAlive(victim);
        };
        ASSERT_TRUE(kill(c.other, c.winner, false));
        ASSERT_TRUE(kill(c.winner, c.third, false));
        ASSERT_TRUE(kill(c.winner, c.other, true));

        // Every device pushes its results screen at the end; then the confirmations settle.
        ASSERT_TRUE(h.RunUntil(
            [&]
            {
                for (int d = 0; d < devices; ++d)
                {
                    const std::vector<std::string>& pushed = h.Device(d).menus.Pushed;
                    if (std::find(pushed.begin(), pushed.end(), "menu_stats") == pushed.end())
                        return false;
                }
                return true;
            },
            400));
        for (int i = 0; i < 60; ++i)
            h.Frame(16);

        auto lines = [&](int d)
        {
            std::vector<ResultsLine> shown;
            MatchMenus& menus = h.Device(d).menus;
            for (int n = 1; n <= devices; ++n)
            {
                const std::string at = "menu_stats.lbl_player" + std::to_string(n);
                shown.push_back({menus.TextAt(at + "Name"), menus.TextAt(at + "Kill"), menus.TextAt(at + "Points"),
                                 menus.TextAt("menu_stats.Rank" + std::to_string(n) + ".rankNumber")});
            }
            return shown;
        };
        const std::vector<ResultsLine> reference = lines(c.winner);
        ASSERT_EQ(reference[0].name, h.Device(c.winner).name);
        EXPECT_EQ(reference[0].kills, "2");
        // Each player's points are those his own device counted and confirmed.
        for (const ResultsLine& line : reference)
        {
            int slot = -1;
            for (int d = 0; d < devices; ++d)
                if (h.Device(d).name == line.name)
                    slot = d;
            ASSERT_GE(slot, 0) << line.name;
            const int own = h.Sync(slot).GetXpDuringMatch(slot);
            ASSERT_GE(own, 0) << line.name;
            EXPECT_EQ(line.points, StringMgr::Get()->formatAmount(own, false, false)) << line.name;
        }
        for (int d = 0; d < devices; ++d)
        {
            SCOPED_TRACE("device " + std::to_string(d));
            EXPECT_EQ(lines(d), reference);
            EXPECT_EQ(h.Device(d).menus.TextAt("menu_stats.mc_titre.lbl"), h.Device(c.winner).name + " wins");
            for (int slot = 0; slot < devices; ++slot)
                EXPECT_EQ(h.Sync(d).GetXpDuringMatch(slot), h.Sync(slot).GetXpDuringMatch(slot)) << "slot " << slot;
        }
    }
}

} // namespace
} // namespace test
} // namespace tarn
