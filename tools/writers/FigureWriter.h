#pragma once
// The "figure": a small character resource for the game's scene objects, and an animation
// folder for it. The figure has a motion node "Hips" (node ids are the node names followed by
// "-node", as exporters write them) with a short limb chain ("Hips_Spine", the bone
// "Bone_arm" and its blue limb), two levels of detail "l0_body" (red) and "l1_body" (green)
// plus "l3_extra" (level 2 is missing), nodes that pruning after load removes or keeps (an
// unnamed group with a child, the childless "Hips_Nub", "L_Toe0", "Arm_PIVOT" and "Bone_tail",
// a mesh whose geometry id begins with "Box", an ambient light), a "muzzle_flash" node, an
// "HD_detail" node holding a box textured "Crate.PNG" (the file is "crate.png") and one with a
// mip-mapped texture, and materials with and without a "lighting" technique (the lit effect
// has the techniques "Default", "fog", "lighting" and "lighting_fog"; "figure_additive" blends
// One/One). "l1_body" holds 48 vertices, "l0_body" 24. The animations "walk" (Hips 100 units
// along +Z per second, Hips_Spine rising by 0.2), "turn" (Hips turning 90° about the vertical
// axis in place over one second) and "idle" (Hips still) last 1000 ms each.

#include <string>
#include <utility>
#include <vector>

#include "tools/writers/ResArrayWriter.h"

namespace tarn {
namespace test {
namespace bdae {

// The figure's resource file; its effects draw with the two shader files under `shaderFolder`
// (a path prefix, "" or ending in '/').
std::string figureScene(const std::string& shaderFolder);
// The shader files the figure names ("Figure.vsh", "Figure.fsh": the material's DiffuseColor,
// unlit) and the textures beside it ("crate.png", "mipped.dds").
std::vector<std::pair<std::string, std::string>> figureShaders();
std::vector<std::pair<std::string, std::string>> figureTextures();
// "walk", "turn" or "idle"; any other name gives an empty string.
std::string figureAnimation(const std::string& name);

// The resource ids of a figure folder.
struct FigureIds
{
    int figure = -1;
    int idle = -1, readme = -1, turn = -1, walk = -1;
};
// Writes under the application folder `folder`: "data/3d/figure.bdae" with its textures, the
// animation folder "data/anims/figure" ("idle.bdae", "readme.txt", "turn.bdae", "walk.bdae"),
// the figure's shaders under "shaders/" and the built-in effects "DefaultEffects.bdae" with
// theirs; adds the resources to the index. Paths are read from the working folder, so the
// caller works in `folder`.
FigureIds writeFigureFolder(const std::string& folder, ResArrayWriter& index);

} // namespace bdae
} // namespace test
} // namespace tarn
