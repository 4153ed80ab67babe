// The web-service protocol of every component: encoded requests by GET and POST, replies turned
// into observer calls, token reading, cancelling, and failed transfers.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSereverConfig.h"
#include "src/libs/Kestrel/src/Online/Common/SSEncDec.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"
#include "tools/writers/HttpReplyWriter.h"

using namespace kestrel_test;
using tarn::test::HttpCaptureServer;
using tarn::test::HttpLengthReply;

namespace
{

// A service as the game's services are made: configured from the directory, then its http.
class TestService : public KestrelWebComponent
{
public:
    // LoadConfig has to run first, because the host, version and path it fills in are passed to
    // the http object.
    TestService()
    {
        LoadConfig();
        m_http = new KestrelHttp(m_host, m_version, m_path);
    }
    // Hands a reply body to the component as its transfer would.
    void Reply(const std::string& body)
    {
        // OnUpdateParse takes no argument, so the body must already be in the http object when it
        // is called.
        GetHttp()->SetResponseData(body.data(), static_cast<int>(body.size()));
        OnUpdateParse();
    }
};

class KestrelWebComponents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration outlives the objects that load it, so it is reset before each test and
        // again in TearDown; otherwise one test's server address would reach the next.
        KestrelSereverConfig::ResetServerConfig();
        // The server must be running before the directory is written, as its address goes into the
        // file.
        ASSERT_TRUE(server.Start());
        // The directory, as a previous session cached it.
        folder.write("serverConfig.sav", "GameVer: 1.0\r\nQGI: 5\r\nDate: 0-0\r\nKSPHPVerNo: 3\r\nMerlinURL: " +
                                             server.BaseURL() + "/ws/index.php\r\ntype: 1\r\n");
        // This object is gone when SetUp returns, yet services made later find the address it
        // loaded. Its argument equals the GameVer written above.
        KestrelSereverConfig config("1.0");
        ASSERT_EQ(config.loadConfigFromLocal(), 1);
    }
    void TearDown() override { KestrelSereverConfig::ResetServerConfig(); }

    // Polls until the pending request has been handled (its reply may start the next one).
    void run(TestService& service)
    {
        // The count of this debug line marks the end of a request. IsPending() would not do, since
        // an observer may start another request from its callback and keep it true. Taking the
        // count beforehand keeps lines of earlier requests from ending the wait too soon.
        const std::size_t handled = debug.count("m_enable is changed to false");
        EXPECT_TRUE(PumpUntil([&] { service.Update(); },
                              [&] { return debug.count("m_enable is changed to false") > static_cast<int>(handled); }));
    }

    DebugLines debug;
    AppFolder folder;
    HttpCaptureServer server;
};

} // namespace

