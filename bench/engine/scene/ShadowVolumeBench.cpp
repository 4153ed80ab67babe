// Edge lists and shadow volumes of a hilly 50 × 50-tile floor (5,000 triangles). The welded
// edge-list build of the connectivity runs against a plain hash-map build of the same edges
// (checked to give the same edges in the same order first). One update of the shadow-volume
// node with two volumes runs against a loop doing only the facing test of every triangle for
// the same two volumes; the null driver holds one dynamic light, so the second volume comes
// from the mesh holding the floor's buffer twice.

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CMeshConnectivity.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/CNullDriver.h"

namespace {

using namespace korin;
using V = core::vector3d<float>;

// Holds the floor mesh together with plain copies of its indices and positions. The engine's code
// works on the mesh buffer, while the hash-map build and the facing loop work on the copies, so
// both sides see the same triangles.
struct Floor
{
    Floor()
    {
        // The string heap is opened before the driver and the mesh are made, and the destructor
        // closes it after both are released.
        core::initSharedStringHeap(true);
        Driver = new video::CNullDriver(nullptr);
        Mesh = scene::createHillPlaneMesh(video::EVAM_POSITION, Driver, core::dimension2d<float>(1, 1),
                                          core::dimension2d<std::uint32_t>(50, 50), nullptr, nullptr, 3.0f,
                                          core::dimension2d<float>(4, 4), core::dimension2d<float>(1, 1));
        Buffer = Mesh->getMeshBuffer(0);
        // The stream may begin part-way into its index buffer, so its offset is added to the
        // mapped address.
        const std::uint8_t* bytes =
            static_cast<const std::uint8_t*>(Buffer->getPrimitiveStream().getIndexBuffer()->map(video::EBRMA_READ_CPU)) +
            Buffer->getPrimitiveStream().getOffset();
        Indices.resize(Buffer->getPrimitiveStream().getIndexCount());
        // Two bytes per index: the copy relies on the mesh having 16-bit indices. 5,000 triangles
        // give 15,000 indices, or 30,000 bytes. It has to be finished before the unmap, after
        // which `bytes` must not be read.
        std::memcpy(Indices.data(), bytes, Indices.size() * 2);
        Buffer->getPrimitiveStream().getIndexBuffer()->unmap();
        const video::SVertexStream* stream = Buffer->getVertexStreams()->getStream(video::EVA_POSITION);
        const std::uint8_t* p = static_cast<const std::uint8_t*>(stream->Buffer->map(video::EBRMA_READ_CPU)) + stream->Offset;
        // A stride of 0 is read as tightly packed positions, three floats of 4 bytes each.
        const std::uint32_t stride = stream->Stride ? stream->Stride : 12;
        for (std::uint32_t i = 0; i < Buffer->getVertexStreams()->getVertexCount(); ++i)
        {
            float c[3];
            // Copying the bytes out asks for no alignment of the vertex data, whatever the offset
            // and stride are.
            std::memcpy(c, p + std::size_t(i) * stride, 12);
            Positions.emplace_back(c[0], c[1], c[2]);
        }
        stream->Buffer->unmap();
    }
    ~Floor()
    {
        // The pointers are reset by hand because members are destroyed only after the destructor's
        // body, which would be after the driver is dropped and the string heap closed.
        Buffer.reset();
        Mesh.reset();
        Driver->drop();
        core::initSharedStringHeap(false);
    }

