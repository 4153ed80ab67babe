#pragma once
// Meshes made from the geometry records of a resource file, and the node that draws them.
// Every such mesh prepares each buffer before it is drawn: a deforming mesh fills vertex
// storage that the driver lends it and gives it back after the draw.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/SBufferConfig.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/IMesh.h"
#include "engine/scene/IMeshSceneNode.h"

namespace korin {
namespace core {
template <class T>
class CMatrix4;
}
namespace collada {

enum E_PREPARE_BUFFER_STEP
{
    // The node is about to register the buffer for a render pass.
    EPBS_REGISTRATION = 0,
    // The node is about to draw the buffer.
    EPBS_RENDERING = 1
};

// Kinds of mesh, as getType answers.
enum E_MESH_TYPE : std::uint32_t
{
    EMT_STATIC = 0,
    EMT_MORPHING = 1,
    EMT_SKINNED = 2,
    EMT_MODULAR_SKINNED = 3
};

class IMesh : public scene::IMesh, public IObject
{
public:
    explicit IMesh(const CColladaDatabase& database, const char* id = "") : IObject(database, id) {}

    virtual std::uint32_t getType() const = 0;
    virtual void onAnimate(std::uint32_t timeMs) { (void)timeMs; }
    // A driver allocation result: 16 ready, 4 a lent buffer was filled (give it back after the
    // draw), 5 skip the draw but refresh the box; anything else leaves the buffer unregistered.
    virtual std::uint32_t onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                                      std::uint32_t buffer);
    virtual void releaseProcessBuffer(video::IVideoDriver* driver, std::uint32_t buffer);
    virtual void init(video::IVideoDriver* driver, bool keepProcessBuffers);
    virtual void setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& matrix);

    const char* getId() const { return UID; }
    // Buffer i needs no preparation (only buffers 0 to 31 have a flag).
    bool isReady(std::uint32_t buffer) const { return buffer < 32 && (ReadyFlags >> buffer & 1u); }

protected:
    void setReady(std::uint32_t buffer, bool ready)
    {
        if (buffer < 32)
            ReadyFlags = ready ? ReadyFlags | (1u << buffer) : ReadyFlags & ~(1u << buffer);
    }
    std::uint32_t ReadyFlags = 0;
};

// The buffers a mesh draws, each with its own material and attribute map; null past the end.
class CMeshBufferList
{
public:
    struct SBuffer
    {
        boost::intrusive_ptr<scene::CMeshBuffer> Buffer;
        boost::intrusive_ptr<video::CMaterial> Material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> Map;
    };

    std::uint32_t count() const { return static_cast<std::uint32_t>(Buffers.size()); }
    boost::intrusive_ptr<scene::CMeshBuffer> buffer(std::uint32_t i) const
    {
        return i < Buffers.size() ? Buffers[i].Buffer : nullptr;
    }
    boost::intrusive_ptr<video::CMaterial> material(std::uint32_t i) const
    {
        return i < Buffers.size() ? Buffers[i].Material : nullptr;
    }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map(std::uint32_t i) const
    {
        return i < Buffers.size() ? Buffers[i].Map : nullptr;
    }
    // Nothing past the end.
    void set(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
             const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
    {
        if (i < Buffers.size())
        {
            Buffers[i].Material = material;
            Buffers[i].Map = map;
        }
    }

    std::vector<SBuffer> Buffers;
};

// The mesh of one geometry record: a mesh buffer per polygon group with its own material.
class CMesh : public IMesh
{
public:
    CMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const SGeometry& geometry,
          const SBufferConfig& vertexConfig, const SBufferConfig& indexConfig, bool shareBuffers);

    // Shares the buffers and keeps the materials as they are now; the copy has no id.
    boost::intrusive_ptr<scene::IMesh> clone() const override;
    std::uint32_t getMeshBufferCount() const override { return Buffers.count(); }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(std::uint32_t i) const override { return Buffers.buffer(i); }
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t i) const override { return Buffers.material(i); }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(std::uint32_t i) const override
    {
        return Buffers.map(i);
    }
    // The mesh buffer itself is not touched: meshes sharing it keep their own materials.
    void setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override
    {
        Buffers.set(i, material, map);
    }
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    void setBoundingBox(const core::aabbox3d<float>& box) override { Box = box; }
    std::uint32_t getType() const override { return EMT_STATIC; }

private:
    explicit CMesh(const CMesh& other);

    CMeshBufferList Buffers;
    core::aabbox3d<float> Box;
};

// Draws any mesh of a file: each buffer in the solid or transparent pass of its material.
class CMeshSceneNode : public scene::IMeshSceneNode
{
public:
    CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, SNode* record, std::int32_t id = -1,
                   const core::vector3d<float>& position = core::vector3d<float>(0, 0, 0),
                   const core::quaternion& rotation = core::quaternion(),
                   const core::vector3d<float>& scale = core::vector3d<float>(1, 1, 1));

    bool onRegisterSceneNode() override;
    void onAnimate(std::uint32_t timeMs) override;
    // Render data: the buffer index plus one; 0 only sets the world transformation.
    void render(void* renderData) override;
    std::uint32_t getRenderVertexCount(void* renderData) const override;
    const core::aabbox3d<float>& getBoundingBox() const override;
    const char* getUID() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    std::uint32_t getMaterialCount() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_MESH; }
    // The mesh is the one the node was made with.
    void setMesh(const boost::intrusive_ptr<scene::IMesh>& mesh) override { (void)mesh; }
    boost::intrusive_ptr<scene::IMesh> getMesh() const override { return Mesh; }
    const boost::intrusive_ptr<IMesh>& getColladaMesh() const { return Mesh; }

protected:
    ~CMeshSceneNode() override = default;

    SNode* Record;
    boost::intrusive_ptr<IMesh> Mesh;
};

} // namespace collada
} // namespace korin
