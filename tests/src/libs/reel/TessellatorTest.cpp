// The tessellators on shapes written by the SWF builder: the trapezoid sweep behind mesh sets,
// the GLU road and the path-part road with its ear clipper must cover exactly each fill's area;
// curves are flattened within the tolerance; the triangle intersector, the ear clipper and the
// path-part joining on their own; and the faults they must survive (deep curves, a GLU pool that
// runs out).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/ear_clip.h"
#include "src/libs/reel/src/glu_tesselate.h"
#include "src/libs/reel/src/mesh.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/shape.h"
#include "src/libs/reel/src/tesselate.h"
#include "src/libs/reel/src/tesselate_new.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/src/libs/reel/ShapeTestSupport.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::CollectingMeshAccepter;
using tarn::test::Polygon;
using tarn::test::Raster;
using tarn::test::StyleTriangles;
using tarn::test::SwfFill;
using tarn::test::SwfLine;
using tarn::test::SwfMovie;
using tarn::test::SwfOutline;
using tarn::test::Triangle;
using Points = std::vector<std::pair<std::int32_t, std::int32_t>>;

Polygon ToPolygon(const Points& pts)
{
    Polygon p;
    for (const auto& xy : pts)
        p.push_back(reel::point(float(xy.first), float(xy.second)));
    return p;
}

SwfFill Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    SwfFill f;
    f.color = {r, g, b, 255};
    return f;
}

class TessellatorTest : public tarn::test::ReelMovieTest
{
protected:
    // The shape of a one-shape movie (DefineShape3 unless told otherwise).
    reel::shape_character_def* Shape(const std::string& name, const std::vector<SwfFill>& fills,
                                     const std::vector<SwfLine>& lines, const SwfOutline& outline, int version = 3)
    {
        SwfMovie movie;
        movie.defineShape(version, 1, {0, 400, 0, 400}, fills, lines, outline);
        movie.showFrame();
        reel::movie_def_impl* def = Load(name + ".swf", movie.file());
        if (!def)
            return nullptr;
        reel::character_def* ch = def->get_character_def(1);
        return static_cast<reel::shape_character_def*>(ch);
    }
};

enum Road
{
    Trapezoids,
    Glu,
    PathParts
};

StyleTriangles Tessellate(Road road, const reel::shape_character_def* shape, float tolerance)
{
    if (road == Trapezoids)
    {
        reel::mesh_set set(shape, tolerance);
        return tarn::test::TrianglesOf(set);
    }
    if (road == Glu)
    {
        reel::mesh_set set;
        reel::execute_tesselate(&set, shape, tolerance);
        return tarn::test::TrianglesOf(set);
    }
    CollectingMeshAccepter accepter;
    shape->tesselate_new(tolerance, &accepter);
    return accepter.triangles;
}

TEST_F(TessellatorTest, EveryRoadCoversExactlyEachFill)
{
    struct Region
    {
        int style; // 0-based
        std::vector<Points> outlines;
        double area; // negative: not checked
    };
    struct Case
    {
        const char* what;
        int fillCount;
        // Each outline with its fill0 and fill1 (1-based, 0 none).
        std::vector<std::pair<Points, std::pair<int, int>>> paths;
        std::vector<Region> expected;
        bool pathParts; // the ear clipper needs outlines without crossings
    };
    const Points rect = {{40, 40}, {360, 40}, {360, 280}, {40, 280}};
    const Points rectBack = {{40, 280}, {360, 280}, {360, 40}, {40, 40}};
    const Points triangle = {{200, 20}, {380, 380}, {20, 380}};
    const Points outer = {{20, 20}, {380, 20}, {380, 380}, {20, 380}};
    const Points hole = {{100, 100}, {100, 300}, {300, 300}, {300, 100}};
    const Points ell = {{20, 20}, {200, 20}, {200, 200}, {380, 200}, {380, 380}, {20, 380}};
    const Points left = {{20, 20}, {200, 20}, {200, 380}, {20, 380}};
    const Points right = {{200, 20}, {380, 20}, {380, 380}, {200, 380}};
    // A figure eight: the path crosses itself at (200, 200), its two loops turning opposite ways.
    const Points crossing = {{20, 20}, {200, 20}, {200, 380}, {380, 380}, {380, 200}, {20, 200}};
    const Case cases[] = {
        {"rectangle, fill on the right", 1, {{rect, {0, 1}}}, {{0, {rect}, 320.0 * 240.0}}, true},
        {"rectangle, fill on the left", 1, {{rectBack, {1, 0}}}, {{0, {rect}, 320.0 * 240.0}}, true},
        {"triangle", 1, {{triangle, {0, 1}}}, {{0, {triangle}, 0.5 * 360.0 * 360.0}}, true},
        {"square with a square hole", 1, {{outer, {0, 1}}, {hole, {0, 1}}},
         {{0, {outer, hole}, 360.0 * 360.0 - 200.0 * 200.0}}, true},
        {"concave outline", 1, {{ell, {0, 1}}}, {{0, {ell}, 180.0 * 180.0 + 360.0 * 180.0}}, true},
        {"two fill styles side by side", 2, {{left, {0, 1}}, {right, {0, 2}}},
         {{0, {left}, 180.0 * 360.0}, {1, {right}, 180.0 * 360.0}}, true},
        {"self-intersecting path", 1, {{crossing, {1, 0}}}, {{0, {crossing}, -1.0}}, false},
    };
    Raster raster;
    for (const Case& c : cases)
    {
        std::vector<SwfFill> fills;
        for (int i = 0; i < c.fillCount; ++i)
            fills.push_back(Solid(std::uint8_t(40 * i), 0, 0));
        SwfOutline outline;
        for (const auto& p : c.paths)
            outline.polygon(p.first, p.second.first, p.second.second, 0);
        reel::shape_character_def* shape = Shape(c.what, fills, {}, outline);
        ASSERT_TRUE(shape) << c.what;
        for (Road road : {Trapezoids, Glu, PathParts})
        {
            if (road == PathParts && !c.pathParts)
                continue;
            SCOPED_TRACE(std::string(c.what) + (road == Trapezoids ? " / trapezoids" : road == Glu ? " / GLU" : " / path parts"));
            const StyleTriangles got = Tessellate(road, shape, 15.0f);
            for (const Region& r : c.expected)
            {
                std::vector<Polygon> polygons;
                for (const Points& o : r.outlines)
                    polygons.push_back(ToPolygon(o));
                const auto it = got.find(r.style);
                const std::vector<Triangle> none;
                const std::vector<Triangle>& tris = it == got.end() ? none : it->second;
                const std::vector<bool> want = raster.EvenOdd(polygons);
                const std::vector<bool> have = raster.Cover(tris);
                EXPECT_EQ(want, have) << "style " << r.style << "\nwant\n"
                                      << raster.Picture(want) << "have\n"
                                      << raster.Picture(have);
                if (r.area >= 0.0)
                {
                    EXPECT_NEAR(r.area, tarn::test::Area(tris), 0.5) << "style " << r.style;
                }
            }
            EXPECT_EQ(c.expected.size(), got.size());
        }
    }
}

