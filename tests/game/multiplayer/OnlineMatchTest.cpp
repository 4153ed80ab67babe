// The online chain past the match server's address: two devices, each with its own online
// services manager and scripted lobby server, go from the web login into one room (the owner
// creates it, the other joins), are launched and pointed at the match relay, and play a match
// over it. On an online link every device is a client of the match server; the room's owner, as
// the lobby client tells it, is the match host: its settings reach the other device and its
// decision ends the match. When the lobby makes the other player the owner, that device hosts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/multiplayer/LobbyManager.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/ui/MenuBase.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"
#include "tests/support/LobbyScriptServer.h"
#include "tests/support/MatchHarness.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/HttpReplyWriter.h"
#include "tools/writers/LobbyFrameWriter.h"

namespace tarn
{
namespace test
{
namespace
{

using WS = WorldSynchronizer;

constexpr int k_room = 99;

class OnlineMatch : public ::testing::Test
{
protected:
    static MatchOptions options()
    {
        MatchOptions o;
        o.clients = 1;
        o.online = true;
        o.scoreLimit = 4;
        o.timeLimitMinutes = 7;
        o.mapIndex = 3;
        o.seed = 5;
        return o;
    }
    void SetUp() override
    {
        ASSERT_NE(H.Relay(), nullptr);
        ASSERT_TRUE(web.Start());
        // The web requests of the chain wait unanswered; their results are handed over below.
        web.SetDefault({{}, 0, false, true});
        directory = std::make_unique<kestrel_test::ServiceDirectory>(app, web.BaseURL() + "/ws/index.php");
        ASSERT_TRUE(directory->loaded());
        MerlinManager::SetProfileFolder(folder.path().c_str());
        for (int d = 0; d < 2; ++d)
        {
            ASSERT_TRUE(lobby[d].Start());
            lobby[d].Answer(1, LobbyBody(2).frame());
            lobby[d].Answer(5, LobbyBody::reply(6).string("x").string("short").frame());
            lobby[d].Answer(39, LobbyBody::reply(40).frame());
            H.With(d,
                   [&]
                   {
                       online[d] = std::make_unique<MerlinManager>();
                       online[d]->m_errorsMuted = false;
                       online[d]->SetUserName(d == 0 ? "Bob" : "Ann");
                   });
            H.Device(d).online = online[d].get();
        }
    }
    void TearDown() override
    {
        for (int d = 0; d < 2; ++d)
            H.With(d, [&] { online[d].reset(); });
        MerlinManager::SetProfileFolder(nullptr);
    }

    // The device's manager updated (with the device current) until it reaches the sub-state.
    bool pumpUntil(int d, MerlinManager::OnlineSubState state)
    {
        return kestrel_test::PumpUntil([&] { H.With(d, [&] { online[d]->Update(16); }); },
                                       [&] { return online[d]->GetOnlineSubState() == state; });
    }
    // The web login, the country and the lobby server's address, then the lobby login.
    bool enterLobby(int d)
    {
        bool ready = false;
        H.With(d,
               [&]
               {
                   MerlinManager& m = *online[d];
                   m.MakeSureConfigIsLoaded();
                   if (!m.GetLogin() || !m.GetUser())
                       return;
                   m.m_loginRequested = true;
                   kestrel_test::Feed(*m.GetLogin(), ServiceSuccess(15, "u|UID" + std::to_string(d) + "|t|7|un|12|"));
                   kestrel_test::Feed(*m.GetUser(), ServiceSuccess(53, "c|FR|"));
                   kestrel_test::Feed(*m.GetLogin(), ServiceSuccess(107, "127.0.0.1:" + std::to_string(lobby[d].Port())));
                   ready = m.GetLobbyClient() != nullptr;
               });
        return ready && pumpUntil(d, MerlinManager::SUBSTATE_NONE);
    }
    int slotOf(int d) { return H.Device(d).app->GetComms()->GetConnectionId(); }
    Character* player(int d, int slot) { return H.Sync(d).GetNetworkGameObject(slot); }
    void endStep(int d)
    {
        H.With(d, [&] { H.Device(d).gameplay.MatchEndStep(16); });
    }

