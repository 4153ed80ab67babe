/*
 * Implements what shaders have in common: finding parameters and vertex attributes in their
 * definition tables, writing those tables to an attribute set and reading them back, and sharing
 * batch bakers. Nothing here creates a definition, so the lookups and both serializers walk
 * whatever tables the shader already has. Bakers sit in one process-wide map by key; a shader
 * joins one through initBatchBaker and leaves it through releaseBatchBaker, which the destructor
 * runs after telling the driver.
 */
#include "engine/video/IShader.h"

#include "engine/io/IAttributes.h"
#include "engine/video/CGenericBaker.h"
#include "engine/video/EVideoEnumNames.h"
#include "engine/video/IVideoDriver.h"

namespace korin {

// An entry stays when a shader releases its baker, so a later shader with the same key gets the
// same baker again.
video::SBakerMap BakerMap;

namespace video {

namespace {

// Both serializers use these as group names, so changing one makes data written earlier unreadable
// for that stage.
const char* const StageGroupNames[ESS_COUNT] = {"Stage 0", "Stage 1"};

// The null pointer only carries a type, which picks the overload for the enum.
const char* const* parameterTypeNames() { return getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)); }
const char* const* valueTypeNames() { return getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)); }

} // namespace

IShader::IShader(std::uint16_t id, const char* name, IVideoDriver* driver)
    : IReferenceCounted(0), Driver(driver), Name(name ? name : ""), VertexAttributeDefs(nullptr),
      VertexAttributeMask(0), VertexAttributeCount(0), LowestLightIndex(255), Valid(1), ID(id)
{
}

IShader::~IShader()
{
    // The driver hears of it while the shader still holds everything it had, so that it can
    // forget the shader (or a batch baked with its baker) before any of it goes.
    if (Driver)
        Driver->onShaderDestroyed(this);
    releaseBatchBaker();
}

void IShader::releaseBatchBaker() const
{
    // The process-wide map only holds generic bakers (made below); let the shared one forget
    // this shader so that it never reads a destroyed one.
    if (!BatchBaker)
        return;
    CGenericBaker* baker = static_cast<CGenericBaker*>(BatchBaker.get());
    // A baker shared by key may be serving another shader, whose pointer must stay.
    if (baker->getShader() == this)
        baker->setShader(nullptr);
    BatchBaker = nullptr;
}

// Shaders with equal keys share one baker, and the first stays its shader until it releases it. If
// A and then B use key 7, the baker holds A; once A lets go it holds none, and the next call with
// key 7 puts its own shader there.
void IShader::initBatchBaker(std::uint32_t key) const
{
    SBakerMap::iterator found = BakerMap.find(key);
    if (found == BakerMap.end())
    {
        IBatchBaker* baker = new CGenericBaker(this);
        if (!baker)
            return;
        found = BakerMap.insert(SBakerMap::value_type(key, baker)).first;
    }
    CGenericBaker* baker = static_cast<CGenericBaker*>(found->second);
    if (!baker->getShader())
        baker->setShader(this);
    BatchBaker = found->second;
}

// Searches upward from start, so passing the last result plus one finds the next parameter of that
// type: with matches at 1 and 4, start 0 gives 1 and start 2 gives 4. A start past the end gives
// NoParameter.
std::uint16_t IShader::getParameterID(E_SHADER_PARAMETER_TYPE type, E_SHADER_STAGE stage, std::uint16_t start) const
{
    if (stage >= ESS_COUNT)
        return NoParameter;
    const SParameterTable& table = Parameters[stage];
    for (std::uint32_t i = start; i < table.Count; ++i)
        if (table.Defs[i].type == type)
            return static_cast<std::uint16_t>(i);
    return NoParameter;
}

std::uint16_t IShader::getParameterID(const char* name, E_SHADER_STAGE stage, std::uint16_t start) const
{
    if (stage >= ESS_COUNT || start >= Parameters[stage].Count)
        return NoParameter;
    // Interned names compare by their entry; one never interned names nothing here.
    const core::SSharedString::SData* entry = core::SSharedString::SData::get(name, false);
    if (!entry)
        return NoParameter;
    // Built only after the lookup succeeded, so a name without an entry has already returned.
    const core::SSharedString held(name);
    const SParameterTable& table = Parameters[stage];
    for (std::uint32_t i = start; i < table.Count; ++i)
        if (table.Defs[i].name.getData() == held.getData())
            return static_cast<std::uint16_t>(i);
    return NoParameter;
}

