#pragma once
// The records of a relocated resource-file image, laid over the image exactly as stored.
// Little-endian, 4-byte aligned; pointer fields are `res::Ptr32`, fields that hold engine
// objects at run time are `res::Handle32` (0 in the file). Every size and field offset is
// checked below. Bytes the engine does not read are kept as `Unread` arrays.

#include <cstddef>
#include <cstdint>

#include "engine/collada/Ptr32.h"
#include "engine/collada/ResFile.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"

namespace korin {
namespace video {
class ITexture;
class IBuffer;
class CMaterialVertexAttributeMap;
} // namespace video

namespace collada {

using res::Handle32;
using res::Ptr32;
typedef Ptr32<const char> Text;

// A library: signed count, then a pointer to the first of count records.
template <class T>
using Library = res::vector<T>;

// ----- Animation records (read by the animation code) -----

class IAnimationTrackEx;

// A 32-bit slot holding one of the process-wide animation tracks: the track's number in the
// track registry (0: none). Tracks live until the process ends, so the slot owns nothing.
struct STrackSlot
{
    std::uint32_t Value;

    IAnimationTrackEx* get() const;
    void set(IAnimationTrackEx* track);
    explicit operator bool() const { return get() != nullptr; }
};

struct SAnimationClip
{
    Text Id;
    std::int32_t Start; // milliseconds
    std::int32_t End;
};

// The clip library: count, then the first clip.
typedef Library<SAnimationClip> SLibraryAnimationClips;

// What is animated: the target's id and the kind of value (SChannel::Type).
struct SChannel
{
    enum Type : std::int32_t
    {
        ECT_NONE = 0,
        ECT_POSITION = 1,
        ECT_POSITION_X = 2,
        ECT_POSITION_Y = 3,
        ECT_POSITION_Z = 4,
        ECT_ROTATION = 5,
        ECT_ROTATION_ANGLE_FIRST = 6,
        ECT_ROTATION_ANGLE_LAST = 9,
        ECT_SCALE = 10,
        ECT_SCALE_X = 11,
        ECT_SCALE_Y = 12,
        ECT_SCALE_Z = 13,
        ECT_MORPH_WEIGHT = 14,
        ECT_ROOT = 15,
        ECT_LIGHT_COLOR = 16,
        ECT_VISIBILITY = 20,
        ECT_MATERIAL = 26,
        ECT_MATERIAL_PARAM = 62,
        ECT_TEXTURE_OFFSET_U = 63,
        ECT_TEXTURE_SCALE_V = 67,
        ECT_LAST = 67,
        // Stands for the whole texture-transform group in animation searches.
        ECT_TEXTURE_TRANSFORM = 256
    };

    std::uint32_t Unread;
    Text Target;
    std::int32_t ChannelType;
    // A material parameter's name (types 62 to 67), else a byte in the low bits (255: none).
    std::uint32_t Key;

    const char* getKeyName() const { return Ptr32<const char>{Key}.get(); }
    std::uint8_t getKeyByte() const { return static_cast<std::uint8_t>(Key & 0xFF); }
};

struct SAnimationSampler
{
    std::int32_t Interpolation; // 0: step, else linear
    std::int32_t TimeType;      // 1: 8-bit frames, 3: 16-bit frames, 4: 32-bit milliseconds
    std::uint32_t InputSize;
    std::int32_t Input;       // key-time array of the segment data
    std::int32_t OutputType;  // 1: unsigned bytes, 6: floats
    std::int32_t OutputSize;  // stored values per key
    std::int32_t Output;      // key-value array of the segment data
};

// Quantised keys: element = offset + key × scale.
struct SAnimationOffsetScale
{
    std::int32_t KeyType; // 0: signed 8-bit, 1: signed 16-bit, 2: float
    Ptr32<float> Scales;
    Ptr32<float> Offsets;
};

struct SAnimationDefaultValue
{
    std::uint32_t Mask;
    std::int32_t ComponentCount;
    Ptr32<void> Values;
};

struct SAnimation
{
    Text Id;
    std::uint32_t Unread;
    Ptr32<SAnimationSampler> Samplers;
    std::int32_t ChannelCount;
    Ptr32<SChannel> Channels;
    // Set at load: the animation's track.
    STrackSlot Track;
    Ptr32<SAnimationDefaultValue> DefaultValue;
    Ptr32<SAnimationOffsetScale> OffsetScale;
};

// The key arrays of one segment: a count, then per array its element count and the offset of
// its elements from the offset word itself (turned into an address when the block is
// prepared), then the arrays.
struct SAnimationData
{
    std::int32_t ArrayCount;

