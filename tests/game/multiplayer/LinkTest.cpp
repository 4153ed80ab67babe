// The reliable packet layer without sockets: acknowledgement bits, the send window and
// resends, duplicates, the receive queue, datagram parsing, connection ids, pings, the
// server-gone message and the device list.

#include <gtest/gtest.h>

#include "tests/game/multiplayer/LinkDoubles.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLogger.h"

namespace tarn {
namespace test {
namespace {

using W = LinkPacketWriter;

// Builds a receive record from numbers in whatever order the caller gives. They must differ from
// each other, because insertSorted returns false for a number already in the list and the
// expectation then fails.
std::list<Comms::PacketInfo> receivedList(std::initializer_list<std::uint32_t> numbers)
{
    std::list<Comms::PacketInfo> list;
    for (std::uint32_t n : numbers)
        EXPECT_TRUE(Comms::insertSorted(list, n));
    return list;
}

TEST(LinkAckTest, AcknowledgementBitsAndSortedInsert)
{
    EXPECT_EQ(Comms::getAck({}), 0u);
    // Bit k stands for the number k below the highest. With 13 highest, 13, 12 and 10 set bits 0,
    // 1 and 3, so 1 + 2 + 8 = 0xB; the clear bit 2 is the missing 11.
    EXPECT_EQ(Comms::getAck(receivedList({13, 10, 12})), 0xBu);
    // Entries more than 31 below the highest have no bit.
    EXPECT_EQ(Comms::getAck(receivedList({100, 68, 69})), 0x80000001u);

    std::list<Comms::PacketInfo> list = receivedList({5, 1, 9, 7});
    // A refused repeat must also leave the list as it was, which the order check below confirms.
    EXPECT_FALSE(Comms::insertSorted(list, 7));
    std::vector<std::uint32_t> order;
    for (const Comms::PacketInfo& info : list)
        order.push_back(info.sequence);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 5, 7, 9}));
}

// Each test gets a fresh link with no peers, so its first reliable packet has number 0. Time moves
// by hand through Clock, which lets the tests sit exactly on a timeout or one millisecond past it.
class LinkTest : public ::testing::Test
{
protected:
    LinkTest() : Clock(10000) {}

    // n reliable game messages "m0", "m1", ... to slot 0.
    void sendReliable(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const std::string payload = "m" + std::to_string(i);
            Link.PutCustomMessageInQueue(payload.data(), static_cast<std::uint32_t>(payload.size()), 0, true);
        }
    }

    // Declared before Link so that it is constructed first and destroyed last; the clock is in
    // place for the link's whole life.
    FakeClock Clock;
    RecordingLink Link;
};

TEST_F(LinkTest, TheThirtyThirdPacketWaitsForTheOldestAcknowledgement)
{
    Link.addPeer(0);
    // Numbers 0 to 31 fill the window and go out at once. Number 32 is 32 above the oldest pending
    // one, so it is kept in m_pending with its sent flag clear.
    sendReliable(33);
    ASSERT_EQ(Link.SentData.size(), 32u);
    EXPECT_EQ(Link.m_pending[0].size(), 33u);
    EXPECT_FALSE(Link.m_pending[0].back().sent);
    Link.update();
    EXPECT_EQ(Link.SentData.size(), 32u) << "still 32 above the oldest";

    // The peer acknowledges number 0 alone.
    Link.receive(W().unit(false, 0, 0, 0, W::ack(0, 0, 1)).bytes(), 0);
    EXPECT_EQ(Link.m_pending[0].size(), 32u);
    // Cleared so that what follows holds just what update sends. The oldest pending number is now
    // 1, and 32 - 1 = 31 lets number 32 go.
    Link.SentData.clear();
    Link.update();
    ASSERT_EQ(Link.SentData.size(), 1u);
    EXPECT_EQ(sequenceOf(Link.SentData[0].bytes), 32u);

    // Unacknowledged packets go again every 500 ms, not sooner.
    Link.SentData.clear();
    Clock.advance(500);
    Link.update();
    // Byte 13 is the message type, right after the 13-byte unit header. A lone acknowledgement may
    // go out at this point, since its 200 ms wait is over, but no resend may.
    EXPECT_TRUE(Link.SentData.empty() || Link.SentData[0].bytes[13] == Comms::MSG_ACK);
    Clock.advance(1);
    Link.SentData.clear();
    Link.update();
    // Numbers 1 to 32 were all last sent at the same clock reading, so they fall due together at
    // 501 ms.
    EXPECT_EQ(Link.SentData.size(), 32u);
}

