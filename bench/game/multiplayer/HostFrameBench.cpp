// A host's frame with nine clients: taking nine world-state messages (one per client, each the
// client's slot and character record) out of the link's queue and applying them, then writing
// and sending the host's own world state of ten players. The reference is the link alone
// carrying the same payloads: the nine messages queued and taken out undecoded, and one message
// of the host's size sent.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/MatchHarness.h"

using namespace tarn::test;

namespace
{

constexpr int k_clients = 9;

struct NineClients
{
    NineClients()
    {
        MatchOptions options;
        options.clients = k_clients;
        harness = std::make_unique<MatchHarness>(options);
        ready = harness->StartMatch(2000);
        for (int client = 1; client <= k_clients; ++client)
        {
            std::string message(1, static_cast<char>(WorldSynchronizer::MSG_WORLD_STATE));
            message += static_cast<char>(client);
            message += std::string(MatchCharacter::k_syncSize, static_cast<char>(client));
            messages.push_back(message);
        }
        // Everything the start left in flight or queued goes.
        harness->Network().InFlight.clear();
        harness->With(0, [&] { harness->Sync(0).UpdateIncoming(0); });
    }

    void queue()
    {
        Comms& link = *harness->Device(0).link;
        for (int client = 0; client < k_clients; ++client)
        {
            const std::string& m = messages[static_cast<std::size_t>(client)];
            link.RequeueCustomMessage(m.data(), static_cast<std::uint32_t>(m.size()),
                                      static_cast<std::uint8_t>(client));
        }
    }

    std::unique_ptr<MatchHarness> harness;
    std::vector<std::string> messages;
    bool ready = false;
};

// The host installed, or the benchmark skipped when the match did not start.
MatchHarness* hostOf(NineClients& match, benchmark::State& state)
{
    if (!match.ready)
    {
        state.SkipWithError("the match did not start");
        return nullptr;
    }
    match.harness->Install(0);
    return match.harness.get();
}

void BM_HostFrameNineClients(benchmark::State& state)
{
    NineClients match;
    MatchHarness* started = hostOf(match, state);
    if (!started)
        return;
    MatchHarness& h = *started;
    WorldSynchronizer& host = h.Sync(0);
    for (auto _ : state)
    {
        match.queue();
        host.UpdateIncoming(16);
        host.SendWorldState(WorldSynchronizer::k_worldStateIntervalMs);
        h.Network().InFlight.clear();
    }
    h.Uninstall();
    state.SetItemsProcessed(state.iterations() * k_clients);
}

void BM_LinkOnlyNineClients(benchmark::State& state)
{
    NineClients match;
    MatchHarness* started = hostOf(match, state);
    if (!started)
        return;
    MatchHarness& h = *started;
    Comms& link = *h.Device(0).link;
    // The host's world state: ten entries of slot and record.
    const std::string own(1 + 10 * (1 + MatchCharacter::k_syncSize), '\x04');
    for (auto _ : state)
    {
        match.queue();
        std::uint32_t length = 0;
        std::uint8_t sender = 0;
        for (int i = 0; i < k_clients && !link.QueueIsEmpty(); ++i)
            benchmark::DoNotOptimize(link.GetCustomMessageInQueue(length, sender));
        link.PutCustomMessageInQueue(own.data(), static_cast<std::uint32_t>(own.size()), WorldSynchronizer::k_allSlots,
                                     false);
        h.Network().InFlight.clear();
    }
    h.Uninstall();
    state.SetItemsProcessed(state.iterations() * k_clients);
}

BENCHMARK(BM_HostFrameNineClients);
BENCHMARK(BM_LinkOnlyNineClients);

} // namespace

BENCHMARK_MAIN();
