// The latency probe. Its reply reader runs on bytes of the echo-reply writer. Everything that
// sends runs in a child process inside a network namespace of its own, with loopback up and ping
// sockets allowed (or, for the refusal, not allowed): nothing leaves the machine, and each child
// is the first prober of its process. Where namespaces cannot be had the tests are skipped.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "src/libs/Kestrel/src/Online/Ping/KestrelPing.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/NetworkNamespace.h"
#include "tools/writers/LobbyFrameWriter.h"

using namespace kestrel_test;

namespace
{

// Longer than the longest waits inside the children, which are about five seconds each, so a slow
// but working child is not cut off.
constexpr int kChildLimitMs = 20000;

bool writeFile(const char* path, const std::string& text)
{
    // Without O_CREAT a missing entry is a failure instead of a new file. The value goes out in
    // one write, and a partial write counts as failed.
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool ok = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return ok;
}

// Enters a new network namespace (as the machine's root, or through a user namespace of our own)
// with loopback up; empty when it worked, else the reason.
std::string enterNamespace(bool allowPing, bool ignoreEcho)
{
    // This has to come first: the settings written below belong to the current network namespace,
    // and without a new one they would change the machine's own.
    if (!tarn::test::enterNetworkNamespace())
        return std::string("no network namespace: ") + std::strerror(errno);
    if (!tarn::test::bringLoopbackUp())
        return "loopback cannot be brought up";
    // The two numbers are the lowest and highest group id that may open ping sockets, so this
    // range admits every ordinary group.
    if (allowPing && !writeFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647"))
        return "ping sockets cannot be allowed";
    // The kernel then leaves echo requests unanswered, which gives the time-out test a host that
    // stays silent.
    if (ignoreEcho && !writeFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"))
        return "echo replies cannot be turned off";
    return "";
}

// Runs `body` in a child inside its own namespace; the child's answer is "ok", "skip: <reason>"
// or the first thing that went wrong. The child is ended if it outlives the limit.
std::string inNamespace(bool allowPing, bool ignoreEcho, const std::function<std::string()>& body)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return "skip: no pipe";
    // The body runs in the child's copy of the process, where a failed gtest expectation would not
    // reach the parent. That is why it reports by returning a string, which goes through the pipe.
    const pid_t child = fork();
    if (child < 0)
        return "skip: no child process";
    if (child == 0)
    {
        close(pipeEnds[0]);
        const std::string reason = enterNamespace(allowPing, ignoreEcho);
        const std::string answer = reason.empty() ? body() : "skip: " + reason;
        (void)!write(pipeEnds[1], answer.data(), answer.size());
        // Ends the child without running exit handlers or flushing output buffers inherited from
        // the parent, and keeps it from going on with the parent's remaining tests.
        _exit(0);
    }
    // While the parent held its own write end open, read would not report the end of the data and
    // the loop would run to the deadline.
    close(pipeEnds[1]);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildLimitMs);
    for (;;)
    {
        // The remaining time is worked out anew in each round, so an answer arriving in pieces
        // cannot stretch the total limit.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd watched{pipeEnds[0], POLLIN, 0};
        // A poll that times out and one that fails end the same way: any partial answer is
        // replaced and the child is killed.
        if (left <= 0 || poll(&watched, 1, left) <= 0)
        {
            answer = "the child did not finish in time";
            kill(child, SIGKILL);
            break;
        }
        char buffer[512];
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        // Zero means that the child has closed its end, normally by exiting, so the answer is
        // complete.
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    // Collects the child in both outcomes so that no zombie stays behind. Its exit status is not
    // looked at; a child that crashes before writing shows up as an empty answer.
    waitpid(child, nullptr, 0);
    return answer.empty() ? "the child gave no answer" : answer;
}

// The argument is evaluated once, since each evaluation forks a child. GTEST_SKIP returns from the
// enclosing function, so this must stand directly in a test body. The prefix "skip: " is six
// characters long, hence substr(6).
#define EXPECT_IN_NAMESPACE(answer)                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        const std::string result = (answer);                                                                           \
        if (result.rfind("skip: ", 0) == 0)                                                                            \
            GTEST_SKIP() << "the probe needs a network namespace with ICMP sockets: " << result.substr(6);             \
        EXPECT_EQ(result, "ok");                                                                                       \
    } while (0)

// The identifier and sequence number of a request.
std::string numbers(const KestrelPing& ping)
{
    // In an ICMP echo header the identifier is at bytes 4 and 5 and the sequence number at bytes 6
    // and 7. They are copied out in the machine's own byte order, without conversion.
    unsigned char request[KestrelPing::kRequestSize];
    ping.GetLastRequest(request);
    unsigned short identifier = 0;
    unsigned short sequence = 0;
    std::memcpy(&identifier, request + 4, 2);
    std::memcpy(&sequence, request + 6, 2);
    return std::to_string(identifier) + "/" + std::to_string(sequence);
}

// Runs Kernel until `done` (bounded in calls; each call sleeps 1 ms).
bool kernelUntil(KestrelPing& ping, const std::function<bool()>& done)
{
    // The condition is tested before each call, so Kernel is not run when it already holds. It is
    // evaluated once more for the result and should therefore have no side effects.
    for (int i = 0; i < 5000 && !done(); ++i)
        ping.Kernel();
    return done();
}

// Leaves the enclosing lambda with the text as its answer, so the first failed check is the one
// reported. The text is built just when the condition fails, and a call such as numbers(ping)
// inside it costs nothing otherwise.
#define CHECK(condition, text)                                                                                         \
    if (!(condition))                                                                                                  \
    return std::string(text)

TEST(KestrelPing, ReadsOnlyItsOwnEchoReply)
{
    using tarn::test::IcmpEchoReply;
    // The prober in every case has identifier 7 and sequence number 5. On a ping socket the
    // identifier is not compared, because the kernel sets it: 999 and 1 are both accepted. A raw
    // socket also sees other probers' replies, so there identifier 8 must be refused. The sequence
    // number has to match on a ping socket too.
    const struct
    {
        const char* name;
        std::string bytes;
        bool raw;
        bool accepted;
    } cases[] = {
        {"ping socket reply", IcmpEchoReply(999, 5, 1234), false, true},
        {"ping socket rewrites the identifier", IcmpEchoReply(1, 5, 1234), false, true},
        {"another sequence number", IcmpEchoReply(7, 4, 1234), false, false},
        {"an echo request is no reply", IcmpEchoReply(7, 5, 1234, false, 20, 8), false, false},
        {"raw reply after its header", IcmpEchoReply(7, 5, 1234, true), true, true},
        {"raw header with options", IcmpEchoReply(7, 5, 1234, true, 24), true, true},
        {"raw reply of another prober", IcmpEchoReply(8, 5, 1234, true), true, false},
        {"own request seen on a raw socket", IcmpEchoReply(7, 5, 1234, true, 20, 8), true, false},
        {"too short for the send time", IcmpEchoReply(7, 5, 1234).substr(0, 15), false, false},
        {"header length below the minimum", IcmpEchoReply(7, 5, 1234, true, 16), true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        unsigned int sent = 0;
        int ttl = 0;
        const std::string& bytes = c.bytes;
        EXPECT_EQ(KestrelPing::ReadReply(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<int>(bytes.size()), c.raw, 7, 5, sent, ttl),
                  c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ(sent, 1234u);
            // The time to live comes from the IP header, which a raw socket delivers and a ping
            // socket does not; -1 stands for unknown.
            EXPECT_EQ(ttl, c.raw ? 64 : -1);
        }
    }
}

TEST(KestrelPing, WithoutIcmpSocketsNothingRuns)
{
    // A null host is refused by Prepare itself, so this check needs no namespace and can run in
    // the test process.
    KestrelPing noHost(nullptr, 0);
    EXPECT_EQ(noHost.Prepare(), -1);
    EXPECT_IN_NAMESPACE(inNamespace(false, false,
                                    []
                                    {
                                        KestrelPing ping("127.0.0.1", 0);
                                        // A failed Start must leave the object as it was built:
                                        // latency -1, meaning nothing measured, and the idle step.
                                        CHECK(ping.Start() == -1, "the probe started without an ICMP socket");
                                        CHECK(ping.GetLatency() == -1, "a latency without a probe");
                                        CHECK(ping.GetStep() == KestrelPing::STEP_IDLE, "the probe left its idle step");
                                        return std::string("ok");
                                    }));
}

TEST(KestrelPing, MeasuresTheHostOnItsThread)
{
    EXPECT_IN_NAMESPACE(
        inNamespace(true, false,
                    []
                    {
                        KestrelPing ping("127.0.0.1", 0);
                        CHECK(ping.Start() == 0, "the probe did not start");
                        // The probe runs on its own thread against the real clock here, so the
                        // wait is bounded by time and not by a number of calls. Negative latencies
                        // mean that there is no measurement yet.
                        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                        while (ping.GetLatency() < 0 && std::chrono::steady_clock::now() < deadline)
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        // Read before Stop, so that the check does not depend on what stopping
                        // does to the value.
                        const int latency = ping.GetLatency();
                        ping.Stop();
                        CHECK(latency >= 0, "no latency measured: " + std::to_string(latency));
                        // The next request follows a reply only after five seconds, so the last
                        // request is still the first one. The numbers start at 1 because the child
                        // has had no earlier prober.
                        CHECK(numbers(ping) == "1/1", "the first request carried " + numbers(ping));
                        CHECK(ping.GetStep() == KestrelPing::STEP_IDLE, "the stopped probe is not idle");
                        return std::string("ok");
                    }));
}

TEST(KestrelPing, TimeOutAtTwoSecondsThenAskAgain)
{
    EXPECT_IN_NAMESPACE(inNamespace(
        true, true,
        []
        {
            // Set up before the probe so that the send time is already taken from the fake clock,
            // which stands still until advanced.
            FakeTime clock;
            DebugLines debug;
            KestrelPing ping("127.0.0.1", 0);
            CHECK(ping.Prepare() == 0, "no ICMP socket");
            CHECK(kernelUntil(ping, [&] { return ping.GetStep() == KestrelPing::STEP_WAIT; }), "no request sent");
            CHECK(numbers(ping) == "1/1", "the first request carried " + numbers(ping));
            // At 1999 ms the probe is still waiting and the latency is -1. One more millisecond
            // reaches the limit, and the latency becomes -2, which tells a time-out from no result
            // yet.
            clock.advance(1999);
            ping.Kernel();
            CHECK(ping.GetStep() == KestrelPing::STEP_WAIT && ping.GetLatency() == -1, "timed out before 2000 ms");
            clock.advance(1);
            ping.Kernel();
            CHECK(ping.GetLatency() == -2, "no time-out at 2000 ms");
            CHECK(debug.contains("TimeOut\n"), "no time-out line");
            // There is no pause after a time-out: a single further call sends the next request.
            // Both the identifier and the sequence number go up by one, giving 2/2.
            ping.Kernel();
            CHECK(ping.GetStep() == KestrelPing::STEP_WAIT, "no new request after the time-out");
            CHECK(numbers(ping) == "2/2", "the second request carried " + numbers(ping));
            return std::string("ok");
        }));
}

TEST(KestrelPing, NextRequestFiveSecondsAfterAReply)
{
    EXPECT_IN_NAMESPACE(inNamespace(
        true, false,
        []
        {
            FakeTime clock;
            DebugLines debug;
            KestrelPing ping("127.0.0.1", 0);
            CHECK(ping.Prepare() == 0, "no ICMP socket");
            // The pause step is entered once the reply has been read. The reply crosses loopback
            // in real time while the fake clock stands still, so the latency is exactly 0 and is
            // printed as "time<1ms".
            CHECK(kernelUntil(ping, [&] { return ping.GetStep() == KestrelPing::STEP_PAUSE; }), "no reply");
            CHECK(ping.GetLatency() == 0, "latency " + std::to_string(ping.GetLatency()) + " on a still clock");
            CHECK(debug.contains("\nReply from: 127.0.0.1: bytes=32 seq:1 time<1ms\n"), "no reply line");
            clock.advance(4999);
            // Several calls at 4999 ms show that the pause is ended by the clock and not by the
            // number of calls.
            for (int i = 0; i < 5; ++i)
                ping.Kernel();
            CHECK(ping.GetStep() == KestrelPing::STEP_PAUSE, "asked again before 5000 ms");
            clock.advance(1);
            // Two calls are made before the new request is looked for, where after a time-out one
            // was enough.
            ping.Kernel();
            ping.Kernel();
            CHECK(numbers(ping) == "2/2", "no second request at 5000 ms: " + numbers(ping));
            return std::string("ok");
        }));
}

} // namespace
