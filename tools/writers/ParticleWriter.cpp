/*
 * Writes emitter and force records into a resource file and assembles from them a complete
 * particle scene. forceBlock and emitter fill records that the caller has already allocated, and
 * put variable-length values in blobs of their own, to which the record points. gravity, wind and
 * deflector produce such blobs for forces. particleScene sends everything through one
 * ColladaWriter over one ResourceFileWriter, whose finish call comes last and returns the bytes.
 * The scene refers to shaders and images by file name only, so particleShaders and
 * particleTextures hand out the particle files separately, under the names the scene uses.
 */
#include "tools/writers/ParticleWriter.h"

#include <cmath>
#include <cstring>

#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/ResourceFileWriter.h"

namespace tarn {
namespace test {

namespace {

// Shifting each byte out puts the lowest first whatever the host's byte order: 2000 (0x7D0)
// becomes D0 07 00 00.
std::string word(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string floatWord(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return word(bits);
}

const char* const ParticleVertexShader = R"(attribute highp vec4 Vertex;
attribute lowp vec4 Color;
attribute mediump vec2 TexCoord0;
uniform highp mat4 WorldViewProjection;
varying lowp vec4 vColor;
varying mediump vec2 vCoord;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
    vColor = Color;
    vCoord = TexCoord0;
}
)";

// The alpha of this product matters as much as its colour: under the blending set in
// particleMaterial it scales how much light a particle adds. Texture0 and DiffuseColor are the
// parameter names bound there.
const char* const ParticleFragmentShader = R"(precision mediump float;
uniform sampler2D Texture0;
uniform lowp vec4 DiffuseColor;
varying lowp vec4 vColor;
varying mediump vec2 vCoord;
void main()
{
    gl_FragColor = texture2D(Texture0, vCoord) * vColor * DiffuseColor;
}
)";

} // namespace

// Stores the value block as it comes, without checking it against kind, so the caller must pair
// the two, as particleScene does with 0 for gravity and 2 for the deflector. An empty block is
// passed on as a default location instead of a blob.
void ColladaWriter::forceBlock(BdaeLoc at, const std::string& id, std::int32_t kind, const std::string& valueBlock)
{
    File.textPtr(at, id.c_str());
    File.i32(at + 8, kind);
    File.ptr(at + 12, valueBlock.empty() ? BdaeLoc{} : File.blob(valueBlock));
}

// Fills one emitter record at fixed byte offsets. Offsets that are skipped, such as 28 and 36,
// keep whatever the record already held, and the three value lists get a blob only when they are
// not empty.
void ColladaWriter::emitter(BdaeLoc at, const std::string& id, const BdaeEmitter& e)
{
    File.textPtr(at, id.c_str());
    File.i32(at + 8, e.emitterType);
    File.ptr(at + 12, e.shapeValues.empty() ? BdaeLoc{} : File.blob(bdae::floats(e.shapeValues)));
    File.i32(at + 24, e.maxParticles);
    File.f32(at + 32, e.birthRate);
    File.f32(at + 40, e.life);
    File.f32(at + 44, e.lifeVariation);
    File.f32(at + 48, e.size);
    File.f32(at + 52, e.sizeVariation);
    File.f32(at + 56, e.growthTime);
    File.f32(at + 60, e.fadeTime);
    File.f32(at + 64, e.speed);
    File.f32(at + 68, e.speedVariation);
    File.i32(at + 72, e.directionType);
    File.ptr(at + 76, e.directionValues.empty() ? BdaeLoc{} : File.blob(bdae::floats(e.directionValues)));
    File.i32(at + 80, e.renderType);
    // What offset 84 points to depends on the render type: type 2 gets a block naming the mesh
    // node, type 0 a billboard block if shapeBlock is set. In other cases offset 84 is not
    // written.
    if (e.renderType == 2)
    {
        BdaeLoc source = File.alloc(8);
        File.textPtr(source, e.meshNodeUrl.c_str());
        File.ptr(at + 84, source);
    }
    else if (e.renderType == 0 && e.shapeBlock)
    {
        // Shape number, billboard flags and kind, then the two axes.
        BdaeLoc shape = File.alloc(36);
        File.i32(shape, e.shape);
        File.u32(shape + 4, e.billboardFlags);
        File.i32(shape + 8, e.billboardKind);
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            File.f32(shape + 12 + 4 * i, e.firstAxis[i]);
            File.f32(shape + 24 + 4 * i, e.secondAxis[i]);
        }
        File.ptr(at + 84, shape);
    }
    File.f32(at + 92, e.animOffset);
    File.f32(at + 96, e.animOffsetVariation);
    File.i32(at + 100, e.keyMapping);
    File.f32(at + 104, e.animLength);
    File.f32(at + 108, e.animLengthVariation);
    File.f32(at + 112, e.animScale);
    File.f32(at + 116, e.animScaleVariation);
    File.f32(at + 120, e.spinTime);
    File.f32(at + 124, e.spinVariation);
    File.f32(at + 128, e.spinPhase);
    File.f32(at + 132, e.spinPhaseVariation);
    File.i32(at + 136, e.spinAxisType);
    File.ptr(at + 140, e.spinAxisValues.empty() ? BdaeLoc{} : File.blob(bdae::floats(e.spinAxisValues)));
}

