/*
 * Checks how shader parameter names are turned into parameter types, sub-indices and light names,
 * and how definitions are sorted for the driver. Names are looked up in a dictionary of aliases,
 * while digits within a name give the index of the light, texture or similar it belongs to. The
 * name table interns its names on the shared string heap, so the two have to start and stop in the
 * right order; the last test follows that through two engine runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/korinInit.h"
#include "engine/video/guessShaderParameter.h"
#include "tests/engine/video/MaterialDoubles.h"

using namespace korin;
using namespace korin::video;
// Gives the tests the heap entry behind a name, to compare entries and count references.
typedef korin::core::detail::SSharedStringHeapEntry::SData SData;

namespace {

class GuessShaderParameter : public tarn::test::SharedStringTestBase
{
protected:
    // The name table's interned names go before the heap does, as at engine shut-down.
    void TearDown() override
    {
        shaderParameterNamesInit(false);
        SharedStringTestBase::TearDown();
    }
};

} // namespace

// ESPT_UNKNOWN means that no alias matched. An index does not stand in the way, as fog[1]Color
// finds the fog colour, but an unlisted prefix does, as u_Texture0 finds nothing.
TEST_F(GuessShaderParameter, NamesReadThroughTheAliasDictionary)
{
    const struct
    {
        const char* name;
        unsigned type;
    } cases[] = {
        {"WorldViewProjectionMatrix", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
        {"gl_ModelViewMatrix", ESPT_UNKNOWN},
        {"Texture1", ESPT_TEXTURE},
        {"SamplerBias[0]", ESPT_UNKNOWN},
        {"sampler_bias0", ESPT_TEXTURE_BIAS},
        {"color", ESPT_COLOR},
        {"light", ESPT_LIGHT},
        {"Light0", ESPT_LIGHT},
        {"viewinversetransposed", ESPT_UNKNOWN},
        {"viewit", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
        {"LightPos[2]", ESPT_LIGHT_POSITION},
        {"lightPos2", ESPT_LIGHT_POSITION},
        {"u_Texture0", ESPT_UNKNOWN},
        {"Light.Diffuse_Color", ESPT_LIGHT_DIFFUSE_COLOR},
        {"fog[1]Color", ESPT_FOG_COLOR},
        {"Fog.Start_End", ESPT_FOG_START_END},
        {"WVP", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
        {"Time", ESPT_TIME},
        {"]time", ESPT_UNKNOWN},
        {"", ESPT_UNKNOWN},
        {nullptr, ESPT_UNKNOWN},
    };
    // A null name is replaced in the message, since a null char pointer must not be streamed.
    for (const auto& c : cases)
        EXPECT_EQ(guessShaderParameterType(c.name), c.type) << (c.name ? c.name : "(null)");
}

TEST_F(GuessShaderParameter, SubIndicesComeFromTheDigitsAfterAWord)
{
    const struct
    {
        const char* name;
        const char* word;
        unsigned id;
    } words[] = {{"LightDir3", "light", 3}, {"u_light_pos_12", "light", 12}, {"lightdir", "light", 255},
                 {"light300", "light", 44}, {"sunDir", "light", 255},        {"Fog2Color", "fog", 2}};
    // The digits need not touch the word: u_light_pos_12 gives 12. The id is a byte, so 300 comes
    // out as 300 - 256 = 44, and 255 stands for a missing word or missing digits.
    for (const auto& c : words)
        EXPECT_EQ(guessSubIdFromName(c.name, c.word), c.id) << c.name;

    const struct
    {
        const char* name;
        E_SHADER_PARAMETER_TYPE type;
        unsigned id;
    } types[] = {{"Texture1", ESPT_TEXTURE, 1},          {"sampler_bias3", ESPT_TEXTURE_BIAS, 3},
                 {"Light2", ESPT_LIGHT, 255},             {"lightpos", ESPT_LIGHT_POSITION, 0},
                 {"LightCone4", ESPT_LIGHT_CONE_ANGLES, 4}, {"clip_plane5", ESPT_CLIP_PLANE, 5},
                 {"bonequat", ESPT_BONE_QUATERNIONS, 255}, {"bone_quat7", ESPT_BONE_QUATERNIONS, 7},
                 {"FogDensity", ESPT_FOG_DENSITY, 0},      {"worldview2", ESPT_MODEL_VIEW_MATRIX, 255}};
    // Without digits the answer depends on the type: lightpos gives 0, bonequat 255. Light2 and
    // worldview2 give 255 despite their digits.
    for (const auto& c : types)
        EXPECT_EQ(guessSubIdFromName(c.name, c.type), c.id) << c.name;
}

TEST_F(GuessShaderParameter, LightParameterNamesKeepTheLightsDigits)
{
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {{"LightPosition0", "light0"}, {"u_light_dir_12", "light12"}, {"lightColor", "light"},
                 {"mylight", "light"},         {"LIGHT007", "light007"},        {"sunDir", nullptr}};
    for (const auto& c : cases)
    {
        // The digits are kept as text, so LIGHT007 stays light007 and does not become light7.
        const core::SSharedString name = getLightParameterName(c.name);
        if (!c.expected)
        {
            EXPECT_TRUE(name.empty()) << c.name;
            continue;
        }
        EXPECT_STREQ(name.c_str(), c.expected) << c.name;
        // Equal pointers show that the name is the heap's own entry and not another string with
        // the same text.
        EXPECT_EQ(name.getData(), SData::get(c.expected, false)) << "interned";
        EXPECT_EQ(name.getData()->Count, 1) << "one reference, for the caller";
    }
}

TEST_F(GuessShaderParameter, SortingPutsTheDriversParametersFirst)
{
    SShaderParameterDef defs[4];
    const E_SHADER_PARAMETER_TYPE types[4] = {ESPT_SHININESS, ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPT_TEXTURE,
                                              ESPT_MODEL_MATRIX};
    const char* const names[4] = {"shininess", "wvp", "diffuse", "world"};
    for (int i = 0; i < 4; ++i)
    {
        defs[i].name = names[i];
        defs[i].type = static_cast<std::uint16_t>(types[i]);
        defs[i].offset = static_cast<std::uint32_t>(i);
    }
    // The return value counts the driver's parameters, here the two matrices, so a caller can
    // split the array at that index.
    EXPECT_EQ(sortParameters(defs, 4), 2);
    const unsigned order[4] = {ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPT_MODEL_MATRIX, ESPT_SHININESS, ESPT_TEXTURE};
    const char* const sortedNames[4] = {"wvp", "world", "shininess", "diffuse"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(defs[i].type, order[i]);
        EXPECT_STREQ(defs[i].name.c_str(), sortedNames[i]);
        EXPECT_EQ(defs[i].name.getData()->Count, 1) << "each name moved with one reference";
    }
    // wvp stood at index 1, so its offset shows that the whole definition was moved, not just the
    // name and type.
    EXPECT_EQ(defs[0].offset, 1u);
    EXPECT_EQ(sortParameters(defs, 0), 0);

    // The range ends are inclusive: the point size and the time are the driver's, the texture bias is not.
    SShaderParameterDef edges[3];
    edges[0].type = ESPT_TEXTURE_BIAS;
    edges[1].type = ESPT_TIME;
    edges[2].type = ESPT_POINT_SIZE;
    EXPECT_EQ(sortParameters(edges, 3), 2);
    EXPECT_EQ(edges[2].type, ESPT_TEXTURE_BIAS);
}

TEST(GuessShaderParameterSteps, TheNameTableStepRunsRightAfterTheSharedStringHeap)
{
    const std::vector<InitStep>& steps = getInitializationSteps();
    // Steps are found by the address of their function. The name table needs the heap for its
    // names, so its step must come later.
    const auto heap = std::find(steps.begin(), steps.end(), &core::initSharedStringHeap);
    const auto names = std::find(steps.begin(), steps.end(), &shaderParameterNamesInit);
    ASSERT_NE(heap, steps.end());
    ASSERT_NE(names, steps.end());
    EXPECT_LT(heap, names);

    // Through a whole engine run the dictionary outlives the interned names it was built with.
    ASSERT_TRUE(korin::init());
    EXPECT_EQ(guessShaderParameterType("Light"), ESPT_LIGHT);
    ASSERT_TRUE(korin::exit());
    EXPECT_EQ(guessShaderParameterType("Color"), ESPT_COLOR);
    ASSERT_TRUE(korin::init());
    EXPECT_EQ(guessShaderParameterType("fogcolor"), ESPT_FOG_COLOR);
    ASSERT_TRUE(korin::exit());
}
