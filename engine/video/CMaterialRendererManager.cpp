/*
 * Keeps the material renderers of a driver and builds new ones step by step. Calls must nest:
 * beginMaterialRenderer, then beginTechnique, addRenderPass and endTechnique for a technique, and
 * at last endMaterialRenderer; a parameter is bound once its technique has ended. What is under
 * construction lives in CreationState, where slots link shader uniforms to parameters or globals.
 * endMaterialRenderer fills slots and types left open, numbers and places the parameters and hands
 * the result to CMaterialRenderer::allocate. When a shader or a valid binding is missing, a pink
 * wireframe fallback is tried.
 */
#include "engine/video/CMaterialRendererManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>

#include "engine/core/os.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/guessShaderParameter.h"

namespace korin {
namespace video {

namespace {

// Indexed by E_MATERIAL_TYPE, so the order must follow that enum, and a null closes the list.
// createMaterialRenderer passes these same strings to the effect provider as effect names, so
// changing one changes which effect is looked up.
const char* const MaterialTypeNames[EMT_COUNT + 1] = {
    "Unlit Non Textured",
    "Unlit Non Textured Blend",
    "Unlit Non Textured Blend Material Color",
    "Unlit Non Textured No Depth",
    "Unlit Non Textured Blend No Depth",
    "**** TODO ****",
    "Unlit Textured Blend",
    "Unlit Textured Blend No Depth",
    "Unlit Textured Additive Blend No Depth No Culling",
    "Unlit Textured Blend Texture Alpha No Culling",
    "Unlit Textured Blend Texture Alpha No Culling No Depth",
    "Unlit Textured No Depth",
    "Unlit Cube Map No Depth",
    "Unlit Textured Blend Color Filter",
    "Unlit Multi Textured Blend",
    "Unlit Two Texture Lerp No Matrices",
    "Force Commit Texture",
    nullptr};

const char* const PinkVertexShader = "attribute highp   vec4 Vertex;\n"
                                     "uniform   mediump mat4 WorldViewProjectionMatrix;\n"
                                     "void main(void)\n"
                                     "{\n"
                                     "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                                     "}\n";
// The colour is a constant, so of the two stages only the vertex one has a uniform, the transform.
const char* const PinkFragmentShader = "void main(void)\n"
                                       "{\n"
                                       "    gl_FragColor = vec4(0.8, 0.3, 0.5, 1.0);\n"
                                       "}\n";

// Room for a base name, its letter suffix and the closing zero in makeUniqueName.
constexpr std::size_t UniqueNameBufferSize = 1016;

// These range tests rely on the enum keeping the light types together, with ESPT_LIGHT first and
// ESPT_LIGHT_CONE_ANGLES last.
bool isLightType(unsigned type) { return type >= ESPT_LIGHT && type <= ESPT_LIGHT_CONE_ANGLES; }
bool isLightSubtype(unsigned type) { return type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES; }
bool isAutomaticType(unsigned type) { return type >= ESPT_FIRST_AUTOMATIC && type <= ESPT_LAST_AUTOMATIC; }

void logError(const char* text) { os::Printer::log(text, ELL_ERROR); }
void logWarning(const char* text) { os::Printer::log(text, ELL_WARNING); }

} // namespace

const char* const CMaterialRendererManager::DefaultEffectsFileName = "./DefaultEffects.bdae";

const char* const* getStringsInternal(E_MATERIAL_TYPE*) { return MaterialTypeNames; }

boost::intrusive_ptr<CMaterialRenderer> CResourceFileEffectProvider::constructEffect(IVideoDriver*, const char*, const char*)
{
    return nullptr;
}

// What feeds one bindable uniform: a global by its id, a parameter of the renderer, or nothing yet
// while global is false and param is null. param is not owned here; the parameter's useCount tells
// how many slots point at it.
struct CMaterialRendererManager::SSlot
{
    bool global = false;
    std::uint16_t globalId = 0;
    SParameterDef* param = nullptr;
};

// slots holds one entry for each bindable uniform, stage by stage and in uniform order.
// bindInternal computes positions in this order, and the final binding entries are written in it
// too.
struct CMaterialRendererManager::SBuildPass
{
    detail::renderpass::SRenderState state;
    boost::intrusive_ptr<const IShader> shader;
    std::vector<SSlot, core::SAllocator<SSlot>> slots;
};

// Its address is the STechniqueID that callers get, so it must not move while the renderer is
// under construction.
struct CMaterialRendererManager::STechniqueBuild
{
    core::SSharedString name;
    std::vector<SBuildPass, core::SAllocator<SBuildPass>> passes;
};

// Everything about the renderer being built, from a successful beginMaterialRenderer until
// clearCreationState. The map owns the parameters and finds them by name, while first, last and
// next thread them in the order they were added, which the sorted map cannot tell.
struct CMaterialRendererManager::SCreationState
{
    // A binding asked for while its technique is still open and carried out by endTechnique. pass
    // indexes the passes of the open technique, uniform those of the vertex stage.
    struct SPinkBind
    {
        SParameterDef* param;
        std::uint8_t pass;
        std::uint16_t uniform;
    };

    core::stringc name;
    // Non-empty exactly while a technique is open, so it doubles as the flag for that.
    core::SSharedString techniqueName;
    // A list, so that adding a technique leaves the addresses of the earlier ones valid.
    std::list<STechniqueBuild, core::SAllocator<STechniqueBuild>> finished;
    std::vector<SBuildPass, core::SAllocator<SBuildPass>> current;
    std::vector<SPinkBind, core::SAllocator<SPinkBind>> pink;
    std::map<std::string, SParameterDef*> parameters;
    SParameterDef* first = nullptr;
    SParameterDef* last = nullptr;
    // Grows with every added pass and is not lowered when an open technique is dropped, so it can
    // exceed the number of slots in finished.
    std::uint32_t totalSlots = 0;