// The result is a position in VertexAttributeDefs, not the definition's own index field. Check for
// 255, meaning no match, before indexing with it.
std::uint8_t IShader::getVertexAttributeDefIndex(E_VERTEX_ATTRIBUTE attribute) const
{
    for (std::uint32_t i = 0; i < VertexAttributeCount; ++i)
        if (VertexAttributeDefs[i].attribute == attribute)
            return static_cast<std::uint8_t>(i);
    return 255;
}

void IShader::serializeAttributes(io::IAttributes* out) const
{
    if (!out)
        return;
    out->addString("Name", Name.c_str(), true);

    out->push("Vertex Attributes");
    for (std::uint32_t i = 0; i < VertexAttributeCount; ++i)
    {
        const SShaderVertexAttributeDef& def = VertexAttributeDefs[i];
        out->push(def.name.c_str());
        out->addEnum("Type", def.attribute, getStrings<E_VERTEX_ATTRIBUTE>(), false);
        out->addInt("Index", def.index, false);
        out->pop();
    }
    out->pop();

    out->addInt("VertexAttributeMask", static_cast<int>(VertexAttributeMask), true);

    for (int stage = 0; stage < ESS_COUNT; ++stage)
    {
        const SParameterTable& table = Parameters[stage];
        // The count goes beside the "Parameters" group, not into it, so that group holds nothing
        // but one subgroup per definition. The reader must open the same groups in the same
        // nesting.
        out->push(StageGroupNames[stage]);
        out->addInt("ParameterCount", table.Count, true);
        out->push("Parameters");
        for (std::uint32_t i = 0; i < table.Count; ++i)
        {
            const SShaderParameterDef& def = table.Defs[i];
            out->push(def.name.c_str());
            out->addEnum("Type", def.type, parameterTypeNames(), false);
            out->addEnum("ValueType", def.valueType, valueTypeNames(), true);
            out->addInt("SubID", def.auxIndex, false);
            out->addInt("ArraySize", static_cast<int>(def.arraySize), true);
            out->addInt("Index", static_cast<int>(def.offset), true);
            out->pop();
        }
        out->pop();
        out->pop();
    }
}

// Updates existing definitions in place, finding each by its name, so the tables must be set up
// first. Value types, array sizes and offsets keep what the shader already has.
void IShader::deserializeAttributes(io::IAttributes* in)
{
    if (!in)
        return;
    Name = in->getString("Name");

    in->push("Vertex Attributes");
    std::uint32_t mask = 0;
    for (std::uint32_t i = 0; i < VertexAttributeCount; ++i)
    {
        SShaderVertexAttributeDef& def = VertexAttributeDefs[i];
        in->push(def.name.c_str());
        def.attribute = static_cast<std::uint16_t>(in->getEnum("Type", getStrings<E_VERTEX_ATTRIBUTE>()));
        def.index = static_cast<std::uint16_t>(in->getInt("Index"));
        // Shifting a 32-bit value by 32 or more is undefined, so such an attribute gets no bit.
        if (def.attribute < 32)
            mask |= 1u << def.attribute;
        in->pop();
    }
    in->pop();
    VertexAttributeMask = mask;

    // The parameters are read back from the group the writer names "Parameters": for every
    // definition the shader has, its type and sub-index.
    for (int stage = 0; stage < ESS_COUNT; ++stage)
    {
        SParameterTable& table = Parameters[stage];
        if (!table.Defs || table.Count == 0)
            continue;
        in->push(StageGroupNames[stage]);
        in->push("Parameters");
        for (std::uint32_t i = 0; i < table.Count; ++i)
        {
            SShaderParameterDef& def = table.Defs[i];
            in->push(def.name.c_str());
            const int type = in->getEnum("Type", parameterTypeNames());
            // A negative enum value would wrap in the unsigned field, -1 becoming 65535, so it is
            // stored as ESPT_UNKNOWN.
            def.type = static_cast<std::uint16_t>(type < 0 ? ESPT_UNKNOWN : type);
            // Only the low byte fits the field: 258 is kept as 2.
            def.auxIndex = static_cast<std::uint8_t>(in->getInt("SubID") & 0xFF);
            in->pop();
        }
        in->pop();
        in->pop();
    }

    VertexAttributeMask = static_cast<std::uint32_t>(in->getInt("VertexAttributeMask"));
}

} // namespace video
} // namespace korin
