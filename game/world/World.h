#pragma once
// One loaded level: its objects (through the object manager), characters and awareness, the
// physical map and path finding, the level's own 3D objects and the shared 3D-object pools,
// the sky, sun, weather and objective pointer, the music state and the small services scripts
// and the HUD use. The gameplay state creates it empty during the load and runs its fourteen
// construction steps, one per frame; then it is updated and drawn once per frame until the
// level is unloaded. The application, the menus and the HUD reach it through the gameplay state.
//
// Construction is in WorldConstruction.cpp, the frame update in WorldUpdate.cpp, queries and
// ray casts in WorldQueries.cpp, the shared pools in GraphicalPool.cpp.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "game/characters/PhysicalMap.h"
#include "game/world/LevelStats.h"
#include "game/world/RoomDescriptor.h"

namespace korin {
namespace scene {
class ICameraSceneNode;
class ISceneNode;
} // namespace scene
} // namespace korin

class AwarenessManager;
class BulletTraceManager;
class Character;
class CharacterManager;
class CustomSceneManager;
class DataStream;
class GameObject;
class GameObjectList;
class GameObjectManager;
class IterationCondition;
class ObjectiveEngine;
class PathFinding;
class PathFindingGrid;
class PathDebugDraw;
class SceneObject;
class ScenePortal;
class SceneRoom;
class ShadowManager;
class WorldDescriptor;
namespace tamber {
class EmitterHandle;
}

// What pooled objects of each metatype a level needs: up to 256 (count, metatype) pairs.
class GameObjectPool
{
public:
    static constexpr int k_maxPairs = 256;
    struct Pair
    {
        int count;
        int metatype;
    };

    int GetLength() const { return m_length; }
    const Pair& GetPair(int index) const { return m_pairs[index]; }
    // Adds count to the first pair of the metatype, or appends a pair; a full table keeps its
    // pairs and logs the rest.
    void Add(int count, int metatype);
    // Per metatype keeps the larger of the two counts (a new metatype is appended).
    void MergeMax(const GameObjectPool& other);
    // For each pair of other, the first pair of this pool with the same metatype loses that
    // count, not below 0; trailing pairs whose count is 0 are dropped after each subtraction
    // and at the end.
    void Remove(const GameObjectPool& other);
    void Clear() { m_length = 0; }
    bool IsEmpty() const { return m_length == 0; }

private:
    Pair m_pairs[k_maxPairs] = {};
    int m_length = 0;
};

// One lent instance of a shared 3D object.
struct GraphicalPoolInstance
{
    SceneObject* instance = nullptr;  // owned by the pool
    GameObject* holder = nullptr;     // null when free
    int lendClock = 0;                // the world clock when it was last lent
    uint8_t flags = 1;
};

// Resource id → its instances, ordered by resource id.
class GraphicalPool : public std::map<int, std::vector<GraphicalPoolInstance>>
{
};

class World
{
public:
    // Room for the checkpoint file's full path.
    static constexpr int k_checkPointPathSize = 1024;
    static constexpr int k_maxForceActivateObjects = 64;
    static constexpr int k_maxSpawnPoints = 64;
    static constexpr int k_maxBombSites = 5;
    static constexpr int k_sunGlowCollisionFreq = 8;
    static constexpr float k_roomDistanceStart = 200.f;
    static constexpr float k_roomDistanceStartSQ = 40000.f;
    // The near and far planes of the stand-in camera used while no main character has a
    // first-person camera.
    static constexpr float k_standInCameraNear = 7.f;
    static constexpr float k_standInCameraFar = 6500.f;

    // The full path of "CheckPoint.bin" in the save folder, built once ("%s/%s").
    static const char* GetCheckPointFile();
    // The four int32 values at the start of the checkpoint file, in this order. A short
    // stream leaves 0 in the values it could not read.
    static void ReadCheckPointHeader(DataStream* stream, int& version, int& chapter, int& section, int& difficulty);

