// Effect records become material renderers, material records materials.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/IDevice.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/EDriverTypes.h"
#include "engine/video/IShader.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"

namespace korin {
namespace collada {

namespace {

using video::CMaterialRendererManager;
using video::E_SHADER_PARAMETER_VALUE_TYPE;

// File parameter types.
enum E_PARAM_TYPE
{
    FT_INT = 0,
    FT_INT4 = 3,
    FT_FLOAT4X4 = 10,
    FT_SAMPLER2D = 11,
    FT_SAMPLERRECT = 14,
    FT_LIGHT = 17,
    FT_URL = 19,
    FT_TECHNIQUE = 20,
    // One past the last type. It sizes the name table and is the bound to check before a file type
    // is used as an index or a shift count.
    FT_COUNT = 21
};

// The order is the file type number, so entry 11 has to be the name of FT_SAMPLER2D. The value
// type names are read from the same table, shifted by one.
const char* const ParameterNames[FT_COUNT] = {"int",       "int2",      "int3",        "int4",        "float",
                                               "float2",    "float3",    "float4",      "float2x2",    "float3x3",
                                               "float4x4",  "sampler2D", "sampler3D",   "samplerCube", "samplerRect",
                                               "color",     "colorf",    "light",       "surface",     "url",
                                               "technique"};

// For each renderer value type, the file types it takes (bit n: file type n).
constexpr std::uint32_t bit(int n) { return 1u << n; }
// Rows follow the order of the renderer value types. A vector may come from a wider one but not
// from a narrower one: the float3 row has bits 6 and 7, so a file float4 (7) is taken and a file
// float (4) is refused. The zero in the ubyte row refuses every file type.
const std::uint32_t Accepted[video::ESPVT_COUNT] = {
    0,                                               // ubyte
    bit(0) | bit(1) | bit(2) | bit(3) | bit(4),      // int
    bit(1) | bit(2) | bit(3),                        // int2
    bit(2) | bit(3),                                 // int3
    bit(3),                                          // int4
    bit(0) | bit(4) | bit(5) | bit(6) | bit(7),      // float
    bit(5) | bit(6) | bit(7),                        // float2
    bit(6) | bit(7),                                 // float3
    bit(7) | bit(15) | bit(16),                      // float4
    bit(8),                                          // float2x2
    bit(9),                                          // float3x3
    bit(10),                                         // float4x4
    bit(11),                                         // sampler2D
    bit(12),                                         // sampler3D
    bit(13),                                         // samplerCube
    bit(14),                                         // samplerRect
    bit(2) | bit(3) | bit(6) | bit(7) | bit(15) | bit(16), // color
    bit(2) | bit(3) | bit(6) | bit(7) | bit(15) | bit(16), // colorf
    bit(17) | bit(19),                               // light
};

// The shader value type a file value is handed on as; none for surfaces, URLs, techniques.
E_SHADER_PARAMETER_VALUE_TYPE handedOn(int fileType)
{
    // Value types have ubyte in front, so each stands one above its file type: int4 is file type 3
    // and value type 4. Changing the order of either list breaks this sum and the Accepted rows.
    if (fileType < 0 || fileType > FT_LIGHT)
        return video::ESPVT_UNKNOWN;
    return static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(fileType + 1);
}

const char* valueTypeName(unsigned valueType)
{
    // This must come first: ubyte has no file type, and subtracting one from it would index before
    // the table.
    if (valueType == video::ESPVT_UBYTE)
        return "ubyte";
    if (valueType >= video::ESPVT_COUNT)
        return "unknown";
    // The reverse of the shift in handedOn: value type 5 reads entry 4, "float".
    return ParameterNames[valueType - 1];
}

// The tolerance is absolute, which suits the wanted values 0 and 1. A NaN compares false and so is
// never near anything.
bool nearly(float value, float wanted) { return std::fabs(value - wanted) <= 0.000001f; }

bool isIdentity(const float* m)
{
    // In a flat 4 by 4 matrix the diagonal sits at 0, 5, 10 and 15, the multiples of five. The
    // test therefore gives the same answer for row and column order.
    for (int i = 0; i < 4; ++i)
        if (!nearly(m[i * 5], 1.0f))
            return false;
    for (int i = 0; i < 16; ++i)
        if (i % 5 != 0 && !nearly(m[i], 0.0f))
            return false;
    return true;
}

// The render-state block of a pass as the material system's render state.
video::detail::renderpass::SRenderState toRenderState(const SRenderStateBlock& block)
{
    using namespace video;
    detail::renderpass::SRenderState s;
    // Takes a field of count bits starting at bit first: for the word 0x5000, first 12 and count 3
    // give 5. The count must stay below 32, or the shift that builds the mask is undefined.
    auto bits = [](std::uint32_t word, int first, int count) { return (word >> first) & ((1u << count) - 1u); };
    // Only the low byte is replaced; the other bits keep what the default-constructed state put
    // there.
    s.Word0 = (s.Word0 & ~0xFFu) | block.BlendFactors;
    s.setStencilFuncRef(block.StencilRef);
    s.setStencilFuncMask(block.StencilMask);
    // The bit positions are the file's packing of the block, and the setters put each field where
    // the material system wants it. The two layouts are independent, so whole words must not be
    // copied across.
    s.setBlendEquation(static_cast<E_BLEND_EQUATION>(bits(block.Word8, 12, 3)));
    s.setStencilFunc(static_cast<E_COMPARE_FUNC>(bits(block.Word8, 18, 3)));
    s.setStencilOpFail(static_cast<E_STENCIL_OP>(bits(block.Word8, 21, 3)));
    s.setStencilOpZFail(static_cast<E_STENCIL_OP>(bits(block.Word8, 24, 3)));
    s.setStencilOpZPass(static_cast<E_STENCIL_OP>(bits(block.Word8, 27, 3)));
    s.setCullFace(static_cast<E_FACE_SIDE>(bits(block.Word8, 30, 2)));
    // The second packed word uses the same scheme, with two-bit polygon modes and single-bit
    // switches above the depth function.
    s.setDepthFunc(static_cast<E_COMPARE_FUNC>(bits(block.Word12, 12, 3)));
    s.setPolygonModeFront(static_cast<E_POLYGON_MODE>(bits(block.Word12, 15, 2)));
    s.setPolygonModeBack(static_cast<E_POLYGON_MODE>(bits(block.Word12, 17, 2)));
    s.setBlendEnable(bits(block.Word12, 19, 1));
    s.setCullFaceEnable(bits(block.Word12, 20, 1));
    s.setFrontFace(static_cast<E_FACE_WINDING>(bits(block.Word12, 21, 1)));
    s.setDepthTestEnable(bits(block.Word12, 22, 1));
    s.setDepthMask(bits(block.Word12, 23, 1));
    s.setPolygonOffsetFillEnable(bits(block.Word12, 25, 1));
    s.setPolygonOffsetLineEnable(bits(block.Word12, 26, 1));
    s.setPolygonOffsetPointEnable(bits(block.Word12, 27, 1));
    s.setSampleAlphaToCoverageEnable(bits(block.Word12, 28, 1));
    s.setSampleCoverageEnable(bits(block.Word12, 29, 1));
    s.setSampleCoverageInvert(bits(block.Word12, 30, 1));
    s.setStencilTestEnable(bits(block.Word16, 0, 1));
    s.BlendColor = SColor(block.BlendColor);
    s.LineWidth = block.LineWidth;
    s.PointSize = block.PointSize;
    s.PolygonOffsetFactor = block.PolygonOffsetFactor;
    s.PolygonOffsetUnits = block.PolygonOffsetUnits;
    s.SampleCoverageValue = block.SampleCoverageValue;
    return s;
}

// A missing string reads as empty, so the result can go straight to strcmp, std::string or a
// lookup by name.
const char* text(const Text& t) { return t ? t.get() : ""; }

// Shaders of the GLES2 profile come from the files the pass names.
struct SProfileGLES2Traits
{
    // The members from here on are what buildForProfile expects of a profile: pass and binding
    // types, the two libraries, a shader for a pass and the resolving of a binding.
    // SProfileNullTraits offers the same set, and a further profile would have to as well.
    typedef SPassGLES2 Pass;
    typedef SBindingGLES2 Binding;
    static Library<STechnique<Pass>>& techniques(SEffect& e) { return e.TechniquesGLES2; }
    static Library<SNewParam>& parameters(SEffect& e) { return e.ParametersGLES2; }

