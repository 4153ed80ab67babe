/*
 * Checks the packed state of the fixed-function fragment stage: eight texture environments plus
 * one word with the alpha test, the active unit count and the clip planes. Each environment caches
 * whether it reads its texture or the constant color. Those flags are recomputed on request, or
 * when raising the unit count brings a unit into use, so code that edits the fields directly must
 * refresh them itself. The last tests save and load the state through attributes.
 */
#include <gtest/gtest.h>

#include "engine/io/CAttributes.h"
#include "engine/video/EVideoEnumNames.h"
#include "engine/video/SFixedGLShaderFragmentState.h"
#include "tests/engine/video/MaterialDoubles.h"

using namespace korin;
using namespace korin::video;

TEST(FixedGLShaderFragmentState, ANewEnvironmentModulatesItsTexture)
{
    SFixedGLShaderTexEnv env;
    EXPECT_EQ(env.envMode, ETEM_MODULATE);
    EXPECT_EQ(env.combinerState, 0x5862A000u);
    EXPECT_EQ(env.RGBScale, 1.f);
    EXPECT_EQ(env.AlphaScale, 1.f);
    EXPECT_EQ(env.getRGBSource(0), static_cast<unsigned>(ETCS_TEXTURE));
    EXPECT_EQ(env.getRGBSource(1), static_cast<unsigned>(ETCS_PREVIOUS));
    EXPECT_EQ(env.getAlphaSource(2), static_cast<unsigned>(ETCS_CONSTANT));
    EXPECT_EQ(env.getAlphaOperand(1), static_cast<unsigned>(ETCO_SRC_ALPHA));
    EXPECT_TRUE(env.readsTexture());
    EXPECT_FALSE(env.readsConstantColor());

    env.envMode = ETEM_BLEND;
    // envMode is a plain field, so changing it leaves the cached flags as they were until this
    // call.
    env.updateTextureFlags();
    EXPECT_TRUE(env.readsTexture());
    EXPECT_TRUE(env.readsConstantColor());
}

TEST(FixedGLShaderFragmentState, CombineModeFlagsFollowTheSourcesItsFunctionsRead)
{
    struct Case
    {
        const char* what;
        // Each function has a mode and three source slots, but the mode decides how many of the
        // slots are read.
        unsigned rgbMode;
        unsigned rgb[3];
        unsigned alphaMode;
        unsigned alpha[3];
        bool texture;
        bool constant;
    };
    // Most rows put a texture or constant in a slot that must not count. In the first, replace
    // reads only slot 0, the constant, and modulate reads slots 0 and 1, so the textures in the
    // other slots are ignored: texture false, constant true.
    const Case cases[] = {
        {"replace reads the constant only", ETCM_REPLACE, {ETCS_CONSTANT, ETCS_TEXTURE, ETCS_TEXTURE}, ETCM_MODULATE,
         {ETCS_PREVIOUS, ETCS_PRIMARY_COLOR, ETCS_TEXTURE}, false, true},
        {"interpolate reads its third input", ETCM_INTERPOLATE, {ETCS_PREVIOUS, ETCS_PRIMARY_COLOR, ETCS_CONSTANT},
         ETCM_REPLACE, {ETCS_PREVIOUS, ETCS_TEXTURE, ETCS_TEXTURE}, false, true},
        {"two-input modes ignore the third", ETCM_DOT3_RGB, {ETCS_PREVIOUS, ETCS_PRIMARY_COLOR, ETCS_TEXTURE},
         ETCM_SUBTRACT, {ETCS_PREVIOUS, ETCS_PREVIOUS, ETCS_CONSTANT}, false, false},
        {"alpha function reads the texture", ETCM_ADD, {ETCS_PREVIOUS, ETCS_PREVIOUS, ETCS_PREVIOUS}, ETCM_ADD_SIGNED,
         {ETCS_PREVIOUS, ETCS_TEXTURE, ETCS_PREVIOUS}, true, false},
        {"an unknown mode reads the texture", 7, {ETCS_CONSTANT, ETCS_CONSTANT, ETCS_CONSTANT}, ETCM_REPLACE,
         {ETCS_PREVIOUS, ETCS_TEXTURE, ETCS_TEXTURE}, true, false},
    };
    for (const Case& c : cases)
    {
        SFixedGLShaderTexEnv env;
        env.envMode = ETEM_COMBINE;
        env.setRGBMode(c.rgbMode);
        env.setAlphaMode(c.alphaMode);
        for (unsigned i = 0; i < 3; ++i)
        {
            env.setRGBSource(i, c.rgb[i]);
            env.setAlphaSource(i, c.alpha[i]);
        }
        // The flags depend on both modes and all six sources, so they are computed once after the
        // last setter.
        env.updateTextureFlags();
        EXPECT_EQ(env.readsTexture(), c.texture) << c.what;
        EXPECT_EQ(env.readsConstantColor(), c.constant) << c.what;
    }
}

