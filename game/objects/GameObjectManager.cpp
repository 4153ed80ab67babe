#include "game/objects/GameObjectManager.h"

#include <cstring>

#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/ResStream.h"
#include "game/objects/GameObject.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"

GameObjectManager::GameObjectManager(World& world) : m_world(world) {}

GameObjectManager::~GameObjectManager()
{
    UnloadMetatypes();
    m_metatypeOffsets.clear();
}

int GameObjectManager::Load(int resourceId)
{
    ResStream file(resourceId);
    if (!file.IsValid())
    {
        appDebugLog("GameObjectManager: object set %d cannot be read\n", resourceId);
        return -1;
    }
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    const int left = stream.Size() - stream.Tell();
    const int count = left >= 4 ? stream.ReadInt() : -1;
    // Every entry holds at least its size.
    if (count < 0 || static_cast<long long>(count) * 4 > left - 4)
    {
        appDebugLog("GameObjectManager: object set %d declares %d entries in %d bytes\n", resourceId, count, left);
        return -1;
    }
    for (int i = 0; i < count; ++i)
    {
        const int size = stream.Size() - stream.Tell() >= 4 ? stream.ReadInt() : -1;
        if (size < 0 || size > stream.Size() - stream.Tell())
        {
            appDebugLog("GameObjectManager: object set %d: entry %d runs past the file\n", resourceId, i);
            return -1;
        }
        // The records' classes make no object yet.
        stream.Skip(size);
    }
    return count;
}

bool GameObjectManager::LoadMetatypes(int resourceId)
{
    UnloadMetatypes();
    m_metatypeStream = new ResStream(resourceId);
    if (!m_metatypeStream->IsValid())
    {
        appDebugLog("GameObjectManager: the metatype file %d cannot be read\n", resourceId);
        UnloadMetatypes();
        return false;
    }
    if (!m_metatypeOffsets.empty())
        return true;
    DataStream stream(*m_metatypeStream, DataStream::LITTLE_ENDIAN_DATA);
    const int left = stream.Size() - stream.Tell();
    const int count = left >= 4 ? stream.ReadInt() : -1;
    if (count < 0 || static_cast<long long>(count) * 4 > left - 4)
    {
        appDebugLog("GameObjectManager: the metatype file %d declares %d metatypes in %d bytes\n", resourceId, count,
                    left);
        UnloadMetatypes();
        return false;
    }
    m_metatypeOffsets.reserve(count);
    for (int i = 0; i < count; ++i)
    {
        const int size = stream.Size() - stream.Tell() >= 4 ? stream.ReadInt() : -1;
        if (size < 0 || size > stream.Size() - stream.Tell())
        {
            appDebugLog("GameObjectManager: the metatype file %d: metatype %d runs past the file\n", resourceId, i);
            m_metatypeOffsets.clear();
            UnloadMetatypes();
            return false;
        }
        m_metatypeOffsets.push_back(stream.Tell());
        stream.Skip(size);
    }
    return true;
}

void GameObjectManager::UnloadMetatypes()
{
    delete m_metatypeStream;
    m_metatypeStream = nullptr;
}

int GameObjectManager::FindMetatypeFromName(const char* name)
{
    if (!name || !m_metatypeStream)
        return -1;
    const char* underscore = std::strchr(name, '_');
    const std::size_t length = underscore ? static_cast<std::size_t>(underscore - name) : std::strlen(name);
    DataStream stream(*m_metatypeStream, DataStream::LITTLE_ENDIAN_DATA);
    char recordName[k_metatypeNameSize];
    for (const std::int32_t offset : m_metatypeOffsets)
    {
        stream.Seek(offset, 0);
        if (stream.Size() - offset < 12)
            continue;
        if (stream.ReadInt() == -1)
            continue;
        const int metatype = stream.ReadInt();
        const int nameLength = stream.ReadInt();
        // A name that does not fit the buffer cannot be compared whole: such records are
        // outside the file's contract and never match.
        if (nameLength < 0 || nameLength >= k_metatypeNameSize || nameLength > stream.Size() - stream.Tell())
            continue;
        if (stream.Read(recordName, nameLength) != nameLength)
            continue;
        recordName[nameLength] = 0;
        if (std::strncmp(recordName, name, length) == 0 && std::strlen(recordName) >= length)
            return metatype;
    }
    return -1;
}

GameObject* GameObjectManager::CreateGameObjectFromMetatype(int, GameObject*) { return nullptr; }

GameObject* GameObjectManager::SpawnGameObject(int, GameObject*) { return nullptr; }

GameObject* GameObjectManager::SpawnGameObjectForPooling(int metatype)
{
    m_pooling = true;
    GameObject* object = SpawnGameObject(metatype, nullptr);
    m_pooling = false;
    return object;
}

void GameObjectManager::InitializeGameObjects(bool)
{
    if (CustomSceneManager* scene = m_world.GetSceneManager())
        scene->CreateUnroomedObjectsList(this);
}

void GameObjectManager::UpdateGameObjects(int)
{
    m_roomsVisited = 0;
    m_objectsUpdated = 0;
    if (CustomSceneManager* scene = m_world.GetSceneManager())
        m_frameId = scene->GetNewFrameId();
}

void GameObjectManager::Synchronize3dObjects()
{
    m_objectsSynchronized = 0;
    if (CustomSceneManager* scene = m_world.GetSceneManager())
        m_frameId = scene->GetNewFrameId();
}
