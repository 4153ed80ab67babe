/*
 * Keeps one constant name table per enumeration and hands it out through an overload chosen by the
 * pointer type. A caller goes from value to name by indexing, and from name to value by finding
 * the position of the text, so the order of the literals is as binding as their spelling. Table
 * lengths follow from the initializers, so a new enumerator needs its name inserted at the
 * matching position, before the terminator. The tables are static and shared: callers only read
 * them and never free them.
 */
#include "engine/video/EVideoEnumNames.h"

namespace korin {
namespace video {

namespace {

// EBT_COUNT is 5, the index of the terminator, so indexing with it yields null rather than a name.
const char* const BufferTypeNames[] = {"Vertex", "Index", "Pixel Pack", "Pixel Unpack", "Texture Reference", nullptr};
// Usage 4 (CPU only) has a slot but no name.
const char* const BufferUsageNames[] = {"Static", "Dynamic", "Stream", "System", nullptr, nullptr};
// The position comes first, so texture coordinate set n sits at index n + 1: "TexCoord15" is 16
// and "Normal" follows at 17. EVA_NONE (255) lies far outside the 25 slots and must be handled
// before indexing.
const char* const VertexAttributeNames[] = {
    "Position",   "TexCoord0",  "TexCoord1",  "TexCoord2",  "TexCoord3",   "TexCoord4",   "TexCoord5",
    "TexCoord6",  "TexCoord7",  "TexCoord8",  "TexCoord9",  "TexCoord10",  "TexCoord11",  "TexCoord12",
    "TexCoord13", "TexCoord14", "TexCoord15", "Normal",     "Color0",      "Color1",      "Tangent",
    "Binormal",   "SkinWeights", "SkinIndices", nullptr};
// EVAVT_NONE (255), the mark of a stream without data, has no slot here, so test for it before
// using a value as an index.
const char* const VertexAttributeValueTypeNames[] = {
    "Byte", "Unsigned Byte", "Short", "Unsigned Short", "Int", "Unsigned Int", "Float", nullptr};
const char* const PrimitiveTypeNames[] = {"Points",         "Line Strip", "Line Loop",  "Lines", "Triangle Strip",
                                          "Triangle Fan",   "Triangles",  "Quad Strip", "Quads", nullptr};
// The names give the width in bits, while the enumeration values are just 0, 1 and 2; the byte
// size comes from getIndexTypeSize.
const char* const IndexTypeNames[] = {"u8", "u16", "u32", nullptr};
// E_LIGHT_TYPE has no count enumerator, so the null entry is what tells a loop where the names
// end.
const char* const LightTypeNames[] = {"Point", "Spot", "Directional", "Ambient", nullptr};

// The blanks around the minus sign are part of the names. "Separate" (15) is not a factor itself
// but says that colour and alpha have their own.
const char* const BlendFactorNames[] = {"Zero",
                                        "One",
                                        "Source Color",
                                        "1 - Source Color",
                                        "Source Alpha",
                                        "1 - Source Alpha",
                                        "Destination Color",
                                        "1 - Destination Color",
                                        "Destination Alpha",
                                        "1 - Destination Alpha",
                                        "Constant Color",
                                        "1 - Constant Color",
                                        "Constant Alpha",
                                        "1 - Constant Alpha",
                                        "Source Alpha Saturate",
                                        "Separate",
                                        nullptr};
const char* const BlendEquationNames[] = {"Add", "Subtract", "Reverse Subtract", "Min", "Max", "Separate", nullptr};
// Back comes before front: "Back" is 0 and "Front" is 1.
const char* const FaceSideNames[] = {"Back", "Front", "Front and Back", nullptr};
const char* const FaceWindingNames[] = {"Counterclockwise", "Clockwise", nullptr};
// The first eight names follow the usual OpenGL order of comparisons, from never to always;
// "Separate" (8) comes after them and is no comparison.
const char* const CompareFuncNames[] = {"Never",   "Less",      "Equal",            "Less or Equal", "Greater",
                                        "Not Equal", "Greater or Equal", "Always", "Separate",      nullptr};
const char* const PolygonModeNames[] = {"Fill", "Line", "Point", nullptr};
// Each wrapping variant directly follows its clamping one, so "Increment Wrap" is 4 and
// "Decrement" is 5.
const char* const StencilOpNames[] = {"Keep",      "Zero",           "Replace",  "Increment",
                                      "Increment Wrap", "Decrement", "Decrement Wrap", "Separate", nullptr};

const char* const ShadeModelNames[] = {"Flat", "Smooth", nullptr};
const char* const FogModeNames[] = {"None", "Linear", "Exp", "Exp2", nullptr};
const char* const RenderHintNames[] = {"Fastest", "Nicest", "Don't Care", nullptr};
// Names are unique only within a table: "Add" is 4 here, 2 among the combine modes and 0 among the
// blend equations. A stored name must be looked up in the table of its own enumeration.
const char* const TextureEnvModeNames[] = {"Modulate", "Replace", "Decal", "Blend", "Add", "Combine", nullptr};
// "Substract" is spelled unlike "Subtract" in the blend equations. With exact matching the two are
// not interchangeable, and changing either would stop stored attributes from being recognised.
const char* const TextureCombineModeNames[] = {"Modulate",    "Replace",   "Add",      "Add Signed",
                                               "Interpolate", "Substract", "DOT3 RGB", nullptr};
const char* const TextureCombineSourceNames[] = {"Texture", "Constant", "Previous", "Primary Color", nullptr};
// These texts also occur among the blend factors under other values: "Source Alpha" is 2 here and
// 4 there.
const char* const TextureCombineOperandNames[] = {"Source Color", "1 - Source Color", "Source Alpha",
                                                  "1 - Source Alpha", nullptr};
const char* const TexGenTypeNames[] = {"None", "Simple Sphere Map", "Sphere Map", nullptr};
// The last name carries a trailing blank that stored files contain; ECG_COUNT has a slot but no name.
const char* const ColorGenNames[] = {"None",
                                     "Skinned Mesh - ObjectSpace Directional Light",
                                     "Skinned Mesh - ObjectSpace Point Light",
                                     "ObjectSpace Directional Light",
                                     "ObjectSpace Point Light",
                                     "TangentSpace Directional Light",
                                     "TangentSpace Point Light ",
                                     nullptr,
                                     nullptr};
// The first five names and values agree with the texture environment modes, but there is no
// "Combine" here.
const char* const PspTextureFuncModeNames[] = {"Modulate", "Replace", "Decal", "Blend", "Add", nullptr};
const char* const PspTextureFuncColorNames[] = {"RGB", "RGBA", nullptr};
const char* const PspTextureMapModeNames[] = {"UV Map", "Projection Map", "Shade Map", nullptr};
// Each name is one literal, including the commas inside its parentheses. Dropping a comma between
// two literals would join them into one name and shift the later values down.
const char* const PspTextureProjectionMapModeNames[] = {
    "Projection with Vertex coordinates (Vx, Vy, Vz)", "Projection with Texture coordinates (U, V, 0)",
    "Projection with Normalized normal coordinates (Nx/|N|, Ny/|N|, Nz/|N|)",
    "Projection with Normal coordinates (Nx, Ny, Nz)", nullptr};
// The small first letter of "single color" counts, since matching is exact.
const char* const PspLightModeNames[] = {"single color", "Separate specular color", nullptr};

} // namespace

// The argument is unnamed and never read, so a null pointer of the right type is enough;
// getStrings passes exactly that.
const char* const* getStringsInternal(E_BUFFER_TYPE*) { return BufferTypeNames; }
// Indexing with EBU_CPU_ONLY (4) yields null, so a caller must check the entry before using it as
// text.
const char* const* getStringsInternal(E_BUFFER_USAGE*) { return BufferUsageNames; }
const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE*) { return VertexAttributeNames; }
const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE_VALUE_TYPE*) { return VertexAttributeValueTypeNames; }
const char* const* getStringsInternal(E_PRIMITIVE_TYPE*) { return PrimitiveTypeNames; }
const char* const* getStringsInternal(E_INDEX_TYPE*) { return IndexTypeNames; }
const char* const* getStringsInternal(E_LIGHT_TYPE*) { return LightTypeNames; }

