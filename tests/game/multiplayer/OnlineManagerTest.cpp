// The online services manager and the room browser: the profile file, versions, the error
// rules, the room's players from lobby packets written by the lobby frame writer, the room
// browser's paging, filters and quick match, and the online chain from the web login to the
// match server's address against the scripted lobby server on 127.0.0.1.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/multiplayer/CWlanIPhone.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/LobbyManager.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/ui/MenuBase.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSereverConfig.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"
#include "tests/support/LobbyScriptServer.h"
#include "tests/support/MatchRelay.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/HttpReplyWriter.h"
#include "tools/writers/LobbyFrameWriter.h"

using tarn::test::LobbyBody;

namespace
{

// A packet as the lobby client hands it over: the cursor behind the type (and the status of a
// reply).
std::unique_ptr<DataPacketLobby> packetOf(const LobbyBody& body, bool reply)
{
    auto packet = std::make_unique<DataPacketLobby>();
    const std::string& bytes = body.body();
    packet->setMessageBody(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    unsigned char marker = 0;
    int value = 0;
    packet->getByte(marker);
    packet->getByte(marker);
    packet->getInt(value);
    if (reply)
        packet->getInt(value);
    return packet;
}

// The settings text of a room: map 0, the game rank, the private flag, the players and their
// maximum (the game's text form of the match settings).
std::string settingsText(int maxPlayers, int rank, bool priv)
{
    return "0|0|0|0|" + std::to_string(rank) + "|0|0|" + (priv ? "1" : "0") + "|1|" + std::to_string(maxPlayers);
}

// The application the match server's address opens the online link in.
class ChainApplication : public Application
{
public:
    // The manager must not reach a gone application.
    ~ChainApplication() override { s_instance = nullptr; }
    GameState* GetCurrentState() override { return nullptr; }
    void SetComms(Comms* comms)
    {
        delete m_comms;
        m_comms = comms;
    }
};

class OnlineManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tarn::test::ConstantsWriter w;
        w.set(44, 0, 30000);
        w.set(44, 14, 15000);
        const std::string constants = w.finish();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        MerlinManager::SetProfileFolder(folder.path().c_str());
        online = std::make_unique<MerlinManager>();
        online->m_errorsMuted = false;
        online->SetUserName("Bob");
    }
    void TearDown() override
    {
        online.reset();
        MerlinManager::SetProfileFolder(nullptr);
        FreeConstants();
    }
    std::string profileBytes() const
    {
        std::ifstream in(folder.path() + "/profile.sav", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    kestrel_test::DebugLines debug;
    tarn::test::TempFolder folder{"online"};
    std::unique_ptr<MerlinManager> online;
};

TEST_F(OnlineManager, ProfileFile)
{
    online->SetUserName("0123456789abcdef");
    online->SetPassword("secret");
    online->m_autoLogin = true;
    ASSERT_TRUE(online->SaveProfile());
    std::string expected("_Piazza_Profile_Head_V_0.0.0.1", 31);
    expected += '\x01';
    expected += "0123456789abcdef";
    expected += std::string("secret") + std::string(10, '\0');
    EXPECT_EQ(profileBytes(), expected);
    online->SetUserName("x");
    ASSERT_TRUE(online->LoadProfile());
    EXPECT_STREQ(online->GetUserName(), "0123456789abcdef");
    EXPECT_STREQ(online->GetPassword(), "secret");

    // Without the remember flag the password is not stored.
    online->m_autoLogin = false;
    ASSERT_TRUE(online->SaveProfile());
    EXPECT_EQ(profileBytes().substr(48), std::string(16, '\0'));
    EXPECT_EQ(profileBytes().size(), 64u);

    std::ofstream(folder.path() + "/profile.sav", std::ios::binary)
        << "_Piazza_Profile_Head_V_0.0.0.2" << '\0' << '\1' << "name";
    EXPECT_FALSE(online->LoadProfile());
    EXPECT_STREQ(online->GetUserName(), "");
}

TEST_F(OnlineManager, ConfigurationRequestedAtConstruction)
{
    // The request goes to the configured endpoint, the library's own one when nothing else was
    // set. It is only started here: no update runs, so no name is looked up.
    online.reset();
    kestrel_test::AppFolder app;
    app.write("oconf.bar", "QGI: 5\r\n");
    KestrelSereverConfig::ResetServerConfig();
    KestrelSereverConfig::SetServerConfigURL(nullptr);
    online = std::make_unique<MerlinManager>();
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_SETUP);
    ASSERT_TRUE(online->GetServerConfig()->IsPending());
    EXPECT_STREQ(online->GetServerConfig()->GetHost(), "config.kestrel.example");
    ASSERT_NE(online->GetServerConfig()->GetHttp(), nullptr);
    EXPECT_TRUE(online->GetServerConfig()->GetHttp()->IsInProgress());
    online.reset();
    KestrelSereverConfig::ResetServerConfig();
}

TEST_F(OnlineManager, ProfileThatCannotBeWritten)
{
    MerlinManager::SetProfileFolder((folder.path() + "/missing").c_str());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(online->SaveProfile());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SaveProfile(), Error creating file " + folder.path() + "/missing/profile.sav \n");
}

TEST_F(OnlineManager, VersionNumbers)
{
    EXPECT_EQ(MerlinManager::VersionStrToNumber("1.2.3"), 66051);
    EXPECT_EQ(MerlinManager::VersionStrToNumber("1.10"), MerlinManager::VersionStrToNumber("1.9.255") + 1);
    EXPECT_EQ(MerlinManager::VersionStrToNumber("1.2.3.4"), 66051);
    EXPECT_EQ(MerlinManager::VersionStrToNumber(""), 0);
    EXPECT_EQ(MerlinManager::VersionStrToNumber(nullptr), 0);

    // A part whose weight takes the number past an int is refused, not wrapped.
    const struct
    {
        const char* text;
        int number;
    } edges[] = {{"32767.255.255", 2147483647},
                 {"32767.256", -1},
                 {"32768", -1},
                 {"9999999", -1},
                 {"1.8388608", -1},
                 {"1.8388351", 65536 + 8388351 * 256},
                 {"0.0.99999999999", -1},
                 {"1.2.3.999999999", 66051}};
    for (const auto& e : edges)
        EXPECT_EQ(MerlinManager::VersionStrToNumber(e.text), e.number) << e.text;
}

TEST_F(OnlineManager, SubStatesAndErrors)
{
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_SETUP);

