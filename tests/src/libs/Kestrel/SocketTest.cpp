// The client socket's HTTP transfer against the capture server on 127.0.0.1: sending in pieces,
// every framing of the reply, failures, cancelling, and the socket's datagram and listening
// operations.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/CIPhoneSocket.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"
#include "tools/writers/HttpReplyWriter.h"

using namespace kestrel_test;
using tarn::test::HttpCaptureServer;
using tarn::test::ScriptedReply;

namespace
{

// Stands in for the owner of a socket. The socket reads the request text from it and hands back
// the reply body and length, which are kept in order of arrival so that a test can check both what
// was delivered and how often.
class RecordingRequest : public KestrelSocketObserver
{
public:
    // The parameter hides the member of the same name, so std::move takes the parameter and the
    // member receives the text.
    explicit RecordingRequest(std::string request) : request(std::move(request)) {}
    // Points into the member string, so request must not be changed while a transfer is using it.
    const char* GetRequestData() override { return request.data(); }
    int GetRequestLength() override { return static_cast<int>(request.size()); }
    void SetResponseData(const char* data, int length) override
    {
        // Copies by length, so zero bytes survive and the socket's buffer need not outlive the
        // call. A delivery of length 0 still adds an entry, which is how an empty body differs
        // from no delivery.
        responses.emplace_back(data, static_cast<std::size_t>(length));
    }
    void SetResponseLen(int length) override { lengths.push_back(length); }

    std::string request;
    std::vector<std::string> responses;
    std::vector<int> lengths;
};

// Joins the captured log into one text for a failure message.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

// A complete request without a body; the blank line ends it. The server's copy is compared with it
// byte for byte.
const std::string kRequest = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Gives each transfer test a running server and a capture of the debug log, which some tests read
// for details the socket's interface does not show.
class KestrelSocketTransfer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }

    // Runs one transfer to its end (bounded in real time) and returns the final state.
    int transfer(CIPhoneSocket& socket)
    {
        socket.Start();
        // EXPECT is used because GoogleTest's ASSERT macros need a function that returns void. If
        // the pump gives up, the caller gets the unfinished state and its own comparison fails
        // too.
        EXPECT_TRUE(PumpUntil([&] { socket.Run(); }, [&] { return !socket.IsInProgress(); }));
        return socket.GetState();
    }

    DebugLines debug;
    HttpCaptureServer server;
};

} // namespace

