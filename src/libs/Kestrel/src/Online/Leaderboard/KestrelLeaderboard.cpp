/*
 * Builds leaderboard requests as name|value| text, and turns the replies into a stored ranking
 * that the getters read. A send method passes its function id to SendByGet; OnUpdateSuccess later
 * uses the id to choose how the reply is read. Replies carry no description of their layout, so
 * the score-data length and the countries flag must still be those of the request when its reply
 * is read. One ranking is held at a time, and reading another replaces it and ends the life of
 * pointers from the getters.
 */
#include "src/libs/Kestrel/src/Online/Leaderboard/KestrelLeaderboard.h"

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelFields.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"

namespace
{

enum
{
    kHighScore = 0,
    kRanking = 12,
    kAroundPlayer = 13,
    kFriendsRanking = 8888,
};

} // namespace

KestrelLeaderboard::KestrelLeaderboard()
{
    // Must precede the next line, which hands m_host, m_version and m_path to the new KestrelHttp.
    LoadConfig();
    m_http = new KestrelHttp(m_host, m_version, m_path);
}

KestrelLeaderboard::~KestrelLeaderboard() = default;

int KestrelLeaderboard::sendHighScore(int s, int l, int t)
{
    KestrelRequestText request(kHighScore, m_qgi, m_uid);
    // A negative l means that no such pair is sent; the ranking requests follow the same rule.
    if (l >= 0)
        request.Pair("l", l);
    return SendByGet(request.Pair("t", t).Pair("s", s).c_str());
}

// Takes the text of several entries as built by addScoreEntry and sends it in one request.
int KestrelLeaderboard::sendHighScore(const char* entries)
{
    return SendByGet(KestrelRequestText(kHighScore, m_qgi, m_uid).Append(KestrelView(entries)).c_str());
}

// The score goes out under sl 0 and the extra values under sl 1 upwards. With s 500, l 2, t 0 and
// the one value 7, the text gains "l|2|t|0|sl|0|s|500|l|2|t|0|sl|1|s|7|". Null values add the
// score alone.
void KestrelLeaderboard::addScoreEntry(std::string& buffer, int s, int l, int t, const int* values, int count)
{
    const std::string prefix = "l|" + std::to_string(l) + "|t|" + std::to_string(t) + "|sl|";
    buffer += prefix + "0|s|" + std::to_string(s) + "|";
    for (int i = 0; values && i < count; ++i)
        buffer += prefix + std::to_string(i + 1) + "|s|" + std::to_string(values[i]) + "|";
}

int KestrelLeaderboard::sendRankGet(int l, int x, int p, int t, bool c)
{
    // Kept for ReadRanking, since it decides whether a country field is expected in the reply.
    m_withCountries = c;
    KestrelRequestText request(kRanking, m_qgi, m_uid);
    request.Pair("p", p).Pair("t", t).Pair("x", x).Pair("c", c ? 1 : 0);
    if (l >= 0)
        request.Pair("l", l);
    return SendByGet(request.c_str());
}

int KestrelLeaderboard::sendRankGetAroundPlayer(int l, int p, int t) { return SendRanking(kAroundPlayer, l, p, t); }

// Uses the same function id as sendRankGet, but sends neither x nor c and turns countries off.
int KestrelLeaderboard::sendRankGetFriends(int l, int p, int t) { return SendRanking(kRanking, l, p, t); }

int KestrelLeaderboard::SendRanking(int functionId, int l, int p, int t)
{
    m_withCountries = false;
    KestrelRequestText request(functionId, m_qgi, m_uid);
    request.Pair("p", p).Pair("t", t);
    if (l >= 0)
        request.Pair("l", l);
    return SendByGet(request.c_str());
}

// Returns the ranking and the player's data to the missing state. The score-data length stays,
// because it describes the reply about to be read.
void KestrelLeaderboard::ClearRanking()
{
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_count = kMissing;
    m_playerPosition = kMissing;
    m_playerScore = kMissing;
    m_playerData.clear();
    m_playerCountry.clear();
    m_hasPlayerCountry = false;
}

