#include "game/objects/GameObjectManager.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <unordered_set>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/MemoryReader.h"
#include "game/app/ResStream.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterManager.h"
#include "game/characters/FPArms.h"
#include "game/objects/CoverZone.h"
#include "game/objects/GameObject.h"
#include "game/objects/Grenade.h"
#include "game/objects/InteractionZone.h"
#include "game/objects/InteractionZoneJumpDown.h"
#include "game/objects/PickableObject.h"
#include "game/objects/Rocket.h"
#include "game/objects/SpawnGroup.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/Structs.h"
#include "game/objects/TriggerZone.h"
#include "game/objects/Turret.h"
#include "game/objects/Vehicle.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

namespace {

std::int64_t Left(DataStream& stream)
{
    const std::int64_t left = static_cast<std::int64_t>(stream.Size()) - stream.Tell();
    return left > 0 ? left : 0;
}

// The whole stream's bytes; empty when they cannot all be read.
std::vector<char> ReadAll(Stream& stream)
{
    const int size = stream.Size();
    std::vector<char> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0 && stream.Read(bytes.data(), size) != size)
        bytes.clear();
    return bytes;
}

// The classes in the order the class identifier is compared with them.
enum class Kind
{
    Plain,
    Character,
    Vehicle,
    JumpDown,
    Interaction,
    Cover,
    Arms,
    Turret,
    Weapon,
    Rack,
    Grenade,
    Rocket,
    SpawnPoint,
    SpawnGroup,
    SpawnPointMP,
    Pickable,
    Trigger
};

struct ClassEntry
{
    int index;
    Kind kind;
    const char* name;
    // The record type it reads.
    const char* record;
};

constexpr ClassEntry k_classes[] = {{0, Kind::Plain, "GameObject", "GameObjectBasic"},
                                    {1, Kind::Character, "Character", "Character"},
                                    {16, Kind::Vehicle, "Vehicle", "Vehicle"},
                                    {7, Kind::JumpDown, "InteractionZoneJumpDown", "InteractionZone"},
                                    {6, Kind::Interaction, "InteractionZone", "InteractionZone"},
                                    {2, Kind::Cover, "CoverZone", "CoverZone"},
                                    {3, Kind::Arms, "FPArms", "FPArms"},
                                    {15, Kind::Turret, "Turret", "Turret"},
                                    {17, Kind::Weapon, "Weapon", "Weapon"},
                                    {18, Kind::Rack, "WeaponRack", "WeaponRackZone"},
                                    {13, Kind::Rack, "WeaponRack", "WeaponRackZone"},
                                    {5, Kind::Grenade, "Grenade", "Grenade"},
                                    {9, Kind::Rocket, "Rocket", "Rocket"},
                                    {11, Kind::SpawnPoint, "SpawnPoint", "SpawnPoint"},
                                    {10, Kind::SpawnGroup, "SpawnGroup", "SpawnGroup"},
                                    {12, Kind::SpawnPointMP, "SpawnPointMP", "SpawnPointMP"},
                                    {8, Kind::Pickable, "PickableObject", "PickableObject"},
                                    {14, Kind::Trigger, "TriggerZone", "TriggerZone"}};

// The first class the identifier is; null for none.
const ClassEntry* FindClass(int classId)
{
    // Every record read asks this: the class group is scanned in place when it holds every
    // identifier, and through GetConstant (which stops on a damaged table) otherwise.
    constexpr std::size_t classGroup = 21;
    constexpr std::size_t highest = 18;
    static_assert(std::all_of(std::begin(k_classes), std::end(k_classes),
                              [](const ClassEntry& entry) { return entry.index <= static_cast<int>(highest); }));
    if (g_constants && g_constants->size() > classGroup && (*g_constants)[classGroup].size() > highest)
    {
        // Identifiers are small numbers as a rule: each then indexes the first class it is in a
        // table made again whenever the constants are loaded or freed.
        constexpr int tableSize = 64;
        static struct
        {
            std::uint32_t generation = 0;
            bool built = false;
            bool complete = false;
            const ClassEntry* byId[tableSize] = {};
        } table;
        const std::int32_t* ids = (*g_constants)[classGroup].data();
        if (!table.built || table.generation != constants_detail::g_generation) [[unlikely]]
        {
            std::fill(std::begin(table.byId), std::end(table.byId), nullptr);
            table.complete = true;
            for (const ClassEntry& entry : k_classes)
            {
                const std::int32_t id = ids[entry.index];
                if (id < 0 || id >= tableSize)
                    table.complete = false;
                else if (!table.byId[id])
                    table.byId[id] = &entry;
            }
            table.generation = constants_detail::g_generation;
            table.built = true;
        }
        if (table.complete)
            return classId >= 0 && classId < tableSize ? table.byId[classId] : nullptr;
        for (const ClassEntry& entry : k_classes)
            if (ids[entry.index] == classId)
                return &entry;
        return nullptr;
    }
    for (const ClassEntry& entry : k_classes)
        if (GetConstant(21, entry.index) == classId)
            return &entry;
    return nullptr;
}

} // namespace

