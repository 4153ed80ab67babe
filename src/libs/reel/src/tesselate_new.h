#pragma once
// The path-part tessellator: each fill style's edges are gathered into closed outlines (joined
// end to end where they meet), triangulated by ear clipping together with their holes, and
// handed to a mesh accepter as plain triangles; line styles come out as line strips. One shape
// at a time (module state), from begin_shape to end_shape.

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/types.h"

namespace reel {
namespace tesselate_new {

class mesh_accepter
{
public:
    virtual ~mesh_accepter() {}
    virtual void begin_triangles(int style, int triangle_count) = 0;
    // Consecutive x, y pairs, three points per triangle.
    virtual void add_triangle_points(const float* coords, int point_count) = 0;
    virtual void end_triangles() = 0;
    virtual void add_outline(int style, const point* coords, int coord_count) = 0;
    virtual void finish_shape() = 0;
};

struct path_part
{
    int m_left_style = -1;
    int m_right_style = -1;
    int m_line_style = -1;
    bool m_closed = false;
    bool m_processed = false;
    array<point> m_points;
};

void begin_shape(mesh_accepter* accepter, float curve_error_tolerance);
void begin_path(int style_left, int style_right, int line_style, float ax, float ay);
void add_line_segment(float ax, float ay);
void add_curve_segment(float cx, float cy, float ax, float ay);
void end_path();
void end_shape();

// The first n - 1 points of src as x, y pairs (a closed outline repeats its first point last);
// dst stays as it was when src is empty.
void copy_points_into_array(array<float>* dst, const array<point>& src);

} // namespace tesselate_new
} // namespace reel
