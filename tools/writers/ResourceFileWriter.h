#pragma once
// Writes binary resource files (".bdae") by the format's explicit offsets: the 60-byte header,
// the offset table (entry 0 is the header's offset-table field at 24), the body of 4-byte
// aligned records, the removable area (chunk table, then the chunks one after another in
// table order) and a tail. Pointer fields are written through `ptr`, which stores the
// target's file offset (plus the base) and adds the field to the offset table. Locations are
// symbolic until `finish`, since every body offset depends on the size of the offset table.
// ColladaWriter below fills the database records on top of it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarn {
namespace test {

// A place in the file being written.
struct BdaeLoc
{
    enum Kind : std::uint8_t
    {
        Null,
        Header,
        Body,
        Chunk,
        // A value written as it is (a pointer into another file's numbering, or a hostile one).
        Raw
    };
    Kind kind = Null;
    std::uint32_t index = 0;
    std::uint32_t offset = 0;

    BdaeLoc operator+(std::uint32_t bytes) const
    {
        BdaeLoc moved = *this;
        moved.offset += bytes;
        return moved;
    }
    bool isNull() const { return kind == Null; }
    static BdaeLoc raw(std::uint32_t value) { return BdaeLoc{Raw, 0, value}; }
};

class ResourceFileWriter
{
public:
    // Header fields.
    static constexpr std::uint32_t HeaderSize = 60;
    static constexpr std::uint32_t RootField = 32;
    static constexpr std::uint32_t SharedBase = 0x80000000u;

    // 0 for an ordinary file, 0x80000000 for a shared dependency file.
    std::uint32_t base = 0;
    bool chunksSeparate = false;
    // Bytes after the removable area that the loader never reads.
    std::string tail;
    // The dependency file's name (an ordinary file only); empty: a record of length 0.
    std::string dependency;
    // Writes no dependency-name record at all (header field 36 stays 0).
    bool noDependencyRecord = false;
    std::uint16_t state = 0;
    // Leaves out entry 0 (the header's offset-table field): with no pointers, a file of 0 entries.
    bool omitEntryZero = false;

    BdaeLoc header(std::uint32_t offset) const { return BdaeLoc{BdaeLoc::Header, 0, offset}; }
    // Zero bytes in the body, 4-byte aligned.
    BdaeLoc alloc(std::uint32_t size);
    // A removable chunk of the bytes; its index is the location's index.
    BdaeLoc chunk(const std::string& bytes);
    // A zero-terminated text in the body.
    BdaeLoc text(const std::string& value);
    // A `res::String`: 32-bit length, the text, a zero; the location is the first character.
    BdaeLoc resString(const std::string& value);
    // A body block holding the bytes as they are.
    BdaeLoc blob(const std::string& bytes);

    void u8(BdaeLoc at, std::uint8_t value);
    void u16(BdaeLoc at, std::uint16_t value);
    void u32(BdaeLoc at, std::uint32_t value);
    void i32(BdaeLoc at, std::int32_t value) { u32(at, static_cast<std::uint32_t>(value)); }
    void f32(BdaeLoc at, float value);
    void bytes(BdaeLoc at, const std::string& value);

    // A pointer field: null writes 0 and no entry; otherwise the target's numbering and an
    // offset-table entry for the field.
    void ptr(BdaeLoc slot, BdaeLoc target);
    // A pointer field to a new text (null for an absent text).
    void textPtr(BdaeLoc slot, const char* value);
    // An offset-table entry of any value (hostile files).
    void rawEntry(std::uint32_t value) { ExtraEntries.push_back(value); }

    // The file offset (without the base) of a location, as `finish` lays the file out.
    std::uint32_t fileOffset(BdaeLoc at) const;
    // The value a pointer to the location holds in the file (base + offset).
    std::uint32_t pointerValue(BdaeLoc at) const;
    std::uint32_t offsetCount() const
    {
        return static_cast<std::uint32_t>((omitEntryZero ? 0 : 1) + Slots.size() - NulledSlots + ExtraEntries.size());
    }
    std::uint32_t bodyEnd() const;
    std::uint32_t removableBytes() const;
    std::uint32_t chunkCount() const { return static_cast<std::uint32_t>(Chunks.size()); }

    std::string finish() const;

private:
    struct Slot
    {
        BdaeLoc at;
        BdaeLoc target;
    };
    unsigned char* place(BdaeLoc at, std::uint32_t size);