// The curve (0, 0), (500, 1000), (1000, 0) has x = 1000 t, so each flattened point gives its t.
TEST_F(TessellatorTest, CurvesAreFlattenedWithinTheTolerance)
{
    SwfLine line;
    SwfOutline outline;
    outline.moveTo(0, 0).styles(-1, -1, 1).curveTo(500, 1000, 1000, 0);
    reel::shape_character_def* shape = Shape("curve", {}, {line}, outline);
    ASSERT_TRUE(shape);
    std::size_t previousCount = 0;
    for (float tolerance : {40.0f, 10.0f, 1.0f, 0.25f})
    {
        SCOPED_TRACE(tolerance);
        reel::mesh_set set(shape, tolerance);
        ASSERT_EQ(1, set.get_layer_count());
        ASSERT_EQ(1, set.get_layer(0).m_line_strips.size());
        const reel::array<float>& xy = set.get_layer(0).m_line_strips[0]->m_coords;
        const int n = xy.size() / 2;
        EXPECT_GT(std::size_t(n), previousCount);
        previousCount = std::size_t(n);
        for (int i = 0; i < n; ++i)
        {
            const double t = xy[2 * i] / 1000.0;
            EXPECT_NEAR(2000.0 * t * (1.0 - t), xy[2 * i + 1], 0.01);
        }
        for (int i = 0; i + 1 < n; ++i)
        {
            const double t = (xy[2 * i] + xy[2 * i + 2]) / 2000.0;
            const double mx = (xy[2 * i] + xy[2 * i + 2]) * 0.5, my = (xy[2 * i + 1] + xy[2 * i + 3]) * 0.5;
            EXPECT_LT(std::fabs(mx - 1000.0 * t) + std::fabs(my - 2000.0 * t * (1.0 - t)), tolerance);
        }
    }
    // A tolerance of 0 or less flattens as 1 does.
    reel::mesh_set one(shape, 1.0f), zero(shape, 0.0f), negative(shape, -5.0f);
    EXPECT_EQ(one.get_layer(0).m_line_strips[0]->m_coords.size(), zero.get_layer(0).m_line_strips[0]->m_coords.size());
    EXPECT_EQ(one.get_layer(0).m_line_strips[0]->m_coords.size(),
              negative.get_layer(0).m_line_strips[0]->m_coords.size());
}

TEST_F(TessellatorTest, CurvedFillsCoverTheirAreaOnEveryRoad)
{
    // A half-lens: the chord (0, 200)-(400, 200) closed by a curve through (200, 0) as control;
    // its area is 2/3 of the triangle under the control point.
    SwfOutline outline;
    outline.moveTo(0, 200).styles(0, 1, -1).curveTo(200, -200, 400, 200).lineTo(0, 200);
    reel::shape_character_def* shape = Shape("lens", {Solid(1, 2, 3)}, {}, outline);
    ASSERT_TRUE(shape);
    const double exact = 2.0 / 3.0 * 0.5 * 400.0 * 400.0;
    for (Road road : {Trapezoids, Glu, PathParts})
    {
        SCOPED_TRACE(road);
        const StyleTriangles got = Tessellate(road, shape, 2.0f);
        ASSERT_EQ(1u, got.size());
        // Chords lie inside the curve: the area falls short by little.
        const double area = tarn::test::Area(got.begin()->second);
        EXPECT_LT(area, exact + 0.5);
        EXPECT_GT(area, exact * 0.99);
    }
}