TEST_F(KestrelSocketTransfer, RepliesOfEveryFramingReachTheObserver)
{
    using namespace tarn::test;
    // The name labels failures; body is the text the observer must receive once headers and chunk
    // sizes are removed.
    struct Case
    {
        const char* name;
        ScriptedReply reply;
        std::string body;
    };
    const std::string chunked = HttpChunkedReply({"abc|", "def"});
    // The cut at byte 50 makes the reply arrive in two parts. The text must be at least that long,
    // because substr(50) throws on a shorter string.
    const std::string split = chunked.substr(0, 50);
    // The second row cuts inside the header name, Conte and nt-Length, and again inside the body:
    // abc and |def make up the 7 bytes announced. The parser therefore has to keep partial input
    // between reads.
    const std::vector<Case> cases = {
        {"length, connection kept open", {{HttpLengthReply("hello", 200, "Server: x\r\n")}, 0, false}, "hello"},
        {"length in pieces", {{"HTTP/1.1 200 OK\r\nConte", "nt-Length: 7\r\nServer: x\r\n\r\nabc", "|def"}, 30, false},
         "abc|def"},
        {"chunked, split across reads", {{split, chunked.substr(50)}, 30, true}, "abc|def"},
        {"slow", {{"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\nServer: x\r\n\r\n", "o", "k"}, 120, false}, "ok"},
        // The length on the header's last line is -1: the body as it is, at the close.
        {"length on the last line", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "hello"}, 30, true}, "hello"},
        // In lower case the length is known but 0: complete at once, the connection still open.
        {"length in lower case", {{"HTTP/1.1 200 OK\r\ncontent-length: 5\r\nServer: x\r\n\r\n"}, 0, false}, ""},
        // Neither a length nor chunks: delivered empty.
        {"close-delimited", {{HttpCloseReply("abc")}, 0, true}, ""},
        // Last: its received bytes are looked for in the log below.
        {"status 404", {{HttpLengthReply("missing", 404)}, 0, true}, "missing"},
    };
    for (const Case& c : cases)
    {
        server.Queue(c.reply);
        // A new observer and socket for each row, so the single delivery checked below belongs to
        // this row alone.
        RecordingRequest observer(kRequest);
        CIPhoneSocket socket("127.0.0.1", server.Port(), &observer);
        // Clearing per row means that after the loop the log holds only the last transfer, which
        // the final check relies on.
        debug.clear();
        ASSERT_EQ(transfer(socket), KestrelSocket::STATE_DONE) << c.name << "\n" << joined(debug.lines());
        // Exactly one delivery, even when the body came in several pieces.
        ASSERT_EQ(observer.responses.size(), 1u) << c.name;
        EXPECT_EQ(observer.responses[0], c.body) << c.name;
        EXPECT_FALSE(socket.IsErrorOccurred());
        // The descriptor is given up when the transfer ends, also in the rows where the server
        // leaves the connection open.
        EXPECT_EQ(socket.GetSocket(), -1);
    }
    // Waits for one request per row first; otherwise the loop below could pass over a list that is
    // too short.
    ASSERT_TRUE(server.WaitForRequests(cases.size(), 1000));
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request, kRequest);
    // The received bytes are logged with their count.
    EXPECT_TRUE(debug.contains("CWin32Socket::Recv() [time:"));
    EXPECT_TRUE(debug.contains("Content-Type: text/plain\r\n\r\nmissing\n"));
}

// A broken reply must end in the error state with no body delivered, not even the part that did
// arrive.
TEST_F(KestrelSocketTransfer, MalformedRepliesEndInTheErrorState)
{
    // In order: no header at all, 5 bytes where 10 were announced, a chunk of 5 with only 3 bytes,
    // and a length of 99999999999, which does not fit in a 32-bit int.
    const std::vector<std::vector<std::string>> replies = {
        {"garbage without a header"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nServer: x\r\n\r\nshort"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\nServer: x\r\n\r\n"},
    };
    for (const auto& pieces : replies)
    {
        server.Queue({pieces, 0, true});
        RecordingRequest observer(kRequest);
        CIPhoneSocket socket("127.0.0.1", server.Port(), &observer);
        EXPECT_EQ(transfer(socket), KestrelSocket::STATE_ERROR) << pieces[0];
        EXPECT_TRUE(socket.IsErrorOccurred());
        EXPECT_TRUE(observer.responses.empty());
        ASSERT_FALSE(observer.lengths.empty());
        // The observer is told a length of 0 last, so an earlier announced length does not stand
        // after the failure.
        EXPECT_EQ(observer.lengths.back(), 0);
        EXPECT_EQ(socket.GetSocket(), -1);
    }
}

TEST_F(KestrelSocketTransfer, LongRequestGoesOutInPiecesOf2048)
{
    server.Queue({{tarn::test::HttpLengthReply("ok")}, 0, true});
    // This header is 42 bytes long, so the body that fills the request up to 5000 has 4958 bytes,
    // the number given in Content-Length. Changing the path or the total means changing that
    // number too.
    std::string request = "POST /p HTTP/1.1\r\nContent-Length: 4958\r\n\r\n";
    request += std::string(5000 - request.size(), 'x');
    ASSERT_EQ(request.size(), 5000u);
    RecordingRequest observer(request);
    CIPhoneSocket socket("127.0.0.1", server.Port(), &observer);
    EXPECT_EQ(transfer(socket), KestrelSocket::STATE_DONE);
    ASSERT_TRUE(server.WaitForRequests(1, 1000));
    EXPECT_EQ(server.Requests()[0], request);
    // 5000 bytes go out as 2048 + 2048 + 904, so the log must show two full pieces and one
    // remainder.
    EXPECT_EQ(debug.count("]\n[2048]"), 2);
    EXPECT_EQ(debug.count("]\n[904] "), 1);
    EXPECT_TRUE(debug.contains("KSocket::Run(): The amount of sent is: 5000\n"));
}

