/*
 * Builds a small test figure in memory and writes it out as a resource folder. figureScene lays
 * out one scene of coloured boxes, figureShaders and figureTextures give the files that scene
 * refers to by name, and figureAnimation makes clips whose channels aim at the scene's node ids.
 * writeFigureFolder puts these on disk with the built-in effects and shaders, and registers the
 * model and the animation folder's files in the index. The parts are tied together only by strings
 * and slot numbers, so a renamed node, shader or image, or a reordered library, has to be changed
 * on both sides.
 */
#include "tools/writers/FigureWriter.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/DdsWriter.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {
namespace bdae {

namespace {

// Only the position is read, so one shader pair serves every figure material, the textured ones
// included: their texture is bound but not sampled.
const char* const FigureVertexShader = R"(attribute highp vec4 Vertex;
uniform highp mat4 WorldViewProjection;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
}
)";

// The uniform's name has to stay the same as the parameter name set in diffuse(), which is how a
// material's colour reaches the shader.
const char* const FigureFragmentShader = R"(precision mediump float;
uniform lowp vec4 DiffuseColor;
void main()
{
    gl_FragColor = DiffuseColor;
}
)";

// Each technique points at the same two shaders, so techniques differ only in name and render
// state. The folder is joined as plain text and must end in a slash: "shaders/" gives
// "shaders/Figure.vsh".
BdaeTechnique technique(const std::string& name, const std::string& shaderFolder, const RenderState& state)
{
    BdaeGLES2Pass pass;
    pass.vertexShader = shaderFolder + "Figure.vsh";
    pass.fragmentShader = shaderFolder + "Figure.fsh";
    pass.renderState = renderStateBlock(state);
    BdaeTechnique t;
    t.name = name;
    t.gles2Passes = {pass};
    // The GLES pass names no shader and shares the render state block already made for the GLES2
    // pass.
    BdaeGLESPass nullPass;
    nullPass.renderState = pass.renderState;
    t.glesPasses = {nullPass};
    return t;
}

void effect(ColladaWriter& db, BdaeLoc at, const std::string& id, const std::vector<BdaeTechnique>& techniques)
{
    // Both profiles carry the same techniques (the null driver reads the first list).
    std::vector<BdaeTechnique> gles = techniques, gles2 = techniques;
    // A technique from technique() holds passes of both kinds; each profile's copy drops the kind
    // that belongs to the other.
    for (BdaeTechnique& t : gles)
        t.gles2Passes.clear();
    for (BdaeTechnique& t : gles2)
        t.glesPasses.clear();
    db.effect(at, id, gles, {}, gles2, {});
}

BdaeParam diffuse(float r, float g, float b)
{
    BdaeParam p;
    p.name = "DiffuseColor";
    p.type = 7; // float4
    p.values = floats({r, g, b, 1});
    return p;
}

// Two boxes in one buffer (48 vertices): the lower level of detail holds more vertices than
// the upper one, as a level made for the batch can.
BdaeMesh doubleBox(const float centre[3], const float half[3], const float inner[3])
{
    // Both boxes come from meshBox, so their streams agree in number and order and can be joined
    // one by one.
    BdaeMesh mesh = meshBox(centre, half);
    const BdaeMesh second = meshBox(centre, inner);
    for (std::size_t k = 0; k < mesh.streams.size(); ++k)
    {
        mesh.streams[k].data += second.streams[k].data;
        mesh.streams[k].valueCount += second.streams[k].valueCount;
    }
    const std::string& more = second.groups[0].indices;
    for (std::size_t i = 0; i + 1 < more.size(); i += 2)
    {
        // Indices are 16-bit, low byte first. The casts to unsigned char keep a byte of 0x80 or
        // more from being sign-extended and spoiling the value.
        const unsigned value = static_cast<unsigned char>(more[i]) | (static_cast<unsigned char>(more[i + 1]) << 8);
        // The second box's vertices follow the first's, so its indices move up by the first box's
        // count: with 24 vertices in each, index 5 becomes 29. This needs vertexCount still
        // unchanged, which is why the counts are added up only after the loop.
        const unsigned moved = value + mesh.vertexCount;
        mesh.groups[0].indices += static_cast<char>(moved & 0xFF);
        mesh.groups[0].indices += static_cast<char>(moved >> 8);
    }
    mesh.groups[0].indexCount += second.groups[0].indexCount;
    mesh.vertexCount += second.vertexCount;
    // The last vertex is inclusive: 47 for 48 vertices. Left at the first box's value, the group's
    // range would not cover the appended indices.
    mesh.groups[0].lastVertex = mesh.vertexCount - 1;
    return mesh;
}