TEST_F(LinkTest, ReliablePacketsCarryTheReceivedNumbersAndLoneAcksFollow)
{
    Link.addPeer(0);
    Link.receive(W().unit(true, 10, 0, 0, W::startMatch()).unit(true, 12, 0, 0, W::startMatch()).bytes(), 0);
    Link.receive(W().unit(true, 13, 0, 0, W::startMatch()).bytes(), 0);
    // The acknowledgement fields ride on the link's own next reliable packet: its number is 0, the
    // highest received is 13, and the bits are 0xB because 10, 12 and 13 came and 11 did not.
    sendReliable(1);
    ASSERT_EQ(Link.SentData.size(), 1u);
    const W expected = W().unit(true, 0, 13, 0xB, W::game("m0"));
    EXPECT_EQ(Link.SentData[0].bytes, expected.bytes());

    // Nothing reliable for more than 200 ms: an acknowledgement message goes alone.
    Link.SentData.clear();
    Clock.advance(201);
    Link.update();
    ASSERT_EQ(Link.SentData.size(), 1u);
    // The packet "m0" is still unacknowledged but only 201 ms old, short of its 500 ms resend, so
    // the acknowledgement is the single datagram here. It travels as an unreliable unit and
    // repeats the same 13 and 0xB.
    EXPECT_EQ(Link.SentData[0].bytes, W().unit(false, 0, 0, 0, W::ack(1, 13, 0xB)).bytes());
}

TEST_F(LinkTest, ADuplicateIsQueuedOnceAndItsAcknowledgementsAreIgnored)
{
    Link.addPeer(0);
    // Leaves numbers 0 and 1 pending. The first copy of packet 5 acknowledges 0 and the second
    // names 1, so the pending count tells whether the duplicate's header was used.
    sendReliable(2);
    Link.receive(W().unit(true, 5, 0, 1, W::game("hello")).bytes(), 0);
    EXPECT_EQ(Link.m_pending[0].size(), 1u) << "number 0 acknowledged";
    Link.receive(W().unit(true, 5, 1, 1, W::game("hello")).bytes(), 0);
    EXPECT_EQ(Link.m_pending[0].size(), 1u) << "the duplicate's acknowledgement of 1 is ignored";
    EXPECT_EQ(Link.drain(), (std::vector<std::string>{"hello"}));
}

// An unreliable unit whose header fields 1 to 12 hold these numbers: they carry meaning only in a
// reliable unit, so a receiver reads none of them.
std::string unreliableUnit(std::uint32_t a, std::uint32_t b, const std::string& message)
{
    // All 32 acknowledgement bits are set on purpose: if a receiver did read them, pending packets
    // numbered b and just below would vanish and the tests would notice.
    std::string unit = W().unit(true, a, b, 0xFFFFFFFFu, message).bytes();
    // Byte 0 is the reliable flag. Clearing it after the unit is built leaves the numbers in bytes
    // 1 to 12 untouched.
    unit[0] = 0;
    return unit;
}