    online->SetOnlineSubState(MerlinManager::SUBSTATE_IN_ROOM);
    online->SetOnlineSubState(MerlinManager::SUBSTATE_JOINING_ROOM);
    online->SetOnlineSubState(MerlinManager::SUBSTATE_ROOM_LIST);
    EXPECT_EQ(online->GetPreviousSubState(), MerlinManager::SUBSTATE_IN_ROOM);

    const struct
    {
        int function, code;
        int subState;
        bool shown;
    } failures[] = {{15, 67, 15, true}, {15, 5, 15, true}, {61, 5, 15, true}, {99, 5, 15, true}, {52, 67, 10, true}};
    for (const auto& f : failures)
    {
        SCOPED_TRACE(f.function);
        online->SetOnlineSubState(MerlinManager::SUBSTATE_ROOM_LIST);
        online->m_errorsMuted = false;
        online->m_errorBoxShown = false;
        online->OnRequestFailure(f.function, f.code);
        EXPECT_EQ(online->GetOnlineSubState(), f.subState);
        EXPECT_EQ(online->m_errorBoxShown, f.shown);
        EXPECT_EQ(online->m_errorCode, 0);
    }
    // The missing account ends with callbacks suppressed.
    EXPECT_TRUE(online->m_errorsMuted);

    online->m_errorsMuted = false;
    online->m_errorBoxShown = false;
    online->m_errorCode = 16385;
    online->DisplayError(16385);
    EXPECT_EQ(online->m_errorCode, 0);
    EXPECT_FALSE(online->m_errorBoxShown);
    // Once a box is shown, 16464 stays stored and another code is cleared.
    online->m_errorBoxShown = true;
    online->m_errorCode = 16464;
    online->DisplayError(16464);
    EXPECT_EQ(online->m_errorCode, 16464);
    online->m_errorCode = 50;
    online->DisplayError(50);
    EXPECT_EQ(online->m_errorCode, 0);
    // While this device hosts a match with a client, any error stays stored too.
    {
        ChainApplication application;
        auto* comms = new Comms();
        comms->m_isHost = true;
        ASSERT_TRUE(comms->AddDevice(new DeviceDetails(), -1, false, false));
        comms->Connected(0);
        application.SetComms(comms);
        online->m_errorCode = 50;
        online->DisplayError(50);
        EXPECT_EQ(online->m_errorCode, 50);
    }
    online->m_errorCode = 0;