    video::CNullDriver* Driver;
    boost::intrusive_ptr<scene::CMesh> Mesh;
    boost::intrusive_ptr<scene::CMeshBuffer> Buffer;
    std::vector<std::uint16_t> Indices;
    std::vector<V> Positions;
};

// Built on first use and shared by the benchmarks here, so whatever one of them changes in the
// driver has to be undone before it returns.
Floor& floorMesh()
{
    static Floor floor;
    return floor;
}

// An undirected edge with `Low` not above `High`. Only the first `Count` entries of `Faces` mean
// anything; the second one stays 0 on an edge with a single triangle.
struct SPlainEdge
{
    std::uint16_t Low, High;
    std::uint32_t Faces[2];
    std::uint16_t Count;
};

struct SKeyHash
{
    std::size_t operator()(const V& v) const
    {
        std::uint32_t b[3];
        // Reads the three coordinates as raw bits, which relies on X, Y and Z lying next to each
        // other in the vector.
        std::memcpy(b, &v.X, 12);
        return (b[0] * 73856093u) ^ (b[1] * 19349663u) ^ (b[2] * 83492791u);
    }
};

struct SKeyEqual
{
    // Compares exactly, without a tolerance, so vertices that differ by the smallest step stay
    // separate.
    bool operator()(const V& a, const V& b) const { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }
};

// The textbook build: weld through a position map, then one map lookup per triangle edge.
std::vector<SPlainEdge> hashEdgeList(const std::vector<std::uint16_t>& indices, const std::vector<V>& positions)
{
    std::unordered_map<V, std::uint16_t, SKeyHash, SKeyEqual> first;
    std::vector<std::uint16_t> welded(indices.size());
    // `emplace` leaves an existing entry alone, so each index is replaced by the first index seen
    // at its position. If 7 came first and 12 lies at the same point, both become 7.
    for (std::size_t j = 0; j < indices.size(); ++j)
        welded[j] = first.emplace(positions[indices[j]], indices[j]).first->second;
    std::unordered_map<std::uint32_t, std::size_t> at;
    std::vector<SPlainEdge> edges;
    for (std::uint32_t f = 0; f < indices.size() / 3; ++f)
        for (int k = 0; k < 3; ++k)
        {
            const std::uint16_t a = welded[3 * f + k], b = welded[3 * f + (k + 1) % 3];
            // Sorting the two ends makes neighbouring triangles meet in one entry although they
            // run along the edge in opposite directions: 5 to 3 and 3 to 5 both give the key 3 + 5
            // × 65536 = 327683.
            const std::uint16_t low = a < b ? a : b, high = a < b ? b : a;
            // The value offered is the place a new edge is about to take in `edges`; for a known
            // key it is ignored. The list is thus in order of first appearance, which `sameEdges`
            // depends on.
            const auto found = at.emplace(std::uint32_t(low) | std::uint32_t(high) << 16, edges.size());
            if (found.second)
                edges.push_back(SPlainEdge{low, high, {f, 0}, 0});
            // The reference is taken after the `push_back`, which may move the vector's storage.
            SPlainEdge& e = edges[found.first->second];
            // An edge keeps its first two triangles; a third one sharing it is left out.
            if (e.Count < 2)
                e.Faces[e.Count++] = f;
        }
    return edges;
}

// Compares entry by entry, so the same edges in another order count as different. The second face
// is compared only where the edge has two.
bool sameEdges(const scene::CMeshConnectivity& c, const std::vector<SPlainEdge>& plain)
{
    if (c.EdgeList.size() != plain.size())
        return false;
    for (std::size_t i = 0; i < plain.size(); ++i)
    {
        const auto& e = c.EdgeList[i];
        if (e.Vertex0 != plain[i].Low || e.Vertex1 != plain[i].High || e.FaceCount != plain[i].Count ||
            e.Face0 != plain[i].Faces[0] || (e.FaceCount == 2 && e.Face1 != plain[i].Faces[1]))
            return false;
    }
    return true;
}

void BM_EdgeList5k(benchmark::State& state)
{
    Floor& floor = floorMesh();
    {
        // The inner block destroys the checked object before timing starts. The 5000 is 50 × 50
        // tiles of two triangles.
        scene::CMeshConnectivity check(floor.Buffer);
        check.creatEdgeList(true);
        if (check.FaceCount != 5000 || !sameEdges(check, hashEdgeList(floor.Indices, floor.Positions)))
        {
            state.SkipWithError("the edge lists differ");
            return;
        }
    }
    for (auto _ : state)
    {
        // A new object per iteration makes its construction part of the measured time.
        scene::CMeshConnectivity c(floor.Buffer);
        c.creatEdgeList(true);
        benchmark::DoNotOptimize(c.EdgeList.data());
    }
}
BENCHMARK(BM_EdgeList5k);

void BM_HashEdgeList5k(benchmark::State& state)
{
    Floor& floor = floorMesh();
    for (auto _ : state)
    {
        // The weld map, the edge map and the vectors are built anew each time and count towards
        // the result; mapping the mesh buffers does not.
        std::vector<SPlainEdge> edges = hashEdgeList(floor.Indices, floor.Positions);
        benchmark::DoNotOptimize(edges.data());
    }
}
BENCHMARK(BM_HashEdgeList5k);

// One constant for the engine's light and the plain loop, so both test the triangles against the
// same point.
const V LightAt(10, 20, 5);

void BM_ShadowVolumes5k(benchmark::State& state)
{
    Floor& floor = floorMesh();
    scene::CSceneManager* manager = new scene::CSceneManager(floor.Driver, nullptr, nullptr, nullptr, nullptr);
    boost::intrusive_ptr<scene::CMesh> twice = new scene::CMesh();
    twice->addMeshBuffer(floor.Buffer);
    twice->addMeshBuffer(floor.Buffer);
    scene::CShadowVolumeSceneNode* node =
        new scene::CShadowVolumeSceneNode(floor.Driver, twice, -1, scene::ESVT_ZPASS, 1000.f);
    manager->getRootSceneNode()->addChild(node);
    // The root node keeps the shadow node alive from here, so `node` may be used until the manager
    // is dropped.
    node->drop();
    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    light->setRadius(1000.f);
    core::CMatrix4<float> m;
    m.setTranslation(LightAt);
    light->setAbsoluteTransformation(m);
    floor.Driver->addDynamicLight(light);
    for (auto _ : state)
    {
        node->updateShadowVolumes();
        // Index 1 is the second volume, so this read needs two volumes in use. The counter below
        // reports how many there were.
        benchmark::DoNotOptimize(node->getVolumes()[1].IndexCount);
    }
    state.counters["volumes"] = node->getUsedVolumeCount();
    // The driver outlives this function, which the benchmark library may call several times, so
    // the light must be taken out again before returning.
    floor.Driver->deleteAllDynamicLights();
    manager->drop();
}
BENCHMARK(BM_ShadowVolumes5k);

void BM_FacingTest5k(benchmark::State& state)
{
    Floor& floor = floorMesh();
    for (auto _ : state)
    {
        std::uint32_t facing = 0;
        for (int volume = 0; volume < 2; ++volume)
            for (std::size_t f = 0; f + 2 < floor.Indices.size(); f += 3)
            {
                const V& a = floor.Positions[floor.Indices[f]];
                // The normal is not scaled to unit length because only the sign of the product
                // counts. For corners (0,0,0), (0,0,1) and (1,0,0) it is (0,1,0), and the product
                // with the light is 20: facing. A triangle seen edge-on gives 0 and counts as
                // facing too.
                const V n = (floor.Positions[floor.Indices[f + 1]] - a).crossProduct(floor.Positions[floor.Indices[f + 2]] - a);
                facing += n.dotProduct(LightAt - a) >= 0.f;
            }
        benchmark::DoNotOptimize(facing);
    }
}
BENCHMARK(BM_FacingTest5k);

} // namespace

BENCHMARK_MAIN();