TEST_F(TessellatorTest, LinesOfSeveralWidthsBecomeStripsOfTheirStyles)
{
    SwfLine thin, wide;
    thin.width = 20;
    wide.width = 100;
    wide.color = {0, 0, 255, 255};
    SwfOutline outline;
    outline.moveTo(10, 10).styles(-1, -1, 1).lineTo(300, 10).lineTo(300, 200);
    outline.moveTo(50, 350).styles(-1, -1, 2).curveTo(200, 250, 350, 350);
    // A move with no edge makes no strip.
    outline.moveTo(5, 5);
    for (int version : {3, 4})
    {
        SCOPED_TRACE(version);
        reel::shape_character_def* shape = Shape("lines" + std::to_string(version), {}, {thin, wide}, outline, version);
        ASSERT_TRUE(shape);
        ASSERT_EQ(2, shape->get_line_styles().size());
        EXPECT_EQ(20, shape->get_line_styles()[0].m_width);
        EXPECT_EQ(100, shape->get_line_styles()[1].m_width);
        reel::mesh_set set(shape, 5.0f);
        ASSERT_EQ(1, set.get_layer_count());
        const reel::mesh_set::layer& layer = set.get_layer(0);
        EXPECT_EQ(0, layer.m_meshes.size());
        ASSERT_EQ(2, layer.m_line_strips.size());
        EXPECT_EQ(0, layer.m_line_strips[0]->m_style);
        const std::vector<float> first(layer.m_line_strips[0]->m_coords.data(),
                                       layer.m_line_strips[0]->m_coords.data() + 6);
        EXPECT_EQ((std::vector<float>{10, 10, 300, 10, 300, 200}), first);
        EXPECT_EQ(1, layer.m_line_strips[1]->m_style);
        EXPECT_GT(layer.m_line_strips[1]->m_coords.size(), 6);
    }
}

// A recording accepter for the sweep alone.
class TrapezoidLog : public reel::tesselate::trapezoid_accepter
{
public:
    void accept_trapezoid(int style, const reel::tesselate::trapezoid& tr) override { traps.push_back({style, tr}); }
    void accept_line_strip(int style, const reel::point*, int count) override { strips.push_back({style, count}); }
    std::vector<std::pair<int, reel::tesselate::trapezoid>> traps;
    std::vector<std::pair<int, int>> strips;
};

TEST_F(TessellatorTest, SweepEdgeCases)
{
    namespace t = reel::tesselate;
    auto square = [](int left, int right, float x0, float x1, bool clockwise) {
        t::begin_path(left, right, -1, x0, 0);
        if (clockwise)
        {
            t::add_line_segment(x1, 0);
            t::add_line_segment(x1, 100);
            t::add_line_segment(x0, 100);
        }
        else
        {
            t::add_line_segment(x0, 100);
            t::add_line_segment(x1, 100);
            t::add_line_segment(x1, 0);
        }
        t::add_line_segment(x0, 0);
        t::end_path();
    };
    // One fill given only as its left or only as its right style, in either direction: one
    // trapezoid of that style.
    for (bool clockwise : {false, true})
        for (bool onLeft : {false, true})
        {
            TrapezoidLog log;
            t::begin_shape(&log, 1.0f);
            square(onLeft ? 3 : -1, onLeft ? -1 : 3, 0, 100, clockwise);
            t::end_shape();
            ASSERT_EQ(1u, log.traps.size());
            EXPECT_EQ(3, log.traps[0].first);
            EXPECT_EQ(0.0f, log.traps[0].second.m_lx0);
            EXPECT_EQ(100.0f, log.traps[0].second.m_rx1);
        }
    // Line-only paths give strips and no trapezoid; a single point gives nothing; one edge a
    // two-point strip; a horizontal edge alone no trapezoid.
    {
        TrapezoidLog log;
        t::begin_shape(&log, 1.0f);
        t::begin_path(-1, -1, 0, 0, 0);
        t::add_line_segment(50, 50);
        t::end_path();
        t::begin_path(-1, -1, 1, 9, 9);
        t::end_path();
        t::begin_path(2, -1, -1, 0, 10);
        t::add_line_segment(100, 10);
        t::end_path();
        t::end_shape();
        EXPECT_TRUE(log.traps.empty());
        ASSERT_EQ(1u, log.strips.size());
        EXPECT_EQ(2, log.strips[0].second);
    }
    // Coincident edges with mirrored styles cancel: two squares of one fill sharing their middle
    // edge make one trapezoid across both.
    {
        TrapezoidLog log;
        t::begin_shape(&log, 1.0f);
        square(-1, 0, 0, 100, true);
        square(-1, 0, 100, 200, true);
        t::end_shape();
        ASSERT_EQ(1u, log.traps.size());
        EXPECT_EQ(0.0f, log.traps[0].second.m_lx0);
        EXPECT_EQ(200.0f, log.traps[0].second.m_rx0);
    }
}

