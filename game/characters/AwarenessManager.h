#pragma once
// How the characters perceive their enemies: the world's eight awareness records (slot 0 the
// main character's, the others lent to the characters that need one) and the frame update
// that evaluates them, at most one non-player character per frame.

class AwarenessInfo;
class Character;
class World;

class AwarenessManager
{
public:
    static constexpr int k_numInfos = 8;

    explicit AwarenessManager(World& world);
    virtual ~AwarenessManager();
    AwarenessManager(const AwarenessManager&) = delete;
    AwarenessManager& operator=(const AwarenessManager&) = delete;

    virtual void Update(int dt);
    // Evaluates one record by its owner's awareness level; false when nothing was due.
    bool UpdateAwareness(AwarenessInfo* info);
    // Shares a level (and the detected enemy) with the character's group.
    void UpdateGroupAwareness(Character* character, int level);
    void ClearInfos();
    void ClearInfo(int slot);
    // Every record forgets the character.
    void RemoveFromProximityLists(Character* character);
    // Lends a record to the character; null for anyone but the main character in a match.
    AwarenessInfo* GetAwarenessInfo(Character* character);
    // Null outside 0–7.
    AwarenessInfo* GetAwarenessInfo(int slot);
    World& GetWorld() const { return m_world; }

private:
    World& m_world;
    AwarenessInfo* m_infos[k_numInfos];
};
