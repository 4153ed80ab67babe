/*
 * Keeps named shader parameters in a single growing byte buffer, where each definition records the
 * offset of its value. Adding a parameter appends to the end of the used part and may move the
 * buffer, so pointers into it do not survive an addition or a pack, while ids and offsets do.
 * Removal frees the id but not the bytes, and the used size never shrinks. Use counts start at 1
 * for the manager's own hold, and only parameters at that count can be removed. Saving writes
 * definitions before values, and loading follows the same order so that the values find their
 * parameters.
 */
#include "engine/video/CGlobalMaterialParameterManager.h"

#include <cstring>

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"

namespace korin {
namespace video {

namespace {

// Offsets are 32-bit, so the used part of the buffer must stay below 4 GiB.
constexpr std::uint64_t MaxBufferSize = 0xFFFFFFFFull;

const char* const* parameterTypeNames() { return getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)); }
const char* const* valueTypeNames() { return getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)); }

// Missing options count as no flags, so definitions and values are both handled.
bool valuesOnly(const io::SAttributeReadWriteOptions* options)
{
    return options && (options->Flags & io::EARWF_FOR_EDITOR);
}

} // namespace

CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* driver)
    : Driver(driver), Buffer(nullptr), Used(0), Capacity(0), Compact(1), Packed(1), AutoPacking(1)
{
}

CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager()
{
    // The references that values hold are the driver's to release with clearParameters
    // before the manager goes; the definitions' names go with the collection.
    delete[] Buffer;
}

// The capacity must be at least Used, since all used bytes are copied. The old array is freed only
// after the copy, and offsets stay valid because the bytes keep their positions. A capacity of 0
// leaves a null buffer.
bool CGlobalMaterialParameterManager::reallocate(std::uint64_t capacity)
{
    unsigned char* fresh = nullptr;
    if (capacity)
    {
        fresh = new unsigned char[static_cast<std::size_t>(capacity)];
        if (!fresh)
            return false;
        // Zeroing the tail is what gives later parameters their zeroed value area: addParameter
        // does not clear the bytes it hands out.
        std::memset(fresh, 0, static_cast<std::size_t>(capacity));
        if (Used)
            std::memcpy(fresh, Buffer, Used);
    }
    delete[] Buffer;
    Buffer = fresh;
    Capacity = static_cast<std::uint32_t>(capacity);
    return true;
}

std::uint16_t CGlobalMaterialParameterManager::addParameter(const char* name, E_SHADER_PARAMETER_TYPE type,
                                                            E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                                            std::uint32_t arraySize, std::uint8_t auxIndex)
{
    if (!name || !*name)
    {
        os::Printer::log("addParameter", "invalid parameter name", ELL_ERROR);
        return InvalidId;
    }
    // The name is looked up before the other arguments are checked, so a known name returns its id
    // even with an unusable type or an array size of 0.
    const std::uint16_t existing = getId(name);
    if (existing != InvalidId)
    {
        os::Printer::log("Global parameter exists already", name, ELL_WARNING);
        return existing;
    }
    if (static_cast<unsigned>(type) >= ESPT_COUNT)
    {
        os::Printer::log(name, "unknown parameter type", ELL_ERROR);
        return InvalidId;
    }
    if (static_cast<unsigned>(valueType) >= ESPVT_COUNT)
    {
        os::Printer::log(name, "unknown parameter value type", ELL_ERROR);
        return InvalidId;
    }
    if (arraySize == 0)
    {
        os::Printer::log(name, "null array size", ELL_ERROR);
        return InvalidId;
    }

    SShaderParameterDef def;
    def.name = name;
    // A definition without a name marks a free id in this collection, so one must not be inserted
    // as a real parameter.
    if (def.name.empty())
    {
        os::Printer::log("addParameter", "invalid parameter name", ELL_ERROR);
        return InvalidId;
    }

    // Computed in 64 bits so that a large array size cannot wrap around and slip under the limit
    // below.
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(arraySize) * detail::SShaderParameterTypeInspection::ValueTypeSize[valueType];
    const std::uint64_t needed = Used + bytes;
    if (needed > MaxBufferSize)
    {
        os::Printer::log(name, "parameter value area too large", ELL_ERROR);
        return InvalidId;
    }
    if (needed > Capacity)
    {
        // Doubles from the current capacity, or from 1 for an empty buffer, so repeated additions
        // seldom reallocate. A first value of 12 bytes gives 1, 2, 4, 8, 16; adding 16 more needs
        // 28 bytes and gives 32.
        std::uint64_t capacity = Capacity ? Capacity : 1;
        while (capacity < needed)
            capacity *= 2;
        // Doubling can overshoot the limit even when the need does not: from 2 GiB it reaches 4
        // GiB, one byte too many for 32 bits. The exact need, already checked, is used instead.
        if (capacity > MaxBufferSize)
            capacity = needed;
        if (!reallocate(capacity))
        {
            os::Printer::log(name, "out of memory for the parameter value", ELL_ERROR);
            return InvalidId;
        }
    }

    def.type = static_cast<std::uint16_t>(type);
    def.valueType = static_cast<std::uint8_t>(valueType);
    def.auxIndex = auxIndex;
    def.arraySize = arraySize;
    def.offset = Used;
    // The definition keeps the interned name alive, so the collection can key on its text.
    const std::uint16_t id = insert(def.name.c_str(), def, false);
    if (id == InvalidId)
        return InvalidId;
    // Used moves on only after the insertion succeeded; a failed one leaves the area free for the
    // next parameter, though the buffer may have grown.
    Used = static_cast<std::uint32_t>(needed);
    // With a capacity of 16, a used size of 12 leaves spare room for pack to trim, while a used
    // size of 16 counts as packed.
    Packed = Capacity == Used ? 1 : 0;
    return id;
}

