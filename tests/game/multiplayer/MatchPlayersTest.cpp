// Players of a match across a host and its clients: slots, names, outfits, teams, the start of
// a waiting host's match, leaving players, the next match, the host leaving and the client's
// host-lost box.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tests/game/multiplayer/MatchTestSupport.h"

namespace tarn
{
namespace test
{
namespace
{

TEST(MatchPlayers, HostAndTwoClientsFillSlotsWithTheirNamesOutfitsAndSignatures)
{
    MatchHarness h(matchOptions(2));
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
            EXPECT_EQ(std::uint32_t{player.info.killSignature},
                      static_cast<std::uint32_t>(h.Device(slot).killSignature));
            EXPECT_EQ(std::uint32_t{player.info.totalXP}, static_cast<std::uint32_t>(h.Device(slot).xp));
            outfits.insert(player.info.outfit);
            EXPECT_GE(player.info.outfit, 0);
            EXPECT_LT(player.info.outfit, WS::k_outfitCount);
            // Every device agrees with the host on the outfits it gave.
            EXPECT_EQ(player.info.outfit, h.Sync(0).GetSlot(slot).info.outfit);
        }
        EXPECT_EQ(outfits.size(), 3u);
        EXPECT_EQ(sync.GetNetworkGameObject(d), h.Device(d).player.get());
        // The settings counters agree.
        EXPECT_EQ(WS::GetSettingsCounter(h.Device(d).settings), 0);
        EXPECT_EQ(h.Device(d).settings.GetWorldId(), h.Device(0).settings.GetWorldId());
    }
}

// Teams per device, counted over the slots that hold a character.
void expectTeamsSplit(MatchHarness& h, int first, int second)
{
    for (int d = 0; d < h.DeviceCount(); ++d)
    {
        int counts[2] = {0, 0};
        std::set<int> outfits;
        for (int slot = 0; slot < h.DeviceCount(); ++slot)
        {
            const int team = h.Sync(0).GetMatchBlock().scores[slot].GetTeam();
            ASSERT_TRUE(team == match::TEAM_FIRST || team == match::TEAM_SECOND) << "slot " << slot;
            EXPECT_EQ(h.Sync(d).GetPlayerTeam(playerOf(h, d, slot)), team);
            ++counts[team == match::TEAM_FIRST ? 0 : 1];
            const int outfit = h.Sync(d).GetSlot(slot).info.outfit;
            // Outfits 0–4 for the first team, 5–9 for the second, never shared.
            EXPECT_EQ(outfit < WS::k_outfitsPerTeam, team == match::TEAM_FIRST) << "outfit " << outfit;
            outfits.insert(outfit);
        }
        EXPECT_EQ(std::min(counts[0], counts[1]), std::min(first, second)) << "device " << d;
        EXPECT_EQ(std::max(counts[0], counts[1]), std::max(first, second)) << "device " << d;
        EXPECT_EQ(outfits.size(), static_cast<std::size_t>(h.DeviceCount()));
    }
}

TEST(MatchPlayers, TeamDeathmatchSplitsThreePlayersTwoAgainstOneAndBreaksTiesAtRandom)
{
    std::set<int> firstTeams;
    for (int seed = 1; seed <= 8; ++seed)
    {
        MatchHarness h(matchOptions(2, WS::MATCH_TEAM_DEATHMATCH, seed));
        ASSERT_TRUE(h.StartMatch());
        expectTeamsSplit(h, 2, 1);
        firstTeams.insert(h.Sync(0).GetMatchBlock().scores[0].GetTeam());
        // Team-mates of the local player are friends, the others enemies.
        const int local = h.Sync(1).GetLocalTeam();
        for (int slot : {0, 2})
        {
            const MatchCharacter* c = playerOf(h, 1, slot);
            const bool mate = h.Sync(1).GetPlayerTeam(c) == local;
            EXPECT_EQ(c->m_isFriend, mate);
            EXPECT_EQ(c->m_teamMask, static_cast<std::uint32_t>(mate ? match::FACTION_FRIEND : match::FACTION_ENEMY));
        }
    }
    // The host alone is a tie of 0 against 0: the seeds put it on both teams.
    EXPECT_EQ(firstTeams.size(), 2u);
}

TEST(MatchPlayers, TheSecondPlayerStartsAWaitingHostsMatch)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.Connect());
    ASSERT_TRUE(h.Join(0));
    WS& host = h.Sync(0);
    MatchCharacter& hostPlayer = *h.Device(0).player;
    h.With(0, [&] { EXPECT_TRUE(host.IsHostAlone()); });
    EXPECT_EQ(hostPlayer.FirstSpawns, 1);
    // Time passed while the host waited.
    host.GetMatchBlock().timeRemaining = 1234;
    for (int i = 0; i < 20; ++i)
        h.Frame(16);
    ASSERT_TRUE(h.Join(1));
    ASSERT_TRUE(h.RunUntil([&] { return host.GetPlayerCount() == 2; }, 100));
    h.With(0, [&] { EXPECT_FALSE(host.IsHostAlone()); });
    EXPECT_EQ(host.GetMatchBlock().timeRemaining, 5 * 60000);
    EXPECT_EQ(hostPlayer.FirstSpawns, 2);
}