TEST_F(KestrelWebComponents, TakesItsAddressFromTheDirectory)
{
    TestService service;
    EXPECT_EQ(std::string(service.GetURL()), server.BaseURL() + "/ws/index.php");
    // The host keeps its port, while the path is held apart from it.
    EXPECT_EQ(std::string(service.GetHost()), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_STREQ(service.GetPath(), "/ws/index.php");
    // Comes from KSPHPVerNo in the cached directory and is later sent as v=3.
    EXPECT_STREQ(service.GetVersion(), "3");
    // Stays 0 even though the cached directory holds "QGI: 5".
    EXPECT_EQ(service.GetQGI(), 0u); // "oconf.bar" was not read in this test
}

TEST_F(KestrelWebComponents, RepliesBecomeObserverCalls)
{
    // A reply body and the observer calls it must cause, in order; an empty list means that the
    // observer hears nothing.
    struct Case
    {
        const char* reply;
        std::vector<std::string> calls;
    };
    // In the first row 15 is the request, s means success, and the rest, "abc|def", is passed on
    // unsplit with its length 7. A leading g adds 500, so 3 is reported as 503. An unknown first
    // letter, a reply cut short and an empty one become network errors, but an unknown letter
    // after r causes no call at all.
    const Case cases[] = {
        {"f|15|r|s|abc|def", {"success 15 [abc|def] 7"}},
        {"f|15|r|e|101|", {"failure 15 101"}},
        {"g|3|r|e|7", {"failure 503 7"}},
        {"g|3|r|s|", {"success 503 [] 0"}},
        {"x|1", {"network error"}},
        {"f|15|s", {"network error"}},
        {"", {"network error"}},
        {"f|15|r|q", {}},
    };
    for (const Case& c : cases)
    {
        // Observer and service are new for each row, so calls of one row cannot show up in the
        // next.
        RecordingObserver observer;
        TestService service;
        service.RegisterObserver(&observer);
        service.Reply(c.reply);
        EXPECT_EQ(observer.calls, c.calls) << c.reply;
    }
}

TEST_F(KestrelWebComponents, TokenReading)
{
    TestService service;
    const char text[] = "a||b";
    service.StartResponseParser(text, 4);
    char token[8];
    std::vector<std::string> tokens;
    // Five reads of three tokens: past the end the reader keeps returning "", the same as for the
    // empty token between the bars. A caller cannot tell the two apart by the text alone.
    for (int i = 0; i < 5; ++i)
        tokens.push_back(service.GetNextResponseToken(token, sizeof token));
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "", "b", "", ""}));

    // Tokens are cut to the buffer; the reply's length bounds the reading.
    const char longer[] = "abcdefghij|12|x|tail";
    // 15 characters reach just past x (10 + 1 + 2 + 1 + 1), so "tail" lies outside the reply and
    // is not read.
    service.StartResponseParser(longer, 15);
    // Eight bytes hold seven characters and the terminator. The cut-off "hij" is skipped with its
    // token, so the next read starts at 12.
    EXPECT_STREQ(service.GetNextResponseToken(token, sizeof token), "abcdefg");
    EXPECT_TRUE(service.IsNextResponseIntToken(12));
    EXPECT_TRUE(service.IsNextResponseStringToken("x"));
    EXPECT_STREQ(service.GetNextResponseToken(token, sizeof token), "");
    // f keeps the number, g adds 500, and another letter gives -1.
    EXPECT_EQ(KestrelWebComponent::GetFunctionID("f", 4), 4);
    EXPECT_EQ(KestrelWebComponent::GetFunctionID("g", 4), 504);
    EXPECT_EQ(KestrelWebComponent::GetFunctionID("h", 4), -1);
}

TEST_F(KestrelWebComponents, RequestsTravelAsBlobs)
{
    RecordingObserver observer;
    TestService service;
    service.SetUID("u1");
    service.RegisterObserver(&observer);
    server.Queue({{HttpLengthReply("f|15|r|s|abc|def")}, 0, true});
    // The body is split in the middle of the message, so the chunks must be joined before it is
    // parsed.
    server.Queue({{tarn::test::HttpChunkedReply({"f|16|r|", "e|7|"})}, 20, true});
    const std::string url = server.BaseURL() + "/ws/index.php";

    // A result of 1 only means that the request was started; the reply is handled by the Update
    // calls inside run().
    ASSERT_EQ(service.SendByGet("f|15|i|5|u|u1|"), 1);
    EXPECT_TRUE(service.IsPending());
    run(service);
    ASSERT_EQ(service.SendByPost("f|16|i|5|u|u1|n|x|"), 1);
    run(service);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"success 15 [abc|def] 7", "failure 16 7"}));

    ASSERT_EQ(server.RequestCount(), 2u);
    // The blob is a new array that belongs to the caller, hence the delete[] after each use.
    char* blob = SSEncDec_String2Blob("f|15|i|5|u|u1|");
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    // The whole request is compared, so one added header or a different order of parameters fails
    // the test.
    EXPECT_EQ(server.Requests()[0], "GET " + url + "?b=" + blob + "&v=3 HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    delete[] blob;
    const std::string post = server.Requests()[1];
    blob = SSEncDec_String2Blob("f|16|i|5|u|u1|n|x|");
    // Only the body is compared here; 4 is the length of the blank line that ends the headers.
    EXPECT_EQ(post.substr(post.find("\r\n\r\n") + 4), std::string("b=") + blob + "&v=3");
    delete[] blob;
    // Exactly one line per request, which run() relies on.
    EXPECT_EQ(debug.count("KestrelWebComponent::Update(): m_enable is changed to false!!\n"), 2);
}

