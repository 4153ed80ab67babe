// The lobby connection against the scripted lobby server on 127.0.0.1: every request as the
// server receives it, the framing of incoming frames, the outgoing queue and the keep-alive on
// a settable clock; and the base connection's letter-coded requests in their one-byte framing.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <linux/sockios.h>

#include "src/libs/Kestrel/src/Online/Common/KestrelSocket.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/CLobbyParameterAndQuery.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/ConnectionLobby.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/src/libs/Kestrel/LobbyTestSupport.h"
#include "tests/support/LobbyScriptServer.h"
#include "tools/writers/LobbyFrameWriter.h"

using namespace kestrel_test;
using tarn::test::LobbyBody;
using tarn::test::LobbyScriptServer;

namespace
{

// Checks the two connection classes below the client, byte by byte and without an observer. A test
// connects, calls a send method and compares the frame the server recorded with one built by
// LobbyBody; in the other direction it lets the server send bytes and takes packets off the
// incoming queue. Frames are addressed by their position in the server's record, where the
// hand-shake comes first, so the number of frames sent so far matters throughout. Tests about time
// set up the fake clock before the connection, so that every time the connection notes comes from
// it.
constexpr int kWaitMs = 5000;

// A request and the frame the server must receive for it.
struct RequestCase
{
    // Shown in the failure trace, so that a mismatch in the long tables can be tied to its
    // request.
    const char* name;
    // The closures capture the test's locals by reference and therefore must run before the test
    // returns.
    std::function<void()> send;
    // The complete frame, with its length field in front.
    std::string expected;
};

// The server is started for each test, but the configuration file is not written. A test that
// needs game parameter types writes it before it builds its parameters.
class LobbyConnection : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }

    // Connects `connection` (bounded); the server then holds its hand-shake.
    void connect(Connection& connection)
    {
        // connect() does not wait for the outcome; each call takes the attempt a step further, so
        // it is repeated until the connection stands.
        ASSERT_TRUE(PumpUntil([&] { connection.connect(); }, [&] { return connection.isConnected(); }, kWaitMs));
        // Without this wait a test could read the frame count before the hand-shake arrived and
        // then take the hand-shake for the answer to its first request.
        ASSERT_TRUE(server.WaitForFrames(1, kWaitMs));
    }

    // The frame the server received after `before` others.
    std::string frameAfter(std::size_t before)
    {
        // A plain EXPECT is used since the function returns a value, which an ASSERT would not
        // allow.
        EXPECT_TRUE(server.WaitForFrames(before + 1, kWaitMs));
        // One snapshot serves both the size check and the access. If the frame never came, the
        // empty string makes the caller's comparison fail instead of reading past the end.
        const auto frames = server.Frames();
        return frames.size() > before ? frames[before] : std::string();
    }

    void expectFrame(const RequestCase& c)
    {
        SCOPED_TRACE(c.name);
        // Must be read before the request is sent, as it is the position the new frame will take.
        const std::size_t before = server.FrameCount();
        c.send();
        EXPECT_EQ(Hex(frameAfter(before)), Hex(c.expected));
    }

    // Receives until a packet has arrived or the connection ended (bounded).
    std::unique_ptr<DataPacket> receive(Connection& connection)
    {
        std::unique_ptr<DataPacket> packet;
        // Ends as soon as a packet is there, so a packet already taken is not replaced by a later
        // step. A null result means that the connection ended or the time ran out; callers check
        // isConnected() to tell which.
        PumpUntil(
            [&]
            {
                connection.receiveDataLen();
                // The packet leaves the queue and belongs to the caller from here on. Null means
                // that no complete frame has arrived yet.
                packet.reset(connection.getNextIncomingPacket());
            },
            [&] { return packet != nullptr || !connection.isConnected(); }, kWaitMs);
        return packet;
    }

    AppFolder folder;
    DebugLines debug;
    LobbyScriptServer server;
};

