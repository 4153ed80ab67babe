#pragma once
// The main 3D object of a level, written from a plain description of its rooms: the root holds
// one node "room_<name>" per room (placed at the middle of its floor) with the room's mesh
// (floor, walls with the doorway openings, ceiling unless the room is open at the top, the
// blocks and raised floors standing in it) under
// "room_<name>_PIVOT"; one invisible node "portal_<a>_<b>" per doorway, a thin box filling the
// opening through both walls; the multi-room objects "multi_<a>_<b>…" (a pipe through the
// named rooms' middles); "HD" detail crates under their room node; and the camera "start_eye"
// aimed at the node "start_eye_target". A surface without a texture is drawn flat in the
// material's colour (floors darker than walls) by "Level.vsh" and "Level.fsh"; a surface with one
// is drawn textured and lit by "LevelLit.vsh" and "LevelLit.fsh" (both under the file's shader
// folder). Every vertex carries its face's normal and world-aligned texture coordinates.

#include <cstdint>
#include <string>

#include "tools/writers/ResourceFileWriter.h"
#include <utility>
#include <vector>

namespace tarn {
namespace test {

struct LevelRoom
{
    std::string name;
    // The room's volume: min x, y, z, max x, y, z. The walls, 10 thick, and the floor and
    // ceiling slabs lie inside it.
    float box[6] = {0, 0, 0, 0, 0, 0};
    // The top of the floor slab.
    float floorHeight = 10;
    bool openTop = false;
    // 0xRRGGBB.
    std::uint32_t wallColour = 0x808080;
    // Textures of the walls (and the ceiling and obstacles) and of the floor, file names of
    // leveltexture; empty: the flat colour. A textured surface is tinted a pale shade of the
    // wall colour.
    std::string wallTexture, floorTexture;
};

// An opening in the wall two rooms share (their boxes must touch on one face).
struct LevelDoorway
{
    std::string a, b;
    // The middle of the opening along the shared wall (x for a wall across Z, z for a wall
    // across X); the middle of the shared part of the wall when `centred`.
    bool centred = true;
    float centre = 0;
    float width = 200;
    // From the floor of room a.
    float height = 250;
};

struct LevelDetail
{
    std::string room;
    // Its node name; it should contain "HD".
    std::string name;
    float centre[3] = {0, 0, 0};
    float half = 40;
};

// A solid box standing on a room's floor (a low wall, a pillar): drawn in the room's wall colour;
// the level's floor leaves out, and its path-finding grid blocks, every tile it overlaps.
struct LevelBlock
{
    std::string room;
    // The footprint in the X–Z plane.
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    // Above the room's floor.
    float height = 100;
    // Drawn as the room's walls are (their material) instead of in the obstacle shade: a wall
    // made thicker, not a thing standing before it.
    bool wallLook = false;
};

// A raised part of a room's floor: a platform, or a ramp rising from `rise0` at its low edge to
// `rise1` at its high edge (along +x or +z). Drawn as a solid from the room's floor up to its
// surface (the top in the floor colour, the sides in the wall colour, unless it has a look of its
// own); the level's floor and grid stand on its surface. Its edges should lie on tile edges, since
// a tile takes the surface under its centre.
struct LevelRaise
{
    std::string room;
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    // Above the room's floor; equal for a platform.
    float rise0 = 0, rise1 = 0;
    bool alongX = true;
    // Its own look (0xRRGGBB; 0: the room's obstacle shade): its sides, and its surface too with
    // `ownTop`, in this colour under `texture` (empty: flat), so that it stands out from the
    // walls and the floor around it.
    std::uint32_t colour = 0;
    std::string texture;
    bool ownTop = false;
    // Closes every tile it overlaps, as a block does: a part drawn over a closed row of tiles
    // (a platform's front drawn out past the floor before it), on which no one walks.
    bool closes = false;

