/*
 * Checks a light's parameters, where its transformation comes from, and how both behave under
 * cloning and attribute storage. A light either owns a matrix, which starts as identity and can be
 * set, or is attached through a slot to a matrix that belongs to someone else and that it may only
 * read. Cloning and serialising carry the parameters but leave the transformation behind. The
 * helpers changeEverything() and expectChanged() form a pair: the first sets values that the
 * second expects after a copy or a round trip.
 */
#include <gtest/gtest.h>

#include "engine/core/matrix4.h"
#include "engine/io/CAttributes.h"
#include "engine/video/CLight.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;

namespace {

// Compared with the logged line as a whole, so the wording must match the light's message exactly.
const char* const AttachedError = "Can not set absolute transform on light attached to a transformation source";

// A matrix that is recognisably not identity. Elements 12 and 13 are the ones the tests look at
// afterwards.
core::CMatrix4<float> moved()
{
    core::CMatrix4<float> m;
    m[12] = 4.f;
    m[13] = -2.f;
    return m;
}

// Used for allocated and directly constructed lights alike, so both ways of making one must start
// with the same values.
void expectDefaults(const CLight& light)
{
    EXPECT_EQ(light.getType(), ELT_POINT);
    EXPECT_EQ(light.getAmbientColor(), SColorf(0, 0, 0, 1));
    EXPECT_EQ(light.getDiffuseColor(), SColorf(1, 1, 1, 1));
    EXPECT_EQ(light.getSpecularColor(), SColorf(1, 1, 1, 1));
    EXPECT_EQ(light.getAttenuation(), core::vector3d<float>(1, 0, 0));
    EXPECT_EQ(light.getRadius(), LightRangeUnbounded);
    EXPECT_EQ(light.getInnerConeAngle(), 0.f);
    EXPECT_EQ(light.getOuterConeAngle(), 45.f);
    EXPECT_EQ(light.getFalloff(), 2.f);
    EXPECT_TRUE(light.getCastShadows());
}

// Each value differs from its default, so a parameter lost in a copy is noticed. A new parameter
// belongs here, in expectDefaults() and in expectChanged().
void changeEverything(CLight& light)
{
    light.setType(ELT_DIRECTIONAL);
    light.setAmbientColor(SColorf(0.1f, 0.2f, 0.3f, 0.4f));
    light.setDiffuseColor(SColorf(0.5f, 0.6f, 0.7f, 0.8f));
    light.setSpecularColor(SColorf(0.9f, 1.f, 0.f, 0.25f));
    light.setAttenuation(core::vector3d<float>(0.5f, 0.25f, 0.125f));
    light.setRadius(300.f);
    light.setInnerConeAngle(10.f);
    light.setOuterConeAngle(30.f);
    light.setFalloff(4.f);
    light.setCastShadows(false);
}

// Exact float comparison is right here, because the values are only stored and read back, never
// computed.
void expectChanged(const CLight& light)
{
    EXPECT_EQ(light.getType(), ELT_DIRECTIONAL);
    EXPECT_EQ(light.getAmbientColor(), SColorf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(light.getDiffuseColor(), SColorf(0.5f, 0.6f, 0.7f, 0.8f));
    EXPECT_EQ(light.getSpecularColor(), SColorf(0.9f, 1.f, 0.f, 0.25f));
    EXPECT_EQ(light.getAttenuation(), core::vector3d<float>(0.5f, 0.25f, 0.125f));
    EXPECT_EQ(light.getRadius(), 300.f);
    EXPECT_EQ(light.getInnerConeAngle(), 10.f);
    EXPECT_EQ(light.getOuterConeAngle(), 30.f);
    EXPECT_EQ(light.getFalloff(), 4.f);
    EXPECT_FALSE(light.getCastShadows());
}

} // namespace

TEST(Light, ANewLightOwnsAnIdentityMatrix)
{
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->getReferenceCount(), 1);
    expectDefaults(*light);
    EXPECT_FALSE(light->isAttachedToSource());
    ASSERT_NE(light->getAbsoluteTransformation(), nullptr);
    EXPECT_TRUE(light->getAbsoluteTransformation()->getDefinitelyIdentityMatrix());
    EXPECT_TRUE(light->getAbsoluteTransformation()->isIdentity());

    // The argument is a temporary, so the light has to keep its own copy of the matrix for the
    // next read to work.
    EXPECT_TRUE(light->setAbsoluteTransformation(moved()));
    EXPECT_EQ((*light->getAbsoluteTransformation())[12], 4.f);
    // Setting a matrix must also clear the identity flag that a new light starts with.
    EXPECT_FALSE(light->getAbsoluteTransformation()->getDefinitelyIdentityMatrix());
}

