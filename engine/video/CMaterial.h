#pragma once
// A material: one instance of a material renderer with its own parameter values, the
// technique it asks for and one hash word per technique. Render lists sort by the hash words
// (operator<) and batching merges geometry whose materials are equal (operator==).

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/SSharedString.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IMaterialParameters.h"

namespace korin {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

namespace detail {
struct SMaterialBase
{
};
} // namespace detail

class CMaterial : public detail::IMaterialParameters<CMaterial, detail::SMaterialBase>
{
public:
    struct SStateWithoutRenderState
    {
        std::uint8_t baseTechnique = 0;
        std::uint8_t parametersDirty = 0xFF;
        std::uint8_t hashDirty = 0xFF;
        std::uint8_t techniqueMapGroup = 0;
    };
    static_assert(sizeof(SStateWithoutRenderState) == 4, "four state bytes");

    typedef detail::material::SRenderState SRenderState;

    static boost::intrusive_ptr<CMaterial> allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name, const SStateWithoutRenderState& state,
                                                    const unsigned char* values, const SRenderState* renderStates = nullptr);
    static boost::intrusive_ptr<CMaterial> allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name = nullptr);
    // A material in the process buffer heap; its user ends it with releaseProcessBufferHeap.
    // Its hash words start at zero like those of a general-heap material.
    static CMaterial* allocateProcessBufferHeap(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                const char* name, const SStateWithoutRenderState& state,
                                                const unsigned char* values, const SRenderState* renderStates = nullptr);
    static void releaseProcessBufferHeap(CMaterial* material);

    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Same renderer, state bytes, values and hash words; the source's name for a null name.
    boost::intrusive_ptr<CMaterial> clone(const char* name = nullptr) const;
    CMaterial* cloneHeap(const char* name = nullptr) const;

    void init(const unsigned char* values, const SRenderState* renderStates, bool dropFirst);
    void reset(const SRenderState* renderStates = nullptr);

    std::uint8_t getTechnique() const;
    void updateParametersHashCode(std::uint8_t t);
    void updateRenderStateHashCode(std::uint8_t t);
    void updateHashCode(std::uint8_t t);
    std::uint32_t getHashCode();
    std::uint32_t getHashCode(std::uint8_t t) const { return HashCodes[t]; }

    bool compare(std::uint8_t t, std::uint8_t passCount, const CMaterial& other, std::uint8_t u) const;
    bool areParametersEqual(std::uint8_t t, std::uint8_t passCount, const CMaterial& other, std::uint8_t u) const;
    bool equals(std::uint8_t t, const CMaterial& other, std::uint8_t u) const;
    bool operator==(const CMaterial& other) const;
    bool operator!=(const CMaterial& other) const { return !(*this == other); }
    bool operator<(const CMaterial& other) const;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr);

    const boost::intrusive_ptr<CMaterialRenderer>& getMaterialRenderer() const { return Renderer; }
    const char* getName() const { return Name.c_str(); }
    std::uint8_t getBaseTechnique() const { return State.baseTechnique; }
    // Ignored for an index the renderer lacks: the material keeps drawing with a technique it has.
    void setBaseTechnique(std::uint8_t technique);
    const SStateWithoutRenderState& getState() const { return State; }
    std::uint8_t getParametersDirty() const { return State.parametersDirty; }
    std::uint8_t getHashDirty() const { return State.hashDirty; }
    // The driver's side of committing technique t.
    void clearParametersDirty(std::uint8_t t)
    {
        if (t < 8)
            State.parametersDirty &= static_cast<std::uint8_t>(~(1u << t));
    }
    void setTechniqueMapGroup(std::uint8_t group) { State.techniqueMapGroup = group; }
    int getReferenceCount() const { return ReferenceCounter; }

    // Owner hooks of the parameter block.
    static constexpr bool TracksParameterChanges = true;
    const SShaderParameterDef* getParameterDefInternal(std::uint16_t id) const
    {
        return Renderer->getParameterDefInternal(id);
    }
    unsigned char* getParameterBlockInternal() { return Block; }
    const unsigned char* getParameterBlockInternal() const { return Block; }
    void setDirtyInternal()
    {
        State.parametersDirty = 0xFF;
        State.hashDirty = 0xFF;
    }
    template <class F>
    void forEachParameterInternal(F&& visit) const
    {
        Renderer->forEachParameterInternal(visit);
    }

private:
    // The resource file written as the material's "BDAE File".
    const char* effectFileName() const;
    typedef detail::IMaterialParameters<CMaterial, detail::SMaterialBase> Values;

    static CMaterial* construct(void* memory, const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                const char* name, const SStateWithoutRenderState& state, const unsigned char* values);
    static std::uint64_t blockSize(const CMaterialRenderer& renderer);
    CMaterial() = default;
    ~CMaterial();
    void copyHashWordsFrom(const CMaterial& source);

    friend void intrusive_ptr_add_ref(const CMaterial* material);
    friend void intrusive_ptr_release(const CMaterial* material);

    mutable std::int32_t ReferenceCounter = 0;
    boost::intrusive_ptr<CMaterialRenderer> Renderer;
    SStateWithoutRenderState State;
    std::uint32_t* HashCodes = nullptr;
    core::SSharedString Name;
    unsigned char* Block = nullptr;
};

inline void intrusive_ptr_add_ref(const CMaterial* material) { ++material->ReferenceCounter; }
void intrusive_ptr_release(const CMaterial* material);

} // namespace video
} // namespace korin
