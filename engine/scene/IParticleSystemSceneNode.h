/*
 * Declares the node that ties particle creation to particle change. A caller makes an emitter or
 * affector with a create operation, attaches it with setEmitter or addAffector, and then drops its
 * own reference, as the node has taken another. In a simulation step the emitter hands over new
 * particles, which the node copies, and the affectors change the live particles in place. Creating
 * without attaching has no effect on the node.
 */
#pragma once
// The scene node of the generic particle system: one emitter, an ordered list of affectors and
// its own particles, simulated on the CPU once per animation step. It draws nothing.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/scene/IParticleAffector.h"
#include "engine/scene/IParticleEmitter.h"
#include "engine/scene/ISceneNode.h"

namespace korin {
namespace scene {

class IMesh;
class IAnimatedMeshSceneNode;
// The specific emitter and affector types are just declared here. Code that passes one to
// setEmitter or addAffector must include the header defining it, because the compiler cannot
// convert a pointer to an incomplete class into a pointer to its base.
class IParticleAnimatedMeshSceneNodeEmitter;
class IParticleBoxEmitter;
class IParticleCylinderEmitter;
class IParticleMeshEmitter;
class IParticleRingEmitter;
class IParticleSphereEmitter;
class IParticleAttractionAffector;
class IParticleFadeOutAffector;
class IParticleGravityAffector;
class IParticleRotationAffector;
class IParticleSizeAffector;
class IParticleSpinAffector;

// Kept for whoever draws the particles; nothing in this engine reads it.
enum E_PARTICLE_BILLBOARD_TYPE : std::int32_t
{
    EPBT_DEFAULT = 0
};

class IParticleSystemSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    virtual void setParticleSize(const core::dimension2d<float>& size) = 0;
    virtual void setParticlesAreGlobal(bool global) = 0;
    // The pointer comes back without a counted wrapper. Take a reference before keeping it across
    // a setEmitter call, which may release the last one.
    virtual IParticleEmitter* getEmitter() = 0;
    // The node takes its own reference; null removes the emitter.
    virtual void setEmitter(IParticleEmitter* emitter) = 0;
    // The node takes its own reference and runs the affector after those it has.
    virtual void addAffector(IParticleAffector* affector) = 0;
    // Order matters because each affector works on what the previous one left in the particles.
    // This interface has no call to remove or move a single affector, so reordering means clearing
    // the list and adding them again, with references held meanwhile for those to be reused.
    virtual void removeAllAffectors() = 0;

    // Each create operation returns a new emitter or affector with one reference, which
    // belongs to the caller; none of them attaches it to the node. Times are in ms, rates in
    // particles per second, angles in whole degrees.
    virtual IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3d<float>& direction,
        float normalDirectionModifier, std::int32_t mbNumber, bool everyMeshVertex,
        std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
        const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
        std::int32_t maxAngleDegrees) = 0;
    // The emitter operations share their last seven parameters, from the minimum rate to the
    // maximum angle. Rates are per second but lifetimes are in ms: at most 10 particles per second
    // living at most 4000 ms gives about 40 alive at once.
    virtual IParticleBoxEmitter* createBoxEmitter(const core::aabbox3d<float>& box,
                                                  const core::vector3d<float>& direction,
                                                  std::uint32_t minParticlesPerSecond,
                                                  std::uint32_t maxParticlesPerSecond,
                                                  const video::SColor& minStartColor,
                                                  const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                                                  std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees) = 0;
    // Three vectors of the same type are passed: center and normal place the shape, while
    // direction is the value that setDirection can replace later.
    virtual IParticleCylinderEmitter* createCylinderEmitter(
        const core::vector3d<float>& center, float radius, const core::vector3d<float>& normal, float length,
        bool outlineOnly, const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
        std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
        std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees) = 0;
    // The mesh arrives as a counted pointer, whereas the animated variant gets a bare node pointer
    // that hands over no reference. mbNumber is signed although IMesh counts its buffers unsigned:
    // -1 converted to an index becomes 4294967295, for which getMeshBuffer returns null.
    virtual IParticleMeshEmitter* createMeshEmitter(
        const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection, const core::vector3d<float>& direction,
        float normalDirectionModifier, std::int32_t mbNumber, bool everyMeshVertex,
        std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
        const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
        std::int32_t maxAngleDegrees) = 0;
    // Returns the base interface, so no further header is needed to attach it. That interface has
    // setters for direction, rates and start colours but none for lifetimes or angle, so choose
    // those here.
    virtual IParticleEmitter* createPointEmitter(const core::vector3d<float>& direction,
                                                 std::uint32_t minParticlesPerSecond,
                                                 std::uint32_t maxParticlesPerSecond,
                                                 const video::SColor& minStartColor,
                                                 const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                                                 std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees) = 0;
    virtual IParticleRingEmitter* createRingEmitter(const core::vector3d<float>& center, float radius,
                                                    float ringThickness, const core::vector3d<float>& direction,
                                                    std::uint32_t minParticlesPerSecond,
                                                    std::uint32_t maxParticlesPerSecond,
                                                    const video::SColor& minStartColor,
                                                    const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                                                    std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees) = 0;
    virtual IParticleSphereEmitter* createSphereEmitter(const core::vector3d<float>& center, float radius,
                                                        const core::vector3d<float>& direction,
                                                        std::uint32_t minParticlesPerSecond,
                                                        std::uint32_t maxParticlesPerSecond,
                                                        const video::SColor& minStartColor,
                                                        const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                                                        std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees) = 0;
    // Four flags in a row: attract comes first, then one for each axis, so true, true, false, true
    // clears the Y flag.
    virtual IParticleAttractionAffector* createAttractionAffector(const core::vector3d<float>& point, float speed,
                                                                  bool attract, bool affectX, bool affectY,
                                                                  bool affectZ) = 0;
    virtual IParticleFadeOutAffector* createFadeOutParticleAffector(const video::SColor& targetColor,
                                                                    std::uint32_t fadeOutTime) = 0;
    virtual IParticleGravityAffector* createGravityAffector(const core::vector3d<float>& gravity,
                                                            std::uint32_t timeForceLost) = 0;
    virtual IParticleRotationAffector* createRotationAffector(const core::vector3d<float>& speed,
                                                              const core::vector3d<float>& pivotPoint) = 0;
    virtual IParticleSizeAffector* createSizeAffector(float targetSize, float variation, std::uint32_t growForTime,
                                                      std::uint32_t fadeForTime) = 0;
    // Time comes first here, while createSizeAffector puts its floats first. Swapped arguments
    // still compile: (0.5f, 1000) arrives as a time of 0 ms and a variation of 1000.
    virtual IParticleSpinAffector* createSpinAffector(std::uint32_t spinTime, float variation) = 0;

    // Gives a count alone; this interface adds no access to the particles themselves.
    virtual std::uint32_t getNumberOfParticles() const = 0;
    virtual void setBillboardType(E_PARTICLE_BILLBOARD_TYPE type) = 0;
    // Like the size, global and billboard settings, this has no getter here, so a caller that
    // wants to restore a value must remember it.
    virtual void setTransparency(float transparency) = 0;

protected:
    // Protected, so outside code cannot delete a node through this interface and has to release
    // its reference instead.
    ~IParticleSystemSceneNode() override = default;
};

} // namespace scene
} // namespace korin
