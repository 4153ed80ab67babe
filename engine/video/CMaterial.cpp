/*
 * Builds materials and compares them for equality and sorting. Each material is one memory block:
 * the object, its parameter values and a 32-bit hash word per technique. Heap materials are
 * counted, while those in process buffer memory are plain pointers with their own release call;
 * both kinds are laid out by construct and filled by init. Dirty bits in State mark hash words
 * that are out of date, and getHashCode and the comparison operators refresh them on demand. The
 * operators work on the technique getTechnique returns, which the driver's active map can
 * redirect.
 */
#include "engine/video/CMaterial.h"

#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/core/processBuffer.h"
#include "engine/io/IAttributes.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

namespace {

constexpr std::uint64_t Align = alignof(std::max_align_t);
// Rounds n up to a multiple of a, which must be a power of two for the mask to work: 13 with a = 4
// gives 16 & ~3 = 16, and 16 gives 19 & ~3 = 16.
std::uint64_t alignUp(std::uint64_t n, std::uint64_t a = Align) { return (n + a - 1) & ~(a - 1); }

typedef detail::SShaderParameterTypeInspection Inspection;

// The 68 bytes a matrix value hashes and compares as: 16 floats, the identity flag and three
// zero bytes. A null value stands for the identity.
void matrixBytes(const unsigned char* place, unsigned char out[68])
{
    const core::CMatrix4<float>* cell = detail::loadParameterPointer<core::CMatrix4<float>>(place);
    const core::CMatrix4<float>& m = cell ? *cell : core::IdentityMatrix;
    // Bytes 65 to 67 are not written below, so without this they would carry stack leftovers into
    // hashes and comparisons.
    std::memset(out, 0, 68);
    std::memcpy(out, m.pointer(), 64);
    out[64] = m.getDefinitelyIdentityMatrix() ? 1 : 0;
}

// Orders by the first differing byte, read as unsigned: {1, 200} against {1, 3} gives 1. This is a
// repeatable order for sorting, not the numeric order of the floats stored there.
int compareBytes(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// The hash word keeps only the low four of these bits; compare uses all eight.
std::uint8_t firstStateByte(const SRenderPass& pass)
{
    return static_cast<std::uint8_t>(pass.renderState.Word0 & 0xFF);
}

std::uint16_t shaderId(const SRenderPass& pass) { return pass.shader ? pass.shader->getID() : 0xFFFF; }

} // namespace

// The sum must stay in step with the pointers set in construct. If the padded object takes 112
// bytes, 13 parameter bytes end at 125, the hash words start at 128, and 3 techniques bring the
// total to 140.
std::uint64_t CMaterial::blockSize(const CMaterialRenderer& renderer)
{
    return alignUp(alignUp(sizeof(CMaterial)) + renderer.getParameterBlockSize(), 4) +
           4ull * renderer.getTechniqueCount();
}

// Expects zeroed memory of blockSize bytes: the hash words are merged into rather than
// overwritten, so leftovers in their low 24 bits would survive.
CMaterial* CMaterial::construct(void* memory, const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                const char* name, const SStateWithoutRenderState& state, const unsigned char* values)
{
    CMaterial* m = new (memory) CMaterial();
    m->Renderer = renderer;
    m->State = state;
    if (name)
        m->Name = name;
    unsigned char* bytes = static_cast<unsigned char*>(memory);
    m->Block = bytes + alignUp(sizeof(CMaterial));
    m->HashCodes = reinterpret_cast<std::uint32_t*>(bytes + alignUp(alignUp(sizeof(CMaterial)) + renderer->getParameterBlockSize(), 4));
    // The fresh block holds no earlier values, so init must not drop any first. Null values select
    // the renderer's defaults.
    m->init(values, nullptr, false);
    for (std::uint8_t t = 0; t < renderer->getTechniqueCount(); ++t)
    {
        const STechnique& technique = renderer->getTechnique(t);
        const std::uint16_t id = technique.passCount ? shaderId(technique.passes[0]) : 0xFFFF;
        // Folds the first pass's shader ID into the top byte: 0x0123 gives 0x23 ^ 0x01 = 0x22, so
        // the word begins with 0x22. The ID 0xFFFF, used for no shader or no pass, folds to 0. The
        // parameter and state updates leave this byte as it is.
        const std::uint32_t top = static_cast<std::uint32_t>((id & 0xFF) ^ (id >> 8)) << 24;
        m->HashCodes[t] = (m->HashCodes[t] & 0x00FFFFFFu) | top;
    }
    return m;
}

boost::intrusive_ptr<CMaterial> CMaterial::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name, const SStateWithoutRenderState& state,
                                                    const unsigned char* values, const SRenderState*)
{
    if (!renderer)
        return nullptr;
    const std::uint64_t size = blockSize(*renderer);
    unsigned char* memory = new unsigned char[size];
    if (!memory)
        return nullptr;
    std::memset(memory, 0, size);
    // The object sits at the start of the byte array, so its address is also the one
    // intrusive_ptr_release hands to delete[].
    return boost::intrusive_ptr<CMaterial>(construct(memory, renderer, name, state, values));
}

