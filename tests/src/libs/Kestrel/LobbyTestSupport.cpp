/*
 * Turns packet bytes into hex text that can be read in a failed comparison, and turns the calls
 * made on a lobby observer into strings a test can compare. The callbacks that look into a packet
 * read it from its current cursor in field order, so a missing or misplaced field shows in the
 * recorded text. The strings collect in call order in one list, which the lookups search and
 * nothing here clears.
 */
#include "tests/src/libs/Kestrel/LobbyTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace kestrel_test
{

std::string Hex(const unsigned char* bytes, int length)
{
    std::string text;
    // Holds a space, two digits and the terminating zero, the longest piece written per byte.
    char digits[4];
    for (int i = 0; i < length; ++i)
    {
        std::snprintf(digits, sizeof digits, i ? " %02X" : "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

std::string Hex(const std::string& bytes)
{
    return Hex(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::string MessageBytes(DataPacket& packet)
{
    return std::string(reinterpret_cast<const char*>(packet.getMessageBody()),
                       static_cast<std::size_t>(packet.getMessageLen()));
}

namespace
{

// A refused read gives "(null)", and so does a string of length 0, which getShortLenString refuses
// too. The buffer it allocates is released here.
std::string readString(DataPacket* packet)
{
    char* text = nullptr;
    short length = 0;
    packet->getShortLenString(text, length);
    std::unique_ptr<char[]> owned(text);
    return text ? std::string(text, static_cast<std::size_t>(length)) : std::string("(null)");
}

} // namespace

void RecordingMPObserver::OnMPFunctionError(char* message, int code)
{
    calls.push_back("function error " + std::to_string(code));
    errorMessage = message ? message : "";
}

void RecordingMPObserver::OnMPLoginSuccess(DataPacket* packet)
{
    if (!packet)
    {
        calls.push_back("login (null) (null)");
        return;
    }
    // The first string is read in a statement of its own because the operands of + may be
    // evaluated in either order, which could swap the two.
    const std::string first = readString(packet);
    calls.push_back("login " + first + " " + readString(packet));
}

void RecordingMPObserver::OnMPCreateSessionSuccess(DataPacket* packet)
{
    int id = 0;
    packet->getInt(id);
    calls.push_back("create " + std::to_string(id));
}

void RecordingMPObserver::OnMPListSessionSuccess(DataPacket* packet)
{
    int count = 0;
    packet->getInt(count);
    std::string text = "list " + std::to_string(count);
    // The first room as the room browser reads it.
    if (count > 0)
    {
        // The id is not recorded, but it must be read to bring the cursor to the room name.
        int id = 0;
        packet->getInt(id);
        text += " " + readString(packet);
    }
    calls.push_back(text);
}

void RecordingMPObserver::OnMPJoinSessionSuccess(DataPacket* packet)
{
    int count = 0;
    packet->getInt(count);
    calls.push_back("join " + std::to_string(count));
}

void RecordingMPObserver::OnMPProcessPushMessages(DataPacket* packet, int type)
{
    std::string text = "push " + std::to_string(type);
    if (type == 50)
    {
        const std::string host = readString(packet);
        short tcp = 0;
        short udp = 0;
        int room = 0;
        packet->getShort(tcp);
        packet->getShort(udp);
        packet->getInt(room);
        // The ports are read as signed shorts, so without the cast port 40000 would be recorded as
        // -25536.
        text += " " + host + " " + std::to_string(static_cast<unsigned short>(tcp)) + " " +
                std::to_string(static_cast<unsigned short>(udp)) + " " + std::to_string(room);
    }
    calls.push_back(text);
}

bool RecordingMPObserver::has(const std::string& call) const { return count(call) > 0; }

// Matches whole entries: "login" does not find "login x abc".
int RecordingMPObserver::count(const std::string& call) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

} // namespace kestrel_test
