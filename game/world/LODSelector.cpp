/*
 * Finds the nodes of each detail level by their name prefix and switches levels by changing the
 * visibility of those nodes. The constructor builds and hides the levels, then copies their
 * squared thresholds into the selector for the header's distance scan. No level is shown until one
 * is selected. Levels keep plain pointers to the nodes, so the nodes must live as long as levels
 * are switched.
 */
#include "game/world/LODSelector.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/scene/ISceneNode.h"
#include "game/app/Diagnostics.h"
#include "game/world/SceneNodeWalk.h"

// While these stay zero each threshold is met at every distance, so the distance scan picks the
// last level.
float LODSelector::k_dummyDistances[LODSelector::k_dummyDistancesSize] = {};

namespace {

using korin::scene::ISceneNode;

using scene_walk::walk;

// The closing underscore keeps level 1 from matching names that begin with "l10_".
void levelPrefix(int level, char (&out)[16]) { std::snprintf(out, sizeof out, "l%d_", level); }

bool isLevelNode(ISceneNode* node, const char* prefix)
{
    const char* name = node->getName();
    return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

} // namespace

int LODSelector::CountNodesForLevel(ISceneNode* root, int level)
{
    char prefix[16];
    levelPrefix(level, prefix);
    int count = 0;
    walk(root, [&](ISceneNode* node) { count += isLevelNode(node, prefix) ? 1 : 0; });
    return count;
}

ISceneNode** LODSelector::FindNodesForLevel(ISceneNode* root, int level, int& count)
{
    char prefix[16];
    levelPrefix(level, prefix);
    std::vector<ISceneNode*> found;
    walk(root, [&](ISceneNode* node) {
        if (isLevelNode(node, prefix))
            found.push_back(node);
    });
    count = static_cast<int>(found.size());
    if (found.empty())
        return nullptr;
    ISceneNode** nodes = new ISceneNode*[found.size()];
    std::memcpy(nodes, found.data(), found.size() * sizeof(ISceneNode*));
    return nodes;
}

bool LODSelector::HasLOD(ISceneNode* root) { return CountNodesForLevel(root, 0) > 0; }

// The distance is squared to compare directly with a squared camera distance: 30 is kept as 900.
// The mesh node comes from the first node in walk order that yields a mesh or, failing that, a
// skinned mesh; it stays null if none does.
LODSelector::Level::Level(int level, ISceneNode* root, float distance)
    : m_nodeCount(0), m_nodes(nullptr), m_threshold(distance * distance), m_meshNode(nullptr)
{
    m_nodes = FindNodesForLevel(root, level, m_nodeCount);
    for (int i = 0; i < m_nodeCount && !m_meshNode; ++i)
    {
        ISceneNode* node = m_nodes[i];
        m_meshNode = node->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH);
        if (!m_meshNode)
            m_meshNode = node->getSceneNodeFromType(korin::scene::ESNT_COLLADA_SKIN_MESH);
    }
}

LODSelector::Level::~Level() { delete[] m_nodes; }

void LODSelector::Level::Activate()
{
    for (int i = 0; i < m_nodeCount; ++i)
        m_nodes[i]->setVisible(true);
}

void LODSelector::Level::Desactivate()
{
    for (int i = 0; i < m_nodeCount; ++i)
        m_nodes[i]->setVisible(false);
}

LODSelector::LODSelector(ISceneNode* root, const float* distances, int count)
    : m_levelCount(0), m_current(-1), m_thresholds{}, m_levels{}
{
    if (!distances)
    {
        distances = k_dummyDistances;
        count = k_dummyDistancesSize;
    }
    // Counting stops at the first number without nodes: with "l0_", "l1_" and "l3_" there are two
    // levels.
    while (CountNodesForLevel(root, m_levelCount) > 0)
    {
        // Tested before the level is made, so a ninth one cannot write past the arrays.
        if (m_levelCount == k_maxLevels)
        {
            appDebugLog("LODSelector: more than %d levels of detail; the first %d are used\n", k_maxLevels, k_maxLevels);
            break;
        }
        const float distance = m_levelCount < count ? distances[m_levelCount] : 0.0f;
        Level* level = new Level(m_levelCount, root, distance);
        level->Desactivate();
        // Distances 0, 20 and 50 become 0, 400 and 2500; an object 30 away asks with 900 and gets
        // level 1.
        m_thresholds[m_levelCount] = level->m_threshold;
        m_levels[m_levelCount++] = level;
    }
    SelectLevel(-1);
}

// Frees the levels and their pointer arrays; the nodes are not deleted and keep their visibility.
LODSelector::~LODSelector()
{
    for (int i = 0; i < m_levelCount; ++i)
        delete m_levels[i];
}

// Level -1 hides the current level and shows none. The result is true only when the selection
// changed; the current level or one out of range changes nothing.
bool LODSelector::SelectLevel(int level)
{
    if (level == m_current || level < -1 || level >= m_levelCount)
        return false;
    if (m_current >= 0)
        m_levels[m_current]->Desactivate();
    m_current = level;
    if (level >= 0)
        m_levels[level]->Activate();
    return true;
}

ISceneNode* LODSelector::GetCurrentMeshNode() const { return m_current >= 0 ? m_levels[m_current]->m_meshNode : nullptr; }

ISceneNode* LODSelector::GetMeshForLevel(int level) const
{
    return level >= 0 && level < m_levelCount ? m_levels[level]->m_meshNode : nullptr;
}

float LODSelector::GetThreshold(int level) const
{
    return level >= 0 && level < m_levelCount ? m_thresholds[level] : 0.0f;
}
