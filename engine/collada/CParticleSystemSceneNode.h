#pragma once
// The Collada particle-system node: one per emitter instance of a scene. It builds a particle
// system from the file's emitter record, connects the colour and texture tracks of its
// material, binds the force nodes under the scene nodes its instance names, advances the system
// with the scene's animation time and draws the particles in one draw call.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/ps/IParticleContext.h"
#include "engine/ps/SParticle.h"

namespace korin {
namespace scene {
class CMeshBuffer;
}
namespace video {
class IBuffer;
class IVideoDriver;
} // namespace video
namespace collada {

class CAnimationBlock;
struct SEmitter;
namespace particle_system {
class CForceSceneNode;
}

class CParticleSystemSceneNode : public scene::ISceneNode, public collada::IObject
{
public:
    typedef ps::IParticleSystem<ps::SParticle> System;

    // Registers itself with the root; culled by its box.
    CParticleSystemSceneNode(const CColladaDatabase& database, SEmitter& emitter,
                             res::vector<res::String>* forceNodeNames, CRootSceneNode* root);
    // A node built by hand, without record or particle system, under that UID.
    CParticleSystemSceneNode(const CColladaDatabase& database, const char* uid);

    // Builds the particle system (billboards or one mesh per particle) and fills its
    // parameters from the emitter record.
    virtual void initParticleSystem(video::IVideoDriver* driver, bool billboard);
    virtual std::uint32_t getParticleCount() const;
    // The mesh a system of meshes draws once per particle (after initParticleSystem with
    // billboard false): its triangles and the attributes it stores in their usual layout are
    // copied into a template, with an index list repeated for as many particles as 16-bit
    // indices reach. Without a usable mesh the system simulates but draws nothing (one log
    // line says why).
    virtual void setParticleMesh(boost::intrusive_ptr<scene::CMeshBuffer> mesh);
    // Connects the material's tracks and (re)starts the system.
    virtual void init();
    // Binds the forces under the scene nodes the instance names.
    virtual void attach(scene::ISceneNode* root);

    void onAnimate(std::uint32_t timeMs) override;
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // The particles' world box moved by minus the node's translation.
    const core::aabbox3d<float>& getBoundingBox() const override;
    const core::aabbox3d<float>& getTransformedBoundingBox() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_PARTICLE_SYSTEM; }
    const char* getUID() const override;
    ISceneNode* clone() override { return nullptr; }
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    std::uint32_t getMaterialCount() const override { return static_cast<std::uint32_t>(Materials.size()); }

    // The storage of a named parameter of the particle system; null without one.
    virtual void* getParameter(const char* name);
    // Appends a material of the instance's bindings.
    void addMaterial(const boost::intrusive_ptr<video::CMaterial>& material);
    System* getParticleSystem() const { return ParticleSystem; }
    bool isBillboard() const { return Billboard; }
    std::uint32_t getLastTime() const { return LastTime; }
    // The mesh copied once per particle (the shared quad for billboards); null when none.
    const boost::intrusive_ptr<scene::CMeshBuffer>& getTemplateMesh() const { return TemplateMesh; }
    // How many particles one draw shows: the index list's length in template copies.
    std::int32_t getDrawCapacity() const;

    // The process-wide billboard template and the shared index buffer, and the quads it holds.
    static const boost::intrusive_ptr<scene::CMeshBuffer>& getBillboardMeshBuffer();
    static const boost::intrusive_ptr<video::IBuffer>& getBillboardIndexBuffer();
    static std::int32_t getBillboardMaxParticles();
    // Lets go of the shared template and index buffer (nodes keep what they hold).
    static void releaseBillboardBuffers();
    // The most quads one draw reaches through 16-bit indices.
    static constexpr std::int32_t MaxBillboardQuads = 16384;

    // Kept by the force nodes: which of them were bound here, one entry per binding.
    void onForceBound(particle_system::CForceSceneNode* force);
    void onForceGone(particle_system::CForceSceneNode* force, void* target);

protected:
    ~CParticleSystemSceneNode() override;

private:
    void buildBillboardTemplate(video::IVideoDriver* driver);
    void growBillboardIndices(video::IVideoDriver* driver, std::int32_t quads);

    System* ParticleSystem = nullptr;
    boost::intrusive_ptr<scene::CMeshBuffer> TemplateMesh;
    // A system of meshes: its own index list and the particles it holds copies for.
    boost::intrusive_ptr<video::IBuffer> MeshIndices;
    std::int32_t MeshCapacity = 0;
    bool Billboard = false;
    video::IVideoDriver* Driver = nullptr;
    std::uint32_t OutputMask = 0;
    std::uint32_t LastTime = 0;
    core::CMatrix4<float>* ViewMatrix = nullptr;
    core::aabbox3d<float>* BBox = nullptr;
    SEmitter* Emitter = nullptr;
    res::vector<res::String>* ForceNodeNames = nullptr;
    CRootSceneNode* Root = nullptr;
    std::vector<boost::intrusive_ptr<video::CMaterial>> Materials;
    bool HasTextureTransform = false;
    std::uint16_t DiffuseColorParameter = 0xFFFF;
    boost::intrusive_ptr<CAnimationBlock> AnimationBlock;
    std::vector<particle_system::CForceSceneNode*> BoundForces;
    mutable core::aabbox3d<float> LocalBox;
    mutable core::aabbox3d<float> WorldBox;
};

} // namespace collada
} // namespace korin
