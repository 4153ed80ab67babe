/*
 * Binds the two vertex-based emitters to their source, a mesh or an animated mesh node, and
 * records how many vertices each mesh buffer holds. Both constructors go through their setter,
 * which stores the source and then calls countVertices, so source and counts change together. The
 * counts are a snapshot: if buffers are added or resized later, the setter has to be called again.
 */
#include "engine/scene/CParticleMeshEmitter.h"

#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/IAnimatedMeshSceneNode.h"
#include "engine/scene/IMesh.h"
#include "engine/video/CVertexStreams.h"

namespace korin {
namespace scene {

template <class Interface> void CParticleVertexEmitterBase<Interface>::countVertices(const IMesh* mesh)
{
    VertexPerMeshBufferList.clear();
    TotalVertices = 0;
    MBCount = mesh ? mesh->getMeshBufferCount() : 0;
    for (std::uint32_t i = 0; i < MBCount; ++i)
    {
        const boost::intrusive_ptr<CMeshBuffer> buffer = mesh->getMeshBuffer(i);
        const std::uint32_t vertices =
            buffer && buffer->getVertexStreams() ? buffer->getVertexStreams()->getVertexCount() : 0;
        // A missing buffer or one without vertex streams is listed with 0 rather than skipped, so
        // entry i still belongs to mesh buffer i. Buffers of 100, 0 and 50 vertices give three
        // entries and a total of 150.
        VertexPerMeshBufferList.push_back(vertices);
        TotalVertices += vertices;
    }
}

// countVertices is defined in this source file, so other files cannot instantiate it themselves. A
// further interface used with this base needs its own line here, after the definition.
template class CParticleVertexEmitterBase<IParticleMeshEmitter>;
template class CParticleVertexEmitterBase<IParticleAnimatedMeshSceneNodeEmitter>;

CParticleMeshEmitter::CParticleMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
                                           const core::vector3d<float>& direction, float normalDirectionModifier,
                                           std::int32_t mbNumber, bool everyMeshVertex,
                                           std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                                           const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                           std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                           std::int32_t maxAngleDegrees)
    : CParticleVertexEmitterBase(useNormalDirection, direction, normalDirectionModifier, mbNumber, everyMeshVertex,
                                 minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
                                 minLifeTime, maxLifeTime, maxAngleDegrees)
{
    // The base constructor gets no mesh, so the counts are first filled here.
    setMesh(mesh);
}

void CParticleMeshEmitter::setMesh(const boost::intrusive_ptr<const IMesh>& mesh)
{
    Mesh = mesh;
    countVertices(Mesh.get());
}

CParticleAnimatedMeshSceneNodeEmitter::CParticleAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3d<float>& direction,
    float normalDirectionModifier, std::int32_t mbNumber, bool everyMeshVertex, std::uint32_t minParticlesPerSecond,
    std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
    : CParticleVertexEmitterBase(useNormalDirection, direction, normalDirectionModifier, mbNumber, everyMeshVertex,
                                 minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
                                 minLifeTime, maxLifeTime, maxAngleDegrees)
{
    setAnimatedMeshSceneNode(node);
}

void CParticleAnimatedMeshSceneNodeEmitter::setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node)
{
    Node = node;
    // A null node or a node without a mesh passes null down the chain, and countVertices then
    // leaves an empty list and a total of 0. The node's mesh is looked up only here, so set the
    // node again after giving it another mesh.
    AnimatedMesh = node ? node->getMesh() : nullptr;
    BaseMesh = AnimatedMesh ? AnimatedMesh->getMesh(0, 255, -1, -1) : nullptr;
    countVertices(BaseMesh.get());
}

} // namespace scene
} // namespace korin
