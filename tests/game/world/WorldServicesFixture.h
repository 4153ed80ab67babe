/*
 * Gives tests a World whose inputs they set directly and whose outward calls they can read back.
 * SetUp loads the constants, startCorridor builds the rooms and links scene and world, and look
 * places the camera and runs the room walk; they have to run in that order. Objects passed to
 * TestWorld::add land in the list that the world gets from GetGameObjectList. The sound and
 * gameplay doubles take over their class's global instance while they live and then put the former
 * one back, so overlapping ones must be destroyed in reverse order of creation.
 */
#pragma once
// A world over the corridor's rooms (the game's scene manager on the null driver) with its
// object list, object and character doubles whose ray test, spawn state, ages and deaths are
// set by the test, recording doubles of the sound manager and the gameplay state, and the
// constants the world's frame update, queries and pools read.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/line3d.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectList.h"
#include "game/sound/SoundManager.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "tests/game/world/RoomFixture.h"
#include "tools/writers/ConstantsWriter.h"

namespace tarn {
namespace test {

// Constant values the tests use.
namespace k {
// The pair after each value is the group and index under which SetUp writes it, so 19/11 is
// `constants.set(19, 11, ...)`. The factions are separate bits, as are the flags, so they can be
// combined and tested with masks.
constexpr int bad = 1, good = 2, neutral = 4;            // 13/0, 13/1, 13/2
constexpr int keepsRoomsActive = 0x800;                   // 19/11
constexpr int unroomed = 0x1000;                          // 19/12
constexpr int notFogged = 0x100000;                       // 19/20
constexpr int unlit = 0x400000;                           // 19/22
constexpr int shootable = 0x800000;                       // 19/23
constexpr int notCollided = 0x4000000;                    // 19/26
constexpr int visible = 0x8000000;                        // 19/27
constexpr int invalid3D = 0x4, needsSync = 0x20;          // 20/2, 20/5
constexpr int calmAt = 2, musicFade = 500, alertAt = 5;   // 62/0, 62/1, 62/2
constexpr int noFog = 0x4;                                // 72/2
constexpr int nearMarker = 7890, farMarker = 7900;        // 38/789, 38/790
} // namespace k

// A game object whose ray test, spawn state and ages the test sets. The ray test hits the
// object's position when the segment passes within `radius` of it.
template <class Base> class Double : public Base
{
public:
    // Writes the position straight into the base member, without going through a setter. A null
    // name is stored as an empty one.
    explicit Double(const korin::core::vector3d<float>& position = {}, const char* name = nullptr)
    {
        this->m_position = position;
        Name = name ? name : "";
    }

    int GetMetatypeId() const override { return Metatype; }
    bool IsUnspawned() const override { return Unspawned; }
    GameObject* GetOwner() const override { return Owner; }
    // A double without a name returns null, not an empty string, so name queries meet objects that
    // have none. The pointer holds only until `Name` is changed.
    const char* GetName() const override { return Name.empty() ? nullptr : Name.c_str(); }
    int GetSpawnTime() const override { return SpawnTime; }
    int GetLifeTime() const override { return LifeTime; }
    int GetTimeSinceLastUpdate() const override { return SinceUpdate; }
    bool WasUpdatedLastFrame() const override { return UpdatedLastFrame; }
    // Only the flag and the counter change; the double stays in the list and keeps its owner, so a
    // test can still inspect it.
    void Unspawn(bool) override
    {
        Unspawned = true;
        ++Unspawns;
    }
    void Respawn() override
    {
        Unspawned = false;
        ++Respawns;
    }
    // Changes the visible bit alone and keeps the other flags, so a test can check both
    // independently.
    void SetVisible(bool visible) override
    {
        this->m_flags = visible ? (this->m_flags | k::visible) : (this->m_flags & ~k::visible);
    }
    PhysicalMap::CollisionResult CollideSelf(const korin::core::vector3d<float>& start,
                                             const korin::core::vector3d<float>& segment) override
    {
        // Counted before the early returns, so misses are included and an unchanged count means
        // the object was not asked at all.
        ++RayTests;
        PhysicalMap::CollisionResult result;
        const float lengthSQ = segment.getLengthSQ();
        // A segment without length would divide by zero below, so it counts as a miss and returns
        // the default result.
        if (lengthSQ <= 0.f)
            return result;
        // The fraction of the segment at which it comes closest to the object: 0 is the start, 1
        // the end. A segment of 1000 towards an object 8 away gives 0.008.
        const float t = (this->m_position - start).dotProduct(segment) / lengthSQ;
        // The fraction is not clamped, so an object just past either end is missed even when the
        // end lies within `Radius` of it.
        if (t < 0.f || t > 1.f || (start + segment * t).getDistanceFrom(this->m_position) > Radius)
            return result;
        result.position = this->m_position;
        // Measured to the object's centre and not to the edge of its radius, so an object 8 away
        // reports 8, not 7.
        result.distance = start.getDistanceFrom(this->m_position);
        result.type = PhysicalMap::k_hitGameObject;
        result.object = this;
        return result;
    }

    int Metatype = 0;
    bool Unspawned = false;
    GameObject* Owner = nullptr;
    std::string Name;
    // Not zero, because the age queries skip a spawn time of 0 unless told to take any object.
    int SpawnTime = 1;
    int LifeTime = 0;
    int SinceUpdate = 0;
    // True by default, so a spawned double counts as busy in the reuse search until a test says
    // otherwise.
    bool UpdatedLastFrame = true;
    float Radius = 1.f;
    int Unspawns = 0;
    int Respawns = 0;
    int RayTests = 0;
};

using ObjectDouble = Double<GameObject>;

class CharacterDouble : public Double<Character>
{
public:
    // Faction and health are written straight into the base members. The faction defaults to 0,
    // which matches none of the three in `k`.
    explicit CharacterDouble(std::uint32_t faction = 0, const korin::core::vector3d<float>& position = {})
        : Double<Character>(position)
    {
        m_teamMask = faction;
        m_health = 100.f;
    }
    korin::scene::ICameraSceneNode* GetFirstPersonCamera() const override { return Camera; }
    Turret* GetTurret() const override { return OnTurret; }
    bool IsTurretGunAttached() const override { return GunAttached; }
    // Only counts the calls and drops the argument.
    void ExitIronSight(int) override { ++IronSightExits; }

