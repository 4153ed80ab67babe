/*
 * Turns triangle pairs and shape paths into meshes through GLU, using a shared vertex pool.
 * execute_tesselate sorts a shape's paths by fill and line style into final_shape objects, which
 * flatten curves and, for fills, join pieces into outlines. Flushing one feeds its points to a
 * tesselator_accepter, whose callbacks gather each GLU primitive in m_vertices and append it to
 * m_output as a strip, a line or an indexed list; the result then goes to the mesh set.
 * triangle_intersector drives an accepter directly with two contours. Each polygon has to run from
 * begin_polygon to end_polygon, and its output be taken, before the next begins.
 */
#include "src/libs/reel/src/glu_tesselate.h"

#include <GL/glu.h>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/mesh.h"
#include "src/libs/reel/src/shape.h"
#include "src/libs/reel/src/tesselate.h"

namespace reel {

namespace {

struct vertex_pool
{
    // GLU keeps the pointers it is given until the polygon ends, so the entries sit in a fixed
    // array that never moves; a growing container could leave GLU with stale pointers.
    double entries[s_tesselator_pool_size][3];
    int count = 0;
};

// Only begin_polygon resets the count, and it does so for every accepter at once: opening a second
// polygon while one is still open would overwrite vertices that GLU still points to.
vertex_pool s_tesselator_accepter_allocator;

// The next pool entry, or null when the pool is used up.
double* take_pool_entry(double x, double y, double z)
{
    vertex_pool& pool = s_tesselator_accepter_allocator;
    if (pool.count >= s_tesselator_pool_size)
        return nullptr;
    double* e = pool.entries[pool.count++];
    e[0] = x;
    e[1] = y;
    e[2] = z;
    return e;
}

// These are the OpenGL primitive numbers, the values GLU passes to the begin callback, so
// m_primitive_type can be compared with them directly.
const GLenum s_line_loop = 2;
const GLenum s_line_strip = 3;
const GLenum s_triangles = 4;
const GLenum s_triangle_strip = 5;
const GLenum s_triangle_fan = 6;

// Exact comparison with no tolerance: pieces whose ends differ by even the smallest float step
// stay apart.
bool same(const point& a, const point& b) { return a.m_x == b.m_x && a.m_y == b.m_y; }

// One fill style's or line style's outline being gathered from the shape's paths.
class final_shape
{
public:
    struct segment
    {
        array<point> m_points;
    };

    bool m_is_line = false;
    int m_style = 0;
    float m_tolerance = 1.0f;
    array<segment> m_segments;
    // The piece being gathered from the current path; end_piece moves it into m_segments or merges
    // it there, and leaves it empty either way.
    array<point> m_current;
    point m_last_point;

    // Static so that it can serve as the callback of flatten_curve, with the shape as context;
    // add_path also calls it for straight edges. Both ways keep m_last_point at the newest point,
    // which is where the next edge starts.
    static void emit(float x, float y, void* context)
    {
        final_shape* self = static_cast<final_shape*>(context);
        self->m_last_point = point(x, y);
        self->m_current.push_back(self->m_last_point);
    }

    void add_curve(float x0, float y0, float cx, float cy, float ax, float ay)
    {
        tesselate::flatten_curve(point(x0, y0), point(cx, cy), point(ax, ay), m_tolerance, emit, this);
    }

    void add_path(const path& p)
    {
        m_last_point = point(p.m_ax, p.m_ay);
        m_current.push_back(m_last_point);
        for (int i = 0; i < p.m_edges.size(); ++i)
        {
            const edge& e = p.m_edges[i];
            if (!e.is_straight())
                add_curve(m_last_point.m_x, m_last_point.m_y, e.m_cx, e.m_cy, e.m_ax, e.m_ay);
            else
                emit(e.m_ax, e.m_ay, this);
        }
        end_piece();
    }

    // Fill pieces are merged because one fill's outline may be spread over several paths. Line
    // pieces are stored as they come, so a stroke is never reordered or reversed.
    void end_piece()
    {
        if (m_current.size() == 0)
            return;
        if (!m_is_line && merge_piece())
        {
            m_current.clear();
            return;
        }
        if (m_segments.resize(m_segments.size() + 1))
            m_segments.back().m_points = m_current;
        m_current.clear();
    }

