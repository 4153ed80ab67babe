#pragma once
// Where the grids and the path finder hand their diagnostic shapes. The game's scene manager
// queues such shapes for its end-of-frame flush; until the world connects its queue here, a
// grid or path finder without a target draws nothing.

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/video/SColor.h"

class PathDebugDraw
{
public:
    virtual ~PathDebugDraw() = default;
    // A flat rectangle given like a box: minimum x, y, z and maximum x, y, z.
    virtual void Rectangle(const korin::core::aabbox3d<float>& area, korin::video::SColor colour) = 0;
    virtual void Line(const korin::core::line3d<float>& line, korin::video::SColor colour) = 0;
};
