// Writes starting inputs for the multiplayer datagram fuzz targets into the folder given.

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

#include "tools/writers/LinkPacketWriter.h"

using namespace tarn::test;

namespace {

#ifdef TARN_SEEDS_game_link_socket
// One datagram of the socket target's stream: its sender (the stranger or the joined peer) and
// its 16-bit length, then its bytes.
std::string socketDatagram(bool stranger, const std::string& bytes)
{
    std::string out(1, stranger ? '\x80' : '\0');
    out += static_cast<char>(bytes.size() & 0xFF);
    out += static_cast<char>((bytes.size() >> 8) & 0xFF);
    return out + bytes;
}
#endif

std::vector<std::string> seeds()
{
    using W = LinkPacketWriter;
    std::vector<std::string> out;
    out.push_back(W().unit(true, 7, 3, 0xB, W::game("hello")).bytes());
    out.push_back(W().unit(false, 0, 0, 0, W::ping(4, 30)).unit(false, 0, 0, 0, W::ack(9, 2, 3)).bytes());
    out.push_back(W().unit(true, 1, 0, 0, W::idRequest()).unit(true, 2, 0, 0, W::connectionId(3)).bytes());
    out.push_back(W::serverFull());
    out.push_back(W().unit(true, 5, 0, 0, W::startMatch()).bytes());
    out.push_back(W().unit(false, 0, 0, 0, W::game("", 0)).bytes());
    out.push_back(W().unit(false, 0, 0, 0, W::game("abc", 65535)).bytes());
    out.push_back(W().unit(true, 8, 0, 0, W::game(std::string(495, 'p'))).bytes());
    out.push_back(W::discovery());
    out.push_back(W::discoveryAnswer("1|2|15|10|3|0|1|0|2|6", "Host"));
    out.push_back(W::discoveryAnswer("", "Host"));
    out.push_back(W::discoveryAnswer("1|2", "Host", -1));
    out.push_back(W::discoveryAnswer("1|2", "Host", 1000000000));
    out.push_back(W::connect("Client"));
#ifdef TARN_SEEDS_game_link_socket
    // The socket target reads a stream of datagrams: each seed alone from the joined peer, then
    // a stranger's discovery and connection followed by the peer's traffic.
    std::vector<std::string> streams;
    for (const std::string& datagram : out)
        streams.push_back(socketDatagram(false, datagram));
    streams.push_back(socketDatagram(true, W::discovery()) + socketDatagram(true, W::connect("Stranger")) +
                      socketDatagram(false, out[0]) + socketDatagram(false, out[1]) +
                      socketDatagram(true, W().unit(true, 1, 0, 0, W::idRequest()).bytes()));
    return streams;
#else
    return out;
#endif
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