    // Lobby errors: in the lobby states sub-state 14; in a room a reconnect, the state kept.
    online->m_errorBoxShown = false;
    for (auto state : {MerlinManager::SUBSTATE_NONE, MerlinManager::SUBSTATE_JOINING_ROOM,
                       MerlinManager::SUBSTATE_WIFI_UNAVAILABLE, MerlinManager::SUBSTATE_WEB_ERROR})
    {
        online->SetOnlineSubState(state);
        online->OnMPNetworkError(-2);
        EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_WIFI_UNAVAILABLE);
    }
    online->SetOnlineSubState(MerlinManager::SUBSTATE_IN_ROOM);
    online->OnMPNetworkError(-2);
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_IN_ROOM);
}

// The lobby client replaces its error text with the next error and frees it with itself: the
// manager's text must not lean on that buffer.
TEST_F(OnlineManager, TheLobbyErrorTextOutlivesTheLobbysBuffer)
{
    EXPECT_EQ(online->GetErrorText(), nullptr);
    auto lobbyBuffer = std::make_unique<char[]>(16);
    std::strcpy(lobbyBuffer.get(), "room is full");
    online->OnMPFunctionError(lobbyBuffer.get(), 50);
    std::strcpy(lobbyBuffer.get(), "overwritten");
    lobbyBuffer.reset();
    ASSERT_NE(online->GetErrorText(), nullptr);
    EXPECT_STREQ(online->GetErrorText(), "room is full");
    // An error without text leaves none.
    online->OnMPFunctionError(nullptr, 51);
    EXPECT_EQ(online->GetErrorText(), nullptr);
}

