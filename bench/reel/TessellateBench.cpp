// Tessellating a 2,000-edge shape (a concave star, one fill) on each road: the trapezoid sweep
// behind mesh sets, the path-part tessellator with its ear clipper, and the GLU road as the
// reference; the sweep and GLU on a 2,000-edge disc too; then the ear clipper alone against GLU
// called directly on the same polygon. Reported as triangles per second.

#include <benchmark/benchmark.h>

#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/ear_clip.h"
#include "src/libs/reel/src/glu_tesselate.h"
#include "src/libs/reel/src/mesh.h"
#include "src/libs/reel/src/shape.h"
#include "src/libs/reel/src/tesselate_new.h"

namespace {

const int kEdges = 2000;

// Counter-clockwise (with y up) star points, alternating radii (one radius: a disc).
std::vector<float> starPoints(double inner = 8000.0)
{
    std::vector<float> xy;
    for (int i = 0; i < kEdges; ++i)
    {
        const double a = 2.0 * M_PI * i / kEdges;
        const double r = (i % 2) ? inner : 10000.0;
        xy.push_back(static_cast<float>(10000.0 + r * std::cos(a)));
        xy.push_back(static_cast<float>(10000.0 + r * std::sin(a)));
    }
    return xy;
}

// The star as a shape: one path, fill on its right.
reel::shape_character_def* starShape(double inner = 8000.0)
{
    const std::vector<float> xy = starPoints(inner);
    reel::shape_character_def* shape = new (swf::MEMHINT_DEFAULT) reel::shape_character_def(nullptr);
    shape->add_ref();
    shape->m_fill_styles.resize(1);
    reel::path p(xy[0], xy[1], 0, 1, 0);
    for (int i = 1; i <= kEdges; ++i)
    {
        const float x = xy[2 * (i % kEdges)], y = xy[2 * (i % kEdges) + 1];
        p.m_edges.push_back(reel::edge(x, y, x, y));
    }
    shape->m_paths.push_back(p);
    return shape;
}

class CountingAccepter : public reel::tesselate_new::mesh_accepter
{
public:
    void begin_triangles(int, int count) override { triangles += count; }
    void add_triangle_points(const float*, int) override {}
    void end_triangles() override {}
    void add_outline(int, const reel::point*, int) override {}
    void finish_shape() override {}
    long triangles = 0;
};

long trianglesOf(const reel::mesh_set& set)
{
    long n = 0;
    for (int l = 0; l < set.get_layer_count(); ++l)
        for (int s = 0; s < set.get_layer(l).m_meshes.size(); ++s)
            if (const reel::mesh* m = set.get_layer(l).m_meshes[s])
                n += std::max(0, m->m_triangle_strip.size() / 2 - 2) + m->m_triangle_indices.size() / 3;
    return n;
}

template<class Run>
void runOnShape(benchmark::State& state, Run run, double inner = 8000.0)
{
    reel::register_log_callback(nullptr);
    reel::init_memory_allocator();
    {
        reel::shape_character_def* shape = starShape(inner);
        long triangles = 0;
        for (auto _ : state)
            triangles += run(shape);
        if (triangles == 0)
            state.SkipWithError("no triangles");
        state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
        shape->drop_ref();
    }
    reel::close_memory_allocator();
    reel::register_log_callback(reel::standard_logger);
}

void BM_TrapezoidTessellate(benchmark::State& state)
{
    runOnShape(state, [](const reel::shape_character_def* shape) {
        reel::mesh_set set(shape, 20.0f);
        return trianglesOf(set);
    });
}
BENCHMARK(BM_TrapezoidTessellate)->Unit(benchmark::kMillisecond);

// A 2,000-edge disc: convex, so every slab of the sweep holds one trapezoid and both roads give
// about as many triangles (2,000); on the star the sweep cuts every spike at every vertex height,
// some 72,000 trapezoids and 150,000 triangles where GLU gives 2,000.
void BM_TrapezoidTessellateDisc(benchmark::State& state)
{
    runOnShape(
        state,
        [](const reel::shape_character_def* shape) {
            reel::mesh_set set(shape, 20.0f);
            return trianglesOf(set);
        },
        10000.0);
}
BENCHMARK(BM_TrapezoidTessellateDisc)->Unit(benchmark::kMillisecond);

void BM_GluDiscTessellate(benchmark::State& state)
{
    runOnShape(
        state,
        [](const reel::shape_character_def* shape) {
            reel::mesh_set set;
            reel::execute_tesselate(&set, shape, 20.0f);
            return trianglesOf(set);
        },
        10000.0);
}
BENCHMARK(BM_GluDiscTessellate)->Unit(benchmark::kMillisecond);

void BM_PathPartTessellate(benchmark::State& state)
{
    runOnShape(state, [](const reel::shape_character_def* shape) {
        CountingAccepter accepter;
        shape->tesselate_new(20.0f, &accepter);
        return accepter.triangles;
    });
}
BENCHMARK(BM_PathPartTessellate)->Unit(benchmark::kMillisecond);

void BM_GluShapeTessellate(benchmark::State& state)
{
    runOnShape(state, [](const reel::shape_character_def* shape) {
        reel::mesh_set set;
        reel::execute_tesselate(&set, shape, 20.0f);
        return trianglesOf(set);
    });
}
BENCHMARK(BM_GluShapeTessellate)->Unit(benchmark::kMillisecond);

void BM_EarClip(benchmark::State& state)
{
    const std::vector<float> xy = starPoints();
    reel::init_memory_allocator();
    {
        reel::array<float> contour;
        for (float v : xy)
            contour.push_back(v);
        long triangles = 0;
        for (auto _ : state)
        {
            reel::array<float> out;
            reel::ear_clip_triangulate::compute(&out, 1, &contour, -1, nullptr);
            triangles += out.size() / 6;
        }
        state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    }
    reel::close_memory_allocator();
}
BENCHMARK(BM_EarClip)->Unit(benchmark::kMillisecond);

// GLU on its own: the same polygon, triangles counted in the callbacks.
struct GluCount
{
    GLenum type = 0;
    long vertices = 0;
    long triangles = 0;
};

void BM_GluPolygon(benchmark::State& state)
{
    const std::vector<float> xy = starPoints();
    std::vector<double> coords;
    for (std::size_t i = 0; i < xy.size(); i += 2)
        coords.insert(coords.end(), {double(xy[i]), double(xy[i + 1]), 0.0});
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(+[](GLenum type, void* data) {
                        static_cast<GluCount*>(data)->type = type;
                        static_cast<GluCount*>(data)->vertices = 0;
                    }));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA,
                    reinterpret_cast<_GLUfuncptr>(+[](void*, void* data) { ++static_cast<GluCount*>(data)->vertices; }));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(+[](void* data) {
                        GluCount* c = static_cast<GluCount*>(data);
                        c->triangles += c->type == GL_TRIANGLES ? c->vertices / 3 : std::max(0L, c->vertices - 2);
                    }));
    GluCount count;
    for (auto _ : state)
    {
        gluTessBeginPolygon(tess, &count);
        gluTessBeginContour(tess);
        for (std::size_t i = 0; i < coords.size(); i += 3)
            gluTessVertex(tess, &coords[i], &coords[i]);
        gluTessEndContour(tess);
        gluTessEndPolygon(tess);
    }
    gluDeleteTess(tess);
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(count.triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GluPolygon)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