boost::intrusive_ptr<CMaterial> CMaterial::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name)
{
    return allocate(renderer, name, SStateWithoutRenderState(), nullptr);
}

// The result must go back through releaseProcessBufferHeap. It must not be put in an intrusive
// pointer, whose last release would call delete[] on scratch memory.
CMaterial* CMaterial::allocateProcessBufferHeap(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                const char* name, const SStateWithoutRenderState& state,
                                                const unsigned char* values, const SRenderState*)
{
    if (!renderer)
        return nullptr;
    const std::uint64_t size = blockSize(*renderer);
    // allocProcessBuffer takes an int, and a larger size would not survive the cast.
    if (size > 0x7FFFFFFF)
        return nullptr;
    void* memory = core::allocProcessBuffer(static_cast<int>(size));
    if (!memory)
        return nullptr;
    // Scratch memory holds whatever its last user left; a stale hash word with a clear dirty
    // bit would be trusted, so the block starts zeroed like a general-heap one.
    std::memset(memory, 0, size);
    CMaterial* m = construct(memory, renderer, name, state, values);
    return m;
}

void CMaterial::releaseProcessBufferHeap(CMaterial* material)
{
    if (!material)
        return;
    // The object was built by placement new, so its destructor is called by hand, before the
    // memory can be reused.
    material->~CMaterial();
    core::releaseProcessBuffer(material);
}

CMaterial::~CMaterial()
{
    dropParameters();
    // Members are destroyed only after this body, so the renderer still leads to the driver here.
    if (Renderer && Renderer->getDriver())
        Renderer->getDriver()->onMaterialDestroyed(this);
}

// Undoes allocate step by step: the destructor for the placement new, then delete[] on the same
// unsigned char array.
void intrusive_ptr_release(const CMaterial* material)
{
    if (--material->ReferenceCounter == 0)
    {
        CMaterial* m = const_cast<CMaterial*>(material);
        unsigned char* memory = reinterpret_cast<unsigned char*>(m);
        m->~CMaterial();
        delete[] memory;
    }
}

void CMaterial::copyHashWordsFrom(const CMaterial& source)
{
    // The state bytes came along, so a clear hashDirty bit must find a current word.
    std::memcpy(HashCodes, source.HashCodes, 4u * Renderer->getTechniqueCount());
}

// Passing Block as the values gives the copy the current parameters instead of the renderer's
// defaults. A null name keeps this material's name.
boost::intrusive_ptr<CMaterial> CMaterial::clone(const char* name) const
{
    boost::intrusive_ptr<CMaterial> copy = allocate(Renderer, name ? name : Name.c_str(), State, Block);
    if (copy)
        copy->copyHashWordsFrom(*this);
    return copy;
}

CMaterial* CMaterial::cloneHeap(const char* name) const
{
    CMaterial* copy = allocateProcessBufferHeap(Renderer, name ? name : Name.c_str(), State, Block);
    if (copy)
        copy->copyHashWordsFrom(*this);
    return copy;
}

// The order matters: old values are dropped while they are still in Block, then overwritten, and
// grabParameters runs last so that it sees the new ones.
void CMaterial::init(const unsigned char* values, const SRenderState*, bool dropFirst)
{
    if (Renderer->getParameterCount() == 0)
        return;
    if (dropFirst)
        dropParameters();
    if (!values)
        values = Renderer->getParameterBlock();
    // Values that are already in place are not copied, since memcpy does not allow source and
    // target to overlap.
    if (values != Block)
        std::memcpy(Block, values, Renderer->getParameterBlockSize());
    grabParameters();
}