TEST_F(LobbyConnection, EveryRequestReachesTheServerByteForByte)
{
    // Gives parameter index 1 the type 7, which the expected group below relies on. It is written
    // before the parameter objects are made.
    folder.write("oconf.bar", "GAME_PARAM_COUNT: 2\r\nGAME_PARAM_TYPE: 3|7\r\n");
    ConnectionLobby connection("127.0.0.1", server.Port());
    connect(connection);
    // The hand-shake: type 1 and a random number.
    EXPECT_EQ(Hex(server.Frames()[0].substr(0, 8)), "00 0A 01 02 00 00 00 01");

    CLobbyParameterAndQuery parameters;
    parameters.SetParameterValue(1, "ab");
    CLobbyParameterAndQuery empty;
    // The group for one set parameter: index 1, type 7 and the value. Index 0 has no value and
    // does not appear.
    const std::string group = tarn::test::LobbyParameterGroup({{1, 7, "ab"}});
    // The two blocks have different fill bytes, so swapping them in the frame would be noticed.
    const std::string block1(128, '\x11');
    const std::string block2(128, '\x22');

    // An expected frame starts with two length bytes, high byte first, that count what follows:
    // two fixed bytes, four bytes of type and the fields. For the hand-shake that is 2 + 4 + 4 =
    // 10, or 00 0A. Without parameters, the create and list requests carry a single 0 byte in the
    // group's place, while request 33 leaves the group out altogether. The cases share one
    // connection and run in this order.
    const RequestCase cases[] = {
        {"5 login", [&] { connection.sendLobbyLoginPackage(42, "bobby", 3, 1); },
         LobbyBody(5).intValue(42).string("bob").byte(1).frame()},
        {"5 login with a length past the name", [&] { connection.sendLobbyLoginPackage(42, "al", 9, 0); },
         LobbyBody(5).intValue(42).string("al").byte(0).frame()},
        {"9 keep-alive",
         [&]
         {
             // Queues a packet made by hand, as no send method covers type 9 here. Queuing alone
             // is enough to get it sent, and the connection owns the packet afterwards.
             connection.addOutgoingPacket(
                 []
                 {
                     // The type is set first, and packMessage must come last, before the packet is
                     // queued, because it completes the bytes that are sent.
                     auto* p = new DataPacketLobby();
                     p->InitMessage(9);
                     p->packMessage();
                     return p;
                 }());
         },
         LobbyBody(9).frame()},
        {"11 create with blocks and parameters",
         [&] {
             // The first argument, 5, has no place in the frame; the fields start with the room
             // name. The open and status-like small numbers go out as single bytes, the 8 as a
             // short.
             connection.sendCreateLobbyPackage(5, "room", 1, 2, 8, block1.data(), 128, block2.data(), 128, &parameters);
         },
         LobbyBody(11).string("room").byte(1).byte(2).shortValue(8).blob(block1).blob(block2).bytes(group).frame()},
        {"11 create without parameters",
         [&] { connection.sendCreateLobbyPackage(5, "room", 1, 2, 8, nullptr, 0, "p", 1, nullptr); },
         LobbyBody(11).string("room").byte(1).byte(2).shortValue(8).blob("").blob("p").byte(0).frame()},
        {"11 create with blocks from packets",
         [&]
         {
             DataPacketLobby block;
             // Three bytes without the closing zero of the literal. The packet is a local of the
             // closure and is only read for its body.
             block.setMessageBody(reinterpret_cast<const unsigned char*>("blk"), 3);
             // This overload takes packets instead of pointers with lengths. The null second
             // packet becomes an empty block, and the null parameters become the single 0 byte.
             connection.sendCreateLobbyPackage(5, "room", 1, 2, 8, &block, nullptr, nullptr);
         },
         LobbyBody(11).string("room").byte(1).byte(2).shortValue(8).blob("blk").blob("").byte(0).frame()},
        {"13 list", [&] { connection.sendGetLobbyListPackage(5, 7, 2, 5, nullptr, 1); },
         LobbyBody(13).intValue(7).byte(5).intValue(2).byte(0).byte(1).frame()},
        {"15 join", [&] { connection.sendJoinLobbyPackage(77, 3, "dat", 3); },
         LobbyBody(15).intValue(77).byte(3).blob("dat").frame()},
        {"19 leave", [&] { connection.sendLeaveLobbyPackage(); }, LobbyBody(19).frame()},
        {"22 room information", [&] { connection.sendGetLobbyInfo(12); }, LobbyBody(22).intValue(12).frame()},
        {"24 kick out", [&] { connection.sendKickOutPackage("eve"); }, LobbyBody(24).string("eve").frame()},
        {"33 game parameter with group", [&] { connection.sendSetGameParameter("gp", 2, &parameters); },
         LobbyBody(33).blob("gp").bytes(group).frame()},
        {"33 game parameter without group", [&] { connection.sendSetGameParameter("gp", 2, nullptr); },
         LobbyBody(33).blob("gp").frame()},
        {"33 game parameter with empty group", [&] { connection.sendSetGameParameter("gp", 2, &empty); },
         LobbyBody(33).blob("gp").frame()},
        {"36 user parameter", [&] { connection.sendSetUserParameter("up", 2); }, LobbyBody(36).blob("up").frame()},
        {"39 player status", [&] { connection.sendSetPlayerStatusPackage(4); }, LobbyBody(39).byte(4).frame()},
        {"42 launch", [&] { connection.sendLunchLobbyGamePackage(); }, LobbyBody(42).frame()},
        {"45 rejoin", [&] { connection.sendRejoinLobbyPackage(9); }, LobbyBody(45).intValue(9).frame()},
        {"52 room by name", [&] { connection.sendGetLobbyForName("hall"); },
         LobbyBody(52).intValue(0).byte(0).intValue(0).blob("hall").frame()},
        {"54 room of a friend", [&] { connection.sendGetLobbyForFriend(3, 1, 2, "\x00\x01x\x00\x01y", 6); },
         LobbyBody(54)
             .intValue(3)
             .byte(2)
             .intValue(0)
             .byte(1)
             .byte(2)
             .bytes(std::string("\x00\x01x\x00\x01y", 6))
             .frame()},
        {"56 auto-match", [&] { connection.sendAutoMatchPackage("a", 1, "bc", 2, 4, 5); },
         LobbyBody(56).blob("a").shortValue(4).shortValue(5).blob("bc").frame()},
        {"74 cancel auto-match", [&] { connection.sendCancelAutoMatchPackage(); }, LobbyBody(74).frame()},
        {"96 list with parameters",
         [&] { connection.sendGetLobbyListPackageWithGameParam(5, 7, 0, 5, &parameters, 0); },
         LobbyBody(96).intValue(7).byte(5).intValue(0).bytes(group).byte(0).frame()},
        {"97 room by name with parameters", [&] { connection.sendGetLobbyForNameWithGameParam("hall"); },
         LobbyBody(97).intValue(0).byte(0).intValue(0).blob("hall").frame()},
        {"99 room of a friend with parameters",
         [&] { connection.sendGetLobbyForFriendWithGameParam(3, 1, 0, nullptr, 0); },
         LobbyBody(99).intValue(3).byte(0).intValue(0).byte(1).byte(0).frame()},
    };
    for (const RequestCase& c : cases)
        expectFrame(c);

    // The finish message: type 3 and a random number.
    const std::size_t before = server.FrameCount();
    connection.sendFinishConnectionPackage();
    // Only the length, the two fixed bytes and the type are compared, because the four bytes after
    // them are random.
    EXPECT_EQ(Hex(frameAfter(before).substr(0, 8)), "00 0A 01 02 00 00 00 03");
}

