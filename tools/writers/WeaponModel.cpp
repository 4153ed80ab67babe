#include "tools/writers/WeaponModel.h"

#include <array>
#include <cctype>
#include <cstring>

#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/DopeSheetWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/ResourceFileWriter.h"

namespace tarn
{
namespace test
{
namespace weapon
{

WeaponRecord record(Kind kind, std::int32_t metatype, const std::string& name)
{
    WeaponRecord r(game::ClassWeapon, metatype, name);
    r.weaponType = TypeOf[kind];
    r.modelPattern = PatternOf[kind];
    r.traceValue = 4;
    r.traceLength = 400;
    r.steadyTime = 600;
    r.backDamageMultiplier = 1.5;
    r.damageMultipliers = {3.0, 1.0, 0.75};
    r.accuracyModifiers = {80, 120, 50};
    r.ironSightRecoil = 60;
    // The sights' field of view, 0.4 radians: narrower than the arms' view, so the sights zoom in.
    r.ironSightZoom = 40;
    r.ironSightShake = 50;
    r.penetrationPercent = 40;
    r.recoilRecovery = 30;
    r.headShotFlag = 1;
    // Per stance: steady, rest, walking, running, maximum, per shot, per unit of turn, recovery
    // rate, rate; the sights halve the spread.
    r.coneCrouched = {8, 12, 20, 30, 50, 4, 6, 40, 80};
    r.coneStanding = {10, 16, 24, 36, 60, 5, 8, 40, 80};
    r.coneCrouchedAiming = {4, 6, 10, 15, 25, 2, 3, 40, 80};
    r.coneStandingAiming = {5, 8, 12, 18, 30, 3, 4, 40, 80};
    switch (kind)
    {
    case Rifle:
        r.rangeBands = {500, 1000, 2000, 4000};
        // What the rifle does in the hands of the level's soldiers, by range band (a band's
        // damage from its distance on: 5 below 1000, the gallery's and the hall's ranges). A
        // soldier crouched in cover hits the player in the open a little over every other shot
        // there (crouched, 120 % of 50 or less), a soldier on the move hardly ever (walking 10 %,
        // running 0 %: the roll still lets one round in a hundred through): the guard's rounds
        // on his way into cover are a warning, and the first to land is aimed from his cover.
        // With the soldiers' aim before each burst, a guard takes about 4 of the player's 100 a
        // second, the hall's two soldiers about twice that: time for a person to find the
        // shooter, turn onto him and answer, or to step back out of his view and heal.
        r.accuracyTable = {50, 40, 25, 10};
        r.accuracyModifiers = {10, 120, 0};
        r.damageTable = {5, 4, 3, 2};
        r.clipSize = 30;
        r.roundsPerMinute = 600;
        r.traceCycle = 3;
        r.impactCycle = 2;
        r.mcDamage = 30;
        r.mcDamageFar = 15;
        r.mcFalloffStart = 1000;
        r.mcFalloffEnd = 3000;
        r.mcIronSightBonus = 5;
        r.recoilSide = 40;
        r.recoilUpMin = 60;
        r.recoilUpMax = 140;
        r.recoilCrouchedSide = 20;
        r.recoilCrouchedUpMin = 30;
        r.recoilCrouchedUpMax = 80;
        r.weaponRange = 4000;
        r.lockRange = 1500;
        r.lockRangeIronSight = 3000;
        r.moveSlowdown = 10;
        r.turnSlowdown = 15;
        r.aimTime = 300;
        break;
    case Pistol:
        r.rangeBands = {300, 800, 1500};
        r.accuracyTable = {85, 60, 30};
        r.damageTable = {25, 20, 12};
        r.clipSize = 12;
        r.roundsPerMinute = 300;
        r.mcDamage = 25;
        r.mcDamageFar = 10;
        r.mcFalloffStart = 600;
        r.mcFalloffEnd = 1500;
        r.recoilSide = 30;
        r.recoilUpMin = 80;
        r.recoilUpMax = 120;
        r.recoilCrouchedSide = 15;
        r.recoilCrouchedUpMin = 40;
        r.recoilCrouchedUpMax = 60;
        r.weaponRange = 1500;
        r.lockRange = 800;
        r.lockRangeIronSight = 1200;
        r.oneHanded = 1;
        r.aimTime = 200;
        break;
    case Shotgun:
        r.rangeBands = {200, 600, 1000};
        r.accuracyTable = {95, 50, 10};
        r.damageTable = {15, 8, 3};
        r.clipSize = 8;
        r.roundsPerMinute = 70;
        r.bulletsPerShot = 8;
        r.mcDamage = 15;
        r.mcDamageFar = 2;
        r.mcFalloffStart = 300;
        r.mcFalloffEnd = 1000;
        r.recoilSide = 80;
        r.recoilUpMin = 300;
        r.recoilUpMax = 400;
        r.recoilCrouchedSide = 40;
        r.recoilCrouchedUpMin = 200;
        r.recoilCrouchedUpMax = 300;
        r.weaponRange = 1000;
        r.lockRange = 600;
        r.lockRangeIronSight = 800;
        r.moveSlowdown = 15;
        r.turnSlowdown = 20;
        r.aimTime = 400;
        break;
    case Launcher:
        // Rockets, not rounds: its own ammunition type, which pools the rockets it fires.
        r.ammoType = game::AmmoKindRocket;
        r.rangeBands = {1000, 5000};
        r.accuracyTable = {95, 80};
        r.damageTable = {200, 200};
        r.clipSize = 1;
        r.roundsPerMinute = 30;
        r.mcDamage = 200;
        r.mcDamageFar = 200;
        r.recoilUpMin = 500;
        r.recoilUpMax = 500;
        r.recoilCrouchedUpMin = 400;
        r.recoilCrouchedUpMax = 400;
        r.weaponRange = 5000;
        r.lockRange = 2000;
        r.lockRangeIronSight = 4000;
        r.moveSlowdown = 30;
        r.turnSlowdown = 30;
        r.aimTime = 800;
        break;
    case Sniper:
        // Slow, far and hard-hitting; it fires the rifle's rounds. Its sights are the scope: a
        // field of view of 0.2 radians, more than four times closer than the arms' view.
        r.rangeBands = {1000, 3000, 6000};
        r.accuracyTable = {90, 75, 50};
        r.damageTable = {40, 35, 30};
        r.clipSize = 5;
        r.roundsPerMinute = 40;
        r.mcDamage = 60;
        r.mcDamageFar = 45;
        r.mcFalloffStart = 3000;
        r.mcFalloffEnd = 6000;
        r.mcIronSightBonus = 20;
        r.ironSightZoom = 20;
        r.recoilSide = 30;
        r.recoilUpMin = 200;
        r.recoilUpMax = 300;
        r.recoilCrouchedSide = 15;
        r.recoilCrouchedUpMin = 150;
        r.recoilCrouchedUpMax = 200;
        // Wide from the hip, tight through the scope.
        r.coneCrouchedAiming = {1, 2, 6, 10, 15, 2, 2, 40, 80};
        r.coneStandingAiming = {2, 3, 8, 12, 20, 3, 3, 40, 80};
        r.weaponRange = 6000;
        r.lockRange = 1500;
        r.lockRangeIronSight = 5000;
        r.moveSlowdown = 15;
        r.turnSlowdown = 25;
        r.aimTime = 600;
        break;
    }
    return r;
}

namespace
{

using namespace bdae;

// Body sizes per kind: length along −Z, height, width.
struct Size
{
    float length, height, width;
};
constexpr Size SizeOf[KindCount] = {{70, 8, 4}, {22, 12, 3}, {80, 7, 5}, {100, 14, 14}, {90, 7, 4}};
constexpr std::uint32_t Colours[KindCount] = {0x404848, 0x303030, 0x5A4030, 0x3F5030, 0x4A4438};

// The sniper rifle's scope: a hollow tube of four walls sitting on the body, from z 20 to 50, its
// axis 3 units above the body's top, 2.5 units in radius. The sights look along the axis from the
// tube's back; at its front the rim spans 2.5 / 30 of the view's distance, which the scope's
// field of view shows about 250 pixels from the centre of a 600-pixel-high screen.
constexpr float k_scopeBack = 20, k_scopeFront = 50, k_scopeRadius = 2.5f, k_scopeWall = 0.5f, k_scopeLift = 3;

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

BdaeParam colour(std::uint32_t rgb)
{
    BdaeParam tint;
    tint.name = "DiffuseColor";
    tint.type = 7; // float4
    tint.values = floats({static_cast<float>((rgb >> 16) & 0xFF) / 255.f, static_cast<float>((rgb >> 8) & 0xFF) / 255.f,
                          static_cast<float>(rgb & 0xFF) / 255.f, 1.f});
    return tint;
}

// The steel texture repeats about every 40 units along a body: the box's coordinates (half a
// unit each unit of its sides) scaled down.
constexpr float k_steelRepeat = 0.05f;

// A colour halfway to white: the tint under which the steel texture keeps the kind's hue.
std::uint32_t halfToWhite(std::uint32_t rgb)
{
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= ((((rgb >> shift) & 0xFFu) + 0xFFu) / 2u) << shift;
    return out;
}

// Multiplies the texture coordinates of a box of bdae::meshBox (its third source) by `factor`.
void scaleCoordinates(BdaeMesh& mesh, float factor)
{
    if (mesh.streams.size() < 3)
        return;
    std::string& data = mesh.streams[2].data;
    for (std::size_t at = 0; at + 4 <= data.size(); at += 4)
    {
        float value;
        std::memcpy(&value, data.data() + at, 4);
        value *= factor;
        std::memcpy(data.data() + at, &value, 4);
    }
}

struct Part
{
    std::string name;
    float centre[3];
    float half[3];
    // Index into the materials: 0 the body, 1 the flash, 2 the dot.
    std::int32_t material;
};

// A scene of box nodes, plus empty nodes (name and position) and, optionally, the camera.
std::string boxScene(const std::string& id, std::uint32_t bodyColour, const std::vector<Part>& parts,
                     const std::vector<std::pair<std::string, std::array<float, 3>>>& empties,
                     const std::string& cameraNode, const std::array<float, 3>& cameraAt,
                     const std::string& shaderFolder)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    // The body is steel, tinted by the kind's colour, textured and lit; the flash and the dot
    // glow in their flat colours.
    db.image(db.library(Images, 1), "metal_image", leveltexture::Metal);
    RenderState state;
    BdaeLoc effects = db.library(Effects, 2);
    onePassEffect(db, effects, "weapon_flat", shaderFolder + "Level.vsh", shaderFolder + "Level.fsh", state);
    litEffect(db, effects + EffectSize, shaderFolder);
    BdaeLoc materials = db.library(Materials, 3);
    db.material(materials, id + "_material0", 1, "", std::string("#") + litEffectName(LitKind::Lit),
                {textureParam(0), colour(halfToWhite(bodyColour))});
    const std::uint32_t tints[3] = {bodyColour, 0xFFD060, 0xFF2020};
    for (std::uint32_t m = 1; m < 3; ++m)
        db.material(materials + m * MaterialSize, id + "_material" + std::to_string(m), 0, "", "#weapon_flat",
                    {colour(tints[m])});
    BdaeLoc geometries = db.library(Geometries, static_cast<std::int32_t>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        BdaeMesh mesh = meshBox(parts[i].centre, parts[i].half);
        scaleCoordinates(mesh, k_steelRepeat);
        db.geometry(geometries + static_cast<std::uint32_t>(i) * GeometrySize, parts[i].name + "_mesh", &mesh);
    }
    const bool camera = !cameraNode.empty();
    if (camera)
        db.camera(db.library(Cameras, 1), cameraNode + "_camera", false, 40, 1024.0f / 600.0f, 7.0f, 6500,
                  "#" + cameraNode + "_target");
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, id, id);
    const std::size_t count = parts.size() + empties.size() + (camera ? 1 : 0);
    BdaeLoc nodes = db.libraryAt(scenes + 8, static_cast<std::int32_t>(count), NodeSize);
    BdaeLoc node = nodes;
    for (const Part& part : parts)
    {
        db.node(node, part.name, part.name, part.name);
        BdaeInstanceMaterial material;
        material.materialIndex = part.material;
        db.instanceGeometry(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 3), "", "#" + part.name + "_mesh",
                            {material});
        node = node + NodeSize;
    }
    for (const auto& [name, at] : empties)
    {
        db.node(node, name, name, name, at.data());
        node = node + NodeSize;
    }
    if (camera)
    {
        db.node(node, cameraNode, cameraNode, cameraNode, cameraAt.data());
        db.instanceUrl(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 1), "#" + cameraNode + "_camera");
    }
    db.sceneInstance(db.library(Scene, 1), 6, "#" + id);
    return file.finish();
}

