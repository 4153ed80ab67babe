/*
 * Turns tessellator output into plain triangles and compares shapes as grids of covered cells.
 * Triangles come either from a finished mesh set, through TrianglesOf, or from the accepter
 * callbacks, and both end up grouped by style. Raster then samples them with Cover and the source
 * polygons with EvenOdd at the same points, so the two masks can be compared cell by cell and
 * printed with Picture. Cross supplies the signed area behind both Cover and Area.
 */
#include "tests/src/libs/reel/ShapeTestSupport.h"

#include <cmath>

#include "src/libs/reel/src/mesh.h"

namespace tarn {
namespace test {

namespace {

// Twice the signed area of a, b, c; the sign tells on which side of the line a-b the point c lies.
// For (0,0), (10,0), (0,10) it is 10 * 10 - 0 * 0 = 100, for an area of 50.
double Cross(const reel::point& a, const reel::point& b, const reel::point& c)
{
    return (double(b.m_x) - a.m_x) * (double(c.m_y) - a.m_y) - (double(b.m_y) - a.m_y) * (double(c.m_x) - a.m_x);
}

} // namespace

// vertexCount counts x,y pairs, not floats: 5 vertices give 3 triangles, fewer than 3 give none.
// Winding alternates along a strip, which Cover and Area tolerate.
void AppendStrip(std::vector<Triangle>& out, const float* xy, int vertexCount)
{
    for (int i = 0; i + 2 < vertexCount; ++i)
        out.push_back({reel::point(xy[2 * i], xy[2 * i + 1]), reel::point(xy[2 * i + 2], xy[2 * i + 3]),
                       reel::point(xy[2 * i + 4], xy[2 * i + 5])});
}

void AppendStrip(std::vector<Triangle>& out, const std::vector<reel::point>& strip)
{
    // Adding 2 to i, rather than subtracting it from the unsigned size, keeps an empty strip from
    // wrapping around.
    for (std::size_t i = 0; i + 2 < strip.size(); ++i)
        out.push_back({strip[i], strip[i + 1], strip[i + 2]});
}

StyleTriangles TrianglesOf(const reel::mesh_set& set)
{
    StyleTriangles result;
    for (int l = 0; l < set.get_layer_count(); ++l)
    {
        const reel::mesh_set::layer& layer = set.get_layer(l);
        for (int s = 0; s < layer.m_meshes.size(); ++s)
        {
            const reel::mesh* m = layer.m_meshes[s];
            if (!m)
                continue;
            // Layers share the style key, so their triangles are merged. A mesh without triangles
            // still gets an empty entry; a null one gets none.
            std::vector<Triangle>& out = result[s];
            AppendStrip(out, m->m_triangle_strip.data(), m->m_triangle_strip.size() / 2);
            const float* xy = m->m_triangle_list.data();
            for (int i = 0; i + 2 < m->m_triangle_indices.size(); i += 3)
            {
                Triangle t;
                for (int k = 0; k < 3; ++k)
                {
                    // An index names a vertex, so its coordinates sit at 2 * v and 2 * v + 1.
                    const int v = m->m_triangle_indices[i + k];
                    t[k] = reel::point(xy[2 * v], xy[2 * v + 1]);
                }
                out.push_back(t);
            }
        }
    }
    return result;
}

reel::point Raster::Sample(int x, int y) const
{
    // Odd offsets keep samples off every edge at whole or half twips.
    return reel::point((x + 0.5f) * step + 0.137f, (y + 0.5f) * step + 0.291f);
}

std::vector<bool> Raster::Cover(const std::vector<Triangle>& triangles) const
{
    std::vector<bool> mask(static_cast<std::size_t>(cells * cells), false);
    for (const Triangle& t : triangles)
    {
        const double area = Cross(t[0], t[1], t[2]);
        // Three equal points would make all three cross products below zero-valued for every
        // sample and so mark the whole grid.
        if (std::fabs(area) < 1e-6)
            continue;
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x)
            {
                const reel::point p = Sample(x, y);
                const double a = Cross(t[0], t[1], p), b = Cross(t[1], t[2], p), c = Cross(t[2], t[0], p);
                // Either sign is accepted because the winding may go both ways.
                if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0))
                    mask[static_cast<std::size_t>(y * cells + x)] = true;
            }
    }
    return mask;
}

std::vector<bool> Raster::EvenOdd(const std::vector<Polygon>& polygons) const
{
    std::vector<bool> mask(static_cast<std::size_t>(cells * cells), false);
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x)
        {
            const reel::point p = Sample(x, y);
            bool inside = false;
            // One flag runs across all polygons, so a polygon nested in another cuts a hole. The
            // edge from last to first point closes each outline implicitly.
            for (const Polygon& poly : polygons)
                for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
                {
                    const reel::point& a = poly[i];
                    const reel::point& b = poly[j];
                    // The ends must lie on different sides of the sample's y, which also rules out
                    // horizontal edges and a division by zero below.
                    if ((a.m_y > p.m_y) != (b.m_y > p.m_y) &&
                        p.m_x < (b.m_x - a.m_x) * (p.m_y - a.m_y) / (b.m_y - a.m_y) + a.m_x)
                        inside = !inside;
                }
            mask[static_cast<std::size_t>(y * cells + x)] = inside;
        }
    return mask;
}

std::string Raster::Picture(const std::vector<bool>& mask) const
{
    std::string out;
    for (int y = 0; y < cells; ++y)
    {
        for (int x = 0; x < cells; ++x)
            out += mask[static_cast<std::size_t>(y * cells + x)] ? '#' : '.';
        out += '\n';
    }
    return out;
}

// Overlapping triangles count once each here, whereas Cover marks a shared cell only once.
double Area(const std::vector<Triangle>& triangles)
{
    double sum = 0.0;
    for (const Triangle& t : triangles)
        sum += std::fabs(Cross(t[0], t[1], t[2])) * 0.5;
    return sum;
}

void CollectingMeshAccepter::begin_triangles(int style, int triangleCount)
{
    // Kept because add_triangle_points is not told the style.
    m_style = style;
    begins.push_back({style, triangleCount});
}

void CollectingMeshAccepter::add_triangle_points(const float* coords, int pointCount)
{
    // Points come as separate triples, not as a strip: 6 points make 2 triangles, and an
    // incomplete triple is dropped.
    std::vector<Triangle>& out = triangles[m_style];
    for (int i = 0; i + 2 < pointCount; i += 3)
        out.push_back({reel::point(coords[2 * i], coords[2 * i + 1]), reel::point(coords[2 * i + 2], coords[2 * i + 3]),
                       reel::point(coords[2 * i + 4], coords[2 * i + 5])});
}

void CollectingMeshAccepter::add_outline(int style, const reel::point* coords, int coordCount)
{
    outlines.push_back({style, std::vector<reel::point>(coords, coords + coordCount)});
}

} // namespace test
} // namespace tarn
