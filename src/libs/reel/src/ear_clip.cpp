/*
 * Cuts polygon contours into triangles by ear clipping. compute() sets up one tristate, whose
 * init() turns each contour into a ring of vertices linked by index, records reflex corners in a
 * grid, sorts the vertices by position and bridges several contours into one ring. clip() then
 * walks the sorted vertices, cuts off each corner that find_ear_vertex() accepts and appends its
 * triangle to the results. The sort comes before the joining and the clipping because both rely on
 * vertices at one position lying side by side or on lower indices lying further left.
 */
#include "src/libs/reel/src/ear_clip.h"

#include <algorithm>
#include <cmath>

namespace reel {
namespace ear_clip_triangulate {

namespace {

const int s_active = 0;
const int s_clipped = 2;
// Caps each axis, so a grid has at most 256 * 256 = 65536 cells.
const int s_max_cells = 256;

// Links are indices into tristate::verts, so they survive growth of the array but must be
// translated whenever it is reordered. A clipped vertex links to itself in both directions.
struct poly_vert
{
    float x = 0.0f, y = 0.0f;
    int next = -1;
    int prev = -1;
    int state = s_active;
};

// The range from begin up to, but not including, end describes the contour until the first sort,
// which scatters its vertices; leftmost is translated by the sort and stays usable.
struct path_info
{
    int begin = 0;
    int end = 0;
    int leftmost = -1;
};

struct box
{
    float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
};

// Twice the signed area of the triangle a, b, c: positive when c lies to the left of the direction
// from a to b, with y pointing up. For (0,0), (1,0), (0,1) it is 1. Taking doubles makes the
// subtractions of float coordinates happen in the wider type.
double cross(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

int sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// Cell counts for n items over the box (both grids).
void grid_size(int n, const box& b, int* cells_x, int* cells_y)
{
    const double w = double(b.max_x) - b.min_x;
    const double h = double(b.max_y) - b.min_y;
    double cx = 1.0, cy = 1.0;
    if (n > 0 && w * h > 0.0)
    {
        // The ratio reduces to w / h, so cells come out roughly square. For 100 items in a box of
        // 200 by 100 this gives 10 * 2 * 0.707 = 14 columns and 10 * 0.5 * 0.707 = 3 rows.
        cx = std::sqrt(double(n)) * (w * w / (w * h)) * 0.707;
        cy = std::sqrt(double(n)) * (h * h / (w * h)) * 0.707;
    }
    else if (n > 0)
    {
        // A box without area gets a single line of cells along the side that has a length, about
        // one for every two items.
        if (w > 0.0)
            cx = n * 0.499849;
        else
            cy = n * 0.499849;
    }
    *cells_x = static_cast<int>(std::min(std::max(cx, 1.0), double(s_max_cells)));
    *cells_y = static_cast<int>(std::min(std::max(cy, 1.0), double(s_max_cells)));
}

// Uniform cells over a box.
struct grid_layout
{
    box bound;
    int cells_x = 1;
    int cells_y = 1;

    int cell_of(float v, float min, float max, int cells) const
    {
        // No extent means one possible cell, and returning here avoids a division by zero.
        if (!(max > min))
            return 0;
        const double f = (double(v) - min) * cells / (double(max) - min);
        // Written as a negation so that a NaN lands in cell 0 too, along with values below the
        // box.
        if (!(f >= 0.0))
            return 0;
        // The upper edge belongs to the last cell. With 4 cells over 0 to 8, 5 gives 2.5 and cell
        // 2, while 8 gives 4 and is held to cell 3.
        return f >= cells - 1 ? cells - 1 : static_cast<int>(f);
    }
    int cell_x(float x) const { return cell_of(x, bound.min_x, bound.max_x, cells_x); }
    int cell_y(float y) const { return cell_of(y, bound.min_y, bound.max_y, cells_y); }
};

// The reflex vertices by cell.
struct point_grid
{
    grid_layout layout;
    // Coordinates are stored rather than vertex indices, so the later sorts leave the grid valid.
    array<array<float>> cells; // x, y pairs

    void init(int n, const box& b)
    {
        layout.bound = b;
        grid_size(n, b, &layout.cells_x, &layout.cells_y);
        cells.resize(layout.cells_x * layout.cells_y);
    }
    void add(float x, float y)
    {
        if (cells.size() == 0)
            return;
        array<float>& c = cells[layout.cell_y(y) * layout.cells_x + layout.cell_x(x)];
        c.push_back(x);
        c.push_back(y);
    }
};

// The box and the slope flag together restore the segment: with slope set it runs from the minimum
// corner to the maximum corner, otherwise from minimum x, maximum y to maximum x, minimum y. The
// direction of the original edge is lost, which the crossing test does not need.
struct edge_entry
{
    box b;
    bool slope = false;
    int query = -1;
};

// The edges by every cell their box overlaps.
struct edge_grid
{
    grid_layout layout;
    array<edge_entry> edges;
    array<array<int>> cells;
    int query = 0;

    void init(int n, const box& b)
    {
        layout.bound = b;
        grid_size(n, b, &layout.cells_x, &layout.cells_y);
        cells.resize(layout.cells_x * layout.cells_y);
    }
    void add(float x0, float y0, float x1, float y1)
    {
        edge_entry e;
        e.b.min_x = std::min(x0, x1);
        e.b.max_x = std::max(x0, x1);
        e.b.min_y = std::min(y0, y1);
        e.b.max_y = std::max(y0, y1);
        // An edge from (0,4) to (4,0) gives 4 * -4 = -16 and no slope. Vertical and horizontal
        // edges give 0, and either diagonal of their flat box is the same segment.
        e.slope = (double(x1) - x0) * (double(y1) - y0) > 0.0;
        const int index = edges.size();
        if (!edges.push_back(e) || cells.size() == 0)
            return;
        // Covers the whole box, including cells that the segment itself misses; that costs extra
        // tests but loses no crossing.
        for (int cy = layout.cell_y(e.b.min_y); cy <= layout.cell_y(e.b.max_y); ++cy)
            for (int cx = layout.cell_x(e.b.min_x); cx <= layout.cell_x(e.b.max_x); ++cx)
                cells[cy * layout.cells_x + cx].push_back(index);
    }
    // True when no registered edge crosses the segment from l to c.
    bool visible(float lx, float ly, float cx_, float cy_)
    {
        // Each call has a new number, and an edge stamped with it is skipped when it turns up
        // again in another cell.
        ++query;
        const float min_x = std::min(lx, cx_), max_x = std::max(lx, cx_);
        const float min_y = std::min(ly, cy_), max_y = std::max(ly, cy_);
        for (int gy = layout.cell_y(min_y); gy <= layout.cell_y(max_y); ++gy)
            for (int gx = layout.cell_x(min_x); gx <= layout.cell_x(max_x); ++gx)
            {
                const array<int>& cell = cells[gy * layout.cells_x + gx];
                for (int i = 0; i < cell.size(); ++i)
                {
                    edge_entry& e = edges[cell[i]];
                    if (e.query == query)
                        continue;
                    e.query = query;
                    const float e0x = e.b.min_x, e1x = e.b.max_x;
                    const float e0y = e.slope ? e.b.min_y : e.b.max_y;
                    const float e1y = e.slope ? e.b.max_y : e.b.min_y;
                    if (e0x == e1x && e0y == e1y && lx == cx_ && ly == cy_ && e0x == lx && e0y == ly)
                        continue;
                    // Each product is 1 when both ends lie on the same side of the other line, -1
                    // when they lie on opposite sides and 0 when the second end lies on it.
                    const double s0 = cross(lx, ly, cx_, cy_, e0x, e0y);
                    const int side_s = s0 == 0.0 ? 0 : sign(s0) * sign(cross(lx, ly, cx_, cy_, e1x, e1y));
                    const double t0 = cross(e0x, e0y, e1x, e1y, lx, ly);
                    const int side_e = t0 == 0.0 ? 1 : sign(t0) * sign(cross(e0x, e0y, e1x, e1y, cx_, cy_));
                    // The edge blocks when its line strictly separates l from c and its ends are
                    // not both on one side of the sight line, so a sight line through an end of
                    // the edge is blocked too. Edges that start or end at l or c put that point on
                    // their own line, give 1 or 0 for side_e and do not block.
                    if (side_e == -1 && side_s != 1)
                        return false;
                }
            }
        return true;
    }
};

// The working state of one triangulation. The results and debug arrays belong to the caller, and
// init() has to run before clip().
struct tristate
{
    array<float>* results = nullptr;
    array<poly_vert> verts;
    array<path_info> paths;
    box bound;
    point_grid reflex;
    int debug_halt_step = -1;
    array<float>* debug_edges = nullptr;

    // Exact equality is enough: bridge copies carry the same floats as the vertex they were made
    // from.
    bool same(int a, int b) const { return verts[a].x == verts[b].x && verts[a].y == verts[b].y; }
    double cross3(int a, int b, int c) const
    {
        return cross(verts[a].x, verts[a].y, verts[b].x, verts[b].y, verts[c].x, verts[c].y);
    }

    void debug_segment(double x0, double y0, double x1, double y1)
    {
        if (!debug_edges)
            return;
        debug_edges->push_back(float(x0));
        debug_edges->push_back(float(y0));
        debug_edges->push_back(float(x1));
        debug_edges->push_back(float(y1));
    }

    // 0 four segments (an edge enters the ear), 1 an X (unbalanced), 2 a plus (reflex inside).
    void debug_marker(int kind, int a, int b, int c)
    {
        if (!debug_edges)
            return;
        // The marker sits on the centroid of the rejected triangle and reaches 200 units each way.
        const double x = (double(verts[a].x) + verts[b].x + verts[c].x) / 3.0;
        const double y = (double(verts[a].y) + verts[b].y + verts[c].y) / 3.0;
        const double r = 200.0;
        if (kind == 0)
        {
            debug_segment(x - r, y - r, x + r, y - r);
            debug_segment(x + r, y - r, x + r, y + r);
            debug_segment(x + r, y + r, x - r, y + r);
            debug_segment(x - r, y + r, x - r, y - r);
        }
        else if (kind == 1)
        {
            debug_segment(x - r, y - r, x + r, y + r);
            debug_segment(x - r, y + r, x + r, y - r);
        }
        else
        {
            debug_segment(x, y - r, x, y + r);
            debug_segment(x - r, y, x + r, y);
        }
    }

    // Reorders the vertices by x, then y, and translates the links and each contour's leftmost to
    // the new indices. Vertices at one position become neighbours, in no particular order among
    // themselves, which is what run_of() needs.
    void sort_and_remap()
    {
        const int n = verts.size();
        array<int> order;
        order.resize(n);
        for (int i = 0; i < n; ++i)
            order[i] = i;
        std::sort(order.data(), order.data() + n, [this](int a, int b) {
            if (verts[a].x != verts[b].x)
                return verts[a].x < verts[b].x;
            return verts[a].y < verts[b].y;
        });
        array<int> old_to_new;
        old_to_new.resize(n);
        // This inverts the order: if order is 2, 0, 1, old vertex 2 is now 0, old 0 is now 1 and
        // old 1 is now 2.
        for (int i = 0; i < n; ++i)
            old_to_new[order[i]] = i;
        array<poly_vert> sorted;
        sorted.resize(n);
        for (int i = 0; i < n; ++i)
        {
            poly_vert v = verts[order[i]];
            v.next = old_to_new[v.next];
            v.prev = old_to_new[v.prev];
            sorted[i] = v;
        }
        verts = sorted;
        for (int i = 0; i < paths.size(); ++i)
            if (paths[i].leftmost >= 0)
                paths[i].leftmost = old_to_new[paths[i].leftmost];
    }

    // Links the contours into one ring by bridges, each walked once in either direction. The
    // vertices must be sorted on entry; the copies appended here break that order, so the caller
    // sorts again.
    void join_paths()
    {
        // Contours are taken from left to right, so each bridge leads from a contour's leftmost
        // vertex back to vertices sorted before it.
        std::sort(paths.data(), paths.data() + paths.size(),
                  [](const path_info& a, const path_info& b) { return a.leftmost < b.leftmost; });
        edge_grid edges;
        edges.init(verts.size(), bound);
        for (int i = 0; i < verts.size(); ++i)
        {
            const poly_vert& v = verts[i];
            edges.add(v.x, v.y, verts[v.next].x, verts[v.next].y);
        }
        for (int p = 1; p < paths.size(); ++p)
        {
            const int l = paths[p].leftmost;
            // The scan below looks for the nearest preceding vertex in sort order that is in
            // sight; if none is, the direct predecessor is used. With l at 0 there is no
            // predecessor, and the contour stays unjoined.
            int c = l - 1;
            for (int candidate = l - 1; candidate >= 0; --candidate)
                if (edges.visible(verts[l].x, verts[l].y, verts[candidate].x, verts[candidate].y))
                {
                    c = candidate;
                    break;
                }
            if (c < 0)
                continue;
            const int l_copy = verts.size();
            const int c_copy = l_copy + 1;
            if (!verts.push_back(verts[l]) || !verts.push_back(verts[c]))
                return;
            // Both neighbours are read before the links change. The ring then runs c, l, round the
            // contour to l_prev, l_copy, c_copy, c_next. A contour of one vertex works too: its
            // l_prev is l itself, so the path is c, l, l_copy, c_copy.
            const int l_prev = verts[l].prev;
            const int c_next = verts[c].next;
            verts[c].next = l;
            verts[l].prev = c;
            verts[l_copy].next = c_copy;
            verts[c_copy].prev = l_copy;
            verts[l_prev].next = l_copy;
            verts[l_copy].prev = l_prev;
            verts[c_copy].next = c_next;
            verts[c_next].prev = c_copy;
            // The bridge becomes an edge like the others, so that later bridges do not cross it.
            edges.add(verts[l].x, verts[l].y, verts[c].x, verts[c].y);
        }
    }

    void init(int path_count, const array<float>* input)
    {
        int total = 0;
        int contours = 0;
        // Coordinates come in pairs; a single float left over at the end is ignored, and a contour
        // without a full pair is skipped.
        for (int i = 0; i < path_count; ++i)
            if (input[i].size() / 2 > 0)
            {
                total += input[i].size() / 2;
                ++contours;
            }
        // Two spare places per contour cover the two copies that join_paths() appends for a
        // bridge.
        verts.reserve(total + 2 * contours);
        bool first = true;
        for (int i = 0; i < path_count; ++i)
        {
            const int count = input[i].size() / 2;
            if (count == 0)
                continue;
            path_info info;
            info.begin = verts.size();
            for (int j = 0; j < count; ++j)
            {
                poly_vert v;
                // Non-finite input would upset the position sort: it is taken as 0.
                v.x = finite(input[i][2 * j]);
                v.y = finite(input[i][2 * j + 1]);
                // The remainder closes the ring. In a contour of 3, the last vertex, j = 2, gets
                // next at begin + 0 and prev at begin + 1; adding count - 1 instead of subtracting
                // 1 keeps the value from going negative at j = 0.
                v.next = info.begin + (j + 1) % count;
                v.prev = info.begin + (j + count - 1) % count;
                const int index = verts.size();
                if (!verts.push_back(v))
                    return;
                // Ties in x go to the smaller y, the same order as the sort uses.
                if (info.leftmost < 0 || v.x < verts[info.leftmost].x ||
                    (v.x == verts[info.leftmost].x && v.y < verts[info.leftmost].y))
                    info.leftmost = index;
                // The box starts at the first vertex; starting from its default zeros would
                // stretch it to the origin.
                if (first)
                {
                    bound.min_x = bound.max_x = v.x;
                    bound.min_y = bound.max_y = v.y;
                    first = false;
                }
                bound.min_x = std::min(bound.min_x, v.x);
                bound.max_x = std::max(bound.max_x, v.x);
                bound.min_y = std::min(bound.min_y, v.y);
                bound.max_y = std::max(bound.max_y, v.y);
            }
            info.end = verts.size();
            paths.push_back(info);
        }

        // The grid is filled before the sort, while begin and end still span a contour.
        reflex.init(verts.size() / 2, bound);
        for (int p = 0; p < paths.size(); ++p)
        {
            if (paths[p].end - paths[p].begin <= 2)
                continue;
            // Corners that turn right or run straight on are recorded. An ear must turn left, so
            // these are the points that can lie inside one.
            for (int v = paths[p].begin; v < paths[p].end; ++v)
                if (cross3(verts[v].prev, v, verts[v].next) <= 0.0)
                    reflex.add(verts[v].x, verts[v].y);
        }

        sort_and_remap();
        if (paths.size() > 1)
        {
            // Joining needs the sorted order to look leftwards, and the bridge copies at the end
            // of the array then need a second sort.
            join_paths();
            sort_and_remap();
        }
        // A ring of n vertices gives n - 2 triangles of six floats: 5 vertices make 3 triangles
        // and 18 floats.
        if (verts.size() > 2)
            results->reserve((verts.size() - 2) * 6);
    }

    static float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

    // The first and one-past-last index of the run of vertices at v's position.
    void run_of(int v, int* first, int* last) const
    {
        int a = v, b = v + 1;
        while (a > 0 && same(a - 1, v))
            --a;
        while (b < verts.size() && same(b, v))
            ++b;
        *first = a;
        *last = b;
    }

    // True when a recorded corner lies in the triangle or on its border. The triangle must turn
    // left from a to b to c, as find_ear_vertex() has checked before calling.
    bool reflex_inside(int a, int b, int c) const
    {
        if (reflex.cells.size() == 0)
            return false;
        const float min_x = std::min({verts[a].x, verts[b].x, verts[c].x});
        const float max_x = std::max({verts[a].x, verts[b].x, verts[c].x});
        const float min_y = std::min({verts[a].y, verts[b].y, verts[c].y});
        const float max_y = std::max({verts[a].y, verts[b].y, verts[c].y});
        const grid_layout& g = reflex.layout;
        for (int gy = g.cell_y(min_y); gy <= g.cell_y(max_y); ++gy)
            for (int gx = g.cell_x(min_x); gx <= g.cell_x(max_x); ++gx)
            {
                const array<float>& cell = reflex.cells[gy * g.cells_x + gx];
                for (int i = 0; i + 1 < cell.size(); i += 2)
                {
                    const float qx = cell[i], qy = cell[i + 1];
                    auto at = [&](int k) { return verts[k].x == qx && verts[k].y == qy; };
                    // Points at the ear's own corners do not count; otherwise a corner recorded as
                    // reflex, or a duplicate of one, would block its own ear.
                    if (at(a) || at(b) || at(c))
                        continue;
                    // Cells reach beyond the triangle's box, so this cheap test comes before the
                    // three products.
                    if (qx < min_x || qx > max_x || qy < min_y || qy > max_y)
                        continue;
                    // Zero counts as inside. For (0,0), (4,0), (0,4) the point (2,2) gives 8, 0
                    // and 8 and blocks the ear.
                    if (cross(verts[a].x, verts[a].y, verts[b].x, verts[b].y, qx, qy) >= 0.0 &&
                        cross(verts[b].x, verts[b].y, verts[c].x, verts[c].y, qx, qy) >= 0.0 &&
                        cross(verts[c].x, verts[c].y, verts[a].x, verts[a].y, qx, qy) >= 0.0)
                        return true;
                }
            }
        return false;
    }

    // Returns the third corner of an ear that starts with prev and v, or -1 if v cannot be cut
    // now. The corner may follow a duplicate of v instead of v itself, which clip() then has to
    // relink.
    int find_ear_vertex(int prev, int v)
    {
        // A vertex on top of its predecessor needs no shape test: cutting it yields a triangle
        // without area. With two vertices left, next is prev and there is nothing to cut.
        if (same(v, prev))
        {
            const int next = verts[v].next;
            return next == prev ? -1 : next;
        }
        int first, last;
        run_of(v, &first, &last);
        int result = -1;
        for (int m = first; m < last; ++m)
        {
            const int c = verts[m].next;
            // The ear must turn left at v. Clipped duplicates link to themselves, so the state
            // test drops them here as well.
            if (verts[c].state == s_clipped || !(cross3(prev, v, c) > 0.0))
                continue;
            // Among several ways on, the one furthest to the left wins, which makes the narrowest
            // ear. From (0,0) to (4,0), the way to (4,3) beats the one to (6,2), as the product is
            // 2 * 3 - 2 * 0 = 6.
            if (result < 0 || cross3(v, result, c) >= 0.0)
                result = c;
        }
        if (result < 0)
            return -1;
        for (int m = first; m < last; ++m)
        {
            const int o = verts[m].prev;
            if (verts[o].state == s_clipped || same(o, prev) || same(o, result))
                continue;
            // An edge arriving at this position from between the two sides of the ear would be cut
            // through by it, so the ear is refused.
            if (cross3(prev, v, o) > 0.0 && cross3(v, result, o) >= 0.0)
            {
                debug_marker(0, prev, v, result);
                return -1;
            }
        }
        // Here n is the net number of edges leaving this position for result, and s the net number
        // arriving from prev. A bridge walked both ways cancels itself: one edge out and one back
        // give 0. The ear is refused when neither count reaches 1.
        int n = 0, s = 0;
        for (int m = first; m < last; ++m)
        {
            const int o = verts[m].prev;
            if (verts[o].state == s_clipped)
                continue;
            const int nx = verts[m].next;
            n += (same(nx, result) ? 1 : 0) - (same(o, result) ? 1 : 0);
            s += (same(o, prev) ? 1 : 0) - (same(nx, prev) ? 1 : 0);
        }
        if (n < 1 && s < 1)
        {
            debug_marker(1, prev, v, result);
            return -1;
        }
        if (reflex_inside(prev, v, result))
        {
            debug_marker(2, prev, v, result);
            return -1;
        }
        return result;
    }

    // Appends six floats in the order p, v, a, the left-turning order in which the ear was tested.
    void add_triangle(int a, int b, int c)
    {
        for (int k : {a, b, c})
        {
            results->push_back(verts[k].x);
            results->push_back(verts[k].y);
        }
    }

    // Scans upwards for a vertex that can be cut and steps back after each cut. It ends when the
    // scan reaches the end without another ear; since every step back costs one vertex, that must
    // happen.
    void clip()
    {
        const int count = verts.size();
        int k = 0;
        while (k < count)
        {
            const int v = k;
            k = v + 1;
            if (verts[v].state == s_clipped || verts[v].prev == v)
                continue;
            const int a = find_ear_vertex(verts[v].prev, v);
            if (a < 0)
                continue;
            if (verts[a].prev != v)
            {
                // The ear was found through a duplicate d of v: d gives its way on to v.
                int first, last;
                run_of(v, &first, &last);
                for (int d = first; d < last; ++d)
                    if (d != v && verts[d].next == a)
                    {
                        // The two vertices share a position, so exchanging their ways on leaves
                        // the drawn outline as it was. If v led to b and d to a, v now leads to a
                        // and d to b.
                        const int old_next = verts[v].next;
                        verts[d].next = old_next;
                        verts[old_next].prev = d;
                        verts[a].prev = v;
                        verts[v].next = a;
                        break;
                    }
            }
            // The predecessor is read before v is linked to itself; afterwards p and a become
            // direct neighbours.
            const int p = verts[v].prev;
            verts[v].state = s_clipped;
            verts[v].next = verts[v].prev = v;
            verts[p].next = a;
            verts[a].prev = p;
            // When p and a are the same vertex, the ring had no third corner and no triangle is
            // written.
            if (p != a && v != a)
                add_triangle(p, v, a);

            // The corners at p and a have changed, so the scan resumes at the lowest index
            // involved: with v = 7, p = 3 and a = 9 that is 3. It then backs up to the start of
            // the run there, because an ear test depends on all vertices at one position.
            int cursor = std::min({v + 1, p, v, a});
            while (cursor > 0 && same(cursor - 1, cursor))
                --cursor;
            k = cursor;

            if (debug_halt_step > 0)
            {
                // Counts cuts: a value of 3 stops after the third, while zero or less does not
                // stop the clipping.
                if (--debug_halt_step == 0)
                {
                    // The loop left is listed after the markers of the ears rejected since the
                    // last clip.
                    if (debug_edges)
                    {
                        for (int i = 0; i < verts.size(); ++i)
                        {
                            if (verts[i].state == s_clipped)
                                continue;
                            const poly_vert& w = verts[i];
                            // Both links of each remaining vertex are written, so an intact edge
                            // appears twice.
                            debug_segment(w.x, w.y, verts[w.next].x, verts[w.next].y);
                            debug_segment(w.x, w.y, verts[w.prev].x, verts[w.prev].y);
                        }
                    }
                    return;
                }
            }
            // Markers describe ears refused since the last cut; after a full run, those left tell
            // why nothing more could be clipped.
            if (debug_edges)
                debug_edges->clear();
        }
    }
};

} // namespace

void compute(array<float>* results, int path_count, const array<float>* paths, int debug_halt_step,
             array<float>* debug_edges)
{
    // The results are appended to and not cleared, so whatever the caller had in the array stays
    // in front; with nothing to do it is left untouched.
    if (!results || !paths || path_count <= 0)
        return;
    tristate state;
    state.results = results;
    state.debug_halt_step = debug_halt_step;
    state.debug_edges = debug_edges;
    state.init(path_count, paths);
    state.clip();
}

} // namespace ear_clip_triangulate
} // namespace reel
