// The lobby client on a hostile TCP stream: the input (after its first byte) arrives on the
// client's connection through a socket pair, goes through the framing and into the client's
// dispatch, while the client sends requests (chosen from the first byte on) so that replies find
// their pending requests. The observer reads every reply and push body as the game does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSocket.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Common/DataPacket.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/ConnectionLobby.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"

namespace
{

// Drives a lobby client from a single thread that also plays the server at the other end of a
// socket pair. Each step writes input bytes or closes the server's end, sends a request on every
// third step, calls Update and discards what the client sent. Bodies that reach ReadingObserver
// are walked field by field through a Reader, whose calls must follow the order of the fields. The
// socket must be swapped in and the connection marked as connected before the first step.
void quiet(const char*, void*) {}

// The fields of a body as the game's online manager and room browser read them.
struct Reader
{
    DataPacket* packet;
    // Stays false once a blob, byte, short or int cannot be read; string() does not touch it. The
    // getters stand to the left of && so that they still run after an earlier failure.
    bool ok = true;
    void string()
    {
        char* text = nullptr;
        short length = 0;
        packet->getShortLenString(text, length);
        // The getter's result is ignored here, so the terminator is checked whenever an array came
        // back, whatever the getter reported.
        if (text && text[length] != '\0')
            std::abort();
        delete[] text;
    }
    void blob()
    {
        char* text = nullptr;
        short length = 0;
        ok = packet->getBlob(text, length) && ok;
        delete[] text;
    }
    void byte()
    {
        unsigned char value;
        ok = packet->getByte(value) && ok;
    }
    void shortValue()
    {
        short value;
        ok = packet->getShort(value) && ok;
    }
    int intValue()
    {
        int value = 0;
        ok = packet->getInt(value) && ok;
        return value;
    }
    // A list: a count and records; the count is trusted only as long as the records read.
    template <typename Record> void list(Record record)
    {
        const int count = intValue();
        // A zero or negative count reads nothing, and a huge one ends at 4096 records or after the
        // first record that clears ok. With a count of 3 and a failed byte in the second record,
        // that record is finished and the third is not begun.
        for (int i = 0; i < count && i < 4096 && ok; ++i)
            record();
    }
    void player()
    {
        string();
        string();
        byte();
        string();
    }
};

class ReadingObserver : public KestrelMPBaseObserver
{
public:
    void OnMPNetworkError(int) override {}
    void OnMPFunctionError(char* message, int) override
    {
        if (!message)
            std::abort();
    }
    void OnMPEstablishConnectionSuccess() override {}
    void OnMPDisconnectSuccess() override {}
    void OnMPLoginSuccess(DataPacket* packet) override
    {
        Reader r{packet};
        r.string();
        r.string();
    }
    void OnMPCreateSessionSuccess(DataPacket* packet) override { Reader{packet}.intValue(); }
    void OnMPListSessionSuccess(DataPacket* packet) override
    {
        Reader r{packet};
        r.list(
            [&]
            {
                r.intValue();
                r.string();
                r.string();
                for (int i = 0; i < 4; ++i)
                    r.byte();
                r.intValue();
                r.intValue();
                r.blob();
            });
    }
    void OnMPJoinSessionSuccess(DataPacket* packet) override
    {
        Reader r{packet};
        r.list([&] { r.player(); });
    }
    void OnMPLeaveSessionSuccess() override {}
    void OnMPKickOutPlayerSuccess() override {}
    void OnMPStartGameSuccess(DataPacket*) override {}
    // A rejoin body is read with the join layout, so a change to the player list there applies
    // here too.
    void OnMPRejoinLobbySuccess(DataPacket* packet, bool) override { OnMPJoinSessionSuccess(packet); }
    void OnMPGetLobbyInfo(DataPacket* packet) override
    {
        Reader r{packet};
        r.string();
        r.blob();
        r.byte();
        r.byte();
        r.intValue();
        r.intValue();
        r.string();
        r.byte();
        r.byte();
    }
    void OnMPProcessPushMessages(DataPacket* packet, int type) override
    {
        Reader r{packet};
        switch (type)
        {
        case 17:
        case 18:
        case 47:
            r.player();
            break;
        case 21:
        case 32:
            r.string();
            r.string();
            break;
        case 35:
            r.blob();
            break;
        case 38:
            r.string();
            r.string();
            r.blob();
            break;
        case 41:
            r.string();
            r.string();
            r.byte();
            break;
        case 50:
            r.string();
            r.shortValue();
            r.shortValue();
            r.intValue();
            break;
        case 76:
            r.intValue();
            break;
        // Types without a layout above are read as a single string, so a new push type needs its
        // own case to have further fields read.
        default:
            r.string();
            break;
        }
    }
};

// One request of the client, chosen by `choice`.
void request(KestrelMPLobby& client, int choice)
{
    // The eight letters are followed by zeros up to 16 bytes, so both lengths passed below, 8 and
    // 16, stay inside the array.
    static const char block[16] = "settings";
    switch (choice % 10)
    {
    case 0:
        client.mpSendLobbyLogin(1, "bob", 3, 0);
        break;
    case 1:
        client.mpSendGetLobbyListWithGameParam(1, 0, 5, nullptr, 0);
        break;
    case 2:
        client.mpSendJoinLobby(7, 0, block, 8);
        break;
    case 3:
        client.mpSendCreateLobby("bob", 1, 0, 8, block, 16, block, 16, nullptr);
        break;
    case 4:
        client.mpSendLeaveLobby();
        break;
    case 5:
        client.mpSendLaunchLobbyGame();
        break;
    case 6:
        client.mpSendAutoMatchRequest(block, 8, block, 8, 1, 2);
        break;
    case 7:
        client.mpSendGetLobbyInfo(3);
        break;
    case 8:
        client.mpSendSetPlayerStatus(1);
        break;
    default:
        client.mpSendRejoinLobby(3);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    KS_DEBUG_SetSink(&quiet, nullptr);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    const int bufferSize = 1 << 20;
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    // Both ends are served by this one thread, so a blocking read or write on either would wait
    // for a peer that cannot run.
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL, 0) | O_NONBLOCK);
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL, 0) | O_NONBLOCK);

    ReadingObserver observer;
    KestrelMPLobby client(&observer, nullptr);
    client.mpSendEstablishConnection();
    ConnectionLobby* connection = client.GetConnection();
    // The client's end of the pair stands in for its connected socket.
    connection->getSocket()->SetSocket(ends[0]);
    connection->set_connected(true);

    std::size_t written = 0;
    const int choice = data[0];
    // The bound ends the run even if the client never disconnects: a 10-byte input gets at most
    // 104 steps. With size capped at 65536 the product also fits an int.
    for (int step = 0; step < 4 * static_cast<int>(size) + 64 && client.GetConnection()->isConnected(); ++step)
    {
        if (written < size - 1)
        {
            // A write may take only part of the rest or, with a full buffer, nothing; written
            // moves on by what was accepted and the next step tries again.
            const ssize_t n = write(ends[1], data + 1 + written, size - 1 - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
        }
        else if (ends[1] >= 0)
        {
            // Closed one step after the last byte was accepted, so the client also meets the end
            // of the stream. The −1 keeps the read loop and the final close off a descriptor that
            // is already closed.
            close(ends[1]);
            ends[1] = -1;
        }
        // The choice moves on by one every third step, so 30 steps go through all ten requests. A
        // first byte of 250 starts with the login, and step 3 asks for the lobby list.
        if (step % 3 == 0)
            request(client, choice + step / 3);
        client.Update();
        // Whatever the client sent is not read back.
        char sink[4096];
        // Emptying the buffer keeps the client's sends from filling it; the non-blocking read ends
        // the loop once nothing is left.
        while (ends[1] >= 0 && read(ends[1], sink, sizeof sink) > 0)
        {
        }
    }
    // Still open when the client disconnected, or the steps ran out, before the whole input was
    // written and the end closed.
    if (ends[1] >= 0)
        close(ends[1]);
    return 0;
}
