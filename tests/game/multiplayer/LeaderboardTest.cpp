// The game leaderboard as the score upload reaches it: the score request's text, kept among
// the requests not sent, and the online services manager owning the leaderboard it is given.

#include <gtest/gtest.h>

#include <string>

#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/MerlinManager.h"

namespace
{

class NamedLeaderboard : public BrimfallLeaderboard
{
public:
    void setUser(unsigned game, const char* user)
    {
        SetQGI(game);
        delete[] m_uid;
        m_uid = nullptr;
        if (user)
        {
            const std::string text(user);
            m_uid = new char[text.size() + 1];
            text.copy(m_uid, text.size());
            m_uid[text.size()] = '\0';
        }
    }
};

TEST(LeaderboardTest, AScoreIsKeptAsTheRequestItWouldSend)
{
    NamedLeaderboard board;
    EXPECT_TRUE(board.GetEntries().empty());
    EXPECT_FALSE(board.IsReady());
    EXPECT_EQ(board.GetOwnEntry().position, 0);

    BrimfallLeaderboard::Entry e;
    e.stats[BrimfallLeaderboard::STAT_MATCHES] = 1;
    e.stats[BrimfallLeaderboard::STAT_KILLS] = 7;
    e.stats[BrimfallLeaderboard::STAT_DEATHS] = 3;
    e.stats[BrimfallLeaderboard::STAT_HEADSHOTS] = 2;
    e.stats[4] = 999; // neither sent nor shown
    e.stats[BrimfallLeaderboard::STAT_POINTS] = 450;
    e.stats[6] = 998;

    // Without a user id the field is empty rather than unreadable.
    board.customSendScore(3, e);
    board.setUser(42, "player-0123456789-0123456789-0123456789-0123456789-0123456789-0123456789");
    e.stats[BrimfallLeaderboard::STAT_MATCHES] = 0;
    e.stats[BrimfallLeaderboard::STAT_KILLS] = -1;
    board.customSendScore(5, e);

    ASSERT_EQ(board.GetUnsentRequests().size(), 2u);
    EXPECT_EQ(board.GetUnsentRequests()[0], "g|101|i|0|u||l|0|sl|3|mp|1|kill|7|death|3|hs|2|point|450");
    EXPECT_EQ(board.GetUnsentRequests()[1],
              "g|101|i|42|u|player-0123456789-0123456789-0123456789-0123456789-0123456789-0123456789|l|0|sl|5|mp|0|"
              "kill|-1|death|3|hs|2|point|450");
    board.ClearUnsentRequests();
    EXPECT_TRUE(board.GetUnsentRequests().empty());
}

TEST(LeaderboardTest, TheOnlineManagerOwnsItsLeaderboard)
{
    MerlinManager manager;
    EXPECT_EQ(manager.GetBrimfallLeaderboard(), nullptr);
    auto* first = new BrimfallLeaderboard();
    manager.SetBrimfallLeaderboard(first);
    EXPECT_EQ(manager.GetBrimfallLeaderboard(), first);
    // Giving the same one again keeps it; another replaces (and deletes) it.
    manager.SetBrimfallLeaderboard(first);
    EXPECT_EQ(manager.GetBrimfallLeaderboard(), first);
    manager.SetBrimfallLeaderboard(new BrimfallLeaderboard());
    EXPECT_NE(manager.GetBrimfallLeaderboard(), nullptr);
}

} // namespace
