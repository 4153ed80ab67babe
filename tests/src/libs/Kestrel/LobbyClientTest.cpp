// The lobby client against the scripted lobby server on 127.0.0.1, with a recording observer that
// reads reply and push bodies as the game does: a whole session from the hand-shake to the
// disconnect, and the client's rules for replies, pushes, states and lost connections.

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/CLobbyParameterAndQuery.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/ConnectionLobby.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"
#include "src/libs/Kestrel/src/Online/Ping/KestrelPing.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/src/libs/Kestrel/LobbyTestSupport.h"
#include "tests/support/LobbyScriptServer.h"
#include "tools/writers/HttpReplyWriter.h"
#include "tools/writers/LobbyFrameWriter.h"

using namespace kestrel_test;
using tarn::test::LobbyBody;
using tarn::test::LobbyScriptServer;

namespace
{

// Drives KestrelMPLobby over a real socket and watches it from both ends. A request makes the
// client write a frame; the scripted server answers by request type or sends bytes when told to;
// Update then turns what arrived into one line of text in the observer. Tests pump Update until
// the expected line shows up, then check the client's state, pending request and error code.
// Frames recorded by the server are compared with ones built separately through LobbyBody. The
// configuration file has to exist before a client is made, and the connection and login have to be
// through before lobby requests are accepted.
constexpr int kWaitMs = 5000;

// Linux lets an unprivileged process open a datagram ICMP socket only if the system's group
// setting allows it, so the answer differs between machines. Opening one and closing it at once
// shows what the client's ping can expect here.
bool icmpSocketsAvailable()
{
    const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (probe < 0)
        return false;
    close(probe);
    return true;
}

// The fields are built before SetUp runs and outlive the clients, which are locals of the tests. A
// client may therefore still read the folder, write to the socket or call the observer while it is
// being destroyed.
class LobbyClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        // Two game parameters are declared, index 0 with type 3 and index 1 with type 7. A value
        // set at index 0 later goes out together with type 3.
        folder.write("oconf.bar", "QGI: 5\r\nGAME_PARAM_COUNT: 2\r\nGAME_PARAM_TYPE: 3|7\r\n");
        // Only the hand-shake (1, answered by 2) and the login (5, answered by 6) have a scripted
        // answer for every test. A test that needs another reply adds it with Answer or sends it
        // by hand.
        server.Answer(1, LobbyBody(2).frame());
        server.Answer(5, LobbyBody::reply(6).string("x").string("abc").frame());
    }

    // With a null address the client takes the server from "oconf.bar", so a test that changes the
    // file must do so before this call. The client comes back named but not connected.
    std::unique_ptr<KestrelMPLobby> makeClient(const char* address)
    {
        auto client = std::make_unique<KestrelMPLobby>(&observer, address);
        client->SetName("bob");
        return client;
    }

    // Updates the client until `call` has been recorded (bounded).
    bool updateUntil(KestrelMPLobby& client, const std::string& call)
    {
        // Update has to run for replies to be read and dispatched, so waiting without it would
        // never see the call. False means the limit passed first.
        return PumpUntil([&] { client.Update(); }, [&] { return observer.has(call); }, kWaitMs);
    }

    // Connected and logged in: state 2.
    void enterLobby(KestrelMPLobby& client)
    {
        // The order is fixed: the login is sent once "established" has been reported. The helper
        // returns void because the ASSERT macros need that; the texts "x" and "abc" come from the
        // login answer scripted in SetUp.
        client.mpSendEstablishConnection();
        ASSERT_TRUE(updateUntil(client, "established"));
        client.mpSendLobbyLogin(42, "bob", 3, 0);
        ASSERT_TRUE(updateUntil(client, "login x abc"));
        ASSERT_EQ(client.GetState(), KestrelMPBase::STATE_IN_LOBBY);
    }

    // Sends `bytes` from the server and updates the client until `call` is recorded.
    bool serverSends(KestrelMPLobby& client, const std::string& bytes, const std::string& call)
    {
        // For frames no request asks for, or replies a test wants to place by hand.
        server.Send(bytes);
        return updateUntil(client, call);
    }

    AppFolder folder;
    DebugLines debug;
    LobbyScriptServer server;
    // Each client is given this object's address and calls it from its send methods as well as
    // from Update, so it must outlive them all.
    RecordingMPObserver observer;
};