void CGlobalMaterialParameterManager::grabInternal(std::uint16_t id)
{
    if (getParameterDef(id))
        ++getProperties(id).UseCount;
}

void CGlobalMaterialParameterManager::dropInternal(std::uint16_t id)
{
    // The count stops at 1: from 3, two drops bring it to 1 and further drops change nothing. At 1
    // the parameter is no longer in use and may be removed.
    if (getParameterDef(id) && getProperties(id).UseCount > 1)
        --getProperties(id).UseCount;
}

void CGlobalMaterialParameterManager::onRemove(std::uint16_t id, SShaderParameterDef&,
                                               detail::globalmaterialparametermanager::SPropeties&)
{
    // Releases what the value holds, such as a texture, since the bytes stay in the buffer after
    // the definition is gone and nothing would release it later.
    dropParameter(id);
}

bool CGlobalMaterialParameterManager::remove(std::uint16_t id)
{
    // The collection refuses a parameter that is still held, and then Compact stays as it was.
    if (!SParameterCollection::remove(id, false))
        return false;
    // Nothing sets this back to 1, so after the first successful removal pack no longer does
    // anything for this manager.
    Compact = 0;
    return true;
}

unsigned CGlobalMaterialParameterManager::removeUnused()
{
    const unsigned removed = SParameterCollection::removeAll(false);
    if (removed)
        Compact = 0;
    return removed;
}

// Despite the name, parameters held by others stay, exactly as in removeUnused.
unsigned CGlobalMaterialParameterManager::removeAll() { return removeUnused(); }

void CGlobalMaterialParameterManager::clearParameters() { dropParameters(); }

void CGlobalMaterialParameterManager::pack()
{
    if (!Compact || Packed)
        return;
    // Trims to the used size, for example from 16 bytes to 12. Packed is set only when the new
    // array was obtained; otherwise the old buffer remains in place.
    if (reallocate(Used))
        Packed = 1;
}

void CGlobalMaterialParameterManager::setAutoPacking(bool on)
{
    // Only a change from off to on packs. The flag starts as on, so a first call with true does
    // nothing.
    const bool was = AutoPacking != 0;
    AutoPacking = on ? 1 : 0;
    if (on && !was)
        pack();
}

void CGlobalMaterialParameterManager::serializeAttributes(io::IAttributes* out,
                                                          io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    if (valuesOnly(options))
    {
        Values::serializeAttributes(out);
        return;
    }
    out->push("Definitions");
    out->addInt("ParameterCount", size(), false);
    // Groups are numbered consecutively rather than by id, because removed ids leave gaps and the
    // reader counts from 0. The ids are not stored, so a parameter may get another id when loaded.
    unsigned number = 0;
    for (const_id_iterator it = idBegin(); it != idEnd(); ++it, ++number)
    {
        const SShaderParameterDef& def = get(it->second.Id);
        out->push("Param_", static_cast<int>(number));
        out->addString("Name", def.name.c_str(), false);
        out->addEnum("Type", def.type, parameterTypeNames(), false);
        out->addEnum("ValueType", def.valueType, valueTypeNames(), false);
        out->addInt("ArraySize", static_cast<int>(def.arraySize), false);
        out->pop();
    }
    out->pop();

    out->push("Content");
    Values::serializeAttributes(out);
    out->pop();
}

void CGlobalMaterialParameterManager::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    if (valuesOnly(options))
    {
        Values::deserializeAttributes(in);
        return;
    }
    in->push("Definitions");
    int count = in->getInt("ParameterCount");
    // Each definition is a group of its own: a count beyond them describes nothing.
    if (count > in->getGroupsCount())
        count = in->getGroupsCount();
    // A negative count runs no iteration. A definition that addParameter refuses is only logged,
    // and the next ones are still read.
    for (int i = 0; i < count; ++i)
    {
        in->push("Param_", i);
        const core::stringc name = in->getString("Name");
        const int type = in->getEnum("Type", parameterTypeNames());
        const int valueType = in->getEnum("ValueType", valueTypeNames());
        const int arraySize = in->getInt("ArraySize");
        // A negative array size becomes 0, which addParameter refuses for a new name, instead of
        // turning into a huge unsigned number. The auxiliary index is not part of the saved data,
        // so new parameters get 255.
        addParameter(name.c_str(), static_cast<E_SHADER_PARAMETER_TYPE>(type < 0 ? ESPT_UNKNOWN : type),
                     static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(valueType < 0 ? ESPVT_UNKNOWN : valueType),
                     arraySize < 0 ? 0u : static_cast<std::uint32_t>(arraySize), 255);
        in->pop();
    }
    in->pop();

    // Read last, because the values need the definitions and buffer areas created above.
    in->push("Content");
    Values::deserializeAttributes(in);
    in->pop();
}

} // namespace video
} // namespace korin