namespace bdae {

// Twelve bytes, joined word by word because the type is an integer and would get a different bit
// pattern in a list of floats.
std::string gravity(float strength, float decay, std::int32_t type)
{
    return floatWord(strength) + floatWord(decay) + word(static_cast<std::uint32_t>(type));
}

std::string wind(float strength, float decay, std::int32_t type, float turbulence, float frequency, float scale)
{
    return floatWord(strength) + floatWord(decay) + word(static_cast<std::uint32_t>(type)) + floatWord(turbulence) +
           floatWord(frequency) + floatWord(scale);
}

std::string deflector(float bounce, float variation, float chaos, float friction, float inheritVelocity, float width,
                      float length)
{
    return floats({bounce, variation, chaos, friction, inheritVelocity, width, length});
}

std::vector<std::pair<std::string, std::string>> particleShaders()
{
    return {{"Particle.vsh", ParticleVertexShader}, {"Particle.fsh", ParticleFragmentShader}};
}

std::vector<std::pair<std::string, std::string>> particleTextures()
{
    // White, its alpha falling smoothly from the centre to the rim.
    PngImage picture;
    picture.width = picture.height = 64;
    picture.colorType = 6;
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
        {
            const float dx = (static_cast<float>(x) + 0.5f) / 32.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / 32.0f - 1.0f;
            // Without the clamp the squared falloff would rise again outside the circle, to about
            // 0.88 in the corners. At column 47, row 31, r2 is about 0.235 and the alpha byte is
            // 149.
            const float r2 = std::fmin(dx * dx + dy * dy, 1.0f);
            const float alpha = (1.0f - r2) * (1.0f - r2);
            picture.rows.insert(picture.rows.end(), {255, 255, 255, static_cast<std::uint8_t>(alpha * 255.0f + 0.5f)});
        }
    const Bytes bytes = writePng(picture);
    return {{"particle_soft.png", std::string(bytes.begin(), bytes.end())}};
}

// Writes an effect and a material that refers to it, at locations the caller has already
// allocated. The effect's id is fixed, so a second call on the same file would write another
// effect with the same id.
void particleMaterial(ColladaWriter& db, BdaeLoc effectAt, std::int32_t effectIndex, BdaeLoc materialAt,
                      const std::string& materialId, std::int32_t imageIndex, const std::string& shaderFolder)
{
    // Added light over what lies behind, written to no depth.
    RenderState state;
    state.cull = false;
    state.blend = true;
    // The particle's colour times its alpha is added to the background. Such a sum comes out the
    // same in whatever order the particles are drawn, so they need no sorting.
    state.blendSrc = 4;  // source alpha
    state.blendDest = 1; // one
    state.depthMask = false;
    // The diffuse colour carries the meaning the particle node whitens under a colour track.
    BdaeParam diffuse;
    diffuse.name = "DiffuseColor";
    diffuse.type = 7;     // float4
    diffuse.semantic = 6; // diffuse colour
    diffuse.values = floats({1, 1, 1, 1});
    // The material names the image; the effect's sampler names none.
    BdaeParam sampler;
    sampler.name = "Texture0";
    sampler.type = 11;    // sampler2D
    sampler.semantic = 2; // texture
    sampler.samplerImages = {-1};
    // An effect with parameters binds only what its pass names: every uniform the shaders read
    // is bound to the parameter of its name, or the renderer would guess them and say so.
    const std::vector<BdaeParam> parameters = {sampler, diffuse};
    onePassEffect(db, effectAt, "particle_glow", shaderFolder + "Particle.vsh", shaderFolder + "Particle.fsh", state,
                  parameters, true);
    // The copies keep the parameter names, which tie the material's values to the effect's; only
    // here does the real image index replace the -1.
    BdaeParam texture = sampler;
    texture.semantic = 0;
    texture.samplerImages = {imageIndex};
    BdaeParam tint = diffuse;
    db.material(materialAt, materialId, effectIndex, "", "#particle_glow", {texture, tint});
}

// Libraries are allocated for a fixed number of records, and a later record's place is found by
// adding record sizes to the library's start. Adding a record therefore also means raising the
// count given to library or libraryAt. Images and materials are referred to by position, so their
// order matters too, while emitters, forces and nodes are linked by id.
std::string particleScene(const std::string& shaderFolder)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeLoc images = db.library(Images, 2);
    db.image(images, "particle_image", "particle_soft.png");
    db.image(images + ImageSize, "floor_image", "room_floor.png");