TEST_F(LobbyClient, WholeSessionAgainstTheServer)
{
    auto client = makeClient(server.Address().c_str());
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_NOT_CONNECTED);
    // The 5 is the QGI value of the file written in SetUp, which shows that the file has been read
    // by the time the client is made.
    EXPECT_EQ(client->GetGameId(), 5);

    client->mpSendEstablishConnection();
    ASSERT_TRUE(updateUntil(*client, "established"));
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_CONNECTED);
    // The ping object exists once the connection is established, but its thread is looked at only
    // after the login.
    ASSERT_NE(client->GetPing(), nullptr);

    client->mpSendLobbyLogin(42, "bob", 3, 0);
    ASSERT_TRUE(updateUntil(*client, "login x abc"));
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_IN_LOBBY);
    // The probe runs wherever the machine grants ICMP sockets.
    EXPECT_EQ(client->GetPing()->IsCurrectThreadRunning() == 1, icmpSocketsAvailable());

    tarn::test::LobbyRoom alpha;
    alpha.id = 7;
    alpha.name = "Alpha";
    alpha.parameters = "settings";
    // The same room is listed twice so that the count in "list 2 Alpha" differs from that of a
    // single entry.
    server.Answer(96, tarn::test::LobbyRoomListReply(97, {alpha, alpha}).frame());
    CLobbyParameterAndQuery parameters;
    parameters.SetParameterValue(0, "mode");
    // Start -3 and count 0 are out of range on purpose; the frame comparison at the end of the
    // test shows what they become on the wire.
    client->mpSendGetLobbyListWithGameParam(42, -3, 0, &parameters, 0);
    ASSERT_TRUE(updateUntil(*client, "list 2 Alpha"));

    // After the status, the reply body holds the integer that shows up in "join 1", followed by
    // one player record.
    LobbyBody joined = LobbyBody::reply(16).intValue(1);
    tarn::test::LobbyPlayer(joined, "ann", "t", 1, "p");
    server.Answer(15, joined.frame());
    client->mpSendJoinLobby(7, 0, "me", 2);
    ASSERT_TRUE(updateUntil(*client, "join 1"));
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_IN_ROOM);
    // Joining someone else's room leaves the client a plain member; creating one below makes it
    // master. Both end in the same state, so only this flag tells them apart.
    EXPECT_FALSE(client->mpIsMaster());

    server.Answer(19, LobbyBody::reply(20).frame());
    client->mpSendLeaveLobby();
    ASSERT_TRUE(updateUntil(*client, "leave"));
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_IN_LOBBY);

    server.Answer(11, LobbyBody::reply(12).intValue(99).frame());
    const std::string block(128, '\0');
    client->mpSendCreateLobby("bob", 1, 0, 10, block.data(), 128, block.data(), 128, &parameters);
    ASSERT_TRUE(updateUntil(*client, "create 99"));
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_IN_ROOM);
    EXPECT_TRUE(client->mpIsMaster());

    server.Answer(39, LobbyBody::reply(40).frame());
    client->mpSendSetPlayerStatus(1);
    ASSERT_TRUE(updateUntil(*client, "set param 40"));

    server.Answer(42, LobbyBody::reply(43).frame());
    client->mpSendLaunchLobbyGame();
    ASSERT_TRUE(updateUntil(*client, "start game"));
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_IN_GAME);
    EXPECT_TRUE(client->mpIsInGame());

    // A push has no request before it. Its address, two ports and room number must reach the
    // observer in the order they were packed.
    ASSERT_TRUE(serverSends(*client, tarn::test::LobbyGameServerPush("10.0.0.5", 7891, 7892, 99).frame(),
                            "push 50 10.0.0.5 7891 7892 99"));

    server.Answer(3, LobbyBody(4).frame());
    client->mpSendDisconnect();
    ASSERT_TRUE(updateUntil(*client, "disconnected"));
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_NOT_CONNECTED);
    // A disconnect also takes the ping object away, so callers must be ready for null here, and
    // the latency falls back to -1.
    EXPECT_EQ(client->GetPing(), nullptr);
    EXPECT_EQ(client->GetLatency(), -1);

    // The list request went out with the start raised to 0 and the count to 1.
    const std::vector<int> expected = {1, 5, 96, 15, 19, 11, 39, 42, 3};
    // The list is compared as a whole, so a request sent twice, out of order or in addition, such
    // as a keep-alive of type 9, fails the test.
    EXPECT_EQ(server.Types(), expected);
    // Index 2 is the list request, behind the hand-shake and the login. The group entry {0, 3,
    // "mode"} takes its type 3 from the first entry of GAME_PARAM_TYPE.
    EXPECT_EQ(Hex(server.Frames()[2]), Hex(LobbyBody(96)
                                               .intValue(42)
                                               .byte(1)
                                               .intValue(0)
                                               .bytes(tarn::test::LobbyParameterGroup({{0, 3, "mode"}}))
                                               .byte(0)
                                               .frame()));
    EXPECT_EQ(client->GetError(), 0);
}