    static boost::intrusive_ptr<const video::IShader> shader(video::IVideoDriver* driver, const Pass& pass)
    {
        // A driver made without a device reads through the resource files' device.
        IDevice* device = driver->getDevice();
        if (!device && CResFileManager::Inst)
            device = CResFileManager::Inst->getDevice();
        io::IFileSystem* fileSystem = device ? device->getFileSystem().get() : nullptr;
        // The cast gives null for a driver whose shader manager is of another kind, and the pass
        // then gets no shader.
        auto* shaders = dynamic_cast<video::CGLSLShaderManager*>(driver->getShaderManager());
        if (!fileSystem || !shaders)
            return nullptr;
        // Both files are opened before either is tested, so one can be open while the other
        // failed. That is why each is dropped on its own below, whether or not a shader was made.
        io::IReadFile* vertex = fileSystem->createAndOpenFile(text(pass.VertexShader));
        io::IReadFile* fragment = fileSystem->createAndOpenFile(text(pass.FragmentShader));
        boost::intrusive_ptr<const video::IShader> result;
        if (vertex && fragment)
        {
            // Each pair of files and definitions names one shader, shared by every pass using it.
            const std::string name = std::string(text(pass.VertexShader)) + text(pass.VertexDefinitions) +
                                     text(pass.FragmentShader) + text(pass.FragmentDefinitions);
            result = shaders->createShader(name.c_str(), vertex, text(pass.VertexDefinitions), fragment,
                                           text(pass.FragmentDefinitions));
        }
        if (vertex)
            vertex->drop();
        if (fragment)
            fragment->drop();
        return result;
    }