TEST_F(OnlineManager, RoomPlayersFollowTheLobby)
{
    online->OnMPCreateSessionSuccess(packetOf(LobbyBody::reply(12).intValue(99), true).get());
    EXPECT_EQ(online->GetCurrentRoomId(), 99);
    EXPECT_STREQ(online->GetRoomName(), "Bob");
    ASSERT_EQ(online->GetPlayers().size(), 1u);
    EXPECT_EQ(online->GetLocalPlayer()->status, 2);

    LobbyBody joined(17);
    tarn::test::LobbyPlayer(joined, "Ann", "a-long-text", 2, "p");
    online->OnMPProcessPushMessages(packetOf(joined, false).get(), 17);
    ASSERT_EQ(online->GetPlayers().size(), 2u);
    EXPECT_EQ(online->GetPlayers()[1]->shortText, "a-long-");

    // A status and a parameter push carry a text the game does not use after the name; the
    // parameter text is a blob, read whole.
    online->OnMPProcessPushMessages(packetOf(LobbyBody(41).string("Ann").string("zz").byte(3), false).get(), 41);
    EXPECT_EQ(online->GetPlayers()[1]->status, 3);
    const std::string blob("q\0r", 3);
    online->OnMPProcessPushMessages(packetOf(LobbyBody(38).string("Ann").string("unused").blob(blob), false).get(),
                                    38);
    EXPECT_EQ(online->GetPlayers()[1]->parameters, blob);
    // Cut short before its blob: the player keeps the text it had, without a line.
    testing::internal::CaptureStdout();
    online->OnMPProcessPushMessages(packetOf(LobbyBody(38).string("Ann").string("unused"), false).get(), 38);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(online->GetPlayers()[1]->parameters, blob);
    testing::internal::CaptureStdout();
    online->OnMPProcessPushMessages(packetOf(LobbyBody(41).string("Ann").string("zz"), false).get(), 41);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OnMPProcessPushMessages: error get status failed\n");
    EXPECT_EQ(online->GetPlayers()[1]->status, 3);
    LobbyBody update(47);
    tarn::test::LobbyPlayer(update, "Cy", "c", 2, "r");
    online->OnMPProcessPushMessages(packetOf(update, false).get(), 47);
    EXPECT_EQ(online->GetPlayers().size(), 3u);
    online->OnMPProcessPushMessages(packetOf(LobbyBody(35).string("mode"), false).get(), 35);
    EXPECT_STREQ(online->GetNotice(), "change Game Param to mode");

    // The master leaves: the room takes the new master's name; then Ann's record goes.
    online->OnMPProcessPushMessages(packetOf(LobbyBody(21).string("ann").string("Ann"), false).get(), 21);
    EXPECT_STREQ(online->GetRoomName(), "ann");
    ASSERT_EQ(online->GetPlayers().size(), 2u);
    EXPECT_EQ(online->GetPlayers()[1]->name, "Cy");
    // The player's own departure empties the list.
    online->OnMPProcessPushMessages(packetOf(LobbyBody(32).string("ann").string("Bob"), false).get(), 32);
    EXPECT_TRUE(online->GetPlayers().empty());
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_OUT_OF_ROOM);
    testing::internal::CaptureStdout();
    online->OnMPProcessPushMessages(packetOf(LobbyBody(41).string("Ann").string("zz").byte(3), false).get(), 41);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OnMPProcessPushMessages: error get list failed\n");

    // A join reply claiming more players than it holds stops at the last whole record.
    LobbyBody reply = LobbyBody::reply(16).intValue(1000000);
    tarn::test::LobbyPlayer(reply, "ann", "t", 2, "p");
    tarn::test::LobbyPlayer(reply, "BOB", "t", 2, "p");
    reply.string("half");
    online->m_roomRequestPending = true;
    online->OnMPJoinSessionSuccess(packetOf(reply, true).get());
    EXPECT_EQ(online->GetPlayers().size(), 2u);
    ASSERT_NE(online->GetLocalPlayer(), nullptr);
    EXPECT_EQ(online->GetLocalPlayer()->name, "BOB");

    // Auto-match made a room: only the local record.
    online->OnMPProcessPushMessages(packetOf(LobbyBody(76).intValue(7), false).get(), 76);
    EXPECT_EQ(online->GetCurrentRoomId(), 7);
    EXPECT_EQ(online->GetPlayers().size(), 1u);

    // Push 50 only after the launch; for another room "Wrong lobby" and the state stays 12.
    online->SetOnlineSubState(MerlinManager::SUBSTATE_IN_ROOM);
    online->OnMPProcessPushMessages(packetOf(tarn::test::LobbyGameServerPush("127.0.0.1", 1, 2, 7), false).get(), 50);
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_IN_ROOM);
    online->OnMPStartGameSuccess(nullptr);
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_GAME_LAUNCHED);
    testing::internal::CaptureStdout();
    online->OnMPProcessPushMessages(packetOf(tarn::test::LobbyGameServerPush("127.0.0.1", 1, 40000, 8), false).get(),
                                    50);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_MATCH_SERVER);
    // Ports are unsigned: above 32,767 the log shows the port itself.
    EXPECT_NE(log.find("udp_port = 40000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Wrong lobby\n"), std::string::npos) << log;

    online->OnMPProcessPushMessages(packetOf(LobbyBody(80).string("x"), false).get(), 80);
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_WIFI_UNAVAILABLE);
}

class RoomBrowser : public OnlineManager
{
protected:
    tarn::test::LobbyRoom room(int id, const std::string& owner, int players, int maxPlayers, int rank,
                               bool priv = false)
    {
        tarn::test::LobbyRoom r;
        r.id = id;
        r.name = owner;
        r.players = players;
        r.parameters = settingsText(maxPlayers, rank, priv);
        return r;
    }
    void reply(const std::vector<tarn::test::LobbyRoom>& rooms)
    {
        lobby().OnMPListSessionSuccess(packetOf(tarn::test::LobbyRoomListReply(97, rooms), true).get());
    }
    LobbyManager& lobby() { return *online->GetLobbyManager(); }
};

