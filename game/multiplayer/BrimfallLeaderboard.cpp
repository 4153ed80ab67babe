#include "game/multiplayer/BrimfallLeaderboard.h"

#include <cstdio>

namespace
{
const char k_scoreFormat[] = "g|101|i|%d|u|%s|l|%d|sl|%d|mp|%d|kill|%d|death|%d|hs|%d|point|%d";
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

void BrimfallLeaderboard::customSendScore(int sub, Entry& e) { m_unsentRequests.push_back(ScoreRequestText(sub, e)); }