GameObjectManager::GameObjectManager(World& world) : m_world(world) {}

GameObjectManager::~GameObjectManager()
{
    // Rooms and doorways may outlive the objects: none keeps a pointer to them.
    for (GameObject* object = GetFirstObject(); object; object = object->GetNext())
    {
        if (ScenePortal* portal = object->GetPortal())
            portal->RemoveObject(object);
        if (SceneRoom* room = object->GetRoom())
            room->RemoveObject(object);
    }
    UnloadMetatypes();
    m_metatypeOffsets.clear();
    m_metatypeSizes.clear();
}

// ---- the level object file ---------------------------------------------------------------------

int GameObjectManager::Load(int resourceId)
{
    ResStream file(resourceId);
    // A missing file is said by the stream itself.
    if (!file.IsValid())
        return -1;
    std::vector<char> bytes = ReadAll(file);
    // The file is in memory: its entries are read from the bytes, each within its own size. A
    // damaged file keeps the objects before the damage; the level plays on without the rest.
    MemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    if (in.Left() < 4)
        return 0;
    // Every entry holds at least its size: a count beyond that is read as far as entries exist.
    const int count = in.ReadInt();
    int made = 0;
    for (int i = 0; i < count; ++i)
    {
        const int size = in.Left() >= 4 ? in.ReadInt() : -1;
        if (size < 0 || size > in.Left())
            break;
        MemoryReader entry = in.Entry(size);
        // Appended at once: a later record of the same file may add its box to this object.
        if (GameObject* object = LoadGameObject(entry, nullptr))
        {
            Add(object);
            ++made;
        }
    }
    return made;
}

template <class Object, class Record>
GameObject* GameObjectManager::Make(MemoryReader& in, int classId, GameObject* owner)
{
    Record record;
    if (!record.ReadRecord(in))
        return nullptr;
    Object* object = new Object(classId, owner, m_world);
    object->Load(record);
    return object;
}

GameObject* GameObjectManager::MakeTriggerZone(MemoryReader& in, int classId, GameObject* owner)
{
    Structs::TriggerZone record;
    if (!record.ReadRecord(in))
        return nullptr;
    if (record.name && record.metatype != GetConstant(38, 1383))
    {
        for (GameObject* object = GetFirstObject(); object; object = object->GetNext())
        {
            if (object->GetClassId() != classId || object->IsUnspawned() || !object->GetName() ||
                std::strcmp(object->GetName(), record.name) != 0)
                continue;
            auto* zone = dynamic_cast<TriggerZone*>(object);
            if (!zone)
                continue;
            // A cube of half side scale x ÷ 2 (truncated) about (x, z, −y).
            const std::int64_t h = record.scale.x / 2;
            const std::int64_t x = record.position.x, y = record.position.z, z = -std::int64_t(record.position.y);
            const korin::core::aabbox3d<float> box(static_cast<float>(x - h), static_cast<float>(y - h),
                                                   static_cast<float>(z - h), static_cast<float>(x + h),
                                                   static_cast<float>(y + h), static_cast<float>(z + h));
            zone->AddZone(box, record.fillTiles != 0);
            return nullptr;
        }
    }
    auto* zone = new TriggerZone(classId, owner, m_world);
    zone->Load(record);
    return zone;
}