    static std::uint16_t shaderParameter(const video::IShader* shader, const Binding& binding)
    {
        // A stage byte past the shader's stages binds nothing.
        return shader && binding.Stage < video::ESS_COUNT
                   ? shader->getParameterID(text(binding.Symbol), static_cast<video::E_SHADER_STAGE>(binding.Stage), 0)
                   : video::IShader::InvalidId;
    }
    static std::string symbolName(const Binding& binding) { return text(binding.Symbol); }
};

// The null driver draws nothing: every pass gets a shader of its own without code.
struct SProfileNullTraits
{
    typedef SPassGLES Pass;
    typedef SBindingGLES Binding;
    static Library<STechnique<Pass>>& techniques(SEffect& e) { return e.TechniquesGLES; }
    static Library<SNewParam>& parameters(SEffect& e) { return e.ParametersGLES; }

    // Shared by all builds and never reset, so that passes of different renderers get different
    // shader names too.
    static inline int Counter = 0;

    static boost::intrusive_ptr<const video::IShader> shader(video::IVideoDriver* driver, const Pass&)
    {
        auto* shaders = dynamic_cast<video::CNullShaderManager*>(driver->getShaderManager());
        char name[8];
        // The size of 7 leaves room for six digits and the terminating zero, so numbers up to
        // 999999 are written whole.
        std::snprintf(name, 7, "%d", Counter++);
        return shaders ? boost::intrusive_ptr<const video::IShader>(shaders->createShader(name)) : nullptr;
    }

