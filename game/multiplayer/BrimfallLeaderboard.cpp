#include "game/multiplayer/BrimfallLeaderboard.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/app/GameSettings.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"

namespace
{

const char k_scoreFormat[] = "g|101|i|%d|u|%s|l|%d|sl|%d|mp|%d|kill|%d|death|%d|hs|%d|point|%d";
const char k_rankingFormat[] = "g|%d|i|%d|u|%s|p|%d|c|%d|l|%d|";
const int k_topRanking = 112;
const int k_rankingAround = 113;
// Every record of an answer: position, name and the seven statistics.
const std::size_t k_recordTokens = 9;

// The answer's tokens between the '|'; a token past the end reads as empty.
class Tokens
{
public:
    explicit Tokens(std::string_view answer)
    {
        std::size_t start = 0;
        for (;;)
        {
            const std::size_t bar = answer.find('|', start);
            if (bar == std::string_view::npos)
            {
                m_tokens.push_back(answer.substr(start));
                break;
            }
            m_tokens.push_back(answer.substr(start, bar - start));
            ++m_bars;
            start = bar + 1;
        }
    }
    std::string_view operator[](std::size_t i) const { return i < m_tokens.size() ? m_tokens[i] : std::string_view(); }
    // Missing or unreadable numbers are 0; values beyond an int are held at its limits.
    int Int(std::size_t i) const
    {
        char digits[32];
        const std::string_view token = (*this)[i];
        const std::size_t length = token.size() < sizeof(digits) - 1 ? token.size() : sizeof(digits) - 1;
        if (length > 0)
            std::memcpy(digits, token.data(), length);
        digits[length] = '\0';
        const long long value = std::strtoll(digits, nullptr, 10);
        if (value > 2147483647LL)
            return 2147483647;
        if (value < -2147483647LL - 1)
            return -2147483647 - 1;
        return static_cast<int>(value);
    }
    std::size_t Count() const { return m_tokens.size(); }
    std::size_t Bars() const { return m_bars; }

private:
    std::vector<std::string_view> m_tokens;
    std::size_t m_bars = 0;
};

// Texts are cut to the entry's 63 characters.
void copyText(char (&out)[BrimfallLeaderboard::k_textSize], std::string_view text)
{
    const std::size_t length = text.size() < sizeof(out) - 1 ? text.size() : sizeof(out) - 1;
    // A missing token has no bytes at all (not even an address to copy from).
    if (length > 0)
        std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

BrimfallLeaderboard::Entry readRecord(const Tokens& tokens, std::size_t first)
{
    BrimfallLeaderboard::Entry e;
    e.position = tokens.Int(first);
    copyText(e.name, tokens[first + 1]);
    for (int s = 0; s < BrimfallLeaderboard::k_statCount; ++s)
        e.stats[s] = tokens.Int(first + 2 + static_cast<std::size_t>(s));
    return e;
}

// A count read from the bars never makes more records than the tokens after `first` hold.
std::size_t capRecords(long long count, const Tokens& tokens, std::size_t first)
{
    if (count <= 0 || first >= tokens.Count())
        return 0;
    const std::size_t present = (tokens.Count() - first) / k_recordTokens;
    return static_cast<std::size_t>(count) < present ? static_cast<std::size_t>(count) : present;
}

} // namespace

BrimfallLeaderboard::BrimfallLeaderboard() = default;

BrimfallLeaderboard::~BrimfallLeaderboard() = default;

std::string BrimfallLeaderboard::ScoreRequestText(int sub, const Entry& e) const
{
    // The user id is the service's own text: the request is sized to it, whatever its length.
    const char* user = m_uid ? m_uid : "";
    auto format = [&](char* out, std::size_t size)
    {
        return std::snprintf(out, size, k_scoreFormat, static_cast<int>(m_qgi), user, 0, sub, e.stats[STAT_MATCHES],
                             e.stats[STAT_KILLS], e.stats[STAT_DEATHS], e.stats[STAT_HEADSHOTS], e.stats[STAT_POINTS]);
    };
    const int needed = format(nullptr, 0);
    if (needed <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    format(text.data(), text.size());
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

void BrimfallLeaderboard::customSendScore(int sub, Entry& e)
{
    // A score still in flight is replaced by this one, which the match is waiting for now.
    m_scorePending = false;
    m_scorePending = SendByGet(ScoreRequestText(sub, e).c_str()) != 0;
    // Nothing went out: nothing will answer either.
    if (!m_scorePending)
        if (WorldSynchronizer* synchronizer = Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr)
            synchronizer->ScoreUploadFailure();
}

void BrimfallLeaderboard::EndScoreRequest()
{
    if (!m_scorePending)
        return;
    m_scorePending = false;
    if (WorldSynchronizer* synchronizer = Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr)
        synchronizer->ScoreUploadFailure();
}

void BrimfallLeaderboard::OnUpdateParse()
{
    KestrelLeaderboard::OnUpdateParse();
    // A reply that was not the score's success (which ended the request already).
    EndScoreRequest();
}

void BrimfallLeaderboard::Cancel()
{
    KestrelLeaderboard::Cancel();
    EndScoreRequest();
}

void BrimfallLeaderboard::SendRanking(int request, int sub, int count)
{
    // The component carries one request at a time: a score still in flight is given up.
    EndScoreRequest();
    m_ready = 0;
    const char* user = m_uid ? m_uid : "";
    const int needed = std::snprintf(nullptr, 0, k_rankingFormat, request, static_cast<int>(m_qgi), user, count, 1, 0);
    if (needed <= 0)
        return;
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), k_rankingFormat, request, static_cast<int>(m_qgi), user, count, 1, 0);
    text.resize(static_cast<std::size_t>(needed));
    if (sub > 0)
        text += "sl|" + std::to_string(sub) + "|";
    SendByGet(text.c_str());
}

void BrimfallLeaderboard::customSendRankGet(int sub, int count) { SendRanking(k_topRanking, sub, count); }

void BrimfallLeaderboard::customSendRankGetAroundPlayer(int sub, int count)
{
    SendRanking(k_rankingAround, sub, count);
}

void BrimfallLeaderboard::customProcessRanking(std::string_view answer)
{
    const Tokens tokens(answer);
    std::size_t first = 0;
    long long count = static_cast<long long>(tokens.Bars());
    if (tokens[0] == "y")
    {
        const bool ranked = tokens[1] != "n" && tokens.Int(1) >= 0;
        if (ranked)
        {
            m_ownEntry = readRecord(tokens, 1);
            first = 10;
            count -= 9;
        }
        else
        {
            m_ownEntry = Entry();
            first = 2;
        }
    }
    else if (tokens[0] == "n")
        first = 1;
    else
        return;
    const std::size_t records = capRecords(count / 9, tokens, first);
    for (std::size_t r = 0; r < records; ++r)
        m_entries.push_back(readRecord(tokens, first + r * k_recordTokens));
    GameSettings* profile = GameSettings::GetInstance();
    if (records > 0 && profile && m_ownEntry.stats[STAT_POINTS] > profile->GetXPOnline())
        profile->SetXPOnline(m_ownEntry.stats[STAT_POINTS]);
}

void BrimfallLeaderboard::customProcessRankingAround(std::string_view answer)
{
    const Tokens tokens(answer);
    const std::size_t records = capRecords((static_cast<long long>(tokens.Bars()) + 1) / 9, tokens, 0);
    for (std::size_t r = 0; r < records; ++r)
        m_entries.push_back(readRecord(tokens, r * k_recordTokens));
}

void BrimfallLeaderboard::OnUpdateSuccess(int functionId)
{
    const std::string_view answer(Rest(), static_cast<std::size_t>(RestLength()));
    if (functionId == ANSWER_TOP_RANKING)
    {
        m_entries.clear();
        customProcessRanking(answer);
    }
    else if (functionId == ANSWER_RANKING_AROUND)
    {
        m_entries.clear();
        customProcessRankingAround(answer);
        // A player near the top sees the top of the ranking instead.
        if (!m_entries.empty() && m_entries.size() <= 9 && m_entries[0].position == 1)
        {
            customSendRankGet(0, 10);
            return;
        }
    }
    if (functionId == ANSWER_TOP_RANKING || functionId == ANSWER_RANKING_AROUND)
    {
        m_ready = 1;
        MenuManager* menus = MenuManager::s_instance;
        if (MenuBase* local = menus ? menus->GetMenuByName("menu_multiplayerlocal") : nullptr)
            local->OnFSCommand("MPRefreshPlayerStats", "piazza");
    }
    else if (functionId == ANSWER_SCORE)
    {
        m_scorePending = false;
        WorldSynchronizer* synchronizer = Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr;
        if (synchronizer)
            synchronizer->ScoreUploadSuccess();
    }
    KestrelWebComponent::OnUpdateSuccess(functionId);
}
