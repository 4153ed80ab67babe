// The end of a match across a host and two clients: the host ends it at the score limit, every
// device sorts the same result, each client's confirmed XP (its win award included) reaches
// every device, and a confirmation for no slot changes nobody's XP.

#include <gtest/gtest.h>

#include "tests/support/MatchHarness.h"

namespace tarn
{
namespace test
{
namespace
{

using WS = WorldSynchronizer;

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

} // namespace
} // namespace test
} // namespace tarn