std::vector<Part> bodyParts(Kind kind, const std::string& prefix)
{
    const Size s = SizeOf[kind];
    std::vector<Part> parts;
    parts.push_back({prefix + "body", {0, 0, s.length / 2}, {s.width / 2, s.height / 2, s.length / 2}, 0});
    if (kind == Sniper)
    {
        // Hollow, so that the sights see through it.
        const float axis = s.height / 2 + k_scopeLift, middle = (k_scopeBack + k_scopeFront) / 2;
        const float halfLength = (k_scopeFront - k_scopeBack) / 2, side = k_scopeRadius + k_scopeWall / 2;
        const float halfSide = k_scopeRadius + k_scopeWall;
        parts.push_back({prefix + "scope_top", {0, axis + side, middle}, {halfSide, k_scopeWall / 2, halfLength}, 0});
        parts.push_back({prefix + "scope_bottom", {0, axis - side, middle}, {halfSide, k_scopeWall / 2, halfLength}, 0});
        parts.push_back({prefix + "scope_left", {-side, axis, middle}, {k_scopeWall / 2, k_scopeRadius, halfLength}, 0});
        parts.push_back({prefix + "scope_right", {side, axis, middle}, {k_scopeWall / 2, k_scopeRadius, halfLength}, 0});
    }
    return parts;
}

} // namespace