TEST_F(RoomBrowser, PagesFiltersAndQuickMatch)
{
    LobbyManager& l = lobby();
    l.SetRequestType(LobbyManager::REQUEST_PAGED_LIST);
    l.Activate(true);
    // Five rooms: a full page, more rooms available; paging asks for start 5, then 10.
    reply({room(1, "a", 1, 4, 1), room(2, "b", 1, 4, 1), room(3, "c", 1, 4, 1), room(4, "d", 1, 4, 1),
           room(5, "e", 1, 4, 1)});
    EXPECT_TRUE(l.IsMoreRoomsAvailable());
    EXPECT_TRUE(l.IsListReady());
    l.GetMoreRooms();
    EXPECT_EQ(l.GetCurrentStart(), 5);
    EXPECT_EQ(l.GetLobbyCount(), 5);
    reply({room(6, "f", 1, 4, 1), room(7, "g", 1, 4, 1), room(8, "h", 1, 4, 1), room(9, "i", 1, 4, 1),
           room(10, "j", 1, 4, 1)});
    l.GetMoreRooms();
    EXPECT_EQ(l.GetCurrentStart(), 10);
    // An empty page past the first wraps to the first page.
    reply({});
    EXPECT_EQ(l.GetCurrentStart(), 0);
    EXPECT_EQ(l.GetNextPageStart(), 0);
    EXPECT_FALSE(l.IsListReady());

    // Full rooms only with the switch; private rooms only of friends (none here).
    l.Activate(false);
    l.Activate(true);
    reply({room(11, "full", 4, 4, 1), room(12, "private", 1, 4, 1, true), room(13, "open", 1, 4, 1)});
    l.Refresh();
    ASSERT_EQ(l.GetLobbyCount(), 1);
    EXPECT_EQ(l.GetLobby(0)->name, "open");
    l.SetShowFullRooms(true);
    reply({room(11, "full", 4, 4, 1)});
    l.Refresh();
    EXPECT_EQ(l.GetLobbyCount(), 1);
    EXPECT_EQ(l.GetLobby(0)->name, "full");

    // A reply claiming more rooms than it holds reads what is there.
    l.SetShowFullRooms(false);
    const int before = l.GetFillCount();
    LobbyBody cut = tarn::test::LobbyRoomListReply(97, {room(31, "x", 1, 4, 1)});
    std::string bytes = cut.body();
    bytes[10] = 0x7F; // the count's high byte
    lobby().OnMPListSessionSuccess(packetOf(LobbyBody::raw(bytes), true).get());
    EXPECT_EQ(l.GetFillCount(), before + 1);
}

TEST_F(RoomBrowser, QuickMatchTakesTheClosestRank)
{
    LobbyManager& l = lobby();
    l.SetRequestType(LobbyManager::REQUEST_PAGED_LIST);
    l.Activate(true);
    // Quick match: rank 12 between rooms of rank 10 and 14 joins the first.
    l.AutoMatch(12);
    EXPECT_TRUE(l.IsAutoMatching());
    reply({room(21, "ten", 1, 4, 10), room(22, "fourteen", 1, 4, 14)});
    ASSERT_NE(online->GetCurrentLobby(), nullptr);
    EXPECT_EQ(online->GetCurrentLobby()->id, 21);
    EXPECT_FALSE(l.IsAutoMatching());
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_JOINING_ROOM);
    // Joining the manager's own current room keeps it.
    l.JoinLobby(online->GetCurrentLobby());
    EXPECT_EQ(online->GetCurrentLobby()->id, 21);
}