    // Entry i (the caller keeps i below the count).
    res::vector<int>& getArray(int i) const
    {
        return reinterpret_cast<res::vector<int>*>(reinterpret_cast<std::uintptr_t>(this) + 4)[i];
    }
};

// Who holds a segment's data and where it lies.
struct SAnimationDataRef
{
    std::int32_t UseCount; // 1 in the file for resident data, 0 for data in the tail
    std::uint32_t FileOffset;
    std::int32_t Size;
    Ptr32<SAnimationData> Data;
};

struct SAnimationSegment
{
    std::int32_t Start;
    std::int32_t End;
    SAnimationDataRef DataRef;
};

struct SAnimationSegments
{
    std::int32_t Count;
    Ptr32<SAnimationSegment> Segments;
};

// The event names of one key time.
struct SEventNameList
{
    std::int32_t Count;
    Ptr32<Text> Names;
};

// Named events on the animation's time line: key times (frames or milliseconds, as the
// samplers' time types) and one name list per key.
struct SAnimationEvents
{
    std::int32_t TimeType; // 1: 8-bit frames, 3: 16-bit frames, 4: 32-bit milliseconds
    std::uint32_t Unread;
    std::int32_t KeyCount;
    Ptr32<void> KeyTimes;
    std::int32_t ListCount;
    Ptr32<SEventNameList> Lists;
};

// ----- Scene -----

struct SSceneInstance
{
    std::int32_t Type; // 6: visual scene
    Ptr32<void> Instance;
};

struct SInstanceVisualScene
{
    std::uint32_t Unread;
    Text Url;
};

struct SNode;

// How a billboard node turns towards the camera.
struct SBillboard
{
    // 2: about the up axis only; otherwise freely.
    std::int32_t Mode;
    // 2: with the camera's view axes; otherwise towards the camera's position.
    std::int32_t Alignment;
    float AimAxis[3];
    float UpAxis[3];
};

struct SVisualScene
{
    Text Id;
    Text Name;
    Library<SNode> Nodes;
};

struct SNodeInstance
{
    std::int32_t Type;
    Ptr32<void> Instance;
};

enum E_NODE_INSTANCE_TYPE
{
    ENIT_CAMERA = 1,
    ENIT_CONTROLLER = 2,
    ENIT_GEOMETRY = 3,
    ENIT_LIGHT = 4,
    ENIT_EMITTER = 9,
    ENIT_CORONAS = 10,
    ENIT_FORCE = 11,
    ENIT_MODULAR_SKIN = 12
};

struct SNode
{
    Text Id;
    Text Name;
    Text ScopeId;
    float Position[3];
    float Rotation[4];
    float Scale[3];
    std::int32_t Visible;
    Library<SNode> Children;
    Library<SNodeInstance> Instances;
    Ptr32<Text> UserProperty;
    // Null unless the node turns towards the camera.
    Ptr32<SBillboard> Billboard;
};

// Instances whose record is a URL at offset 4: camera, light and force.
struct SInstanceUrl
{
    std::uint32_t Unread;
    Text Url;
};
typedef SInstanceUrl SInstanceCamera;
typedef SInstanceUrl SInstanceLight;
typedef SInstanceUrl SInstanceForce;

struct SVertexBindingPair
{
    std::uint8_t Slot;
    std::uint8_t Attribute;
};

struct SVertexPassBinding
{
    std::uint32_t Unread;
    std::int32_t PairCount;
    Ptr32<SVertexBindingPair> Pairs;
};

struct SVertexBinding
{
    Text Technique;
    std::int32_t PassCount;
    Ptr32<SVertexPassBinding> Passes;
};

struct SInstanceMaterial
{
    Text ExternalFile;
    Text MaterialUrl;
    std::int32_t MaterialIndex;
    std::uint8_t Unread[8];
    // Driver families 0x60, 0x07, 0x18 (OpenGL ES 2) and 0x300, in that order.
    Library<SVertexBinding> VertexBindings[4];
    Handle32<video::CMaterialVertexAttributeMap> AttributeMap;
    Ptr32<SInstanceMaterial> Next;
};

struct SInstanceGeometry
{
    Text ExternalFile;
    Text Url;
    std::uint32_t Unread;
    Library<SInstanceMaterial> Materials;
    std::int32_t RenderingLayer;
};

struct SInstanceController
{
    std::uint32_t Unread0;
    Text Url;
    std::uint32_t Unread8;
    Library<SInstanceMaterial> Materials;
    std::int32_t RenderingLayer;
};

struct SInstanceCoronas
{
    std::uint32_t Unread0;
    Text Url;
    std::uint32_t Unread8;
    Library<SInstanceMaterial> Materials;
};

struct SInstanceEmitter
{
    std::uint32_t Unread0;
    Text Url;
    std::uint32_t Unread8;
    Library<SInstanceMaterial> Materials;
    std::int32_t RenderingLayer;
    res::vector<res::String> Strings;
};

struct SInstanceModularSkin
{
    std::int32_t CategoryCount;
    Ptr32<void> Categories;
    std::int32_t SecondCount;
    std::uint8_t Unread[8];
    std::int32_t RenderingLayer;
};

// ----- Images, cameras, lights, forces, coronas, emitters -----

struct SImage
{
    Text Id;
    std::uint32_t Unread;
    Text FileName;
    std::int32_t Kind; // 0 texture file, 1 image list
    // Set at load; holds one reference.
    Handle32<video::ITexture> Texture;
};

struct SCamera
{
    Text Id;
    std::int32_t Projection;
    float HorizontalSize;
    float AspectRatio;
    float Near;
    float Far;
    Text TargetUrl;
};

struct SLight
{
    Text Id;
    std::uint32_t Unread;
    std::int32_t Kind; // 0 ambient, 1 point, 2 spot, 3 directional
    std::uint8_t Color[4];
    float Intensity;
    Ptr32<float> Parameters;
};

struct SForce
{
    Text Id;
    std::uint32_t Unread;
    std::int32_t Kind; // 0 gravity, 1 wind, 2 deflector
    Ptr32<void> Values;
};

struct SCoronas
{
    Text Id;
    Text Name;
    float Width;
    float Height;
    // Turn per distance to the camera, and the angle at distance 0 (radians).
    float RotationFactor;
    float BaseAngle;
    std::uint8_t Unread[12];
};

struct SEmitterMeshSource
{
    Text NodeUrl;
    // Set at load: the record of the node's first instance.
    Ptr32<void> Instance;
};

// The shape block of an emitter drawn as shapes: the shape number (1 cube, 2 three planes, 3 and
// 4 billboards, 7 sphere), then the billboard orientation settings: a flags word, a kind and two
// direction vectors.
struct SEmitterShape
{
    std::int32_t Shape;
    std::uint32_t Flags;
    std::int32_t Kind;
    float First[3];
    float Second[3];
};

struct SEmitter
{
    Text Id;
    std::uint8_t Particles[76];
    std::int32_t RenderType; // 0 shapes, 2 mesh
    Ptr32<void> RenderData;
    std::uint8_t MoreParticles[56];
};

// ----- Materials and effects -----

enum E_PARAM_TYPE
{
    EPT_SAMPLER_FIRST = 11,
    EPT_SAMPLER_LAST = 14,
    EPT_LIGHT = 17,
    EPT_URL = 19,
    EPT_TECHNIQUE = 20
};

inline bool isSamplerType(std::int32_t type) { return type >= EPT_SAMPLER_FIRST && type <= EPT_SAMPLER_LAST; }

// Bytes of one element of a parameter's value block by value type (the stride between
// elements); 0 for a type no reader knows. Samplers, lights, URLs and techniques hold a 32-bit
// pointer per element.
inline std::uint32_t parameterElementSize(std::int32_t type)
{
    static constexpr std::uint8_t sizes[] = {4, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64, 4, 4, 4, 4, 4, 16, 4, 4, 4, 4};
    return type >= 0 && type < std::int32_t(sizeof(sizes)) ? sizes[type] : 0;
}

// The 32-bit cell a sampler value points to: an image index in the file (-1: none), the
// image record's address after loading.
union SSamplerCell
{
    std::int32_t Index;
    Ptr32<struct SImage> Image;
};

struct SMaterialParam
{
    Text Name;
    std::uint32_t Key;
    std::int32_t Type;
    std::uint32_t Unread;
    Ptr32<std::int32_t> ElementCount;
    Ptr32<void> Values;
};

struct SEffect;

union SEffectRef
{
    std::int32_t Index; // in the file; -1: in the effect file
    Ptr32<SEffect> Effect; // after loading
};

struct SMaterial
{
    Text Id;
    std::uint32_t Unread4;
    Text EffectFile;
    Text EffectUrl;
    Library<SMaterialParam> Parameters;
    SEffectRef Effect;
    std::uint8_t Unread28[8];
};

struct SRenderStateBlock
{
    std::uint8_t BlendFactors;
    std::uint8_t Unread1;
    std::uint8_t StencilRef;
    std::uint8_t StencilMask;
    std::uint32_t Unread4;
    std::uint32_t Word8;
    std::uint32_t Word12;
    std::uint32_t Word16;
    std::uint32_t BlendColor;
    std::uint8_t Unread24[16];
    float LineWidth;
    float PointSize;
    float PolygonOffsetFactor;
    float PolygonOffsetUnits;
    float SampleCoverageValue;
};

struct SBindingGLES2
{
    Text Symbol;
    std::uint8_t Kind; // 1: a global parameter
    std::uint8_t Stage;
    std::uint8_t Unread[2];
    // A text for a global parameter, else the effect parameter's index.
    std::uint32_t Target;
};

struct SBindingGLES
{
    std::uint16_t Semantic;
    std::uint8_t Kind;
    std::uint8_t Stage;
    std::uint32_t Unread;
    std::uint32_t Target;
};

struct SPassGLES2
{
    std::uint32_t Unread0;
    Text VertexShader;
    std::uint32_t Unread8;
    Text VertexDefinitions;
    Text FragmentShader;
    std::uint32_t Unread20;
    Text FragmentDefinitions;
    SRenderStateBlock RenderState;
    std::uint8_t Unread88[20];
    std::int32_t BindingCount;
    Ptr32<SBindingGLES2> Bindings;
};

struct SPassGLES
{
    std::uint8_t Unread0[140];
    SRenderStateBlock RenderState;
    std::uint8_t Unread200[16];
    std::int32_t BindingCount;
    Ptr32<SBindingGLES> Bindings;
};

template <class Pass>
struct STechnique
{
    Text Name;
    std::int32_t PassCount;
    Ptr32<Pass> Passes;
};

struct SNewParam
{
    Text Name;
    std::int32_t Type;
    std::int32_t Semantic;
    std::int32_t DimensionCount;
    Ptr32<std::int32_t> Dimensions;
    Ptr32<void> Values;
};

struct SEffect
{
    Text Id;
    std::uint32_t Unread4;
    Library<STechnique<SPassGLES>> TechniquesGLES;
    Library<SNewParam> ParametersGLES;
    std::uint8_t Unread24[8];
    Library<STechnique<SPassGLES2>> TechniquesGLES2;
    Library<SNewParam> ParametersGLES2;
    std::uint8_t Unread48[20];
    Library<SNewParam> ParametersThird;
    std::uint8_t Unread76[20];
    Library<SNewParam> ParametersFourth;
    std::uint8_t Unread104[12];
};

// ----- Geometries and controllers -----

struct SVertexStream
{
    std::int32_t ValueType;
    std::int32_t Components;
    std::int32_t ValueCount;
    Ptr32<void> Data;
    Handle32<video::IBuffer> Buffer;
};

// The scale-and-offset record of a quantised vertex source: a stored component c stands for
// offset + c × scale.
struct SVertexQuantisation
{
    float Scale[3];
    float Offset[3];
};

// The interleaved vertex record. Offsets 4 (the number of streams), 12 (the quantisation
// table), 20, 28 and 32 are this system's own choice; the engine reads the stream count and
// the quantisation table of them. The table holds one pointer per stream: null for a stream
// stored as it is, else its scale-and-offset record; a null table quantises no stream.
struct SInterleavedVertices
{
    std::uint32_t Stride;
    std::int32_t StreamCount;
    Ptr32<std::uint32_t> Offsets;
    Ptr32<Ptr32<SVertexQuantisation>> Quantisations;
    Ptr32<std::int32_t> ValueTypes;
    std::uint32_t Unread20;
    Ptr32<std::int32_t> Components;
    std::uint8_t Unread28[8];
    Ptr32<void> Data;
    Handle32<video::IBuffer> Buffer;
};

struct SMeshBuffer
{
    std::int32_t Primitive;
    std::uint8_t Unread4[8];
    std::int8_t PositionStream;
    std::int8_t NormalStream;
    std::int8_t BinormalStream;
    std::int8_t TangentStream;
    std::int8_t TexCoordStreams[4];
    std::int8_t Color0Stream;
    std::int8_t Color1Stream;
    std::int8_t SkinWeightsStream;
    std::int8_t SkinIndicesStream;
    std::uint32_t FirstVertex;
    std::uint32_t LastVertex;
    std::uint32_t IndexCount;
    Ptr32<void> Indices;
    Handle32<video::IBuffer> IndexBuffer;
    // Holds one reference on the mesh buffer shared by the meshes of the geometry.
    Handle32<IReferenceCounted> SharedMeshBuffer;

