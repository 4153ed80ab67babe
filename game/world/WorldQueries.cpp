/*
 * Answers questions about the running world: what a ray hits, where a thrown grenade would land,
 * which characters stand on which side and which objects can be used again. A ray starts in one
 * room and spreads through its portals, and a counter raised once per query marks the rooms
 * already visited. The character and room-activating lists are flat caches filled from the object
 * list, so they hold true only while OnObjectCreated and OnObjectDeleted are called for each
 * change. The getters return pointers into these caches, which last until the next rebuild. The
 * reuse searches walk the object list afresh on each call.
 */
#include "game/world/World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/line3d.h"
#include "engine/core/matrix4.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/SpawnPointMP.h"
#include "game/sound/SoundManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Objective.h"
#include "game/world/SceneRoom.h"
#include "src/libs/tamber/src/Handle.h"
#include "src/libs/tamber/src/TamberEngine.h"

using korin::core::vector3d;
using korin::scene::ICameraSceneNode;

namespace {

using Result = PhysicalMap::CollisionResult;

// Both lookups yield bit masks that callers test with & against an object's flags or state, not
// bit positions.
int Flag(int index) { return GetConstant(19, index); }
int State(int index) { return GetConstant(20, index); }

// A hit nearer than the best so far (or the first).
bool IsNearer(const Result& candidate, const Result& best)
{
    // A negative best.distance stands for no hit yet, so a candidate at 5 beats -1. It does not
    // beat another 5, so the earlier of two equal hits stays. A candidate at 0 or below never
    // wins.
    return candidate.distance > 0.f && (best.distance < 0.f || candidate.distance < best.distance);
}

// The rest of the walk only looks for hits nearer than the best one.
void ShortenTo(vector3d<float>& ray, float distance)
{
    // The ray's length is its reach: (0, 0, 100) with a hit at 40 becomes (0, 0, 40). A zero ray
    // has no direction to scale and stays as it is.
    if (ray.getLengthSQ() > 0.f)
        ray = ray.normalize() * distance;
}

// Accepts null because either grenade marker may be absent.
void SetObjectVisible(GameObject* object, bool visible)
{
    if (object)
        object->SetVisible(visible);
}

} // namespace

Character* World::GetMainCharacter() const { return m_mainCharacter; }

korin::core::vector3d<float> World::GetCameraPosition() const
{
    // Without a scene or an active camera the result is the origin, which a caller cannot tell
    // from a camera that really stands there.
    const ICameraSceneNode* camera = m_sceneManager ? m_sceneManager->getActiveCamera() : nullptr;
    return camera ? camera->getAbsolutePosition() : vector3d<float>(0.f, 0.f, 0.f);
}

// ---- rays

PhysicalMap::CollisionResult World::CollideRay(GameObject* from, const vector3d<float>& start,
                                               const vector3d<float>& ray, const IterationCondition* filter)
{
    // The walk needs a starting room. An object gives its own, and one without a room is looked up
    // by position only if it carries flag 12. Without an object the camera's room is used. An
    // object that yields no room ends the query with an empty result; the camera's room does not
    // stand in for it.
    SceneRoom* room = nullptr;
    if (from)
    {
        room = from->GetRoom();
        if (!room && (from->GetFlags() & Flag(12)) && m_sceneManager)
            room = m_sceneManager->PickRoom(from->GetPosition());
    }
    else if (m_sceneManager)
        room = m_sceneManager->GetCameraRoom();
    if (!room)
        return Result();
    // A new number makes the marks of all earlier queries stale, so no room has to be reset. It
    // must rise once per query and not per room, or the recursion would enter rooms again.
    ++m_collisionQueryCounter;
    return CollideRayRooms(room, start, ray, filter, true);
}

