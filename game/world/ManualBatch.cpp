/*
 * Gathers the segments of the compiled room geometry by scene node and draws the visible ones
 * through batch nodes. During the compile the callback files each segment under the node being
 * drawn and its ancestors, and EndCompilation then gives each group its box. For a frame,
 * BeginRegistering empties the visible set, RegisterSegment fills it and RegisterListed hands the
 * node on for drawing. A node that listed nothing may put off stamping its records, and that debt
 * has to be settled before the records are used again.
 */
#include "game/world/ManualBatch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/os.h"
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

void ManualBatchSceneNodeBase::BeginRegistering()
{
    // An emptied node that listed nothing since has nothing to empty.
    if (m_empty)
        return;
    clearVisibleSegments();
    m_empty = true;
}

void ManualBatchSceneNodeBase::RegisterSegmentId(std::uintptr_t id)
{
    // A missing mesh goes on as a null segment instead of returning here, so the put-off stamp is
    // still settled and m_empty cleared.
    RegisterSegment(Mesh ? Mesh->getSegment(static_cast<std::uint32_t>(id)) : nullptr);
}

void ManualBatchSceneNodeBase::RegisterSegment(CBatchMesh::SSegment* segment)
{
    // Has to come before the segment is added: the put-off stamp compares each record's LastCount
    // with a Count that must still be 0.
    StampDeferredRegistration();
    m_empty = false;
    if (!Mesh || VisibleRecords.empty())
        return;
    if (segment)
        addVisibleSegment(segment);
}

const korin::core::aabbox3d<float>& ManualBatchSceneNodeBase::GetSegmentBoundingBox(std::uintptr_t id) const
{
    return GetSegmentBoundingBox(Mesh ? Mesh->getSegment(static_cast<std::uint32_t>(id)) : nullptr);
}

const korin::core::aabbox3d<float>& ManualBatchSceneNodeBase::GetSegmentBoundingBox(const CBatchMesh::SSegment* segment)
{
    // Static, because callers get a reference that must outlive the call.
    static const korin::core::aabbox3d<float> none(-1, -1, -1, 1, 1, 1);
    return segment && segment->BoundingBox ? *segment->BoundingBox : none;
}

bool ManualBatchSceneNodeBase::onRegisterSceneNode()
{
    StampDeferredRegistration();
    // One registration covers all solid batches here, so updateInfo first takes the whole range. A
    // count of 0 or Undetermined gives no range to cover and falls back to registering batch by
    // batch.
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

void ManualBatchSceneNodeBase::RegisterListed()
{
    // The opposite of the test in onRegisterSceneNode; the two must change together, since the
    // stamp put off below imitates the batch by batch path only.
    const bool oneByOne = !(RegisterSolidBatchesOnce && SolidBatchCount != 0 && SolidBatchCount != Undetermined);
    if (!m_empty || !oneByOne)
    {
        onRegisterSceneNode();
        return;
    }
    // With every count 0 registering lists nothing: it would stamp every record with this
    // tick and mark the solid batches drawn with segments last time as changed.
    m_deferredTick = korin::os::Timer::TickCount;
    // A further empty call just replaces the tick: if ticks 100, 101 and 102 list nothing, a
    // segment added at 103 first stamps the records with 102.
    m_stampDeferred = true;
}

void ManualBatchSceneNodeBase::StampDeferredRegistration()
{
    if (!m_stampDeferred)
        return;
    m_stampDeferred = false;
    // What registerSolidBatches and registerTransparentBatches do to records whose counts are
    // all 0; nothing changed the records since (every use of the node comes here first).
    const std::size_t n = VisibleRecords.size();
    const std::size_t solid = std::min<std::size_t>(SolidBatchCount, n);
    for (std::size_t b = 0; b < n; ++b)
    {
        SVisibleSegments& r = VisibleRecords[b];
        r.Tick = m_deferredTick;
        // A solid record that had 7 segments last time and has 0 now is marked as changed; one
        // with 0 both times is left alone. Transparent records, which follow the solid ones, get
        // the tick only.
        if (b < solid && r.LastCount != r.Count)
            r.Dirty |= DirtyVisibleSet;
    }
}

void ManualBatchSceneNodeBase::render(void* renderData)
{
    StampDeferredRegistration();
    CBatchSceneNode::render(renderData);
}

void ManualBatchSceneNodeBase::postCompile()
{
    // New records: a stamp put off for the old ones is gone with them.
    m_stampDeferred = false;
    // Claims nothing about the new records, so the next BeginRegistering clears them and
    // RegisterListed takes the full path until then.
    m_empty = false;
    CBatchSceneNode::postCompile();
}

// ---- Main node ----------------------------------------------------------------------------------

ManualBatchSceneNode::ManualBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<korin::scene::CBatchMesh>& mesh)
    : ManualBatchSceneNodeBase(id, mesh)
{
    setName("RoomBatch");
}

