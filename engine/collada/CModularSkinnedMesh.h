#pragma once
// A skinned model assembled from interchangeable parts: per slot one module, each an ordinary
// skinned mesh of the file. Modules skinned on the CPU whose materials are interchangeable
// share one output buffer that their skinning writes straight into, so they draw in one call;
// a module skinned by its shader draws its own buffer.

#include <cstdint>
#include <vector>

#include "engine/collada/CSkinnedMesh.h"
#include "engine/collada/SColladaRecords.h"

namespace korin {
namespace video {
class IBuffer;
}
namespace collada {

class CRootSceneNode;

// A module record of a slot: only its controller instance is read; its URL names the module.
struct SModularSkinModule
{
    std::uint32_t Unread;
    Ptr32<SInstanceController> Instance;
};

// A slot (category) record of a modular-skin instance.
struct SModularSkinSlot
{
    Text Name;
    Text DefaultModule;
    Library<SModularSkinModule> Modules;
};

class CModularSkinnedMesh : public ISkinnedMesh
{
public:
    // Merged buffers keep their indexes to 16 bits: a buffer takes no module that would carry
    // it to this many vertices.
    static constexpr std::uint32_t MaxMergedVertices = 65536;

    struct SModule
    {
        std::int32_t Id = -1;
        boost::intrusive_ptr<ISkinnedMesh> Mesh;
    };

    struct SModularBuffer
    {
        boost::intrusive_ptr<scene::CMeshBuffer> MeshBuffer;
        boost::intrusive_ptr<video::CMaterial> Material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> MaterialVertexAttributeMap;
        std::vector<std::uint32_t> ModuleIndexes;
        boost::intrusive_ptr<video::IBuffer> VertexBuffer;
        bool Merged = true;
        // Vertices of the modules placed so far (while grouping).
        std::uint32_t VertexTotal = 0;

        // Sizes the vertex and index buffers for `vertices` of `stride` bytes and `indices`.
        void reallocate(std::uint32_t stride, std::uint32_t vertices, std::uint32_t indices, std::int32_t mode);
    };

    // Slot records that lie outside the file leave the mesh without slots (logged). The
    // driver argument is not used: modules are built with the device's driver.
    CModularSkinnedMesh(const CColladaDatabase& database, SInstanceModularSkin* instance, CRootSceneNode* root,
                        std::int32_t allocation, bool detach, video::IVideoDriver* driver);
    ~CModularSkinnedMesh() override;

    // Categories: the first slots of the record.
    std::uint32_t getCategoryCount() const { return CategoryCount; }
    const char* getCategoryName(std::uint32_t c) const;
    std::int32_t getCategoryId(const char* name) const;
    // 0 for a category out of range.
    std::uint32_t getCategoryModuleCount(std::uint32_t c) const;
    const char* getModuleName(std::uint32_t c, std::uint32_t m) const;
    // The index, within its category, of the first module of that name over all categories.
    std::int32_t getModuleId(const char* name) const;
    // The index of the module of that name within the slot's own modules; -1 when none.
    std::int32_t getSlotModuleId(std::uint32_t slot, const char* name) const;
    // -1 for an empty slot or one out of range.
    std::int32_t getCurrentModuleId(std::uint32_t slot) const;
    const char* getCurrentModuleName(std::uint32_t slot) const;

    // Builds module m (-1: none) into the slot. A slot or module out of range is ignored.
    void setCategoryModule(std::int32_t slot, std::int32_t module, bool update);
    void setCategoryModule(const char* category, const char* module, bool update);
    std::uint32_t setModule(std::uint32_t slot, const boost::intrusive_ptr<ISkinnedMesh>& mesh);
    std::uint32_t setModules(const boost::intrusive_ptr<ISkinnedMesh>* meshes, std::uint32_t count);
    std::uint32_t setModuleCount(std::uint32_t count, bool update);
    std::uint32_t getModuleCount() const { return static_cast<std::uint32_t>(Modules.size()); }
    const SModule& getModule(std::uint32_t slot) const { return Modules[slot]; }
    const std::vector<SModularBuffer>& getBuffers() const { return Buffers; }

    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    std::uint32_t getType() const override { return EMT_MODULAR_SKINNED; }
    std::uint32_t getMeshBufferCount() const override { return static_cast<std::uint32_t>(Buffers.size()); }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(std::uint32_t i) const override;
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
    std::uint32_t reallocate(std::uint32_t) { return 0; }