    // Made before the harness and the managers, gone after them.
    kestrel_test::DebugLines debug;
    kestrel_test::AppFolder app;
    HttpCaptureServer web;
    std::unique_ptr<kestrel_test::ServiceDirectory> directory;
    TempFolder folder{"online_match"};
    LobbyScriptServer lobby[2];
    MatchHarness H{options()};
    std::unique_ptr<MerlinManager> online[2];
};

TEST_F(OnlineMatch, TheRoomsOwnerHostsTheMatchFromTheLobbyToItsEnd)
{
    // Bob creates the room and launches it; Ann joins it and is launched by the lobby's push.
    lobby[0].Answer(11, LobbyBody::reply(12).intValue(k_room).frame());
    lobby[0].Answer(42, LobbyBody::reply(43).frame());
    LobbyBody joined = LobbyBody::reply(16).intValue(2);
    LobbyPlayer(joined, "Bob", "b", 3, "p");
    LobbyPlayer(joined, "Ann", "a", 2, "p");
    lobby[1].Answer(15, joined.frame());

    ASSERT_TRUE(enterLobby(0));
    ASSERT_TRUE(enterLobby(1));
    H.With(0, [] { MenuBase("menu_test").OnMultiplayerFSCommand("MPPLZHost", ""); });
    ASSERT_TRUE(pumpUntil(0, MerlinManager::SUBSTATE_GAME_LAUNCHED));
    H.With(1,
           [&]
           {
               auto* room = new _LOBBY();
               room->id = k_room;
               room->name = "Bob";
               online[1]->GetLobbyManager()->JoinLobby(room);
           });
    ASSERT_TRUE(pumpUntil(1, MerlinManager::SUBSTATE_IN_ROOM));
    ASSERT_TRUE(kestrel_test::PumpUntil([&] { H.With(1, [&] { online[1]->Update(16); }); },
                                        [&] { return online[1]->GetLocalPlayer()->status == 3; }));
    lobby[1].Send(LobbyBody(44).frame());
    ASSERT_TRUE(pumpUntil(1, MerlinManager::SUBSTATE_GAME_LAUNCHED));
    EXPECT_TRUE(online[0]->GetLobbyClient()->mpIsMaster());
    EXPECT_FALSE(online[1]->GetLobbyClient()->mpIsMaster());

    // The match server's address opens each device's online link to the relay.
    for (int d = 0; d < 2; ++d)
    {
        lobby[d].Send(LobbyGameServerPush("127.0.0.1", 7000, H.Relay()->Port(), k_room).frame());
        ASSERT_TRUE(pumpUntil(d, MerlinManager::SUBSTATE_MATCH_SERVER)) << d;
    }
    ASSERT_TRUE(H.Connect());
    for (int d = 0; d < 2; ++d)
    {
        const Comms* link = H.Device(d).app->GetComms();
        EXPECT_EQ(link->GetConnectionType(), 2);
        EXPECT_FALSE(link->m_isHost) << "every device is a client of the match server";
    }
    EXPECT_EQ(H.Relay()->ConnectedClients(), 2);

    // The owner's settings become the match's as soon as its link is up, and reach Ann; Ann
    // starts her match first, then Bob (whose settings exchange keeps Ann's player info).
    ASSERT_TRUE(H.AwaitSettings(0));
    EXPECT_EQ(WS::GetSettingsCounter(H.Device(0).settings), 0);
    ASSERT_TRUE(H.Join(1));
    ASSERT_TRUE(H.Join(0));
    const MultiplayerMatchSettings& hosts = H.Device(0).settings;
    const MultiplayerMatchSettings& anns = H.Device(1).settings;
    EXPECT_EQ(anns.GetWorldId(), WS::MapIndexToWorldId(3));
    EXPECT_EQ(anns.GetScoreLimit(), 4);
    EXPECT_EQ(anns.GetTimeLimit(), 7);
    EXPECT_EQ(anns.GetWorldId(), hosts.GetWorldId());
    EXPECT_EQ(WS::GetSettingsCounter(anns), 0);
    ASSERT_TRUE(H.RunUntil([&] { return H.Sync(0).GetPlayerCount() == 2 && H.Sync(1).GetPlayerCount() == 2; }, 300));

    const int bob = slotOf(0);
    const int ann = slotOf(1);
    H.With(0, [&] { EXPECT_TRUE(H.Sync(0)._IsMatchHost()); });
    H.With(1, [&] { EXPECT_FALSE(H.Sync(1)._IsMatchHost()); });
    H.With(0, [&] { EXPECT_FALSE(H.Sync(0).IsHostAlone()) << "Ann's arrival ended the owner's wait"; });
    EXPECT_STREQ(H.Sync(1).GetPlayerName(player(1, bob)), "Bob");
    EXPECT_STREQ(H.Sync(0).GetPlayerName(player(0, ann)), "Ann");

    // Both clocks run out (the HUD's match timer, copied into the match state). Ann's gameplay
    // state sees it but does not decide the end.
    for (int d = 0; d < 2; ++d)
        H.Sync(d).GetMatchBlock().timeRemaining = 0;
    endStep(1);
    EXPECT_EQ(H.Sync(1).GetMatchBlock().endState, WS::END_RUNNING);
    // The owner's does, and tells the match's end to Ann.
    endStep(0);
    EXPECT_EQ(H.Sync(0).GetMatchBlock().endState, WS::END_FINISHED);
    ASSERT_TRUE(H.RunUntil([&] { return H.Sync(1).GetMatchBlock().endState == WS::END_FINISHED; }, 300));

    // Bob leaves the room and the lobby makes Ann its owner: her device is the match host now.
    lobby[1].Send(LobbyBody(21).string("Ann").string("Bob").frame());
    ASSERT_TRUE(kestrel_test::PumpUntil([&] { H.With(1, [&] { online[1]->Update(16); }); },
                                        [&] { return online[1]->GetLobbyClient()->mpIsMaster(); }));
    H.With(1, [&] { EXPECT_TRUE(H.Sync(1)._IsMatchHost()); });
}

} // namespace
} // namespace test
} // namespace tarn
