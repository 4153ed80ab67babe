// Lobby packets built and read field by field, against frames of the lobby frame writer; the
// fixed packet of the one-byte framing; and the game parameters packed from "oconf.bar".

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DefaultDataPacket.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/CLobbyParameterAndQuery.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/src/libs/Kestrel/LobbyTestSupport.h"
#include "tools/writers/LobbyFrameWriter.h"

using namespace kestrel_test;
using tarn::test::LobbyBody;

namespace
{

// The tests hand in temporaries and read the packet afterwards, so they rely on setMessageBody
// keeping its own copy of the bytes. The body goes in without the two-byte length that heads a
// packed frame.
std::unique_ptr<DataPacketLobby> received(const std::string& body)
{
    auto packet = std::make_unique<DataPacketLobby>();
    packet->setMessageBody(reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
    return packet;
}

TEST(LobbyPacket, WritesEachFieldByItsEncoding)
{
    // Each expected string is the whole frame after packMessage: a two-byte big-endian length that
    // does not count itself, then the fields. For InitMessage(9) the length is 6, for the bytes 01
    // 02 and the four-byte type. The literals holding zero bytes are given an explicit size,
    // because the plain std::string constructor would stop at the first one.
    struct Case
    {
        const char* name;
        std::function<void(DataPacketLobby&)> build;
        std::string expected;
    };
    // The sub-packet is left unpacked, and its three body bytes are nested behind a short length
    // of their own, giving 00 05 00 03 78 79 7A. The lambda below captures the pointer by
    // reference, so it has to outlive the loop.
    auto sub = std::make_shared<DataPacketLobby>();
    sub->setMessageBody(reinterpret_cast<const unsigned char*>("xyz"), 3);
    const Case cases[] = {
        {"message type", [](DataPacketLobby& p) { p.InitMessage(9); },
         std::string("\x00\x06\x01\x02\x00\x00\x00\x09", 8)},
        {"float is little-endian", [](DataPacketLobby& p) { p.addFloat(1.0f); },
         std::string("\x00\x04\x00\x00\x80\x3F", 6)},
        {"int is big-endian", [](DataPacketLobby& p) { p.addInt(1); }, std::string("\x00\x04\x00\x00\x00\x01", 6)},
        {"short", [](DataPacketLobby& p) { p.addShort(-2); }, std::string("\x00\x02\xFF\xFE", 4)},
        {"short-length string", [](DataPacketLobby& p) { p.addShortLenString("ab", 2); },
         LobbyBody::raw("").string("ab").frame()},
        {"empty string adds nothing", [](DataPacketLobby& p) { EXPECT_FALSE(p.addShortLenString("", 0)); },
         std::string("\x00\x00", 2)},
        {"absent blob", [](DataPacketLobby& p) { EXPECT_TRUE(p.addBlob(nullptr, 5)); },
         std::string("\x00\x02\x00\x00", 4)},
        {"query string as it is", [](DataPacketLobby& p) { p.addQueryString("\x01\x02q", 3); },
         std::string("\x00\x03\x01\x02q", 5)},
        {"sub-packet", [&](DataPacketLobby& p) { p.addPacket(sub.get()); }, LobbyBody::raw("").blob("xyz").frame()},
        {"one-byte strings are not carried", [](DataPacketLobby& p) { EXPECT_FALSE(p.addByteLenString("ab", 2)); },
         std::string("\x00\x00", 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DataPacketLobby packet;
        c.build(packet);
        // The length in front is settled by packing, so this comes after the fields are added. The
        // cases that add nothing still give a frame, 00 00.
        packet.packMessage();
        EXPECT_EQ(Hex(MessageBytes(packet)), Hex(c.expected));
    }
}

TEST(LobbyPacket, ReadsAreBoundedByTheMessage)
{
    DebugLines debug;
    // A string of length 0 is no string; a blob of length 0 is an empty one.
    auto packet = received(LobbyBody::raw("").string("").blob("").body());
    // The outputs start as an invalid pointer and a nonzero length, so the checks prove that a
    // refused read overwrites both. The pointer is compared but not dereferenced.
    char* text = reinterpret_cast<char*>(1);
    short length = 5;
    EXPECT_FALSE(packet->getShortLenString(text, length));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);
    // Unlike the string, an empty blob yields a buffer holding just the terminating zero, which
    // the caller must release with delete[].
    ASSERT_TRUE(packet->getBlob(text, length));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    delete[] text;

    // An int with three bytes left fails and leaves the cursor where it was.
    packet = received(std::string("\x07\x08\x09", 3));
    // The failed read sets the output to 0 rather than leaving 99, and the byte read after it
    // still finds 7, the first of the three bytes.
    int value = 99;
    EXPECT_FALSE(packet->getInt(value));
    EXPECT_EQ(value, 0);
    unsigned char byte = 0;
    ASSERT_TRUE(packet->getByte(byte));
    EXPECT_EQ(byte, 7);

    // A blob whose length runs past the message is refused, even where the buffer still holds
    // bytes of a longer, earlier message.
    packet = received(std::string(100, 'z'));
    // The length field says 0x20, 32 bytes, while the message has two left. A check against the
    // buffer instead of the message length would hand out the old z bytes.
    const std::string shorter("\x00\x20zz", 4);
    packet->setMessageBody(reinterpret_cast<const unsigned char*>(shorter.data()), 4);
    EXPECT_FALSE(packet->getBlob(text, length));
    EXPECT_EQ(text, nullptr);
    // The same body is set again so that the string reader starts at the length field, whatever
    // the refused blob read did to the cursor.
    packet->setMessageBody(reinterpret_cast<const unsigned char*>(shorter.data()), 4);
    EXPECT_FALSE(packet->getShortLenString(text, length));

    // A sub-packet that runs past the message is refused; one inside it reads from position 0.
    DataPacket* inner = reinterpret_cast<DataPacket*>(1);
    // The length says 9 and three bytes follow, so the pointer must come back null instead of
    // keeping its invalid start value.
    packet = received(std::string("\x00\x09xyz", 5));
    packet->getPacket(inner);
    EXPECT_EQ(inner, nullptr);
    EXPECT_TRUE(debug.contains("getPacket: sub-packet of 9 bytes runs past the message\n"));
    packet = received(LobbyBody::raw("").blob(LobbyBody(17).string("ann").body()).body());
    packet->getPacket(inner);
    ASSERT_NE(inner, nullptr);
    // getPacket hands over a new packet that the caller owns.
    std::unique_ptr<DataPacket> owned(inner);
    // The two bytes 01 02 ahead of the type have to be read first, because GetMessageType reads at
    // the cursor. It also moves past the type, which is why the string can be read straight after
    // it.
    unsigned char marker = 0;
    inner->getByte(marker);
    inner->getByte(marker);
    EXPECT_EQ(inner->GetMessageType(), 17);
    ASSERT_TRUE(inner->getShortLenString(text, length));
    EXPECT_STREQ(text, "ann");
    delete[] text;

    // The float comes back from its little-endian bytes.
    packet = received(LobbyBody::raw("").floatValue(-2.5f).body());
    // -2.5 has an exact binary form, so comparing with equality is sound.
    float number = 0;
    ASSERT_TRUE(packet->getFloat(number));
    EXPECT_EQ(number, -2.5f);
}

TEST(LobbyPacket, GrowsByDoublingWhileTheFixedPacketStops)
{
    DataPacketLobby lobby;
    const std::string block(5000, 'b');
    ASSERT_TRUE(lobby.addQueryString(block.data(), static_cast<short>(block.size())));
    // 5,002 bytes written: the capacity is now 8,192.
    EXPECT_FALSE(lobby.WillBeFull(8192 - 5002));
    // The room left is 8192 - 5002 = 3190 bytes. Filling it exactly still counts as fitting, and
    // one byte more does not.
    EXPECT_TRUE(lobby.WillBeFull(8192 - 5002 + 1));

    DefaultDataPacket fixed;
    int added = 0;
    // The bound of 5000 lies above the capacity, so the loop ends by the packet refusing a byte.
    // All 4096 bytes are usable, with none kept back for a length.
    for (int i = 0; i < 5000 && fixed.addByte('b'); ++i)
        ++added;
    EXPECT_EQ(added, 4096);
    EXPECT_FALSE(fixed.addInt(1));

    // A one-byte-length string that would end one byte past the buffer is refused whole.
    DefaultDataPacket nearEnd;
    // This leaves 10 bytes. Ten characters and their length byte need 11 and are refused; nine
    // need 10 and fit exactly, provided the refused call left no length byte behind.
    for (int i = 0; i < 4096 - 10; ++i)
        nearEnd.addByte(0);
    EXPECT_FALSE(nearEnd.addByteLenString("0123456789", 10));
    EXPECT_TRUE(nearEnd.addByteLenString("012345678", 9));
    EXPECT_EQ(nearEnd.getMessageLen(), 4096);
}

TEST(LobbyPacket, CopyReadsFromTheStartAndKeepsTheDataType)
{
    DataPacketLobby original;
    original.InitMessage(14);
    original.addInt(-1);
    original.packMessage();
    original.setDataType(3);
    // The cast selects the constructor that takes the base class, not the copy constructor of
    // DataPacketLobby.
    DataPacketLobby copy(static_cast<DataPacket&>(original));
    EXPECT_EQ(copy.getDataType(), 3);
    EXPECT_TRUE(copy.IsSendByTcp());
    short length = 0;
    // The first short is the frame length, 2 + 4 + 4 = 10, so the copy's cursor stands at the very
    // start of the message and not behind its header.
    ASSERT_TRUE(copy.getShort(length));
    EXPECT_EQ(length, 10);

    // The string form carries the length ahead of the message and reads back the same.
    char text[64] = {};
    int size = 0;
    original.Packet2String(text, size);
    // The packed message is 12 bytes, its own length included, and the string form puts two more
    // in front.
    EXPECT_EQ(size, 14);
    DataPacketLobby back;
    EXPECT_EQ(back.String2Packet(text, size), 14);
    EXPECT_EQ(Hex(MessageBytes(back)), Hex(MessageBytes(original)));
    // With one byte missing the whole text is rejected.
    EXPECT_EQ(back.String2Packet(text, size - 1), -1);
}

TEST(LobbyPacket, FixedPacketCarriesOneByteStrings)
{
    DefaultDataPacket packet;
    packet.addByte('g');
    packet.addByteLenString("bob", 3);
    EXPECT_FALSE(packet.addShortLenString("bob", 3));
    EXPECT_FALSE(packet.addBlob("bob", 3));
    // Each wide character travels as a four-byte int behind a one-byte count. The two refused
    // calls above must leave no trace, or the comparison below would show extra bytes.
    packet.addByteLenWideString(L"ok", 2);
    EXPECT_EQ(Hex(MessageBytes(packet)),
              Hex(LobbyBody::raw("g").byteString("bob").byte(2).intValue('o').intValue('k').body()));

    DefaultDataPacket reader;
    reader.setMessageBody(packet.getMessageBody(), packet.getMessageLen());
    unsigned char letter = 0;
    reader.getByte(letter);
    char* text = nullptr;
    unsigned char length = 0;
    ASSERT_TRUE(reader.getByteLenString(text, length));
    EXPECT_STREQ(text, "bob");
    delete[] text;
    wchar_t* wide = nullptr;
    ASSERT_TRUE(reader.getByteLenWideString(wide, length));
    EXPECT_EQ(std::wstring(wide), L"ok");
    delete[] wide;
    // A string past the written bytes is refused.
    reader.setMessageBody(reinterpret_cast<const unsigned char*>("\x05zz"), 3);
    EXPECT_FALSE(reader.getByteLenString(text, length));
    EXPECT_EQ(text, nullptr);
}

// Each test gets a fresh fixture, so a configuration file written by one is not carried into the
// next; NoFileGivesNoParameters depends on that.
class LobbyParameters : public ::testing::Test
{
protected:
    AppFolder folder;
    DebugLines debug;
};

TEST_F(LobbyParameters, PacksTheEntriesThatAreSet)
{
    // The file has to exist before the object is built, as no later call loads it.
    folder.write("oconf.bar", "QGI: 5\r\nGAME_PARAM_COUNT: 2\r\nGAME_PARAM_TYPE: 3|7\r\n");
    CLobbyParameterAndQuery parameters;
    int length = -1;
    // Nothing set: no group at all.
    EXPECT_EQ(parameters.PackParameter(length), nullptr);
    EXPECT_EQ(length, 0);

    // The second value for entry 1 replaces the first. With a count of 2 the valid indexes are 0
    // and 1, so index 2 is ignored, and a null value leaves entry 0 unset.
    parameters.SetParameterValue(1, "zz");
    parameters.SetParameterValue(1, "ab");
    parameters.SetParameterValue(2, "out of range");
    parameters.SetParameterValue(0, nullptr);
    std::unique_ptr<unsigned char[]> packed(parameters.PackParameter(length));
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(length, 7);
    // One entry is packed: the count 1, the index 1, the configured type 7, a two-byte length of 2
    // and then "ab".
    EXPECT_EQ(Hex(packed.get(), length), "01 01 07 00 02 61 62");

    // For a condition the comparison is packed where the type 3 would have stood. Entry 0 comes
    // first although it was set last, since the group follows index order.
    parameters.AddQueryCondition(0, COMPARE_GREATER, "9");
    packed.reset(parameters.PackParameter(length));
    EXPECT_EQ(Hex(packed.get(), length),
              Hex(tarn::test::LobbyParameterGroup({{0, COMPARE_GREATER, "9"}, {1, 7, "ab"}})));
}

TEST_F(LobbyParameters, CountComesFromTheConfigurationFile)
{
    // The count is held between 0 and 10, so 25 becomes 10 and -3 becomes 0. Asking for the type
    // of an entry that does not exist gives -1, while an entry without a configured type gives 0.
    const struct
    {
        const char* file;
        int count;
        int firstType;
    } cases[] = {
        {"GAME_PARAM_COUNT: 25\r\nGAME_PARAM_TYPE: 4|5\r\n", 10, 4},
        {"GAME_PARAM_COUNT: -3\r\n", 0, -1},
        // The types are taken only for parameters already counted.
        {"GAME_PARAM_TYPE: 4|5\r\nGAME_PARAM_COUNT: 2\r\n", 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        folder.write("oconf.bar", c.file);
        CLobbyParameterAndQuery parameters;
        EXPECT_EQ(parameters.GetParameterCount(), c.count);
        EXPECT_EQ(parameters.GetParameterType(0), c.firstType);
    }
}

TEST_F(LobbyParameters, NoFileGivesNoParameters)
{
    CLobbyParameterAndQuery parameters;
    EXPECT_EQ(parameters.GetParameterCount(), 0);
    EXPECT_TRUE(debug.contains("[CLobbyParameterAndQuery] not found \n"));
    // With a count of 0 even index 0 is out of range, so the value is dropped and there is nothing
    // to pack.
    parameters.SetParameterValue(0, "x");
    int length = 0;
    EXPECT_EQ(parameters.PackParameter(length), nullptr);
}

} // namespace