TEST_F(LobbyClient, AddressFromTheConfigurationFile)
{
    // Takes the place of the file from SetUp, so the game id becomes 8 and the address stands
    // under MerlinMPURL.
    folder.write("oconf.bar", "QGI: 8\r\nMerlinMPURL: " + server.Address() + "\r\n");
    auto client = makeClient(nullptr);
    EXPECT_STREQ(client->GetHost(), "127.0.0.1");
    EXPECT_EQ(client->GetPort(), server.Port());
    EXPECT_EQ(client->GetGameId(), 8);
    client->mpSendEstablishConnection();
    EXPECT_TRUE(updateUntil(*client, "established"));
}

TEST_F(LobbyClient, AddressesThatNameNoServerFailTheConnection)
{
    // One address lacks the slashes, one the port and one the host. Each leaves the host null, and
    // connecting then ends in error -2 without a socket ever reaching the server.
    for (const char* address : {"socket:127.0.0.1:1", "socket://127.0.0.1", "socket://:77"})
    {
        SCOPED_TRACE(address);
        // The observer is shared by the three rounds; without the clear, the exact comparison
        // below would still see the previous round's call.
        observer.calls.clear();
        auto client = makeClient(address);
        EXPECT_EQ(client->GetHost(), nullptr);
        client->mpSendEstablishConnection();
        client->Update();
        EXPECT_EQ(observer.calls, std::vector<std::string>{"network error -2"});
        EXPECT_EQ(client->GetError(), -2);
    }
    // Without "oconf.bar" no address is taken apart at all.
    std::remove((folder.path() + "/oconf.bar").c_str());
    // The address passed here is the server's valid one, so the null host can only come from the
    // absent file.
    auto client = makeClient(server.Address().c_str());
    EXPECT_EQ(client->GetHost(), nullptr);
    EXPECT_TRUE(debug.contains("[KestrelMPBase] load config - oconf.bar not found \n"));
}

TEST_F(LobbyClient, OnePacketIsHandledPerUpdate)
{
    auto client = makeClient(server.Address().c_str());
    enterLobby(*client);
    std::string burst;
    for (int i = 0; i < 5; ++i)
        burst += LobbyBody(17).string("p" + std::to_string(i)).string("t").byte(0).string("").frame();
    // The five frames go out in one piece, so several can be waiting when the client looks. They
    // carry the names p0 to p4.
    server.Send(burst);
    ConnectionLobby* connection = client->GetConnection();
    // Let the connection take all five frames off the stream first.
    std::vector<DataPacket*> held;
    // Update is avoided here because it would already dispatch pushes. Reading and taking packets
    // directly makes sure that all five have arrived; otherwise a later update could find nothing
    // to handle and the count would lag behind.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            connection->receiveDataLen();
            if (DataPacket* packet = connection->getNextIncomingPacket())
                held.push_back(packet);
        },
        [&] { return held.size() == 5; }, kWaitMs));
    // The packets go back in the order they were taken, and the connection's queue owns them
    // again.
    for (DataPacket* packet : held)
        connection->addIncomingPacket(packet);
    for (int update = 1; update <= 5; ++update)
    {
        // After update n exactly n pushes have been reported: one is handled even though more are
        // waiting.
        client->Update();
        EXPECT_EQ(observer.count("push 17"), update);
    }
}