// A copy of a reliable packet that comes after 32 newer ones has left the kept record: the
// sender's window says it was received before, so it is not handed up again.
TEST_F(LinkTest, AVeryLateReliableCopyIsStillADuplicate)
{
    Link.addPeer(0);
    for (std::uint32_t n = 0; n <= 32; ++n)
        Link.receive(W().unit(true, n, 0, 0, W::game("m" + std::to_string(n))).bytes(), 0);
    // Emptied here so that anything found in the queue later can come only from the repeated
    // copies.
    EXPECT_EQ(Link.drain().size(), 33u);
    Link.receive(W().unit(true, 0, 0, 0, W::game("m0")).bytes(), 0);
    Link.receive(W().unit(true, 1, 0, 0, W::game("m1")).bytes(), 0);
    // The two copies sit on both sides of the edge. With 32 highest, number 1 is 31 below and
    // still has an acknowledgement bit, while number 0 is 32 below and has none.
    EXPECT_TRUE(Link.drain().empty());
}

TEST_F(LinkTest, BroadcastReachesConnectedSlotsEachWithItsOwnNumber)
{
    Link.addPeer(0);
    Link.addPeer(1, false);
    Link.addPeer(2);
    Link.PutCustomMessageInQueue("x", 1, Comms::k_allSlots, true);
    ASSERT_EQ(Link.SentData.size(), 2u);
    EXPECT_EQ(Link.SentData[0].slot, 0u);
    EXPECT_EQ(sequenceOf(Link.SentData[0].bytes), 0u);
    EXPECT_EQ(Link.SentData[1].slot, 2u);
    // Slot 2's first packet has number 1 because the slots draw from one counter. A peer can
    // therefore see gaps in the numbers it gets without any packet being lost.
    EXPECT_EQ(sequenceOf(Link.SentData[1].bytes), 1u);

    // Unreliable: nothing kept; bytes 1 to 12 of the header are zero.
    Link.SentData.clear();
    Link.PutCustomMessageInQueue("y", 1, 2, false);
    Link.PutCustomMessageInQueue("z", 1, 2, false);
    ASSERT_EQ(Link.SentData.size(), 2u);
    EXPECT_EQ(Link.SentData[0].bytes, W().unit(false, 0, 0, 0, W::game("y")).bytes());
    EXPECT_EQ(Link.SentData[1].bytes, W().unit(false, 0, 0, 0, W::game("z")).bytes());
    // The one kept packet is the reliable "x" from the broadcast; "y" and "z" added nothing.
    EXPECT_EQ(Link.m_pending[2].size(), 1u);
}

// Unreliable game messages (world states) are handed up as they arrive, in any order and as often
// as they come: the header fields of an unreliable unit are not read.
TEST_F(LinkTest, UnreliableMessagesAreTakenAsTheyComeWhateverTheirHeader)
{
    Link.addPeer(0);
    // The reliable row stands between unreliable ones to show that neither kind holds the other
    // back. Its number 0 appears in one reliable row only, since a second would be dropped as a
    // duplicate.
    const struct
    {
        bool reliable;
        std::uint32_t a;
        std::uint32_t b;
        const char* text;
    } units[] = {
        {false, 2, 0, "state 2"},
        {false, 2, 0, "state 2 again"},
        {false, 1, 0, "state 1 late"},
        {false, 0, 0, "zero header"},
        {true, 0, 0, "respawn"},
        {false, 3, 0, "state 3 before the respawn"},
        {false, 7, 9, "state with other numbers"},
    };
    std::vector<std::string> expected;
    for (const auto& u : units)
    {
        Link.receive(u.reliable ? W().unit(true, u.a, 0, 0, W::game(u.text)).bytes()
                                : unreliableUnit(u.a, u.b, W::game(u.text)),
                     0);
        expected.push_back(u.text);
    }
    EXPECT_EQ(Link.drain(), expected);
    // Nothing an unreliable unit carries acknowledges a pending packet.
    Link.PutCustomMessageInQueue("r", 1, 0, true);
    // The pending "r" has number 0 and this unit carries 0 with all bits set, so reading its
    // header would empty the pending list.
    Link.receive(unreliableUnit(5, 0, W::game("s")), 0);
    EXPECT_EQ(Link.m_pending[0].size(), 1u);
}