TEST_F(KestrelSocketTransfer, SilentServerTimesOutOnTheClock)
{
    // Time now moves only through advance, so the timeout can be tested to the millisecond without
    // waiting for it.
    FakeTime clock;
    server.Queue({{}, 0, false, true});
    RecordingRequest observer(kRequest);
    CIPhoneSocket socket("127.0.0.1", server.Port(), &observer);
    socket.Start();
    ASSERT_TRUE(PumpUntil([&] { socket.Run(); }, [&] { return socket.GetState() == KestrelSocket::STATE_RECEIVING; }));
    // Makes sure the whole request has arrived, so that the silence measured next is the wait for
    // a reply.
    ASSERT_TRUE(server.WaitForRequests(1, 2000));
    // Exactly at the limit the transfer must still be waiting; the single millisecond added below
    // is what ends it.
    clock.advance(KestrelSocket::kInactivityTimeoutMs);
    socket.Run();
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_RECEIVING);
    clock.advance(1);
    socket.Run();
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_ERROR);
    EXPECT_TRUE(observer.responses.empty());
}

TEST_F(KestrelSocketTransfer, RefusedPortFailsOnTheNextPoll)
{
    // A port that was just free: nothing listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one. getsockname then reads
    // back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
    // Closing the probe leaves the port without a listener, which is what makes the connect below
    // fail.
    close(probe);

    FakeTime clock;
    RecordingRequest observer(kRequest);
    // From here on the name socket means this object and hides the system function, so any further
    // raw descriptor must be created above this line.
    CIPhoneSocket socket("127.0.0.1", ntohs(address.sin_port), &observer);
    socket.Start();
    // Resolved (on the lookup thread, or from the cache) and a descriptor made.
    ASSERT_TRUE(PumpUntil([&] { socket.Run(); },
                          [&] { return socket.GetState() != KestrelSocket::STATE_RESOLVING; }));
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_CONNECTING);
    socket.Run(); // connect: refused at once, or pending
    if (socket.GetState() == KestrelSocket::STATE_CONNECTING)
        socket.Run(); // the next poll sees the refusal
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_ERROR);
    // 111 is ECONNREFUSED on Linux, so this check is tied to that platform's error numbers.
    EXPECT_TRUE(debug.contains("KSocket::Run() err = 111 \n"));
}

TEST_F(KestrelSocketTransfer, PendingConnectIsGivenUpAfter30001Ms)
{
    // A listener whose accept queue is full leaves further connects pending.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The smallest backlog, and nothing ever calls accept, so a few connections are enough to fill
    // the queue.
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i)
    {
        // Non-blocking, because a connect that finds the queue full would otherwise hang the test.
        // The results of these connects are not needed.
        fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    FakeTime clock;
    RecordingRequest observer(kRequest);
    CIPhoneSocket pending("127.0.0.1", ntohs(address.sin_port), &observer);
    pending.Start();
    ASSERT_TRUE(PumpUntil([&] { pending.Run(); },
                          [&] { return pending.GetState() != KestrelSocket::STATE_RESOLVING; }));
    // The first Run issues the connect and the second polls it, so the state read next shows
    // whether it is really pending.
    pending.Run();
    pending.Run();
    // Remembered instead of skipping at once: GTEST_SKIP returns from the test, and the raw
    // descriptors have to be closed first.
    const bool stillPending = pending.GetState() == KestrelSocket::STATE_CONNECTING;
    if (stillPending)
    {
        EXPECT_EQ(pending.GetConnectState(), KestrelSocket::CONNECT_PENDING);
        EXPECT_TRUE(debug.contains("KSocket::Run(): Connecting... \n"));
        // The connect is still allowed at 30000 ms and given up at 30001, which the extra
        // millisecond below reaches.
        clock.advance(30000);
        pending.Run();
        EXPECT_EQ(pending.GetState(), KestrelSocket::STATE_CONNECTING);
        clock.advance(1);
        pending.Run();
        EXPECT_EQ(pending.GetState(), KestrelSocket::STATE_ERROR);
        EXPECT_EQ(pending.GetSocket(), -1);
    }
    for (int filler : fillers)
        close(filler);
    close(listener);
    if (!stillPending)
        GTEST_SKIP() << "this kernel completed the connect despite the full accept queue";
}

