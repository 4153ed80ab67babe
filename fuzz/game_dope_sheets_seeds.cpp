// Writes starting inputs for the dope-resource fuzz target: every record kind and the kick,
// names of 250 and 251 bytes, counts of −1 and 10⁹, an unknown kind and a sheet naming an
// animation that is absent.

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

#include "tools/writers/DopeSheetWriter.h"

using namespace tarn::test;

namespace {

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    DopeSheetWriter all;
    all.sheet("walk")
        .sound(0, "step_wav", 1, 1, 1)
        .stepSound(1)
        .particles(2, "dust", "spark")
        .fire(3, "shot_wav", "shot2_wav")
        .melee(4)
        .throwGrenade(5)
        .grabGrenade(6)
        .rocket(7)
        .callScript(8, "door", 3, 4)
        .qte(9, "handle", 400, 240, 1, 1)
        .kick(10);
    out.push_back(all.finish());
    out.push_back(DopeSheetWriter().sheet(std::string(250, 'a')).melee(1).sheet(std::string(251, 'b')).melee(2).finish());
    out.push_back(DopeSheetWriter().sheet("walk", -1).melee(1).finish());
    out.push_back(DopeSheetWriter().sheet("walk", 1000000000).melee(1).finish());
    out.push_back(DopeSheetWriter().sheet("walk").kindOnly(1, 77).melee(2).finish());
    out.push_back(DopeSheetWriter().sheet("absent").melee(1).sheet("walk").stepSound(3).finish());
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