TEST(MatchPlayers, TheHostRemovesAPlayerWhoseLinkSlotClosedInTheSameFrame)
{
    MatchHarness h(matchOptions(2));
    ASSERT_TRUE(h.StartMatch());
    MatchCharacter* leaving = playerOf(h, 0, 1);
    ASSERT_NE(leaving, nullptr);
    const int outfit = h.Sync(0).GetSlot(1).info.outfit;
    h.Device(0).link->ConnectionClosedWith(0);
    apply(h, 0);
    EXPECT_EQ(h.Sync(0).GetNetworkGameObject(1), nullptr);
    EXPECT_TRUE(leaving->Unspawned);
    EXPECT_EQ(leaving->m_mpPlayerSlot, -1);
    EXPECT_TRUE(h.Sync(0).IsOutfitFree(outfit));
    EXPECT_FALSE(h.Sync(0).GetMatchBlock().scores[1].IsTakingPart());
    EXPECT_EQ(h.Sync(0).GetPlayerCount(), 2);
    // The remaining client learns it from the match state.
    ASSERT_TRUE(h.RunUntil([&] { return h.Sync(2).GetNetworkGameObject(1) == nullptr; }, 50));
}

TEST(MatchPlayers, NextMatchRebalancesTeamsRaisesTheCounterAndRestartsTheSameWorld)
{
    MatchHarness h(matchOptions(3, WS::MATCH_TEAM_DEATHMATCH));
    ASSERT_TRUE(h.StartMatch());
    // Whatever the teams were before.
    for (int slot = 0; slot < 4; ++slot)
        h.Sync(0).GetMatchBlock().scores[slot].SetTeam(match::TEAM_FIRST);
    h.Device(2).gameplay.LoadedWorld = WS::MapIndexToWorldId(3);
    h.With(0, [&] { h.Sync(0).StartNextMatch(); });
    ASSERT_TRUE(h.RunUntil(
        [&]
        {
            for (int d = 0; d < 4; ++d)
                if (WS::GetSettingsCounter(h.Device(d).settings) != 1)
                    return false;
            return true;
        },
        100));
    for (int i = 0; i < 10; ++i)
        h.Frame(16);
    expectTeamsSplit(h, 2, 2);
    for (int d = 0; d < 4; ++d)
    {
        const MatchDevice& device = h.Device(d);
        const bool restarted = d != 2;
        EXPECT_EQ(device.gameplay.Restarts, restarted ? 1 : 0) << d;
        EXPECT_EQ(device.gameplay.Changes.size(), restarted ? 0u : 1u) << d;
        const bool played = std::count(device.sound.Played.begin(), device.sound.Played.end(), 4686) == 1;
        EXPECT_EQ(played, restarted) << d;
        EXPECT_EQ(std::count(device.sound.Stopped.begin(), device.sound.Stopped.end(), std::make_pair(4687, 300)), 1);
        EXPECT_EQ(std::count(device.sound.Stopped.begin(), device.sound.Stopped.end(), std::make_pair(4685, 300)), 1);
    }
    // A respawn and a stop request of the old counter are ignored.
    put(h, 1, 0, MMW::respawn(0, 0, 1.f, 2.f, 3.f, 0.f, 0, 0));
    apply(h, 1);
    EXPECT_TRUE(queued(h, 1).empty());
    EXPECT_NE(playerOf(h, 1, 0)->GetPosition().X, 1.f);
    put(h, 0, 0, MMW::stopRequest(0));
    apply(h, 0);
    EXPECT_EQ(h.Sync(0).GetMatchBlock().endState, WS::END_RUNNING);
    put(h, 0, 0, MMW::stopRequest(1));
    apply(h, 0);
    EXPECT_NE(h.Sync(0).GetMatchBlock().endState, WS::END_RUNNING);
}

TEST(MatchPlayers, AHostLeavingALocalMatchSetsTheHostLeftFlagButNotOnline)
{
    for (int type : {0, 2})
    {
        MatchHarness h(matchOptions(1));
        ASSERT_TRUE(h.StartMatch());
        for (int d = 0; d < 2; ++d)
            h.Device(d).pipe->SetConnectionType(type);
        h.With(0, [&] { h.Sync(0).SendDisconnect(1); });
        for (int i = 0; i < 10; ++i)
            h.Frame(16);
        EXPECT_EQ(h.Sync(1).HasHostDisconnected(), type == 0) << "connection type " << type;
        EXPECT_FALSE(h.Device(1).link->IsDeviceConnected(0));
    }
}