// Walks the flat list of reply fields. A leading "y" announces a block about the player before the
// entries and "n" the entries alone; a reply around the player starts directly with entries.
// Another first field leaves everything cleared.
void KestrelLeaderboard::ReadRanking(bool withCountries, bool aroundPlayer)
{
    ClearRanking();
    m_rankingWithCountries = withCountries;
    const KestrelFields fields(std::string_view(Rest(), static_cast<std::size_t>(RestLength())), '|');
    const long long p = static_cast<long long>(fields.Separators());
    const long long l = m_scoreDataLength;
    // Fields per entry: position, name, country if asked for, score and l extra values. It is at
    // least 3, so the divisions below cannot divide by zero.
    const long long e = (withCountries ? 4 : 3) + l;
    long long start = 0;
    long long count = 0;
    if (aroundPlayer)
        count = p / e;
    else if (fields.Is(0, "y"))
    {
        const int position = fields.Int(1);
        // With a negative position the player's values stay missing, and the first l + 4 fields
        // are skipped.
        if (position < 0)
        {
            start = l + 4;
            count = (p - (l + 3)) / e;
        }
        else
        {
            m_playerPosition = position;
            // Field 2 is passed over. Without countries and with l = 0,
            // "y|5|Me|100|1|A|900|2|B|800" gives position 5, score 100, start 4 and, from 9
            // separators, (9 - 3) / 3 = 2 entries.
            std::size_t at = 3;
            if (withCountries)
            {
                m_playerCountry = fields.Text(at++);
                m_hasPlayerCountry = true;
            }
            m_playerScore = fields.Int(at++);
            // The player always has L values, those the reply lacks 0; a length no ranking could
            // carry would only allocate.
            if (l > kMaxListCount)
                _KS_DEBUG_OUT("KestrelLeaderboard: %d score-data values refused (at most %d)\n", m_scoreDataLength,
                              kMaxListCount);
            else
            {
                m_playerData.resize(static_cast<std::size_t>(l));
                for (std::size_t i = 0; i < m_playerData.size(); ++i)
                    m_playerData[i] = fields.Int(at + i);
            }
            // Skips the player's extra values even when they were refused above, so that the
            // entries still line up.
            start = static_cast<long long>(at) + l;
            count = (p - e) / e;
        }
    }
    else if (fields.Is(0, "n"))
    {
        start = 1;
        count = p / e;
    }
    else
        return;
    // Counts are believed only as far as the reply holds whole entries.
    const long long present = static_cast<long long>(fields.Count()) > start ? (static_cast<long long>(fields.Count()) - start) / e : 0;
    if (count > present)
        count = present;
    // Without entries m_count stays kMissing, so getLeaderboardSize gives -1, not 0; a player
    // position and score read above are kept.
    if (count <= 0)
        return;
    m_entries.resize(static_cast<std::size_t>(count));
    std::size_t at = static_cast<std::size_t>(start);
    for (Entry& entry : m_entries)
    {
        entry.position = fields.Int(at++);
        entry.name = fields.Text(at++);
        if (withCountries)
            entry.country = fields.Text(at++);
        entry.score = fields.Int(at++);
        entry.data.resize(static_cast<std::size_t>(l));
        // The order of these reads is the reply's field order; together they must consume exactly
        // e fields, or every later entry shifts.
        for (int& value : entry.data)
            value = fields.Int(at++);
    }
    m_count = static_cast<int>(count);
}

void KestrelLeaderboard::OnUpdateSuccess(int functionId)
{
    if (functionId == kHighScore)
    {
        const KestrelFields fields(std::string_view(Rest(), static_cast<std::size_t>(RestLength())), '|');
        // A score submission updates just the player's position; the stored ranking is left alone.
        m_playerPosition = fields.Int(3);
    }
    else if (functionId == kRanking)
        ReadRanking(m_withCountries, false);
    else if (functionId == kFriendsRanking)
        ReadRanking(false, false);
    else if (functionId == kAroundPlayer)
        ReadRanking(false, true);
    // Called last, when the new values are already in place for the getters.
    KestrelWebComponent::OnUpdateSuccess(functionId);
}

// The bounds check behind the entry getters: null for an index outside the stored ranking.
const KestrelLeaderboard::Entry* KestrelLeaderboard::At(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_entries.size() ? &m_entries[static_cast<std::size_t>(index)]
                                                                             : nullptr;
}

const int* KestrelLeaderboard::getCurrentPlayerLeaderboardScoreData() const
{
    return m_playerData.empty() ? nullptr : m_playerData.data();
}

// Null means that no country was read, as opposed to an empty one from the reply.
const char* KestrelLeaderboard::getCurrentPlayerLeaderboardCountry() const
{
    return m_hasPlayerCountry ? m_playerCountry.c_str() : nullptr;
}

const char* KestrelLeaderboard::getLeaderboardEntryPlayerName(int index) const
{
    return At(index) ? At(index)->name.c_str() : nullptr;
}

const char* KestrelLeaderboard::getLeaderboardEntryPlayerCountry(int index) const
{
    // Tests the flag of the stored ranking, not m_withCountries, which a newer request may already
    // have changed.
    return At(index) && m_rankingWithCountries ? At(index)->country.c_str() : nullptr;
}

const int* KestrelLeaderboard::getLeaderboardEntryPlayerScoreData(int index) const
{
    return At(index) && !At(index)->data.empty() ? At(index)->data.data() : nullptr;
}

// A bad index gives -1 here, but kMissing for the score below.
int KestrelLeaderboard::getLeaderboardEntryPlayerPosition(int index) const { return At(index) ? At(index)->position : -1; }

int KestrelLeaderboard::getLeaderboardEntryPlayerScore(int index) const { return At(index) ? At(index)->score : kMissing; }

// On false the outputs are untouched. With a score-data length of 0, data keeps the caller's value
// even on success, so initialize it first.
bool KestrelLeaderboard::getLeaderboardEntry(int index, const char*& name, int& position, int& score, const int*& data,
                                             int& dataLength) const
{
    const Entry* entry = At(index);
    if (!entry)
        return false;
    name = entry->name.c_str();
    position = entry->position;
    score = entry->score;
    if (m_scoreDataLength > 0)
        data = entry->data.empty() ? nullptr : entry->data.data();
    // Reports the current setting, so SetScoreDataLength should not be called between reading a
    // ranking and using its entries.
    dataLength = m_scoreDataLength;
    return true;
}