void put(const std::filesystem::path& path, const std::string& bytes) { writeBytes(path.string(), bytes); }

} // namespace

// Every library is reserved with a fixed count and its slots are then filled by offset, so adding
// an entry means raising the count as well. Materials name images, and nodes name materials, by
// slot number.
std::string figureScene(const std::string& shaderFolder)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);

    BdaeLoc images = db.library(Images, 2);
    // The case differs from the "crate.png" that figureTextures gives, so the image is found only
    // by a lookup that ignores case.
    db.image(images, "crate_image", "Crate.PNG");
    db.image(images + ImageSize, "mipped_image", "mipped.dds");

    RenderState plain;
    plain.cull = false;
    // Copied after culling is switched off, so the additive state draws both faces too.
    RenderState additive = plain;
    additive.blend = true;
    additive.blendSrc = 1;
    additive.blendDest = 1;
    BdaeLoc effects = db.library(Effects, 3);
    // The four techniques are alike but for their names, so the figure looks the same whichever
    // one is picked.
    effect(db, effects, "figure_lit",
           {technique("Default", shaderFolder, plain), technique("fog", shaderFolder, plain),
            technique("lighting", shaderFolder, plain), technique("lighting_fog", shaderFolder, plain)});
    effect(db, effects + EffectSize, "figure_flat", {technique("Default", shaderFolder, plain)});
    effect(db, effects + 2 * EffectSize, "figure_additive", {technique("Default", shaderFolder, additive)});

    // Materials: 0 red (lit), 1 green (flat), 2 blue (lit), 3 crate, 4 mipped, 5 additive.
    BdaeLoc materials = db.library(Materials, 6);
    // The number after the name is the effect's slot and has to agree with the url: 0 figure_lit,
    // 1 figure_flat, 2 figure_additive.
    db.material(materials, "red", 0, "", "#figure_lit", {diffuse(0.4f, 0.2f, 0.1f)});
    db.material(materials + MaterialSize, "green", 1, "", "#figure_flat", {diffuse(0, 1, 0)});
    db.material(materials + 2 * MaterialSize, "blue", 0, "", "#figure_lit", {diffuse(0, 0, 1)});
    db.material(materials + 3 * MaterialSize, "crate", 1, "", "#figure_flat", {diffuse(1, 1, 1), textureParam(0)});
    db.material(materials + 4 * MaterialSize, "mipped", 1, "", "#figure_flat", {diffuse(1, 1, 1), textureParam(1)});
    db.material(materials + 5 * MaterialSize, "flash", 2, "", "#figure_additive", {diffuse(1, 1, 0)});

    struct Box
    {
        const char* id;
        float centre[3], half[3];
    };
    // The order matters: the loop below picks body_green for the double box by its position, 1.
    const Box boxes[] = {{"body_red", {0, 1, 0}, {0.3f, 1, 0.3f}},    {"body_green", {0, 1, 0}, {0.3f, 1, 0.3f}},
                         {"limb_box", {0, 0, 0}, {0.15f, 0.15f, 0.15f}}, {"Box01", {0, 0, 0}, {0.1f, 0.1f, 0.1f}},
                         {"crate_geo", {0, 0, 0}, {0.5f, 0.5f, 0.5f}},   {"mipped_geo", {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
                         {"flash_geo", {0, 0, 0}, {0.2f, 0.2f, 0.2f}}};
    const std::uint32_t boxCount = sizeof boxes / sizeof boxes[0];
    BdaeLoc geometries = db.library(Geometries, static_cast<std::int32_t>(boxCount));
    for (std::uint32_t i = 0; i < boxCount; ++i)
    {
        // Half the outer size about the same centre: body_green's 0.3, 1, 0.3 gives an inner box
        // of 0.15, 0.5, 0.15.
        const float inner[3] = {boxes[i].half[0] * 0.5f, boxes[i].half[1] * 0.5f, boxes[i].half[2] * 0.5f};
        BdaeMesh mesh = i == 1 ? doubleBox(boxes[i].centre, boxes[i].half, inner) : meshBox(boxes[i].centre, boxes[i].half);
        db.geometry(geometries + i * GeometrySize, boxes[i].id, &mesh);
    }
    db.light(db.library(Lights, 1), "ambient", 0, 0x404040FFu, 1, {});

    // A node's instances hang from its offset 64 and its children from offset 56; here one
    // instance of kind 3, a geometry, is bound to a single material slot.
    const auto instance = [&db](BdaeLoc node, const std::string& geometry, std::int32_t material) {
        BdaeInstanceMaterial binding;
        binding.materialIndex = material;
        db.instanceGeometry(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 3), "", "#" + geometry, {binding});
    };
    // Ids take the suffix "-node" while the name stays bare; figureAnimation's channels aim at the
    // suffixed form.
    const auto named = [&db](BdaeLoc at, const std::string& name, const float* position = nullptr) {
        db.node(at, name + "-node", name, name + "-node", position);
    };

    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "figure", "Figure");
    BdaeLoc top = db.libraryAt(scenes + 8, 12, NodeSize);
    // Hips with its chain and the nodes pruning removes under it.
    named(top, "Hips");
    BdaeLoc hips = db.libraryAt(top + 56, 3, NodeSize);
    named(hips, "Hips_Spine");
    named(hips + NodeSize, "Hips_Nub");
    named(hips + 2 * NodeSize, "L_Toe0");
    BdaeLoc spine = db.libraryAt(hips + 56, 1, NodeSize);
    const float armAt[3] = {0, 1.5f, 0.8f};
    named(spine, "Bone_arm", armAt);
    BdaeLoc arm = db.libraryAt(spine + 56, 1, NodeSize);
    named(arm, "limb");
    instance(arm, "limb_box", 2);
    // Levels of detail.
    named(top + NodeSize, "l0_body");
    instance(top + NodeSize, "body_red", 0);
    named(top + 2 * NodeSize, "l1_body");
    instance(top + 2 * NodeSize, "body_green", 1);
    // The numbering skips level 2, and this node carries no geometry.
    named(top + 3 * NodeSize, "l3_extra");
    // An unnamed group, moved and turned, with one child.
    const float groupAt[3] = {2, 0, 0};
    // A quaternion holds the sine and cosine of half the angle: a quarter of pi here makes a turn
    // of 90 degrees about Y, (0, 0.707, 0, 0.707).
    const float groupTurn[4] = {0, std::sin(0.25f * 3.14159265f), 0, std::cos(0.25f * 3.14159265f)};
    db.node(top + 4 * NodeSize, "unnamed-node", "", "unnamed-node", groupAt, groupTurn);
    const float childAt[3] = {1, 1, 0};
    named(db.libraryAt(top + 4 * NodeSize + 56, 1, NodeSize), "child_of_unnamed", childAt);
    named(top + 5 * NodeSize, "Arm_PIVOT");
    named(top + 6 * NodeSize, "Bone_tail");
    named(top + 7 * NodeSize, "box_holder");
    instance(top + 7 * NodeSize, "Box01", 1);
    named(top + 8 * NodeSize, "ambient_holder");
    db.instanceUrl(db.nodeInstance(db.libraryAt(top + 8 * NodeSize + 64, 1, 8), 4), "#ambient");
    const float flashAt[3] = {0, 50, 0};
    named(top + 9 * NodeSize, "muzzle_flash", flashAt);
    instance(top + 9 * NodeSize, "flash_geo", 5);
    const float detailAt[3] = {0, -50, 0};
    named(top + 10 * NodeSize, "HD_detail", detailAt);
    BdaeLoc detail = db.libraryAt(top + 10 * NodeSize + 56, 2, NodeSize);
    named(detail, "crate_node");
    instance(detail, "crate_geo", 3);
    named(detail + NodeSize, "mipped_node");
    instance(detail + NodeSize, "mipped_geo", 4);
    named(top + 11 * NodeSize, "HD_more");
    db.sceneInstance(db.library(Scene, 1), 6, "#figure");
    return file.finish();
}

