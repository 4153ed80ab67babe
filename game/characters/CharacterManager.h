#pragma once
// The world's budget of enemy soldiers active at once: it keeps the opened spawn points, derives
// from them how many characters may be active, makes room when the level is full and counts
// the alerted enemies the ambient music reads.
//
// Characters and spawn points are not built yet: no character is ever listed, the budget stays
// at its start value, there is always room and nobody to unspawn, and the alert count is 0.

class Character;
class SpawnPoint;
class World;

class CharacterManager
{
public:
    static constexpr int k_maxOpenedSpawnPoints = 32;
    static constexpr int k_maxListedCharacters = 16;

    // Spawn budget 10 in a multiplayer world, else 5.
    CharacterManager(World& world, bool multiplayer);
    virtual ~CharacterManager();
    CharacterManager(const CharacterManager&) = delete;
    CharacterManager& operator=(const CharacterManager&) = delete;

    // The frame's budget work; nothing to do without characters.
    virtual void Update(int dt);
    bool HasRoomForSpawn() const { return m_activeCount < m_spawnBudget; }
    // Lists an updated enemy character; characters are not built yet, so none is listed.
    void OnCharacterUpdated(Character* character);
    // Unspawns one listed character; false: nobody to unspawn.
    bool UnspawnActiveCharacter();
    void OnRestartCheckpoint();

    int GetSpawnBudget() const { return m_spawnBudget; }
    int GetActiveCount() const { return m_activeCount; }
    // Listed characters alive at awareness level 3 at the end of the last update (the ambient
    // music's count).
    int GetNumAlertedCharacters() const { return m_alertCount; }
    World& GetWorld() const { return m_world; }

private:
    World& m_world;
    int m_openedCount = 0;
    int m_totalWeight = 0;
    int m_spawnBudget;
    int m_activeCount = 0;
    int m_listedCount = 0;
    int m_alertCount = 0;
    int m_deadCount = 0;
};