GameObject* GameObjectManager::LoadGameObject(MemoryReader& in, GameObject* owner)
{
    Application::LoadingRefreshCallback();
    if (in.Left() < 4)
        return nullptr;
    const int classId = in.Peek4();
    if (const ClassEntry* entry = FindClass(classId))
    {
        switch (entry->kind)
        {
        case Kind::Plain:
            return Make<GameObject, Structs::GameObjectBasic>(in, classId, owner);
        case Kind::Character:
            return Make<Character, Structs::Character>(in, classId, owner);
        case Kind::Vehicle:
            return Make<Vehicle, Structs::Vehicle>(in, classId, owner);
        case Kind::JumpDown:
            return Make<InteractionZoneJumpDown, Structs::InteractionZone>(in, classId, owner);
        case Kind::Interaction:
            return Make<InteractionZone, Structs::InteractionZone>(in, classId, owner);
        case Kind::Cover:
            return Make<CoverZone, Structs::CoverZone>(in, classId, owner);
        case Kind::Arms:
            return Make<FPArms, Structs::FPArms>(in, classId, owner);
        case Kind::Turret:
            return Make<Turret, Structs::Turret>(in, classId, owner);
        case Kind::Weapon:
            return Make<Weapon, Structs::Weapon>(in, classId, owner);
        case Kind::Rack:
            return Make<WeaponRack, Structs::WeaponRackZone>(in, classId, owner);
        case Kind::Grenade:
            return Make<Grenade, Structs::Grenade>(in, classId, owner);
        case Kind::Rocket:
            return Make<Rocket, Structs::Rocket>(in, classId, owner);
        case Kind::SpawnPoint:
            return Make<SpawnPoint, Structs::SpawnPoint>(in, classId, owner);
        case Kind::SpawnGroup:
            return Make<SpawnGroup, Structs::SpawnGroup>(in, classId, owner);
        case Kind::SpawnPointMP:
            return Make<SpawnPointMP, Structs::SpawnPointMP>(in, classId, owner);
        case Kind::Pickable:
            return Make<PickableObject, Structs::PickableObject>(in, classId, owner);
        case Kind::Trigger:
            return MakeTriggerZone(in, classId, owner);
        }
    }
    return nullptr;
}

const char* GameObjectManager::GetClassName(int classId)
{
    const ClassEntry* entry = FindClass(classId);
    return entry ? entry->name : nullptr;
}

const char* GameObjectManager::GetRecordTypeName(int classId)
{
    const ClassEntry* entry = FindClass(classId);
    return entry ? entry->record : nullptr;
}

namespace {

// The record of the type a class reads, made by `make` (on the heap or in a slot).
template <class Make> Structs::GameObjectHeader* RecordOfClass(int classId, Make make)
{
    const ClassEntry* entry = FindClass(classId);
    if (!entry)
        return nullptr;
    switch (entry->kind)
    {
    case Kind::Plain:
        return make(static_cast<Structs::GameObjectBasic*>(nullptr));
    case Kind::Character:
        return make(static_cast<Structs::Character*>(nullptr));
    case Kind::Vehicle:
        return make(static_cast<Structs::Vehicle*>(nullptr));
    case Kind::JumpDown:
    case Kind::Interaction:
        return make(static_cast<Structs::InteractionZone*>(nullptr));
    case Kind::Cover:
        return make(static_cast<Structs::CoverZone*>(nullptr));
    case Kind::Arms:
        return make(static_cast<Structs::FPArms*>(nullptr));
    case Kind::Turret:
        return make(static_cast<Structs::Turret*>(nullptr));
    case Kind::Weapon:
        return make(static_cast<Structs::Weapon*>(nullptr));
    case Kind::Rack:
        return make(static_cast<Structs::WeaponRackZone*>(nullptr));
    case Kind::Grenade:
        return make(static_cast<Structs::Grenade*>(nullptr));
    case Kind::Rocket:
        return make(static_cast<Structs::Rocket*>(nullptr));
    case Kind::SpawnPoint:
        return make(static_cast<Structs::SpawnPoint*>(nullptr));
    case Kind::SpawnGroup:
        return make(static_cast<Structs::SpawnGroup*>(nullptr));
    case Kind::SpawnPointMP:
        return make(static_cast<Structs::SpawnPointMP*>(nullptr));
    case Kind::Pickable:
        return make(static_cast<Structs::PickableObject*>(nullptr));
    case Kind::Trigger:
        return make(static_cast<Structs::TriggerZone*>(nullptr));
    }
    return nullptr;
}

} // namespace

