#include "tools/writers/PickupModels.h"

#include <cstdint>

#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/LevelTextureWriter.h"

namespace tarn {
namespace test {
namespace pickup {

// The ammunition box is painted steel, olive drab with a yellow band round its middle and a
// yellow stencil square on each long side, so that it reads apart from the level's brown wooden
// crates; the rack's pegs and the flag's pole are steel too, the rack wood, the flag's cloth
// woven.
std::string ammoBoxModel(const std::string& shaderFolder)
{
    using leveltexture::Metal;
    constexpr float h = AmmoBoxHeight, x = AmmoBoxWidth / 2.f, z = AmmoBoxDepth / 2.f;
    constexpr std::uint32_t olive = 0x6E7A3A, yellow = 0xF0C020;
    return bdae::propScene("ammo_box",
                           {{{-x, 0, -z}, {x, h - 6, z}, olive},
                            // The lid, a little wider than the body.
                            {{-x - 1, h - 6, -z - 1}, {x + 1, h, z + 1}, olive},
                            // The band, just proud of the body.
                            {{-x - 1, 8, -z - 1}, {x + 1, 15, z + 1}, yellow},
                            // The stencil squares above the band, on the long sides.
                            {{-10, 20, -z - 1}, {10, h - 10, z + 1}, yellow}},
                           shaderFolder, "", {Metal, Metal, Metal, Metal});
}

std::string rackModel(const std::string& shaderFolder)
{
    const float half = RackWidth / 2.f;
    using leveltexture::Metal;
    using leveltexture::Wood;
    return bdae::propScene("rack3",
                           {// The foot and the back board.
                            {{-half, 0, -15}, {half, 10, 15}, 0xC0A890},
                            {{-half, 10, 5}, {half, 120, 15}, 0xE0C8B0},
                            // One peg per button: the rifle's, the shotgun's, the launcher's.
                            {{-70, 60, -10}, {-40, 70, 5}, 0x909090},
                            {{-15, 60, -10}, {15, 70, 5}, 0xD09060},
                            {{40, 60, -10}, {70, 70, 5}, 0xA0B880}},
                           shaderFolder, "", {Wood, Wood, Metal, Metal, Metal});
}

std::string flagModel(const std::string& shaderFolder)
{
    const float h = FlagHeight;
    return bdae::propScene("flag",
                           {{{-2, 0, -2}, {2, h, 2}, 0xE0E0E0}, {{2, h - 60, -1}, {62, h - 10, 1}, 0xF02020}},
                           shaderFolder, "flag_cloth", {leveltexture::Metal, leveltexture::Cloth});
}

} // namespace pickup
} // namespace test
} // namespace tarn
