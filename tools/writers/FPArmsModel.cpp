#include "tools/writers/FPArmsModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/DopeSheetWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/ResourceFileWriter.h"

namespace tarn {
namespace test {
namespace arms {

namespace {

using namespace bdae;

// Where the hands hang under the eyes and before them.
constexpr float kHandsDrop = 21.0f;
constexpr float kHandsAhead = 26.0f;
constexpr int kKeys = 8;

struct Box
{
    float lo[3], hi[3];
    int colour;
};

constexpr std::uint32_t kSkin = 0xC8946C, kSleeve = 0x3E4B2E, kGrip = 0x202020;
// The textures average about 0.7 of white: their tints are lifted to keep the colours' strength.
constexpr float kTextureLift = 1.4f;
// A texture repeats every this many units over the arms.
constexpr float kTextureSpan = 20.0f;

// Boxes as one mesh of one group per colour (the faces clockwise seen from outside: the
// engine's front faces).
BdaeMesh boxMesh(const std::vector<Box>& boxes, int colours)
{
    std::vector<float> positions, normals;
    std::vector<std::vector<std::uint16_t>> groups(static_cast<std::size_t>(colours));
    float bounds[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (const Box& box : boxes)
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side)
            {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const auto first = static_cast<std::uint16_t>(positions.size() / 3);
                for (const auto& corner : {std::array<int, 2>{0, 0}, {1, 0}, {1, 1}, {0, 1}})
                {
                    float p[3];
                    p[axis] = side ? box.hi[axis] : box.lo[axis];
                    p[u] = corner[0] ? box.hi[u] : box.lo[u];
                    p[v] = corner[1] ? box.hi[v] : box.lo[v];
                    for (int k = 0; k < 3; ++k)
                    {
                        positions.push_back(p[k]);
                        bounds[k] = std::min(bounds[k], p[k]);
                        bounds[3 + k] = std::max(bounds[3 + k], p[k]);
                        normals.push_back(k == axis ? (side ? 1.f : -1.f) : 0.f);
                    }
                }
                // Named arrays: a braced list chosen by ?: would not outlive the loop's range.
                static constexpr std::uint16_t kHighSide[6] = {0, 2, 1, 0, 3, 2};
                static constexpr std::uint16_t kLowSide[6] = {0, 1, 2, 0, 2, 3};
                for (const std::uint16_t i : side ? kHighSide : kLowSide)
                    groups[static_cast<std::size_t>(box.colour)].push_back(static_cast<std::uint16_t>(first + i));
            }
    BdaeMesh mesh = positionMesh(positions, groups, bounds);
    addNormalsAndCoordinates(mesh, positions, normals, kTextureSpan);
    return mesh;
}

// The level's textured, lit effect with back faces culled, and a material per colour: skin
// smooth, the sleeves cloth, the grip steel.
void armsMaterials(ColladaWriter& db, const std::string& shaderFolder, const std::string& name,
                   const std::vector<std::uint32_t>& colours)
{
    const char* const textures[3] = {leveltexture::Plaster, leveltexture::Cloth, leveltexture::Metal};
    std::vector<LevelLook> looks;
    for (std::size_t c = 0; c < colours.size(); ++c)
        looks.push_back({name + "_" + std::to_string(c), colours[c], kTextureLift, textures[c % 3]});
    levelMaterials(db, looks, shaderFolder, LitKind::LitCulled);
}

void meshNode(ColladaWriter& db, BdaeLoc node, const std::string& name, const std::string& geometry, int colours)
{
    db.node(node, name, name, name);
    std::vector<BdaeInstanceMaterial> bindings;
    for (int c = 0; c < colours; ++c)
    {
        BdaeInstanceMaterial binding;
        binding.materialIndex = c;
        bindings.push_back(binding);
    }
    db.instanceGeometry(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 3), "", "#" + geometry, bindings);
}

// The forearm that holds the gun: a sleeve and a hand reaching forward from below the eyes, the
// hand round the gun's hold. Only it: a second forearm on the other side held nothing and stood
// at the bottom of the view as a block, in front of whatever the player looked at.
std::vector<Box> forearms()
{
    constexpr float x = -11.f;
    return {{{x - 4.f, -4.f, -18.f}, {x + 4.f, 4.f, 10.f}, 1}, {{x - 3.5f, -3.f, 10.f}, {x + 3.5f, 3.f, 20.f}, 0}};
}

const ArmsAnimation* findAnimation(const std::string& name)
{
    for (const ArmsAnimation& animation : armsAnimations())
        if (name == animation.name)
            return &animation;
    return nullptr;
}

// The hands' place at a point p (0 … 1) of a cycle, from the spine, which stands on the floor
// under the root.
std::array<float, 3> handsAt(const ArmsAnimation& animation, float p)
{
    const float bob = animation.bob * std::sin(p * 2.f * 3.14159265f);
    return {0.f, EyeHeight - kHandsDrop - animation.drop + bob, EyeZ + kHandsAhead};
}

} // namespace

std::array<float, 4> holdAim()
{
    // Turned about the vertical axis toward the eyes' side (+X; the engine's quaternions turn
    // the other way round the axis than its matrices), then about the side axis up: two
    // half-angle quaternions multiplied out, the turn (0, -s, 0, c) times the raise (s, 0, 0, c).
    const float h = HoldAimAngle / 2;
    const float s = std::sin(h), c = std::cos(h);
    return {c * s, -c * s, s * s, c * c};
}

const std::vector<ArmsAnimation>& armsAnimations()
{
    static const std::vector<ArmsAnimation> list = {
        {"idle", 2000, 0.6f, 0.f},
        {"walk", 1000, 1.5f, 0.f},
        {"run", 700, 3.f, 1.f},
        {"crouch", 2000, 0.6f, 2.f},
        // A shot kicks the hands up and back down; a reload dips them out of sight and back;
        // a weapon switch drops them lower still.
        {"shoot_fp_rifle", 200, 1.5f, 0.f},
        {"shoot_fp_pistol", 250, 2.f, 0.f},
        {"shoot_fp_shotgun", 500, 3.f, 0.f},
        {"shoot_fp_launcher", 800, 4.f, 0.f},
        {"shoot_fp_sniper", 600, 3.f, 0.f},
        // Each weapon's reload ("reload_<weapon>"): the launcher's takes a rocket into the hand
        // and loads it into the tube.
        {"reload_rifle", 1200, -6.f, 10.f},
        {"reload_pistol", 1200, -6.f, 10.f},
        {"reload_shotgun", 1200, -6.f, 10.f},
        {"reload_launcher", 1200, -6.f, 10.f},
        {"reload_sniper", 1200, -6.f, 10.f},
        {"switch", 600, -8.f, 14.f},
        // A grenade: the hand dips to the belt and comes back up with it; the throw swings it
        // up and over.
        {"grenade_grab", 500, -4.f, 8.f},
        {"grenade_throw", 600, 5.f, 0.f},
    };
    return list;
}

const std::vector<ArmsShot>& armsShots()
{
    static const std::vector<ArmsShot> list = {
        {"shoot_fp_rifle", "lvl_4700_rifle_shot.wav", "lvl_4701_rifle_shot_far.wav"},
        {"shoot_fp_pistol", "lvl_4702_pistol_shot.wav", "lvl_4702_pistol_shot.wav"},
        {"shoot_fp_shotgun", "lvl_4700_rifle_shot.wav", "lvl_4701_rifle_shot_far.wav"},
        {"shoot_fp_launcher", "lvl_4701_rifle_shot_far.wav", "lvl_4701_rifle_shot_far.wav"},
        {"shoot_fp_sniper", "lvl_4700_rifle_shot.wav", "lvl_4701_rifle_shot_far.wav"},
    };
    return list;
}

std::string animationPath(const std::string& name) { return std::string(AnimationFolder) + AnimPrefix + name + ".bdae"; }

std::string animationFile(const std::string& name)
{
    const ArmsAnimation* animation = findAnimation(name);
    if (!animation)
        return std::string();
    std::vector<std::int32_t> times;
    std::vector<float> places;
    for (int k = 0; k <= kKeys; ++k)
    {
        times.push_back(animation->cycleMs * k / kKeys);
        const std::array<float, 3> at = handsAt(*animation, static_cast<float>(k) / kKeys);
        places.insert(places.end(), at.begin(), at.end());
    }
    return positionAnimationFile("fp_hands_position", "fp_hands", animation->cycleMs, times, places);
}

const std::vector<std::string>& nodeNames()
{
    static const std::vector<std::string> names = {
        "FPSCamCutscene", "FPSCam",           "FPSCamCutscene_Dummy", "UpVector",        "FPSCamCutscene_target",
        "Bip01_Spine",    "fp_hands",         "fp_hands_mesh",        "HandGunHold",     "HandGunHoldLeft",
        "fp_hands_02",    "fp_hands_02_mesh", "Bip01_L_Thigh",        "Bip01_R_Thigh",   "Bip01_Neck",
        "Bip01_Footsteps", MotionNode};
    return names;
}

std::string armsScene(const std::string& shaderFolder)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    armsMaterials(db, shaderFolder, "arms", {kSkin, kSleeve, kGrip});
    BdaeLoc geometries = db.library(Geometries, 2);
    const BdaeMesh hands = boxMesh(forearms(), 3);
    db.geometry(geometries, "fp_hands_geometry", &hands);
    const BdaeMesh grip = boxMesh({{{-2.f, -6.f, -2.f}, {2.f, 0.f, 3.f}, 2}}, 3);
    db.geometry(geometries + GeometrySize, "fp_hands_02_geometry", &grip);
    db.camera(db.library(Cameras, 1), "FPSCam_camera", false, 60, 1024.0f / 600.0f, 7, 6500, "#FPSCamCutscene_target");

    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "arms", "arms");
    BdaeLoc top = db.libraryAt(scenes + 8, 7, NodeSize);
    const auto at = [&](BdaeLoc node, const std::string& name, float x, float y, float z) {
        const float p[3] = {x, y, z};
        db.node(node, name, name, name, p);
    };