std::string model(Kind kind, const std::string& shaderFolder)
{
    const std::string pattern = PatternOf[kind];
    const Size s = SizeOf[kind];
    std::vector<Part> parts = bodyParts(kind, pattern);
    parts.push_back({"muzzle_flash", {0, 0, s.length + 1}, {3, 3, 0.5f}, 1});
    // The sights look from behind the grip along the barrel at a point far ahead; the scope's
    // along its axis from the tube's back.
    // A gun's own sights sit high over its body and well behind it, so that through them the
    // body is a narrow strip below the reticle and what stands or crouches under the aim shows
    // (nearer and lower, the body covered the screen's lower half). The sniper rifle's look
    // along its scope's axis.
    const float sightsHeight = s.height / 2 + (kind == Sniper ? k_scopeLift : 7);
    // The red dot stands on the sights' line, so that through the sights it sits on the reticle
    // (below the line it showed some way under it); the sniper rifle's, under its scope, is not
    // seen through it.
    const float dotHeight = kind == Sniper ? s.height / 2 + 1.5f : sightsHeight;
    parts.push_back({"red_dot", {0, dotHeight, s.length / 3}, {0.5f, 0.5f, 0.5f}, 2});
    // A thin post of the body's steel holds the dot on the body: on its own it floated over the
    // barrel, a red speck off the gun. Through the sights it is a hairline under the dot.
    const float postHeight = dotHeight - 0.5f - s.height / 2;
    parts.push_back({"sight_post", {0, s.height / 2 + postHeight / 2, s.length / 3}, {0.12f, postHeight / 2, 0.12f}, 0});
    const float sightsBack = kind == Sniper ? k_scopeBack : -40;
    std::vector<std::pair<std::string, std::array<float, 3>>> empties = {
        {"UpVector", {0, s.height / 2 + 20, kind == Sniper ? -15 : sightsBack}}, {pattern + "sights_target", {0, sightsHeight, 1000}}};
    if (kind == Launcher)
        empties.push_back({"HoldRocket", {0, 0, s.length / 2}});
    if (kind == Sniper)
    {
        empties.push_back({"ScopeCenter", {0, sightsHeight, k_scopeFront}});
        empties.push_back({"ScopeBorder", {k_scopeRadius, sightsHeight, k_scopeFront}});
    }
    return boxScene(pattern + "model", Colours[kind], parts, empties, pattern + "sights", {0, sightsHeight, sightsBack},
                    shaderFolder);
}