// The names must match those technique() appends to the shader folder.
std::vector<std::pair<std::string, std::string>> figureShaders()
{
    return {{"Figure.vsh", FigureVertexShader}, {"Figure.fsh", FigureFragmentShader}};
}

std::vector<std::pair<std::string, std::string>> figureTextures()
{
    PngImage crate;
    crate.width = 2;
    crate.height = 2;
    // Three bytes for each of 2 x 2 pixels make 12, all of one grey.
    crate.rows.assign(12, 200);
    DdsSpec mipped = ddsMasks(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 4, 4);
    // The bits are added to what ddsMasks has set, not put in its place.
    mipped.caps |= 0x400000;
    mipped.flags |= 0x20000;
    mipped.mipMapCount = 3;
    // Three levels of four bytes a pixel: 4 x 4, 2 x 2 and 1 x 1 take 64 + 16 + 4 = 84 bytes.
    mipped.data.assign(84, 0x80);
    const Bytes dds = writeDds(mipped);
    const Bytes png = writePng(crate);
    return {{"crate.png", std::string(png.begin(), png.end())}, {"mipped.dds", std::string(dds.begin(), dds.end())}};
}

// Gives the bytes of "walk", "turn" or "idle", and an empty string for another name. Each channel
// lists two keys end to end, at 0 and 1000 ms: type 1 takes three floats a key, type 5 four. So
// "walk" carries the hips from 0 to 100 along Z while the spine rises by 0.2.
std::string figureAnimation(const std::string& name)
{
    // Key times are shared (array 0); every channel has its own value array.
    struct Channel
    {
        const char* node;
        std::int32_t type;
        std::vector<float> keys;
    };
    const float half = 0.25f * 3.14159265f;
    std::vector<Channel> channels;
    if (name == "walk")
        channels = {{"Hips-node", 1, {0, 0, 0, 0, 0, 100}}, {"Hips_Spine-node", 1, {0, 0, 0, 0, 0.2f, 0}}};
    else if (name == "turn")
        channels = {{"Hips-node", 5, {0, 0, 0, 1, 0, std::sin(half), 0, std::cos(half)}},
                    {"Hips-node", 1, {0, 0, 0, 0, 0, 0}}};
    else if (name == "idle")
        channels = {{"Hips-node", 1, {0, 0, 0, 0, 0, 0}}, {"Hips_Spine-node", 1, {0, 0, 0, 0, 0, 0}}};
    else
        return std::string();

    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1, 1);
    BdaeAnimationLibrary library;
    BdaeSegment segment;
    segment.end = 1000;
    // The times go in first, as array 0; the channels' output numbers count on from there.
    segment.arrays.push_back(keyArray(std::vector<std::int32_t>{0, 1000}));
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        BdaeAnimation a;
        a.id = name + "_" + std::to_string(c);
        a.channels.push_back({channels[c].node, channels[c].type, 255, ""});
        BdaeSampler s;
        // Channel c's values land in array c + 1: in "turn" the rotation is array 1 and the
        // position array 2.
        s.output = static_cast<std::int32_t>(c + 1);
        a.samplers.push_back(s);
        library.animations.push_back(a);
        segment.arrays.push_back(keyArray(channels[c].keys));
    }
    library.segments.push_back(segment);
    // The clip and the whole both span the segment's 0 to 1000 ms, so a change of length has to be
    // made in all of them and in the key times.
    library.clips = {{name, 0, 1000}};
    library.whole = {"whole", 0, 1000};
    writeAnimations(db, library);
    return file.finish();
}