// The pointer leads into the map and stays valid while other groups are added, as std::map does
// not move its entries.
BatchSegmentGroup* ManualBatchSceneNode::GetSegmentGroup(const ISceneNode* node)
{
    if (!node)
        return nullptr;
    const auto found = m_groups.find(node);
    return found != m_groups.end() ? &found->second : nullptr;
}

void ManualBatchSceneNode::AddProducedSegment(const ISceneNode* node, std::uintptr_t id)
{
    // A segment 12 drawn by a lamp inside a room under a root lands in three groups, so a room's
    // group also holds what its descendants produced.
    for (const ISceneNode* n = node; n; n = n->getParent())
        m_groups[n].segmentIds.push_back(id);
}

void BatchSegmentGroup::ComputeBoundingBox(const ManualBatchSceneNode& batch)
{
    box = korin::core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
    const CBatchMesh* mesh = batch.getBatchMesh().get();
    if (!mesh)
        return;
    // Keeps the initial zero box out of the union: boxes spanning x 10 to 12 and 15 to 20 give 10
    // to 20, not 0 to 20. A group without any boxed segment keeps the zero box.
    bool boxed = false;
    for (const std::uintptr_t id : segmentIds)
    {
        const CBatchMesh::SSegment* segment = mesh->getSegment(static_cast<std::uint32_t>(id));
        if (!segment || !segment->BoundingBox)
            continue;
        if (boxed)
            box.addInternalBox(*segment->BoundingBox);
        else
            box = *segment->BoundingBox;
        boxed = true;
    }
}

void ManualBatchSceneNode::EndCompilation()
{
    for (auto& entry : m_groups)
        entry.second.ComputeBoundingBox(*this);
    if (!Mesh)
        return;
    korin::video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    // Driver types with any of bits 3 to 6 set keep float data; without a driver the mesh is left
    // as it is too.
    if (driver && !(static_cast<std::uint32_t>(driver->getDriverType()) & 0x78))
        Mesh->quantizeComponents(true, false, driver);
    // Undetermined is a marker, not a count, and must not become the size of the flag table.
    const std::uint32_t solid = SolidBatchCount == Undetermined ? 0 : SolidBatchCount;
    m_glow.assign(solid, 0);
}

void ManualBatchSceneNode::SetGlow(std::uint32_t batch, bool on)
{
    // Batch 1 uses slot 0. Batch 0 is turned away before the subtraction, which would wrap around
    // in unsigned arithmetic.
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
        // The instance takes the solid count from the main node, whose mesh it shares. With 12
        // solid batches the transparent ones start at index 12. Both values are set before
        // postCompile runs.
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
    // The pointer argument carries a segment id, not an address, and must not be dereferenced.
    const std::uintptr_t id = reinterpret_cast<std::uintptr_t>(segment);
    ISceneNode* drawn = m_manager.getCurrentRenderedNode();
    ISceneNode* top = nullptr;
    if (drawn)
    {
        m_batch.AddProducedSegment(drawn, id);
        for (ISceneNode* node = drawn; node; node = node->getParent())
            top = node;
    }
    // The extra slot exists only in a mesh whose stride leaves room for a pointer after the
    // record; in a plain one the copy below would run past the record. The groups are filled
    // before this test and do not depend on it.
    if (!mesh || mesh->getSegmentStride() < CBatchMesh::SegmentRecordSize + sizeof(ISceneNode*))
        return;
    if (CBatchMesh::SSegment* record = mesh->getSegment(static_cast<std::uint32_t>(id)))
        std::memcpy(mesh->getExtraData(record), &top, sizeof top);
}

void HideAnnoyingNodesBeforeBatching(ISceneNode* root)
{
    SceneObject::CallRecursively(
        [](ISceneNode* node, void*) {
            // Compares the first six characters with case: "muzzle_1" is hidden, "Muzzle" is not.
            const char* name = node->getName();
            if (name && std::strncmp(name, "muzzle", 6) == 0)
                node->setVisible(false);
            return true;
        },
        nullptr, root);
}
