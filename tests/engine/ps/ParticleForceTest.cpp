// Gravity, wind and deflectors acting on particles over one update.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/ps/PSManager.h"

using namespace korin;
using namespace korin::ps;

namespace {

// Runs single forces over one hand-built particle and compares the velocity and position they
// leave after a step of half a second. The system serves as the context that gives the forces
// their step: particle() resets the array to one particle, then apply() puts a parameter struct
// behind a stack proxy and runs it on that array, with no init() or update(). The last test
// instead gives its forces to the system and calls init() before applyPForces().
class ParticleForceTest : public ::testing::Test
{
protected:
    ParticleForceTest() : System(PSManager::getInstance().createBillboardSystem<SParticle>())
    {
        System->deltaTime = 0.5f;
    }
    ~ParticleForceTest() override { delete System; }

    // One particle at p moving at v.
    SParticle& particle(const pVec& p, const pVec& v)
    {
        SParticle q = SParticle::appended();
        q.position = p;
        q.velocity = v;
        q.lifeTime = 10;
        // Replaces the previous particle, so a reference from an earlier call must not be used any
        // more.
        Particles.assign(1, q);
        return Particles[0];
    }
    template <class X, class Parameters>
    void apply(Parameters& parameters)
    {
        PForceProxy<SParticle, X> force(&parameters);
        force.apply(Particles.begin(), Particles.end(), System);
    }

    IParticleSystem<SParticle>* System;
    IParticleContext<SParticle>::ParticleArray Particles;
    core::CMatrix4<float> Node;
};

TEST_F(ParticleForceTest, PlanarAndSphericalGravity)
{
    SGravityParameters planar{&Node, 0.001f, 0, 0};
    SParticle& p = particle(pVec(3, 4, 5), pVec(0, 0, 0));
    apply<PGravity>(planar);
    EXPECT_TRUE(p.velocity.equals(pVec(0, 0, 0.5f), 1e-6f));

    // Distance 2 with decay 1: e^-2 of the full pull, towards the node.
    Node.setTranslation(pVec(2, 0, 0));
    SGravityParameters spherical{&Node, 0.001f, 1, 1};
    SParticle& q = particle(pVec(0, 0, 0), pVec(0, 0, 0));
    apply<PGravity>(spherical);
    EXPECT_NEAR(q.velocity.X, 0.5f * std::exp(-2.0f), 1e-6f);
    EXPECT_EQ(q.velocity.Y, 0.0f);
}

TEST_F(ParticleForceTest, WindMovesPositionsNotVelocities)
{
    // The push is 0.001 × 1000 × 0.5 × 0.5 = 0.25 along z. X stays 0 in spite of the velocity,
    // because a force alone does not run the motion step.
    SWindParameters wind{&Node, 0.001f, 0, 0, 0, 7, 0};
    SParticle& p = particle(pVec(0, 0, 0), pVec(1, 0, 0));
    apply<PWind>(wind);
    EXPECT_TRUE(p.position.equals(pVec(0, 0, 0.25f), 1e-6f));
    EXPECT_EQ(p.velocity, pVec(1, 0, 0));
}

TEST_F(ParticleForceTest, DeflectorsBounceOnlyOnTheirRectangle)
{
    struct Case
    {
        const char* name;
        pVec position, velocity;
        SDeflectorParameters values;
        pVec expectedVelocity;
        pVec expectedPosition;
    };
    // The plane z = 0, normal +z, 4 × 4 around the origin; steps of 0.5 s.
    const SDeflectorParameters plain{&Node, 1, 0, 0, 0, 0, 4, 4};
    SDeflectorParameters rough = plain;
    rough.friction = 1;
    rough.bounce = 0.5f;
    SDeflectorParameters thin = plain;
    thin.width = 0;
    // A hit leaves the particle 0.3 above the hit point. With friction 1 it meets the plane after
    // 0.25 s at x = 0.25, loses its sideways speed and keeps half of the other: 2 becomes 1. A hit
    // at the very end of the step counts, a start on the plane does not.
    const Case cases[] = {
        {"reaches the plane at t = 1", pVec(0, 0, 1), pVec(0, 0, -2), plain, pVec(0, 0, 2), pVec(0, 0, 0.3f)},
        {"starts on the plane", pVec(0, 0, 0), pVec(0, 0, -2), plain, pVec(0, 0, -2), pVec(0, 0, 0)},
        {"head-on halfway", pVec(0, 0, 0.5f), pVec(0, 0, -2), plain, pVec(0, 0, 2), pVec(0, 0, 0.3f)},
        {"friction 1", pVec(0, 0, 0.5f), pVec(1, 0, -2), rough, pVec(0, 0, 1), pVec(0.25f, 0, 0.3f)},
        {"outside the rectangle", pVec(5, 0, 0.5f), pVec(0, 0, -2), plain, pVec(0, 0, -2), pVec(5, 0, 0.5f)},
        {"no width", pVec(1, 0, 0.5f), pVec(0, 0, -2), thin, pVec(0, 0, -2), pVec(1, 0, 0.5f)},
    };
    for (const Case& c : cases)
    {
        SDeflectorParameters values = c.values;
        SParticle& p = particle(c.position, c.velocity);
        apply<PDeflector>(values);
        EXPECT_TRUE(p.velocity.equals(c.expectedVelocity, 1e-5f))
            << c.name << ": " << p.velocity.X << " " << p.velocity.Y << " " << p.velocity.Z;
        EXPECT_TRUE(p.position.equals(c.expectedPosition, 1e-5f)) << c.name;
    }
}

TEST_F(ParticleForceTest, GravityActsBeforeEveryDeflectorWhateverTheBindingOrder)
{
    // Falling at 1 unit a second, 0.4 above the floor: only a gravity applied first makes the
    // particle reach the plane in this step.
    core::CMatrix4<float> down;
    down.setRotationDegrees(pVec(180, 0, 0));
    SGravityParameters gravity{&down, 0.002f, 0, 0};
    SDeflectorParameters floor{&Node, 1, 0, 0, 0, 0, 10, 10};
    SDeflectorParameters second{&Node, 1, 0, 0, 0, 0, 10, 10};
    System->addPForce(new PForceProxy<SParticle, PDeflector>(&floor));
    System->addPForce(new PForceProxy<SParticle, PDeflector>(&second));
    System->addPForce(new PForceProxy<SParticle, PGravity>(&gravity));
    System->init();
    // Set again so that the step is half a second whatever init() leaves there.
    System->deltaTime = 0.5f;
    particle(pVec(0, 0, 0.4f), pVec(0, 0, -1));
    System->applyPForces(Particles.begin(), Particles.end());
    // Gravity first turns −1 into −2 and the bounce makes it 2; a bounce first would give 1, which
    // gravity would bring back to 0.
    EXPECT_GT(Particles[0].velocity.Z, 0.0f) << "bounced";
}

} // namespace