    float riseAt(float x, float z) const
    {
        if (rise0 == rise1)
            return rise0;
        const float t = alongX ? (x - x0) / (x1 - x0) : (z - z0) / (z1 - z0);
        return rise0 + (rise1 - rise0) * t;
    }
};

// One light of a level's light object: a node of its name holding the light.
struct LevelLight
{
    std::string name;
    float position[3] = {0, 0, 0};
    // 0xRRGGBB.
    std::uint32_t colour = 0xFFFFFF;
    // Constant, linear and quadratic attenuation: the light falls off as 1 / (c + l·d + q·d²).
    float attenuation[3] = {1, 0, 0};
};

struct LevelLayout
{
    std::vector<LevelRoom> rooms;
    std::vector<LevelDoorway> doorways;
    // Each: the room names a pipe runs through (at least two).
    std::vector<std::vector<std::string>> multis;
    std::vector<LevelDetail> details;
    std::vector<LevelBlock> blocks;
    std::vector<LevelRaise> raises;
    float eye[3] = {0, 170, 100};
    float aim[3] = {0, 170, 1000};
    // The camera's node; its aim is the node of this name + "_target".
    std::string eyeName = "start_eye";
    // Textures of the "HD" crates and of the pipes; empty: their flat colours.
    std::string detailTexture, pipeTexture;
    // Lamps whose light is baked into the vertex colours of every mesh (faces cut into cells of
    // at most 100 units), with the ambient light under the shaders' fixed key light; the textured
    // surfaces then draw with that light. None: nothing is baked.
    std::vector<LevelLight> bakedLamps;
    float bakedAmbient = 0.45f;
};

// One box of a prop, in the prop's own coordinates, drawn in its colour (0xRRGGBB).
struct PropBox
{
    float lo[3] = {0, 0, 0};
    float hi[3] = {0, 0, 0};
    std::uint32_t colour = 0x808080;
};

// The look of one material: its id, a colour (0xRRGGBB) scaled by `scale`, and a texture file
// name (empty: the flat colour alone; otherwise the texture tinted by the colour).
struct LevelLook
{
    std::string id;
    std::uint32_t colour = 0x808080;
    float scale = 1.0f;
    std::string texture;
};

namespace bdae {

// The textured, lit effect over "LevelLit.vsh" and "LevelLit.fsh" under `shaderFolder`, with
// the techniques "Default" (unlit: the texture under a fixed key light), "fog", "lighting" (adds
// the scene's ambient light and two dynamic lamps) and "lighting_fog", numbered so that bit 0 of a
// technique is the fog and bit 1 the lighting. Its materials give "Texture0" and "DiffuseColor".
// How a lit effect draws: `baked` for meshes whose vertex colours hold their light (the static
// rooms: every technique takes the light from them); `cull` drops back faces (closed figures seen
// from outside). Renderers are shared by effect name: each kind has its own.
enum class LitKind
{
    Lit,
    Baked,
    LitCulled
};
// The effect's name for a kind: "level_lit", "level_baked", "level_lit_culled".
const char* litEffectName(LitKind kind);
void litEffect(ColladaWriter& db, BdaeLoc at, const std::string& shaderFolder, LitKind kind = LitKind::Lit);
// The images (one per texture named), the effects "level_flat" and, when a look has a texture,
// the lit effect of `kind`, and one material per look in order: the libraries of a file whose
// geometry binds materials by those indexes.
void levelMaterials(ColladaWriter& db, const std::vector<LevelLook>& looks, const std::string& shaderFolder,
                    LitKind kind = LitKind::Lit);
// Gives a mesh of bdae::positionMesh (positions, three floats a vertex, its first source) a normal
// source (`normals`, three floats a vertex) and texture coordinates laid across the plane each
// vertex faces, one repeat every `span` units, as the level's surfaces lay them; every group
// binds both.
void addNormalsAndCoordinates(BdaeMesh& mesh, const std::vector<float>& positions, const std::vector<float>& normals,
                              float span);

// The level's main 3D object; its shaders lie under `shaderFolder` ("" or ending in '/').
std::string levelScene(const LevelLayout& layout, const std::string& shaderFolder);
// "Level.vsh" and "Level.fsh": the material's DiffuseColor, unlit; "LevelLit.vsh" and
// "LevelLit.fsh": the shaders of litEffect.
std::vector<std::pair<std::string, std::string>> levelShaders();
// A sky: a cube 6000 wide of one colour around the origin, seen from inside ("sky_mesh").
std::string skyScene(const std::string& shaderFolder, std::uint32_t colour);
// An object of flat-coloured boxes: one node `name` at the origin instancing one geometry, one
// material per box. The scene is `name` too unless `nodeName` names the node apart from it (a
// node an animation moves must not be the scene's root, which the object places). A box with a
// texture in `textures` (by the box's index; a file name of leveltexture, empty for none) is drawn
// with it, tinted by its colour, textured and lit.
std::string propScene(const std::string& name, const std::vector<PropBox>& boxes, const std::string& shaderFolder,
                      const std::string& nodeName = std::string(), const std::vector<std::string>& textures = {});
// One box from `lo` to `hi` in an object's own coordinates, with the normals and texture
// coordinates of propScene's boxes (a texture repeat every 80 units, laid across each face): the
// mesh of a node whose material comes from levelMaterials.
BdaeMesh propBoxMesh(const float lo[3], const float hi[3]);
// An animated object of one fan: the node `name` at `hub`, four paddle blades `radius` long in
// the X–Y plane (in `colour`, its hub darker), turning about Z once every `periodMs`.
std::string fanScene(const std::string& name, const float hub[3], float radius, std::uint32_t colour, int periodMs,
                     const std::string& shaderFolder);
// A light object: one visual scene "lights", one node per light with its point light at full
// intensity in the colour given, fading with distance by the light's attenuation.
std::string lightScene(const std::vector<LevelLight>& lights);

// Three rooms 800 × 400 × 800 in a row along +Z: "hall" (blue-grey, open at the top, from z 0),
// "gallery" (green) and "vault" (red). The hall–gallery doorway is in the middle of the wall,
// the gallery–vault one (160 wide) 300 to +X; "start_eye" stands in the hall at (0, 170, 100) looking
// along +Z, so that the gallery's back wall fills the middle of the view.
LevelLayout corridorLayout();
// n × n rooms 800 × 400 × 800 from the origin along +X and +Z, named "r<i>c<j>" (i along X),
// with a doorway in the middle of every shared wall; "start_eye" in room r0c0 looking along +X.
LevelLayout gridLayout(int n);
// Two storeys of two rooms 400 × 300 × 400 along +Z: "ground1" and "ground2" from y 0,
// "upper1" and "upper2" above them from y 300, each pair with a doorway in the middle of its
// shared wall (z 400). A pillar 40 wide rises from a corner of each ground room through the
// upper floor to y 590, so that the ground rooms' meshes reach into the upper storey (their
// boxes hold the upper doorway's both sides) while their volumes stay on the ground.
LevelLayout twoStoreyLayout();

} // namespace bdae
} // namespace test
} // namespace tarn
