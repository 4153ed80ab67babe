// Seeds for the particle-attribute target: a box node with its four readable affectors, a point
// node, a sphere node whose affectors follow its "Emitter" entry, and a node without emitter.

#include <string>
#include <vector>

#include "fuzz/scene_particle_fuzz_common.h"
#include "fuzz/seed_main.h"

using namespace particle_fuzz;

namespace {

// Builds four byte strings in the format the attribute target's reader takes and saves them as
// corpus files. Each opens with the 20 clock steps; records of a name index and a value follow, so
// the value written must have the width of that name's kind, or the reader misreads what comes
// after. Step 12 is negative: the target's clock, started at 1, reaches 3775 and then drops by 20
// × 37 = 740 to 3035.
std::string steps()
{
    std::string out;
    for (unsigned i = 0; i < StepCount; ++i)
        out.push_back(static_cast<char>(i == 12 ? -20 : 3 + i));
    return out;
}

void emitter(std::string& out, unsigned type)
{
    name(out, "Emitter");
    out.push_back(static_cast<char>(type));
}

void affector(std::string& out, unsigned type)
{
    name(out, "Affector");
    out.push_back(static_cast<char>(type));
}

void rates(std::string& out)
{
    name(out, "Direction");
    putReal(out, 0.0f);
    putReal(out, 0.05f);
    putReal(out, 0.0f);
    name(out, "MinParticlesPerSecond");
    put(out, 50);
    name(out, "MaxParticlesPerSecond");
    put(out, 200);
    name(out, "MinLifeTime");
    put(out, 100);
    name(out, "MaxLifeTime");
    put(out, 900);
    name(out, "MaxAngleDegrees");
    put(out, 20);
}

void affectors(std::string& out)
{
    affector(out, 2);
    name(out, "TargetColor");
    put(out, 0);
    name(out, "FadeOutTime");
    putReal(out, 300.0f);
    affector(out, 3);
    name(out, "Gravity");
    putReal(out, 0.0f);
    putReal(out, -0.01f);
    putReal(out, 0.0f);
    name(out, "TimeForceLost");
    putReal(out, 0.0f);
    affector(out, 5);
    name(out, "TargetSize");
    putReal(out, 4.0f);
    name(out, "Variation");
    putReal(out, 0.005f);
    affector(out, 6);
    name(out, "SpinTime");
    putReal(out, 500.0f);
    // Same name as the record after affector 5, so only its place after affector 6 tells the two
    // apart.
    name(out, "Variation");
    putReal(out, 30.0f);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    std::string box = steps();
    name(box, "GlobalParticles");
    box.push_back(1);
    emitter(box, 2);
    name(box, "Box");
    putReal(box, 2.0f);
    putReal(box, 0.0f);
    putReal(box, 3.0f);
    rates(box);
    affectors(box);
    seeds.push_back(box);

    std::string point = steps();
    emitter(point, 0);
    rates(point);
    affector(point, 1);
    affector(point, 6);
    seeds.push_back(point);

    std::string sphere = steps();
    emitter(sphere, 6);
    affectors(sphere);
    seeds.push_back(sphere);

    std::string none = steps();
    // The reader takes this byte modulo 9 and has table names for 0 to 6, so 7 gives an empty
    // emitter name.
    emitter(none, 7);
    affector(none, 0);
    affector(none, 4);
    seeds.push_back(none);
    return fuzz::writeSeeds(argc, argv, seeds);
}
