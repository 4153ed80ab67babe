#include "src/libs/reel/src/tesselate.h"

#include <algorithm>
#include <cmath>

#include "src/libs/reel/src/base/container.h"

namespace reel {
namespace tesselate {

namespace {

// An edge in the sweep; its number (the order it came in) names it from slab to slab.
struct sweep_segment : fill_segment
{
    int m_id = -1;

    sweep_segment() = default;
    sweep_segment(const fill_segment& f, int id) : fill_segment(f), m_id(id) {}
};

// An edge's piece within one slab. A bent piece had an end moved to uncross it from a neighbour:
// its side is not along its edge.
struct slab_piece : sweep_segment
{
    bool m_bent = false;
};

// A trapezoid that may still grow downwards: while the next slab has the same two edges side by
// side with the same style, the two make one trapezoid, as both sides are straight.
struct open_trapezoid
{
    trapezoid m_tr;
    int m_style = -1;
    int m_left = -1;
    int m_right = -1;
    bool m_bent = false; // a side is not along its edge: it cannot grow
    bool m_grown = false;
};

trapezoid_accepter* s_accepter = nullptr;
float s_tolerance = 1.0f;
array<sweep_segment> s_current_segments;
array<point> s_current_path;
array<slab_piece> s_slab;
// The trapezoids of the last slab, left to right, and those of the slab being cut.
array<open_trapezoid> s_open;
array<open_trapezoid> s_next_open;
// What the sweep remembers of each edge, by its number: the trapezoid of s_open whose left side it
// is (-1: none), and its place in the last slab it was in. Empty when there was no room for it:
// then every slab is sorted outright and given out as it comes.
struct edge_state
{
    int m_open = -1;
    int m_slab = -1;
    int m_place = -1;
};
array<edge_state> s_edges;
int s_slab_count = 0; // slabs cut in this sweep
int s_last_slab_size = 0;
// For each place of the last slab, the piece of the slab being cut that continues it.
array<int> s_place;
array<slab_piece> s_ordered;
point s_last_point;
int s_current_left_style = -1;
int s_current_right_style = -1;
int s_current_line_style = -1;
bool s_shape_has_fill = false;

void curve(const point& p0, const point& p1, const point& p2, float tolerance, int depth,
           void (*emit)(float, float, void*), void* context)
{
    const point mid((p0.m_x + p2.m_x) * 0.5f, (p0.m_y + p2.m_y) * 0.5f);
    const point q((mid.m_x + p1.m_x) * 0.5f, (mid.m_y + p1.m_y) * 0.5f);
    const float d = std::fabs(mid.m_x - q.m_x) + std::fabs(mid.m_y - q.m_y);
    // The depth cap also ends curves whose distance never shrinks (NaN in, NaN out).
    if (d < tolerance || !(d == d) || depth >= s_max_curve_depth)
    {
        emit(p2.m_x, p2.m_y, context);
        return;
    }
    curve(p0, point((p0.m_x + p1.m_x) * 0.5f, (p0.m_y + p1.m_y) * 0.5f), q, tolerance, depth + 1, emit, context);
    curve(q, point((p1.m_x + p2.m_x) * 0.5f, (p1.m_y + p2.m_y) * 0.5f), p2, tolerance, depth + 1, emit, context);
}

void emit_line(float x, float y, void*) { add_line_segment(x, y); }

// By top y, then by height.
bool compare_segment_y(const fill_segment& a, const fill_segment& b)
{
    if (a.m_begin.m_y != b.m_begin.m_y)
        return a.m_begin.m_y < b.m_begin.m_y;
    return (a.m_end.m_y - a.m_begin.m_y) < (b.m_end.m_y - b.m_begin.m_y);
}

bool compare_segment_x(const fill_segment& a, const fill_segment& b)
{
    if (a.m_begin.m_x != b.m_begin.m_x)
        return a.m_begin.m_x < b.m_begin.m_x;
    return a.m_end.m_x < b.m_end.m_x;
}

// Gives out the open trapezoids that did not grow into the next slab, left to right, and makes
// the next slab's (null: none) the open ones.
void close_open_trapezoids(array<open_trapezoid>* next)
{
    for (int k = 0; k < s_open.size(); ++k)
    {
        const open_trapezoid& o = s_open[k];
        s_edges[o.m_left].m_open = -1;
        if (!o.m_grown && s_accepter)
            s_accepter->accept_trapezoid(o.m_style, o.m_tr);
    }
    s_open.clear();
    if (!next)
        return;
    for (int k = 0; k < next->size(); ++k)
        if (s_open.push_back((*next)[k]))
            s_edges[(*next)[k].m_left].m_open = s_open.size() - 1;
}

bool slab_piece_less(const slab_piece& a, const slab_piece& b) { return compare_segment_x(a, b); }

bool sweep_segment_less_y(const sweep_segment& a, const sweep_segment& b) { return compare_segment_y(a, b); }

// Sorts a run in which few elements are out of place (the sweep's order changes little from one
// slab to the next) by insertion; one that needs many moves is sorted outright.
template<class T, class Less>
void sort_nearly_sorted(T* v, int n, Less less)
{
    long moves = 0;
    const long move_budget = 16L * n + 64;
    for (int i = 1; i < n; ++i)
    {
        if (!less(v[i], v[i - 1]))
            continue;
        const T x = v[i];
        int k = i;
        for (; k > 0 && less(x, v[k - 1]); --k)
            v[k] = v[k - 1];
        v[k] = x;
        moves += i - k;
        if (moves > move_budget)
        {
            std::sort(v, v + n, less);
            return;
        }
    }
}

// Orders the slab's pieces by x. Edges keep their order from slab to slab but where one starts,
// ends or crosses another, so the pieces are laid out in the last slab's order with the new ones
// after them, and an insertion sort finishes; a slab of many new pieces, or one that needs many
// moves, is sorted outright.
void order_slab(array<slab_piece>& slab)
{
    const int n = slab.size();
    const int last = s_last_slab_size;
    if (s_edges.size() != s_current_segments.size() || !s_place.resize(last) || !s_ordered.resize(n))
    {
        std::sort(slab.data(), slab.data() + n, slab_piece_less);
        return;
    }
    for (int k = 0; k < last; ++k)
        s_place[k] = -1;
    int fresh = 0;
    for (int i = 0; i < n; ++i)
    {
        const edge_state& e = s_edges[slab[i].m_id];
        if (e.m_slab == s_slab_count - 1 && e.m_place >= 0 && e.m_place < last && s_place[e.m_place] < 0)
            s_place[e.m_place] = i;
        else
            ++fresh;
    }
    if (fresh > 8 + n / 8)
    {
        std::sort(slab.data(), slab.data() + n, slab_piece_less);
        return;
    }
    slab_piece* out = s_ordered.data();
    int j = 0;
    for (int k = 0; k < last; ++k)
        if (s_place[k] >= 0)
            out[j++] = slab[s_place[k]];
    for (int i = 0; i < n; ++i)
    {
        const edge_state& e = s_edges[slab[i].m_id];
        if (!(e.m_slab == s_slab_count - 1 && e.m_place >= 0 && e.m_place < last && s_place[e.m_place] == i))
            out[j++] = slab[i];
    }
    sort_nearly_sorted(out, n, slab_piece_less);
    for (int i = 0; i < n; ++i)
        slab[i] = out[i];
}

// Cuts the slab y0..y1 of edges [i0, i1) into trapezoids and moves the edges' tops down to y1.
// A trapezoid between the same two edges as one of the slab above grows that one; the others
// of the slab above are given out.
void peel_off_and_emit(int i0, int i1, float y0, float y1)
{
    if (y0 == y1)
        return;
    // One buffer for every slab of the shape: a sweep has a slab per distinct y.
    array<slab_piece>& slab = s_slab;
    slab.clear();
    // Without room for the slab its edges still move down, and it gives nothing.
    const bool room = slab.resize(i1 - i0);
    for (int i = i0; i < i1; ++i)
    {
        sweep_segment& f = s_current_segments[i];
        const float height = f.m_end.m_y - f.m_begin.m_y;
        const float t = height > 0.0f ? (y1 - f.m_begin.m_y) / height : 1.0f;
        const float x = f.m_begin.m_x + (f.m_end.m_x - f.m_begin.m_x) * t;
        if (room)
        {
            // Field by field: a whole piece built aside and copied in stalls on its own stores.
            slab_piece& piece = slab[i - i0];
            piece.m_begin = f.m_begin;
            piece.m_end.m_x = x;
            piece.m_end.m_y = y1;
            piece.m_left_style = f.m_left_style;
            piece.m_right_style = f.m_right_style;
            piece.m_id = f.m_id;
            piece.m_bent = false;
        }
        f.m_begin.m_x = x;
        f.m_begin.m_y = y1;
    }
    order_slab(slab);

    for (int i = 0; i < slab.size() - 1;)
    {
        slab_piece& a = slab[i];
        slab_piece& b = slab[i + 1];
        if (a.m_end.m_x > b.m_end.m_x)
        {
            a.m_bent = b.m_bent = true;
            // The two cross inside the slab: uncross them at the end where they are closer.
            if (std::fabs(a.m_begin.m_x - b.m_begin.m_x) < std::fabs(a.m_end.m_x - b.m_end.m_x))
            {
                std::swap(a, b);
                std::swap(a.m_begin.m_x, b.m_begin.m_x);
            }
            else
                std::swap(a.m_end.m_x, b.m_end.m_x);
            ++i;
        }
        else if (a.m_begin.m_x == b.m_begin.m_x && a.m_end.m_x == b.m_end.m_x &&
                 a.m_left_style == b.m_right_style && a.m_right_style == b.m_left_style)
        {
            // Coincident edges with mirrored fills cancel.
            slab.remove(i + 1);
            slab.remove(i);
        }
        else
            ++i;
    }

    // A shape whose fills all lie right of their edges is drawn with the right styles.
    const bool use_right =
        slab.size() > 0 && slab[0].m_left_style == -1 && slab[0].m_right_style >= 0;
    array<open_trapezoid>& next = s_next_open;
    next.clear();
    const bool joining = s_edges.size() == s_current_segments.size();
    for (int i = 0; i < slab.size() - 1; ++i)
    {
        const int style = use_right ? slab[i].m_right_style : slab[i].m_left_style;
        if (style < 0)
            continue;
        const slab_piece& l = slab[i];
        const slab_piece& r = slab[i + 1];
        if (!joining)
        {
            trapezoid tr;
            tr.m_y0 = l.m_begin.m_y;
            tr.m_y1 = l.m_end.m_y;
            tr.m_lx0 = l.m_begin.m_x;
            tr.m_lx1 = l.m_end.m_x;
            tr.m_rx0 = r.m_begin.m_x;
            tr.m_rx1 = r.m_end.m_x;
            if (s_accepter)
                s_accepter->accept_trapezoid(style, tr);
            continue;
        }
        const bool bent = l.m_bent || r.m_bent;
        const int above = bent ? -1 : s_edges[l.m_id].m_open;
        if (above >= 0)
        {
            open_trapezoid& o = s_open[above];
            if (!o.m_bent && o.m_right == r.m_id && o.m_style == style && o.m_tr.m_y1 == l.m_begin.m_y &&
                o.m_tr.m_lx1 == l.m_begin.m_x && o.m_tr.m_rx1 == r.m_begin.m_x)
            {
                if (next.push_back(o))
                {
                    open_trapezoid& grown = next.back();
                    grown.m_tr.m_y1 = l.m_end.m_y;
                    grown.m_tr.m_lx1 = l.m_end.m_x;
                    grown.m_tr.m_rx1 = r.m_end.m_x;
                    o.m_grown = true;
                }
                continue;
            }
        }
        if (!next.resize(next.size() + 1))
            continue;
        open_trapezoid& t = next.back();
        t.m_tr.m_y0 = l.m_begin.m_y;
        t.m_tr.m_y1 = l.m_end.m_y;
        t.m_tr.m_lx0 = l.m_begin.m_x;
        t.m_tr.m_lx1 = l.m_end.m_x;
        t.m_tr.m_rx0 = r.m_begin.m_x;
        t.m_tr.m_rx1 = r.m_end.m_x;
        t.m_style = style;
        t.m_left = l.m_id;
        t.m_right = r.m_id;
        t.m_bent = bent;
        t.m_grown = false;
    }
    if (!joining)
        return;
    close_open_trapezoids(&next);
    for (int i = 0; i < slab.size(); ++i)
    {
        edge_state& e = s_edges[slab[i].m_id];
        e.m_slab = s_slab_count;
        e.m_place = i;
    }
    s_last_slab_size = slab.size();
    ++s_slab_count;
}

void output_current_segments()
{
    const int count = s_current_segments.size();
    if (s_shape_has_fill && count > 0)
    {
        s_edges.clear();
        s_edges.resize(count);
        s_slab_count = 0;
        s_last_slab_size = 0;
        sweep_segment* segs = s_current_segments.data();
        std::sort(segs, segs + count, sweep_segment_less_y);
        int base = 0;
        while (base < count)
        {
            const float ytop = segs[base].m_begin.m_y;
            int next = base + 1;
            while (next < count && !(segs[next].m_begin.m_y > ytop))
                ++next;
            // Those already swept keep their order by height; those starting here join them.
            sort_nearly_sorted(segs + base, next - base, sweep_segment_less_y);
            if (next == count || segs[base].m_end.m_y <= segs[next].m_begin.m_y)
            {
                const float ybottom = segs[base].m_end.m_y;
                peel_off_and_emit(base, next, ytop, ybottom);
                while (base < count && segs[base].m_end.m_y <= ybottom)
                    ++base;
            }
            else
            {
                const float ybottom = segs[next].m_begin.m_y;
                peel_off_and_emit(base, next, ytop, ybottom);
            }
        }
        if (s_edges.size() == count)
            close_open_trapezoids(nullptr);
    }
    s_current_segments.release_buffer();
    s_slab.release_buffer();
    s_open.release_buffer();
    s_next_open.release_buffer();
    s_edges.release_buffer();
    s_place.release_buffer();
    s_ordered.release_buffer();
}

} // namespace

fill_segment::fill_segment(const point& p, const point& q, int left_style, int right_style)
{
    if (q.m_y < p.m_y)
    {
        m_begin = q;
        m_end = p;
        m_left_style = right_style;
        m_right_style = left_style;
    }
    else
    {
        m_begin = p;
        m_end = q;
        m_left_style = left_style;
        m_right_style = right_style;
    }
}

void flatten_curve(const point& p0, const point& p1, const point& p2, float tolerance,
                   void (*emit)(float x, float y, void* context), void* context)
{
    curve(p0, p1, p2, tolerance, 0, emit, context);
}

void begin_shape(trapezoid_accepter* accepter, float curve_error_tolerance)
{
    s_accepter = accepter;
    s_current_segments.clear();
    s_current_path.clear();
    s_shape_has_fill = false;
    s_tolerance = curve_error_tolerance > 0.0f ? curve_error_tolerance : 1.0f;
    s_current_left_style = s_current_right_style = s_current_line_style = -1;
}

void begin_path(int style_left, int style_right, int line_style, float ax, float ay)
{
    s_last_point = point(ax, ay);
    s_current_left_style = style_left;
    s_current_right_style = style_right;
    s_current_line_style = line_style;
    s_current_path.clear();
    s_current_path.push_back(s_last_point);
    if (style_left != -1 || style_right != -1)
        s_shape_has_fill = true;
}

void add_line_segment(float ax, float ay)
{
    const point q(ax, ay);
    s_current_segments.push_back(sweep_segment(
        fill_segment(s_last_point, q, s_current_left_style, s_current_right_style),
        s_current_segments.size()));
    s_current_path.push_back(q);
    s_last_point = q;
}

void add_curve_segment(float cx, float cy, float ax, float ay)
{
    if (cx == ax && cy == ay)
    {
        add_line_segment(ax, ay);
        return;
    }
    curve(s_last_point, point(cx, cy), point(ax, ay), s_tolerance, 0, emit_line, nullptr);
}

void end_path()
{
    if (s_current_line_style >= 0 && s_current_path.size() > 1 && s_accepter)
        s_accepter->accept_line_strip(s_current_line_style, s_current_path.data(), s_current_path.size());
    s_current_path.clear();
}

void end_shape()
{
    output_current_segments();
    s_current_path.release_buffer();
    s_accepter = nullptr;
}

} // namespace tesselate
} // namespace reel
