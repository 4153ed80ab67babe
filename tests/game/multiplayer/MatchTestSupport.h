#pragma once
// Small steps the match tests share: putting a match message into a device's receive queue,
// applying a device's queue, and reading it back.

#include <string>
#include <vector>

#include "tests/game/multiplayer/LinkDoubles.h"
#include "tests/support/MatchHarness.h"
#include "tools/writers/MatchMessageWriter.h"

namespace tarn
{
namespace test
{

using WS = WorldSynchronizer;
using MMW = MatchMessageWriter;

inline MatchOptions matchOptions(int clients, int type = WS::MATCH_FREE_FOR_ALL, int seed = 7)
{
    MatchOptions o;
    o.clients = clients;
    o.matchType = type;
    o.seed = static_cast<std::uint32_t>(seed);
    o.timeLimitMinutes = 5;
    return o;
}

// Queues a match message on a device as if it came from link slot `sender`.
inline void put(MatchHarness& h, int device, int sender, const std::string& message)
{
    h.Device(device).link->RequeueCustomMessage(message.data(), static_cast<std::uint32_t>(message.size()),
                                                static_cast<std::uint8_t>(sender));
}

// One UpdateIncoming pass on the device.
inline void apply(MatchHarness& h, int device)
{
    h.With(device, [&] { h.Sync(device).UpdateIncoming(16); });
}

// What waits in the device's receive queue (the queue is emptied).
inline std::vector<std::string> queued(MatchHarness& h, int device)
{
    return drainGameMessages(*h.Device(device).link);
}

// The character of a slot as a device sees it.
inline MatchCharacter* playerOf(MatchHarness& h, int device, int slot)
{
    return static_cast<MatchCharacter*>(h.Sync(device).GetNetworkGameObject(slot));
}

} // namespace test
} // namespace tarn