TEST_F(LinkTest, GameMessageSizes)
{
    Link.addPeer(0);
    ScopedGlobalLogger log;
    const std::string largest(Comms::k_maxCustomPayload, 'a');
    Link.PutCustomMessageInQueue(largest.data(), static_cast<std::uint32_t>(largest.size()), 0, true);
    ASSERT_EQ(Link.SentData.size(), 1u);
    // A full packet is the 13-byte header, one type byte, two length bytes and the payload, so the
    // two constants have to change together.
    EXPECT_EQ(Link.SentData[0].bytes.size(), static_cast<std::size_t>(Comms::k_maxPacketSize));

    const std::string tooLong(Comms::k_maxCustomPayload + 1, 'a');
    Link.PutCustomMessageInQueue(tooLong.data(), static_cast<std::uint32_t>(tooLong.size()), 0, true);
    EXPECT_EQ(Link.SentData.size(), 1u);
    // Putting a message back is held to the same limit as sending one, and reports the refusal
    // through its result.
    EXPECT_FALSE(Link.RequeueCustomMessage(tooLong.data(), static_cast<std::uint32_t>(tooLong.size()), 0));
    EXPECT_TRUE(log.logger().contains("not sent"));

    // The largest arrives whole.
    RecordingLink other;
    other.addPeer(0);
    other.receive(Link.SentData[0].bytes, 0);
    EXPECT_EQ(other.drain(), (std::vector<std::string>{largest}));
}

TEST_F(LinkTest, DatagramsAreReadUnitByUnitUntilOneIsBroken)
{
    Link.addPeer(0);
    struct Case
    {
        const char* what;
        std::string datagram;
        std::vector<std::string> queued;
    };
    const std::string good = W().unit(false, 0, 0, 0, W::game("a")).bytes();
    std::string runsPast = W().unit(false, 0, 0, 0, W::game("abcdef")).bytes();
    // The length field still says 9 (type, two length bytes, six characters) but only 7 of those
    // bytes remain.
    runsPast.resize(runsPast.size() - 2);
    // A message's length counts its type byte and its two length bytes, so 3 is an empty payload
    // and the smallest accepted. After a broken unit the start of the next one is unknown, so a
    // good unit behind it is dropped too, while those before it stay queued.
    const Case cases[] = {
        {"two units", W().raw(good).unit(true, 3, 0, 0, W::game("b")).bytes(), {"a", "b"}},
        {"a unit that runs past the end", W().raw(good).raw(runsPast).bytes(), {"a"}},
        {"length 2", W().raw(good).unit(false, 0, 0, 0, W::game("", 2)).raw(good).bytes(), {"a"}},
        {"length 0", W().unit(false, 0, 0, 0, W::game("", 0)).raw(good).bytes(), {}},
        {"length 499", W().unit(false, 0, 0, 0, W::game(std::string(496, 'z'), 499)).bytes(), {}},
        {"length 65535", W().unit(false, 0, 0, 0, W::game("q", 65535)).bytes(), {}},
        {"length 3", W().unit(false, 0, 0, 0, W::game("")).raw(good).bytes(), {"", "a"}},
        {"type 0", W().unit(false, 0, 0, 0, std::string(1, '\0')).raw(good).bytes(), {}},
        {"type 8", W().unit(false, 0, 0, 0, std::string(1, '\x08')).raw(good).bytes(), {}},
        {"a header alone", W().raw(good).raw(std::string(13, '\0')).bytes(), {"a"}},
        {"a cut ping", W().raw(good).unit(false, 0, 0, 0, W::ping(1, 2).substr(0, 5)).bytes(), {"a"}},
        {"a type byte without its length", W().unit(false, 0, 0, 0, std::string(1, '\x07')).bytes(), {}},
        {"empty", std::string(), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share one link. Draining after each keeps their queues apart, but received
        // numbers are remembered, so a new reliable row needs a number other than 3.
        Link.receive(c.datagram, 0);
        EXPECT_EQ(Link.drain(), c.queued);
    }
}

TEST_F(LinkTest, AFullQueueSkipsUnitsUntilThereIsRoom)
{
    Link.addPeer(0);
    // The three bytes are type 7 and a little-endian length of 3, a game message with no payload.
    // The size is passed separately because the bytes include a zero.
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE(Link.QueuePut(reinterpret_cast<const std::uint8_t*>("\x07\x03\x00"), 3, 0)) << i;
    EXPECT_TRUE(Link.QueueIsFull());
    EXPECT_FALSE(Link.QueuePut(reinterpret_cast<const std::uint8_t*>("\x07\x03\x00"), 3, 0));

    const std::string packet = W().unit(true, 9, 0, 0, W::game("late")).bytes();
    Link.receive(packet, 0);
    EXPECT_TRUE(Link.m_received[0].empty()) << "no acknowledgement, so the peer resends";
    std::uint32_t length = 0;
    std::uint8_t sender = 0;
    ASSERT_NE(Link.GetCustomMessageInQueue(length, sender), nullptr);
    // The same packet is accepted now because the first try left no trace in m_received; had it
    // been recorded, this copy would count as a duplicate and the message would be lost.
    Link.receive(packet, 0);
    const std::vector<std::string> all = Link.drain();
    // One of the 127 entries was taken out and "late" came in behind the other 126.
    ASSERT_EQ(all.size(), 127u);
    EXPECT_EQ(all.back(), "late");

    // Empty: null, and the out values stay as they were.
    length = 77;
    sender = 9;
    EXPECT_EQ(Link.GetCustomMessageInQueue(length, sender), nullptr);
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(sender, 9);

    // An entry that is no game message is dropped.
    Link.QueuePut(reinterpret_cast<const std::uint8_t*>("\x06"), 1, 0);
    // Null therefore does not prove that the queue was empty: a dropped entry gives it too. Loops
    // that drain the queue should test QueueIsEmpty.
    EXPECT_EQ(Link.GetCustomMessageInQueue(length, sender), nullptr);
    EXPECT_TRUE(Link.QueueIsEmpty());

    ASSERT_TRUE(Link.RequeueCustomMessage("again", 5, 4));
    const std::uint8_t* payload = Link.GetCustomMessageInQueue(length, sender);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), length), "again");
    // The sender slot given when putting the message back is the one returned with it.
    EXPECT_EQ(sender, 4);
}

