#pragma once
// The level's static geometry compiled into one batch mesh, and the batch scene nodes that
// draw it. The room walk does not register room nodes once the batch exists: it adds the ids
// of the visible segments to the batch nodes' visible sets. Every scene node that took part
// in the compile knows its segments (its group): the compile callback records, for each
// produced segment, the node being drawn, and the segment goes to the groups of that node and
// all its ancestors.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/sceneCompile.h"
#include "game/world/BatchSegmentGroup.h"

class CustomSceneManager;

// The batch mesh of the level: each segment slot also holds the top-most node of the chain
// that produced it.
using RoomBatchMesh = korin::scene::CBatchMeshExt<korin::scene::ISceneNode*>;

class ManualBatchSceneNodeBase : public korin::scene::CBatchSceneNode
{
public:
    ManualBatchSceneNodeBase(std::int32_t id, const boost::intrusive_ptr<korin::scene::CBatchMesh>& mesh);

    // Empties the visible set; the walk fills it.
    void BeginRegistering();
    void RegisterSegmentId(std::uintptr_t id);
    // RegisterSegmentId for a segment already looked up in this node's mesh (null: none).
    void RegisterSegment(korin::scene::CBatchMesh::SSegment* segment);
    // The box of a segment; the default box for an id the mesh does not have.
    const korin::core::aabbox3d<float>& GetSegmentBoundingBox(std::uintptr_t id) const;
    // The box of a segment record; the default box for none or a record without a box.
    static const korin::core::aabbox3d<float>& GetSegmentBoundingBox(const korin::scene::CBatchMesh::SSegment* segment);
    bool onRegisterSceneNode() override;
    // onRegisterSceneNode, except for a node that lists nothing since BeginRegistering and
    // registers its solid batches one by one: such a node registers nothing and would only
    // stamp every record with the tick, so it keeps the tick and stamps the records when it
    // is next registered into, registered or drawn. The far layer lists nothing most frames,
    // and its batch has hundreds of records.
    void RegisterListed();
    void render(void* renderData) override;
    void postCompile() override;

protected:
    ~ManualBatchSceneNodeBase() override = default;

    // The stamp RegisterListed put off, when there is one.
    void StampDeferredRegistration();

    // Every record's count is 0: nothing registered into the node since it was emptied.
    bool m_empty = false;
    bool m_stampDeferred = false;
    std::uint32_t m_deferredTick = 0;
};

class ManualBatchSceneNode : public ManualBatchSceneNodeBase
{
public:
    ManualBatchSceneNode(std::int32_t id, const boost::intrusive_ptr<korin::scene::CBatchMesh>& mesh);

    // The boxes of the segment groups, the quantisation of the vertex data (unless the driver
    // keeps float data) and one glow flag per solid batch.
    void EndCompilation();
    // The group of a node that took part in the compile; null for any other node (and before
    // EndCompilation).
    BatchSegmentGroup* GetSegmentGroup(const korin::scene::ISceneNode* node);
    std::size_t GetGroupCount() const { return m_groups.size(); }
    // Recorded by the compile callback: the node being drawn produced the segment. The node
    // and every ancestor get the segment in their groups (made empty when missing).
    void AddProducedSegment(const korin::scene::ISceneNode* node, std::uintptr_t id);
    // Glow flags by solid batch number 1 … solid batch count; anything else is ignored (0).
    void SetGlow(std::uint32_t batch, bool on);
    bool GetGlow(std::uint32_t batch) const;
    std::size_t GetGlowFlagCount() const { return m_glow.size(); }

protected:
    ~ManualBatchSceneNode() override = default;

    // One group per node that produced segments, directly or through descendants.
    std::map<const korin::scene::ISceneNode*, BatchSegmentGroup> m_groups;
    std::vector<std::uint8_t> m_glow;
};

// A second node over the mesh of a main batch node, with its own visible set: the far layer.
class ManualBatchSceneNodeInstance : public ManualBatchSceneNodeBase
{
public:
    ManualBatchSceneNodeInstance(ManualBatchSceneNode* batch, korin::scene::ISceneNode* parent);

protected:
    ~ManualBatchSceneNodeInstance() override = default;
};

class ManualBatchCompileCallback : public korin::scene::ISegmentCompileCallback
{
public:
    ManualBatchCompileCallback(CustomSceneManager& manager, ManualBatchSceneNode& batch)
        : m_manager(manager), m_batch(batch)
    {
    }
    void operator()(korin::scene::CBatchMesh* mesh, void* segment, const korin::scene::SCompileInfo& info) override;

private:
    CustomSceneManager& m_manager;
    ManualBatchSceneNode& m_batch;
};

// Makes every node of the subtree whose name begins with "muzzle" invisible, so muzzle
// flashes never end up in the static batch.
void HideAnnoyingNodesBeforeBatching(korin::scene::ISceneNode* root);