Structs::GameObjectHeader* GameObjectManager::NewRecordOfClass(int classId)
{
    return RecordOfClass(classId, []<class Record>(Record*) -> Structs::GameObjectHeader* { return new Record; });
}

Structs::GameObjectHeader* GameObjectManager::NewRecordOfClass(int classId, Structs::RecordSlot& slot)
{
    Structs::GameObjectHeader* record = RecordOfClass(
        classId, [&slot]<class Record>(Record*) -> Structs::GameObjectHeader* { return slot.Emplace<Record>(); });
    if (!record)
        slot.Clear();
    return record;
}

// ---- the metatype file -------------------------------------------------------------------------

bool GameObjectManager::LoadMetatypes(int resourceId)
{
    UnloadMetatypes();
    m_metatypeStream = new ResStream(resourceId);
    // A missing file is said by the stream itself.
    if (!m_metatypeStream->IsValid())
    {
        UnloadMetatypes();
        return false;
    }
    if (!m_metatypeOffsets.empty())
        return true;
    DataStream stream(*m_metatypeStream, DataStream::LITTLE_ENDIAN_DATA);
    const std::int64_t left = Left(stream);
    const int count = left >= 4 ? stream.ReadInt() : -1;
    if (count < 0)
        return false;
    // Every entry holds at least its size: the index never grows past what the bytes can hold.
    const std::int64_t room = (left - 4) / 4;
    m_metatypeOffsets.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, room)));
    m_metatypeSizes.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, room)));
    for (int i = 0; i < count; ++i)
    {
        const int size = Left(stream) >= 4 ? stream.ReadInt() : -1;
        // The metatypes before the damage stay in use; those from it on do not exist.
        if (size < 0 || size > Left(stream))
            return false;
        m_metatypeOffsets.push_back(stream.Tell());
        m_metatypeSizes.push_back(size);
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
    for (std::size_t i = 0; i < m_metatypeOffsets.size(); ++i)
    {
        const std::int32_t size = m_metatypeSizes[i];
        if (size < 12)
            continue;
        stream.Seek(m_metatypeOffsets[i], 0);
        if (stream.ReadInt() == -1)
            continue;
        const int metatype = stream.ReadInt();
        const int nameLength = stream.ReadInt();
        if (nameLength < 0 || nameLength > size - 12)
            continue;
        // A longer name is compared on the characters that fit the buffer.
        const int kept = std::min(nameLength, k_metatypeNameSize - 1);
        if (stream.Read(recordName, kept) != kept)
            continue;
        recordName[kept] = 0;
        if (std::strlen(recordName) >= length && std::strncmp(recordName, name, length) == 0)
            return metatype;
    }
    return -1;
}

GameObject* GameObjectManager::CreateGameObjectFromMetatype(int metatype, GameObject* owner)
{
    if (!m_metatypeStream || metatype < 0 || metatype >= GetMetatypeCount())
        return nullptr;
    const std::size_t index = static_cast<std::size_t>(metatype);
    std::vector<char> bytes(static_cast<std::size_t>(m_metatypeSizes[index]));
    m_metatypeStream->Seek(m_metatypeOffsets[index], 0);
    if (!bytes.empty() && m_metatypeStream->Read(bytes.data(), static_cast<int>(bytes.size())) !=
                              static_cast<int>(bytes.size()))
        return nullptr;
    if (m_metatypeNesting >= k_maxMetatypeNesting)
        return nullptr;
    MemoryReader record(bytes.data(), static_cast<int>(bytes.size()));
    ++m_metatypeNesting;
    GameObject* object = LoadGameObject(record, owner);
    --m_metatypeNesting;
    return object;
}

GameObject* GameObjectManager::SpawnGameObject(int metatype, GameObject* owner)
{
    GameObject* object = CreateGameObjectFromMetatype(metatype, owner);
    if (!object)
        return nullptr;
    if (m_pooling)
        object->SetStateBits(GetConstant(20, 1));
    Add(object);
    OnObjectCreated(object);
    return object;
}

GameObject* GameObjectManager::SpawnGameObjectForPooling(int metatype)
{
    m_pooling = true;
    GameObject* object = SpawnGameObject(metatype, nullptr);
    if (object)
        object->Unspawn(false);
    m_pooling = false;
    return object;
}

void GameObjectManager::OnObjectCreated(GameObject* object)
{
    for (GameObject* other = GetFirstObject(); other;)
    {
        GameObject* next = other->GetNext();
        other->OnObjectCreated(object);
        other = next;
    }
    m_world.OnObjectCreated(object);
}

