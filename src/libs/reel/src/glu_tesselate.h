#pragma once
// Polygon tessellation through the system's GLU tessellator: the intersection of two triangles
// as one triangle strip (used for nested masks), and a whole shape turned into indexed triangle
// lists per fill style and line strips per line style, as an alternative to the trapezoid road.
// Every vertex handed to GLU, and every one it makes at an intersection, comes from one fixed
// pool of 8192 entries shared by all accepters: one polygon at a time.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/types.h"

struct GLUtesselator;

namespace reel {

class mesh_set;
class shape_character_def;

// Entries of the vertex pool that one polygon may use, its points and GLU's together.
const int s_tesselator_pool_size = 8192;

// Owns one GLU tessellator, receives its callbacks and collects what it emits.
class tesselator_accepter
{
public:
    tesselator_accepter(bool use_strips, bool boundary_only, bool winding_abs_geq_two);
    ~tesselator_accepter();

    // Empties the vertex pool and the collected output; starts a polygon.
    void begin_polygon();
    // A pool entry for (x, y) fed to GLU as the next vertex of the open contour (appended
    // straight to the vertices in boundary mode); false once the pool is used up.
    bool add_vertex(float x, float y);
    // Ends the polygon; false (with a log line and no output) when the pool or the 16-bit
    // indices ran out on the way.
    bool end_polygon();

    GLUtesselator* get_tesselator() const { return m_tesselator; }

    int m_primitive_type = 0;
    array<point> m_vertices;
    array<point> m_output;
    array<std::uint16_t> m_indices;
    bool m_boundary_only;
    bool m_use_strips;
    // Set when the pool or the index range was exhausted during the current polygon.
    bool m_overflow = false;

    static void callback_begin(unsigned int type, void* data);
    static void callback_vertex(void* vertex, void* data);
    static void callback_combine(double coords[3], void* vertex_data[4], float weight[4], void** out, void* data);
    static void callback_error(unsigned int error, void* data);
    static void callback_end_strip(void* data);
    static void callback_end_tris(void* data);

private:
    tesselator_accepter(const tesselator_accepter&) = delete;
    tesselator_accepter& operator=(const tesselator_accepter&) = delete;

    GLUtesselator* m_tesselator;
};

class triangle_intersector
{
public:
    triangle_intersector();
    ~triangle_intersector();

    // a and b each point to three points. out receives one triangle strip covering exactly the
    // area both share (degenerate triangles included), or nothing when they do not overlap.
    void process(const point* a, const point* b, array<point>& out);

private:
    triangle_intersector(const triangle_intersector&) = delete;
    triangle_intersector& operator=(const triangle_intersector&) = delete;

    tesselator_accepter* m_accepter;
};

// Fills the mesh set from the whole shape through GLU: fills as indexed triangle lists (odd
// winding), lines as line strips, a new layer at every group of styles.
void execute_tesselate(mesh_set* set, const shape_character_def* def, float tolerance);

} // namespace reel