TEST_F(KestrelWebComponents, ObserverMaySendFromItsCallback)
{
    // The observer sends its next request first and reads the reply it was given afterwards.
    class Chaining : public RecordingObserver
    {
    public:
        void OnRequestSuccess(int id, const char* reply, int length) override
        {
            // Only reply 15 sends a new request; without this test the chain would go on for ever.
            // The reply text must survive the nested send, or the record below would not show
            // "first|reply".
            if (id == 15)
                service->SendByGet("f|16|");
            RecordingObserver::OnRequestSuccess(id, reply, length);
        }
        // Set after construction, because the observer is made before the service and so outlives
        // it.
        TestService* service = nullptr;
    };
    Chaining observer;
    TestService service;
    observer.service = &service;
    service.RegisterObserver(&observer);
    // Both replies are queued in advance, as the second request starts while the first is still
    // being handled.
    server.Queue({{HttpLengthReply("f|15|r|s|first|reply")}, 0, true});
    server.Queue({{HttpLengthReply("f|16|r|s|second")}, 0, true});
    service.SendByGet("f|15|");
    run(service);
    // Already pending again: the callback started request 16 before run() returned.
    EXPECT_TRUE(service.IsPending());
    run(service);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"success 15 [first|reply] 11", "success 16 [second] 6"}));
}

TEST_F(KestrelWebComponents, FailedTransfersAndCancel)
{
    RecordingObserver observer;
    TestService service;
    service.RegisterObserver(&observer);
    // The header promises 40 bytes but only 8 follow. The text would parse as a success, yet the
    // incomplete transfer must be reported as a network error.
    server.Queue({{"HTTP/1.1 200 OK\r\nContent-Length: 40\r\nServer: x\r\n\r\nf|1|r|s|"}, 0, true});
    service.SendByGet("f|1|");
    run(service);
    EXPECT_EQ(observer.calls, std::vector<std::string>{"network error"});

    // Cancelled while pending: no call, and the next Update does nothing.
    observer.calls.clear();
    server.Queue({{}, 0, false, true});
    service.SendByGet("f|2|");
    // Waits for the server's second request, so that Cancel() meets a transfer under way and not
    // one still unsent.
    ASSERT_TRUE(PumpUntil([&] { service.Update(); }, [&] { return server.RequestCount() >= 2; }));
    service.Cancel();
    EXPECT_FALSE(service.IsPending());
    service.Update();
    EXPECT_TRUE(observer.calls.empty());

    // A server that stays silent ends as a network error once the clock passes the limit.
    FakeTime clock;
    server.Queue({{}, 0, false, true});
    service.SendByGet("f|3|");
    // The clock is moved only when the socket is waiting for the reply, so the limit is tested in
    // that state and not while connecting.
    ASSERT_TRUE(PumpUntil([&] { service.Update(); },
                          [&] { return service.GetHttp()->GetSocket()->GetState() == KestrelSocket::STATE_RECEIVING; }));
    // One millisecond past the limit, so a single Update ends the request without a real wait.
    clock.advance(KestrelSocket::kInactivityTimeoutMs + 1);
    service.Update();
    EXPECT_FALSE(service.IsPending());
    EXPECT_EQ(observer.calls, std::vector<std::string>{"network error"});
}
