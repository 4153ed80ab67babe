#pragma once
// Levels of detail of a 3D object: subtrees whose root names begin with "l0_" (the most
// detailed), "l1_" and so on. The selector keeps exactly one level visible and picks it from
// the squared distance to the camera.

namespace korin::scene {
class ISceneNode;
}

class LODSelector
{
public:
    static constexpr int k_maxLevels = 8;
    // Thresholds of a selector made without a distance table.
    static constexpr int k_dummyDistancesSize = 16;
    static float k_dummyDistances[k_dummyDistancesSize];

    class Level
    {
    public:
        Level(int level, korin::scene::ISceneNode* root, float distance);
        ~Level();
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

        void Activate();
        void Desactivate();

        int m_nodeCount;
        korin::scene::ISceneNode** m_nodes;
        float m_threshold;
        korin::scene::ISceneNode* m_meshNode;
    };

    // `distances` holds one distance per level (`count` of them); levels without one take 0.
    // Null gives every level threshold 0.
    LODSelector(korin::scene::ISceneNode* root, const float* distances, int count);
    virtual ~LODSelector();
    LODSelector(const LODSelector&) = delete;
    LODSelector& operator=(const LODSelector&) = delete;

    static bool HasLOD(korin::scene::ISceneNode* root);
    static int CountNodesForLevel(korin::scene::ISceneNode* root, int level);
    // A new array (delete[]) of the level's nodes in walk order; null when none.
    static korin::scene::ISceneNode** FindNodesForLevel(korin::scene::ISceneNode* root, int level, int& count);

    bool SelectLevel(int level);
    // Nearer than level 0's distance no level qualifies: the level stays as it is (false).
    bool SelectLevelByDistanceSQ(float d2)
    {
        const int level = LevelForDistanceSQ(d2);
        return level >= 0 && SelectLevelIfChanged(level);
    }
    // The level that distance selects: the last whose threshold is at most d2, −1 when none.
    // Every object asks each frame: the scan has no branch on the thresholds.
    int LevelForDistanceSQ(float d2) const
    {
        int found = -1;
        for (int n = 0; n < m_levelCount; ++n)
            found = m_thresholds[n] <= d2 ? n : found;
        return found;
    }
    // Most frames keep the level: that answer is reached without a call.
    bool SelectLevelIfChanged(int level) { return level != m_current && SelectLevel(level); }

    int GetNumLevels() const { return m_levelCount; }
    int GetCurrentLevel() const { return m_current; }
    korin::scene::ISceneNode* GetCurrentMeshNode() const;
    korin::scene::ISceneNode* GetMeshForLevel(int level) const;
    float GetThreshold(int level) const;

private:
    // What the per-frame choice reads comes first, side by side: it reads no level.
    int m_levelCount;
    int m_current;
    float m_thresholds[k_maxLevels];
    Level* m_levels[k_maxLevels];
};
