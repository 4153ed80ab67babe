#include "src/libs/reel/src/tesselate.h"

#include <algorithm>
#include <cmath>

#include "src/libs/reel/src/base/container.h"

namespace reel {
namespace tesselate {

namespace {

trapezoid_accepter* s_accepter = nullptr;
float s_tolerance = 1.0f;
array<fill_segment> s_current_segments;
array<point> s_current_path;
array<fill_segment> s_slab;
// What a slab's order is decided on, and where each piece comes from.
struct slab_key
{
    float m_begin_x;
    float m_end_x;
    int m_segment;
};
// By top x, then by bottom x.
bool key_before(const slab_key& a, const slab_key& b)
{
    if (a.m_begin_x != b.m_begin_x)
        return a.m_begin_x < b.m_begin_x;
    return a.m_end_x < b.m_end_x;
}
// The slab's keys in the order of its edges, and the same keys in the last slab's order.
array<slab_key> s_slab_keys;
array<slab_key> s_slab_order;
// Where each place of the last slab's order went in this one (-1: nowhere yet).
array<int> s_rank_place;
int s_last_slab_size = 0;
const int k_few_keys = 16;

// Sorts the keys into s_slab_order, true when done. A slab's edges mostly keep their order from
// the slab above, so they are laid out in that order and put right by insertion, which costs
// little for the few that moved; a sort that has to move them much more gives up. Without two
// keys alike the sorted order is the only one, whatever the sort; with keys alike the caller
// sorts as it always has, from the order of the edges, for their order among themselves.
bool sort_from_last_order(const array<slab_key>& keys)
{
    const int n = keys.size();
    array<slab_key>& order = s_slab_order;
    array<int>& place = s_rank_place;
    order.clear();
    // Both grow by doubling: slabs mostly grow by an edge or two at a time.
    if (order.capacity() < n)
        order.reserve(std::max(n, 2 * order.capacity()));
    if (place.capacity() < s_last_slab_size)
        place.reserve(std::max(s_last_slab_size, 2 * place.capacity()));
    if (order.capacity() < n || !place.resize_unfilled(s_last_slab_size))
        return false;
    for (int r = 0; r < s_last_slab_size; ++r)
        place[r] = -1;
    // The edges of the last slab at their places there, the new ones after them.
    int later = 0;
    for (int i = 0; i < n; ++i)
    {
        // A NaN orders nothing: the sort itself decides where it goes.
        if (!(keys[i].m_begin_x == keys[i].m_begin_x) || !(keys[i].m_end_x == keys[i].m_end_x))
            return false;
        const int rank = s_current_segments[keys[i].m_segment].m_slab_rank;
        if (rank >= 0 && rank < s_last_slab_size && place[rank] < 0)
            place[rank] = i;
        else
            ++later;
    }
    for (int r = 0; r < s_last_slab_size; ++r)
        if (place[r] >= 0)
            order.push_back(keys[place[r]]);
    if (later > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            const int rank = s_current_segments[keys[i].m_segment].m_slab_rank;
            if (!(rank >= 0 && rank < s_last_slab_size && place[rank] == i))
                order.push_back(keys[i]);
        }
    }
    if (order.size() != n)
        return false;
    slab_key* a = order.data();
    long long budget = 8LL * n + 64;
    for (int i = 1; i < n; ++i)
    {
        const slab_key k = a[i];
        int j = i;
        while (j > 0 && key_before(k, a[j - 1]))
        {
            a[j] = a[j - 1];
            --j;
            if (--budget < 0)
                return false;
        }
        a[j] = k;
    }
    // Two keys alike leave their order among themselves to the sort itself.
    for (int i = 1; i < n; ++i)
        if (!key_before(a[i - 1], a[i]))
            return false;
    return true;
}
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

// Emits the trapezoids of the slab y0..y1 of edges [i0, i1) and moves their tops down to y1.
void peel_off_and_emit(int i0, int i1, float y0, float y1)
{
    if (y0 == y1)
        return;
    // One buffer for every slab of the shape: a sweep has a slab per distinct y.
    // It only grows: reserving the size of each slab would move it to a block of that size.
    array<fill_segment>& slab = s_slab;
    array<slab_key>& keys = s_slab_keys;
    slab.clear();
    keys.clear();
    if (slab.capacity() < i1 - i0)
        slab.reserve(i1 - i0);
    if (keys.capacity() < i1 - i0)
        keys.reserve(i1 - i0);
    for (int i = i0; i < i1; ++i)
    {
        fill_segment& f = s_current_segments[i];
        const float height = f.m_end.m_y - f.m_begin.m_y;
        const float t = height > 0.0f ? (y1 - f.m_begin.m_y) / height : 1.0f;
        const float x = f.m_begin.m_x + (f.m_end.m_x - f.m_begin.m_x) * t;
        // Without room the piece stays out of the slab, its edge still moves down.
        if (!keys.push_back(slab_key{f.m_begin.m_x, x, i}))
            f.m_begin = point(x, y1);
    }
    // A few keys the sort puts in order by insertion at once, from the order of the edges.
    const array<slab_key>* sorted = &s_slab_order;
    if (keys.size() <= k_few_keys || !sort_from_last_order(keys))
    {
        std::sort(keys.data(), keys.data() + keys.size(), key_before);
        sorted = &keys;
    }
    for (int k = 0; k < sorted->size(); ++k)
    {
        const slab_key& key = (*sorted)[k];
        fill_segment& f = s_current_segments[key.m_segment];
        if (slab.push_back(f))
            slab.back().m_end = point(key.m_end_x, y1);
        f.m_begin = point(key.m_end_x, y1);
        f.m_slab_rank = k;
    }
    s_last_slab_size = sorted->size();

    for (int i = 0; i < slab.size() - 1;)
    {
        fill_segment& a = slab[i];
        fill_segment& b = slab[i + 1];
        if (a.m_end.m_x > b.m_end.m_x)
        {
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
    for (int i = 0; i < slab.size() - 1; ++i)
    {
        const int style = use_right ? slab[i].m_right_style : slab[i].m_left_style;
        if (style < 0)
            continue;
        trapezoid tr;
        tr.m_y0 = slab[i].m_begin.m_y;
        tr.m_y1 = slab[i].m_end.m_y;
        tr.m_lx0 = slab[i].m_begin.m_x;
        tr.m_lx1 = slab[i].m_end.m_x;
        tr.m_rx0 = slab[i + 1].m_begin.m_x;
        tr.m_rx1 = slab[i + 1].m_end.m_x;
        if (s_accepter)
            s_accepter->accept_trapezoid(style, tr);
    }
}

void output_current_segments()
{
    const int count = s_current_segments.size();
    if (s_shape_has_fill && count > 0)
    {
        fill_segment* segs = s_current_segments.data();
        std::sort(segs, segs + count, [](const fill_segment& a, const fill_segment& b) { return compare_segment_y(a, b); });
        int base = 0;
        while (base < count)
        {
            const float ytop = segs[base].m_begin.m_y;
            int next = base + 1;
            while (next < count && !(segs[next].m_begin.m_y > ytop))
                ++next;
            std::sort(segs + base, segs + next,
                      [](const fill_segment& a, const fill_segment& b) { return compare_segment_y(a, b); });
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
    }
    // The buffers that come from the host are kept for the next shape (see clear_for_refill).
    s_current_segments.clear_for_refill();
    s_slab.clear_for_refill();
    s_slab_keys.clear_for_refill();
    s_slab_order.clear_for_refill();
    s_rank_place.clear_for_refill();
    s_last_slab_size = 0;
}

} // namespace

fill_segment::fill_segment(const point& p, const point& q, int left_style, int right_style, int line_style)
    : m_line_style(line_style)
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
    s_current_segments.push_back(
        fill_segment(s_last_point, q, s_current_left_style, s_current_right_style, s_current_line_style));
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
    s_current_path.clear_for_refill();
    s_accepter = nullptr;
}

} // namespace tesselate
} // namespace reel