TEST(Light, AnAttachedLightFollowsItsOwnersMatrix)
{
    tarn::test::ScopedGlobalLogger log;
    STransformationSource* slot = nullptr;
    // Passing a slot address makes the light attached: allocate() fills the slot, and the light
    // has no matrix until the owner assigns one through it.
    boost::intrusive_ptr<CLight> light = CLight::allocate(&slot);
    ASSERT_TRUE(light);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(light->isAttachedToSource());
    EXPECT_EQ(light->getAbsoluteTransformation(), nullptr);

    core::CMatrix4<float> owners = moved();
    *slot = &owners;
    // The same address, not a copy, so later changes to the owner's matrix are seen by the light.
    EXPECT_EQ(light->getAbsoluteTransformation(), &owners);

    // Refused with false and exactly one error line, and the owner's matrix keeps its 4 in element
    // 12.
    EXPECT_FALSE(light->setAbsoluteTransformation(core::IdentityMatrix));
    ASSERT_EQ(log.logger().Lines.size(), 1u);
    EXPECT_EQ(log.logger().Lines[0].text, AttachedError);
    EXPECT_EQ(log.logger().Lines[0].level, ELL_ERROR);
    EXPECT_EQ(owners[12], 4.f);
    // The light never frees its owner's matrix (ASan would report it).
    light.reset();
    EXPECT_EQ(owners[13], -2.f);
}

TEST(Light, CloneCopiesParametersButNotTheMatrix)
{
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    changeEverything(*light);
    // Moves the original away from identity, so a clone that took over the matrix would be caught.
    light->setAbsoluteTransformation(moved());

    boost::intrusive_ptr<CLight> copy = light->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    expectChanged(*copy);
    EXPECT_NE(copy->getAbsoluteTransformation(), light->getAbsoluteTransformation());
    EXPECT_TRUE(copy->getAbsoluteTransformation()->getDefinitelyIdentityMatrix());

    STransformationSource* slot = nullptr;
    // The slot passed to clone() decides whether the copy is attached, even though the original
    // owns its matrix.
    boost::intrusive_ptr<CLight> attached = light->clone(&slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(attached->isAttachedToSource());
    EXPECT_EQ(attached->getAbsoluteTransformation(), nullptr);
    expectChanged(*attached);
}

TEST(Light, AttributesRoundTripByName)
{
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    changeEverything(*light);
    light->setAbsoluteTransformation(moved());
    io::CAttributes* set = new io::CAttributes();
    light->serializeAttributes(set);

    // Fatal, because the loop reads ten names by index. They are compared in the order in which
    // they were written.
    ASSERT_EQ(set->getAttributeCount(), 10);
    const char* names[] = {"Type",   "AmbientColor",   "DiffuseColor",   "SpecularColor", "Attenuation",
                           "Radius", "InnerConeAngle", "OuterConeAngle", "Falloff",       "CastShadows"};
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(set->getAttributeName(i), names[i]);
    // The type is stored as a name, not as a number.
    EXPECT_STREQ(set->getEnum("Type"), "Directional");

    boost::intrusive_ptr<CLight> back = CLight::allocate();
    back->deserializeAttributes(set);
    expectChanged(*back);
    // The transformation is not part of the attributes.
    EXPECT_TRUE(back->getAbsoluteTransformation()->getDefinitelyIdentityMatrix());

    // Every type by its name.
    const char* typeNames[] = {"Point", "Spot", "Directional", "Ambient"};
    // The position of a name in the list equals its enum value.
    for (int type = 0; type < 4; ++type)
    {
        set->setAttribute("Type", typeNames[type], nullptr);
        back->deserializeAttributes(set);
        EXPECT_EQ(back->getType(), type);
    }
    // A name that is no light type reads as -1, and the type keeps it: 0xFFFF.
    set->setAttribute("Type", "Ambient ", nullptr);
    // The trailing space alone makes the name unknown, so names must match exactly.
    back->deserializeAttributes(set);
    EXPECT_EQ(static_cast<unsigned>(back->getType()), 0xFFFFu);
    set->drop();
    // So does a set without "Type".
    io::CAttributes* bare = new io::CAttributes();
    // This light was directional, so a missing entry overwrites the type instead of leaving it as
    // it was.
    light->deserializeAttributes(bare);
    EXPECT_EQ(static_cast<unsigned>(light->getType()), 0xFFFFu);
    bare->drop();
}

TEST(Light, LightsMadeDirectlyAreCountedLikeAllocatedOnes)
{
    // The pointer adds the first reference itself, so a count of 1 means that a new light starts
    // at zero.
    boost::intrusive_ptr<CLight> light(new CLight());
    EXPECT_EQ(light->getReferenceCount(), 1);
    expectDefaults(*light);
    EXPECT_TRUE(light->setAbsoluteTransformation(moved()));
}
