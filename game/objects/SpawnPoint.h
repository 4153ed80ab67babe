#pragma once
// A point that brings enemies and other objects into the level during play. It takes objects of
// its allowed metatypes from the world's pools when the character manager asks it to (ready
// objects), and spawns them at its place while it is open, its delay has run out and the
// manager has room. It hands the characters it spawns its own settings: a cover zone or its
// waypoints, an alarm, a turret, a weapon, grenades and AI values, and alerts them when asked.
// Triggers toggle it; a trigger zone's trigger 0 stops it for good. Grouped points share their
// group's limit of objects alive at once.

#include <cstdint>
#include <vector>

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class Character;
class SpawnGroup;

class SpawnPoint : public GameObject
{
public:
    // The ready and alive lists hold this many objects; `maxAlive` is clamped to it.
    static constexpr int k_maxObjects = 8;
    // The force-activation lasts this long past the longest spawn delay.
    static constexpr int k_forceActivateExtraMs = 2000;
    // The eight neighbours of a point off the grids lie this far away.
    static constexpr int k_neighbourDistance = 200;

    SpawnPoint() = default;
    SpawnPoint(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~SpawnPoint() override;

    void PreloadBaseAnimations() override;
    void Initialize() override;
    void CollectGameObjectPool(GameObjectPool& pool) override;
    void Activate(GameObject* user, bool on) override;
    void Update(int ms) override;
    void Unspawn(bool flag) override;
    void Respawn() override;

    using GameObject::Load;
    // The common fields go to the object, then the point's own; the record is kept (its strings
    // are the point's).
    virtual void Load(Structs::SpawnPoint& record);
    const Structs::SpawnPoint& GetRecord() const { return m_record; }

    // Registers with / leaves the character manager.
    void Open();
    void Close(bool reopen);
    // Stops the point for good.
    void Kill();
    // Prepares one ready object; null when none could be had.
    GameObject* IncReadyObjects();
    // Takes the first ready object (the last one moves into its place); null when none.
    GameObject* DecReadyObjects();
    // Takes that object out of the ready list, keeping the order.
    void DecReadyObject(GameObject* object);
    void ReleaseReadyObjects();
    // Spawns a ready object; takes a spawned one out of the alive list.
    void IncSpawnedObjects(GameObject* object);
    void DecSpawnedObjects(GameObject* object);
    korin::core::vector3d<float> GetSpawnPosition() const;
    // The group's limit when grouped, else the point's own.
    int GetMaxConcurrentObjects();
    SpawnGroup* GetGroup();
    // Nothing ready or alive, and the point lies in front of the active camera.
    bool WouldReallyLoveToSpawn() const;
    bool IsMcFacing() const;
    void ResetRandomTimer();
    // Keeps the point's room objects updated for a while after a trigger.
    void StartForceUpdate();
    // The enemy that alerted characters get (scripts may set it; the main character otherwise).
    void SetAlertTarget(GameObject* target) { m_alertTarget = target; }

    // ---- read access for the manager, the characters and tests
    int GetBatchSize() const { return m_batchSize; }
    int GetMaxAlive() const { return m_maxAlive; }
    int GetTotalLimit() const { return m_totalLimit; }
    int GetNumSpawned() const { return m_numSpawned; }
    int GetNumReady() const { return m_numReady; }
    int GetNumAlive() const { return m_numAlive; }
    GameObject* GetReadyObject(int i) const { return i >= 0 && i < m_numReady ? m_readyObjects[i] : nullptr; }
    GameObject* GetAliveObject(int i) const { return i >= 0 && i < m_numAlive ? m_aliveObjects[i] : nullptr; }
    bool IsPointActive() const { return m_active; }
    bool IsWaitForEmpty() const { return m_waitForEmpty; }
    bool IsEnabled() const { return m_enabled; }
    bool IsOpen() const { return m_open; }
    int GetWeight() const { return m_weight; }
    int GetSpawnTimer() const { return m_spawnTimer; }
    int GetForceActivateTimer() const { return m_forceActivateTimer; }
    const std::vector<std::int32_t>& GetMetatypes() const { return m_metatypes; }

protected:
    // The spawned character takes the point's settings (cover, waypoints, group, flags for its
    // respawn, alarm, turret, follow target, weapon, AI values, grenades, alert).
    void SetUpCharacter(Character& character);
    void SetUpCoverOrWaypoints(Character& character);
    void ApplyOverrides(Character& character);
    // Rebuilds the world's list of force-activated room objects.
    void RecacheForceActivate();
    void LeaveGroup();

    std::int32_t m_batchSize = 0;
    std::int32_t m_maxAlive = 0;
    std::int32_t m_totalLimit = -1;
    std::int32_t m_maxConcurrent = 0;
    std::int32_t m_numSpawned = 0;
    bool m_active = true;
    bool m_waitForEmpty = false;
    SpawnGroup* m_group = nullptr;
    bool m_groupLooked = false;
    // The point is counted in its group's working points.
    bool m_inGroup = false;
    std::int32_t m_numReady = 0;
    GameObject* m_readyObjects[k_maxObjects] = {};
    std::int32_t m_numAlive = 0;
    GameObject* m_aliveObjects[k_maxObjects] = {};
    std::int32_t m_minDelay = 0;
    std::int32_t m_maxDelay = 0;
    std::int32_t m_spawnTimer = 0;
    std::vector<std::int32_t> m_metatypes;
    bool m_enabled = false;
    bool m_open = false;
    bool m_reopen = false;
    std::int32_t m_weight = 0;
    std::int32_t m_forceActivateTimer = 0;
    std::vector<GameObject*> m_coverZones;
    std::vector<GameObject*> m_waypoints;
    GameObject* m_alertTarget = nullptr;
    GameObject* m_alarm = nullptr;
    GameObject* m_turret = nullptr;
    bool m_spawnAlerted = false;
    bool m_requireFacing = false;
    bool m_mcFacing = true;
    std::int32_t m_weaponMetatype = -1;
    bool m_dropGift = false;
    std::int32_t m_coverChance = -1;
    std::int32_t m_coverFireChance = -1;
    std::int32_t m_advanceChance = -1;
    std::int32_t m_advanceDistance = -1;
    std::int32_t m_advanceLimit = -1;
    std::int32_t m_rolledChanceThreshold = -1;
    std::int32_t m_rerollInterval = -1;
    std::int32_t m_playerTargetChance = -1;
    std::vector<std::int32_t> m_grenadeCounts;
    std::int32_t m_characterFlags = -1;
    std::int32_t m_objectFlags = -1;
    std::int32_t m_grenadeThrowChance = -1;
    std::int32_t m_grenadeChance = -1;
    Structs::SpawnPoint m_record;
};
