/*
 * Builds, reads and frees material renderers that live in one memory block: header, techniques,
 * parameter definitions, default values, passes, bindings and name, each at an offset computed up
 * front. allocate copies the builder's finished description into that block, sorts the bindings of
 * a pass by kind and takes references on the global parameters they use. Dropping the last
 * reference runs destroy, which undoes this in an order that keeps alive what it still needs. Name
 * lookups compare interned strings by address, and attribute reading and writing walk techniques
 * and passes in the same nested groups.
 */
#include "engine/video/CMaterialRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/processBuffer.h"
#include "engine/io/IAttributes.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

namespace {

constexpr std::uint64_t Align = alignof(std::max_align_t);

// Rounds up to a multiple of Align, which must be a power of two for the mask to work: with 16, 40
// becomes 48 and 48 stays 48.
std::uint64_t alignUp(std::uint64_t n) { return (n + Align - 1) & ~(Align - 1); }

// Parameters of these types go into the second binding group of a pass, apart from the plain
// values; allocate counts them in drawBindingCount.
bool isDrawBoundType(std::uint16_t type)
{
    return type == ESPT_TEXTURE || type == ESPT_LIGHT || type == ESPT_TEXTURE_BIAS;
}

// Null without a driver, so callers test the result before they grab or drop a global.
CGlobalMaterialParameterManager* globals(IVideoDriver* driver)
{
    return driver ? driver->getGlobalMaterialParameterManager() : nullptr;
}

} // namespace

std::uint32_t getBindableParameterCount(const IShader* shader)
{
    if (!shader)
        return 0;
    std::uint32_t n = 0;
    for (int s = 0; s < ESS_COUNT; ++s)
    {
        const E_SHADER_STAGE stage = static_cast<E_SHADER_STAGE>(s);
        const std::uint16_t count = shader->getParameterCount(stage);
        const std::uint16_t first = shader->getFirstBindableParameter(stage);
        // A stage whose first bindable index is at or past its count adds nothing; without the
        // test the negative difference would wrap the unsigned sum. With 6 uniforms, bindable from
        // 2, a stage adds 4.
        if (count > first)
            n += count - first;
    }
    return n;
}

