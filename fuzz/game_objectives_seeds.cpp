// Writes starting inputs for the objectives fuzz target: plain objectives and nested lists with
// markers and restrictions, full tables, hostile counts, lists nested 40 deep and records of
// unknown types. Types and kinds are those of the target's constants (0 plain, 1 list).

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

#include "tools/writers/ObjectivesWriter.h"

using namespace tarn::test;

namespace {

std::string withInt(std::string bytes, int value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

std::vector<std::string> seeds()
{
    const ObjectivesWriter w(0, 1);
    std::vector<std::string> out;
    ObjectiveData kill = w.plain(0, "target", 10);
    kill.markers = {"tm1", "tm2", "missing"};
    kill.protectedName = "tp";
    kill.icon = 3;
    ObjectiveData trigger = w.plain(1, "target2", 11);
    ObjectiveData reach = w.plain(5, "", 12);
    out.push_back(ObjectivesWriter::tree(reach));
    out.push_back(ObjectivesWriter::tree(w.list({kill, trigger, reach})));
    out.push_back(ObjectivesWriter::tree(w.list({w.list({trigger, reach}, {kill}), kill}, {reach})));
    ObjectiveData fiveMarkers = reach;
    fiveMarkers.markers.assign(5, "tm");
    out.push_back(ObjectivesWriter::tree(w.list(std::vector<ObjectiveData>(50, fiveMarkers),
                                                std::vector<ObjectiveData>(32, reach))));
    // Hostile counts.
    const std::string listRecord = ObjectivesWriter::record(w.list({}));
    out.push_back(withInt(listRecord, 1000000));
    out.push_back(withInt(listRecord, -1));
    out.push_back(withInt(withInt(listRecord, 0), 0x7FFFFFFF));
    ObjectiveData manyMarkers = reach;
    manyMarkers.markers.assign(6, "m");
    out.push_back(ObjectivesWriter::tree(manyMarkers));
    // Forty nested lists.
    ObjectiveData deep = trigger;
    for (int i = 0; i < 40; ++i)
        deep = w.list({deep});
    out.push_back(ObjectivesWriter::tree(deep));
    // Unknown types, at the root and as a child.
    ObjectiveData unknown = reach;
    unknown.type = 7;
    out.push_back(ObjectivesWriter::tree(unknown));
    out.push_back(ObjectivesWriter::tree(w.list({reach, unknown})));
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