TEST_F(LinkTest, AClientAsksForItsIdOnceAndTheHostAnswersSlotPlusOne)
{
    Link.addPeer(0);
    EXPECT_EQ(Link.GetConnectionId(), -1);
    EXPECT_EQ(Link.GetConnectionId(), -1);
    ASSERT_EQ(Link.SentData.size(), 1u) << "one request";
    EXPECT_EQ(Link.SentData[0].bytes, W().unit(true, 0, 0, 0, W::idRequest()).bytes());
    // The answer does two jobs: it delivers the id 3, and its header acknowledges number 0, which
    // removes the request from the pending list.
    Link.receive(W().unit(true, 4, 0, 1, W::connectionId(3)).bytes(), 0);
    EXPECT_EQ(Link.GetConnectionId(), 3);
    EXPECT_TRUE(Link.m_pending[0].empty());

    RecordingLink host;
    host.m_isHost = true;
    host.addPeer(2);
    host.receive(W().unit(true, 0, 0, 0, W::idRequest()).bytes(), 2);
    ASSERT_EQ(host.SentData.size(), 1u);
    // Slot 2 gets id 3, as the host keeps 0 for itself. The reply's bit 0 already covers the
    // request, so the request is recorded as received before the answer is built.
    EXPECT_EQ(host.SentData[0].bytes, W().unit(true, 0, 0, 1, W::connectionId(3)).bytes());
    EXPECT_EQ(host.GetConnectionId(), 0);
    EXPECT_EQ(host.ClientIdToConnectionId(2), 3);
    EXPECT_EQ(host.ConnectionIdToClientId(3), 2);
    EXPECT_EQ(Link.ClientIdToConnectionId(2), 0);

    // A client without a host asks nothing.
    RecordingLink alone;
    EXPECT_EQ(alone.GetConnectionId(), -1);
    EXPECT_TRUE(alone.SentData.empty());
}