TEST_F(LobbyClient, RepliesAreMatchedToTheirRequest)
{
    auto client = makeClient(server.Address().c_str());
    enterLobby(*client);

    // A login reply while the leave is pending is dropped.
    client->mpSendLeaveLobby();
    server.Send(LobbyBody::reply(6).string("y").string("z").frame());
    // The push is sent behind the stray login reply on the same stream. Once it is reported, the
    // reply before it must have been handled, so its absence from the observer is final.
    server.Send(LobbyBody(80).string("").frame());
    ASSERT_TRUE(updateUntil(*client, "push 80"));
    EXPECT_FALSE(observer.has("login y z"));
    EXPECT_EQ(client->GetPendingRequest(), KestrelMPLobby::REQUEST_LEAVE);

    // A reply whose status cannot be read.
    ASSERT_TRUE(serverSends(*client, LobbyBody(20).frame(), "network error 40"));
    EXPECT_EQ(client->GetError(), 40);
    EXPECT_TRUE(debug.contains("Msg error 2\n"));

    // A non-zero status carries the message bytes to the observer.
    client->mpSendSetPlayerStatus(2);
    // The expected error message is the whole reply body, type and status included, not just the
    // text "nope".
    const std::string failure = LobbyBody::reply(40, 7).string("nope").body();
    ASSERT_TRUE(serverSends(*client, LobbyBody::reply(40, 7).string("nope").frame(), "function error 7"));
    EXPECT_EQ(client->GetError(), 7);
    ASSERT_NE(client->getErrMsg(), nullptr);
    EXPECT_EQ(std::memcmp(client->getErrMsg(), failure.data(), failure.size()), 0);
    // The copy is closed with a zero byte one past the body, so it can also be read as a C string.
    EXPECT_EQ(client->getErrMsg()[failure.size()], '\0');

    // The auto-match result 16433 counts as success.
    client->mpSendAutoMatchRequest("a", 1, "b", 1, 1, 2);
    // Any other non-zero status takes the failure path, as 7 did above. This one must still move
    // the client into the room.
    ASSERT_TRUE(serverSends(*client, LobbyBody::reply(57, 16433).frame(), "auto match 16433"));
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_IN_ROOM);
}

TEST_F(LobbyClient, RequestsNeedTheLobby)
{
    auto client = makeClient(server.Address().c_str());
    // The refusal is reported from within the call itself; no Update is needed.
    client->mpSendLeaveLobby();
    EXPECT_EQ(observer.calls, std::vector<std::string>{"network error 50"});
    EXPECT_EQ(client->GetError(), 50);

    client->mpSendEstablishConnection();
    ASSERT_TRUE(updateUntil(*client, "established"));
    client->mpSendSetPlayerStatus(1);
    client->mpSendGetLobbyInfo(3);
    // Being connected is not enough: both requests above are refused in state 1 as well, which
    // with the first refusal makes three.
    EXPECT_EQ(observer.count("network error 50"), 3);
    // Gives a request that had been queued by mistake the chance to go out before the server's
    // record is checked.
    for (int i = 0; i < 20; ++i)
        client->Update();
    EXPECT_EQ(server.Types(), std::vector<int>{1});
}