void GameObjectManager::OnCharacterSpawned(GameObject* character)
{
    for (GameObject* other = GetFirstObject(); other;)
    {
        GameObject* next = other->GetNext();
        other->OnCharacterSpawned(character);
        other = next;
    }
}

std::vector<GameObject*> GameObjectManager::Snapshot() const
{
    std::vector<GameObject*> objects;
    for (GameObject* object = GetFirstObject(); object; object = object->GetNext())
        objects.push_back(object);
    return objects;
}

// ---- initialisation ----------------------------------------------------------------------------

void GameObjectManager::InitializeGameObjects(bool all)
{
    // The pooled state's constant is read only when there are objects to ask.
    if (GetFirstObject())
    {
        const std::uint32_t pooled = static_cast<std::uint32_t>(GetConstant(20, 1));
        // Objects that find their room move within the list: the walk is over a copy, then
        // over the objects made meanwhile.
        const auto qualifies = [all, pooled](GameObject* object) {
            return all || !(object->GetState() & pooled) || object->IsTriggerZone();
        };
        const std::vector<GameObject*> objects = Snapshot();
        for (GameObject* object : objects)
            if (qualifies(object))
                InitializeGameObjectWithDependencies(object);
        const std::unordered_set<GameObject*> seen(objects.begin(), objects.end());
        for (GameObject* object : Snapshot())
            if (!seen.count(object) && qualifies(object))
                InitializeGameObjectWithDependencies(object);
    }
    if (CustomSceneManager* scene = m_world.GetSceneManager())
        scene->CreateUnroomedObjectsList(this);
}

void GameObjectManager::InitializeGameObjectWithDependencies(GameObject* object)
{
    if (!object || object->IsInitialized())
        return;
    // A cycle is cut where it closes.
    if (std::find(m_initializing.begin(), m_initializing.end(), object) != m_initializing.end())
        return;
    m_initializing.push_back(object);
    GameObject* dependencies[k_maxDependencies] = {};
    int count = 0;
    object->GetDependencies(dependencies, count, k_maxDependencies);
    count = std::clamp(count, 0, k_maxDependencies);
    for (int i = 0; i < count; ++i)
        InitializeGameObjectWithDependencies(dependencies[i]);
    Application::LoadingRefreshCallback();
    if (!object->IsInitialized())
        object->Initialize();
    m_initializing.pop_back();
}

// ---- the walks ---------------------------------------------------------------------------------

void GameObjectManager::UpdateGameObjects(int dt)
{
    m_roomsVisited = 0;
    m_objectsUpdated = 0;
    m_objectsSynchronized = 0;
    CustomSceneManager* scene = m_world.GetSceneManager();
    m_frameId = scene ? scene->GetNewFrameId() : m_frameId + 1;
    // Rooms hold only the list's objects, and the unroomed list is made from it.
    if (!GetFirstObject())
        return;
    m_needsUnspawn = static_cast<std::uint32_t>(GetConstant(20, 6));
    m_unspawned = static_cast<std::uint32_t>(GetConstant(20, 8));
    const Character* main = m_world.GetMainCharacter();
    if (SceneRoom* start = main ? main->GetRoom() : nullptr)
        VisitRoomForUpdate(start, dt);

    int forced = 0;
    GameObject* const* objects = m_world.GetForceActivateRoomObjs(forced);
    forced = std::min(forced, static_cast<int>(World::k_maxForceActivateObjects));
    for (int i = 0; i < forced && objects; ++i)
    {
        GameObject* object = objects[i];
        if (!object || !object->IsActive())
            continue;
        SceneRoom* room = object->GetRoom();
        if (room && !room->WasRendered(m_frameId))
            VisitRoomForUpdate(room, dt);
    }

    if (!scene)
        return;
    const int now = m_world.GetWorldClock();
    for (int i = 0; i < scene->GetNumUnroomedObjects(); ++i)
    {
        GameObject* object = scene->GetUnroomedObject(i);
        ++m_objectsUpdated;
        if (!object || object->IsUnspawned())
            continue;
        object->SetLastUpdateTime(now);
        object->Update(dt);
    }
}