// Sizes everything first, makes one allocation and then constructs each part in place. The offsets
// are 64-bit so that the limits can be tested before anything is narrowed. Returns null for more
// than 255 techniques or a block past 0x7FFFFFFF bytes. Techniques, passes, definitions and
// entries are copied, so the caller's lists may go once this returns.
boost::intrusive_ptr<CMaterialRenderer>
CMaterialRenderer::allocate(IVideoDriver* driver, std::uint16_t id, const char* name,
                            const detail::material_renderer_manager::STechniqueList& techniques,
                            std::uint16_t parameterCount, const SShaderParameterDef* const* parameters,
                            std::uint32_t parameterBlockSize, std::uint16_t bindingEntryCount,
                            const std::uint16_t* bindingEntries)
{
    if (!name)
        name = "";
    std::uint64_t passCount = 0;
    for (const auto& technique : techniques)
        passCount += technique.passCount;
    // Each entry takes 2 bytes as an index and 4 as a binding record; the sum is rounded up to a
    // multiple of 4, so 3 entries make 18 bytes and take 20.
    const std::uint64_t bindingArea = (6ull * bindingEntryCount + 3) & ~3ull;
    const std::uint64_t nameLength = std::strlen(name);

    const std::uint64_t techniquesAt = alignUp(sizeof(CMaterialRenderer));
    const std::uint64_t defsAt = alignUp(techniquesAt + techniques.size() * sizeof(STechnique));
    const std::uint64_t blockAt = alignUp(defsAt + std::uint64_t(parameterCount) * sizeof(SShaderParameterDef));
    const std::uint64_t passesAt = alignUp(blockAt + parameterBlockSize);
    const std::uint64_t bindingsAt = alignUp(passesAt + passCount * sizeof(SRenderPass));
    const std::uint64_t nameAt = bindingsAt + bindingArea;
    const std::uint64_t total = nameAt + nameLength + 1;
    if (techniques.size() > 0xFF || total > 0x7FFFFFFFull)
        return nullptr;

    unsigned char* memory = new unsigned char[total];
    if (!memory)
        return nullptr;
    std::memset(memory, 0, total);
    CMaterialRenderer* r = new (memory) CMaterialRenderer();
    r->Driver = driver;
    r->ID = id;
    r->ParameterCount = parameterCount;
    r->TechniqueCount = static_cast<std::uint8_t>(techniques.size());
    r->ParameterBlockSize = parameterBlockSize;
    r->TotalPassCount = static_cast<std::uint32_t>(passCount);
    r->Techniques = reinterpret_cast<STechnique*>(memory + techniquesAt);
    r->ParameterDefs = reinterpret_cast<SShaderParameterDef*>(memory + defsAt);
    r->ParameterBlock = memory + blockAt;
    r->Passes = reinterpret_cast<SRenderPass*>(memory + passesAt);
    unsigned char* bindingWrite = memory + bindingsAt;
    std::uint32_t read = 0;

    // Definitions first: the binding partition looks at their types.
    for (std::uint16_t p = 0; p < parameterCount; ++p)
    {
        // Constructed in place, so that the explicit destructor call in destroy has a live object
        // to end.
        SShaderParameterDef* def = new (&r->ParameterDefs[p]) SShaderParameterDef(*parameters[p]);
        (void)def;
    }

    CGlobalMaterialParameterManager* globalManager = globals(driver);
    // Runs on through all techniques, so Passes is one flat array and a technique points at its
    // own first pass in it.
    SRenderPass* pass = r->Passes;
    for (std::size_t t = 0; t < techniques.size(); ++t)
    {
        const auto& source = techniques[t];
        STechnique* technique = new (&r->Techniques[t]) STechnique();
        technique->name = source.name;
        technique->passCount = source.passCount;
        technique->passes = pass;
        for (std::uint8_t i = 0; i < source.passCount; ++i, ++pass)
        {
            const SRenderPass& from = source.passes[i];
            new (pass) SRenderPass();
            pass->renderState = from.renderState;
            pass->shader = from.shader;
            const std::uint32_t n = getBindableParameterCount(from.shader.get());
            // A pass gets bindings only if the builder set its index pointer, its shader has
            // bindable uniforms and enough entries are left. read moves on only for such passes,
            // so the entries must come in this same technique and pass order.
            if (from.parameterIndices && n > 0 && read + n <= bindingEntryCount)
            {
                std::uint16_t* indices = reinterpret_cast<std::uint16_t*>(bindingWrite);
                std::memcpy(indices, bindingEntries + read, n * sizeof(std::uint16_t));
                read += n;
                // Each pass owns 6n bytes here: n indices of 2 bytes, directly followed by n
                // records of 4.
                SShaderParameterBinding* records = reinterpret_cast<SShaderParameterBinding*>(bindingWrite + 2 * n);
                bindingWrite += 6 * n;

                // Records in stage and uniform order, then split stably into: plain material
                // values; textures, lights and texture biases; globals.
                core::SScopedEnableProcessBufferHeapExcess excess;
                SShaderParameterBinding* scratch =
                    static_cast<SShaderParameterBinding*>(core::allocProcessBuffer(static_cast<int>(n * sizeof(SShaderParameterBinding))));
                std::uint32_t k = 0;
                for (int s = 0; s < ESS_COUNT; ++s)
                {
                    const E_SHADER_STAGE stage = static_cast<E_SHADER_STAGE>(s);
                    for (std::uint16_t u = from.shader->getFirstBindableParameter(stage);
                         u < from.shader->getParameterCount(stage); ++u, ++k)
                    {
                        const std::uint16_t e = indices[k];
                        // The stage sits in the top bit above the uniform's index: uniform 3 of
                        // stage 1 becomes 0x8003.
                        scratch[k].shaderParameter = static_cast<std::uint16_t>(s * 0x8000 + u);
                        scratch[k].parameter = e;
                        // One reference per entry, repeats included; destroy drops them entry by
                        // entry to match.
                        if ((e & RenderPassGlobalParameterBit) && globalManager)
                            globalManager->grabInternal(e & 0x7FFF);
                    }
                }
                std::uint32_t w = 0;
                std::uint16_t groupSizes[2] = {0, 0};
                // One sweep per group keeps the order inside each group. Entries float, texture,
                // global, float come out as float, float, texture, global, with group sizes 2 and
                // 1; the globals are whatever remains of n.
                for (int group = 0; group < 3; ++group)
                {
                    for (std::uint32_t j = 0; j < n; ++j)
                    {
                        const std::uint16_t e = scratch[j].parameter;
                        int g;
                        if (e & RenderPassGlobalParameterBit)
                            g = 2;
                        else
                            g = (e < parameterCount && isDrawBoundType(r->ParameterDefs[e].type)) ? 1 : 0;
                        if (g != group)
                            continue;
                        records[w] = scratch[j];
                        // The record's place already tells that it is a global, so the flag bit
                        // comes off. parameterIndices keeps the bit, which destroy needs to find
                        // the globals again.
                        if (g == 2)
                            records[w].parameter = static_cast<std::uint16_t>(e & 0x7FFF);
                        else
                            ++groupSizes[g];
                        ++w;
                    }
                }
                core::releaseProcessBuffer(scratch);
                pass->parameterIndices = indices;
                pass->bindings = records;
                pass->materialBindingCount = groupSizes[0];
                pass->drawBindingCount = groupSizes[1];
            }
            // Starts marked, just as setRenderState leaves a changed pass, so the state counts as
            // not yet applied.
            pass->stateDirty = 1;
        }
    }

    r->Name = reinterpret_cast<char*>(memory + nameAt);
    std::memcpy(r->Name, name, nameLength + 1);
    return boost::intrusive_ptr<CMaterialRenderer>(r);
}