    // Texture coordinates in use: the entries before the first negative one.
    int getTexCoordCount() const
    {
        int n = 0;
        while (n < 4 && TexCoordStreams[n] >= 0)
            ++n;
        return n;
    }
    // Indices are 16-bit while the last vertex is below 65536.
    bool hasShortIndices() const { return LastVertex < 65536; }
};

struct SMesh
{
    std::int32_t Interleaved;
    std::uint32_t VertexCount;
    Ptr32<void> Vertices; // SInterleavedVertices, or an array of SVertexStream
    Library<SMeshBuffer> Groups;
    float BoundingBox[6];

    SInterleavedVertices* getInterleaved() const
    {
        return Interleaved ? static_cast<SInterleavedVertices*>(Vertices.get()) : nullptr;
    }
    SVertexStream* getStreams() const { return Interleaved ? nullptr : static_cast<SVertexStream*>(Vertices.get()); }
};

struct SGeometry
{
    Text Id;
    std::uint32_t Unread;
    std::int32_t NoMesh;
    Ptr32<SMesh> Mesh;
};

enum E_CONTROLLER_TYPE
{
    ECT_SKIN = 0,
    ECT_MORPH = 1
};

struct SController
{
    std::int32_t Kind;
    Text Id;
    Ptr32<void> Data;
};

struct SSkin
{
    std::uint32_t Unread0;
    Ptr32<float> InverseBindMatrices;
    std::uint8_t Unread8[8];
    float BindShapeMatrix[16];
    std::uint8_t Unread80[32];
    Text SourceUrl;
    std::uint32_t JointCount;
    Ptr32<Text> Joints;
    std::uint32_t Unread124;
    Ptr32<std::uint8_t> Influences;
    std::uint32_t JointBoxCount;
    Ptr32<float> JointBoxes;
    Handle32<video::IBuffer> InfluenceBuffer;
    std::uint8_t WeightsPerVertex;
    std::uint8_t Unread145[3];
};

union SMorphTarget
{
    std::int32_t Index; // in the file: a geometry index
    Ptr32<SGeometry> Geometry; // after loading
};

struct SMorph
{
    Text SourceUrl;
    std::int32_t Method; // 0 normalized, else relative
    std::uint8_t Unread8[8];
    Library<SMorphTarget> Targets;
    std::uint32_t Unread24;
    Ptr32<float> Weights;
};

// ----- The root record -----

struct SCollada
{
    Text Version;
    // Set at load when the file has a tail: the file's full path.
    Handle32<core::stringc> FullPath;
    Ptr32<SInstanceMaterial> InstanceMaterials;
    std::int32_t UpAxis;
    std::int32_t Processed;
    std::int32_t SharedKeyTimes;
    SAnimationClip WholeAnimation;
    Library<SAnimation> Animations;
    Ptr32<SAnimationEvents> Events;
    Ptr32<SAnimationSegments> Segments;
    SLibraryAnimationClips Clips;
    Library<SCamera> Cameras;
    Library<SLight> Lights;
    Library<SImage> Images;
    Library<SEffect> Effects;
    Library<SMaterial> Materials;
    Library<SGeometry> Geometries;
    Library<SController> Controllers;
    Library<SEmitter> Emitters;
    Library<SForce> Forces;
    Library<SCoronas> Coronas;
    Library<SVisualScene> VisualScenes;
    std::uint8_t Unread148[24];
    Library<SSceneInstance> Scene;
};

// The format version this engine reads.
constexpr const char* CurrentVersion = "0,0,0,764";

#define KORIN_RECORD(type, size) static_assert(sizeof(type) == (size) && alignof(type) <= 4, #type " size")
#define KORIN_FIELD(type, field, at) static_assert(offsetof(type, field) == (at), #type "::" #field)

KORIN_RECORD(SAnimationClip, 12);
KORIN_RECORD(SAnimation, 32);
KORIN_RECORD(SEventNameList, 8);
KORIN_RECORD(SAnimationEvents, 24);
KORIN_FIELD(SAnimationEvents, Lists, 20);
KORIN_RECORD(SAnimationSegment, 24);
KORIN_FIELD(SAnimationSegment, DataRef, 8);
KORIN_RECORD(SAnimationDataRef, 16);
KORIN_RECORD(SChannel, 16);
KORIN_FIELD(SChannel, Target, 4);
KORIN_FIELD(SChannel, ChannelType, 8);
KORIN_FIELD(SChannel, Key, 12);
KORIN_RECORD(SAnimationSampler, 28);
KORIN_FIELD(SAnimationSampler, Input, 12);
KORIN_FIELD(SAnimationSampler, Output, 24);
KORIN_RECORD(SAnimationOffsetScale, 12);
KORIN_RECORD(SAnimationDefaultValue, 12);
KORIN_FIELD(SAnimation, Samplers, 8);
KORIN_FIELD(SAnimation, ChannelCount, 12);
KORIN_FIELD(SAnimation, Channels, 16);
KORIN_FIELD(SAnimation, Track, 20);
KORIN_FIELD(SAnimation, DefaultValue, 24);
KORIN_FIELD(SAnimation, OffsetScale, 28);
KORIN_RECORD(SAnimationData, 4);
KORIN_RECORD(SSceneInstance, 8);
KORIN_RECORD(SInstanceVisualScene, 8);
KORIN_FIELD(SInstanceVisualScene, Url, 4);
KORIN_RECORD(SVisualScene, 16);
KORIN_FIELD(SVisualScene, Name, 4);
KORIN_FIELD(SVisualScene, Nodes, 8);
KORIN_RECORD(SNodeInstance, 8);
KORIN_RECORD(SNode, 80);
KORIN_FIELD(SNode, ScopeId, 8);
KORIN_FIELD(SNode, Position, 12);
KORIN_FIELD(SNode, Rotation, 24);
KORIN_FIELD(SNode, Scale, 40);
KORIN_FIELD(SNode, Visible, 52);
KORIN_FIELD(SNode, Children, 56);
KORIN_FIELD(SNode, Instances, 64);
KORIN_FIELD(SNode, UserProperty, 72);
KORIN_FIELD(SNode, Billboard, 76);
KORIN_RECORD(SInstanceUrl, 8);
KORIN_FIELD(SInstanceUrl, Url, 4);
KORIN_RECORD(SVertexBindingPair, 2);
KORIN_RECORD(SVertexPassBinding, 12);
KORIN_FIELD(SVertexPassBinding, PairCount, 4);
KORIN_FIELD(SVertexPassBinding, Pairs, 8);
KORIN_RECORD(SVertexBinding, 12);
KORIN_FIELD(SVertexBinding, PassCount, 4);
KORIN_FIELD(SVertexBinding, Passes, 8);
KORIN_RECORD(SInstanceMaterial, 60);
KORIN_FIELD(SInstanceMaterial, MaterialUrl, 4);
KORIN_FIELD(SInstanceMaterial, MaterialIndex, 8);
KORIN_FIELD(SInstanceMaterial, VertexBindings, 20);
KORIN_FIELD(SInstanceMaterial, AttributeMap, 52);
KORIN_FIELD(SInstanceMaterial, Next, 56);
KORIN_RECORD(SInstanceGeometry, 24);
KORIN_FIELD(SInstanceGeometry, Url, 4);
KORIN_FIELD(SInstanceGeometry, Materials, 12);
KORIN_FIELD(SInstanceGeometry, RenderingLayer, 20);
KORIN_RECORD(SInstanceController, 24);
KORIN_FIELD(SInstanceController, Url, 4);
KORIN_FIELD(SInstanceController, Materials, 12);
KORIN_FIELD(SInstanceController, RenderingLayer, 20);
KORIN_RECORD(SInstanceCoronas, 20);
KORIN_FIELD(SInstanceCoronas, Url, 4);
KORIN_FIELD(SInstanceCoronas, Materials, 12);
KORIN_RECORD(SInstanceEmitter, 32);
KORIN_FIELD(SInstanceEmitter, Url, 4);
KORIN_FIELD(SInstanceEmitter, Materials, 12);
KORIN_FIELD(SInstanceEmitter, RenderingLayer, 20);
KORIN_FIELD(SInstanceEmitter, Strings, 24);
KORIN_RECORD(SInstanceModularSkin, 24);
KORIN_FIELD(SInstanceModularSkin, Categories, 4);
KORIN_FIELD(SInstanceModularSkin, SecondCount, 8);
KORIN_FIELD(SInstanceModularSkin, RenderingLayer, 20);
KORIN_RECORD(SImage, 20);
KORIN_FIELD(SImage, FileName, 8);
KORIN_FIELD(SImage, Kind, 12);
KORIN_FIELD(SImage, Texture, 16);
KORIN_RECORD(SCamera, 28);
KORIN_FIELD(SCamera, Projection, 4);
KORIN_FIELD(SCamera, HorizontalSize, 8);
KORIN_FIELD(SCamera, AspectRatio, 12);
KORIN_FIELD(SCamera, Near, 16);
KORIN_FIELD(SCamera, Far, 20);
KORIN_FIELD(SCamera, TargetUrl, 24);
KORIN_RECORD(SLight, 24);
KORIN_FIELD(SLight, Kind, 8);
KORIN_FIELD(SLight, Color, 12);
KORIN_FIELD(SLight, Intensity, 16);
KORIN_FIELD(SLight, Parameters, 20);
KORIN_RECORD(SForce, 16);
KORIN_FIELD(SForce, Kind, 8);
KORIN_FIELD(SForce, Values, 12);
KORIN_RECORD(SCoronas, 36);
KORIN_FIELD(SCoronas, BaseAngle, 20);
KORIN_RECORD(SBillboard, 32);
KORIN_FIELD(SBillboard, UpAxis, 20);
KORIN_RECORD(SEmitterMeshSource, 8);
KORIN_RECORD(SEmitter, 144);
KORIN_RECORD(SEmitterShape, 36);
KORIN_FIELD(SEmitter, RenderType, 80);
KORIN_FIELD(SEmitter, RenderData, 84);
KORIN_RECORD(SSamplerCell, 4);
KORIN_RECORD(SMaterialParam, 24);
KORIN_FIELD(SMaterialParam, Key, 4);
KORIN_FIELD(SMaterialParam, Type, 8);
KORIN_FIELD(SMaterialParam, ElementCount, 16);
KORIN_FIELD(SMaterialParam, Values, 20);
KORIN_RECORD(SMaterial, 36);
KORIN_FIELD(SMaterial, EffectFile, 8);
KORIN_FIELD(SMaterial, EffectUrl, 12);
KORIN_FIELD(SMaterial, Parameters, 16);
KORIN_FIELD(SMaterial, Effect, 24);
KORIN_RECORD(SRenderStateBlock, 60);
KORIN_FIELD(SRenderStateBlock, StencilRef, 2);
KORIN_FIELD(SRenderStateBlock, StencilMask, 3);
KORIN_FIELD(SRenderStateBlock, Word8, 8);
KORIN_FIELD(SRenderStateBlock, Word12, 12);
KORIN_FIELD(SRenderStateBlock, Word16, 16);
KORIN_FIELD(SRenderStateBlock, BlendColor, 20);
KORIN_FIELD(SRenderStateBlock, LineWidth, 40);
KORIN_FIELD(SRenderStateBlock, PointSize, 44);
KORIN_FIELD(SRenderStateBlock, PolygonOffsetFactor, 48);
KORIN_FIELD(SRenderStateBlock, PolygonOffsetUnits, 52);
KORIN_FIELD(SRenderStateBlock, SampleCoverageValue, 56);
KORIN_RECORD(SBindingGLES2, 12);
KORIN_FIELD(SBindingGLES2, Kind, 4);
KORIN_FIELD(SBindingGLES2, Stage, 5);
KORIN_FIELD(SBindingGLES2, Target, 8);
KORIN_RECORD(SBindingGLES, 12);
KORIN_FIELD(SBindingGLES, Kind, 2);
KORIN_FIELD(SBindingGLES, Stage, 3);
KORIN_FIELD(SBindingGLES, Target, 8);
KORIN_RECORD(SPassGLES2, 116);
KORIN_FIELD(SPassGLES2, VertexShader, 4);
KORIN_FIELD(SPassGLES2, VertexDefinitions, 12);
KORIN_FIELD(SPassGLES2, FragmentShader, 16);
KORIN_FIELD(SPassGLES2, FragmentDefinitions, 24);
KORIN_FIELD(SPassGLES2, RenderState, 28);
KORIN_FIELD(SPassGLES2, BindingCount, 108);
KORIN_FIELD(SPassGLES2, Bindings, 112);
KORIN_RECORD(SPassGLES, 224);
KORIN_FIELD(SPassGLES, RenderState, 140);
KORIN_FIELD(SPassGLES, BindingCount, 216);
KORIN_FIELD(SPassGLES, Bindings, 220);
KORIN_RECORD(STechnique<SPassGLES2>, 12);
KORIN_RECORD(SNewParam, 24);
KORIN_FIELD(SNewParam, Type, 4);
KORIN_FIELD(SNewParam, Semantic, 8);
KORIN_FIELD(SNewParam, DimensionCount, 12);
KORIN_FIELD(SNewParam, Dimensions, 16);
KORIN_FIELD(SNewParam, Values, 20);
KORIN_RECORD(SEffect, 116);
KORIN_FIELD(SEffect, TechniquesGLES, 8);
KORIN_FIELD(SEffect, ParametersGLES, 16);
KORIN_FIELD(SEffect, TechniquesGLES2, 32);
KORIN_FIELD(SEffect, ParametersGLES2, 40);
KORIN_FIELD(SEffect, ParametersThird, 68);
KORIN_FIELD(SEffect, ParametersFourth, 96);
KORIN_RECORD(SVertexStream, 20);
KORIN_FIELD(SVertexStream, Components, 4);
KORIN_FIELD(SVertexStream, ValueCount, 8);
KORIN_FIELD(SVertexStream, Data, 12);
KORIN_FIELD(SVertexStream, Buffer, 16);
KORIN_RECORD(SInterleavedVertices, 44);
KORIN_FIELD(SInterleavedVertices, StreamCount, 4);
KORIN_FIELD(SInterleavedVertices, Offsets, 8);
KORIN_FIELD(SInterleavedVertices, Quantisations, 12);
KORIN_RECORD(SVertexQuantisation, 24);
KORIN_FIELD(SInterleavedVertices, ValueTypes, 16);
KORIN_FIELD(SInterleavedVertices, Components, 24);
KORIN_FIELD(SInterleavedVertices, Data, 36);
KORIN_FIELD(SInterleavedVertices, Buffer, 40);
KORIN_RECORD(SMeshBuffer, 48);
KORIN_FIELD(SMeshBuffer, PositionStream, 12);
KORIN_FIELD(SMeshBuffer, NormalStream, 13);
KORIN_FIELD(SMeshBuffer, BinormalStream, 14);
KORIN_FIELD(SMeshBuffer, TangentStream, 15);
KORIN_FIELD(SMeshBuffer, TexCoordStreams, 16);
KORIN_FIELD(SMeshBuffer, Color0Stream, 20);
KORIN_FIELD(SMeshBuffer, Color1Stream, 21);
KORIN_FIELD(SMeshBuffer, SkinWeightsStream, 22);
KORIN_FIELD(SMeshBuffer, SkinIndicesStream, 23);
KORIN_FIELD(SMeshBuffer, FirstVertex, 24);
KORIN_FIELD(SMeshBuffer, LastVertex, 28);
KORIN_FIELD(SMeshBuffer, IndexCount, 32);
KORIN_FIELD(SMeshBuffer, Indices, 36);
KORIN_FIELD(SMeshBuffer, IndexBuffer, 40);
KORIN_FIELD(SMeshBuffer, SharedMeshBuffer, 44);
KORIN_RECORD(SMesh, 44);
KORIN_FIELD(SMesh, VertexCount, 4);
KORIN_FIELD(SMesh, Vertices, 8);
KORIN_FIELD(SMesh, Groups, 12);
KORIN_FIELD(SMesh, BoundingBox, 20);
KORIN_RECORD(SGeometry, 16);
KORIN_FIELD(SGeometry, NoMesh, 8);
KORIN_FIELD(SGeometry, Mesh, 12);
KORIN_RECORD(SController, 12);
KORIN_FIELD(SController, Id, 4);
KORIN_FIELD(SController, Data, 8);
KORIN_RECORD(SSkin, 148);
KORIN_FIELD(SSkin, InverseBindMatrices, 4);
KORIN_FIELD(SSkin, BindShapeMatrix, 16);
KORIN_FIELD(SSkin, SourceUrl, 112);
KORIN_FIELD(SSkin, JointCount, 116);
KORIN_FIELD(SSkin, Joints, 120);
KORIN_FIELD(SSkin, Influences, 128);
KORIN_FIELD(SSkin, JointBoxCount, 132);
KORIN_FIELD(SSkin, JointBoxes, 136);
KORIN_FIELD(SSkin, InfluenceBuffer, 140);
KORIN_FIELD(SSkin, WeightsPerVertex, 144);
KORIN_RECORD(SMorphTarget, 4);
KORIN_RECORD(SMorph, 32);
KORIN_FIELD(SMorph, Method, 4);
KORIN_FIELD(SMorph, Targets, 16);
KORIN_FIELD(SMorph, Weights, 28);
KORIN_RECORD(SCollada, 180);
KORIN_FIELD(SCollada, FullPath, 4);
KORIN_FIELD(SCollada, InstanceMaterials, 8);
KORIN_FIELD(SCollada, UpAxis, 12);
KORIN_FIELD(SCollada, Processed, 16);
KORIN_FIELD(SCollada, SharedKeyTimes, 20);
KORIN_FIELD(SCollada, WholeAnimation, 24);
KORIN_FIELD(SCollada, Animations, 36);
KORIN_FIELD(SCollada, Events, 44);
KORIN_FIELD(SCollada, Segments, 48);
KORIN_FIELD(SCollada, Clips, 52);
KORIN_FIELD(SCollada, Cameras, 60);
KORIN_FIELD(SCollada, Lights, 68);
KORIN_FIELD(SCollada, Images, 76);
KORIN_FIELD(SCollada, Effects, 84);
KORIN_FIELD(SCollada, Materials, 92);
KORIN_FIELD(SCollada, Geometries, 100);
KORIN_FIELD(SCollada, Controllers, 108);
KORIN_FIELD(SCollada, Emitters, 116);
KORIN_FIELD(SCollada, Forces, 124);
KORIN_FIELD(SCollada, Coronas, 132);
KORIN_FIELD(SCollada, VisualScenes, 140);
KORIN_FIELD(SCollada, Scene, 172);

#undef KORIN_RECORD
#undef KORIN_FIELD

} // namespace collada
} // namespace korin