    std::string Header = std::string(HeaderSize, '\0');
    std::string Body;
    std::vector<std::string> Chunks;
    std::vector<Slot> Slots;
    std::unordered_map<std::uint64_t, std::size_t> SlotIndex;
    std::uint32_t NulledSlots = 0;
    std::vector<std::uint32_t> ExtraEntries;
};

// Wraps a file in a stored zip archive under the member name the loader looks for.
std::string bdaeInZip(const std::string& file, const std::string& member = "little_endian_not_quantized.bdae");

// Byte sizes of the database records.
namespace bdae {
constexpr std::uint32_t RootSize = 180, VisualSceneSize = 16, NodeSize = 80, ImageSize = 20, CameraSize = 28,
                        LightSize = 24, ForceSize = 16, CoronasSize = 36, EmitterSize = 144, MaterialSize = 36,
                        MaterialParamSize = 24, EffectSize = 116, TechniqueSize = 12, PassGLES2Size = 116,
                        PassGLESSize = 224, NewParamSize = 24, GeometrySize = 16, MeshSize = 44,
                        VertexStreamSize = 20, InterleavedSize = 44, MeshBufferSize = 48, ControllerSize = 12,
                        SkinSize = 148, MorphSize = 32, InstanceMaterialSize = 60, AnimationSize = 32,
                        ClipSize = 12;
// Instance record sizes (camera, light and force: 8; geometry and controller: 24; coronas:
// 20; emitter: 32 with its string list; modular skin: 24).
constexpr std::uint32_t InstanceUrlSize = 8, InstanceGeometrySize = 24, InstanceCoronasSize = 20,
                        InstanceEmitterSize = 32, InstanceModularSkinSize = 24;
// Library fields of the root record.
enum RootLibrary : std::uint32_t
{
    Animations = 36,
    Clips = 52,
    Cameras = 60,
    Lights = 68,
    Images = 76,
    Effects = 84,
    Materials = 92,
    Geometries = 100,
    Controllers = 108,
    Emitters = 116,
    Forces = 124,
    Coronas = 132,
    VisualScenes = 140,
    Scene = 172
};
} // namespace bdae

// A parameter value for material and effect parameters.
struct BdaeParam
{
    std::string name;
    std::int32_t type = 0;
    std::int32_t semantic = 0;
    std::uint32_t key = 0;
    // Numeric types: the value bytes. Sampler types: one image index per element.
    std::string values;
    std::vector<std::int32_t> samplerImages;
    // Light and URL types: one URL per element (a `res::String` each). Technique type: the
    // technique's name, the first entry.
    std::vector<std::string> urls;
    // Element count (material) or array size (effect); 0 writes no count.
    std::int32_t count = 1;
};

struct BdaeGLES2Pass
{
    std::string vertexShader, vertexDefinitions, fragmentShader, fragmentDefinitions;
    // The 60-byte render-state block as stored.
    std::string renderState = std::string(60, '\0');
    struct Binding
    {
        std::string symbol;
        std::uint8_t kind = 0, stage = 0;
        std::string global;
        std::uint32_t parameter = 0;
    };
    std::vector<Binding> bindings;
};

struct BdaeGLESPass
{
    std::string renderState = std::string(60, '\0');
    struct Binding
    {
        std::uint16_t semantic = 0xFF;
        std::uint8_t kind = 0, stage = 0;
        std::string global;
        std::uint32_t parameter = 0;
    };
    std::vector<Binding> bindings;
};

struct BdaeTechnique
{
    std::string name;
    std::vector<BdaeGLES2Pass> gles2Passes;
    std::vector<BdaeGLESPass> glesPasses;
};

struct BdaeVertexStream
{
    std::int32_t valueType = 0;
    std::int32_t components = 3;
    std::int32_t valueCount = 0;
    std::string data;
    // In a removable chunk (else in the body).
    bool removable = true;
};

struct BdaeGroup
{
    // The Collada primitive kind: 0 triangle list.
    std::int32_t primitive = 0;
    // Position, normal, binormal, tangent, 4 texture coordinates, colour 0 and 1, skin weights
    // and skin indices: stream indexes, -1 for none.
    std::int8_t streams[12] = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::uint32_t firstVertex = 0, lastVertex = 0;
    std::string indices; // the index bytes
    bool removable = true;
    std::uint32_t indexCount = 0;
};

struct BdaeMesh
{
    bool interleaved = false;
    std::uint32_t vertexCount = 0;
    std::vector<BdaeVertexStream> streams;
    // Interleaved: the stride, and per stream its offset, value type and components.
    std::uint32_t stride = 0;
    std::vector<std::uint32_t> offsets;
    std::string interleavedData;
    // Interleaved: the scale-and-offset record (scale x, y, z, then offset x, y, z) of each
    // quantised stream, by stream index. Written as a table of one pointer per stream at offset
    // 12 of the interleaved record (null for a stream without a record); no table when empty.
    std::map<std::uint32_t, std::array<float, 6>> quantisations;
    std::vector<BdaeGroup> groups;
    float box[6] = {0, 0, 0, 0, 0, 0};
};

struct BdaeInstanceMaterial
{
    std::string externalFile;
    std::string materialUrl;
    std::int32_t materialIndex = 0;
    // Per driver family: technique name and, per pass, (slot, attribute) pairs.
    struct Pass
    {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
    };
    struct Binding
    {
        std::string technique;
        std::vector<Pass> passes;
    };
    std::vector<Binding> families[4];
};

// One module of a modular skin: a skin-controller instance, whose URL names the module.
struct BdaeModule
{
    std::string url;
    std::vector<BdaeInstanceMaterial> materials;
};

// One slot of a modular skin: its category name, the module chosen at first and the modules.
struct BdaeModularSlot
{
    std::string name;
    std::string defaultModule;
    std::vector<BdaeModule> modules;
};

// The values of a corona record after its id.
struct BdaeCoronas
{
    std::string name; // empty: no name text
    float width = 0, height = 0;
    float rotationFactor = 0, baseAngle = 0;
};

// The values of an emitter record after its id, at the record's offsets. The shape,
// direction and spin-axis values go into blocks the record points at (none when empty).
struct BdaeEmitter
{
    std::int32_t emitterType = 0; // 0 box, 1 sphere, 2 cylinder
    std::vector<float> shapeValues = {2, 2, 2};
    std::int32_t maxParticles = 1;
    float birthRate = 1, life = 1, lifeVariation = 0, size = 1, sizeVariation = 0, growthTime = 0, fadeTime = 0,
          speed = 0, speedVariation = 0;
    std::int32_t directionType = 0;
    std::vector<float> directionValues;
    // 0 shapes (the shape block below), 2 mesh (`meshNodeUrl`), others nothing.
    std::int32_t renderType = 0;
    bool shapeBlock = true;
    std::int32_t shape = 3; // 1 cube, 2 three planes, 3 and 4 billboards, 7 sphere
    std::uint32_t billboardFlags = 0;
    std::int32_t billboardKind = 0;
    float firstAxis[3] = {0, 0, 0}, secondAxis[3] = {0, 0, 0};
    std::string meshNodeUrl;
    float animOffset = 0, animOffsetVariation = 0;
    std::int32_t keyMapping = 0;
    float animLength = 0, animLengthVariation = 0, animScale = 0, animScaleVariation = 0;
    float spinTime = 0, spinVariation = 0, spinPhase = 0, spinPhaseVariation = 0;
    std::int32_t spinAxisType = 0;
    std::vector<float> spinAxisValues;
};

// A node's billboard block.
struct BdaeBillboard
{
    std::int32_t mode = 0, alignment = 0;
    float aim[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
};

// Fills the database records of a file. Libraries are declared with their count and filled
// element by element through the record operations.
class ColladaWriter
{
public:
    explicit ColladaWriter(ResourceFileWriter& file, const std::string& version = "0,0,0,764");

