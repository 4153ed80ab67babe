#pragma once
// Every material renderer of a driver by name and 16-bit id, the builder through which every
// renderer is made, the built-in material types with the shared material instances, and the
// pink wire-frame fallback that stands in for whatever the builder cannot make.

#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/SIDedCollection.h"
#include "engine/core/SSharedString.h"
#include "engine/core/korinMemory.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"

namespace korin {
namespace collada {
class CColladaFactory;
}
namespace io {
class IReadFile;
}
namespace video {

class IVideoDriver;
class CMaterialRendererManager;

enum E_MATERIAL_TYPE
{
    EMT_UNLIT_NON_TEXTURED = 0,
    EMT_UNLIT_NON_TEXTURED_BLEND,
    EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR,
    EMT_UNLIT_NON_TEXTURED_NO_DEPTH,
    EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH,
    EMT_TODO,
    EMT_UNLIT_TEXTURED_BLEND,
    EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH,
    EMT_UNLIT_TEXTURED_ADDITIVE_BLEND_NO_DEPTH_NO_CULLING,
    EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING,
    EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH,
    EMT_UNLIT_TEXTURED_NO_DEPTH,
    EMT_UNLIT_CUBE_MAP_NO_DEPTH,
    EMT_UNLIT_TEXTURED_BLEND_COLOR_FILTER,
    EMT_UNLIT_MULTI_TEXTURED_BLEND,
    EMT_UNLIT_TWO_TEXTURE_LERP_NO_MATRICES,
    EMT_FORCE_COMMIT_TEXTURE,
    EMT_COUNT
};

// The names of the built-in types, null-terminated; each is the name of the effect that
// describes the type.
const char* const* getStringsInternal(E_MATERIAL_TYPE*);

// Where the renderers of named effects come from: the device installs the resource-file
// provider; a manager no device set up has the empty one below.
class IEffectProvider
{
public:
    virtual ~IEffectProvider() = default;
    // The name of the first loaded resource file, in the order of the names, that holds an
    // effect of that name; "" when none does. The answer is valid until files are unloaded.
    virtual const char* findEffectFile(const char* effectName)
    {
        (void)effectName;
        return "";
    }
    // The renderer of the effect `effectName` of the file `fileName`, built through the
    // driver's renderer manager; null when the file or the effect is missing.
    virtual boost::intrusive_ptr<CMaterialRenderer> constructEffect(IVideoDriver* driver, const char* fileName,
                                                                    const char* effectName) = 0;
    // Bracket a run of constructEffect calls on the one file `fileName`, so that a provider
    // may open the file once for all of them instead of once per effect. Every begin is
    // followed by one end.
    virtual void beginEffects(const char* fileName) { (void)fileName; }
    virtual void endEffects() {}
};

// The provider of a manager without the resource-file layer (no device installed one): every
// effect is reported missing.
class CResourceFileEffectProvider : public IEffectProvider
{
public:
    boost::intrusive_ptr<CMaterialRenderer> constructEffect(IVideoDriver* driver, const char* fileName,
                                                            const char* effectName) override;
};

namespace detail {
namespace materialrenderermanager {

struct SProperties
{
    boost::intrusive_ptr<CMaterial> instance;
    std::int32_t techniqueMapBase = -1;
    std::uint16_t builtInType = EMT_COUNT;
};

typedef core::detail::SIDedCollection<boost::intrusive_ptr<CMaterialRenderer>, std::uint16_t, SProperties>
    SRendererCollection;

} // namespace materialrenderermanager
} // namespace detail

class CMaterialRendererManager : public detail::materialrenderermanager::SRendererCollection
{
public:
    static constexpr std::uint16_t NoRenderer = 0xFFFF;
    static constexpr std::uint8_t MaxTechniques = 8;
    static const char* const DefaultEffectsFileName;