    // Joins the piece to the first segment it shares an end point with.
    bool merge_piece()
    {
        // The four cases pair either end of the piece with either end of the segment, reversing
        // the piece where needed. Direction may be lost because fills use the odd winding rule,
        // which ignores which way an outline turns. The shared point is kept once: segment A B C
        // with piece D C matches at C, the segment's end, and becomes A B C D.
        const array<point>& piece = m_current;
        const point& ps = piece[0];
        const point& pe = piece[piece.size() - 1];
        for (int i = 0; i < m_segments.size(); ++i)
        {
            array<point>& seg = m_segments[i].m_points;
            if (seg.size() == 0)
                continue;
            array<point> joined;
            if (same(seg[0], pe))
            {
                for (int j = 0; j + 1 < piece.size(); ++j)
                    joined.push_back(piece[j]);
                for (int j = 0; j < seg.size(); ++j)
                    joined.push_back(seg[j]);
            }
            else if (same(pe, seg.back()))
            {
                joined = seg;
                for (int j = piece.size() - 2; j >= 0; --j)
                    joined.push_back(piece[j]);
            }
            else if (same(seg.back(), ps))
            {
                for (int j = 0; j + 1 < seg.size(); ++j)
                    joined.push_back(seg[j]);
                for (int j = 0; j < piece.size(); ++j)
                    joined.push_back(piece[j]);
            }
            else if (same(seg[0], ps))
            {
                for (int j = piece.size() - 1; j >= 1; --j)
                    joined.push_back(piece[j]);
                for (int j = 0; j < seg.size(); ++j)
                    joined.push_back(seg[j]);
            }
            else
                continue;
            seg = joined;
            return true;
        }
        return false;
    }

