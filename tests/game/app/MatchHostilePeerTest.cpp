// A lying client against a tarn host process. The host is the sample's, driven by taps as
// scripts/match drives it (PLAY, MULTIPLAYER, SETTINGS, HOST, DEPLOY); the client is a scripted
// socket of the test: the game's own link transport, which joins honestly (its own player info) and
// then sends every kind of match message about the host's player, or that only a host sends, a
// settings change with a maximum of 0 players among them. A second client can still join; it lies
// about its own player with numbers: NaN, infinity, a place outside the level, a hit that heals and
// a respawn while alive. The host's match goes on as if nothing had come: its match line shows the
// scores untouched, the settings counter the first client saw before lying and the three players;
// each lie is logged once per client. Host and clients run in a network namespace of a forked child
// (loopback only), or, where namespaces cannot be made, on this machine's network under the link
// port's lock.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/LittleEndian.h"
#include "game/multiplayer/CWlanIPhone.h"
#include "tests/game/app/HostProcess.h"
#include "tests/support/MatchLog.h"
#include "tests/support/NetworkNamespace.h"
#include "tools/writers/MatchMessageWriter.h"
#include "tools/writers/MenuMovieWriter.h"

namespace tarn
{
namespace test
{
namespace
{

using MMW = MatchMessageWriter;
using Clock = std::chrono::steady_clock;

// The host's frames: enough for the client's whole script after the host's link opens (at its
// frame 260) on a loaded machine.
constexpr int k_hostFrames = 1800;
constexpr int k_seconds = 240;

// The taps of scripts/match's host: the front end's page buttons PLAY, MULTIPLAYER, SETTINGS and
// HOST, then DEPLOY in the level, again after the client's join has put it back on its loadout.
std::string hostTaps()
{
    auto button = [](const char* page, const char* name)
    {
        const InGameButtonPlace place = FrontEndButtonPlace(page, name);
        return std::to_string(place.left + place.width / 2) + "," + std::to_string(place.top + place.height / 2);
    };
    return "150:" + button("menu_StartMenu", "btn_play") + ";200:" + button("menu_Play", "btn_multiplayer") +
           ";230:" + button("menu_multiplayerlocal", "btn_settings") + ";260:" +
           button("menu_multiplayerlocal", "btn_host") + ";420:832,532;1000:832,532";
}

// The host process, headless, in its sample folder; its output in host.log and host.err.
struct Host
{
    // Whether it has ended (its status noted).
    bool ended()
    {
        if (!running)
            return true;
        if (waitpid(pid, &status, WNOHANG) == 0)
            return false;
        running = false;
        return true;
    }
    pid_t pid = -1;
    int status = -1;
    bool running = true;
};

pid_t startHost(const std::string& folder) { return startHostProcess(folder, hostTaps(), k_hostFrames); }

// A client of the host on 127.0.0.1 that notes the settings counter of what the host sends.
struct Client
{
    Client()
    {
        std::snprintf(link.m_hostName, sizeof(link.m_hostName), "127.0.0.1");
        link.m_port = CWlanIPhone::k_defaultPort;
        link.GetLocalDeviceName();
        link.StartClient();
        link.DiscoverServers();
        link.ResetQueue();
    }
    void pump()
    {
        link.update();
        std::uint32_t length = 0;
        std::uint8_t sender = 0;
        while (const std::uint8_t* m = link.GetCustomMessageInQueue(length, sender))
        {
            if (m[0] == 1 && length >= 7)
                counter = static_cast<std::int16_t>(korin::io::le::getU16(m + 5));
            else if (m[0] == 23 && length >= 8 && m[1] == 1)
                counter = static_cast<std::int16_t>(korin::io::le::getU16(m + 6));
            else if (m[0] == 3 && length >= 5)
            {
                counter = static_cast<std::int32_t>(korin::io::le::getU32(m + 1));
                ++matchStates;
            }
        }
    }
    void send(const std::string& message)
    {
        link.PutCustomMessageInQueue(message.data(), static_cast<std::uint32_t>(message.size()), 0, true);
    }
    CWlanIPhone link{false};
    int counter = -1;
    int matchStates = 0;
};

// Pumps until `done` or the deadline or the host's end; false unless `done`.
template <class Step, class Done>
bool pumpUntil(Host& host, Clock::time_point deadline, Step step, Done done)
{
    while (!done())
    {
        if (Clock::now() > deadline || host.ended())
            return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The lies: every kind about the host's player (slot 0), and what only a host sends.
std::vector<std::string> lies(int counter)
{
    const float at[3] = {1.f, 2.f, 3.f};
    MMW::Settings noRoom;
    noRoom.counter = static_cast<std::int16_t>(counter);
    noRoom.maxPlayers = 0;
    MMW::Settings next = noRoom;
    next.counter = static_cast<std::int16_t>(counter + 1);
    MMW::MatchState state;
    state.counter = counter;
    state.serial = 1000;
    state.scores[0].kills = 40;
    return {
        MMW::worldState({{0, std::string(64, '\x7f')}}),
        MMW::respawnRequest(0, 3, 1),
        MMW::respawn(counter, 0, 500.f, 0.f, 0.f, 0.f, 0, 0),
        MMW::respawnConfirm(0),
        MMW::confirmScore(counter, 0, 999),
        MMW::playerInfo({{0, "liar", 0, 0, 0}}),
        MMW::grenade(0, 0, at, at, 1000),
        MMW::rocket(2, 0, at, at),
        MMW::objective(14, 0),
        MMW::objective(20, 0),
        MMW::settings(noRoom),
        MMW::nextMatch(next, MMW::MatchState()),
        MMW::matchState(state),
        MMW::weaponSettings(0, std::string(8, '\x05')),
    };
}

// What the second client sends about its own player, with numbers a real player never sends:
// a grenade from NaN, a rocket toward infinity, a world state far outside the level, a hit that
// heals, and a respawn of its live player.
std::vector<std::string> numberLies(int slot)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float at[3] = {0.f, 100.f, 200.f};
    const float nowhere[3] = {nan, 100.f, 200.f};
    const float far[3] = {inf, 0.f, 0.f};
    // A character's sync record: x 30000 and z 0 (int16 each), then zeros.
    std::string record(10, '\0');
    record[0] = static_cast<char>(30000 & 0xFF);
    record[1] = static_cast<char>(30000 >> 8);
    const auto own = static_cast<std::uint8_t>(slot);
    return {
        MMW::grenade(0, own, nowhere, at, 1000), MMW::rocket(2, own, at, far),
        MMW::worldState({{own, record}}),        MMW::hit(0, own, 0, -1000),
        MMW::respawnRequest(own, 0, 0),
    };
}

// The child's whole script; its report as "name=value" words.
std::string playAgainstTheHost(const std::string& folder)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(k_seconds);
    Host host;
    host.pid = startHost(folder);
    if (host.pid < 0)
        return "error=fork";
    const Clock::time_point start = Clock::now();
    auto seconds = [&] { return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count(); };
    std::ostringstream report;
    Client liar;
    bool ok = pumpUntil(host, deadline, [&] { liar.pump(); }, [&] { return liar.link.GetConnectionId() >= 1; });
    report << "joined=" << liar.link.GetConnectionId() << " joined_s=" << seconds();
    if (ok)
    {
        // An honest join first: the host makes the liar's player, and its match goes on with two.
        MMW::Player self;
        self.slot = static_cast<std::uint8_t>(liar.link.GetConnectionId());
        self.name = "Liar";
        liar.send(MMW::playerInfo({self}));
        ok = pumpUntil(host, deadline, [&] { liar.pump(); }, [&] { return liar.matchStates > 0; });
        // What the join set going (a restart of the host's match) settles.
        const Clock::time_point settled = Clock::now() + std::chrono::seconds(2);
        pumpUntil(host, deadline, [&] { liar.pump(); }, [&] { return Clock::now() > settled; });
    }
    report << " counter=" << liar.counter;
    if (ok)
    {
        for (const std::string& lie : lies(liar.counter))
            for (int i = 0; i < 3; ++i)
                liar.send(lie);
        const Clock::time_point heard = Clock::now() + std::chrono::seconds(2);
        pumpUntil(host, deadline, [&] { liar.pump(); }, [&] { return Clock::now() > heard; });
        // The host still takes players: the lie of a maximum of 0 players changed nothing.
        Client second;
        pumpUntil(
            host, Clock::now() + std::chrono::seconds(30),
            [&]
            {
                liar.pump();
                second.pump();
            },
            [&] { return second.link.GetConnectionId() >= 1; });
        report << " second=" << second.link.GetConnectionId() << " second_s=" << seconds();
        // The second client joins honestly too and is brought into the match (its first spawn),
        // then lies with its numbers.
        if (second.link.GetConnectionId() >= 1)
        {
            MMW::Player self;
            self.slot = static_cast<std::uint8_t>(second.link.GetConnectionId());
            self.name = "Second";
            second.send(MMW::playerInfo({self}));
            const int statesBefore = second.matchStates;
            pumpUntil(
                host, deadline,
                [&]
                {
                    liar.pump();
                    second.pump();
                },
                [&] { return second.matchStates > statesBefore; });
            second.send(MMW::respawnRequest(self.slot, 0, 0));
            const Clock::time_point spawned = Clock::now() + std::chrono::seconds(2);
            pumpUntil(
                host, deadline,
                [&]
                {
                    liar.pump();
                    second.pump();
                },
                [&] { return Clock::now() > spawned; });
            for (const std::string& lie : numberLies(self.slot))
                for (int i = 0; i < 3; ++i)
                    second.send(lie);
        }
        // Both stay until the host ends, so that neither leaves its match.
        pumpUntil(
            host, deadline,
            [&]
            {
                liar.pump();
                second.pump();
            },
            [] { return false; });
    }
    if (!host.ended())
    {
        kill(host.pid, SIGKILL);
        waitpid(host.pid, nullptr, 0);
        report << " host=killed";
    }
    else
        report << " host=" << (WIFEXITED(host.status) ? WEXITSTATUS(host.status) : -1) << " host_s=" << seconds();
    return report.str();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MatchHostilePeer, TheHostsMatchGoesOnWhateverAClientSaysOfOthers)
{
    char made[] = "/tmp/tarn_hostile.XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string folder = made;
    ASSERT_TRUE(runQuietly(std::string("'") + TARN_MKAPP + "' -- '" + folder + "/host'"));

    // The child plays in a network namespace of its own where it can; its report comes back in
    // a file.
    ASSERT_TRUE(playInOwnNetwork(folder + "/report.txt", "ip link set lo up", [&folder] { return playAgainstTheHost(folder); }));
    const auto report = MatchLineFields(readFile(folder + "/report.txt"));
    const std::string log = readFile(folder + "/host.log");
    ASSERT_EQ(report.count("host"), 1u) << readFile(folder + "/report.txt");
    std::printf("%s\n", readFile(folder + "/report.txt").c_str());
    EXPECT_EQ(report.at("joined"), "1");
    EXPECT_EQ(report.at("host"), "0") << readFile(folder + "/host.err");
    EXPECT_EQ(report.count("second") ? report.at("second") : "", "2") << "a later join is still taken";

    std::string line;
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("tarn: match ", 0) == 0)
            line = l.substr(6);
    const auto match = MatchLineFields(line);
    ASSERT_EQ(match.count("players"), 1u) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_EQ(match.at("slot"), "0");
    EXPECT_EQ(match.at("players"), "3");
    EXPECT_EQ(match.at("settings"), report.at("counter")) << "the settings the client saw before lying";
    ASSERT_EQ(match.count("score0"), 1u);
    EXPECT_EQ(match.at("score0").substr(0, 4), "0/0/") << "the host's kills and deaths untouched";
    EXPECT_EQ(match.at("score1").substr(0, 4), "0/0/");
    ASSERT_EQ(match.count("score2"), 1u);
    EXPECT_EQ(match.at("score2").substr(0, 4), "0/0/");
    EXPECT_EQ(match.at("end"), "running");
    for (int type : {1, 2, 3, 4, 6, 7, 8, 9, 10, 13, 14, 20, 23, 26})
        EXPECT_EQ(RefusalLines(log, type), 1) << "message " << type;
    // The second client's numbers, each kind refused once; its first spawn was granted.
    for (int type : {4, 5, 6, 9, 10})
        EXPECT_EQ(RefusalLines(log, type, 1), 1) << "message " << type << " from the second client";
    EXPECT_NE(log.find("a respawn of a player who is alive"), std::string::npos);

    if (!HasFailure())
        std::filesystem::remove_all(folder);
}

} // namespace
} // namespace test
} // namespace tarn
