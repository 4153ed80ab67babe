#include "game/world/ManualBatch.h"

#include <cstring>

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneObject.h"

using korin::scene::CBatchMesh;
using korin::scene::ISceneNode;

// ---- Base ---------------------------------------------------------------------------------------

ManualBatchSceneNodeBase::ManualBatchSceneNodeBase(std::int32_t id,
                                                   const boost::intrusive_ptr<korin::scene::CBatchMesh>& mesh)
    : CBatchSceneNode(id, mesh, false)
{
    // The walk decides what is visible; the node neither culls itself nor its segments.
    setAutomaticCulling(korin::scene::EAC_OFF);
}

void ManualBatchSceneNodeBase::BeginRegistering() { clearVisibleSegments(); }

void ManualBatchSceneNodeBase::RegisterSegmentId(std::uintptr_t id)
{
    if (!Mesh || VisibleRecords.empty())
        return;
    if (CBatchMesh::SSegment* segment = Mesh->getSegment(static_cast<std::uint32_t>(id)))
        addVisibleSegment(segment);
}

const korin::core::aabbox3d<float>& ManualBatchSceneNodeBase::GetSegmentBoundingBox(std::uintptr_t id) const
{
    static const korin::core::aabbox3d<float> none(-1, -1, -1, 1, 1, 1);
    const CBatchMesh::SSegment* segment = Mesh ? Mesh->getSegment(static_cast<std::uint32_t>(id)) : nullptr;
    return segment && segment->BoundingBox ? *segment->BoundingBox : none;
}

bool ManualBatchSceneNodeBase::onRegisterSceneNode()
{
    if (RegisterSolidBatchesOnce && SolidBatchCount != 0 && SolidBatchCount != Undetermined)
    {
        updateInfo(0, SolidBatchCount);
        if (SceneManager)
            SceneManager->registerNodeForRendering(this, nullptr, nullptr, korin::scene::ESNRP_AUTOMATIC, nullptr,
                                                   korin::scene::CSceneManager::NodeRenderingLayer);
    }
    else
        registerSolidBatches();
    registerTransparentBatches();
    return true;
}

// ---- Main node ----------------------------------------------------------------------------------

ManualBatchSceneNode::ManualBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<korin::scene::CBatchMesh>& mesh)
    : ManualBatchSceneNodeBase(id, mesh)
{
    setName("RoomBatch");
}

BatchSegmentGroup* ManualBatchSceneNode::GetSegmentGroup(const ISceneNode* node)
{
    const auto found = m_groups.find(node);
    return found == m_groups.end() ? nullptr : &found->second;
}

void ManualBatchSceneNode::EndCompilation()
{
    if (!Mesh)
        return;
    for (auto& entry : m_groups)
        entry.second.ComputeBoundingBox(*Mesh);
    korin::video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (driver && !(static_cast<std::uint32_t>(driver->getDriverType()) & 0x78))
        Mesh->quantizeComponents(true, false, driver);
    const std::uint32_t solid = SolidBatchCount == Undetermined ? 0 : SolidBatchCount;
    m_glow.assign(solid, 0);
}

void ManualBatchSceneNode::SetGlow(std::uint32_t batch, bool on)
{
    if (batch >= 1 && batch <= m_glow.size())
        m_glow[batch - 1] = on ? 1 : 0;
}

bool ManualBatchSceneNode::GetGlow(std::uint32_t batch) const
{
    return batch >= 1 && batch <= m_glow.size() && m_glow[batch - 1] != 0;
}

// ---- Far instance -------------------------------------------------------------------------------

ManualBatchSceneNodeInstance::ManualBatchSceneNodeInstance(ManualBatchSceneNode* batch, ISceneNode* parent)
    : ManualBatchSceneNodeBase(-1, batch ? batch->getBatchMesh() : boost::intrusive_ptr<CBatchMesh>())
{
    setName("RoomBatchInstance");
    if (batch)
    {
        SolidBatchCount = batch->getSolidBatchCount();
        CurrentTransparentBatch = SolidBatchCount;
    }
    if (parent)
        parent->addChild(this);
    if (Mesh)
        postCompile();
}

// ---- Compile callback ---------------------------------------------------------------------------

void ManualBatchCompileCallback::operator()(CBatchMesh* mesh, void* segment, const korin::scene::SCompileInfo&)
{
    const std::uintptr_t id = reinterpret_cast<std::uintptr_t>(segment);
    ISceneNode* top = nullptr;
    for (ISceneNode* node = m_manager.getCurrentRenderedNode(); node; node = node->getParent())
    {
        m_batch.GroupOf(node).segmentIds.push_back(id);
        top = node;
    }
    if (!mesh || mesh->getSegmentStride() < CBatchMesh::SegmentRecordSize + sizeof(ISceneNode*))
        return;
    if (CBatchMesh::SSegment* record = mesh->getSegment(static_cast<std::uint32_t>(id)))
        std::memcpy(mesh->getExtraData(record), &top, sizeof top);
}

void HideAnnoyingNodesBeforeBatching(ISceneNode* root)
{
    SceneObject::CallRecursively(
        [](ISceneNode* node, void*) {
            const char* name = node->getName();
            if (name && std::strncmp(name, "muzzle", 6) == 0)
                node->setVisible(false);
            return true;
        },
        nullptr, root);
}
