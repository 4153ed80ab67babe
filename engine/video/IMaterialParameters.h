#pragma once
// Typed access to a parameter block: the area in which a material, a material renderer or
// the global parameter manager keeps the values of its shader parameters.
//
// The template is mixed into its owner (the owner derives from it, first) and has no data of
// its own. It reaches the owner through getThis(); the owner provides these, as members the
// template may call (make them public or befriend the template):
//
//   const SShaderParameterDef* getParameterDefInternal(std::uint16_t id) const;
//       the definition of id, or null when id names no parameter;
//   unsigned char* getParameterBlockInternal();
//   const unsigned char* getParameterBlockInternal() const;
//       the block the definitions' offsets point into;
//   template <class F> void forEachParameterInternal(F&& visit) const;
//       calls visit(id) for every parameter, in the owner's order;
//   void setDirtyInternal();
//       the change hook;
//   static constexpr bool TracksParameterChanges;
//       true when single setters compare the new value with the stored one and call the
//       change hook only when it differs; false when they store at once without a look.
//
// Values lie at the definition's offset, one after another, in the stored forms of their
// value types. A float4x4 value is a cell of the matrix pool owned by this block alone, or
// null for the identity; a sampler value is a counted texture reference and a light value a
// counted light reference. A block filled by a byte copy of another block must be adopted
// with grabParameters at once, and every block released with dropParameters before its
// memory goes. Block memory is read and written bytewise, so values need no alignment.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/matrix4.h"
#include "engine/io/IAttributes.h"
#include "engine/video/CLight.h"
#include "engine/video/ITexture.h"
#include "engine/video/SShaderParameterDef.h"

namespace korin {
namespace video {
namespace detail {

// Converts one value between two value types that the conversion table pairs: int and float
// both ways (float to int truncates toward zero, saturating at the int range, NaN giving 0),
// float4 and colorf into each other (copied), color into float4 or colorf (byte × 1/255) and
// float4 or colorf into color (component × 255 truncated, clamped to 0..255). A type converts
// with itself by copy. False, writing nothing, for any other pair.
bool convertShaderParameterValue(unsigned fromType, const void* from, unsigned toType, void* to);

// Equality of two stored values as the change tracking sees it: floats component by component
// (−0 equals +0, NaN equals nothing), colorf within 0.000001 of the stored value, everything
// else bytewise.
bool equalShaderParameterValues(unsigned valueType, const void* stored, const void* incoming);

// A null texture fits every sampler type; another one only the sampler of its texture type.
bool textureFitsValueType(const ITexture* texture, unsigned valueType);

// Stores the textures of a whole sampler parameter, value k read `stride` bytes after value
// k − 1. A texture that does not fit is logged as "Material Parameter Error: trying to set
// parameter %s of type %s from type %s" and skipped, its slot keeping the old reference.
// True however many values were skipped; false only for a parameter that holds no textures.
bool setArrayParameter(const SShaderParameterDef& def, unsigned char* block,
                       const boost::intrusive_ptr<ITexture>* values, std::ptrdiff_t stride);

// Logged when a block adopting a copied matrix finds the matrix pool exhausted.
void logMatrixCellShortage(const SShaderParameterDef& def);

template <class P>
inline P* loadParameterPointer(const unsigned char* place)
{
    P* p;
    std::memcpy(&p, place, sizeof(p));
    return p;
}

template <class P>
inline void storeParameterPointer(unsigned char* place, P* p)
{
    std::memcpy(place, &p, sizeof(p));
}

inline void grabParameterReference(ITexture* texture)
{
    if (texture)
        texture->grab();
}
inline void dropParameterReference(ITexture* texture)
{
    if (texture)
        texture->drop();
}
inline void grabParameterReference(CLight* light)
{
    if (light)
        intrusive_ptr_add_ref(light);
}
inline void dropParameterReference(CLight* light)
{
    if (light)
        intrusive_ptr_release(light);
}

template <class T>
concept ShaderParameterAccessorType = SIsValidSetMaterialParamaterOverload<T>::value;

template <class T>
concept ShaderParameterComponentType = SIsValidSetMaterialParameterElementOverload<T>::value;

template <class TOwner, class TBase>
class IMaterialParameters : public TBase
{
public:
    typedef SShaderParameterTypeInspection Inspection;