// The chain the online menus start, on the web login's results and the scripted lobby server,
// to the link with the match relay.
TEST_F(OnlineManager, OnlineChainToTheMatchServer)
{
    ChainApplication application;
    tarn::test::MatchRelay relay;
    ASSERT_TRUE(relay.Start());
    kestrel_test::AppFolder app;
    tarn::test::HttpCaptureServer web;
    ASSERT_TRUE(web.Start());
    // The web requests of the chain wait unanswered; their results are handed over below.
    web.SetDefault({{}, 0, false, true});
    kestrel_test::ServiceDirectory directory(app, web.BaseURL() + "/ws/index.php");
    ASSERT_TRUE(directory.loaded());
    tarn::test::LobbyScriptServer lobbyServer;
    ASSERT_TRUE(lobbyServer.Start());
    lobbyServer.Answer(1, LobbyBody(2).frame());
    lobbyServer.Answer(5, LobbyBody::reply(6).string("x").string("abcdefghij").frame());
    lobbyServer.Answer(11, LobbyBody::reply(12).intValue(99).frame());
    lobbyServer.Answer(39, LobbyBody::reply(40).frame());
    lobbyServer.Answer(42, LobbyBody::reply(43).frame());

    online->MakeSureConfigIsLoaded();
    ASSERT_NE(online->GetLogin(), nullptr);
    online->m_loginRequested = true;
    kestrel_test::Feed(*online->GetLogin(), tarn::test::ServiceSuccess(15, "u|UID|t|7|un|1234|"));
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_JOINING_ROOM);
    EXPECT_STREQ(online->GetLobbyLoginName(), "UID");
    kestrel_test::Feed(*online->GetUser(), tarn::test::ServiceSuccess(53, "c|FR|"));
    // The reply's text is the lobby address whole, a closing '|' included: the lobby client
    // reads the port up to it.
    kestrel_test::Feed(*online->GetLogin(),
                       tarn::test::ServiceSuccess(107, "127.0.0.1:" + std::to_string(lobbyServer.Port()) + "|"));
    EXPECT_EQ(std::string(online->GetLobbyAddress()), lobbyServer.Address() + "|");
    ASSERT_NE(online->GetLobbyClient(), nullptr);

    auto pumpUntil = [&](MerlinManager::OnlineSubState state) {
        return kestrel_test::PumpUntil([&] { online->Update(16); },
                                       [&] { return online->GetOnlineSubState() == state; });
    };
    ASSERT_TRUE(pumpUntil(MerlinManager::SUBSTATE_NONE));
    EXPECT_STREQ(online->GetShortText(), "abcdefg");
    EXPECT_EQ(online->GetLobbyClient()->GetState(), KestrelMPBase::STATE_IN_LOBBY);

    MenuBase host("menu_test");
    host.OnMultiplayerFSCommand("MPPLZHost", "");
    ASSERT_TRUE(pumpUntil(MerlinManager::SUBSTATE_IN_ROOM));
    ASSERT_TRUE(pumpUntil(MerlinManager::SUBSTATE_GAME_LAUNCHED));
    EXPECT_EQ(online->GetLocalPlayer()->status, 3);
    lobbyServer.Send(tarn::test::LobbyGameServerPush("127.0.0.1", 7000, relay.Port(), 99).frame());
    ASSERT_TRUE(pumpUntil(MerlinManager::SUBSTATE_MATCH_SERVER));
    // The online link to the relay, which gives it connection id 1.
    Comms* link = application.GetComms();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetConnectionType(), 2);
    EXPECT_FALSE(link->m_isHost);
    EXPECT_EQ(link->m_port, relay.Port());
    ASSERT_TRUE(kestrel_test::PumpUntil(
        [&]
        {
            relay.Pump();
            link->update();
        },
        [&] { return link->GetConnectionId() == 1; }));
    EXPECT_EQ(lobbyServer.Types(), (std::vector<int>{1, 5, 11, 39, 42}));
    // The create request carries both 128-byte blocks whole.
    const std::string create = lobbyServer.Frames()[2];
    EXPECT_GT(create.size(), 256u);
    const std::string login = lobbyServer.Frames()[1];
    EXPECT_NE(login.find("UID"), std::string::npos);
}