    ResourceFileWriter& file() { return File; }
    BdaeLoc root() const { return Root; }

    // The array of a root library with `count` records; Null for 0.
    BdaeLoc library(bdae::RootLibrary which, std::int32_t count);
    // A library field anywhere: the array, with the field's count and pointer written.
    BdaeLoc libraryAt(BdaeLoc field, std::int32_t count, std::uint32_t elementSize);
    BdaeLoc element(BdaeLoc array, std::uint32_t index, std::uint32_t size) const { return array + index * size; }

    void root(std::int32_t upAxis, std::int32_t sharedKeyTimes = 0);

    // Scene records.
    void sceneInstance(BdaeLoc at, std::int32_t type, const std::string& visualSceneUrl);
    void visualScene(BdaeLoc at, const std::string& id, const std::string& name);
    void node(BdaeLoc at, const std::string& id, const std::string& name, const std::string& scopeId,
              const float position[3] = nullptr, const float rotation[4] = nullptr, const float scale[3] = nullptr,
              bool visible = true);
    // Gives the node record its billboard block.
    void billboard(BdaeLoc nodeRecord, const BdaeBillboard& values);
    // A node instance whose record is returned (sized by type).
    BdaeLoc nodeInstance(BdaeLoc at, std::int32_t type);
    void instanceUrl(BdaeLoc record, const std::string& url);
    void instanceGeometry(BdaeLoc record, const std::string& externalFile, const std::string& url,
                          const std::vector<BdaeInstanceMaterial>& materials, std::int32_t renderingLayer = 0);
    void instanceController(BdaeLoc record, const std::string& url, const std::vector<BdaeInstanceMaterial>& materials,
                            std::int32_t renderingLayer = 0);
    void instanceCoronas(BdaeLoc record, const std::string& url, const std::vector<BdaeInstanceMaterial>& materials);
    void instanceEmitter(BdaeLoc record, const std::string& url, const std::vector<BdaeInstanceMaterial>& materials,
                         std::int32_t renderingLayer, const std::vector<std::string>& strings);
    void instanceModularSkin(BdaeLoc record, std::int32_t categories, std::int32_t second, std::int32_t layer);
    // The first `categories` slots are categories; the rest are extra slots.
    void instanceModularSkin(BdaeLoc record, const std::vector<BdaeModularSlot>& slots, std::int32_t categories,
                             std::int32_t layer = 0);