    BdaeLoc effects = db.library(Effects, 2);
    BdaeLoc materials = db.library(Materials, 2);
    particleMaterial(db, effects, 0, materials, "spark", 0, shaderFolder);
    {
        // These shaders and room_floor.png are not among the files from particleShaders and
        // particleTextures, so whoever uses the scene must supply them.
        onePassEffect(db, effects + EffectSize, "floor_lit", shaderFolder + "Room.vsh", shaderFolder + "Room.fsh",
                      RenderState());
        BdaeParam texture;
        texture.name = "Texture0";
        texture.type = 11;
        texture.samplerImages = {1};
        BdaeParam tint;
        tint.name = "DiffuseColor";
        tint.type = 7;
        tint.values = floats({0.6f, 0.6f, 0.7f, 1});
        db.material(materials + MaterialSize, "floor", 0, "", "#floor_lit", {texture, tint});
    }
    // Centre -0.1 and half height 0.1 put the top at y = 0, and the 10 by 10 extent matches the
    // deflector's width and length.
    const float floorCentre[3] = {0, -0.1f, 0}, floorHalf[3] = {5, 0.1f, 5};
    BdaeMesh floorMesh = meshBox(floorCentre, floorHalf);
    BdaeLoc geometries = db.library(Geometries, 2);
    db.geometry(geometries, "floor_mesh", &floorMesh);
    // The cinders' mesh: a small block, on a node of a visual scene nobody shows.
    const float cinderCentre[3] = {0, 0, 0}, cinderHalf[3] = {0.12f, 0.12f, 0.12f};
    BdaeMesh cinderMesh = meshBox(cinderCentre, cinderHalf);
    db.geometry(geometries + GeometrySize, "cinder_mesh", &cinderMesh);
    db.camera(db.library(Cameras, 1), "eye_camera", false, 60, 1024.0f / 600.0f, 0.5f, 100, "#focus");

    // A plume rising from a small box and falling back: born over time, coloured over life.
    BdaeEmitter plume;
    plume.emitterType = 0;
    plume.shapeValues = {0.4f, 0.6f, 0.4f}; // depth, width, height
    // If rate and life use the same time unit, about 120 * 2.6 = 312 particles live at once, which
    // fits within this limit.
    plume.maxParticles = 400;
    plume.birthRate = 120;
    plume.life = 2.6f;
    plume.lifeVariation = 0.6f;
    plume.size = 0.45f;
    plume.sizeVariation = 0.4f;
    plume.growthTime = 0.15f;
    plume.fadeTime = 0.6f;
    plume.speed = 6.0f;
    plume.speedVariation = 0.25f;
    plume.directionType = 1;
    plume.directionValues = {0, 1, 0, 0.22f};
    plume.renderType = 0;
    plume.shape = 3;
    plume.keyMapping = 1;
    plume.animLength = 2.0f;
    plume.animScale = 1.0f;
    BdaeLoc emitters = db.library(Emitters, 2);
    db.emitter(emitters, "plume", plume);
    // Cinders: blocks of the floor's checks thrown up beside the plume, turned along their flight.
    BdaeEmitter cinders;
    cinders.emitterType = 1;
    cinders.shapeValues = {0.3f};
    cinders.maxParticles = 24;
    cinders.birthRate = 8;
    cinders.life = 2.4f;
    cinders.lifeVariation = 0.4f;
    cinders.speed = 5.0f;
    cinders.speedVariation = 0.3f;
    cinders.directionType = 1;
    cinders.directionValues = {0.5f, 1, 0, 0.35f};
    cinders.renderType = 2;
    cinders.meshNodeUrl = "#cinder_node";
    db.emitter(emitters + EmitterSize, "cinders", cinders);

    BdaeLoc forces = db.library(Forces, 2);
    db.forceBlock(forces, "gravity", 0, gravity(0.007f, 0, 0));
    db.forceBlock(forces + ForceSize, "floor_deflector", 2, deflector(0.45f, 0.2f, 0.1f, 0.3f, 0, 10, 10));

