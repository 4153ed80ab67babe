#pragma once
// A touch tracker whose points are set directly (positions in screen pixels), for the tests,
// fuzz targets and benchmarks of code that reads touches: no event queue, no smoothing.

#include "game/app/TouchScreenBase.h"

namespace tarn {
namespace test {

class FixedTouches : public TouchScreenBase
{
public:
    TouchPointMap::const_iterator GetTouchListBegin() const override { return Points.begin(); }
    TouchPointMap::const_iterator GetTouchListEnd() const override { return Points.end(); }
    const _TouchPointInfo* getTouchPointInfo(long id) const override
    {
        auto it = Points.find(id);
        return it == Points.end() ? nullptr : &it->second;
    }
    const korin::core::vector2d<float>* getTouchPoint(long id) const override
    {
        auto it = Points.find(id);
        return it == Points.end() || !it->second.active ? nullptr : &it->second.position;
    }

    // A finger down at (x, y), or moved there (its previous position is where it was). A
    // finger is first when no other point was tracked as it landed.
    void put(long id, float x, float y)
    {
        auto it = Points.find(id);
        _TouchPointInfo info{};
        info.id = id;
        info.position = korin::core::vector2d<float>(x, y);
        info.previousPosition = it == Points.end() ? info.position : it->second.position;
        info.active = true;
        info.first = it == Points.end() ? Points.empty() : it->second.first;
        Points[id] = info;
    }
    void lift(long id) { Points[id].active = false; }
    void forget(long id) { Points.erase(id); }

    TouchPointMap Points;
};

} // namespace test
} // namespace tarn