    struct SCreationState;
    struct STechniqueBuild;
    // A parameter of the renderer under construction.
    struct SParameterDef
    {
        SShaderParameterDef def;
        SParameterDef* next = nullptr;
        std::uint16_t finalId = 0xFFFF;
        std::uint32_t useCount = 0;
        bool deduceType = false;
        bool deduceValueType = false;
        bool deduceArraySize = false;
    };
    // Handles valid until the renderer is ended.
    typedef STechniqueBuild* STechniqueID;
    typedef SParameterDef* SParameterID;

    explicit CMaterialRendererManager(IVideoDriver* driver);
    ~CMaterialRendererManager() override;

    // The seam through which the built-in types' effects are found; the manager does not own
    // it. Null restores the resource-file path.
    void setEffectProvider(IEffectProvider* provider);
    IEffectProvider* getEffectProvider() const { return EffectProvider; }

    // ---- collection and instances ----
    std::uint16_t createMaterialRenderer(E_MATERIAL_TYPE type);
    boost::intrusive_ptr<CMaterial> createMaterialInstance(E_MATERIAL_TYPE type);
    // Null for NoRenderer or an id that names no renderer.
    boost::intrusive_ptr<CMaterial> getMaterialInstance(std::uint16_t id, bool reset = false);
    void clearUnusedInstance(std::uint16_t id);
    void clearUnusedInstances();
    // Lets go of the process-wide batch bakers.
    void removeAllBatchBaker();
    std::uint16_t getBuiltInRenderer(E_MATERIAL_TYPE type) const { return type < EMT_COUNT ? BuiltInRenderers[type] : NoRenderer; }

    // ---- builder ----
    bool beginMaterialRenderer(const char* name, bool exactName = false);
    bool beginTechnique(const char* name, bool exactName = false);
    bool addRenderPass(const boost::intrusive_ptr<const IShader>& shader, const detail::renderpass::SRenderState& renderState,
                       const detail::material::SRenderState* materialRenderState = nullptr);
    bool addRenderPass(std::uint16_t shaderId, const detail::renderpass::SRenderState& renderState,
                       const detail::material::SRenderState* materialRenderState = nullptr);
    bool addRenderPass(const char* shaderName, const detail::renderpass::SRenderState& renderState,
                       const detail::material::SRenderState* materialRenderState = nullptr);
    SParameterID addParameterInternal(const char* name, std::uint16_t type = ESPT_UNKNOWN,
                                      std::uint8_t valueType = ESPVT_UNKNOWN, std::uint32_t arraySize = 0xFFFFFFFFu,
                                      bool failOnDuplicate = false);
    bool bindParameter(SParameterID parameter, std::uint16_t type, STechniqueID technique, std::uint8_t pass,
                       std::uint16_t shaderParameter, E_SHADER_STAGE stage);
    bool bindGlobalParameter(std::uint16_t globalId, std::uint16_t type, STechniqueID technique, std::uint8_t pass,
                             std::uint16_t shaderParameter, E_SHADER_STAGE stage);
    bool bindGlobalParameter(std::uint16_t globalId, STechniqueID technique, std::uint8_t pass,
                             std::uint16_t shaderParameter, E_SHADER_STAGE stage);
    STechniqueID endTechnique(bool autoBind = true, std::uint8_t materialLightCount = 0);
    std::uint16_t endMaterialRenderer();
    bool isCreatingTechnique(const char* message) const;
    bool isCreatingRenderer() const { return CreationState != nullptr; }
    STechniqueID getTechniqueID(const char* name) const;
    // The passes of a finished technique of the renderer under construction, and the shader
    // of one of them (null past its passes).
    std::uint8_t getTechniquePassCount(STechniqueID technique) const;
    const IShader* getTechniquePassShader(STechniqueID technique, std::uint8_t pass) const;
    SParameterID getParameterIDInternal(const char* name) const;
    // The name the renderer under construction will get; null when none is built.
    const char* getCreationName() const;

    // ---- pink wire-frame fallback ----
    boost::intrusive_ptr<const IShader> createPinkWireFrameShader();
    void createPinkWireFrameRenderPass();
    STechniqueID createPinkWireFrameTechnique(const char* name);
    boost::intrusive_ptr<CMaterialRenderer> createPinkWireFrameMaterialRenderer(const char* name);