    static std::uint16_t shaderParameter(const video::IShader* shader, const Binding& binding)
    {
        // These bindings are resolved by semantic and not by symbol name; 0xFF marks a binding
        // that has none.
        if (!shader || binding.Semantic == 0xFF || binding.Stage >= video::ESS_COUNT)
            return video::IShader::InvalidId;
        return shader->getParameterID(static_cast<video::E_SHADER_PARAMETER_TYPE>(binding.Semantic),
                                      static_cast<video::E_SHADER_STAGE>(binding.Stage), 0);
    }
    // The semantic's name; "unknown" for none or a value past the semantics.
    static std::string symbolName(const Binding& binding)
    {
        // The table ends with a null entry. Walking it, instead of indexing with the semantic,
        // keeps a value past the end from reading outside it.
        const char* const* names = video::getStringsInternal(static_cast<video::E_SHADER_PARAMETER_TYPE*>(nullptr));
        for (unsigned i = 0; names[i]; ++i)
            if (i == binding.Semantic)
                return names[i];
        return "unknown";
    }
};

// Sets the values of one parameter of a renderer's defaults or of a material.
template <class Target>
bool setValue(Target& target, const char* ownerName, std::uint16_t id, const char* name, int fileType,
              std::int32_t elementCount, const void* values, CRootSceneNode* root)
{
    // An id the target does not have fails quietly; the mismatches further down are logged with
    // the owner's and the parameter's name.
    const video::SShaderParameterDef* def = target.getParameterDef(id);
    if (!def)
        return false;
    const unsigned vt = def->valueType;
    const std::uint32_t n = def->arraySize;
    // The record must fill the whole declared array: 3 elements for a parameter of 4 are refused,
    // while 6 pass. The negative test comes first because the cast would turn -1 into a huge
    // count.
    if (elementCount < 0 || static_cast<std::uint32_t>(elementCount) < n)
    {
        os::Printer::logf(ELL_ERROR, "Not enough elements in parameter array \"%s/%s\"", ownerName, name);
        return false;
    }
    // Both range tests must stand before the table access, since the file type is used as a shift
    // count and the value type as an index.
    if (fileType < 0 || fileType >= FT_COUNT || vt >= video::ESPVT_COUNT || !(Accepted[vt] & bit(fileType)))
    {
        os::Printer::logf(ELL_ERROR, "parameter type mismatch when setting \"%s/%s\": want %s, got %s", ownerName, name,
                          vt == video::ESPVT_UNKNOWN ? "unknown" : valueTypeName(vt),
                          fileType >= 0 && fileType < FT_COUNT ? ParameterNames[fileType] : "unknown");
        return false;
    }
    // A record without values is no error: the target keeps what it has. Lights go on because
    // their branch tests the pointer itself.
    if (!values && n > 0 && vt != video::ESPVT_LIGHT)
        return true;
    const unsigned char* bytes = static_cast<const unsigned char*>(values);
    switch (vt)
    {
    case video::ESPVT_FLOAT2X2:
    case video::ESPVT_FLOAT3X3:
        break;
    case video::ESPVT_FLOAT4X4:
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // The elements are packed 64 bytes apart, 16 floats of 4 bytes, so element 2 starts at
            // byte 128. Copying them out makes no demand on the alignment of the record.
            float m[16];
            std::memcpy(m, bytes + i * 64, 64);
            // An identity matrix is not written, so that element keeps the value the target
            // already holds.
            if (isIdentity(m))
                continue;
            core::CMatrix4<float> matrix;
            std::memcpy(matrix.pointer(), m, 64);
            target.setParameter(id, i, matrix);
        }
        break;
    case video::ESPVT_SAMPLER2D:
    case video::ESPVT_SAMPLER3D:
    case video::ESPVT_SAMPLERCUBE:
    case video::ESPVT_SAMPLERRECT:
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // Each element is a 4-byte pointer to a cell, which leads to the image record and its
            // texture. If the cell or the image is missing, the sampler stays as it is; an image
            // with a null texture does set null.
            Ptr32<SSamplerCell> cell;
            std::memcpy(&cell, bytes + i * 4, 4);
            SImage* image = cell ? cell->Image.get() : nullptr;
            if (image)
                target.setParameter(id, i, boost::intrusive_ptr<video::ITexture>(image->Texture.get()));
        }
        break;
    case video::ESPVT_LIGHT:
        // Lights are bound once the scene is built, by the root that collects the URLs.
        for (std::uint32_t i = 0; root && bytes && i < n; ++i)
        {
            const res::String& url = *reinterpret_cast<const res::String*>(bytes + i * 4);
            const char* u = url.c_str();
            // An empty URL or a bare "#" ends the list, so elements after it are not registered
            // even if they carry a URL.
            if (!u[0] || std::strcmp(u, "#") == 0)
                break;
            // The root is given a counted pointer to the target, made here from the plain
            // reference. The target must therefore already be owned by an intrusive pointer, as it
            // is in both callers.
            root->addURLToResolve(boost::intrusive_ptr<Target>(&target), id, i, url);
        }
        break;
    default:
        // The step between elements is the size of the file's type, not of the parameter's: a
        // float parameter fed from float4 records advances by a whole float4 per element. The
        // types accepted on this path all lie below FT_LIGHT, so handedOn has a value type for
        // them.
        target.setParameterCvt(id, handedOn(fileType), values, static_cast<int>(parameterElementSize(fileType)));
        break;
    }
    return true;
}

// Builds one renderer from all effects of the list. For each effect it adds the techniques with
// their passes, then the parameters, then the bindings, because a binding needs the ids of both.
// The renderer is then closed, and the default values are set on the finished object. The manager
// holds the renderer under construction, so no other build may start on it in between.
template <class Traits>
boost::intrusive_ptr<video::CMaterialRenderer> buildForProfile(video::IVideoDriver* driver, const char* name,
                                                               const SEffectList& effects, CRootSceneNode* root)
{
    if (effects.empty())
        return nullptr;
    // The two scratch tables come from the process buffer heap, which may overflow into the
    // general heap for the build; the previous setting comes back after the tables are given
    // back (the technique table first). Both are sized for the largest effect of the list.
    core::SScopedEnableProcessBufferHeapExcess excess;
    // Clamping at zero keeps a negative library size from becoming an enormous unsigned one.
    std::size_t mostParameters = 0, mostTechniques = 0;
    for (const SEffectEntry& entry : effects)
    {
        mostTechniques = std::max<std::size_t>(mostTechniques, std::max(0, Traits::techniques(*entry.Effect).size()));
        mostParameters = std::max<std::size_t>(mostParameters, std::max(0, Traits::parameters(*entry.Effect).size()));
    }
    core::SScopedProcessArray<CMaterialRendererManager::SParameterID> parameterIds(mostParameters);
    core::SScopedProcessArray<CMaterialRendererManager::STechniqueID> techniqueIds(mostTechniques);
    // A null table is a failure only if entries were needed. The test stands before
    // beginMaterialRenderer, so giving up here leaves no renderer open in the manager.
    if ((mostParameters && !parameterIds.get()) || (mostTechniques && !techniqueIds.get()))
        return nullptr;
    CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    // If begin returns false, the end call still yields an id, and the renderer found under it is
    // shared as it stands: nothing from the effects is added and no defaults are set.
    if (!m.beginMaterialRenderer(name, true))
    {
        boost::intrusive_ptr<video::CMaterialRenderer> existing = m.get(m.endMaterialRenderer());
        if (!existing)
            os::Printer::logf(ELL_ERROR, "failed to create material renderer %s", name);
        return existing;
    }
    for (std::size_t e = 0; e < effects.size(); ++e)
    {
        SEffect& effect = *effects[e].Effect;
        Library<STechnique<typename Traits::Pass>>& techniques = Traits::techniques(effect);
        Library<SNewParam>& parameters = Traits::parameters(effect);
        // The table is reused for every effect, so ids left by the previous one have to be cleared
        // or they would pass for techniques of this one.
        for (std::int32_t t = 0; t < techniques.size(); ++t)
            techniqueIds[t] = nullptr;
        bool anyBindings = false;
        for (std::int32_t t = 0; t < techniques.size(); ++t)
        {
            STechnique<typename Traits::Pass>& technique = techniques[t];
            // Only additional effects look for a technique of the same name. The first effect has
            // nothing before it to share with.
            if (e > 0)
                techniqueIds[t] = m.getTechniqueID(text(technique.Name));
            // A technique that was found keeps its existing passes. One that cannot be begun keeps
            // a null id, and the binding loop skips it.
            if (techniqueIds[t] || !m.beginTechnique(text(technique.Name), true))
                continue;
            for (std::int32_t p = 0; p < technique.PassCount; ++p)
            {
                const typename Traits::Pass& pass = technique.Passes[p];
                m.addRenderPass(Traits::shader(driver, pass), toRenderState(pass.RenderState), nullptr);
                anyBindings = anyBindings || pass.BindingCount > 0;
            }
            techniqueIds[t] = m.endTechnique(parameters.size() == 0, 0);
        }
        // With neither parameters nor new bindings there is nothing to connect, so the next effect
        // follows.
        if (parameters.size() == 0 && !anyBindings)
            continue;
        for (std::int32_t i = 0; i < parameters.size(); ++i)
            parameterIds[i] = nullptr;
        for (std::int32_t i = 0; i < parameters.size(); ++i)
        {
            SNewParam& parameter = parameters[i];
            if (parameter.DimensionCount > 1)
                os::Printer::logf(ELL_WARNING, "%s/%s: multidimensional parameters not supported yet", name,
                                  text(parameter.Name));
            // An additional effect shares a parameter of the same name instead of adding it again;
            // the array size and semantic of the first definition stay in force.
            if (e > 0)
                parameterIds[i] = m.getParameterIDInternal(text(parameter.Name));
            if (!parameterIds[i])
            {
                // Only the first dimension counts: no dimensions give 1, {4} gives 4, and {4, 2}
                // is warned about above and also gives 4.
                const std::uint32_t arraySize =
                    parameter.DimensionCount > 0 && parameter.Dimensions ? static_cast<std::uint32_t>(parameter.Dimensions[0]) : 1u;
                parameterIds[i] = m.addParameterInternal(text(parameter.Name), static_cast<std::uint16_t>(parameter.Semantic),
                                                         video::ESPVT_UNKNOWN, arraySize, true);
            }
        }
        // A technique of an additional effect whose name was built before binds its bindings
        // to the passes of that technique, pass by pass.
        for (std::int32_t t = 0; t < techniques.size(); ++t)
        {
            if (!techniqueIds[t])
                continue;
            STechnique<typename Traits::Pass>& technique = techniques[t];
            // The manager takes the pass number as a byte, so the loop stops at 256 passes; number
            // 256 would wrap round to pass 0.
            for (std::int32_t k = 0; k < technique.PassCount && k < 0x100; ++k)
            {
                const typename Traits::Pass& pass = technique.Passes[k];
                // The shader is asked of the manager and not built again from the pass. For a
                // shared technique this is the shader of the earlier effect, and the symbols are
                // looked up in that one.
                const video::IShader* shader = m.getTechniquePassShader(techniqueIds[t], static_cast<std::uint8_t>(k));
                for (std::int32_t b = 0; b < pass.BindingCount; ++b)
                {
                    const typename Traits::Binding& binding = pass.Bindings[b];
                    const auto stage = static_cast<video::E_SHADER_STAGE>(binding.Stage);
                    const std::uint16_t shaderParameter = Traits::shaderParameter(shader, binding);
                    // Both profiles return InvalidId for a null shader or a stage out of range, so
                    // the code past this test may use the shader and the stage without checking
                    // them again.
                    if (shaderParameter == video::IShader::InvalidId)
                    {
                        os::Printer::logf(ELL_ERROR, "%s/%s: invalid bind symbol: %s", name, text(technique.Name),
                                          Traits::symbolName(binding).c_str());
                        continue;
                    }
                    const video::SShaderParameterDef* def = shader->getParameterDefs(stage) + shaderParameter;
                    // The kind decides how Target is read: for 1 it is the place of a global
                    // parameter's name in the arena, otherwise an index into this effect's
                    // parameters.
                    if (binding.Kind == 1)
                    {
                        video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
                        const char* globalName = static_cast<const char*>(res::Arena::at(binding.Target));
                        if (!globals || !globalName)
                            continue;
                        std::uint16_t global = globals->getId(globalName);
                        // The first binding to name a global creates it with the type and array
                        // size the shader declares. Later bindings to that name find it and just
                        // connect to it.
                        if (global == 0xFFFF)
                        {
                            // The ten light types from ESPT_LIGHT to ESPT_LIGHT + 9 are all
                            // registered as the plain light, so ESPT_LIGHT + 3 becomes a global of
                            // type ESPT_LIGHT holding a light value.
                            const bool light = def->type >= video::ESPT_LIGHT && def->type <= video::ESPT_LIGHT + 9;
                            global = globals->addParameter(
                                globalName,
                                light ? video::ESPT_LIGHT : static_cast<video::E_SHADER_PARAMETER_TYPE>(def->type),
                                light ? video::ESPVT_LIGHT : static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(def->valueType),
                                def->arraySize, def->auxIndex);
                        }
                        m.bindGlobalParameter(global, techniqueIds[t], static_cast<std::uint8_t>(k), shaderParameter, stage);
                    }
                    else if (binding.Target < std::uint32_t(std::max(0, parameters.size())) &&
                             parameterIds[binding.Target])
                    {
                        CMaterialRendererManager::SParameterID local = parameterIds[binding.Target];
                        // A light is bound under the type the shader parameter declares, so one
                        // light parameter can serve shader parameters of several light types.
                        // Other parameters are bound under their own type.
                        const std::uint16_t type = parameters[static_cast<std::int32_t>(binding.Target)].Type == EPT_LIGHT
                                                       ? def->type
                                                       : local->def.type;
                        m.bindParameter(local, type, techniqueIds[t], static_cast<std::uint8_t>(k), shaderParameter, stage);
                    }
                }
            }
        }
    }
    boost::intrusive_ptr<video::CMaterialRenderer> renderer = m.get(m.endMaterialRenderer());
    if (!renderer)
    {
        os::Printer::logf(ELL_ERROR, "failed to create material renderer %s", name);
        return nullptr;
    }
    // Defaults: the renderer's parameters take the values of the effects' parameters in order.
    std::uint16_t i = 0;
    for (const SEffectEntry& entry : effects)
    {
        Library<SNewParam>& parameters = Traits::parameters(*entry.Effect);
        // Here i runs over the renderer's parameters across all effects and advances on a name
        // match alone. If the renderer lists color, map, glow and the effects hold {color, map}
        // and {map, glow}, the second map does not match glow and is passed over, so the first
        // effect's default for map stands. The walk relies on the renderer keeping the order in
        // which parameters were added.
        for (std::int32_t j = 0; j < parameters.size() && i < renderer->getParameterCount(); ++j)
        {
            const video::SShaderParameterDef* def = renderer->getParameterDef(i);
            if (def && std::strcmp(def->name.c_str(), text(parameters[j].Name)) == 0)
                setMaterialParameter(renderer, i++, parameters[j], root);
        }
    }
    return renderer;
}

} // namespace

