// The level's static geometry compiled into one batch mesh once the rooms, LOD nodes and
// pooled objects exist.

#include <vector>

#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/ManualBatch.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"

using korin::scene::ISceneNode;

void CustomSceneManager::CompileBatch(const std::vector<SceneObject*>& pooledObjects)
{
    if (m_farBatchNode)
    {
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
        if (!object || !object->GetRootNode())
            continue;
        object->InitBatch(batch, this);
        object->InitLOD();
        HideAnnoyingNodesBeforeBatching(object->GetRootNode());
        object->SelectBiggestLOD();
        nodes.push_back(object->GetRootNode());
    }

    ManualBatchCompileCallback callback(*this, *batch);
    compile(nodes, batch, false, &callback, nullptr, korin::core::vector3d<float>(0, 0, 0));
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
        if (!object || !object->GetRootNode())
            continue;
        object->InitSegmentGroup();
        object->ResetLOD();
    }
    // The manager keeps one reference to each batch node besides the scene's.
    m_farBatchNode = new ManualBatchSceneNodeInstance(batch, Root);
    m_farBatchNode->setSceneManager(this);
}

void CustomSceneManager::EnableFogOnBatch(bool on)
{
    if (m_mainBatchNode)
        SceneObject::EnableFog(m_mainBatchNode, on);
    if (m_farBatchNode)
        SceneObject::EnableFog(m_farBatchNode, on);
}

void CustomSceneManager::FreeRoomSceneNodes()
{
    for (SceneRoom* room : m_rooms)
        room->FreeSceneNode();
}