TEST_F(TessellatorTest, StackedTrapezoidsJoinIntoOneStrip)
{
    // A left side with a vertex half-way down cuts the rectangle into two slabs.
    SwfOutline outline;
    outline.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}}, 0, 1, 0);
    reel::shape_character_def* shape = Shape("stacked", {Solid(1, 1, 1)}, {}, outline);
    ASSERT_TRUE(shape);
    reel::mesh_set set(shape, 10.0f);
    ASSERT_EQ(1, set.get_layer_count());
    ASSERT_EQ(1, set.get_layer(0).m_meshes.size());
    const reel::array<float>& strip = set.get_layer(0).m_meshes[0]->m_triangle_strip;
    EXPECT_EQ((std::vector<float>{0, 0, 100, 0, 0, 50, 100, 50, 0, 100, 100, 100}),
              std::vector<float>(strip.data(), strip.data() + strip.size()));
}

// A shape given straight to the sweep: paths of points, an entry with a control point is a curve;
// a path may start a new sweep (as a new group of styles does).
struct SweepPath
{
    int left, right, line;
    std::vector<std::array<float, 4>> pts; // x, y and, for a curve, the control point's x, y
    bool newSweep = false;
};

class SweepShape : public reel::tesselate::tesselating_shape
{
public:
    explicit SweepShape(std::vector<SweepPath> paths) : m_paths(std::move(paths)) {}
    void tesselate(float tolerance, reel::tesselate::trapezoid_accepter* accepter) const override
    {
        namespace t = reel::tesselate;
        t::begin_shape(accepter, tolerance);
        for (const SweepPath& p : m_paths)
        {
            if (p.newSweep)
            {
                t::end_shape();
                t::begin_shape(accepter, tolerance);
            }
            t::begin_path(p.left, p.right, p.line, p.pts[0][0], p.pts[0][1]);
            for (std::size_t i = 1; i < p.pts.size(); ++i)
            {
                const std::array<float, 4>& q = p.pts[i];
                if (q[2] == q[2])
                    t::add_curve_segment(q[2], q[3], q[0], q[1]);
                else
                    t::add_line_segment(q[0], q[1]);
            }
            t::end_path();
        }
        t::end_shape();
    }
    void tesselate_new(float, reel::tesselate_new::mesh_accepter*) const override {}

private:
    std::vector<SweepPath> m_paths;
};

// The strips of one style as built one trapezoid at a time by a search through all strips: from
// the one after the last used, wrapping, the first whose last pair is bit for bit the trapezoid's
// top; then bridged into one strip by degenerate triangles.
std::vector<float> PlainStrip(const std::vector<std::pair<int, reel::tesselate::trapezoid>>& traps, int style)
{
    using reel::point;
    std::vector<std::vector<point>> strips;
    int lastUsed = -1;
    for (const auto& [s, tr] : traps)
    {
        if (s != style)
            continue;
        const point l0(tr.m_lx0, tr.m_y0), r0(tr.m_rx0, tr.m_y0), l1(tr.m_lx1, tr.m_y1), r1(tr.m_rx1, tr.m_y1);
        int found = -1;
        const int count = int(strips.size());
        for (int n = 0; !l0.bitwise_equal(r0) && n < count && found < 0; ++n)
        {
            const int i = (lastUsed + 1 + n) % count;
            const std::vector<point>& st = strips[i];
            if (st[st.size() - 2].bitwise_equal(l0) && st.back().bitwise_equal(r0))
                found = i;
        }
        if (found >= 0)
        {
            strips[found].push_back(l1);
            strips[found].push_back(r1);
            lastUsed = found;
        }
        else
            strips.push_back({l0, r0, l1, r1});
    }
    auto same = [](const point& a, const point& b) { return a.m_x == b.m_x && a.m_y == b.m_y; };
    std::vector<point> b;
    for (std::size_t i = 0; i < strips.size(); ++i)
    {
        const std::vector<point>& st = strips[i];
        const std::size_t last = b.size() - 1;
        if (i == 0)
            b = st;
        else if (same(b[last], st[1]) && same(b[last - 1], st[0]))
            b.insert(b.end(), st.begin() + 2, st.end());
        else if (same(b[last], st[0]) && same(b[last - 1], st[1]))
        {
            b.push_back(b[last - 1]);
            b.insert(b.end(), st.begin() + 2, st.end());
        }
        else
        {
            b.push_back(b[last]);
            b.push_back(st[0]);
            b.insert(b.end(), st.begin(), st.end());
        }
    }
    std::vector<float> xy;
    for (const point& p : b)
        xy.insert(xy.end(), {p.m_x, p.m_y});
    return xy;
}