    void onAnimate(std::uint32_t timeMs) override;
    void updateTechnique(std::uint32_t i) override;
    void skin(std::uint32_t i) override;
    bool needOutputBuffer() override { return HasMergedBuffer; }
    std::uint32_t onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                              std::uint32_t i) override;
    void setIsSkinningEnabled(bool on) override;
    // Those of the modules in the slots.
    void getJointIds(std::vector<const char*>& out) const override;
    void setJointPointersDirty() override;

private:
    // Rebuilds the buffers from the slots' modules; always 0.
    std::uint32_t updateBuffer(bool detach);
    // Builds buffer b's streams, mesh buffer, indices and static vertices.
    void buildMergedBuffer(SModularBuffer& b, bool detach);
    const SModularSkinSlot* slot(std::uint32_t s) const { return s < Slots.size() ? Slots[s] : nullptr; }

    [[maybe_unused]] SInstanceModularSkin* Instance;
    CRootSceneNode* Root;
    // The slot records that lie in the file (null for one that does not), categories first.
    std::vector<const SModularSkinSlot*> Slots;
    std::uint32_t CategoryCount = 0;
    std::vector<SModule> Modules;
    std::vector<SModularBuffer> Buffers;
    std::int32_t AllocationMode;
    bool HasMergedBuffer = false;
    mutable bool BoxDirty = true;
};

// Draws a modular skinned mesh and chooses its modules by category; the choice is saved as one
// enumeration attribute per category.
class CModularSkinnedMeshSceneNode : public CSkinnedMeshSceneNode
{
public:
    CModularSkinnedMeshSceneNode(const boost::intrusive_ptr<CModularSkinnedMesh>& mesh, SNode* record,
                                 std::int32_t id = -1,
                                 const core::vector3d<float>& position = core::vector3d<float>(0, 0, 0),
                                 const core::quaternion& rotation = core::quaternion(),
                                 const core::vector3d<float>& scale = core::vector3d<float>(1, 1, 1));

    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_MODULAR_SKIN_MESH; }

    void setCategoryModule(std::int32_t slot, std::int32_t module) { mesh().setCategoryModule(slot, module, true); }
    void setCategoryModule(const char* category, const char* module) { mesh().setCategoryModule(category, module, true); }
    std::uint32_t getCategoryCount() const { return mesh().getCategoryCount(); }
    std::uint32_t getCategoryModuleCount(std::uint32_t c) const { return mesh().getCategoryModuleCount(c); }
    const char* getCategoryName(std::uint32_t c) const { return mesh().getCategoryName(c); }
    std::int32_t getCategoryId(const char* name) const { return mesh().getCategoryId(name); }
    const char* getModuleName(std::uint32_t c, std::uint32_t m) const { return mesh().getModuleName(c, m); }
    std::int32_t getModuleId(const char* name) const { return mesh().getModuleId(name); }
    std::int32_t getCurrentModuleId(std::uint32_t slot) const { return mesh().getCurrentModuleId(slot); }
    const char* getCurrentModuleName(std::uint32_t slot) const { return mesh().getCurrentModuleName(slot); }

    // The scene node's attributes, then per category the chosen module's name among the
    // category's module names and "not used (-1)".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Chooses per category the module named by its attribute, looked up among that category's
    // modules; "not used (-1)" or an unknown name empties the slot.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

protected:
    ~CModularSkinnedMeshSceneNode() override = default;

private:
    CModularSkinnedMesh& mesh() const { return static_cast<CModularSkinnedMesh&>(*Mesh); }
};

} // namespace collada
} // namespace korin