TEST_F(LinkTest, PingsAreEchoedAndOnlyTheLatestIsTimed)
{
    RecordingLink host;
    host.m_isHost = true;
    host.addPeer(1);
    host.m_pingTime[1] = 25;
    host.SendPingPachet(1);
    // SendPingPachet leaves the number alone, so the caller advances it after sending. An echo
    // counts as the latest when its number is one below m_pingNumber.
    ++host.m_pingNumber;
    ASSERT_EQ(host.SentData.size(), 1u);
    EXPECT_EQ(host.SentData[0].bytes, W().unit(false, 0, 0, 0, W::ping(0, 25)).bytes());

    // The client keeps the host's measure and echoes the same bytes.
    Link.addPeer(0);
    Link.receive(host.SentData[0].bytes, 0);
    EXPECT_EQ(Link.GetPingTime(0), 25);
    ASSERT_EQ(Link.SentData.size(), 1u);
    EXPECT_EQ(Link.SentData[0].bytes, host.SentData[0].bytes);

    Clock.advance(40);
    host.receive(Link.SentData[0].bytes, 1);
    EXPECT_EQ(host.GetPingTime(1), 40);
    // An older echo is ignored.
    host.SendPingPachet(1);
    ++host.m_pingNumber;
    Clock.advance(10);
    host.receive(Link.SentData[0].bytes, 1);
    // The echo still carries number 0 while the latest ping is number 1. Taking it would have
    // changed the 40 to a newer measure.
    EXPECT_EQ(host.GetPingTime(1), 40);
}

// The message box is all the player learns of it: the link logs nothing.
TEST_F(LinkTest, ServerGoneShowsTheErrorAndSearchesAgain)
{
    Link.addPeer(0);
    ScopedGlobalLogger log;
    // This message is handed over as it is, without the unit header that the other messages have.
    Link.receive(W::serverFull(), 0);
    EXPECT_EQ(log.logger().texts(), std::vector<std::string>{});
    EXPECT_EQ(Link.Shown, (std::vector<int>{Comms::k_errorServerGone}));
    EXPECT_FALSE(Link.IsDeviceConnected(0));
    EXPECT_FALSE(Link.m_alreadyConnected);
    EXPECT_EQ(Link.m_connectedCount, 0u);
    EXPECT_EQ(Link.Discoveries, 1);
    EXPECT_EQ(Link.GetDevicesNo(), 0u) << "the host never answered since the last refresh";
}

TEST_F(LinkTest, AClientWithAHostTextSearchesUntilItConnects)
{
    std::snprintf(Link.m_hostName, sizeof(Link.m_hostName), "127.0.0.1");
    Link.update();
    EXPECT_EQ(Link.Discoveries, 1);
    // The double's DiscoverServers only counts calls and does not note the time, so the test sets
    // it. From here 250 ms is still too early and 251 ms is enough.
    Link.m_lastDiscoveryTime = Clock.now();
    Clock.advance(250);
    Link.update();
    EXPECT_EQ(Link.Discoveries, 1);
    Clock.advance(1);
    Link.update();
    EXPECT_EQ(Link.Discoveries, 2);
}

