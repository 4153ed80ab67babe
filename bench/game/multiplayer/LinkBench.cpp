// The packet layer between two links joined in memory, on a clock of our own: each frame is
// 16 ms, datagrams arrive one frame after they are sent, and a seeded share of them is lost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "game/multiplayer/Comms.h"

namespace {

// Times message delivery between two Comms links, and one update with many slots, each next to a
// plain reference. In the delivery run a frame queues messages on the host, updates both links,
// carries datagrams across, drains the client and only then moves g_now on. A send lands in its
// link's Outbox and reaches the other side through deliver, one frame later. The links run on the
// benchmark's clock, so a ClockScope must be open while they are in use.
constexpr std::uint32_t k_frameMs = 16;
std::uint32_t g_now = 1000;
std::uint32_t benchClock() { return g_now; }

// Puts the layer on the benchmark's clock for a scope.
struct ClockScope
{
    korin::os::Timer::RealTimeSource previous;
    ClockScope() : previous(korin::os::Timer::RealTime)
    {
        g_now = 1000;
        korin::os::Timer::RealTime = benchClock;
    }
    ~ClockScope() { korin::os::Timer::RealTime = previous; }
};

class MemoryLink : public Comms
{
public:
    MemoryLink(std::mt19937& random, double loss) : Random(random), Loss(loss) {}

    bool SendData(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t, bool) override
    {
        ++Datagrams;
        // The draw lies in [0, 1), so a loss of 0.0 keeps every datagram and 1.0 drops every one.
        // A lost datagram has already been counted, and the caller still gets true for it.
        if (std::uniform_real_distribution<double>(0.0, 1.0)(Random) >= Loss)
            Outbox.emplace_back(reinterpret_cast<const char*>(bytes), length);
        return true;
    }

    void connectSlotZero()
    {
        AddDevice(new DeviceDetails(), 0, false, false);
        Connected(0);
    }