void GameObjectManager::VisitRoomForUpdate(SceneRoom* room, int dt)
{
    room->FlagAsRendered(m_frameId);
    room->Desactivate();
    ++m_roomsVisited;
    const int now = m_world.GetWorldClock();
    CharacterManager* characters = m_world.GetCharacterManager();
    // The walk reads the state bits and the recorded room directly: it runs over every object
    // of every visible room each tick. Updates may move objects, so the walk goes on from the
    // link each object had before its update. While no link has changed, the room's run holds
    // those same links in order (it is rebuilt only after a change): the next object is then
    // taken from it, so that finding the next object does not wait for this one's memory (the
    // objects lie apart). The masks and the count are kept in locals, which the updates' calls
    // cannot change, and the two state bits are tested at once (both are rare).
    const std::uint64_t generation = GameObject::GetLinkGeneration();
    const std::vector<GameObject*>& run = room->GetObjectRun();
    GameObject* const* const runObjects = run.data();
    const std::size_t runSize = run.size();
    const std::uint32_t needsUnspawn = m_needsUnspawn;
    const std::uint32_t unspawned = m_unspawned;
    // The objects visited but not updated (removed, or updated already this tick): both are
    // rare, so the walk counts those and its visits rather than every update.
    int notUpdated = 0;
    std::size_t index = 0;
    // Whether the world has a character manager is known before the walk: the loops are made
    // once with the question and once without, so that an object's visit does not ask it.
    const auto walk = [&](auto tellCharacters) {
        const auto visit = [&](GameObject* object) {
            if (object->GetState() & (needsUnspawn | unspawned)) [[unlikely]]
            {
                if (object->GetState() & needsUnspawn)
                    object->Unspawn(false);
                if (object->GetState() & unspawned)
                {
                    room->RemoveObject(object);
                    if (ScenePortal* portal = object->GetPortal())
                        portal->RemoveObject(object);
                    ++notUpdated;
                    return;
                }
            }
            if (object->GetLastUpdateTime() < now) [[likely]]
            {
                object->SetLastUpdateTime(now);
                object->Update(dt);
                if constexpr (decltype(tellCharacters)::value)
                    if (object->IsCharacter() && object->IsEnemyCharacter())
                        characters->OnCharacterUpdated(static_cast<Character*>(object));
            }
            else
                ++notUpdated;
        };
        GameObject* object = room->GetFirst();
        // While no link has changed, every object of the run is still recorded in this room and
        // the next one is the run's: the loop asks neither, only whether a link changed.
        if (object && object->GetRecordedRoom() == room)
            while (index + 1 < runSize && GameObject::GetLinkGeneration() == generation)
            {
                GameObject* const next = runObjects[index + 1];
                visit(object);
                object = next;
                ++index;
            }
        // After a change (or at the run's end) the walk follows the links it read before each
        // update.
        for (; object && object->GetRecordedRoom() == room; ++index)
        {
            GameObject* const next = index + 1 < runSize && GameObject::GetLinkGeneration() == generation
                                         ? runObjects[index + 1]
                                         : object->GetNext();
            visit(object);
            object = next;
        }
    };
    if (characters)
        walk(std::true_type{});
    else
        walk(std::false_type{});
    // Every object visited is counted once in the index.
    m_objectsUpdated += static_cast<int>(index) - notUpdated;
    for (int i = 0; i < room->GetNumPortals(); ++i)
    {
        ScenePortal* portal = room->GetPortals()[i];
        SceneRoom* destination = portal ? portal->GetDestination() : nullptr;
        if (!destination)
            continue;
        if (destination->IsActive())
        {
            if (!destination->WasRendered(m_frameId))
                VisitRoomForUpdate(destination, dt);
            continue;
        }
        ScenePortal* partner = portal->GetPartner();
        if (!partner)
            continue;
        // Objects standing in an opening toward a hidden room keep their room current; the
        // update may take them out of the opening, so the list is copied first.
        GameObject* border[ScenePortal::k_maxBorderObjects];
        const int count = std::min(partner->GetNumBorderObjects(), static_cast<int>(ScenePortal::k_maxBorderObjects));
        std::copy(partner->GetBorderObjects(), partner->GetBorderObjects() + count, border);
        for (int k = 0; k < count; ++k)
            if (border[k])
                border[k]->UpdateRoom(false);
    }
}