void intrusive_ptr_release(const CMaterialRenderer* renderer)
{
    // The count starts at zero and the first intrusive_ptr raises it to one; the renderer ends
    // itself when the last holder lets go.
    if (--renderer->ReferenceCounter == 0)
        const_cast<CMaterialRenderer*>(renderer)->destroy();
}

void CMaterialRenderer::destroy()
{
    // The values go first, while the definitions that describe them and the block that holds them
    // still exist.
    dropParameters();
    CGlobalMaterialParameterManager* globalManager = globals(Driver);
    for (std::uint8_t t = 0; t < TechniqueCount; ++t)
    {
        STechnique& technique = Techniques[t];
        for (std::uint8_t p = 0; p < technique.passCount; ++p)
        {
            SRenderPass& pass = technique.passes[p];
            if (globalManager && pass.parameterIndices)
            {
                // The entry count comes from the shader, so this has to run before the pass, and
                // with it the hold on the shader, is destroyed.
                const std::uint32_t n = getBindableParameterCount(pass.shader.get());
                for (std::uint32_t k = 0; k < n; ++k)
                    if (pass.parameterIndices[k] & RenderPassGlobalParameterBit)
                        globalManager->dropInternal(pass.parameterIndices[k] & 0x7FFF);
            }
            pass.~SRenderPass();
        }
    }
    for (std::uint8_t t = 0; t < TechniqueCount; ++t)
        Techniques[t].~STechnique();
    for (std::uint16_t p = 0; p < ParameterCount; ++p)
        ParameterDefs[p].~SShaderParameterDef();
    // The header was placed at the start of the block, so the object's own address is also what
    // new[] returned. The destructor is called by hand because delete[] on bytes runs none.
    unsigned char* memory = reinterpret_cast<unsigned char*>(this);
    this->~CMaterialRenderer();
    delete[] memory;
}

std::uint8_t CMaterialRenderer::getTechniqueID(const char* name) const
{
    // The false asks for a lookup that does not add the name. Equal interned strings share one
    // entry, so comparing addresses below is enough.
    const core::detail::SSharedStringHeapEntry::SData* data =
        name ? core::detail::SSharedStringHeapEntry::SData::get(name, false) : nullptr;
    if (!data)
        return NoTechnique;
    for (std::uint8_t t = 0; t < TechniqueCount; ++t)
        if (Techniques[t].name.getData() == data)
            return t;
    return NoTechnique;
}