// Leaves the name and the hash words alone. With the hashDirty bits set, a word is recomputed when
// it is next needed.
void CMaterial::reset(const SRenderState* renderStates)
{
    State.techniqueMapGroup = 0;
    State.baseTechnique = 0;
    State.parametersDirty = 0xFF;
    State.hashDirty = 0xFF;
    init(Renderer->getParameterBlock(), renderStates, true);
}

// Gives the technique in effect now, which may differ from the base one. A base index out of range
// counts as 0, and a mapped index out of range falls back to the base.
std::uint8_t CMaterial::getTechnique() const
{
    const std::uint8_t b = State.baseTechnique < Renderer->getTechniqueCount() ? State.baseTechnique : 0;
    // The driver's active technique map may redirect the technique of this material's group.
    IVideoDriver* driver = Renderer->getDriver();
    if (!driver || !driver->getActiveTechniqueMapRow())
        return b;
    const CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    // The map is looked up by renderer ID, so its row applies only if the manager holds this very
    // renderer under that ID.
    if (!renderers || renderers->get(Renderer->getID()).get() != Renderer.get())
        return b;
    const std::uint8_t t = renderers->getMappedTechnique(Renderer->getID(), State.techniqueMapGroup, b);
    return t < Renderer->getTechniqueCount() ? t : b;
}

void CMaterial::setBaseTechnique(std::uint8_t technique)
{
    if (technique < Renderer->getTechniqueCount())
        State.baseTechnique = technique;
}

// Hashes the first pass only, so the technique must have one. Textures go into T and other values
// into V, each byte by hash * 13 + byte: bytes 1 and 2 give 15. Bone matrices and weight masks are
// left out, so materials differing only there share a word and areParametersEqual has to tell them
// apart.
void CMaterial::updateParametersHashCode(std::uint8_t t)
{
    const SRenderPass& pass = Renderer->getTechnique(t).passes[0];
    std::uint32_t T = 0, V = 0;
    if (pass.parameterIndices)
    {
        const std::uint32_t n = getBindableParameterCount(pass.shader.get());
        for (std::uint32_t k = 0; k < n; ++k)
        {
            // An entry with the global bit set, or past the parameter count, refers to no value in
            // this material's Block.
            const std::uint16_t e = pass.parameterIndices[k];
            if ((e & RenderPassGlobalParameterBit) || e >= Renderer->getParameterCount())
                continue;
            const SShaderParameterDef& d = Renderer->getParameterDefs()[e];
            const unsigned char* at = Block + d.offset;
            if (d.type == ESPT_TEXTURE)
            {
                const std::size_t bytes = std::size_t(d.arraySize) * Inspection::ValueTypeSize[d.valueType];
                for (std::size_t i = 0; i < bytes; ++i)
                    T = T * 13 + at[i];
            }
            else if (d.type == ESPT_BONE_MATRICES || d.type == ESPT_WEIGHT_MASK)
                continue;
            else if (d.valueType == ESPVT_FLOAT4X4)
            {
                // The block stores pointers to matrices. Hashing the values behind them lets equal
                // matrices in different places give the same bits.
                for (std::uint32_t v = 0; v < d.arraySize; ++v)
                {
                    unsigned char bytes[68];
                    matrixBytes(at + v * Inspection::ValueTypeSize[ESPVT_FLOAT4X4], bytes);
                    for (unsigned char byte : bytes)
                        V = V * 13 + byte;
                }
            }
            else if (d.valueType < ESPVT_COUNT)
            {
                const std::size_t bytes = std::size_t(d.arraySize) * Inspection::ValueTypeSize[d.valueType];
                for (std::size_t i = 0; i < bytes; ++i)
                    V = V * 13 + at[i];
            }
        }
    }
    // Texture bits go to 12-23 and value bits to 0-7; the mask keeps the shader byte and the state
    // bits 8-11. T = 0x1234 is cut to 0x234 and lands as 0x00234000.
    HashCodes[t] = (HashCodes[t] & 0xFF000F00u) | ((T & 0xFFFu) << 12) | (V & 0xFFu);
}