    korin::scene::ICameraSceneNode* Camera = nullptr;
    Turret* OnTurret = nullptr;
    bool GunAttached = false;
    int IronSightExits = 0;
};

class SoundDouble : public SoundManager
{
public:
    struct Played
    {
        int id;
        bool loop;
        float gain;
        float pitch;
        int fadeInMs;
        void* emitter;
    };

    // `Saved` is set in the initializer list, before the body replaces the instance; the other way
    // round it would hold this object, and the destructor would restore a dangling pointer.
    SoundDouble() : Saved(SoundManager::s_instance) { SoundManager::s_instance = this; }
    ~SoundDouble() override { SoundManager::s_instance = Saved; }

    // Keeps what the tests compare and drops the position, the unnamed bool and the last int. It
    // returns 0 for each sound, so the result cannot tell two sounds apart.
    int PlayEx(int id, const korin::core::vector3d<float>*, bool loop, float gain, float pitch, int fadeInMs, bool,
               void* emitter, int) override
    {
        Plays.push_back({id, loop, gain, pitch, fadeInMs, emitter});
        Playing.push_back(id);
        return 0;
    }
    // Only records the request. The id stays in `Playing`, which a test edits itself when a sound
    // should have ended.
    void Stop(int id, int fadeOutMs) override { Stops.push_back({id, fadeOutMs}); }
    bool IsPlaying(int id, bool) override
    {
        for (int p : Playing)
            if (p == id)
                return true;
        return false;
    }
    void SetMasterPitch(float pitch) override { Pitch = pitch; }
    void SetListenerPos(const korin::core::vector3d<float>& position, const korin::core::vector3d<float>& forward,
                        const korin::core::vector3d<float>& up) override
    {
        ListenerPosition = position;
        ListenerForward = forward;
        ListenerUp = up;
    }

    std::vector<Played> Plays;
    std::vector<std::pair<int, int>> Stops;
    std::vector<int> Playing;
    // -1 shows that SetMasterPitch has not been called yet.
    float Pitch = -1.f;
    korin::core::vector3d<float> ListenerPosition, ListenerForward, ListenerUp;

private:
    SoundManager* Saved;
};

// An engine whose current objective the test gives.
class ObjectiveEngineDouble : public ObjectiveEngine
{
public:
    // Null until a test sets `Current`, which stands for having no objective.
    Objective* GetCurrentObjective() const override { return Current; }
    Objective* Current = nullptr;
};

class GameplayDouble : public Gameplay
{
public:
    GameplayDouble() : Saved(Gameplay::s_instance) { Gameplay::s_instance = this; }
    ~GameplayDouble() override { Gameplay::s_instance = Saved; }
    ObjectiveEngine* GetObjectiveEngine() const override { return Objectives; }
    // Records the request and loads nothing, so the test's world stays in place.
    void ChangeWorld(int worldId, bool section) override { Changes.push_back({worldId, section}); }

