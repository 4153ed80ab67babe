// Every getter of both packet classes on a hostile message, sub-packets included. The input's
// first byte says how many of the following bytes choose getters; the rest is the message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DefaultDataPacket.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"

namespace
{

// Applies one run of getter choices to the same message bytes in a DataPacketLobby and then a
// DefaultDataPacket. The entry point splits the input into choices and body; readAll makes one
// getter call per choice byte and enters sub-packets with the choices that remain. It frees the
// arrays the getters hand out. At the end the lobby packet is turned into text and back, and the
// two counts must agree.
void quiet(const char*, void*) {}

// Sub-packets are read from depths 0 to 3 only. The caller reuses the choices its sub-packet was
// given, so without a limit a run of 8s would multiply the work at each level.
constexpr int kMaxDepth = 4;

void readAll(DataPacket& packet, const std::uint8_t* ops, std::size_t count, int depth)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        switch (ops[i] % 12)
        {
        case 0:
        {
            unsigned char value;
            packet.getByte(value);
            break;
        }
        case 1:
        {
            short value;
            packet.getShort(value);
            break;
        }
        case 2:
        {
            int value;
            packet.getInt(value);
            break;
        }
        case 3:
        {
            float value;
            packet.getFloat(value);
            break;
        }
        case 4:
        {
            char* text = nullptr;
            short length = 0;
            // A failed read may leave the pointer null, which delete[] accepts; a successful one
            // must have a terminator just past the counted characters.
            if (packet.getShortLenString(text, length) && (!text || text[length] != '\0'))
                std::abort();
            delete[] text;
            break;
        }
        case 5:
        {
            char* text = nullptr;
            short length = 0;
            if (packet.getBlob(text, length) && (!text || text[length] != '\0'))
                std::abort();
            delete[] text;
            break;
        }
        case 6:
        {
            char* text = nullptr;
            unsigned char length = 0;
            if (packet.getByteLenString(text, length) && (!text || text[length] != '\0'))
                std::abort();
            delete[] text;
            break;
        }
        case 7:
        {
            wchar_t* text = nullptr;
            unsigned char length = 0;
            packet.getByteLenWideString(text, length);
            delete[] text;
            break;
        }
        case 8:
        {
            DataPacket* inner = nullptr;
            packet.getPacket(inner);
            std::unique_ptr<DataPacket> owned(inner);
            // With choices 8, 0, 2 the sub-packet is asked for a byte and an int, and then this
            // loop asks the outer packet for the same two.
            if (inner && depth < kMaxDepth)
                readAll(*inner, ops + i + 1, count - i - 1, depth + 1);
            break;
        }
        case 9:
            packet.GetMessageType();
            break;
        case 10:
            packet.GetMMOMessageType();
            break;
        default:
        {
            wchar_t* text = nullptr;
            unsigned char length = 0;
            packet.getShortLenWideString(text, length);
            delete[] text;
            break;
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    KS_DEBUG_SetSink(&quiet, nullptr);
    // Cut to what follows the first byte, so the body length cannot go negative: 02 00 01 AA BB
    // gives two choices and a two-byte body, while FF in front gives four choices and an empty
    // body.
    const std::size_t count = data[0] < size - 1 ? data[0] : size - 1;
    const std::uint8_t* ops = data + 1;
    const std::uint8_t* body = ops + count;
    const int length = static_cast<int>(size - 1 - count);

    DataPacketLobby lobby;
    lobby.setMessageBody(body, length);
    readAll(lobby, ops, count, 0);
    DefaultDataPacket fixed;
    fixed.setMessageBody(body, length);
    readAll(fixed, ops, count, 0);

    // The string form of a message reads back as the same message.
    std::unique_ptr<char[]> text(new char[static_cast<std::size_t>(length) + 2]);
    int written = 0;
    lobby.Packet2String(text.get(), written);
    DataPacketLobby back;
    if (length <= 0xFFFF && back.String2Packet(text.get(), written + 1) != written)
        std::abort();
    return 0;
}
