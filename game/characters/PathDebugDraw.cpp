/*
 * Forwards debug shapes to the scene manager's debug queue and drops them when no scene was given.
 * An area's two corners become the six numbers of a 3D rectangle.
 */
#include "game/characters/PathDebugDraw.h"

#include "game/world/CustomSceneManager.h"

void SceneDebugDraw::Rectangle(const korin::core::aabbox3d<float>& area, korin::video::SColor colour)
{
    if (!m_scene)
        return;
    const CustomSceneManager::rect3df rectangle{area.MinEdge.X, area.MinEdge.Y, area.MinEdge.Z,
                                                area.MaxEdge.X, area.MaxEdge.Y, area.MaxEdge.Z};
    m_scene->RenderDebug(rectangle, colour);
}

void SceneDebugDraw::Line(const korin::core::line3d<float>& line, korin::video::SColor colour)
{
    if (m_scene)
        m_scene->RenderDebug(line, colour);
}
