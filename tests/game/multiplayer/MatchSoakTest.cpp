// A host and three clients on 127.0.0.1 play a free-for-all with scripted hits, each client
// through a relay that loses (and in one test also duplicates and reorders) datagrams, for
// minutes of the harness's clock: every device ends with the same match block and the same
// sorted result.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/multiplayer/MatchTestSupport.h"

namespace tarn
{
namespace test
{
namespace
{

// Plays `minutes` of scripted hits and respawns, then checks that every device has the host's
// match block and result order.
void playAndCompare(MatchHarness& h, int minutes)
{
    ASSERT_TRUE(h.StartMatch(2000));
    constexpr int k_dt = 50;
    // Every player deploys first, as from the loadout: its respawn through the host makes its
    // slot live on the other devices, so that its hits count and the host's states tell it its
    // health.
    for (int d = 0; d < h.DeviceCount(); ++d)
        h.With(d, [&] { h.Device(d).player->Respawn(); });
    ASSERT_TRUE(h.RunUntil(
        [&]
        {
            for (int d = 0; d < h.DeviceCount(); ++d)
                for (int slot = 0; slot < h.DeviceCount(); ++slot)
                    if (slot != d && !h.Sync(d).IsLive(slot))
                        return false;
            return true;
        },
        2000, k_dt));
    const int k_frames = minutes * 60 * 1000 / k_dt;
    std::uint32_t script = 12345;
    auto next = [&script](int below)
    {
        script = script * 1103515245u + 12345u;
        return static_cast<int>((script >> 8) % static_cast<std::uint32_t>(below));
    };
    int hits = 0;
    for (int frame = 0; frame < k_frames; ++frame)
    {
        if (frame % 4 == 0)
        {
            // A device's player shoots another player's character as that device sees it.
            const int attacker = next(4);
            const int victim = (attacker + 1 + next(3)) % 4;
            h.With(attacker,
                   [&]
                   {
                       MatchCharacter* target = playerOf(h, attacker, victim);
                       MatchCharacter& own = *h.Device(attacker).player;
                       if (target && own.m_health > 0.f && target->m_health > 0.f)
                       {
                           target->DamageHealth(&own, 35.f, next(5) == 0 ? WS::DAMAGE_HEADSHOT : WS::DAMAGE_NORMAL);
                           ++hits;
                       }
                   });
        }
        if (frame % 20 == 0)
        {
            // The dead ask to respawn; the host tells everybody the score.
            for (int d = 0; d < 4; ++d)
                h.With(d,
                       [&]
                       {
                           MatchCharacter& own = *h.Device(d).player;
                           if (own.m_health <= 0.f)
                               own.Respawn();
                       });
            h.With(0, [&] { h.Sync(0).SendMatchState(WS::k_allSlots); });
        }
        h.Frame(k_dt);
    }
    // Quiet time for the resends, then the host's last word.
    for (int i = 0; i < 200; ++i)
        h.Frame(k_dt);
    h.With(0, [&] { h.Sync(0).SendMatchState(WS::k_allSlots); });
    for (int i = 0; i < 200; ++i)
        h.Frame(k_dt);

    EXPECT_GT(hits, 100 * minutes);
    const WS::MatchBlock& reference = h.Sync(0).GetMatchBlock();
    int kills = 0;
    for (int slot = 0; slot < 4; ++slot)
        kills += reference.scores[slot].kills;
    EXPECT_GT(kills, 10);
    std::vector<int> order;
    {
        const WS::MatchResult& result = h.Sync(0).GetMatchResult();
        for (int i = 0; i < result.playerCount; ++i)
            order.push_back(result.players[i].slot);
    }
    EXPECT_EQ(order.size(), 4u);
    for (int d = 1; d < 4; ++d)
    {
        EXPECT_EQ(std::memcmp(&h.Sync(d).GetMatchBlock(), &reference, sizeof reference), 0) << "device " << d;
        std::vector<int> seen;
        const WS::MatchResult& result = h.Sync(d).GetMatchResult();
        for (int i = 0; i < result.playerCount; ++i)
            seen.push_back(result.players[i].slot);
        EXPECT_EQ(seen, order) << "device " << d;
    }
}

TEST(MatchSoak, FourDevicesThroughLossyRelaysAgreeAfterTenMinutes)
{
    MatchOptions o = matchOptions(3, WS::MATCH_FREE_FOR_ALL, 11);
    o.lossPerMille = 50;
    o.timeLimitMinutes = 0;
    o.udp = true;
    MatchHarness h(o);
    playAndCompare(h, 10);
    EXPECT_GT(h.LostDatagrams(), 1000u);
}

// Datagrams that arrive twice or out of order: repeated and late copies are dropped, so every
// device still ends with the host's scores.
TEST(MatchSoak, DuplicatedAndReorderedDatagramsLeaveTheDevicesAgreeing)
{
    MatchOptions o = matchOptions(3, WS::MATCH_FREE_FOR_ALL, 23);
    o.lossPerMille = 20;
    o.duplicatePerMille = 50;
    o.reorderPerMille = 100;
    o.timeLimitMinutes = 0;
    o.udp = true;
    MatchHarness h(o);
    playAndCompare(h, 5);
    int duplicated = 0;
    int reordered = 0;
    for (int d = 1; d < h.DeviceCount(); ++d)
    {
        duplicated += h.Device(d).relay->counts().duplicated;
        reordered += h.Device(d).relay->counts().reordered;
    }
    EXPECT_GT(duplicated, 100);
    EXPECT_GT(reordered, 100);
}

} // namespace
} // namespace test
} // namespace tarn
