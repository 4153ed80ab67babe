// One received match message and its sender's link slot (the first input byte, the rest is the
// message): into the pre-match settings exchange of a client without settings and of the host,
// then into a running match's incoming pass on a host and on a client, with test worlds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/io_fuzz_common.h"
#include "tests/support/MatchHarness.h"

using namespace tarn::test;

namespace
{

void queue(MatchHarness& h, int device, std::uint8_t sender, const std::uint8_t* data, std::size_t size)
{
    h.Device(device).link->RequeueCustomMessage(data, static_cast<std::uint32_t>(size), sender);
}

void check(MatchHarness& h, int device)
{
    const WorldSynchronizer& sync = h.Sync(device);
    if (sync.GetPlayerCount() > WorldSynchronizer::k_maxPlayers)
        std::abort();
    for (int slot = 0; slot < WorldSynchronizer::k_maxPlayers; ++slot)
        if (sync.GetSlot(slot).info.name[WorldSynchronizer::k_playerNameSize - 1] != '\0' &&
            sync.GetSlot(slot).character)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::AbsolutePaths(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A match's end saves the settings into "data" of the working folder: a folder of the
    // target's own.
    static const std::string saves = fuzz::enterScratchFolder();
    if (size < 2 || size > WorldSynchronizer::k_messageBufferSize + 1)
        return 0;
    const std::uint8_t sender = data[0] % 4;
    const std::uint8_t* message = data + 1;
    const std::size_t length = size - 1;

    {
        // Before the match: a client without settings, and the host.
        MatchOptions options;
        options.clients = 1;
        MatchHarness h(options);
        for (int device = 0; device < 2; ++device)
        {
            queue(h, device, sender, message, length);
            h.With(device, [] { WorldSynchronizer::UpdateMultiplayerMatchSettings(); });
        }
    }

    MatchOptions options;
    options.clients = 2;
    options.matchType = message[0] % 4;
    options.timeLimitMinutes = 1;
    MatchHarness h(options);
    MatchGrenade grenade(match::GRENADE);
    MatchRocket rocket(match::ROCKET);
    MatchWeapon weapon(match::WEAPON, 3);
    if (!h.StartMatch())
        std::abort();
    h.Device(0).world.AddObject(&grenade);
    h.Device(1).world.AddObject(&rocket);
    h.Device(1).world.AddObject(&weapon);
    for (int device = 0; device < 2; ++device)
    {
        queue(h, device, sender, message, length);
        h.With(device, [&] { h.Sync(device).UpdateIncoming(16); });
        check(h, device);
    }
    // What the message made the devices send reaches the others.
    for (int i = 0; i < 4; ++i)
        h.Frame(16);
    for (int device = 0; device < 3; ++device)
        check(h, device);
    for (int device = 0; device < 2; ++device)
        h.Device(device).world.Objects.Remove(device == 0 ? static_cast<GameObject*>(&grenade) : &rocket);
    h.Device(1).world.Objects.Remove(&weapon);
    return 0;
}