// Tests this room's walls, then its objects, then the rooms beyond its portals. Each accepted hit
// shortens the segment, so later tests reach only as far as the best hit so far. A caller must
// have raised the query counter before the first call.
PhysicalMap::CollisionResult World::CollideRayRooms(SceneRoom* room, const vector3d<float>& start,
                                                    const vector3d<float>& ray, const IterationCondition* filter,
                                                    bool followPortals)
{
    Result best;
    if (!room)
        return best;
    // Marked before the portals are followed, so that rooms joined in a ring do not call each
    // other without end.
    room->FlagAsCollided(m_collisionQueryCounter);
    vector3d<float> segment = ray;

    float distance = -1.f;
    korin::core::triangle3d<float> triangle;
    vector3d<float> point;
    if (room->CollideRay(start, segment, distance, triangle, point) && distance > 0.f)
    {
        best.position = point;
        best.distance = distance;
        best.type = PhysicalMap::k_hitRoom;
        best.room = room;
        best.triangle = triangle;
        ShortenTo(segment, distance);
    }

    // A null filter means walls and portals only; objects are then not looked at in this room or
    // beyond.
    if (filter)
    {
        // Starts at the room's first object and stops at the first one that belongs elsewhere, so
        // it relies on a room's objects standing next to each other in the list.
        for (GameObject* object = room->GetFirst(); object && object->GetRoom() == room; object = object->GetNext())
            if (CollideWithGameObject(object, start, segment, filter, best))
                return best;
        // Objects without a room are tested in the room that holds their position. The flag, state
        // and filter tests come first although CollideWithGameObject repeats them, so that
        // PickRoom runs only for objects that can be hit.
        if (m_sceneManager)
            for (int i = 0; i < m_sceneManager->GetNumUnroomedObjects(); ++i)
            {
                GameObject* object = m_sceneManager->GetUnroomedObject(i);
                if (!object || object->IsUnspawned() || (object->GetFlags() & Flag(26)) ||
                    (object->GetState() & State(2)) || !filter->IsRespected(*object) ||
                    m_sceneManager->PickRoom(object->GetPosition()) != room)
                    continue;
                if (CollideWithGameObject(object, start, segment, filter, best))
                    return best;
            }
    }

    if (!followPortals)
        return best;
    for (int i = 0; i < room->GetNumPortals(); ++i)
    {
        ScenePortal* portal = room->GetPortals()[i];
        SceneRoom* beyond = portal ? portal->GetDestination() : nullptr;
        // A room already marked in this query is skipped, even if it is reached through a second
        // portal.
        if (!beyond || beyond->WasCollided(m_collisionQueryCounter))
            continue;
        if (portal->GetType() == ScenePortal::k_typeBypass)
        {
            // Seen from everywhere in this room: no opening to pass, and no further rooms.
            if (beyond->GetType() != SceneRoom::k_typeRoom)
                continue;
            // Passing false stops the recursion after this one room, so its own portals are not
            // followed.
            const Result behind = CollideRayRooms(beyond, start, segment, filter, false);
            if (IsNearer(behind, best))
            {
                best = behind;
                ShortenTo(segment, best.distance);
            }
            continue;
        }
        // The line ends where the shortened segment ends, so a wall or object already hit limits
        // which openings the ray can reach.
        float distanceSQ = 0.f;
        if (!portal->GetIntersectionWithLine(korin::core::line3d<float>(start, start + segment), point, distanceSQ,
                                             triangle))
            continue;
        // The result is reset before it is filled, so that no object or portal of an earlier hit
        // stays in a record that now describes a wall. The intersection gives a squared distance,
        // hence the root: 2500 becomes 50.
        if (!portal->IsOpen())
        {
            // A closed door is a wall of this room.
            best = Result();
            best.position = point;
            best.distance = std::sqrt(distanceSQ);
            best.type = PhysicalMap::k_hitRoom;
            best.room = room;
            best.triangle = triangle;
            ShortenTo(segment, best.distance);
            continue;
        }
        // When the room beyond has nothing nearer, just the type and portal change, while distance
        // and position keep their values. A positive distance is therefore the sign of a hit, as
        // UpdateGrenadeDestPos tests it, and the type alone is not.
        const Result behind = CollideRayRooms(beyond, start, segment, filter, true);
        if (IsNearer(behind, best))
        {
            best = behind;
            ShortenTo(segment, best.distance);
        }
        else
        {
            best.type = PhysicalMap::k_hitPortal;
            best.portal = portal;
        }
    }
    return best;
}

// Replaces best and returns true only for a hit nearer than best; otherwise best stays untouched.
// A null filter accepts every object that passes the spawn, flag and state tests.
bool World::CollideWithGameObject(GameObject* object, const vector3d<float>& start, const vector3d<float>& ray,
                                  const IterationCondition* filter, PhysicalMap::CollisionResult& best)
{
    if (!object || object->IsUnspawned() || (object->GetFlags() & Flag(26)) || (object->GetState() & State(2)) ||
        (filter && !filter->IsRespected(*object)))
        return false;
    Result hit = object->CollideSelf(start, ray);
    if (!IsNearer(hit, best))
        return false;
    hit.type = PhysicalMap::k_hitGameObject;
    // CollideSelf may already have named the object that was struck. That answer is kept, and the
    // tested object is entered only when none was given.
    if (!hit.object)
        hit.object = object;
    best = hit;
    return true;
}