// Puts the low four state bits into bits 8-11: a state byte of 0x35 gives 0x500.
void CMaterial::updateRenderStateHashCode(std::uint8_t t)
{
    const SRenderPass& pass = Renderer->getTechnique(t).passes[0];
    HashCodes[t] = (HashCodes[t] & ~0xF00u) | (static_cast<std::uint32_t>(firstStateByte(pass) & 0xF) << 8);
}

void CMaterial::updateHashCode(std::uint8_t t)
{
    if (t >= Renderer->getTechniqueCount())
        return;
    const STechnique& technique = Renderer->getTechnique(t);
    // With several passes in the technique in use, the word is all ones. Such materials sort last
    // and share one word, so the pass-by-pass comparison decides between them.
    if (Renderer->getTechnique(getTechnique()).passCount > 1)
        HashCodes[t] = 0xFFFFFFFFu;
    else if (technique.passCount > 0)
    {
        // The dirty masks have eight bits, one for each of techniques 0 to 7; the t < 8 tests keep
        // the shift inside them.
        if (t < 8 && (State.parametersDirty & (1u << t)))
            updateParametersHashCode(t);
        if (technique.passCount > 1 || technique.passes[0].stateDirty)
            updateRenderStateHashCode(t);
    }
    // Clears only this technique's bit: t = 2 masks with 0xFB, and the other techniques stay
    // marked.
    if (t < 8)
        State.hashDirty &= static_cast<std::uint8_t>(~(1u << t));
}

std::uint32_t CMaterial::getHashCode()
{
    const std::uint8_t t = getTechnique();
    if (t < 8 && (State.hashDirty & (1u << t)))
        updateHashCode(t);
    return HashCodes[t];
}

// Tells whether this material sorts before the other, pass by pass. Within a pass the shader ID
// counts first, then textures, then the first state byte, then the remaining values. Both
// techniques must have at least passCount passes.
bool CMaterial::compare(std::uint8_t t, std::uint8_t passCount, const CMaterial& other, std::uint8_t u) const
{
    const CMaterialRenderer& ra = *Renderer;
    const CMaterialRenderer& rb = *other.Renderer;
    for (std::uint8_t p = 0; p < passCount; ++p)
    {
        const SRenderPass& A = ra.getTechnique(t).passes[p];
        const SRenderPass& B = rb.getTechnique(u).passes[p];
        const std::uint16_t ia = shaderId(A), ib = shaderId(B);
        if (ia != ib)
            return ia < ib;
        // Holds the first difference among non-texture values. It is not returned at once because
        // a later texture or the state byte outranks it.
        int r = 0;
        if (A.parameterIndices && B.parameterIndices)
        {
            const std::uint32_t n = std::min(getBindableParameterCount(A.shader.get()), getBindableParameterCount(B.shader.get()));
            for (std::uint32_t k = 0; k < n; ++k)
            {
                const std::uint16_t ea = A.parameterIndices[k], eb = B.parameterIndices[k];
                if ((ea & RenderPassGlobalParameterBit) || (eb & RenderPassGlobalParameterBit) ||
                    ea >= ra.getParameterCount() || eb >= rb.getParameterCount())
                    continue;
                const SShaderParameterDef& d = ra.getParameterDefs()[ea];
                const SShaderParameterDef& d2 = rb.getParameterDefs()[eb];
                const unsigned char* a = Block + d.offset;
                const unsigned char* b = other.Block + d2.offset;
                if (d.type == ESPT_TEXTURE)
                {
                    const std::uint32_t count = std::min(d.arraySize, d2.arraySize);
                    for (std::uint32_t v = 0; v < count; ++v)
                    {
                        // Textures are ordered by address, so the order holds within one run but
                        // can change in the next.
                        const std::uintptr_t ta = reinterpret_cast<std::uintptr_t>(detail::loadParameterPointer<ITexture>(a + v * sizeof(void*)));
                        const std::uintptr_t tb = reinterpret_cast<std::uintptr_t>(detail::loadParameterPointer<ITexture>(b + v * sizeof(void*)));
                        if (ta != tb)
                            return ta < tb;
                    }
                }
                else if (r == 0 && d.valueType == ESPVT_FLOAT4X4 && d2.valueType == ESPVT_FLOAT4X4)
                {
                    const std::uint32_t count = std::min(d.arraySize, d2.arraySize);
                    for (std::uint32_t v = 0; v < count && r == 0; ++v)
                    {
                        unsigned char ma[68], mb[68];
                        matrixBytes(a + v * sizeof(void*), ma);
                        matrixBytes(b + v * sizeof(void*), mb);
                        r = compareBytes(ma, mb, 68);
                    }
                }
                else if (r == 0 && d.valueType < ESPVT_COUNT && d2.valueType == d.valueType)
                {
                    const std::size_t bytes = std::size_t(std::min(d.arraySize, d2.arraySize)) * Inspection::ValueTypeSize[d.valueType];
                    r = compareBytes(a, b, bytes);
                }
            }
        }
        // If the values gave r = -1 but the state bytes are 5 and 3, the state decides and the
        // result is false.
        const std::uint8_t sa = firstStateByte(A), sb = firstStateByte(B);
        if (sa != sb)
            return sa < sb;
        if (r != 0)
            return r < 0;
    }
    return false;
}