TEST(LinkDevicesTest, TheDeviceList)
{
    RecordingLink link;
    link.addPeer(0, false, "zero");
    link.addPeer(2, false, "two");
    link.addPeer(3, true, "three");
    // GetDevicesNo is the highest used slot plus one, so the hole at slot 1 is included;
    // CountNumDevices counts the records themselves.
    EXPECT_EQ(link.GetDevicesNo(), 4u);
    EXPECT_EQ(link.CountNumDevices(), 3u);
    EXPECT_EQ(link.GetConnectedDevicesNo(), 1u);

    // Name match: refused without replace, replaced in place with it.
    DeviceDetails* twin = new DeviceDetails();
    std::strcpy(twin->name, "two");
    // A refused record stays with the caller, which is why the same pointer can be offered again
    // on the next line.
    EXPECT_FALSE(link.AddDevice(twin, -1, false, true));
    EXPECT_TRUE(link.AddDevice(twin, -1, true, true));
    EXPECT_EQ(link.GetDevice(2), twin);

    // Closing the hole moves "three" from slot 3 to slot 2, but the connected marks belong to
    // slots and do not move with the records.
    link.RemoveHolesInDevicesList();
    EXPECT_EQ(link.GetDevicesNo(), 3u);
    EXPECT_STREQ(link.GetDevice(0)->name, "zero");
    EXPECT_STREQ(link.GetDevice(1)->name, "two");
    EXPECT_STREQ(link.GetDevice(2)->name, "three");

    std::vector<std::string> names;
    for (DeviceDetails* d = link.SelectFirstDevice(); d; d = link.GetNextDevice())
        names.push_back(d->name);
    EXPECT_EQ(names, (std::vector<std::string>{"zero", "two", "three"}));

    link.MoveDeviceToSlotZero(2);
    EXPECT_STREQ(link.GetDevice(0)->name, "three");

    link.m_answered[1] = true;
    // Keeps the records whose slot has answered, moves them to the front and clears the marks for
    // the next round. Here "two" goes from slot 1 to slot 0.
    link.UpdateServerDiscoveredList();
    EXPECT_EQ(link.GetDevicesNo(), 1u);
    EXPECT_STREQ(link.GetDevice(0)->name, "two");
    EXPECT_FALSE(link.m_answered[1]);

    // Appending stops at 31 records.
    link.ClearDevicesList();
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(link.AddDevice(new DeviceDetails(), -1, false, false));
    DeviceDetails* extra = new DeviceDetails();
    EXPECT_FALSE(link.AddDevice(extra, -1, false, false));
    delete extra;
    // Slot 31 can be filled only by naming it, as the limit of 31 applies to appending.
    EXPECT_TRUE(link.AddDevice(new DeviceDetails(), 31, false, false));
    EXPECT_EQ(link.GetDevicesNo(), 32u);

    // A removed record takes its slot's state with it.
    link.Connected(5);
    link.m_pingTime[5] = 9;
    link.PutCustomMessageInQueue("p", 1, 5, true);
    link.RemoveDevice(5);
    EXPECT_TRUE(link.m_pending[5].empty());
    EXPECT_EQ(link.m_pingTime[5], 0);
    EXPECT_TRUE(link.IsDeviceConnected(5)) << "the mark is the caller's";
    // Slot 3 kept the mark of the first "three" all along.
    link.RemoveUnconnectedDevices();
    EXPECT_EQ(link.CountNumDevices(), 1u);
    EXPECT_NE(link.GetDevice(3), nullptr);
    // The survivor stays in slot 3, so the count is 3 + 1: removing unconnected records does not
    // close the holes.
    EXPECT_EQ(link.GetDevicesNo(), 4u);
}

TEST(LinkDevicesTest, DisconnectCountsDownEvenForAClearMark)
{
    RecordingLink link;
    link.addPeer(0);
    link.addPeer(1);
    link.Disconnect(1);
    EXPECT_TRUE(link.m_alreadyConnected);
    link.Disconnect(1);
    EXPECT_EQ(link.m_connectedCount, 0u);
    EXPECT_FALSE(link.m_alreadyConnected);
    // The count went from 2 to 1 to 0 and now stays there; it is unsigned and must not wrap below
    // zero.
    link.Disconnect(1);
    EXPECT_EQ(link.m_connectedCount, 0u);
    EXPECT_TRUE(link.IsDeviceConnected(0));

    // A ping time of -1 means no answer yet. One such connected slot is enough to make the check
    // fail, whereas slot 1, which was never set to -1, does not hold it up.
    link.m_pingTime[0] = -1;
    link.Connected(1);
    EXPECT_FALSE(link.AreAllPingsReceived());
    link.m_pingTime[0] = 3;
    EXPECT_TRUE(link.AreAllPingsReceived());
}

} // namespace
} // namespace test
} // namespace tarn