// Turns a screen pixel into a unit direction from the camera by undoing the projection scale and
// adding shares of the camera's side and up axes. Without a camera origin and direction stay
// unwritten, so the caller must set them beforehand or check the camera itself.
void World::GetPickRay(ICameraSceneNode* camera, int x, int y, vector3d<float>& origin,
                       vector3d<float>& direction) const
{
    if (!camera)
        return;
    origin = camera->getAbsolutePosition();
    const Application* application = Application::s_instance;
    // Half sizes put the middle of the screen at 0. On a width of 800, x = 600 gives (600 - 400) /
    // 400 = 0.5; with p[0] = 2 the share a is -0.25. As a is subtracted below, the ray gains 0.25
    // of the side axis.
    const float halfWidth = static_cast<float>(application ? application->GetScreenWidth() : 0) * 0.5f;
    const float halfHeight = static_cast<float>(application ? application->GetScreenHeight() : 0) * 0.5f;
    const korin::core::CMatrix4<float>& p = camera->getProjectionMatrix();
    const korin::core::CMatrix4<float>& v = camera->getViewMatrix();
    // A screen without size, or a degenerate projection, looks straight ahead.
    const float a = (halfWidth > 0.f && p[0] != 0.f) ? -((static_cast<float>(x) - halfWidth) / halfWidth) / p[0] : 0.f;
    // Screen rows grow downward while the camera's up axis points up: a point above the
    // middle turns the ray up.
    const float b = (halfHeight > 0.f && p[5] != 0.f) ? ((static_cast<float>(y) - halfHeight) / halfHeight) / p[5] : 0.f;
    // The camera's axes are read from the view matrix at steps of four: forward at 2, 6, 10, side
    // at 0, 4, 8 and up at 1, 5, 9. The sum is longer than 1 away from the middle of the screen,
    // so it is normalized afterwards.
    direction = vector3d<float>(v[2], v[6], v[10]) - vector3d<float>(v[0], v[4], v[8]) * a -
                vector3d<float>(v[1], v[5], v[9]) * b;
    direction.normalize();
}

// ---- grenade aim

void World::ActivateGrenadeDest(bool on)
{
    if (on)
    {
        // Already shown: the markers are held. Without objects there are no markers.
        if (m_grenadeDestActive || !GetGameObjectList())
            return;
        // GetAvailableObject may take back a dead or idle object if no unspawned one is free, so
        // showing the markers can remove something from the world.
        m_grenadeDestNear = GetAvailableObject(GetConstant(38, 789));
        m_grenadeDestFar = GetAvailableObject(GetConstant(38, 790));
        m_grenadeDestActive = m_grenadeDestNear;
        for (GameObject* marker : {m_grenadeDestNear, m_grenadeDestFar})
            if (marker)
            {
                // Both markers start at the player and are hidden right after Respawn, so they
                // stay unseen until UpdateGrenadeDestPos finds a place for one of them.
                if (m_mainCharacter)
                    marker->SetPosition(m_mainCharacter->GetPosition());
                marker->Respawn();
                SetObjectVisible(marker, false);
            }
        return;
    }
    if (!m_grenadeDestActive)
        return;
    // Unspawning makes the markers eligible for GetAvailableObject again, so the pointers are
    // cleared straight after and the next activation picks new ones.
    for (GameObject* marker : {m_grenadeDestNear, m_grenadeDestFar})
        if (marker)
            marker->Unspawn(false);
    m_grenadeDestActive = m_grenadeDestNear = m_grenadeDestFar = nullptr;
}

