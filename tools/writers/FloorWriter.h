#pragma once
// Floor resources: resource files whose visual scene holds one mesh node per floor, each made
// of flat rectangles and ramps in the X–Z plane, facing up. The floors are described by a
// small layout of their own, which a level's layout can fill.

#include <string>
#include <vector>

#include "tools/writers/ResourceFileWriter.h"

namespace tarn {
namespace test {

struct FloorPiece
{
    // The rectangle in the X–Z plane.
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    // Flat when equal; otherwise a ramp rising from y0 at its low edge to y1 at its high edge.
    float y0 = 0, y1 = 0;
    // The ramp rises along +x (else along +z).
    bool rampAlongX = true;
    // Cells per side, two triangles each.
    int divisions = 1;

    static FloorPiece flat(float x0, float z0, float x1, float z1, float y, int divisions = 1)
    {
        return FloorPiece{x0, z0, x1, z1, y, y, true, divisions};
    }
    static FloorPiece ramp(float x0, float z0, float x1, float z1, float y0, float y1, bool alongX)
    {
        return FloorPiece{x0, z0, x1, z1, y0, y1, alongX, 1};
    }
    // The surface height at a point of the rectangle.
    float heightAt(float x, float z) const;
};

struct FloorDesc
{
    // The node's name ("floor" + its index when empty).
    std::string name;
    std::vector<FloorPiece> pieces;
};

// One visual scene "floors" with a node per floor, in the order given, each instancing one
// geometry of all its pieces (16-bit indices up to 65,536 vertices a floor, 32-bit beyond).
std::string floorScene(const std::vector<FloorDesc>& floors);

} // namespace test
} // namespace tarn
