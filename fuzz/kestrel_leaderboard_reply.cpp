// Ranking and score replies into the leaderboard service: the first byte also chooses the
// score-data length (0 to 3) and whether the ranking was asked with countries.

#include <cstdlib>

#include "fuzz/kestrel_fuzz_common.h"
#include "src/libs/Kestrel/src/Online/Leaderboard/KestrelLeaderboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const int kIds[] = {0, 12, 13, 8888};
    KestrelLeaderboard board;
    board.SetScoreDataLength((data[0] >> 2) & 3);
    if (data[0] & 0x10)
    {
        board.sendRankGet(-1, 1, 1, 1, true);
        board.Cancel();
    }
    kestrel_fuzz::FeedSuccess(board, kIds[data[0] & 3], data + 1, size - 1);
    const int count = board.getLeaderboardSize();
    if (count < -1 || (count > 0 && static_cast<std::size_t>(count) > size))
        std::abort();
    // The values are summed only to read each one; the sum may pass any int, so it is kept
    // unsigned, where wrapping is defined.
    unsigned sum = 0;
    for (int i = -1; i <= (count < 64 ? count : 64); ++i)
    {
        const char* name = nullptr;
        int position = 0, score = 0, length = 0;
        const int* values = nullptr;
        if (board.getLeaderboardEntry(i, name, position, score, values, length) != (i >= 0 && i < count))
            std::abort();
        sum += static_cast<unsigned>(score);
        if (values)
            for (int v = 0; v < length; ++v)
                sum += static_cast<unsigned>(values[v]);
        board.getLeaderboardEntryPlayerCountry(i);
    }
    // The player's score data holds the whole score-data length.
    if (const int* data = board.getCurrentPlayerLeaderboardScoreData())
        for (int v = 0; v < board.GetScoreDataLength(); ++v)
            sum += static_cast<unsigned>(data[v]);
    // Kept, so that the reads above are not optimised away.
    [[maybe_unused]] static volatile unsigned s_sink;
    s_sink = sum;
    return 0;
}