// Casts a ray through the given screen point, shifted by two constants, and puts the near or the
// far marker where it hits. A point equal to the last one returns at once and costs no ray.
void World::UpdateGrenadeDestPos(int x, int y)
{
    if (x == m_grenadeDestX && y == m_grenadeDestY)
        return;
    m_grenadeDestX = x;
    m_grenadeDestY = y;
    if (!m_grenadeDestActive || !m_mainCharacter || !m_sceneManager)
        return;
    korin::scene::ISceneCollisionManager* collision = m_sceneManager->getSceneCollisionManager();
    korin::video::IVideoDriver* driver = m_sceneManager->getVideoDriver();
    if (!collision || !driver)
        return;

    // The shifted point is held inside the viewport: with columns 0 to 800, a sum of 850 becomes
    // 800 and -10 becomes 0. std::clamp requires its upper bound not to lie below the lower one,
    // which the std::max ensures.
    const korin::core::rect<std::int32_t> viewport = driver->getCurrentViewport();
    if (viewport.getArea() <= 0)
        return;
    const int px = std::clamp(x + GetConstant(24, 3), viewport.UpperLeftCorner.X,
                              std::max(viewport.UpperLeftCorner.X, viewport.LowerRightCorner.X));
    const int py = std::clamp(y + GetConstant(24, 4), viewport.UpperLeftCorner.Y,
                              std::max(viewport.UpperLeftCorner.Y, viewport.LowerRightCorner.Y));
    const korin::core::line3d<float> pick =
        collision->getRayFromScreenCoordinates(korin::core::position2d<std::int32_t>(px, py), nullptr);

    // The player is no target of its own throw.
    const int shootable = Flag(23);
    // The flag is cleared only for the length of the query, and the saved value is written back
    // right after. No return may come between the two calls, or the player would stay impossible
    // to shoot. Other flag changes made during the query are overwritten.
    const int flags = m_mainCharacter->GetFlags();
    m_mainCharacter->SetFlags(flags & ~shootable);
    const IterationConditionFlag filter(shootable);
    const Result hit = CollideRay(m_mainCharacter, pick.start, pick.end - pick.start, &filter);
    m_mainCharacter->SetFlags(flags);

    if (hit.distance <= 0.f)
    {
        SetObjectVisible(m_grenadeDestActive, false);
        return;
    }
    // A hit exactly at the limit still counts as near. The unused marker is hidden before the
    // chosen one is checked, so two markers never show together.
    const bool far = hit.distance > static_cast<float>(GetConstant(24, 12));
    GameObject* shown = far ? m_grenadeDestFar : m_grenadeDestNear;
    SetObjectVisible(far ? m_grenadeDestNear : m_grenadeDestFar, false);
    if (!shown)
        return;
    // The active pointer moves to the marker now shown, so a later miss hides the right one.
    m_grenadeDestActive = shown;
    shown->SetPosition(hit.position);
    SetObjectVisible(shown, true);
}

// ---- sound

void World::PlayShotHitSound(int soundId)
{
    // One handle serves all shot hits. While its sound still plays, further requests are dropped,
    // so rapid fire does not pile up sounds. Without an engine to ask, the request goes through.
    SoundManager* sound = SoundManager::s_instance;
    if (!sound)
        return;
    tamber::TamberEngine* engine = tamber::TamberEngine::s_tamberEngine;
    if (m_shotHitHandle && engine && engine->IsPlaying(*m_shotHitHandle))
        return;
    if (!m_shotHitHandle)
        m_shotHitHandle = std::make_shared<tamber::EmitterHandle>();
    // The sound manager gets a raw pointer and the world keeps ownership of the handle.
    // World::Update releases it once the sound no longer plays.
    sound->PlayEx(soundId, nullptr, false, 1.f, 1.f, 0, false, m_shotHitHandle.get(), -1);
}

// ---- characters

void World::CacheCharacters() { CacheCharacters(nullptr); }

// Rebuilds the whole list instead of patching it. The leaving object is still in the object list
// while it is being deleted, so it has to be left out by hand; null leaves nobody out.
void World::CacheCharacters(const GameObject* leaving)
{
    m_characters.clear();
    m_goodCount = m_neutralCount = m_badCount = 0;
    // Set even if there is no object list, because from now on the create and delete hooks keep
    // the cache up to date.
    m_charactersCached = true;
    const GameObjectList* list = GetGameObjectList();
    if (!list)
        return;
    // Good, neutral, bad: three consecutive ranges. A faction value shared by two constants
    // fills only the first of their ranges, so that no character is listed twice.
    const int factions[3] = {GetConstant(13, 1), GetConstant(13, 2), GetConstant(13, 0)};
    // The counts follow the order of the factions above, and the range getters depend on it. With
    // 3 good, 2 neutral and 4 bad characters, the neutral range starts at index 3 and the bad one
    // at index 5.
    int* counts[3] = {&m_goodCount, &m_neutralCount, &m_badCount};
    for (int f = 0; f < 3; ++f)
    {
        if ((f > 0 && factions[f] == factions[0]) || (f > 1 && factions[f] == factions[1]))
            continue;
        const IterationConditionFaction faction(factions[f]);
        for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
            if (object != leaving && faction.IsRespected(*object))
            {
                // The cast has no check of its own, so it relies on the faction condition
                // accepting characters alone.
                m_characters.push_back(static_cast<Character*>(object));
                ++*counts[f];
            }
    }
}

