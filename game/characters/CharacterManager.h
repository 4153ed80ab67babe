#pragma once
// The world's budget of enemy soldiers active at once. It keeps the opened spawn points, derives
// from them how many characters may be active, asks them each frame to prepare ready objects,
// and makes room when the level is full by unspawning first a dead character, and otherwise the
// farthest living one behind the camera. In rail mode it also removes the characters left behind
// the main character. It counts the alerted enemies, which the ambient music reads.
//
// The characters are listed as the object update reports them; the manager's update reads the
// list and starts a new one, so the active count is that of the last object update.

class Character;
class SpawnPoint;
class World;

class CharacterManager
{
public:
    static constexpr int k_maxOpenedSpawnPoints = 32;
    static constexpr int k_maxListedCharacters = 16;
    // In rail mode a listed character stays within half of this angle of the main character's
    // facing.
    static constexpr float k_staySpawnAngle = 4.712389f;
    // The budget when no opened point sets one.
    static constexpr int k_defaultBudget = 5;
    static constexpr int k_multiplayerBudget = 10;

    // Spawn budget 10 in a multiplayer world, else 5.
    CharacterManager(World& world, bool multiplayer);
    virtual ~CharacterManager();
    CharacterManager(const CharacterManager&) = delete;
    CharacterManager& operator=(const CharacterManager&) = delete;

    // The frame's budget work; dt is not used.
    virtual void Update(int dt);
    // Has one opened point prepare one more ready object; true on success.
    bool IncReadyObjects();
    // The point joins / leaves the opened list; the budget follows. A full list refuses further
    // points (one log line); a point not in the list changes nothing.
    void IncNumOpened(SpawnPoint* point);
    void DecNumOpened(SpawnPoint* point);
    bool HasRoomForSpawn() const { return m_activeCount < m_spawnBudget; }
    // Lists an updated enemy character; beyond the list's room it is not listed (one log line).
    void OnCharacterUpdated(Character* character);
    // A spawn point spawned an object: the two spawn counters grow. The newcomer is not counted
    // as active before the next update: its own first update asks for room, and would find none
    // when it counted itself.
    void OnObjectSpawned();
    // Unspawns one listed character; false: nobody to unspawn.
    bool UnspawnActiveCharacter();
    // Unspawns the listed character that died first; false: none.
    bool UnspawnDeadCharacter();
    void OnSpawnPointListChanged();
    void OnRestartCheckpoint();

    int GetSpawnBudget() const { return m_spawnBudget; }
    int GetActiveCount() const { return m_activeCount; }
    int GetReadyCount() const { return m_readyCount; }
    int GetTotalWeight() const { return m_totalWeight; }
    int GetNumOpened() const { return m_openedCount; }
    SpawnPoint* GetOpened(int i) const { return i >= 0 && i < m_openedCount ? m_opened[i] : nullptr; }
    int GetListedCount() const { return m_listedCount; }
    // Objects the spawn points spawned since the level started, and since the last update.
    int GetSpawnedCount() const { return m_spawnedCount; }
    int GetSpawnedSinceUpdate() const { return m_spawnedSinceUpdate; }
    int GetDeadCount() const { return m_deadCount; }
    // Listed characters alive at awareness level 3 at the end of the last update (the ambient
    // music's count).
    int GetNumAlertedCharacters() const { return m_alertCount; }
    World& GetWorld() const { return m_world; }

private:
    // One attempt on a point, first making room from the dead when the level is full.
    bool TryPoint(SpawnPoint* point);
    // The listed character still spawned that lies farthest behind the active camera (the
    // earlier listed one on equal distances); with `orFirst`, when nobody is behind, the first
    // listed one. Null without a camera or anyone to choose.
    Character* ChooseBehindCamera(bool orFirst) const;

    World& m_world;
    SpawnPoint* m_opened[k_maxOpenedSpawnPoints] = {};
    int m_openedCount = 0;
    int m_totalWeight = 0;
    int m_spawnBudget;
    int m_activeCount = 0;
    int m_readyCount = 0;
    Character* m_listed[k_maxListedCharacters] = {};
    int m_listedCount = 0;
    int m_alertCount = 0;
    int m_deadCount = 0;
    int m_spawnedCount = 0;
    int m_spawnedSinceUpdate = 0;
    // Each overflow is logged once per manager.
    bool m_openedOverflowLogged = false;
    bool m_listedOverflowLogged = false;
};
