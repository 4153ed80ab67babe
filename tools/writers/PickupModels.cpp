#include "tools/writers/PickupModels.h"

#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/LevelTextureWriter.h"

namespace tarn {
namespace test {
namespace pickup {

// The boxes are wood (the level's plank texture, tinted), the pegs and the pole steel, the flag's
// cloth woven.
std::string ammoBoxModel(const std::string& shaderFolder)
{
    const float h = AmmoBoxHeight;
    return bdae::propScene("ammo_box",
                           {{{-20, 0, -14}, {20, h - 4, 14}, 0xA8B080},
                            // The lid, a little wider than the body.
                            {{-21, h - 4, -15}, {21, h, 15}, 0xC8D0A0}},
                           shaderFolder, "", {leveltexture::Wood, leveltexture::Wood});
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
