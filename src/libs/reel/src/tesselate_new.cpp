/*
 * Turns the paths of one shape into triangle lists per fill style and point strips per line style,
 * handing both to a mesh accepter. Between begin_shape and end_shape the paths pile up as parts in
 * module state, with a pen position that the next segment starts from. A line strip leaves at
 * end_path, but fills wait for end_shape, because an outline may be spread over several paths and
 * a hole may come later than its surround.
 */
#include "src/libs/reel/src/tesselate_new.h"

#include "src/libs/reel/src/ear_clip.h"
#include "src/libs/reel/src/tesselate.h"

namespace reel {
namespace tesselate_new {

namespace {

mesh_accepter* s_accepter = nullptr;
float s_tolerance = 1.0f;
array<path_part> s_path_parts;
point s_last_point;

void emit_line(float x, float y, void*) { add_line_segment(x, y); }

bool same(const point& a, const point& b) { return a.m_x == b.m_x && a.m_y == b.m_y; }

void reverse(array<point>* points)
{
    for (int i = 0, j = points->size() - 1; i < j; ++i, --j)
    {
        const point t = (*points)[i];
        (*points)[i] = (*points)[j];
        (*points)[j] = t;
    }
}

// Appends src's points after its first to dst.
void append_tail(array<point>* dst, const array<point>& src)
{
    for (int i = 1; i < src.size(); ++i)
        dst->push_back(src[i]);
}

// Leaves fills on the right side only, so later steps compare one style. Turning a path round
// exchanges its sides: left 3, right -1 becomes right 3 with the points reversed.
void normalise_styles()
{
    // Counted before the loop, so the twins appended below are not visited.
    const int count = s_path_parts.size();
    for (int i = 0; i < count; ++i)
    {
        if (s_path_parts[i].m_left_style < 0)
            continue;
        if (s_path_parts[i].m_right_style < 0)
        {
            path_part& p = s_path_parts[i];
            p.m_right_style = p.m_left_style;
            p.m_left_style = -1;
            reverse(&p.m_points);
            continue;
        }
        // Both sides filled: the left fill gets an outline of its own, turned round.
        if (!s_path_parts.resize(s_path_parts.size() + 1))
            return;
        // Both references are taken after the resize, since growing the array can move its parts.
        path_part& p = s_path_parts[i];
        path_part& twin = s_path_parts.back();
        twin.m_right_style = p.m_left_style;
        twin.m_points = p.m_points;
        reverse(&twin.m_points);
        p.m_left_style = -1;
    }
}

// Makes one change and returns true, or returns false when part n can go no further. Ends must
// match exactly, without tolerance. With n running A to B and another part of the same style B to
// C, n becomes A to C and the other is retired with right style -1.
bool try_to_combine_path(int n)
{
    path_part& pn = s_path_parts[n];
    if (pn.m_closed || pn.m_right_style < 0 || pn.m_points.size() == 0)
        return false;
    if (same(pn.m_points[0], pn.m_points.back()))
    {
        pn.m_closed = true;
        return true;
    }
    for (int j = 0; j < s_path_parts.size(); ++j)
    {
        if (j == n)
            continue;
        path_part& pj = s_path_parts[j];
        if (pj.m_closed || pj.m_right_style != pn.m_right_style || pj.m_points.size() == 0)
            continue;
        if (same(pn.m_points.back(), pj.m_points[0]))
        {
            append_tail(&pn.m_points, pj.m_points);
            pj.m_right_style = -1;
            return true;
        }
        if (same(pn.m_points[0], pj.m_points.back()))
        {
            append_tail(&pj.m_points, pn.m_points);
            pn.m_right_style = -1;
            return true;
        }
    }
    return false;
}

// Starts over after each change until none is left. It ends because every change closes a part or
// retires one, and neither is undone.
void close_outlines()
{
    bool joined = true;
    while (joined)
    {
        joined = false;
        for (int j = 0; j < s_path_parts.size(); ++j)
            if (try_to_combine_path(j))
            {
                joined = true;
                break;
            }
    }
}

// Gathers all closed parts of one right style into a single call, so that holes are cut from their
// surrounds. A part whose ends never met gets no fill.
void triangulate()
{
    array<array<float>> contours;
    array<float> triangles;
    for (int i = 0; i < s_path_parts.size(); ++i)
    {
        path_part& p = s_path_parts[i];
        if (p.m_processed || p.m_right_style < 0 || !p.m_closed || p.m_points.size() == 0)
            continue;
        p.m_processed = true;
        contours.clear();
        contours.resize(1);
        copy_points_into_array(&contours[0], p.m_points);
        for (int j = i + 1; j < s_path_parts.size(); ++j)
        {
            path_part& q = s_path_parts[j];
            if (q.m_processed || q.m_right_style != p.m_right_style || !q.m_closed || q.m_points.size() == 0)
                continue;
            q.m_processed = true;
            if (!contours.resize(contours.size() + 1))
                break;
            copy_points_into_array(&contours.back(), q.m_points);
        }
        triangles.clear();
        ear_clip_triangulate::compute(&triangles, contours.size(), contours.data(), -1, nullptr);
        if (triangles.size() > 0 && s_accepter)
        {
            // Each point is two floats and each triangle three points: 12 floats make 2 triangles
            // and 6 points.
            s_accepter->begin_triangles(p.m_right_style, triangles.size() / 6);
            s_accepter->add_triangle_points(triangles.data(), triangles.size() / 2);
            s_accepter->end_triangles();
        }
    }
}

} // namespace

// Leaves out the last point, which in a closed outline repeats the first: A B C A gives 6 floats.
// An empty source leaves dst as it was.
void copy_points_into_array(array<float>* dst, const array<point>& src)
{
    if (src.size() == 0)
        return;
    const int n = src.size() - 1;
    if (!dst->resize(2 * n))
        return;
    for (int i = 0; i < n; ++i)
    {
        (*dst)[2 * i] = src[i].m_x;
        (*dst)[2 * i + 1] = src[i].m_y;
    }
}

void begin_shape(mesh_accepter* accepter, float curve_error_tolerance)
{
    s_accepter = accepter;
    // Zero, negative and NaN tolerances all become 1.
    s_tolerance = curve_error_tolerance > 0.0f ? curve_error_tolerance : 1.0f;
}

void begin_path(int style_left, int style_right, int line_style, float ax, float ay)
{
    if (!s_path_parts.resize(s_path_parts.size() + 1))
        return;
    path_part& p = s_path_parts.back();
    p.m_left_style = style_left;
    p.m_right_style = style_right;
    p.m_line_style = line_style;
    s_last_point = point(ax, ay);
    p.m_points.push_back(s_last_point);
}

void add_line_segment(float ax, float ay)
{
    s_last_point = point(ax, ay);
    if (s_path_parts.size() > 0)
        s_path_parts.back().m_points.push_back(s_last_point);
}

void add_curve_segment(float cx, float cy, float ax, float ay)
{
    if (cx == ax && cy == ay)
    {
        add_line_segment(ax, ay);
        return;
    }
    // The pen goes in by reference and emit_line moves it during the call; this works because
    // flatten_curve has finished reading its start point before it emits the first piece.
    tesselate::flatten_curve(s_last_point, point(cx, cy), point(ax, ay), s_tolerance, emit_line, nullptr);
}

void end_path()
{
    if (s_path_parts.size() == 0)
        return;
    const path_part& p = s_path_parts.back();
    if (p.m_line_style >= 0 && p.m_points.size() > 1 && s_accepter)
        s_accepter->add_outline(p.m_line_style, p.m_points.data(), p.m_points.size());
}

// The order matters: joining looks only at right styles, and triangulating takes only closed
// parts. Releasing the parts is what lets the next shape start empty, as begin_shape does not
// clear them.
void end_shape()
{
    normalise_styles();
    close_outlines();
    triangulate();
    if (s_accepter)
        s_accepter->finish_shape();
    s_accepter = nullptr;
    s_path_parts.release_buffer();
}

} // namespace tesselate_new
} // namespace reel
