#pragma once
// The shader parameters shared by every material instead of being kept per material: the
// driver's dynamic lights, the scene's ambient light, the fog values and the globals that
// effects declare. Each has a name, a 16-bit id, a definition and one value area in a single
// buffer; renderers bind uniforms to global ids and hold the parameters they bind.

#include <cstdint>

#include "engine/core/SIDedCollection.h"
#include "engine/video/IMaterialParameters.h"
#include "engine/video/SShaderParameterDef.h"

namespace korin {
namespace io {
struct SAttributeReadWriteOptions;
}

namespace video {

class IVideoDriver;
class CGlobalMaterialParameterManager;

namespace detail {
namespace globalmaterialparametermanager {

// Per name: how many hold the parameter. The manager's own hold makes it 1.
struct SPropeties
{
    std::int32_t UseCount = 1;
};

// A free id holds a definition without a name; a parameter is in use while anybody but the
// manager holds it.
struct SParameterDefTraits
{
    static const SShaderParameterDef& empty()
    {
        static const SShaderParameterDef none;
        return none;
    }
    static bool isEmpty(const SShaderParameterDef& value) { return value.name.empty(); }
    static bool isInUse(const SShaderParameterDef&, const SPropeties& properties) { return properties.UseCount > 1; }
};

typedef core::detail::SIDedCollection<SShaderParameterDef, std::uint16_t, SPropeties, SParameterDefTraits>
    SParameterCollection;

} // namespace globalmaterialparametermanager
} // namespace detail

class CGlobalMaterialParameterManager
    : public detail::IMaterialParameters<CGlobalMaterialParameterManager,
                                         detail::globalmaterialparametermanager::SParameterCollection>
{
public:
    typedef detail::globalmaterialparametermanager::SParameterCollection SParameterCollection;

    explicit CGlobalMaterialParameterManager(IVideoDriver* driver);
    // Frees the value buffer and the definitions. What the values still hold is not let go
    // here: the owner releases it with clearParameters first.
    ~CGlobalMaterialParameterManager() override;

    // Adds a parameter with its value area at the end of the buffer (zeroed) and returns its
    // id, or the id of the parameter that already has that name (with a warning; the other
    // arguments are then ignored). 0xFFFF, with an error line, for a null or empty name, an
    // unknown type or value type, an array size of 0 or a value area that cannot be had.
    std::uint16_t addParameter(const char* name, E_SHADER_PARAMETER_TYPE type, E_SHADER_PARAMETER_VALUE_TYPE valueType,
                               std::uint32_t arraySize, std::uint8_t auxIndex);

    // One more or one fewer holder of the parameter; ids without a parameter are ignored,
    // and the manager's own hold is never given up this way.
    void grabInternal(std::uint16_t id);
    void dropInternal(std::uint16_t id);

    // Remove only parameters that nobody but the manager holds, releasing what their values
    // hold first. A removed value area stays a hole in the buffer.
    bool remove(std::uint16_t id);
    unsigned removeUnused();
    unsigned removeAll();

    // Releases every texture, light and matrix held in the values.
    void clearParameters();

    // Trims the buffer to its used size, unless a removal has left holes in it.
    void pack();
    // Turning it on packs the buffer.
    void setAutoPacking(bool on);

    // The definitions (group "Definitions") and the values (group "Content"); with options
    // whose flags hold 2, the values alone.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const;
    // Adds the parameters of "Definitions" (a name already present keeps its definition) and
    // reads the values of "Content"; with options whose flags hold 2, the values alone.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr);

    IVideoDriver* getDriver() const { return Driver; }
    std::uint32_t getValueBufferSize() const { return Used; }
    std::uint32_t getValueBufferCapacity() const { return Capacity; }

    // ---- what the parameter-block template asks of its owner ----
    static constexpr bool TracksParameterChanges = false;
    const SShaderParameterDef* getParameterDefInternal(std::uint16_t id) const
    {
        const SShaderParameterDef& def = get(id);
        return def.name.empty() ? nullptr : &def;
    }
    unsigned char* getParameterBlockInternal() { return Buffer; }
    const unsigned char* getParameterBlockInternal() const { return Buffer; }
    void setDirtyInternal() {}
    // The registered parameters in the order of their names.
    template <class F>
    void forEachParameterInternal(F&& visit) const
    {
        for (const_id_iterator it = idBegin(); it != idEnd(); ++it)
            visit(it->second.Id);
    }

protected:
    void onRemove(std::uint16_t id, SShaderParameterDef& value,
                  detail::globalmaterialparametermanager::SPropeties& properties) override;

private:
    typedef detail::IMaterialParameters<CGlobalMaterialParameterManager, SParameterCollection> Values;

    // Moves the used bytes into an array of exactly `capacity` bytes, the rest zeroed.
    bool reallocate(std::uint64_t capacity);

    IVideoDriver* Driver;
    unsigned char* Buffer;
    std::uint32_t Used;
    std::uint32_t Capacity;
    // No parameter has ever been removed.
    std::uint8_t Compact;
    // The capacity equals the used size.
    std::uint8_t Packed;
    std::uint8_t AutoPacking;
};

} // namespace video
} // namespace korin