    TOwner* getThis() { return static_cast<TOwner*>(this); }
    const TOwner* getThis() const { return static_cast<const TOwner*>(this); }

    unsigned char* getParameterBlock() { return getThis()->getParameterBlockInternal(); }
    const unsigned char* getParameterBlock() const { return getThis()->getParameterBlockInternal(); }

    // Null when id names no parameter.
    const SShaderParameterDef* getParameterDef(std::uint16_t id) const { return getThis()->getParameterDefInternal(id); }

    void setDirty() { getThis()->setDirtyInternal(); }

    // ---- single values ----
    // False, touching nothing, when id names no parameter, the stored type does not take T
    // (exactly for the plain forms, by the conversion table for the converting ones; a
    // texture must fit the sampler type) or index is not below the array size.

    template <ShaderParameterAccessorType T>
    bool setParameter(std::uint16_t id, unsigned index, const T& value)
    {
        return setValue<false>(id, index, value);
    }
    template <ShaderParameterAccessorType T>
    bool getParameter(std::uint16_t id, unsigned index, T& value) const
    {
        return getValue<false>(id, index, value);
    }
    template <ShaderParameterAccessorType T>
    bool setParameterCvt(std::uint16_t id, unsigned index, const T& value)
    {
        return setValue<true>(id, index, value);
    }
    template <ShaderParameterAccessorType T>
    bool getParameterCvt(std::uint16_t id, unsigned index, T& value) const
    {
        return getValue<true>(id, index, value);
    }

    // The first value of a float4x4 parameter.
    bool setParameter(std::uint16_t id, const core::CMatrix4<float>& value) { return setValue<false>(id, 0, value); }
    bool getParameter(std::uint16_t id, core::CMatrix4<float>& value) const { return getValue<false>(id, 0, value); }
    bool setParameterCvt(std::uint16_t id, const core::CMatrix4<float>& value) { return setValue<true>(id, 0, value); }
    bool getParameterCvt(std::uint16_t id, core::CMatrix4<float>& value) const { return getValue<true>(id, 0, value); }

    // ---- whole arrays ----
    // Move all values of the parameter. `stride` is the distance in bytes between values in
    // the caller's array; 0 means packed (the size of T). The setters mark the owner changed
    // once, before storing anything, even for a parameter of no values.

    template <ShaderParameterAccessorType T>
    bool setParameter(std::uint16_t id, const T* values, int stride)
    {
        return setArray<false>(id, values, stride);
    }
    template <ShaderParameterAccessorType T>
    bool getParameter(std::uint16_t id, T* values, int stride) const
    {
        return getArray<false>(id, values, stride);
    }
    template <ShaderParameterAccessorType T>
    bool setParameterCvt(std::uint16_t id, const T* values, int stride)
    {
        return setArray<true>(id, values, stride);
    }
    template <ShaderParameterAccessorType T>
    bool getParameterCvt(std::uint16_t id, T* values, int stride) const
    {
        return getArray<true>(id, values, stride);
    }

    // ---- by value type ----
    // The pointer stands for a value of the accessor type of `type` (an intrusive pointer for
    // the samplers and the light). Types without an accessor (ubyte, float2x2, float3x3 and
    // anything past light) give false, as does a null pointer.

