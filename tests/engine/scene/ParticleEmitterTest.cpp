/*
 * Tests particle emitters one at a time, without a scene node: how many particles a call to emitt
 * yields, where they start, how their values are drawn and what happens to attributes that are
 * read. The helpers build box and point emitters with colours from black to white and equal life
 * times, so a test sets just the rates, box, direction or angle it studies. Elapsed time is an
 * argument of emitt, so nothing here waits for a real clock. Emitters are reference counted; a
 * unique_ptr with a dropping deleter gives back the creation reference when a test ends, also
 * after a failed ASSERT.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "engine/io/CAttributes.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CParticleBoxEmitter.h"
#include "engine/scene/CParticleCylinderEmitter.h"
#include "engine/scene/CParticleMeshEmitter.h"
#include "engine/scene/CParticlePointEmitter.h"
#include "engine/scene/CParticleRingEmitter.h"
#include "engine/scene/CParticleSphereEmitter.h"
#include "engine/scene/geometryCreator.h"
#include "tests/engine/scene/ParticleTestSupport.h"
#include "tests/support/RecordingDriver.h"

using namespace particle_test;

namespace {

// Length of an offset of 1 on both X and Z; the cylinder and ring tests multiply it by a radius.
const float Root2 = std::sqrt(2.0f);

// Releases an emitter's creation reference.
struct Drop
{
    // Taking the interface pointer lets one deleter serve each emitter class. It drops instead of
    // deleting, as another holder may still have a reference.
    void operator()(IParticleEmitter* e) const { e->drop(); }
};
// Holds exactly one reference. Wrap an emitter straight after new and do not drop it by hand, or
// the reference is given back twice.
template <class T> using Owned = std::unique_ptr<T, Drop>;

// The last constructor argument, an angle of 0, turns deviation off, so each velocity equals the
// direction.
Owned<CParticleBoxEmitter> box(std::uint32_t minRate, std::uint32_t maxRate, const core::aabbox3d<float>& b =
                                   core::aabbox3d<float>(-1, -1, -1, 1, 1, 1))
{
    return Owned<CParticleBoxEmitter>(
        new CParticleBoxEmitter(b, V(0, 1, 0), minRate, maxRate, OpaqueBlack, OpaqueWhite, 2000, 2000, 0));
}

Owned<CParticlePointEmitter> point(std::uint32_t minRate, std::uint32_t maxRate, const V& direction = V(0, 1, 0),
                                   std::int32_t angle = 0)
{
    return Owned<CParticlePointEmitter>(
        new CParticlePointEmitter(direction, minRate, maxRate, OpaqueBlack, OpaqueWhite, 2000, 2000, angle));
}

// Emits a batch after gathering ten seconds (the batch is twice the maximum rate).
std::vector<SParticle> batchOf(IParticleEmitter& emitter, std::uint32_t now = 1000)
{
    // Stays null when nothing is emitted; the result is then an empty vector. Emitted particles
    // are copied, so callers do not depend on the emitter's array, which the tests never free.
    SParticle* out = nullptr;
    const std::uint32_t n = emitter.emitt(now, 10000, out);
    return n && out ? std::vector<SParticle>(out, out + n) : std::vector<SParticle>();
}

class ParticleEmitterTest : public ParticleTest
{
};

} // namespace

// The second call lands exactly on 100 ms and must not emit yet; the third has gathered 150 ms and
// does. The two zeros after it show that the spare 50 ms are discarded: carried over, they would
// bring the fifth call to 150 ms and emit one call early.
TEST_F(ParticleEmitterTest, EmissionWaitsForMoreThanOneIntervalAndThenRestarts)
{
    // Rate 10: an interval of 100 ms, called every 50 ms.
    Owned<CParticleBoxEmitter> b = box(10, 10);
    Owned<CParticlePointEmitter> p = point(10, 10);
    // 150 ms are one and a half intervals, which the box turns into 2 particles. The point emitter
    // gives 1 per emission, however many intervals have passed.
    const std::uint32_t expectedBox[] = {0, 0, 2, 0, 0, 2};
    const std::uint32_t expectedPoint[] = {0, 0, 1, 0, 0, 1};
    for (int call = 0; call < 6; ++call)
    {
        SCOPED_TRACE(call);
        // Both pointers start as null on each pass, so one left from an earlier emission cannot be
        // mistaken for new output.
        SParticle* outBox = nullptr;
        SParticle* outPoint = nullptr;
        EXPECT_EQ(b->emitt(1000 + 50 * call, 50, outBox), expectedBox[call]);
        EXPECT_EQ(p->emitt(1000 + 50 * call, 50, outPoint), expectedPoint[call]);
        EXPECT_EQ(outBox != nullptr, expectedBox[call] != 0) << "the output is not touched without an emission";
    }
}

TEST_F(ParticleEmitterTest, ABatchIsCappedAtTwiceTheMaximumRate)
{
    Owned<CParticleBoxEmitter> b = box(10, 10);
    EXPECT_EQ(batchOf(*b).size(), 20u) << "10 000 ms at 10 per second would be 100";
    // A reversed range set in code draws a huge rate; the batch still stops at twice the maximum.
    b->setMinParticlesPerSecond(50);
    b->setMaxParticlesPerSecond(3);
    // Twice the maximum of 3; the minimum of 50 has no part in the cap.
    EXPECT_EQ(batchOf(*b).size(), 6u);
}

TEST_F(ParticleEmitterTest, DeviationOfOneDegreeIsMinusOneOrZero)
{
    // About Z first: a direction along X gains y = sin(a1)·cos(a2), never above 0.
    Owned<CParticlePointEmitter> alongX = point(1000, 1000, V(1, 0, 0), 1);
    // About X second: a direction along Z gains y = −sin(a2), never below 0.
    Owned<CParticlePointEmitter> alongZ = point(1000, 1000, V(0, 0, 1), 1);
    // Dividing by sin 1° and multiplying by 10 turns a deviation of one degree into ±10. The
    // factor cos 1° from another axis gives about 9.998, which still rounds to 10, so the sets can
    // hold exact integers.
    const float sin1 = std::sin(1.0f * 3.14159265f / 180.0f);
    std::set<int> yX;
    std::set<int> yZ;
    // Enough draws for both possible values to turn up. The sets are compared whole, so a missing
    // value fails just as an extra one does.
    for (int i = 0; i < 200; ++i)
    {
        SParticle* out = nullptr;
        // At 1000 per second the interval is 1 ms, so 10 ms are enough for an emission on each
        // call.
        ASSERT_EQ(alongX->emitt(1000, 10, out), 1u);
        yX.insert(int(std::lround(out->velocity.Y / sin1 * 10)));
        ASSERT_EQ(alongZ->emitt(1000, 10, out), 1u);
        yZ.insert(int(std::lround(out->velocity.Y / sin1 * 10)));
        // By now out refers to the particle along Z. Its X comes from the turn about Y, so the
        // sign of X shows the sign of that angle.
        EXPECT_GE(out->velocity.X, -1e-6f) << "about Y the angle is never +1°";
    }
    EXPECT_EQ(yX, (std::set<int>{-10, 0}));
    EXPECT_EQ(yZ, (std::set<int>{0, 10}));
}

TEST_F(ParticleEmitterTest, EveryParticleHasItsLifeColourAndStartFields)
{
    Owned<CParticleBoxEmitter> b = box(10, 10);
    b->setDirection(V(0, 0.5f, 0));
    const std::vector<SParticle> batch = batchOf(*b, 7000);
    ASSERT_EQ(batch.size(), 20u);
    std::set<std::uint32_t> greys;
    for (const SParticle& p : batch)
    {
        EXPECT_EQ(p.startTime, 7000u);
        EXPECT_EQ(p.endTime, 9000u) << "equal life times of 2000 ms";
        EXPECT_EQ(p.color.getAlpha(), 255u);
        EXPECT_EQ(p.color.getRed(), p.color.getGreen());
        EXPECT_EQ(p.color.getRed(), p.color.getBlue());
        // One factor mixes all channels between black and white, so red stands for the whole grey.
        greys.insert(p.color.getRed());
        EXPECT_EQ(p.startColor, p.color);
        EXPECT_EQ(p.velocity, V(0, 0.5f, 0));
        EXPECT_EQ(p.startVelocity, p.velocity);
        EXPECT_EQ(p.size + p.sizeVariation + p.spin + p.spinVariation, 0.0f);
    }
    EXPECT_GT(greys.size(), 5u) << "the colour is drawn per particle";
}

// Repeats the emitter's arithmetic on the same random sequence: reset, draw the expected values by
// hand, reset again, then emit. A draw added, removed or moved inside the emitter shifts the
// numbers after it and shows up here.
TEST_F(ParticleEmitterTest, TheDrawsFollowPositionThenLifeThenColour)
{
    // Seeded: the box takes three numbers for X, Y and Z, the life one, the colour one.
    auto b = Owned<CParticleBoxEmitter>(new CParticleBoxEmitter(core::aabbox3d<float>(-10, 0, 5, 10, 4, 6),
                                                                V(0, 1, 0), 1, 1, OpaqueBlack, OpaqueWhite,
                                                                1000, 3000, 0));
    os::Randomizer::reset();
    // Each draw has its own statement, because C++ does not fix the order in which function
    // arguments are evaluated.
    const float x = -10 + std::fmod(float(os::Randomizer::rand()), 20.0f);
    const float y = std::fmod(float(os::Randomizer::rand()), 4.0f);
    const float z = 5 + std::fmod(float(os::Randomizer::rand()), 1.0f);
    // Emission time 500 plus a life of 1000 to 2999 ms: the remainder by 3000 − 1000 never reaches
    // the maximum life itself.
    const std::uint32_t end = 500 + 1000 + std::uint32_t(os::Randomizer::rand()) % 2000;
    // A draw of 25 gives 255 × 0.75 = 191.25, cut to 191. Draw 0 gives white, while 99 gives 2, so
    // full black is not reached.
    const std::uint32_t grey = std::uint32_t(255 * (1.0f - float(os::Randomizer::rand() % 100) / 100.0f));
    os::Randomizer::reset();
    SParticle* out = nullptr;
    // 1500 ms at 1 per second give two particles. Just the first is compared, since the second
    // uses the draws that follow.
    ASSERT_EQ(b->emitt(500, 1500, out), 2u);
    EXPECT_EQ(out[0].position, V(x, y, z));
    EXPECT_EQ(out[0].endTime, end);
    EXPECT_EQ(out[0].color, video::SColor(255, grey, grey, grey));
}

TEST_F(ParticleEmitterTest, ShapedEmittersPlaceParticlesOnTheirShapes)
{
    const V centre(3, -2, 7);
    auto cylinder = Owned<CParticleCylinderEmitter>(new CParticleCylinderEmitter(
        centre, 4, V(0, 2, 0), 5, true, V(0, 1, 0), 10, 10, OpaqueBlack, OpaqueWhite, 100, 100, 0));
    for (const SParticle& p : batchOf(*cylinder))
    {
        // An offset of 4 on both X and Z is 4√2 ≈ 5.657 long, so the horizontal distance is larger
        // than the radius passed in.
        EXPECT_NEAR(horizontalDistance(p.position, centre), 4 * Root2, 1e-4f) << "outline only";
        // The offset along the axis runs from 0 to the length 5 and is multiplied by the normal's
        // 2, so Y lies between −2 and 8.
        EXPECT_GE(p.position.Y, centre.Y);
        EXPECT_LT(p.position.Y, centre.Y + 2 * 5 + 1e-4f) << "the normal scales the offset along it";
    }

    auto ring = Owned<CParticleRingEmitter>(
        new CParticleRingEmitter(centre, 10, 2, V(0, 1, 0), 10, 10, OpaqueBlack, OpaqueWhite, 100, 100, 0));
    // Both start values lie outside the possible range of about 12.73 to 15.56, so the first
    // particle replaces them.
    float nearest = 100;
    float farthest = 0;
    for (const SParticle& p : batchOf(*ring))
    {
        const float d = horizontalDistance(p.position, centre);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        EXPECT_EQ(p.position.Y, centre.Y);
    }
    // The thickness of 2 is split evenly about the radius of 10, giving 9 to 11 before the factor
    // √2.
    EXPECT_GE(nearest, 9 * Root2 - 1e-4f);
    EXPECT_LE(farthest, 11 * Root2 + 1e-4f);
    EXPECT_LT(nearest, 10 * Root2) << "both sides of the radius";
    EXPECT_GT(farthest, 10 * Root2);

    auto sphere = Owned<CParticleSphereEmitter>(
        new CParticleSphereEmitter(centre, 6, V(0, 1, 0), 10, 10, OpaqueBlack, OpaqueWhite, 100, 100, 0));
    // Each axis may be off by up to 6, so the bound is the corner of that cube, 6√3 ≈ 10.39, and
    // not the radius.
    for (const SParticle& p : batchOf(*sphere))
        EXPECT_LT(p.position.getDistanceFrom(centre), 6 * std::sqrt(3.0f) + 1e-3f);
}

// A remainder by an extent of 0 is NaN with std::fmod, and a NaN position would spread into
// whatever is computed from it. A zero extent has to give an offset of 0 instead.
TEST_F(ParticleEmitterTest, ZeroExtentsPlaceOnTheirPlaneInsteadOfNaN)
{
    const V centre(1, 2, 3);
    // Order matters: the index picks the expectation below, 0 for the box, 2 for the ring, 1 and 3
    // for the shapes that shrink to their centre.
    std::vector<Owned<IParticleEmitter>> emitters;
    emitters.emplace_back(new CParticleBoxEmitter(core::aabbox3d<float>(-1, 2, -1, 1, 2, 1), V(0, 1, 0), 10, 10,
                                                  OpaqueBlack, OpaqueWhite, 100, 100, 0));
    emitters.emplace_back(new CParticleCylinderEmitter(centre, 0, V(0, 1, 0), 0, false, V(0, 1, 0), 10, 10,
                                                       OpaqueBlack, OpaqueWhite, 100, 100, 0));
    emitters.emplace_back(
        new CParticleRingEmitter(centre, 5, 0, V(0, 1, 0), 10, 10, OpaqueBlack, OpaqueWhite, 100, 100, 0));
    emitters.emplace_back(
        new CParticleSphereEmitter(centre, 0, V(0, 1, 0), 10, 10, OpaqueBlack, OpaqueWhite, 100, 100, 0));
    for (std::size_t i = 0; i < emitters.size(); ++i)
    {
        SCOPED_TRACE(ParticleEmitterTypeNames[emitters[i]->getType()]);
        const std::vector<SParticle> batch = batchOf(*emitters[i]);
        // Without this count an empty batch would skip the checks below and pass.
        ASSERT_EQ(batch.size(), 20u);
        for (const SParticle& p : batch)
        {
            ASSERT_FALSE(std::isnan(p.position.X) || std::isnan(p.position.Y) || std::isnan(p.position.Z));
            if (i == 0)
                EXPECT_EQ(p.position.Y, 2.0f);
            else if (i == 2)
                EXPECT_NEAR(horizontalDistance(p.position, centre), 5 * Root2, 1e-4f);
            else
                EXPECT_NEAR(p.position.getDistanceFrom(centre), 0.0f, 1e-5f);
        }
    }
}

TEST_F(ParticleEmitterTest, TheRingTurnsItsDirectionAboutItsCentre)
{
    // A quarter turn about Y through the centre takes direction − centre = (1, 0, 0) to a point
    // on the circle of radius 1 round the centre, not round the origin.
    const V centre(0, 0, 10);
    auto ring = Owned<CParticleRingEmitter>(
        new CParticleRingEmitter(centre, 1, 0, V(1, 0, 10), 1000, 1000, OpaqueBlack, OpaqueWhite, 100, 100, 90));
    // The deviation is random, but a turn about the centre keeps the distance to it, so the check
    // holds for whatever angle is drawn. A turn about the origin would keep the length √101 ≈
    // 10.05 instead.
    for (const SParticle& p : batchOf(*ring))
        EXPECT_NEAR(p.velocity.getDistanceFrom(centre), 1.0f, 1e-4f);
}

TEST_F(ParticleEmitterTest, ReadingAttributesCorrectsWhatItReads)
{
    io::CAttributes* in = new io::CAttributes();
    in->addInt("MaxParticlesPerSecond", 500);
    // Starts from values unlike the expected ones, which shows that missing attributes overwrite
    // the old state: the direction (5, 5, 5), the angle 3 and the life of 2000 ms do not survive.
    Owned<CParticlePointEmitter> p = point(0, 0, V(5, 5, 5), 3);
    // The result is the index of "MaxAngleDegrees", the last attribute an emitter writes, or −1
    // when it is absent.
    EXPECT_EQ(p->deserializeAttributes(0, in), -1) << "no \"MaxAngleDegrees\"";
    // Rates are held between 1 and 200: the missing minimum is raised to 1 and the 500 lowered to
    // 200.
    EXPECT_EQ(p->getMinParticlesPerSecond(), 1u);
    EXPECT_EQ(p->getMaxParticlesPerSecond(), 200u);
    EXPECT_EQ(p->getDirection(), V(0, 0.01f, 0));
    EXPECT_EQ(p->getMaxAngleDegrees(), 0);
    EXPECT_EQ(p->getMinLifeTime(), 0u);

    in->clear();
    // Holds the half extents of a box centred on the origin. The 0 on Y is replaced by 1, so that
    // side runs from −1 to 1.
    in->addVector3d("Box", V(2, 0, 3));
    in->addInt("MinParticlesPerSecond", 300);
    in->addInt("MaxParticlesPerSecond", 20);
    in->addInt("MinLifeTime", 900);
    in->addInt("MaxLifeTime", 100);
    in->addInt("MaxAngleDegrees", 15);
    Owned<CParticleBoxEmitter> b = box(1, 1);
    EXPECT_EQ(b->deserializeAttributes(0, in), 5);
    EXPECT_EQ(b->getBox().MinEdge, V(-2, -1, -3));
    EXPECT_EQ(b->getBox().MaxEdge, V(2, 1, 3));
    EXPECT_EQ(b->getMinParticlesPerSecond(), 20u) << "the minimum is capped at the maximum";
    EXPECT_EQ(b->getMaxLifeTime(), 900u) << "the maximum life is raised to the minimum";
    EXPECT_EQ(b->getMaxAngleDegrees(), 15);

    // Written and read back: the same emitter.
    in->clear();
    b->serializeAttributes(in);
    ASSERT_EQ(in->getAttributeCount(), 9);
    EXPECT_STREQ(in->getAttributeName(0), "Box");
    EXPECT_EQ(in->getVector3d("Box"), V(2, 1, 3));
    Owned<CParticleBoxEmitter> again = box(1, 1, core::aabbox3d<float>(0, 0, 0, 9, 9, 9));
    // Nine attributes were written, so "MaxAngleDegrees" is now at index 8.
    EXPECT_EQ(again->deserializeAttributes(0, in), 8);
    EXPECT_EQ(again->getBox().MaxEdge, V(2, 1, 3));
    EXPECT_EQ(again->getMaxLifeTime(), 900u);
    in->drop();
}

TEST_F(ParticleEmitterTest, MeshEmittersCountVerticesAndEmitNothing)
{
    tarn::test::RecordingDriver* driver = new tarn::test::RecordingDriver();
    boost::intrusive_ptr<CMesh> cube = createCubeMesh(video::EVAM_POSITION, driver, 1.0f);
    ASSERT_TRUE(cube);
    // Adds the same buffer a second time: 2 × 24 vertices, four for each cube face, make 48.
    cube->addMeshBuffer(cube->getMeshBuffer(0), nullptr, nullptr);
    auto mesh = Owned<CParticleMeshEmitter>(new CParticleMeshEmitter(
        cube, true, V(0, 1, 0), 2.5f, 7, false, 10, 10, OpaqueBlack, OpaqueWhite, 100, 100, 0));
    EXPECT_EQ(mesh->getMeshBufferCount(), 2u);
    EXPECT_EQ(mesh->getTotalVertices(), 48u);
    EXPECT_EQ(mesh->getMBNumber(), 7) << "the number given, not the count";
    EXPECT_TRUE(mesh->isUsingNormalDirection());
    EXPECT_EQ(mesh->getType(), EPET_MESH);
    SParticle* out = nullptr;
    EXPECT_EQ(mesh->emitt(1000, 10000, out), 0u);
    EXPECT_EQ(out, nullptr);
    // Releasing the mesh here leaves the local pointer as its one holder. Clearing that pointer
    // then frees the mesh while the driver it was created with still exists.
    mesh->setMesh(nullptr);
    EXPECT_EQ(mesh->getTotalVertices(), 0u);
    EXPECT_EQ(cube->getReferenceCount(), 1) << "the emitter let the mesh go";
    cube = nullptr;
    driver->drop();
}

TEST_F(ParticleEmitterTest, ExtremeAngleSettingsStayDefined)
{
    // Twice the angle would overflow 32 bits; the deviation is still a pure turn.
    for (std::int32_t angle : {2147483647, -2147483647 - 1, -3})
    {
        SCOPED_TRACE(angle);
        Owned<CParticlePointEmitter> p = point(1000, 1000, V(0, 2, 0), angle);
        SParticle* out = nullptr;
        ASSERT_EQ(p->emitt(1000, 10, out), 1u);
        // Turning keeps the length, so 2 is expected whichever angle results.
        EXPECT_NEAR(out->velocity.getLength(), 2.0f, 1e-4f);
    }
}
