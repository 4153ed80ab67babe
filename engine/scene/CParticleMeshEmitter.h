/*
 * Declares two emitter interfaces and the two classes behind them, which share one template base
 * for the normal-direction settings, the buffer number and the vertex counts. The rates, colours,
 * life times and angle go on to CParticleEmitterBase and are read back through its Emission
 * member. A mesh or node arrives through the constructor or its setter, and countVertices turns
 * the mesh into the counts. The particle system node reads the settings back through the getters
 * when it clones an emitter, so a new constructor argument needs a getter and a place in that
 * clone code.
 */
#pragma once
// The emitters over the vertices of a mesh, and of the frame-0 mesh of an animated mesh scene
// node. They keep their mesh, its per-buffer vertex counts and their settings; this engine
// emits nothing from them.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/scene/CParticleEmitterBase.h"

namespace korin {
namespace scene {

// Declared by name alone, which is enough for the pointers below. Code that copies or destroys an
// intrusive_ptr to one of these needs the matching intrusive_ptr_add_ref and intrusive_ptr_release
// in view.
class IMesh;
class IAnimatedMesh;
class IAnimatedMeshSceneNode;

// Answers getType itself, so an implementing class reports EPET_MESH without code of its own. The
// particle node's cloneEmitter switches on that value before it casts to the concrete class.
class IParticleMeshEmitter : public IParticleEmitter
{
public:
    // Takes a counted pointer, unlike the node emitter below, which is given a plain one.
    virtual void setMesh(const boost::intrusive_ptr<const IMesh>& mesh) = 0;
    virtual void setUseNormalDirection(bool useNormalDirection) = 0;
    virtual void setNormalDirectionModifier(float modifier) = 0;
    virtual void setEveryMeshVertex(bool everyMeshVertex) = 0;
    virtual const boost::intrusive_ptr<const IMesh>& getMesh() const = 0;
    virtual bool isUsingNormalDirection() const = 0;
    virtual float getNormalDirectionModifier() const = 0;
    virtual bool getEveryMeshVertex() const = 0;
    virtual bool getUseNormalDirection() const = 0;
    virtual std::int32_t getMBNumber() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_MESH; }
};

// The counterpart for an animated mesh scene node, told apart by EPET_ANIMATED_MESH. It shares no
// interface with the mesh emitter beyond IParticleEmitter, so code that handles both must treat
// them one by one.
class IParticleAnimatedMeshSceneNodeEmitter : public IParticleEmitter
{
public:
    // A plain pointer: passing the node hands over no reference, and the caller stays responsible
    // for its life.
    virtual void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) = 0;
    virtual void setUseNormalDirection(bool useNormalDirection) = 0;
    virtual void setNormalDirectionModifier(float modifier) = 0;
    virtual void setEveryMeshVertex(bool everyMeshVertex) = 0;
    virtual IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const = 0;
    virtual bool isUsingNormalDirection() const = 0;
    virtual float getNormalDirectionModifier() const = 0;
    virtual bool getEveryMeshVertex() const = 0;
    virtual bool getUseNormalDirection() const = 0;
    virtual std::int32_t getMBNumber() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_ANIMATED_MESH; }
};