    // Sends the gathered segments through the accepter as one polygon and stores the result under
    // m_style. The segments are dropped even when the polygon fails, so the object is ready for
    // the next group of paths while its style and tolerance stay.
    void flush(mesh_set* set, tesselator_accepter& accepter)
    {
        accepter.begin_polygon();
        // In boundary mode add_vertex bypasses GLU, so no begin callback sets the type; it is set
        // by hand for the direct call of callback_end_tris below.
        if (accepter.m_boundary_only)
            accepter.m_primitive_type = s_line_strip;
        gluTessBeginContour(accepter.get_tesselator());
        for (int i = 0; i < m_segments.size(); ++i)
        {
            const array<point>& pts = m_segments[i].m_points;
            if (pts.size() == 0)
                continue;
            const bool closed = same(pts[0], pts[pts.size() - 1]);
            // GLU closes a contour by itself, so a closed fill leaves out its repeated last point,
            // while a line keeps it to draw the closing edge. A square stored as 5 points gives 4
            // fill vertices but 5 line points.
            const int count = !m_is_line && closed ? pts.size() - 1 : pts.size();
            for (int j = 0; j < count; ++j)
                if (!accepter.add_vertex(pts[j].m_x, pts[j].m_y))
                    break;
            if (closed)
            {
                gluTessEndContour(accepter.get_tesselator());
                gluTessBeginContour(accepter.get_tesselator());
            }
        }
        gluTessEndContour(accepter.get_tesselator());
        const bool complete = accepter.end_polygon();
        if (complete)
        {
            if (accepter.m_boundary_only)
            {
                // Copies m_vertices to m_output, the step GLU's end callback performs for fills. A
                // strip of a single point is then discarded, as it has no length.
                tesselator_accepter::callback_end_tris(&accepter);
                if (accepter.m_output.size() > 1)
                    set->add_line_strip(m_style, accepter.m_output.data(), accepter.m_output.size());
            }
            else if (accepter.m_use_strips)
            {
                if (accepter.m_output.size() > 0)
                    set->set_tri_strip(m_style, accepter.m_output.data(), accepter.m_output.size());
            }
            else if (accepter.m_output.size() > 0)
            {
                mesh* m = set->get_mutable_mesh(m_style);
                if (m)
                    m->set_triangles(&accepter.m_output[0].m_x, accepter.m_output.size() * 2,
                                     accepter.m_indices.data(), accepter.m_indices.size());
            }
        }
        accepter.m_output.clear();
        accepter.m_indices.clear();
        m_segments.clear();
    }
};

// flush passes the address of the first m_x with size() * 2 as the float count, so padding or an
// extra member in point would shift every coordinate after the first pair.
static_assert(sizeof(point) == 2 * sizeof(float), "points are read as float pairs");

} // namespace

tesselator_accepter::tesselator_accepter(bool use_strips, bool boundary_only, bool winding_abs_geq_two)
    : m_boundary_only(boundary_only), m_use_strips(use_strips), m_tesselator(gluNewTess())
{
    if (!m_tesselator)
    {
        log_error("tesselator: GLU gave no tessellator\n");
        return;
    }
    // Under the odd rule an outline inside another cuts a hole. The other rule keeps only areas
    // wound at least twice in either direction, which for two triangles is their overlap.
    gluTessProperty(m_tesselator, GLU_TESS_WINDING_RULE,
                    winding_abs_geq_two ? GLU_TESS_WINDING_ABS_GEQ_TWO : GLU_TESS_WINDING_ODD);
    gluTessProperty(m_tesselator, GLU_TESS_BOUNDARY_ONLY, boundary_only ? 1.0 : 0.0);
    gluTessCallback(m_tesselator, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(callback_begin));
    gluTessCallback(m_tesselator, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(callback_vertex));
    gluTessCallback(m_tesselator, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(callback_combine));
    gluTessCallback(m_tesselator, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(callback_error));
    // With no edge flag callback set, GLU is free to emit fans and strips as well as separate
    // triangles, so both end callbacks handle all three.
    gluTessCallback(m_tesselator, GLU_TESS_END_DATA,
                    reinterpret_cast<_GLUfuncptr>(use_strips ? callback_end_strip : callback_end_tris));
}

tesselator_accepter::~tesselator_accepter()
{
    if (m_tesselator)
        gluDeleteTess(m_tesselator);
}

// Passing this as the polygon data is what lets the static callbacks find their accepter. Output
// of the previous polygon is lost here.
void tesselator_accepter::begin_polygon()
{
    s_tesselator_accepter_allocator.count = 0;
    m_overflow = false;
    m_vertices.clear();
    m_output.clear();
    m_indices.clear();
    if (m_tesselator)
        gluTessBeginPolygon(m_tesselator, this);
}

bool tesselator_accepter::add_vertex(float x, float y)
{
    // The entry serves both as coordinates and as vertex data, so callback_vertex gets back a
    // pointer to three doubles; callback_combine hands out entries of the same layout.
    double* entry = take_pool_entry(x, y, 0.0);
    if (!entry)
    {
        m_overflow = true;
        return false;
    }
    if (m_boundary_only)
        m_vertices.push_back(point(x, y));
    else if (m_tesselator)
        gluTessVertex(m_tesselator, entry, entry);
    return true;
}

bool tesselator_accepter::end_polygon()
{
    if (m_tesselator)
        gluTessEndPolygon(m_tesselator);
    // Checked only after gluTessEndPolygon, because GLU does its work there and the combine and
    // end callbacks may still set the flag.
    if (!m_overflow)
        return true;
    log_error("tesselator: polygon needs more than %d vertices or 65536 indices; dropped\n",
              s_tesselator_pool_size);
    m_vertices.clear();
    m_output.clear();
    m_indices.clear();
    return false;
}

// A polygon may yield several primitives: m_vertices holds just the current one, while m_output
// grows across them all.
void tesselator_accepter::callback_begin(unsigned int type, void* data)
{
    tesselator_accepter* self = static_cast<tesselator_accepter*>(data);
    self->m_primitive_type = static_cast<int>(type);
    self->m_vertices.clear();
}

void tesselator_accepter::callback_vertex(void* vertex, void* data)
{
    tesselator_accepter* self = static_cast<tesselator_accepter*>(data);
    const double* v = static_cast<const double*>(vertex);
    if (v)
        self->m_vertices.push_back(point(static_cast<float>(v[0]), static_cast<float>(v[1])));
}

void tesselator_accepter::callback_combine(double coords[3], void* vertex_data[4], float weight[4], void** out,
                                           void* data)
{
    (void)vertex_data, (void)weight;
    tesselator_accepter* self = static_cast<tesselator_accepter*>(data);
    // A null answer makes GLU give up the polygon, which end_polygon then drops.
    *out = take_pool_entry(coords[0], coords[1], coords[2]);
    if (!*out)
        self->m_overflow = true;
}

void tesselator_accepter::callback_error(unsigned int error, void* data) { (void)error, (void)data; }

void tesselator_accepter::callback_end_strip(void* data)
{
    tesselator_accepter* self = static_cast<tesselator_accepter*>(data);
    const array<point>& p = self->m_vertices;
    array<point>& out = self->m_output;
    const int n = p.size();
    if (n == 0)
        return;
    // Primitives are chained into one strip by repeating the last point of the old one and the
    // first point of the new one. The triangles in between have two equal corners and so cover no
    // area.
    const bool stitch = out.size() > 0;
    if (stitch)
        out.push_back(out.back());
    switch (self->m_primitive_type)
    {
    case s_triangle_strip:
        if (stitch)
            out.push_back(p[0]);
        for (int j = 0; j < n; ++j)
            out.push_back(p[j]);
        break;
    case s_triangle_fan:
        if (stitch && n > 1)
            out.push_back(p[1]);
        if (n >= 4)
        {
            // The hub p[0] is sent again before each further rim point. For six points the strip
            // ends 3 0 4 0 5, which gives triangles 3 0 4 and 4 0 5 with the empty 0 4 0 between
            // them.
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[2]);
            out.push_back(p[3]);
            for (int j = 4; j < n; ++j)
            {
                out.push_back(p[0]);
                out.push_back(p[j]);
            }
        }
        else if (n == 3)
        {
            // A single fan triangle is a strip of its own.
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[2]);
        }
        break;
    case s_triangles:
        if (stitch)
            out.push_back(p[0]);
        for (int j = 0; j + 2 < n; j += 3)
        {
            // Separate triangles are linked in the same way: 0 1 2 and 3 4 5 become 0 1 2 2 3 3 4
            // 5, where only the first and last three points enclose area.
            if (j > 0)
            {
                out.push_back(p[j - 1]);
                out.push_back(p[j]);
            }
            out.push_back(p[j]);
            out.push_back(p[j + 1]);
            out.push_back(p[j + 2]);
        }
        break;
    default:
        break;
    }
}