// Only the model and the files under data/anims/figure are added to the index; textures, shaders
// and the default effects are written but get no id. The ids are those index.add returns, so the
// order of the calls is worth keeping.
FigureIds writeFigureFolder(const std::string& folder, ResArrayWriter& index)
{
    const std::filesystem::path root(folder);
    FigureIds ids;
    put(root / "data/3d/figure.bdae", figureScene("shaders/"));
    ids.figure = index.add("data/3d/figure.bdae");
    for (const auto& [name, bytes] : figureTextures())
        put(root / "data/3d" / name, bytes);
    for (const auto& [name, bytes] : figureShaders())
        put(root / "shaders" / name, bytes);
    put(root / "DefaultEffects.bdae", builtInEffects("shaders/"));
    // These share a folder with the figure's own shaders, so the two sets must not use the same
    // file name.
    for (const auto& [name, bytes] : builtInShaders())
        put(root / "shaders" / name, bytes);
    put(root / "data/anims/figure/idle.bdae", figureAnimation("idle"));
    ids.idle = index.add("data/anims/figure/idle.bdae");
    // A text file among the animations, indexed between "idle" and "turn", so the folder's entries
    // are not all animations.
    put(root / "data/anims/figure/readme.txt", "the figure's animations\n");
    ids.readme = index.add("data/anims/figure/readme.txt");
    put(root / "data/anims/figure/turn.bdae", figureAnimation("turn"));
    ids.turn = index.add("data/anims/figure/turn.bdae");
    put(root / "data/anims/figure/walk.bdae", figureAnimation("walk"));
    ids.walk = index.add("data/anims/figure/walk.bdae");
    return ids;
}

} // namespace bdae
} // namespace test
} // namespace tarn
