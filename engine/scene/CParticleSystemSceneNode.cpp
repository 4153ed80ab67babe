/*
 * Runs a particle system as a scene node. Each animation step takes new particles from the
 * emitter, lets the affectors change the living ones, removes the expired, moves the rest and
 * rebuilds the bounding box around them. The node shares ownership of its emitter and affectors by
 * grab and drop, while the create methods return objects that are not yet attached. Reading
 * attributes and cloning both build emitters through those create methods, and registration hands
 * the node to the scene manager while it has particles.
 */
#include "engine/scene/CParticleSystemSceneNode.h"

#include <algorithm>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CParticleAttractionAffector.h"
#include "engine/scene/CParticleBoxEmitter.h"
#include "engine/scene/CParticleCylinderEmitter.h"
#include "engine/scene/CParticleFadeOutAffector.h"
#include "engine/scene/CParticleGravityAffector.h"
#include "engine/scene/CParticleMeshEmitter.h"
#include "engine/scene/CParticlePointEmitter.h"
#include "engine/scene/CParticleRingEmitter.h"
#include "engine/scene/CParticleRotationAffector.h"
#include "engine/scene/CParticleSizeAffector.h"
#include "engine/scene/CParticleSphereEmitter.h"
#include "engine/scene/CParticleSpinAffector.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMeshSceneNode.h"
#include "engine/video/CMaterial.h"

