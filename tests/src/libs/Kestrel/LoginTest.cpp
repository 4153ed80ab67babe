// The login service: login, keep-alive, logout, push and product replies, register failures, and
// the keep-alive that the login sends by itself on the settable clock.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"
#include "tools/writers/HttpReplyWriter.h"

using namespace kestrel_test;
using tarn::test::ServiceFailure;
using tarn::test::ServiceSuccess;

namespace
{

class KestrelLoginService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        directory = std::make_unique<ServiceDirectory>(folder, server.BaseURL() + "/ws/index.php");
        ASSERT_TRUE(directory->loaded());
        login = std::make_unique<KestrelLogin>();
        login->RegisterObserver(&observer);
    }

    std::string request(std::size_t index) const { return DecodeRequest(server.Requests()[index]); }

    // Polls the login until the server has `count` requests, then drops the transfer.
    void deliver(std::size_t count)
    {
        EXPECT_TRUE(PumpUntil([&] { login->Update(); }, [&] { return server.RequestCount() >= count; }));
        login->Cancel();
    }

    DebugLines debug;
    AppFolder folder;
    tarn::test::HttpCaptureServer server;
    std::unique_ptr<ServiceDirectory> directory;
    RecordingObserver observer;
    std::unique_ptr<KestrelLogin> login;
};

} // namespace

TEST_F(KestrelLoginService, LoginReplies)
{
    struct Case
    {
        std::string reply;
        bool loggedIn;
        const char* uid;
        int t;
        const char* userName;
        const char* name;
        const char* gct;
        std::string call;
    };
    const Case cases[] = {
        {ServiceSuccess(15, "u|X|t|7|"), true, "X", 7, nullptr, nullptr, nullptr, "success 15 [] 0"},
        {ServiceSuccess(15, "u|X|t|7|un|Bobby|n|Bob|gct|G1|rest"), true, "X", 7, "Bobby", "Bob", "G1", "success 15 [rest] 4"},
        // Each optional key is tested on one token: "n" is passed over while un is looked for.
        {ServiceSuccess(15, "u|X|t|7|n|Bob|"), true, "X", 7, nullptr, nullptr, nullptr, "success 15 [] 0"},
        {ServiceSuccess(15, "u|X|"), false, "X", 0, nullptr, nullptr, nullptr, "failure 15 40"},
        {ServiceSuccess(15, "x|X|t|7|"), false, "U0", 0, nullptr, nullptr, nullptr, "failure 15 40"},
    };
    for (const Case& c : cases)
    {
        KestrelLogin fresh;
        fresh.SetUID("U0");
        RecordingObserver calls;
        fresh.RegisterObserver(&calls);
        Feed(fresh, c.reply);
        EXPECT_EQ(fresh.IsLoggedIn(), c.loggedIn) << c.reply;
        EXPECT_STREQ(fresh.GetUID(), c.uid) << c.reply;
        EXPECT_EQ(fresh.GetTValue(), c.t) << c.reply;
        EXPECT_STREQ(fresh.getUserName(), c.userName) << c.reply;
        EXPECT_STREQ(fresh.getName(), c.name) << c.reply;
        EXPECT_STREQ(fresh.getGct(), c.gct) << c.reply;
        EXPECT_EQ(calls.calls, std::vector<std::string>{c.call}) << c.reply;
    }
}

TEST_F(KestrelLoginService, KeepAliveLogoutAndSecondLogin)
{
    Feed(*login, ServiceSuccess(15, "u|X|t|7|"));
    Feed(*login, ServiceSuccess(16, "t|9|more"));
    EXPECT_EQ(login->GetTValue(), 9);
    // A second login carries the t value of the first. The keep-alive that is due meanwhile
    // waits for its reply instead of replacing it.
    EXPECT_TRUE(login->ShouldSendKeepAlive());
    login->SendLogin("bob", "pw", nullptr, 0, nullptr, nullptr, false);
    deliver(1);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(request(0), "f|15|i|5|u|bob|p|pw|un|1|n|1|t|9|piazza|0|ver|1.0|");
    Feed(*login, ServiceSuccess(17, ""));
    EXPECT_FALSE(login->IsLoggedIn());
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"success 15 [] 0", "success 16 [more] 4", "success 17 [] 0"}));
}

