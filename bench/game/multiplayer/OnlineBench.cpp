// A five-room page read by the room browser (its filters and each room's match settings text)
// against a plain big-endian reader of the same fields; and a 100-record top ranking read by the
// game leaderboard against a plain split of the same text at its '|'.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/LobbyManager.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"
#include "tools/writers/LobbyFrameWriter.h"

namespace
{

// Builds two texts and times a game reader and a plain reader on each. roomPage makes a room list
// reply with ids from 100 up, read by LobbyManager and by BigEndian; topRanking makes the '|'
// text, read by RankingReader and by a plain split. The texts are built before the timed loops,
// and the work is counted per room or per record, so the two sides of a pair compare directly.
std::string roomPage()
{
    std::vector<tarn::test::LobbyRoom> rooms;
    for (int i = 0; i < LobbyManager::k_pageSize; ++i)
    {
        tarn::test::LobbyRoom room;
        room.id = 100 + i;
        room.name = "owner" + std::to_string(i);
        room.text = "room";
        room.players = 1 + i % 3;
        room.value = i;
        room.parameters = "0|1|10|5|" + std::to_string(i) + "|1|0|0|2|8";
        rooms.push_back(room);
    }
    return tarn::test::LobbyRoomListReply(97, rooms).body();
}

void BM_RoomPage(benchmark::State& state)
{
    const std::string page = roomPage();
    LobbyManager browser;
    browser.SetRequestType(LobbyManager::REQUEST_PAGED_LIST);
    browser.Activate(true);
    DataPacketLobby packet;
    for (auto _ : state)
    {
        packet.setMessageBody(reinterpret_cast<const unsigned char*>(page.data()), static_cast<int>(page.size()));
        unsigned char marker = 0;
        int skipped = 0;
        // Two bytes and two ints make 10 bytes, the same 10 that the plain reader skips, and leave
        // the packet at the room count for ListLobby.
        packet.getByte(marker);
        packet.getByte(marker);
        packet.getInt(skipped);
        packet.getInt(skipped);
        benchmark::DoNotOptimize(browser.ListLobby(&packet));
    }
    state.SetItemsProcessed(state.iterations() * LobbyManager::k_pageSize);
}
BENCHMARK(BM_RoomPage);

struct PlainRoom
{
    std::int32_t id = 0;
    std::string name, text;
    std::uint8_t bytes[4] = {};
    std::int32_t players = 0, value = 0;
    std::string parameters;
};

class BigEndian
{
public:
    explicit BigEndian(std::string_view bytes) : m_bytes(bytes) {}
    std::int32_t Int()
    {
        // Collected unsigned, so that the shifts cannot overflow a signed value: the hexadecimal
        // bytes 00 00 01 02 give 258. When the bytes run out early, the value is built from those
        // that were left.
        std::uint32_t v = 0;
        for (int i = 0; i < 4 && m_at < m_bytes.size(); ++i)
            v = v << 8 | static_cast<std::uint8_t>(m_bytes[m_at++]);
        return static_cast<std::int32_t>(v);
    }
    std::uint8_t Byte() { return m_at < m_bytes.size() ? static_cast<std::uint8_t>(m_bytes[m_at++]) : 0; }
    std::string Text()
    {
        const std::size_t length = static_cast<std::size_t>(Byte()) << 8 | Byte();
        // A length beyond the end is cut to what is left: 50 announced with 8 bytes remaining
        // gives 8 characters and leaves m_at at the end.
        const std::size_t kept = std::min(length, m_bytes.size() - m_at);
        std::string text(m_bytes.substr(m_at, kept));
        m_at += kept;
        return text;
    }
    void Skip(std::size_t n) { m_at += n; }

private:
    // A view, so the bytes must outlive the reader.
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

void BM_PlainRoomRead(benchmark::State& state)
{
    const std::string page = roomPage();
    std::vector<PlainRoom> rooms;
    for (auto _ : state)
    {
        rooms.clear();
        BigEndian in(page);
        in.Skip(10);
        const int n = in.Int();
        for (int r = 0; r < n; ++r)
        {
            PlainRoom room;
            room.id = in.Int();
            room.name = in.Text();
            room.text = in.Text();
            for (std::uint8_t& b : room.bytes)
                b = in.Byte();
            room.players = in.Int();
            room.value = in.Int();
            room.parameters = in.Text();
            rooms.push_back(std::move(room));
        }
        benchmark::DoNotOptimize(rooms.data());
    }
    state.SetItemsProcessed(state.iterations() * LobbyManager::k_pageSize);
}
BENCHMARK(BM_PlainRoomRead);

// Ten leading fields, then nine for each of the 100 records, 910 in all. Every field, the last one
// too, ends with '|', which the plain split relies on.
std::string topRanking()
{
    std::string text = "y|4|me|1|2|3|4|5|600|7|";
    for (int i = 1; i <= 100; ++i)
        text +=
            std::to_string(i) + "|player" + std::to_string(i) + "|12|340|210|45|0|" + std::to_string(9000 - i) + "|3|";
    return text;
}

class RankingReader : public BrimfallLeaderboard
{
public:
    void Read(const std::string& answer)
    {
        // The text goes in first, since OnUpdateSuccess is told only which kind of answer it is.
        StartResponseParser(answer.c_str(), static_cast<int>(answer.size()));
        OnUpdateSuccess(ANSWER_TOP_RANKING);
    }
};

void BM_TopRanking100(benchmark::State& state)
{
    const std::string answer = topRanking();
    RankingReader board;
    for (auto _ : state)
    {
        board.Read(answer);
        benchmark::DoNotOptimize(board.GetEntries().data());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_TopRanking100);

struct PlainRecord
{
    int position = 0;
    // Points into the answer text, which must stay alive and unchanged as long as the record is
    // used.
    std::string_view name;
    int stats[7] = {};
};

// Reads the number at the start of the token without needing a terminator: "12x" gives 12. An
// empty or non-numeric token gives 0.
int number(std::string_view token)
{
    int value = 0;
    std::from_chars(token.data(), token.data() + token.size(), value);
    return value;
}

void BM_PlainPipeSplit100(benchmark::State& state)
{
    const std::string answer = topRanking();
    std::vector<std::string_view> tokens;
    std::vector<PlainRecord> records;
    for (auto _ : state)
    {
        tokens.clear();
        records.clear();
        std::string_view rest(answer);
        // Takes the text before each bar, then cuts it off together with the bar, so "a||b|" gives
        // "a", "" and "b". Text after the last bar would be dropped.
        for (std::size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1))
            tokens.push_back(rest.substr(0, bar));
        // Starts after the ten leading fields, and the bound admits whole records only. With 910
        // tokens the last record starts at 901, as 901 + 9 = 910.
        for (std::size_t t = 10; t + 9 <= tokens.size(); t += 9)
        {
            PlainRecord r;
            r.position = number(tokens[t]);
            r.name = tokens[t + 1];
            for (int s = 0; s < 7; ++s)
                r.stats[s] = number(tokens[t + 2 + static_cast<std::size_t>(s)]);
            records.push_back(r);
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PlainPipeSplit100);

} // namespace

BENCHMARK_MAIN();
