/*
 * Builds a level in fourteen numbered steps, tears it down again, and keeps the tables of pooled
 * objects a load has to spawn. The steps pass their results on through World's members: step 1
 * finds the scene manager and builds the main object, and later steps test those pointers and do
 * less when one is null. Rooms, floors and path grids come before the game objects, and the
 * objects before their pools, animations and the checkpoint, so the steps must run in ascending
 * order. The reload after a death reuses the object set, main character, animation and cover
 * helpers without running the steps.
 */
#include "game/world/World.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <vector>

#include "engine/IDevice.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ESceneNodeTypes.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterManager.h"
#include "game/characters/PathDebugDraw.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/characters/PhysicalMap.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/InteractionZone.h"
#include "game/objects/SpawnPointMP.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/BulletTraceManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "game/world/ShadowManager.h"
#include "game/world/WorldDescriptor.h"

namespace {

// The most pooled objects one load spawns. A level pools tens of objects of a metatype; every
// creation asks each object made before it (the trigger zones then recount what they test), so
// a load's time grows with the square of its objects: this bound keeps a damaged count to a
// fraction of a second (16384 took 4.5 s of CPU in the sanitized fuzzing build, 4096 a sixteenth
// of that walk).
constexpr int k_maxPooledObjects = 1 << 12;

constexpr float k_pi = 3.14159265358979f;
// Resource names are built in a buffer of this size.
constexpr int k_nameSize = 256;
// The objective pointer's 3D object.
constexpr int k_objectivePointerResource = 1466;
// The stand-in camera's eye height above the first room's floor when the main object has no
// camera of its own.
constexpr float k_standInEyeHeight = 170.f;

// The result goes straight into "%s" of log lines, so it is a literal and not null when there is
// no index or no such name.
const char* NameOf(int resourceId)
{
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetName(resourceId) : nullptr;
    return name ? name : "(not in the resource index)";
}

// The resource id of a level resource named after the main object, −1 when the name cannot be
// made or the index does not hold it.
int LevelResourceId(const WorldDescriptor& descriptor, const char* suffix, char* name)
{
    // The name is written into the caller's buffer of k_nameSize characters, so that the caller
    // can print the resource it looked for when the id comes back negative.
    if (!descriptor.MakeResourceName(name, k_nameSize, suffix))
        return -1;
    return FileManager::s_mgr ? FileManager::s_mgr->_GetId(name) : -1;
}

// A scene object whose resource gave a scene; otherwise it is deleted, with a log line naming
// what is missing.
SceneObject* KeepIfBuilt(SceneObject* object, const char* what, int resourceId)
{
    // Takes over the object: the caller gets the same pointer back or null, and stores the result
    // directly in its member. A null object also ends in the log line, and deleting it does
    // nothing.
    if (object && object->GetRootNode())
        return object;
    appLog("World: the %s %s (resource %d) is missing; the level goes without it\n", what, NameOf(resourceId),
                resourceId);
    delete object;
    return nullptr;
}

// Counts of a pool stay within int32 whatever the level data add up to.
int Saturate(long long value)
{
    // The clamp runs in 64 bits before the cast: 2147483648 comes back as 2147483647 instead of
    // wrapping to a negative count.
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A resource's bytes read at once through the index's cache, so that the readers take their
// many small fields from memory and not from the file.
class ResourceBytes
{
public:
    explicit ResourceBytes(int resourceId) : m_id(resourceId)
    {
        // _Load fills m_size as it returns the data. With no index or a negative id nothing is
        // loaded, the size stays 0 and IsValid() is false, so callers may pass a failed lookup's
        // −1 without testing it.
        m_data = FileManager::s_mgr && resourceId >= 0 ? FileManager::s_mgr->_Load(resourceId, &m_size) : nullptr;
    }
    // Tests the same two conditions as the constructor, so that a reference is given back exactly
    // where one was requested.
    ~ResourceBytes()
    {
        // A failed load still counts its reference.
        if (FileManager::s_mgr && m_id >= 0)
            FileManager::s_mgr->_Unload(m_id);
    }
    // A copy would unload the same resource a second time for a single load.
    ResourceBytes(const ResourceBytes&) = delete;
    ResourceBytes& operator=(const ResourceBytes&) = delete;

    bool IsValid() const { return m_data != nullptr; }
    // The bytes belong to the index's cache. Streams made over them must end before this object
    // does, which is why the steps declare it ahead of their streams.
    void* GetData() const { return m_data; }
    int GetSize() const { return m_size; }

private:
    int m_id;
    void* m_data = nullptr;
    int m_size = 0;
};

// Replaces the node's rotation with a turn about Y alone. The level data count in degrees and the
// quaternion takes radians: 90 becomes about 1.571.
void RotateAboutVertical(korin::scene::ISceneNode* node, int degrees)
{
    korin::core::quaternion rotation;
    rotation.set(0.f, static_cast<float>(degrees) * k_pi / 180.f, 0.f);
    node->setRotation(rotation);
}

} // namespace

// ---- life ---------------------------------------------------------------------------------------

World::World() {}

// Neither argument is read here. The level is built by the later calls of InitWorldStep, which get
// the descriptor again.
World::World(const WorldDescriptor&, bool) {}

// Objects that hold scene nodes go first, while the scene manager still has its scene; the scene
// is cleared near the end. Pointers to things another owner frees are only set to null. Deleting
// null does nothing, so a level that went without a sky box, a sun glow or a light object takes
// the same path.
World::~World()
{
    for (auto& pool : m_graphicalPool)
        for (GraphicalPoolInstance& instance : pool.second)
            delete instance.instance;
    m_graphicalPool.clear();

    delete m_sunGlow;
    m_sunGlow = nullptr;
    // The flare is a node inside the sun glow's own tree, found by name in AddSunGlow, so it went
    // with the object above.
    m_sunGlowFlare = nullptr;
    m_defaultRoomDescriptor = Structs::RoomDescriptor();
    delete m_skyBox;
    m_skyBox = nullptr;
    delete m_weatherBox;
    m_weatherBox = nullptr;
    delete m_objectivePointer;
    m_objectivePointer = nullptr;

    delete m_characterManager;
    m_characterManager = nullptr;
    // Step 11 opened the metatype file and left it open for the level; it has to be closed while
    // the manager still exists.
    if (m_objectManager)
        m_objectManager->UnloadMetatypes();
    delete m_objectManager;
    m_objectManager = nullptr;
    // The main character is one of the object manager's objects, picked out by FindMainCharacter,
    // so there is nothing left to delete.
    m_mainCharacter = nullptr;

    m_characters.clear();
    m_characters.shrink_to_fit();
    m_goodCount = m_neutralCount = m_badCount = 0;
    m_charactersCached = false;
    m_forceActivateCount = 0;
    m_coverZones.clear();
    m_coverZones.shrink_to_fit();

    delete m_mainObject;
    m_mainObject = nullptr;
    delete m_lodObject;
    m_lodObject = nullptr;
    delete m_dynamicObject;
    m_dynamicObject = nullptr;
    delete m_lightObject;
    m_lightObject = nullptr;

    // World owns the grids since step 10 released them from their unique pointers. Slots of floors
    // that got no grid are null.
    for (int i = 0; i < m_gridCount; ++i)
        delete m_grids[i];
    delete[] m_grids;
    m_grids = nullptr;
    m_gridCount = 0;
    delete m_pathFinding;
    m_pathFinding = nullptr;
    delete m_pathDebugDraw;
    m_pathDebugDraw = nullptr;
    delete m_physicalMap;
    m_physicalMap = nullptr;

    delete m_awarenessManager;
    m_awarenessManager = nullptr;
    m_failReasons.clear();

    SceneAnimationSet::ClearAnimationSets();
    if (m_sceneManager)
    {
        // The bullet traces, the shadows and the stand-in camera are nodes of the scene.
        m_bulletTraceManager = nullptr;
        // Step 14 dropped its own references after adding these two nodes, so the scene holds them
        // and the clear() below lets them go. Deleting them here would free them twice.
        m_shadowManager = nullptr;
        m_standInCamera = nullptr;
        m_sceneManager->clear();
        // Has to follow the clear: what the nodes were using is released only when they go.
        if (korin::video::IVideoDriver* driver = m_sceneManager->getVideoDriver())
            driver->removeUnused();
    }
    if (SoundManager* sound = SoundManager::s_instance)
    {
        // The sound manager outlives the World. Sounds are stopped before the level's sounds are
        // released, and a pitch changed during play is put back to 1 so that it does not carry
        // over to what comes next.
        sound->StopAllSounds(-1, true);
        sound->ReleaseLvlSounds();
        sound->SetMasterPitch(1.0f);
    }
}

// ---- steps --------------------------------------------------------------------------------------

void World::InitWorldStep(int step, const WorldDescriptor& descriptor, bool continueFromCheckpoint)
{
    // Steps are counted from 1 and the table from 0: step 11 calls steps[10], which is
    // InitWorld11. A number outside 1 to 14 does nothing, so a new step needs its table entry and
    // both bounds changed together.
    typedef void (World::*Step)(const WorldDescriptor&, bool);
    static const Step steps[14] = {&World::InitWorld1,  &World::InitWorld2,  &World::InitWorld3,  &World::InitWorld4,
                                   &World::InitWorld5,  &World::InitWorld6,  &World::InitWorld7,  &World::InitWorld8,
                                   &World::InitWorld9,  &World::InitWorld10, &World::InitWorld11, &World::InitWorld12,
                                   &World::InitWorld13, &World::InitWorld14};
    if (step >= 1 && step <= 14)
        (this->*steps[step - 1])(descriptor, continueFromCheckpoint);
}

// Hands back the object even when its resource gave no scene; it is then simply not attached.
// Callers pass the result through KeepIfBuilt, which deletes such an object.
SceneObject* World::Add3DObject(int resourceId, bool flag)
{
    SceneObject* object = new SceneObject(resourceId, flag);
    if (m_sceneManager && object->GetRootNode())
        m_sceneManager->getRootSceneNode()->addChild(object->GetRootNode());
    return object;
}

// Objects with a segment group are left as they are. The fog test reads m_worldFlags, so step 1
// copies the flags before its first call of this method.
void World::PrepareSceneObject(SceneObject* object) const
{
    if (!object || !object->GetRootNode() || object->GetSegmentGroup())
        return;
    SceneObject::DisableLighting(object->GetRootNode());
    if (!(m_worldFlags & GetConstant(72, 2)))
        SceneObject::EnableFog(object->GetRootNode(), true);
}

// Sets up what the other steps rest on: the flags, the scene manager, the main object and, if the
// object has one, a camera position. An early return leaves m_mainObject unset, and later steps
// then skip the rooms and the level resources named after it.
void World::InitWorld1(const WorldDescriptor& descriptor, bool continueFromCheckpoint)
{
    Application::LoadingRefreshCallback();
    m_worldFlags = descriptor.worldFlags;
    m_multiplayer = descriptor.multiplayer != 0;
    // A value below 1 lets the unforced save of the section start in step 14 through. A continued
    // game gets its value from LoadCheckPointFile, which sets 4.
    if (!continueFromCheckpoint)
        m_saveCoolDown = -1;
    korin::IDevice* device = Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
    // The cast gives null when the application runs another kind of scene manager. The drawing
    // steps test for that, while the floor and grid steps still run.
    m_sceneManager = device ? dynamic_cast<CustomSceneManager*>(device->getSceneManager()) : nullptr;
    if (!m_sceneManager)
        appDebugLog("World: the application has no game scene manager; nothing is built\n");

    // The first entry of the list is the main object; an empty list gives −1, which the log line
    // below can still name.
    const int mainId = descriptor.objects3D.count > 0 && descriptor.objects3D.items ? descriptor.objects3D.items[0] : -1;
    // The base name is made here just to learn whether it can be made; later steps derive their
    // resource names from the descriptor again.
    char base[k_nameSize];
    // A main object whose name gives no base name names no level resource: it counts as
    // missing.
    if (!descriptor.GetBaseName(base, sizeof base))
    {
        appLog("World: the main 3D object %s (resource %d) is missing or its name has no \"_\"\n", NameOf(mainId),
                    mainId);
        return;
    }
    if (!m_sceneManager)
        return;
    m_mainObject = KeepIfBuilt(Add3DObject(mainId, true), "main 3D object", mainId);
    PrepareSceneObject(m_mainObject);
    if (!m_mainObject)
        return;

    // The first camera of the main object, taken before batching frees the object.
    korin::scene::ISceneNode* root = m_mainObject->GetRootNode();
    // Absolute positions are stored values that are refreshed on request. The tree has just been
    // attached, so the camera's position read below would be out of date without this.
    root->updateAbsolutePosition(true);
    auto* camera = dynamic_cast<korin::scene::ICameraSceneNode*>(
        m_sceneManager->getSceneNodeFromType(korin::scene::ESNT_COLLADA_CAMERA, root));
    if (camera)
    {
        // Positions are copied and the node is not kept, because step 8 may delete the main object
        // together with its camera. The flag also tells step 2 not to work out a position of its
        // own.
        m_hasStandInCamera = true;
        m_standInCameraPosition = camera->getAbsolutePosition();
        const korin::scene::ISceneNode* target = camera->getTargetNode();
        // A camera that follows a target node looks at that node's position; one without uses the
        // target point stored in the camera itself.
        m_standInCameraTarget = target ? target->getAbsolutePosition() : camera->getTarget();
    }
}

void World::InitWorld2(const WorldDescriptor& descriptor, bool)
{
    Application::LoadingRefreshCallback();
    if (!m_sceneManager)
        return;
    // Runs before the test for the main object, so the scene manager knows its World even in a
    // level without rooms.
    m_sceneManager->Init(this);
    if (!m_mainObject)
        return;
    char name[k_nameSize];
    const int id = LevelResourceId(descriptor, "_room", name);
    if (id < 0)
        appLog("World: the room file %s is missing; the level has no rooms\n", name);
    else
    {
        ResourceBytes bytes(id);
        if (!bytes.IsValid())
            appLog("World: the room file %s cannot be read; the level has no rooms\n", name);
        else
        {
            // The stream reads directly from the loaded bytes; being declared later it is also
            // destroyed before them.
            BufferStream buffer(0, bytes.GetSize(), bytes.GetData());
            DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
            m_sceneManager->CreateRoomsAndPortalsFromStream(m_mainObject->GetRootNode(), stream);
        }
    }

    // Without a camera in the main object the stand-in looks along +Z from the first room.
    if (!m_hasStandInCamera && m_sceneManager->GetNumRooms() > 0)
    {
        // The lower face of the first room's box stands for its floor: a box from Y 100 to Y 400
        // puts the eye at 270, in the middle of the box in X and Z.
        const korin::core::aabbox3d<float>& box = m_sceneManager->GetRooms()[0]->GetBox();
        const korin::core::vector3d<float> centre = box.getCenter();
        m_hasStandInCamera = true;
        m_standInCameraPosition = korin::core::vector3d<float>(centre.X, box.MinEdge.Y + k_standInEyeHeight, centre.Z);
        // A target one unit ahead is enough, as it sets only the direction of the view.
        m_standInCameraTarget = m_standInCameraPosition + korin::core::vector3d<float>(0.f, 0.f, 1.f);
    }
}

void World::InitWorld3(const WorldDescriptor& descriptor, bool)
{
    Application::LoadingRefreshCallback();
    if (!m_sceneManager || !m_mainObject)
        return;
    char name[k_nameSize];
    const int id = LevelResourceId(descriptor, "_light_bdae", name);
    if (id < 0)
    {
        appLog("World: the light object %s is missing; the level goes without it\n", name);
        return;
    }
    // Built without Add3DObject because this object hangs under the always-render node and not
    // under the scene root. If that node does not exist the object is kept but stays outside the
    // scene; the destructor deletes it either way.
    m_lightObject = KeepIfBuilt(new SceneObject(id, false), "light object", id);
    if (m_lightObject && m_sceneManager->GetAlwaysRenderNode())
        m_sceneManager->GetAlwaysRenderNode()->addChild(m_lightObject->GetRootNode());
}

void World::InitWorld4(const WorldDescriptor& descriptor, bool)
{
    Application::LoadingRefreshCallback();
    if (!m_sceneManager || descriptor.lodObject < 0)
        return;
    m_lodObject = KeepIfBuilt(Add3DObject(descriptor.lodObject, true), "LOD object", descriptor.lodObject);
    if (!m_lodObject)
        return;
    PrepareSceneObject(m_lodObject);
    // CreateRoomsLOD is given the first child of the LOD object's root, or null when the root has
    // no children. The const_cast is needed because getChildren() gives a read-only list.
    const auto& children = m_lodObject->GetRootNode()->getChildren();
    korin::scene::ISceneNode* first =
        children.empty() ? nullptr : const_cast<korin::scene::ISceneNode*>(&*children.begin());
    m_sceneManager->CreateRoomsLOD(first, static_cast<float>(descriptor.lodDistance));
}

void World::InitWorld5(const WorldDescriptor& descriptor, bool)
{
    Application::LoadingRefreshCallback();
    if (!m_sceneManager)
        return;
    char name[k_nameSize];
    const int id = m_mainObject ? LevelResourceId(descriptor, "_dynamic_bdae", name) : -1;
    // The dynamic rooms object is optional, so a negative id passes without a log line, unlike the
    // room file and the light object.
    if (id >= 0)
    {
        m_dynamicObject = KeepIfBuilt(Add3DObject(id, false), "dynamic rooms object", id);
        if (m_dynamicObject)
        {
            PrepareSceneObject(m_dynamicObject);
            m_sceneManager->CreateRoomsDynamic(m_dynamicObject);
        }
    }
    // The weather box must exist before step 6, which passes it to CreateRoomsDescriptors.
    if (Application::s_instance && Application::s_instance->UseWeather() && descriptor.weatherBox >= 0)
        AddWeatherBox(descriptor.weatherBox, descriptor.weatherBoxRotation);
}

void World::InitWorld6(const WorldDescriptor& descriptor, bool)
{
    Application::LoadingRefreshCallback();
    using Field = Structs::RoomDescriptor;
    // Starts from a fresh descriptor, so fields not written below keep their initial values. The
    // defaults are filled in before the early return and are therefore set even without a scene.
    m_defaultRoomDescriptor = Structs::RoomDescriptor();
    // Relies on the four light fields following each other in the descriptor, in the order of
    // defaultLight; the seven fog fields below are copied the same way. Reordering the field
    // constants would mix up the values without an error.
    for (int i = 0; i < 4; ++i)
        m_defaultRoomDescriptor.fields[Field::k_ambientAlpha + i] = descriptor.defaultLight[i];
    for (int i = 0; i < 7; ++i)
        m_defaultRoomDescriptor.fields[Field::k_fogAlpha + i] = descriptor.defaultFog[i];
    m_defaultRoomDescriptor.fields[Field::k_weatherAnimation] = 0;
    if (!m_sceneManager || !m_mainObject)
        return;
    char name[k_nameSize];
    const int id = LevelResourceId(descriptor, "_wmap", name);
    if (id >= 0)
        m_sceneManager->CreateRoomsDescriptors(id, &m_defaultRoomDescriptor, m_weatherBox);
}

void World::InitWorld7(const WorldDescriptor& descriptor, bool)
{
    Application::LoadingRefreshCallback();
    if (!m_sceneManager || !descriptor.sharedPools)
        return;
    for (int i = 0; i < descriptor.sharedPoolCount; ++i)
    {
        const Structs::PoolEntryR& entry = descriptor.sharedPools[i];
        const int count = entry.count;
        // A count above the limit drops the whole entry instead of being cut down, as it points to
        // damaged data. Zero or a negative count adds nothing, because the loop below does not
        // start.
        if (count > k_maxSharedInstances)
        {
            appLog("World: the shared pool of %s asks for %d instances, more than %d; it is left out\n",
                   NameOf(entry.resourceId), count, k_maxSharedInstances);
            continue;
        }
        // Each call adds one instance but is told the full count of the entry.
        for (int n = 0; n < count; ++n)
            AddShared3DObject(entry.resourceId, count, entry.flags);
    }
}

// With a real driver this turns the level's geometry into batches and lets the source objects go.
// Steps 2 to 6 that work on the main object must have run by then, since m_mainObject is null from
// here on.
void World::InitWorld8(const WorldDescriptor&, bool)
{
    Application::LoadingRefreshCallback();
    if (!m_sceneManager)
        return;
    korin::video::IVideoDriver* driver = m_sceneManager->getVideoDriver();
    // The null driver draws nothing: nothing is batched and the level's own objects stay.
    if (!driver || driver->getDriverType() == korin::video::EDT_NULL_DRIVER)
        return;
    // The order matters: the batches are compiled while the rooms' nodes still exist, then the
    // nodes are freed, and after that the objects they came from are deleted.
    m_sceneManager->CompileBatch(&m_graphicalPool);
    m_sceneManager->EnableFogOnBatch(true);
    m_sceneManager->FreeRoomSceneNodes();
    delete m_mainObject;
    m_mainObject = nullptr;
    delete m_lodObject;
    m_lodObject = nullptr;
}

void World::InitWorld9(const WorldDescriptor& descriptor, bool)
{
    Application::LoadingRefreshCallback();
    // A floor whose resource is missing, or whose name gives no grid file name, is left out,
    // so that floor i and grid i still describe the same surface.
    std::vector<int> floors;
    // With floors A, B and C where B cannot be loaded, the list becomes A, C: C is floor 1, and
    // step 10 looks for grid files for A and C alone.
    for (int i = 0; i < descriptor.floors.count && descriptor.floors.items; ++i)
    {
        const int id = descriptor.floors.items[i];
        char gridName[k_nameSize];
        if (!WorldDescriptor::MakeGridFileName(id, gridName, sizeof gridName) || !SceneObject::LoadSharedResFile(id))
        {
            appLog("World: the floor %s (resource %d) is missing or its name has no \"_\"; it is left out\n",
                        NameOf(id), id);
            continue;
        }
        floors.push_back(id);
    }
    // Step 10 reads this list for the names of the grid files.
    m_floorResources = floors;
    // The map is made even with no floors, with a null list and a count of 0.
    m_physicalMap = new PhysicalMap(static_cast<int>(floors.size()), floors.empty() ? nullptr : floors.data(),
                                    m_sceneManager);
}

void World::InitWorld10(const WorldDescriptor&, bool continueFromCheckpoint)
{
    Application::LoadingRefreshCallback();
    m_gridCount = m_physicalMap ? m_physicalMap->GetNumFloors() : 0;
    // The trailing parentheses set the slots to null, so a floor without a grid reads as null and
    // the destructor can delete up to m_gridCount. At least one slot is allocated, so the array is
    // not empty in a level without floors.
    m_grids = new PathFindingGrid*[std::max(m_gridCount, 1)]();
    int filled = 0;
    int ignored = 0;
    for (const int floorId : m_floorResources)
    {
        char name[k_nameSize];
        // The result needs no test: step 9 kept just the floors for which this name could be made.
        WorldDescriptor::MakeGridFileName(floorId, name, sizeof name);
        const int id = FileManager::s_mgr ? FileManager::s_mgr->_GetId(name) : -1;
        ResourceBytes bytes(id);
        if (!bytes.IsValid())
        {
            appLog("World: the grid file %s is missing\n", name);
            continue;
        }
        BufferStream buffer(0, bytes.GetSize(), bytes.GetData());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        // A damaged file still gives the grids before the damage (the reader logs it).
        std::vector<std::unique_ptr<PathFindingGrid>> grids;
        // One file may hold several grids, and they fill the slots in the order read. A grid that
        // finds a slot is released to m_grids; one beyond the floor count stays with its unique
        // pointer and is freed at the end of this pass.
        PathFindingGrid::ReadFile(stream, this, name, grids);
        for (auto& grid : grids)
        {
            if (filled < m_gridCount)
                m_grids[filled++] = grid.release();
            else
                ++ignored;
        }
    }
    if (ignored > 0)
        appDebugLog("World: %d grids beyond the %d floors are ignored\n", ignored, m_gridCount);
    if (filled < m_gridCount)
        appDebugLog("World: %d of the %d floors have no grid\n", m_gridCount - filled, m_gridCount);
    // Made after the slots are filled, since it is handed the finished array and its count.
    m_pathFinding = new PathFinding(m_gridCount, m_grids, GetConstant(6, 50), this);
    // What the frame update draws when the application's path-finding debug flag is on.
    m_pathDebugDraw = new SceneDebugDraw(m_sceneManager);
    m_pathFinding->SetDebugDraw(m_pathDebugDraw);
    // The first pass only takes the checkpoint index, which decides the object sets of step 11.
    if (continueFromCheckpoint)
        LoadCheckPointFile(true);
}

void World::InitWorld11(const WorldDescriptor& descriptor, bool continueFromCheckpoint)
{
    Application::LoadingRefreshCallback();
    // The intro is due only when play begins before checkpoint 1 and the level has an intro at
    // all. For a continued game step 10 has already read the index.
    if (Gameplay::s_instance)
        Gameplay::s_instance->SetIntroPending(m_checkpointIndex < 1 && descriptor.introDuration > 0);
    m_objectManager = CreateGameObjectManager();
    m_objectManager->LoadMetatypes(GameObjectManager::k_metatypeResourceId);
    LoadObjectSets(descriptor);
    // Saving writes the index plus one, so the index is lowered once the sets are chosen: a game
    // continued at 3 loads the sets for 3, goes on with 2, and writes 3 again when that checkpoint
    // is reached. Lowering it before LoadObjectSets would choose the sets for 2.
    if (continueFromCheckpoint && m_checkpointIndex > 0)
        --m_checkpointIndex;
    if (m_multiplayer)
    {
        // Follows LoadObjectSets because the spawn points are among the loaded objects. Without a
        // first spawn point the match object stays where it was made.
        GameObject* match = m_objectManager->SpawnGameObject(GetConstant(38, 891), nullptr);
        if (match && m_mpSpawnPointCount > 0 && m_mpSpawnPoints[0])
            match->SetPosition(m_mpSpawnPoints[0]->GetPosition());
    }
    m_characterManager = new CharacterManager(*this, m_multiplayer);
    FindMainCharacter();
}

void World::LoadObjectSets(const WorldDescriptor& descriptor)
{
    if (!m_objectManager)
        return;
    // From the set listed for the checkpoint index on; all of them past the list's end.
    const int checkpointSet =
        m_checkpointIndex >= 0 && m_checkpointIndex < descriptor.checkpointSets.count && descriptor.checkpointSets.items
            ? descriptor.checkpointSets.items[m_checkpointIndex]
            : -1;
    // Example: object sets 10, 11, 12, 13 and checkpoint sets 10, 12. Index 1 gives set 12, so 12
    // and 13 are loaded. Index 2 is past the list and gives −1, so all four are. A checkpoint set
    // has to appear among the object sets, as loading starts at the match.
    bool loading = checkpointSet == -1;
    for (int i = 0; i < descriptor.objectSets.count && descriptor.objectSets.items; ++i)
    {
        const int set = descriptor.objectSets.items[i];
        if (!loading && set == checkpointSet)
            loading = true;
        if (loading)
            m_objectManager->Load(set);
    }
}

// The pointer is borrowed from the object list, so this must run again whenever the objects are
// replaced, as ReloadCheckpoint does. It stays null when no object qualifies.
void World::FindMainCharacter()
{
    m_mainCharacter = nullptr;
    if (!m_objectManager)
        return;
    for (GameObject* object = m_objectManager->GetFirstObject(); object; object = object->GetNext())
    {
        if (object->IsCharacter() && object->IsMainCharacter())
        {
            m_mainCharacter = dynamic_cast<Character*>(object);
            if (m_mainCharacter)
                break;
        }
    }
}

void World::BuildCoverZones()
{
    // The list holds borrowed pointers and is rebuilt from nothing; old entries would point to
    // objects that a reload has deleted.
    m_coverZones.clear();
    if (!m_objectManager || !m_objectManager->GetFirstObject())
        return;
    const int coverClasses[3] = {GetConstant(21, 2), GetConstant(21, 6), GetConstant(21, 7)};
    // An object is a cover zone if its class id is one of the three above; find returning the end
    // of the array means it is not.
    for (GameObject* object = m_objectManager->GetFirstObject(); object; object = object->GetNext())
        if (std::find(coverClasses, coverClasses + 3, object->GetClassId()) != coverClasses + 3)
            m_coverZones.push_back(object);
}

// Spawns in rounds, because a pooled object may itself ask for more. If the level needs three of
// A, and those ask for two of A and four of B, the next round spawns just the four B: the A
// already made cover the request.
void World::InitWorld12(const WorldDescriptor& descriptor, bool)
{
    Application::LoadingRefreshCallback();
    m_awarenessManager = new AwarenessManager(*this);
    GameObjectPool needs;
    for (int i = 0; i < descriptor.poolRequirementCount && descriptor.poolRequirements; ++i)
    {
        GameObjectPool one;
        // The requirements are a flat list of count and metatype pairs. MergeMax keeps the larger
        // count when a metatype is listed twice: 5 and 8 give 8, not 13.
        one.Add(descriptor.poolRequirements[2 * i], descriptor.poolRequirements[2 * i + 1]);
        needs.MergeMax(one);
    }
    CollectGameObjectPool(needs);
    GameObjectPool spawned;
    int rounds = 0;
    // Every pooled object makes the next one's creation walk one more object: the objects' own
    // needs, added up over rounds, must not make the load endless.
    int budget = k_maxPooledObjects;
    while (!needs.IsEmpty())
    {
        // Tested before spawning, so at most k_maxPoolRounds rounds spawn anything. This ends the
        // loop for objects that go on asking for new ones.
        if (rounds++ == k_maxPoolRounds)
        {
            appDebugLog("World: pooled objects still need pools after %d rounds; spawning stops\n", k_maxPoolRounds);
            break;
        }
        GameObjectPool allowed;
        for (int i = 0; i < needs.GetLength(); ++i)
        {
            const GameObjectPool::Pair& pair = needs.GetPair(i);
            // The budget is shared by the metatypes in table order and by all rounds. With 4096
            // left, needs of 3000 and 2000 give 3000 and 1096, and 904 are reported as left out.
            // It cannot fall below 0, which clamp needs for its upper bound; a negative count
            // becomes 0.
            const int count = std::clamp(pair.count, 0, budget);
            if (count < pair.count)
                appLog("World: the level needs more than %d pooled objects; %d of metatype %d are not spawned\n",
                       k_maxPooledObjects, pair.count - count, pair.metatype);
            allowed.Add(count, pair.metatype);
            budget -= count;
        }
        // Records what was needed, not what the budget allowed. Objects refused for lack of budget
        // thus count as dealt with and are not requested again in the next round.
        spawned.MergeMax(needs);
        SpawnGameObjectPool(allowed);
        needs.Clear();
        CollectGameObjectPool(needs);
        // What remains is the part of the new requests that earlier rounds have not met; when
        // nothing remains the loop ends.
        needs.Remove(spawned);
    }
    // Runs after the last round so that the pooled objects' animations are included.
    PreloadAnims();
}

// Follows the preloading at the end of step 12, which is where the animations were requested. The
// sets are static and not part of this World, so the destructor clears them explicitly.
void World::InitWorld13(const WorldDescriptor&, bool)
{
    Application::LoadingRefreshCallback();
    SceneAnimationSet::CompileAnimationSets();
}

void World::InitWorld14(const WorldDescriptor& descriptor, bool continueFromCheckpoint)
{
    Application::LoadingRefreshCallback();
    // The objects are initialised before the caches and cover zones below are taken from them.
    if (m_objectManager)
        m_objectManager->InitializeGameObjects(true);
    CacheCharacters();
    CacheForceActivateRoomObjs();
    BuildCoverZones();
    if (descriptor.skyBox >= 0)
    {
        // The flag follows the descriptor, so it is set even when the sky box resource turns out
        // not to build.
        m_worldFlags |= GetConstant(72, 1);
        AddSkyBox(descriptor.skyBox, descriptor.skyBoxRotation);
    }
    AddObjectivePointer(k_objectivePointerResource);
    if (descriptor.sunGlow >= 0)
        AddSunGlow(descriptor.sunGlow, descriptor.sunGlowRotation);
    if (Gameplay::s_instance)
        if (Hud* hud = Gameplay::s_instance->GetHud())
            hud->ClearDamage();
    if (m_multiplayer && m_objectManager)
    {
        char base[k_nameSize];
        char name[k_nameSize];
        // snprintf returns the length the full name would have had. A name that did not fit is
        // rejected, since a cut one could match nothing or the wrong metatype.
        if (descriptor.GetBaseName(base, sizeof base) &&
            std::snprintf(name, sizeof name, "%sSlaveMP00", base) < static_cast<int>(sizeof name))
            m_firstPlayerModelMetatype = m_objectManager->FindMetatypeFromName(name);
    }
    // The metatype file stays open for the whole level: scripts may still make objects from
    // metatypes when a pool runs dry. The destructor closes it.
    if (m_weatherBox)
        m_weatherBox->InitAnimators(false, false);
    // The World does not keep the descriptor (ReloadCheckpoint makes a new one), so values needed
    // after loading are copied.
    m_jumpDownLimit = descriptor.jumpDownLimit;
    m_fallLimit1 = descriptor.fallLimit1;
    m_fallLimit2 = descriptor.fallLimit2;
    m_calmMusic = descriptor.calmMusic;
    m_alertMusic = descriptor.alertMusic;
    m_combatMusic = descriptor.combatMusic;
    m_scriptedMusic = descriptor.scriptedMusic;
    m_titleText = descriptor.titleText;
    if (m_sceneManager && m_sceneManager->GetAlwaysRenderNode())
    {
        m_bulletTraceManager = new BulletTraceManager(m_sceneManager);
        m_sceneManager->GetAlwaysRenderNode()->addChild(m_bulletTraceManager);
        // addChild took a reference of its own, and this gives back the one from new. From here
        // the scene owns the node and m_bulletTraceManager is a plain pointer to it; dropping
        // before addChild would destroy the node.
        m_bulletTraceManager->drop();
        if (Application::s_instance && Application::s_instance->UseShadows())
        {
            m_shadowManager = new ShadowManager(m_sceneManager);
            m_sceneManager->GetAlwaysRenderNode()->addChild(m_shadowManager);
            m_shadowManager->drop();
        }
    }
    // Single player: a continued game restores the player from the checkpoint file; a new one
    // saves this section's start.
    if (!m_multiplayer)
    {
        // Both branches need the main character from step 11 and initialised objects: one writes
        // the file's values into the player, the other reads the player's equipment.
        if (continueFromCheckpoint)
            LoadCheckPointFile(false);
        else
            SaveCheckPointFile(true, nullptr, false);
    }
    m_failReasons.clear();
    // A first entry of −1 marks a level without fail reasons, and the list then stays empty.
    if (descriptor.failReasons.count > 0 && descriptor.failReasons.items && descriptor.failReasons.items[0] != -1)
        m_failReasons.assign(descriptor.failReasons.items, descriptor.failReasons.items + descriptor.failReasons.count);
    m_shotHitEmitter = -1;
}

// ---- pools of objects ---------------------------------------------------------------------------

void World::CollectGameObjectPool(GameObjectPool& pool)
{
    // The object classes' constants are read only when there are objects to ask.
    if (!m_objectManager || !m_objectManager->GetFirstObject())
        return;
    const int collect = GetConstant(20, 3);
    for (GameObject* object = m_objectManager->GetFirstObject(); object; object = object->GetNext())
    {
        if (!(object->GetState() & collect))
            continue;
        object->CollectGameObjectPool(pool);
        // Clearing the bits means an object is not asked again in the next round, so each round
        // collects from objects that have not answered yet.
        object->ClearStateBits(collect);
    }
}

// Takes the counts as they come and has no limit of its own; step 12 applies the budget
// beforehand. Zero or negative counts spawn nothing.
void World::SpawnGameObjectPool(const GameObjectPool& pool)
{
    if (!m_objectManager)
        return;
    for (int i = 0; i < pool.GetLength(); ++i)
    {
        const GameObjectPool::Pair& pair = pool.GetPair(i);
        for (int n = 0; n < pair.count; ++n)
        {
            // A metatype that makes no object would make none the next time either.
            if (!m_objectManager->SpawnGameObjectForPooling(pair.metatype))
            {
                appDebugLog("World: metatype %d makes no pooled object; %d of %d spawned\n", pair.metatype, n,
                            pair.count);
                break;
            }
        }
    }
}

// Needs m_mainCharacter to be set, so it follows FindMainCharacter both in the load and in a
// reload. An interaction zone loads animations for the character that will use it; other objects
// load their base animations.
void World::PreloadAnims()
{
    if (!m_objectManager || !m_objectManager->GetFirstObject())
        return;
    const int zoneClass = GetConstant(21, 6);
    // Remembers the last user found, which spares the inner walk over all objects when the next
    // zone wants the same prefix.
    Character* lastUser = nullptr;
    for (GameObject* object = m_objectManager->GetFirstObject(); object; object = object->GetNext())
    {
        auto* zone = object->GetClassId() == zoneClass ? dynamic_cast<InteractionZone*>(object) : nullptr;
        if (!zone)
        {
            object->PreloadBaseAnimations();
            continue;
        }
        Character* user = nullptr;
        if (zone->IsMainCharacterOnly())
            user = m_mainCharacter;
        else if (const char* wanted = zone->GetUserAnimPrefix())
        {
            // The zone's animations are named after the animation prefix of the characters that
            // play them, so its user is the first character of that prefix; a display name that
            // reads the same says nothing about which animations the character has.
            const auto playsPrefix = [wanted](const Character* character) {
                // A null character or a character without a prefix does not match, which also
                // covers lastUser before the first hit. Upper and lower case count as equal.
                const char* prefix = character ? character->GetAnimPrefix() : nullptr;
                return prefix && strcasecmp(prefix, wanted) == 0;
            };
            if (playsPrefix(lastUser))
                user = lastUser;
            else
            {
                for (GameObject* other = m_objectManager->GetFirstObject(); other; other = other->GetNext())
                {
                    auto* character = other->IsCharacter() ? dynamic_cast<Character*>(other) : nullptr;
                    if (playsPrefix(character))
                    {
                        user = character;
                        break;
                    }
                }
                // A search without a result keeps the earlier user for later zones. The zone
                // itself is then given null.
                if (user)
                    lastUser = user;
            }
        }
        zone->PreloadAnimations(user);
    }
    // A second pass, so that usage is set up only after all objects have made their requests.
    for (GameObject* object = m_objectManager->GetFirstObject(); object; object = object->GetNext())
        object->InitAnimationUsage();
}

// ---- the sky, the weather, the sun and the objective pointer -----------------------------------

SceneObject* World::MakeOverlayObject(int resourceId, const char* what, int degrees, bool rotated, bool unlit)
{
    // Returns the object without attaching it, because the callers hang it in different places.
    // They may use m_sceneManager untested after a non-null result, since this test has passed by
    // then.
    if (!m_sceneManager)
        return nullptr;
    SceneObject* object = KeepIfBuilt(new SceneObject(resourceId, true), what, resourceId);
    if (!object)
        return nullptr;
    korin::scene::ISceneNode* root = object->GetRootNode();
    SceneObject::EnableDrawOverlay(root, true);
    // The sun glow passes false and keeps its lighting; objects with a segment group keep theirs
    // too.
    if (unlit && !object->GetSegmentGroup())
        SceneObject::DisableLighting(root);
    // The objective pointer passes false and keeps the rotation its resource gave it; an angle of
    // 0 would overwrite that.
    if (rotated)
        RotateAboutVertical(root, degrees);
    return object;
}

void World::AddWeatherBox(int resourceId, int degrees)
{
    // The old box goes first, so a repeated call replaces it. If the new one cannot be built the
    // member becomes null rather than pointing to the deleted box.
    delete m_weatherBox;
    m_weatherBox = MakeOverlayObject(resourceId, "weather box", degrees, true);
    if (!m_weatherBox)
        return;
    m_weatherBox->SwitchAnim(0, 0, SceneObject::k_timeRestart);
    if (korin::scene::ISceneNode* always = m_sceneManager->GetAlwaysRenderNode())
        always->addChild(m_weatherBox->GetRootNode());
}

void World::AddSkyBox(int resourceId, int degrees)
{
    delete m_skyBox;
    m_skyBox = MakeOverlayObject(resourceId, "sky box", degrees, true);
    if (!m_skyBox)
        return;
    m_skyBox->SwitchAnim(0, 0, SceneObject::k_timeRestart);
    // The sky box goes in through the scene manager's own call and not under the always-render
    // node like the other overlays.
    m_sceneManager->AddSkyBox(m_skyBox->GetRootNode());
}

void World::AddSunGlow(int resourceId, int degrees)
{
    delete m_sunGlow;
    // The flare belonged to the tree just deleted, so it must be cleared before the early return
    // below.
    m_sunGlowFlare = nullptr;
    m_sunGlow = MakeOverlayObject(resourceId, "sun glow", degrees, true, false);
    if (!m_sunGlow)
        return;
    if (korin::scene::ISceneNode* always = m_sceneManager->GetAlwaysRenderNode())
        always->addChild(m_sunGlow->GetRootNode());
    // Searches only inside the new object. The result may be null when the resource has no node of
    // that name.
    m_sunGlowFlare = m_sceneManager->getSceneNodeFromName("sunGlow", m_sunGlow->GetRootNode());
}

void World::AddObjectivePointer(int resourceId)
{
    delete m_objectivePointer;
    m_objectivePointer = MakeOverlayObject(resourceId, "objective pointer", 0, false);
    if (!m_objectivePointer)
        return;
    m_objectivePointerScale = m_objectivePointer->GetRootNode()->getScale();
    if (korin::scene::ISceneNode* always = m_sceneManager->GetAlwaysRenderNode())
        always->addChild(m_objectivePointer->GetRootNode());
}

GameObjectManager* World::CreateGameObjectManager() { return new GameObjectManager(*this); }

// The manager is itself the object list, so this is a plain conversion of the pointer, and gives
// null when there is no manager.
GameObjectList* World::GetGameObjectList() const { return m_objectManager; }

// ---- what pooled objects a level needs ---------------------------------------------------------

void GameObjectPool::Add(int count, int metatype)
{
    // Requests for the same metatype add up, so 3 and then 4 give 7, where MergeMax would give 4.
    // A metatype therefore has one entry, which the other methods rely on when they stop at the
    // first match.
    for (int i = 0; i < m_length; ++i)
    {
        if (m_pairs[i].metatype == metatype)
        {
            // One operand is widened first so that the sum itself cannot overflow; 2147483647 plus
            // 1 stays at 2147483647.
            m_pairs[i].count = Saturate(static_cast<long long>(m_pairs[i].count) + count);
            return;
        }
    }
    if (m_length == k_maxPairs)
    {
        appDebugLog("GameObjectPool: the table holds %d metatypes; metatype %d is left out\n", k_maxPairs, metatype);
        return;
    }
    m_pairs[m_length++] = Pair{count, metatype};
}

// Merges two views of the same need instead of adding them: {A 3} merged with {A 5, B 2} becomes
// {A 5, B 2}. A metatype that finds the table full is logged and left out.
void GameObjectPool::MergeMax(const GameObjectPool& other)
{
    for (int j = 0; j < other.m_length; ++j)
    {
        const Pair& pair = other.m_pairs[j];
        int i = 0;
        while (i < m_length && m_pairs[i].metatype != pair.metatype)
            ++i;
        if (i < m_length)
            m_pairs[i].count = std::max(m_pairs[i].count, pair.count);
        else if (m_length == k_maxPairs)
            appDebugLog("GameObjectPool: the table holds %d metatypes; metatype %d is left out\n", k_maxPairs,
                        pair.metatype);
        else
            m_pairs[m_length++] = pair;
    }
}

// Takes the other table's counts off this one, down to 0 at the lowest; metatypes found only in
// the other table are passed over. Entries that reach 0 are cut off just at the end of the table:
// {A 5, B 2} without A 5 keeps {A 0, B 2}, and a 0 entry spawns nothing.
void GameObjectPool::Remove(const GameObjectPool& other)
{
    for (int j = 0; j < other.m_length; ++j)
    {
        const Pair& pair = other.m_pairs[j];
        for (int i = 0; i < m_length; ++i)
        {
            if (m_pairs[i].metatype != pair.metatype)
                continue;
            // The difference is taken in 64 bits, and Saturate covers the case where a negative
            // count on the other side makes it grow.
            m_pairs[i].count = Saturate(std::max(0LL, static_cast<long long>(m_pairs[i].count) - pair.count));
            break;
        }
        while (m_length > 0 && m_pairs[m_length - 1].count == 0)
            --m_length;
    }
    // Still needed when the other table is empty: the loop above then does not run, and zero
    // entries at the end would keep the table from counting as empty.
    while (m_length > 0 && m_pairs[m_length - 1].count == 0)
        --m_length;
}
