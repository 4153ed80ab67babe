// Rebuilding a match's sorted result for ten players (copying the score records and names of
// the slots, then ordering them by kills, deaths and slot), against std::sort of ten plain
// records with the same keys copied from an array.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "tools/writers/ConstantsWriter.h"

namespace
{

constexpr int k_players = WorldSynchronizer::k_maxPlayers;

// Kills and deaths of the ten players: ties on kills so that deaths and slots decide too.
const int k_kills[k_players] = {5, 12, 5, 0, 7, 12, 3, 5, -1, 7};
const int k_deaths[k_players] = {3, 4, 2, 9, 1, 4, 6, 2, 8, 0};

class TenPlayers : public WorldSynchronizer
{
public:
    TenPlayers()
    {
        for (int slot = 0; slot < k_players; ++slot)
        {
            m_slots[slot].character = &Characters[slot];
            std::snprintf(m_slots[slot].info.name, sizeof m_slots[slot].info.name, "Player%d", slot);
            m_match.scores[slot].Reset();
            m_match.scores[slot].SetTakingPart(true);
            m_match.scores[slot].kills = static_cast<std::int16_t>(k_kills[slot]);
            m_match.scores[slot].deaths = static_cast<std::uint16_t>(k_deaths[slot]);
        }
        m_playerCount = k_players;
        m_ownSlot = 0;
    }
    Character Characters[k_players];
};

struct Record
{
    char name[WorldSynchronizer::k_playerNameSize];
    std::int16_t kills;
    std::uint16_t deaths;
    std::int8_t slot;
};

// Objects read constants as they go: the table lives as long as the benchmark's objects.
struct ConstantsScope
{
    ConstantsScope()
    {
        tarn::test::ConstantsWriter w;
        for (int i = 0; i <= 30; ++i)
            w.set(20, i, 1 << i);
        const std::string bytes = w.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        GameSettings::GetInstance()->Multiplayer().SetMatchType(0);
    }
    ~ConstantsScope() { FreeConstants(); }
};

void BM_MatchResultTen(benchmark::State& state)
{
    ConstantsScope constants;
    auto sync = std::make_unique<TenPlayers>();
    for (auto _ : state)
    {
        sync->MarkScoresChanged();
        const WorldSynchronizer::MatchResult& result = sync->GetMatchResult();
        benchmark::DoNotOptimize(result.players[0].slot);
    }
    sync.reset();
}
BENCHMARK(BM_MatchResultTen);

void BM_SortTenRecords(benchmark::State& state)
{
    Record source[k_players];
    for (int slot = 0; slot < k_players; ++slot)
    {
        std::snprintf(source[slot].name, sizeof source[slot].name, "Player%d", slot);
        source[slot].kills = static_cast<std::int16_t>(k_kills[slot]);
        source[slot].deaths = static_cast<std::uint16_t>(k_deaths[slot]);
        source[slot].slot = static_cast<std::int8_t>(slot);
    }
    Record records[k_players];
    for (auto _ : state)
    {
        std::copy(source, source + k_players, records);
        std::sort(records, records + k_players,
                  [](const Record& a, const Record& b)
                  {
                      const int ak = a.kills < 0 ? 0 : a.kills;
                      const int bk = b.kills < 0 ? 0 : b.kills;
                      if (ak != bk)
                          return ak > bk;
                      if (a.deaths != b.deaths)
                          return a.deaths < b.deaths;
                      return a.slot < b.slot;
                  });
        benchmark::DoNotOptimize(records[0].slot);
    }
}
BENCHMARK(BM_SortTenRecords);

} // namespace

BENCHMARK_MAIN();