    BdaeLoc scenes = db.library(VisualScenes, 2);
    db.visualScene(scenes, "particles", "Particles");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 7, NodeSize);
    const float plumeAt[3] = {0, 0.6f, 0}, eye[3] = {0, 4.0f, 10.0f}, focus[3] = {0, 2.2f, 0};
    // Planar forces act along their node's z axis: turned down for the gravity, up for the floor.
    const float half = std::sqrt(0.5f);
    const float down[4] = {-half, 0, 0, half}, up[4] = {half, 0, 0, half};
    db.node(nodes, "plume_node", "Plume", "plume_node", plumeAt);
    BdaeInstanceMaterial spark;
    spark.materialIndex = 0;
    db.instanceEmitter(db.nodeInstance(db.libraryAt(nodes + 64, 1, 8), 9), "#plume", {spark}, 0,
                       {"gravity_node", "floor_node"});
    BdaeLoc gravityNode = nodes + NodeSize;
    db.node(gravityNode, "gravity_node", "Gravity", "gravity_node", nullptr, down);
    db.instanceUrl(db.nodeInstance(db.libraryAt(gravityNode + 64, 1, 8), 11), "#gravity");
    BdaeLoc floorNode = nodes + 2 * NodeSize;
    db.node(floorNode, "floor_node", "Floor", "floor_node", nullptr, up);
    db.instanceUrl(db.nodeInstance(db.libraryAt(floorNode + 64, 1, 8), 11), "#floor_deflector");
    BdaeLoc floorMeshNode = nodes + 3 * NodeSize;
    db.node(floorMeshNode, "floor_mesh_node", "FloorMesh", "floor_mesh_node");
    BdaeInstanceMaterial floorMaterial;
    floorMaterial.materialIndex = 1;
    db.instanceGeometry(db.nodeInstance(db.libraryAt(floorMeshNode + 64, 1, 8), 3), "", "#floor_mesh", {floorMaterial});
    BdaeLoc eyeNode = nodes + 4 * NodeSize;
    db.node(eyeNode, "eye", "Eye", "eye", eye);
    db.instanceUrl(db.nodeInstance(db.libraryAt(eyeNode + 64, 1, 8), 1), "#eye_camera");
    // This node carries no instance; it is there for the camera, which names it as #focus.
    db.node(nodes + 5 * NodeSize, "focus", "Focus", "focus", focus);
    const BdaeLoc cindersNode = nodes + 6 * NodeSize;
    const float cindersAt[3] = {0.8f, 0.3f, 0.6f};
    db.node(cindersNode, "cinders_node", "Cinders", "cinders_node", cindersAt);
    BdaeInstanceMaterial cinderMaterial;
    cinderMaterial.materialIndex = 1;
    db.instanceEmitter(db.nodeInstance(db.libraryAt(cindersNode + 64, 1, 8), 9), "#cinders", {cinderMaterial}, 0,
                       {"gravity_node", "floor_node"});
    const BdaeLoc sources = scenes + VisualSceneSize;
    db.visualScene(sources, "sources", "Sources");
    const BdaeLoc cinderSource = db.libraryAt(sources + 8, 1, NodeSize);
    db.node(cinderSource, "cinder_node", "Cinder", "cinder_node");
    db.instanceGeometry(db.nodeInstance(db.libraryAt(cinderSource + 64, 1, 8), 3), "", "#cinder_mesh",
                        {cinderMaterial});
    db.sceneInstance(db.library(Scene, 1), 6, "#particles");

    // The colour over a particle's life: white-hot, orange, then a dim red fading out.
    BdaeAnimationLibrary library;
    BdaeAnimation colour;
    colour.id = "plume_colour";
    BdaeChannel channel;
    // Target and key name must match the id and the parameter name of the plume's material. The
    // cinders use the floor's material, so this track leaves them alone.
    channel.target = "spark";
    channel.type = 62;
    channel.keyName = "DiffuseColor";
    colour.channels = {channel};
    BdaeSampler sampler;
    sampler.outputType = 1;
    sampler.outputSize = 4;
    colour.samplers = {sampler};
    library.animations.push_back(colour);
    library.whole = {"whole", 0, 2000};
    // Four key times pair with four groups of four bytes, in line with outputSize: at 600 the
    // colour is 255, 160, 40 with alpha 230, and at 2000 the alpha is 0.
    library.segments = {{0, 2000,
                         {keyArray(std::vector<std::int32_t>{0, 600, 1400, 2000}),
                          keyArrayBytes({255, 250, 220, 255, 255, 160, 40, 230, 220, 60, 20, 160, 120, 20, 10, 0})},
                         true}};
    writeAnimations(db, library);
    return file.finish();
}

} // namespace bdae
} // namespace test
} // namespace tarn
