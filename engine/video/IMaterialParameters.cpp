/*
 * Holds the non-template helpers behind the typed parameter accessors: it converts plain values
 * between stored types, decides whether a new value counts as a change, and stores whole arrays of
 * textures. The accessor template checks the types first, then converts into a local buffer,
 * compares the result with the block and copies it in. Values are handled through raw pointers and
 * copied bytewise, so conversions and comparisons need no alignment. Texture slots hold raw
 * pointers that each own one reference, which the array setter keeps balanced.
 */
#include "engine/video/IMaterialParameters.h"

#include <climits>
#include <cstdint>

#include "engine/core/os.h"

namespace korin {
namespace video {
namespace detail {

// The typed accessors copy their values bytewise into the stored forms.
static_assert(sizeof(int) == 4 && sizeof(float) == 4, "32-bit components");
// Packed arrays are copied whole with sizeof(T) per value, so padding in a vector type would shift
// every value after the first.
static_assert(sizeof(core::vector2d<int>) == 8 && sizeof(core::vector3d<int>) == 12 && sizeof(core::vector4d<int>) == 16,
              "int vectors are packed components");
static_assert(sizeof(core::vector2d<float>) == 8 && sizeof(core::vector3d<float>) == 12 &&
                  sizeof(core::vector4d<float>) == 16,
              "float vectors are packed components");
static_assert(sizeof(SColor) == 4 && sizeof(SColorf) == 16, "colours are four components");
static_assert(sizeof(void*) <= 8, "a reference fits the widest stored value the accessors convert");

namespace {

// 1/255 as a float: byte 255 gives exactly 1 and byte 0 gives 0.
constexpr float ByteToUnit = 0.003921569f;

// Casting a float outside the int range is undefined in C++, so NaN and both ends are handled
// before the cast.
int truncateFloatToInt(float value)
{
    if (!(value == value))
        return 0;
    // INT_MAX has no exact float; the bound is 2^31, and the largest float below it, 2147483520,
    // still casts correctly.
    if (value >= 2147483648.f)
        return INT_MAX;
    if (value <= -2147483648.f)
        return INT_MIN;
    return static_cast<int>(value);
}

// Times 255, truncated toward zero to an unsigned integer and kept to its low eight bits, as the
// byte rules do: a negative (or not-a-number) product gives 0, and 2.0 gives 510, stored as 254.
// A product beyond the unsigned range is held at its top before the bits are taken, so the
// conversion itself stays defined.
unsigned char unitToByte(float component)
{
    const float scaled = component * 255.f;
    if (!(scaled > 0.f))
        return 0;
    if (scaled >= 4294967296.f)
        return 0xFF;
    return static_cast<unsigned char>(static_cast<std::uint32_t>(scaled) & 0xFFu);
}

bool isFourFloats(unsigned type) { return type == ESPVT_FLOAT4 || type == ESPVT_COLORF; }

} // namespace

// Callers pick the pairs from the Convertions table and may ignore the result, so the branches
// here must cover each plain pair that table allows. A pair allowed there but absent here would
// make readOne copy out an unfilled buffer.
bool convertShaderParameterValue(unsigned fromType, const void* from, unsigned toType, void* to)
{
    if (fromType >= ESPVT_COUNT || toType >= ESPVT_COUNT || !from || !to)
        return false;
    // Only the stored bytes move; for a type held by pointer no reference is taken. memmove allows
    // source and target to overlap.
    if (fromType == toType)
    {
        std::memmove(to, from, SShaderParameterTypeInspection::ValueTypeSize[fromType]);
        return true;
    }
    if (fromType == ESPVT_INT && toType == ESPVT_FLOAT)
    {
        int i;
        std::memcpy(&i, from, sizeof(i));
        // Above 2^24 the float may round: 16777217 becomes 16777216.
        const float f = static_cast<float>(i);
        std::memcpy(to, &f, sizeof(f));
        return true;
    }
    if (fromType == ESPVT_FLOAT && toType == ESPVT_INT)
    {
        float f;
        std::memcpy(&f, from, sizeof(f));
        const int i = truncateFloatToInt(f);
        std::memcpy(to, &i, sizeof(i));
        return true;
    }
    if (isFourFloats(fromType) && isFourFloats(toType))
    {
        std::memmove(to, from, 16);
        return true;
    }
    if (fromType == ESPVT_COLOR && isFourFloats(toType))
    {
        unsigned char bytes[4];
        std::memcpy(bytes, from, sizeof(bytes));
        float components[4];
        for (int k = 0; k < 4; ++k)
            components[k] = static_cast<float>(bytes[k]) * ByteToUnit;
        std::memcpy(to, components, sizeof(components));
        return true;
    }
    // Truncation, not rounding: 0.5 gives 127.5 and is stored as 127.
    if (isFourFloats(fromType) && toType == ESPVT_COLOR)
    {
        float components[4];
        std::memcpy(components, from, sizeof(components));
        unsigned char bytes[4];
        for (int k = 0; k < 4; ++k)
            bytes[k] = unitToByte(components[k]);
        std::memcpy(to, bytes, sizeof(bytes));
        return true;
    }
    return false;
}

// The result only decides whether the owner is marked changed; storeConverted writes the new value
// either way.
bool equalShaderParameterValues(unsigned valueType, const void* stored, const void* incoming)
{
    if (valueType >= ESPVT_COUNT)
        return false;
    switch (valueType)
    {
    case ESPVT_FLOAT:
    case ESPVT_FLOAT2:
    case ESPVT_FLOAT3:
    case ESPVT_FLOAT4:
    case ESPVT_FLOAT2X2:
    case ESPVT_FLOAT3X3:
    case ESPVT_COLORF:
    {
        const unsigned count = SShaderParameterTypeInspection::ValueTypeArraySize[valueType];
        const unsigned char* a = static_cast<const unsigned char*>(stored);
        const unsigned char* b = static_cast<const unsigned char*>(incoming);
        for (unsigned k = 0; k < count; ++k)
        {
            float old;
            float now;
            std::memcpy(&old, a + 4 * k, sizeof(old));
            std::memcpy(&now, b + 4 * k, sizeof(now));
            if (valueType == ESPVT_COLORF)
            {
                // Written as a negated range test so that a NaN on either side counts as a
                // difference.
                if (!(now >= old - 0.000001f && now <= old + 0.000001f))
                    return false;
            }
            else if (!(old == now))
                return false;
        }
        return true;
    }
    default:
        return std::memcmp(stored, incoming, SShaderParameterTypeInspection::ValueTypeSize[valueType]) == 0;
    }
}

bool textureFitsValueType(const ITexture* texture, unsigned valueType)
{
    if (!isSamplerValueType(valueType))
        return false;
    // Relies on the sampler value types following ESPVT_SAMPLER2D in the same order as the texture
    // types.
    return !texture || valueType == ESPVT_SAMPLER2D + static_cast<unsigned>(texture->getType());
}

bool setArrayParameter(const SShaderParameterDef& def, unsigned char* block,
                       const boost::intrusive_ptr<ITexture>* values, std::ptrdiff_t stride)
{
    if (!isSamplerValueType(def.valueType))
        return false;
    const std::size_t size = SShaderParameterTypeInspection::ValueTypeSize[ESPVT_SAMPLER2D];
    const unsigned char* source = reinterpret_cast<const unsigned char*>(values);
    for (std::uint32_t k = 0; k < def.arraySize; ++k)
    {
        ITexture* texture = reinterpret_cast<const boost::intrusive_ptr<ITexture>*>(source + k * stride)->get();
        if (!textureFitsValueType(texture, def.valueType))
        {
            // The texture cannot be null here, since null fits every sampler type, so getType may
            // be called.
            os::Printer::logf(ELL_ERROR, "Material Parameter Error: trying to set parameter %s of type %s from type %s",
                              def.name.c_str(), getShaderParameterValueTypeName(def.valueType),
                              getShaderParameterValueTypeName(ESPVT_SAMPLER2D + static_cast<unsigned>(texture->getType())));
            continue;
        }
        unsigned char* place = block + def.offset + static_cast<std::size_t>(k) * size;
        ITexture* old = loadParameterPointer<ITexture>(place);
        // Grab before drop: if the slot already holds this texture and owns its last reference,
        // dropping first would destroy it.
        grabParameterReference(texture);
        storeParameterPointer(place, texture);
        dropParameterReference(old);
    }
    return true;
}

// grabParameters calls this once for each value that gets no cell, then stores null in that slot.
void logMatrixCellShortage(const SShaderParameterDef& def)
{
    os::Printer::log("Material Parameter Error: no matrix cell left; the copied matrix reads as identity",
                     def.name.c_str(), ELL_ERROR);
}

} // namespace detail
} // namespace video
} // namespace korin