void GameObjectManager::Synchronize3dObjects()
{
    m_objectsSynchronized = 0;
    CustomSceneManager* scene = m_world.GetSceneManager();
    if (!scene)
        return;
    m_frameId = scene->GetNewFrameId();
    korin::scene::ICameraSceneNode* camera = scene->getActiveCamera();
    if (!camera || !camera->getViewFrustum())
        return;
    const SPortalViewFrustum frustum(*camera->getViewFrustum());
    const Character* main = m_world.GetMainCharacter();
    if (SceneRoom* start = main ? main->GetRoom() : nullptr)
        VisitRoomForSync(start, frustum, nullptr);
    for (int i = 0; i < scene->GetNumUnroomedObjects(); ++i)
    {
        GameObject* object = scene->GetUnroomedObject(i);
        if (object && object->IsInNeedOfSync())
        {
            object->Synchronize3dObject();
            ++m_objectsSynchronized;
        }
    }
}

void GameObjectManager::VisitRoomForSync(SceneRoom* room, const SPortalViewFrustum& frustum, ScenePortal* entry)
{
    room->FlagAsRendered(m_frameId);
    for (GameObject* object = room->GetFirst(); object && object->GetRecordedRoom() == room;)
    {
        GameObject* next = object->GetNext();
        if (object->IsInNeedOfSync())
        {
            object->Synchronize3dObject();
            ++m_objectsSynchronized;
        }
        object = next;
    }
    for (int i = 0; i < room->GetNumPortals(); ++i)
    {
        ScenePortal* portal = room->GetPortals()[i];
        SceneRoom* destination = portal ? portal->GetDestination() : nullptr;
        if (!destination || !portal->IsOpen() || destination->WasRendered(m_frameId))
            continue;
        // Bypass portals are taken only from the start room.
        if (portal->GetType() == ScenePortal::k_typeBypass && entry)
            continue;
        SPortalViewFrustum narrowed = frustum;
        if (portal->IntersectViewFrustum(narrowed))
            VisitRoomForSync(destination, narrowed, portal);
    }
}

// ---- checkpoint restart ------------------------------------------------------------------------

void GameObjectManager::AnnounceDeleted(GameObject* deleted)
{
    std::vector<GameObject*> kept;
    for (GameObject* other = GetFirstObject(); other; other = other->GetNext())
    {
        if (other == deleted)
            continue;
        other->OnObjectDeleted(deleted);
        // The target list keeps no pointer to it either; the current target stays when it is
        // another object.
        const int count = other->GetTargetCount();
        bool listed = false;
        for (int i = 0; i < count && !listed; ++i)
            listed = other->GetTargetEntry(i) == deleted;
        if (!listed)
            continue;
        GameObject* target = other->GetTarget() == deleted ? nullptr : other->GetTarget();
        kept.clear();
        for (int i = 0; i < count; ++i)
            if (GameObject* entry = other->GetTargetEntry(i); entry != deleted)
                kept.push_back(entry);
        other->CopyTargetList(kept.data(), static_cast<int>(kept.size()));
        other->SetTarget(target);
    }
    // Only now: the notices above may have handed the deleted object to others again.
    for (GameObject* other = GetFirstObject(); other; other = other->GetNext())
        if (other != deleted)
            other->ForgetObject(deleted);
    m_world.OnObjectDeleted(deleted);
}

void GameObjectManager::OnRestartCheckpoint(int)
{
    if (!GetFirstObject())
        return;
    const std::uint32_t pooled = static_cast<std::uint32_t>(GetConstant(20, 1));
    const int refetch = GetConstant(20, 2);
    const std::uint32_t owns = static_cast<std::uint32_t>(GetConstant(20, 7));
    // Every object that goes is prepared first, so that none of them still names another as
    // its owner when the deletions begin.
    // Leaving a room may move an object within the list: the walk is over a copy.
    std::vector<GameObject*> leaving;
    for (GameObject* object : Snapshot())
    {
        if (object->GetState() & pooled)
        {
            object->Unspawn(true);
            const SceneObject* shared = object->GetSceneObject();
            if (shared && shared->GetResourceId() >= 0 && !(object->GetState() & owns))
                object->SetStateBits(refetch);
            continue;
        }
        object->PreDelete();
        leaving.push_back(object);
    }
    for (GameObject* object : leaving)
    {
        AnnounceDeleted(object);
        Remove(object);
        delete object;
    }
}