// The browser's clock-driven requests and the room replies, against the scripted lobby server.
TEST_F(RoomBrowser, TimedRequestsJoinsAndRejoinAgainstTheLobby)
{
    kestrel_test::AppFolder app;
    tarn::test::HttpCaptureServer web;
    ASSERT_TRUE(web.Start());
    web.SetDefault({{}, 0, false, true});
    kestrel_test::ServiceDirectory directory(app, web.BaseURL() + "/ws/index.php");
    tarn::test::LobbyScriptServer server;
    ASSERT_TRUE(server.Start());
    server.Answer(1, LobbyBody(2).frame());
    server.Answer(5, LobbyBody::reply(6).string("x").string("abc").frame());

    online->MakeSureConfigIsLoaded();
    online->m_errorsMuted = true;
    kestrel_test::Feed(*online->GetLogin(), tarn::test::ServiceSuccess(15, "u|UID|t|7|un|1234|"));
    online->m_errorsMuted = false;
    online->m_loginRequested = true;
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());
    online->OnRequestSuccess(107, address.c_str(), static_cast<int>(address.size()));
    ASSERT_TRUE(kestrel_test::PumpUntil([&] { online->Update(16); },
                                        [&] { return online->GetOnlineSubState() == MerlinManager::SUBSTATE_NONE; }));

    // The page request goes out, and again once 2,000 ms have passed without an answer.
    LobbyManager& l = lobby();
    l.SetRequestType(LobbyManager::REQUEST_PAGED_LIST);
    l.Activate(true);
    online->Update(16);
    ASSERT_TRUE(server.WaitForFrames(3, 5000));
    online->Update(1000);
    online->Update(1000);
    EXPECT_FALSE(server.WaitForFrames(4, 100)) << "2,000 ms are not yet more than 2,000";
    online->Update(1);
    ASSERT_TRUE(server.WaitForFrames(4, 5000));
    EXPECT_EQ(server.Types(), (std::vector<int>{1, 5, 96, 96}));
    // The user number of the login reply ("un") asks for the page, from start 0.
    EXPECT_EQ(server.Frames()[2].substr(8, 9), std::string("\x00\x00\x04\xD2\x05\x00\x00\x00\x00", 9));

    // The look-up by name reports 63 when its time runs out; the quick match −996.
    l.SetRequestType(LobbyManager::REQUEST_BY_NAME);
    EXPECT_EQ(l.GetByNameTimeout(), 15000);
    online->Update(14999);
    EXPECT_TRUE(l.IsActive());
    online->Update(1);
    EXPECT_FALSE(l.IsActive());
    EXPECT_TRUE(online->m_errorBoxShown);
    online->m_errorBoxShown = false;
    l.SetRequestType(LobbyManager::REQUEST_PAGED_LIST);
    l.Activate(true);
    l.AutoMatch(5);
    online->Update(30000);
    EXPECT_FALSE(l.IsActive());
    EXPECT_FALSE(l.IsAutoMatching());
    EXPECT_TRUE(online->m_errorBoxShown);

    // A join answered after the player gave up is followed by a leave request.
    LobbyBody joined = LobbyBody::reply(16).intValue(1);
    tarn::test::LobbyPlayer(joined, "Bob", "t", 2, "p");
    server.Answer(15, joined.frame());
    server.Answer(19, LobbyBody::reply(20).frame());
    auto* room = new _LOBBY();
    room->id = 3;
    room->name = "Ann";
    l.JoinLobby(room);
    EXPECT_EQ(online->GetCurrentLobby(), room);
    online->m_roomRequestPending = false;
    ASSERT_TRUE(
        kestrel_test::PumpUntil([&] { online->Update(16); },
                                [&] { return online->GetOnlineSubState() == MerlinManager::SUBSTATE_OUT_OF_ROOM; }));
    EXPECT_EQ(online->GetCurrentRoomId(), 3);
    EXPECT_STREQ(online->GetRoomName(), "Ann");
    const std::vector<int> types = server.Types();
    EXPECT_EQ(std::vector<int>(types.end() - 3, types.end()), (std::vector<int>{15, 39, 19}));

    // Rejoin: the players again, the browser off.
    LobbyBody rejoined = LobbyBody::reply(46).intValue(2);
    tarn::test::LobbyPlayer(rejoined, "Ann", "t", 2, "p");
    tarn::test::LobbyPlayer(rejoined, "Bob", "t", 3, "p");
    server.Answer(45, rejoined.frame());
    // On, but asking for nothing: the rejoin stays the client's one pending request.
    l.SetRequestType(LobbyManager::REQUEST_NONE);
    l.Activate(true);
    online->GetLobbyClient()->mpSendRejoinLobby(3);
    ASSERT_TRUE(kestrel_test::PumpUntil([&] { online->Update(16); }, [&] { return online->GetPlayers().size() == 2; }));
    EXPECT_FALSE(l.IsActive());
    ASSERT_NE(online->GetLocalPlayer(), nullptr);
    EXPECT_EQ(online->GetLocalPlayer()->status, 3);

    // The master left and the new one is this player (case ignored): the client's master flag.
    EXPECT_FALSE(online->GetLobbyClient()->mpIsMaster());
    server.Send(LobbyBody(21).string("bob").string("Ann").frame());
    ASSERT_TRUE(
        kestrel_test::PumpUntil([&] { online->Update(16); }, [&] { return online->GetLobbyClient()->mpIsMaster(); }));
    EXPECT_STREQ(online->GetRoomName(), "bob");
    ASSERT_EQ(online->GetPlayers().size(), 1u);

    // A lobby error outside the lobby's own states reconnects: the client, still connected,
    // answers at once and the lobby login goes out again.
    online->SetOnlineSubState(MerlinManager::SUBSTATE_IN_ROOM);
    const std::size_t frames = server.FrameCount();
    online->OnMPNetworkError(-2);
    EXPECT_EQ(online->GetOnlineSubState(), MerlinManager::SUBSTATE_JOINING_ROOM);
    ASSERT_TRUE(server.WaitForFrames(frames + 1, 5000));
    EXPECT_EQ(server.Types().back(), 5);
}

