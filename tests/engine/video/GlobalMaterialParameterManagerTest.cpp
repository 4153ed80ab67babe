/*
 * Checks the table of global material parameters: definitions are added under a name, get an id
 * and a value area in one shared buffer, and are then set, read, held and removed through that id.
 * Sizes, offsets and log lines are compared exactly, so the tests pin the buffer's growth and the
 * refusal messages. Reference counts on a light show when a stored value takes and gives up its
 * hold. The last tests carry definitions and values through attributes, where parameters are
 * ordered by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "tests/engine/video/MaterialDoubles.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;

namespace {

class GlobalParameters : public tarn::test::SharedStringTestBase
{
};

// What addParameter returns when it refuses a parameter.
const std::uint16_t None = 0xFFFF;

} // namespace

TEST_F(GlobalParameters, AddingLaysValueAreasEndToEnd)
{
    tarn::test::ScopedGlobalLogger logged;
    CGlobalMaterialParameterManager manager(nullptr);
    const std::uint16_t lights = manager.addParameter("Lights", ESPT_COLOR, ESPVT_FLOAT4, 4, 7);
    const std::uint16_t density = manager.addParameter("FogDensity0", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    ASSERT_EQ(lights, 0);
    ASSERT_EQ(density, 1);
    EXPECT_EQ(manager.getParameterDef(lights)->offset, 0u);
    EXPECT_EQ(manager.getParameterDef(density)->offset, 64u) << "4 float4 values reserve 64 bytes";
    EXPECT_EQ(manager.getParameterDef(lights)->auxIndex, 7);
    // One float after the 64 bytes makes 68. The buffer was full at 64, so the second parameter
    // made it grow.
    EXPECT_EQ(manager.getValueBufferSize(), 68u);
    EXPECT_EQ(manager.getValueBufferCapacity(), 128u) << "doubled from 64";
    EXPECT_EQ(manager.getId("FogDensity0"), density);

    // A name that exists keeps its id and definition whatever the other arguments.
    EXPECT_EQ(manager.addParameter("Lights", ESPT_TIME, ESPVT_INT, 9, 0), lights);
    EXPECT_EQ(manager.getParameterDef(lights)->valueType, ESPVT_FLOAT4);
    EXPECT_EQ(manager.getParameterDef(lights)->arraySize, 4u);
    EXPECT_TRUE(logged.logger().contains("Global parameter exists already: Lights"));
    EXPECT_EQ(logged.logger().Lines.back().level, ELL_WARNING);

    // The arguments of refused calls, with the exact line each one logs. The last would wrap:
    // 0x10000000 values of 16 bytes are 2^32 bytes, which is 0 in 32 bits, so the size has to be
    // checked before an area is laid out.
    const struct
    {
        const char* name;
        E_SHADER_PARAMETER_TYPE type;
        E_SHADER_PARAMETER_VALUE_TYPE valueType;
        std::uint32_t arraySize;
        const char* line;
    } refused[] = {
        {nullptr, ESPT_LIGHT, ESPVT_LIGHT, 1, "addParameter: invalid parameter name"},
        {"", ESPT_LIGHT, ESPVT_LIGHT, 1, "addParameter: invalid parameter name"},
        {"A", ESPT_UNKNOWN, ESPVT_LIGHT, 1, "A: unknown parameter type"},
        {"B", static_cast<E_SHADER_PARAMETER_TYPE>(62), ESPVT_LIGHT, 1, "B: unknown parameter type"},
        {"C", ESPT_LIGHT, ESPVT_UNKNOWN, 1, "C: unknown parameter value type"},
        {"D", ESPT_LIGHT, static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(19), 1, "D: unknown parameter value type"},
        {"DynamicLight", ESPT_LIGHT, ESPVT_LIGHT, 0, "DynamicLight: null array size"},
        {"Huge", ESPT_CONSTANT, ESPVT_FLOAT4, 0x10000000u, "Huge: parameter value area too large"},
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ(manager.addParameter(c.name, c.type, c.valueType, c.arraySize, 255), None) << c.line;
        EXPECT_EQ(logged.logger().Lines.back().text, c.line);
        EXPECT_EQ(logged.logger().Lines.back().level, ELL_ERROR);
    }
    // The refused calls left neither an entry nor reserved bytes.
    EXPECT_EQ(manager.size(), 2);
    EXPECT_EQ(manager.getValueBufferSize(), 68u);
}

TEST_F(GlobalParameters, ParametersHeldByOthersStay)
{
    CGlobalMaterialParameterManager manager(nullptr);
    const std::uint16_t ambient = manager.addParameter("SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 255);
    const std::uint16_t fog = manager.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
    const std::uint16_t spare = manager.addParameter("Spare", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255);

    manager.grabInternal(ambient);
    EXPECT_FALSE(manager.remove(ambient)) << "a renderer holds it";
    manager.grabInternal(fog);
    // Both ambient and fog are held from outside now, so removeAll passes over them and counts
    // only what it took.
    EXPECT_EQ(manager.removeAll(), 1u) << "only the spare goes";
    EXPECT_EQ(manager.getParameterDef(spare), nullptr);
    // A free id, and an id past the table, read as the empty definition: every field all ones.
    for (const std::uint16_t id : {spare, std::uint16_t(900)})
    {
        // get returns a reference and so needs a definition to show even for a free id, where
        // getParameterDef gives null.
        const SShaderParameterDef& empty = manager.get(id);
        EXPECT_TRUE(empty.name.empty()) << id;
        EXPECT_EQ(empty.type, 0xFF) << id;
        EXPECT_EQ(empty.valueType, 0xFF) << id;
        EXPECT_EQ(empty.auxIndex, 0xFF) << id;
        EXPECT_EQ(empty.arraySize, 0xFFFFFFFFu) << id;
        EXPECT_EQ(empty.offset, 0xFFFFFFFFu) << id;
    }
    EXPECT_FALSE(manager.setParameter(spare, 0, 1.f)) << "a removed id holds no value";
    EXPECT_NE(manager.getParameterDef(ambient), nullptr);

    manager.dropInternal(ambient);
    EXPECT_TRUE(manager.remove(ambient));
    EXPECT_FALSE(manager.remove(ambient));
    // Ids 0 and 2 are free at this point, left by ambient and spare, and the lower one wins.
    EXPECT_EQ(manager.getNextId(), ambient) << "the lowest free id is given out next";
    EXPECT_EQ(manager.addParameter("Again", ESPT_CONSTANT, ESPVT_INT, 1, 255), ambient);

    // Dropping more often than grabbing never gives up the manager's own hold.
    manager.dropInternal(fog);
    manager.dropInternal(fog);
    // fog was grabbed once and dropped twice, and it is still there to be removed. That leaves
    // "Again", which nobody else holds, for removeUnused.
    EXPECT_TRUE(manager.remove(fog));
    EXPECT_EQ(manager.removeUnused(), 1u);
    EXPECT_EQ(manager.size(), 0);
}

TEST_F(GlobalParameters, PackingTrimsTheBufferUnlessRemovalsLeftHoles)
{
    CGlobalMaterialParameterManager manager(nullptr);
    manager.addParameter("A", ESPT_CONSTANT, ESPVT_FLOAT3, 1, 255);
    EXPECT_EQ(manager.getValueBufferCapacity(), 16u);
    manager.pack();
    EXPECT_EQ(manager.getValueBufferCapacity(), 12u);
    manager.addParameter("B", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255);
    // The fourth float needs 16 bytes, and the buffer grows to twice its packed 12.
    EXPECT_EQ(manager.getValueBufferCapacity(), 24u);

    manager.setAutoPacking(false);
    manager.setAutoPacking(true);
    // The areas in use are 12 + 4 bytes, so the 24 shrink to 16.
    EXPECT_EQ(manager.getValueBufferCapacity(), 16u) << "turning auto-packing on packs";

    // C needs 20 bytes in all and doubles the 16 to 32. Its removal leaves the size at 20, because
    // the area of a removed parameter is not closed up.
    manager.addParameter("C", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255);
    EXPECT_TRUE(manager.remove(manager.getId("C")));
    manager.setAutoPacking(false);
    manager.setAutoPacking(true);
    EXPECT_EQ(manager.getValueBufferCapacity(), 32u) << "after a removal the buffer keeps its size";
    EXPECT_EQ(manager.getValueBufferSize(), 20u) << "a removed area stays a hole";
}

TEST_F(GlobalParameters, ValuesUseTheParameterBlockRulesWithoutChangeTracking)
{
    CGlobalMaterialParameterManager manager(nullptr);
    const std::uint16_t light = manager.addParameter("DynamicLight", ESPT_LIGHT, ESPVT_LIGHT, 1, 0);
    const std::uint16_t fog = manager.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
    const std::uint16_t matrix = manager.addParameter("Shadow", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1, 255);
    boost::intrusive_ptr<CLight> sun = CLight::allocate();

    EXPECT_TRUE(manager.setParameter(light, 0, sun));
    // One reference is the test's, the other belongs to the stored value.
    EXPECT_EQ(sun->getReferenceCount(), 2);
    // The vector is read as red, green, blue, alpha, and a channel is scaled to a byte by cutting
    // off: 0.5 × 255 = 127.5 gives 127. SColor takes the alpha first.
    EXPECT_TRUE(manager.setParameterCvt(fog, 0, core::vector4d<float>(1.f, 0.5f, 0.f, 1.f)));
    SColor colour;
    EXPECT_TRUE(manager.getParameter(fog, 0, colour));
    EXPECT_EQ(colour, SColor(255, 255, 127, 0));
    core::CMatrix4<float> moved;
    // One changed element makes the matrix differ from the identity, so the later check can only
    // pass if clearParameters reset it.
    moved[14] = 2.f;
    EXPECT_TRUE(manager.setParameter(matrix, moved));

    manager.clearParameters();
    EXPECT_EQ(sun->getReferenceCount(), 1);
    // Built without setting the elements, so that an identity found afterwards comes from the
    // manager and not from the constructor.
    core::CMatrix4<float> read(core::EM4CONST_NOTHING);
    EXPECT_TRUE(manager.getParameter(matrix, read));
    EXPECT_TRUE(read.getDefinitelyIdentityMatrix());

    // Only clearParameters lets go of what the values hold: the manager's end frees its buffer
    // and definitions, the references are its owner's to release first.
    {
        CGlobalMaterialParameterManager other(nullptr);
        other.setParameter(other.addParameter("L", ESPT_LIGHT, ESPVT_LIGHT, 1, 0), 0, sun);
        EXPECT_EQ(sun->getReferenceCount(), 2);
    }
    EXPECT_EQ(sun->getReferenceCount(), 2) << "the manager's end released a light";
    // The reference that nobody released any more.
    if (sun->getReferenceCount() == 2)
        intrusive_ptr_release(sun.get());
}

TEST_F(GlobalParameters, DefinitionsAndValuesRoundTripInNameOrder)
{
    CGlobalMaterialParameterManager manager(nullptr);
    // Zeta, Alpha and Mid get ids 0, 1 and 2 in the order they are added, but are written as
    // Alpha, Mid, Zeta and so come back with 2, 0 and 1.
    manager.addParameter("Zeta", ESPT_FOG_START_END, ESPVT_FLOAT3, 1, 3);
    manager.addParameter("Alpha", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 2, 4);
    manager.addParameter("Mid", ESPT_POINT_SIZE, ESPVT_INT, 1, 5);
    EXPECT_TRUE(manager.setParameter(0, 0, core::vector3d<float>(10.f, 100.f, 1.f)));
    // Index 1 is the second of Alpha's two values, so the round trip also covers an array element
    // past the first.
    EXPECT_TRUE(manager.setParameter(1, 1, SColorf(0.5f, 0.25f, 0.125f, 1.f)));
    EXPECT_TRUE(manager.setParameter(2, 0, 42));

    io::CAttributes attributes(nullptr);
    manager.serializeAttributes(&attributes, nullptr);
    attributes.push("Definitions");
    EXPECT_EQ(attributes.getInt("ParameterCount"), 3);
    attributes.push("Param_0");
    EXPECT_EQ(attributes.getString("Name"), "Alpha");
    attributes.pop();
    attributes.push("Param_1");
    EXPECT_EQ(attributes.getString("Name"), "Mid");
    EXPECT_STREQ(attributes.getEnum("Type"), "Model Matrix");
    attributes.pop();
    attributes.pop();
    attributes.push("Content");
    EXPECT_EQ(attributes.getGroupsCount(), 3);
    // setGroup enters a group just as push does, so two pops follow: one for Alpha and one for
    // Content.
    attributes.setGroup(0);
    EXPECT_STREQ(attributes.getGroupName(), "Alpha");
    attributes.pop();
    attributes.pop();

    io::CAttributes* copy = tarn::test::roundTripThroughXML(&attributes);
    CGlobalMaterialParameterManager loaded(nullptr);
    loaded.deserializeAttributes(copy, nullptr);
    copy->drop();
    ASSERT_EQ(loaded.size(), 3);
    const char* const names[3] = {"Alpha", "Mid", "Zeta"};
    const unsigned valueTypes[3] = {ESPVT_COLORF, ESPVT_INT, ESPVT_FLOAT3};
    const unsigned types[3] = {ESPT_SCENE_AMBIENT_LIGHT, ESPT_POINT_SIZE, ESPT_FOG_START_END};
    for (std::uint16_t id = 0; id < 3; ++id)
    {
        const SShaderParameterDef* def = loaded.getParameterDef(id);
        ASSERT_NE(def, nullptr);
        EXPECT_STREQ(def->name.c_str(), names[id]) << "ids follow the names";
        EXPECT_EQ(def->valueType, valueTypes[id]);
        EXPECT_EQ(def->type, types[id]);
        // The auxiliary indices 3, 4 and 5 do not come back: after loading, each reads 255.
        EXPECT_EQ(def->auxIndex, 255);
    }
    SColorf colour;
    EXPECT_TRUE(loaded.getParameter(0, 1, colour));
    EXPECT_EQ(colour, SColorf(0.5f, 0.25f, 0.125f, 1.f));
    core::vector3d<float> range;
    EXPECT_TRUE(loaded.getParameter(2, 0, range));
    EXPECT_EQ(range, core::vector3d<float>(10.f, 100.f, 1.f));

    // Values alone for an editor.
    io::SAttributeReadWriteOptions editor;
    // With the editor flag the value groups stand at the top level, without a Definitions or
    // Content group around them.
    editor.Flags = io::EARWF_FOR_EDITOR;
    io::CAttributes values(nullptr);
    manager.serializeAttributes(&values, &editor);
    EXPECT_EQ(values.getGroupsCount(), 3);
    values.setGroup(1);
    EXPECT_STREQ(values.getGroupName(), "Mid");
    EXPECT_EQ(values.getInt("value"), 42);
}

TEST_F(GlobalParameters, ACountBeyondTheDefinitionsReadsOnlyWhatIsThere)
{
    tarn::test::ScopedGlobalLogger logged;
    io::CAttributes attributes(nullptr);
    attributes.push("Definitions");
    // The count claims far more parameters than the single Param_0 group. Loading has to go by the
    // groups that exist, or it would count through some two billion missing ones.
    attributes.addInt("ParameterCount", 0x7FFFFFFF);
    attributes.push("Param_0");
    attributes.addString("Name", "Only");
    attributes.addEnum("Type", "Time", getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)));
    attributes.addEnum("ValueType", "float", getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)));
    // A size of -4 is refused with the message for a size of 0, instead of turning into 4294967292
    // as an unsigned number.
    attributes.addInt("ArraySize", -4);
    attributes.pop();
    attributes.pop();

    CGlobalMaterialParameterManager manager(nullptr);
    manager.deserializeAttributes(&attributes);
    EXPECT_EQ(manager.size(), 0) << "a negative array size is no array size";
    EXPECT_TRUE(logged.logger().contains("Only: null array size"));
}
