#include "tools/writers/PickupModels.h"

#include "tools/writers/LevelSceneWriter.h"

namespace tarn {
namespace test {
namespace pickup {

std::string ammoBoxModel(const std::string& shaderFolder)
{
    const float h = AmmoBoxHeight;
    return bdae::propScene("ammo_box",
                           {{{-20, 0, -14}, {20, h - 4, 14}, 0x4B5320},
                            // The lid, a little wider than the body.
                            {{-21, h - 4, -15}, {21, h, 15}, 0x6B7340}},
                           shaderFolder);
}

std::string rackModel(const std::string& shaderFolder)
{
    const float half = RackWidth / 2.f;
    return bdae::propScene("rack3",
                           {// The foot and the back board.
                            {{-half, 0, -15}, {half, 10, 15}, 0x5A4632},
                            {{-half, 10, 5}, {half, 120, 15}, 0x6E5A46},
                            // One peg per button: the rifle's, the shotgun's, the launcher's.
                            {{-70, 60, -10}, {-40, 70, 5}, 0x404040},
                            {{-15, 60, -10}, {15, 70, 5}, 0x8B4513},
                            {{40, 60, -10}, {70, 70, 5}, 0x556B2F}},
                           shaderFolder);
}

std::string flagModel(const std::string& shaderFolder)
{
    const float h = FlagHeight;
    return bdae::propScene("flag",
                           {{{-2, 0, -2}, {2, h, 2}, 0xD0D0D0}, {{2, h - 60, -1}, {62, h - 10, 1}, 0xC01010}},
                           shaderFolder, "flag_cloth");
}

} // namespace pickup
} // namespace test
} // namespace tarn
