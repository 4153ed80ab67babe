// The lobby client's reading paths: a 5-room list reply read field by field through the lobby
// packet's getters, beside a plain big-endian reader of the same fields; and 1,000 frames of
// 4,096 bytes cut from a loopback TCP stream by the lobby connection (one part of a frame per
// call, as the client reads once per frame), beside a plain recv loop over the same bytes.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSocket.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/ConnectionLobby.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"
#include "tools/writers/LobbyFrameWriter.h"

namespace
{

constexpr int kFrames = 1000;
// Size of a frame's body without its 2-byte length. The plain receiver allocates its body buffer
// from this, so the stream must not hold a longer body.
constexpr int kFrameBody = 4096;
// A stream that stops flowing ends the run instead of spinning for ever.
constexpr long kMaxSteps = 50000000;

void quiet(const char*, void*) {}

const std::string& roomListBody()
{
    static const std::string body = []
    {
        std::vector<tarn::test::LobbyRoom> rooms;
        for (int i = 0; i < 5; ++i)
        {
            tarn::test::LobbyRoom room;
            room.id = 100 + i;
            room.name = "room" + std::to_string(i);
            room.text = "owner" + std::to_string(i);
            room.players = i;
            room.value = 8;
            room.parameters = "mode=2;map=" + std::to_string(i) + ";time=600;score=50";
            rooms.push_back(room);
        }
        // Only the body is kept, without the length prefix, because both readers start at the
        // first field.
        return tarn::test::LobbyRoomListReply(97, rooms).body();
    }();
    return body;
}

void BM_LobbyRoomListRead(benchmark::State& state)
{
    const std::string& body = roomListBody();
    DataPacketLobby packet;
    for (auto _ : state)
    {
        // The packet is reused, so the body is set again in each iteration to start from the first
        // field.
        packet.setMessageBody(reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
        unsigned char byte = 0;
        packet.getByte(byte);
        packet.getByte(byte);
        // The plain reader takes two 4-byte numbers before the count; here this call and the
        // getInt after it stand in their place.
        int value = packet.GetMessageType();
        packet.getInt(value);
        int count = 0;
        packet.getInt(count);
        long long sum = 0;
        for (int i = 0; i < count; ++i)
        {
            char* text = nullptr;
            short length = 0;
            packet.getInt(value);
            sum += value;
            for (int s = 0; s < 2; ++s)
            {
                // The getter hands over an array that the caller must delete, as getBlob does
                // below.
                packet.getShortLenString(text, length);
                sum += length;
                delete[] text;
            }
            for (int b = 0; b < 4; ++b)
                packet.getByte(byte);
            packet.getInt(value);
            sum += value;
            packet.getInt(value);
            packet.getBlob(text, length);
            sum += length;
            delete[] text;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LobbyRoomListRead);

// The same fields read straight from the bytes, with the same bounds checks and text copies.
struct PlainReader
{
    // Next unread byte. It moves only after take has confirmed the bytes are there, so it never
    // passes end.
    const unsigned char* at;
    const unsigned char* end;
    bool take(std::size_t count) { return static_cast<std::size_t>(end - at) >= count; }
    // Big-endian: 00 00 01 02 gives 258. When too few bytes are left it returns 0 and consumes
    // nothing.
    int number(int bytes)
    {
        if (!take(static_cast<std::size_t>(bytes)))
            return 0;
        unsigned int value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | *at++;
        // Two-byte values are signed, so FF FE gives -2; this is what lets text() see and refuse a
        // negative length.
        return bytes == 2 ? static_cast<short>(value) : static_cast<int>(value);
    }
    int text()
    {
        const int length = number(2);
        // A refused length gives 0, but its own two bytes have already been consumed.
        if (length < 0 || !take(static_cast<std::size_t>(length)))
            return 0;
        std::unique_ptr<char[]> copy(new char[static_cast<std::size_t>(length) + 1]);
        std::memcpy(copy.get(), at, static_cast<std::size_t>(length));
        copy[static_cast<std::size_t>(length)] = '\0';
        benchmark::DoNotOptimize(copy.get());
        at += length;
        return length;
    }
};

void BM_PlainBigEndianRead(benchmark::State& state)
{
    const std::string& body = roomListBody();
    for (auto _ : state)
    {
        // The calls below must follow the writer's field order exactly, since nothing in the bytes
        // marks where a field begins.
        PlainReader r{reinterpret_cast<const unsigned char*>(body.data()),
                      reinterpret_cast<const unsigned char*>(body.data()) + body.size()};
        r.number(1);
        r.number(1);
        r.number(4);
        r.number(4);
        const int count = r.number(4);
        long long sum = 0;
        for (int i = 0; i < count; ++i)
        {
            sum += r.number(4);
            sum += r.text();
            sum += r.text();
            for (int b = 0; b < 4; ++b)
                r.number(1);
            sum += r.number(4);
            r.number(4);
            sum += r.text();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainBigEndianRead);

// A connected TCP pair on 127.0.0.1, both ends non-blocking.
struct LoopbackPair
{
    int writer = -1;
    int reader = -1;
    LoopbackPair()
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port is left at 0, so the system picks a free one; getsockname then writes it into
        // the address that connect uses below.
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        {
            if (listener >= 0)
                close(listener);
            return;
        }
        writer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The listen queue completes the connection before accept4 is called, so one thread can do
        // both ends. The sockets still block here; with O_NONBLOCK already set, connect could
        // return before it was done.
        if (connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            reader = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        for (int end : {writer, reader})
            if (end >= 0)
                fcntl(end, F_SETFL, fcntl(end, F_GETFL, 0) | O_NONBLOCK);
    }
    ~LoopbackPair()
    {
        if (writer >= 0)
            close(writer);
        if (reader >= 0 && !handedOver)
            close(reader);
    }
    bool ok() const { return writer >= 0 && reader >= 0; }
    // Set once the reader's descriptor belongs to someone else; the destructor then leaves it
    // alone, so that it is not closed twice.
    bool handedOver = false;
};

const std::string& frameStream()
{
    static const std::string stream = []
    {
        // The 6 bytes taken off make room for what LobbyBody writes ahead of the filler. With the
        // 2-byte length a frame is 4,098 bytes, and the whole stream 4,098,000.
        const std::string frame = tarn::test::LobbyBody(17).bytes(std::string(kFrameBody - 6, 'f')).frame();
        std::string all;
        for (int i = 0; i < kFrames; ++i)
            all += frame;
        return all;
    }();
    return stream;
}

// Writes what the socket takes of the stream from `written` on.
void feed(int writer, const std::string& stream, std::size_t& written)
{
    if (written >= stream.size())
        return;
    // The socket does not block, so it may take only part of the rest, or nothing when its buffer
    // is full. A failed send leaves `written` unchanged and the next call tries the same bytes
    // again. Writer and reader share one thread, so a blocking send could wait for ever on a
    // reader that never gets its turn.
    const ssize_t n = send(writer, stream.data() + written, stream.size() - written, MSG_NOSIGNAL);
    if (n > 0)
        written += static_cast<std::size_t>(n);
}

void BM_LobbyFrames(benchmark::State& state)
{
    KS_DEBUG_SetSink(&quiet, nullptr);
    const std::string& stream = frameStream();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Declared before the connection, so it is destroyed after it.
        LoopbackPair pair;
        if (!pair.ok())
        {
            state.SkipWithError("no loopback connection");
            break;
        }
        ConnectionLobby connection(nullptr, 0);
        connection.getSocket()->SetSocket(pair.reader);
        pair.handedOver = true;
        // The socket was connected outside the connection object, so its state is set by hand; the
        // loop below would not run otherwise.
        connection.set_connected(true);
        std::size_t written = 0;
        int frames = 0;
        state.ResumeTiming();
        for (long step = 0; frames < kFrames && connection.isConnected() && step < kMaxSteps; ++step)
        {
            feed(pair.writer, stream, written);
            connection.receiveDataLen();
            // One receive may leave several packets or none, so the queue is emptied at each step.
            // The caller owns the packets and deletes them.
            while (DataPacket* packet = connection.getNextIncomingPacket())
            {
                delete packet;
                ++frames;
            }
        }
        benchmark::DoNotOptimize(frames);
    }
    KS_DEBUG_SetSink(nullptr, nullptr);
}
BENCHMARK(BM_LobbyFrames)->Unit(benchmark::kMillisecond);

void BM_PlainRecvFrames(benchmark::State& state)
{
    const std::string& stream = frameStream();
    std::unique_ptr<char[]> body(new char[kFrameBody]);
    for (auto _ : state)
    {
        state.PauseTiming();
        LoopbackPair pair;
        if (!pair.ok())
        {
            state.SkipWithError("no loopback connection");
            break;
        }
        std::size_t written = 0;
        int frames = 0;
        state.ResumeTiming();
        // Each frame: its 2-byte length, then its body, each read to the end.
        unsigned char prefix[2];
        // `have` counts the bytes of the current part, `need` is that part's full size, and
        // `inBody` tells which part it is. The stream starts with a length, hence 2 and false.
        std::size_t have = 0;
        std::size_t need = 2;
        bool inBody = false;
        for (long step = 0; frames < kFrames && step < kMaxSteps; ++step)
        {
            feed(pair.writer, stream, written);
            char* target = inBody ? body.get() : reinterpret_cast<char*>(prefix);
            // Asks for no more than the current part still lacks, so a read never runs into the
            // next part and nothing has to be carried over.
            const ssize_t n = recv(pair.reader, target + have, need - have, 0);
            if (n == 0)
                break;
            // Usually just an empty socket; the next step feeds the writer again, and kMaxSteps
            // ends the loop if nothing ever arrives.
            if (n < 0)
                continue;
            have += static_cast<std::size_t>(n);
            if (have < need)
                continue;
            if (inBody)
            {
                // The shared buffer is overwritten by the next frame, so each finished body gets
                // an allocation and a copy of its own.
                std::unique_ptr<char[]> packet(new char[need]);
                std::memcpy(packet.get(), body.get(), need);
                benchmark::DoNotOptimize(packet.get());
                ++frames;
                need = 2;
            }
            else
                need = static_cast<std::size_t>(prefix[0] << 8 | prefix[1]);
            inBody = !inBody;
            have = 0;
        }
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(BM_PlainRecvFrames)->Unit(benchmark::kMillisecond);

} // namespace
