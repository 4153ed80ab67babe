// The particle framework and its simulating models: the generator, the life cycle of a system
// over absolute times, the named parameters and the generation, size, life, motion, spin and
// forces models.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/matrix4.h"
#include "engine/ps/PSManager.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/LogCapture.h"

using namespace korin;
using namespace korin::ps;

namespace {

// Steps billboard systems through absolute times and inspects their public particle array.
// makeSystem() sets parameters by name, a test may then change more of them, and init() comes
// before the first update(); a time lower than the last one restarts the system. A few tests skip
// that cycle and call one stage, such as applyPSize() or applyPRenderData(), on particles they
// fill in themselves. Each System handle owns its system and deletes it.
struct Deleter
{
    void operator()(IParticleSystem<SParticle>* system) const { delete system; }
};
typedef std::unique_ptr<IParticleSystem<SParticle>, Deleter> System;

// A billboard system without template mesh: it simulates and bakes nothing.
System makeSystem(float birthRate, std::int32_t maxParticles, float life)
{
    System system(PSManager::getInstance().createBillboardSystem<SParticle>());
    system->setParameter("BirthRate", birthRate);
    system->setParameter("MaxParticles", maxParticles);
    system->setParameter("Life", life);
    system->setParameter("Speed", 1.0f);
    system->setParameter("SpeedVariation", 0.5f);
    system->setParameter("SizeVariation", 0.5f);
    return system;
}

// Compares bytes, in array order: stricter than comparing values, as 0 and −0 differ. It needs
// every byte of SParticle to be set the same way in both runs, padding included.
bool sameParticles(const IParticleSystem<SParticle>& a, const IParticleSystem<SParticle>& b)
{
    return a.particles.size() == b.particles.size() &&
           std::memcmp(a.particles.data(), b.particles.data(), a.particles.size() * sizeof(SParticle)) == 0;
}

TEST(ParticleRandomTest, IsTheLehmerSequenceFromItsSeed)
{
    PSRandom random;
    // The default seed. 64 bits are needed because a product can reach about 2^31 × 48271, far
    // beyond 32 bits.
    std::int64_t s = 123456789;
    for (int i = 0; i < 1000000; ++i)
    {
        s = s * 48271 % 2147483647;
        ASSERT_EQ(random.next(), s) << "draw " << i;
    }
    const float r = random.Randf();
    EXPECT_GT(r, 0.0f);
    EXPECT_LT(r, 1.0f);
}

TEST(ParticleSystemTest, SameParametersAndTimesGiveTheSameParticles)
{
    System a = makeSystem(40, 0, 3), b = makeSystem(40, 0, 3);
    a->init();
    b->init();
    for (float t : {0.1f, 0.25f, 0.7f, 1.3f})
    {
        a->update(t);
        b->update(t);
        ASSERT_TRUE(sameParticles(*a, *b)) << t;
    }
    // 40 births a second for 1.3 s make about 52, and with a life of 3 s none has died.
    EXPECT_GT(a->particles.size(), 40u);
}

TEST(ParticleSystemTest, ALowerTimeRestartsAndReplaysTheSameParticles)
{
    System system = makeSystem(40, 0, 3);
    system->init();
    system->update(0.5f);
    system->update(1.0f);
    // A copy, because the updates below reuse the system's own array.
    const std::vector<SParticle> first(system->particles.begin(), system->particles.end());
    // 0.5 is lower than 1.0, so this restarts. Matching bytes need the random sequence and the
    // carried birth fraction to start over too, and the same steps: the test repeats 0.5 and then
    // 1.0.
    system->update(0.5f);
    system->update(1.0f);
    ASSERT_EQ(system->particles.size(), first.size());
    EXPECT_EQ(std::memcmp(system->particles.data(), first.data(), first.size() * sizeof(SParticle)), 0);
}

TEST(ParticleSystemTest, TheSameTimeTwiceGeneratesAndMovesNothing)
{
    System system = makeSystem(40, 0, 3);
    system->init();
    system->update(0.6f);
    const std::vector<SParticle> before(system->particles.begin(), system->particles.end());
    system->update(0.6f);
    ASSERT_EQ(system->particles.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(system->particles[i].position, before[i].position);
        EXPECT_EQ(system->particles[i].age, before[i].age);
    }
}

TEST(ParticleSystemTest, AnUnregisteredNameReadsAsNullAndTakesNoWrite)
{
    System system = makeSystem(1, 1, 1);
    EXPECT_EQ(system->getParameter("NoSuchParameter"), nullptr);
    const auto before = system->parameters.size();
    system->setParameter("NoSuchParameter", 5.0f);
    EXPECT_EQ(system->getParameter("NoSuchParameter"), nullptr);
    EXPECT_EQ(system->parameters.size(), before);
    // The registered ones point at the models' members.
    ASSERT_NE(system->getParameter("BirthRate"), nullptr);
    // The pointer is untyped, so the cast has to name the type the model stores: float here,
    // std::int32_t for MaxParticles.
    EXPECT_EQ(*static_cast<float*>(system->getParameter("BirthRate")), 1.0f);
}

TEST(ParticleSystemTest, AParticleIsRemovedInTheUpdateItsAgeReachesItsLife)
{
    // With a life of 0 the ten particles die in the update that bears them.
    System zero = makeSystem(10, 0, 0);
    zero->init();
    zero->update(1.0f);
    EXPECT_TRUE(zero->particles.empty());

    System system = makeSystem(2, 0, 1);
    system->setParameter("LifeVariation", 0.0f);
    system->init();
    system->update(1.0f); // two born with age 1 = their life
    EXPECT_TRUE(system->particles.empty());
    system->update(1.5f); // born at age 0.5
    ASSERT_EQ(system->particles.size(), 1u);
    // The first particle goes from 0.5 to 1.0 and is removed, while 2 × 0.5 = 1 new one gets the
    // whole step, 0.5, as its age.
    system->update(2.0f); // reaches 1.0
    EXPECT_EQ(system->particles.size(), 1u) << "a second one is born as the first dies";
    EXPECT_FLOAT_EQ(system->particles[0].age, 0.5f);
}

TEST(ParticleModelsTest, BirthRateCarriesItsFraction)
{
    // Life 100 keeps everyone alive, so growth of the array equals births. The sums run 2.5, 3.0,
    // 2.5, 3.0: the whole part is born, the half is carried over, and a repeated time adds
    // nothing.
    System system = makeSystem(2.5f, 0, 100);
    system->init();
    std::vector<std::size_t> born;
    std::size_t count = 0;
    for (float t : {1.0f, 2.0f, 3.0f, 4.0f, 4.0f})
    {
        system->update(t);
        born.push_back(system->particles.size() - count);
        count = system->particles.size();
    }
    EXPECT_EQ(born, (std::vector<std::size_t>{2, 3, 2, 3, 0}));
}

TEST(ParticleModelsTest, MaxParticlesCapsThePopulation)
{
    struct Case
    {
        std::int32_t cap;
        std::size_t expected;
    };
    // Ten births a second for ten seconds: 100 without a cap, which 0 means. The cap of 30 is met
    // at the third step and holds from there.
    for (const Case& c : {Case{0, 100}, Case{1, 1}, Case{30, 30}})
    {
        System system = makeSystem(10, c.cap, 100);
        system->init();
        for (int step = 1; step <= 10; ++step)
        {
            system->update(static_cast<float>(step));
            ASSERT_LE(system->particles.size(), c.cap ? std::size_t(c.cap) : 100u);
        }
        EXPECT_EQ(system->particles.size(), c.expected) << "cap " << c.cap;
    }
}

TEST(ParticleModelsTest, ALoweredCapKeepsTheLivingAndBearsNoneUntilUnderIt)
{
    System system = makeSystem(10, 50, 100);
    system->init();
    system->update(3.0f);
    ASSERT_EQ(system->particles.size(), 30u);
    // Now 30 live against a cap of 5. The room left is −25, which must count as none: no births,
    // and no deaths either.
    system->setParameter("MaxParticles", 5);
    system->update(4.0f);
    EXPECT_EQ(system->particles.size(), 30u);
    for (const SParticle& p : system->particles)
        EXPECT_TRUE(std::isfinite(p.position.X));
}

TEST(ParticleModelsTest, CapsAreReservedAsGivenUpToWhatOneSystemHolds)
{
    tarn::test::LogCapture log;
    SCreationParameters parameters;
    parameters.EventReceiver = &log;
    // The device passes log lines to the receiver; log is declared first so that it outlives the
    // device.
    tarn::test::HeadlessDevice device(parameters);
    // A system holds at most MaxReservableParticles (16,384): every particle is simulated,
    // sorted and baked each frame, and no system draws more. Up to it a cap is reserved and
    // held as given; past it the cap is reserved and held at the bound, with one line for the
    // run; 0 (no cap) holds as many as are born up to the bound, with one line when it is met.
    // The parameter keeps its value.
    ASSERT_EQ(MaxReservableParticles, 16384);
    struct Case
    {
        std::int32_t cap;
        std::size_t reserved, held;
        const char* line; // null: none
    };
    const Case cases[] = {
        {10000, 10000, 10000, nullptr},
        {16384, 16384, 16384, nullptr},
        {16385, 16384, 16384, "particle count cap 16385 is more than one system holds: held at 16384"},
        {0x7FFFFFFF, 16384, 16384, "particle count cap 2147483647 is more than one system holds: held at 16384"},
        {0, 0, 16384, "particle count held at 16384: no more can be held"},
        {-4, 0, 0, "particle count cap -4 cannot be reserved: nothing reserved"},
    };
    for (const Case& c : cases)
    {
        log.Lines.clear();
        System system = makeSystem(20000, c.cap, 1.5f);
        system->init();
        EXPECT_EQ(system->particles.capacity(), c.reserved) << c.cap;
        // 20,000 births asked for each second, each generation dead in the next update: the
        // population meets the bound at every other step.
        for (float t : {1.0f, 2.0f, 3.0f})
        {
            // At 1 s the generation is born up to the bound. At 2 s births are decided while it
            // still fills the bound, so none comes, and then it reaches age 2, past its life of
            // 1.5. At 3 s there is room again.
            system->update(t);
            EXPECT_EQ(system->particles.size(), t == 2.0f ? 0u : c.held) << c.cap << " at " << t;
        }
        EXPECT_EQ(*static_cast<const std::int32_t*>(system->getParameter("MaxParticles")), c.cap);
        // With no cap the bound is met at 1 s and again at 3 s, yet one line is expected for the
        // whole run.
        EXPECT_EQ(log.Lines.size(), c.line ? 1u : 0u) << c.cap << ": " << (log.Lines.empty() ? "" : log.Lines[0].text);
        if (c.line)
            EXPECT_EQ(log.count(c.line), 1) << c.cap;
    }
    // A birth rate that is no number bears nobody.
    System nan = makeSystem(std::nanf(""), 0, 100);
    nan->init();
    nan->update(1.0f);
    EXPECT_TRUE(nan->particles.empty());
}

TEST(ParticleModelsTest, AnEmitterTypeWithoutShapeBearsNothingAndReportsNothing)
{
    tarn::test::LogCapture log;
    SCreationParameters parameters;
    parameters.EventReceiver = &log;
    tarn::test::HeadlessDevice device(parameters);
    System system = makeSystem(10, 0, 100);
    system->setParameter("EmitterType", 7);
    system->init();
    system->update(1.0f);
    system->update(0.5f); // restarts
    EXPECT_TRUE(system->particles.empty());
    // Looks for the text and not for an empty log, so unrelated lines do not fail the test.
    EXPECT_FALSE(log.contains("emitter type")) << "the models report no errors";
}

TEST(ParticleModelsTest, SizeGrowsAndFadesAndLifeAndSizeVaryWithinTheirRanges)
{
    System system = makeSystem(1, 0, 1.5f);
    system->setParameter("SizeGrowthTime", 1.0f);
    system->setParameter("SizeFadeTime", 1.0f);
    SParticle p = SParticle::appended();
    p.baseSize = 2;
    p.lifeTime = 1.5f;
    std::vector<SParticle, core::SAllocator<SParticle>> one{p};
    // Base size 2: at 0.25 growth gives 2 × 0.25 = 0.5. At 0.9 growth alone would give 1.8, but
    // 0.6 s of life are left of a fade of 1 s, which gives 2 × 0.6 = 1.2; the two are not
    // multiplied.
    for (const auto& [age, expected] : {std::pair{0.25f, 0.5f}, std::pair{0.9f, 1.2f}})
    {
        one[0].age = age;
        system->applyPSize(one.begin(), one.end());
        EXPECT_FLOAT_EQ(one[0].size, expected) << age;
    }

    System varied = makeSystem(200, 0, 3);
    // The bounds below are the life plus or minus half of its variation, 3 ± 1, but the size plus
    // or minus all of its own, 2 ± 0.5.
    varied->setParameter("LifeVariation", 2.0f);
    varied->setParameter("TargetSize", 2.0f);
    varied->setParameter("SizeVariation", 0.5f);
    varied->init();
    varied->update(0.5f);
    ASSERT_EQ(varied->particles.size(), 100u);
    for (const SParticle& q : varied->particles)
    {
        EXPECT_GE(q.lifeTime, 2.0f);
        EXPECT_LE(q.lifeTime, 4.0f);
        EXPECT_GE(q.baseSize, 1.5f);
        EXPECT_LE(q.baseSize, 2.5f);
    }
}

TEST(ParticleModelsTest, DirectionsFollowTheNodeUnlessRandom)
{
    core::CMatrix4<float> turned;
    turned.setRotationDegrees(core::vector3d<float>(90, 0, 0));
    // Elements 8 to 10 hold the z axis of the matrix, where the direction (0, 0, 1) has to end up.
    const core::vector3d<float> z(turned[8], turned[9], turned[10]);

    System along = makeSystem(10, 0, 10);
    along->setParameter("Direction", core::vector3d<float>(0, 0, 1));
    along->setParameter("SpeedVariation", 0.0f);
    along->setParameter("Speed", 2.0f);
    // The system keeps this pointer, so turned is declared before it and lives longer.
    along->worldMatrix = &turned;
    along->init();
    along->update(1.0f);
    ASSERT_FALSE(along->particles.empty());
    for (const SParticle& p : along->particles)
        EXPECT_TRUE(p.velocity.equals(z * 2.0f, 1e-5f));

    System random = makeSystem(10, 0, 10);
    random->setParameter("DirectionVariation", 1.0f);
    random->setParameter("SpeedVariation", 0.0f);
    random->worldMatrix = &turned;
    random->init();
    random->update(1.0f);
    ASSERT_GE(random->particles.size(), 2u);
    EXPECT_NE(random->particles[0].velocity, random->particles[1].velocity);
    // The speed of 1 comes from makeSystem(); with its variation at 0 only the direction is
    // random.
    for (const SParticle& p : random->particles)
        EXPECT_NEAR(p.velocity.getLength(), 1.0f, 1e-5f);
}

TEST(ParticleModelsTest, SpinAxisOfAParticleAtRestIsZeroAndNoSpinTimeKeepsThePhase)
{
    System system = makeSystem(10, 0, 10);
    system->setParameter("Speed", 0.0f);
    system->setParameter("SpinAxisType", 2);
    system->setParameter("SpinPhase", 0.75f);
    system->init();
    system->update(1.0f);
    system->update(2.0f);
    ASSERT_FALSE(system->particles.empty());
    // A particle at rest has no direction to take an axis from: the axis must come out as zero,
    // not as NaN.
    for (const SParticle& p : system->particles)
    {
        EXPECT_EQ(p.spinAxis, core::vector3d<float>(0, 0, 0));
        EXPECT_EQ(p.spinAngle, 0.75f);
    }
}

// A force that counts its calls.
struct Counting : PForce<SParticle>
{
    Counting(void* target, int priority, std::vector<void*>& calls)
        : PForce<SParticle>(target, priority), Calls(calls)
    {
    }
    // Records the target, by which a test tells its forces apart.
    void apply(iterator, iterator, IParticleContext<SParticle>*) override { Calls.push_back(target); }
    std::vector<void*>& Calls;
};

TEST(ParticleModelsTest, ForcesActByPriorityAndOnlyValidIndicesAreRemoved)
{
    System system = makeSystem(10, 0, 10);
    std::vector<void*> calls;
    int deflector = 0, gravity = 0, wind = 0;
    // Added first but with the higher priority number, so it must run last.
    system->addPForce(new Counting(&deflector, 1, calls));
    system->addPForce(new Counting(&gravity, 0, calls));
    system->addPForce(new Counting(&wind, 0, calls));
    system->init();
    // With three forces, 0 and 3 are refused like −1 and 1000; 1 is accepted further down.
    for (int index : {0, 3, -1, 1000})
        system->removePForce(index);
    system->update(1.0f);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], &deflector);

    // Index 1 goes without a new sort; the other overload finds the force by its target.
    system->removePForce(1);
    // Another object with another priority but the same target: only the target decides.
    Counting key(&deflector, 0, calls);
    system->removePForce(&key);
    calls.clear();
    system->update(2.0f);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0], &deflector);
}