// The sweep gives the same trapezoids in the same order as it always has (a digest of every
// call, taken when they were first cut one per slab), and the mesh set's strips are those of the
// plain search through all strips, point for point.
TEST_F(TessellatorTest, SweepOutputAndStripsStayTheSame)
{
    const float nan = std::nanf("");
    auto polygon = [nan](int left, int right, int line, std::vector<std::pair<float, float>> xy) {
        SweepPath p{left, right, line, {}};
        for (std::size_t i = 0; i <= xy.size(); ++i)
            p.pts.push_back({xy[i % xy.size()].first, xy[i % xy.size()].second, nan, nan});
        return p;
    };
    std::vector<std::pair<float, float>> star;
    for (int i = 0; i < 200; ++i)
    {
        const double a = 2.0 * M_PI * i / 200, r = i % 2 ? 800.0 : 1000.0;
        star.push_back({float(1000.0 + r * std::cos(a)), float(1000.0 + r * std::sin(a))});
    }
    // Two stars crossing each other all over, under squares whose edges coincide: slabs whose
    // edges change places, and edges alike in a slab, with the same fills or mirrored ones.
    auto ring = [](int points, double cx, double cy, double turn) {
        std::vector<std::pair<float, float>> xy;
        for (int i = 0; i < points; ++i)
        {
            const double a = 2.0 * M_PI * (i + turn) / points, r = i % 2 ? 240.0 : 300.0;
            xy.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
        }
        return xy;
    };
    const std::vector<std::pair<float, float>> square = {{900, 900}, {1100, 900}, {1100, 1100}, {900, 1100}};
    // Sweeps one after the other into the same strips: several strips come to end on the same
    // pair, and the one taken is the first after the last used, wrapping round.
    auto sweep = [&polygon](float top, float bottom, float inset) {
        SweepPath p = polygon(-1, 0, -1, {{inset, top}, {100 - inset, top}, {100, bottom}, {0, bottom}});
        p.newSweep = true;
        return p;
    };
    const std::vector<SweepPath> stacked = {sweep(0, 50, 0),   sweep(0, 50, 0),    sweep(0, 50, 0),
                                            sweep(50, 100, 0), sweep(50, 100, 0),  sweep(50, 100, 10),
                                            sweep(50, 100, 10), sweep(100, 150, 0), sweep(100, 150, 0),
                                            sweep(100, 150, 0), sweep(100, 150, 0)};
    // A rounded blob of curves with a line style, its control points pulled out on every side.
    SweepPath blob{0, -1, 0, {{100, 300, nan, nan}}};
    for (int i = 1; i <= 8; ++i)
    {
        const double a = 2.0 * M_PI * i / 8, c = a - M_PI / 8;
        blob.pts.push_back({float(300 + 200 * std::cos(a)), float(300 + 200 * std::sin(a)),
                            float(300 + 260 * std::cos(c)), float(300 + 260 * std::sin(c))});
    }
    blob.pts.front() = {blob.pts.back()[0], blob.pts.back()[1], nan, nan};
    struct Case
    {
        const char* name;
        std::vector<SweepPath> paths;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"star", {polygon(-1, 0, -1, star)}, 0x859e5f737257fa7dULL},
        {"squares with holes, an island and a second fill",
         {polygon(0, -1, -1, {{0, 0}, {0, 400}, {400, 400}, {400, 0}}),
          polygon(-1, 0, -1, {{50, 50}, {50, 350}, {180, 350}, {180, 50}}),
          polygon(-1, 0, -1, {{220, 60}, {220, 300}, {350, 300}, {350, 60}}),
          polygon(1, -1, -1, {{90, 100}, {90, 300}, {140, 300}, {140, 100}}),
          polygon(1, 0, -1, {{400, 100}, {400, 200}, {500, 150}})},
         0xd7b9d22c965bffbeULL},
        {"crossings",
         {polygon(-1, 0, -1, {{200, 0}, {320, 380}, {10, 140}, {390, 140}, {80, 380}}),
          polygon(1, -1, 2, {{420, 20}, {600, 20}, {600, 380}, {780, 380}, {780, 200}, {420, 200}})},
         0x5d6aa6e15d522172ULL},
        {"curves", {blob}, 0x03aeef0820e23d89ULL},
        {"crossing stars and coincident edges",
         {polygon(-1, 0, -1, ring(200, 1000, 1000, 0.0)), polygon(-1, 1, -1, ring(200, 1030, 1010, 0.5)),
          polygon(0, -1, -1, square), polygon(-1, 1, -1, square), polygon(1, -1, -1, square),
          polygon(-1, 0, -1, square), polygon(1, 0, -1, square), polygon(0, 1, -1, square),
          polygon(0, -1, -1, square)},
         0xeb188f11caf0476eULL},
        {"sweeps ending on the same pair", stacked, 0xc21c80bf74a3582fULL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SweepShape shape(c.paths);
        TrapezoidLog log;
        shape.tesselate(5.0f, &log);
        ASSERT_FALSE(log.traps.empty());
        std::uint64_t digest = 14695981039346656037ULL;
        int maxStyle = 0;
        for (const auto& [style, tr] : log.traps)
        {
            maxStyle = std::max(maxStyle, style);
            const float v[6] = {tr.m_y0, tr.m_y1, tr.m_lx0, tr.m_lx1, tr.m_rx0, tr.m_rx1};
            std::uint32_t words[7] = {std::uint32_t(style)};
            std::memcpy(words + 1, v, sizeof(v));
            for (std::uint32_t w : words)
                digest = (digest ^ w) * 1099511628211ULL;
        }
        EXPECT_EQ(c.digest, digest) << std::hex << digest;

        reel::mesh_set set(&shape, 5.0f);
        ASSERT_EQ(1, set.get_layer_count());
        const reel::mesh_set::layer& layer = set.get_layer(0);
        for (int style = 0; style <= maxStyle; ++style)
        {
            const std::vector<float> want = PlainStrip(log.traps, style);
            ASSERT_LT(style, layer.m_meshes.size());
            ASSERT_TRUE(layer.m_meshes[style]);
            const reel::array<float>& got = layer.m_meshes[style]->m_triangle_strip;
            ASSERT_EQ(want.size(), std::size_t(got.size())) << "style " << style;
            EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(float))) << "style " << style;
        }
    }
}

