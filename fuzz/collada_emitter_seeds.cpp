// Writes starting inputs for the emitter fuzz target: the sample plume, the room's sparks, and
// emitters of every shape and direction kind bound to gravity, wind and deflector nodes.

#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/ParticleWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;

namespace {

// Emitters of the three shapes on nodes that name the node holding all three forces.
std::string everyKind()
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    bdae::particleMaterial(db, db.library(bdae::Effects, 1), 0, db.library(bdae::Materials, 1), "spark", 0, "");
    BdaeLoc emitters = db.library(bdae::Emitters, 4);
    // emitterType and directionType each take the values 0 to 2, so the fourth record repeats type
    // 0 and direction 0 of the first and differs in its shape (2 instead of 3), its billboardKind
    // of 3 and its limit of 43 particles instead of 40.
    for (std::int32_t kind = 0; kind < 4; ++kind)
    {
        BdaeEmitter e;
        e.emitterType = kind == 3 ? 0 : kind;
        e.shapeValues = {1, 2, 3};
        e.maxParticles = 40 + kind;
        e.birthRate = 30;
        e.life = 1.5f;
        e.speed = 2;
        e.directionType = kind % 3;
        e.directionValues = {0, 1, 0, 0.5f};
        e.spinTime = 1;
        e.spinAxisType = kind % 3;
        e.spinAxisValues = {1, 0, 0, 0.2f};
        e.keyMapping = 1;
        e.animLength = 1;
        e.animScale = 1;
        e.shape = kind == 3 ? 2 : 3;
        e.billboardFlags = kind == 1 ? 6 : 0;
        e.billboardKind = kind;
        e.secondAxis[1] = 1;
        // The records lie back to back, EmitterSize bytes apart, and get the ids em0 to em3. The
        // instances below refer to them by these ids, so both loops must run to the same count.
        db.emitter(emitters + static_cast<std::uint32_t>(kind) * bdae::EmitterSize, "em" + std::to_string(kind), e);
    }
    // The one-letter ids matter: the last loop builds its URLs from the letters of "gwd", so a
    // force added here needs its letter there and the counts of 3 raised.
    BdaeLoc forces = db.library(bdae::Forces, 3);
    db.forceBlock(forces, "g", 0, bdae::gravity(0.002f, 0.1f, 1));
    db.forceBlock(forces + bdae::ForceSize, "w", 1, bdae::wind(0.001f, 0, 0, 0.5f, 2, 1));
    db.forceBlock(forces + 2 * bdae::ForceSize, "d", 2, bdae::deflector(0.5f, 0.3f, 0.2f, 0.4f, 0.5f, 6, 6));
    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "s", "S");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 2, bdae::NodeSize);
    db.node(nodes, "emitters", "E", "emitters");
    BdaeLoc instances = db.libraryAt(nodes + 64, 4, 8);
    // The force list names the same node twice, so one node holding all three forces is reached
    // through two entries.
    for (std::uint32_t k = 0; k < 4; ++k)
        db.instanceEmitter(db.nodeInstance(instances + 8 * k, 9), "#em" + std::to_string(k), {BdaeInstanceMaterial()},
                           k, {"forces", "forces"});
    // Second of the two node records reserved above; its instance array hangs at offset 64 from
    // its own start, as the first node's does.
    db.node(nodes + bdae::NodeSize, "forces", "F", "forces");
    BdaeLoc forceInstances = db.libraryAt(nodes + bdae::NodeSize + 64, 3, 8);
    // Indexing the literal yields a single character, so k = 1 gives "#w", the wind.
    for (std::uint32_t k = 0; k < 3; ++k)
        db.instanceUrl(db.nodeInstance(forceInstances + 8 * k, 11), std::string("#") + "gwd"[k]);
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#s");
    return file.finish();
}

} // namespace

int main(int argc, char** argv)
{
    return fuzz::writeSeeds(argc, argv, {bdae::particleScene(""), bdae::roomScene("", {}, true), everyKind()});
}