// The pointer leads into the vector's own storage, so it must not be kept across a call of
// CacheCharacters. An empty list gives null and 0.
Character* const* World::GetAllCharacters(int& count) const
{
    count = static_cast<int>(m_characters.size());
    return count > 0 ? m_characters.data() : nullptr;
}

Character* const* World::GetGoodCharacters(int& count) const
{
    count = m_goodCount;
    return count > 0 ? m_characters.data() : nullptr;
}

Character* const* World::GetNeutralCharacters(int& count) const
{
    count = m_neutralCount;
    return count > 0 ? m_characters.data() + m_goodCount : nullptr;
}

Character* const* World::GetBadCharacters(int& count) const
{
    count = m_badCount;
    return count > 0 ? m_characters.data() + m_goodCount + m_neutralCount : nullptr;
}

// Neutral characters sit in the middle of the list, so the allies of either side form one unbroken
// range and nothing has to be copied. A neutral character gets everybody. The range can include
// the character itself, and an unknown faction gets null and 0.
Character* const* World::GetCharacterAllies(const Character* character, int& count) const
{
    count = 0;
    if (!character || m_characters.empty())
        return nullptr;
    const std::uint32_t faction = character->GetTeamMask();
    if (faction == static_cast<std::uint32_t>(GetConstant(13, 2)))
        return GetAllCharacters(count);
    if (faction == static_cast<std::uint32_t>(GetConstant(13, 1)))
        count = m_goodCount + m_neutralCount;
    else if (faction == static_cast<std::uint32_t>(GetConstant(13, 0)))
    {
        // With 3 good, 2 neutral and 4 bad characters, a bad one gets 6 entries starting at index
        // 3.
        count = m_neutralCount + m_badCount;
        return count > 0 ? m_characters.data() + m_goodCount : nullptr;
    }
    return count > 0 ? m_characters.data() : nullptr;
}

// Good and bad face each other; neutral and unknown factions have no enemies and get null with a
// count of 0.
Character* const* World::GetCharacterEnemies(const Character* character, int& count) const
{
    count = 0;
    if (!character)
        return nullptr;
    const std::uint32_t faction = character->GetTeamMask();
    if (faction == static_cast<std::uint32_t>(GetConstant(13, 2)))
        return nullptr;
    if (faction == static_cast<std::uint32_t>(GetConstant(13, 1)))
        return GetBadCharacters(count);
    if (faction == static_cast<std::uint32_t>(GetConstant(13, 0)))
        return GetGoodCharacters(count);
    return nullptr;
}

void World::CacheForceActivateRoomObjs() { CacheForceActivateRoomObjs(nullptr); }

// Rebuilds the fixed array of spawned objects that carry flag 11. The main character is left out
// even if it carries the flag, and so is the object being deleted.
void World::CacheForceActivateRoomObjs(const GameObject* leaving)
{
    m_forceActivateCount = 0;
    const GameObjectList* list = GetGameObjectList();
    if (!list)
        return;
    const int keepsRoomsActive = Flag(11);
    bool full = false;
    for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
    {
        if (object == leaving || object->IsUnspawned() || !(object->GetFlags() & keepsRoomsActive) ||
            object == m_mainCharacter)
            continue;
        // Tested before the write, so the array cannot overrun. The log line appears only if one
        // more object qualifies after the array is full, and once per rebuild, as the loop ends
        // there.
        if (m_forceActivateCount >= k_maxForceActivateObjects)
        {
            full = true;
            break;
        }
        m_forceActivateObjects[m_forceActivateCount++] = object;
    }
    if (full)
        appDebugLog("World: more than %d objects keep their rooms active; the rest are left out\n",
                    k_maxForceActivateObjects);
}