namespace korin {
namespace scene {

// The position of a name is its EPET_ value: saving passes the type as an index, and reading
// compares the index with the enum. Keep the order in step with the enum and the null at the end.
const char* const ParticleEmitterTypeNames[] = {"Point", "AnimatedMesh", "Box", "Cylinder", "Mesh", "Ring", "Sphere",
                                                nullptr};

// Bound to the EPAT_ values in the same way, with "None" for an entry that creates nothing.
const char* const ParticleAffectorTypeNames[] = {"None", "Attract", "FadeOut", "Gravity", "Rotate", "Size", "Spin",
                                                 nullptr};

namespace {

// Lets the constructor's initialiser list turn Euler angles into the quaternion the base class
// takes.
core::quaternion rotationFromEuler(const core::vector3d<float>& radians)
{
    core::quaternion q;
    q.set(radians);
    return q;
}

// The box transformed exactly by a matrix: each output axis starts at the translation and adds,
// per input axis, the smaller and the larger of the matrix element times the box's two edges.
core::aabbox3d<float> transformBoxExactly(const core::CMatrix4<float>& m, const core::aabbox3d<float>& box)
{
    const float min[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const float max[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    float newMin[3];
    float newMax[3];
    for (int i = 0; i < 3; ++i)
    {
        // Elements 12 to 14 are the translation, to which the loop adds the scaled edges.
        newMin[i] = newMax[i] = m[12 + i];
        for (int j = 0; j < 3; ++j)
        {
            // Element 4 * j + i is what input axis j contributes to output axis i.
            const float a = m[4 * j + i] * min[j];
            const float b = m[4 * j + i] * max[j];
            // A negative element swaps the roles of the edges: -2 with edges -1 and 3 gives 2 and
            // -6, so the minimum takes -6 and the maximum 2.
            if (a < b)
            {
                newMin[i] += a;
                newMax[i] += b;
            }
            else
            {
                newMin[i] += b;
                newMax[i] += a;
            }
        }
    }
    return core::aabbox3d<float>(newMin[0], newMin[1], newMin[2], newMax[0], newMax[1], newMax[2]);
}

} // namespace

// The unnamed flag has no effect. The box starts as a cube of side 2 about the origin and keeps
// that size until the first step that has particles.
CParticleSystemSceneNode::CParticleSystemSceneNode(bool, std::int32_t id, const core::vector3d<float>& position,
                                                   const core::vector3d<float>& rotation,
                                                   const core::vector3d<float>& scale)
    : IParticleSystemSceneNode(id, position, rotationFromEuler(rotation), scale), ParticleSize(5.0f, 5.0f),
      Box(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f)
{
}

CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
    setEmitter(nullptr);
    removeAllAffectors();
    Material = nullptr;
    // Released after the emitter, because a cloned animated mesh emitter points at this node
    // without holding a reference.
    if (EmitterMeshNode)
        EmitterMeshNode->drop();
}

// There is one material, so the index is ignored.
boost::intrusive_ptr<video::CMaterial> CParticleSystemSceneNode::getMaterial(std::uint32_t) const { return Material; }

// Returns the member by reference, so a caller can replace the material through it.
boost::intrusive_ptr<video::CMaterial>& CParticleSystemSceneNode::getMaterial(std::uint32_t) { return Material; }

void CParticleSystemSceneNode::render(void*) {}

// Takes a reference of its own, so whoever created the emitter must still drop theirs. Null just
// releases the current one.
void CParticleSystemSceneNode::setEmitter(IParticleEmitter* emitter)
{
    // The same emitter again changes no counts.
    if (emitter == Emitter)
        return;
    // Grabbed before the old one is dropped, in case the old emitter is what keeps the new one
    // alive.
    if (emitter)
        emitter->grab();
    if (Emitter)
        Emitter->drop();
    Emitter = emitter;
}

// Takes its own reference and ignores null. Duplicates are not filtered: an affector added twice
// runs twice per step and is dropped twice on removal.
void CParticleSystemSceneNode::addAffector(IParticleAffector* affector)
{
    if (!affector)
        return;
    affector->grab();
    Affectors.push_back(affector);
}

void CParticleSystemSceneNode::removeAllAffectors()
{
    AffectorList affectors;
    // Empties the member first, so the node no longer lists an affector by the time it is dropped.
    affectors.swap(Affectors);
    for (IParticleAffector* affector : affectors)
        affector->drop();
}

// ---- Create operations ------------------------------------------------------------------------

IParticleAnimatedMeshSceneNodeEmitter* CParticleSystemSceneNode::createAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3d<float>& direction,
    float normalDirectionModifier, std::int32_t mbNumber, bool everyMeshVertex, std::uint32_t minParticlesPerSecond,
    std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
{
    // Not attached to this node: the caller passes the result to setEmitter and then drops its own
    // reference. The other emitter create methods work the same way.
    return new CParticleAnimatedMeshSceneNodeEmitter(node, useNormalDirection, direction, normalDirectionModifier,
                                                     mbNumber, everyMeshVertex, minParticlesPerSecond,
                                                     maxParticlesPerSecond, minStartColor, maxStartColor,
                                                     minLifeTime, maxLifeTime, maxAngleDegrees);
}

IParticleBoxEmitter* CParticleSystemSceneNode::createBoxEmitter(
    const core::aabbox3d<float>& box, const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
    std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
{
    return new CParticleBoxEmitter(box, direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                   maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

IParticleCylinderEmitter* CParticleSystemSceneNode::createCylinderEmitter(
    const core::vector3d<float>& center, float radius, const core::vector3d<float>& normal, float length,
    bool outlineOnly, const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
    std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
{
    return new CParticleCylinderEmitter(center, radius, normal, length, outlineOnly, direction, minParticlesPerSecond,
                                        maxParticlesPerSecond, minStartColor, maxStartColor, minLifeTime,
                                        maxLifeTime, maxAngleDegrees);
}

IParticleMeshEmitter* CParticleSystemSceneNode::createMeshEmitter(
    const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection, const core::vector3d<float>& direction,
    float normalDirectionModifier, std::int32_t mbNumber, bool everyMeshVertex, std::uint32_t minParticlesPerSecond,
    std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
{
    // The mesh travels as a counted pointer, so the caller may release its own afterwards.
    return new CParticleMeshEmitter(mesh, useNormalDirection, direction, normalDirectionModifier, mbNumber,
                                    everyMeshVertex, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                    maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

IParticleEmitter* CParticleSystemSceneNode::createPointEmitter(
    const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor, std::uint32_t minLifeTime,
    std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
{
    return new CParticlePointEmitter(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                     maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

IParticleRingEmitter* CParticleSystemSceneNode::createRingEmitter(
    const core::vector3d<float>& center, float radius, float ringThickness, const core::vector3d<float>& direction,
    std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
    std::int32_t maxAngleDegrees)
{
    return new CParticleRingEmitter(center, radius, ringThickness, direction, minParticlesPerSecond,
                                    maxParticlesPerSecond, minStartColor, maxStartColor, minLifeTime, maxLifeTime,
                                    maxAngleDegrees);
}

IParticleSphereEmitter* CParticleSystemSceneNode::createSphereEmitter(
    const core::vector3d<float>& center, float radius, const core::vector3d<float>& direction,
    std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
    std::int32_t maxAngleDegrees)
{
    return new CParticleSphereEmitter(center, radius, direction, minParticlesPerSecond, maxParticlesPerSecond,
                                      minStartColor, maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

IParticleAttractionAffector* CParticleSystemSceneNode::createAttractionAffector(const core::vector3d<float>& point,
                                                                                float speed, bool attract,
                                                                                bool affectX, bool affectY,
                                                                                bool affectZ)
{
    // The affector create methods also return an unattached object: add it with addAffector, then
    // drop the creating reference, as deserializeAttributes does.
    return new CParticleAttractionAffector(point, speed, attract, affectX, affectY, affectZ);
}

IParticleFadeOutAffector* CParticleSystemSceneNode::createFadeOutParticleAffector(const video::SColor& targetColor,
                                                                                  std::uint32_t fadeOutTime)
{
    return new CParticleFadeOutAffector(targetColor, fadeOutTime);
}

IParticleGravityAffector* CParticleSystemSceneNode::createGravityAffector(const core::vector3d<float>& gravity,
                                                                          std::uint32_t timeForceLost)
{
    return new CParticleGravityAffector(gravity, timeForceLost);
}

IParticleRotationAffector* CParticleSystemSceneNode::createRotationAffector(const core::vector3d<float>& speed,
                                                                            const core::vector3d<float>& pivotPoint)
{
    // Speed comes before the pivot. Both are vectors, so swapped arguments would still compile.
    return new CParticleRotationAffector(speed, pivotPoint);
}

IParticleSizeAffector* CParticleSystemSceneNode::createSizeAffector(float targetSize, float variation,
                                                                    std::uint32_t growForTime,
                                                                    std::uint32_t fadeForTime)
{
    // Both times are in milliseconds, since they are compared with differences of the engine
    // clock.
    return new CParticleSizeAffector(targetSize, variation, growForTime, fadeForTime);
}

IParticleSpinAffector* CParticleSystemSceneNode::createSpinAffector(std::uint32_t spinTime, float variation)
{
    return new CParticleSpinAffector(spinTime, variation);
}

// ---- Simulation -------------------------------------------------------------------------------

void CParticleSystemSceneNode::onAnimate(std::uint32_t timeMs)
{
    ISceneNode::onAnimate(timeMs);
    // The simulation follows the engine clock, not the scene's time, and rests while it stands.
    if (os::Timer::isStopped())
        return;
    doParticleSystem(os::Timer::getTime());
}

// Performs one step, and the order matters. New particles come first, so the affectors see them in
// the step of their birth, which is when size and spin draw their variations. Moving comes last,
// so velocities changed by the affectors already count.
void CParticleSystemSceneNode::doParticleSystem(std::uint32_t now)
{
    if (LastEmitTime == 0)
    {
        // The first step only starts the clock (and a time of 0 leaves it unstarted).
        LastEmitTime = now;
        return;
    }
    // Unsigned, so it survives a wrap of the clock: 5 less 4294967295 gives 6.
    const std::uint32_t timeDifference = now - LastEmitTime;
    // Set before the returns below, so an idle stretch is not counted as one long step later.
    LastEmitTime = now;

    // A hidden node emits nothing, and the emitter is not told of the time that passes meanwhile.
    // Particles already alive go on ageing and moving.
    if (Emitter && isVisible() && Emitter->getMaxParticlesPerSecond() != 0)
        takeParticles(now, timeDifference);
    // Without particles the box keeps its last value.
    if (Particles.empty())
        return;

    // Taken after the new particles were added, as adding can move the array that the affectors
    // are about to receive.
    const std::uint32_t count = static_cast<std::uint32_t>(Particles.size());
    // Runs in the order of adding, each affector working in place on what the one before it left.
    for (IParticleAffector* affector : Affectors)
        affector->affect(now, Particles.data(), count);

    // The box restarts as a point in the space the particles live in: the node's world position
    // for global particles, its own origin otherwise.
    const core::CMatrix4<float>& m = getAbsoluteTransformation();
    if (ParticlesAreGlobal)
        Box.reset(m[12], m[13], m[14]);
    else
        Box.reset(0.0f, 0.0f, 0.0f);
    // Adds each survivor's new position to the box, so the box must have been reset by now.
    ageAndMove(now, timeDifference);

    // Half the larger side: particles of 5 by 8 widen the box by 4 in each direction, since the
    // points added are their centres.
    const float margin = std::max(ParticleSize.Width, ParticleSize.Height) * 0.5f;
    Box.MinEdge -= core::vector3d<float>(margin, margin, margin);
    Box.MaxEdge += core::vector3d<float>(margin, margin, margin);

    if (ParticlesAreGlobal)
    {
        // Back into node space; a matrix that cannot be inverted collapses the box onto the origin.
        core::CMatrix4<float> inverse(core::EM4CONST_NOTHING);
        // The matrix known to be the identity is its own inverse, which saves the inversion.
        if (m.getDefinitelyIdentityMatrix())
            inverse = m;
        else if (!m.getInverse(inverse))
        {
            for (int i = 0; i < 16; ++i)
                inverse[i] = 0.0f;
        }
        Box = transformBoxExactly(inverse, Box);
    }
}

// Moves newly emitted particles into the node's own list, brings them into the right space and
// keeps to MaxParticles.
void CParticleSystemSceneNode::takeParticles(std::uint32_t now, std::uint32_t timeDifference)
{
    // Starts as null because an emitter that emits nothing may leave it untouched.
    SParticle* array = nullptr;
    const std::uint32_t offered = Emitter->emitt(now, timeDifference, array);
    if (offered == 0 || !array)
        return;
    // Clamping the size first keeps the unsigned difference from wrapping when the limit is below
    // the present count: with 120 particles and a limit of 100, the room is 0.
    const std::size_t room = MaxParticles - std::min<std::size_t>(Particles.size(), MaxParticles);
    // What does not fit is discarded and not kept for the next step.
    const std::size_t taken = std::min<std::size_t>(offered, room);
    const core::CMatrix4<float>& m = getAbsoluteTransformation();
    for (std::size_t i = 0; i < taken; ++i)
    {
        // A copy, since the array belongs to the emitter, which may fill it again on its next
        // call.
        SParticle particle = array[i];
        const core::vector3d<float> v = particle.startVelocity;
        // A velocity is turned and scaled but not shifted, so elements 12 to 14 are left out.
        particle.startVelocity = core::vector3d<float>(v.X * m[0] + v.Y * m[4] + v.Z * m[8],
                                                       v.X * m[1] + v.Y * m[5] + v.Z * m[9],
                                                       v.X * m[2] + v.Y * m[6] + v.Z * m[10]);
        // Global particles are fixed in world space at birth and no longer follow the node.
        // Otherwise the position stays relative to it.
        if (ParticlesAreGlobal)
        {
            const core::vector3d<float> p = particle.position;
            particle.position = core::vector3d<float>(p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12],
                                                      p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13],
                                                      p.X * m[2] + p.Y * m[6] + p.Z * m[10] + m[14]);
        }
        Particles.push_back(particle);
    }
}

void CParticleSystemSceneNode::ageAndMove(std::uint32_t now, std::uint32_t timeDifference)
{
    // One stable pass: the survivors move down over the dead ones in emission order, which is
    // what removing each dead particle by shifting the tail gives, without the quadratic cost.
    const float elapsed = static_cast<float>(timeDifference);
    // The next free place and the number of survivors so far. With A, B, C, D and B expired, C
    // moves to place 1 and D to place 2, and it ends at 3.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < Particles.size(); ++i)
    {
        // Strictly later: a particle whose end time equals now still lives through this step.
        if (now > Particles[i].endTime)
            continue;
        SParticle& particle = Particles[kept];
        // Until the first expired particle both places are the same, and no copy is needed.
        if (kept != i)
            particle = Particles[i];
        ++kept;
        // Velocities are in units per millisecond: 0.03 over a step of 20 ms moves a particle by
        // 0.6.
        particle.position += particle.velocity * elapsed;
        Box.addInternalPoint(particle.position);
    }
    // Cuts off the leftover tail. If none survived, the box remains a point until the margin is
    // added.
    Particles.resize(kept);
}

bool CParticleSystemSceneNode::onRegisterSceneNode()
{
    // A node without particles is not queued for drawing, yet the method returns true in both
    // cases.
    if (!Particles.empty() && SceneManager)
        SceneManager->registerNodeForRendering(this, Material, reinterpret_cast<void*>(1), ESNRP_AUTOMATIC, nullptr,
                                               CSceneManager::NodeRenderingLayer);
    return true;
}

// ---- Attributes -------------------------------------------------------------------------------

void CParticleSystemSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    // Written first, so that the base entries stand before "Emitter" and do not come between the
    // entries the reader expects in sequence.
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addBool("GlobalParticles", ParticlesAreGlobal, false);
    out->addFloat("ParticleWidth", ParticleSize.Width, false);
    out->addFloat("ParticleHeight", ParticleSize.Height, false);
    // Written even without an emitter, then as EPET_COUNT, because the reader looks for this entry
    // and rebuilds nothing if it is missing.
    out->addEnum("Emitter", Emitter ? static_cast<int>(Emitter->getType()) : static_cast<int>(EPET_COUNT),
                 ParticleEmitterTypeNames, false);
    if (Emitter)
        Emitter->serializeAttributes(out, options);
    for (IParticleAffector* affector : Affectors)
    {
        // Each affector is an "Affector" entry followed directly by its own attributes; the reader
        // walks the list by position and depends on that.
        out->addEnum("Affector", static_cast<int>(affector->getType()), ParticleAffectorTypeNames, false);
        affector->serializeAttributes(out, nullptr);
    }
    // An editor gets an empty entry to pick a new affector from.
    if (options && (options->Flags & io::EARWF_FOR_EDITOR))
        out->addEnum("Affector", static_cast<int>(EPAT_NONE), ParticleAffectorTypeNames, false);
}

// Reads the node's settings, then replaces the emitter and the affectors by newly created ones
// that read their own attributes.
void CParticleSystemSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    ParticlesAreGlobal = in->getBool("GlobalParticles");
    ParticleSize.Width = in->getFloat("ParticleWidth");
    ParticleSize.Height = in->getFloat("ParticleHeight");

    const std::int32_t emitterIndex = in->findAttribute("Emitter");
    // Without this entry the present emitter and affectors stay as they are.
    if (emitterIndex < 0)
        return;
    // The old emitter goes even if the type read below creates no new one. This also leaves the
    // member null for the direct assignment further down.
    setEmitter(nullptr);

    // Starting values for the create calls; the emitter then reads its own attributes over them.
    const core::vector3d<float> direction(0.0f, 0.03f, 0.0f);
    const video::SColor black(255, 0, 0, 0);
    const video::SColor white(255, 255, 255, 255);
    IParticleEmitter* emitter = nullptr;
    switch (in->getEnum("Emitter", ParticleEmitterTypeNames))
    {
    case EPET_POINT:
        emitter = createPointEmitter(direction, 5, 10, black, white, 2000, 4000, 0);
        break;
    case EPET_BOX:
        emitter = createBoxEmitter(core::aabbox3d<float>(-10.0f, 0.0f, -10.0f, 5.0f, 30.0f, 10.0f), direction, 5, 10,
                                   black, white, 2000, 4000, 0);
        break;
    default:
        // The other types are not re-created from attributes.
        break;
    }
    // The affector entries follow the "Emitter" entry and the emitter's own attributes. The
    // scan starts after the emitter's last attribute, but never before the "Emitter" entry: an
    // emitter that reads nothing (or finds no "MaxAngleDegrees") would otherwise send it back
    // to the base attributes and lose the affectors.
    std::int32_t index = emitterIndex + 1;
    if (emitter)
    {
        // Takes over the creating reference, so there is neither a grab nor a drop here, unlike
        // with setEmitter.
        Emitter = emitter;
        // With "Emitter" at 20 and the emitter's last attribute at 28, the scan starts at 29; an
        // emitter that returns -1 leaves it at 21.
        index = std::max(index, emitter->deserializeAttributes(0, in, nullptr) + 1);
    }

    // Done once the "Emitter" entry is known to exist, so the affectors read below replace the old
    // ones and do not add to them.
    removeAllAffectors();
    const video::SColor transparentBlack(0);
    while (index < in->getAttributeCount())
    {
        const char* name = in->getAttributeName(index);
        // The first entry of another name ends the list. The null test has to come first, as
        // strcmp must not be given null.
        if (!name || std::strcmp(name, "Affector") != 0)
            break;
        IParticleAffector* affector = nullptr;
        // Read by position, since several entries carry the name "Affector" and a lookup by name
        // could not tell them apart.
        switch (in->getEnum(index, ParticleAffectorTypeNames))
        {
        // The arguments here and in the next cases are starting values, given before the affector
        // reads its attributes.
        case EPAT_FADE_OUT: affector = createFadeOutParticleAffector(transparentBlack, 1000); break;
        case EPAT_GRAVITY: affector = createGravityAffector(core::vector3d<float>(0.0f, -0.03f, 0.0f), 1000); break;
        case EPAT_SIZE: affector = createSizeAffector(1.0f, 0.0f, 1000, 0); break;
        case EPAT_SPIN: affector = createSpinAffector(1000, 0.0f); break;
        default:
            // "None", attraction, rotation and unknown names are skipped.
            break;
        }
        // Steps past the "Affector" entry to the attributes that belong to it.
        ++index;
        if (affector)
        {
            // The returned index is where the next "Affector" entry is expected.
            index = affector->deserializeAttributes(index, in, options);
            addAffector(affector);
            // The list now holds its own reference, so the creating one is given up.
            affector->drop();
        }
    }
}

// ---- Cloning ----------------------------------------------------------------------------------

ISceneNode* CParticleSystemSceneNode::clone()
{
    // Builds the copy from this node's settings. The living particles are not copied here, so the
    // copy fills up from its own emitter. The caller receives the creating reference.
    CParticleSystemSceneNode* copy =
        new CParticleSystemSceneNode(false, ID, Position, core::vector3d<float>(0.0f, 0.0f, 0.0f), Scale);
    copy->cloneMembers(this);
    // A separate material, so a change to one node's material does not show on the other.
    if (Material)
        copy->Material = Material->clone();
    // The affectors are shared and not copied: changing one's settings changes both systems.
    for (IParticleAffector* affector : Affectors)
        copy->addAffector(affector);
    copy->ParticleSize = ParticleSize;
    // Carries the clock over, so the copy does not spend its first step on starting it.
    copy->LastEmitTime = LastEmitTime;
    copy->ParticlesAreGlobal = ParticlesAreGlobal;
    if (IParticleEmitter* emitter = cloneEmitter(copy))
    {
        // Takes a second reference, after which the creating one is dropped.
        copy->setEmitter(emitter);
        emitter->drop();
    }
    return copy;
}

// Builds a new emitter of the same class out of the values its getters return. The caller owns the
// returned reference; null means there was nothing to copy or the class was not recognised. For an
// animated mesh it also changes the target node, which has to keep the copied mesh node.
IParticleEmitter* CParticleSystemSceneNode::cloneEmitter(CParticleSystemSceneNode* into) const
{
    if (!Emitter)
        return nullptr;
    const IParticleEmitter& e = *Emitter;
    // The type picks the case and the cast confirms it. The cast is needed because life times and
    // angle are read from the concrete classes; an emitter of another class that reports the same
    // type falls through to the warning.
    switch (e.getType())
    {
    case EPET_POINT:
        if (auto* point = dynamic_cast<const CParticlePointEmitter*>(Emitter))
            return into->createPointEmitter(e.getDirection(), e.getMinParticlesPerSecond(),
                                            e.getMaxParticlesPerSecond(), e.getMinStartColor(), e.getMaxStartColor(),
                                            point->getMinLifeTime(), point->getMaxLifeTime(),
                                            point->getMaxAngleDegrees());
        break;
    case EPET_BOX:
        if (auto* box = dynamic_cast<const CParticleBoxEmitter*>(Emitter))
            return into->createBoxEmitter(box->getBox(), e.getDirection(), e.getMinParticlesPerSecond(),
                                          e.getMaxParticlesPerSecond(), e.getMinStartColor(), e.getMaxStartColor(),
                                          box->getMinLifeTime(), box->getMaxLifeTime(), box->getMaxAngleDegrees());
        break;
    case EPET_CYLINDER:
        if (auto* cylinder = dynamic_cast<const CParticleCylinderEmitter*>(Emitter))
            return into->createCylinderEmitter(cylinder->getCenter(), cylinder->getRadius(), cylinder->getNormal(),
                                               cylinder->getLength(), cylinder->getOutlineOnly(), e.getDirection(),
                                               e.getMinParticlesPerSecond(), e.getMaxParticlesPerSecond(),
                                               e.getMinStartColor(), e.getMaxStartColor(), cylinder->getMinLifeTime(),
                                               cylinder->getMaxLifeTime(), cylinder->getMaxAngleDegrees());
        break;
    case EPET_RING:
        if (auto* ring = dynamic_cast<const CParticleRingEmitter*>(Emitter))
            return into->createRingEmitter(ring->getCenter(), ring->getRadius(), ring->getRingThickness(),
                                           e.getDirection(), e.getMinParticlesPerSecond(),
                                           e.getMaxParticlesPerSecond(), e.getMinStartColor(), e.getMaxStartColor(),
                                           ring->getMinLifeTime(), ring->getMaxLifeTime(), ring->getMaxAngleDegrees());
        break;
    case EPET_SPHERE:
        if (auto* sphere = dynamic_cast<const CParticleSphereEmitter*>(Emitter))
            return into->createSphereEmitter(sphere->getCenter(), sphere->getRadius(), e.getDirection(),
                                             e.getMinParticlesPerSecond(), e.getMaxParticlesPerSecond(),
                                             e.getMinStartColor(), e.getMaxStartColor(), sphere->getMinLifeTime(),
                                             sphere->getMaxLifeTime(), sphere->getMaxAngleDegrees());
        break;
    case EPET_MESH:
        // The new emitter is given the same mesh pointer, not a copy of the mesh.
        if (auto* mesh = dynamic_cast<const CParticleMeshEmitter*>(Emitter))
            return into->createMeshEmitter(mesh->getMesh(), mesh->getUseNormalDirection(), e.getDirection(),
                                           mesh->getNormalDirectionModifier(), mesh->getMBNumber(),
                                           mesh->getEveryMeshVertex(), e.getMinParticlesPerSecond(),
                                           e.getMaxParticlesPerSecond(), e.getMinStartColor(), e.getMaxStartColor(),
                                           mesh->getMinLifeTime(), mesh->getMaxLifeTime(), mesh->getMaxAngleDegrees());
        break;
    case EPET_ANIMATED_MESH:
        if (auto* animated = dynamic_cast<const CParticleAnimatedMeshSceneNodeEmitter*>(Emitter))
        {
            // The copy works on its own copy of the mesh node, which the cloned particle node keeps.
            IAnimatedMeshSceneNode* meshNode = nullptr;
            // An emitter without a node is still copied, with null for its node.
            if (IAnimatedMeshSceneNode* source = animated->getAnimatedMeshSceneNode())
            {
                ISceneNode* copy = source->clone();
                meshNode = dynamic_cast<IAnimatedMeshSceneNode*>(copy);
                // A clone that is not an animated mesh node is released at once, and the new
                // emitter gets null.
                if (!meshNode && copy)
                    copy->drop();
                else if (meshNode)
                {
                    // Gives up a mesh node kept from before, so its reference is not lost by the
                    // assignment.
                    if (into->EmitterMeshNode)
                        into->EmitterMeshNode->drop();
                    // Takes over the reference that clone returned; the destructor drops it.
                    into->EmitterMeshNode = meshNode;
                }
            }
            // The emitter gets the plain pointer, which stays valid because the target node holds
            // the reference.
            return into->createAnimatedMeshSceneNodeEmitter(
                meshNode, animated->getUseNormalDirection(), e.getDirection(), animated->getNormalDirectionModifier(),
                animated->getMBNumber(), animated->getEveryMeshVertex(), e.getMinParticlesPerSecond(),
                e.getMaxParticlesPerSecond(), e.getMinStartColor(), e.getMaxStartColor(), animated->getMinLifeTime(),
                animated->getMaxLifeTime(), animated->getMaxAngleDegrees());
        }
        break;
    default:
        break;
    }
    // Reached through each break above, so both an unlisted type and a failed cast are reported.
    // The cloned system then simply has no emitter.
    os::Printer::log("Particle system clone: the emitter is of no known class and is not copied",
                     ELL_WARNING);
    return nullptr;
}

} // namespace scene
} // namespace korin
