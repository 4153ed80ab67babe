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
    RegisterSegment(Mesh ? Mesh->getSegment(static_cast<std::uint32_t>(id)) : nullptr);
}

void ManualBatchSceneNodeBase::RegisterSegment(CBatchMesh::SSegment* segment)
{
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
    static const korin::core::aabbox3d<float> none(-1, -1, -1, 1, 1, 1);
    return segment && segment->BoundingBox ? *segment->BoundingBox : none;
}

bool ManualBatchSceneNodeBase::onRegisterSceneNode()
{
    StampDeferredRegistration();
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
    const bool oneByOne = !(RegisterSolidBatchesOnce && SolidBatchCount != 0 && SolidBatchCount != Undetermined);
    if (!m_empty || !oneByOne)
    {
        onRegisterSceneNode();
        return;
    }
    // With every count 0 registering lists nothing: it would stamp every record with this
    // tick and mark the solid batches drawn with segments last time as changed.
    m_deferredTick = korin::os::Timer::TickCount;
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
    m_empty = false;
    CBatchSceneNode::postCompile();
}

// ---- Main node ----------------------------------------------------------------------------------

ManualBatchSceneNode::ManualBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<korin::scene::CBatchMesh>& mesh)
    : ManualBatchSceneNodeBase(id, mesh)
{
    setName("RoomBatch");
}

std::size_t ManualBatchSceneNode::FindSlot(const ISceneNode* node) const
{
    const std::size_t last = m_groupSlots.size() - 1;
    // Nodes are heap blocks: the multiplication spreads the bits of their addresses.
    std::size_t slot = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & last;
    while (m_groupSlots[slot].first && m_groupSlots[slot].first != node)
        slot = (slot + 1) & last;
    return slot;
}

BatchSegmentGroup* ManualBatchSceneNode::GetSegmentGroup(const ISceneNode* node)
{
    if (!node || m_groupSlots.empty())
        return nullptr;
    const auto& entry = m_groupSlots[FindSlot(node)];
    return entry.first ? &m_groups[entry.second] : nullptr;
}

void ManualBatchSceneNode::BuildGroups(const CBatchMesh* mesh)
{
    m_groups.clear();
    // Every node of every record's chain gets a number as it is first met; the table doubles
    // before it is half full. A node met before has its whole chain numbered already: each
    // group keeps the group of its node's parent, so that a record's chain is walked by
    // group numbers past its first numbered node. Then every group is sized exactly and
    // filled in the order of the records.
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::size_t slots = 64;
    while (slots < 4 * m_produced.size())
        slots *= 2;
    m_groupSlots.assign(slots, {nullptr, 0});
    std::vector<std::size_t> counts;
    std::vector<std::uint32_t> parents;
    counts.reserve(2 * m_produced.size());
    parents.reserve(2 * m_produced.size());
    // The group of each record's node.
    std::vector<std::uint32_t> firsts(m_produced.size(), none);
    for (std::size_t r = 0; r < m_produced.size(); ++r)
    {
        // The group last numbered on this chain, whose parent is the next met.
        std::uint32_t last = none;
        for (const ISceneNode* n = m_produced[r].first; n; n = n->getParent())
        {
            std::size_t slot = FindSlot(n);
            if (m_groupSlots[slot].first)
            {
                const std::uint32_t known = m_groupSlots[slot].second;
                if (last != none)
                    parents[last] = known;
                else
                    firsts[r] = known;
                break;
            }
            if (2 * (counts.size() + 1) > m_groupSlots.size())
            {
                std::vector<std::pair<const ISceneNode*, std::uint32_t>> old(2 * m_groupSlots.size(), {nullptr, 0});
                old.swap(m_groupSlots);
                for (const auto& entry : old)
                    if (entry.first)
                        m_groupSlots[FindSlot(entry.first)] = entry;
                slot = FindSlot(n);
            }
            const auto group = static_cast<std::uint32_t>(counts.size());
            m_groupSlots[slot] = {n, group};
            counts.push_back(0);
            parents.push_back(none);
            if (last != none)
                parents[last] = group;
            else
                firsts[r] = group;
            last = group;
        }
        for (std::uint32_t g = firsts[r]; g != none; g = parents[g])
            ++counts[g];
    }
    // Each group's range starts where the previous one's ends; counts then become the ranges'
    // fill positions.
    std::size_t total = 0;
    for (std::size_t& count : counts)
    {
        const std::size_t n = count;
        count = total;
        total += n;
    }
    m_groups.resize(counts.size());
    m_segmentIds.assign(total, 0);
    // A group's box is its first boxed segment's box grown by the boxes of its further
    // segments, in the order of its ids: the order in which the records fill it. Each record's
    // box is looked up once for all the groups of its chain.
    std::vector<std::uint8_t> boxed;
    if (mesh)
    {
        boxed.assign(counts.size(), 0);
        for (BatchSegmentGroup& group : m_groups)
            group.box = korin::core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
    }
    for (std::size_t r = 0; r < m_produced.size(); ++r)
    {
        const std::uintptr_t id = m_produced[r].second;
        const korin::core::aabbox3d<float>* box = nullptr;
        if (mesh)
            if (const CBatchMesh::SSegment* segment = mesh->getSegment(static_cast<std::uint32_t>(id)))
                box = segment->BoundingBox;
        for (std::uint32_t g = firsts[r]; g != none; g = parents[g])
        {
            m_segmentIds[counts[g]++] = id;
            if (!box)
                continue;
            if (boxed[g])
                m_groups[g].box.addInternalBox(*box);
            else
                m_groups[g].box = *box;
            boxed[g] = 1;
        }
    }
    for (std::size_t g = 0, from = 0; g < counts.size(); ++g)
    {
        m_groups[g].segmentIds = std::span<const std::uintptr_t>(m_segmentIds.data() + from, counts[g] - from);
        from = counts[g];
    }
    m_produced.clear();
    m_produced.shrink_to_fit();
}

void ManualBatchSceneNode::EndCompilation()
{
    BuildGroups(Mesh.get());
    if (!Mesh)
        return;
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
    ISceneNode* drawn = m_manager.getCurrentRenderedNode();
    ISceneNode* top = nullptr;
    if (drawn)
    {
        m_batch.AddProducedSegment(drawn, id);
        for (ISceneNode* node = drawn; node; node = node->getParent())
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