TEST_F(LobbyConnection, LetterCodedRequestsUseTheOneByteFraming)
{
    // Has to be set before connecting, since the hand-shake already uses the one-byte length.
    server.SetShortFraming(true);
    Connection connection("127.0.0.1", server.Port());
    connection.setName("bob");
    connect(connection);
    // The hand-shake is two messages with the same number.
    ASSERT_TRUE(server.WaitForFrames(2, kWaitMs));
    // In hex, 06 is the length: two letters plus a four-byte number. The letters are "sw" in the
    // first message and "sr" in the second.
    const auto handshake = server.Frames();
    EXPECT_EQ(Hex(handshake[0].substr(0, 3)), "06 73 77");
    EXPECT_EQ(Hex(handshake[1].substr(0, 3)), "06 73 72");
    // What follows the three leading bytes is the number, which must be the same in both messages.
    EXPECT_EQ(handshake[0].substr(3), handshake[1].substr(3));

    // The first letters name the request, and strings carry a one-byte length. Missing session
    // data is sent as a single space, not as an empty string. The list requests share their start
    // and differ in the letter behind it: none, 'a', 'n' or 'd'. The update request sends only the
    // low byte of its argument, so 0x1234 goes out as 34.
    const RequestCase cases[] = {
        {"login", [&] { connection.sendLoginPackage("bob"); }, LobbyBody::raw("gri").byteString("bob").shortFrame()},
        {"create", [&] { connection.sendCreateSessionPackage("r", "dd", 2); },
         LobbyBody::raw("grc").byteString("r").byteString("dd").shortFrame()},
        {"create without data", [&] { connection.sendCreateSessionPackage("r", nullptr, 0); },
         LobbyBody::raw("grc").byteString("r").byteString(" ").shortFrame()},
        {"join", [&] { connection.sendJoinSessionPackage("r"); }, LobbyBody::raw("grj").byteString("r").shortFrame()},
        {"leave", [&] { connection.sendLeaveSessionPackage(); }, LobbyBody::raw("grq").shortFrame()},
        {"quick game", [&] { connection.sendQuickGamePackage(); }, LobbyBody::raw("gru").shortFrame()},
        {"list", [&] { connection.sendListSessionsPackage(2, 9); },
         LobbyBody::raw("grl").byte(2).intValue(9).shortFrame()},
        {"list all", [&] { connection.sendListSessionsAllPackage(2, 9); },
         LobbyBody::raw("grl").byte(2).intValue(9).byte('a').shortFrame()},
        {"list by name", [&] { connection.sendListSessionsByNamePackage(2, 9, "r"); },
         LobbyBody::raw("grl").byte(2).intValue(9).byte('n').byteString("r").shortFrame()},
        {"list by data", [&] { connection.sendListSessionsByDataPackage(2, 9, "xy", 2); },
         LobbyBody::raw("grl").byte(2).intValue(9).byte('d').byteString("xy").shortFrame()},
        {"start", [&] { connection.sendStartGamePackage(); }, LobbyBody::raw("grs").shortFrame()},
        {"finish", [&] { connection.sendFinishGamePackage(); }, LobbyBody::raw("grf").shortFrame()},
        {"update", [&] { connection.sendUpdateSessionPackage(0x1234); }, LobbyBody::raw("gre").byte(0x34).shortFrame()},
        {"kick out", [&] { connection.sendKickOutPlayerPackage("eve"); },
         LobbyBody::raw("grk").byteString("eve").shortFrame()},
        {"finish connection", [&] { connection.sendFinishConnectionPackage(); }, LobbyBody::raw("sx").shortFrame()},
    };
    for (const RequestCase& c : cases)
        expectFrame(c);

    // Incoming frames are cut by their one length byte.
    server.Send(LobbyBody::raw("ok").shortFrame());
    // The bytes handed out are the body alone; the length byte is not part of the packet.
    auto packet = receive(connection);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(MessageBytes(*packet), "ok");

    // A body the length byte cannot count is not sent with a wrong length; the next one is.
    const std::size_t before = server.FrameCount();
    // The body would be 3 letters plus twice a length byte and 200 characters: 3 + 201 + 201 =
    // 405, more than the 255 one length byte can express.
    const std::string big(200, 'd');
    connection.sendCreateSessionPackage(big.c_str(), big.c_str(), 200);
    EXPECT_TRUE(debug.contains("sendData: packet of 405 bytes too long for its frame, dropped.\n"));
    // A null name yields no frame either. The leave request is therefore the next one the server
    // sees, right at position `before`.
    connection.sendKickOutPlayerPackage(nullptr);
    connection.sendLeaveSessionPackage();
    EXPECT_EQ(Hex(frameAfter(before)), Hex(LobbyBody::raw("grq").shortFrame()));

    // An empty frame ends the connection here too.
    server.Send(LobbyBody::raw("").shortFrame() + LobbyBody::raw("ok").shortFrame());
    // The valid "ok" frame sent behind the empty one is never handed out, because the connection
    // is closed first.
    EXPECT_EQ(receive(connection), nullptr);
    EXPECT_FALSE(connection.isConnected());
}