    // Held by reference: two links built on one generator draw from a single sequence, and the
    // generator must outlive them both.
    std::mt19937& Random;
    double Loss;
    std::vector<std::string> Outbox;
    std::uint64_t Datagrams = 0;
};

// Hands over what the last call put in flight, then puts in flight what "from" has sent since. A
// datagram sent in frame 10 is swapped in during frame 10 and received in frame 11.
void deliver(MemoryLink& from, MemoryLink& to, std::vector<std::string>& inFlight)
{
    for (const std::string& datagram : inFlight)
        to.OnDataRecv(reinterpret_cast<const std::uint8_t*>(datagram.data()),
                      static_cast<std::uint32_t>(datagram.size()), 0);
    inFlight.swap(from.Outbox);
    // After the swap the Outbox holds the datagrams just delivered; left there, they would be
    // delivered a second time.
    from.Outbox.clear();
}

constexpr int k_messages = 2000;
constexpr int k_perFrame = 2;
// Bounds a run that never completes: 20,000 frames of 16 ms are 320 seconds on the benchmark's
// clock, while queueing alone takes 1,000 frames.
constexpr int k_maxFrames = 20000;

void BM_ReliableMessagesUnderLoss(benchmark::State& state)
{
    ClockScope clock;
    const double loss = static_cast<double>(state.range(0)) / 100.0;
    std::uint64_t delivered = 0;
    std::uint64_t datagrams = 0;
    std::uint64_t sent = 0;
    std::vector<std::uint32_t> delays;
    for (auto _ : state)
    {
        std::mt19937 random(1234);
        MemoryLink host(random, loss);
        MemoryLink client(random, loss);
        host.m_isHost = true;
        host.connectSlotZero();
        client.connectSlotZero();
        std::vector<std::string> toClient;
        std::vector<std::string> toHost;
        std::vector<std::uint32_t> sentAt(k_messages, 0);
        std::vector<bool> arrived(k_messages, false);
        int next = 0;
        int count = 0;
        for (int frame = 0; frame < k_maxFrames && count < k_messages; ++frame)
        {
            for (int i = 0; i < k_perFrame && next < k_messages; ++i, ++next)
            {
                char payload[32] = {};
                std::memcpy(payload, &next, sizeof(next));
                sentAt[next] = g_now;
                host.PutCustomMessageInQueue(payload, sizeof(payload), 0, true);
            }
            host.update();
            client.update();
            deliver(host, client, toClient);
            deliver(client, host, toHost);
            std::uint32_t length = 0;
            std::uint8_t sender = 0;
            while (const std::uint8_t* p = client.GetCustomMessageInQueue(length, sender))
            {
                int id = 0;
                std::memcpy(&id, p, sizeof(id));
                // A message counts at its first arrival only. A repeat would otherwise raise
                // count, which ends the frame loop, and add a second delay.
                if (id >= 0 && id < k_messages && !arrived[id])
                {
                    arrived[id] = true;
                    ++count;
                    // A multiple of 16, and at least 16: queued in frame 5 and read in frame 7
                    // gives 32.
                    delays.push_back(g_now - sentAt[id]);
                }
            }
            g_now += k_frameMs;
        }
        delivered += static_cast<std::uint64_t>(count);
        datagrams += host.Datagrams;
        sent += k_messages;
    }
    state.counters["delivered/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    // Host datagrams beyond one per message: 2,600 for 2,000 messages give 0.3. The min keeps the
    // unsigned difference from wrapping when there are fewer datagrams than messages.
    state.counters["resend_ratio"] =
        sent ? static_cast<double>(datagrams - std::min(datagrams, sent)) / static_cast<double>(sent) : 0.0;
    if (!delays.empty())
    {
        // With 2,000 delays the index is 1980. It stays below the size of any non-empty vector,
        // and nth_element settles just that position without a full sort.
        const std::size_t index = delays.size() * 99 / 100;
        std::nth_element(delays.begin(), delays.begin() + static_cast<std::ptrdiff_t>(index), delays.end());
        state.counters["p99_delay_ms"] = static_cast<double>(delays[index]);
    }
}
BENCHMARK(BM_ReliableMessagesUnderLoss)->Arg(0)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

// Reference: the same messages through a lossless copy queue, the floor of any delivery.
void BM_LosslessQueueReference(benchmark::State& state)
{
    std::uint64_t delivered = 0;
    for (auto _ : state)
    {
        std::deque<std::string> queue;
        int count = 0;
        for (int next = 0; next < k_messages; ++next)
        {
            char payload[32] = {};
            std::memcpy(payload, &next, sizeof(next));
            queue.emplace_back(payload, sizeof(payload));
            while (!queue.empty())
            {
                benchmark::DoNotOptimize(queue.front().data());
                queue.pop_front();
                ++count;
            }
        }
        delivered += static_cast<std::uint64_t>(count);
    }
    state.counters["delivered/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LosslessQueueReference)->Unit(benchmark::kMillisecond);

// One update with 32 connected slots, each holding 32 unacknowledged packets.
void BM_UpdateAt32Slots(benchmark::State& state)
{
    ClockScope clock;
    std::mt19937 random(5);
    // Full loss keeps the Outbox empty however long the benchmark runs. The link never receives
    // anything either, so no acknowledgement comes in.
    MemoryLink link(random, 1.0);
    for (unsigned slot = 0; slot < Comms::k_maxSlots; ++slot)
    {
        link.AddDevice(new DeviceDetails(), static_cast<int>(slot), false, false);
        link.Connected(slot);
    }
    const char payload[64] = {};
    for (int i = 0; i < 32; ++i)
        link.PutCustomMessageInQueue(payload, sizeof(payload), Comms::k_allSlots, true);
    for (auto _ : state)
    {
        g_now += k_frameMs;
        link.update();
    }
    state.counters["datagrams/update"] =
        benchmark::Counter(static_cast<double>(link.Datagrams), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdateAt32Slots);

// Reference: the bare walk over the same 32 × 32 packet records, checking each one's age.
void BM_BareWalkReference(benchmark::State& state)
{
    struct Record
    {
        std::uint32_t sendTime;
        bool sent;
        std::uint8_t bytes[511];
    };
    std::vector<std::vector<Record>> slots(32, std::vector<Record>(32, Record{0, true, {}}));
    std::uint32_t now = 1000;
    for (auto _ : state)
    {
        // The first walk finds every record due, since 1016 - 0 > 500. After that they come due
        // together on every 32nd walk: 31 × 16 = 496 is not enough, 32 × 16 = 512 is.
        now += k_frameMs;
        for (auto& slot : slots)
            for (Record& record : slot)
                if (now - record.sendTime > 500)
                {
                    benchmark::DoNotOptimize(record.bytes);
                    record.sendTime = now;
                }
    }
}
BENCHMARK(BM_BareWalkReference);

} // namespace

BENCHMARK_MAIN();
