// Broadcast discovery across a veth pair: the test makes two network namespaces joined by a
// veth pair in child processes, hosts in one and searches by broadcast from the other. The
// namespaces and the pair go away with the children. Skipped where namespaces cannot be made.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "game/app/GameSettings.h"
#include "game/multiplayer/CWlanIPhone.h"
#include "tests/support/NetworkNamespace.h"

namespace tarn {
namespace test {
namespace {

constexpr int k_skip = 77;

enum Failure
{
    NOTHING_FOUND = 10,
    WRONG_NAME = 11,
    NOT_JOINED = 12,
    NO_PEER = 13,
    SETUP_FAILED = 14
};

bool run(const std::string& command) { return runQuietly(command); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The searching side, in the second namespace: broadcast discovery as the menus drive it
// (every 250 ms), then the join and the connection id. At most 5 s.
int searchAndJoin()
{
    CWlanIPhone client(false);
    client.StartClient();
    client.DiscoverServers();
    client.ResetQueue();
    int frame = 0;
    for (; frame < 500 && client.GetDevicesNo() == 0; ++frame)
    {
        if (frame % 25 == 0)
            client.DiscoverServers();
        client.update();
        sleepMs(10);
    }
    if (client.GetDevicesNo() == 0)
        return NOTHING_FOUND;
    if (std::strcmp(client.GetDevice(0)->name, "Namespace host") != 0)
        return WRONG_NAME;
    client.MoveDeviceToSlotZero(0);
    if (!client.Connect(0))
        return NOT_JOINED;
    for (int i = 0; i < 300 && client.GetConnectionId() == -1; ++i)
    {
        client.update();
        sleepMs(10);
    }
    return client.GetConnectionId() == 1 ? 0 : NOT_JOINED;
}

// The hosting side, in the first namespace: makes the pair, moves one end into the searcher's
// namespace and hosts until the searcher is done (at most 10 s).
int hostAndWait()
{
    if (!enterNetworkNamespace())
        return k_skip;
    int toSearcher[2];
    int fromSearcher[2];
    if (pipe(toSearcher) != 0 || pipe(fromSearcher) != 0)
        return SETUP_FAILED;
    const pid_t searcher = fork();
    if (searcher < 0)
        return SETUP_FAILED;
    if (searcher == 0)
    {
        char go = 0;
        const bool ok = unshare(CLONE_NEWNET) == 0;
        const char ready = ok ? 1 : 0;
        if (write(fromSearcher[1], &ready, 1) != 1 || !ok || read(toSearcher[0], &go, 1) != 1 || !go)
            _exit(SETUP_FAILED);
        if (!run("ip link set lo up") || !run("ip addr add 10.213.7.2/24 dev tarnv1") ||
            !run("ip link set tarnv1 up") || !run("ip route add default dev tarnv1"))
            _exit(SETUP_FAILED);
        _exit(searchAndJoin());
    }
    char ready = 0;
    if (read(fromSearcher[0], &ready, 1) != 1 || !ready)
        return SETUP_FAILED;
    const std::string pid = std::to_string(searcher);
    const bool made = run("ip link set lo up") && run("ip link add tarnv0 type veth peer name tarnv1") &&
                      run("ip link set tarnv1 netns " + pid) && run("ip addr add 10.213.7.1/24 dev tarnv0") &&
                      run("ip link set tarnv0 up");
    const char go = made ? 1 : 0;
    if (write(toSearcher[1], &go, 1) != 1 || !made)
    {
        kill(searcher, SIGKILL);
        waitpid(searcher, nullptr, 0);
        return made ? SETUP_FAILED : k_skip;
    }

    GameSettings::GetInstance()->SetMultiplayerName("Namespace host");
    int status = -1;
    {
        CWlanIPhone host(false);
        host.StartServer(true);
        host.ResetQueue();
        host.m_alreadyConnected = true;
        for (int frame = 0; frame < 1000; ++frame)
        {
            host.update();
            if (waitpid(searcher, &status, WNOHANG) == searcher)
                break;
            sleepMs(10);
        }
    }
    if (status == -1)
    {
        kill(searcher, SIGKILL);
        waitpid(searcher, &status, 0);
        return NO_PEER;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : NO_PEER;
}

TEST(NamespaceTest, BroadcastDiscoveryCrossesAVethPair)
{
    if (!run("ip -V"))
        GTEST_SKIP() << "the ip tool (iproute2) is not installed: no veth pair can be made";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(hostAndWait());
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i)
    {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            sleepMs(10);
    }
    if (!ended)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the namespace test did not end within 20 s";
    }
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == k_skip)
        GTEST_SKIP() << "this machine does not allow making network namespaces or veth pairs";
    EXPECT_EQ(code, 0) << "10 nothing found, 11 wrong name, 12 not joined, 13 no searcher result, 14 set-up failed";
}

} // namespace
} // namespace test
} // namespace tarn