// Unlike the hash, this covers every pass and includes bone matrices and weight masks. Only
// entries bound by both shaders are compared, and arrays only up to the shorter length.
bool CMaterial::areParametersEqual(std::uint8_t t, std::uint8_t passCount, const CMaterial& other, std::uint8_t u) const
{
    const CMaterialRenderer& ra = *Renderer;
    const CMaterialRenderer& rb = *other.Renderer;
    for (std::uint8_t p = 0; p < passCount; ++p)
    {
        const SRenderPass& A = ra.getTechnique(t).passes[p];
        const SRenderPass& B = rb.getTechnique(u).passes[p];
        if (!A.parameterIndices || !B.parameterIndices)
            continue;
        const std::uint32_t n = std::min(getBindableParameterCount(A.shader.get()), getBindableParameterCount(B.shader.get()));
        for (std::uint32_t k = 0; k < n; ++k)
        {
            const std::uint16_t ea = A.parameterIndices[k], eb = B.parameterIndices[k];
            if ((ea & RenderPassGlobalParameterBit) || (eb & RenderPassGlobalParameterBit) ||
                ea >= ra.getParameterCount() || eb >= rb.getParameterCount())
                continue;
            const SShaderParameterDef& d = ra.getParameterDefs()[ea];
            const SShaderParameterDef& d2 = rb.getParameterDefs()[eb];
            // Values of different types have no common byte layout, so they count as unequal.
            if (d.valueType != d2.valueType || d.valueType >= ESPVT_COUNT)
                return false;
            const unsigned char* a = Block + d.offset;
            const unsigned char* b = other.Block + d2.offset;
            const std::uint32_t count = std::min(d.arraySize, d2.arraySize);
            if (d.valueType == ESPVT_FLOAT4X4)
            {
                for (std::uint32_t v = 0; v < count; ++v)
                {
                    const core::CMatrix4<float>* ma = detail::loadParameterPointer<core::CMatrix4<float>>(a + v * sizeof(void*));
                    const core::CMatrix4<float>* mb = detail::loadParameterPointer<core::CMatrix4<float>>(b + v * sizeof(void*));
                    const core::CMatrix4<float>& x = ma ? *ma : core::IdentityMatrix;
                    const core::CMatrix4<float>& y = mb ? *mb : core::IdentityMatrix;
                    // Two matrices flagged as identity need no element test. Otherwise elements
                    // compare as floats, so 0 equals -0 and a NaN makes the matrices unequal; the
                    // byte comparison below treats plain float values the other way round.
                    if (x.getDefinitelyIdentityMatrix() && y.getDefinitelyIdentityMatrix())
                        continue;
                    for (std::size_t i = 0; i < 16; ++i)
                        if (!(x[i] == y[i]))
                            return false;
                }
            }
            else if (compareBytes(a, b, std::size_t(count) * Inspection::ValueTypeSize[d.valueType]) != 0)
                return false;
        }
    }
    return true;
}

