/*
 * Backs the shader parameter vocabulary with constant tables indexed directly by enumeration
 * value. Two turn parameter types and value types into text; the other four give a value type's
 * base component, component count, conversions and size in bytes. A new value type therefore needs
 * an entry at the same index in five tables.
 */
#include "engine/video/EShaderParameterType.h"

#include "engine/video/SShaderParameterDef.h"

namespace korin {
namespace video {

namespace {

const char* const ShaderParameterTypeNames[] = {
    "Constant",
    "Color",
    "Texture",
    "Texture Matrix",
    "Texture Env Color",
    "Ambient Color",
    "Diffuse Color",
    "Specular Color",
    "Emsission Color",
    "Shininess",
    "Alpha Ref",
    "Bone Matrices",
    "Bone Texture",
    "Bone Texture Params",
    "Bone Quaternions",
    "Weight Mask",
    "ColorGen Constant Color",
    "Light",
    "Light Position",
    "Light Direction",
    "Light Attenuation",
    "Light Ambient Color",
    "Light Diffuse Color",
    "Light Specular Color",
    "Light Spot Exponent",
    "Light Spot Cutoff",
    "Light Cone Angles",
    "Scene Ambient Light",
    "Fog Density",
    "Fog Start End",
    "Fog Color",
    "Clip Plane",
    "Point Size",
    "Model Matrix",
    "View Matrix",
    "Projection Matrix",
    "Model View Matrix",
    "Model View Projection Matrix",
    "Model Matrix Inverse",
    "View Matrix Inverse",
    "View Projection Matrix Inverse",
    "Model View Inverse",
    "Model View Projection Inverse",
    "Model Matrix Inverse Transpose",
    "View Matrix Inverse Transpose",
    "View Projection Matrix Inverse Transpose",
    "Model View Matrix Inverse Transpose",
    "Model View Projection Inverse Transpose",
    "Model Matrix Transpose",
    "View Matrix Transpose",
    "Model View Matrix Transpose",
    "Model View Projection Matrix Transpose",
    "Projection Matrix Inverse",
    "Projection Matrix Transpose",
    "Projection Matrix Inverse Transpose",
    "Texture Bias",
    "Camera Near and Far",
    "Eye Position",
    "Viewport",
    "Viewport Dimensions",
    "Viewport Dimensions Inverse",
    "Time",
    nullptr};
// The array takes its length from its initializers, so a missing or extra name stops the build: 62
// types need 63 entries. Two names in swapped places would still pass.
static_assert(sizeof(ShaderParameterTypeNames) / sizeof(ShaderParameterTypeNames[0]) == ESPT_COUNT + 1,
              "one name per parameter type and the terminator");

const char* const ShaderParameterValueTypeNames[] = {
    "ubyte",     "int",       "int2",      "int3",        "int4",        "float",  "float2",
    "float3",    "float4",    "float2x2",  "float3x3",    "float4x4",    "sampler2D",
    "sampler3D", "samplerCUBE", "samplerRECT", "color", "colorf", "light", nullptr};
static_assert(sizeof(ShaderParameterValueTypeNames) / sizeof(ShaderParameterValueTypeNames[0]) == ESPVT_COUNT + 1,
              "one name per value type and the terminator");

// A reference value (matrix cell, texture, light) takes one pointer in a block.
constexpr std::uint8_t PointerSize = sizeof(void*);

} // namespace

const char* const* getStringsInternal(E_SHADER_PARAMETER_TYPE*) { return ShaderParameterTypeNames; }

const char* const* getStringsInternal(E_SHADER_PARAMETER_VALUE_TYPE*) { return ShaderParameterValueTypeNames; }

const char* getShaderParameterValueTypeName(unsigned valueType)
{
    // Value 18 gives "light"; 19 would reach the null terminator and 255 would lie past the array,
    // so both give "unknown".
    return valueType < ESPVT_COUNT ? ShaderParameterValueTypeNames[valueType] : "unknown";
}

namespace detail {

// Color breaks down into unsigned bytes and colorf into floats, while samplers and lights are
// their own base.
const std::uint32_t SShaderParameterTypeInspection::ValueTypeBaseType[ESPVT_COUNT] = {
    ESPVT_UBYTE, ESPVT_INT,   ESPVT_INT,   ESPVT_INT,       ESPVT_INT,         ESPVT_FLOAT,       ESPVT_FLOAT,
    ESPVT_FLOAT, ESPVT_FLOAT, ESPVT_FLOAT, ESPVT_FLOAT,     ESPVT_FLOAT,       ESPVT_SAMPLER2D,   ESPVT_SAMPLER3D,
    ESPVT_SAMPLERCUBE, ESPVT_SAMPLERRECT, ESPVT_UBYTE, ESPVT_FLOAT, ESPVT_LIGHT};

const std::uint8_t SShaderParameterTypeInspection::ValueTypeArraySize[ESPVT_COUNT] = {
    1, 1, 2, 3, 4, 1, 2, 3, 4, 4, 9, 16, 1, 1, 1, 1, 4, 4, 1};

// Bit n of a mask stands for value type n, and each type has its own bit set. 0x00022 links int
// and float (bits 1 and 5); 0x30100 links float4, color and colorf (bits 8, 16 and 17). Links run
// both ways, so a new pair changes two masks.
const std::uint32_t SShaderParameterTypeInspection::Convertions[ESPVT_COUNT] = {
    0x00001, 0x00022, 0x00004, 0x00008, 0x00010, 0x00022, 0x00040, 0x00080, 0x30100, 0x00200,
    0x00400, 0x00800, 0x01000, 0x02000, 0x04000, 0x08000, 0x30100, 0x30100, 0x40000};

// Plain values take component size times count: float3x3 is 4 * 9 = 36, color 1 * 4 = 4. A
// float4x4 has 16 components but takes one pointer, so its size cannot be derived that way.
const std::uint8_t SShaderParameterTypeInspection::ValueTypeSize[ESPVT_COUNT] = {
    1, 4, 8, 12, 16, 4, 8, 12, 16, 16, 36, PointerSize, PointerSize, PointerSize, PointerSize, PointerSize,
    4, 16, PointerSize};

} // namespace detail
} // namespace video
} // namespace korin
