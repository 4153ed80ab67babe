#pragma once
// The leaderboard service: submits scores and fetches a ranking page, the ranking around the
// player or the friends' ranking, keeping the last ranking and the player's own position and
// score. -666666 marks a missing count, position or score.

#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelWebComponent.h"

class KestrelLeaderboard : public KestrelWebComponent
{
public:
    static constexpr int kMissing = -666666;

    KestrelLeaderboard();
    ~KestrelLeaderboard() override;

    int sendHighScore(int s, int l, int t);
    int sendHighScore(const char* entries);
    // Appends one score entry (and one per extra value) to a text of several entries.
    static void addScoreEntry(std::string& buffer, int s, int l, int t, const int* values, int count);
    int sendRankGet(int l, int x, int p, int t, bool c);
    int sendRankGetAroundPlayer(int l, int p, int t);
    int sendRankGetFriends(int l, int p, int t);

    void OnUpdateSuccess(int functionId) override;

    // Extra values per entry and for the player; set by the owner before a ranking request.
    void SetScoreDataLength(int length) { m_scoreDataLength = length > 0 ? length : 0; }
    int GetScoreDataLength() const { return m_scoreDataLength; }

    int getCurrentPlayerLeaderboardPosition() const { return m_playerPosition; }
    int getCurrentPlayerLeaderboardScore() const { return m_playerScore; }
    const int* getCurrentPlayerLeaderboardScoreData() const;
    const char* getCurrentPlayerLeaderboardCountry() const;
    int getLeaderboardSize() const { return m_count == kMissing ? -1 : m_count; }
    const char* getLeaderboardEntryPlayerName(int index) const;
    const char* getLeaderboardEntryPlayerCountry(int index) const;
    const int* getLeaderboardEntryPlayerScoreData(int index) const;
    int getLeaderboardEntryPlayerPosition(int index) const;
    int getLeaderboardEntryPlayerScore(int index) const;
    bool getLeaderboardEntry(int index, const char*& name, int& position, int& score, const int*& data,
                             int& dataLength) const;

private:
    struct Entry
    {
        int position = 0;
        std::string name;
        std::string country;
        int score = 0;
        std::vector<int> data;
    };

    // The rankings without countries: "p|p|t|t|" and "l|l|" when l is not negative.
    int SendRanking(int functionId, int l, int p, int t);
    void ClearRanking();
    void ReadRanking(bool withCountries, bool aroundPlayer);
    const Entry* At(int index) const;

    int m_count = kMissing;
    std::vector<Entry> m_entries;
    int m_scoreDataLength = 0;
    int m_playerPosition = kMissing;
    int m_playerScore = kMissing;
    std::vector<int> m_playerData;
    std::string m_playerCountry;
    bool m_hasPlayerCountry = false;
    bool m_withCountries = false;
    // Whether the stored ranking was read with countries.
    bool m_rankingWithCountries = false;
};
