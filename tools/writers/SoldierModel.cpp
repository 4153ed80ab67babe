#include "tools/writers/SoldierModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/DopeSheetWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/ResourceFileWriter.h"

namespace tarn {
namespace test {
namespace soldier {

using namespace bdae;

namespace {

constexpr float kPi = 3.14159265358979f;
// Keys per cycle: enough that the swing of a limb reads as a curve.
constexpr int kKeys = 16;

struct Vec
{
    float x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// A bone's node id, as exporters write them: the game picks the motion node's own tracks out of
// an animation by the id's "name-" (the skin finds its joints by their scope ids, the game its
// nodes by their names, both the bone's name).
std::string nodeId(const std::string& name) { return name + "-node"; }

// Right-handed rotations as unit quaternions (x, y, z, w); the engine's node rotation turns the
// other way round, so the files hold their conjugates.
struct Quat
{
    float x = 0, y = 0, z = 0, w = 1;
};
Quat operator*(Quat a, Quat b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
Vec rotate(Quat q, Vec v)
{
    // v + 2w (q × v) + 2 q × (q × v)
    const Vec u{q.x, q.y, q.z};
    const auto cross = [](Vec a, Vec b) { return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
    const Vec t = cross(u, v);
    const Vec t2 = cross(u, t);
    return {v.x + 2 * q.w * t.x + 2 * t2.x, v.y + 2 * q.w * t.y + 2 * t2.y, v.z + 2 * q.w * t.z + 2 * t2.z};
}
Quat aboutX(float a) { return {std::sin(a / 2), 0, 0, std::cos(a / 2)}; }
Quat aboutY(float a) { return {0, std::sin(a / 2), 0, std::cos(a / 2)}; }
Quat aboutZ(float a) { return {0, 0, std::sin(a / 2), std::cos(a / 2)}; }

// A bone: its parent (−1 for the motion node), its place under the parent in the bind pose and
// its rotation there. Only the head turns in the bind pose: its +x points up the head, the way
// the game finds the middle of the head (a point along the head bone's x axis) for head shots.
struct Bone
{
    const char* name;
    int parent;
    Vec at;
    Quat bind = {};
};

enum BoneIndex
{
    kRoot,
    kFootsteps,
    kSpine,
    kLThigh,
    kLCalf,
    kLFoot,
    kRThigh,
    kRCalf,
    kRFoot,
    kSpine1,
    kNeck,
    kHead,
    kHeadNub,
    kLClavicle,
    kLUpperArm,
    kLForearm,
    kLHand,
    kLGunHold,
    kRClavicle,
    kRUpperArm,
    kRForearm,
    kRHand,
    kRGunHold,
    kHelmetTop,
    kChestFront,
    kChestBack,
    kBoneCount
};

const std::array<Bone, kBoneCount>& bones()
{
    static const std::array<Bone, kBoneCount> list = {{
        // The motion node is the pelvis, as exporters lay a biped out: the game stands the
        // object on its floor at the motion node's height, so a soldier's position is its hips,
        // and a step up a ramp (a tile higher than the feet) stays below that point.
        {"Bip01", -1, {0, HipHeight, 0}},
        {"Bip01_Footsteps", kRoot, {0, -HipHeight, 0}},
        {"Bip01_Spine", kRoot, {0, 0, 0}},
        {"Bip01_L_Thigh", kSpine, {10, -5, 0}},
        {"Bip01_L_Calf", kLThigh, {0, -42, 0}},
        {"Bip01_L_Foot", kLCalf, {0, -41, 0}},
        {"Bip01_R_Thigh", kSpine, {-10, -5, 0}},
        {"Bip01_R_Calf", kRThigh, {0, -42, 0}},
        {"Bip01_R_Foot", kRCalf, {0, -41, 0}},
        {"Bip01_Spine1", kSpine, {0, 18, 0}},
        {"Bip01_Neck", kSpine1, {0, 40, 0}},
        {"Bip01_Head", kNeck, {0, 6, 0}, aboutZ(kPi / 2)},
        // 21 units up the head, along the head's own +x.
        {"Bip01_HeadNub", kHead, {21, 0, 0}},
        {"Bip01_L_Clavicle", kSpine1, {5, 36, 0}},
        {"Bip01_L_UpperArm", kLClavicle, {16, 0, 0}},
        {"Bip01_L_Forearm", kLUpperArm, {0, -28, 0}},
        {"Bip01_L_Hand", kLForearm, {0, -26, 0}},
        {"HandLeftGunHold", kLHand, {0, -7, 3}},
        {"Bip01_R_Clavicle", kSpine1, {-5, 36, 0}},
        {"Bip01_R_UpperArm", kRClavicle, {-16, 0, 0}},
        {"Bip01_R_Forearm", kRUpperArm, {0, -28, 0}},
        {"Bip01_R_Hand", kRForearm, {0, -26, 0}},
        {GunHoldNode, kRHand, {0, -7, 3}},
        // The top of the helmet, 22 units up the head. The game's box of a figure is made of its
        // nodes at rest, and its loader drops the end nodes ("…Nub"): without this one the box
        // would stop at the head bone, the face and the helmet above it, and a shot at the
        // face, which must land in the box before the head is tested, would never count.
        {"HelmetTop", kHead, {22, 0, 0}},
        // The front and the back of the chest, for the same box: the bones alone lie in one
        // plane across the body, and a soldier seen side-on would be a 3-unit slice to hit.
        {"ChestFront", kSpine1, {0, 20, 11}},
        {"ChestBack", kSpine1, {0, 20, -11}},
    }};
    return list;
}

// The colours of the figure: olive jacket, darker trousers, skin, black boots, a green helmet
// and a dark visor on the face, which shows which way it looks.
enum Colour
{
    kJacket,
    kChest,
    kTrousers,
    kSkin,
    kBoots,
    kHelmet,
    kVisor,
    kColourCount
};
constexpr std::uint32_t kColours[kColourCount] = {0x4A5A3A, 0x5E6E48, 0x3A4630, 0xC8A080, 0x202020, 0x2E3A22, 0x101418};
// The textures average about 0.7 of white: their tints are lifted to keep the colours' strength.
constexpr float kTextureLift = 1.4f;
// The cloth's weave repeats every this many units over the figure.
constexpr float kTextureSpan = 40.0f;

struct LimbBox
{
    int bone;
    Vec lo, hi;
    Colour colour;
};

std::vector<LimbBox> limbBoxes()
{
    std::vector<LimbBox> boxes = {
        {kSpine, {-15, -10, -10}, {15, 18, 10}, kJacket},
        {kSpine1, {-18, 0, -11}, {18, 40, 11}, kChest},
        {kNeck, {-5, 0, -5}, {5, 6, 5}, kSkin},
        {kHead, {-10, 0, -10}, {10, 18, 11}, kSkin},
        {kHead, {-11, 13, -12}, {11, 22, 12}, kHelmet},
        {kHead, {-7, 7, 10}, {7, 11, 12}, kVisor},
    };
    for (const int side : {1, -1})
    {
        const bool left = side > 0;
        const float s = static_cast<float>(side);
        boxes.push_back({left ? kLClavicle : kRClavicle, {left ? 0.f : -16.f, -4, -6}, {left ? 16.f : 0.f, 4, 6}, kChest});
        boxes.push_back({left ? kLUpperArm : kRUpperArm, {-5, -28, -5}, {5, 2, 5}, kJacket});
        boxes.push_back({left ? kLForearm : kRForearm, {-4, -26, -4}, {4, 0, 4}, kJacket});
        boxes.push_back({left ? kLHand : kRHand, {-3.5f, -9, -3}, {3.5f, 0, 3}, kSkin});
        boxes.push_back({left ? kLThigh : kRThigh, {-7, -42, -7}, {7, 2, 7}, kTrousers});
        boxes.push_back({left ? kLCalf : kRCalf, {-6, -41, -6}, {6, 0, 6}, kTrousers});
        boxes.push_back({left ? kLFoot : kRFoot, {-6, -7, -6}, {6, 4, 16}, kBoots});
        (void)s;
    }
    return boxes;
}

// Where each bone stands in the bind pose, relative to the figure, and how it is turned there.
struct BindPose
{
    std::array<Vec, kBoneCount> at{};
    std::array<Quat, kBoneCount> turn{};
};

BindPose bindPose()
{
    BindPose pose;
    for (std::size_t b = 0; b < kBoneCount; ++b)
    {
        const Bone& bone = bones()[b];
        if (bone.parent < 0)
        {
            pose.at[b] = bone.at;
            pose.turn[b] = bone.bind;
            continue;
        }
        const std::size_t parent = static_cast<std::size_t>(bone.parent);
        pose.at[b] = pose.at[parent] + rotate(pose.turn[parent], bone.at);
        pose.turn[b] = pose.turn[parent] * bone.bind;
    }
    return pose;
}

// The skin's inverse bind matrix of a bone at `at` turned by `turn` (the engine's layout: the
// images of the axes, then the translation).
std::array<float, 16> inverseBindOf(Vec at, Quat turn)
{
    const Quat back{-turn.x, -turn.y, -turn.z, turn.w};
    const Vec x = rotate(back, {1, 0, 0}), y = rotate(back, {0, 1, 0}), z = rotate(back, {0, 0, 1});
    const Vec t = rotate(back, {-at.x, -at.y, -at.z});
    return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1};
}

// ---- poses

// One key of an animation: the motion node's and the hips' positions and every bone's rotation.
struct Pose
{
    Vec root;
    float hipHeight = HipHeight;
    std::array<Quat, kBoneCount> turn{};
};

// Bends of one leg: its swing forward and out, and the bend of its knee (the shin back).
struct Leg
{
    float forward = 0, out = 0, knee = 0;
};

void setLeg(Pose& pose, bool left, const Leg& leg)
{
    const float side = left ? 1.f : -1.f;
    // A hanging limb swings forward (+Z) about −X; out is toward its own side.
    pose.turn[left ? kLThigh : kRThigh] = aboutZ(side * leg.out) * aboutX(-leg.forward);
    pose.turn[left ? kLCalf : kRCalf] = aboutX(leg.knee);
    // The foot stays level with the floor.
    pose.turn[left ? kLFoot : kRFoot] = aboutX(leg.forward - leg.knee) * aboutZ(-side * leg.out);
}

void setArm(Pose& pose, bool left, float forward, float elbow, float out = 0.05f)
{
    const float side = left ? 1.f : -1.f;
    pose.turn[left ? kLUpperArm : kRUpperArm] = aboutZ(side * out) * aboutX(-forward);
    pose.turn[left ? kLForearm : kRForearm] = aboutX(-elbow);
}

// The ankles' heights over the floor with the hips at `hipHeight`.
std::array<float, 2> ankleHeights(const Pose& pose)
{
    std::array<Quat, kBoneCount> world{};
    std::array<Vec, kBoneCount> at{};
    for (int b = 0; b <= kRFoot; ++b)
    {
        const Bone& bone = bones()[static_cast<std::size_t>(b)];
        Vec local = bone.at;
        if (b == kRoot)
            local.y = HipHeight;
        if (b == kSpine)
            local.y = pose.hipHeight - HipHeight;
        if (bone.parent < 0)
        {
            world[static_cast<std::size_t>(b)] = pose.turn[static_cast<std::size_t>(b)];
            at[static_cast<std::size_t>(b)] = local;
            continue;
        }
        const std::size_t p = static_cast<std::size_t>(bone.parent);
        at[static_cast<std::size_t>(b)] = at[p] + rotate(world[p], local);
        world[static_cast<std::size_t>(b)] = world[p] * pose.turn[static_cast<std::size_t>(b)];
    }
    return {at[kLFoot].y, at[kRFoot].y};
}

// Lowers or raises the hips until the lower ankle stands at its bind height: the feet stay on
// the floor whatever the legs do.
void groundFeet(Pose& pose)
{
    pose.hipHeight = HipHeight;
    const std::array<float, 2> ankles = ankleHeights(pose);
    pose.hipHeight -= std::min(ankles[0], ankles[1]) - AnkleHeight;
}

// The gaits, as functions of the phase p (0 to 1 over a cycle).
struct Gait
{
    float stride = 0.45f;  // the thighs' swing, radians
    float knee = 0.8f;     // the swinging leg's knee bend
    float arms = 0.35f;    // the arms' swing
    float elbow = 0.3f;
    float lean = 0.0f;     // the upper body's lean forward
    float crouch = 0.0f;   // a crouch's thigh angle (its knee doubles it)
};

Pose forwardGait(float p, const Gait& g, bool backward)
{
    Pose pose;
    const float phase = 2 * kPi * (backward ? -p : p);
    const float s = std::sin(phase), c = std::cos(phase);
    for (const bool left : {true, false})
    {
        const float swing = left ? s : -s;
        // The leg swinging forward lifts its knee; a backward walk lifts the leg going back.
        const float lift = std::max(0.f, (left ? c : -c) * (backward ? -1.f : 1.f));
        Leg leg;
        leg.forward = g.crouch + g.stride * swing;
        leg.knee = 2.f * g.crouch + g.knee * lift;
        setLeg(pose, left, leg);
        setArm(pose, left, -g.arms * swing, g.elbow);
    }
    pose.turn[kSpine1] = aboutX(g.lean + 0.02f * std::cos(2 * phase));
    groundFeet(pose);
    return pose;
}

// Steps sideways toward `side` (+1 the figure's left, −1 its right): the leading leg steps
// out, then the other closes on it. Crouched (`crouch` the thigh angle, its knee doubled), the
// steps are shorter and the upper body leans forward as in the crouched walk.
Pose sideGait(float p, float side, float crouch = 0.f)
{
    Pose pose;
    const float phase = 2 * kPi * p;
    const float s = std::sin(phase), c = std::cos(phase);
    const bool crouched = crouch > 0.f;
    const float spread = (crouched ? 0.15f : 0.22f) * (1 + s) / 2;
    for (const bool left : {true, false})
    {
        const bool leading = (left ? 1.f : -1.f) == side;
        Leg leg;
        leg.out = spread;
        const float lift = (crouched ? 0.4f : 0.6f) * std::max(0.f, leading ? c : -c);
        leg.knee = 2.f * crouch + lift;
        leg.forward = crouch + 0.5f * lift;
        setLeg(pose, left, leg);
        setArm(pose, left, crouched ? 0.4f : 0.f, crouched ? 0.9f : 0.3f, 0.08f + 0.05f * s);
    }
    pose.turn[kSpine1] = aboutX((crouched ? 0.3f : 0.f) + 0.02f * c);
    groundFeet(pose);
    return pose;
}

Pose standing(float p, bool crouched, bool lookAround)
{
    Pose pose;
    const float phase = 2 * kPi * p;
    const float breath = std::sin(phase);
    Leg leg;
    leg.forward = crouched ? 1.3f : 0.f;
    leg.knee = crouched ? 2.0f : 0.f;
    for (const bool left : {true, false})
    {
        Leg stance = leg;
        stance.out = 0.04f;
        setLeg(pose, left, stance);
        setArm(pose, left, crouched ? 0.4f : 0.05f, crouched ? 0.9f : 0.3f, 0.08f + 0.02f * breath);
    }
    pose.turn[kSpine1] = aboutX((crouched ? 0.3f : 0.f) + 0.03f * breath);
    if (lookAround)
        pose.turn[kHead] = aboutY(0.6f * std::sin(phase)) * aboutX(-0.1f * std::cos(phase));
    groundFeet(pose);
    return pose;
}

// Crouched behind cover: lower over the knees, the upper body bent forward toward the cover,
// the rifle held low; shooting, the arms come up to the shoulder and the shot kicks the chest
// back once.
Pose coverPose(float p, bool shooting)
{
    Pose pose = standing(p, true, false);
    const float phase = 2 * kPi * p;
    if (!shooting)
    {
        pose.turn[kSpine1] = aboutX(0.5f + 0.03f * std::sin(phase));
        pose.turn[kHead] = aboutX(-0.3f);
        return pose;
    }
    const float kick = 0.12f * std::sin(kPi * p);
    for (const bool left : {true, false})
        setArm(pose, left, 1.35f, left ? 0.6f : 0.2f, left ? -0.25f : 0.1f);
    pose.turn[kSpine1] = aboutX(0.2f - kick);
    pose.turn[kHead] = aboutX(-0.15f);
    return pose;
}

// A flinch: the standing figure jerks back at the chest by `amount` (radians) and recovers,
// the big one sagging at the knees as well.
Pose flinchPose(float p, float amount, bool sag)
{
    const float jerk = std::sin(kPi * p) * std::exp(-1.5f * p);
    Pose pose;
    for (const bool left : {true, false})
    {
        Leg leg;
        leg.out = 0.04f;
        leg.forward = sag ? 0.5f * jerk : 0.f;
        leg.knee = sag ? 1.0f * jerk : 0.f;
        setLeg(pose, left, leg);
        setArm(pose, left, 0.05f + amount * jerk, 0.3f + amount * jerk, 0.08f + 0.5f * amount * jerk);
    }
    pose.turn[kSpine1] = aboutX(-amount * jerk);
    pose.turn[kHead] = aboutX(-0.6f * amount * jerk) * aboutY(0.3f * amount * jerk);
    groundFeet(pose);
    return pose;
}

// A death: the figure topples over its feet, which stay on the floor, and lies there at the end
// (the last key is not the first: a death plays once). `kind` 0 falls on its back, 1 on its face,
// 2 sinks to its knees and topples onto its side.
Pose deathPose(float p, int kind)
{
    Pose pose;
    // The shot throws the body over at once and the fall slows as it meets the floor: a fall that
    // sped up as a body falls stood nearly upright for its first half, and behind the gallery's
    // low wall, which hides a body on the floor from the hall's side, the guard seemed to stand
    // a moment and vanish.
    const float f = 1.f - (1.f - p) * (1.f - p);
    const float down = 0.5f * kPi * f;
    Leg leg;
    leg.out = 0.06f;
    if (kind == 2)
    {
        // Knees first (the first half), then over onto the side.
        const float knees = std::min(1.f, 2.f * p);
        const float over = std::max(0.f, 2.f * p - 1.f);
        leg.forward = 1.2f * knees * (1.f - over);
        leg.knee = 2.0f * knees * (1.f - 0.5f * over);
        for (const bool left : {true, false})
        {
            setLeg(pose, left, leg);
            setArm(pose, left, 0.2f, 0.5f + 0.5f * knees, 0.1f + 0.8f * over);
        }
        pose.turn[kSpine] = aboutZ(-0.5f * kPi * over * over);
        pose.turn[kSpine1] = aboutX(0.4f * knees);
        groundFeet(pose);
        return pose;
    }
    const float side = kind == 0 ? -1.f : 1.f;
    leg.knee = 0.4f * std::sin(kPi * p);
    leg.forward = 0.3f * std::sin(kPi * p);
    for (const bool left : {true, false})
    {
        setLeg(pose, left, leg);
        // Falling backwards the arms fly up past the head; forwards they reach for the floor.
        setArm(pose, left, kind == 0 ? 2.6f * f : 1.5f * f, 0.3f, 0.1f + 0.6f * f);
    }
    pose.turn[kSpine] = aboutX(side * down);
    pose.turn[kHead] = aboutX(-side * 0.3f * f);
    groundFeet(pose);
    return pose;
}

Pose poseOf(const std::string& name, float p)
{
    Gait walk;
    Gait run;
    run.stride = 0.7f;
    run.knee = 1.4f;
    run.arms = 0.8f;
    run.elbow = 1.2f;
    run.lean = 0.15f;
    Gait crouchWalk;
    crouchWalk.crouch = 1.0f;
    crouchWalk.stride = 0.3f;
    crouchWalk.knee = 0.4f;
    crouchWalk.arms = 0.15f;
    crouchWalk.elbow = 0.9f;
    crouchWalk.lean = 0.3f;
    if (name == "idle" || name == "shoot")
        return standing(p, false, false);
    if (name == "idle_alt")
        return standing(p, false, true);
    if (name == "crouch_idle")
        return standing(p, true, false);
    if (name == "walk_forward")
        return forwardGait(p, walk, false);
    if (name == "walk_back")
        return forwardGait(p, walk, true);
    if (name == "walk_left")
        return sideGait(p, 1.f);
    if (name == "walk_right")
        return sideGait(p, -1.f);
    if (name == "run")
        return forwardGait(p, run, false);
    if (name == "crouch_walk")
        return forwardGait(p, crouchWalk, false);
    if (name == "crouch_walk_back")
        return forwardGait(p, crouchWalk, true);
    if (name == "crouch_walk_left")
        return sideGait(p, 1.f, crouchWalk.crouch);
    if (name == "crouch_walk_right")
        return sideGait(p, -1.f, crouchWalk.crouch);
    if (name == "cover_idle")
        return coverPose(p, false);
    if (name == "crouch_shoot")
        return coverPose(p, true);
    if (name == "jump_down")
        return standing(p, true, false);
    if (name == "flinch_small")
        return flinchPose(p, 0.2f, false);
    if (name == "flinch_medium")
        return flinchPose(p, 0.4f, false);
    if (name == "flinch_big")
        return flinchPose(p, 0.6f, true);
    if (name.rfind("death_", 0) == 0 && name.size() == 7 && name[6] >= '1' && name[6] <= '3')
        return deathPose(p, name[6] - '1');
    return Pose();
}

// The wrists keep the hands level and facing ahead, whatever the arms and the upper body do:
// the game hangs the weapon on the hand's hold node with the node's own axes, and a rifle's
// barrel lies along its +Z. A hand that only followed its forearm would point the barrel up as
// the arm comes forward (straight up with the forearm levelled to aim). A death lets the hands go
// with the falling arms.
void levelHands(Pose& pose)
{
    for (const int hand : {kLHand, kRHand})
    {
        Quat arm;
        for (int b = bones()[static_cast<std::size_t>(hand)].parent; b >= 0;
             b = bones()[static_cast<std::size_t>(b)].parent)
            arm = pose.turn[static_cast<std::size_t>(b)] * bones()[static_cast<std::size_t>(b)].bind * arm;
        pose.turn[static_cast<std::size_t>(hand)] = {-arm.x, -arm.y, -arm.z, arm.w};
    }
}

// The speed constants are c / 360 units per millisecond.
float distance(int speed, int cycleMs) { return static_cast<float>(speed) * static_cast<float>(cycleMs) / 360.f; }

// The engine turns a node the other way round from the right-handed rotation: files hold the
// conjugate.
std::vector<float> engineQuat(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// Adds the animations of every channel over `keys` poses 0 … cycle (the last equal to the
// first, so that the cycle loops) into the library and its one segment.
void addChannels(BdaeAnimationLibrary& library, const std::vector<Pose>& poses, int cycleMs)
{
    BdaeSegment segment;
    segment.start = 0;
    segment.end = cycleMs;
    std::vector<std::int32_t> times;
    for (std::size_t k = 0; k < poses.size(); ++k)
        times.push_back(static_cast<std::int32_t>(static_cast<long>(cycleMs) * static_cast<long>(k) /
                                                  static_cast<long>(poses.size() - 1)));
    segment.arrays.push_back(keyArray(times));
    const auto channel = [&](const std::string& id, const std::string& node, std::int32_t type, std::vector<float> values) {
        BdaeAnimation animation;
        animation.id = id;
        animation.channels.push_back({node, type, 255, ""});
        BdaeSampler sampler;
        sampler.output = static_cast<std::int32_t>(segment.arrays.size());
        animation.samplers.push_back(sampler);
        library.animations.push_back(animation);
        segment.arrays.push_back(keyArray(values));
    };
    std::vector<float> root, hips;
    for (const Pose& pose : poses)
    {
        // The motion node keeps the standing hip height; the hips' own bob and crouch move
        // the spine below it, so the object's height on its floor stays the same.
        root.insert(root.end(), {pose.root.x, pose.root.y + HipHeight, pose.root.z});
        hips.insert(hips.end(), {0, pose.hipHeight - HipHeight, 0});
    }
    channel("Bip01_position", nodeId("Bip01"), 1, root);
    channel("Bip01_Spine_position", nodeId("Bip01_Spine"), 1, hips);
    for (int b = 0; b < kBoneCount; ++b)
    {
        std::vector<float> turns;
        for (const Pose& pose : poses)
        {
            // A pose turns a bone from where the bind pose turned it.
            const std::size_t bone = static_cast<std::size_t>(b);
            const std::vector<float> q = engineQuat(pose.turn[bone] * bones()[bone].bind);
            turns.insert(turns.end(), q.begin(), q.end());
        }
        const std::string name = bones()[static_cast<std::size_t>(b)].name;
        channel(name + "_rotation", nodeId(name), 5, turns);
    }
    library.segments.push_back(segment);
    library.whole = {"whole", 0, cycleMs};
}

const SoldierAnimation* findAnimation(const std::string& name)
{
    for (const SoldierAnimation& animation : soldierAnimations())
        if (name == animation.name)
            return &animation;
    return nullptr;
}

BdaeAnimationLibrary libraryOf(const SoldierAnimation& animation)
{
    std::vector<Pose> poses;
    for (int k = 0; k <= kKeys; ++k)
    {
        const float p = static_cast<float>(k) / static_cast<float>(kKeys);
        Pose pose = poseOf(animation.name, p);
        if (std::string(animation.name).rfind("death_", 0) != 0)
            levelHands(pose);
        pose.root = {animation.moveX * p, 0, animation.moveZ * p};
        poses.push_back(pose);
    }
    BdaeAnimationLibrary library;
    addChannels(library, poses, animation.cycleMs);
    return library;
}

// ---- the figure

// Writes the figure's records; `more` adds records before the scene is finished.
std::string figure(const std::string& shaderFolder, const BdaeAnimationLibrary* animation)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    // The level's textured, lit shaders, with the back faces culled: a camera inside the figure
    // (the player's own eyes) sees nothing of it. Cloth in the uniform's colours; skin smooth.
    std::vector<LevelLook> looks;
    for (int c = 0; c < kColourCount; ++c)
        looks.push_back({"soldier_" + std::to_string(c), kColours[c], kTextureLift,
                         c == kSkin ? leveltexture::Plaster : leveltexture::Cloth});
    levelMaterials(db, looks, shaderFolder, LitKind::LitCulled);

    // The skin's joints are the bones that carry a box: a bone without one (the motion node,
    // the end of the head, the grips) bends nothing, and the game may prune such a node.
    const BindPose bind = bindPose();
    std::map<int, std::uint8_t> jointOf;
    std::vector<std::string> joints;
    std::vector<float> inverseBind;
    for (const LimbBox& limb : limbBoxes())
    {
        if (jointOf.count(limb.bone))
            continue;
        jointOf[limb.bone] = static_cast<std::uint8_t>(joints.size());
        joints.push_back(bones()[static_cast<std::size_t>(limb.bone)].name);
        const std::size_t bone = static_cast<std::size_t>(limb.bone);
        const std::array<float, 16> m = inverseBindOf(bind.at[bone], bind.turn[bone]);
        inverseBind.insert(inverseBind.end(), m.begin(), m.end());
    }

    // The boxes in the bind pose, each vertex bound wholly to its limb's bone.
    std::vector<float> positions, normals;
    std::vector<Influence> weights;
    std::vector<std::vector<std::uint16_t>> groups(kColourCount);
    float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (const LimbBox& limb : limbBoxes())
    {
        // The boxes are laid out along the figure's axes around the bone, turned or not.
        const Vec origin = bind.at[static_cast<std::size_t>(limb.bone)];
        const float lo[3] = {limb.lo.x, limb.lo.y, limb.lo.z}, hi[3] = {limb.hi.x, limb.hi.y, limb.hi.z};
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side)
            {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const std::uint16_t first = static_cast<std::uint16_t>(positions.size() / 3);
                for (const auto& corner : {std::array<int, 2>{0, 0}, {1, 0}, {1, 1}, {0, 1}})
                {
                    float p[3];
                    p[axis] = side ? hi[axis] : lo[axis];
                    p[u] = corner[0] ? hi[u] : lo[u];
                    p[v] = corner[1] ? hi[v] : lo[v];
                    const float world[3] = {p[0] + origin.x, p[1] + origin.y, p[2] + origin.z};
                    for (int k = 0; k < 3; ++k)
                    {
                        positions.push_back(world[k]);
                        box[k] = std::min(box[k], world[k]);
                        box[3 + k] = std::max(box[3 + k], world[k]);
                    }
                    weights.push_back({{jointOf[limb.bone]}, {1.f}});
                    for (int k = 0; k < 3; ++k)
                        normals.push_back(k == axis ? (side ? 1.f : -1.f) : 0.f);
                }
                // Clockwise seen from outside, the engine's front faces: the face toward −axis
                // as laid out, the face toward +axis turned round.
                const std::initializer_list<std::uint16_t> laidOut = {0, 1, 2, 0, 2, 3};
                const std::initializer_list<std::uint16_t> turned = {0, 2, 1, 0, 3, 2};
                for (const std::uint16_t i : side ? turned : laidOut)
                    groups[limb.colour].push_back(static_cast<std::uint16_t>(first + i));
            }
    }
    BdaeMesh mesh = positionMesh(positions, groups, box);
    addNormalsAndCoordinates(mesh, positions, normals, kTextureSpan);
    db.geometry(db.library(Geometries, 1), "soldier_mesh", &mesh);

    db.skin(db.library(Controllers, 1), "soldier_skin", "#soldier_mesh", joints, 1, influences(1, weights), false,
            inverseBind);

    // The skeleton under the scene's root, then the skinned body beside it.
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "soldier", "soldier");
    BdaeLoc top = db.libraryAt(scenes + 8, 2, NodeSize);
    std::map<int, BdaeLoc> records;
    std::map<int, std::vector<int>> children;
    for (int b = 1; b < kBoneCount; ++b)
        children[bones()[static_cast<std::size_t>(b)].parent].push_back(b);
    records[kRoot] = top;
    // Parents come before their children in the list, so each bone's record exists before its
    // children's array is laid out.
    for (int b = 0; b < kBoneCount; ++b)
    {
        const Bone& bone = bones()[static_cast<std::size_t>(b)];
        const float at[3] = {bone.at.x, bone.at.y, bone.at.z};
        const bool turned = bone.bind.x != 0 || bone.bind.y != 0 || bone.bind.z != 0;
        const std::vector<float> turn = engineQuat(bone.bind);
        db.node(records[b], nodeId(bone.name), bone.name, bone.name, at, turned ? turn.data() : nullptr);
        const std::vector<int>& kids = children[b];
        if (kids.empty())
            continue;
        BdaeLoc array = db.libraryAt(records[b] + 56, static_cast<std::int32_t>(kids.size()), NodeSize);
        for (std::size_t k = 0; k < kids.size(); ++k)
            records[kids[k]] = array + static_cast<std::uint32_t>(k) * NodeSize;
    }
    const BdaeLoc body = top + NodeSize;
    db.node(body, "soldier_body", "soldier_body", "soldier_body");
    std::vector<BdaeInstanceMaterial> bindings;
    for (int c = 0; c < kColourCount; ++c)
    {
        BdaeInstanceMaterial binding;
        binding.materialIndex = c;
        bindings.push_back(binding);
    }
    db.instanceController(db.nodeInstance(db.libraryAt(body + 64, 1, 8), 2), "#soldier_skin", bindings);
    db.sceneInstance(db.library(Scene, 1), 6, "#soldier");
    if (animation)
        writeAnimations(db, *animation);
    return file.finish();
}

} // namespace

const std::vector<SoldierAnimation>& soldierAnimations()
{
    static const std::vector<SoldierAnimation> list = {
        {"idle", 2000, 0, 0},
        {"idle_alt", 3000, 0, 0},
        {"walk_forward", 1000, 0, distance(WalkSpeed, 1000)},
        {"walk_back", 1000, 0, -distance(WalkSpeed, 1000)},
        {"walk_left", 1000, distance(WalkSpeed, 1000), 0},
        {"walk_right", 1000, -distance(WalkSpeed, 1000), 0},
        {"run", 700, 0, distance(RunSpeed, 700)},
        {"crouch_idle", 2000, 0, 0},
        // Crouched, the soldier walks every way as standing: the move state picks the walk by
        // the way to its path point in the body's frame, whichever way he faces.
        {"crouch_walk", 1200, 0, distance(CrouchSpeed, 1200)},
        {"crouch_walk_back", 1200, 0, -distance(CrouchSpeed, 1200)},
        {"crouch_walk_left", 1200, distance(CrouchSpeed, 1200), 0},
        {"crouch_walk_right", 1200, -distance(CrouchSpeed, 1200), 0},
        // A shot standing: the still pose, its "fire" event in the dope sheet.
        {"shoot", 300, 0, 0},
        // Fighting from cover: crouched behind it, and the shot from there with its "fire"
        // event; flinches of three strengths; three deaths that the seven death types share.
        {"cover_idle", 2000, 0, 0},
        {"crouch_shoot", 300, 0, 0},
        {"flinch_small", 400, 0, 0},
        {"flinch_medium", 600, 0, 0},
        {"flinch_big", 900, 0, 0},
        {"death_1", 900, 0, 0},
        {"death_2", 900, 0, 0},
        {"death_3", 1200, 0, 0},
        // Off a ledge: crouched, the figure carries itself a little more than a tile forward,
        // past the edge; the floor below takes it.
        {"jump_down", 700, 0, 160},
    };
    return list;
}

std::string animationPath(const std::string& name)
{
    return std::string(AnimationFolder) + AnimPrefix + name + ".bdae";
}

std::string animationFile(const std::string& name)
{
    const SoldierAnimation* animation = findAnimation(name);
    if (!animation)
        return std::string();
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    writeAnimations(db, libraryOf(*animation));
    return file.finish();
}

std::vector<int> footDownFrames(const std::string& name)
{
    const SoldierAnimation* animation = findAnimation(name);
    if (!animation || (animation->moveX == 0 && animation->moveZ == 0))
        return {};
    // Each leg comes down a quarter of a cycle after it starts forward (or out): at a quarter
    // and at three quarters.
    const auto frame = [&](int quarter) { return animation->cycleMs * quarter / 4 * 30 / 1000; };
    return {frame(1), frame(3)};
}

const std::vector<std::string>& boneNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Bone& bone : bones())
            out.push_back(bone.name);
        return out;
    }();
    return names;
}

