// Players of a match across a host and its clients: slots, names, outfits, teams, the start of
// a waiting host's match, leaving players and the next match.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/MatchHarness.h"

namespace tarn {
namespace test {
namespace {

using WS = WorldSynchronizer;

MatchOptions options(int clients, int type = WS::MATCH_FREE_FOR_ALL, int seed = 7)
{
    MatchOptions o;
    o.clients = clients;
    o.matchType = type;
    o.seed = static_cast<std::uint32_t>(seed);
    o.timeLimitMinutes = 5;
    return o;
}

TEST(MatchPlayers, HostAndTwoClientsFillSlotsWithTheirNamesOutfitsAndSignatures)
{
    MatchHarness h(options(2));
    ASSERT_TRUE(h.StartMatch());
    for (int d = 0; d < 3; ++d)
    {
        WS& sync = h.Sync(d);
        EXPECT_EQ(sync.GetOwnSlot(), d);
        std::set<int> outfits;
        for (int slot = 0; slot < 3; ++slot)
        {
            const WS::PlayerSlot& player = sync.GetSlot(slot);
            ASSERT_NE(player.character, nullptr) << "device " << d << " slot " << slot;
            EXPECT_STREQ(player.info.name, h.Device(slot).name.c_str());
            EXPECT_EQ(std::uint32_t{player.info.killSignature}, static_cast<std::uint32_t>(h.Device(slot).killSignature));
            EXPECT_EQ(std::uint32_t{player.info.totalXP}, static_cast<std::uint32_t>(h.Device(slot).xp));
            outfits.insert(player.info.outfit);
            EXPECT_GE(player.info.outfit, 0);
            EXPECT_LT(player.info.outfit, WS::k_outfitCount);
            // Every device agrees with the host on the outfits it gave.
            EXPECT_EQ(player.info.outfit, h.Sync(0).GetSlot(slot).info.outfit);
        }
        EXPECT_EQ(outfits.size(), 3u);
        EXPECT_EQ(sync.GetNetworkGameObject(d), h.Device(d).player.get());
    }
}

} // namespace
} // namespace test
} // namespace tarn