    bool setParameter(std::uint16_t id, unsigned index, E_SHADER_PARAMETER_VALUE_TYPE type, const void* value)
    {
        return withAccessorType(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return value && setValue<false>(id, index, *static_cast<const T*>(value));
        });
    }
    bool getParameter(std::uint16_t id, unsigned index, E_SHADER_PARAMETER_VALUE_TYPE type, void* value) const
    {
        return withAccessorType(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return value && getValue<false>(id, index, *static_cast<T*>(value));
        });
    }
    bool setParameterCvt(std::uint16_t id, unsigned index, E_SHADER_PARAMETER_VALUE_TYPE type, const void* value)
    {
        return withAccessorType(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return value && setValue<true>(id, index, *static_cast<const T*>(value));
        });
    }
    bool getParameterCvt(std::uint16_t id, unsigned index, E_SHADER_PARAMETER_VALUE_TYPE type, void* value) const
    {
        return withAccessorType(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return value && getValue<true>(id, index, *static_cast<T*>(value));
        });
    }
    bool setParameter(std::uint16_t id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* values, int stride)
    {
        return withAccessorType(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return setArray<false>(id, static_cast<const T*>(values), stride);
        });
    }
    bool getParameter(std::uint16_t id, E_SHADER_PARAMETER_VALUE_TYPE type, void* values, int stride) const
    {
        return withAccessorType(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return getArray<false>(id, static_cast<T*>(values), stride);
        });
    }
    bool setParameterCvt(std::uint16_t id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* values, int stride)
    {
        return withAccessorType(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return setArray<true>(id, static_cast<const T*>(values), stride);
        });
    }
    bool getParameterCvt(std::uint16_t id, E_SHADER_PARAMETER_VALUE_TYPE type, void* values, int stride) const
    {
        return withAccessorType(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return getArray<true>(id, static_cast<T*>(values), stride);
        });
    }

    // ---- single components ----
    // One component of value `index`: a byte of a ubyte or color value, an int of an int
    // vector, a float of a float vector, colorf or matrix (0 to 15 in storage order). A matrix
    // taken this way is no longer flagged as the identity. False when the component type does
    // not match the stored type's base type, the component or the index is out of range, or a
    // matrix cell cannot be had.
    template <ShaderParameterComponentType T>
    bool setParameterElement(std::uint16_t id, unsigned index, std::uint8_t component, T value)
    {
        const SShaderParameterDef* def = getParameterDef(id);
        if (!def || def->valueType >= ESPVT_COUNT)
            return false;
        const unsigned stored = def->valueType;
        if (Inspection::ValueTypeBaseType[stored] != SIsValidSetMaterialParameterElementOverload<T>::BaseType ||
            component >= Inspection::ValueTypeArraySize[stored] || index >= def->arraySize)
            return false;
        unsigned char* place = valuePlace(*def, index);
        if (stored == ESPVT_FLOAT4X4)
        {
            core::CMatrix4<float>* cell = loadParameterPointer<core::CMatrix4<float>>(place);
            if (!cell)
            {
                cell = new core::CMatrix4<float>(core::IdentityMatrix);
                if (!cell)
                    return false;
                storeParameterPointer(place, cell);
            }
            cell->setDefinitelyIdentityMatrix(false);
            const float current = static_cast<const core::CMatrix4<float>&>(*cell)[component];
            if (!(current == static_cast<float>(value)))
                markChanged();
            cell->pointer()[component] = static_cast<float>(value);
            return true;
        }
        const std::size_t componentSize = Inspection::ValueTypeBaseType[stored] == ESPVT_UBYTE ? 1 : 4;
        static_assert(sizeof(T) == 1 || sizeof(T) == 4, "components are bytes or 32-bit values");
        unsigned char* at = place + component * componentSize;
        T current;
        std::memcpy(&current, at, sizeof(T));
        if (!(current == value))
            markChanged();
        std::memcpy(at, &value, sizeof(T));
        return true;
    }

    // ---- one value at a place of the block ----
    // Converted into the place's form, compared, and stored; the owner is marked changed when
    // the value differs.
    void setParameterAt(unsigned char* intPlace, float value) { storeConverted(ESPVT_INT, intPlace, ESPVT_FLOAT, &value); }
    void setParameterAt(unsigned char* floatPlace, int value) { storeConverted(ESPVT_FLOAT, floatPlace, ESPVT_INT, &value); }
    void setParameterAt(unsigned char* float4Place, const SColorf& value)
    {
        storeConverted(ESPVT_FLOAT4, float4Place, ESPVT_COLORF, &value);
    }
    void setParameterAt(unsigned char* colorfPlace, const core::vector4d<float>& value)
    {
        storeConverted(ESPVT_COLORF, colorfPlace, ESPVT_FLOAT4, &value);
    }
    void getParameterAt(const unsigned char* intPlace, float& out) const
    {
        convertShaderParameterValue(ESPVT_INT, intPlace, ESPVT_FLOAT, &out);
    }
    void getParameterAt(const unsigned char* floatPlace, int& out) const
    {
        convertShaderParameterValue(ESPVT_FLOAT, floatPlace, ESPVT_INT, &out);
    }
    void getParameterAt(const unsigned char* colorfPlace, core::vector4d<float>& out) const
    {
        convertShaderParameterValue(ESPVT_COLORF, colorfPlace, ESPVT_FLOAT4, &out);
    }
    void getParameterAt(const unsigned char* float4Place, SColorf& out) const
    {
        convertShaderParameterValue(ESPVT_FLOAT4, float4Place, ESPVT_COLORF, &out);
    }

    // ---- adopting, releasing, resetting ----

    // Adopts a block filled by a byte copy: every matrix gets a cell of its own (the source
    // block keeps its cells) and every texture and light one more reference.
    void grabParameters()
    {
        getThis()->forEachParameterInternal([this](std::uint16_t id) {
            const SShaderParameterDef* def = getParameterDef(id);
            if (!def || !isReferenceValueType(def->valueType))
                return;
            for (std::uint32_t k = 0; k < def->arraySize; ++k)
            {
                unsigned char* place = valuePlace(*def, k);
                if (def->valueType == ESPVT_FLOAT4X4)
                {
                    const core::CMatrix4<float>* shared = loadParameterPointer<core::CMatrix4<float>>(place);
                    if (!shared)
                        continue;
                    core::CMatrix4<float>* own = new core::CMatrix4<float>(*shared);
                    // Without a cell of its own the value falls back to the identity rather
                    // than share the source block's cell.
                    if (!own)
                        logMatrixCellShortage(*def);
                    storeParameterPointer(place, own);
                }
                else if (def->valueType == ESPVT_LIGHT)
                    grabParameterReference(loadParameterPointer<CLight>(place));
                else
                    grabParameterReference(loadParameterPointer<ITexture>(place));
            }
        });
    }

    // Releases what the values of one parameter hold and leaves those slots null. An id that
    // names no parameter is ignored.
    void dropParameter(std::uint16_t id)
    {
        const SShaderParameterDef* def = getParameterDef(id);
        if (!def || !isReferenceValueType(def->valueType))
            return;
        for (std::uint32_t k = 0; k < def->arraySize; ++k)
            releaseSlot(def->valueType, valuePlace(*def, k));
    }

    void dropParameters()
    {
        getThis()->forEachParameterInternal([this](std::uint16_t id) { dropParameter(id); });
    }

    // Resets the first value of every parameter to its neutral value: zero for ubyte, ints
    // and float, float2 and float3; (1, 1, 1, 1) for float4, color and colorf; identity for
    // matrices; no texture or light. float2x2 and float3x3 keep theirs. Not a change.
    void initParametersToIdentity()
    {
        getThis()->forEachParameterInternal([this](std::uint16_t id) {
            const SShaderParameterDef* def = getParameterDef(id);
            if (!def || def->arraySize == 0 || def->valueType >= ESPVT_COUNT)
                return;
            unsigned char* place = valuePlace(*def, 0);
            const unsigned type = def->valueType;
            switch (type)
            {
            case ESPVT_FLOAT2X2:
            case ESPVT_FLOAT3X3:
                break;
            case ESPVT_FLOAT4:
            case ESPVT_COLORF:
            {
                const float one[4] = {1.f, 1.f, 1.f, 1.f};
                std::memcpy(place, one, sizeof(one));
                break;
            }
            case ESPVT_COLOR:
                std::memset(place, 0xFF, 4);
                break;
            default:
                if (isReferenceValueType(type))
                    releaseSlot(type, place);
                else
                    std::memset(place, 0, Inspection::ValueTypeSize[type]);
                break;
            }
        });
    }

    // ---- attribute sets ----

    // For every parameter, a group named after it holding "Type", "Value Type" and
    // "Array Size", then one attribute per value: "value" for a single value, "[0]", "[1]", …
    // otherwise. ubyte, float2x2 and float3x3 values are not written.
    void serializeAttributes(io::IAttributes* out) const
    {
        if (!out)
            return;
        getThis()->forEachParameterInternal([this, out](std::uint16_t id) {
            const SShaderParameterDef* def = getParameterDef(id);
            if (!def)
                return;
            out->push(def->name.empty() ? nullptr : def->name.c_str());
            out->addEnum("Type", def->type, getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)), true);
            out->addEnum("Value Type", def->valueType,
                         getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)), true);
            out->addInt("Array Size", static_cast<int>(def->arraySize), true);
            for (std::uint32_t k = 0; k < def->arraySize; ++k)
            {
                char name[16];
                if (def->arraySize == 1)
                    std::snprintf(name, sizeof(name), "value");
                else
                    std::snprintf(name, sizeof(name), "[%u]", static_cast<unsigned>(k));
                writeValue(out, name, *def, valuePlace(*def, k));
            }
            out->pop();
        });
    }

    // Reads every value of the current definitions back by position (the three descriptive
    // attributes first), whatever the value attributes are called. Nothing is compared and
    // the owner is not marked changed.
    void deserializeAttributes(io::IAttributes* in)
    {
        if (!in)
            return;
        getThis()->forEachParameterInternal([this, in](std::uint16_t id) {
            const SShaderParameterDef* def = getParameterDef(id);
            if (!def)
                return;
            in->push(def->name.empty() ? nullptr : def->name.c_str());
            for (std::uint32_t k = 0; k < def->arraySize; ++k)
            {
                const std::int64_t position = 3 + static_cast<std::int64_t>(k);
                if (position > 0x7FFFFFFF)
                    break;
                readValue(in, static_cast<int>(position), *def, valuePlace(*def, k));
            }
            in->pop();
        });
    }