// Whether the device shows the error box, and with what text.
std::string errorBoxText(MatchHarness& h, int device)
{
    const MatchMenus& menus = h.Device(device).menus;
    if (std::count(menus.Pushed.begin(), menus.Pushed.end(), "menu_messageBox") != 1)
        return "(no box)";
    for (const auto& text : menus.Texts)
        if (text.first == "lbl_message.lbl")
            return text.second;
    return "(no text)";
}

// A client whose host has gone stops playing: the host that quits says so (message 11) and the
// client shows the host-lost box at once; a host that goes silent loses its slot by the
// link's time-out, and the box says the connection was lost. The host itself shows nothing.
TEST(MatchPlayers, AClientWhoseHostHasGoneShowsTheBoxAtOnceOrAfterTheTimeOut)
{
    struct Case
    {
        const char* what;
        bool udp;
        bool quits;
        int silentMs;
        const char* text;
        int code;
        const char* ended;
    };
    const Case cases[] = {
        {"the host quits", false, true, 0, match::TEXT_HOST_LEFT, Gameplay::ERROR_HOSTDISCONNECT, "host_left"},
        {"the host quits (UDP)", true, true, 0, match::TEXT_HOST_LEFT, Gameplay::ERROR_HOSTDISCONNECT, "host_left"},
        {"the host goes silent (UDP)", true, false, 15000, match::TEXT_LINK_LOST, 0, "host_lost"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MatchOptions o = matchOptions(1);
        o.udp = c.udp;
        MatchHarness h(o);
        ASSERT_TRUE(h.StartMatch(c.udp ? 2000 : 400));
        for (int i = 0; i < 20; ++i)
            h.Frame(16);
        ASSERT_EQ(errorBoxText(h, 1), "(no box)");
        // As the host's quit does: the unreliable leaving message, then its link closes.
        if (c.quits)
            h.With(0, [&] { h.Sync(0).SendDisconnect(0); });
        h.Device(0).silent = true;
        const std::uint32_t gone = h.Now();
        if (c.silentMs > 0)
        {
            // Not a moment before the time-out.
            ASSERT_TRUE(h.RunUntil([&] { return h.Now() - gone >= static_cast<std::uint32_t>(c.silentMs - 200); },
                                   1000, 100));
            EXPECT_EQ(errorBoxText(h, 1), "(no box)");
            EXPECT_TRUE(h.Device(1).link->IsDeviceConnected(0));
        }
        ASSERT_TRUE(h.RunUntil([&] { return errorBoxText(h, 1) != "(no box)"; }, c.silentMs > 0 ? 20 : 3));
        EXPECT_EQ(errorBoxText(h, 1), c.text);
        EXPECT_EQ(h.Device(1).gameplay.GetErrorCode(), c.code);
        EXPECT_STREQ(h.Device(1).gameplay.DescribeMatchEnd(), c.ended);
        EXPECT_FALSE(h.Device(1).link->IsDeviceConnected(0));
        // Once only, however long the client stays.
        for (int i = 0; i < 20; ++i)
            h.Frame(16);
        EXPECT_EQ(h.Device(1).menus.Pushed.size(), 1u);
        EXPECT_TRUE(h.Device(0).menus.Pushed.empty());
        EXPECT_STREQ(h.Device(0).gameplay.DescribeMatchEnd(), "playing");
    }
}

// A client takes the host's player list as a whole only when it arrives whole: a list cut short
// unspawns nobody after the cut, and an outfit outside the table leaves the player's own.
TEST(MatchPlayers, AClientKeepsItsPlayersOnAListCutShortOrAnOutfitOutsideTheTable)
{
    MatchHarness h(matchOptions(2));
    ASSERT_TRUE(h.StartMatch());
    ASSERT_NE(playerOf(h, 1, 2), nullptr);
    const int outfit = h.Sync(1).GetSlot(2).info.outfit;
    std::string cut = MMW::playerInfo({{0, h.Device(0).name, h.Sync(1).GetSlot(0).info.outfit, 0, 0}});
    cut += std::string(3, '\x02');
    put(h, 1, 0, cut);
    put(h, 1, 0, MMW::playerInfo({{2, "Other", 40, 0, 0}}));
    apply(h, 1);
    MatchCharacter* third = playerOf(h, 1, 2);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->IsUnspawned());
    EXPECT_EQ(h.Sync(1).GetSlot(2).info.outfit, outfit);
    EXPECT_STREQ(h.Sync(1).GetSlot(2).info.name, "Other");
}

} // namespace
} // namespace test
} // namespace tarn
