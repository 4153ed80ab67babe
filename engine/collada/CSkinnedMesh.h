#pragma once
// A mesh deformed by the joints of a skin. It owns no geometry: it draws proxies of the buffers
// of its source mesh (a geometry or another controller of the file), each skinned by the first
// skinning technique that accepts the technique of the buffer's material.

#include <array>
#include <memory>
#include <vector>

#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaSkinTechnique.h"
#include "engine/collada/CColladaSkinning.h"

namespace korin {
namespace collada {

class CRootSceneNode;

// What the skinned meshes share: the skinning switch, the world transformation of a skinned
// mesh and the release of process buffers.
class ISkinnedMesh : public IMesh
{
public:
    ISkinnedMesh(const CColladaDatabase& database, const char* id, SSkin* skin) : IMesh(database, id), Skin(skin) {}

    virtual void updateTechnique(std::uint32_t buffer) = 0;
    virtual void skin(std::uint32_t buffer) = 0;
    virtual bool needOutputBuffer() = 0;
    virtual void setIsSkinningEnabled(bool on) { SkinningEnabled = on; }
    // The identity while skinned vertices are in world space, else m × bind shape.
    virtual core::CMatrix4<float> getTransform(const core::CMatrix4<float>& m) const;

    bool isSkinningEnabled() const { return SkinningEnabled; }
    SSkin* getSkin() const { return Skin; }
    // Appends the scope ids of the joints the mesh is skinned to (those of its skin record).
    virtual void getJointIds(std::vector<const char*>& out) const;
    // The joints' nodes are looked up again before their next use: the tree they were found in
    // has changed (nodes removed or moved), so the addresses kept of their transformations may
    // be gone.
    virtual void setJointPointersDirty() {}
    void setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& m) override;
    void setBoundingBox(const core::aabbox3d<float>&) override {}
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    void releaseProcessBuffer(video::IVideoDriver* driver, std::uint32_t buffer) override;

protected:
    bool SkinningEnabled = true;
    SSkin* Skin;
    bool Keep = false;
    bool InnerRelease = false;
    core::aabbox3d<float> Box{-1, -1, -1, 1, 1, 1};
};

class CSkinnedMesh : public ISkinnedMesh
{
public:
    // A skin whose source names nothing (or leads back to the skin) gives a mesh without
    // buffers, logged.
    CSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver, SController& controller,
                 CRootSceneNode* root);
    ~CSkinnedMesh() override;

    // Binds the skin to a scene: the joints are looked up under `node`.
    void attach(scene::ISceneNode* node);

    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    std::uint32_t getType() const override { return EMT_SKINNED; }
    std::uint32_t getMeshBufferCount() const override { return static_cast<std::uint32_t>(Buffers.size()); }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(std::uint32_t i) const override
    {
        return i < Buffers.size() ? Buffers[i].ProxyBuffer : nullptr;
    }
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t i) const override
    {
        return i < Buffers.size() ? Buffers[i].Material : nullptr;
    }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(std::uint32_t i) const override
    {
        return i < Buffers.size() ? Buffers[i].MaterialVertexAttributeMap : nullptr;
    }
    void setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override;
    const core::aabbox3d<float>& getBoundingBox() const override;

    void init(video::IVideoDriver* driver, bool keepProcessBuffers) override;
    void updateTechnique(std::uint32_t i) override;
    void skin(std::uint32_t i) override;
    bool needOutputBuffer() override;
    std::uint32_t onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                              std::uint32_t i) override;
    void releaseProcessBuffer(video::IVideoDriver* driver, std::uint32_t i) override;
    void setIsSkinningEnabled(bool on) override;
    void onAnimate(std::uint32_t timeMs) override;
    void setJointPointersDirty() override;

    IMesh* getSourceMesh() const { return Source.get(); }
    // The technique chosen for buffer i; null before the choice.
    detail::IColladaSkinTechnique* getCurrentTechnique(std::uint32_t i) const
    {
        return i < Buffers.size() ? Buffers[i].CurrentTechnique : nullptr;
    }
    // The skin's techniques in the order they are asked.
    std::vector<detail::IColladaSkinTechnique*> getTechniques() const
    {
        std::vector<detail::IColladaSkinTechnique*> out;
        for (const auto& technique : Techniques)
            out.push_back(technique.get());
        return out;
    }

private:
    // Chooses buffer i's technique when its material's technique changed; true when chosen.
    bool reverify(std::uint32_t i);
    // Chooses and, when the choice is new, initialises buffer i's technique again.
    void refresh(std::uint32_t i);
    scene::CMeshBuffer* sourceBuffer(std::uint32_t i) const;

    // Tried in order; the software technique accepts every material technique.
    std::vector<std::unique_ptr<detail::IColladaSkinTechnique>> Techniques;
    std::vector<SSkinBuffer> Buffers;
    boost::intrusive_ptr<IMesh> Source;
    scene::ISceneNode* Node = nullptr;
    mutable SSkinCache Cache;
};

// Draws a skinned mesh. Skinned vertices are already in world space, so while the mesh skins
// (or its first buffer holds skinned vertices) the node's transformation is the identity.
class CSkinnedMeshSceneNode : public CMeshSceneNode
{
public:
    CSkinnedMeshSceneNode(const boost::intrusive_ptr<ISkinnedMesh>& mesh, SNode* record, std::int32_t id = -1,
                          const core::vector3d<float>& position = core::vector3d<float>(0, 0, 0),
                          const core::quaternion& rotation = core::quaternion(),
                          const core::vector3d<float>& scale = core::vector3d<float>(1, 1, 1));

    const core::CMatrix4<float>& getAbsoluteTransformation() const override;
    // The mesh's box as it is: skinned vertices need no transformation.
    const core::aabbox3d<float>& getTransformedBoundingBox() const override { return getBoundingBox(); }
    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_SKIN_MESH; }
    void setIsSkinningEnabled(bool on) { skinnedMesh().setIsSkinningEnabled(on); }

protected:
    ~CSkinnedMeshSceneNode() override = default;

private:
    ISkinnedMesh& skinnedMesh() const { return static_cast<ISkinnedMesh&>(*Mesh); }
    mutable core::CMatrix4<float> TransformationCache;
};

} // namespace collada
} // namespace korin
