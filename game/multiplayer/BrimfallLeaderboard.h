#pragma once
// The game's own leaderboard: the score of each finished online match and, with the online
// services, the game's rankings. It keeps the player's own entry, the kill count of which the
// match statistics compare with the kill trophies.
//
// The online services are not reachable yet: a score request is not sent but kept, as its
// request text, in the list of requests not sent; the rankings are never asked for, so the
// entry list stays empty and the own entry holds what it is given.

#include <string>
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

    struct Entry
    {
        int position = 0;
        char name[k_textSize] = {};
        char text[k_textSize] = {};
        int stats[k_statCount] = {};
    };

    BrimfallLeaderboard();
    ~BrimfallLeaderboard() override;

    // The score request of `e`'s matches, kills, deaths, head shots and points under the
    // sub-leaderboard `sub` (the match's map index + 1).
    void customSendScore(int sub, Entry& e);
    // The text of a score request.
    std::string ScoreRequestText(int sub, const Entry& e) const;

    Entry& GetOwnEntry() { return m_ownEntry; }
    const Entry& GetOwnEntry() const { return m_ownEntry; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // Set once a ranking answer has been read.
    bool IsReady() const { return m_ready != 0; }

    // The requests that would have gone to the service, oldest first.
    const std::vector<std::string>& GetUnsentRequests() const { return m_unsentRequests; }
    void ClearUnsentRequests() { m_unsentRequests.clear(); }

private:
    std::vector<Entry> m_entries;
    Entry m_ownEntry;
    unsigned char m_ready = 0;
    std::vector<std::string> m_unsentRequests;
};