    ObjectiveEngine* Objectives = nullptr;
    std::vector<std::pair<int, bool>> Changes;

private:
    Gameplay* Saved;
};

// The world with its protected state open to the tests. Borrowed things are let go before
// the world's own destructor runs.
class TestWorld : public World
{
public:
    using World::m_alertMusic;
    using World::m_calmMusic;
    using World::m_combatMode;
    using World::m_combatMusic;
    using World::m_coverZones;
    using World::m_currentMusic;
    using World::m_defaultRoomDescriptor;
    using World::m_hasStandInCamera;
    using World::m_mainCharacter;
    using World::m_missionFailed;
    using World::m_multiplayer;
    using World::m_objectivePointer;
    using World::m_sceneManager;
    using World::m_scriptedMode;
    using World::m_scriptedMusic;
    using World::m_standInCameraPosition;
    using World::m_standInCameraTarget;
    using World::m_sunGlow;
    using World::m_sunGlowFlare;
    using World::m_worldClock;
    using World::m_worldFlags;
    using World::m_pathFinding;
    using World::m_pathDebugDraw;

    // C++ runs this body first, then destroys `List`, then runs World's destructor. By then the
    // listed objects and the scene may be gone, so the pointers to them are cleared here.
    ~TestWorld() override
    {
        m_sceneManager = nullptr;
        m_mainCharacter = nullptr;
        m_sunGlow = nullptr;
        m_sunGlowFlare = nullptr;
        m_objectivePointer = nullptr;
        m_standInCamera = nullptr;
        m_graphicalPool.clear();
    }

    GameObjectList* GetGameObjectList() const override { return &List; }
    int GetAlertedCharacterCount() const override { return Alerted; }

    // Touches the list alone. The character cache and the rooms need their own calls, such as
    // CacheCharacters and AddObject. The pointer comes back with its own type, so a test can go on
    // setting the double's fields.
    template <class T> T* add(T* object)
    {
        List.Add(object);
        return object;
    }

    // Mutable because GetGameObjectList is const but hands out a pointer through which the list
    // can be changed.
    mutable GameObjectList List;
    int Alerted = 0;
};

class WorldServicesTest : public RoomFixture
{
protected:
    // `World` is a member, so it is constructed before this runs; the constants are in place only
    // from here on, in time for the test body.
    void SetUp() override
    {
        RoomFixture::SetUp();
        ConstantsWriter constants;
        constants.set(4, 0, 70);
        constants.set(13, 0, k::bad);
        constants.set(13, 1, k::good);
        constants.set(13, 2, k::neutral);
        constants.set(19, 11, k::keepsRoomsActive);
        constants.set(19, 12, k::unroomed);
        constants.set(19, 20, k::notFogged);
        constants.set(19, 22, k::unlit);
        constants.set(19, 23, k::shootable);
        constants.set(19, 26, k::notCollided);
        constants.set(19, 27, k::visible);
        constants.set(20, 2, k::invalid3D);
        constants.set(20, 5, k::needsSync);
        constants.set(20, 8, 0x100);
        // The value is too large for a signed 32-bit literal, so it is written as unsigned and
        // cast, which keeps its bits.
        constants.set(23, 0, static_cast<std::int32_t>(0xFF000000u));
        constants.set(23, 1, static_cast<std::int32_t>(0xFFFF8040u));
        constants.set(23, 2, 0);
        constants.set(24, 3, 0);
        constants.set(24, 4, 0);
        constants.set(24, 12, 1000);
        constants.set(38, 789, k::nearMarker);
        constants.set(38, 790, k::farMarker);
        constants.set(47, 0, 0);
        constants.set(47, 1, 1);
        constants.set(62, 0, k::calmAt);
        constants.set(62, 1, k::musicFade);
        constants.set(62, 2, k::alertAt);
        constants.set(72, 2, k::noFog);
        const std::string bytes = constants.finish();
        // The length is passed along because the bytes can contain zeros and do not end at the
        // first one.
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    }

    // The corridor's rooms in a scene that knows the world.
    void startCorridor()
    {
        // As the rooms fixture's device, with the screen's size for its viewport.
        korin::SCreationParameters parameters;
        parameters.EventReceiver = &Log;
        // Puts the centre of the screen at (512, 300), the pixel that the pick ray and grenade
        // tests aim through.
        parameters.WindowSize = korin::core::dimension2d<int>(1024, 600);
        Rooms = new RoomDevice(nullptr, parameters);
        // The cast is unchecked and relies on RoomDevice creating a RecordingScene.
        Scene = static_cast<RecordingScene*>(Rooms->getSceneManager());
        Scene->Init(nullptr);
        buildCorridor();
        // The rooms are built while the scene has no world. Only then is it given one, and the
        // next line sets the link in the other direction, which the world's ray and camera queries
        // need.
        Scene->Init(&World);
        World.m_sceneManager = Scene;
    }

    // Places the camera, then lets the room walk find its room (and place what follows it).
    void look(const korin::core::vector3d<float>& position, const korin::core::vector3d<float>& target)
    {
        rigCamera(position, target);
        // Without this walk the scene has no camera room, and a ray cast for no object would not
        // be cast at all.
        Scene->registerSceneNodes();
    }

    // Has the same name as its base type. `World::` still names the class, since lookup before
    // `::` ignores variables.
    TestWorld World;
};

} // namespace test
} // namespace tarn