GameObject* const* World::GetForceActivateRoomObjs(int& count) const
{
    // The array pointer is returned even when the count is 0, unlike the character getters, so a
    // caller must go by the count.
    count = m_forceActivateCount;
    return m_forceActivateObjects;
}

GameObject* const* World::GetCoverZones(int& count) const
{
    count = static_cast<int>(m_coverZones.size());
    return m_coverZones.empty() ? nullptr : m_coverZones.data();
}

// Finds the first spawned object with exactly this name. Here count is read as well as written:
// the match goes to out[count], then count rises by one. The caller must therefore set it
// beforehand and leave room in out. Repeated calls append, and a failed search changes neither.
GameObject* World::GetGameObjectByName(GameObject** out, int& count, const char* name) const
{
    const GameObjectList* list = GetGameObjectList();
    if (!name || !*name || !list)
        return nullptr;
    for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
    {
        const char* objectName = object->GetName();
        if (object->IsUnspawned() || !objectName || std::strcmp(objectName, name) != 0)
            continue;
        if (out)
            out[count] = object;
        ++count;
        return object;
    }
    return nullptr;
}

// The object must already be in the object list with its flags set, because both caches are
// refilled from that list. Until CacheCharacters has run once, new characters trigger no rebuild.
void World::OnObjectCreated(GameObject* object)
{
    if (!object)
        return;
    if (m_charactersCached && object->IsCharacter())
        CacheCharacters(nullptr);
    if (object->GetFlags() & Flag(11))
        CacheForceActivateRoomObjs(nullptr);
}

// Must run while the object can still be read, since its type and flags are asked for here.
void World::OnObjectDeleted(GameObject* object)
{
    if (!object)
        return;
    if (m_charactersCached && object->IsCharacter())
        CacheCharacters(object);
    // The object may already have given up its flags; its entry must go all the same.
    const bool listed = std::find(m_forceActivateObjects, m_forceActivateObjects + m_forceActivateCount, object) !=
                        m_forceActivateObjects + m_forceActivateCount;
    if (listed || (object->GetFlags() & Flag(11)))
        CacheForceActivateRoomObjs(object);
    // No reference outlives the object: a checkpoint reload deletes the level's objects and
    // then restores the remembered ally's health, and a later save reads it.
    for (GameObject** held : {&m_grenadeDestActive, &m_grenadeDestNear, &m_grenadeDestFar, &m_cutsceneFollow,
                              &m_mpActiveBomb})
        if (*held == object)
            *held = nullptr;
    // These two are cleared apart from the loop above, which goes over GameObject pointers only.
    if (m_ally == object)
        m_ally = nullptr;
    if (m_mainCharacter == object)
        m_mainCharacter = nullptr;
    // std::remove closes the gap and returns the new end, from which the count follows: removing
    // the second of three leaves 2. Slots past the count may hold old pointers and must not be
    // read.
    m_mpBombCount = static_cast<int>(std::remove(m_mpBombs, m_mpBombs + m_mpBombCount, object) - m_mpBombs);
    m_mpSpawnPointCount = static_cast<int>(
        std::remove_if(m_mpSpawnPoints, m_mpSpawnPoints + m_mpSpawnPointCount,
                       [object](const SpawnPointMP* point) { return point == object; }) -
        m_mpSpawnPoints);
    // The objectives find their objects again by name once the new ones exist.
    if (ObjectiveEngine* objectives = GetObjectiveEngine())
        objectives->OnObjectDeleted(object);
}

// ---- object reuse

int World::CountAvailableObject(int metatype) const
{
    // Counts only unspawned objects without an owner. GetAvailableObject can still succeed when
    // this gives 0, because it also takes back dead characters and idle objects.
    const GameObjectList* list = GetGameObjectList();
    if (!list)
        return 0;
    const IterationConditionMetatype condition(metatype);
    int count = 0;
    for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
        if (condition.IsRespected(*object) && object->IsUnspawned() && !object->GetOwner())
            ++count;
    return count;
}

GameObject* World::GetAvailableObject(int metatype)
{
    // The temporary condition lives until the call has ended, which is long enough because the
    // search does not keep it.
    return GetAvailableObjectMatching(IterationConditionMetatype(metatype));
}

GameObject* World::GetAvailableObject(const int* metatypes, int count)
{
    return GetAvailableObjectMatching(IterationConditionMetatypes(metatypes, count));
}

