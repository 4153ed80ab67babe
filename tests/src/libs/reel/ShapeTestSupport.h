#pragma once
// Shape geometry for the tessellator tests: triangles read back from mesh sets and mesh
// accepters, and a coverage mask rasterised from them (or from the source polygons by the
// even-odd rule) at sample points that never fall on a shape edge.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "src/libs/reel/src/tesselate_new.h"
#include "src/libs/reel/src/types.h"

namespace reel {
class mesh_set;
}

namespace tarn {
namespace test {

using Triangle = std::array<reel::point, 3>;
using Polygon = std::vector<reel::point>;

// Triangles by 0-based fill style.
using StyleTriangles = std::map<int, std::vector<Triangle>>;

// The strips (consecutive triples) and indexed lists of every layer of the set.
StyleTriangles TrianglesOf(const reel::mesh_set& set);
void AppendStrip(std::vector<Triangle>& out, const float* xy, int vertexCount);
void AppendStrip(std::vector<Triangle>& out, const std::vector<reel::point>& strip);

// A grid of `cells` x `cells` samples, `step` twips apart from the origin, each taken at a fixed
// odd offset inside its cell.
struct Raster
{
    int cells = 40;
    float step = 10.0f;

    reel::point Sample(int x, int y) const;
    // Cells whose sample lies inside at least one triangle (degenerate ones ignored).
    std::vector<bool> Cover(const std::vector<Triangle>& triangles) const;
    // Cells whose sample lies inside an odd number of the polygons' outlines.
    std::vector<bool> EvenOdd(const std::vector<Polygon>& polygons) const;
    // Rows of '#' and '.', for failure messages.
    std::string Picture(const std::vector<bool>& mask) const;
};

double Area(const std::vector<Triangle>& triangles);

// A mesh accepter that keeps what the path-part tessellator hands it.
class CollectingMeshAccepter : public reel::tesselate_new::mesh_accepter
{
public:
    void begin_triangles(int style, int triangleCount) override;
    void add_triangle_points(const float* coords, int pointCount) override;
    void end_triangles() override { ++ends; }
    void add_outline(int style, const reel::point* coords, int coordCount) override;
    void finish_shape() override { ++finishes; }

    StyleTriangles triangles;
    std::vector<std::pair<int, std::vector<reel::point>>> outlines;
    std::vector<std::pair<int, int>> begins; // style, announced triangle count
    int ends = 0;
    int finishes = 0;

private:
    int m_style = -1;
};

} // namespace test
} // namespace tarn
