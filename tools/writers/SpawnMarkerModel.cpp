#include "tools/writers/SpawnMarkerModel.h"

#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/LevelTextureWriter.h"

namespace tarn
{
namespace test
{
namespace spawnmarker
{

std::string model(const std::string& shaderFolder)
{
    constexpr float h = PadHalfSize;
    constexpr float y = PadHeight;
    PropBox pad;
    pad.lo[0] = -h, pad.lo[1] = 0, pad.lo[2] = -h;
    pad.hi[0] = h, pad.hi[1] = y, pad.hi[2] = h;
    pad.colour = PadColour;
    // The bar stands a little above the pad, from its centre to its front edge.
    PropBox bar;
    bar.lo[0] = -8, bar.lo[1] = y, bar.lo[2] = 0;
    bar.hi[0] = 8, bar.hi[1] = y + 3, bar.hi[2] = h;
    bar.colour = BarColour;
    // Painted steel, lit as the level's other objects are.
    return bdae::propScene("spawn_marker", {pad, bar}, shaderFolder, "", {leveltexture::Metal, leveltexture::Metal});
}

} // namespace spawnmarker
} // namespace test
} // namespace tarn