void tesselator_accepter::callback_end_tris(void* data)
{
    tesselator_accepter* self = static_cast<tesselator_accepter*>(data);
    const array<point>& p = self->m_vertices;
    array<point>& out = self->m_output;
    const int n = p.size();
    // Points of earlier primitives stay in m_output, so this primitive's indices are offset by
    // their number.
    const int base = out.size();
    const int type = self->m_primitive_type;
    if (type == s_line_loop || type == s_line_strip)
    {
        for (int j = 0; j < n; ++j)
            out.push_back(p[j]);
        if (type == s_line_loop && n > 0)
            out.push_back(p[0]);
        return;
    }
    if (type != s_triangles && type != s_triangle_strip && type != s_triangle_fan)
        return;
    // Indices are 16-bit: a list that would need more drops its polygon.
    if (base + n > 65536)
    {
        self->m_overflow = true;
        return;
    }
    for (int j = 0; j < n; ++j)
        out.push_back(p[j]);
    // With base 10 and four points, a fan gives 10 11 12 and 10 12 13, and a strip gives 10 11 12
    // and 11 12 13.
    auto index = [self](int i) { self->m_indices.push_back(static_cast<std::uint16_t>(i)); };
    if (type == s_triangles)
        for (int j = 0; j < n; ++j)
            index(base + j);
    else if (type == s_triangle_strip)
        for (int j = 2; j < n; ++j)
        {
            index(base + j - 2);
            index(base + j - 1);
            index(base + j);
        }
    else
        for (int j = 2; j < n; ++j)
        {
            index(base);
            index(base + j - 1);
            index(base + j);
        }
}

triangle_intersector::triangle_intersector()
    : m_accepter(new (swf::MEMHINT_DEFAULT) tesselator_accepter(true, false, true))
{
}

triangle_intersector::~triangle_intersector() { delete_internal(m_accepter); }

