#pragma once
// How the characters perceive their enemies: the world's eight awareness records (slot 0 the
// main character's, the others lent to the characters that need one) and the frame update
// that evaluates them.
//
// Characters are not built yet: no record has an owner, none is lent, and the update has
// nothing to evaluate.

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
    // Frees every record; none is held yet.
    void ClearInfos() {}
    void RemoveFromProximityLists(Character*) {}
    World& GetWorld() const { return m_world; }

private:
    World& m_world;
};