protected:
    unsigned char* valuePlace(const SShaderParameterDef& def, std::uint32_t index)
    {
        return getParameterBlock() + def.offset +
               static_cast<std::size_t>(index) * Inspection::ValueTypeSize[def.valueType];
    }
    const unsigned char* valuePlace(const SShaderParameterDef& def, std::uint32_t index) const
    {
        return getParameterBlock() + def.offset +
               static_cast<std::size_t>(index) * Inspection::ValueTypeSize[def.valueType];
    }

private:
    template <class T>
    struct STypeTag
    {
        typedef T type;
    };

    template <class F>
    static bool withAccessorType(unsigned type, F&& f)
    {
        switch (type)
        {
        case ESPVT_INT:
            return f(STypeTag<int>());
        case ESPVT_INT2:
            return f(STypeTag<core::vector2d<int>>());
        case ESPVT_INT3:
            return f(STypeTag<core::vector3d<int>>());
        case ESPVT_INT4:
            return f(STypeTag<core::vector4d<int>>());
        case ESPVT_FLOAT:
            return f(STypeTag<float>());
        case ESPVT_FLOAT2:
            return f(STypeTag<core::vector2d<float>>());
        case ESPVT_FLOAT3:
            return f(STypeTag<core::vector3d<float>>());
        case ESPVT_FLOAT4:
            return f(STypeTag<core::vector4d<float>>());
        case ESPVT_FLOAT4X4:
            return f(STypeTag<core::CMatrix4<float>>());
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT:
            return f(STypeTag<boost::intrusive_ptr<ITexture>>());
        case ESPVT_COLOR:
            return f(STypeTag<SColor>());
        case ESPVT_COLORF:
            return f(STypeTag<SColorf>());
        case ESPVT_LIGHT:
            return f(STypeTag<boost::intrusive_ptr<CLight>>());
        default:
            return false;
        }
    }

    static constexpr bool tracksChanges() { return TOwner::TracksParameterChanges; }

    void markChanged()
    {
        if constexpr (tracksChanges())
            setDirty();
    }

    // Whether a stored value type takes values of the plain accessor type `own`.
    template <bool Convert>
    static bool accepts(unsigned stored, unsigned own)
    {
        if (stored >= ESPVT_COUNT)
            return false;
        if constexpr (Convert)
            return (Inspection::Convertions[stored] & (1u << own)) != 0;
        else
            return stored == own;
    }

    template <class T>
    static constexpr bool isTexture = std::is_same_v<T, boost::intrusive_ptr<ITexture>>;
    template <class T>
    static constexpr bool isLight = std::is_same_v<T, boost::intrusive_ptr<CLight>>;
    template <class T>
    static constexpr bool isMatrix = std::is_same_v<T, core::CMatrix4<float>>;

    // Whether the parameter's stored type takes T at all (a texture's own type is checked
    // per value).
    template <bool Convert, class T>
    static bool takesType(unsigned stored)
    {
        if constexpr (isTexture<T>)
            return isSamplerValueType(stored);
        else if constexpr (isLight<T>)
            return stored == ESPVT_LIGHT;
        else if constexpr (isMatrix<T>)
            return stored == ESPVT_FLOAT4X4;
        else
            return accepts<Convert>(stored, SIsValidSetMaterialParamaterOverload<T>::ValueType);
    }

    template <bool Convert, class T>
    bool setValue(std::uint16_t id, unsigned index, const T& value)
    {
        const SShaderParameterDef* def = getParameterDef(id);
        if (!def || !takesType<Convert, T>(def->valueType))
            return false;
        if constexpr (isTexture<T>)
            if (!textureFitsValueType(value.get(), def->valueType))
                return false;
        if (index >= def->arraySize)
            return false;
        unsigned char* place = valuePlace(*def, index);
        if constexpr (isTexture<T> || isLight<T>)
        {
            if (loadParameterPointer<typename T::element_type>(place) != value.get())
                markChanged();
            replaceReference(place, value.get());
        }
        else if constexpr (isMatrix<T>)
        {
            // Matrices are not compared: any store counts as a change.
            if (!storeMatrix(place, value))
                return false;
            markChanged();
        }
        else
            storeConverted(def->valueType, place, SIsValidSetMaterialParamaterOverload<T>::ValueType, &value);
        return true;
    }

    template <bool Convert, class T>
    bool getValue(std::uint16_t id, unsigned index, T& value) const
    {
        const SShaderParameterDef* def = getParameterDef(id);
        if (!def || !takesType<Convert, T>(def->valueType) || index >= def->arraySize)
            return false;
        readOne(def->valueType, valuePlace(*def, index), value);
        return true;
    }

    template <bool Convert, class T>
    bool setArray(std::uint16_t id, const T* values, int stride)
    {
        const SShaderParameterDef* def = getParameterDef(id);
        if (!def || !takesType<Convert, T>(def->valueType))
            return false;
        // A null array of values is refused before anything is marked; any other store marks
        // the owner once, even one of no values.
        if (!values && def->arraySize != 0)
            return false;
        markChanged();
        if (def->arraySize == 0)
            return true;
        const std::ptrdiff_t step = stride ? stride : static_cast<std::ptrdiff_t>(sizeof(T));
        const unsigned char* source = reinterpret_cast<const unsigned char*>(values);
        if constexpr (isTexture<T>)
            return setArrayParameter(*def, getParameterBlock(), values, step);
        else if constexpr (isLight<T>)
        {
            for (std::uint32_t k = 0; k < def->arraySize; ++k)
                replaceReference(valuePlace(*def, k), reinterpret_cast<const T*>(source + k * step)->get());
        }
        else if constexpr (isMatrix<T>)
        {
            for (std::uint32_t k = 0; k < def->arraySize; ++k)
                if (!storeMatrix(valuePlace(*def, k), *reinterpret_cast<const T*>(source + k * step)))
                    return false;
        }
        else
        {
            constexpr unsigned own = SIsValidSetMaterialParamaterOverload<T>::ValueType;
            if (def->valueType == own && step == static_cast<std::ptrdiff_t>(sizeof(T)))
                std::memcpy(valuePlace(*def, 0), source, static_cast<std::size_t>(def->arraySize) * sizeof(T));
            else
                for (std::uint32_t k = 0; k < def->arraySize; ++k)
                    convertShaderParameterValue(own, source + k * step, def->valueType, valuePlace(*def, k));
        }
        return true;
    }

    template <bool Convert, class T>
    bool getArray(std::uint16_t id, T* values, int stride) const
    {
        const SShaderParameterDef* def = getParameterDef(id);
        if (!def || !takesType<Convert, T>(def->valueType))
            return false;
        if (def->arraySize == 0)
            return true;
        if (!values)
            return false;
        const std::ptrdiff_t step = stride ? stride : static_cast<std::ptrdiff_t>(sizeof(T));
        unsigned char* target = reinterpret_cast<unsigned char*>(values);
        if constexpr (!isTexture<T> && !isLight<T> && !isMatrix<T>)
        {
            constexpr unsigned own = SIsValidSetMaterialParamaterOverload<T>::ValueType;
            if (def->valueType == own && step == static_cast<std::ptrdiff_t>(sizeof(T)))
            {
                std::memcpy(target, valuePlace(*def, 0), static_cast<std::size_t>(def->arraySize) * sizeof(T));
                return true;
            }
            for (std::uint32_t k = 0; k < def->arraySize; ++k)
                convertShaderParameterValue(def->valueType, valuePlace(*def, k), own, target + k * step);
        }
        else
            for (std::uint32_t k = 0; k < def->arraySize; ++k)
                readOne(def->valueType, valuePlace(*def, k), *reinterpret_cast<T*>(target + k * step));
        return true;
    }

    // Reads one value of the stored type into the caller's T (the type already checked).
    template <class T>
    void readOne(unsigned stored, const unsigned char* place, T& value) const
    {
        if constexpr (isTexture<T> || isLight<T>)
            value = T(loadParameterPointer<typename T::element_type>(place));
        else if constexpr (isMatrix<T>)
        {
            const core::CMatrix4<float>* cell = loadParameterPointer<core::CMatrix4<float>>(place);
            value = cell ? *cell : core::IdentityMatrix;
        }
        else
        {
            unsigned char converted[sizeof(T)];
            convertShaderParameterValue(stored, place, SIsValidSetMaterialParamaterOverload<T>::ValueType, converted);
            std::memcpy(static_cast<void*>(&value), converted, sizeof(T));
        }
    }

    // Converts a plain value into the stored type, marks the owner changed when it differs
    // from the stored value, and stores it.
    void storeConverted(unsigned stored, unsigned char* place, unsigned fromType, const void* from)
    {
        unsigned char converted[16];
        if (stored >= ESPVT_COUNT || Inspection::ValueTypeSize[stored] > sizeof(converted) ||
            !convertShaderParameterValue(fromType, from, stored, converted))
            return;
        if constexpr (tracksChanges())
            if (!equalShaderParameterValues(stored, place, converted))
                setDirty();
        std::memcpy(place, converted, Inspection::ValueTypeSize[stored]);
    }

    // The new object takes its reference before the old one lets go.
    template <class P>
    static void replaceReference(unsigned char* place, P* object)
    {
        P* old = loadParameterPointer<P>(place);
        grabParameterReference(object);
        storeParameterPointer(place, object);
        dropParameterReference(old);
    }

    // A matrix flagged as the identity empties the slot (its cell goes back to the pool);
    // any other goes into the slot's cell, or a new one. False when no cell can be had.
    static bool storeMatrix(unsigned char* place, const core::CMatrix4<float>& matrix)
    {
        core::CMatrix4<float>* cell = loadParameterPointer<core::CMatrix4<float>>(place);
        if (matrix.getDefinitelyIdentityMatrix())
        {
            if (cell)
            {
                delete cell;
                storeParameterPointer<core::CMatrix4<float>>(place, nullptr);
            }
            return true;
        }
        if (cell)
        {
            *cell = matrix;
            return true;
        }
        cell = new core::CMatrix4<float>(matrix);
        if (!cell)
            return false;
        storeParameterPointer(place, cell);
        return true;
    }

    static void releaseSlot(unsigned type, unsigned char* place)
    {
        if (type == ESPVT_FLOAT4X4)
            delete loadParameterPointer<core::CMatrix4<float>>(place);
        else if (type == ESPVT_LIGHT)
            dropParameterReference(loadParameterPointer<CLight>(place));
        else if (isSamplerValueType(type))
            dropParameterReference(loadParameterPointer<ITexture>(place));
        else
            return;
        storeParameterPointer<void>(place, nullptr);
    }

    static void writeValue(io::IAttributes* out, const char* name, const SShaderParameterDef& def,
                           const unsigned char* place)
    {
        switch (def.valueType)
        {
        case ESPVT_INT:
            out->addInt(name, load<int>(place), false);
            break;
        case ESPVT_INT2:
            out->addVector2di(name, load<core::vector2d<int>>(place), false);
            break;
        case ESPVT_INT3:
            out->addVector3di(name, load<core::vector3d<int>>(place), false);
            break;
        case ESPVT_INT4:
            out->addVector4di(name, load<core::vector4d<int>>(place), false);
            break;
        case ESPVT_FLOAT:
            out->addFloat(name, load<float>(place), false);
            break;
        case ESPVT_FLOAT2:
            out->addVector2d(name, load<core::vector2d<float>>(place), false);
            break;
        case ESPVT_FLOAT3:
            out->addVector3d(name, load<core::vector3d<float>>(place), false);
            break;
        case ESPVT_FLOAT4:
            out->addVector4d(name, load<core::vector4d<float>>(place), false);
            break;
        case ESPVT_FLOAT4X4:
        {
            const core::CMatrix4<float>* cell = loadParameterPointer<core::CMatrix4<float>>(place);
            out->addMatrix(name, cell ? *cell : core::IdentityMatrix, false);
            break;
        }
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT:
            out->addTexture(name, boost::intrusive_ptr<ITexture>(loadParameterPointer<ITexture>(place)), false);
            break;
        case ESPVT_COLOR:
            out->addColor(name, load<SColor>(place), false);
            break;
        case ESPVT_COLORF:
            out->addColorf(name, load<SColorf>(place), false);
            break;
        case ESPVT_LIGHT:
            out->addLight(name, boost::intrusive_ptr<CLight>(loadParameterPointer<CLight>(place)), false);
            break;
        default:
            break;
        }
    }

    static void readValue(io::IAttributes* in, int position, const SShaderParameterDef& def, unsigned char* place)
    {
        switch (def.valueType)
        {
        case ESPVT_INT:
            save(place, in->getInt(position));
            break;
        case ESPVT_INT2:
            save(place, in->getVector2di(position));
            break;
        case ESPVT_INT3:
            save(place, in->getVector3di(position));
            break;
        case ESPVT_INT4:
            save(place, in->getVector4di(position));
            break;
        case ESPVT_FLOAT:
            save(place, in->getFloat(position));
            break;
        case ESPVT_FLOAT2:
            save(place, in->getVector2d(position));
            break;
        case ESPVT_FLOAT3:
            save(place, in->getVector3d(position));
            break;
        case ESPVT_FLOAT4:
            save(place, in->getVector4d(position));
            break;
        case ESPVT_FLOAT4X4:
        {
            core::CMatrix4<float> matrix = in->getMatrix(position);
            if (!matrix.getDefinitelyIdentityMatrix() && isNearlyIdentity(matrix))
                matrix.makeIdentity();
            storeMatrix(place, matrix);
            break;
        }
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT:
            replaceReference(place, in->getTexture(position).get());
            break;
        case ESPVT_COLOR:
            save(place, in->getColor(position));
            break;
        case ESPVT_COLORF:
            save(place, in->getColorf(position));
            break;
        case ESPVT_LIGHT:
            replaceReference(place, in->getLight(position).get());
            break;
        default:
            break;
        }
    }

    static bool isNearlyIdentity(const core::CMatrix4<float>& matrix)
    {
        for (int i = 0; i < 16; ++i)
        {
            const float expected = (i % 5 == 0) ? 1.f : 0.f;
            const float v = matrix[static_cast<std::size_t>(i)];
            if (!(v >= expected - 0.000001f && v <= expected + 0.000001f))
                return false;
        }
        return true;
    }

    template <class V>
    static V load(const unsigned char* place)
    {
        V value;
        std::memcpy(static_cast<void*>(&value), place, sizeof(V));
        return value;
    }

    template <class V>
    static void save(unsigned char* place, const V& value)
    {
        std::memcpy(place, static_cast<const void*>(&value), sizeof(V));
    }
};

} // namespace detail
} // namespace video
} // namespace korin
