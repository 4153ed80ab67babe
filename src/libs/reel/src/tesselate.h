#pragma once
// The trapezoid tessellator: the paths of one shape are flattened into straight edges, and a
// top-to-bottom sweep cuts them into horizontal slabs whose filled spans come out as trapezoids,
// one fill style at a time; each path with a line style comes out as a line strip. One shape is
// tessellated at a time (module state), from begin_shape to end_shape.

#include "src/libs/reel/src/types.h"

namespace reel {

namespace tesselate_new {
class mesh_accepter;
}

namespace tesselate {

struct trapezoid
{
    float m_y0 = 0.0f; // top
    float m_y1 = 0.0f; // bottom
    float m_lx0 = 0.0f;
    float m_lx1 = 0.0f;
    float m_rx0 = 0.0f;
    float m_rx1 = 0.0f;
};

// One straight edge, top end first.
struct fill_segment
{
    point m_begin;
    point m_end;
    int m_left_style = -1;
    int m_right_style = -1;
    int m_line_style = -1;
    // Its place in the last slab cut from it (-1: none yet): the next slab starts from that order.
    int m_slab_rank = -1;

    fill_segment() = default;
    // From the pen p to q; an upward edge is turned round with its fill sides exchanged.
    fill_segment(const point& p, const point& q, int left_style, int right_style, int line_style);
};

class trapezoid_accepter
{
public:
    virtual ~trapezoid_accepter() {}
    virtual void accept_trapezoid(int style, const trapezoid& tr) = 0;
    // The points belong to the tessellator and live only during the call.
    virtual void accept_line_strip(int style, const point* coords, int coord_count) = 0;
};

// Anything that can feed a tessellator with its outline.
class tesselating_shape
{
public:
    virtual ~tesselating_shape() {}
    virtual void tesselate(float error_tolerance, trapezoid_accepter* accepter) const = 0;
    virtual void tesselate_new(float error_tolerance, tesselate_new::mesh_accepter* accepter) const = 0;
};

// Curves are halved at most this many times: a curve becomes at most 2^depth lines, whatever its
// numbers say.
const int s_max_curve_depth = 16;

void begin_shape(trapezoid_accepter* accepter, float curve_error_tolerance);
void begin_path(int style_left, int style_right, int line_style, float ax, float ay);
void add_line_segment(float ax, float ay);
void add_curve_segment(float cx, float cy, float ax, float ay);
void end_path();
void end_shape();

// Flattens the quadratic curve p0 (pen), p1 (control), p2 (anchor): each piece that lies within
// the tolerance of its chord goes to emit(x, y, context) as the next point.
void flatten_curve(const point& p0, const point& p1, const point& p2, float tolerance,
                   void (*emit)(float x, float y, void* context), void* context);

} // namespace tesselate
} // namespace reel
