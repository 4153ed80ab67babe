#pragma once
// The definition record that names and places one shader parameter, the constant tables
// that describe each value type, and the value types that the typed accessors of parameter
// blocks accept.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/SSharedString.h"
#include "engine/core/matrix4.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"
#include "engine/video/EShaderParameterType.h"
#include "engine/video/SColor.h"

namespace korin {
namespace video {

class ITexture;
class CLight;

// One parameter: its interned name, meaning, value form and where its values lie in the
// owner's parameter block (`arraySize` values of the value type's size, one after another).
// A definition holds one reference to its name. The empty definition (no name) has every other
// field all ones: no type, no size and no place.
struct SShaderParameterDef
{
    SShaderParameterDef()
        : type(ESPT_UNKNOWN), valueType(ESPVT_UNKNOWN), auxIndex(255), arraySize(0xFFFFFFFFu), offset(0xFFFFFFFFu)
    {
    }

    core::SSharedString name;
    std::uint16_t type;
    std::uint8_t valueType;
    // Which light, fog, clip plane, bone set or texture unit; 255 for none. Parameter blocks
    // pass it through untouched.
    std::uint8_t auxIndex;
    std::uint32_t arraySize;
    // Byte offset of the first value in the owner's block (a shader keeps the uniform's
    // location here).
    std::uint32_t offset;
};

namespace detail {

// Per value type: the type of one component, the number of components, the value types it
// converts with (bit k for type k; the relation is symmetric) and the bytes one value takes
// in a parameter block. The reference forms (matrix cells, textures, lights) take a pointer.
struct SShaderParameterTypeInspection
{
    static const std::uint32_t ValueTypeBaseType[ESPVT_COUNT];
    static const std::uint8_t ValueTypeArraySize[ESPVT_COUNT];
    static const std::uint32_t Convertions[ESPVT_COUNT];
    static const std::uint8_t ValueTypeSize[ESPVT_COUNT];
};

inline bool isSamplerValueType(unsigned valueType)
{
    return valueType >= ESPVT_SAMPLER2D && valueType <= ESPVT_SAMPLERRECT;
}

// Value types that hold something outside the block: a matrix cell, a texture or a light.
inline bool isReferenceValueType(unsigned valueType)
{
    return valueType == ESPVT_FLOAT4X4 || isSamplerValueType(valueType) || valueType == ESPVT_LIGHT;
}

// The accessor types of parameter blocks and the value type each one maps to. A texture maps
// to sampler2D here; which sampler it fits is decided by the texture's own type.
template <class T>
struct SIsValidSetMaterialParamaterOverload
{
    static constexpr bool value = false;
};

#define KORIN_SHADER_PARAMETER_OVERLOAD(T, VT)                                                   \
    template <>                                                                                  \
    struct SIsValidSetMaterialParamaterOverload<T>                                               \
    {                                                                                            \
        static constexpr bool value = true;                                                      \
        static constexpr E_SHADER_PARAMETER_VALUE_TYPE ValueType = VT;                           \
    };

KORIN_SHADER_PARAMETER_OVERLOAD(int, ESPVT_INT)
KORIN_SHADER_PARAMETER_OVERLOAD(core::vector2d<int>, ESPVT_INT2)
KORIN_SHADER_PARAMETER_OVERLOAD(core::vector3d<int>, ESPVT_INT3)
KORIN_SHADER_PARAMETER_OVERLOAD(core::vector4d<int>, ESPVT_INT4)
KORIN_SHADER_PARAMETER_OVERLOAD(float, ESPVT_FLOAT)
KORIN_SHADER_PARAMETER_OVERLOAD(core::vector2d<float>, ESPVT_FLOAT2)
KORIN_SHADER_PARAMETER_OVERLOAD(core::vector3d<float>, ESPVT_FLOAT3)
KORIN_SHADER_PARAMETER_OVERLOAD(core::vector4d<float>, ESPVT_FLOAT4)
KORIN_SHADER_PARAMETER_OVERLOAD(SColor, ESPVT_COLOR)
KORIN_SHADER_PARAMETER_OVERLOAD(SColorf, ESPVT_COLORF)
KORIN_SHADER_PARAMETER_OVERLOAD(core::CMatrix4<float>, ESPVT_FLOAT4X4)
KORIN_SHADER_PARAMETER_OVERLOAD(boost::intrusive_ptr<ITexture>, ESPVT_SAMPLER2D)
KORIN_SHADER_PARAMETER_OVERLOAD(boost::intrusive_ptr<CLight>, ESPVT_LIGHT)

#undef KORIN_SHADER_PARAMETER_OVERLOAD

// The component types of setParameterElement and the base type each one matches.
template <class T>
struct SIsValidSetMaterialParameterElementOverload
{
    static constexpr bool value = false;
};
template <>
struct SIsValidSetMaterialParameterElementOverload<unsigned char>
{
    static constexpr bool value = true;
    static constexpr std::uint32_t BaseType = ESPVT_UBYTE;
};
template <>
struct SIsValidSetMaterialParameterElementOverload<int>
{
    static constexpr bool value = true;
    static constexpr std::uint32_t BaseType = ESPVT_INT;
};
template <>
struct SIsValidSetMaterialParameterElementOverload<float>
{
    static constexpr bool value = true;
    static constexpr std::uint32_t BaseType = ESPVT_FLOAT;
};

} // namespace detail
} // namespace video
} // namespace korin