TEST_F(KestrelSocketTransfer, CancelAndStates)
{
    server.Queue({{}, 0, false, true});
    RecordingRequest observer(kRequest);
    CIPhoneSocket socket("127.0.0.1", server.Port(), &observer);
    socket.Cancel(); // idle: nothing
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_IDLE);
    // Run on an idle socket does nothing but log the state number, 0.
    socket.Run();
    EXPECT_TRUE(debug.contains("KestrelSocket::Run(): m_state is 0, quit Run()!!\n"));
    socket.Start();
    ASSERT_TRUE(PumpUntil([&] { socket.Run(); }, [&] { return socket.GetState() == KestrelSocket::STATE_RECEIVING; }));
    socket.Cancel();
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_CANCELLED);
    // Cancelled is an end state of its own: neither in progress nor an error.
    EXPECT_FALSE(socket.IsInProgress());
    EXPECT_FALSE(socket.IsErrorOccurred());
    EXPECT_EQ(socket.GetSocket(), -1);

    // The same socket object is started again, which shows that a cancelled transfer does not
    // block a later one.
    server.Queue({{tarn::test::HttpLengthReply("x")}, 0, true});
    EXPECT_EQ(transfer(socket), KestrelSocket::STATE_DONE);
    socket.Cancel(); // done: nothing
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_DONE);
    // One entry from two transfers: the cancelled one delivered nothing.
    EXPECT_EQ(observer.responses, std::vector<std::string>{"x"});
}

// Null host and observer are enough here, since the socket operations are called directly and no
// transfer is started.
TEST(KestrelSocketOperations, SelectNeedsADescriptorAndAKnownFlag)
{
    DebugLines debug;
    CIPhoneSocket socket(nullptr, 0, nullptr);
    EXPECT_EQ(socket.Select(0), -1);
    ASSERT_EQ(socket.CreateUdpSocket(), 1);
    // Now there is a descriptor, so the -1 comes from the unknown flag alone.
    EXPECT_EQ(socket.Select(2), -1);
    // A new datagram socket can be written at once but has nothing to read, hence 1 here and 0 for
    // reading. IsReadyForRW repeats the result of the latest Select.
    EXPECT_EQ(socket.Select(KestrelSocket::SELECT_WRITE), 1);
    EXPECT_EQ(socket.IsReadyForRW(), 1);
    EXPECT_EQ(socket.Select(KestrelSocket::SELECT_READ), 0);
    EXPECT_EQ(socket.IsReadyForRW(), 0);
    socket.CloseSocket();
    EXPECT_EQ(socket.Select(1), -1);
}