bool CMaterial::equals(std::uint8_t t, const CMaterial& other, std::uint8_t u) const
{
    // The casts are for the cached hash words and their dirty bits only; the parameters stay as
    // they are.
    CMaterial& self = const_cast<CMaterial&>(*this);
    CMaterial& that = const_cast<CMaterial&>(other);
    if (t < 8 && (State.hashDirty & (1u << t)))
        self.updateHashCode(t);
    if (u < 8 && (other.State.hashDirty & (1u << u)))
        that.updateHashCode(u);
    // Different words settle the matter cheaply. Equal words prove nothing, since the word holds
    // only a few bits of each part, so the full checks follow.
    if (HashCodes[t] != other.HashCodes[u])
        return false;
    const STechnique& a = Renderer->getTechnique(t);
    const STechnique& b = other.Renderer->getTechnique(u);
    if (a.passCount != b.passCount)
        return false;
    // The whole render state is compared here, where the hash word has just four bits of it.
    for (std::uint8_t p = 0; p < a.passCount; ++p)
        if (a.passes[p].shader != b.passes[p].shader || a.passes[p].renderState != b.passes[p].renderState)
            return false;
    return areParametersEqual(t, a.passCount, other, u);
}

bool CMaterial::operator==(const CMaterial& other) const { return equals(getTechnique(), other, other.getTechnique()); }

// Sorts by hash word first, so the shader byte weighs most, then texture bits, state bits and
// value bits: 0x22FFFFFF comes before 0x23000000. The result depends on the parameters and on the
// driver's active technique map, so neither may change during a sort.
bool CMaterial::operator<(const CMaterial& other) const
{
    const std::uint8_t t = getTechnique(), u = other.getTechnique();
    if (t < 8 && (State.hashDirty & (1u << t)))
        const_cast<CMaterial*>(this)->updateHashCode(t);
    if (u < 8 && (other.State.hashDirty & (1u << u)))
        const_cast<CMaterial&>(other).updateHashCode(u);
    if (HashCodes[t] != other.HashCodes[u])
        return HashCodes[t] < other.HashCodes[u];
    // Unequal pass counts are settled here, so compare can index the same passes on both sides.
    const std::uint8_t pa = Renderer->getTechnique(t).passCount, pb = other.Renderer->getTechnique(u).passCount;
    if (pa != pb)
        return pa < pb;
    return compare(t, pa, other, u);
}

// Any link in the chain may be null; the result is then an empty string, so callers get a valid
// pointer in every case.
const char* CMaterial::effectFileName() const
{
    IVideoDriver* driver = Renderer->getDriver();
    CMaterialRendererManager* renderers = driver ? driver->getMaterialRendererManager() : nullptr;
    IEffectProvider* provider = renderers ? renderers->getEffectProvider() : nullptr;
    const char* file = provider ? provider->findEffectFile(Renderer->getName()) : nullptr;
    return file ? file : "";
}

void CMaterial::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addString("Name", Name.c_str(), true);
    out->addString("Material Renderer", Renderer->getName(), true);
    out->addString("BDAE File", effectFileName(), true);
    std::vector<const char*, core::SProcessBufferAllocator<const char*>> names;
    for (std::uint8_t t = 0; t < Renderer->getTechniqueCount(); ++t)
        names.push_back(Renderer->getTechnique(t).name.c_str());
    // The null entry ends the list for addEnum, which receives no count. The other entries point
    // into the renderer's own strings.
    names.push_back(nullptr);
    // Writes the material's own choice, not the technique the driver's map may currently put in
    // its place.
    out->addEnum("BaseTechnique", State.baseTechnique, names.data(), false);
    out->push("Parameters");
    Values::serializeAttributes(out);
    out->pop();
}

void CMaterial::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    // A literal naming no technique of the renderer keeps the technique the material had.
    setBaseTechnique(Renderer->getTechniqueID(in->getEnum("BaseTechnique")));
    // The values were written inside this group, so the same push is needed to find them, and the
    // pop returns the set to the caller's level. The name and renderer written alongside are not
    // read back.
    in->push("Parameters");
    Values::deserializeAttributes(in);
    in->pop();
    // Values read bypass the change tracking: the driver must commit them again and the hash
    // words must be recomputed.
    setDirtyInternal();
}

} // namespace video
} // namespace korin