    // An empty world (doubles, and the load before its steps): reads neither argument.
    World();
    World(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    virtual ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- construction, one step per load frame
    void InitWorld1(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld2(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld3(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld4(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld5(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld6(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld7(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld8(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld9(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld10(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld11(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld12(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld13(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    void InitWorld14(const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    // Step n (1–14); nothing outside that range.
    void InitWorldStep(int step, const WorldDescriptor& descriptor, bool continueFromCheckpoint);
    // A scene object of the resource whose root is added under the scene manager's root.
    SceneObject* Add3DObject(int resourceId, bool flag);
    void CollectGameObjectPool(GameObjectPool& pool);
    void SpawnGameObjectPool(const GameObjectPool& pool);
    void PreloadAnims();
    void AddSkyBox(int resourceId, int degrees);
    void AddSunGlow(int resourceId, int degrees);
    void AddWeatherBox(int resourceId, int degrees);
    void AddObjectivePointer(int resourceId);

    // ---- shared 3D-object pools
    void AddShared3DObject(int resourceId, int wantedCount, int flags);
    SceneObject* GetShared3DObject(int resourceId, GameObject* requester, GameObject** previousHolder = nullptr);
    void ClearAll3DObjectsUsers();
    GraphicalPool& GetGraphicalPool() { return m_graphicalPool; }

    // ---- frame
    // Returns the update counter before its increment.
    virtual int Update(int dt);
    virtual void PrepareRender();
    // Places what follows the camera (the arms, the sky, the objective pointer) once the
    // camera is known, before the rooms are registered for drawing.
    virtual void PrepareRenderForCameraDependentObjects();
    void UpdateControls(int dt);
    void UpdateSunGlow(int dt);
    void UpdateWeatherBox(int dt);
    void UpdateObjectivePointer();
    void UpdateRoomDescriptor();
    void ApplyRoomDescriptor(const Structs::RoomDescriptor& descriptor);
    virtual void UpdateAmbientMusic();
    // The active camera becomes the main character's first-person camera (or the stand-in).
    virtual void Start();
    bool IsStarted() const;
    // True once the world has been updated enough to be shown and played.
    virtual bool IsReallyStarted() const;
    void SetSpeedFactor(float factor) { m_speedFactor = factor; }
    // The current (smoothed) world speed; scales the scene's animation time.
    virtual float GetSpeedFactor() const;
    void SetCutscene(int id, GameObject* follow);
    void FailMission(bool failed, int reasonIndex);
    void ChangeWorld(int worldId);
    // Starts the level's ambient music.
    virtual void StartAmbientMusic();
    // Stops the ambient music sounds that play (fade in milliseconds) and forgets the track.
    virtual void StopAmbientMusic(int fadeMs);
    // Forgets the current ambient track, so that the world chooses again.
    virtual void ResetAmbientMusic();
    int GetUpdateCounter() const { return m_updateCounter; }
    // The clock counts in 64 bits and never overflows; after about 25 days of play its readers'
    // int stops at its largest value.
    int GetWorldClock() const { return ClockAsInt(m_worldClock); }
    int GetPreviousWorldClock() const { return ClockAsInt(m_previousWorldClock); }
    int GetWorldDT() const { return static_cast<int>(m_worldClock - m_previousWorldClock); }
    int GetWorldFlags() const { return m_worldFlags; }

    // ---- queries
    // The player's character; null while the level has none.
    virtual Character* GetMainCharacter() const;
    // Whether the world continues in a further section of its chapter.
    virtual bool GetSectionFlag() const;
    void SetSectionFlag(bool flag) { m_newSection = flag; }
    // Moves the grenade target marker to the world point under a screen point.
    virtual void UpdateGrenadeDestPos(int x, int y);
    // Shows (true) or releases (false) the grenade target marker.
    virtual void ActivateGrenadeDest(bool on);
    virtual bool IsMissionFailed() const;
    // True while the world fast-forwards a skipped sequence.
    virtual bool IsSkipping() const;
    virtual void SetSkipping(bool skipping);
    // True while the player drives an attached vehicle on rails.
    virtual bool IsInRailMode() const;
    // While above 0 a pause with the menu is refused.
    virtual int GetPauseBlockCount() const;
    // Set when a pause shows no pause menu.
    virtual bool IsNoPauseMenu() const;
    // Whether the level offers the air strike.
    virtual bool IsAirStrikeAvailable() const;
    // The active camera's position.
    virtual korin::core::vector3d<float> GetCameraPosition() const;
    // The segment from start to start + ray through the rooms from the object's room (or the
    // camera's room without object); objects are tested only with a filter.
    virtual PhysicalMap::CollisionResult CollideRay(GameObject* from, const korin::core::vector3d<float>& start,
                                                    const korin::core::vector3d<float>& ray,
                                                    const IterationCondition* filter);
    PhysicalMap::CollisionResult CollideRayRooms(SceneRoom* room, const korin::core::vector3d<float>& start,
                                                 const korin::core::vector3d<float>& ray,
                                                 const IterationCondition* filter, bool followPortals);
    bool CollideWithGameObject(GameObject* object, const korin::core::vector3d<float>& start,
                               const korin::core::vector3d<float>& ray, const IterationCondition* filter,
                               PhysicalMap::CollisionResult& best);
    void GetPickRay(korin::scene::ICameraSceneNode* camera, int x, int y, korin::core::vector3d<float>& origin,
                    korin::core::vector3d<float>& direction) const;
    void PlayShotHitSound(int soundId);

    // Every character of the level and their count.
    virtual Character* const* GetAllCharacters(int& count) const;
    Character* const* GetGoodCharacters(int& count) const;
    Character* const* GetNeutralCharacters(int& count) const;
    Character* const* GetBadCharacters(int& count) const;
    Character* const* GetCharacterAllies(const Character* character, int& count) const;
    Character* const* GetCharacterEnemies(const Character* character, int& count) const;
    void CacheCharacters();
    void CacheForceActivateRoomObjs();
    GameObject* const* GetForceActivateRoomObjs(int& count) const;
    GameObject* const* GetCoverZones(int& count) const;
    GameObject* GetGameObjectByName(GameObject** out, int& count, const char* name) const;
    void OnObjectCreated(GameObject* object);
    void OnObjectDeleted(GameObject* object);
    int CountAvailableObject(int metatype) const;
    GameObject* GetAvailableObject(int metatype);
    GameObject* GetAvailableObject(const int* metatypes, int count);
    GameObject* GetAvailableObject(const IterationCondition& condition);
    GameObject* GetAvailableGrenade(int metatype) { return GetAvailableObject(metatype); }
    GameObject* GetAvailableRocket(int metatype) { return GetAvailableObject(metatype); }
    GameObject* GetOldestObject(int metatype, bool any) const;
    GameObject* GetOldestObject(const int* metatypes, int count, bool any) const;
    GameObject* GetOldestObject(const IterationCondition& condition, bool any) const;
    GameObject* GetFarthestBehindObject(int metatype) const;
    GameObject* GetFarthestBehindObject(const int* metatypes, int count) const;
    GameObject* GetFarthestBehindObject(const IterationCondition& condition) const;

    // The multiplayer flag of the level's descriptor.
    virtual bool IsMultiplayerWorld() const { return m_multiplayer; }

    // Used by the HUD's objectives and quick-time events
    // The level's objectives; null while the gameplay state holds none.
    virtual ObjectiveEngine* GetObjectiveEngine() const;
    // The progress that an objective with a progress bar shows, and its maximum.
    virtual int GetProgress() const { return 0; }
    virtual int GetProgressMax() const { return 0; }
    // The outcome of the last quick-time event, and whether one runs; the scripts read them.
    void SetQTEResult(bool result) { m_qteResult = result; }
    bool GetQTEResult() const { return m_qteResult; }
    void SetQTERunning(bool running) { m_qteRunning = running; }
    bool IsQTERunning() const { return m_qteRunning; }
    // Used by the multiplayer HUD: the flag of a team's spawn point and the bomb; none until
    // the match services are built.
    virtual GameObject* MP_GetFlag(int team) const { return MP_GetTeamFlag(team); }
    virtual GameObject* MP_GetBomb() const { return MP_GetActiveBomb(); }

    // Used by the floor casts, characters and objects
    virtual PhysicalMap* GetPhysicalMap() const { return m_physicalMap; }
    virtual PathFinding* GetPathFinding() const { return m_pathFinding; }
    // The list of every object of the level, in which the rooms keep their objects together;
    // null before construction step 11.
    virtual GameObjectList* GetGameObjectList() const;
    GameObjectManager* GetGameObjectManager() const { return m_objectManager; }
    CharacterManager* GetCharacterManager() const { return m_characterManager; }
    AwarenessManager* GetAwarenessManager() const { return m_awarenessManager; }
    CustomSceneManager* GetSceneManager() const { return m_sceneManager; }
    const Structs::RoomDescriptor& GetDefaultRoomDescriptor() const { return m_defaultRoomDescriptor; }
    SceneObject* GetMainObject() const { return m_mainObject; }
    SceneObject* GetSkyBox() const { return m_skyBox; }
    SceneObject* GetSunGlow() const { return m_sunGlow; }
    SceneObject* GetWeatherBox() const { return m_weatherBox; }
    SceneObject* GetObjectivePointer() const { return m_objectivePointer; }
    int GetCheckpointIndex() const { return m_checkpointIndex; }
    int GetPendingObjectiveIndex() const { return m_pendingObjectiveIndex; }
    int GetTitleText() const { return m_titleText; }

    // ---- construction (more)
    SceneObject* GetLODObject() const { return m_lodObject; }
    SceneObject* GetDynamicObject() const { return m_dynamicObject; }
    SceneObject* GetLightObject() const { return m_lightObject; }
    // The path-finding grids, one per floor of the physical map (null for a floor without).
    int GetGridCount() const { return m_gridCount; }
    PathFindingGrid* GetGrid(int index) const { return index >= 0 && index < m_gridCount ? m_grids[index] : nullptr; }
    // Where the stand-in camera stands and looks; false when the level gave no place.
    bool GetStandInCameraPlace(korin::core::vector3d<float>& position, korin::core::vector3d<float>& target) const
    {
        position = m_standInCameraPosition;
        target = m_standInCameraTarget;
        return m_hasStandInCamera;
    }
    int GetJumpDownLimit() const { return m_jumpDownLimit; }
    int GetFallLimit1() const { return m_fallLimit1; }
    int GetFallLimit2() const { return m_fallLimit2; }
    const std::vector<int>& GetFailReasons() const { return m_failReasons; }
    int GetSaveCoolDown() const { return m_saveCoolDown; }
    // A multiplayer world's first player-model metatype ("<base>SlaveMP00"); −1 when none.
    int GetFirstPlayerModelMetatype() const { return m_firstPlayerModelMetatype; }

    // ---- the two script timers (ms countdowns the characters' scripts set and read)
    int GetScriptTimer(int index) const { return index == 0 || index == 1 ? m_scriptTimers[index] : 0; }
    void SetScriptTimer(int index, int ms)
    {
        if (index == 0 || index == 1)
            m_scriptTimers[index] = ms;
    }

    // ---- level statistics
    LevelStats& GetLevelStats() { return m_levelStats; }
    const LevelStats& GetLevelStats() const { return m_levelStats; }

    // ---- checkpoint file
    static constexpr int k_checkPointVersion = 8;
    // The HUD element states a checkpoint keeps.
    static constexpr int k_checkPointHudStates = 9;
    // Saves the section start (counter −1) or the next checkpoint at the object (the main
    // character when none). Refused while the save cool-down is 1 or more, unless forced.
    // True when the file was replaced.
    bool SaveCheckPointFile(bool sectionStart, GameObject* at, bool force);
    // With indexOnly only the checkpoint index is taken; otherwise the player, the statistics
    // and, for a checkpoint, the position, objective, ally and HUD states are restored. True
    // when a complete file of this version was read.
    bool LoadCheckPointFile(bool indexOnly);
    // Fields 1–4: the version and the profile's chapter, section and difficulty.
    static void WriteCheckPointHeader(DataStream* stream);
    // The character (when given) becomes the remembered ally, whose health is noted.
    void SaveAllyHP(Character* character);
    void SetAllyHP(int health);
    Character* GetAlly() const { return m_ally; }
    float GetAllyHealth() const { return m_allyHealth; }
    float GetAllyMaxHealth() const { return m_allyMaxHealth; }
    int GetSaveCheckPointCoolDown() const { return m_saveCoolDown; }
    void SetSaveCheckPointCoolDown(int updates) { m_saveCoolDown = updates; }
    // Restarts the level from the checkpoint file inside the same world.
    void ReloadCheckpoint();
    // The checkpoint file's fields as read, checked whole before anything is applied.
    struct CheckPointData
    {
        int version = 0;
        // −1 a section start; a stored counter below −1 reads as checkpoint 0.
        int counter = -1;
        int availableWeapons = 0;
        int currentSlot = -1;
        // Grenades of the types 25/2 and 25/1.
        int grenades2 = 0;
        int grenades1 = 0;
        // One (rounds, available) pair per slot the file holds.
        std::vector<std::int32_t> slotRounds;
        std::vector<std::int32_t> slotAvailable;
        // One per ammunition type (constant 1/1).
        std::vector<std::int32_t> ammo;
        bool melee = false;
        // Kills, flash kills, head shots, shots fired, hits, melee kills, air strikes, weapon
        // types used, kills with one magazine, kill cams.
        std::int32_t stats[10] = {};
        float elapsedTime = 0.f;
        bool trophyFlags[LevelStats::k_trophyFlagCount] = {};
        // Checkpoints only.
        int position[3] = {};
        int rotation[3] = {};
        int objective = -1;
        int allyHealth = 0;
        int allyMaxHealth = 0;
        int hudStates[k_checkPointHudStates] = {};

        bool IsSectionStart() const { return counter == -1; }
    };
    // The whole file from the stream's position; false (logged) for another version, a
    // negative slot count or a file cut short, with the cause in `why` when given (the stream
    // stays where the reading stopped).
    static bool ReadCheckPointData(class Stream& stream, CheckPointData& data, std::string* why = nullptr);

    // ---- multiplayer world services
    // Registered while the level loads; the tables keep their first 64 points and 5 sites.
    void MP_AddSpawnPoint(class SpawnPointMP* point);
    void MP_AddBomb(GameObject* site);
    int MP_GetSpawnPointCount() const { return m_mpSpawnPointCount; }
    SpawnPointMP* MP_GetSpawnPoint(int index) const;
    int MP_GetBombCount() const { return m_mpBombCount; }
    // Where the character (re)spawns; the strict choice keeps away from enemies and crowded
    // team-mates, the relaxed one takes any allowed point. Null (logged) when there is no point
    // to choose from.
    SpawnPointMP* MP_GetRandomSpawnPoint(Character* character, bool relaxed);
    SpawnPointMP* MP_GetFlagBase(int team) const;
    // The flag of a team's base and the active bomb site: what the HUD's MP_GetFlag and
    // MP_GetBomb answer.
    GameObject* MP_GetTeamFlag(int team) const;
    GameObject* MP_GetActiveBomb() const { return m_mpActiveBomb; }
    void MP_UpdateFlag(int team);
    void MP_HideAllBombs();
    void MP_SetBomb(GameObject* site);
    void MP_SetBomb(int index);
    GameObject* MP_GetRandomBomb();
    int MP_GetBombIndex() const;
    // A free character of the player model (first player-model metatype + model); null when none.
    Character* MP_AssingModel(int model);
    // The main character for the local player, else a free character of the model; the
    // character gets the name and its first spawn. The third argument is not used.
    Character* MP_SpawnNetworkObject(int model, const char* name, bool unused, bool local);
    // The match (re)starts: picked-up objects come back, the objective text clears and the
    // HUD timer starts with the match's time limit.
    void StartMP();
    int GetObjectiveMP() const { return 0; }
    void UnspawnWeaponRacks();
    // ---- frame update and queries (more)
    // How many living active characters are alerted (the character manager's count, which
    // the ambient music follows); 0 without a character manager.
    virtual int GetAlertedCharacterCount() const;
    // The reason shown by the failure screen (an index into the level's fail reasons).
    void SetFailTextId(int id) { m_failReasonIndex = id; }
    int GetFailTextId() const { return m_failReasonIndex; }
    // The speed the world slows down or speeds up to (SetSpeedFactor).
    float GetTargetSpeedFactor() const { return m_speedFactor; }
    float GetSunGlowIntensity() const { return m_sunGlowIntensity; }
    float GetSunVisibility() const { return m_sunVisibility; }
    // The ambient track that plays; −1 none.
    int GetCurrentAmbientMusic() const { return m_currentMusic; }
    int GetCutsceneId() const { return m_cutsceneId; }
    GameObject* GetCutsceneFollow() const { return m_cutsceneFollow; }
    // The camera Start made active while no main character had a first-person camera.
    korin::scene::ICameraSceneNode* GetStandInCamera() const { return m_standInCamera; }
    int GetCollisionQueryCounter() const { return m_collisionQueryCounter; }

    // ---- level objects: what the objects themselves ask of the world
    // The blob shadows; null when the level draws none.
    ShadowManager* GetShadowManager() const { return m_shadowManager; }
    BulletTraceManager* GetBulletTraceManager() const { return m_bulletTraceManager; }

    // ---- script instructions: what the level scripts switch in the world
    // 2 switches the scripted music on; any other value switches it off and sets the combat
    // mode to (value is 1).
    void SetMusicModeByScript(int mode)
    {
        m_scriptedMode = mode == 2;
        if (mode != 2)
            m_combatMode = mode == 1;
    }
    bool IsScriptedMusicMode() const { return m_scriptedMode; }
    bool IsCombatMusicMode() const { return m_combatMode; }
    void SetAirStrikeByScript(bool on) { m_airStrike = on; }
    bool IsAirStrikeSelected() const { return m_airStrike; }
    // The air strikes the checkpoint file keeps start again from 0.
    void ResetAirStrikeValueByScript() { m_levelStats.m_airStrikes = 0; }

    // ---- match statistics: the world's elapsed game time
    // Milliseconds of world time since the world was made: each update adds its frame time
    // scaled by the world's speed. The match statistics read it as "now".
    virtual int GetElapsedGameTime() const { return static_cast<int>(m_elapsedGameTime); }
    std::uint32_t m_elapsedGameTime = 0;

    // ---- characters' shared cooldowns
    // Milliseconds before any character may flee again, and before any may decide on its own
    // grenade throw again; the characters set them, the world's update counts them down (as
    // world time, like the characters' own timers) and stops at 0.
    int m_fleeCooldown = 0;
    int m_grenadeCooldown = 0;
    void UpdateCharacterCooldowns(int worldDt)
    {
        m_fleeCooldown = m_fleeCooldown > worldDt ? m_fleeCooldown - worldDt : 0;
        m_grenadeCooldown = m_grenadeCooldown > worldDt ? m_grenadeCooldown - worldDt : 0;
    }

protected:
    // ---- level
    int m_worldFlags = 0;
    bool m_multiplayer = false;
    // ---- owned managers
    GameObjectManager* m_objectManager = nullptr;
    CharacterManager* m_characterManager = nullptr;
    AwarenessManager* m_awarenessManager = nullptr;
    PhysicalMap* m_physicalMap = nullptr;
    PathFinding* m_pathFinding = nullptr;
    PathFindingGrid** m_grids = nullptr;
    int m_gridCount = 0;
    // ---- scene
    CustomSceneManager* m_sceneManager = nullptr;
    BulletTraceManager* m_bulletTraceManager = nullptr;
    ShadowManager* m_shadowManager = nullptr;
    SceneObject* m_mainObject = nullptr;
    SceneObject* m_lodObject = nullptr;
    SceneObject* m_dynamicObject = nullptr;
    SceneObject* m_lightObject = nullptr;
    SceneObject* m_skyBox = nullptr;
    SceneObject* m_sunGlow = nullptr;
    korin::scene::ISceneNode* m_sunGlowFlare = nullptr;
    SceneObject* m_weatherBox = nullptr;
    SceneObject* m_objectivePointer = nullptr;
    // The pointer's own scale as its file gives it, which the sights' zoom scales down.
    korin::core::vector3d<float> m_objectivePointerScale{1.f, 1.f, 1.f};
    GraphicalPool m_graphicalPool;
    Structs::RoomDescriptor m_defaultRoomDescriptor;
    // Where the main object's first camera was (taken in step 1): the stand-in camera's place
    // while no main character has a first-person camera.
    bool m_hasStandInCamera = false;
    korin::core::vector3d<float> m_standInCameraPosition;
    korin::core::vector3d<float> m_standInCameraTarget;
    korin::scene::ICameraSceneNode* m_standInCamera = nullptr;
    // ---- characters
    Character* m_mainCharacter = nullptr;
    std::vector<Character*> m_characters;
    int m_goodCount = 0;
    int m_neutralCount = 0;
    int m_badCount = 0;
    bool m_charactersCached = false;
    GameObject* m_forceActivateObjects[k_maxForceActivateObjects] = {};
    int m_forceActivateCount = 0;
    std::vector<GameObject*> m_coverZones;
    Character* m_ally = nullptr;
    float m_allyHealth = 0.f;
    float m_allyMaxHealth = 0.f;
    // ---- clock
    std::int64_t m_worldClock = 0;
    std::int64_t m_previousWorldClock = 0;
    static int ClockAsInt(std::int64_t ms) { return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms); }
    int m_updateCounter = 0;
    float m_speedFactor = 1.f;
    float m_currentSpeed = 1.f;
    int m_collisionQueryCounter = 0;
    int m_scriptTimers[2] = {0, 0};
    int m_saveCoolDown = 4;
    // ---- mission
    bool m_missionFailed = false;
    std::vector<int> m_failReasons;
    int m_failReasonIndex = -1;
    int m_pendingObjectiveIndex = -1;
    int m_checkpointIndex = 0;
    bool m_newSection = false;
    int m_cutsceneId = -1;
    GameObject* m_cutsceneFollow = nullptr;
    bool m_airStrike = false;
    // ---- limits
    int m_jumpDownLimit = 0;
    int m_fallLimit1 = 0;
    int m_fallLimit2 = 0;
    // ---- music
    int m_calmMusic = -1;
    int m_alertMusic = -1;
    int m_combatMusic = -1;
    int m_scriptedMusic = -1;
    int m_currentMusic = -1;
    bool m_combatMode = false;
    bool m_scriptedMode = false;
    int m_titleText = -1;
    // ---- sun
    float m_sunVisibility = 1.f;
    float m_sunGlowIntensity = 0.f;
    bool m_hasOccluder = false;
    korin::core::triangle3d<float> m_sunOccluder;
    // ---- grenade aim
    GameObject* m_grenadeDestActive = nullptr;
    GameObject* m_grenadeDestNear = nullptr;
    GameObject* m_grenadeDestFar = nullptr;
    int m_grenadeDestX = -1;
    int m_grenadeDestY = -1;
    // ---- multiplayer
    int m_firstPlayerModelMetatype = -1;
    // ---- sound
    int m_shotHitEmitter = -1;
    // ---- level statistics
    LevelStats m_levelStats;

    // ---- checkpoint file and multiplayer services
    void ApplyCheckPointData(const CheckPointData& data);
    // The file's bytes for a save.
    void WriteCheckPointData(DataStream& out, bool sectionStart, GameObject* at, int counter);
    // One pass of the spawn choice; `repeat` is set when a strict pass found nothing.
    SpawnPointMP* ChooseSpawnPoint(Character* character, bool relaxed, bool& repeat);
    // A random point among the first `count` entries of `points`; null (logged) without any.
    static SpawnPointMP* RandomSpawnPoint(SpawnPointMP* const* points, int count);
    SpawnPointMP* m_mpSpawnPoints[k_maxSpawnPoints] = {};
    int m_mpSpawnPointCount = 0;
    GameObject* m_mpBombs[k_maxBombSites] = {};
    int m_mpBombCount = 0;
    GameObject* m_mpActiveBomb = nullptr;
    // ---- construction (more)
    // A shared pool asking for more instances than this could not be held in memory: it is
    // refused whole.
    static constexpr int k_maxSharedInstances = 1 << 16;
    // Spawning pooled objects stops after this many rounds of new needs.
    static constexpr int k_maxPoolRounds = 32;
    // Lighting off and, unless the level has no fog, fog on for an object without batch.
    void PrepareSceneObject(SceneObject* object) const;
    // A sky, weather, sun or pointer object drawn as an overlay, turned about the vertical axis
    // when `rotated`, and unlit unless batched when `unlit` (the sun glow keeps its lighting);
    // null (logged) when its resource gives no scene.
    SceneObject* MakeOverlayObject(int resourceId, const char* what, int degrees, bool rotated, bool unlit = true);
    // The floor resources the physical map was made of, in order: grid i belongs to floor i.
    std::vector<int> m_floorResources;
    // The object manager step 11 creates (doubles give their own).
    virtual GameObjectManager* CreateGameObjectManager();
    // Construction and the checkpoint reload share these: the object sets from the checkpoint
    // index's set on, the player among the objects, and the cover zones.
    void LoadObjectSets(const WorldDescriptor& descriptor);
    void FindMainCharacter();
    void BuildCoverZones();

    // ---- frame update and queries (more)
    // Characters, unspawned ones included, without `leaving` (an object being deleted).
    void CacheCharacters(const GameObject* leaving);
    void CacheForceActivateRoomObjs(const GameObject* leaving);
    // The walk of the object reuse queries over every matching object, unspawned included.
    GameObject* GetAvailableObjectMatching(const IterationCondition& condition);
    // The frame's awareness, object and character-budget updates (world dt), and the 3D
    // synchronisation of the objects before drawing: the managers' work.
    virtual void UpdateManagers(int worldDt);
    virtual void SynchronizeObjects();
    // The emitter of the shot-hit sound, so that shot hits never overlap (its handle type is
    // the sound engine's own).
    std::shared_ptr<tamber::EmitterHandle> m_shotHitHandle;

    // ---- path-finding debug drawing
    // Hands the grids' and the path finder's debug shapes to the scene manager's queue (made
    // with the path finder, owned).
    PathDebugDraw* m_pathDebugDraw = nullptr;

private:
    bool m_skipping = false;
    bool m_qteResult = false;
    bool m_qteRunning = false;

    // ---- grenade aim: the marker shown now (null while none is shown)
public:
    GameObject* GetGrenadeDest() const { return m_grenadeDestActive; }
};
