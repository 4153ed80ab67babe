#pragma once
// A small UDP relay on 127.0.0.1 for network tests: it stands between one peer and a target
// port, and on each pump forwards what has arrived in both directions, dropping, duplicating
// and reordering a set share of the datagrams with a seeded generator. It runs on the test's
// own thread: the test pumps it between the updates of the peers it connects.

#include <netinet/in.h>

#include <cstdint>
#include <random>
#include <string>

namespace tarn {
namespace test {

class LossyRelay
{
public:
    struct Shares
    {
        double drop = 0.0;
        double duplicate = 0.0;
        // Held back and sent after the next datagram of the same direction.
        double reorder = 0.0;
    };

    struct Counts
    {
        int received = 0;
        int forwarded = 0;
        int dropped = 0;
        int duplicated = 0;
        int reordered = 0;
    };

    LossyRelay(std::uint16_t targetPort, Shares shares, std::uint32_t seed);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    // False (with the reason in error()) when the sockets cannot be opened.
    bool ok() const { return Front >= 0 && Back >= 0; }
    const std::string& error() const { return Error; }
    // The port the peer sends to instead of the target.
    std::uint16_t port() const { return FrontPort; }

    // Forwards every datagram waiting in both directions (at most 1024 each); held datagrams
    // that found no successor by the next pump go out then. Returns the datagrams read.
    int pump();
    const Counts& counts() const { return Tally; }

private:
    struct Direction
    {
        int from;
        int to;
        sockaddr_in* destination;
        std::string held;
        bool holding = false;
        int heldFor = 0;
    };

    int pumpDirection(Direction& direction);
    void send(Direction& direction, const std::string& datagram);

    int Front = -1;
    int Back = -1;
    std::uint16_t FrontPort = 0;
    sockaddr_in Target{};
    sockaddr_in Peer{};
    bool HavePeer = false;
    Shares Share;
    std::mt19937 Random;
    Counts Tally;
    std::string Error;
    Direction ToTarget{};
    Direction ToPeer{};
};

} // namespace test
} // namespace tarn