TEST_F(LobbyConnection, IncomingFramesAreCutFromTheStream)
{
    ConnectionLobby connection("127.0.0.1", server.Port());
    connect(connection);

    // The two length bytes arrive in two reads.
    const std::string body = LobbyBody(17).string("ann").body();
    const std::string frame = LobbyBody(17).string("ann").frame();
    // The frame is split after its first byte, so one read ends in the middle of the length. The
    // connection has to keep that byte until the other one arrives, or it would cut the stream in
    // the wrong place.
    server.Send(LobbyScriptServer::Reply{{frame.substr(0, 1), frame.substr(1)}, 50});
    auto packet = receive(connection);
    ASSERT_NE(packet, nullptr);
    // The packet holds everything after the two length bytes, type included.
    EXPECT_EQ(Hex(MessageBytes(*packet)), Hex(body));

    // A body of exactly 4,096 bytes is taken.
    const std::string largest = LobbyBody(18).bytes(std::string(4096 - 6, 'q')).frame();
    server.Send(largest);
    packet = receive(connection);
    ASSERT_NE(packet, nullptr);
    // The limit counts the body with its 6 leading bytes but without the length field: 6 + 4,090 =
    // 4,096 still passes.
    EXPECT_EQ(packet->getMessageLen(), 4096);

    // One byte more ends the connection.
    server.Send(tarn::test::LobbyFrameDeclaring(4097, std::string(4097, 'q')));
    // The connection is given up instead of skipping the frame, so nothing can be received on it
    // afterwards.
    packet = receive(connection);
    EXPECT_EQ(packet, nullptr);
    EXPECT_FALSE(connection.isConnected());
    EXPECT_TRUE(debug.contains("ConnectionLobby::receiveDataLen-- error,more than 2048 ONLINE_MAX_PACKET_SIZE\n"));
}