// Mesh sets built one after another reuse the stripper's buffers: a shape whose pairs fill several
// blocks of them, built after a smaller one and again after it, gives the plain search's strips.
TEST_F(TessellatorTest, StripsBuiltOverKeptBuffersStayTheSame)
{
    const float nan = std::nanf("");
    auto star = [nan](int points, int style) {
        SweepPath p{-1, style, -1, {}};
        for (int i = 0; i <= points; ++i)
        {
            const double a = 2.0 * M_PI * (i % points) / points, r = i % 2 ? 800.0 : 1000.0;
            p.pts.push_back({float(1000.0 + r * std::cos(a)), float(1000.0 + r * std::sin(a)), nan, nan});
        }
        return p;
    };
    const SweepShape big({star(600, 0)});
    const SweepShape small({star(10, 0), star(12, 1)});
    TrapezoidLog bigLog;
    big.tesselate(5.0f, &bigLog);
    ASSERT_GT(bigLog.traps.size(), 5000u); // more pairs than one block holds
    const std::vector<float> want = PlainStrip(bigLog.traps, 0);
    for (const SweepShape* shape : {&big, &small, &big, &big})
    {
        reel::mesh_set set(shape, 5.0f);
        ASSERT_EQ(1, set.get_layer_count());
        const reel::mesh* m = set.get_layer(0).m_meshes[0];
        ASSERT_TRUE(m);
        if (shape == &small)
            continue;
        const reel::array<float>& got = m->m_triangle_strip;
        ASSERT_EQ(want.size(), std::size_t(got.size()));
        EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(float)));
    }
}

TEST_F(TessellatorTest, NewStyleGroupsAreSweptApart)
{
    // The same square in two groups: within one group the second would cancel the first.
    const Points square = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    SwfOutline outline;
    outline.polygon(square, 0, 1, 0);
    outline.newStyles({Solid(9, 9, 9)}, {});
    outline.polygon(square, 0, 1, 0);
    reel::shape_character_def* shape = Shape("groups", {Solid(1, 1, 1)}, {}, outline);
    ASSERT_TRUE(shape);
    ASSERT_EQ(3, shape->get_paths().size());
    EXPECT_TRUE(shape->get_paths()[1].m_new_shape);
    for (Road road : {Trapezoids, Glu, PathParts})
    {
        SCOPED_TRACE(road);
        const StyleTriangles got = Tessellate(road, shape, 10.0f);
        ASSERT_EQ(2u, got.size());
        EXPECT_NEAR(200.0 * 200.0, tarn::test::Area(got.at(0)), 0.5);
        EXPECT_NEAR(200.0 * 200.0, tarn::test::Area(got.at(1)), 0.5);
    }
    reel::mesh_set set(shape, 10.0f);
    EXPECT_EQ(1, set.get_layer_count());
    reel::mesh_set glu;
    reel::execute_tesselate(&glu, shape, 10.0f);
    // The GLU road opens a layer per group.
    EXPECT_EQ(2, glu.get_layer_count());
}

TEST_F(TessellatorTest, DeepCurvesStopAtTheDepthCap)
{
    // A tolerance no distance is below would halve forever without the cap.
    int points = 0;
    reel::tesselate::flatten_curve(
        reel::point(0, 0), reel::point(1e6f, 1e6f), reel::point(2e6f, 0), NAN,
        [](float, float, void* n) { ++*static_cast<int*>(n); }, &points);
    EXPECT_EQ(1 << reel::tesselate::s_max_curve_depth, points);
    points = 0;
    reel::tesselate::flatten_curve(
        reel::point(0, 0), reel::point(1e6f, 1e6f), reel::point(2e6f, 0), 1e-30f,
        [](float, float, void* n) { ++*static_cast<int*>(n); }, &points);
    EXPECT_LE(points, 1 << reel::tesselate::s_max_curve_depth);
    points = 0;
    reel::tesselate::flatten_curve(
        reel::point(0, 0), reel::point(NAN, 0), reel::point(10, 0), 1.0f,
        [](float, float, void* n) { ++*static_cast<int*>(n); }, &points);
    EXPECT_EQ(1, points);
}

