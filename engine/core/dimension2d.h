/*
 * Holds a width and a height of type T, compared exactly, without tolerance.
 */
#pragma once

namespace korin {
namespace core {

template <class T>
class dimension2d
{
public:
    dimension2d() : Width(0), Height(0) {}
    dimension2d(T width, T height) : Width(width), Height(height) {}

    bool operator==(const dimension2d& other) const { return Width == other.Width && Height == other.Height; }
    bool operator!=(const dimension2d& other) const { return !(*this == other); }

    // The product is returned as T: 65536 by 65536 does not fit a 32-bit int.
    T getArea() const { return Width * Height; }

    T Width;
    T Height;
};

} // namespace core
} // namespace korin
