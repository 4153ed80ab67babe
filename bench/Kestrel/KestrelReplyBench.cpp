// Parse time of 1,000-row web-service replies: the friends service reading a friend list and the
// leaderboard reading a ranking, each beside a plain split of the same text into the same values.

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Leaderboard/KestrelLeaderboard.h"
#include "tools/writers/HttpReplyWriter.h"

namespace
{

constexpr int kRows = 1000;

void quiet(const char*, void*) {}

const std::string& friendReply()
{
    // Built on the first call and kept, so the string views that the plain split takes into it
    // stay valid. The 61 here must match the prefix which that benchmark cuts off.
    static const std::string reply = [] {
        std::vector<tarn::test::FriendRecord> friends;
        for (int i = 0; i < kRows; ++i)
            friends.push_back({"N" + std::to_string(i), "player" + std::to_string(i), "FR", "4.5,1,9", i, 2, "Game", 7,
                               "fr", "K" + std::to_string(i), "2026"});
        return tarn::test::ServiceSuccess(61, tarn::test::FriendListPayload(friends));
    }();
    return reply;
}

const std::string& rankingReply()
{
    static const std::string reply = [] {
        std::vector<tarn::test::RankRecord> entries;
        // Positions run from 1 to 1000 while scores fall from 100000 to 99001.
        for (int i = 0; i < kRows; ++i)
            entries.push_back({i + 1, "player" + std::to_string(i), 100000 - i});
        return tarn::test::ServiceSuccess(12, tarn::test::RankingPayload(entries, true, 7, 1200));
    }();
    return reply;
}

void handle(KestrelWebComponent& component, const std::string& reply)
{
    // The reply is put straight into the component's HTTP object and the parse step called by
    // hand, so no request or socket takes part in the timing.
    component.GetHttp()->SetResponseData(reply.data(), static_cast<int>(reply.size()));
    component.OnUpdateParse();
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Running one step past the last character emits the final part as well, and the end test
    // comes first so that text[at] is not read there. Empty parts are kept: "a||b" gives three,
    // and an empty text gives one.
    for (std::size_t at = 0; at <= text.size(); ++at)
        if (at == text.size() || text[at] == separator)
        {
            parts.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    return parts;
}

// A view has no terminating zero, which atoi needs, hence the copy. An empty field gives 0.
int number(std::string_view text) { return std::atoi(std::string(text).c_str()); }

struct PlainFriend
{
    std::string number, name, country;
    double reputation = 0;
    int bad = 0, good = 0, trophies = 0, state = 0, trophy = 0;
    std::string game, language, key, update;
};

void BM_FriendList1000_Kestrel(benchmark::State& state)
{
    KS_DEBUG_SetSink(&quiet, nullptr);
    // One object takes the replies of all iterations, so whatever it does with the previous list
    // is timed too.
    KestrelUserFriend friends;
    for (auto _ : state)
    {
        handle(friends, friendReply());
        benchmark::DoNotOptimize(friends.GetFriendsCount());
    }
    KS_DEBUG_SetSink(nullptr, nullptr);
}
BENCHMARK(BM_FriendList1000_Kestrel);

void BM_FriendList1000_PlainSplit(benchmark::State& state)
{
    const std::string_view payload = std::string_view(friendReply()).substr(std::string_view("f|61|r|s|").size());
    for (auto _ : state)
    {
        const std::vector<std::string_view> fields = split(payload, '|');
        // The count is the payload's second field and the rows start at the fourth, hence i + 3
        // below. Nothing is checked against the number of fields, so the payload must hold as many
        // rows as it announces.
        std::vector<PlainFriend> list(static_cast<std::size_t>(number(fields[1])));
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const std::vector<std::string_view> v = split(fields[i + 3], '^');
            // The fourth value of a row is itself a comma-separated triple: "4.5,1,9" becomes
            // reputation 4.5, bad 1 and good 9.
            const std::vector<std::string_view> r = split(v[3], ',');
            PlainFriend& f = list[i];
            f.number = std::string(v[0]);
            f.name = std::string(v[1]);
            f.country = std::string(v[2]);
            f.reputation = std::atof(std::string(r[0]).c_str());
            f.bad = number(r[1]);
            f.good = number(r[2]);
            f.trophies = number(v[4]);
            f.state = number(v[5]);
            f.game = std::string(v[6]);
            f.trophy = number(v[7]);
            f.language = std::string(v[8]);
            f.key = std::string(v[9]);
            f.update = std::string(v[10]);
        }
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_FriendList1000_PlainSplit);

void BM_Ranking1000_Kestrel(benchmark::State& state)
{
    KS_DEBUG_SetSink(&quiet, nullptr);
    KestrelLeaderboard board;
    for (auto _ : state)
    {
        handle(board, rankingReply());
        benchmark::DoNotOptimize(board.getLeaderboardSize());
    }
    KS_DEBUG_SetSink(nullptr, nullptr);
}
BENCHMARK(BM_Ranking1000_Kestrel);

void BM_Ranking1000_PlainSplit(benchmark::State& state)
{
    struct Entry
    {
        int position = 0;
        std::string name;
        int score = 0;
    };
    const std::string_view payload = std::string_view(rankingReply()).substr(std::string_view("f|12|r|s|").size());
    for (auto _ : state)
    {
        const std::vector<std::string_view> fields = split(payload, '|');
        const int player = number(fields[1]);
        const int score = number(fields[3]);
        // Four fields come before the rows and a row takes three, so 1,000 rows make 3,004 fields
        // and (3004 - 1 - 3) / 3 gives 1,000 again. Entry 1 is then read from fields 7, 8 and 9.
        std::vector<Entry> entries((fields.size() - 1 - 3) / 3);
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = {number(fields[4 + 3 * i]), std::string(fields[5 + 3 * i]), number(fields[6 + 3 * i])};
        benchmark::DoNotOptimize(entries.data());
        // Uses both header values, so that the compiler cannot drop their parsing.
        benchmark::DoNotOptimize(player + score);
    }
}
BENCHMARK(BM_Ranking1000_PlainSplit);

} // namespace