TEST(KestrelSocketOperations, DatagramsAndListeningOnLoopback)
{
    DebugLines debug;
    CIPhoneSocket receiver(nullptr, 0, nullptr);
    ASSERT_EQ(receiver.CreateUdpSocket(), 1);
    // Port 0 asks the system for a free port, and Bind returns the one it got.
    const int port = receiver.Bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    EXPECT_EQ(receiver.GetSocketPort(), port);
    CIPhoneSocket sender(nullptr, 0, nullptr);
    ASSERT_EQ(sender.CreateUdpSocket(), 1);
    EXPECT_EQ(sender.GetSocketType(), 2);
    EXPECT_EQ(sender.SendTo("hello", 5, "127.0.0.1", port), 5);
    // Zero-filled so that the 5 received bytes end in a terminator and can be compared as a
    // string.
    char buffer[64] = {};
    char* from = nullptr;
    int fromPort = 0;
    // Nothing needs pumping; this only waits until the datagram can be read.
    ASSERT_TRUE(PumpUntil([] {}, [&] { return receiver.Select(0) > 0; }));
    EXPECT_EQ(receiver.RecvFromUnkownIP(buffer, sizeof buffer, &from, &fromPort), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_STREQ(from, "127.0.0.1");
    // The sender was never bound by the test. The system gave it a port when it first sent, and
    // both sides must report the same one.
    EXPECT_EQ(fromPort, sender.GetSocketPort());
    // RecvFromUnkownIP allocates the address text, and the caller has to free it with delete[].
    delete[] from;
    EXPECT_TRUE(debug.contains("CIPhoneSocket::RecvFromUnkownIP()\n [127.0.0.1:"));

    // Listen, connect by address, accept.
    CIPhoneSocket listener(nullptr, 0, nullptr);
    ASSERT_EQ(listener.CreateTcpSocket(), 1);
    const int tcpPort = listener.Bind(nullptr, 0);
    EXPECT_EQ(listener.Listen(4), 0);
    CIPhoneSocket client(nullptr, 0, nullptr);
    ASSERT_EQ(client.CreateTcpSocket(), 1);
    // ConnectTo does not block: 0 means still pending. It is called again with the same address
    // until it returns 1.
    EXPECT_EQ(client.ConnectTo("127.0.0.1", tcpPort), 0);
    EXPECT_EQ(client.GetConnectState(), KestrelSocket::CONNECT_PENDING);
    ASSERT_TRUE(PumpUntil([] {}, [&] { return client.ConnectTo("127.0.0.1", tcpPort) == 1; }));
    // Accept returns a new socket object that the caller owns; it is deleted below once the
    // exchange is done.
    KestrelSocket* accepted = listener.Accept();
    ASSERT_NE(accepted, nullptr);
    EXPECT_GE(accepted->GetSocket(), 0);
    EXPECT_STREQ(accepted->GetAcceptIP(), "127.0.0.1");
    EXPECT_EQ(accepted->GetAcceptPort(), client.GetSocketPort());
    EXPECT_EQ(accepted->GetSocketType(), 1);
    EXPECT_EQ(client.Send("ping", 4), 4);
    ASSERT_TRUE(PumpUntil([] {}, [&] { return accepted->Select(0) > 0; }));
    char received[8] = {};
    EXPECT_EQ(accepted->Recv(received, sizeof received), 4);
    EXPECT_STREQ(received, "ping");
    delete accepted;

    // Without the broadcast option the platform refuses a broadcast before anything leaves.
    CIPhoneSocket broadcaster(nullptr, 0, nullptr);
    // Called before there is a descriptor, so setting the option fails and is logged. The socket
    // created afterwards has no broadcast permission, and its send must return a negative value.
    broadcaster.SetBroadcast();
    EXPECT_TRUE(debug.contains("CIPhoneSocket::SetBroadcast() last error = ["));
    ASSERT_EQ(broadcaster.CreateUdpSocket(), 1);
    EXPECT_LT(broadcaster.SendBroadcast("hello", 5, 7891), 0);
    EXPECT_TRUE(debug.contains("CIPhoneSocket::SendBroadcast() [7891] last error = ["));

    char* name = nullptr;
    EXPECT_EQ(client.GetHostName(&name), 0);
    ASSERT_NE(name, nullptr);
    delete[] name;
    char local[16] = {};
    EXPECT_EQ(client.GetLocalIP(local), 1);
    // The address reported must be one other than loopback.
    EXPECT_NE(std::string(local), "127.0.0.1");
}
