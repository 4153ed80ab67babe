/*
 * Holds the outline side of a vector shape: it parses shape records into paths, hit-tests points
 * against them and feeds them to two tessellators. The reader walks a bit stream with a pen
 * position and one path in progress, and stores that path whenever the pen jumps or a style
 * changes, so each stored path has one set of styles. Style indices are 1-based across all style
 * tables of the shape, and an edgeless path marks where a new table begins. The tessellation
 * methods turn such markers into separate sweeps, while the hit test passes over them because they
 * have no edges.
 */
#include "src/libs/reel/src/shape.h"

#include <cmath>

#include "src/libs/reel/src/mesh.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/tesselate_new.h"

namespace reel {

// Both points go through the same filter, so a straight edge, whose control point equals its
// anchor, is still straight after bad values become 0.
edge::edge(float cx, float cy, float ax, float ay)
    : m_cx(finite_or_zero(cx)), m_cy(finite_or_zero(cy)), m_ax(finite_or_zero(ax)), m_ay(finite_or_zero(ay))
{
}

void edge::tesselate_curve() const { tesselate::add_curve_segment(m_cx, m_cy, m_ax, m_ay); }

void edge::tesselate_curve_new() const { tesselate_new::add_curve_segment(m_cx, m_cy, m_ax, m_ay); }

path::path(float ax, float ay, int fill0, int fill1, int line) { reset(ax, ay, fill0, fill1, line); }

// Leaves m_new_shape as it was, so a path that served as a group marker is still one after a
// reset.
void path::reset(float ax, float ay, int fill0, int fill1, int line)
{
    m_fill0 = fill0;
    m_fill1 = fill1;
    m_line = line;
    m_ax = ax;
    m_ay = ay;
    m_edges.clear();
}

// Casts a ray from the point towards larger x and counts the edges it crosses; an odd count means
// inside. Edges store no start point, so x0, y0 carry the end of the previous edge along. A path
// without edges or with a fill0 of -1 is never hit, but a fill0 of 0 is still tested.
bool path::point_test(float x, float y) const
{
    if (m_edges.size() == 0 || m_fill0 < 0)
        return false;
    int crossings = 0;
    float x0 = m_ax, y0 = m_ay;
    for (int i = 0; i < m_edges.size(); ++i)
    {
        const edge& e = m_edges[i];
        const float x1 = e.m_cx, y1 = e.m_cy, x2 = e.m_ax, y2 = e.m_ay;
        if (e.is_straight())
        {
            // An edge that ends exactly at y counts and one that starts there does not, so an
            // outline passing through a vertex at y is counted once there. Horizontal edges match
            // neither branch.
            if (y0 < y && y <= y2)
            {
                // Compares x with the edge's x at height y, multiplied through by y2 - y0 to avoid
                // a division. For an edge from (0,0) to (10,10) and the point (2,5), 20 < 50
                // holds, so the edge lies to the right and is crossed.
                if (x * (y2 - y0) < x0 * (y2 - y0) + (y - y0) * (x2 - x0))
                    ++crossings;
            }
            else if (y2 <= y && y < y0)
            {
                // Here y2 - y0 is negative, so the comparison turns round to mean the same thing.
                if (x * (y2 - y0) > x0 * (y2 - y0) + (y - y0) * (x2 - x0))
                    ++crossings;
            }
        }
        else if (!((y0 < y && y1 < y && y2 < y) || (y0 > y && y1 > y && y2 > y) ||
                   (x0 < x && x1 < x && x2 < x)))
        {
            // Solves a*t*t + b*t + c = 0 for the places where the curve is at height y. Curves
            // whose three points all lie above, below or left of the point were dropped before,
            // since a quadratic stays within the triangle of its points.
            const float a = y0 - 2.0f * y1 + y2;
            const float b = 2.0f * (y1 - y0);
            const float c = y0 - y;
            const float d = b * b - 4.0f * a * c;
            if (d >= 0.0f)
            {
                const float root = std::sqrt(d);
                // Giving root the sign of b avoids subtracting nearly equal numbers; the roots are
                // then q/a and c/q. When a is 0 the equation is linear and c/q alone answers:
                // heights 0, 5, 10 and y = 5 give b = 10, c = -5, q = -10 and t = 0.5.
                const float q = b < 0.0f ? -0.5f * (b - root) : -0.5f * (b + root);
                float roots[2];
                int count = 0;
                if (a != 0.0f)
                    roots[count++] = q / a;
                if (q != 0.0f)
                    roots[count++] = c / q;
                // A curve that only touches the height at one inner t usually yields that root
                // twice, which leaves the parity unchanged.
                for (int r = 0; r < count; ++r)
                {
                    const float t = roots[r];
                    if (t >= 0.0f && t < 1.0f &&
                        x0 + 2.0f * (x1 - x0) * t + (x0 - 2.0f * x1 + x2) * t * t > x)
                        ++crossings;
                }
            }
        }
        x0 = x2;
        y0 = y2;
    }
    return (crossings & 1) != 0;
}

void path::tesselate() const
{
    // The tessellator takes 0-based styles, so a stored 0, meaning none, becomes -1.
    tesselate::begin_path(m_fill0 - 1, m_fill1 - 1, m_line - 1, m_ax, m_ay);
    for (int i = 0; i < m_edges.size(); ++i)
        m_edges[i].tesselate_curve();
    tesselate::end_path();
}

void path::tesselate_new() const
{
    tesselate_new::begin_path(m_fill0 - 1, m_fill1 - 1, m_line - 1, m_ax, m_ay);
    for (int i = 0; i < m_edges.size(); ++i)
        m_edges[i].tesselate_curve_new();
    tesselate_new::end_path();
}

shape_character_def::shape_character_def(player* owner) : character_def(owner) {}

// The cache is an array of raw mesh set pointers, so it is emptied here and not left to the
// array's own destructor.
shape_character_def::~shape_character_def() { flush_cache(); }

// Styles come first when with_style is set; the records after them are read the same way in both
// cases. Edge records move the pen by deltas, and style-change records may move it, choose styles
// or open new style tables.
void shape_character_def::read(stream* in, int tag_type, bool with_style, movie_definition_sub* md)
{
    if (with_style)
    {
        m_bound.read(in);
        if (tag_type == 83)
        {
            m_edge_bound.read(in);
            const int flags = in->read_u8();
            m_uses_scaling_strokes = (flags & 1) != 0;
            m_uses_nonscaling_strokes = (flags & 2) != 0;
        }
        read_fill_styles(&m_fill_styles, in, tag_type, md);
        read_line_styles(&m_line_styles, in, tag_type, md);
    }

    int fill_bits = static_cast<int>(in->read_uint(4));
    int line_bits = static_cast<int>(in->read_uint(4));
    int fill_base = 0;
    int line_base = 0;
    float x = 0.0f, y = 0.0f;
    path current;

    // Appends the current path when it has edges and starts it again at the pen.
    auto split = [&]() {
        // Needs x and y to be the pen already, because the next path starts there. The styles
        // stay, so the caller changes only the one that differs.
        if (current.is_empty())
            return;
        m_paths.push_back(current);
        current.m_edges.clear();
        current.m_ax = x;
        current.m_ay = y;
    };

    // An overrun reads zeros, which end the record loop at the next style-change record.
    while (!in->has_overrun())
    {
        if (in->read_uint(1) == 1)
        {
            const bool straight = in->read_uint(1) == 1;
            // The 4-bit field holds the width less 2, so deltas are 2 to 17 bits wide.
            const int n = static_cast<int>(in->read_uint(4)) + 2;
            if (straight)
            {
                float dx = 0.0f, dy = 0.0f;
                if (in->read_uint(1) == 1)
                {
                    dx = static_cast<float>(in->read_sint(n));
                    dy = static_cast<float>(in->read_sint(n));
                }
                else if (in->read_uint(1) == 1)
                    dy = static_cast<float>(in->read_sint(n));
                else
                    dx = static_cast<float>(in->read_sint(n));
                x += dx;
                y += dy;
                // Control point and anchor are the same, which is how is_straight recognises a
                // line.
                current.m_edges.push_back(edge(x, y, x, y));
            }
            else
            {
                // The control point is relative to the pen and the anchor to the control point:
                // from (100,100), deltas (10,0) and (0,10) give control (110,100) and anchor
                // (110,110).
                const float cx = x + static_cast<float>(in->read_sint(n));
                const float cy = y + static_cast<float>(in->read_sint(n));
                const float ax = cx + static_cast<float>(in->read_sint(n));
                const float ay = cy + static_cast<float>(in->read_sint(n));
                current.m_edges.push_back(edge(cx, cy, ax, ay));
                x = ax;
                y = ay;
            }
            continue;
        }

        const int flags = static_cast<int>(in->read_uint(5));
        if (flags == 0)
            break;
        // A move is absolute, not a delta. It is handled before the style bits, so the path is
        // already stored and empty when split runs for the same record, and nothing is stored
        // twice.
        if (flags & 1)
        {
            if (!current.is_empty())
            {
                m_paths.push_back(current);
                current.m_edges.clear();
            }
            const int m = static_cast<int>(in->read_uint(5));
            x = static_cast<float>(in->read_sint(m));
            y = static_cast<float>(in->read_sint(m));
            current.m_ax = x;
            current.m_ay = y;
        }
        if ((flags & 2) && fill_bits > 0)
        {
            split();
            int s = static_cast<int>(in->read_uint(fill_bits));
            // Indices in the stream count from the start of the latest style table, and 0 stays
            // none. With 3 fills read before that table, fill_base is 3 and index 2 becomes 5.
            if (s > 0)
                s += fill_base;
            current.m_fill0 = s;
        }
        if ((flags & 4) && fill_bits > 0)
        {
            split();
            int s = static_cast<int>(in->read_uint(fill_bits));
            if (s > 0)
                s += fill_base;
            current.m_fill1 = s;
        }
        if ((flags & 8) && line_bits > 0)
        {
            split();
            int s = static_cast<int>(in->read_uint(line_bits));
            if (s > 0)
                s += line_base;
            current.m_line = s;
        }
        if (flags & 16)
        {
            if (!current.is_empty())
            {
                m_paths.push_back(current);
                current.m_edges.clear();
                current.m_fill0 = current.m_fill1 = current.m_line = -1;
            }
            path marker;
            marker.m_new_shape = true;
            m_paths.push_back(marker);
            // The bases must be taken before the new tables are read, while the sizes still count
            // only the earlier styles. The bit widths that follow the tables replace the old ones
            // for all later records.
            fill_base = m_fill_styles.size();
            line_base = m_line_styles.size();
            read_fill_styles(&m_fill_styles, in, tag_type, md);
            read_line_styles(&m_line_styles, in, tag_type, md);
            fill_bits = static_cast<int>(in->read_uint(4));
            line_bits = static_cast<int>(in->read_uint(4));
        }
    }
    if (!current.is_empty())
        m_paths.push_back(current);
}

// The box test, with its borders included, spares walking the edges of a shape that is clearly
// missed. Paths are judged one by one, so a hit in one is not cancelled by another.
bool shape_character_def::point_test_local(float x, float y)
{
    if (x < m_bound.m_x_min || x > m_bound.m_x_max || y < m_bound.m_y_min || y > m_bound.m_y_max)
        return false;
    for (int i = 0; i < m_paths.size(); ++i)
        if (m_paths[i].point_test(x, y))
            return true;
    return false;
}

void shape_character_def::tesselate(float error_tolerance, tesselate::trapezoid_accepter* accepter) const
{
    // Every begin_shape is matched by an end_shape: a marker closes the running sweep and opens
    // the next, and the last one is closed after the loop.
    tesselate::begin_shape(accepter, error_tolerance);
    for (int i = 0; i < m_paths.size(); ++i)
    {
        if (m_paths[i].m_new_shape)
        {
            // Each group of styles is swept on its own: its fills never cancel another's. A
            // marker read from a tag is empty; one a drawing canvas made carries the first
            // edges of its group, which belong to the new sweep.
            tesselate::end_shape();
            tesselate::begin_shape(accepter, error_tolerance);
            if (!m_paths[i].is_empty())
                m_paths[i].tesselate();
        }
        else
            m_paths[i].tesselate();
    }
    tesselate::end_shape();
}

void shape_character_def::tesselate_new(float error_tolerance, tesselate_new::mesh_accepter* accepter) const
{
    tesselate_new::begin_shape(accepter, error_tolerance);
    for (int i = 0; i < m_paths.size(); ++i)
    {
        if (m_paths[i].m_new_shape)
        {
            // The same regrouping as in tesselate, for the mesh accepter.
            tesselate_new::end_shape();
            tesselate_new::begin_shape(accepter, error_tolerance);
            if (!m_paths[i].is_empty())
                m_paths[i].tesselate_new();
        }
        else
            m_paths[i].tesselate_new();
    }
    tesselate_new::end_shape();
}

void shape_character_def::compute_bound(rect* r) const
{
    // Starts inverted so that the first point sets all four sides; a shape without paths leaves
    // the rectangle inverted.
    r->m_x_min = r->m_y_min = 1e10f;
    r->m_x_max = r->m_y_max = -1e10f;
    auto widen = [r](float x, float y) {
        // fmin and fmax ignore a NaN operand, which matters for path starts, as only edge values
        // are filtered on construction.
        r->m_x_min = std::fmin(r->m_x_min, x);
        r->m_x_max = std::fmax(r->m_x_max, x);
        r->m_y_min = std::fmin(r->m_y_min, y);
        r->m_y_max = std::fmax(r->m_y_max, y);
    };
    for (int i = 0; i < m_paths.size(); ++i)
    {
        const path& p = m_paths[i];
        widen(p.m_ax, p.m_ay);
        for (int j = 0; j < p.m_edges.size(); ++j)
            widen(p.m_edges[j].m_ax, p.m_edges[j].m_ay);
    }
}

// The character_def part of the object is not assigned either.
shape_character_def& shape_character_def::operator=(const shape_character_def& other)
{
    if (this == &other)
        return *this;
    m_fill_styles = other.m_fill_styles;
    m_line_styles = other.m_line_styles;
    m_paths = other.m_paths;
    m_bound = other.m_bound;
    m_edge_bound = other.m_edge_bound;
    m_uses_nonscaling_strokes = other.m_uses_nonscaling_strokes;
    m_uses_scaling_strokes = other.m_uses_scaling_strokes;
    return *this;
}

} // namespace reel