std::string soldierScene(const std::string& shaderFolder) { return figure(shaderFolder, nullptr); }

std::string soldierPreview(const std::string& shaderFolder, const std::string& animation)
{
    const SoldierAnimation* found = findAnimation(animation);
    if (!found)
        return soldierScene(shaderFolder);
    BdaeAnimationLibrary library = libraryOf(*found);
    library.clips = {{animation, 0, found->cycleMs}};
    return figure(shaderFolder, &library);
}

std::string soldierDopeSheet()
{
    DopeSheetWriter writer;
    for (const SoldierAnimation& animation : soldierAnimations())
    {
        if (animation.name == std::string("shoot") || animation.name == std::string("crouch_shoot"))
        {
            // The soldier's shot: its rifle's sound, by resource name.
            writer.sheet(std::string(AnimPrefix) + animation.name).fire(1, "lvl_4700_rifle_shot_wav", "lvl_4701_rifle_shot_far_wav");
            continue;
        }
        const std::vector<int> frames = footDownFrames(animation.name);
        if (frames.empty())
            continue;
        writer.sheet(std::string(AnimPrefix) + animation.name);
        for (const int frame : frames)
            writer.stepSound(frame);
    }
    return writer.finish();
}

} // namespace soldier
} // namespace test
} // namespace tarn
