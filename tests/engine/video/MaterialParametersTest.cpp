/*
 * Checks how a parameter block converts, refuses, stores and releases typed values. A test lays
 * out a small block, writes through the setters under test, and then looks at the raw storage with
 * valueAt, pointerAt and place, so a fault in a setter cannot be hidden by a matching fault in a
 * getter. Matrices, textures and lights sit in the block as pointers, so those tests also follow
 * pool cells and reference counts. DirtyCalls shows whether a store was reported to the owner as a
 * change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/matrixPool.h"
#include "engine/io/CAttributes.h"
#include "engine/video/CLight.h"
#include "tests/engine/video/MaterialDoubles.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;
using tarn::test::makeTexture;

namespace {

// The id handed to a setter or getter is the position of the definition in the block's initializer
// list, so reordering a layout changes what the numbers in that test mean.
typedef tarn::test::TestParameterBlock<true> MaterialBlock;
typedef tarn::test::TestParameterBlock<false> RendererBlock;

// Blocks are locals of the test bodies, so they are gone before TearDown shuts down the heap that
// SetUp started for their names.
class MaterialParameters : public tarn::test::SharedStringTestBase
{
};

core::CMatrix4<float> translation(float x)
{
    core::CMatrix4<float> m;
    // Writing through the non-const operator[] also clears the matrix's identity flag. Without
    // that, the result would be stored as the flagged identity and take no pool cell.
    m[12] = x;
    return m;
}

} // namespace

// The Cvt forms convert between value types, while the plain forms want the stored type. Ids 0 to
// 4 are int, float, colorf, float4 and color.
TEST_F(MaterialParameters, ConvertingSettersAndGettersFollowTheConversionRules)
{
    MaterialBlock block({{"i", ESPVT_INT, 1}, {"f", ESPVT_FLOAT, 1}, {"cf", ESPVT_COLORF, 1}, {"f4", ESPVT_FLOAT4, 1},
                         {"c", ESPVT_COLOR, 1}});

    // Floats go into ints truncated toward zero; the plain setter refuses the other type.
    EXPECT_FALSE(block.setParameter(0, 0, 3.9f));
    // The cases tell truncation from its neighbours: -3.9 would give -4 if floored, and 0.5 could
    // give 1 if rounded up. The values beyond int range must clamp and not-a-number must give 0,
    // because a bare C++ cast of them is undefined.
    const struct
    {
        float in;
        int stored;
    } truncations[] = {{3.9f, 3}, {-3.9f, -3}, {0.5f, 0}, {1e20f, std::numeric_limits<int>::max()},
                       {-1e20f, std::numeric_limits<int>::min()}, {std::nanf(""), 0}};
    for (const auto& c : truncations)
    {
        EXPECT_TRUE(block.setParameterCvt(0, 0, c.in));
        EXPECT_EQ(block.valueAt<int>(0, 0), c.stored) << c.in;
    }
    EXPECT_TRUE(block.setParameter(0, 0, 7));
    float asFloat = 0;
    EXPECT_TRUE(block.getParameterCvt(0, 0, asFloat));
    EXPECT_EQ(asFloat, 7.f);
    EXPECT_TRUE(block.setParameterCvt(1, 0, 5));
    EXPECT_EQ(block.valueAt<float>(1, 0), 5.f);

    // Colour bytes read as byte × 1/255: (255, 128, 0, 255) as (1, 0.50196081, 0, 1).
    EXPECT_TRUE(block.setParameterCvt(2, 0, SColor(255, 255, 128, 0)));
    // SColor takes alpha first, so SColor(255, 255, 128, 0) is opaque with red 255 and green 128,
    // while SColorf takes red first and alpha last. Green is 128 / 255 = 0.50196081.
    const SColorf colorf = block.valueAt<SColorf>(2, 0);
    EXPECT_EQ(colorf.r, 1.f);
    EXPECT_FLOAT_EQ(colorf.g, 0.50196081f);
    EXPECT_EQ(colorf.b, 0.f);
    EXPECT_EQ(colorf.a, 1.f);

    // Floats go into bytes truncated: (1, 0.5, 0, 1) as (255, 127, 0, 255).
    EXPECT_TRUE(block.setParameter(3, 0, core::vector4d<float>(1.f, 0.5f, 0.f, 1.f)));
    SColor color;
    // The conversion here happens on reading: the slot keeps its four floats, and 0.5 × 255 =
    // 127.5 loses its fraction on the way out.
    EXPECT_TRUE(block.getParameterCvt(3, 0, color));
    EXPECT_EQ(color.getRed(), 255u);
    EXPECT_EQ(color.getGreen(), 127u);
    EXPECT_EQ(color.getBlue(), 0u);
    EXPECT_EQ(color.getAlpha(), 255u);

    // Out-of-range components keep the low eight bits of the truncated product: 2.0 gives 510,
    // stored as 254; 300 gives 76500, stored as 212. A negative or not-a-number one gives 0.
    EXPECT_TRUE(block.setParameterCvt(4, 0, core::vector4d<float>(1.f, 0.5f, 0.f, 2.f)));
    // Alpha comes first in the expected colour: 2.0 × 255 = 510 is 0x1FE, whose low byte is 0xFE,
    // or 254.
    EXPECT_EQ(block.valueAt<SColor>(4, 0), SColor(254, 255, 127, 0));
    EXPECT_TRUE(block.setParameterCvt(4, 0, SColorf(-0.5f, 1.5f, 300.f, std::nanf(""))));
    // Red is negative and gives 0. Green is 1.5 × 255 = 382.5, cut to 382, and 382 - 256 = 126.
    // Blue is 76500 - 298 × 256 = 212. Alpha is not a number and gives 0.
    EXPECT_EQ(block.valueAt<SColor>(4, 0), SColor(0, 0, 126, 212));

    // float4 and colorf copy into each other.
    SColorf fromFloat4;
    EXPECT_TRUE(block.getParameterCvt(3, 0, fromFloat4));
    EXPECT_EQ(fromFloat4, SColorf(1.f, 0.5f, 0.f, 1.f));
}

// A refusal must return false, leave the bytes alone and not mark the owner. The bytes and the
// mark count are compared once, after the whole run of refused calls.
TEST_F(MaterialParameters, RequestsThatDoNotFitAreRefusedWithoutTouchingTheBlock)
{
    MaterialBlock block({{"f4", ESPVT_FLOAT4, 1}, {"pair", ESPVT_FLOAT2, 2}, {"m3", ESPVT_FLOAT3X3, 1},
                         {"empty", ESPVT_FLOAT, 0}, {"b", ESPVT_UBYTE, 1}});
    // A copy of the whole block, not of single values, so that a refused call writing into a
    // neighbouring parameter would show up too.
    const std::vector<unsigned char> before = block.Block;
    const core::vector2d<float> pair(1.f, 2.f);
    float floats[9] = {};

    EXPECT_FALSE(block.setParameterCvt(0, 0, pair)) << "only float2 takes a vector2d";
    // The plain setter refuses a colorf for a float4 although the two have the same four-float
    // shape; only the Cvt form treats them as interchangeable.
    EXPECT_FALSE(block.setParameter(0, 0, SColorf()));
    EXPECT_FALSE(block.setParameter(1, 2, pair)) << "index beyond the array";
    EXPECT_FALSE(block.setParameter(5, 0, pair)) << "no such id";
    EXPECT_FALSE(block.setParameter(0xFFFF, 0, 1.f));
    // The generic form gets an untyped pointer, so the value type passed with it is all it can
    // check against the definition.
    EXPECT_FALSE(block.setParameter(0, 0, ESPVT_FLOAT2, &pair)) << "generic form with the wrong type";
    EXPECT_FALSE(block.setParameter(2, 0, ESPVT_FLOAT3X3, floats)) << "no accessor for float3x3";
    EXPECT_FALSE(block.setParameter(4, 0, ESPVT_UBYTE, floats)) << "no accessor for ubyte";
    EXPECT_FALSE(block.setParameter(0, 0, static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(19), floats));
    EXPECT_FALSE(block.setParameter(3, 0, 1.f)) << "a parameter of no values has no value 0";
    EXPECT_FALSE(block.setParameterElement(0, 0, 4, 1.f)) << "float4 has components 0 to 3";
    EXPECT_FALSE(block.setParameterElement(0, 0, 0, 1)) << "int component on a float base type";
    EXPECT_EQ(block.Block, before);
    EXPECT_EQ(block.DirtyCalls, 0);

    // This differs from the single-value call on the same parameter, which is refused because
    // index 0 does not exist. The array form has no index to reject, so it succeeds after zero
    // steps.
    EXPECT_TRUE(block.setParameter(3, floats, 0)) << "an array form over no values moves nothing";
    EXPECT_EQ(block.Block, before);
    EXPECT_EQ(block.DirtyCalls, 1) << "but marks the material, as every array store does";
    core::CMatrix4<float> matrix;
    EXPECT_FALSE(block.getParameter(3, matrix));

    // The second value lies one value size after the first.
    EXPECT_TRUE(block.setParameter(1, 1, pair));
    // Two floats make 8 bytes. This distance comes from the test double's own arithmetic; the
    // checks below show that the setter under test arrives at the same place.
    EXPECT_EQ(block.place(1, 1) - block.place(1, 0), 8);
    EXPECT_EQ(block.valueAt<core::vector2d<float>>(1, 1), pair);
    EXPECT_EQ(block.valueAt<core::vector2d<float>>(1, 0), core::vector2d<float>());

    // The generic forms reach the typed ones.
    const core::vector4d<float> four(1.f, 2.f, 3.f, 4.f);
    EXPECT_TRUE(block.setParameter(0, 0, ESPVT_FLOAT4, &four));
    core::vector4d<float> back;
    EXPECT_TRUE(block.getParameter(0, 0, ESPVT_FLOAT4, &back));
    EXPECT_EQ(back, four);
}

// A setter returns true when it accepts a value, whether or not the value differs from the stored
// one. The mark is separate: plain values are compared first, while matrices and arrays are stored
// and marked without a comparison.
TEST_F(MaterialParameters, OnlyRealChangesMarkAMaterialButEveryMatrixAndArrayStoreDoes)
{
    MaterialBlock block({{"f", ESPVT_FLOAT, 1}, {"cf", ESPVT_COLORF, 1}, {"c", ESPVT_COLOR, 1},
                         {"m", ESPVT_FLOAT4X4, 1}, {"arr", ESPVT_FLOAT, 3}, {"i", ESPVT_INT, 1}});
    // One store, and whether it should mark the owner. The steps share one block and run in order,
    // so what a step expects depends on the value the earlier steps left behind; moving or
    // removing one can change the outcome of those after it.
    struct Step
    {
        const char* what;
        std::function<bool()> set;
        bool marks;
    };
    // The two colorf steps below move away from this value by 5e-7 per component, which is within
    // the tolerance, and then by 1e-5 in red alone, which is beyond it.
    const SColorf base(0.25f, 0.5f, 0.75f, 1.f);
    const float values[3] = {1.f, 2.f, 3.f};
    // The block starts zeroed, which is why storing SColor(0) or int 0 as the first write to a
    // slot already counts as no change.
    const Step steps[] = {
        {"new float", [&] { return block.setParameter(0, 0, 2.f); }, true},
        {"same float", [&] { return block.setParameter(0, 0, 2.f); }, false},
        {"same float through the int conversion", [&] { return block.setParameterCvt(0, 0, 2); }, false},
        {"-0 after 2", [&] { return block.setParameter(0, 0, -0.f); }, true},
        {"+0 equals -0", [&] { return block.setParameter(0, 0, 0.f); }, false},
        {"new colorf", [&] { return block.setParameter(1, 0, base); }, true},
        {"colorf within 1e-6",
         [&] {
             // All four components move, some up and some down, so the tolerance has to hold per
             // component and in both directions.
             return block.setParameter(1, 0, SColorf(base.r + 5e-7f, base.g + 5e-7f, base.b - 5e-7f, base.a - 5e-7f));
         },
         false},
        {"colorf beyond 1e-6", [&] { return block.setParameter(1, 0, SColorf(base.r + 1e-5f, base.g, base.b, base.a)); }, true},
        {"same colour word", [&] { return block.setParameter(2, 0, SColor(0)); }, false},
        {"identity on an identity slot", [&] { return block.setParameter(3, core::IdentityMatrix); }, true},
        {"array of the values it holds", [&] { return block.setParameter(4, values, 0); }, true},
        {"the same array again", [&] { return block.setParameter(4, values, 0); }, true},
        {"same int", [&] { return block.setParameter(5, 0, 0); }, false},
        {"same component", [&] { return block.setParameterElement(5, 0, 0, 0); }, false},
        {"new component", [&] { return block.setParameterElement(5, 0, 0, 9); }, true},
    };
    for (const Step& step : steps)
    {
        const int before = block.DirtyCalls;
        EXPECT_TRUE(step.set()) << step.what;
        // Only a rise in the count is checked, so a store that marked the owner more than once
        // would still pass.
        EXPECT_EQ(block.DirtyCalls > before, step.marks) << step.what;
    }

    // A renderer's block never marks anything.
    RendererBlock renderer({{"f", ESPVT_FLOAT, 1}, {"m", ESPVT_FLOAT4X4, 1}, {"arr", ESPVT_FLOAT, 3}});
    EXPECT_TRUE(renderer.setParameter(0, 0, 4.f));
    EXPECT_TRUE(renderer.setParameter(1, translation(1.f)));
    EXPECT_TRUE(renderer.setParameter(2, values, 0));
    EXPECT_EQ(renderer.valueAt<float>(0, 0), 4.f);
    EXPECT_EQ(renderer.DirtyCalls, 0);
}

// A matrix parameter holds a pointer to a pool cell, and a null pointer stands for the identity.
// Giving cells back at the right moment therefore matters as much as the values do.
TEST_F(MaterialParameters, MatricesLiveInPoolCellsAndTheIdentityInNone)
{
    MaterialBlock block({{"m", ESPVT_FLOAT4X4, 2}});
    core::CMatrix4<float> read(core::EM4CONST_NOTHING);
    EXPECT_TRUE(block.getParameter(0, read));
    EXPECT_TRUE(read.getDefinitelyIdentityMatrix()) << "an empty slot reads as the identity";

    EXPECT_TRUE(block.setParameter(0, translation(3.f)));
    core::CMatrix4<float>* cell = block.pointerAt<core::CMatrix4<float>>(0, 0);
    ASSERT_NE(cell, nullptr);
    // The const pointer selects the const operator[], so that looking at the element leaves the
    // stored matrix and its identity flag untouched.
    EXPECT_EQ((*static_cast<const core::CMatrix4<float>*>(cell))[12], 3.f);

    // Setting the flagged identity gives the cell back: it is the next one the pool hands out.
    EXPECT_TRUE(block.setParameter(0, core::IdentityMatrix));
    EXPECT_EQ(block.pointerAt<core::CMatrix4<float>>(0, 0), nullptr);
    void* next = memory::allocMatrix4();
    // Only the addresses are compared, as the cell no longer belongs to the block. The check
    // relies on the pool handing out the most recently released cell first.
    EXPECT_EQ(next, static_cast<void*>(cell));
    // The test took this cell straight from the pool, so it has to give it back itself; no block
    // owns it.
    memory::releaseMatrix4(next);
    EXPECT_TRUE(block.getParameter(0, read));
    EXPECT_TRUE(read.getDefinitelyIdentityMatrix());

    // Only the flag decides: an identity without it takes a cell.
    core::CMatrix4<float> unflagged;
    // The values are still those of an identity matrix; only the flag is taken away.
    unflagged.setDefinitelyIdentityMatrix(false);
    EXPECT_TRUE(block.setParameter(0, 1, unflagged));
    EXPECT_NE(block.pointerAt<core::CMatrix4<float>>(0, 1), nullptr);

    // A component written into an empty slot starts from the identity and drops the flag.
    EXPECT_TRUE(block.setParameterElement(0, 0, 13, 5.f));
    EXPECT_TRUE(block.getParameter(0, read));
    // The flag is checked before the elements are read, because reading through the non-const
    // operator[] of this matrix would clear it and make the check meaningless.
    EXPECT_FALSE(read.getDefinitelyIdentityMatrix());
    EXPECT_EQ(read[0], 1.f);
    EXPECT_EQ(read[13], 5.f);
}

// The reference counts below include the test's own pointers, the sky array and the out array as
// well as the block, so adding another local copy changes the expected numbers.
TEST_F(MaterialParameters, TexturesMustFitTheirSamplerAndArraysSkipWhatDoesNot)
{
    // Installed before the first store, so the single-value refusals are captured as well as the
    // array store.
    tarn::test::ScopedGlobalLogger logged;
    MaterialBlock block({{"Tex2D", ESPVT_SAMPLER2D, 1}, {"Volume", ESPVT_SAMPLER3D, 1}, {"Sky", ESPVT_SAMPLERCUBE, 3}});
    boost::intrusive_ptr<ITexture> flat = makeTexture(ETT_2D);
    boost::intrusive_ptr<ITexture> volume = makeTexture(ETT_3D);
    boost::intrusive_ptr<ITexture> cube = makeTexture(ETT_CUBE_MAP);
    const boost::intrusive_ptr<ITexture> none;

    for (std::uint16_t id = 0; id < 3; ++id)
        EXPECT_TRUE(block.setParameter(id, 0, none)) << "a null texture fits sampler " << id;
    EXPECT_TRUE(block.setParameter(1, 0, volume));
    EXPECT_FALSE(block.setParameter(1, 0, flat));
    EXPECT_FALSE(block.setParameter(2, 0, flat));
    EXPECT_FALSE(block.setParameterCvt(2, 0, flat));
    EXPECT_EQ(block.pointerAt<ITexture>(1, 0), volume.get());
    // One reference is the local pointer's and one is the block's; the refused 2D texture did not
    // disturb the second.
    EXPECT_EQ(volume->getReferenceCount(), 2);

    // The array store logs and skips the 2D texture and stores the others; still true.
    const boost::intrusive_ptr<ITexture> sky[3] = {cube, flat, none};
    // Value 1 is filled beforehand so that skipping it can be told from clearing it when the array
    // store reaches the 2D texture.
    EXPECT_TRUE(block.setParameter(2, 1, cube));
    EXPECT_TRUE(block.setParameter(2, sky, 0));
    EXPECT_EQ(block.pointerAt<ITexture>(2, 0), cube.get());
    EXPECT_EQ(block.pointerAt<ITexture>(2, 1), cube.get()) << "the refused value keeps its old texture";
    EXPECT_EQ(block.pointerAt<ITexture>(2, 2), nullptr);
    EXPECT_EQ(flat->getReferenceCount(), 2);
    // The four are the local pointer, sky[0], and values 0 and 1 in the block. The 2D texture has
    // only its local pointer and sky[1].
    EXPECT_EQ(cube->getReferenceCount(), 4);
    // Exactly one line, although three single-value stores were refused earlier: those report
    // through their return value alone. ASSERT stops the test here, as the next checks read
    // Lines[0].
    ASSERT_EQ(logged.logger().Lines.size(), 1u);
    EXPECT_EQ(logged.logger().Lines[0].text,
              "Material Parameter Error: trying to set parameter Sky of type samplerCUBE from type sampler2D");
    EXPECT_EQ(logged.logger().Lines[0].level, ELL_ERROR);

    // Getters accept any sampler type and hand out counted references.
    boost::intrusive_ptr<ITexture> out[3];
    EXPECT_TRUE(block.getParameter(2, out, 0));
    EXPECT_EQ(out[0], cube);
    // The four from before plus out[0] and out[1], since value 1 of the block still holds the
    // cube.
    EXPECT_EQ(cube->getReferenceCount(), 6);

    // Dropping must also null the slots, because the block's destructor calls dropParameters again
    // and would otherwise release the same references twice.
    block.dropParameters();
    EXPECT_EQ(block.pointerAt<ITexture>(2, 0), nullptr);
    // Six less the block's two; the local pointer, sky[0], out[0] and out[1] remain.
    EXPECT_EQ(cube->getReferenceCount(), 4);
    EXPECT_EQ(volume->getReferenceCount(), 1);
}

TEST_F(MaterialParameters, LightsAreCountedReferences)
{
    MaterialBlock block({{"sun", ESPVT_LIGHT, 2}});
    boost::intrusive_ptr<CLight> a = CLight::allocate();
    boost::intrusive_ptr<CLight> b = CLight::allocate();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(block.setParameter(0, 0, a));
    EXPECT_EQ(a->getReferenceCount(), 2);
    const int before = block.DirtyCalls;
    EXPECT_TRUE(block.setParameter(0, 0, a));
    EXPECT_EQ(block.DirtyCalls, before) << "the same light is no change";
    // Replacing a light releases the old one and takes a reference to the new one, so the first
    // falls back to the test's own pointer.
    EXPECT_TRUE(block.setParameter(0, 0, b));
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 2);
    // Even the converting form has no way from a number to a light.
    EXPECT_FALSE(block.setParameterCvt(0, 0, 1.f));
}

// The stride is given in bytes, from the start of one caller value to the start of the next. It
// describes only the caller's side; in the block the values stay packed.
TEST_F(MaterialParameters, ArraysMoveEveryValueAtTheCallersStride)
{
    MaterialBlock block({{"ints", ESPVT_INT, 3}, {"colours", ESPVT_COLORF, 2}, {"mats", ESPVT_FLOAT4X4, 2}});
    // Puts other data between the floats, so that a setter ignoring the stride would pick up
    // padding in place of the second value.
    struct Record
    {
        float value;
        int padding;
    };
    const Record records[3] = {{1.9f, 0}, {-2.5f, 0}, {7.f, 0}};
    // Stride and conversion work together here: 1.9 becomes 1, -2.5 becomes -2 and 7 stays 7.
    EXPECT_TRUE(block.setParameterCvt(0, &records[0].value, static_cast<int>(sizeof(Record))));
    EXPECT_EQ(block.valueAt<int>(0, 0), 1);
    EXPECT_EQ(block.valueAt<int>(0, 1), -2);
    EXPECT_EQ(block.valueAt<int>(0, 2), 7);

    int read[6] = {};
    // With a stride of two ints the values land in elements 0, 2 and 4; the gap at element 1 must
    // keep its zero.
    EXPECT_TRUE(block.getParameter(0, read, 2 * static_cast<int>(sizeof(int))));
    EXPECT_EQ(read[0], 1);
    EXPECT_EQ(read[2], -2);
    EXPECT_EQ(read[4], 7);
    EXPECT_EQ(read[1], 0);

    // A converting array form with stride 0 reads the caller's values packed.
    const SColor colours[2] = {SColor(255, 255, 0, 0), SColor(0, 0, 0, 255)};
    EXPECT_TRUE(block.setParameterCvt(1, colours, 0));
    EXPECT_EQ(block.valueAt<SColorf>(1, 0), SColorf(1.f, 0.f, 0.f, 1.f));
    EXPECT_EQ(block.valueAt<SColorf>(1, 1), SColorf(0.f, 0.f, 1.f, 0.f));
    SColor back[2];
    EXPECT_TRUE(block.getParameterCvt(1, back, 0));
    EXPECT_EQ(back[0], colours[0]);
    EXPECT_EQ(back[1], colours[1]);
    EXPECT_FALSE(block.setParameter(1, colours, 0)) << "the plain form wants the stored type";

    // One ordinary and one flagged identity matrix, to show that the array form decides on a pool
    // cell for each value separately.
    const core::CMatrix4<float> matrices[2] = {translation(1.f), core::IdentityMatrix};
    EXPECT_TRUE(block.setParameter(2, matrices, 0));
    EXPECT_NE(block.pointerAt<core::CMatrix4<float>>(2, 0), nullptr);
    EXPECT_EQ(block.pointerAt<core::CMatrix4<float>>(2, 1), nullptr);
    core::CMatrix4<float> out[2];
    EXPECT_TRUE(block.getParameter(2, out, 0));
    EXPECT_EQ(out[0][12], 1.f);
    EXPECT_TRUE(out[1].getDefinitelyIdentityMatrix());
}

// Covers duplicating a block by its bytes. Right after the copy both blocks hold the same pointers
// but only the source has paid for them; grabParameters gives the copy its own matrix cell and its
// own references.
TEST_F(MaterialParameters, AnAdoptedByteCopyOwnsItsMatricesAndCountsItsTextures)
{
    MaterialBlock source({{"m", ESPVT_FLOAT4X4, 1}, {"t", ESPVT_SAMPLER2D, 1}, {"l", ESPVT_LIGHT, 1}});
    boost::intrusive_ptr<ITexture> texture = makeTexture(ETT_2D);
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    EXPECT_TRUE(source.setParameter(0, translation(2.f)));
    EXPECT_TRUE(source.setParameter(1, 0, texture));
    EXPECT_TRUE(source.setParameter(2, 0, light));

    MaterialBlock copy({{"m", ESPVT_FLOAT4X4, 1}, {"t", ESPVT_SAMPLER2D, 1}, {"l", ESPVT_LIGHT, 1}});
    // Safe to overwrite only because the copy is still zeroed and owns nothing. The grab has to
    // follow before either block is destroyed, or both would release the same cell and references.
    copy.Block = source.Block;
    copy.grabParameters();
    EXPECT_EQ(copy.DirtyCalls, 0);
    // The local pointer, the source and the copy hold one reference each.
    EXPECT_EQ(texture->getReferenceCount(), 3);
    EXPECT_EQ(light->getReferenceCount(), 3);
    EXPECT_NE(copy.pointerAt<core::CMatrix4<float>>(0, 0), source.pointerAt<core::CMatrix4<float>>(0, 0));

    // A write to the copy must stay in its own cell; with a shared one the source would read 9
    // below.
    EXPECT_TRUE(copy.setParameter(0, translation(9.f)));
    core::CMatrix4<float> original;
    EXPECT_TRUE(source.getParameter(0, original));
    EXPECT_EQ(original[12], 2.f);
}

// The reset value depends on the type: int4 goes to zeros, float4 and the colours to ones, a
// matrix to the empty identity slot and a texture to null. Values after the first in an array stay
// as they were.
TEST_F(MaterialParameters, ResettingTouchesOnlyTheFirstValueOfEachParameter)
{
    RendererBlock block({{"i4", ESPVT_INT4, 3}, {"f4", ESPVT_FLOAT4, 1}, {"c", ESPVT_COLOR, 1}, {"cf", ESPVT_COLORF, 1},
                         {"m", ESPVT_FLOAT4X4, 1}, {"t", ESPVT_SAMPLER2D, 1}, {"m3", ESPVT_FLOAT3X3, 1}});
    const core::vector4d<int> ints[3] = {core::vector4d<int>(1, 2, 3, 4), core::vector4d<int>(5, 6, 7, 8),
                                         core::vector4d<int>(9, 9, 9, 9)};
    EXPECT_TRUE(block.setParameter(0, ints, 0));
    EXPECT_TRUE(block.setParameter(4, translation(1.f)));
    boost::intrusive_ptr<ITexture> texture = makeTexture(ETT_2D);
    EXPECT_TRUE(block.setParameter(5, 0, texture));
    // A whole float3x3 cannot be set, so the test writes component 8, the last of its nine floats,
    // and later checks that it survives the reset.
    EXPECT_TRUE(block.setParameterElement(6, 0, 8, 3.f));

    block.initParametersToIdentity();
    EXPECT_EQ(block.valueAt<core::vector4d<int>>(0, 0), core::vector4d<int>());
    EXPECT_EQ(block.valueAt<core::vector4d<int>>(0, 1), ints[1]);
    EXPECT_EQ(block.valueAt<core::vector4d<int>>(0, 2), ints[2]);
    EXPECT_EQ(block.valueAt<core::vector4d<float>>(1, 0), core::vector4d<float>(1.f, 1.f, 1.f, 1.f));
    EXPECT_EQ(block.valueAt<SColor>(2, 0), SColor(0xFFFFFFFFu));
    EXPECT_EQ(block.valueAt<SColorf>(3, 0), SColorf(1.f, 1.f, 1.f, 1.f));
    // The null slot reads as the identity, and the texture's count below shows that the reset
    // releases what a slot held instead of just zeroing it.
    EXPECT_EQ(block.pointerAt<core::CMatrix4<float>>(4, 0), nullptr);
    EXPECT_EQ(block.pointerAt<ITexture>(5, 0), nullptr);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    float m3[9];
    std::memcpy(m3, block.place(6, 0), sizeof(m3));
    EXPECT_EQ(m3[8], 3.f) << "float3x3 keeps its values";
}

TEST_F(MaterialParameters, ABlockIsWrittenByNameAndReadBackByPosition)
{
    boost::intrusive_ptr<ITexture> texture = makeTexture(ETT_2D);
    MaterialBlock block({{"Tex", ESPVT_SAMPLER2D, 1}, {"Tiles", ESPVT_SAMPLER2D, 3}, {"m", ESPVT_FLOAT4X4, 1},
                         {"tint", ESPVT_COLOR, 1}, {"bytes", ESPVT_UBYTE, 2}});
    EXPECT_TRUE(block.setParameter(0, 0, texture));
    EXPECT_TRUE(block.setParameter(1, 2, texture));
    EXPECT_TRUE(block.setParameter(2, translation(4.f)));
    EXPECT_TRUE(block.setParameter(3, 0, SColor(0x80402010u)));

    io::CAttributes attributes(nullptr);
    // Each parameter becomes a group named after it, holding its type, value type and array size,
    // followed by its values.
    block.serializeAttributes(&attributes);
    attributes.push("Tex");
    // Three descriptive attributes and one value. The three-element Tiles below has 3 + 3 = 6, and
    // the ubyte parameter has only the first three.
    ASSERT_EQ(attributes.getAttributeCount(), 4);
    EXPECT_STREQ(attributes.getAttributeName(0), "Type");
    EXPECT_STREQ(attributes.getEnum("Type"), "Constant");
    EXPECT_STREQ(attributes.getAttributeName(1), "Value Type");
    EXPECT_STREQ(attributes.getEnum("Value Type"), "sampler2D");
    EXPECT_STREQ(attributes.getAttributeName(2), "Array Size");
    EXPECT_STREQ(attributes.getAttributeName(3), "value");
    EXPECT_EQ(attributes.getTexture("value"), texture);
    attributes.pop();
    attributes.push("Tiles");
    ASSERT_EQ(attributes.getAttributeCount(), 6);
    EXPECT_STREQ(attributes.getAttributeName(3), "[0]");
    EXPECT_STREQ(attributes.getAttributeName(4), "[1]");
    EXPECT_STREQ(attributes.getAttributeName(5), "[2]");
    attributes.pop();
    attributes.push("bytes");
    EXPECT_EQ(attributes.getAttributeCount(), 3) << "ubyte values are not written";
    attributes.pop();

    // The values come back by position, whatever the attributes are called.
    attributes.push("tint");
    // Index 3 is the first value, straight after the three descriptive attributes. The changed
    // colour differs from the source block's, so the copy can only have got it from the
    // attributes.
    attributes.setAttribute(3, SColor(0x01020304u));
    attributes.pop();
    MaterialBlock copy({{"Tex", ESPVT_SAMPLER2D, 1}, {"Tiles", ESPVT_SAMPLER2D, 3}, {"m", ESPVT_FLOAT4X4, 1},
                        {"tint", ESPVT_COLOR, 1}, {"bytes", ESPVT_UBYTE, 2}});
    // The copy needs the same layout as the block that was written. Loading fills its slots
    // without marking it as changed.
    copy.deserializeAttributes(&attributes);
    EXPECT_EQ(copy.DirtyCalls, 0);
    EXPECT_EQ(copy.pointerAt<ITexture>(0, 0), texture.get());
    EXPECT_EQ(copy.pointerAt<ITexture>(1, 0), nullptr);
    EXPECT_EQ(copy.pointerAt<ITexture>(1, 2), texture.get());
    EXPECT_EQ(copy.valueAt<SColor>(3, 0), SColor(0x01020304u));
    core::CMatrix4<float> matrix;
    EXPECT_TRUE(copy.getParameter(2, matrix));
    EXPECT_EQ(matrix[12], 4.f);

    // A matrix within 1e-6 of the identity is read as the identity and takes no cell.
    attributes.push("m");
    // Both elements are off by about 5e-7, and writing them clears the identity flag. Loading
    // therefore goes by the values, unlike setParameter, where the flag alone decides.
    core::CMatrix4<float> nearly;
    nearly[5] = 1.0000005f;
    nearly[3] = -0.0000005f;
    attributes.setAttribute(3, nearly);
    attributes.pop();
    copy.deserializeAttributes(&attributes);
    // The copy held a matrix with translation 4 from the first load, so the second load has to
    // empty a slot that was in use.
    EXPECT_EQ(copy.pointerAt<core::CMatrix4<float>>(2, 0), nullptr);
}

TEST_F(MaterialParameters, TheValueTypeFormsAndPlaceFormsReachTheTypedOnes)
{
    MaterialBlock block({{"i", ESPVT_INT, 1}, {"cf", ESPVT_COLORF, 2}, {"f4", ESPVT_FLOAT4, 1}});
    const float three = 3.7f;
    // The 3.7 is truncated to 3 when it is stored, so reading it back as a float gives 3 and not
    // the original.
    EXPECT_TRUE(block.setParameterCvt(0, 0, ESPVT_FLOAT, &three));
    float back = 0;
    EXPECT_TRUE(block.getParameterCvt(0, 0, ESPVT_FLOAT, &back));
    EXPECT_EQ(back, 3.f);
    // A null source is refused before anything is read from it.
    EXPECT_FALSE(block.setParameterCvt(0, 0, ESPVT_FLOAT, nullptr));

    const SColor colours[2] = {SColor(0xFF0000FFu), SColor(0x00FF0000u)};
    EXPECT_TRUE(block.setParameterCvt(1, ESPVT_COLOR, colours, 0));
    // The same call without conversion fails, since the parameter stores colorf and not color.
    EXPECT_FALSE(block.setParameter(1, ESPVT_COLOR, colours, 0));
    SColor read[2];
    EXPECT_TRUE(block.getParameterCvt(1, ESPVT_COLOR, read, 0));
    EXPECT_EQ(read[0], colours[0]);
    EXPECT_EQ(read[1], colours[1]);
    SColorf direct[2];
    EXPECT_TRUE(block.getParameter(1, ESPVT_COLORF, direct, 0));
    // The word 0xFF0000FF comes out as opaque red: its two outer bytes are red and alpha.
    EXPECT_EQ(direct[0], SColorf(1.f, 0.f, 0.f, 1.f));

    // The place forms convert, compare and mark like the setters.
    const int before = block.DirtyCalls;
    // The place forms take the address of a value inside the block where the setters take an id
    // and an index. The comparison is made after conversion, so 3.2 counts as unchanged.
    block.setParameterAt(block.place(0, 0), 3.2f);
    EXPECT_EQ(block.DirtyCalls, before) << "3.2 truncates to the 3 already there";
    block.setParameterAt(block.place(2, 0), SColorf(0.f, 1.f, 0.f, 1.f));
    EXPECT_EQ(block.DirtyCalls, before + 1);
    core::vector4d<float> four;
    // Reads the colorf stored through the array form above as a float4, component by component.
    block.getParameterAt(block.place(1, 0), four);
    EXPECT_EQ(four, core::vector4d<float>(1.f, 0.f, 0.f, 1.f));
    float asFloat = 0;
    block.getParameterAt(block.place(0, 0), asFloat);
    EXPECT_EQ(asFloat, 3.f);
}
