/*
 * Times an HTTP round trip to a loopback server and the encoding of bytes as text blobs, each
 * through the online library and beside a hand-written counterpart. The web component is polled
 * and reports through observer callbacks, so success is read from a counter; the socket version
 * compares the reply's size with the one it expects. Both encoders get the same pseudo-random
 * input, made before the timed loop. A failed round trip ends its benchmark with an error.
 */
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelWebComponent.h"
#include "src/libs/Kestrel/src/Online/Common/SSEncDec.h"
#include "tests/support/HttpCaptureServer.h"
#include "tools/writers/HttpReplyWriter.h"

namespace
{

void quiet(const char*, void*) {}

const std::string kReply = tarn::test::HttpLengthReply("f|15|r|s|abc|def");

// One server for the whole run; it answers every request and keeps the connection open.
tarn::test::HttpCaptureServer& server()
{
    static tarn::test::HttpCaptureServer instance;
    // A second static, so that the default reply is set and the server started once, in that
    // order, on the first call.
    static const bool started = [] {
        instance.SetDefault({{kReply}, 0, false, false});
        return instance.Start();
    }();
    (void)started;
    return instance;
}

// A web service addressed at the loopback server, counting its successful replies.
class LoopbackService : public KestrelWebComponent, public KestrelObserver
{
public:
    explicit LoopbackService(const std::string& url)
    {
        SetURL(url.c_str());
        m_version = KS_API_STRNEW("3");
        m_http = new KestrelHttp(m_host, m_version, m_path);
        // The service observes itself, which is how its own OnRequestSuccess comes to count the
        // replies.
        RegisterObserver(this);
    }
    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int, const char*, int) override { ++successes; }
    void OnRequestFailure(int, int) override {}
    long successes = 0;
};

// One request of a web component, with its Update polled in a tight loop until it is handled.
void BM_HttpRoundTrip_Kestrel(benchmark::State& state)
{
    KS_DEBUG_SetSink(&quiet, nullptr);
    LoopbackService service(server().BaseURL() + "/ws.php");
    for (auto _ : state)
    {
        const long before = service.successes;
        service.SendByGet("f|15|i|5|u|u1|");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The deadline bounds the polling: a reply that never comes costs two seconds, not a hang.
        while (service.IsPending() && std::chrono::steady_clock::now() < deadline)
            service.Update();
        // A failure, a timeout or the deadline leaves the count as it was: with 4 successes
        // before, only 5 passes.
        if (service.successes != before + 1)
        {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    KS_DEBUG_SetSink(nullptr, nullptr);
}
BENCHMARK(BM_HttpRoundTrip_Kestrel)->UseRealTime();

// The same exchange over a blocking socket: connect, send, read until the reply is whole.
void BM_HttpRoundTrip_PlainSockets(benchmark::State& state)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(server().Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET " + server().BaseURL() + "/ws.php?b=Hj2ya&v=3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (auto _ : state)
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{2, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string reply;
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        {
            char buffer[2048];
            // The server keeps the connection open, so the end of the reply is known by its size,
            // not by recv returning 0.
            while (reply.size() < kReply.size())
            {
                const ssize_t n = recv(s, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                reply.append(buffer, static_cast<std::size_t>(n));
            }
        }
        close(s);
        if (reply.size() != kReply.size())
        {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall time, because a thread asleep in recv uses almost no CPU time and the wait would not show.
BENCHMARK(BM_HttpRoundTrip_PlainSockets)->UseRealTime();

std::vector<unsigned char> randomBytes(std::size_t count)
{
    // The fixed seed gives both encoders the same bytes in every run.
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}

void BM_BlobEncode_Kestrel(benchmark::State& state)
{
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        char* blob = SSEncDec_ByteArray2Blob(bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(blob);
        delete[] blob;
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlobEncode_Kestrel)->Arg(64)->Arg(64 * 1024);

// The same format, one bit at a time.
void BM_BlobEncode_BitByBit(benchmark::State& state)
{
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    for (auto _ : state)
    {
        std::string blob;
        const std::size_t bits = bytes.size() * 8;
        for (std::size_t group = 0; group < bits; group += 6)
        {
            int value = 0;
            // Bits are taken lowest first and a group may span two bytes. The single byte 0xC1
            // gives 000001, which is 1 or 'b', then its top two bits, which are 3 or 'd': "bd".
            for (std::size_t bit = 0; bit < 6 && group + bit < bits; ++bit)
                value |= ((bytes[(group + bit) / 8] >> ((group + bit) % 8)) & 1) << bit;
            blob += alphabet[value];
        }
        // Three bytes fill four groups exactly and still get a fifth character, so the length of a
        // non-empty blob is bits / 6 + 1 whatever the size.
        if (!bytes.empty() && bytes.size() % 3 == 0)
            blob += 'a';
        benchmark::DoNotOptimize(blob);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlobEncode_BitByBit)->Arg(64)->Arg(64 * 1024);

} // namespace

BENCHMARK_MAIN();