const char* getParameterString(int type) { return type >= 0 && type < FT_COUNT ? ParameterNames[type] : "unknown"; }

bool setMaterialParameter(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer, unsigned short parameter,
                          SNewParam& value, CRootSceneNode* root)
{
    if (!renderer)
        return false;
    // The count is formed as the array size was when the parameter was added: the first dimension,
    // or 1 without dimensions.
    const std::int32_t count =
        value.DimensionCount > 0 && value.Dimensions ? value.Dimensions[0] : 1;
    return setValue(*renderer, renderer->getName(), parameter, text(value.Name), value.Type, count, value.Values.get(),
                    root);
}

boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(CColladaDatabase*, video::IVideoDriver* driver,
                                                                      const char* name, const SEffectList& effects,
                                                                      CRootSceneNode* root)
{
    if (!driver || !driver->getMaterialRendererManager())
        return nullptr;
    // Drivers report their type as flag bits: 0x08 and 0x10 draw with OpenGL ES 2.
    const std::uint32_t type = static_cast<std::uint32_t>(driver->getDriverType());
    // This test comes first, so any of the three low bits rules the driver out even if 0x08 or
    // 0x10 is set as well: 0x09 & 0x07 is 1 and gives null.
    if (type & 0x07)
        return nullptr;
    if (type & 0x18)
        return buildForProfile<SProfileGLES2Traits>(driver, name, effects, root);
    // The null driver is recognised by its whole value, not by a bit.
    if (type == video::EDT_NULL_DRIVER)
        return buildForProfile<SProfileNullTraits>(driver, name, effects, root);
    return nullptr;
}

