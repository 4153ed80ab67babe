// The sample's two teams (its constants as the authoring kit writes them) across a host and a
// client: in each team mode a point earned by either team counts for that team on both devices,
// in the result, on the HUD's score bars and in the result line.

#include <gtest/gtest.h>

#include <string>

#include "game/app/Constants.h"
#include "game/ui/Hud.h"
#include "game/ui/ProgressBar.h"
#include "tests/game/multiplayer/MatchTestSupport.h"

namespace tarn
{
namespace test
{
namespace
{

// The device's result line, as the game prints it at exit.
std::string resultLine(MatchHarness& h, int device)
{
    char line[512] = {};
    h.Sync(device).DescribeMatch(line, static_cast<int>(sizeof line));
    return line;
}

TEST(MatchTeams, EitherSampleTeamsPointCountsForItOnEveryDevice)
{
    const struct
    {
        const char* name;
        int type;
        int team; // 1: the first team (66/1) earns the point, 2: the second (66/2)
    } cases[] = {
        {"a kill by the second team", WS::MATCH_TEAM_DEATHMATCH, 2},
        {"a kill by the first team", WS::MATCH_TEAM_DEATHMATCH, 1},
        {"a flag returned by the second team", WS::MATCH_CAPTURE_THE_FLAG, 2},
        {"a flag returned by the first team", WS::MATCH_CAPTURE_THE_FLAG, 1},
        {"the bomb round's clock run out (the second team's)", WS::MATCH_DEFUSE_THE_BOMB, 2},
        {"the bomb defused (the first team's)", WS::MATCH_DEFUSE_THE_BOMB, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each side's HUD with its two top bars; made before the harness, which goes first.
        Hud huds[2];
        for (Hud& hud : huds)
            for (int which : {Hud::k_topBar, Hud::k_bottomBar})
                hud.m_progressBars[which] = new ProgressBar(nullptr, nullptr, nullptr);
        MatchOptions options = matchOptions(1, c.type, 5);
        options.sampleTeams = true;
        MatchHarness h(options);
        ASSERT_TRUE(h.StartMatch());
        for (int d = 0; d < 2; ++d)
            h.Device(d).gameplay.TheHud = &huds[d];

        // Two players: one in each team. The scorer is the one of the case's team.
        const int scoringTeam = GetConstant(66, c.team);
        const int otherTeam = GetConstant(66, 3 - c.team);
        int scorer = -1;
        int other = -1;
        for (int slot = 0; slot < 2; ++slot)
        {
            const int team = h.Sync(0).GetPlayerTeam(playerOf(h, 0, slot));
            if (team == scoringTeam)
                scorer = slot;
            else if (team == otherTeam)
                other = slot;
        }
        ASSERT_GE(scorer, 0);
        ASSERT_GE(other, 0);

        // The host counts the point, as its hit handling, the flag's return or the bomb round does.
        h.With(0,
               [&]
               {
                   WS& host = h.Sync(0);
                   if (c.type == WS::MATCH_TEAM_DEATHMATCH)
                       host.CountKill(playerOf(h, 0, scorer), playerOf(h, 0, other), false);
                   else if (c.type == WS::MATCH_CAPTURE_THE_FLAG)
                       host.IncFlagReturned(playerOf(h, 0, scorer));
                   else if (c.team == 1)
                       host.DefuseBombCompleted();
                   else
                       host.DefuseBombFailed();
                   host.SendMatchState(WS::k_allSlots);
               });
        EXPECT_TRUE(h.RunUntil([&] { return h.Sync(1).GetTeamScore(scoringTeam) == 1; }, 100));

        // The team scores are kept as team 0 then team 1: the first team's, then the second's.
        const std::string teams = c.team == 1 ? " teams=1/0 " : " teams=0/1 ";
        for (int d = 0; d < 2; ++d)
        {
            SCOPED_TRACE(d == 0 ? "host" : "client");
            h.With(d,
                   [&]
                   {
                       WS& sync = h.Sync(d);
                       EXPECT_EQ(sync.GetTeamScore(scoringTeam), 1);
                       EXPECT_EQ(sync.GetTeamScore(otherTeam), 0);
                       EXPECT_NE(resultLine(h, d).find(teams), std::string::npos) << resultLine(h, d);
                       // The scoring team leads the result, with its player.
                       const WS::MatchResult& result = sync.GetMatchResult();
                       ASSERT_EQ(result.teamCount, 2);
                       EXPECT_EQ(result.teams[0].teamId, scoringTeam);
                       EXPECT_EQ(result.teams[0].score, 1);
                       EXPECT_EQ(result.teams[0].playerCount, 1);
                       EXPECT_EQ(result.teams[1].teamId, otherTeam);
                       EXPECT_EQ(result.teams[1].playerCount, 1);
                       ASSERT_EQ(result.playerCount, 2);
                       EXPECT_EQ(result.players[0].slot, scorer);
                       // The bomb round ends with its one point: the scorer's team won.
                       if (c.type == WS::MATCH_DEFUSE_THE_BOMB)
                       {
                           EXPECT_EQ(sync.GetMatchBlock().endState, WS::END_FINISHED);
                           EXPECT_TRUE(sync.IsWinner(playerOf(h, d, scorer)));
                           EXPECT_FALSE(sync.IsWinner(playerOf(h, d, other)));
                       }
                   });
        }
        // The client's score bars (the bomb round's bars are its clock and defuse): the first
        // team's score on top, the second's below.
        if (c.type != WS::MATCH_DEFUSE_THE_BOMB)
        {
            EXPECT_EQ(huds[1].m_progressBars[Hud::k_topBar]->value, c.team == 1 ? 1u : 0u);
            EXPECT_EQ(huds[1].m_progressBars[Hud::k_bottomBar]->value, c.team == 2 ? 1u : 0u);
        }
    }
}

} // namespace
} // namespace test
} // namespace tarn
