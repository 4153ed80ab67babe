#pragma once
// The game's own leaderboard: it sends the score of each finished online match and asks for the
// top of the game's ranking or the ranking around the player, and reads the answers into a list
// of entries and the player's own entry (the kill count of which the match statistics compare
// with the kill trophies).

#include <string>
#include <string_view>
#include <vector>

#include "src/libs/Kestrel/src/Online/Leaderboard/KestrelLeaderboard.h"

class BrimfallLeaderboard : public KestrelLeaderboard
{
public:
    static constexpr int k_textSize = 64;
    static constexpr int k_statCount = 7;
    // The statistics a score request sends, by their place among the seven.
    enum
    {
        STAT_MATCHES = 0,
        STAT_KILLS = 1,
        STAT_DEATHS = 2,
        STAT_HEADSHOTS = 3,
        STAT_POINTS = 5
    };
    // Answer ids of the score, top-ranking and around-the-player requests.
    enum
    {
        ANSWER_SCORE = 601,
        ANSWER_TOP_RANKING = 612,
        ANSWER_RANKING_AROUND = 613
    };

    struct Entry
    {
        int position = 0;
        char name[k_textSize] = {};
        char text[k_textSize] = {};
        int stats[k_statCount] = {};
    };

    BrimfallLeaderboard();
    ~BrimfallLeaderboard() override;

    // The score of `e`'s matches, kills, deaths, head shots and points under the sub-leaderboard
    // `sub` (the match's map index + 1).
    void customSendScore(int sub, Entry& e);
    // The top `count` entries; a sub-leaderboard above 0 narrows the ranking to it.
    void customSendRankGet(int sub, int count);
    void customSendRankGetAroundPlayer(int sub, int count);
    // The text of a score request.
    std::string ScoreRequestText(int sub, const Entry& e) const;

    void OnUpdateSuccess(int functionId) override;
    // Every ending of a score request that is not its success (a failure under any id, an
    // unreadable reply, a failed or timed-out transfer, a cancel, or another request taking the
    // component) lets the match upload again.
    void OnUpdateParse() override;
    void Cancel() override;
    bool IsScorePending() const { return m_scorePending; }

    // The answers' readers (answer texts of '|'-separated tokens).
    void customProcessRanking(std::string_view answer);
    void customProcessRankingAround(std::string_view answer);

    Entry& GetOwnEntry() { return m_ownEntry; }
    const Entry& GetOwnEntry() const { return m_ownEntry; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // Set once a ranking answer has been read; cleared by every ranking request.
    bool IsReady() const { return m_ready != 0; }

private:
    void SendRanking(int request, int sub, int count);
    // Ends the score request in flight, if any, without its success.
    void EndScoreRequest();

    std::vector<Entry> m_entries;
    Entry m_ownEntry;
    unsigned char m_ready = 0;
    bool m_scorePending = false;
};