void triangle_intersector::process(const point* a, const point* b, array<point>& out)
{
    out.clear();
    if (!m_accepter || !m_accepter->get_tesselator())
        return;
    tesselator_accepter& acc = *m_accepter;
    GLUtesselator* tess = acc.get_tesselator();
    acc.begin_polygon();
    gluTessBeginContour(tess);
    for (int i = 0; i < 3; ++i)
        acc.add_vertex(a[i].m_x, a[i].m_y);
    gluTessEndContour(tess);
    // Both contours turn the same way, so the shared area has winding number 2.
    auto turn = [](const point* t) {
        return (t[1].m_y - t[0].m_y) * (t[2].m_x - t[0].m_x) - (t[1].m_x - t[0].m_x) * (t[2].m_y - t[0].m_y);
    };
    // With opposite turns the windings would cancel to 0 in the overlap, so b is then fed
    // backwards. For a = (0,0) (1,0) (0,1) turn gives -1 and for b = (0,0) (0,1) (1,0) it gives 1;
    // the product is negative and b goes in as b[2], b[1], b[0].
    const bool same_turn = turn(a) * turn(b) >= 0.0f;
    gluTessBeginContour(tess);
    for (int i = 0; i < 3; ++i)
    {
        const point& p = same_turn ? b[i] : b[2 - i];
        acc.add_vertex(p.m_x, p.m_y);
    }
    gluTessEndContour(tess);
    if (acc.end_polygon())
        out = acc.m_output;
    acc.m_output.clear();
}

void execute_tesselate(mesh_set* set, const shape_character_def* def, float tolerance)
{
    if (!set || !def)
        return;
    tesselator_accepter fills(false, false, false);
    tesselator_accepter lines(false, true, false);
    if (!fills.get_tesselator() || !lines.get_tesselator())
        return;
    const float curve_tolerance = tolerance > 0.0f ? tolerance : 1.0f;

    array<final_shape> fill_shapes;
    array<final_shape> line_shapes;
    // A shape without fill styles still gets one slot, so paths that name fill 1 are tessellated
    // under style 0. Lines have no such fallback.
    const int fill_count = def->m_fill_styles.size() > 0 ? def->m_fill_styles.size() : 1;
    // Both arrays are sized before the set is touched, so a failed allocation leaves it unchanged.
    if (!fill_shapes.resize(fill_count) || !line_shapes.resize(def->m_line_styles.size()))
        return;
    for (int i = 0; i < fill_shapes.size(); ++i)
    {
        fill_shapes[i].m_style = i;
        fill_shapes[i].m_tolerance = curve_tolerance;
    }
    for (int i = 0; i < line_shapes.size(); ++i)
    {
        line_shapes[i].m_is_line = true;
        line_shapes[i].m_style = i;
        line_shapes[i].m_tolerance = curve_tolerance;
    }

    set->new_layer();
    const array<path>& paths = def->m_paths;
    for (int i = 0; i < paths.size(); ++i)
    {
        const path& p = paths[i];
        if (p.is_empty())
            continue;
        // Lines are flushed after each path: a flush writes all points of a style as one strip, so
        // two waiting paths would be connected by a stray segment. Fills wait for the last path or
        // for one followed by a new shape, as their outlines may need several paths.
        bool flush_fills = false, flush_lines = true, open_layer = false;
        if (i + 1 < paths.size() && paths[i + 1].m_new_shape)
            flush_fills = open_layer = true;
        else if (i + 1 == paths.size())
            flush_fills = true;

        // Indices beyond the style arrays name no style.
        if (p.m_fill0 > 0 && p.m_fill0 <= fill_shapes.size())
            fill_shapes[p.m_fill0 - 1].add_path(p);
        // A path between two fills belongs to both outlines, so it is added to each. Style numbers
        // start at 1, and 0 means none.
        if (p.m_fill1 > 0 && p.m_fill1 <= fill_shapes.size())
            fill_shapes[p.m_fill1 - 1].add_path(p);
        if (p.m_line > 0 && p.m_line <= line_shapes.size())
            line_shapes[p.m_line - 1].add_path(p);

        if (flush_fills)
            for (int f = 0; f < fill_shapes.size(); ++f)
                fill_shapes[f].flush(set, fills);
        if (flush_lines)
            for (int l = 0; l < line_shapes.size(); ++l)
                line_shapes[l].flush(set, lines);
        // Opened only after the flushes, so that the finished group lands in its own layer and the
        // next paths start a fresh one.
        if (open_layer)
            set->new_layer();
    }
}

} // namespace reel
