/*
 * Pins down the memory layout of a render state, its form as named attributes, and what a render
 * pass writes and reads around it. The state tests compare raw bytes and 32-bit words, so a moved
 * bit field fails even when the getters and setters still agree with each other. Three sample
 * states, the default, the wire-frame one and the busy one, are sent through attribute sets and
 * XML. The pass tests then check that the state sits in a group of its own, next to a shader group
 * that is written for editors and not applied when reading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/video/EVideoEnumNames.h"
#include "engine/video/SRenderPass.h"
#include "tests/engine/video/MaterialDoubles.h"

using namespace korin;
using namespace korin::video;
using korin::video::detail::renderpass::SRenderState;

namespace {

// Copies the whole object, so bits that belong to no field take part in the comparison too.
// Reading a state must therefore leave such bits as they are in the state that was written.
std::vector<unsigned char> bytesOf(const SRenderState& state)
{
    std::vector<unsigned char> bytes(sizeof(state));
    std::memcpy(bytes.data(), &state, sizeof(state));
    return bytes;
}

// The index counts 32-bit words, so index 7 reads bytes 28 to 31. Going through memcpy avoids
// reading the object through a pointer of another type, which the language does not allow.
std::uint32_t word(const SRenderState& state, int index)
{
    std::uint32_t value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&state) + 4 * index, 4);
    return value;
}

float floatBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The wire-frame state drawn when a shader is missing: the default with both polygon modes "Line".
SRenderState pinkState()
{
    SRenderState state;
    state.setPolygonModeFront(EPM_LINE);
    state.setPolygonModeBack(EPM_LINE);
    return state;
}

// A state with every field away from its default.
SRenderState busyState()
{
    SRenderState state;
    state.setBlendFactorSrc(EBF_SRC_ALPHA_SATURATE);
    state.setBlendFactorDest(EBF_ONE_MINUS_SRC_ALPHA);
    state.setStencilFuncRef(200);
    state.setStencilFuncMask(0x0F);
    state.setBlendEquation(EBE_MAX);
    state.setDepthFunc(ECF_GREATER);
    state.setCullFace(EFS_FRONT_AND_BACK);
    state.setStencilFunc(ECF_NOTEQUAL);
    state.setStencilOpFail(ESO_DECR_WRAP);
    state.setStencilOpZFail(ESO_INCR);
    state.setStencilOpZPass(ESO_REPLACE);
    state.setPolygonModeFront(EPM_POINT);
    state.setPolygonModeBack(EPM_LINE);
    state.setBlendEnable(true);
    state.setCullFaceEnable(true);
    state.setFrontFace(EFW_CW);
    state.setDepthTestEnable(false);
    state.setDepthMask(false);
    state.setPolygonOffsetFillEnable(true);
    state.setPolygonOffsetLineEnable(true);
    state.setPolygonOffsetPointEnable(true);
    state.setSampleAlphaToCoverageEnable(true);
    state.setSampleCoverageEnable(true);
    state.setSampleCoverageInvert(true);
    state.setStencilTestEnable(true);
    state.BlendColor = SColor(0x11223344u);
    // This float and those below have exact binary forms (2.5, 7, -1, 3, 0.25), so a trip through
    // decimal text can bring back identical bits. A value such as 0.1 would make the byte
    // comparison depend on how many digits are written.
    state.LineWidth = 2.5f;
    state.PointSize = 7.f;
    state.PolygonOffsetFactor = -1.f;
    state.PolygonOffsetUnits = 3.f;
    state.SampleCoverageValue = 0.25f;
    return state;
}

// Adds nothing to its base. It gives the pass tests the base's set-up and a suite name, while the
// state tests above run without a fixture.
class RenderPass : public tarn::test::SharedStringTestBase
{
};

} // namespace

// The first two words hold the packed fields, and words 3 to 7 are read as floats. In word 0 the
// stencil mask fills bits 16 to 23, which gives the FF of 0x18FF0001, and the stencil reference
// below it is 0.
TEST(RenderState, TheDefaultAndThePinkStatesHaveTheirFixedWords)
{
    const SRenderState defaults;
    EXPECT_EQ(word(defaults, 0), 0x18FF0001u);
    EXPECT_EQ(word(defaults, 1), 0x00180007u);
    EXPECT_EQ(word(defaults, 2), 0u);
    EXPECT_EQ(floatBits(word(defaults, 3)), 1.f);
    EXPECT_EQ(floatBits(word(defaults, 4)), 1.f);
    EXPECT_EQ(floatBits(word(defaults, 5)), 0.f);
    EXPECT_EQ(floatBits(word(defaults, 6)), 1.f);
    EXPECT_EQ(floatBits(word(defaults, 7)), 1.f);
    // Compared with the default, only bits 12 to 15 change, from 0 to 5. That is binary 01 01: the
    // back mode in the upper pair and the front mode in the lower pair, both set to "Line".
    EXPECT_EQ(word(pinkState(), 1), 0x00185007u);
    EXPECT_EQ(word(pinkState(), 0), 0x18FF0001u);

    // The busy state sets every field of both words.
    EXPECT_EQ(word(busyState(), 0), 0xA40FC85Eu);
    // Here bits 12 to 15 hold 6, binary 01 10, because the back mode is "Line" and the front mode
    // "Point". In word 0 the bytes 0F and C8 are the mask 0x0F and the reference 200.
    EXPECT_EQ(word(busyState(), 1), 0x0FE764F5u);
}

TEST(RenderState, WritesItsThirtyOneAttributesInOrder)
{
    io::CAttributes attributes(nullptr);
    SRenderState().serializeAttributes(&attributes);
    const char* const names[] = {"BlendEnable", "BlendColor", "BlendEquation", "BlendFactorSrc", "BlendFactorDest",
                                 "CullFaceEnable", "CullFace", "FrontFace", "DepthTestEnable", "DepthFunc", "DepthMask",
                                 "LineWidth", "PointSize", "PolygonModeFront", "PolygonModeBack",
                                 "PolygonOffsetFillEnable", "PolygonOffsetLineEnable", "PolygonOffsetPointEnable",
                                 "PolygonOffsetFactor", "PolygonOffsetUnits", "SampleAlphaToCoverageEnable",
                                 "SampleCoverageEnable", "SampleCoverageInvert", "SampleCoverageValue",
                                 "StencilTestEnable", "StencilFunc", "StencilFuncRef", "StencilFuncMask",
                                 "StencilOpFail", "StencilOpZFail", "StencilOpZPass"};
    // Stops the test on a wrong count, since the loop below indexes both the set and the names up
    // to 30.
    ASSERT_EQ(attributes.getAttributeCount(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_STREQ(attributes.getAttributeName(i), names[i]);
    EXPECT_EQ(attributes.getFloat("PolygonOffsetUnits"), 1.f);
    EXPECT_STREQ(attributes.getEnum("DepthFunc"), "Less or Equal");
    EXPECT_STREQ(attributes.getEnum("StencilFunc"), "Always");
    EXPECT_EQ(attributes.getInt("StencilFuncMask"), 255);
}

TEST(RenderState, StatesSurviveAttributeSetsAndXMLByteForByte)
{
    for (const SRenderState& state : {SRenderState(), pinkState(), busyState()})
    {
        io::CAttributes attributes(nullptr);
        state.serializeAttributes(&attributes);

        // Read over a block that differs in every field, so that each one must be read.
        const SRenderState other = state == busyState() ? SRenderState() : busyState();
        SRenderState direct = other;
        direct.deserializeAttributes(&attributes);
        EXPECT_EQ(bytesOf(direct), bytesOf(state));

        // The result is a separate set that this test has to drop, unlike the one on the stack.
        io::CAttributes* copy = tarn::test::roundTripThroughXML(&attributes);
        SRenderState throughXML = other;
        throughXML.deserializeAttributes(copy);
        EXPECT_EQ(bytesOf(throughXML), bytesOf(state));
        copy->drop();
    }
}

// Missing entries are treated differently by kind. Numbers and flags fall to 0 or off, even where
// the default is something else: the mask goes from 255 to 0, the line width from 1 to 0, and the
// depth test from on to off. Literals that cannot be matched leave the field as it was. A partial
// set is therefore no way to change just a few fields.
TEST(RenderState, ReadingKeepsTheLowByteOfNumbersAndTheFieldOfUnknownLiterals)
{
    io::CAttributes attributes(nullptr);
    attributes.addInt("StencilFuncRef", 300);
    attributes.addEnum("DepthFunc", "Sideways", getStrings<E_COMPARE_FUNC>());
    attributes.addEnum("BlendFactorSrc", "Constant Alpha", getStrings<E_BLEND_FACTOR>());

    SRenderState state;
    state.deserializeAttributes(&attributes);
    // 300 is 0x12C, and its low byte 0x2C is 44.
    EXPECT_EQ(state.getStencilFuncRef(), 44);
    EXPECT_EQ(state.getStencilFuncMask(), 0) << "an absent mask reads as 0";
    EXPECT_EQ(state.getDepthFunc(), ECF_LEQUAL) << "an unknown literal keeps the field";
    EXPECT_EQ(state.getBlendFactorSrc(), EBF_CONSTANT_ALPHA);
    EXPECT_EQ(state.getBlendFactorDest(), EBF_ZERO);
    EXPECT_FALSE(state.getDepthTestEnable()) << "an absent flag reads as off";
    EXPECT_EQ(state.LineWidth, 0.f);
    // The top four bits of word 1 stay clear after reading, as they are in the default and busy
    // words, which keeps byte comparisons of states meaningful.
    EXPECT_EQ(word(state, 1) >> 28, 0u);
}

TEST_F(RenderPass, WritesItsShaderOnlyForAnEditor)
{
    tarn::test::TestShaderDriver driver;
    boost::intrusive_ptr<tarn::test::TestShader> shader = new tarn::test::TestShader(3, "Lit", &driver);
    SRenderPass pass;
    pass.shader = shader;
    pass.renderState = pinkState();

    io::SAttributeReadWriteOptions plain;
    io::SAttributeReadWriteOptions editor;
    editor.Flags = io::EARWF_FOR_EDITOR;
    // Null options count the same as options without the editor flag: the shader is left out.
    const struct
    {
        io::SAttributeReadWriteOptions* options;
        bool writesShader;
    } cases[] = {{nullptr, false}, {&plain, false}, {&editor, true}};
    for (const auto& c : cases)
    {
        io::CAttributes attributes(nullptr);
        pass.serializeAttributes(&attributes, c.options);
        // Ends the test on a wrong group count, because the group indices used below would then
        // point at other groups. With a shader written, its group is 0 and the render states move
        // from 0 to 1.
        ASSERT_EQ(attributes.getGroupsCount(), c.writesShader ? 2 : 1);
        attributes.setGroup(c.writesShader ? 1 : 0);
        EXPECT_STREQ(attributes.getGroupName(), "Render States");
        EXPECT_EQ(attributes.getAttributeCount(), 31);
        // Steps back out of the group, so that the next setGroup() counts from the same level
        // again.
        attributes.pop();
        if (c.writesShader)
        {
            attributes.setGroup(0);
            EXPECT_STREQ(attributes.getGroupName(), "Shader");
            EXPECT_EQ(attributes.getString("Name"), "Lit");
            attributes.pop();
        }
    }
}

TEST_F(RenderPass, ReadingTakesTheRenderStateAndLeavesShaderAndBindings)
{
    tarn::test::TestShaderDriver driver;
    boost::intrusive_ptr<tarn::test::TestShader> shader = new tarn::test::TestShader(1, "Kept", &driver);
    // Both arrays are declared before the pass and so outlive it. The pass holds plain pointers to
    // them, which is why the checks below compare addresses and not contents.
    std::uint16_t indices[2] = {0, RenderPassGlobalParameterBit | 4};
    SShaderParameterBinding bindings[2] = {{0, 0}, {0x8001, 4}};

    SRenderPass pass;
    pass.shader = shader;
    pass.parameterIndices = indices;
    pass.bindings = bindings;
    pass.materialBindingCount = 1;
    pass.renderState = busyState();
    // Cleared by hand so that the 1 expected after reading can only have been set by
    // deserializeAttributes().
    pass.stateDirty = 0;

    io::CAttributes attributes(nullptr);
    // Names another shader on purpose. The pass must keep the shader it has, so this group has to
    // be ignored on reading.
    attributes.push("Shader");
    attributes.addString("Name", "Other");
    attributes.pop();
    attributes.push("Render States");
    pinkState().serializeAttributes(&attributes);
    attributes.pop();

    pass.deserializeAttributes(&attributes, nullptr);
    EXPECT_EQ(bytesOf(pass.renderState), bytesOf(pinkState()));
    EXPECT_EQ(pass.stateDirty, 1);
    EXPECT_EQ(pass.shader, shader);
    EXPECT_STREQ(pass.shader->getName(), "Kept");
    EXPECT_EQ(pass.parameterIndices, indices);
    EXPECT_EQ(pass.bindings, bindings);
    EXPECT_EQ(pass.materialBindingCount, 1);
    // In 0x8001 the top bit reads back as stage 1 and the remaining bits as parameter index 1, so
    // the two share one 16-bit value.
    EXPECT_EQ(bindings[1].getStage(), 1u);
    EXPECT_EQ(bindings[1].getShaderParameterIndex(), 1u);
}