TEST_F(LobbyConnection, EmptyFrameEndsTheConnection)
{
    // Its body is read with a receive of 0 bytes, which answers as the end of the stream does.
    ConnectionLobby connection("127.0.0.1", server.Port());
    connect(connection);
    // A good frame follows the empty one to show that data already on its way is not delivered
    // once the connection has ended.
    server.Send(tarn::test::LobbyFrameDeclaring(0, "") + LobbyBody(17).string("ann").frame());
    EXPECT_EQ(receive(connection), nullptr);
    EXPECT_FALSE(connection.isConnected());
    // Disconnecting releases the socket, so code that uses getSocket() after a receive has to
    // check for null.
    EXPECT_EQ(connection.getSocket(), nullptr);
}

TEST_F(LobbyConnection, ClosedStreamDisconnects)
{
    ConnectionLobby connection("127.0.0.1", server.Port());
    connect(connection);
    server.CloseConnection();
    // Comes back null as soon as the end of the stream is read, without using up the whole wait.
    EXPECT_EQ(receive(connection), nullptr);
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(connection.getSocket(), nullptr);
}

TEST_F(LobbyConnection, QueuedPacketsLeaveInOnePassInOrder)
{
    // Time stands still unless the test advances it, so no keep-alive can slip in while the stream
    // is being filled, however long that takes.
    FakeTime clock;
    ConnectionLobby connection("127.0.0.1", server.Port());
    connect(connection);
    // The hand-shake's bytes are noted so that the total at the end can be worked out exactly.
    const std::size_t handshake = server.BytesReceived();
    // With the server no longer reading, the system's buffers on both sides fill up until the
    // client's socket takes no more.
    server.SetReading(false);
    // Fill the stream until a frame stays queued (the socket took part of it or none).
    const std::string filler(4096 - 6, 'f');
    std::size_t fillers = 0;
    // The bound only stops a run in which the buffers never fill; 20,000 frames of 4,098 bytes
    // would be about 82 MB.
    for (int i = 0; i < 20000 && !connection.hasOutgoingPackets(); ++i)
    {
        // The length is 4,088 because the request puts a two-byte length before the data: 6 + 2 +
        // 4,088 gives a body of 4,096, the largest allowed, and 4,098 bytes with the frame's own
        // length.
        connection.sendSetUserParameter(filler.data(), static_cast<short>(filler.size() - 2));
        ++fillers;
    }
    ASSERT_TRUE(connection.hasOutgoingPackets());
    // No keep-alive is queued behind a packet that waits: one a frame would grow the queue for as
    // long as the socket takes nothing (the frame count below holds none).
    clock.advance(Connection::kKeepAliveMs + 1);
    // The interval has passed by 1 ms, so with an empty queue this call would have sent a
    // keep-alive.
    EXPECT_EQ(connection.keepConnectionAlive(), 0);
    // The three packets differ in their value, so their order can be checked at the other end.
    connection.sendSetPlayerStatusPackage(1);
    connection.sendSetPlayerStatusPackage(2);
    connection.sendSetPlayerStatusPackage(3);

    // Once the server has read everything the socket holds, one pass sends the rest.
    server.SetReading(true);
    const int descriptor = connection.getSocket()->GetSocket();
    int unsent = -1;
    // SIOCOUTQ reports the bytes still held in the socket's send queue. Nothing has to be called
    // meanwhile, as the system empties it by itself. Once it is empty there is room for all that
    // is left: at most one filler of 4,098 bytes and three frames of 9, or 4,125 bytes.
    ASSERT_TRUE(PumpUntil([] {}, [&] { return ioctl(descriptor, SIOCOUTQ, &unsent) == 0 && unsent == 0; }, kWaitMs));
    // A single call has to empty the whole queue, starting with the rest of a frame that was only
    // partly sent.
    connection.sendData();
    EXPECT_FALSE(connection.hasOutgoingPackets());
    ASSERT_TRUE(server.WaitForFrames(1 + fillers + 3, kWaitMs));
    const auto frames = server.Frames();
    ASSERT_EQ(frames.size(), 1 + fillers + 3);
    // A status frame is 2 + 6 + 1 = 9 bytes. The exact total shows that the partly sent filler was
    // continued where it stopped, with no byte repeated or lost.
    const std::size_t total = handshake + fillers * 4098 + 3 * 9;
    // The last three frames must carry 1, 2 and 3, in the order they were queued.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Hex(frames[frames.size() - 3 + static_cast<std::size_t>(i)]),
                  Hex(LobbyBody(39).byte(static_cast<std::uint8_t>(i + 1)).frame()));
    EXPECT_EQ(server.BytesReceived(), total);
}

