#pragma once
// One awareness record: the enemies a character tracks (up to 24), which of them it sees and
// how well, where it saw them last and which rays reached them, and when each is tested again.
// The world's awareness manager owns eight of them and lends them to the characters.

#include "engine/core/vector3d.h"
#include "game/characters/PhysicalMap.h"

class Character;

class AwarenessInfo
{
public:
    static constexpr int k_maxActiveEnemies = 24;
    // Squared distances: beyond the first no ray is cast, beyond the second an enemy is no
    // longer tracked as visible.
    static constexpr float k_maxVisibleDistanceSQ = 49000000.f;
    static constexpr float k_activeRangeSQ = 100000000.f;
    // The owner has to move this far (times its speed factor, but at least the real minimum)
    // before a slot whose enemy was reached by a ray is tested again.
    static constexpr float k_minMovementToRetestVisibility = 100.f;
    static constexpr float k_realMinMovementToRetest = 10.f;

    AwarenessInfo() { ResetAll(); }

    void ResetAll();
    // Nothing to do per frame beyond the timers.
    void Update(int) {}
    void UpdateTimers(int dt);
    void UpdateVisibles();
    void TestCharacterVisiblePoints(int slot, bool removeIfHidden);
    void TestForDetectedCharacters();
    void CheckFarthestActive();
    // Always 0.
    int CheckEnemiesInRange();
    void AddActiveEnemy(Character* enemy, float squaredDistance);
    void AddVisibleCharacter(int slot, int points);
    void AddVisibleCharacter(Character* enemy, int points);
    void RemoveVisibleCharacter(int slot, bool remove);
    void RemoveVisibleCharacter(Character* enemy, bool remove);
    void CheckForCloseShootEnemy();
    void ResetUpdateTimer(int slot);
    void ResetUpdateTimer(Character* enemy);
    // A range of −1 takes any distance.
    Character* GetRandomVisibleEnemy(float range) const;
    Character* GetClosestVisibleEnemy(float range, bool preferPlayer) const;
    int GetNumVisiblePoints(const Character* enemy) const;
    bool IsInVisibles(const Character* enemy) const;
    bool IsInActives(const Character* enemy) const;
    bool WasVisible(const Character* enemy) const;
    // The origin when the enemy has no slot.
    korin::core::vector3d<float> GetLastVisiblePos(const Character* enemy) const;
    // A copy of ray 0 or 1 of the enemy's slot; an empty result otherwise.
    PhysicalMap::CollisionResult GetLasCollisionResult(const Character* enemy, int which) const;
    // The slot of an active enemy; −1 when it has none.
    int FindSlot(const Character* enemy) const;

    Character* m_owner;
    Character* m_activeEnemies[k_maxActiveEnemies];
    // 0 not visible, else how many body points the owner sees.
    int m_visiblePoints[k_maxActiveEnemies];
    PhysicalMap::CollisionResult m_lastRays[k_maxActiveEnemies][2];
    // Milliseconds until the slot is tested again.
    int m_updateTimers[k_maxActiveEnemies];
    korin::core::vector3d<float> m_testPositions[k_maxActiveEnemies];
    korin::core::vector3d<float> m_lastVisiblePositions[k_maxActiveEnemies];
    bool m_wasVisible[k_maxActiveEnemies];
    int m_visibleCount;
    // −1 none.
    int m_farthestIndex;
    float m_farthestDistanceSQ;
    // A visible enemy is within the owner's shoot range.
    bool m_closeEnemy;

private:
    // Both rays of a slot forget what they reached.
    void ResetRays(int slot);
};
