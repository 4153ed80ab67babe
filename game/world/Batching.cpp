// The level's static geometry compiled into one batch mesh once the rooms, LOD nodes and
// pooled objects exist.

#include <vector>

#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/ManualBatch.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

using korin::scene::ISceneNode;

// An entry counts only with an instance, non-zero flags and a root node. Without a pool the list
// is empty.
std::vector<SceneObject*> CustomSceneManager::PooledObjectsToBatch() const
{
    std::vector<SceneObject*> objects;
    if (!m_graphicalPool)
        return objects;
    for (const auto& pool : *m_graphicalPool)
        for (const GraphicalPoolInstance& entry : pool.second)
            if (entry.instance && entry.flags != 0 && entry.instance->GetRootNode())
                objects.push_back(entry.instance);
    return objects;
}

void CustomSceneManager::CompileBatch(GraphicalPool* pool)
{
    m_graphicalPool = pool;
    // The pool pointer must be set before this call, which reads it. The list is kept because the
    // same objects are needed again after the compile.
    const std::vector<SceneObject*> pooledObjects = PooledObjectsToBatch();
    if (m_farBatchNode)
    {
        // remove() takes the node out of the scene and drop() gives back the manager's own
        // reference. The far node goes first, as it was made over the main batch.
        m_farBatchNode->remove();
        m_farBatchNode->drop();
        m_farBatchNode = nullptr;
    }
    if (m_mainBatchNode)
    {
        m_mainBatchNode->remove();
        m_mainBatchNode->drop();
        m_mainBatchNode = nullptr;
    }
    boost::intrusive_ptr<korin::scene::CBatchMesh> mesh(new RoomBatchMesh());
    auto* batch = new ManualBatchSceneNode(-1, mesh);
    batch->setSceneManager(this);
    m_mainBatchNode = batch;

    std::vector<ISceneNode*> nodes;
    for (SceneRoom* room : m_rooms)
    {
        if (room->GetSceneNode())
            nodes.push_back(room->GetSceneNode());
        if (room->GetLODSceneNode())
            nodes.push_back(room->GetLODSceneNode());
    }
    for (SceneObject* object : pooledObjects)
    {
        // All of this comes before compile, so that each object is gathered with its biggest LOD
        // selected; ResetLOD follows once the segment groups are made.
        object->InitBatch(batch, this);
        object->InitLOD();
        HideAnnoyingNodesBeforeBatching(object->GetRootNode());
        object->SelectBiggestLOD();
        nodes.push_back(object->GetRootNode());
    }

    ManualBatchCompileCallback callback(*this, *batch);
    compile(nodes, batch, false, &callback, nullptr, korin::core::vector3d<float>(0, 0, 0));
    // The compilation is closed before the rooms build their segment groups and octrees from the
    // batch.
    batch->EndCompilation();
    Root->addChild(batch);

    for (SceneRoom* room : m_rooms)
    {
        room->InitSegmentGroup(*batch);
        room->InitOctTree(*batch);
        Application::LoadingRefreshCallback();
    }
    for (SceneObject* object : pooledObjects)
    {
        object->InitSegmentGroup();
        object->ResetLOD();
    }
    // The pool is borrowed for this call only; from here PooledObjectsToBatch returns nothing.
    m_graphicalPool = nullptr;
    // The manager keeps one reference to each batch node besides the scene's.
    m_farBatchNode = new ManualBatchSceneNodeInstance(batch, Root);
    m_farBatchNode->setSceneManager(this);
}

// Either node may be null, as before the first CompileBatch.
void CustomSceneManager::EnableFogOnBatch(bool on)
{
    if (m_mainBatchNode)
        SceneObject::EnableFog(m_mainBatchNode, on);
    if (m_farBatchNode)
        SceneObject::EnableFog(m_farBatchNode, on);
}

// CompileBatch gathers its geometry from these nodes, so this belongs after it.
void CustomSceneManager::FreeRoomSceneNodes()
{
    for (SceneRoom* room : m_rooms)
        room->FreeSceneNode();
}