TEST_F(LobbyConnection, KeepAliveAfterTenSecondsOfSilence)
{
    FakeTime clock;
    ConnectionLobby connection("127.0.0.1", server.Port());
    connect(connection);
    // Exactly 10,000 ms is not yet enough; the keep-alive is due only when more than that has
    // passed, which the next millisecond brings about.
    clock.advance(10000);
    EXPECT_EQ(connection.keepConnectionAlive(), 0);
    clock.advance(1);
    EXPECT_EQ(connection.keepConnectionAlive(), 1);
    // Position 1 is the first frame after the hand-shake, so nothing else was sent in between.
    EXPECT_EQ(Hex(frameAfter(1)), Hex(LobbyBody(9).frame()));
    // The keep-alive was a send: the interval starts again.
    clock.advance(10000);
    // Measured from the hand-shake, 20,001 ms have gone by. The 0 shows that the count runs from
    // the last send, which is exactly 10,000 ms ago.
    EXPECT_EQ(connection.keepConnectionAlive(), 0);
}

TEST_F(LobbyConnection, RetrySendsTheLastRequestAgain)
{
    FakeTime clock;
    ConnectionLobby connection("127.0.0.1", server.Port());
    connect(connection);
    connection.sendJoinLobbyPackage(77, 3, "dat", 3);
    // Sending a request notes the clock's time; the retry below has to move it forward.
    EXPECT_EQ(connection.getTimeOfLastReqest(), static_cast<int>(clock.now()));
    // The hand-shake keeps no copy; the join does.
    const std::string join = frameAfter(1);
    clock.advance(500);
    connection.sendRetryData();
    // The record now holds the hand-shake at 0, the join at 1 and its repeat at 2, byte for byte
    // the same.
    EXPECT_EQ(Hex(frameAfter(2)), Hex(join));
    // A retry counts as a new request for the time, which is now 500 ms later than after the join.
    EXPECT_EQ(connection.getTimeOfLastReqest(), static_cast<int>(clock.now()));
    connection.cleanRetryData();
    // With the copy dropped, this call has nothing to send. The leave request proves it by
    // arriving at position 3, directly behind the repeated join.
    connection.sendRetryData();
    connection.sendLeaveLobbyPackage();
    EXPECT_EQ(Hex(frameAfter(3)), Hex(LobbyBody(19).frame()));
}

