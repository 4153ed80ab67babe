/*
 * Opens two loopback UDP sockets and shuttles datagrams between them: what arrives at Front leaves
 * from Back for the target, and what arrives at Back leaves from Front for the peer. The target
 * therefore answers to Back and has no direct path to the peer. Both directions share one
 * generator, one tally and the peer's address, which is learned from the traffic itself.
 */
#include "tests/support/LossyRelay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarn {
namespace test {

namespace {

constexpr int k_maxPerPump = 1024;

int openLoopback(std::uint16_t& port, std::string& error)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
    {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // The port stays 0, so bind picks a free one; getsockname then reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    {
        error = std::string("bind: ") + std::strerror(errno);
        close(s);
        return -1;
    }
    port = ntohs(address.sin_port);
    return s;
}

} // namespace

LossyRelay::LossyRelay(std::uint16_t targetPort, Shares shares, std::uint32_t seed) : Share(shares), Random(seed)
{
    std::uint16_t backPort = 0;
    // Back is not tried once Front has failed, so Error keeps the first reason.
    Front = openLoopback(FrontPort, Error);
    if (Front >= 0)
        Back = openLoopback(backPort, Error);
    Target.sin_family = AF_INET;
    Target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Target.sin_port = htons(targetPort);
    ToTarget.from = Front;
    ToTarget.to = Back;
    // Points at a member, which holds because the relay cannot be copied.
    ToTarget.destination = &Target;
    ToPeer.from = Back;
    ToPeer.to = Front;
    ToPeer.destination = &Peer;
}

LossyRelay::~LossyRelay()
{
    if (Front >= 0)
        close(Front);
    if (Back >= 0)
        close(Back);
}

void LossyRelay::send(Direction& direction, const std::string& datagram)
{
    sendto(direction.to, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(direction.destination),
           sizeof(sockaddr_in));
    ++Tally.forwarded;
}

int LossyRelay::pumpDirection(Direction& direction)
{
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    int read = 0;
    char buffer[65536];
    while (read < k_maxPerPump)
    {
        // The zero timeout ends the loop on an empty queue instead of blocking the test's thread.
        pollfd entry{direction.from, POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0 || !(entry.revents & POLLIN))
            break;
        sockaddr_in from{};
        socklen_t size = sizeof(from);
        const ssize_t got = recvfrom(direction.from, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0)
            break;
        ++read;
        ++Tally.received;
        // The latest sender becomes the peer. Until there is one, a reply counts as received but
        // is discarded before the draws, so it uses up no random numbers.
        if (&direction == &ToTarget)
        {
            Peer = from;
            HavePeer = true;
        }
        else if (!HavePeer)
            continue;
        const std::string datagram(buffer, static_cast<std::size_t>(got));
        // Every draw is taken for every datagram, so that one seed gives one sequence of fates.
        const double drop = chance(Random);
        const double duplicate = chance(Random);
        const double reorder = chance(Random);
        if (drop < Share.drop)
        {
            ++Tally.dropped;
            continue;
        }
        // Each direction holds one datagram at a time. With A held, a B also drawn for reordering
        // goes out at once, and A follows it.
        if (!direction.holding && reorder < Share.reorder)
        {
            direction.held = datagram;
            direction.holding = true;
            direction.heldFor = 0;
            ++Tally.reordered;
            continue;
        }
        send(direction, datagram);
        if (duplicate < Share.duplicate)
        {
            send(direction, datagram);
            ++Tally.duplicated;
        }
        if (direction.holding)
        {
            send(direction, direction.held);
            direction.holding = false;
        }
    }
    // The pump that holds a datagram raises heldFor from 0 to 1 here; the next pump sees 1 and
    // sends it if no successor has.
    if (direction.holding && direction.heldFor++ > 0)
    {
        send(direction, direction.held);
        direction.holding = false;
    }
    return read;
}

int LossyRelay::pump()
{
    if (!ok())
        return 0;
    return pumpDirection(ToTarget) + pumpDirection(ToPeer);
}

} // namespace test
} // namespace tarn
