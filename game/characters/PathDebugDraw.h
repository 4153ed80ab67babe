#pragma once
// Where the grids and the path finder hand their diagnostic shapes. In play they go to the
// game's scene manager's debug queue, which the application flushes at the end of its 3D draw;
// a grid or path finder without a target draws nothing.

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/video/SColor.h"

class CustomSceneManager;

class PathDebugDraw
{
public:
    virtual ~PathDebugDraw() = default;
    // A flat rectangle given like a box: minimum x, y, z and maximum x, y, z.
    virtual void Rectangle(const korin::core::aabbox3d<float>& area, korin::video::SColor colour) = 0;
    virtual void Line(const korin::core::line3d<float>& line, korin::video::SColor colour) = 0;
};

// Queues the shapes on the scene manager's 3D debug queue: rectangles as its 3D rectangles,
// lines as its lines.
class SceneDebugDraw : public PathDebugDraw
{
public:
    explicit SceneDebugDraw(CustomSceneManager* scene) : m_scene(scene) {}
    void Rectangle(const korin::core::aabbox3d<float>& area, korin::video::SColor colour) override;
    void Line(const korin::core::line3d<float>& line, korin::video::SColor colour) override;

private:
    CustomSceneManager* m_scene;
};