TEST_F(KestrelLoginService, KeepAliveFollowsTheClock)
{
    FakeTime clock(1000000);
    login->Update();
    EXPECT_FALSE(login->IsPending()); // not logged in: no keep-alive
    Feed(*login, ServiceSuccess(15, "u|X|t|7|"));
    // The login itself does not set the keep-alive time, which starts at 0.
    EXPECT_TRUE(login->ShouldSendKeepAlive());

    login->SendGetLobbyServer();
    deliver(1);
    clock.advance(KestrelLogin::kKeepAliveIntervalMs);
    login->Update();
    EXPECT_FALSE(login->IsPending());
    clock.advance(1);
    login->Update();
    EXPECT_TRUE(login->IsPending());
    deliver(2);
    EXPECT_EQ(request(1), "f|16|i|5|u|X|");

    // The difference is read as a signed number: a gap of more than 2^31 ms sends nothing, and a
    // keep-alive just before the clock wraps is followed by the next one 90 s after it.
    clock.advance(0xFFFFFFFFu - clock.now() - 1000);
    login->Update();
    EXPECT_FALSE(login->IsPending());
    login->SendKeepAlive();
    deliver(3);
    clock.advance(KestrelLogin::kKeepAliveIntervalMs + 1);
    login->Update();
    EXPECT_TRUE(login->IsPending());
    deliver(4);
    EXPECT_EQ(request(3), "f|16|i|5|u|X|");

    // Logged out at once: no more keep-alives.
    login->SendLogout();
    deliver(5);
    clock.advance(2 * KestrelLogin::kKeepAliveIntervalMs);
    login->Update();
    EXPECT_FALSE(login->IsPending());
    EXPECT_EQ(server.RequestCount(), 5u);
}

// Before its first keep-alive or lobby-server request a logged-in client owes the server a
// keep-alive at once, wherever the wrapping wall clock happens to stand: past 2^31 ms, or just
// after the wrap, its reading minus the starting 0 is no long wait. Once sent, the next one
// waits its interval.
TEST_F(KestrelLoginService, FirstKeepAliveIsDueAtOnceWhateverTheClockReads)
{
    for (const unsigned int start : {1000000u, 0x80000000u, 0xFFFFF000u, 50000u})
    {
        SCOPED_TRACE(start);
        FakeTime clock(start);
        login = std::make_unique<KestrelLogin>();
        login->RegisterObserver(&observer);
        Feed(*login, ServiceSuccess(15, "u|X|t|7|"));
        EXPECT_TRUE(login->ShouldSendKeepAlive());
        const std::size_t before = server.RequestCount();
        login->Update();
        ASSERT_TRUE(login->IsPending());
        deliver(before + 1);
        EXPECT_EQ(request(before), "f|16|i|5|u|X|");

        clock.advance(KestrelLogin::kKeepAliveIntervalMs);
        EXPECT_FALSE(login->ShouldSendKeepAlive());
        clock.advance(1);
        EXPECT_TRUE(login->ShouldSendKeepAlive());
    }
}

TEST_F(KestrelLoginService, PushProductAndFailureReplies)
{
    EXPECT_EQ(login->getProductListCount(), 0);
    EXPECT_EQ(login->getProductQGI(0), -1);
    EXPECT_EQ(login->getProductID(0), -1);
    EXPECT_EQ(login->getProductName(0), nullptr);

    const std::string longAddress(40, 'a');
    Feed(*login, ServiceSuccess(83, longAddress + "|2195|5.6.7.8|2196|/c.pem|/k.pem|secret"));
    EXPECT_EQ(std::string(login->getAPNSIP()), longAddress.substr(0, 31));
    EXPECT_EQ(login->getAPNSPort(), 2195);
    EXPECT_STREQ(login->getAPNSFeedBackIP(), "5.6.7.8");
    EXPECT_EQ(login->getAPNSFeedBackPort(), 2196);
    EXPECT_STREQ(login->getAPNSPublicPemPath(), "/c.pem");
    EXPECT_STREQ(login->getAPNSPrivateKeyPemPath(), "/k.pem");
    EXPECT_STREQ(login->getAPNSPrivateKeyPassword(), "secret");
    Feed(*login, ServiceSuccess(83, ""));
    EXPECT_STREQ(login->getAPNSFeedBackIP(), "5.6.7.8");

    Feed(*login, ServiceSuccess(95, "1^10^First|2^20^Second"));
    ASSERT_EQ(login->getProductListCount(), 2);
    EXPECT_EQ(login->getProductQGI(1), 2);
    EXPECT_EQ(login->getProductID(0), 10);
    EXPECT_STREQ(login->getProductName(1), "Second");
    EXPECT_EQ(login->getProductID(-1), -1);
    EXPECT_EQ(login->getProductName(2), nullptr);
    Feed(*login, ServiceSuccess(95, ""));
    EXPECT_EQ(login->getProductListCount(), 2);

    Feed(*login, ServiceFailure(11, 48) + "u|averyveryverylongname|");
    EXPECT_STREQ(login->getSuggestedUserName(), "averyveryverylo");
    Feed(*login, ServiceFailure(15, 48) + "u|other|");
    EXPECT_STREQ(login->getSuggestedUserName(), "averyveryverylo");
    EXPECT_EQ(observer.calls.back(), "failure 15 48");
}