TEST(ParticleRenderDataTest, KeysThatAreNoNumberSortAfterEveryNumberAndTheOrderHolds)
{
    // A particle at a non-finite position has a key that is no number: it compares neither
    // farther nor nearer than any other, and a sort under such an order may leave the others
    // out of order or walk past the array. Such particles come last; the others stay back to
    // front.
    struct Case
    {
        std::size_t count;
        std::size_t nanEvery; // every n-th particle from the first; 0: only the middle one
    };
    // Strides of 2 to 7 mix the NaN keys through the whole array; 0 leaves a single one in the
    // middle.
    for (const Case& c : {Case{40, 3}, Case{200, 2}, Case{1000, 5}, Case{1000, 0}, Case{5000, 7}})
    {
        System system = makeSystem(1, 0, 100);
        system->init();
        // A fixed seed repeats the same positions in every run.
        PSRandom random(99);
        std::size_t nans = 0;
        for (std::size_t i = 0; i < c.count; ++i)
        {
            SParticle p = SParticle::appended();
            const bool nan = c.nanEvery ? i % c.nanEvery == 0 : i == c.count / 2;
            const float x = nan ? std::nanf("") : random.Randf() * 100.0f;
            p.position = core::vector3d<float>(x, random.Randf(), 0);
            nans += nan;
            system->particles.push_back(p);
        }
        system->applyPRenderData(system->particles.begin(), system->particles.end());
        ASSERT_EQ(system->particles.size(), c.count);
        const auto& ps = system->particles;
        // Exactly the last nans entries may be NaN, so the first one sits at count − nans.
        const auto firstNan =
            std::find_if(ps.begin(), ps.end(), [](const SParticle& p) { return std::isnan(p.sortKey); });
        EXPECT_EQ(std::size_t(firstNan - ps.begin()), c.count - nans) << c.count << " / " << c.nanEvery;
        EXPECT_TRUE(std::all_of(firstNan, ps.end(), [](const SParticle& p) { return std::isnan(p.sortKey); }))
            << "a number after a key of no number: " << c.count << " / " << c.nanEvery;
        // Only the numbers are handed to is_sorted(), since NaN does not give it a valid order.
        std::vector<float> keys;
        for (const SParticle& p : ps)
            if (!std::isnan(p.sortKey))
                keys.push_back(p.sortKey);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), std::greater<float>()))
            << "out of order: " << c.count << " / " << c.nanEvery;
    }
}

} // namespace