GameObject* World::GetAvailableObject(const IterationCondition& condition)
{
    return GetAvailableObjectMatching(condition);
}

// Looks for an object to use again in order of preference: an unspawned one without an owner, then
// the character dead for longest, then the first one not updated last frame. Only the first kind
// ends the walk early; the others are remembered in case none turns up.
GameObject* World::GetAvailableObjectMatching(const IterationCondition& condition)
{
    const GameObjectList* list = GetGameObjectList();
    if (!list)
        return nullptr;
    Character* dead = nullptr;
    GameObject* idle = nullptr;
    for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
    {
        if (!condition.IsRespected(*object))
            continue;
        if (object->IsUnspawned())
        {
            if (!object->GetOwner())
                return object;
            // An unspawned object with an owner is still spoken for and is not a candidate of any
            // kind.
            continue;
        }
        if (object->IsCharacter())
        {
            Character* character = static_cast<Character*>(object);
            // A death time of 0 or more marks a dead character; of 400 and 900 the one at 400 is
            // taken. The continue keeps the dead from also being counted as idle.
            if (character->GetDeathTime() >= 0)
            {
                if (!dead || character->GetDeathTime() < dead->GetDeathTime())
                    dead = character;
                continue;
            }
        }
        if (!idle && !object->WasUpdatedLastFrame())
            idle = object;
    }
    GameObject* chosen = dead ? static_cast<GameObject*>(dead) : idle;
    // Whatever is taken back is unspawned here, so a caller receives an object in the same state
    // on every path and has to respawn it.
    if (chosen)
        chosen->Unspawn(false);
    return chosen;
}

GameObject* World::GetOldestObject(int metatype, bool any) const
{
    return GetOldestObject(IterationConditionMetatype(metatype), any);
}

GameObject* World::GetOldestObject(const int* metatypes, int count, bool any) const
{
    return GetOldestObject(IterationConditionMetatypes(metatypes, count), any);
}

// Picks the spawned object with the greatest life time; on a tie the earlier one in the list
// stays. Unless any is set, objects with a spawn time of 0 are passed over.
GameObject* World::GetOldestObject(const IterationCondition& condition, bool any) const
{
    const GameObjectList* list = GetGameObjectList();
    if (!list)
        return nullptr;
    GameObject* oldest = nullptr;
    for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
    {
        if (object->IsUnspawned() || !condition.IsRespected(*object) || (!any && object->GetSpawnTime() == 0))
            continue;
        if (!oldest || object->GetLifeTime() > oldest->GetLifeTime())
            oldest = object;
    }
    return oldest;
}

GameObject* World::GetFarthestBehindObject(int metatype) const
{
    return GetFarthestBehindObject(IterationConditionMetatype(metatype));
}

GameObject* World::GetFarthestBehindObject(const int* metatypes, int count) const
{
    return GetFarthestBehindObject(IterationConditionMetatypes(metatypes, count));
}

// Picks the spawned object farthest from the eye among those behind the camera. If none is behind
// it, or there is no camera, the result is null.
GameObject* World::GetFarthestBehindObject(const IterationCondition& condition) const
{
    const GameObjectList* list = GetGameObjectList();
    const ICameraSceneNode* camera = m_sceneManager ? m_sceneManager->getActiveCamera() : nullptr;
    if (!list || !camera)
        return nullptr;
    const vector3d<float> eye = camera->getAbsolutePosition();
    const vector3d<float> forward = camera->getTarget() - eye;
    GameObject* farthest = nullptr;
    float farthestSQ = -1.f;
    for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
    {
        if (object->IsUnspawned() || !condition.IsRespected(*object))
            continue;
        const vector3d<float> offset = object->GetPosition() - eye;
        // Only the sign counts, so forward needs no unit length. With forward (0, 0, 10), an
        // offset of (0, 0, -5) gives -50 and lies behind. An object exactly beside the camera
        // gives 0 and is skipped.
        if (forward.dotProduct(offset) >= 0.f)
            continue;
        // Squared lengths order the same way as lengths, so no root is needed. The starting value
        // of -1 lets the first candidate win.
        const float distanceSQ = offset.getLengthSQ();
        if (distanceSQ > farthestSQ)
        {
            farthest = object;
            farthestSQ = distanceSQ;
        }
    }
    return farthest;
}