    ~SCreationState()
    {
        for (auto& entry : parameters)
            delete entry.second;
    }
};

// NoRenderer in a built-in entry means that it has not been built. The effect provider starts as
// the manager's own, and setEffectProvider goes back to that one on null, so the code that builds
// effects needs no test.
CMaterialRendererManager::CMaterialRendererManager(IVideoDriver* driver)
    : Driver(driver), CreationState(nullptr), ExistingRendererId(NoRenderer), EffectProvider(&ResourceFileProvider)
{
    for (std::uint16_t& id : BuiltInRenderers)
        id = NoRenderer;
}

CMaterialRendererManager::~CMaterialRendererManager()
{
    clearCreationState();
    // The driver's active technique map lies in this manager's tables.
    if (Driver)
        Driver->setActiveTechniqueMapRow(nullptr);
    // Renderers held elsewhere outlive the manager but must no longer reach the driver.
    for (const_id_iterator it = idBegin(); it != idEnd(); ++it)
    {
        const boost::intrusive_ptr<CMaterialRenderer>& renderer = get(it->second.Id);
        if (renderer)
            renderer->setDriver(nullptr);
    }
}

void CMaterialRendererManager::setEffectProvider(IEffectProvider* provider)
{
    EffectProvider = provider ? provider : &ResourceFileProvider;
}

void CMaterialRendererManager::onRemove(std::uint16_t, boost::intrusive_ptr<CMaterialRenderer>&,
                                        detail::materialrenderermanager::SProperties& properties)
{
    // Forgetting the id makes the next createMaterialRenderer for this type build it anew instead
    // of returning an id that is gone. A builtInType outside the enum range marks no built-in.
    if (properties.builtInType < EMT_COUNT)
        BuiltInRenderers[properties.builtInType] = NoRenderer;
}

// ---- collection and instances ----

std::uint16_t CMaterialRendererManager::createMaterialRenderer(E_MATERIAL_TYPE type)
{
    if (type >= EMT_COUNT || type == EMT_TODO)
        return NoRenderer;
    // A type built before costs only this lookup. Otherwise one call tries every missing built-in,
    // so asking for one type also fills in the others.
    if (BuiltInRenderers[type] != NoRenderer)
        return BuiltInRenderers[type];
    // Every missing built-in comes from the one effects file: it is opened once for all.
    EffectProvider->beginEffects(DefaultEffectsFileName);
    for (int i = 0; i < EMT_COUNT; ++i)
    {
        if (BuiltInRenderers[i] != NoRenderer || i == EMT_TODO)
            continue;
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            EffectProvider->constructEffect(Driver, DefaultEffectsFileName, MaterialTypeNames[i]);
        // A built-in the file lacks stays without a renderer; the caller sees the missing id.
        const std::uint16_t id = renderer ? getId(renderer->getName()) : NoRenderer;
        // The name must lead back to this very renderer. If the collection holds a different one
        // under that name, the type stays unset rather than pointing at the wrong renderer.
        if (id == NoRenderer || get(id) != renderer)
            continue;
        BuiltInRenderers[i] = id;
        // The back link by which onRemove finds the BuiltInRenderers entry to clear.
        getProperties(id).builtInType = static_cast<std::uint16_t>(i);
    }
    EffectProvider->endEffects();
    return BuiltInRenderers[type];
}

// Allocates a new material on each call, unlike getMaterialInstance, which shares one per
// renderer. Null when the built-in could not be made.
boost::intrusive_ptr<CMaterial> CMaterialRendererManager::createMaterialInstance(E_MATERIAL_TYPE type)
{
    const std::uint16_t id = createMaterialRenderer(type);
    if (id == NoRenderer || !get(id))
        return nullptr;
    return CMaterial::allocate(get(id));
}

// One instance per renderer, made on first use and kept in its properties. Callers get the same
// object, so values set by one are seen by the next unless that one asks for a reset; an instance
// made by this call needs none.
boost::intrusive_ptr<CMaterial> CMaterialRendererManager::getMaterialInstance(std::uint16_t id, bool reset)
{
    if (id == NoRenderer || !get(id))
        return nullptr;
    detail::materialrenderermanager::SProperties& properties = getProperties(id);
    if (!properties.instance)
        properties.instance = CMaterial::allocate(get(id));
    else if (reset)
        properties.instance->reset();
    return properties.instance;
}

void CMaterialRendererManager::clearUnusedInstance(std::uint16_t id)
{
    const boost::intrusive_ptr<CMaterialRenderer>& renderer = get(id);
    if (!renderer)
        return;
    detail::materialrenderermanager::SProperties& properties = getProperties(id);
    // The renderer's two references are the collection's and the instance's own, and the
    // instance's single one is the pointer in properties. Any higher count means that someone else
    // uses them, and the instance stays.
    if (properties.instance && renderer->getReferenceCount() == 2 && properties.instance->getReferenceCount() == 1)
        properties.instance = nullptr;
}

void CMaterialRendererManager::clearUnusedInstances()
{
    for (const_id_iterator it = idBegin(); it != idEnd(); ++it)
        clearUnusedInstance(it->second.Id);
}

void CMaterialRendererManager::removeAllBatchBaker()
{
    // The manager gives up its own reference on each baker first; the shaders and then the driver
    // release theirs below.
    for (auto& entry : BakerMap)
        if (entry.second)
            entry.second->drop();
    BakerMap.clear();
    // A baker's batch material is drawn by its shader, which holds the baker: the shaders must
    // let go of their bakers too, or neither is ever freed.
    for (const_id_iterator it = idBegin(); it != idEnd(); ++it)
    {
        const CMaterialRenderer* renderer = get(it->second.Id).get();
        if (!renderer)
            continue;
        for (std::uint8_t t = 0; t < renderer->getTechniqueCount(); ++t)
            for (std::uint8_t p = 0; p < renderer->getTechnique(t).passCount; ++p)
                if (const IShader* shader = renderer->getPass(t, p).shader.get())
                    shader->releaseBatchBaker();
    }
    if (Driver)
        Driver->releaseBatchState();
}

// ---- names ----

bool CMaterialRendererManager::isRendererNameFree(const char* name) const { return getId(name) == NoRenderer; }

bool CMaterialRendererManager::isTechniqueNameFree(const char* name) const { return getTechniqueID(name) == nullptr; }

// Tries the base alone and then the base with capital letters behind it. Whenever the last letter
// passes Z the suffix grows by one: Foo, FooA to FooZ, FooAA to FooAZ, then FooBAA. isFree decides
// what counts as taken, so renderers and techniques share this search. A null or empty base is
// replaced by the fallback. Returns false and leaves result untouched once the buffer is full.
bool CMaterialRendererManager::makeUniqueName(const char* base, const char* fallback,
                                              bool (CMaterialRendererManager::*isFree)(const char*) const,
                                              core::stringc& result) const
{
    if (!base || !*base)
        base = fallback;
    const std::size_t length = std::strlen(base);
    // No room for even one letter and the closing zero: such a long name is taken as it is or not
    // at all.
    if (length + 2 > UniqueNameBufferSize)
    {
        if ((this->*isFree)(base))
        {
            result = base;
            return true;
        }
        return false;
    }
    char buffer[UniqueNameBufferSize];
    std::memcpy(buffer, base, length + 1);
    if ((this->*isFree)(buffer))
    {
        result = buffer;
        return true;
    }
    const std::size_t L = length;
    buffer[L] = 'A';
    buffer[L + 1] = 0;
    std::size_t i = L;
    while (!(this->*isFree)(buffer))
    {
        if (buffer[i] != 'Z')
        {
            ++buffer[i];
            continue;
        }
        // The closing zero goes to j + 1, so j may be at most 1014 in the buffer of 1016.
        const std::size_t j = i + 1;
        if (j > UniqueNameBufferSize - 2)
            return false;
        buffer[j] = 'A';
        buffer[j + 1] = 0;
        std::size_t position = i;
        for (;;)
        {
            // The carry: this letter wraps to A and the one before it moves up, going on to the
            // left while that one is a Z too. It stops at L, the first suffix letter, so the base
            // itself is never altered.
            buffer[position] = 'A';
            if (position <= L)
                break;
            --position;
            if (buffer[position] != 'Z')
            {
                ++buffer[position];
                break;
            }
        }
        i = j;
    }
    result = buffer;
    return true;
}

// Null when nothing is being built. The text belongs to CreationState, so the pointer must not be
// kept past endMaterialRenderer.
const char* CMaterialRendererManager::getCreationName() const
{
    return CreationState ? CreationState->name.c_str() : nullptr;
}

// ---- builder ----

bool CMaterialRendererManager::beginMaterialRenderer(const char* name, bool exactName)
{
    // Cleared on each start, so that endMaterialRenderer cannot return an id left by an earlier
    // attempt.
    ExistingRendererId = NoRenderer;
    if (CreationState)
    {
        logError("Trying to create a newly material renderer while already creating one");
        return false;
    }
    core::stringc chosen;
    if (exactName)
    {
        // An exact name that exists is not a failure of the whole sequence: this call returns
        // false, but the id is kept, and an endMaterialRenderer that follows returns the existing
        // renderer.
        ExistingRendererId = name ? getId(name) : NoRenderer;
        if (ExistingRendererId != NoRenderer)
        {
            os::Printer::log("Material renderer name exists already", name, ELL_INFORMATION);
            return false;
        }
        chosen = name ? name : "";
    }
    else if (!makeUniqueName(name, "MaterialRenderer", &CMaterialRendererManager::isRendererNameFree, chosen))
    {
        logError("Could not generate a unique material name");
        return false;
    }
    CreationState = new SCreationState();
    if (!CreationState)
        return false;
    CreationState->name = chosen;
    return true;
}

bool CMaterialRendererManager::beginTechnique(const char* name, bool exactName)
{
    if (!CreationState)
    {
        logError("Trying to create a technique with no renderer in construction");
        return false;
    }
    if (!CreationState->techniqueName.empty())
    {
        logError("Trying to create a technique while already creating one");
        return false;
    }
    if (CreationState->finished.size() >= MaxTechniques)
    {
        char text[1200];
        std::snprintf(text, sizeof(text),
                      "creating material renderer %s: can not add technique %s, maximum number of techniques reached (%d)",
                      CreationState->name.c_str(), name ? name : "", static_cast<int>(MaxTechniques));
        logError(text);
        return false;
    }
    // An empty name is refused because an empty techniqueName means that no technique is open.
    // Null passes this test and, without exactName, leads to the base "Technique".
    if (name && !*name)
    {
        logError("Empty technique name");
        return false;
    }
    core::stringc chosen;
    if (exactName)
    {
        // An exact name must be given and must be new among the finished techniques; unlike for a
        // renderer, a repeat is an error.
        if (!name || getTechniqueID(name))
        {
            logError("Technique name exists already in material renderer under construction");
            return false;
        }
        chosen = name;
    }
    else if (!makeUniqueName(name, "Technique", &CMaterialRendererManager::isTechniqueNameFree, chosen))
    {
        logError("Could not generate a unique technique name within material renderer under construction");
        return false;
    }
    CreationState->techniqueName = chosen.c_str();
    CreationState->current.clear();
    return true;
}

// A null message makes the test silent. The addRenderPass overloads pass a message only while a
// renderer is under construction, so without one they fail with no log line.
bool CMaterialRendererManager::isCreatingTechnique(const char* message) const
{
    if (CreationState && !CreationState->techniqueName.empty())
        return true;
    if (message)
        logError(message);
    return false;
}

bool CMaterialRendererManager::addRenderPass(const boost::intrusive_ptr<const IShader>& shader,
                                             const detail::renderpass::SRenderState& renderState,
                                             const detail::material::SRenderState*)
{
    if (!isCreatingTechnique(CreationState ? "Adding a renderpass outside of technique definition" : nullptr))
        return false;
    // Without a shader the pink pass is tried in its place, which keeps the technique drawable,
    // and false tells the caller that its own pass was not added.
    if (!shader)
    {
        createPinkWireFrameRenderPass();
        return false;
    }
    SBuildPass pass;
    pass.state = renderState;
    pass.shader = shader;
    const std::uint32_t n = getBindableParameterCount(shader.get());
    // One empty slot per bindable uniform. They are filled by the bind calls, by the automatic
    // binding of endTechnique or at the latest in endMaterialRenderer.
    pass.slots.resize(n);
    CreationState->totalSlots += n;
    CreationState->current.push_back(std::move(pass));
    return true;
}

bool CMaterialRendererManager::addRenderPass(std::uint16_t shaderId, const detail::renderpass::SRenderState& renderState,
                                             const detail::material::SRenderState* materialRenderState)
{
    if (!isCreatingTechnique(CreationState ? "Adding a renderpass outside of technique definition" : nullptr))
        return false;
    IShaderManager* shaders = Driver ? Driver->getShaderManager() : nullptr;
    boost::intrusive_ptr<const IShader> shader;
    if (shaders)
        shader = shaders->get(shaderId);
    // Goes on with the null shader on purpose: the overload called next then tries the pink pass
    // and returns false.
    if (!shader)
        logError("could not find shader");
    return addRenderPass(shader, renderState, materialRenderState);
}

bool CMaterialRendererManager::addRenderPass(const char* shaderName, const detail::renderpass::SRenderState& renderState,
                                             const detail::material::SRenderState* materialRenderState)
{
    if (!isCreatingTechnique(CreationState ? "Adding a renderpass outside of technique definition" : nullptr))
        return false;
    IShaderManager* shaders = Driver ? Driver->getShaderManager() : nullptr;
    // A missing manager or name becomes 0xFFFF, and the id overload deals with it, so a pass that
    // cannot be found by name ends in the same path as one not found by id.
    const std::uint16_t id = shaders && shaderName ? shaders->getId(shaderName) : 0xFFFF;
    return addRenderPass(id, renderState, materialRenderState);
}

// Adds a parameter, or returns the one already under that name without comparing its types or
// array size with those given; with failOnDuplicate a repeat gives null instead. Unknown types and
// an array size of 0xFFFFFFFF stay open and are deduced in endMaterialRenderer from the uniforms
// the parameter feeds. The pointer returned is valid until the creation state is cleared.
CMaterialRendererManager::SParameterID CMaterialRendererManager::addParameterInternal(const char* name, std::uint16_t type,
                                                                                     std::uint8_t valueType,
                                                                                     std::uint32_t arraySize,
                                                                                     bool failOnDuplicate)
{
    if (!CreationState || !name)
        return nullptr;
    if (valueType != ESPVT_UNKNOWN)
    {
        const bool sampler = detail::isSamplerValueType(valueType);
        // A sampler value type goes with ESPT_TEXTURE and nothing else, so a sampler whose type is
        // still ESPT_UNKNOWN is refused too. A texture whose value type is unknown does not come
        // here and is accepted.
        if (sampler != (type == ESPT_TEXTURE))
        {
            logError("texture parameter type and value type mismatch");
            return nullptr;
        }
    }
    // A material holds a light as a whole; which part of it a uniform gets is chosen at binding
    // time through the subtype handed to bindInternal.
    if (isLightSubtype(type))
    {
        logError("Light parameter subtypes not allowed in materials, only in shaders.");
        return nullptr;
    }
    if (isAutomaticType(type))
    {
        logError("Can not add automatic parameters to materials.");
        return nullptr;
    }
    if (type == ESPT_TEXTURE_BIAS)
    {
        logError("Can not add automatically bound parameters to materials.");
        return nullptr;
    }
    auto found = CreationState->parameters.find(name);
    if (found != CreationState->parameters.end())
    {
        if (failOnDuplicate)
        {
            os::Printer::log((std::string("Duplicate parameter name : ") + name).c_str(), ELL_ERROR);
            return nullptr;
        }
        return found->second;
    }
    SParameterDef* p = new SParameterDef();
    if (!p)
        return nullptr;
    p->def.name = name;
    p->def.type = type;
    p->def.valueType = valueType;
    // 255 marks a parameter that feeds no uniform. bindInternal writes the uniform's index here
    // and puts 255 back when the last use goes.
    p->def.auxIndex = 255;
    p->def.arraySize = arraySize;
    // Not placed yet; endMaterialRenderer sets the offset of each parameter in use.
    p->def.offset = 0xFFFFFFFFu;
    // The flags remember what was left open, because the fields themselves get filled by the first
    // uniform while later uniforms still have to be compared with them.
    p->deduceType = type == ESPT_UNKNOWN;
    p->deduceValueType = valueType == ESPVT_UNKNOWN;
    p->deduceArraySize = arraySize == 0xFFFFFFFFu;
    CreationState->parameters[name] = p;
    // Appends to the list that endMaterialRenderer walks, so the final ids follow the order of
    // adding.
    if (CreationState->last)
        CreationState->last->next = p;
    else
        CreationState->first = p;
    CreationState->last = p;
    return p;
}

// Reaches the definition inside the shader, not a copy, so a type changed through it also holds
// for other passes that use the same shader. Null when there is no shader or it has no definitions
// for the stage.
SShaderParameterDef* CMaterialRendererManager::writableUniform(SBuildPass& pass, std::uint16_t k, E_SHADER_STAGE stage)
{
    // The builder refines the shader's own definition of a uniform it binds.
    IShader* shader = const_cast<IShader*>(pass.shader.get());
    SShaderParameterDef* defs = shader ? shader->getParameterDefs(stage) : nullptr;
    return defs ? &defs[k] : nullptr;
}

// Checks that p may feed uniform k of the stage and then records it in that uniform's slot. local
// is the renderer's own parameter, or null when p is the global with id g. r is the type to bind
// as: p's own, or a light subtype when p is a light. The slot changes only after every check has
// passed, and one already bound is simply bound anew.
bool CMaterialRendererManager::bindInternal(const SShaderParameterDef& p, SParameterDef* local, std::uint16_t g,
                                            std::uint16_t r, SBuildPass& pass, std::uint16_t k, E_SHADER_STAGE stage)
{
    const IShader* shader = pass.shader.get();
    if (!shader || stage >= ESS_COUNT || k >= shader->getParameterCount(stage))
    {
        logError("invalid shader parameter id");
        return false;
    }
    SShaderParameterDef& u = *writableUniform(pass, k, stage);
    // A texture uniform takes a texture or a parameter whose type is still open, which the
    // deduction can later make a texture.
    if (u.type == ESPT_TEXTURE && p.type != ESPT_TEXTURE && p.type != ESPT_UNKNOWN)
    {
        logError("texture parameter type mismatch");
        return false;
    }
    if (!(p.type == ESPT_LIGHT && isLightSubtype(r)) && r != p.type)
    {
        logError("invalid subtype");
        return false;
    }
    // A uniform in front of the stage's first bindable one has no slot to bind.
    if (r == ESPT_TEXTURE_BIAS || isAutomaticType(r) ||
        (p.type == ESPT_UNKNOWN && (u.type == ESPT_TEXTURE_BIAS || isAutomaticType(u.type))) ||
        k < shader->getFirstBindableParameter(stage))
    {
        logError("parameter type is not bindable");
        return false;
    }
    // A different type may replace the uniform's only while the uniform still has the type its
    // name suggests. A type that departs from the name is taken as set on purpose, and the bind
    // fails.
    if (r != ESPT_UNKNOWN && r != u.type)
    {
        if (guessShaderParameterType(u.name.c_str()) != u.type)
        {
            logError("subtype mismatch with shader parameter type");
            return false;
        }
        u.type = r;
    }
    if (p.valueType != ESPVT_UNKNOWN)
    {
        // A whole light feeding a light uniform bypasses the conversion table. For the rest, the
        // table holds one bit mask per uniform value type, and the bit numbered by the parameter's
        // value type must be set in it.
        const bool lightValue = u.type >= ESPT_LIGHT && u.type <= ESPT_LIGHT_CONE_ANGLES && p.valueType == ESPVT_LIGHT;
        if (!lightValue && (u.valueType >= ESPVT_COUNT || p.valueType >= ESPVT_COUNT ||
                            !(detail::SShaderParameterTypeInspection::Convertions[u.valueType] & (1u << p.valueType))))
        {
            logError("parameter value type mismatch");
            return false;
        }
    }
    // 0xFFFFFFFF means that the size is still open and fits any uniform; a size that was given
    // must match exactly.
    if (p.arraySize != 0xFFFFFFFFu && p.arraySize != u.arraySize)
    {
        logError("parameter array size mismatch");
        return false;
    }
    // Finds the slot by counting the bindable uniforms ahead of k. If stage 0 has 5 uniforms,
    // bindable from 2, and stage 1 is bindable from 1, uniform 4 of stage 1 lands at (5 - 2) + (4
    // - 1) = 6.
    std::uint32_t position = 0;
    for (int s = 0; s < stage; ++s)
    {
        const E_SHADER_STAGE earlier = static_cast<E_SHADER_STAGE>(s);
        position += shader->getParameterCount(earlier) - shader->getFirstBindableParameter(earlier);
    }
    position += k - shader->getFirstBindableParameter(stage);
    SSlot& slot = pass.slots[position];
    // Lets go of the parameter bound here before, so that useCount stays the number of slots
    // pointing at it. endMaterialRenderer leaves out parameters whose count is 0, so a missed
    // decrement would keep an unused one alive.
    if (!slot.global && slot.param)
    {
        if (--slot.param->useCount == 0)
            slot.param->def.auxIndex = 255;
    }
    slot = SSlot();
    if (!local)
    {
        slot.global = true;
        slot.globalId = g;
    }
    else
    {
        slot.param = local;
        ++local->useCount;
        // With several bindings the index of the last one stands.
        local->def.auxIndex = u.auxIndex;
    }
    return true;
}

// Binds one of the renderer's own parameters; the 0xFFFF only fills the global id, which
// bindInternal does not use when local is set.
bool CMaterialRendererManager::bindCore(SParameterDef* p, std::uint16_t, std::uint16_t r, SBuildPass& pass,
                                        std::uint16_t k, E_SHADER_STAGE stage)
{
    return bindInternal(p->def, p, 0xFFFF, r, pass, k, stage);
}

// Both ids are pointers into the current creation state, so they have to come from the renderer
// now being built. type must equal the parameter's type, or be a light subtype if the parameter is
// a light.
bool CMaterialRendererManager::bindParameter(SParameterID parameter, std::uint16_t type, STechniqueID technique,
                                             std::uint8_t pass, std::uint16_t shaderParameter, E_SHADER_STAGE stage)
{
    if (!CreationState || !parameter || !technique)
        return false;
    if (pass >= technique->passes.size())
    {
        logError("invalid pass");
        return false;
    }
    return bindCore(parameter, 0xFFFF, type, technique->passes[pass], shaderParameter, stage);
}

bool CMaterialRendererManager::bindGlobalParameter(std::uint16_t globalId, std::uint16_t type, STechniqueID technique,
                                                   std::uint8_t pass, std::uint16_t shaderParameter, E_SHADER_STAGE stage)
{
    // Globals belong to the driver, so without a driver every id counts as invalid.
    CGlobalMaterialParameterManager* globals = Driver ? Driver->getGlobalMaterialParameterManager() : nullptr;
    const SShaderParameterDef* def = globals ? globals->getParameterDefInternal(globalId) : nullptr;
    if (!def)
    {
        logError("invalid global parameter");
        return false;
    }
    if (!technique)
    {
        logError("invalid technique");
        return false;
    }
    if (pass >= technique->passes.size())
    {
        logError("invalid pass");
        return false;
    }
    if (!technique->passes[pass].shader)
    {
        logError("no shader in render pass");
        return false;
    }
    return bindInternal(*def, nullptr, globalId, type, technique->passes[pass], shaderParameter, stage);
}

bool CMaterialRendererManager::bindGlobalParameter(std::uint16_t globalId, STechniqueID technique, std::uint8_t pass,
                                                   std::uint16_t shaderParameter, E_SHADER_STAGE stage)
{
    CGlobalMaterialParameterManager* globals = Driver ? Driver->getGlobalMaterialParameterManager() : nullptr;
    const SShaderParameterDef* def = globals ? globals->getParameterDefInternal(globalId) : nullptr;
    if (!def)
    {
        logError("invalid global parameter");
        return false;
    }
    // Other types bind as what they are. A light takes its bind type from the uniform instead, so
    // that a uniform for one part of a light gets that part, and the uniform has to be checked for
    // existence first.
    if (def->type != ESPT_LIGHT)
        return bindGlobalParameter(globalId, def->type, technique, pass, shaderParameter, stage);
    if (!technique)
    {
        logError("invalid technique");
        return false;
    }
    if (pass < technique->passes.size() && technique->passes[pass].shader && stage < ESS_COUNT &&
        shaderParameter < technique->passes[pass].shader->getParameterCount(stage))
    {
        const std::uint16_t uniformType = technique->passes[pass].shader->getParameterDefs(stage)[shaderParameter].type;
        return bindGlobalParameter(globalId, uniformType, technique, pass, shaderParameter, stage);
    }
    logError("invalib global bind parameters");
    return false;
}

// Finds a source for one uniform by its type and binds it: lights to a light parameter or a
// dynamic light of the driver, fog and scene ambient to their globals, a clip plane to nothing,
// the rest to a parameter named like the uniform. Returns the running count of light parameters,
// which endTechnique hands back in for the next uniform. The slot can still be empty afterwards,
// so endMaterialRenderer tests it again.
std::uint32_t CMaterialRendererManager::autoAddAndBindParameter(SBuildPass& pass, std::uint16_t k, E_SHADER_STAGE stage,
                                                                std::uint32_t lightCount, std::uint32_t materialLightCount)
{
    const IShader* shader = pass.shader.get();
    if (!shader || k >= shader->getParameterCount(stage))
        return lightCount;
    // A copy, so that the type tested here stays the same although bindInternal may replace the
    // one in the shader's definition.
    const SShaderParameterDef u = shader->getParameterDefs(stage)[k];
    CGlobalMaterialParameterManager* globals = Driver ? Driver->getGlobalMaterialParameterManager() : nullptr;
    // Binds as type r, or as the global's own type when r is 0xFFFF. An id without a definition
    // binds nothing.
    auto bindGlobal = [&](std::uint16_t id, std::uint16_t r) {
        const SShaderParameterDef* def = globals ? globals->getParameterDefInternal(id) : nullptr;
        if (def)
            bindInternal(*def, nullptr, id, r == 0xFFFF ? def->type : r, pass, k, stage);
    };

    // While lightCount is below materialLightCount, a light uniform is fed by a light parameter of
    // the renderer. The name that getLightParameterName derives is looked up first, so only one
    // not seen before raises the count; when nothing is derived, the uniform's own name serves.
    if (isLightType(u.type) && lightCount < materialLightCount)
    {
        core::SSharedString name = getLightParameterName(u.name.c_str());
        const char* text = name.empty() ? u.name.c_str() : name.c_str();
        SParameterDef* p = getParameterIDInternal(text);
        if (!p)
        {
            p = addParameterInternal(text, ESPT_LIGHT, ESPVT_LIGHT, 0xFFFFFFFFu, false);
            ++lightCount;
        }
        if (p)
            bindCore(p, 0xFFFF, u.type, pass, k, stage);
    }
    else if (isLightType(u.type))
    {
        // h is the light's number counted from the shader's lowest, and the material's lights come
        // off it: index 5 with a lowest of 2 and one material light gives h = 3 and the dynamic
        // light n = 2.
        const std::uint32_t h = (static_cast<std::uint32_t>(u.auxIndex) - shader->getLowestLightIndex()) & 0xFF;
        std::uint32_t n;
        const std::uint32_t m = Driver ? Driver->getMaxDynamicLightCount() : 0;
        if (h < materialLightCount)
        {
            os::Printer::log(u.name.c_str(), "binding dynamic light with ID value less than IDs of lights in material instance",
                             ELL_WARNING);
            n = 0;
        }
        else
            n = h - materialLightCount;
        // A number past the count stands for the last light. A number no light of the driver
        // has (the count itself, or any with a driver of none) finds no global and binds nothing.
        if (n > m)
        {
            os::Printer::log(u.name.c_str(), "light ID exceeds max dynamic light count", ELL_WARNING);
            // With 4 dynamic lights, a number of 6 becomes 3.
            n = m - 1;
        }
        if (globals)
        {
            char name[64];
            // A dynamic light is found by name, the prefix followed by its number in decimal, so
            // the globals must be registered under names of just this form.
            std::snprintf(name, sizeof(name), "%s%u", IVideoDriver::DynamicLightParameterNamePrefix, n);
            const std::uint16_t id = globals->getId(name);
            if (id != 0xFFFF)
                bindGlobal(id, u.type);
        }
    }
    else if (u.type == ESPT_FOG_DENSITY || u.type == ESPT_FOG_START_END || u.type == ESPT_FOG_COLOR)
    {
        // The ids of one fog lie side by side and their order matters: colour at b, density at b +
        // 1, start and end at b + 2.
        const std::uint16_t b = Driver ? Driver->getFogGlobalParameterId(u.auxIndex) : 0xFFFF;
        if (b != 0xFFFF)
            bindGlobal(static_cast<std::uint16_t>(u.type == ESPT_FOG_DENSITY ? b + 1 : u.type == ESPT_FOG_START_END ? b + 2 : b),
                       0xFFFF);
    }
    else if (u.type == ESPT_SCENE_AMBIENT_LIGHT)
    {
        const std::uint16_t id = Driver ? Driver->getSceneAmbientGlobalParameterId() : 0xFFFF;
        if (id != 0xFFFF)
            bindGlobal(id, 0xFFFF);
    }
    else if (u.type == ESPT_CLIP_PLANE)
    {
    }
    else
    {
        // Parameters are shared by name, so uniforms of the same name in different passes or
        // techniques are fed by one value. A new one is added by name alone, and
        // endMaterialRenderer deduces what it leaves open.
        SParameterDef* p = getParameterIDInternal(u.name.c_str());
        if (!p)
            p = addParameterInternal(u.name.c_str());
        if (p)
            bindCore(p, 0xFFFF, p->def.type, pass, k, stage);
    }
    return lightCount;
}

// Moves the open passes into finished and returns the technique's id, which stays valid until the
// renderer is ended. With autoBind, bindable uniforms other than texture biases and automatic
// types get a source here, and light parameters are counted across all passes of the technique.
// Without it the caller binds them, and endMaterialRenderer looks after what is left.
CMaterialRendererManager::STechniqueID CMaterialRendererManager::endTechnique(bool autoBind, std::uint8_t materialLightCount)
{
    if (!isCreatingTechnique("Ending a technique when none is begun"))
        return nullptr;
    SCreationState& cs = *CreationState;
    // No pass was added: the technique leaves no entry and the caller gets null, but it is closed
    // all the same, so another one can begin.
    if (cs.current.empty())
    {
        cs.techniqueName = nullptr;
        cs.pink.clear();
        return nullptr;
    }
    cs.finished.emplace_back();
    STechniqueBuild& technique = cs.finished.back();
    technique.name = cs.techniqueName;
    technique.passes.swap(cs.current);
    cs.current.clear();
    cs.techniqueName = nullptr;

    if (autoBind)
    {
        std::uint32_t lightCount = 0;
        for (SBuildPass& pass : technique.passes)
        {
            if (!pass.shader)
                continue;
            for (int s = 0; s < ESS_COUNT; ++s)
            {
                const E_SHADER_STAGE stage = static_cast<E_SHADER_STAGE>(s);
                for (std::uint16_t k = pass.shader->getFirstBindableParameter(stage); k < pass.shader->getParameterCount(stage); ++k)
                {
                    const std::uint16_t type = pass.shader->getParameterDefs(stage)[k].type;
                    if (type == ESPT_TEXTURE_BIAS || isAutomaticType(type))
                        continue;
                    lightCount = autoAddAndBindParameter(pass, k, stage, lightCount, materialLightCount);
                }
            }
        }
    }
    // The pass indices were taken while the technique was open and still hold, since the swap kept
    // the order. This runs after the automatic binding, so a bind that succeeds here replaces what
    // that put in the slot. A null parameter, left by a failed add, is skipped.
    for (const SCreationState::SPinkBind& bind : cs.pink)
        if (bind.param && bind.pass < technique.passes.size())
            bindCore(bind.param, 0xFFFF, bind.param->def.type, technique.passes[bind.pass], bind.uniform, ESS_VERTEX);
    cs.pink.clear();
    return &technique;
}

CMaterialRendererManager::STechniqueID CMaterialRendererManager::getTechniqueID(const char* name) const
{
    if (!CreationState || !name)
        return nullptr;
    // Looks only among interned strings and adds nothing; a name that was never interned cannot
    // belong to a technique. The open technique is not found either, as only finished ones are
    // searched.
    const core::detail::SSharedStringHeapEntry::SData* data = core::detail::SSharedStringHeapEntry::SData::get(name, false);
    if (!data)
        return nullptr;
    for (STechniqueBuild& technique : CreationState->finished)
        if (technique.name.getData() == data)
            return &technique;
    return nullptr;
}

// Capped at 255 to fit the return type; a null id counts as no passes.
std::uint8_t CMaterialRendererManager::getTechniquePassCount(STechniqueID technique) const
{
    return technique ? static_cast<std::uint8_t>(std::min<std::size_t>(technique->passes.size(), 0xFF)) : 0;
}

const IShader* CMaterialRendererManager::getTechniquePassShader(STechniqueID technique, std::uint8_t pass) const
{
    return technique && pass < technique->passes.size() ? technique->passes[pass].shader.get() : nullptr;
}

CMaterialRendererManager::SParameterID CMaterialRendererManager::getParameterIDInternal(const char* name) const
{
    if (!CreationState || !name)
        return nullptr;
    auto found = CreationState->parameters.find(name);
    return found == CreationState->parameters.end() ? nullptr : found->second;
}

// Turns the creation state into a registered renderer and returns its id, or NoRenderer. The steps
// build on each other: fill empty slots and deduce types, number and place the parameters in use,
// write one entry per slot, resolve biases, check the entries, then allocate and insert. Whatever
// the outcome, the creation state is gone afterwards.
std::uint16_t CMaterialRendererManager::endMaterialRenderer()
{
    // Answers a beginMaterialRenderer that found its exact name taken: nothing was built, and the
    // existing renderer is the result.
    if (ExistingRendererId != NoRenderer && get(ExistingRendererId))
    {
        const std::uint16_t id = ExistingRendererId;
        ExistingRendererId = NoRenderer;
        return id;
    }
    ExistingRendererId = NoRenderer;
    if (!CreationState)
        return NoRenderer;
    SCreationState& cs = *CreationState;
    // A technique still open is dropped with its passes.
    if (!cs.techniqueName.empty())
    {
        cs.techniqueName = nullptr;
        cs.current.clear();
        cs.pink.clear();
    }
    // A renderer needs at least one technique. If no pink shader can be made either, finished
    // stays empty, and the test of the technique count at the end deals with it.
    if (cs.finished.empty())
        createPinkWireFrameTechnique("**invalid**");

    // Deduce what the bindings left open.
    for (STechniqueBuild& technique : cs.finished)
    {
        for (SBuildPass& pass : technique.passes)
        {
            if (!pass.shader)
                continue;
            std::uint32_t lightCount = 0;
            std::uint32_t position = 0;
            for (int s = 0; s < ESS_COUNT; ++s)
            {
                const E_SHADER_STAGE stage = static_cast<E_SHADER_STAGE>(s);
                for (std::uint16_t k = pass.shader->getFirstBindableParameter(stage); k < pass.shader->getParameterCount(stage);
                     ++k, ++position)
                {
                    const SShaderParameterDef& u = pass.shader->getParameterDefs(stage)[k];
                    if (u.type == ESPT_TEXTURE_BIAS)
                    {
                        // A bias follows the texture of its pass with the same index; without
                        // one it becomes a material value of its own.
                        if (!passHasTexture(pass, u.auxIndex) && !pass.slots[position].param)
                        {
                            // bindInternal refuses biases and addParameterInternal refuses their
                            // type, so the parameter is added by name alone, typed by hand and put
                            // straight into the slot, with its use counted here. Clearing the
                            // three flags tells the deduction that nothing is open.
                            SParameterDef* p = getParameterIDInternal(u.name.c_str());
                            if (!p)
                            {
                                p = addParameterInternal(u.name.c_str());
                                if (p)
                                {
                                    p->def.type = ESPT_TEXTURE_BIAS;
                                    p->def.valueType = u.valueType;
                                    p->def.arraySize = u.arraySize;
                                    p->deduceType = p->deduceValueType = p->deduceArraySize = false;
                                }
                            }
                            if (p)
                            {
                                pass.slots[position].param = p;
                                ++p->useCount;
                            }
                        }
                        continue;
                    }
                    if (pass.slots[position].global)
                        continue;
                    if (!pass.slots[position].param)
                    {
                        // No warning for the types from ESPT_LIGHT to ESPT_CLIP_PLANE, which are
                        // normally left to the automatic rules; other uniforms are expected to be
                        // bound by now.
                        if (!(u.type >= ESPT_LIGHT && u.type <= ESPT_CLIP_PLANE))
                        {
                            std::string text = std::string("unbound parameter ") + u.name.c_str() + " for shader " +
                                               pass.shader->getName();
                            logWarning(text.c_str());
                        }
                        // A material light count of 0 sends a light still unbound straight to the
                        // driver's dynamic lights; no light parameter is added for it.
                        autoAddAndBindParameter(pass, k, stage, lightCount, 0);
                        if (pass.slots[position].global)
                            continue;
                        if (!pass.slots[position].param)
                        {
                            // Nothing the automatic rules know feeds it (a clip plane, a dynamic
                            // light the driver lacks): it becomes a material value of its own so
                            // that every slot has a valid entry.
                            SParameterDef* p = getParameterIDInternal(u.name.c_str());
                            if (!p)
                                p = addParameterInternal(u.name.c_str());
                            if (p)
                                bindCore(p, 0xFFFF, p->def.type, pass, k, stage);
                            if (!pass.slots[position].param)
                                continue;
                        }
                    }
                    // The first uniform settles what the parameter left open. A later one that
                    // differs causes only a warning, and the first value stands.
                    SParameterDef& p = *pass.slots[position].param;
                    if (p.deduceType)
                    {
                        if (p.def.type == ESPT_UNKNOWN)
                            p.def.type = u.type;
                        else if (p.def.type != u.type)
                            logWarning("parameter type deduction ambiguous");
                    }
                    if (p.def.type == ESPT_LIGHT)
                        ++lightCount;
                    // A light has ESPVT_LIGHT whichever part of it the uniform takes, so the
                    // uniform's own value type is not looked at in that case.
                    if (p.deduceValueType)
                    {
                        if (p.def.type == ESPT_LIGHT)
                            p.def.valueType = ESPVT_LIGHT;
                        else if (p.def.valueType == ESPVT_UNKNOWN)
                            p.def.valueType = u.valueType;
                        else if (p.def.valueType != u.valueType)
                            logWarning("parameter value type deduction ambiguous");
                    }
                    if (p.deduceArraySize)
                    {
                        if (p.def.arraySize == 0xFFFFFFFFu)
                            p.def.arraySize = u.arraySize;
                        else if (p.def.arraySize != u.arraySize)
                        {
                            char text[1200];
                            std::snprintf(text, sizeof(text), "finalizing renderer %s: parameter %s array size deduction ambiguous",
                                          cs.name.c_str(), p.def.name.c_str());
                            logWarning(text);
                        }
                    }
                }
            }
        }
    }

    // Number and place the parameters in the order they were added.
    std::vector<const SShaderParameterDef*, core::SAllocator<const SShaderParameterDef*>> ordered;
    // 64 bits, so that large arrays cannot wrap the sum before it is tested against the limit
    // ahead of allocate.
    std::uint64_t blockSize = 0;
    for (SParameterDef* p = cs.first; p; p = p->next)
    {
        // Parameters without a use get neither id nor room, so the ids stay dense: of three
        // parameters with the second one unused, the third gets id 1.
        if (p->useCount == 0)
        {
            char text[1200];
            std::snprintf(text, sizeof(text), "finalizing renderer %s: unused parameter: %s", cs.name.c_str(), p->def.name.c_str());
            logWarning(text);
            continue;
        }
        // A value type nothing settled cannot be laid out: it takes one float.
        if (p->def.valueType >= ESPVT_COUNT)
            p->def.valueType = ESPVT_FLOAT;
        if (p->def.arraySize == 0xFFFFFFFFu)
            p->def.arraySize = 1;
        p->finalId = static_cast<std::uint16_t>(ordered.size());
        // Values lie one behind the other with no gaps: an array of 4 elements of 4 bytes at
        // offset 0 puts the next parameter at 16.
        p->def.offset = static_cast<std::uint32_t>(blockSize);
        blockSize += std::uint64_t(p->def.arraySize) * detail::SShaderParameterTypeInspection::ValueTypeSize[p->def.valueType];
        ordered.push_back(&p->def);
    }

    // The binding entries, with texture biases following the texture of their pass and index.
    std::vector<std::uint16_t, core::SAllocator<std::uint16_t>> entries(cs.totalSlots ? cs.totalSlots : 1, 0);
    std::map<std::uint32_t, std::uint16_t> textureEntries;
    std::vector<std::pair<std::uint32_t, std::size_t>> biases;
    std::vector<std::pair<SBuildPass*, std::size_t>> passEntries;
    std::size_t write = 0;
    std::uint32_t t = 0;
    for (STechniqueBuild& technique : cs.finished)
    {
        std::uint32_t p = 0;
        for (SBuildPass& pass : technique.passes)
        {
            // Remembers where the entries of each pass begin, in the same pass order that the pass
            // arrays are filled in later.
            passEntries.push_back({&pass, write});
            std::uint32_t position = 0;
            if (pass.shader)
            {
                for (int s = 0; s < ESS_COUNT; ++s)
                {
                    const E_SHADER_STAGE stage = static_cast<E_SHADER_STAGE>(s);
                    for (std::uint16_t k = pass.shader->getFirstBindableParameter(stage);
                         k < pass.shader->getParameterCount(stage) && write < entries.size(); ++k, ++position, ++write)
                    {
                        const SShaderParameterDef& u = pass.shader->getParameterDefs(stage)[k];
                        const SSlot& slot = pass.slots[position];
                        // 0xFFFF marks a slot without a valid source; if it is still there at the
                        // check below, the renderer is given up.
                        std::uint16_t entry = 0xFFFF;
                        if (slot.global)
                            entry = static_cast<std::uint16_t>(slot.globalId | RenderPassGlobalParameterBit);
                        else if (slot.param && slot.param->finalId != 0xFFFF)
                            entry = slot.param->finalId;
                        entries[write] = entry;
                        // Packs technique, pass and index into one key, so that a bias matches
                        // only a texture of its own pass: technique 1, pass 2, index 3 gives
                        // 0x10203.
                        const std::uint32_t key = (t << 16) | (p << 8) | u.auxIndex;
                        if (u.type == ESPT_TEXTURE)
                            textureEntries[key] = entry;
                        else if (u.type == ESPT_TEXTURE_BIAS)
                            biases.push_back({key, write});
                    }
                }
            }
            ++p;
        }
        ++t;
    }
    // Waits until all entries are written, since a bias may come before its texture. It must also
    // run before the check below, because a bias that relies on a texture still holds 0xFFFF here.
    for (const auto& bias : biases)
    {
        auto found = textureEntries.find(bias.first);
        if (found != textureEntries.end())
            entries[bias.second] = found->second;
    }
    // A uniform whose binding failed has no valid entry: the renderer cannot be made as
    // described, and the pink fallback stands in for it.
    for (std::size_t i = 0; i < cs.totalSlots; ++i)
        if (entries[i] == 0xFFFF)
        {
            logError("MaterialRenderer is not valid, using pink wireframe.");
            // Copied first, because clearCreationState frees the state that cs refers to.
            const core::stringc name = cs.name;
            clearCreationState();
            // The fallback itself has failed; trying it once more from here would recurse without
            // end.
            if (BuildingPinkFallback)
                return NoRenderer;
            boost::intrusive_ptr<CMaterialRenderer> pink = createPinkWireFrameMaterialRenderer(name.c_str());
            return pink ? pink->getID() : NoRenderer;
        }

    detail::material_renderer_manager::STechniqueList list;
    std::vector<std::vector<SRenderPass, core::SAllocator<SRenderPass>>> passArrays;
    // The technique list points into these arrays, so they have to live until allocate has copied
    // the passes.
    passArrays.reserve(cs.finished.size());
    std::size_t passIndex = 0;
    for (STechniqueBuild& technique : cs.finished)
    {
        passArrays.emplace_back(technique.passes.size());
        auto& array = passArrays.back();
        for (std::size_t i = 0; i < technique.passes.size(); ++i, ++passIndex)
        {
            array[i].renderState = technique.passes[i].state;
            array[i].shader = technique.passes[i].shader;
            // allocate only tests this pointer for null and reads the entries in sequence by
            // itself. A pass without slots has to give null, as its start may lie one past the
            // last entry.
            array[i].parameterIndices =
                technique.passes[i].slots.empty() ? nullptr : &entries[passEntries[passIndex].second];
        }
        detail::material_renderer_manager::STechniqueEntry entry;
        entry.name = technique.name;
        entry.passCount = static_cast<std::uint8_t>(technique.passes.size());
        entry.passes = array.data();
        list.push_back(entry);
    }

    // The renderer stores its own id, so the id is needed before the insert. Should insert come
    // back with another one, the renderer is let go and the caller gets NoRenderer.
    const std::uint16_t id = getNextId();
    const core::stringc name = cs.name;
    // At most 0xFFFE parameters are allowed, which keeps the id 0xFFFF free for NoParameter, and
    // the block size is tested before it is narrowed to 32 bits. A null renderer from either limit
    // or from allocate ends in NoRenderer just below.
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        blockSize > 0x7FFFFFFFull || ordered.size() > 0xFFFE
            ? nullptr
            : CMaterialRenderer::allocate(Driver, id, name.c_str(), list, static_cast<std::uint16_t>(ordered.size()),
                                          ordered.data(), static_cast<std::uint32_t>(blockSize),
                                          static_cast<std::uint16_t>(cs.totalSlots), entries.data());
    list.clear();
    passArrays.clear();
    clearCreationState();
    if (!renderer || insert(renderer->getName(), renderer, false) != id)
        return NoRenderer;

    // Present only if a pink pass added it, which happens when the pink shader has a diffuse
    // colour in its vertex stage.
    const std::uint16_t pinkStuff = renderer->getParameterID("invalid pink stuff");
    // 204, 76 and 127 are 0.8, 0.3 and 0.5 of 255 rounded down, the same colour that
    // PinkFragmentShader writes.
    if (pinkStuff != CMaterialRenderer::NoParameter)
        renderer->setParameterCvt(pinkStuff, 0, SColor(255, 204, 76, 127));

    if (renderer->getTechniqueCount() == 0)
    {
        logError("MaterialRenderer is not valid, using pink wireframe.");
        // The local reference has to go first: clearUnusedInstance releases the instance only when
        // the collection and that instance are the renderer's sole holders.
        renderer = nullptr;
        clearUnusedInstance(id);
        remove(id, true);
        if (BuildingPinkFallback)
            return NoRenderer;
        boost::intrusive_ptr<CMaterialRenderer> pink = createPinkWireFrameMaterialRenderer(name.c_str());
        return pink ? pink->getID() : NoRenderer;
    }
    return id;
}

// The pass must have a shader. Textures of all stages count, so a bias may sit in a different
// stage from its texture.
bool CMaterialRendererManager::passHasTexture(const SBuildPass& pass, std::uint8_t auxIndex)
{
    for (int s = 0; s < ESS_COUNT; ++s)
    {
        const E_SHADER_STAGE stage = static_cast<E_SHADER_STAGE>(s);
        for (std::uint16_t k = pass.shader->getFirstBindableParameter(stage); k < pass.shader->getParameterCount(stage); ++k)
        {
            const SShaderParameterDef& u = pass.shader->getParameterDefs(stage)[k];
            if (u.type == ESPT_TEXTURE && u.auxIndex == auxIndex)
                return true;
        }
    }
    return false;
}

// Ends every technique and parameter id handed out, since they point into the state. With nothing
// under construction it changes nothing.
void CMaterialRendererManager::clearCreationState()
{
    delete CreationState;
    CreationState = nullptr;
}

// ---- pink fallback ----

boost::intrusive_ptr<const IShader> CMaterialRendererManager::createPinkWireFrameShader()
{
    if (!Driver)
        return nullptr;
    const std::uint32_t type = Driver->getDriverType();
    IShaderManager* shaders = Driver->getShaderManager();
    // The casts find out the manager's real class, as createShader takes different arguments in
    // each; a manager of another class gives null and so no pink shader.
    if (type == 0)
    {
        CNullShaderManager* nullShaders = dynamic_cast<CNullShaderManager*>(shaders);
        return nullShaders ? nullShaders->createShader("Pink Bad Shader") : nullptr;
    }
    // Takes types with the three low bits clear and at least one of the next two set: 8 and 16
    // pass, 9 and 32 do not.
    if ((type & 7) == 0 && (type & 0x18) != 0)
    {
        CGLSLShaderManager* glslShaders = dynamic_cast<CGLSLShaderManager*>(shaders);
        return glslShaders ? glslShaders->createShader("Pink Bad Shader", PinkVertexShader, "", PinkFragmentShader, "")
                           : nullptr;
    }
    return nullptr;
}

void CMaterialRendererManager::createPinkWireFrameRenderPass()
{
    if (!isCreatingTechnique(nullptr))
        return;
    boost::intrusive_ptr<const IShader> shader = createPinkWireFrameShader();
    // Without a pink shader there is nothing to draw with: no pass is added.
    if (!shader)
        return;
    detail::renderpass::SRenderState state;
    state.setPolygonModeFront(static_cast<E_POLYGON_MODE>(1));
    state.setPolygonModeBack(static_cast<E_POLYGON_MODE>(1));
    // The shader is not null here, so this call cannot come back to this method through the path
    // for a missing shader.
    addRenderPass(shader, state, nullptr);
    const std::uint16_t diffuse = shader->getParameterID(ESPT_DIFFUSE_COLOR, ESS_VERTEX, 0);
    if (diffuse != IShader::NoParameter)
    {
        SParameterDef* p = addParameterInternal("invalid pink stuff", ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFFu, true);
        // addRenderPass has just appended the pass, so its index is the last one. p is null when
        // an earlier pink pass of the same renderer already added the parameter; endTechnique
        // skips such an entry.
        CreationState->pink.push_back({p, static_cast<std::uint8_t>(CreationState->current.size() - 1), diffuse});
    }
}

// Returns null when no pink pass could be made, because endTechnique then drops the empty
// technique.
CMaterialRendererManager::STechniqueID CMaterialRendererManager::createPinkWireFrameTechnique(const char* name)
{
    beginTechnique(name, true);
    createPinkWireFrameRenderPass();
    return endTechnique(false, 0);
}

boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::createPinkWireFrameMaterialRenderer(const char* name)
{
    // Only the outermost call clears the flag again. While it is set, endMaterialRenderer returns
    // NoRenderer on a failure instead of calling this method once more.
    const bool outer = !BuildingPinkFallback;
    BuildingPinkFallback = true;
    if (beginMaterialRenderer(name, true))
        createPinkWireFrameTechnique("invalid");
    // Called even if the begin failed: when the name is already taken, this returns the existing
    // renderer's id.
    const std::uint16_t id = endMaterialRenderer();
    if (outer)
        BuildingPinkFallback = false;
    return id == NoRenderer ? nullptr : get(id);
}

} // namespace video
} // namespace korin
