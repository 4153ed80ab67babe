// Writes starting inputs for the checkpoint-header target with the checkpoint writer: a saved
// game in the middle of the campaign, chapters, sections and difficulties below and past every
// table, a file of the header alone, one cut inside it and one of another version.

#include "fuzz/seed_main.h"

#include <climits>
#include <string>
#include <vector>

#include "tools/writers/CheckPointWriter.h"

using namespace tarn::test;

namespace {

std::string header(int chapter, int section, int difficulty)
{
    CheckPointData d;
    d.chapter = chapter;
    d.section = section;
    d.difficulty = difficulty;
    d.ammo = {10, 0, 0, 0};
    return CheckPointWriter::file(d);
}

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    out.push_back(header(4, 1, 1));
    out.push_back(header(-1, -1, -1));
    out.push_back(header(-7, 3, 4));
    out.push_back(header(INT_MAX, INT_MIN, INT_MAX));
    out.push_back(header(14, 2, 3));
    const std::string whole = header(2, 0, 2);
    out.push_back(whole.substr(0, 16));
    out.push_back(whole.substr(0, 15));
    CheckPointData other;
    other.version = 7;
    other.chapter = 20;
    out.push_back(CheckPointWriter::file(other));
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