boost::intrusive_ptr<video::CMaterial> createMaterial(CColladaDatabase*, video::IVideoDriver*,
                                                      const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                                      SMaterial& record, CRootSceneNode* root)
{
    if (!renderer)
        return nullptr;
    // The material carries the record's id as its name; the same id is what the factory asks the
    // root for when it looks for a material to share.
    boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer, text(record.Id));
    if (!material)
        return nullptr;
    for (SMaterialParam& value : record.Parameters)
    {
        const std::uint16_t id = renderer->getParameterID(text(value.Name), 0);
        // A name the renderer does not know can still select a technique. Anything else under such
        // a name is skipped without a message.
        if (id == video::CMaterialRenderer::NoParameter)
        {
            if (value.Type == FT_TECHNIQUE && value.Values)
            {
                // The block's second word names the technique.
                Text techniqueName;
                std::memcpy(&techniqueName, static_cast<const unsigned char*>(value.Values.get()) + 4, 4);
                const std::uint8_t technique = renderer->getTechniqueID(text(techniqueName));
                // An unknown technique name leaves the base technique as it was.
                if (technique != video::CMaterialRenderer::NoTechnique)
                    material->setBaseTechnique(technique);
            }
            continue;
        }
        // Materials carry their count behind a pointer; without one the value is a single element.
        const std::int32_t count = value.ElementCount ? *value.ElementCount : 1;
        // The result is ignored on purpose of the loop: a parameter that is refused keeps its
        // value, and the rest of the record is still applied.
        setValue(*material, material->getName(), id, text(value.Name), value.Type, count, value.Values.get(), root);
    }
    return material;
}

