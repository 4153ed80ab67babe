// Host-name lookups on worker threads, the host cache, the resolve step's time limit on a
// settable clock, and the library's worker thread. Only names that resolve without leaving the
// machine are used (numeric loopback addresses and "localhost"); the unresolvable name is one
// the resolver refuses locally (a label longer than 63 characters).

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/CIPhoneSocket.h"
#include "src/libs/Kestrel/src/Online/Common/Thread.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"

using namespace kestrel_test;

namespace
{

const std::string kUnresolvable = std::string(70, 'q') + ".invalid";

class KestrelResolver : public ::testing::Test
{
protected:
    void SetUp() override { CIPhoneSocket::Startup(); }
    void TearDown() override { CIPhoneSocket::Clearup(); }

    // Polls the lookup until it answers or its thread has ended (bounded in real time).
    hostent* resolve(CIPhoneSocket& socket, const char* name)
    {
        hostent* entry = socket.GetHostByName(name);
        PumpUntil([&] { entry = socket.GetHostByName(name); },
                  [&] { return entry != nullptr || !socket.IsLookupRunning(); });
        // The lookup may have ended between the last poll and the check.
        return entry ? entry : socket.GetHostByName(name);
    }

    std::string dotted(const hostent* entry)
    {
        const auto* address = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
        return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
               "." + std::to_string(address[3]);
    }

    DebugLines debug;
};

} // namespace

TEST_F(KestrelResolver, FiveDistinctNamesResolveAndFourAreCached)
{
    const std::vector<std::string> names = {"127.0.0.1", "127.0.0.2", "localhost", "127.0.0.4", "127.0.0.5"};
    const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.4", "127.0.0.5"};
    std::vector<std::unique_ptr<CIPhoneSocket>> sockets;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        sockets.push_back(std::make_unique<CIPhoneSocket>(names[i].c_str(), 80, nullptr));
        hostent* entry = nullptr;
        ASSERT_TRUE(PumpUntil([&] { entry = sockets.back()->GetHostByName(names[i].c_str()); },
                              [&] { return entry != nullptr; }))
            << names[i];
        EXPECT_EQ(entry->h_length, 4);
        EXPECT_EQ(dotted(entry), addresses[i]) << names[i];
    }
    // The fifth name found no room in the cache, yet reached its socket.
    EXPECT_EQ(CIPhoneSocket::GetCacheCount(), 4);
    EXPECT_EQ(debug.count("GetHostByName() - Add "), 4);
    // A cached name answers at once, from any socket.
    CIPhoneSocket other("x", 80, nullptr);
    hostent* cached = other.GetHostByName("localhost");
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(debug.contains("GetHostByName() Existed localhost \n"));
    EXPECT_FALSE(other.IsLookupRunning());
    // The synchronous lookup answers for an uncached name too.
    hostent* sixth = CIPhoneSocket::GetHostIP("127.0.0.6");
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(dotted(sixth), "127.0.0.6");
    EXPECT_EQ(CIPhoneSocket::GetCacheCount(), 4);
    CIPhoneSocket::Clearup();
    EXPECT_EQ(CIPhoneSocket::GetCacheCount(), 0);
    // Entries handed out are the sockets' own: clearing the cache leaves them readable.
    EXPECT_EQ(dotted(cached), "127.0.0.1");
    EXPECT_EQ(dotted(sockets[1]->GetHostByName("127.0.0.2")), "127.0.0.2");
}

TEST_F(KestrelResolver, NamesThatNeverResolve)
{
    CIPhoneSocket socket("a", 80, nullptr);
    const std::string tooLong(1025, 'a');
    EXPECT_EQ(socket.GetHostByName(tooLong.c_str()), nullptr);
    EXPECT_FALSE(socket.IsLookupRunning());
    EXPECT_EQ(socket.GetHostByName(nullptr), nullptr);
    EXPECT_EQ(CIPhoneSocket::GetHostIP(kUnresolvable.c_str()), nullptr);

    // A failed lookup leaves the flag set: even a cached name answers nothing until Start.
    ASSERT_NE(CIPhoneSocket::GetHostIP("localhost"), nullptr);
    EXPECT_EQ(resolve(socket, kUnresolvable.c_str()), nullptr);
    EXPECT_FALSE(socket.IsLookupRunning());
    EXPECT_EQ(socket.GetHostByName("localhost"), nullptr);
    socket.Start();
    EXPECT_NE(socket.GetHostByName("localhost"), nullptr);
}

TEST_F(KestrelResolver, UnresolvableNameFailsAfterTenSecondsOnTheClock)
{
    FakeTime clock;
    CIPhoneSocket socket(kUnresolvable.c_str(), 80, nullptr);
    socket.Start();
    socket.Run();
    ASSERT_TRUE(PumpUntil([] {}, [&] { return !socket.IsLookupRunning(); }));
    socket.Run();
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_RESOLVING);
    clock.advance(KestrelSocket::kResolveTimeoutMs - 1);
    socket.Run();
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_RESOLVING);
    clock.advance(1);
    socket.Run();
    EXPECT_EQ(socket.GetState(), KestrelSocket::STATE_ERROR);
    EXPECT_TRUE(socket.IsErrorOccurred());
}

TEST_F(KestrelResolver, SocketsDestroyedWhileTheirLookupRuns)
{
    // Lookups still running when their sockets go away end on their own.
    for (int i = 0; i < 8; ++i)
    {
        CIPhoneSocket socket("localhost", 80, nullptr);
        socket.Start();
        socket.Run();
    }
    CIPhoneSocket last("localhost", 80, nullptr);
    EXPECT_NE(resolve(last, "localhost"), nullptr);
}

namespace
{

class CountingThread : public Thread
{
public:
    ~CountingThread() override { Stop(); }
    int Prepare() override { return refuse ? -1 : 0; }
    void Kernel() override
    {
        ++steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void Finish() override { ++finished; }

    bool refuse = false;
    std::atomic<int> steps{0};
    int finished = 0;
};

} // namespace

TEST(KestrelThread, RunsItsKernelUntilStopped)
{
    DebugLines debug;
    CountingThread thread;
    EXPECT_EQ(thread.IsCurrectThreadRunning(), 0);
    ASSERT_EQ(thread.Start(), 0);
    EXPECT_EQ(thread.IsCurrectThreadRunning(), 1);
    ASSERT_TRUE(PumpUntil([] {}, [&] { return thread.steps > 3; }));
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_EQ(thread.finished, 1);
    EXPECT_EQ(thread.IsCurrectThreadRunning(), 0);
    const int steps = thread.steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(thread.steps, steps);
    EXPECT_TRUE(debug.contains("PthredSelf: "));

    CountingThread refused;
    refused.refuse = true;
    EXPECT_EQ(refused.Start(), -1);
    EXPECT_EQ(refused.IsCurrectThreadRunning(), 0);
}
