// Writes starting inputs for the multiplayer datagram fuzz targets into the folder given.

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

#include "tools/writers/LinkPacketWriter.h"

using namespace tarn::test;

namespace {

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
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
