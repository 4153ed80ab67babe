/*
 * Checks the static tables behind shader parameter types, and the helpers that work from them.
 * Name tables turn enum values into the literals stored in files, and inspection tables give each
 * value type its size, component count, base type and a bit mask of the types it converts with.
 * The later tests then convert real values between paired types and match textures against sampler
 * types. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/io/CAttributes.h"
#include "engine/video/SShaderParameterDef.h"
#include "engine/video/IMaterialParameters.h"
#include "tests/engine/video/MaterialDoubles.h"

using namespace korin;
using namespace korin::video;
using korin::video::detail::SShaderParameterTypeInspection;

namespace {

// The null pointer is there for its type alone: it selects which enum's table comes back.
const char* const* typeNames() { return getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)); }
const char* const* valueTypeNames() { return getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)); }

} // namespace

TEST(ShaderParameterTypes, NameTablesEndAfterTimeAndLight)
{
    EXPECT_STREQ(typeNames()[ESPT_TIME], "Time");
    // The table is handed to getEnum without a length, so the null entry after the last name is
    // what marks its end.
    EXPECT_EQ(typeNames()[ESPT_COUNT], nullptr);
    EXPECT_STREQ(valueTypeNames()[ESPVT_LIGHT], "light");
    EXPECT_EQ(valueTypeNames()[ESPVT_COUNT], nullptr);
    EXPECT_STREQ(getShaderParameterValueTypeName(ESPVT_UNKNOWN), "unknown");
    EXPECT_STREQ(getShaderParameterValueTypeName(ESPVT_SAMPLERCUBE), "samplerCUBE");

    // The literals of 32 to 55 sit one place off their meanings, as stored files have them.
    const struct
    {
        unsigned type;
        const char* literal;
    } cases[] = {{ESPT_TEXTURE_BIAS, "Point Size"},           {ESPT_POINT_SIZE, "Model Matrix"},
                 {ESPT_MODEL_MATRIX, "View Matrix"},          {ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE, "Texture Bias"},
                 {ESPT_EMISSION_COLOR, "Emsission Color"},    {ESPT_CLIP_PLANE, "Clip Plane"},
                 {ESPT_CAMERA_NEAR_FAR, "Camera Near and Far"}};
    for (const auto& c : cases)
        EXPECT_STREQ(typeNames()[c.type], c.literal) << c.type;

    // Through an attribute set: "Model Matrix" is written for and read back as the point size.
    io::CAttributes attributes(nullptr);
    attributes.addEnum("Type", ESPT_POINT_SIZE, typeNames(), false);
    EXPECT_STREQ(attributes.getEnum("Type"), "Model Matrix");
    EXPECT_EQ(attributes.getEnum("Type", typeNames()), static_cast<int>(ESPT_POINT_SIZE));
    // A value without a name must come back as -1 and not as some neighbouring literal.
    attributes.addEnum("Unknown", ESPT_UNKNOWN, typeNames(), false);
    EXPECT_EQ(attributes.getEnum("Unknown", typeNames()), -1) << "255 has no name";
}

TEST(ShaderParameterTypes, InspectionTablesDescribeEachValueType)
{
    for (unsigned a = 0; a < ESPVT_COUNT; ++a)
    {
        // Each entry is a bit mask in which bit b says that type a converts with type b. A type
        // always converts with itself, and the relation must be symmetric: a pair added to one
        // entry has to be added to the other as well.
        EXPECT_TRUE(SShaderParameterTypeInspection::Convertions[a] & (1u << a)) << "type " << a << " with itself";
        for (unsigned b = 0; b < ESPVT_COUNT; ++b)
            EXPECT_EQ((SShaderParameterTypeInspection::Convertions[a] >> b) & 1u,
                      (SShaderParameterTypeInspection::Convertions[b] >> a) & 1u)
                << a << " and " << b;
    }
    // Only their own bit is set for these types, so they convert with nothing else.
    const unsigned loners[] = {ESPVT_UBYTE, ESPVT_INT2,     ESPVT_INT3,     ESPVT_INT4,    ESPVT_FLOAT2,
                               ESPVT_FLOAT3, ESPVT_FLOAT2X2, ESPVT_FLOAT3X3, ESPVT_FLOAT4X4, ESPVT_LIGHT};
    for (unsigned type : loners)
        EXPECT_EQ(SShaderParameterTypeInspection::Convertions[type], 1u << type) << type;

    // Plain values take their packed size; references take one pointer.
    const struct
    {
        // For plain values the size is components times the base type's size: INT3 is 3 × 4 = 12
        // bytes and COLOR is 4 × 1 = 4. FLOAT4X4 has 16 components but is held by reference, so
        // its size is that of a pointer.
        unsigned type;
        unsigned size;
        unsigned components;
        unsigned base;
    } rows[] = {{ESPVT_UBYTE, 1, 1, ESPVT_UBYTE},      {ESPVT_INT3, 12, 3, ESPVT_INT},
                {ESPVT_FLOAT4, 16, 4, ESPVT_FLOAT},    {ESPVT_FLOAT3X3, 36, 9, ESPVT_FLOAT},
                {ESPVT_FLOAT4X4, sizeof(void*), 16, ESPVT_FLOAT}, {ESPVT_SAMPLERRECT, sizeof(void*), 1, ESPVT_SAMPLERRECT},
                {ESPVT_COLOR, 4, 4, ESPVT_UBYTE},      {ESPVT_COLORF, 16, 4, ESPVT_FLOAT},
                {ESPVT_LIGHT, sizeof(void*), 1, ESPVT_LIGHT}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(SShaderParameterTypeInspection::ValueTypeSize[row.type], row.size) << row.type;
        EXPECT_EQ(SShaderParameterTypeInspection::ValueTypeArraySize[row.type], row.components) << row.type;
        EXPECT_EQ(SShaderParameterTypeInspection::ValueTypeBaseType[row.type], row.base) << row.type;
    }
}

TEST(ShaderParameterTypes, ConversionsBetweenPairedTypes)
{
    float f = 0;
    const unsigned char half[4] = {128, 0, 255, 1};
    float four[4];
    ASSERT_TRUE(detail::convertShaderParameterValue(ESPVT_COLOR, half, ESPVT_COLORF, four));
    // Bytes scale by 1/255: 128 / 255 = 0.50196.
    EXPECT_FLOAT_EQ(four[0], 0.501960813f);
    EXPECT_EQ(four[1], 0.f);
    EXPECT_EQ(four[2], 1.f);

    // Going back to bytes truncates and does not round: 0.5 × 255 = 127.5 gives 127, and 0.999 ×
    // 255 = 254.7 gives 254.
    const float units[4] = {1.f, 0.5f, 0.999f, 0.f};
    unsigned char bytes[4];
    ASSERT_TRUE(detail::convertShaderParameterValue(ESPVT_FLOAT4, units, ESPVT_COLOR, bytes));
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 127);
    EXPECT_EQ(bytes[2], 254);
    EXPECT_EQ(bytes[3], 0);

    const int seven = 7;
    ASSERT_TRUE(detail::convertShaderParameterValue(ESPVT_INT, &seven, ESPVT_FLOAT, &f));
    EXPECT_EQ(f, 7.f);
    // FLOAT2 pairs with no other type, so it is refused even though both sides are floats.
    // ESPVT_COUNT is no type at all and is refused too.
    EXPECT_FALSE(detail::convertShaderParameterValue(ESPVT_FLOAT2, units, ESPVT_FLOAT4, four));
    EXPECT_FALSE(detail::convertShaderParameterValue(ESPVT_INT, &seven, ESPVT_COUNT, &f));
}

TEST(ShaderParameterTypes, ASamplerTakesItsOwnTextureTypeOrNone)
{
    boost::intrusive_ptr<ITexture> volume = tarn::test::makeTexture(ETT_3D);
    boost::intrusive_ptr<ITexture> flat = tarn::test::makeTexture(ETT_2D);
    // No texture fits a sampler of this type, but a value type that is not a sampler refuses even
    // a null texture.
    EXPECT_TRUE(detail::textureFitsValueType(nullptr, ESPVT_SAMPLER3D));
    EXPECT_TRUE(detail::textureFitsValueType(volume.get(), ESPVT_SAMPLER3D));
    EXPECT_FALSE(detail::textureFitsValueType(flat.get(), ESPVT_SAMPLER3D));
    EXPECT_FALSE(detail::textureFitsValueType(nullptr, ESPVT_FLOAT));
}
