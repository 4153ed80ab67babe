#pragma once
// A null driver with the material system's collections (a null shader manager holding test
// shaders, a global parameter manager and a renderer manager), and shaders whose uniform
// tables a test lays out in full, for the renderer, material and builder tests.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "tests/engine/video/MaterialDoubles.h"

namespace tarn {
namespace test {

// One uniform of a built shader.
struct SUniform
{
    const char* Name;
    korin::video::E_SHADER_PARAMETER_TYPE Type;
    korin::video::E_SHADER_PARAMETER_VALUE_TYPE ValueType = korin::video::ESPVT_FLOAT;
    std::uint8_t AuxIndex = 255;
    std::uint32_t ArraySize = 1;
};

class BuiltShader : public korin::video::IShader
{
public:
    BuiltShader(std::uint16_t id, const char* name, korin::video::IVideoDriver* driver) : IShader(id, name, driver) {}

    // The driver-supplied uniforms (types 33 to 61) must come first, as the linker sorts them.
    void setStage(korin::video::E_SHADER_STAGE stage, std::vector<SUniform> uniforms)
    {
        std::vector<korin::video::SShaderParameterDef>& defs = Owned[stage];
        defs.clear();
        std::uint16_t firstBindable = 0;
        for (const SUniform& u : uniforms)
        {
            korin::video::SShaderParameterDef def;
            def.name = u.Name;
            def.type = static_cast<std::uint16_t>(u.Type);
            def.valueType = static_cast<std::uint8_t>(u.ValueType);
            def.auxIndex = u.AuxIndex;
            def.arraySize = u.ArraySize;
            def.offset = static_cast<std::uint32_t>(defs.size());
            if (u.Type >= korin::video::ESPT_FIRST_AUTOMATIC && u.Type <= korin::video::ESPT_LAST_AUTOMATIC)
                ++firstBindable;
            if (u.Type >= korin::video::ESPT_LIGHT_POSITION && u.Type <= korin::video::ESPT_LIGHT_CONE_ANGLES &&
                u.AuxIndex < LowestLightIndex)
                LowestLightIndex = u.AuxIndex;
            defs.push_back(def);
        }
        Parameters[stage].Defs = defs.empty() ? nullptr : defs.data();
        Parameters[stage].Count = static_cast<std::uint16_t>(defs.size());
        Parameters[stage].FirstBindable = firstBindable;
    }

    void releaseDriverSpecificResources() override {}
    std::uint32_t getHashValue() const override { return 0; }
    std::uint32_t getShaderSize() const override { return 0; }

private:
    std::vector<korin::video::SShaderParameterDef> Owned[korin::video::ESS_COUNT];
};

// A built shader that also declares the vertex attributes it reads, in order.
class BakerShader : public tarn::test::BuiltShader
{
public:
    using BuiltShader::BuiltShader;

    void setVertexAttributes(std::vector<korin::video::E_VERTEX_ATTRIBUTE> attributes)
    {
        Attributes.clear();
        VertexAttributeMask = 0;
        for (korin::video::E_VERTEX_ATTRIBUTE a : attributes)
        {
            korin::video::SShaderVertexAttributeDef def;
            def.attribute = static_cast<std::uint16_t>(a);
            def.index = static_cast<std::uint16_t>(Attributes.size());
            Attributes.push_back(def);
            VertexAttributeMask |= 1u << a;
        }
        VertexAttributeDefs = Attributes.data();
        VertexAttributeCount = static_cast<std::uint8_t>(Attributes.size());
    }

private:
    std::vector<korin::video::SShaderVertexAttributeDef> Attributes;
};

// The null driver over managers of the test's, which start empty: the driver answers with
// them and with the limits and ids that registerGlobals gives, and its own come back before it
// goes.
class MaterialDriver : public TestShaderDriver
{
public:
    MaterialDriver()
    {
        Shaders.init(this, false);
        Globals.reset(new korin::video::CGlobalMaterialParameterManager(this));
        Renderers.reset(new korin::video::CMaterialRendererManager(this));
        useShaderManager(&Shaders);
        OwnGlobals = GlobalParameterManager;
        GlobalParameterManager = Globals.get();
        OwnRenderers = MaterialRendererManager;
        MaterialRendererManager = Renderers.get();
        OwnFirstDynamicLightId = FirstDynamicLightId;
        OwnMaxDynamicLights = MaxDynamicLights;
        OwnSceneAmbientParameterId = SceneAmbientParameterId;
        std::copy(std::begin(FogParameterIds), std::end(FogParameterIds), OwnFogParameterIds);
        // Nothing is registered in the test's global parameters yet.
        FirstDynamicLightId = 0xFFFF;
        MaxDynamicLights = 0;
        for (std::uint16_t& id : FogParameterIds)
            id = 0xFFFF;
        SceneAmbientParameterId = 0xFFFF;
    }
    ~MaterialDriver() override
    {
        dropRenderers();
        Shaders.removeAll(true);
        useShaderManager(nullptr);
        GlobalParameterManager = nullptr;
        // The values' references are their owner's to let go of, as the driver does with its
        // own when it goes.
        Globals->clearParameters();
        Globals.reset();
        MaterialRendererManager = OwnRenderers;
        GlobalParameterManager = OwnGlobals;
        FirstDynamicLightId = OwnFirstDynamicLightId;
        MaxDynamicLights = OwnMaxDynamicLights;
        SceneAmbientParameterId = OwnSceneAmbientParameterId;
        std::copy(std::begin(OwnFogParameterIds), std::end(OwnFogParameterIds), FogParameterIds);
    }