    void image(BdaeLoc at, const std::string& id, const std::string& fileName, std::int32_t kind = 0);
    void camera(BdaeLoc at, const std::string& id, bool orthographic, float size, float aspect, float nearPlane,
                float farPlane, const std::string& targetUrl);
    void light(BdaeLoc at, const std::string& id, std::int32_t kind, std::uint32_t rgba, float intensity,
               const std::vector<float>& parameters);
    void force(BdaeLoc at, const std::string& id, std::int32_t kind, const std::vector<float>& values);
    // A force whose value block is given as bytes (bdae::gravity, wind, deflector).
    void forceBlock(BdaeLoc at, const std::string& id, std::int32_t kind, const std::string& valueBlock);
    void coronas(BdaeLoc at, const std::string& id, const BdaeCoronas& values = BdaeCoronas());
    // A mesh emitter's source is a node URL; any other render type gets no render data.
    void emitter(BdaeLoc at, const std::string& id, std::int32_t renderType, const std::string& meshNodeUrl = "");
    // An emitter record with all its values.
    void emitter(BdaeLoc at, const std::string& id, const BdaeEmitter& values);

    // Materials and effects.
    void material(BdaeLoc at, const std::string& id, std::int32_t effectIndex, const std::string& effectFile,
                  const std::string& effectUrl, const std::vector<BdaeParam>& parameters);
    void effect(BdaeLoc at, const std::string& id, const std::vector<BdaeTechnique>& glesTechniques,
                const std::vector<BdaeParam>& glesParameters, const std::vector<BdaeTechnique>& gles2Techniques,
                const std::vector<BdaeParam>& gles2Parameters, const std::vector<BdaeParam>& thirdParameters = {},
                const std::vector<BdaeParam>& fourthParameters = {});

    // Geometries and controllers.
    void geometry(BdaeLoc at, const std::string& id, const BdaeMesh* mesh);
    // Inverse bind matrices: 16 floats per joint (column-major, translation in 12..14); joints
    // past the list get the identity, as does an empty bind shape matrix.
    void skin(BdaeLoc controllerAt, const std::string& id, const std::string& sourceUrl,
              const std::vector<std::string>& joints, std::uint8_t weightsPerVertex, const std::string& influences,
              bool jointBoxes, const std::vector<float>& inverseBindMatrices = {},
              const std::vector<float>& bindShapeMatrix = {});
    void morph(BdaeLoc controllerAt, const std::string& id, const std::string& sourceUrl, std::int32_t method,
               const std::vector<std::int32_t>& targets, const std::vector<float>& weights);

    // An animation record with its id only (BdaeAnimationWriter.h writes whole animations).
    void animation(BdaeLoc at, const std::string& id);
    // A clip: name, start and end in milliseconds.
    void clip(BdaeLoc at, const std::string& id, std::int32_t start, std::int32_t end);

private:
    void params(BdaeLoc field, const std::vector<BdaeParam>& parameters, bool effectParams);
    void techniques(BdaeLoc field, const std::vector<BdaeTechnique>& list, bool gles2);
    void instanceMaterials(BdaeLoc field, const std::vector<BdaeInstanceMaterial>& materials);