const char* const* getStringsInternal(E_BLEND_FACTOR*) { return BlendFactorNames; }
const char* const* getStringsInternal(E_BLEND_EQUATION*) { return BlendEquationNames; }
const char* const* getStringsInternal(E_FACE_SIDE*) { return FaceSideNames; }
const char* const* getStringsInternal(E_FACE_WINDING*) { return FaceWindingNames; }
const char* const* getStringsInternal(E_COMPARE_FUNC*) { return CompareFuncNames; }
const char* const* getStringsInternal(E_POLYGON_MODE*) { return PolygonModeNames; }
const char* const* getStringsInternal(E_STENCIL_OP*) { return StencilOpNames; }

const char* const* getStringsInternal(E_SHADE_MODEL*) { return ShadeModelNames; }
const char* const* getStringsInternal(E_FOG_MODE*) { return FogModeNames; }
const char* const* getStringsInternal(E_RENDER_HINT*) { return RenderHintNames; }
const char* const* getStringsInternal(E_TEXTURE_ENV_MODE*) { return TextureEnvModeNames; }
const char* const* getStringsInternal(E_TEXTURE_COMBINE_MODE*) { return TextureCombineModeNames; }
const char* const* getStringsInternal(E_TEXTURE_COMBINE_SOURCE*) { return TextureCombineSourceNames; }
const char* const* getStringsInternal(E_TEXTURE_COMBINE_OPERAND*) { return TextureCombineOperandNames; }
const char* const* getStringsInternal(E_TEX_GEN_TYPE*) { return TexGenTypeNames; }
// A loop that stops at the first null sees the seven named values, 0 to 6; ECG_COUNT (7) reads as
// null.
const char* const* getStringsInternal(E_COLOR_GEN*) { return ColorGenNames; }
const char* const* getStringsInternal(E_PSP_TEXTURE_FUNC_MODE*) { return PspTextureFuncModeNames; }
const char* const* getStringsInternal(E_PSP_TEXTURE_FUNC_COLOR*) { return PspTextureFuncColorNames; }
const char* const* getStringsInternal(E_PSP_TEXTURE_MAP_MODE*) { return PspTextureMapModeNames; }
const char* const* getStringsInternal(E_PSP_TEXTURE_PROJECTION_MAP_MODE*) { return PspTextureProjectionMapModeNames; }
const char* const* getStringsInternal(E_PSP_LIGHT_MODE*) { return PspLightModeNames; }

} // namespace video
} // namespace korin
