#pragma once
// A material renderer: one kind of material, with up to eight techniques (each an ordered
// list of render passes), the parameter definitions its passes bind and the default values of
// those parameters. Materials are instances of a renderer. A renderer is one block: a header
// followed by the arrays it points into; only the renderer manager's builder makes one.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/SSharedString.h"
#include "engine/core/korinMemory.h"
#include "engine/video/IMaterialParameters.h"
#include "engine/video/SRenderPass.h"
#include "engine/video/SShaderParameterDef.h"

namespace korin {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class IVideoDriver;
class CMaterialRenderer;

struct STechnique
{
    core::SSharedString name;
    std::uint8_t passCount;
    SRenderPass* passes;
};

namespace detail {
namespace material_renderer_manager {

// A finished technique of the builder: its name and its passes.
struct STechniqueEntry
{
    core::SSharedString name;
    std::uint8_t passCount = 0;
    SRenderPass* passes = nullptr;
};

typedef std::vector<STechniqueEntry, core::SAllocator<STechniqueEntry>> STechniqueList;

} // namespace material_renderer_manager

struct SMaterialRendererBase
{
};

} // namespace detail

// The number of uniforms of a shader that a pass binds: stage 0's bindable ones, then stage 1's.
std::uint32_t getBindableParameterCount(const IShader* shader);

class CMaterialRenderer : public detail::IMaterialParameters<CMaterialRenderer, detail::SMaterialRendererBase>
{
public:
    static constexpr std::uint8_t NoTechnique = 0xFF;
    static constexpr std::uint16_t NoParameter = 0xFFFF;

    // Builds a renderer from the builder's finished techniques. `bindingEntries` holds, for
    // every pass whose parameterIndices is set, its n entries in technique-then-pass order.
    static boost::intrusive_ptr<CMaterialRenderer>
    allocate(IVideoDriver* driver, std::uint16_t id, const char* name,
             const detail::material_renderer_manager::STechniqueList& techniques, std::uint16_t parameterCount,
             const SShaderParameterDef* const* parameters, std::uint32_t parameterBlockSize,
             std::uint16_t bindingEntryCount, const std::uint16_t* bindingEntries);

    CMaterialRenderer(const CMaterialRenderer&) = delete;
    CMaterialRenderer& operator=(const CMaterialRenderer&) = delete;

    // Never-interned names find nothing and are not added to the shared strings.
    std::uint8_t getTechniqueID(const char* name) const;
    std::uint16_t getParameterID(const char* name, std::uint16_t start = 0) const;
    std::uint16_t getParameterID(E_SHADER_PARAMETER_TYPE type, std::uint16_t start = 0) const;

    // Replaces the state of that pass when it differs and marks it to be applied again.
    void setRenderState(std::uint8_t technique, std::uint8_t pass, const detail::renderpass::SRenderState& state);
    // Distinct Light parameters of the renderer that the pass binds (globals excluded).
    std::uint16_t getBindedLightCount(std::uint8_t technique, std::uint8_t pass) const;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const;
    // Reads the defaults from "Parameter Defaults" and the passes' render states; the
    // structure never changes.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr);

    IVideoDriver* getDriver() const { return Driver; }
    // The manager forgets its driver here when it goes first.
    void setDriver(IVideoDriver* driver) { Driver = driver; }
    const char* getName() const { return Name; }
    std::uint16_t getID() const { return ID; }
    std::uint16_t getParameterCount() const { return ParameterCount; }
    std::uint8_t getTechniqueCount() const { return TechniqueCount; }
    std::uint32_t getParameterBlockSize() const { return ParameterBlockSize; }
    const STechnique* getTechniques() const { return Techniques; }
    const STechnique& getTechnique(std::uint8_t t) const { return Techniques[t]; }
    SRenderPass* getPasses() const { return Passes; }
    std::uint32_t getTotalPassCount() const { return TotalPassCount; }
    const SRenderPass& getPass(std::uint8_t technique, std::uint8_t pass) const { return Techniques[technique].passes[pass]; }
    const SShaderParameterDef* getParameterDefs() const { return ParameterDefs; }
    int getReferenceCount() const { return ReferenceCounter; }

    // Owner hooks of the parameter block (the defaults).
    static constexpr bool TracksParameterChanges = false;
    const SShaderParameterDef* getParameterDefInternal(std::uint16_t id) const
    {
        return id < ParameterCount ? &ParameterDefs[id] : nullptr;
    }
    unsigned char* getParameterBlockInternal() { return ParameterBlock; }
    const unsigned char* getParameterBlockInternal() const { return ParameterBlock; }
    void setDirtyInternal() {}
    template <class F>
    void forEachParameterInternal(F&& visit) const
    {
        for (std::uint16_t id = 0; id < ParameterCount; ++id)
            visit(id);
    }

private:
    typedef detail::IMaterialParameters<CMaterialRenderer, detail::SMaterialRendererBase> Values;

    CMaterialRenderer() = default;
    ~CMaterialRenderer() = default;
    void destroy();

    friend void intrusive_ptr_add_ref(const CMaterialRenderer* renderer);
    friend void intrusive_ptr_release(const CMaterialRenderer* renderer);

    mutable std::int32_t ReferenceCounter = 0;
    IVideoDriver* Driver = nullptr;
    char* Name = nullptr;
    std::uint16_t ID = 0;
    std::uint16_t ParameterCount = 0;
    std::uint8_t TechniqueCount = 0;
    std::uint32_t ParameterBlockSize = 0;
    std::uint32_t TotalPassCount = 0;
    STechnique* Techniques = nullptr;
    SRenderPass* Passes = nullptr;
    SShaderParameterDef* ParameterDefs = nullptr;
    unsigned char* ParameterBlock = nullptr;
};

inline void intrusive_ptr_add_ref(const CMaterialRenderer* renderer) { ++renderer->ReferenceCounter; }
void intrusive_ptr_release(const CMaterialRenderer* renderer);

} // namespace video
} // namespace korin