TEST_F(TessellatorTest, GluPoolExhaustionDropsTheFillCleanly)
{
    // A fill outline of more points than the vertex pool holds.
    Points many;
    const int n = reel::s_tesselator_pool_size + 100;
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * M_PI * i / n;
        many.push_back({std::int32_t(5000 + 4000 * std::cos(a)), std::int32_t(5000 + 4000 * std::sin(a))});
    }
    SwfOutline outline;
    outline.polygon(many, 0, 1, 0);
    SwfOutline small;
    small.polygon({{0, 0}, {10, 0}, {10, 10}}, 0, 1, 0);
    reel::shape_character_def* shape = Shape("many", {Solid(1, 1, 1)}, {}, outline);
    ASSERT_TRUE(shape);
    reel::mesh_set set;
    reel::execute_tesselate(&set, shape, 10.0f);
    EXPECT_TRUE(tarn::test::TrianglesOf(set).empty() || tarn::test::TrianglesOf(set).begin()->second.empty());
    EXPECT_TRUE(Log.Contains("tesselator:"));
    // The pool serves the next polygon again.
    reel::shape_character_def* after = Shape("after", {Solid(1, 1, 1)}, {}, small);
    reel::mesh_set again;
    reel::execute_tesselate(&again, after, 10.0f);
    EXPECT_NEAR(50.0, tarn::test::Area(tarn::test::TrianglesOf(again).at(0)), 1e-3);
}

TEST_F(TessellatorTest, TriangleIntersectorCoversTheCommonArea)
{
    struct Case
    {
        const char* what;
        reel::point a[3];
        reel::point b[3];
    };
    const Case cases[] = {
        {"identical", {{20, 20}, {380, 20}, {20, 380}}, {{20, 20}, {380, 20}, {20, 380}}},
        {"apart", {{0, 0}, {100, 0}, {0, 100}}, {{300, 300}, {390, 300}, {300, 390}}},
        {"opposite turns", {{20, 20}, {380, 20}, {20, 380}}, {{380, 380}, {20, 380}, {380, 20}}},
        {"small inside big", {{10, 10}, {390, 10}, {10, 390}}, {{50, 50}, {150, 50}, {50, 150}}},
        {"hexagon", {{200, 20}, {380, 330}, {20, 330}}, {{200, 380}, {20, 70}, {380, 70}}},
    };
    Raster raster;
    reel::triangle_intersector intersector;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        reel::array<reel::point> out;
        intersector.process(c.a, c.b, out);
        std::vector<Triangle> tris;
        tarn::test::AppendStrip(tris, std::vector<reel::point>(out.data(), out.data() + out.size()));
        const std::vector<bool> inA = raster.Cover({{c.a[0], c.a[1], c.a[2]}});
        const std::vector<bool> inB = raster.Cover({{c.b[0], c.b[1], c.b[2]}});
        std::vector<bool> want(inA.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            want[i] = inA[i] && inB[i];
        const std::vector<bool> have = raster.Cover(tris);
        EXPECT_EQ(want, have) << "want\n" << raster.Picture(want) << "have\n" << raster.Picture(have);
        if (std::string(c.what) == "apart")
        {
            EXPECT_EQ(0, out.size());
        }
    }
}

reel::array<float> Contour(const std::vector<float>& xy)
{
    reel::array<float> a;
    for (float v : xy)
        a.push_back(v);
    return a;
}

TEST_F(TessellatorTest, EarClipperCases)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<float>> contours;
        int triangles;
        double area;
    };
    const Case cases[] = {
        {"counter-clockwise triangle", {{0, 0, 10, 0, 0, 10}}, 1, 50.0},
        {"convex hexagon", {{0, 0, 10, 0, 15, 8, 10, 16, 0, 16, -5, 8}}, 4, 240.0},
        {"square with a clockwise hole",
         {{0, 0, 100, 0, 100, 100, 0, 100}, {25, 25, 25, 75, 75, 75, 75, 25}}, 8, 10000.0 - 2500.0},
        {"clockwise convex contour", {{0, 0, 0, 10, 10, 10, 10, 0}}, 0, 0.0},
        {"empty contours are skipped", {{}, {0, 0, 10, 0, 0, 10}, {}}, 1, 50.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<reel::array<float>> contours;
        for (const auto& xy : c.contours)
            contours.push_back(Contour(xy));
        reel::array<float> out;
        reel::ear_clip_triangulate::compute(&out, int(contours.size()), contours.data(), -1, nullptr);
        ASSERT_EQ(c.triangles * 6, out.size());
        std::vector<Triangle> tris;
        for (int i = 0; i + 5 < out.size(); i += 6)
            tris.push_back({reel::point(out[i], out[i + 1]), reel::point(out[i + 2], out[i + 3]),
                            reel::point(out[i + 4], out[i + 5])});
        EXPECT_NEAR(c.area, tarn::test::Area(tris), 1e-3);
    }
    // A triangle is exactly itself.
    {
        reel::array<float> in = Contour({0, 0, 10, 0, 0, 10}), out;
        reel::ear_clip_triangulate::compute(&out, 1, &in, -1, nullptr);
        ASSERT_EQ(6, out.size());
        std::vector<float> got(out.data(), out.data() + 6);
        std::sort(got.begin(), got.end());
        EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 10, 10}), got);
    }
    // A debug halt after one ear keeps the remaining loop's edges.
    {
        reel::array<float> in = Contour({0, 0, 10, 0, 15, 8, 10, 16, 0, 16, -5, 8}), out, edges;
        reel::ear_clip_triangulate::compute(&out, 1, &in, 1, &edges);
        EXPECT_EQ(6, out.size());
        EXPECT_EQ(5 * 2 * 4, edges.size());
    }
    // The markers of ears rejected since the last clip stay before the loop's edges at the halt:
    // the first ear tried holds the notch (a plus), the next is clipped, three vertices remain.
    // One ear further, the markers went with the clip that did not halt.
    {
        const std::vector<float> notch = {0, 50, 100, 0, 60, 50, 100, 100};
        reel::array<float> in = Contour(notch), out, edges;
        reel::ear_clip_triangulate::compute(&out, 1, &in, 1, &edges);
        EXPECT_EQ(6, out.size());
        ASSERT_EQ(2 * 4 + 3 * 2 * 4, edges.size());
        // The plus around the ear's centroid, its vertical stroke first.
        EXPECT_FLOAT_EQ(edges[0], edges[2]);
        EXPECT_FLOAT_EQ(400.0f, edges[3] - edges[1]);
        in = Contour(notch);
        reel::ear_clip_triangulate::compute(&out, 1, &in, 2, &edges);
        EXPECT_EQ(2 * 2 * 4, edges.size());
    }
    // A repeated vertex makes one zero-area triangle more.
    {
        reel::array<float> in = Contour({0, 0, 10, 0, 10, 0, 10, 10, 0, 10}), out;
        reel::ear_clip_triangulate::compute(&out, 1, &in, -1, nullptr);
        std::vector<Triangle> tris;
        for (int i = 0; i + 5 < out.size(); i += 6)
            tris.push_back({reel::point(out[i], out[i + 1]), reel::point(out[i + 2], out[i + 3]),
                            reel::point(out[i + 4], out[i + 5])});
        EXPECT_EQ(3u, tris.size());
        EXPECT_NEAR(100.0, tarn::test::Area(tris), 1e-3);
    }
}