TEST_F(LobbyConnection, RequestsWhileClosedNeverReachTheQueue)
{
    ConnectionLobby connection("127.0.0.1", server.Port());
    connection.sendLeaveLobbyPackage();
    // A request made before connecting is dropped, not kept for later; otherwise it would go out
    // right after the hand-shake.
    EXPECT_FALSE(connection.hasOutgoingPackets());
    connect(connection);
    connection.disconnect();
    // The same holds after a disconnect. The single frame counted below is the hand-shake.
    connection.sendLeaveLobbyPackage();
    EXPECT_FALSE(connection.hasOutgoingPackets());
    EXPECT_EQ(server.FrameCount(), 1u);
}

TEST_F(LobbyConnection, ConnectFailsWithoutHostOrServer)
{
    // A missing host and a port of 0 are both refused by the first connect() call, so no pumping
    // is needed.
    const struct
    {
        const char* host;
        int port;
    } cases[] = {{nullptr, 1}, {"127.0.0.1", 0}};
    for (const auto& c : cases)
    {
        ConnectionLobby connection(c.host, c.port);
        EXPECT_EQ(connection.connect(), 0);
        EXPECT_EQ(connection.getConnectStep(), Connection::CONNECT_FAILED);
    }
    // The socket's connect sub-state goes back to 0 once the attempt's outcome is taken, made or
    // failed.
    {
        ConnectionLobby connection("127.0.0.1", server.Port());
        connect(connection);
        ASSERT_NE(connection.getSocket(), nullptr);
        // The socket object stays in place after success, but its own connect state is already
        // back at the start while the connection counts as connected.
        EXPECT_EQ(connection.getSocket()->GetConnectState(), KestrelSocket::CONNECT_NOT_STARTED);
    }
    // A port where nothing listens: the server's own, once it has stopped.
    const int port = server.Port();
    // The port number was taken beforehand. Stopping the server frees it, so the attempt below is
    // turned away by the system.
    server.Stop();
    ConnectionLobby connection("127.0.0.1", port);
    // Waiting for either outcome lets an unexpected success end the loop at once, and the check
    // after it then fails.
    PumpUntil([&] { connection.connect(); },
              [&] { return connection.getConnectStep() == Connection::CONNECT_FAILED || connection.isConnected(); },
              kWaitMs);
    EXPECT_EQ(connection.getConnectStep(), Connection::CONNECT_FAILED);
    // Unlike a disconnect, a failed attempt leaves the socket object in place, so its state can
    // still be read.
    ASSERT_NE(connection.getSocket(), nullptr);
    EXPECT_EQ(connection.getSocket()->GetConnectState(), KestrelSocket::CONNECT_NOT_STARTED);
}

} // namespace