std::uint16_t CMaterialRenderer::getParameterID(const char* name, std::uint16_t start) const
{
    if (start >= ParameterCount || !name)
        return NoParameter;
    const core::detail::SSharedStringHeapEntry::SData* data = core::detail::SSharedStringHeapEntry::SData::get(name, false);
    if (!data)
        return NoParameter;
    for (std::uint16_t p = start; p < ParameterCount; ++p)
        if (ParameterDefs[p].name.getData() == data)
            return p;
    return NoParameter;
}

// Finds the first parameter of the type at or after start, so a caller can walk them all: after a
// hit at 2 it asks again with 3, until NoParameter comes back.
std::uint16_t CMaterialRenderer::getParameterID(E_SHADER_PARAMETER_TYPE type, std::uint16_t start) const
{
    for (std::uint16_t p = start; p < ParameterCount; ++p)
        if (ParameterDefs[p].type == type)
            return p;
    return NoParameter;
}

void CMaterialRenderer::setRenderState(std::uint8_t technique, std::uint8_t pass,
                                       const detail::renderpass::SRenderState& state)
{
    // Neither index is checked here, so both must be in range for this renderer.
    SRenderPass& target = Techniques[technique].passes[pass];
    if (target.renderState == state)
        return;
    target.renderState = state;
    target.stateDirty = 1;
}

std::uint16_t CMaterialRenderer::getBindedLightCount(std::uint8_t technique, std::uint8_t pass) const
{
    const SRenderPass& target = Techniques[technique].passes[pass];
    if (!target.parameterIndices)
        return 0;
    const std::uint32_t n = getBindableParameterCount(target.shader.get());
    // Several uniforms can be fed by one light parameter, so each id is counted once: entries 4, 4
    // and 7, all of them lights, give 2.
    std::vector<std::uint16_t, core::SProcessBufferAllocator<std::uint16_t>> seen;
    for (std::uint32_t k = 0; k < n; ++k)
    {
        const std::uint16_t e = target.parameterIndices[k];
        if (e < ParameterCount && ParameterDefs[e].type == ESPT_LIGHT &&
            std::find(seen.begin(), seen.end(), e) == seen.end())
            seen.push_back(e);
    }
    return static_cast<std::uint16_t>(seen.size());
}

void CMaterialRenderer::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    out->addString("Name", Name, true);
    out->push("Parameter Defaults");
    Values::serializeAttributes(out);
    out->pop();
    // Each technique is a group under its own name and holds the groups "Pass 0", "Pass 1" and so
    // on. Every push has its pop, which leaves the caller at the group it stood at; reading relies
    // on the same names.
    out->push("Techniques");
    for (std::uint8_t t = 0; t < TechniqueCount; ++t)
    {
        out->push(Techniques[t].name.c_str());
        for (std::uint8_t p = 0; p < Techniques[t].passCount; ++p)
        {
            char group[32];
            std::snprintf(group, sizeof(group), "Pass %u", static_cast<unsigned>(p));
            out->push(group);
            Techniques[t].passes[p].serializeAttributes(out, options);
            out->pop();
        }
        out->pop();
    }
    out->pop();
}

void CMaterialRenderer::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    // The defaults are read at the group the caller stands at, not from "Parameter Defaults"
    // where writing puts them: reading a renderer back sets its render states, and its defaults
    // only from a set laid out for them.
    Values::deserializeAttributes(in);
    // Walks this renderer's own techniques and passes, not those in the data, so groups for
    // techniques it lacks are passed over.
    in->push("Techniques");
    for (std::uint8_t t = 0; t < TechniqueCount; ++t)
    {
        in->push(Techniques[t].name.c_str());
        for (std::uint8_t p = 0; p < Techniques[t].passCount; ++p)
        {
            char group[32];
            std::snprintf(group, sizeof(group), "Pass %u", static_cast<unsigned>(p));
            in->push(group);
            Techniques[t].passes[p].deserializeAttributes(in, options);
            in->pop();
        }
        in->pop();
    }
    in->pop();
}

} // namespace video
} // namespace korin