    IVideoDriver* getDriver() const { return Driver; }

    // ---- technique maps ----
    class CMaterialTechniqueMapLoadState;
    // Reads a technique-map file: every load that reaches the root element replaces the maps
    // and leaves none active. False when the file is missing or is no technique-map file;
    // errors inside it are logged and skipped. The factory opens the files that renderer urls
    // name (the default factory when null).
    bool loadMaterialTechniqueMaps(io::IReadFile* file, collada::CColladaFactory* factory = nullptr);
    bool loadMaterialTechniqueMaps(const char* fileName, collada::CColladaFactory* factory = nullptr);
    // The id of a map (table 0) or group (table 1) name of the loaded maps; -1 when absent.
    int getNameID(const char* name, int table) const;
    // The name of a map (table 0) or group (table 1) id of the loaded maps; null when absent.
    const char* getNameByID(int id, int table) const;
    // Makes the map of that id the driver's active one (-1: none). False, nothing changed, for
    // an id the loaded maps do not have.
    bool setActiveMaterialTechniqueMap(int mapId);
    // The technique a material of the renderer asks for under the active map and the group;
    // the base technique where the map says nothing.
    std::uint8_t getMappedTechnique(std::uint16_t rendererId, std::uint8_t group, std::uint8_t technique) const;
    std::uint32_t getTechniqueMapSlotCount() const { return TechniqueMapSlotCount; }

protected:
    void onRemove(std::uint16_t id, boost::intrusive_ptr<CMaterialRenderer>& value,
                  detail::materialrenderermanager::SProperties& properties) override;

private:
    struct SSlot;
    struct SBuildPass;

    std::uint32_t autoAddAndBindParameter(SBuildPass& pass, std::uint16_t k, E_SHADER_STAGE stage,
                                          std::uint32_t lightCount, std::uint32_t materialLightCount);
    bool bindCore(SParameterDef* p, std::uint16_t g, std::uint16_t r, SBuildPass& pass, std::uint16_t k,
                  E_SHADER_STAGE stage);
    bool bindInternal(const SShaderParameterDef& p, SParameterDef* local, std::uint16_t g, std::uint16_t r,
                      SBuildPass& pass, std::uint16_t k, E_SHADER_STAGE stage);
    bool makeUniqueName(const char* base, const char* fallback, bool (CMaterialRendererManager::*isFree)(const char*) const,
                        core::stringc& result) const;
    bool isRendererNameFree(const char* name) const;
    bool isTechniqueNameFree(const char* name) const;
    void clearCreationState();
    static bool passHasTexture(const SBuildPass& pass, std::uint8_t auxIndex);
    SShaderParameterDef* writableUniform(SBuildPass& pass, std::uint16_t k, E_SHADER_STAGE stage);

    IVideoDriver* Driver;
    std::uint16_t BuiltInRenderers[EMT_COUNT];
    SCreationState* CreationState;
    std::uint16_t ExistingRendererId;
    IEffectProvider* EffectProvider;
    // Set while the pink fallback renderer is made, so that its own failure ends there.
    bool BuildingPinkFallback = false;
    CResourceFileEffectProvider ResourceFileProvider;

    // Technique maps: the names of maps and groups by id, and one block holding the entry
    // table (map count x group count pointers) and the entries' bytes.
    friend class CMaterialTechniqueMapLoadState;
    std::map<std::string, int> TechniqueMapNames[2];
    std::uint32_t TechniqueMapSlotCount = 0;
    std::uint32_t TechniqueMapGroupCount = 0;
    std::uint32_t TechniqueMapCount = 0;
    std::unique_ptr<std::max_align_t[]> TechniqueMapBlock;
    const std::uint8_t* const* TechniqueMapEntries = nullptr;
    // Map names and group names by id, inside the block; their characters are the name maps'.
    const char* const* TechniqueMapNameTables[2] = {nullptr, nullptr};
};

} // namespace video
} // namespace korin