    // The camera rig over the eyes: the camera looks at its target ahead; the up vector's node
    // stands over it.
    at(top, "FPSCamCutscene", EyeX, EyeOverRoot, EyeZ);
    BdaeLoc cameraRig = db.libraryAt(top + 56, 4, NodeSize);
    at(cameraRig, "FPSCam", 0, 0, 0);
    db.instanceUrl(db.nodeInstance(db.libraryAt(cameraRig + 64, 1, 8), 1), "#FPSCam_camera");
    at(cameraRig + NodeSize, "FPSCamCutscene_Dummy", 0, 0, 0);
    at(cameraRig + 2 * NodeSize, "UpVector", 0, 100, 0);
    at(cameraRig + 3 * NodeSize, "FPSCamCutscene_target", 0, 0, 100);

    // The hands hang from the spine, which sways and leans under them: it stands on the floor
    // under the root, so that its sway turns the hands about there.
    const BdaeLoc spine = top + NodeSize;
    at(spine, "Bip01_Spine", 0, -RootHeight, 0);
    const BdaeLoc handsNode = db.libraryAt(spine + 56, 1, NodeSize);
    const std::array<float, 3> rest = handsAt(armsAnimations()[0], 0.f);
    at(handsNode, "fp_hands", rest[0], rest[1], rest[2]);
    BdaeLoc handParts = db.libraryAt(handsNode + 56, 4, NodeSize);
    meshNode(db, handParts, "fp_hands_mesh", "fp_hands_geometry", 3);
    // The gun rides at the hip aimed in toward the line of sight, by the angle the HUD turns the
    // view (to the side and down) while it moves into a gun's own sights: through the sights the
    // gun then looks where the eyes looked.
    const std::array<float, 4> aim = holdAim();
    const float hold[3] = {-11, 0, 16};
    db.node(handParts + NodeSize, "HandGunHold", "HandGunHold", "HandGunHold", hold, aim.data());
    at(handParts + 2 * NodeSize, "HandGunHoldLeft", 11, 0, 16);
    const BdaeLoc second = handParts + 3 * NodeSize;
    at(second, "fp_hands_02", -11, 0, 16);
    meshNode(db, db.libraryAt(second + 56, 1, NodeSize), "fp_hands_02_mesh", "fp_hands_02_geometry", 3);