    ResourceFileWriter& File;
    BdaeLoc Root;
};

// Small builders that later work extends.
namespace bdae {
// A float triangle: one geometry "tri" with three positions and one group of three 16-bit
// indices, in removable chunks.
BdaeMesh meshTriangle();
// A whole file: root, one visual scene "scene" with a node "node" instancing geometry "tri".
std::string fileWithTriangle(bool chunksSeparate = false);
// A file with a record of every kind: cameras, lights, forces, coronas, emitters (shapes and a
// mesh), images, an effect with both profiles, materials, an interleaved and a streamed
// geometry, a skin and a morph, animations and clips, and a node tree instancing them (its node
// a billboard).
std::string fileWithAllRecords();
std::string floats(const std::vector<float>& values);
// A material's "Texture0": a sampler of image `image` of the file.
BdaeParam textureParam(std::int32_t image);
// One vertex's influences: up to four joint indexes and `weightsPerVertex` weights.
struct Influence
{
    std::vector<std::uint8_t> joints;
    std::vector<float> weights;
};
// The influence records of a skin: per vertex four joint-index bytes then `weightsPerVertex`
// floats (missing joints and weights are zero).
std::string influences(std::uint8_t weightsPerVertex, const std::vector<Influence>& vertices);
// A pass's 60-byte render-state block (enumerations numbered as the material system numbers
// them: blend factors, compare function, face side).
struct RenderState
{
    std::uint8_t blendSrc = 1, blendDest = 0; // one, zero
    bool blend = false, cull = true, depthTest = true, depthMask = true;
    std::uint8_t depthFunc = 3; // less or equal
    std::uint8_t cullFace = 0;  // back
    // Stencil test: compare function (7 always), reference, mask and the operations on
    // stencil failure, depth failure and depth pass (0 keep, 4 increment with wrap, 6
    // decrement with wrap).
    bool stencilTest = false;
    std::uint8_t stencilFunc = 7, stencilRef = 0, stencilMask = 0xFF;
    std::uint8_t stencilFail = 0, stencilDepthFail = 0, stencilDepthPass = 0;
};
std::string renderStateBlock(const RenderState& state);
// An effect of one technique "Default": one GLSL pass over the two shader files in that render
// state, and a null-profile pass of the same state; both profiles get the parameters. With
// `bindByName` the GLSL pass binds each parameter to the uniform of its name (an effect with
// parameters binds only what its pass names; the renderer guesses the others and says so).
void onePassEffect(ColladaWriter& db, BdaeLoc at, const std::string& id, const std::string& vertexShader,
                   const std::string& fragmentShader, const RenderState& state,
                   const std::vector<BdaeParam>& parameters = {}, bool bindByName = false);
// The engine's built-in effects file: one effect per built-in material type (named after it)
// over GLSL shader files under `shaderFolder` (a path prefix, "" or ending in '/').
std::string builtInEffects(const std::string& shaderFolder);
// The shader files the built-in effects name: file name and source.
std::vector<std::pair<std::string, std::string>> builtInShaders();
// The shadow volumes' stencil effects file ("ShadowVolume.bdae"): the effect "ShadowVolume"
// with the techniques "DepthPassFirstPass", "DepthPassSecondPass", "DepthFailFirstPass",
// "DepthFailSecondPass" (counting volume faces into the stencil buffer without depth writes)
// and "DrawShadowZone" (blending the vertex colour where the count is not the cleared 127), over the
// built-in shader files under `shaderFolder`.
std::string shadowVolumeEffects(const std::string& shaderFolder);
// The SWF player's effects file ("reel_effects.bdae"): the effect "_1_-_Default-fx" with the
// techniques "default", "multiply", "screen" and "overlay", each sampling Texture0 at the
// vertex's coordinates, adding DiffuseColor and modulating by the vertex colour, over GLSL
// files under `shaderFolder` (a path prefix, "" or ending in '/').
std::string reelEffects(const std::string& shaderFolder);
// The shader files the SWF player's effects name: file name and source.
std::vector<std::pair<std::string, std::string>> reelShaders();
// Writes "reel_effects.bdae" and its shaders (under "shaders/") into the folder, where the
// player finds them when the folder is the application folder.
void writeReelEffectFiles(const std::string& folder);
std::string shorts(const std::vector<std::uint16_t>& values);
// A mesh of streamed positions (three floats a vertex) with one triangle-index group per list
// (a material each) and its bounds (minimum x, y, z, then maximum).
BdaeMesh positionMesh(const std::vector<float>& positions, const std::vector<std::vector<std::uint16_t>>& groups,
                      const float bounds[6]);
// A box of separate position, normal and texture-coordinate sources: 24 vertices, 36 indices.
BdaeMesh meshBox(const float centre[3], const float halfSize[3]);
// A small closed room: a floor, four walls, a ceiling and two crates, lit by a fixed sun in
// the shader and textured from PNG files beside the scene, seen from inside by the camera
// "eye" aimed at the node "focus"; one visual scene "room". Shaders lie under `shaderFolder` ("" or ending in '/').
// `more` writes further records (animations, say) before the file is finished.
// With `sparks`, a small billboard emitter ("room_sparks" on "sparks_node") glows over the big
// crate; its shaders and texture are those of bdae::particleShaders and particleTextures.
std::string roomScene(const std::string& shaderFolder, const std::function<void(ColladaWriter&)>& more = {},
                      bool sparks = false);
// How a room of styledRoomScene looks: the length of one of roomScene's units (100 gives the
// game's centimetres), the walls' tint, whether the camera aims at "focus" (else it stands on
// the room's axis and looks along its node's turned -z axis, no target) and the sparks.
struct RoomLook
{
    float unit = 1;
    float wallTint[4] = {0.55f, 0.65f, 0.9f, 1};
    bool aimedCamera = true;
    bool sparks = false;
};
std::string styledRoomScene(const std::string& shaderFolder, const RoomLook& look,
                            const std::function<void(ColladaWriter&)>& more = {});
// The files the room names beside it: its shaders (under the folder given to roomScene) and
// its textures, as (file name, bytes).
std::vector<std::pair<std::string, std::string>> roomShaders();
std::vector<std::pair<std::string, std::string>> roomTextures();
// A quad skinned to the joints "hip" (at the origin) and "arm" (bound at the origin): its
// bottom vertices follow the hip, its top left half the hip and half the arm, its top right the
// arm. The node "body" instances the skin "body" with the material "skinned" of the effect
// `effect` (renderers are shared by effect name), whose one pass draws with the two shader
// files (paths as the effect names them). The arm's node is named `armName`; a non-empty
// `spareNode` names one more childless node (id and scope id "spare") that no skin uses.
std::string skinnedQuadScene(const std::string& vertexShader, const std::string& fragmentShader,
                             const std::string& effect = "skinned", const std::string& armName = "Arm",
                             const std::string& spareNode = "");
// Modules are skins of one joint "hip": "#left" and "#right" on triangles, "#tinted" with the
// material "tintedmat", whose only pass differs from "mat"'s in one render-state byte, "#big"
// and "#huge" on 40000 vertices each. The node "hero" instances a modular skin of the
// categories "arms" ("#left", "#right"; "#left" first), "legs" ("#right", "#left",
// "#tinted"; "#right" first) and "big" ("#big", "#huge"; none first), and one extra slot (its
// default "#left"). With shader files (paths as the effects name them) both effects also draw
// through them on OpenGL ES 2, both faces.
std::string modularSkinScene(const std::string& vertexShader = "", const std::string& fragmentShader = "");
// How the vertices of texturedQuadScene are stored: value types (6 float, 2 short, 0 byte for
// positions; 6 float, 3 unsigned short, 1 unsigned byte for texture coordinates).
struct QuadStorage
{
    std::int32_t positionType = 6;
    std::int32_t texCoordType = 6;
};
// A quad over x −0.75 to 1.25 and y −0.5 to 1.5 (z 0) with texture coordinates 0 to 1 across
// it, in one interleaved block stored as `storage` says: quantised sources carry the scale and
// offset that give those values back (integers filling their range around the centre for
// positions; the normalising scale for texture coordinates). The node "quad" instances the
// geometry "quad" with the material "quadmat" of the effect "quadfx" (both faces, the two
// shader files), whose "Texture0" samples the image "quad_image" ("quad.png").
std::string texturedQuadScene(const std::string& vertexShader, const std::string& fragmentShader,
                              const QuadStorage& storage = QuadStorage());
// An 8 × 8 PNG of four 4 × 4 quarters (red, green, blue, white from the top left) or, with
// `plain`, of the one colour given.
std::string quadTexturePng(const std::uint8_t* plain = nullptr);
} // namespace bdae

} // namespace test
} // namespace tarn
