#pragma once
// Vertex attributes with their component types and default layouts, primitive types and
// index types: the vocabulary of vertex-stream sets and primitive streams.

#include <cstdint>

namespace korin {
namespace video {

enum E_VERTEX_ATTRIBUTE
{
    EVA_POSITION = 0,
    EVA_TEXCOORD0,
    EVA_TEXCOORD1,
    EVA_TEXCOORD2,
    EVA_TEXCOORD3,
    EVA_TEXCOORD4,
    EVA_TEXCOORD5,
    EVA_TEXCOORD6,
    EVA_TEXCOORD7,
    EVA_TEXCOORD8,
    EVA_TEXCOORD9,
    EVA_TEXCOORD10,
    EVA_TEXCOORD11,
    EVA_TEXCOORD12,
    EVA_TEXCOORD13,
    EVA_TEXCOORD14,
    EVA_TEXCOORD15,
    EVA_NORMAL,
    EVA_COLOR0,
    EVA_COLOR1,
    EVA_TANGENT,
    EVA_BINORMAL,
    EVA_SKIN_WEIGHTS,
    EVA_SKIN_INDICES,
    EVA_COUNT,
    // Stored in 8 bits where an attribute index may be absent.
    EVA_NONE = 255
};

// Attribute masks: bit n for attribute n.
enum E_VERTEX_ATTRIBUTE_MASK : std::uint32_t
{
    EVAM_POSITION = 1u << EVA_POSITION,
    EVAM_TEXCOORD0 = 1u << EVA_TEXCOORD0,
    EVAM_TEXCOORD1 = 1u << EVA_TEXCOORD1,
    EVAM_NORMAL = 1u << EVA_NORMAL,
    EVAM_COLOR0 = 1u << EVA_COLOR0,
    EVAM_COLOR1 = 1u << EVA_COLOR1,
    EVAM_TANGENT = 1u << EVA_TANGENT,
    EVAM_BINORMAL = 1u << EVA_BINORMAL,
    EVAM_SKIN_WEIGHTS = 1u << EVA_SKIN_WEIGHTS,
    EVAM_SKIN_INDICES = 1u << EVA_SKIN_INDICES,
    EVAM_ALL = 0xFFFFFFFFu
};

// The mask bit of an attribute; 0 for 32 and above, so that no shift runs past the word.
constexpr std::uint32_t attributeBit(unsigned attribute) { return attribute < 32 ? 1u << attribute : 0u; }

enum E_VERTEX_ATTRIBUTE_VALUE_TYPE
{
    EVAVT_BYTE = 0,
    EVAVT_UBYTE,
    EVAVT_SHORT,
    EVAVT_USHORT,
    EVAVT_INT,
    EVAVT_UINT,
    EVAVT_FLOAT,
    EVAVT_COUNT,
    // A stream without data.
    EVAVT_NONE = 255
};

enum E_PRIMITIVE_TYPE
{
    EPT_POINTS = 0,
    EPT_LINE_STRIP,
    EPT_LINE_LOOP,
    EPT_LINES,
    EPT_TRIANGLE_STRIP,
    EPT_TRIANGLE_FAN,
    EPT_TRIANGLES,
    EPT_QUAD_STRIP,
    EPT_QUADS,
    EPT_COUNT
};

enum E_INDEX_TYPE
{
    EIT_8BIT = 0,
    EIT_16BIT,
    EIT_32BIT,
    EIT_COUNT,
    // No index type (a primitive stream not set up yet).
    EIT_NONE = 255
};

// Bytes of one index: 1, 2 or 4; 0 for anything else.
constexpr unsigned getIndexTypeSize(E_INDEX_TYPE type)
{
    return type == EIT_8BIT ? 1u : type == EIT_16BIT ? 2u : type == EIT_32BIT ? 4u : 0u;
}

namespace detail {

struct SVertexAttributeTypeInspection
{
    struct SDefault
    {
        std::uint16_t ValueType;
        std::uint8_t ComponentCount;
    };

    // Default component type and count per attribute.
    static const SDefault Defaults[EVA_COUNT];
    // Bytes of one component per value type.
    static const std::uint8_t ValueTypeSize[EVAVT_COUNT];

    // The component size of a value type; 0 for an unknown one.
    static unsigned getValueTypeSize(unsigned valueType)
    {
        return valueType < EVAVT_COUNT ? ValueTypeSize[valueType] : 0u;
    }
};

} // namespace detail

} // namespace video
} // namespace korin