    // The nodes the loader prunes.
    at(top + 2 * NodeSize, "Bip01_L_Thigh", 10, 90 - RootHeight, 0);
    at(top + 3 * NodeSize, "Bip01_R_Thigh", -10, 90 - RootHeight, 0);
    at(top + 4 * NodeSize, "Bip01_Neck", 0, 150 - RootHeight, 0);
    at(top + 5 * NodeSize, "Bip01_Footsteps", 0, -RootHeight, 0);
    // The motion node: the game takes its height for the root's over the floor and puts the node
    // itself back at the root, so nothing hangs from it.
    at(top + 6 * NodeSize, MotionNode, 0, RootHeight, 0);
    db.sceneInstance(db.library(Scene, 1), 6, "#arms");
    return file.finish();
}

std::string armsDopeSheet()
{
    DopeSheetWriter writer;
    // The arms time their own footsteps by distance: their sheets hold the shots' and the
    // grenades' events only.
    for (const ArmsAnimation& animation : armsAnimations())
    {
        writer.sheet(std::string(AnimPrefix) + animation.name);
        for (const ArmsShot& shot : armsShots())
            if (std::string(shot.animation) == animation.name)
            {
                // The sounds by their resource names (a file's name, its dot an underscore).
                const auto resource = [](std::string name) {
                    std::replace(name.begin(), name.end(), '.', '_');
                    return name;
                };
                writer.fire(1, resource(shot.sound), resource(shot.secondSound));
            }
        // The grenade is in the hand halfway down the grab, and leaves it at the top of the
        // throw's swing.
        if (animation.name == std::string("grenade_grab"))
            writer.grabGrenade(GrenadeGrabFrame);
        if (animation.name == std::string("grenade_throw"))
            writer.throwGrenade(GrenadeThrowFrame);
        // The rocket comes into the hand as the hands dip, and goes into the tube as they rise.
        if (animation.name == std::string("reload_launcher"))
            writer.rocket(RocketTakeFrame).rocket(RocketLoadFrame);
    }
    return writer.finish();
}

} // namespace arms
} // namespace test
} // namespace tarn