// The relay sends a game message of one client on to every other, and ids follow arrival.
TEST(MatchRelay, ForwardsGameMessagesToTheOtherClients)
{
    kestrel_test::DebugLines debug;
    tarn::test::MatchRelay relay;
    ASSERT_TRUE(relay.Start());
    std::vector<std::unique_ptr<CWlanIPhone>> clients;
    for (int i = 0; i < 3; ++i)
    {
        auto client = std::make_unique<CWlanIPhone>(true);
        std::snprintf(client->m_hostName, sizeof(client->m_hostName), "127.0.0.1");
        client->m_port = relay.Port();
        client->GetLocalDeviceName();
        client->StartClient();
        client->DiscoverServers();
        client->ResetQueue();
        CWlanIPhone& joining = *client;
        clients.push_back(std::move(client));
        ASSERT_TRUE(kestrel_test::PumpUntil(
            [&]
            {
                relay.Pump();
                for (auto& c : clients)
                    c->update();
            },
            [&] { return joining.GetConnectionId() == i + 1; }))
            << "client " << i;
    }
    EXPECT_EQ(relay.ConnectedClients(), 3);
    const std::uint8_t message[] = {42, 1, 2, 3};
    clients[1]->PutCustomMessageInQueue(message, sizeof(message), 0, true);
    std::vector<std::vector<std::uint8_t>> received(3);
    ASSERT_TRUE(kestrel_test::PumpUntil(
        [&]
        {
            relay.Pump();
            for (std::size_t c = 0; c < clients.size(); ++c)
            {
                clients[c]->update();
                std::uint32_t length = 0;
                std::uint8_t sender = 0;
                if (const std::uint8_t* payload = clients[c]->GetCustomMessageInQueue(length, sender))
                    received[c].assign(payload, payload + length);
            }
        },
        [&] { return !received[0].empty() && !received[2].empty(); }));
    const std::vector<std::uint8_t> expected(message, message + sizeof(message));
    EXPECT_EQ(received[0], expected);
    EXPECT_EQ(received[2], expected);
    EXPECT_TRUE(received[1].empty()) << "not back to its sender";
    EXPECT_EQ(relay.Forwarded(), 2);
}

} // namespace
