#pragma once
// The generic particle-system node: it runs its emitter and then its affectors in list order
// once per animation step on the engine clock, moves and ages its particles and keeps their
// bounding box in node space. It registers for drawing while it holds particles but draws
// nothing: no vertex data is built.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/scene/IParticleSystemSceneNode.h"

namespace korin {
namespace scene {

class CParticleSystemSceneNode : public IParticleSystemSceneNode
{
public:
    // The most live particles a node holds; an emission beyond is left out.
    static constexpr std::uint32_t MaxParticles = 16250;

    // The first argument is not used. The rotation is Euler angles in radians.
    CParticleSystemSceneNode(bool createDefaultEmitter, std::int32_t id, const core::vector3d<float>& position,
                             const core::vector3d<float>& rotation, const core::vector3d<float>& scale);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    bool onRegisterSceneNode() override;
    // Runs the base's animation, then a simulation step on the engine clock unless it is stopped.
    void onAnimate(std::uint32_t timeMs) override;
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    std::uint32_t getMaterialCount() const override { return 1; }
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_PARTICLE_SYSTEM; }
    ISceneNode* clone() override;

    void setParticleSize(const core::dimension2d<float>& size) override { ParticleSize = size; }
    void setParticlesAreGlobal(bool global) override { ParticlesAreGlobal = global; }
    IParticleEmitter* getEmitter() override { return Emitter; }
    void setEmitter(IParticleEmitter* emitter) override;
    void addAffector(IParticleAffector* affector) override;
    void removeAllAffectors() override;
    IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3d<float>& direction,
        float normalDirectionModifier, std::int32_t mbNumber, bool everyMeshVertex,
        std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
        const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
        std::int32_t maxAngleDegrees) override;
    IParticleBoxEmitter* createBoxEmitter(const core::aabbox3d<float>& box, const core::vector3d<float>& direction,
                                          std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                                          const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                          std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                          std::int32_t maxAngleDegrees) override;
    IParticleCylinderEmitter* createCylinderEmitter(const core::vector3d<float>& center, float radius,
                                                    const core::vector3d<float>& normal, float length,
                                                    bool outlineOnly, const core::vector3d<float>& direction,
                                                    std::uint32_t minParticlesPerSecond,
                                                    std::uint32_t maxParticlesPerSecond,
                                                    const video::SColor& minStartColor,
                                                    const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                                                    std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees) override;
    IParticleMeshEmitter* createMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
                                            const core::vector3d<float>& direction, float normalDirectionModifier,
                                            std::int32_t mbNumber, bool everyMeshVertex,
                                            std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                                            const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                            std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                            std::int32_t maxAngleDegrees) override;
    IParticleEmitter* createPointEmitter(const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                                         std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                                         const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                                         std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees) override;
    IParticleRingEmitter* createRingEmitter(const core::vector3d<float>& center, float radius, float ringThickness,
                                            const core::vector3d<float>& direction,
                                            std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                                            const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                            std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                            std::int32_t maxAngleDegrees) override;
    IParticleSphereEmitter* createSphereEmitter(const core::vector3d<float>& center, float radius,
                                                const core::vector3d<float>& direction,
                                                std::uint32_t minParticlesPerSecond,
                                                std::uint32_t maxParticlesPerSecond,
                                                const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                                std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                                std::int32_t maxAngleDegrees) override;
    IParticleAttractionAffector* createAttractionAffector(const core::vector3d<float>& point, float speed,
                                                          bool attract, bool affectX, bool affectY,
                                                          bool affectZ) override;
    IParticleFadeOutAffector* createFadeOutParticleAffector(const video::SColor& targetColor,
                                                            std::uint32_t fadeOutTime) override;
    IParticleGravityAffector* createGravityAffector(const core::vector3d<float>& gravity,
                                                    std::uint32_t timeForceLost) override;
    IParticleRotationAffector* createRotationAffector(const core::vector3d<float>& speed,
                                                      const core::vector3d<float>& pivotPoint) override;
    IParticleSizeAffector* createSizeAffector(float targetSize, float variation, std::uint32_t growForTime,
                                              std::uint32_t fadeForTime) override;
    IParticleSpinAffector* createSpinAffector(std::uint32_t spinTime, float variation) override;
    std::uint32_t getNumberOfParticles() const override { return static_cast<std::uint32_t>(Particles.size()); }
    void setBillboardType(E_PARTICLE_BILLBOARD_TYPE type) override { BillboardType = type; }
    void setTransparency(float transparency) override { Transparency = transparency; }

    // The one material slot, whatever the index.
    virtual boost::intrusive_ptr<video::CMaterial>& getMaterial(std::uint32_t index);

    // One simulation step at `now` ms: emission, affectors, ageing and movement, the box.
    void doParticleSystem(std::uint32_t now);
    // Does nothing: no vertex data is kept.
    void reallocateBuffers() {}

    typedef std::vector<SParticle, core::SAllocator<SParticle>> ParticleArray;
    typedef std::vector<IParticleAffector*, core::SAllocator<IParticleAffector*>> AffectorList;
    const ParticleArray& getParticles() const { return Particles; }
    const AffectorList& getAffectors() const { return Affectors; }
    const core::dimension2d<float>& getParticleSize() const { return ParticleSize; }
    bool getParticlesAreGlobal() const { return ParticlesAreGlobal; }
    E_PARTICLE_BILLBOARD_TYPE getBillboardType() const { return BillboardType; }
    float getTransparency() const { return Transparency; }
    std::uint32_t getLastEmitTime() const { return LastEmitTime; }

protected:
    ~CParticleSystemSceneNode() override;

private:
    // A copy of the emitter through the create operations, from its getters; null for none.
    IParticleEmitter* cloneEmitter(CParticleSystemSceneNode* into) const;
    // Takes the emitter's new particles, turned into the node's frame.
    void takeParticles(std::uint32_t now, std::uint32_t timeDifference);
    // Removes the particles past their end time, keeping the order of the others, and moves them.
    void ageAndMove(std::uint32_t now, std::uint32_t timeDifference);

    AffectorList Affectors;
    IParticleEmitter* Emitter = nullptr;
    ParticleArray Particles;
    core::dimension2d<float> ParticleSize;
    // 0 until the first step.
    std::uint32_t LastEmitTime = 0;
    core::aabbox3d<float> Box;
    boost::intrusive_ptr<video::CMaterial> Material;
    E_PARTICLE_BILLBOARD_TYPE BillboardType = EPBT_DEFAULT;
    bool ParticlesAreGlobal = true;
    float Transparency = 1.0f;
    // The copy of the mesh node a cloned animated-mesh emitter works on: its emitter holds no
    // reference, so the node that made the copy keeps it alive.
    ISceneNode* EmitterMeshNode = nullptr;
};

} // namespace scene
} // namespace korin
