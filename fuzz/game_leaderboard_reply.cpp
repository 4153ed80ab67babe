// The game leaderboard's answers from any text: the top ranking (612) and the ranking around the
// player (613). The first byte picks the answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/multiplayer/BrimfallLeaderboard.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace
{
void quiet(const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    KS_DEBUG_SetSink(&quiet, nullptr);
    BrimfallLeaderboard board;
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        board.customProcessRankingAround(answer);
    else
        board.customProcessRanking(answer);
    // A record needs nine tokens: never more records than bars in the answer.
    std::size_t bars = 0;
    for (char c : answer)
        bars += c == '|';
    if (board.GetEntries().size() > bars / 9 + 1)
        std::abort();
    for (const BrimfallLeaderboard::Entry& e : board.GetEntries())
        if (e.name[BrimfallLeaderboard::k_textSize - 1] != '\0')
            std::abort();
    return 0;
}
