#include "tools/writers/GrenadeModel.h"

#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelSceneWriter.h"

namespace tarn {
namespace test {
namespace grenade {

namespace {

constexpr const char* kNames[KindCount] = {"frag", "flash", "cannon"};
constexpr std::uint32_t kColours[KindCount] = {0x3B5323, 0xD0D0D0, 0x202020};

} // namespace

GrenadeRecord record(Kind kind, std::int32_t metatype, const std::string& name, int mesh, int automat)
{
    GrenadeRecord out(game::ClassGrenade, metatype, name);
    out.mesh = mesh;
    if (automat >= 0)
        out.automat = {automat};
    out.size = Size;
    out.fuseTime = FuseMs;
    out.gravity = Gravity;
    out.restSpeed = RestSpeed;
    out.meleeDamage = BlastDamage[kind];
    // Drawn (object flag 19/27), whether in a hand or flying.
    out.flags = game::objectFlag(27);
    return out;
}

RocketRecord rocketRecord(std::int32_t metatype, const std::string& name, int mesh, int automat)
{
    RocketRecord out(game::ClassRocket, metatype, name);
    out.mesh = mesh;
    if (automat >= 0)
        out.automat = {automat};
    out.speed = RocketSpeed;
    out.meleeDamage = RocketDamage;
    out.flags = game::objectFlag(27);
    return out;
}

std::string model(Kind kind, const std::string& shaderFolder)
{
    const float half = static_cast<float>(Size) * 0.5f;
    // The cannon's shell is longer than a hand grenade.
    const float length = kind == Cannon ? half * 2.f : half;
    return bdae::propScene(kNames[kind], {{{-half, -half, -length}, {half, half, length}, kColours[kind]}}, shaderFolder);
}

std::string rocketModel(const std::string& shaderFolder)
{
    // The body along +Z (the flight's direction) and a lighter warhead at its tip.
    return bdae::propScene("rocket",
                           {{{-6, -6, -40}, {6, 6, 30}, 0x4B5320}, {{-4, -4, 30}, {4, 4, 45}, 0x8B0000}},
                           shaderFolder, "Rocket");
}

std::string explosionModel(const std::string& shaderFolder)
{
    // A yellow core in an orange ball, crossed by a flatter burst, on its floor point.
    return bdae::propScene("explosion",
                           {{{-60, 0, -60}, {60, 120, 60}, 0xFF6A00},
                            {{-90, 30, -25}, {90, 90, 25}, 0xFF4500},
                            {{-35, 25, -35}, {35, 95, 35}, 0xFFD700}},
                           shaderFolder);
}

std::string modelPath(Kind kind) { return std::string("data/3d/sample_") + kNames[kind] + ".bdae"; }

std::string rocketModelPath() { return "data/3d/sample_rocket.bdae"; }

std::string explosionModelPath() { return "data/3d/sample_explosion.bdae"; }

} // namespace grenade
} // namespace test
} // namespace tarn