TEST_F(LobbyClient, EstablishingInTheLobbyAnswersAtOnce)
{
    auto client = makeClient(server.Address().c_str());
    enterLobby(*client);
    ConnectionLobby* before = client->GetConnection();
    client->mpSendEstablishConnection();
    // The second report comes straight from the call, with no Update in between and no new
    // hand-shake.
    EXPECT_EQ(observer.count("established"), 2);
    EXPECT_EQ(client->GetConnection(), before);
    EXPECT_TRUE(before->isConnected());
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(LobbyClient, LostServerIsReportedOnEveryUpdate)
{
    auto client = makeClient(server.Address().c_str());
    enterLobby(*client);
    server.CloseConnection();
    ASSERT_TRUE(updateUntil(*client, "network error -2"));
    EXPECT_EQ(client->GetState(), KestrelMPBase::STATE_NOT_CONNECTED);
    // The first report came from the update that noticed the loss. Three more updates add three,
    // which makes the four expected below.
    for (int i = 0; i < 3; ++i)
        client->Update();
    EXPECT_EQ(observer.count("network error -2"), 4);
}

TEST_F(LobbyClient, FriendListRequestCarriesThirtyNamesNewestFirst)
{
    auto client = makeClient(server.Address().c_str());
    enterLobby(*client);
    KestrelUserFriend friends;
    std::vector<tarn::test::FriendRecord> records;
    // One friend more than a request can carry, with ids f0 to f30.
    for (int i = 0; i < 31; ++i)
        records.push_back({"U" + std::to_string(i), "f" + std::to_string(i), "FR", "0,0,0", 0, 0, "", 0, "fr", "", ""});
    Feed(friends, tarn::test::ServiceSuccess(61, tarn::test::FriendListPayload(records)));
    ASSERT_EQ(friends.GetFriendsCount(), 31);

    // The hand-shake and the login are already recorded, so the new request is found by its
    // position after them.
    const std::size_t before = server.FrameCount();
    client->mpSendGetLobbyForFriend(3, 1, &friends);
    EXPECT_EQ(client->GetPendingRequest(), KestrelMPLobby::REQUEST_ROOM_OF_FRIEND);
    LobbyBody expected(54);
    // The count 30 is written twice, once after the first integer and once right before the names.
    // Any change to the limit has to keep both in step with the names that follow.
    expected.intValue(3).byte(30).intValue(0).byte(1).byte(30);
    // The names run from f29 down to f0; f30, the last record fed in, is left out.
    for (int i = 29; i >= 0; --i)
        expected.string("f" + std::to_string(i));
    ASSERT_TRUE(server.WaitForFrames(before + 1, kWaitMs));
    EXPECT_EQ(Hex(server.Frames()[before]), Hex(expected.frame()));

    // Without friends the request carries the count and no names.
    KestrelUserFriend none;
    client->mpSendGetLobbyForFriendWithGameParam(3, 1, &none);
    ASSERT_TRUE(server.WaitForFrames(before + 2, kWaitMs));
    EXPECT_EQ(Hex(server.Frames()[before + 1]),
              Hex(LobbyBody(99).intValue(3).byte(0).intValue(0).byte(1).byte(0).frame()));
}

// The base client over the older letter-coded protocol: the login goes out only in state 1.
class LetterCodedClient : public KestrelMPBase
{
public:
    using KestrelMPBase::KestrelMPBase;
    // These overrides return fixed answers, so the base class's own send methods are what the test
    // exercises. Only mpDisconnect changes anything, and that is the state.
    int Update() override { return 0; }
    void mpDisconnect() override { m_state = STATE_NOT_CONNECTED; }
    bool mpIsInSession() override { return false; }
    bool mpIsInRoom() override { return false; }
    bool mpIsInGame() override { return false; }
    bool mpIsMaster() override { return false; }
    int mpProcessIncomingMessages() override { return 0; }
};

TEST_F(LobbyClient, BaseClientLogsInOnlyWhenConnected)
{
    LetterCodedClient client(&observer);
    // The client was never connected, so nothing can be sent. The observer is answered at once
    // with two null strings, and the error code stays 0.
    client.mpSendLogin("bob");
    EXPECT_EQ(observer.calls, std::vector<std::string>{"login (null) (null)"});
    EXPECT_EQ(client.GetError(), 0);
    // Without a connection to close, the disconnect does nothing.
    client.mpSendDisconnect();
    EXPECT_EQ(observer.calls.size(), 1u);
}

} // namespace
