// The UDP transport on loopback: discovery and join, pings, game messages through a lossy
// relay, a full host, silent peers, and the discovery datagrams on the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "engine/io/LittleEndian.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "tests/game/multiplayer/LinkDoubles.h"
#include "tests/game/multiplayer/TransportDoubles.h"

namespace tarn {
namespace test {
namespace {

using W = LinkPacketWriter;

class WlanTransportTest : public ::testing::Test
{
protected:
    WlanTransportTest() : Clock(100000) { GameSettings::GetInstance()->SetMultiplayerName("Hoster"); }

    // Runs frames until the client has its id (the waiting state asks for it every frame).
    int join(CWlanIPhone& host, CWlanIPhone& client, int maxFrames = 200, LossyRelay* relay = nullptr)
    {
        return runFrames(
            Clock, {&host, &client}, maxFrames, [&] { return client.GetConnectionId() != -1; }, relay);
    }

    ProfileGuard Guard;
    FakeClock Clock;
};

TEST_F(WlanTransportTest, AClientFindsItsHostJoinsAndIsPinged)
{
    TestTransport host;
    startHost(host);
    ASSERT_GE(host.GetSocket(), 0);
    ASSERT_NE(host.m_port, 0);
    EXPECT_EQ(host.GetState(), CWlanIPhone::STATE_CONNECTED);

    // An honest join is the transport's ordinary work: nothing of it is printed.
    testing::internal::CaptureStdout();
    TestTransport client;
    startClient(client, host.m_port);
    EXPECT_EQ(client.GetState(), CWlanIPhone::STATE_SEARCHING);

    const int frames = join(host, client);
    EXPECT_GT(runFrames(Clock, {&host, &client}, 40, [&] { return !host.IsJoining(0); }), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_GT(frames, 0);
    EXPECT_EQ(client.GetConnectionId(), 1);
    // The host makes the slot from the first request and answers its resend.
    EXPECT_GE(frames * k_frameMs, 500u);
    EXPECT_LE(frames * k_frameMs, 800u);
    ASSERT_NE(client.GetDevice(0), nullptr);
    EXPECT_STREQ(client.GetDevice(0)->name, "Hoster");
    EXPECT_TRUE(client.IsDeviceConnected(0));
    EXPECT_EQ(host.GetConnectedDevicesNo(), 1u);
    EXPECT_EQ(host.GetConnectionId(), 0);

    // Two pings: the host times the echo, and tells the client its time with the next one.
    ASSERT_GT(runFrames(Clock, {&host, &client}, 200, [&] { return host.m_pingNumber >= 3; }), 0);
    EXPECT_GE(host.GetPingTime(0), 0);
    EXPECT_LE(host.GetPingTime(0), static_cast<int>(2 * k_frameMs));
    EXPECT_EQ(client.GetPingTime(0), host.GetPingTime(0));

    // Game messages both ways, reliable and not.
    host.PutCustomMessageInQueue("to client", 9, 0, true);
    client.PutCustomMessageInQueue("to host", 7, 0, false);
    runFrames(Clock, {&host, &client}, 2, [] { return false; });
    EXPECT_EQ(drainGameMessages(client), (std::vector<std::string>{"to client"}));
    EXPECT_EQ(drainGameMessages(host), (std::vector<std::string>{"to host"}));
    runFrames(Clock, {&host, &client}, 40, [] { return false; });
    EXPECT_TRUE(host.m_pending[0].empty()) << "acknowledged";
}

// Sends `count` numbered reliable messages from one side, a few per frame, and collects what
// the other side takes from its queue.
struct Traffic
{
    int next = 0;
    std::map<int, int> arrivals;
    std::vector<int> order;

    void send(Comms& from, int count, int perFrame, std::uint8_t slot = 0)
    {
        for (int i = 0; i < perFrame && next < count; ++i, ++next)
        {
            const std::string payload = "msg" + std::to_string(next);
            from.PutCustomMessageInQueue(payload.data(), static_cast<std::uint32_t>(payload.size()), slot, true);
        }
    }
    void take(Comms& to)
    {
        for (const std::string& payload : drainGameMessages(to))
        {
            const int id = std::stoi(payload.substr(3));
            ++arrivals[id];
            order.push_back(id);
        }
    }
};

TEST_F(WlanTransportTest, ThroughALossyRelayEveryReliableMessageArrivesExactlyOnce)
{
    TestTransport host;
    startHost(host);
    // 20% lost, 20% doubled, 10% overtaken.
    LossyRelay relay(host.m_port, {0.2, 0.2, 0.1}, 4242);
    ASSERT_TRUE(relay.ok()) << relay.error();

    TestTransport client;
    startClient(client, relay.port());
    ASSERT_GT(join(host, client, 2000, &relay), 0);

    constexpr int k_count = 300;
    Traffic down;
    Traffic up;
    const int frames = runFrames(
        Clock, {&host, &client}, 4000,
        [&] { return static_cast<int>(down.arrivals.size()) == k_count && static_cast<int>(up.arrivals.size()) == k_count; },
        &relay,
        [&] {
            down.send(host, k_count, 4);
            up.send(client, k_count, 4);
            down.take(client);
            up.take(host);
        });
    ASSERT_GT(frames, 0) << "down " << down.arrivals.size() << ", up " << up.arrivals.size();
    for (const Traffic* t : {&down, &up})
    {
        ASSERT_EQ(t->arrivals.size(), static_cast<std::size_t>(k_count));
        for (const auto& [id, times] : t->arrivals)
            EXPECT_EQ(times, 1) << "message " << id;
    }
    EXPECT_GT(relay.counts().dropped, 100);
    EXPECT_GT(relay.counts().duplicated, 100);
    EXPECT_TRUE(client.IsDeviceConnected(0));
    EXPECT_TRUE(host.IsDeviceConnected(0));

    // With duplicates and no loss, the messages also keep their order.
    LossyRelay clean(host.m_port, {0.0, 0.5, 0.0}, 7);
    ASSERT_TRUE(clean.ok()) << clean.error();
    TestTransport second;
    startClient(second, clean.port());
    ASSERT_GT(join(host, second, 200, &clean), 0);
    Traffic ordered;
    ASSERT_GT(runFrames(
                  Clock, {&host, &second}, 400, [&] { return ordered.order.size() == 100u; }, &clean,
                  [&] {
                      ordered.send(host, 100, 2, 1);
                      ordered.take(second);
                  }),
              0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ordered.order[i], i);
}

// Strangers flood the host with datagrams (from sockets that never joined) between its client's
// states. The host reads past them within its per-frame cap, handling one stranger a frame and
// dropping the rest, so the socket never fills and the client's states come in the frame they
// were sent.
TEST_F(WlanTransportTest, AFloodFromStrangersDoesNotStarveTheClientsTraffic)
{
    TestTransport host;
    startHost(host);
    TestTransport client;
    startClient(client, host.m_port);
    ASSERT_GT(join(host, client), 0);
    drainGameMessages(host);

    std::vector<std::unique_ptr<RawPeer>> strangers;
    for (int i = 0; i < 8; ++i)
        strangers.push_back(std::make_unique<RawPeer>());
    const std::string junk(64, 'j');
    constexpr int k_frames = 60;
    constexpr int k_junkPerFrame = 120;
    int sameFrame = 0;
    int received = 0;
    for (int frame = 0; frame < k_frames; ++frame)
    {
        for (int i = 0; i < k_junkPerFrame; ++i)
            strangers[static_cast<std::size_t>(i) % strangers.size()]->sendTo(junk, host.m_port);
        const std::string state = "state " + std::to_string(frame);
        client.PutCustomMessageInQueue(state.data(), static_cast<std::uint32_t>(state.size()), 0, false);
        client.update();
        host.update();
        const std::vector<std::string> got = drainGameMessages(host);
        received += static_cast<int>(got.size());
        if (std::find(got.begin(), got.end(), state) != got.end())
            ++sameFrame;
        Clock.advance(k_frameMs);
    }
    EXPECT_GE(received, k_frames - 1);
    EXPECT_GE(sameFrame, k_frames - 2);
    EXPECT_GE(host.GetStrangerDatagrams(), static_cast<std::uint64_t>(k_frames * (k_junkPerFrame - 1)));
    EXPECT_TRUE(host.IsDeviceConnected(0));
}

TEST_F(WlanTransportTest, AFullHostRefusesTheFourthClient)
{
    GameSettings::GetInstance()->Multiplayer().SetMaxPlayers(4);
    TestTransport host;
    startHost(host);

    // The fourth client finds the host while there is room.
    TestTransport fourth;
    startClient(fourth, host.m_port);
    ASSERT_GT(runFrames(Clock, {&host, &fourth}, 20, [&] { return fourth.GetDevicesNo() == 1; }), 0);
    EXPECT_FALSE(fourth.IsDeviceConnected(0));

    TestTransport clients[3];
    for (unsigned i = 0; i < 3; ++i)
    {
        startClient(clients[i], host.m_port);
        ASSERT_GT(join(host, clients[i]), 0);
        // Its acknowledgement of the id completes the join on the host (one join at a time from
        // an address: these clients share 127.0.0.1).
        ASSERT_GT(runFrames(Clock, {&host, &clients[i]}, 40, [&] { return !host.IsJoining(i); }), 0);
    }
    EXPECT_EQ(host.CountNumDevices(), 3u);
    EXPECT_EQ(clients[2].GetConnectionId(), 3);

    // A search reaching the full host gets no answer.
    TestTransport late;
    startClient(late, host.m_port);
    runFrames(Clock, {&host, &late}, 40, [] { return false; });
    EXPECT_EQ(late.GetDevicesNo(), 0u);

    // The fourth connects and is told the host is full: 14 bytes, link message 5.
    ASSERT_GT(runFrames(Clock, {&fourth, &host}, 20, [&] { return !fourth.Shown.empty(); }), 0);
    EXPECT_EQ(fourth.Shown, (std::vector<int>{Comms::k_errorServerGone}));
    EXPECT_EQ(fourth.GetState(), CWlanIPhone::STATE_SEARCHING);
    EXPECT_FALSE(fourth.m_alreadyConnected);
    EXPECT_EQ(host.CountNumDevices(), 3u);

    RawPeer raw;
    raw.sendTo(W::connect("Fifth"), host.m_port);
    host.update();
    std::string answer;
    ASSERT_TRUE(raw.receive(answer));
    EXPECT_EQ(answer, W::serverFull());
    EXPECT_EQ(answer.size(), 14u);
}

// A fake peer asks to join from one address and several ports and then only keeps sending: it
// never acknowledges its id. The host gives that address one slot at a time, frees it when the
// join is not completed in time and makes the address wait, so a real player who comes
// meanwhile takes the host's only client slot and keeps it. The lapse is logged for the peer.
TEST_F(WlanTransportTest, AFakePeerThatKeepsSendingCannotHoldTheLastSlot)
{
    GameSettings::GetInstance()->Multiplayer().SetMaxPlayers(2);
    TestTransport host;
    startHost(host);
    std::vector<std::unique_ptr<RawPeer>> fakes;
    for (int i = 0; i < 3; ++i)
        fakes.push_back(std::make_unique<RawPeer>(0x7F000002));
    const std::string request = W().unit(true, 0, 0, 0, W::idRequest()).bytes();
    int frame = 0;
    // One datagram a frame: a request from one of its ports, or bytes that are no link unit.
    const auto fakeSends = [&]
    {
        if (++frame % 2 == 0)
            fakes[static_cast<std::size_t>(frame / 2 % 3)]->sendTo(request, host.m_port);
        else
            fakes[0]->sendTo("noise", host.m_port);
    };

    testing::internal::CaptureStdout();
    runFrames(
        Clock, {&host}, 10, [] { return false; }, nullptr, fakeSends);
    EXPECT_EQ(host.CountNumDevices(), 1u) << "one slot for the fake's address, whatever its ports";
    EXPECT_TRUE(host.IsJoining(0));

    TestTransport real;
    startClient(real, host.m_port);
    const int frames = runFrames(
        Clock, {&host, &real}, 1000, [&] { return real.GetConnectionId() != -1; }, nullptr, fakeSends);
    ASSERT_GT(frames, 0) << "the real player joins while the fake sends";
    EXPECT_EQ(real.GetConnectionId(), 1);
    EXPECT_LE(frames * k_frameMs, CWlanIPhone::k_joinMs + 1000);
    EXPECT_TRUE(real.Shown.empty()) << "not sent away while the slot was only held by a join";

    // Long past every time-out: the real player keeps the slot, the fake never gets it back.
    runFrames(
        Clock, {&host, &real}, 1200, [] { return false; }, nullptr, fakeSends);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(host.IsDeviceConnected(0));
    EXPECT_FALSE(host.IsJoining(0));
    EXPECT_EQ(ntohl(host.GetDevice(0)->address.sin_addr.s_addr), static_cast<std::uint32_t>(INADDR_LOOPBACK));
    EXPECT_EQ(host.CountNumDevices(), 1u);
    EXPECT_TRUE(real.IsDeviceConnected(0));
    int lapses = 0;
    for (std::size_t at = log.find("127.0.0.2 did not complete its join"); at != std::string::npos;
         at = log.find("127.0.0.2 did not complete its join", at + 1))
        ++lapses;
    EXPECT_EQ(lapses, 1) << log;
}

// A join's time runs while the host runs: a host held for longer than a join may take (a
// stopped or stalled process) still completes the join it had under way.
TEST_F(WlanTransportTest, AHostThatWasHeldKeepsTheJoinItHadUnderWay)
{
    TestTransport host;
    startHost(host);
    TestTransport client;
    startClient(client, host.m_port);
    ASSERT_GT(runFrames(Clock, {&host, &client}, 100,
                        [&]
                        {
                            client.GetConnectionId();
                            return host.CountNumDevices() == 1u;
                        }),
              0);
    ASSERT_TRUE(host.IsJoining(0));
    Clock.advance(2 * CWlanIPhone::k_joinMs);
    host.update();
    EXPECT_TRUE(host.IsDeviceConnected(0));
    ASSERT_GT(join(host, client), 0);
    EXPECT_GT(runFrames(Clock, {&host, &client}, 40, [&] { return !host.IsJoining(0); }), 0);
}

TEST_F(WlanTransportTest, SilentPeersAreDroppedAfterFifteenSeconds)
{
    TestTransport host;
    startHost(host);
    TestTransport client;
    startClient(client, host.m_port);
    ASSERT_GT(join(host, client), 0);

    // 15 s of silence on both sides. What is waiting on the sockets does not count: the
    // time-out is checked before reading.
    Clock.advance(CWlanIPhone::k_peerTimeoutMs + 1);
    host.update();
    client.update();
    EXPECT_FALSE(host.IsDeviceConnected(0));
    EXPECT_EQ(host.CountNumDevices(), 0u);
    EXPECT_FALSE(client.IsDeviceConnected(0));
    EXPECT_EQ(client.GetDevice(0), nullptr);
}

// Whatever a known peer sends keeps it from its time-out; a pass that met a stranger makes the
// update's result false. Disconnect closes and empties the link but leaves its state; CleanUp
// leaves the count of connections, which only Disconnect calls lower.
TEST_F(WlanTransportTest, WhatAPeerSendsKeepsItAndWhatTheLinkCallsLeave)
{
    TestTransport host;
    startHost(host);
    TestTransport client;
    startClient(client, host.m_port);
    ASSERT_GT(join(host, client), 0);
    ASSERT_GT(runFrames(Clock, {&host, &client}, 40, [&] { return !host.IsJoining(0); }), 0);

    const sockaddr_in peer = host.GetDevice(0)->address;
    for (int second = 0; second < 20; ++second)
    {
        Clock.advance(1000);
        host.OnDatagram(reinterpret_cast<const std::uint8_t*>("noise"), 5, peer);
        EXPECT_TRUE(host.update());
    }
    EXPECT_TRUE(host.IsDeviceConnected(0)) << "20 s of bytes that are no link unit";

    RawPeer stranger(0x7F000003);
    stranger.sendTo("stranger", host.m_port);
    EXPECT_FALSE(host.update());
    EXPECT_TRUE(host.update());

    client.Disconnect(0);
    EXPECT_EQ(client.GetSocket(), -1);
    EXPECT_EQ(client.GetDevicesNo(), 0u);
    EXPECT_FALSE(client.m_alreadyConnected);
    EXPECT_EQ(client.GetState(), CWlanIPhone::STATE_CONNECTED);

    host.CleanUp();
    EXPECT_EQ(host.GetState(), CWlanIPhone::STATE_IDLE);
    EXPECT_FALSE(host.IsDeviceConnected(0));
    EXPECT_FALSE(host.m_alreadyConnected);
    EXPECT_EQ(host.m_connectedCount, 1u);
}

TEST_F(WlanTransportTest, WifiOffForMoreThanFiveWatchesWithNobodyConnectedLosesTheLink)
{
    TestTransport link;
    link.WifiOn = false;
    for (int watch = 1; watch <= 5; ++watch)
    {
        Clock.advance(CWlanIPhone::k_wifiWatchMs + 1);
        link.update();
    }
    EXPECT_FALSE(link.m_linkLost);
    link.WifiOn = true;
    Clock.advance(CWlanIPhone::k_wifiWatchMs + 1);
    link.update();
    link.WifiOn = false;
    for (int watch = 1; watch <= 6; ++watch)
    {
        EXPECT_FALSE(link.m_linkLost) << watch;
        Clock.advance(CWlanIPhone::k_wifiWatchMs + 1);
        link.update();
    }
    EXPECT_TRUE(link.m_linkLost);
}

TEST_F(WlanTransportTest, TheHostAnswersEveryDiscoveryWithItsSettingsAndName)
{
    MultiplayerMatchSettings& settings = GameSettings::GetInstance()->Multiplayer();
    settings.SetWorldId(WorldSynchronizer::MapIndexToWorldId(1));
    settings.SetMaxPlayers(6);
    TestTransport host;
    startHost(host);

    char text[MultiplayerMatchSettings::k_gameParamSize];
    const int length = settings.WriteToGameParam(text);
    ASSERT_GT(length, 0);
    RawPeer raw;
    for (int i = 0; i < 2; ++i)
    {
        raw.sendTo(W::discovery(), host.m_port);
        host.update();
        std::string answer;
        ASSERT_TRUE(raw.receive(answer)) << i;
        EXPECT_EQ(answer, W::discoveryAnswer(std::string(text, static_cast<std::size_t>(length)), "Hoster"));
    }
    // Neither the searches nor a connect datagram make a slot.
    raw.sendTo(W::connect("Raw"), host.m_port);
    host.update();
    EXPECT_EQ(host.CountNumDevices(), 0u);
}

TEST_F(WlanTransportTest, DiscoveryAnswersAreReadWithinTheirLength)
{
    struct Case
    {
        const char* what;
        std::string answer;
        bool kept;
        int worldId;
        int matchType;
        const char* name;
    };
    const std::string full = "1|2|15|10|3|0|1|0|2|6";
    const Case cases[] = {
        {"no text", W::discoveryAnswer("", "Alpha"), true, -1, 0, "Alpha"},
        {"settings", W::discoveryAnswer(full, "Beta"), true, 2750, 2, "Beta"},
        {"the text ends at its length", W::discoveryAnswer("2|1", "77"), true, 2760, 1, "77"},
        {"length -1", W::discoveryAnswer(full, "Gamma", -1), false, 0, 0, ""},
        {"length 10^9", W::discoveryAnswer(full, "Delta", 1000000000), false, 0, 0, ""},
        {"length past the end", W::discoveryAnswer("1|2", "", 4), false, 0, 0, ""},
        {"too short", W::discovery() + std::string("\0\0\1", 3), false, 0, 0, ""},
        {"no tag", std::string("\x39\x11\x02\x01", 4) + std::string(6, '\0'), false, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPeer fake;
        TestTransport client;
        startClient(client, fake.Port);
        std::string discovery;
        ASSERT_TRUE(fake.receive(discovery));
        EXPECT_EQ(discovery, W::discovery());
        fake.reply(c.answer);
        client.update();
        if (!c.kept)
        {
            EXPECT_EQ(client.GetDevicesNo(), 0u);
            continue;
        }
        ASSERT_EQ(client.GetDevicesNo(), 1u);
        const DeviceDetails* device = client.GetDevice(0);
        EXPECT_STREQ(device->name, c.name);
        EXPECT_EQ(device->settings.GetWorldId(), c.worldId);
        EXPECT_EQ(device->settings.GetMatchType(), c.matchType);
        EXPECT_TRUE(client.m_answered[0]);
    }
}

TEST_F(WlanTransportTest, PeersAreFoundByFamilyPortAndAddress)
{
    TestTransport link;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(4000);
    for (int i = 0; i < 2; ++i)
    {
        DeviceDetails* device = new DeviceDetails();
        device->address = a;
        device->address.sin_port = htons(static_cast<std::uint16_t>(4000 + i));
        device->hasAddress = true;
        ASSERT_TRUE(link.AddDevice(device, -1, false, false));
    }
    EXPECT_EQ(link.FindDevice(a), 0);
    a.sin_port = htons(4001);
    EXPECT_EQ(link.FindDevice(a), 1);
    a.sin_port = htons(4002);
    EXPECT_EQ(link.FindDevice(a), -1);
    a.sin_port = htons(4000);
    a.sin_addr.s_addr = htonl(0x7F000002);
    EXPECT_EQ(link.FindDevice(a), -1);

    // Nothing goes to a slot that is not connected.
    EXPECT_FALSE(link.SendData(reinterpret_cast<const std::uint8_t*>("x"), 1, 0, false));
    EXPECT_FALSE(link.SendData(reinterpret_cast<const std::uint8_t*>("x"), 1, Comms::k_allSlots, false));
}

TEST_F(WlanTransportTest, TheLocalNameIsTheHostNameUpToItsFirstDot)
{
    TestTransport link;
    const std::string name = link.GetLocalDeviceName();
    EXPECT_EQ(name.find('.'), std::string::npos);
    EXPECT_LE(name.size(), 29u);
    link.SetLocalDeviceName("a-name-that-is-longer-than-twenty-nine-characters");
    EXPECT_STREQ(link.GetLocalDeviceName(), "a-name-that-is-longer-than-tw");
}

} // namespace
} // namespace test
} // namespace tarn
