#pragma once
// A 2D segment from start to end.

#include "engine/core/vector2d.h"

namespace korin
{
namespace core
{

template <class T> class line2d
{
public:
    constexpr line2d() : start(0, 0), end(0, 0) {}
    constexpr line2d(T xa, T ya, T xb, T yb) : start(xa, ya), end(xb, yb) {}
    constexpr line2d(const vector2d<T>& s, const vector2d<T>& e) : start(s), end(e) {}

    bool operator==(const line2d& o) const { return start == o.start && end == o.end; }
    bool operator!=(const line2d& o) const { return !(*this == o); }

    vector2d<T> start;
    vector2d<T> end;
};

} // namespace core
} // namespace korin