TEST_F(TessellatorTest, PathPartsJoinOutlinesBeforeTriangulating)
{
    namespace tn = reel::tesselate_new;
    auto edgePath = [](int left, int right, int line, float x0, float y0, float x1, float y1) {
        tn::begin_path(left, right, line, x0, y0);
        tn::add_line_segment(x1, y1);
        tn::end_path();
    };
    // A square given as four separate one-edge paths of one right style.
    {
        CollectingMeshAccepter acc;
        tn::begin_shape(&acc, 1.0f);
        edgePath(-1, 4, -1, 0, 0, 100, 0);
        edgePath(-1, 4, -1, 100, 100, 0, 100);
        edgePath(-1, 4, -1, 100, 0, 100, 100);
        edgePath(-1, 4, -1, 0, 100, 0, 0);
        tn::end_shape();
        ASSERT_EQ(1u, acc.begins.size());
        EXPECT_EQ(4, acc.begins[0].first);
        EXPECT_EQ(2, acc.begins[0].second);
        EXPECT_NEAR(10000.0, tarn::test::Area(acc.triangles[4]), 1e-3);
        EXPECT_EQ(1, acc.finishes);
    }
    // Both sides filled: the inner square bounds style 2 inside and the hole of style 1 around
    // it, so its outline serves both; a line-only path gives an outline.
    {
        CollectingMeshAccepter acc;
        tn::begin_shape(&acc, 1.0f);
        const float outer[] = {-50, -50, 150, -50, 150, 150, -50, 150, -50, -50};
        const float inner[] = {0, 0, 100, 0, 100, 100, 0, 100, 0, 0};
        tn::begin_path(-1, 1, -1, outer[0], outer[1]);
        for (int i = 1; i < 5; ++i)
            tn::add_line_segment(outer[2 * i], outer[2 * i + 1]);
        tn::end_path();
        tn::begin_path(1, 2, -1, inner[0], inner[1]);
        for (int i = 1; i < 5; ++i)
            tn::add_line_segment(inner[2 * i], inner[2 * i + 1]);
        tn::end_path();
        edgePath(-1, -1, 0, 0, 0, 50, 50);
        tn::end_shape();
        EXPECT_EQ(2u, acc.begins.size());
        EXPECT_NEAR(200.0 * 200.0 - 100.0 * 100.0, tarn::test::Area(acc.triangles[1]), 1e-3);
        EXPECT_NEAR(100.0 * 100.0, tarn::test::Area(acc.triangles[2]), 1e-3);
        ASSERT_EQ(1u, acc.outlines.size());
        EXPECT_EQ(0, acc.outlines[0].first);
        EXPECT_EQ(2u, acc.outlines[0].second.size());
    }
    // A fill with a hole reaches the triangulator as one call.
    {
        CollectingMeshAccepter acc;
        tn::begin_shape(&acc, 1.0f);
        const float outer[] = {0, 0, 100, 0, 100, 100, 0, 100, 0, 0};
        const float inner[] = {25, 25, 25, 75, 75, 75, 75, 25, 25, 25};
        for (const float* pts : {outer, inner})
        {
            tn::begin_path(-1, 0, -1, pts[0], pts[1]);
            for (int i = 1; i < 5; ++i)
                tn::add_line_segment(pts[2 * i], pts[2 * i + 1]);
            tn::end_path();
        }
        tn::end_shape();
        ASSERT_EQ(1u, acc.begins.size());
        EXPECT_EQ(8, acc.begins[0].second);
        EXPECT_NEAR(7500.0, tarn::test::Area(acc.triangles[0]), 1e-3);
    }
}

} // namespace
