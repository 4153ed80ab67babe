#pragma once
// The driver-independent face of one GPU program: its id and name, the vertex attributes it
// reads, the parameters (uniforms) it declares per stage, and the batch baker that merges its
// draws. Concrete shaders fill the tables when they link and free them when they go.

#include <cstdint>
#include <functional>
#include <map>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SSharedString.h"
#include "engine/core/korinMemory.h"
#include "engine/video/EVertexAttributes.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/SShaderParameterDef.h"

namespace korin {
namespace io {
class IAttributes;
}

namespace video {

class IVideoDriver;
class IShaderManager;

enum E_SHADER_STAGE
{
    ESS_VERTEX = 0,
    ESS_FRAGMENT,
    ESS_COUNT
};

// One vertex attribute the program reads.
struct SShaderVertexAttributeDef
{
    core::SSharedString name;
    // An E_VERTEX_ATTRIBUTE.
    std::uint16_t attribute = 0;
    // The attribute's location in the program.
    std::uint16_t index = 0;
};

class IShader : public IReferenceCounted
{
public:
    static constexpr std::uint16_t InvalidId = 0xFFFF;
    static constexpr std::uint16_t NoParameter = 0xFFFF;

    // No baker, no tables, lowest light index 255, valid. Counter 0: shaders are held
    // through intrusive pointers.
    IShader(std::uint16_t id, const char* name, IVideoDriver* driver);
    // Tells the driver first, then lets go of the name and the baker.
    ~IShader() override;

    IShader(const IShader&) = delete;
    IShader& operator=(const IShader&) = delete;

    // The ".shd" description: "Name", the group "Vertex Attributes", "VertexAttributeMask",
    // then "Stage 0" and "Stage 1" with their parameters.
    virtual void serializeAttributes(io::IAttributes* out) const;
    // Reads into the tables the shader already has; never adds or removes a definition.
    virtual void deserializeAttributes(io::IAttributes* in);
    // Frees the GPU program and the code objects behind it.
    virtual void releaseDriverSpecificResources() = 0;
    // Identifies the program's content.
    virtual std::uint32_t getHashValue() const = 0;
    // The size of the program's sources.
    virtual std::uint32_t getShaderSize() const = 0;
    // Makes the baker kept under `key` this shader's baker, creating a generic baker for this
    // shader when the key has none yet; shaders asking with the same key share it.
    virtual void initBatchBaker(std::uint32_t key) const;

    // The first definition of the stage, at or after `start`, of that type; NoParameter when
    // there is none.
    std::uint16_t getParameterID(E_SHADER_PARAMETER_TYPE type, E_SHADER_STAGE stage, std::uint16_t start) const;
    // The same by name. A name that was never interned cannot be declared, so it is answered
    // at once without adding it to the shared strings.
    std::uint16_t getParameterID(const char* name, E_SHADER_STAGE stage, std::uint16_t start) const;
    // The first vertex attribute definition of that attribute; 255 when there is none.
    std::uint8_t getVertexAttributeDefIndex(E_VERTEX_ATTRIBUTE attribute) const;

    IVideoDriver* getDriver() const { return Driver; }
    const boost::intrusive_ptr<IBatchBaker>& getBatchBaker() const { return BatchBaker; }
    // Lets go of the baker (the shared baker forgets this shader).
    void releaseBatchBaker() const;
    const char* getName() const { return Name.c_str(); }
    // The id in the shader manager's collection; InvalidId for none.
    std::uint16_t getID() const { return ID; }
    bool isValid() const { return Valid != 0; }

    std::uint32_t getVertexAttributeMask() const { return VertexAttributeMask; }
    std::uint8_t getVertexAttributeCount() const { return VertexAttributeCount; }
    const SShaderVertexAttributeDef* getVertexAttributeDefs() const { return VertexAttributeDefs; }

    // Number of definitions of a stage (0 for a stage out of range).
    std::uint16_t getParameterCount(E_SHADER_STAGE stage) const { return stage < ESS_COUNT ? Parameters[stage].Count : 0; }
    // How many definitions at the front of the stage are driver-supplied (types 33 to 61);
    // the bindable ones follow.
    std::uint16_t getFirstBindableParameter(E_SHADER_STAGE stage) const
    {
        return stage < ESS_COUNT ? Parameters[stage].FirstBindable : 0;
    }
    const SShaderParameterDef* getParameterDefs(E_SHADER_STAGE stage) const
    {
        return stage < ESS_COUNT ? Parameters[stage].Defs : nullptr;
    }
    // Writable: the renderer builder refines a uniform's type from its binding.
    SShaderParameterDef* getParameterDefs(E_SHADER_STAGE stage) { return stage < ESS_COUNT ? Parameters[stage].Defs : nullptr; }
    // The smallest auxIndex among the light-property parameters (types 18 to 26); 255 for none.
    std::uint8_t getLowestLightIndex() const { return LowestLightIndex; }

protected:
    struct SParameterTable
    {
        SShaderParameterDef* Defs = nullptr;
        std::uint16_t FirstBindable = 0;
        std::uint16_t Count = 0;
    };

    IVideoDriver* Driver;
    mutable boost::intrusive_ptr<IBatchBaker> BatchBaker;
    core::stringc Name;
    // Owned and filled by the concrete shader.
    SShaderVertexAttributeDef* VertexAttributeDefs;
    SParameterTable Parameters[ESS_COUNT];
    std::uint32_t VertexAttributeMask;
    std::uint8_t VertexAttributeCount;
    std::uint8_t LowestLightIndex;
    std::uint8_t Valid;
    std::uint16_t ID;

private:
    // A loaded shader takes the id its manager's collection gives it.
    friend class IShaderManager;
};

// The process-wide bakers by key; each entry holds one reference to its baker. Emptied by
// the material renderer manager.
typedef std::map<std::uint32_t, IBatchBaker*, std::less<std::uint32_t>,
                 core::SAllocator<std::pair<const std::uint32_t, IBatchBaker*>>>
    SBakerMap;

} // namespace video

extern video::SBakerMap BakerMap;

} // namespace korin
