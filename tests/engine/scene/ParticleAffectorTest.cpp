/*
 * Runs particle affectors on hand-made particles at chosen times and compares the results with
 * values worked out on paper. Fade, gravity, size and spin derive their result from a particle's
 * age or remaining life, so one call is enough to test them. Attraction and rotation move
 * particles by the time since their previous call, so they need a first call that only starts the
 * clock. The later tests cover disabled affectors, reading and writing attributes by position, and
 * extreme numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/scene/CParticleAttractionAffector.h"
#include "engine/scene/CParticleFadeOutAffector.h"
#include "engine/scene/CParticleGravityAffector.h"
#include "engine/scene/CParticleRotationAffector.h"
#include "engine/scene/CParticleSizeAffector.h"
#include "engine/scene/CParticleSpinAffector.h"
#include "tests/engine/scene/ParticleTestSupport.h"

using namespace particle_test;

namespace {

const float Pi = 3.1415927f;

class ParticleAffectorTest : public ParticleTest
{
protected:
    void TearDown() override
    {
        // Gives back the creation references taken over by keep(), before the base fixture is torn
        // down.
        for (IParticleAffector* a : Made)
            a->drop();
        ParticleTest::TearDown();
    }
    // Takes over the caller's reference and hands back the same pointer in its own type, so a test
    // can create an affector inside an expression and still call its specific setters.
    template <class T> T* keep(T* affector)
    {
        Made.push_back(affector);
        return affector;
    }
    std::vector<IParticleAffector*> Made;
};

// Compares with a tolerance, for results that went through square roots or trigonometry.
void expectNear(const V& a, const V& b)
{
    EXPECT_NEAR(a.X, b.X, 1e-4f);
    EXPECT_NEAR(a.Y, b.Y, 1e-4f);
    EXPECT_NEAR(a.Z, b.Z, 1e-4f);
}

} // namespace

TEST_F(ParticleAffectorTest, TimeSteppedAffectorsOnlyStartTheirClockOnTheFirstCall)
{
    IParticleAffector* affectors[] = {
        keep(new CParticleAttractionAffector(V(100, 0, 0), 1000, true, true, true, true)),
        keep(new CParticleRotationAffector(V(90, 90, 90), V(0, 0, 0)))};
    for (IParticleAffector* a : affectors)
    {
        SParticle p = makeParticle(V(1, 2, 3), 0, 99999);
        // If the clock counted from 0, this call would be a step of 5000 ms and move the particle.
        // The second call, 1000 ms later, is the first with a real step.
        a->affect(5000, &p, 1);
        EXPECT_EQ(p.position, V(1, 2, 3)) << ParticleAffectorTypeNames[a->getType()];
        a->affect(6000, &p, 1);
        EXPECT_NE(p.position, V(1, 2, 3));
    }
}

TEST_F(ParticleAffectorTest, AttractionMovesByItsSpeedOnTheEnabledAxes)
{
    struct Case
    {
        bool Attract;
        bool X, Y, Z;
        V Expected;
    };
    // From (0, 0, 0) towards (30, 40, 0), 5 units away per unit: 50 units in 500 ms at 100.
    const Case cases[] = {{true, true, true, true, V(30, 40, 0)},
                          {true, false, true, true, V(0, 40, 0)},
                          {false, true, true, false, V(-30, -40, 0)},
                          {false, false, false, false, V(0, 0, 0)}};
    for (const Case& c : cases)
    {
        auto* a = keep(new CParticleAttractionAffector(V(30, 40, 0), 100, c.Attract, c.X, c.Y, c.Z));
        // The second particle already sits on the attraction point, where the direction has zero
        // length; it has to stay there and not turn into NaN.
        SParticle p[2] = {makeParticle(V(0, 0, 0), 0, 99999), makeParticle(V(30, 40, 0), 0, 99999)};
        a->affect(1000, p, 2);
        // The step is 100 * 0.5 s = 50 units along (0.6, 0.8, 0), which gives (30, 40, 0). A
        // disabled axis just loses its part: without X the result is (0, 40, 0), not 50 units
        // along Y. Without attraction the sign flips.
        a->affect(1500, p, 2);
        expectNear(p[0].position, c.Expected);
        EXPECT_EQ(p[1].position, V(30, 40, 0)) << "a particle at the point moves by a zero step";
    }
    // Disabled: nothing moves, but the clock goes on.
    auto* a = keep(new CParticleAttractionAffector(V(30, 40, 0), 100, true, true, true, true));
    SParticle p = makeParticle(V(0, 0, 0), 0, 99999);
    a->affect(1000, &p, 1);
    a->setEnabled(false);
    a->affect(1500, &p, 1);
    EXPECT_EQ(p.position, V(0, 0, 0));
    a->setEnabled(true);
    // Only 100 ms have passed since the disabled call, so the step is 10 units, or (6, 8, 0). Had
    // the clock stood still while disabled, 600 ms would give 60 units and overshoot the point.
    a->affect(1600, &p, 1);
    expectNear(p.position, V(6, 8, 0));
}

TEST_F(ParticleAffectorTest, FadeOutBlendsTowardsItsTargetInTheLastMilliseconds)
{
    auto* fade = keep(new CParticleFadeOutAffector(video::SColor(0), 1000));
    const video::SColor start(200, 100, 40, 255);
    SParticle p[3] = {makeParticle(V(), 0, 5250, V(), start), makeParticle(V(), 0, 6500, V(), start),
                      makeParticle(V(), 0, 4999, V(), start)};
    // The first particle has 250 of the 1000 ms left, so it is three quarters of the way to the
    // target: 200 becomes 50, and 255 becomes 63.75, cut to 63.
    fade->affect(5000, p, 3);
    // start + 0.75 × (0 − start), truncated.
    EXPECT_EQ(p[0].color, video::SColor(50, 25, 10, 63));
    EXPECT_EQ(p[1].color, start) << "1500 ms to live";
    EXPECT_EQ(p[2].color, start) << "past its end time";

    // The constructor makes a time of 0 one millisecond; its last millisecond reaches the target.
    auto* zero = keep(new CParticleFadeOutAffector(video::SColor(0), 0));
    EXPECT_EQ(zero->getFadeOutTime(), 1.0f);
    // With a fade time of 1 ms, the particle ending now has nothing left and takes the full target
    // colour, while the one ending at 5001 still has the whole fade time and keeps its start
    // colour.
    SParticle last[2] = {makeParticle(V(), 0, 5000, V(), start), makeParticle(V(), 0, 5001, V(), start)};
    zero->affect(5000, last, 2);
    EXPECT_EQ(last[0].color, video::SColor(0));
    EXPECT_EQ(last[1].color, start);
    // A time set to 0 or less is kept as it is: no particle has less time left, so none fades.
    for (const float time : {0.0f, -5.0f})
    {
        // Unlike the constructor, the setter does not raise 0 to 1. A particle with 0 ms left is
        // then not below the limit, so it keeps its colour where the affector built with 0 faded
        // it.
        fade->setFadeOutTime(time);
        EXPECT_EQ(fade->getFadeOutTime(), time);
        SParticle p2[2] = {makeParticle(V(), 0, 5000, V(), start), makeParticle(V(), 0, 5001, V(), start)};
        fade->affect(5000, p2, 2);
        EXPECT_EQ(p2[0].color, start) << time;
        EXPECT_EQ(p2[1].color, start) << time;
    }
}

TEST_F(ParticleAffectorTest, GravityBlendsFromGravityBackToTheStartVelocity)
{
    auto* gravity = keep(new CParticleGravityAffector(V(0, -10, 0), 1000));
    SParticle p[3] = {makeParticle(V(), 5000, 9000, V(4, 0, 0)), makeParticle(V(), 4750, 9000, V(4, 0, 0)),
                      makeParticle(V(), 1000, 9000, V(4, 0, 0))};
    // The ages are 0, 250 and 4000 ms against a limit of 1000. At 250 ms three quarters of gravity
    // remain: 0.75 * (0, -10, 0) + 0.25 * (4, 0, 0) = (1, -7.5, 0).
    gravity->affect(5000, p, 3);
    EXPECT_EQ(p[0].velocity, V(0, -10, 0)) << "a new particle takes the gravity vector";
    expectNear(p[1].velocity, V(1, -7.5f, 0));
    EXPECT_EQ(p[2].velocity, V(4, 0, 0)) << "past the time the force is lost";

    // Time force lost 0: every particle older than 0 keeps its start velocity; age 0 counts as new.
    auto* none = keep(new CParticleGravityAffector(V(0, -10, 0), 0));
    SParticle q[2] = {makeParticle(V(), 4999, 9000, V(4, 0, 0)), makeParticle(V(), 5000, 9000, V(4, 0, 0))};
    none->affect(5000, q, 2);
    EXPECT_EQ(q[0].velocity, V(4, 0, 0));
    EXPECT_EQ(q[1].velocity, V(0, -10, 0));
}

TEST_F(ParticleAffectorTest, RotationTurnsAboutThePivotAxisByAxis)
{
    auto* rotate = keep(new CParticleRotationAffector(V(0, 90, 0), V(10, 0, 0)));
    SParticle p = makeParticle(V(11, 5, 0), 0, 99999);
    rotate->affect(1000, &p, 1);
    // The first call set the clock, so this one turns by 90 degrees per second for one second.
    // Relative to the pivot the particle is at (1, 5, 0); the turn gives (0, 5, 1), and adding the
    // pivot back gives (10, 5, 1).
    rotate->affect(2000, &p, 1);
    // A quarter turn about Y through the pivot: (1, ·, 0) → (0, ·, 1).
    expectNear(p.position, V(10, 5, 1));
}

TEST_F(ParticleAffectorTest, SizeGrowsIntoItsTargetAndFadesOutOfIt)
{
    auto* size = keep(new CParticleSizeAffector(10, 0, 100, 0));
    SParticle p[3] = {makeParticle(V(), 4975, 99999), makeParticle(V(), 4900, 99999), makeParticle(V(), 1000, 99999)};
    // The ages are 25, 100 and 4000 ms with a growth time of 100: a quarter of the target size,
    // then the full size from 100 ms on. A fade time of 0 means that no fade takes part.
    size->affect(5000, p, 3);
    EXPECT_FLOAT_EQ(p[0].size, 2.5f);
    EXPECT_FLOAT_EQ(p[1].size, 10.0f);
    EXPECT_FLOAT_EQ(p[2].size, 10.0f);

    auto* fade = keep(new CParticleSizeAffector(10, 0, 100, 200));
    // Aged 10 ms, growth alone would give 10 * 10 / 100 = 1. With 50 of the 200 ms of fading left
    // the size is 10 * 50 / 200 = 2.5.
    SParticle q = makeParticle(V(), 4990, 5050);
    fade->affect(5000, &q, 1);
    EXPECT_FLOAT_EQ(q.size, 2.5f) << "the fade wins over the growth";

    // Variations are drawn for particles emitted in this step only; below 0.01 counts as none.
    auto* varied = keep(new CParticleSizeAffector(10, 50, 0, 0));
    // Resetting the generator before the test's own draw and again before the affector's makes
    // both take the same first number. Another draw in between would break the match.
    os::Randomizer::reset();
    // A variation of 50 is drawn in hundredths: a remainder below 5000, divided by 100, gives 0 to
    // 49.99 percent.
    const float expected = float(os::Randomizer::rand() % 5000) / 100.0f;
    os::Randomizer::reset();
    SParticle r[2] = {makeParticle(V(), 5000, 9000), makeParticle(V(), 4000, 9000)};
    // This particle was emitted 1000 ms ago, so its variation is not drawn again but still
    // applies: 10 - 10 * 20 / 100 = 8.
    r[1].sizeVariation = 20;
    varied->affect(5000, r, 2);
    EXPECT_FLOAT_EQ(r[0].sizeVariation, expected);
    EXPECT_FLOAT_EQ(r[0].size, 10 - 10 * expected / 100);
    EXPECT_FLOAT_EQ(r[1].size, 8.0f);
    varied->setVariation(0.005f);
    SParticle s = makeParticle(V(), 5000, 9000);
    varied->affect(5000, &s, 1);
    EXPECT_EQ(s.sizeVariation, 0.0f);
    EXPECT_EQ(s.size, 10.0f);
}

TEST_F(ParticleAffectorTest, SpinTurnsOncePerSpinTime)
{
    auto* spin = keep(new CParticleSpinAffector(1000, 0));
    SParticle p[3] = {makeParticle(V(), 4750, 99999), makeParticle(V(), 3750, 99999), makeParticle(V(), 5000, 99999)};
    // The ages are 250, 1250 and 0 ms. The second has made one whole turn, which is taken off, so
    // it ends at the same quarter turn as the first.
    spin->affect(5000, p, 3);
    EXPECT_FLOAT_EQ(p[0].spin, Pi / 2);
    EXPECT_FLOAT_EQ(p[1].spin, Pi / 2);
    EXPECT_EQ(p[2].spin, 0.0f);

    auto* defaulted = keep(new CParticleSpinAffector(0, 0));
    // The constructor replaces a spin time of 0 with 1000 ms. The setter instead drops the
    // fraction, and a negative time leaves particles unturned.
    EXPECT_EQ(defaulted->getSpinTime(), 1000.0f);
    defaulted->setSpinTime(250.9f);
    EXPECT_EQ(defaulted->getSpinTime(), 250.0f);
    defaulted->setSpinTime(-3.0f);
    SParticle q = makeParticle(V(), 4000, 99999);
    defaulted->affect(5000, &q, 1);
    EXPECT_EQ(q.spin, 0.0f) << "no period, no turn";
}

TEST_F(ParticleAffectorTest, DisabledAffectorsChangeNoParticle)
{
    IParticleAffector* affectors[] = {keep(new CParticleFadeOutAffector(video::SColor(0), 1000)),
                                      keep(new CParticleGravityAffector(V(0, -10, 0), 1000)),
                                      keep(new CParticleSizeAffector(10, 0, 100, 0)),
                                      keep(new CParticleSpinAffector(1000, 0))};
    for (IParticleAffector* a : affectors)
    {
        a->setEnabled(false);
        // Aged 100 ms with 100 ms to live and a velocity of its own, so that fading, gravity and
        // spin would each alter it if the switch were ignored.
        SParticle p = makeParticle(V(1, 1, 1), 4900, 5100, V(4, 0, 0));
        const SParticle before = p;
        a->affect(5000, &p, 1);
        // Comparing the whole structure also catches a change in a field that the affector has no
        // business touching.
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << ParticleAffectorTypeNames[a->getType()];
    }
}

TEST_F(ParticleAffectorTest, AttributesAreWrittenInOrderAndReadByPosition)
{
    io::CAttributes* set = new io::CAttributes();
    // Moves the affector entries away from position 0, so a read that ignored its start index
    // would fail.
    set->addInt("Before", 1);
    keep(new CParticleFadeOutAffector(video::SColor(0x11223344), 750))->serializeAttributes(set);
    keep(new CParticleGravityAffector(V(1, 2, 3), 40))->serializeAttributes(set);
    keep(new CParticleSizeAffector(3, 4, 5, 6))->serializeAttributes(set);
    keep(new CParticleSpinAffector(700, 8))->serializeAttributes(set);
    // "Variation" occurs twice, at 6 for size and at 10 for spin, which is why reading goes by
    // position: a search by name alone could not tell them apart.
    const char* const names[] = {"Before", "TargetColor", "FadeOutTime", "Gravity", "TimeForceLost", "TargetSize",
                                 "Variation", "GrowForTime", "FadeForTime", "SpinTime", "Variation"};
    ASSERT_EQ(set->getAttributeCount(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(set->getAttributeName(i), names[i]);

    auto* fade = keep(new CParticleFadeOutAffector(video::SColor(0), 1));
    // The result is the index after the last attribute read, so it can serve as the start for the
    // next affector: fade takes 1 and 2 and returns 3, gravity takes 3 and 4 and returns 5.
    EXPECT_EQ(fade->deserializeAttributes(1, set), 3);
    EXPECT_EQ(fade->getTargetColor(), video::SColor(0x11223344));
    EXPECT_EQ(fade->getFadeOutTime(), 750.0f);
    auto* gravity = keep(new CParticleGravityAffector(V(), 1));
    EXPECT_EQ(gravity->deserializeAttributes(3, set), 5);
    EXPECT_EQ(gravity->getGravity(), V(1, 2, 3));
    EXPECT_EQ(gravity->getTimeForceLost(), 40.0f);
    auto* spin = keep(new CParticleSpinAffector(1, 0));
    EXPECT_EQ(spin->deserializeAttributes(9, set), 11);
    EXPECT_EQ(spin->getSpinTime(), 700.0f);
    // The 8 written by the spin affector, not the 4 that the size affector stored under the same
    // name.
    EXPECT_EQ(spin->getVariation(), 8.0f);

    // A size affector stops at the first unexpected name: "SpinTime" after "Variation"...
    set->clear();
    set->addFloat("TargetSize", 9);
    set->addFloat("Variation", 2);
    set->addFloat("SpinTime", 7);
    // Built with 11 and 12 so that fields which are not read can be told from those that are.
    auto* size = keep(new CParticleSizeAffector(1, 1, 11, 12));
    EXPECT_EQ(size->deserializeAttributes(0, set), 2);
    EXPECT_EQ(size->getTargetSize(), 9.0f);
    EXPECT_EQ(size->getVariation(), 2.0f);
    EXPECT_EQ(size->getGrowForTime(), 11.0f) << "left as it was";
    EXPECT_EQ(size->getFadeForTime(), 12.0f);
    // ... and at a first name that does not match, or past the end, it reads nothing.
    EXPECT_EQ(size->deserializeAttributes(2, set), 2);
    // Nothing was read, so the start index comes back unchanged, even when it lies past the three
    // entries.
    EXPECT_EQ(size->deserializeAttributes(3, set), 3);
    // Returns 0 and not its start index of 1, so its result cannot be passed on as the next
    // position.
    EXPECT_EQ(keep(new CParticleAttractionAffector(V(), 1, true, true, true, true))->deserializeAttributes(1, set), 0)
        << "the attraction affector keeps the interface's read";
    set->drop();
}

TEST_F(ParticleAffectorTest, ExtremeVariationsAndSpinTimesStayDefined)
{
    // 1e30 in hundredths is far beyond any integer type, so a plain conversion for the random draw
    // would be undefined. The spin time of 4000000000 exceeds a signed 32-bit value but fits an
    // unsigned one.
    auto* size = keep(new CParticleSizeAffector(1, 1e30f, 0, 0));
    auto* spin = keep(new CParticleSpinAffector(4000000000u, 1e30f));
    SParticle p = makeParticle(V(), 5000, 9000);
    size->affect(5000, &p, 1);
    spin->affect(5000, &p, 1);
    EXPECT_TRUE(std::isfinite(p.sizeVariation));
    EXPECT_TRUE(std::isfinite(p.spin));
    spin->setSpinTime(1e20f);
    // The largest unsigned 32-bit value has no exact float; the literal rounds to 4294967296, as
    // does the stored value when it is converted back, so the two compare equal.
    EXPECT_EQ(spin->getSpinTime(), 4294967295.0f) << "saturated, not undefined";
    spin->setSpinTime(std::nanf(""));
    EXPECT_EQ(spin->getSpinTime(), 0.0f);
}