// The settings and vertex counts the two mesh emitters keep for an emission over vertices.
template <class Interface> class CParticleVertexEmitterBase : public CParticleEmitterBase<Interface>
{
public:
    // No emission over mesh vertices: nothing is handed out and no time gathers.
    std::uint32_t emitt(std::uint32_t, std::uint32_t, SParticle*&) override { return 0; }
    // This setter and the two after it just store their value. The counts come from the mesh
    // alone, so nothing has to be counted again.
    void setUseNormalDirection(bool useNormalDirection) override { UseNormalDirection = useNormalDirection; }
    void setNormalDirectionModifier(float modifier) override { NormalDirectionModifier = modifier; }
    void setEveryMeshVertex(bool everyMeshVertex) override { EveryMeshVertex = everyMeshVertex; }
    bool isUsingNormalDirection() const override { return UseNormalDirection; }
    float getNormalDirectionModifier() const override { return NormalDirectionModifier; }
    bool getEveryMeshVertex() const override { return EveryMeshVertex; }
    // Gives the same flag as isUsingNormalDirection; the particle node's clone code reads it under
    // this name.
    bool getUseNormalDirection() const override { return UseNormalDirection; }
    // The buffer number the emitter was given, not the buffer count.
    std::int32_t getMBNumber() const override { return MBNumber; }

    // Stays 0 until a mesh has been counted.
    std::uint32_t getMeshBufferCount() const { return MBCount; }
    // Refers to the emitter's own list: it must not be used after the emitter is gone, and a later
    // count shows through it.
    const std::vector<std::uint32_t, core::SAllocator<std::uint32_t>>& getVertexPerMeshBufferList() const
    {
        return VertexPerMeshBufferList;
    }
    std::uint32_t getTotalVertices() const { return TotalVertices; }

protected:
    // Passes the emission settings to CParticleEmitterBase and stores the rest. It is given no
    // mesh, so the counts start at 0 with an empty list, and counting is left to the derived class
    // that has the mesh.
    CParticleVertexEmitterBase(bool useNormalDirection, const core::vector3d<float>& direction,
                               float normalDirectionModifier, std::int32_t mbNumber, bool everyMeshVertex,
                               std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                               const video::SColor& minStartColor, const video::SColor& maxStartColor,
                               std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
        : CParticleEmitterBase<Interface>(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                          maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees),
          UseNormalDirection(useNormalDirection), NormalDirectionModifier(normalDirectionModifier),
          MBNumber(mbNumber), EveryMeshVertex(everyMeshVertex)
    {
    }

    // Records the buffer count and each buffer's vertex count of `mesh` (none for null).
    void countVertices(const IMesh* mesh);

    bool UseNormalDirection;
    float NormalDirectionModifier;
    // Comes from the constructor argument; the interfaces offer a getter but no setter for it.
    std::int32_t MBNumber;
    bool EveryMeshVertex;
    // Taken from the mesh, whereas MBNumber is whatever the caller passed; neither is checked
    // against the other in this header.
    std::uint32_t MBCount = 0;
    // The allocator is part of the vector's type, so a reference to this list has to name
    // core::SAllocator as well.
    std::vector<std::uint32_t, core::SAllocator<std::uint32_t>> VertexPerMeshBufferList;
    std::uint32_t TotalVertices = 0;
};

// Emits for a plain mesh and owns a share of it, so the mesh lives at least as long as the emitter
// refers to it.
class CParticleMeshEmitter : public CParticleVertexEmitterBase<IParticleMeshEmitter>
{
public:
    CParticleMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
                         const core::vector3d<float>& direction, float normalDirectionModifier, std::int32_t mbNumber,
                         bool everyMeshVertex, std::uint32_t minParticlesPerSecond,
                         std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                         const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                         std::int32_t maxAngleDegrees);

    void setMesh(const boost::intrusive_ptr<const IMesh>& mesh) override;
    const boost::intrusive_ptr<const IMesh>& getMesh() const override { return Mesh; }
    // This getter and the next two are not in IParticleMeshEmitter, so a caller needs the concrete
    // class to read them, as cloneEmitter does after its dynamic_cast.
    virtual std::uint32_t getMinLifeTime() const { return Emission.MinLifeTime; }
    virtual std::uint32_t getMaxLifeTime() const { return Emission.MaxLifeTime; }
    virtual std::int32_t getMaxAngleDegrees() const { return Emission.MaxAngleDegrees; }

private:
    // Points to a const mesh, so the emitter cannot change it. Cloning passes this pointer on
    // instead of copying the mesh.
    boost::intrusive_ptr<const IMesh> Mesh;
};

// Emits for an animated mesh scene node. It keeps counted references to the two meshes but a plain
// pointer to the node they come from.
class CParticleAnimatedMeshSceneNodeEmitter : public CParticleVertexEmitterBase<IParticleAnimatedMeshSceneNodeEmitter>
{
public:
    // The node is not held: it must outlive the emitter.
    CParticleAnimatedMeshSceneNodeEmitter(IAnimatedMeshSceneNode* node, bool useNormalDirection,
                                          const core::vector3d<float>& direction, float normalDirectionModifier,
                                          std::int32_t mbNumber, bool everyMeshVertex,
                                          std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                                          const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                          std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                          std::int32_t maxAngleDegrees);

    // Takes the node's animated mesh and that mesh's frame 0 (detail 255, no loop range), whose
    // vertices it counts.
    void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) override;
    // May be null; the clone code checks for that before it copies the node.
    IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const override { return Node; }
    virtual std::uint32_t getMinLifeTime() const { return Emission.MinLifeTime; }
    virtual std::uint32_t getMaxLifeTime() const { return Emission.MaxLifeTime; }
    virtual std::int32_t getMaxAngleDegrees() const { return Emission.MaxAngleDegrees; }

    const boost::intrusive_ptr<IAnimatedMesh>& getAnimatedMesh() const { return AnimatedMesh; }
    const boost::intrusive_ptr<IMesh>& getBaseMesh() const { return BaseMesh; }

private:
    // Not counted. In a cloned particle system the system itself keeps the node alive through its
    // EmitterMeshNode.
    IAnimatedMeshSceneNode* Node = nullptr;
    boost::intrusive_ptr<IAnimatedMesh> AnimatedMesh;
    // Counted separately from AnimatedMesh, so the frame stays valid on its own.
    boost::intrusive_ptr<IMesh> BaseMesh;
};

} // namespace scene
} // namespace korin