// The name returned here decides which effects share a renderer. An override has to give different
// names to effects that must not share, because the first one built under a name serves all later
// requests for it.
const char* CColladaFactory::getEffectName(CColladaDatabase*, const char* effectId, const char*) { return effectId; }

// The default leaves the list with the one effect already in it. An override appends after that
// entry, and the order counts: the entry at index 0 defines techniques and parameters, later ones
// share those of equal name.
void CColladaFactory::getAdditionalEffects(CColladaDatabase*, SEffect*, SEffectList&) {}

// This overload builds nothing by default. The one below, which also takes the effect's id, does
// the work.
boost::intrusive_ptr<video::CMaterialRenderer>
CColladaFactory::createMaterialRenderer(CColladaDatabase*, video::IVideoDriver*, SEffect*, CRootSceneNode*)
{
    return nullptr;
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaFactory::createMaterialRenderer(CColladaDatabase* database,
                                                                                       video::IVideoDriver* driver,
                                                                                       SEffect* effect,
                                                                                       const char* effectId,
                                                                                       const char* contextName,
                                                                                       CRootSceneNode* root)
{
    CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : nullptr;
    if (!manager)
        return nullptr;
    // A missing effect still gives a renderer, so the object is drawn in pink wire frame and the
    // failure can be seen.
    if (!effect)
    {
        os::Printer::log("Effect could not be loaded, using pink wireframe.", ELL_ERROR);
        return manager->createPinkWireFrameMaterialRenderer("Material PinkWireFrame");
    }
    const char* name = getEffectName(database, effectId ? effectId : "", contextName);
    // A renderer already registered under the name is returned as it is, and the given effect is
    // not compared with the one it was built from.
    const std::uint16_t existing = manager->getId(name);
    if (existing != CMaterialRendererManager::NoRenderer && manager->get(existing))
        return manager->get(existing);
    // The list comes from the process buffer heap; the excess keeps a full heap from refusing it.
    core::SScopedEnableProcessBufferHeapExcess excess;
    SEffectList list;
    // The effect itself must go in before the additional ones, since the build treats index 0 as
    // the main effect.
    list.push_back(SEffectEntry{*database, effect});
    getAdditionalEffects(database, effect, list);
    // The namespace is spelled out because inside this method the plain name would find the
    // factory's own overloads, not the free function.
    return collada::createMaterialRenderer(database, driver, name, list, root);
}

boost::intrusive_ptr<video::CMaterial> CColladaFactory::createMaterial(CColladaDatabase* database,
                                                                       video::IVideoDriver* driver, SMaterial* material,
                                                                       CRootSceneNode* root)
{
    if (!material || !database)
        return nullptr;
    // One material object serves every instance of a record within one scene, whichever kind
    // of instance (mesh or emitter) asked for it first.
    if (root)
        if (boost::intrusive_ptr<video::CMaterial> held = root->hasMaterial(text(material->Id)))
            return held;
    // The renderer is shared by the effect's id, named by the record's URL; a record bound to
    // its effect by index alone, without a URL, names it by the effect's own id, so that two
    // such records never share one renderer under an empty name. The effect file the record
    // names is the context a factory may name its renderer by.
    SEffect* effect = material->Effect.Effect.get();
    // The first character of the URL is dropped, so "#wood" names the effect "wood". An empty URL
    // is left alone, as stepping past its terminator would read outside the string.
    const char* url = text(material->EffectUrl);
    const char* effectId = url[0] ? url + 1 : url;
    if (!effectId[0] && effect)
        effectId = text(effect->Id);
    // The effect may be null at this point. The pink renderer then comes back and the material is
    // built on that.
    boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        createMaterialRenderer(database, driver, effect, effectId, text(material->EffectFile), root);
    // A null renderer, for example from a driver type without a profile, ends here as a null
    // material.
    return collada::createMaterial(database, driver, renderer, *material, root);
}

} // namespace collada
} // namespace korin
