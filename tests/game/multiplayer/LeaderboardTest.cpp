// The game leaderboard: its answers read into the entry list and the own entry, the request it
// makes of a player near the top, and the score request as the web-service server receives it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/app/GameSettings.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"
#include "tests/game/multiplayer/StatsFixture.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"
#include "tools/writers/HttpReplyWriter.h"

using namespace kestrel_test;
using tarn::test::RecordingLeaderboard;

namespace
{

// Nine tokens: position, name and the seven statistics.
std::string record(int position, const std::string& name, int points)
{
    return std::to_string(position) + "|" + name + "|1|2|3|4|5|" + std::to_string(points) + "|7|";
}

TEST(LeaderboardTest, RankingAnswers)
{
    GameSettings* profile = GameSettings::GetInstance();
    const struct
    {
        const char* name;
        int answer;
        std::string text;
        std::size_t entries;
        int ownPosition;
        bool ready;
        int xpAfter;
    } cases[] = {
        // "n": the own entry is kept as it was (position 9 from before).
        {"not ranked", 612, "n|" + record(1, "ann", 50) + record(2, "bob", 40), 2, 9, true, 100},
        {"position -1", 612, "y|-1|" + record(1, "ann", 50) + record(2, "bob", 40), 2, 0, true, 100},
        {"own entry", 612, "y|4|me|1|2|3|4|5|600|7|" + record(1, "ann", 50) + record(2, "bob", 40), 2, 4, true, 600},
        // Own experience below the stored one leaves it alone.
        {"own entry lower", 612, "y|4|me|1|2|3|4|5|60|7|" + record(1, "ann", 50), 1, 4, true, 100},
        {"unknown first token", 612, "x|" + record(1, "ann", 50), 0, 9, true, 100},
        {"around the player", 613, record(5, "ann", 50) + record(6, "me", 40), 2, 9, true, 100},
        // The player is at the top: the top ten are asked for instead.
        {"around the top", 613, record(1, "me", 50) + record(2, "bob", 40), 2, 9, false, 100},
        // Counts never run past the tokens present; missing numbers read as 0.
        {"cut short", 612, "n|1|ann|1|2||||||", 1, 9, true, 100},
        {"too short for a record", 612, "n|1|ann|1|2", 0, 9, true, 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        profile->SetXPOnline(100);
        RecordingLeaderboard board;
        board.GetOwnEntry().position = 9;
        Feed(board, "g|" + std::to_string(c.answer - 500) + "|r|s|" + c.text);
        EXPECT_EQ(board.GetEntries().size(), c.entries);
        EXPECT_EQ(board.GetOwnEntry().position, c.ownPosition);
        EXPECT_EQ(board.IsReady(), c.ready);
        EXPECT_EQ(profile->GetXPOnline(), c.xpAfter);
        if (!c.ready)
        {
            ASSERT_EQ(board.Requests.size(), 1u);
            EXPECT_EQ(board.Requests[0], "g|112|i|0|u||p|10|c|1|l|0|");
        }
    }
    profile->SetXPOnline(0);

    RecordingLeaderboard board;
    Feed(board, "g|112|r|s|y|4|" + std::string(80, 'm') + "|1|2|3|4|5|6|7|" + record(3, std::string(70, 'a'), 8));
    EXPECT_EQ(std::string(board.GetOwnEntry().name), std::string(63, 'm'));
    ASSERT_EQ(board.GetEntries().size(), 1u);
    EXPECT_EQ(std::string(board.GetEntries()[0].name), std::string(63, 'a'));
    EXPECT_EQ(board.GetEntries()[0].stats[BrimfallLeaderboard::STAT_POINTS], 8);
    board.customSendRankGetAroundPlayer(2, 5);
    EXPECT_FALSE(board.IsReady());
    EXPECT_EQ(board.Requests.back(), "g|113|i|0|u||p|5|c|1|l|0|sl|2|");
}

TEST(LeaderboardTest, TheScoreReachesTheServerByteForByte)
{
    DebugLines debug;
    AppFolder folder;
    tarn::test::HttpCaptureServer server;
    ASSERT_TRUE(server.Start());
    ServiceDirectory directory(folder, server.BaseURL() + "/ws/index.php");
    ASSERT_TRUE(directory.loaded());
    server.Queue({{tarn::test::HttpLengthReply("g|101|r|s|")}, 0, true, false});

    BrimfallLeaderboard board;
    RecordingObserver observer;
    board.RegisterObserver(&observer);
    board.SetUID("UID-1");
    BrimfallLeaderboard::Entry e;
    e.stats[BrimfallLeaderboard::STAT_MATCHES] = 1;
    e.stats[BrimfallLeaderboard::STAT_KILLS] = 7;
    e.stats[BrimfallLeaderboard::STAT_DEATHS] = 3;
    e.stats[BrimfallLeaderboard::STAT_HEADSHOTS] = 2;
    e.stats[4] = 999; // neither sent nor shown
    e.stats[BrimfallLeaderboard::STAT_POINTS] = 450;
    board.customSendScore(3, e);
    ASSERT_TRUE(PumpUntil([&] { board.Update(); }, [&] { return !observer.calls.empty(); }));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(DecodeRequest(server.Requests()[0]), "g|101|i|5|u|UID-1|l|0|sl|3|mp|1|kill|7|death|3|hs|2|point|450");
    EXPECT_EQ(observer.calls, std::vector<std::string>{"success 601 [] 0"});
}

} // namespace