std::string animationName(Kind kind, const std::string& name) { return lower(PatternOf[kind] + name); }

std::string animationFile(Kind kind, const std::string& name)
{
    bool known = false;
    for (const char* own : AnimationNames)
        known = known || name == own;
    if (!known)
        return std::string();
    // A shot kicks the body back and up over 100 ms and returns by 200 ms; the idle pose holds
    // the body's node where the model has it.
    const bool shot = name.rfind("Shoot", 0) == 0;
    const std::int32_t length = shot ? 200 : 1000;
    const float kick = shot ? 3.f : 0.f;
    return bdae::positionAnimationFile(std::string(PatternOf[kind]) + "body_position",
                                       std::string(PatternOf[kind]) + "body", length, {0, length / 2, length},
                                       {0, 0, 0, 0, kick * 0.3f, -kick, 0, 0, 0});
}

std::string dopeSheet(const std::string& soldierPrefix)
{
    DopeSheetWriter writer;
    writer.sheet(lower(soldierPrefix) + animationName(Rifle, "Shoot"))
        .fire(1, "lvl_4700_rifle_shot_wav", "lvl_4701_rifle_shot_far_wav");
    return writer.finish();
}

std::string rackModel(Kind kind, const std::string& shaderFolder)
{
    const std::string pattern = PatternOf[kind];
    std::vector<Part> parts = bodyParts(kind, pattern);
    const Size s = SizeOf[kind];
    parts.push_back({pattern + "rack_stand", {0, -s.height / 2 - 5, s.length / 2}, {12, 5, s.length / 2 + 5}, 0});
    return boxScene(pattern + "rack", 0x706050, parts, {}, "", {0, 0, 0}, shaderFolder);
}

std::string modelPath(Kind kind) { return std::string("data/3d/weapons/") + PatternOf[kind] + "model.bdae"; }

std::string rackPath(Kind kind) { return std::string("data/3d/weapons/") + PatternOf[kind] + "rack.bdae"; }

std::string animationPath(Kind kind, const std::string& name, const std::string& ownerPrefix)
{
    return "data/3d/weapons/animations/" + lower(ownerPrefix) + animationName(kind, name) + ".bdae";
}

} // namespace weapon
} // namespace test
} // namespace tarn