    // The test's renderer manager goes, and the driver answers with none.
    void dropRenderers()
    {
        MaterialRendererManager = nullptr;
        Renderers.reset();
    }
    void onMaterialDestroyed(korin::video::CMaterial* material) override { DestroyedMaterials.push_back(material); }

    // A shader registered under the next id of the shader manager.
    boost::intrusive_ptr<BuiltShader> addShader(const char* name, std::vector<SUniform> stage0,
                                                std::vector<SUniform> stage1 = {})
    {
        boost::intrusive_ptr<BuiltShader> shader = new BuiltShader(Shaders.getNextId(), name, this);
        shader->setStage(korin::video::ESS_VERTEX, std::move(stage0));
        shader->setStage(korin::video::ESS_FRAGMENT, std::move(stage1));
        Shaders.insert(shader->getName(), shader, false);
        return shader;
    }

    // The driver's dynamic lights, fog slot 0 and scene ambient light.
    void registerGlobals(unsigned lights)
    {
        using namespace korin::video;
        for (unsigned n = 0; n < lights; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "DynamicLight%u", n);
            const std::uint16_t id = Globals->addParameter(name, ESPT_LIGHT, ESPVT_LIGHT, 1, static_cast<std::uint8_t>(n));
            if (n == 0)
                FirstDynamicLightId = id;
        }
        SceneAmbientParameterId = Globals->addParameter("SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 255);
        FogParameterIds[0] = Globals->addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
        Globals->addParameter("FogDensity0", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
        Globals->addParameter("FogStartEnd0", ESPT_FOG_START_END, ESPVT_FLOAT2, 1, 255);
        MaxDynamicLights = static_cast<std::uint16_t>(lights);
    }

    // What registerGlobals set, for the tests to read and change.
    using TestShaderDriver::FogParameterIds;
    using TestShaderDriver::MaxDynamicLights;
    using TestShaderDriver::SceneAmbientParameterId;

    korin::video::CNullShaderManager Shaders;
    std::unique_ptr<korin::video::CGlobalMaterialParameterManager> Globals;
    std::unique_ptr<korin::video::CMaterialRendererManager> Renderers;
    std::vector<korin::video::CMaterial*> DestroyedMaterials;

private:
    korin::video::CGlobalMaterialParameterManager* OwnGlobals = nullptr;
    korin::video::CMaterialRendererManager* OwnRenderers = nullptr;
    // The driver's own global parameter ids, for its end to release them.
    std::uint16_t OwnFirstDynamicLightId = 0xFFFF;
    std::uint16_t OwnMaxDynamicLights = 0;
    std::uint16_t OwnSceneAmbientParameterId = 0xFFFF;
    std::uint16_t OwnFogParameterIds[sizeof(FogParameterIds) / sizeof(FogParameterIds[0])] = {};
};

// Builds, for each built-in type asked, a one-pass renderer over one shader through the
// builder, as the resource files' effects would.
class BuilderEffectProvider : public korin::video::IEffectProvider
{
public:
    explicit BuilderEffectProvider(MaterialDriver& driver) : Driver(driver) {}

    boost::intrusive_ptr<korin::video::CMaterialRenderer> constructEffect(korin::video::IVideoDriver*, const char* fileName,
                                                                          const char* effectName) override
    {
        Requests.push_back(std::string(fileName) + "|" + effectName);
        for (const std::string& missing : Missing)
            if (missing == effectName)
                return nullptr;
        korin::video::CMaterialRendererManager& m = *Driver.Renderers;
        if (!m.beginMaterialRenderer(effectName, true))
            return m.get(m.endMaterialRenderer());
        m.beginTechnique("Default", true);
        korin::video::detail::renderpass::SRenderState state;
        m.addRenderPass(Shader, state);
        m.endTechnique(true, 0);
        return m.get(m.endMaterialRenderer());
    }
    void beginEffects(const char* fileName) override { Runs.push_back(std::string("begin ") + fileName); }
    void endEffects() override { Runs.push_back("end"); }

    MaterialDriver& Driver;
    boost::intrusive_ptr<const korin::video::IShader> Shader;
    std::vector<std::string> Requests;
    std::vector<std::string> Missing;
    // The brackets around each run of requests.
    std::vector<std::string> Runs;
};

} // namespace test
} // namespace tarn
