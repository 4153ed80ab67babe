// The shapes particles are born in: sampling, membership, transformation and copies.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ps/PDomain.h"

using namespace korin;
using namespace korin::ps;

namespace {

// The translation is set on the finished product, so it is neither scaled nor turned.
core::CMatrix4<float> placed(const pVec& translation, const pVec& degrees, float scale)
{
    core::CMatrix4<float> rotation, scaling;
    rotation.setRotationDegrees(degrees);
    scaling.setScale(scale);
    core::CMatrix4<float> m = scaling * rotation;
    m.setTranslation(translation);
    return m;
}

// Points are drawn from the transformed box and taken back through the inverse matrix, where each
// coordinate must lie in the box's original range of -1 to 1. The extra 0.0001 allows for float
// rounding.
TEST(ParticleDomainTest, TheEmittersBoxTurnsAndScalesWithItsNode)
{
    const core::CMatrix4<float> m = placed(pVec(5, -2, 1), pVec(30, 45, 10), 2);
    core::CMatrix4<float> inverse;
    ASSERT_TRUE(m.getInverse(inverse));
    PDBox box(2, 2, 2);
    box.transform(m);
    PSRandom random;
    for (int i = 0; i < 1000; ++i)
    {
        pVec local;
        inverse.transformVect(local, box.generate(random));
        for (float c : {local.X, local.Y, local.Z})
        {
            EXPECT_GE(c, -1.0001f);
            EXPECT_LE(c, 1.0001f);
        }
    }
    // A second transform by the same matrix rebuilds the same box.
    PDBox twice = box;
    // The transform must start from the untransformed shape. If it built on the current one, the
    // scale of 2 would grow to 4 here.
    twice.transform(m);
    EXPECT_EQ(twice.p0, box.p0);
    EXPECT_EQ(twice.p1, box.p1);
    EXPECT_EQ(twice.U, box.U);
    EXPECT_EQ(twice.W, box.W);
}

TEST(ParticleDomainTest, SpheresTakeTheirRadiiInAnyOrderAndAPointSphereGivesItsCentre)
{
    const pVec c(1, 2, 3);
    PDSphere point(c, 0, 0);
    PSRandom random;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(point.generate(random), c);
    PDSphere a(c, 1, 3), b(c, 3, 1);
    EXPECT_EQ(a.radOut, 3.0f);
    EXPECT_EQ(a.radIn, 1.0f);
    EXPECT_EQ(a.size(), b.size());
    // Two fresh generators deliver the same sequence, so spheres that differ only in the order of
    // their radii must give equal points draw by draw.
    PSRandom ra, rb;
    for (int i = 0; i < 100; ++i)
    {
        const pVec p = a.generate(ra);
        EXPECT_EQ(p, b.generate(rb));
        EXPECT_TRUE(a.within(p));
    }
}

TEST(ParticleDomainTest, AnUprightCylinderFollowsATranslation)
{
    // Height 4 and radius 1, centred on the origin along Y. After the move Y runs from 3 to 7, and
    // the squared distance from the axis stays at or below 1.
    PDCylinder cylinder(4, 1);
    const pVec t(3, 5, -2);
    core::CMatrix4<float> m;
    m.setTranslation(t);
    cylinder.transform(m);
    PSRandom random;
    for (int i = 0; i < 1000; ++i)
    {
        const pVec p = cylinder.generate(random);
        EXPECT_GE(p.Y, t.Y - 2 - 1e-5f);
        EXPECT_LE(p.Y, t.Y + 2 + 1e-5f);
        EXPECT_LE((p.X - t.X) * (p.X - t.X) + (p.Z - t.Z) * (p.Z - t.Z), 1 + 1e-5f);
    }
}

TEST(ParticleDomainTest, CopiesSampleTheSameShapeAndStandAlone)
{
    // The order matters: the loop expects each shape's getType() to equal its index, from 0 for
    // the box to 6 for the blob.
    std::vector<std::unique_ptr<PDomain>> kinds;
    kinds.emplace_back(new PDBox(pVec(0, 0, 0), pVec(1, 2, 3)));
    kinds.emplace_back(new PDSphere(pVec(1, 1, 1), 2, 1));
    kinds.emplace_back(new PDCylinder(pVec(0, 0, 0), pVec(0, 0, 3), 1, 0.5f));
    kinds.emplace_back(new PDPoint(pVec(4, 5, 6)));
    kinds.emplace_back(new PDLine(pVec(0, 0, 0), pVec(2, 0, 0)));
    kinds.emplace_back(new PDCone(pVec(0, 0, 0), pVec(0, 2, 0), 1, 0));
    kinds.emplace_back(new PDBlob(pVec(0, 0, 0), 0.5f));
    core::CMatrix4<float> moved;
    moved.setTranslation(pVec(10, 0, 0));
    for (std::size_t k = 0; k < kinds.size(); ++k)
    {
        std::unique_ptr<PDomain> copy(kinds[k]->copy());
        EXPECT_EQ(copy->getType(), static_cast<int>(k));
        EXPECT_EQ(copy->getType(), kinds[k]->getType());
        PSRandom ra, rb;
        std::vector<pVec> before;
        for (int i = 0; i < 20; ++i)
        {
            before.push_back(kinds[k]->generate(ra));
            EXPECT_EQ(copy->generate(rb), before.back()) << "kind " << k;
        }
        // Only the original is moved. A fresh generator then replays the sequence, and the copy
        // has to repeat its earlier points, which it could not do if it shared state with the
        // original.
        kinds[k]->transform(moved);
        PSRandom rc;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(copy->generate(rc), before[static_cast<std::size_t>(i)]) << "kind " << k;
    }
}

// A line whose ends coincide contains no point, not even its own. A cylinder of height 0 must
// store 0 as its inverse squared length, where a plain division would give infinity and spoil
// later results.
TEST(ParticleDomainTest, DegenerateShapesStayFinite)
{
    PDLine line(pVec(1, 1, 1), pVec(1, 1, 1));
    EXPECT_FALSE(line.within(pVec(1, 1, 1)));
    EXPECT_FALSE(line.within(pVec(2, 1, 1)));
    PDCylinder flat(0, 1);
    flat.transform(core::CMatrix4<float>());
    PSRandom random;
    const pVec p = flat.generate(random);
    EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
    EXPECT_EQ(flat.axisLenInvSqr, 0.0f);
}

} // namespace