TEST(FixedGLShaderFragmentState, RaisingTheActiveUnitCountRefreshesOnlyTheNewUnits)
{
    SFixedGLShaderFragmentState state;
    // Starting from 1 makes the step to 3 cover units 1 and 2, while unit 0 counts as already
    // refreshed.
    state.setActiveUnitCount(1);
    // Stale flags everywhere: only the refreshed units lose them.
    for (SFixedGLShaderTexEnv& env : state.texEnv)
        env.combinerState &= ~(3u << 30);
    state.setActiveUnitCount(3);
    EXPECT_EQ(state.getActiveUnitCount(), 3u);
    for (unsigned unit = 0; unit < SFixedGLShaderFragmentState::UnitCount; ++unit)
        EXPECT_EQ(state.texEnv[unit].readsTexture(), unit == 1 || unit == 2) << unit;

    for (SFixedGLShaderTexEnv& env : state.texEnv)
        env.combinerState &= ~(3u << 30);
    // Going from 3 to 2, and then setting 2 again, brings no new unit into use.
    state.setActiveUnitCount(2);
    state.setActiveUnitCount(2);
    EXPECT_EQ(state.getActiveUnitCount(), 2u);
    for (const SFixedGLShaderTexEnv& env : state.texEnv)
        EXPECT_FALSE(env.readsTexture()) << "lowering the count refreshes nothing";

    // The field holds three bits: larger counts stop at 7 and never reach past the eighth unit.
    state.setActiveUnitCount(200);
    // The count is clamped, not masked: the low three bits of 200 are 0, which would have switched
    // all units off.
    EXPECT_EQ(state.getActiveUnitCount(), 7u);
    EXPECT_TRUE(state.texEnv[6].readsTexture());
    // Going from 2 to 7 refreshes units 2 to 6, so the eighth keeps its cleared flags.
    EXPECT_FALSE(state.texEnv[7].readsTexture());
    // The count sits in bits 4 to 6, and a larger value must not spill into the fields above.
    EXPECT_EQ(state.state & ~(7u << 4), 0u);
}

TEST(FixedGLShaderFragmentState, TheStateRoundTripsThroughAttributes)
{
    SFixedGLShaderFragmentState state;
    state.texEnv[2].envMode = ETEM_COMBINE;
    state.texEnv[2].setRGBMode(ETCM_INTERPOLATE);
    state.texEnv[2].setRGBOperand(1, ETCO_ONE_MINUS_SRC_ALPHA);
    state.texEnv[2].setAlphaSource(0, ETCS_PRIMARY_COLOR);
    state.texEnv[2].RGBScale = 2.f;
    // The cached flags are part of combinerState, which is compared as a whole word at the end.
    state.texEnv[2].updateTextureFlags();
    state.setAlphaTestEnable(true);
    state.setAlphaFunc(ECF_GEQUAL);
    state.setActiveUnitCount(4);
    state.setClipPlaneEnable(0, true);
    state.setClipPlaneEnable(5, true);

    io::CAttributes attributes(nullptr);
    state.serializeAttributes(&attributes);
    // One group for each texture unit.
    EXPECT_EQ(attributes.getGroupsCount(), 8);
    EXPECT_STREQ(attributes.getEnum("AlphaFunc"), "Greater or Equal");
    EXPECT_EQ(attributes.getInt("ActiveUnitCount"), 4);
    EXPECT_TRUE(attributes.getBool("ClipPlaneEnable5"));
    attributes.push("TexEnv2");
    EXPECT_STREQ(attributes.getEnum("EnvMode"), "Combine");
    attributes.push("CombinerState1");
    EXPECT_STREQ(attributes.getEnum("RGBOperand"), "1 - Source Alpha");
    // The two pops undo the two pushes, so the set is back at its root before it is written out.
    attributes.pop();
    attributes.pop();

    io::CAttributes* copy = tarn::test::roundTripThroughXML(&attributes);
    SFixedGLShaderFragmentState back;
    back.deserializeAttributes(copy);
    copy->drop();
    EXPECT_EQ(back.state, state.state);
    for (unsigned unit = 0; unit < SFixedGLShaderFragmentState::UnitCount; ++unit)
    {
        EXPECT_EQ(back.texEnv[unit].envMode, state.texEnv[unit].envMode) << unit;
        EXPECT_EQ(back.texEnv[unit].combinerState, state.texEnv[unit].combinerState) << unit;
        EXPECT_EQ(back.texEnv[unit].RGBScale, state.texEnv[unit].RGBScale) << unit;
    }
}

TEST(FixedGLShaderFragmentState, MissingAttributesFillTheirFieldsWithOnes)
{
    io::CAttributes empty(nullptr);
    SFixedGLShaderFragmentState state;
    // A count other than 0 shows below that loading replaces the old value.
    state.setActiveUnitCount(3);
    state.deserializeAttributes(&empty);
    const SFixedGLShaderTexEnv& env = state.texEnv[0];
    // A missing enum reads as -1, all bits set. Cut to the width of its field it becomes 7 in the
    // three-bit modes and 3 in the two-bit sources.
    EXPECT_EQ(env.envMode, -1);
    EXPECT_EQ(env.getRGBMode(), 7u);
    EXPECT_EQ(env.getAlphaSource(2), 3u);
    // Missing numbers and booleans read as 0 and false instead, which also explains the unit count
    // of 0 below.
    EXPECT_EQ(env.RGBScale, 0.f);
    EXPECT_TRUE(env.readsTexture()) << "a mode that is not Combine reads its texture";
    EXPECT_EQ(state.getAlphaFunc(), 7u);
    EXPECT_FALSE(state.getAlphaTestEnable());
    EXPECT_EQ(state.getActiveUnitCount(), 0u);
}
