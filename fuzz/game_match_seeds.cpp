// Writes starting inputs for the match message fuzz target: a sender slot byte, then one match
// message of every type from the match message writer.

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

#include "tools/writers/MatchMessageWriter.h"

using namespace tarn::test;

namespace
{

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    char sender = 0;
    for (const std::string& message : MatchMessageWriter::everyType())
        out.push_back(std::string(1, sender++ % 2) + message);
    // A message cut short, and a world state whose entry runs past the end.
    out.push_back(std::string(1, 0) + MatchMessageWriter::respawn(0, 1, 1.f, 2.f, 3.f, 0.f, 0, 0).substr(0, 9));
    out.push_back(std::string(1, 1) + MatchMessageWriter::worldState({{1, std::string(3, 'x')}}));
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
