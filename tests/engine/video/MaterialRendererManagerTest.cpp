// The renderer builder and collection: names, techniques, passes, parameters and their
// bindings, the pink fallback, the built-in types through the effect provider, and the
// renderers the builder makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;
using tarn::test::SUniform;
// Gives the lookup test a direct view of the string heap: get with false as its second argument
// returns null for a string that is not there, and asking does not add it.
typedef korin::core::detail::SSharedStringHeapEntry::SData SData;

namespace {

// The 16-bit id that stands for no renderer and no parameter. A failed build or creation returns
// it, and so does a parameter lookup that matches nothing.
const std::uint16_t None = 0xFFFF;

// Gives each test a fresh driver, and through it a fresh manager, so names, ids and sizes start
// from nothing. Plain has a single uniform that the engine fills in by itself, which lets tests
// about names, techniques and passes ignore parameter binding.
class RendererBuilder : public tarn::test::SharedStringTestBase
{
protected:
    void SetUp() override
    {
        SharedStringTestBase::SetUp();
        Driver.reset(new tarn::test::MaterialDriver());
        // The name given here is also a lookup key: addRenderPass("Plain", ...) later finds the
        // shader through it.
        Plain = Driver->addShader("Plain", {{"u_wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4}});
    }
    // Undoes SetUp in reverse: the shader reference goes before the driver, and the driver with
    // its renderers goes before the base fixture is torn down.
    void TearDown() override
    {
        Plain = nullptr;
        Driver.reset();
        SharedStringTestBase::TearDown();
    }

    // Reaches the manager through the driver on every call instead of keeping a reference, so it
    // is usable only while the driver still has its manager. The test that calls dropRenderers
    // makes no use of it afterwards.
    CMaterialRendererManager& m() { return *Driver->Renderers; }

    // A renderer with one technique of one pass over `shader`, automatically bound.
    std::uint16_t build(const char* name, bool exact, const IShader* shader = nullptr)
    {
        // A refused begin still goes through endMaterialRenderer, because a taken exact name
        // leaves the id of the existing renderer to be collected there. For other refusals the
        // call yields None.
        if (!m().beginMaterialRenderer(name, exact))
            return m().endMaterialRenderer();
        EXPECT_TRUE(m().beginTechnique("T", true));
        m().addRenderPass(boost::intrusive_ptr<const IShader>(shader ? shader : Plain.get()), State);
        // The first argument asks for automatic binding of the uniforms. The second is the number
        // of lights the material owns; with 0, light uniforms go to the driver's dynamic lights,
        // which the dynamic light test relies on.
        m().endTechnique(true, 0);
        return m().endMaterialRenderer();
    }

    std::unique_ptr<tarn::test::MaterialDriver> Driver;
    boost::intrusive_ptr<tarn::test::BuiltShader> Plain;
    // Default render state shared by the passes the tests add. Tests that need another state copy
    // the one in the pass and change the copy.
    detail::renderpass::SRenderState State;
};

} // namespace

// With false as the second argument a taken name is extended until it is free, and with true it is
// used as it stands. Here "A" is taken, so the next inexact "A" becomes "AA"; once "AA" to "AZ"
// are used up the result is "AAA". A null name starts from a default one.
TEST_F(RendererBuilder, UniqueNamesAppendLettersAndCarryIntoALongerName)
{
    ASSERT_NE(build("A", true), None);
    const std::uint16_t second = build("A", false);
    ASSERT_NE(second, None);
    EXPECT_STREQ(m().get(second)->getName(), "AA");
    // Starts at B because the inexact build above has already taken "AA". The names are exact, so
    // that precisely "AB" to "AZ" get filled and no single letter is left for the next request.
    for (char c = 'B'; c <= 'Z'; ++c)
    {
        const std::string name = std::string("A") + c;
        ASSERT_NE(build(name.c_str(), true), None) << name;
    }
    EXPECT_STREQ(m().get(build("A", false))->getName(), "AAA");
    EXPECT_STREQ(m().get(build(nullptr, false))->getName(), "MaterialRenderer");
    EXPECT_STREQ(m().get(build(nullptr, false))->getName(), "MaterialRendererA");

    // Techniques of the renderer under construction follow the same rule.
    ASSERT_TRUE(m().beginMaterialRenderer("Techniques", true));
    for (const char* expected : {"Technique", "TechniqueA", "TechniqueB"})
    {
        ASSERT_TRUE(m().beginTechnique(nullptr, false));
        m().addRenderPass(boost::intrusive_ptr<const IShader>(Plain), State);
        // The id is valid while the renderer is still under construction, and getTechniqueID finds
        // the same one by name. The first null name gives plain "Technique"; letters are added
        // from the second on.
        CMaterialRendererManager::STechniqueID id = m().endTechnique(true, 0);
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(m().getTechniqueID(expected), id) << expected;
    }
    const std::uint16_t id = m().endMaterialRenderer();
    EXPECT_EQ(m().get(id)->getTechniqueCount(), 3);
}

// Covers the two ways a name can be refused. A taken exact name remembers the existing renderer
// for the next endMaterialRenderer, while a name that cannot be extended leaves nothing behind to
// collect.
TEST_F(RendererBuilder, ATakenExactNameGivesTheExistingRendererAndANameThatCannotGrowFails)
{
    tarn::test::ScopedGlobalLogger logged;
    const std::uint16_t first = build("Taken", true);
    const std::uint16_t size = m().size();
    EXPECT_FALSE(m().beginMaterialRenderer("Taken", true));
    EXPECT_TRUE(logged.logger().contains("Material renderer name exists already: Taken"));
    EXPECT_FALSE(m().beginTechnique("T", true)) << "nothing is being built";
    // Collects the id remembered by the refused begin. The size stays the same, so no second
    // renderer was registered, and the next call returns None because the remembered id has been
    // used up.
    EXPECT_EQ(m().endMaterialRenderer(), first);
    EXPECT_EQ(m().size(), size);
    EXPECT_EQ(m().endMaterialRenderer(), None) << "the existing id is handed out once";

    // This length is accepted as an exact name but leaves the generator no room for a letter. The
    // inexact request for the same name therefore fails instead of returning a shortened or
    // duplicate name.
    const std::string longName(1015, 'N');
    ASSERT_NE(build(longName.c_str(), true), None);
    EXPECT_FALSE(m().beginMaterialRenderer(longName.c_str(), false));
    EXPECT_TRUE(logged.logger().contains("Could not generate a unique material name"));
    EXPECT_FALSE(m().isCreatingRenderer());
}

// Walks the builder through its states, from nothing begun to renderer begun to technique begun,
// and tries the wrong calls in each. A refused call must leave the state as it was, since the
// later steps continue from it. Checking the last log line ties each message to the call just
// made.
TEST_F(RendererBuilder, BuilderCallsOutOfOrderAreRefusedWithTheirMessages)
{
    tarn::test::ScopedGlobalLogger logged;
    EXPECT_FALSE(m().beginTechnique("T", true));
    EXPECT_EQ(logged.logger().Lines.back().text, "Trying to create a technique with no renderer in construction");
    EXPECT_FALSE(m().addRenderPass(boost::intrusive_ptr<const IShader>(Plain), State)) << "silently, nothing is built";
    EXPECT_EQ(m().endTechnique(), nullptr);
    EXPECT_EQ(logged.logger().Lines.back().text, "Ending a technique when none is begun");

    ASSERT_TRUE(m().beginMaterialRenderer("R", true));
    // The refusal does not disturb "R": the technique and parameter calls below still work on it,
    // and it is finished at the end of the test.
    EXPECT_FALSE(m().beginMaterialRenderer("S", true));
    EXPECT_EQ(logged.logger().Lines.back().text, "Trying to create a newly material renderer while already creating one");
    EXPECT_FALSE(m().addRenderPass(boost::intrusive_ptr<const IShader>(Plain), State));
    EXPECT_EQ(logged.logger().Lines.back().text, "Adding a renderpass outside of technique definition");
    EXPECT_FALSE(m().beginTechnique("", true));
    EXPECT_EQ(logged.logger().Lines.back().text, "Empty technique name");
    ASSERT_TRUE(m().beginTechnique("T", true));
    EXPECT_FALSE(m().beginTechnique("U", true));
    EXPECT_EQ(logged.logger().Lines.back().text, "Trying to create a technique while already creating one");
    EXPECT_FALSE(m().addRenderPass(std::uint16_t(77), State));
    EXPECT_TRUE(logged.logger().contains("could not find shader"));
    // The overload taking a name looks the shader up among those added to the driver. This pass is
    // also what keeps the technique alive, because endTechnique returns null for a technique
    // without passes.
    EXPECT_TRUE(m().addRenderPass("Plain", State));
    ASSERT_NE(m().endTechnique(), nullptr);
    EXPECT_FALSE(m().beginTechnique("T", true));
    EXPECT_EQ(logged.logger().Lines.back().text, "Technique name exists already in material renderer under construction");

    // The first three rows break the rule that a sampler value type and a texture parameter type
    // go together, from both sides and once with an unknown type. The others are types a material
    // may not declare for itself: parts of a light, values the engine computes, and values bound
    // automatically.
    const struct
    {
        std::uint16_t type;
        std::uint8_t valueType;
        const char* line;
    } refused[] = {
        {ESPT_CONSTANT, ESPVT_SAMPLER2D, "texture parameter type and value type mismatch"},
        {ESPT_UNKNOWN, ESPVT_SAMPLERCUBE, "texture parameter type and value type mismatch"},
        {ESPT_TEXTURE, ESPVT_FLOAT, "texture parameter type and value type mismatch"},
        {ESPT_LIGHT_POSITION, ESPVT_UNKNOWN, "Light parameter subtypes not allowed in materials, only in shaders."},
        {ESPT_TIME, ESPVT_UNKNOWN, "Can not add automatic parameters to materials."},
        {ESPT_TEXTURE_BIAS, ESPVT_UNKNOWN, "Can not add automatically bound parameters to materials."},
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ(m().addParameterInternal("p", c.type, c.valueType), nullptr) << c.line;
        EXPECT_EQ(logged.logger().Lines.back().text, c.line);
    }
    // Without a type the parameter starts as ESPT_UNKNOWN, to be settled later by the uniforms it
    // is bound to. ParameterTypesAreDeducedFromTheirUniforms follows that path to its end.
    CMaterialRendererManager::SParameterID p = m().addParameterInternal("Value");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m().addParameterInternal("Value", ESPT_COLOR), p) << "an existing name is returned unchanged";
    EXPECT_EQ(p->def.type, ESPT_UNKNOWN);
    // The final true demands a new name, so an existing one is an error with a null result.
    // Without it, as in the call above, the existing parameter is handed back and the requested
    // type is ignored.
    EXPECT_EQ(m().addParameterInternal("Value", ESPT_COLOR, ESPVT_UNKNOWN, 0xFFFFFFFFu, true), nullptr);
    EXPECT_EQ(logged.logger().Lines.back().text, "Duplicate parameter name : Value");
    EXPECT_NE(m().endMaterialRenderer(), None);
}

TEST_F(RendererBuilder, EightTechniquesAreAcceptedAndANinthIsRefused)
{
    tarn::test::ScopedGlobalLogger logged;
    ASSERT_TRUE(m().beginMaterialRenderer("Eight", true));
    for (int t = 0; t < 8; ++t)
    {
        ASSERT_TRUE(m().beginTechnique(nullptr, false)) << t;
        m().addRenderPass(boost::intrusive_ptr<const IShader>(Plain), State);
        ASSERT_NE(m().endTechnique(), nullptr);
    }
    // The limit is checked when a technique begins, even though its name is free. The eight
    // finished techniques are kept and the renderer can still be ended normally.
    EXPECT_FALSE(m().beginTechnique("Ninth", true));
    EXPECT_EQ(logged.logger().Lines.back().text,
              "creating material renderer Eight: can not add technique Ninth, maximum number of techniques reached (8)");
    EXPECT_EQ(m().get(m().endMaterialRenderer())->getTechniqueCount(), 8);
}

// A technique that ends without a pass is dropped and takes no index. If no technique is left when
// the renderer ends, the manager puts in one named "**invalid**" with a single pink pass, so the
// caller still receives a renderer that can be used.
TEST_F(RendererBuilder, EmptyTechniquesDisappearAndARendererWithoutAnyGetsThePinkWireFrame)
{
    tarn::test::ScopedGlobalLogger logged;
    ASSERT_TRUE(m().beginMaterialRenderer("Partly", true));
    ASSERT_TRUE(m().beginTechnique("Empty", true));
    EXPECT_EQ(m().endTechnique(), nullptr);
    ASSERT_TRUE(m().beginTechnique("Full", true));
    m().addRenderPass(boost::intrusive_ptr<const IShader>(Plain), State);
    m().endTechnique();
    boost::intrusive_ptr<CMaterialRenderer> partly = m().get(m().endMaterialRenderer());
    ASSERT_EQ(partly->getTechniqueCount(), 1);
    // "Empty" was begun first but left no gap, so "Full" is technique 0.
    EXPECT_EQ(partly->getTechniqueID("Full"), 0);
    EXPECT_EQ(partly->getTechniqueID("Empty"), CMaterialRenderer::NoTechnique);

    ASSERT_TRUE(m().beginMaterialRenderer("Nothing", true));
    boost::intrusive_ptr<CMaterialRenderer> nothing = m().get(m().endMaterialRenderer());
    ASSERT_TRUE(nothing);
    ASSERT_EQ(nothing->getTechniqueCount(), 1);
    EXPECT_STREQ(nothing->getTechnique(0).name.c_str(), "**invalid**");
    ASSERT_EQ(nothing->getTechnique(0).passCount, 1);
    // This reference points into the renderer held by "nothing", and it is used again in the last
    // check, so that pointer has to stay alive until the end of the test.
    const SRenderPass& pink = nothing->getPass(0, 0);
    ASSERT_TRUE(pink.shader);
    EXPECT_STREQ(pink.shader->getName(), "Pink Bad Shader");
    // Front and back faces carry separate polygon modes, so both have to be checked for the wire
    // frame.
    EXPECT_EQ(pink.renderState.getPolygonModeFront(), 1);
    EXPECT_EQ(pink.renderState.getPolygonModeBack(), 1);

    // A null shader is replaced by the pink pass, and the call says so.
    ASSERT_TRUE(m().beginMaterialRenderer("NullShader", true));
    ASSERT_TRUE(m().beginTechnique("T", true));
    EXPECT_FALSE(m().addRenderPass(boost::intrusive_ptr<const IShader>(), State));
    m().endTechnique();
    boost::intrusive_ptr<CMaterialRenderer> replaced = m().get(m().endMaterialRenderer());
    ASSERT_EQ(replaced->getTechnique(0).passCount, 1);
    EXPECT_EQ(replaced->getPass(0, 0).shader, pink.shader) << "one pink shader for all";
}

TEST_F(RendererBuilder, WithoutAPinkShaderThePassIsLeftOutAndTheRendererRefused)
{
    tarn::test::ScopedGlobalLogger logged;
    // A driver of a type that makes no pink shader.
    struct OtherDriver : tarn::test::MaterialDriver
    {
        E_DRIVER_TYPE getDriverType() const override { return static_cast<E_DRIVER_TYPE>(1); }
    } other;
    // Works on the manager of the local driver, not on the fixture's m(), because the driver type
    // decides whether a pink shader can be made.
    CMaterialRendererManager& manager = *other.Renderers;
    ASSERT_TRUE(manager.beginMaterialRenderer("NoPink", true));
    ASSERT_TRUE(manager.beginTechnique("T", true));
    // The failure runs through three steps. The null shader asks for the pink one, which this
    // driver cannot supply, so no pass is added; the technique is then empty and dropped; and the
    // fallback for a renderer without techniques needs the same pink shader, so the whole renderer
    // is refused.
    EXPECT_FALSE(manager.addRenderPass(boost::intrusive_ptr<const IShader>(), State));
    EXPECT_EQ(manager.endTechnique(), nullptr) << "no pass was added";
    EXPECT_EQ(manager.endMaterialRenderer(), None);
    EXPECT_TRUE(logged.logger().contains("MaterialRenderer is not valid, using pink wireframe."));
    // A refused renderer is never registered, and the manager is free to begin another one.
    EXPECT_EQ(manager.size(), 0);
    EXPECT_FALSE(manager.isCreatingRenderer());
}

// Checks the two tables a pass gets. parameterIndices follows the order of the uniforms, vertex
// stage first and then fragment stage, and names the source of each. The bindings list holds the
// same links sorted by kind, so that each kind is one continuous range.
TEST_F(RendererBuilder, BindingsAreGroupedValuesThenTexturesAndLightsThenGlobals)
{
    // The argument is the number of dynamic lights. The call must come before the renderer is
    // built, because binding looks up the fog colour and the lights among the driver's global
    // parameters.
    Driver->registerGlobals(2);
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        Driver->addShader("Mixed", {{"u_wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4},
                                    {"DiffuseMap", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0},
                                    {"Scale", ESPT_CONSTANT, ESPVT_FLOAT},
                                    {"FogColor", ESPT_FOG_COLOR, ESPVT_COLOR, 0},
                                    {"Light0Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT3, 0}},
                          {{"Light0Color", ESPT_LIGHT_DIFFUSE_COLOR, ESPVT_FLOAT4, 0}});
    ASSERT_TRUE(m().beginMaterialRenderer("Mixed", true));
    ASSERT_TRUE(m().beginTechnique("T", true));
    m().addRenderPass(boost::intrusive_ptr<const IShader>(shader), State);
    // Two lights belong to the material: both uniforms of light 0 find its parameter.
    ASSERT_NE(m().endTechnique(true, 2), nullptr);
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(m().endMaterialRenderer());
    ASSERT_TRUE(r);

    // Parameters in the order the automatic binding added them; one light for both stages.
    ASSERT_EQ(r->getParameterCount(), 3);
    // The matrix is supplied by the engine and the fog colour by a global, so neither becomes a
    // parameter. The second light allowed to the material gets none either, because no uniform
    // asks for it.
    EXPECT_STREQ(r->getParameterDefs()[0].name.c_str(), "DiffuseMap");
    EXPECT_EQ(r->getParameterDefs()[0].type, ESPT_TEXTURE);
    EXPECT_EQ(r->getParameterDefs()[0].valueType, ESPVT_SAMPLER2D);
    EXPECT_STREQ(r->getParameterDefs()[1].name.c_str(), "Scale");
    EXPECT_STREQ(r->getParameterDefs()[2].name.c_str(), "light0");
    EXPECT_EQ(r->getParameterDefs()[2].type, ESPT_LIGHT);
    EXPECT_EQ(r->getParameterDefs()[2].valueType, ESPVT_LIGHT);

    const SRenderPass& pass = r->getPass(0, 0);
    ASSERT_NE(pass.parameterIndices, nullptr);
    // Bit 0x8000 marks an entry as a global parameter id; without it the entry is an index into
    // the renderer's own parameters. The matrix has no entry, so the list starts with DiffuseMap
    // as 0, then Scale as 1, the fog global, and light0 as 2 for each stage.
    const std::uint16_t expectedEntries[] = {0, 1, static_cast<std::uint16_t>(Driver->FogParameterIds[0] | 0x8000), 2, 2};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(pass.parameterIndices[k], expectedEntries[k]) << k;
    // The two counts mark where the groups end. One value binding, Scale, comes first; the next
    // three are the texture and the two light uniforms; what remains, here the fog colour, is
    // global.
    EXPECT_EQ(pass.materialBindingCount, 1);
    EXPECT_EQ(pass.drawBindingCount, 3);
    // In the first number the bit 0x8000 means the fragment stage, so 0x8000 is fragment uniform 0
    // and 4 is vertex uniform 4. The second number is the parameter, and a global id appears here
    // without the marker bit it has in parameterIndices.
    const std::pair<std::uint16_t, std::uint16_t> expected[] = {
        {2, 1}, {1, 0}, {4, 2}, {0x8000, 2}, {3, Driver->FogParameterIds[0]}};
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(pass.bindings[k].shaderParameter, expected[k].first) << k;
        EXPECT_EQ(pass.bindings[k].parameter, expected[k].second) << k;
    }
    EXPECT_EQ(r->getBindedLightCount(0, 0), 1) << "one light bound in both stages";
    EXPECT_EQ(Driver->Globals->getProperties(Driver->FogParameterIds[0]).UseCount, 2) << "the renderer uses the fog colour";
    // The test's own reference has to go first. The use count of the global falls only when the
    // renderer is destroyed, which cannot happen while r holds it.
    r = nullptr;
    m().remove(m().getId("Mixed"), true);
    EXPECT_EQ(Driver->Globals->getProperties(Driver->FogParameterIds[0]).UseCount, 1) << "and lets go of it when it goes";
}

TEST_F(RendererBuilder, DynamicLightsBindTheDriversLightsUpToItsMaximum)
{
    tarn::test::ScopedGlobalLogger logged;
    Driver->registerGlobals(2);
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        Driver->addShader("Lights", {{"Light0Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT3, 0},
                                     {"Light5Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT3, 5}});
    // The helper ends its technique with 0 material lights, so light uniforms are matched with the
    // driver's DynamicLight globals. With two of them registered, light 0 finds its own and light
    // 5 is brought down to index 1 with a warning.
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(build("Dynamic", true, shader.get()));
    const SRenderPass& pass = r->getPass(0, 0);
    EXPECT_EQ(pass.parameterIndices[0], Driver->Globals->getId("DynamicLight0") | 0x8000);
    EXPECT_EQ(pass.parameterIndices[1], Driver->Globals->getId("DynamicLight1") | 0x8000) << "clamped to the last light";
    EXPECT_TRUE(logged.logger().contains("Light5Position: light ID exceeds max dynamic light count"));
    EXPECT_EQ(r->getBindedLightCount(0, 0), 0) << "global lights are not the material's";
    EXPECT_EQ(r->getParameterCount(), 0);

    // Light number 2 of two does not exceed the count: it is not clamped and not warned about;
    // the driver has no such light, so nothing global feeds it and it becomes a material value.
    boost::intrusive_ptr<tarn::test::BuiltShader> beyond =
        Driver->addShader("Beyond", {{"Light0Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT3, 0},
                                     {"Light2Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT3, 2}});
    boost::intrusive_ptr<CMaterialRenderer> none = m().get(build("NoDynamic", true, beyond.get()));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getPass(0, 0).parameterIndices[0], Driver->Globals->getId("DynamicLight0") | 0x8000);
    // The missing 0x8000 bit shows that the entry refers to a parameter of the renderer and not to
    // a global one.
    EXPECT_EQ(none->getPass(0, 0).parameterIndices[1] & 0x8000, 0);
    EXPECT_FALSE(logged.logger().contains("Light2Position: light ID exceeds max dynamic light count"));
}

// Binds by hand to show how an untyped parameter takes its type, value type and array size from
// its uniforms, and how unused parameters are removed before ids and offsets are fixed.
TEST_F(RendererBuilder, ParameterTypesAreDeducedFromTheirUniforms)
{
    tarn::test::ScopedGlobalLogger logged;
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        Driver->addShader("Deduce", {{"DiffuseColor", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4, 255, 3},
                                     {"AmbientColor", ESPT_AMBIENT_COLOR, ESPVT_FLOAT4, 255, 3},
                                     {"Flags", ESPT_CONSTANT, ESPVT_UBYTE},
                                     {"Gain", ESPT_CONSTANT, ESPVT_FLOAT}});
    ASSERT_TRUE(m().beginMaterialRenderer("Deduce", true));
    // Added first on purpose: when it is dropped for want of a binding, the later parameters move
    // up, so Flags ends with id 0 and not 1.
    CMaterialRendererManager::SParameterID unused = m().addParameterInternal("Unused", ESPT_CONSTANT, ESPVT_FLOAT, 1);
    CMaterialRendererManager::SParameterID flags = m().addParameterInternal("Flags", ESPT_CONSTANT, ESPVT_UBYTE, 1);
    CMaterialRendererManager::SParameterID colour = m().addParameterInternal("Colour");
    CMaterialRendererManager::SParameterID gain = m().addParameterInternal("Gain", ESPT_CONSTANT, ESPVT_FLOAT, 1);
    ASSERT_TRUE(unused && flags && colour && gain);
    ASSERT_TRUE(m().beginTechnique("T", true));
    m().addRenderPass(boost::intrusive_ptr<const IShader>(shader), State);
    // Automatic binding is turned off here, otherwise the uniforms would already have parameters
    // before the calls below connect them.
    CMaterialRendererManager::STechniqueID t = m().endTechnique(false, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(m().bindParameter(colour, ESPT_UNKNOWN, t, 0, 0, ESS_VERTEX));
    // The first bind made the parameter a diffuse colour. This second uniform is an ambient
    // colour, which causes the ambiguity warning, but the bind still succeeds and the earlier type
    // is kept.
    EXPECT_TRUE(m().bindParameter(colour, ESPT_UNKNOWN, t, 0, 1, ESS_VERTEX));
    EXPECT_TRUE(m().bindParameter(flags, ESPT_CONSTANT, t, 0, 2, ESS_VERTEX));
    EXPECT_TRUE(m().bindParameter(gain, ESPT_CONSTANT, t, 0, 3, ESS_VERTEX));
    // The technique has one pass and the shader four uniforms, so pass 1 here and uniform 9 below
    // are out of range. The third refusal has valid indices but a subtype that does not match.
    // None of them undoes the valid bind of Gain above.
    EXPECT_FALSE(m().bindParameter(gain, ESPT_CONSTANT, t, 1, 3, ESS_VERTEX));
    EXPECT_EQ(logged.logger().Lines.back().text, "invalid pass");
    EXPECT_FALSE(m().bindParameter(gain, ESPT_CONSTANT, t, 0, 9, ESS_VERTEX));
    EXPECT_EQ(logged.logger().Lines.back().text, "invalid shader parameter id");
    EXPECT_FALSE(m().bindParameter(gain, ESPT_COLOR, t, 0, 3, ESS_VERTEX));
    EXPECT_EQ(logged.logger().Lines.back().text, "invalid subtype");
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(m().endMaterialRenderer());
    ASSERT_TRUE(r);

    EXPECT_TRUE(logged.logger().contains("parameter type deduction ambiguous"));
    EXPECT_TRUE(logged.logger().contains("finalizing renderer Deduce: unused parameter: Unused"));
    ASSERT_EQ(r->getParameterCount(), 3);
    EXPECT_EQ(r->getParameterID("Unused"), None);
    EXPECT_EQ(r->getParameterID("Flags"), 0) << "ids follow the order of addition";
    EXPECT_EQ(r->getParameterID("Colour"), 1);
    EXPECT_EQ(r->getParameterID("Gain"), 2);
    const SShaderParameterDef& c = r->getParameterDefs()[1];
    EXPECT_EQ(c.type, ESPT_DIFFUSE_COLOR) << "the first uniform's type stays";
    EXPECT_EQ(c.valueType, ESPVT_FLOAT4);
    EXPECT_EQ(c.arraySize, 3u);
    EXPECT_EQ(r->getParameterDefs()[0].offset, 0u);
    EXPECT_EQ(r->getParameterDefs()[1].offset, 1u) << "no alignment after a ubyte";
    // Offsets are packed without padding: Flags takes byte 0, the three colours of 16 bytes each
    // take bytes 1 to 48, and Gain starts at 49. With its 4 bytes the block is 53 bytes long, so
    // code reading it must not assume aligned floats.
    EXPECT_EQ(r->getParameterDefs()[2].offset, 1u + 3u * 16u);
    EXPECT_EQ(r->getParameterBlockSize(), 1u + 48u + 4u);
}

// A bias uniform shares the parameter of the texture with the same index. Texture1Bias is declared
// ahead of its texture, so the match cannot depend on the texture having been bound earlier in the
// list.
TEST_F(RendererBuilder, ATextureBiasFollowsTheTextureOfItsPassWithTheSameIndex)
{
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        Driver->addShader("Biased", {{"Texture1Bias", ESPT_TEXTURE_BIAS, ESPVT_FLOAT, 1},
                                     {"Texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0},
                                     {"Texture1", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
                                     {"Texture2Bias", ESPT_TEXTURE_BIAS, ESPVT_FLOAT, 2}});
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(build("Biased", true, shader.get()));
    ASSERT_TRUE(r);
    const SRenderPass& pass = r->getPass(0, 0);
    EXPECT_EQ(pass.parameterIndices[0], pass.parameterIndices[2]);
    EXPECT_EQ(pass.parameterIndices[0], r->getParameterID("Texture1"));
    // A bias without its texture keeps a value of its own rather than an entry naming nothing.
    ASSERT_LT(pass.parameterIndices[3], r->getParameterCount());
    EXPECT_EQ(r->getParameterDefs()[pass.parameterIndices[3]].type, ESPT_TEXTURE_BIAS);
}

// Each refusal breaks one argument and leaves the others valid: the global id, the technique, then
// the uniform index. The technique is ended without automatic binding so that its light uniform is
// still free for the manual bind.
TEST_F(RendererBuilder, GlobalBindingsAreCheckedBeforeTheyBind)
{
    tarn::test::ScopedGlobalLogger logged;
    Driver->registerGlobals(1);
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        Driver->addShader("G", {{"Light0Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT3, 0}, {"Gain", ESPT_CONSTANT}});
    ASSERT_TRUE(m().beginMaterialRenderer("G", true));
    ASSERT_TRUE(m().beginTechnique("T", true));
    m().addRenderPass(boost::intrusive_ptr<const IShader>(shader), State);
    CMaterialRendererManager::STechniqueID t = m().endTechnique(false, 0);
    const std::uint16_t light = Driver->Globals->getId("DynamicLight0");
    EXPECT_FALSE(m().bindGlobalParameter(999, t, 0, 0, ESS_VERTEX));
    EXPECT_EQ(logged.logger().Lines.back().text, "invalid global parameter");
    EXPECT_FALSE(m().bindGlobalParameter(light, nullptr, 0, 0, ESS_VERTEX));
    EXPECT_EQ(logged.logger().Lines.back().text, "invalid technique");
    EXPECT_FALSE(m().bindGlobalParameter(light, t, 0, 5, ESS_VERTEX));
    EXPECT_EQ(logged.logger().Lines.back().text, "invalib global bind parameters");
    EXPECT_TRUE(m().bindGlobalParameter(light, t, 0, 0, ESS_VERTEX)) << "a light subtype uniform takes a whole light";
    // This overload also takes a subtype. Both indices are valid, but the scene's ambient colour
    // does not fit the constant uniform Gain, so the bind is refused.
    EXPECT_TRUE(m().bindGlobalParameter(Driver->SceneAmbientParameterId, ESPT_UNKNOWN, t, 0, 1, ESS_VERTEX) == false);
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(m().endMaterialRenderer());
    EXPECT_EQ(r->getPass(0, 0).parameterIndices[0], light | 0x8000);
}

// The first request for any built-in type makes all of them in one provider run, and later
// requests are answered from the stored ids. A type the provider cannot deliver stays None without
// stopping the others.
TEST_F(RendererBuilder, BuiltInTypesAreMadeTogetherThroughTheEffectProvider)
{
    tarn::test::ScopedGlobalLogger logged;
    // The resource-file path finds no effect: nothing is made and nothing pretends otherwise.
    EXPECT_EQ(m().createMaterialRenderer(EMT_UNLIT_NON_TEXTURED), None);
    EXPECT_EQ(m().size(), 0);
    EXPECT_EQ(logged.logger().texts(), std::vector<std::string>{});

    tarn::test::BuilderEffectProvider provider(*Driver);
    provider.Shader = Plain;
    // One effect is withheld to show that the run carries on past it. EMT_FORCE_COMMIT_TEXTURE is
    // checked for None below, while the other types are available.
    provider.Missing = {"Force Commit Texture"};
    m().setEffectProvider(&provider);
    // The placeholder type is turned down before the provider is asked, so it does not set off the
    // run that makes the built-in types.
    EXPECT_EQ(m().createMaterialRenderer(EMT_TODO), None);
    EXPECT_TRUE(provider.Requests.empty());
    const std::uint16_t blend = m().createMaterialRenderer(EMT_UNLIT_TEXTURED_BLEND);
    ASSERT_NE(blend, None);
    EXPECT_STREQ(m().get(blend)->getName(), "Unlit Textured Blend");
    EXPECT_EQ(provider.Requests.size(), 16u) << "every type but the placeholder, in one go";
    EXPECT_EQ(provider.Requests.front(), "./DefaultEffects.bdae|Unlit Non Textured");
    EXPECT_EQ(provider.Runs, (std::vector<std::string>{"begin ./DefaultEffects.bdae", "end"}))
        << "one run, so that the provider opens the file once";
    EXPECT_EQ(m().getBuiltInRenderer(EMT_FORCE_COMMIT_TEXTURE), None);
    EXPECT_EQ(m().getProperties(blend).builtInType, EMT_UNLIT_TEXTURED_BLEND);

    provider.Requests.clear();
    EXPECT_EQ(m().createMaterialRenderer(EMT_UNLIT_TEXTURED_BLEND), blend);
    // This type was never requested by name before; its renderer comes from the run that the blend
    // type started.
    EXPECT_EQ(m().createMaterialRenderer(EMT_UNLIT_CUBE_MAP_NO_DEPTH), m().getId("Unlit Cube Map No Depth"));
    EXPECT_TRUE(provider.Requests.empty()) << "made types are not asked for again";
    EXPECT_EQ(provider.Runs.size(), 2u);

    boost::intrusive_ptr<CMaterial> instance = m().createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->getMaterialRenderer(), m().get(blend));
    // The instance refers to the renderer, so it is released before the renderer is removed.
    instance = nullptr;

    // A removed built-in renderer is made again on the next request.
    ASSERT_TRUE(m().remove(blend, false));
    EXPECT_EQ(m().getBuiltInRenderer(EMT_UNLIT_TEXTURED_BLEND), None);
    EXPECT_NE(m().createMaterialRenderer(EMT_UNLIT_TEXTURED_BLEND), None);
    // The provider is a local object while the manager lives until TearDown, so the pointer is
    // withdrawn before the provider goes out of scope.
    m().setEffectProvider(nullptr);
}

// The manager keeps one shared material per renderer, made on the first request and returned again
// afterwards. Clearing drops it only when neither the material nor its renderer is held from
// outside, and the test releases the two holds one after the other.
TEST_F(RendererBuilder, SharedInstancesAreKeptUntilNobodyElseHoldsThem)
{
    const std::uint16_t id = build("Shared", true);
    EXPECT_EQ(m().getMaterialInstance(None), nullptr);
    EXPECT_EQ(m().getMaterialInstance(4321), nullptr) << "an id naming no renderer";
    boost::intrusive_ptr<CMaterial> a = m().getMaterialInstance(id);
    ASSERT_TRUE(a);
    EXPECT_EQ(m().getMaterialInstance(id), a);
    a->setBaseTechnique(0);
    m().clearUnusedInstance(id);
    EXPECT_EQ(m().getMaterialInstance(id), a) << "held by the test";
    // Kept for comparing addresses only. It does not hold the material, so it must not be followed
    // once the manager may have dropped it.
    CMaterial* raw = a.get();
    a = nullptr;
    boost::intrusive_ptr<CMaterialRenderer> held = m().get(id);
    m().clearUnusedInstances();
    // The pointer returned here is a temporary that is gone at the end of the statement, so this
    // check does not itself keep the instance alive for the next clearing.
    EXPECT_EQ(m().getMaterialInstance(id).get(), raw) << "the renderer is held elsewhere";
    held = nullptr;
    m().clearUnusedInstances();
    // Reads the stored instance directly, because getMaterialInstance would make a new one and
    // hide that the old one was dropped.
    EXPECT_EQ(m().getProperties(id).instance, nullptr);
}

// Renderers are reference counted and may live longer than their manager. When the manager goes,
// they lose their driver pointer, and code that runs later, such as the destruction of a material,
// has to cope with null there.
TEST_F(RendererBuilder, RenderersOutliveTheManagerWithoutTheDriver)
{
    const std::uint16_t id = build("Survivor", true);
    boost::intrusive_ptr<CMaterialRenderer> kept = m().get(id);
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(kept);
    Driver->dropRenderers();
    EXPECT_EQ(kept->getDriver(), nullptr);
    material = nullptr;
    EXPECT_TRUE(Driver->DestroyedMaterials.empty()) << "a renderer without driver tells nobody";
}

// ---- the renderer itself ----

TEST_F(RendererBuilder, LookupsNeverInternNames)
{
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        Driver->addShader("Twice", {{"Gain", ESPT_CONSTANT}, {"Bias", ESPT_CONSTANT}});
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(build("Lookups", true, shader.get()));
    // Establishes the starting point: the name must be absent from the heap beforehand, or the
    // same check after the lookups would prove nothing. The name must therefore not be used as a
    // shared string elsewhere in this test.
    ASSERT_EQ(SData::get("NeverSeenTechnique", false), nullptr);
    EXPECT_EQ(r->getTechniqueID("NeverSeenTechnique"), CMaterialRenderer::NoTechnique);
    EXPECT_EQ(r->getParameterID("NeverSeenTechnique"), None);
    EXPECT_EQ(SData::get("NeverSeenTechnique", false), nullptr);
    EXPECT_EQ(r->getTechniqueID("T"), 0);
    // The second argument is the index at which the search starts. Bias has index 1 and is found
    // from 0, while Gain has index 0 and is missed from 1. A start equal to the parameter count is
    // allowed and finds nothing.
    EXPECT_EQ(r->getParameterID("Bias", 0), 1);
    EXPECT_EQ(r->getParameterID("Gain", 1), None);
    EXPECT_EQ(r->getParameterID("Gain", r->getParameterCount()), None);
    EXPECT_EQ(r->getParameterID(ESPT_CONSTANT, 1), 1);
    EXPECT_EQ(r->getParameterID(ESPT_TEXTURE, 0), None);
}

// The dirty flag starts at 1 for a new pass. The test clears it by hand, sets an equal state,
// which must leave it at 0, and then a state with blending turned on, which must raise it and be
// stored.
TEST_F(RendererBuilder, RenderStatesChangeOnlyWhenTheyDiffer)
{
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(build("States", true));
    SRenderPass& pass = r->getPasses()[0];
    EXPECT_EQ(pass.stateDirty, 1);
    pass.stateDirty = 0;
    r->setRenderState(0, 0, pass.renderState);
    EXPECT_EQ(pass.stateDirty, 0);
    detail::renderpass::SRenderState blended = pass.renderState;
    blended.setBlendEnable(true);
    r->setRenderState(0, 0, blended);
    EXPECT_EQ(pass.stateDirty, 1);
    EXPECT_TRUE(pass.renderState == blended);
}

TEST_F(RendererBuilder, AttributesRoundTripStatesButReadDefaultsAtTheCurrentGroup)
{
    boost::intrusive_ptr<tarn::test::BuiltShader> shader = Driver->addShader("Attr", {{"Gain", ESPT_CONSTANT}});
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(build("Attr", true, shader.get()));
    const std::uint16_t gain = r->getParameterID("Gain");
    ASSERT_TRUE(r->setParameter(gain, 0, 2.5f));
    detail::renderpass::SRenderState state = r->getPass(0, 0).renderState;
    state.setDepthMask(false);
    r->setRenderState(0, 0, state);

    io::CAttributes* set = new io::CAttributes();
    r->serializeAttributes(set);
    EXPECT_STREQ(set->getString("Name").c_str(), "Attr");
    // The values 2.5, 7 and 1 are all different, and none is 0, so the value found at the end
    // shows where it came from.
    ASSERT_TRUE(r->setParameter(gain, 0, 7.f));
    // Cleared by hand so that the 1 expected after reading shows that the pass was marked again.
    r->getPasses()[0].stateDirty = 0;
    // Empties the set so that the second writing does not pile up on top of the first.
    set->clear();
    r->serializeAttributes(set);
    ASSERT_TRUE(r->setParameter(gain, 0, 1.f));
    r->deserializeAttributes(set);
    EXPECT_TRUE(r->getPass(0, 0).renderState == state);
    EXPECT_EQ(r->getPass(0, 0).stateDirty, 1);
    // The written defaults sit in "Parameter Defaults"; reading looks at the top of the set,
    // which has no value for the parameter.
    float value = -1.f;
    ASSERT_TRUE(r->getParameter(gain, 0, value));
    EXPECT_EQ(value, 0.f) << "the defaults are not read back from \"Parameter Defaults\"";
    // The set is created with a reference the test owns, and drop gives it back.
    set->drop();
}

TEST_F(RendererBuilder, DefaultsAreReadByPositionAtTheCurrentGroup)
{
    boost::intrusive_ptr<tarn::test::BuiltShader> shader =
        Driver->addShader("Some", {{"Gains", ESPT_CONSTANT, ESPVT_FLOAT, 255, 3}});
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(build("Some", true, shader.get()));
    const std::uint16_t gains = r->getParameterID("Gains");
    ASSERT_NE(gains, None);
    struct Case
    {
        const char* what;
        const char* group; // where the parameter's group is put; null: nowhere
        // The descriptive attributes are Type, Value Type and Array Size. Reading goes by
        // position, so the values are what follows those three.
        int values;        // value attributes after the three descriptive ones
        float expected[3];
    };
    // Elements without a value in the set become 0 and do not keep what they had. With one value
    // given, the elements 1, 2, 3 set before reading turn into 9, 0, 0. A group placed one level
    // down is not found from the top, so that case gives three zeros.
    const Case cases[] = {
        {"no group", nullptr, 0, {0.f, 0.f, 0.f}},
        {"one value", "", 1, {9.f, 0.f, 0.f}},
        {"all values", "", 3, {9.f, 10.f, 11.f}},
        {"all values inside \"Parameter Defaults\"", "Parameter Defaults", 3, {0.f, 0.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        // Starts each case from 1, 2, 3, which differ from the expected zeros and from the written
        // 9, 10, 11, so an untouched element would be noticed.
        for (std::uint32_t k = 0; k < 3; ++k)
            ASSERT_TRUE(r->setParameter(gains, k, static_cast<float>(k + 1)));
        io::CAttributes* set = new io::CAttributes();
        if (c.group)
        {
            // An empty group name means the top of the set, so Gains is pushed without an outer
            // group. The pops below mirror the pushes, because reading starts at whichever group
            // is current.
            if (*c.group)
                set->push(c.group);
            set->push("Gains");
            set->addString("Type", "Constant");
            set->addString("Value Type", "float");
            set->addInt("Array Size", 3);
            for (int k = 0; k < c.values; ++k)
                set->addFloat(("[" + std::to_string(k) + "]").c_str(), 9.f + static_cast<float>(k));
            set->pop();
            if (*c.group)
                set->pop();
        }
        r->deserializeAttributes(set);
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            float value = -1.f;
            ASSERT_TRUE(r->getParameter(gains, k, value));
            EXPECT_EQ(value, c.expected[k]) << c.what << ", value " << k;
        }
        set->drop();
    }
}

TEST_F(RendererBuilder, APinkShaderWithADiffuseColourGetsThePinkValue)
{
    // The pink shader of this driver declares a diffuse colour: the fallback feeds it pink.
    Driver->addShader("Pink Bad Shader", {{"DiffuseColor", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4}});
    // Ending a renderer with no technique triggers the fallback, which picks up the shader added
    // above by its name.
    ASSERT_TRUE(m().beginMaterialRenderer("Pinked", true));
    boost::intrusive_ptr<CMaterialRenderer> r = m().get(m().endMaterialRenderer());
    ASSERT_TRUE(r);
    const std::uint16_t pink = r->getParameterID("invalid pink stuff");
    ASSERT_NE(pink, None);
    EXPECT_EQ(r->getParameterDefs()[pink].type, ESPT_DIFFUSE_COLOR);
    // The automatically added parameter feeds the shader's only uniform, so the pink reaches the
    // shader like any other material value.
    EXPECT_EQ(r->getPass(0, 0).parameterIndices[0], pink);
    SColor colour;
    // The uniform is declared as four floats, so the value is read through the converting getter
    // and compared in packed form.
    ASSERT_TRUE(r->getParameterCvt(pink, 0, colour));
    EXPECT_EQ(colour.color, SColor(255, 204, 76, 127).color);
}
