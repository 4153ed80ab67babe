// Baking small draws into an append buffer, against a plain memcpy of the same vertex bytes with
// the indices rebased in a plain loop (the identity transform) and against one plain loop that writes the same transformed vertices
// (a world transform): what the generic baker's per-attribute walk, transforms and index
// rebasing cost over moving or transforming the data. A draw is 64 vertices of Position, Normal, TexCoord0 and Color0 (36 bytes each, the
// batchable maximum) and 32 indexed triangles.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CGenericBaker.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IShader.h"

using namespace korin;
using namespace korin::video;

namespace
{

constexpr std::uint32_t DrawVertices = 64;
constexpr std::uint32_t DrawTriangles = 32;
constexpr std::uint32_t Stride = 36;

class BenchShader : public IShader
{
public:
    explicit BenchShader(IVideoDriver* driver) : IShader(0, "bench", driver)
    {
        const E_VERTEX_ATTRIBUTE order[] = {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0};
        for (unsigned i = 0; i < 4; ++i)
        {
            Attributes[i].attribute = static_cast<std::uint16_t>(order[i]);
            Attributes[i].index = static_cast<std::uint16_t>(i);
            VertexAttributeMask |= 1u << order[i];
        }
        VertexAttributeDefs = Attributes;
        VertexAttributeCount = 4;
    }
    ~BenchShader() override { Driver = nullptr; }

    void releaseDriverSpecificResources() override {}
    std::uint32_t getHashValue() const override { return 0; }
    std::uint32_t getShaderSize() const override { return 0; }

private:
    SShaderVertexAttributeDef Attributes[4];
};

struct SBakeBench
{
    SBakeBench()
    {
        core::initSharedStringHeap(true);
        Driver = new CNullDriver(nullptr);
        Shader = new BenchShader(Driver);
        CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
        m.beginMaterialRenderer("BakeBench", true);
        m.beginTechnique("T", true);
        m.addRenderPass(boost::intrusive_ptr<const IShader>(Shader), detail::renderpass::SRenderState());
        m.endTechnique(true, 0);
        Material = CMaterial::allocate(m.get(m.endMaterialRenderer()));

        Append = new scene::CAppendMeshBuffer(65536 * Stride, 3 * 65536 * 2, Driver, EBU_CPU_ONLY, EVAM_ALL);
        Baker = boost::intrusive_ptr<CGenericBaker>(new CGenericBaker(Shader.get()), false);
        Baker->configureAppendBuffer(Append.get());

        // The source: one interleaved record per vertex in the append buffer's own layout.
        std::vector<std::uint8_t> vertices(DrawVertices * Stride);
        for (std::uint32_t v = 0; v < DrawVertices; ++v)
        {
            const float record[8] = {float(v), float(v % 8), 1.f, 0.f, 0.f, 1.f, float(v) / 64.f, 0.5f};
            std::memcpy(&vertices[v * Stride], record, sizeof(record));
            const std::uint32_t colour = 0xFF000000u | v;
            std::memcpy(&vertices[v * Stride + 32], &colour, 4);
        }
        std::vector<std::uint16_t> indices(3 * DrawTriangles);
        for (std::uint32_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint16_t>((i * 7) % DrawVertices);

        VertexBytes = vertices;
        IndexBytes.resize(indices.size() * 2);
        std::memcpy(IndexBytes.data(), indices.data(), IndexBytes.size());

        boost::intrusive_ptr<IBuffer> vertexBuffer = Driver->createBuffer(
            EBT_VERTEX, EBU_CPU_ONLY, static_cast<std::uint32_t>(VertexBytes.size()), VertexBytes.data(), false);
        boost::intrusive_ptr<IBuffer> indexBuffer = Driver->createBuffer(
            EBT_INDEX, EBU_CPU_ONLY, static_cast<std::uint32_t>(IndexBytes.size()), IndexBytes.data(), false);
        const SVertexStream streams[] = {
            SVertexStream(vertexBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, Stride),
            SVertexStream(vertexBuffer, 24, EVA_TEXCOORD0, EVAVT_FLOAT, 2, Stride),
            SVertexStream(vertexBuffer, 12, EVA_NORMAL, EVAVT_FLOAT, 3, Stride),
            SVertexStream(vertexBuffer, 32, EVA_COLOR0, EVAVT_UBYTE, 4, Stride),
        };
        Source = CVertexStreams::allocate(DrawVertices, EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_NORMAL | EVAM_COLOR0, 1,
                                          4, streams);
        Primitives = CPrimitiveStream(indexBuffer, EIT_16BIT, 0, 3 * DrawTriangles, 0, DrawVertices, EPT_TRIANGLES);
        SourceMap = CVertexAttributeMap(Source.get());
    }
    ~SBakeBench()
    {
        Source = nullptr;
        Primitives = CPrimitiveStream();
        Baker = nullptr;
        Append = nullptr;
        Material = nullptr;
        Driver->getMaterialRendererManager()->removeAll(false);
        Shader = nullptr;
        Driver->drop();
        core::initSharedStringHeap(false);
    }

    // The next free place, starting over when the buffer is full.
    void advance()
    {
        if (!Append->hasRoom(DrawVertices, 3 * DrawTriangles))
            Append->clear();
    }

    CNullDriver* Driver;
    boost::intrusive_ptr<BenchShader> Shader;
    boost::intrusive_ptr<CMaterial> Material;
    boost::intrusive_ptr<scene::CAppendMeshBuffer> Append;
    boost::intrusive_ptr<CGenericBaker> Baker;
    std::vector<std::uint8_t> VertexBytes;
    std::vector<std::uint8_t> IndexBytes;
    boost::intrusive_ptr<CVertexStreams> Source;
    CPrimitiveStream Primitives;
    CVertexAttributeMap SourceMap;
};

// The world transform of the transformed draws: scale 2 and move by 1 along x.
core::CMatrix4<float> movedWorld()
{
    core::CMatrix4<float> world;
    world[0] = world[5] = world[10] = 2.f;
    world[12] = 1.f;
    return world;
}

void bakeDraws(benchmark::State& state, bool transformed)
{
    SBakeBench b;
    b.Driver->setTransform(ETS_WORLD, transformed ? movedWorld() : core::CMatrix4<float>());
    scene::CAppendMeshBuffer& a = *b.Append;
    for (auto _ : state)
    {
        b.advance();
        b.Baker->bake(b.Source, b.Primitives, b.Material.get(), 0, b.SourceMap.getEntries(), a.getVertexStreams(),
                      a.getPrimitiveStream(), nullptr, b.Baker->getVertexAttributeMap()->getEntries(), b.Driver, 0,
                      DrawVertices, 0, DrawTriangles, a.getUsedVertexCount(), a.getUsedIndexCount() / 3, 0xFFFFFFFFu);
        a.VertexBytesUsed += Stride * DrawVertices;
        a.IndexBytesUsed += 2 * 3 * DrawTriangles;
    }
    benchmark::DoNotOptimize(a.VertexBuffer->getData());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * (DrawVertices * Stride + 6 * DrawTriangles));
}

void BM_BakeDrawIdentity(benchmark::State& state) { bakeDraws(state, false); }
void BM_BakeDrawTransformed(benchmark::State& state) { bakeDraws(state, true); }

// The draw's indices moved by `delta`, as the baker rebases them on the vertices already in the
// buffer (the floors' share of the index work).
void rebaseIndices(const SBakeBench& b, std::uint8_t* indices, std::uint16_t delta)
{
    const std::uint8_t* index = b.IndexBytes.data();
    for (std::uint32_t i = 0; i < 3 * DrawTriangles; ++i)
    {
        std::uint16_t value;
        std::memcpy(&value, index + 2 * i, 2);
        value = static_cast<std::uint16_t>(value + delta);
        std::memcpy(indices + 2 * i, &value, 2);
    }
}

// The floor of the identity bake: the vertex records moved with memcpy (under the identity the
// baker writes them unchanged, so a copy is all their work) and the indices moved by the same
// delta in a plain loop, as the baker rebases them on the vertices already in the buffer; a
// memcpy of the indices left that out. Checked against the baker's bytes before the timing.
void identityDraw(const SBakeBench& b, std::uint8_t* vertices, std::uint8_t* indices, std::uint16_t delta)
{
    std::memcpy(vertices, b.VertexBytes.data(), b.VertexBytes.size());
    rebaseIndices(b, indices, delta);
}

// Whether one draw baked at a place past the first (so that its indices move) writes the given
// bytes; the buffer is emptied again after it.
bool writesWhatTheBakerWrites(SBakeBench& b, const std::vector<std::uint8_t>& plainVertices,
                              const std::vector<std::uint8_t>& plainIndices)
{
    scene::CAppendMeshBuffer& a = *b.Append;
    const std::uint8_t* vertices = static_cast<const std::uint8_t*>(a.VertexBuffer->getData());
    const std::uint8_t* indices = static_cast<const std::uint8_t*>(a.IndexBuffer->getData());
    a.VertexBytesUsed = Stride * DrawVertices;
    a.IndexBytesUsed = 6 * DrawTriangles;
    b.Baker->bake(b.Source, b.Primitives, b.Material.get(), 0, b.SourceMap.getEntries(), a.getVertexStreams(),
                  a.getPrimitiveStream(), nullptr, b.Baker->getVertexAttributeMap()->getEntries(), b.Driver, 0,
                  DrawVertices, 0, DrawTriangles, DrawVertices, DrawTriangles, 0xFFFFFFFFu);
    const bool same = std::memcmp(plainVertices.data(), vertices + a.VertexBytesUsed, plainVertices.size()) == 0 &&
                      std::memcmp(plainIndices.data(), indices + a.IndexBytesUsed, plainIndices.size()) == 0;
    a.clear();
    return same;
}

void BM_MemcpyDraw(benchmark::State& state)
{
    SBakeBench b;
    scene::CAppendMeshBuffer& a = *b.Append;
    std::uint8_t* vertices = static_cast<std::uint8_t*>(a.VertexBuffer->getData());
    std::uint8_t* indices = static_cast<std::uint8_t*>(a.IndexBuffer->getData());

    std::vector<std::uint8_t> plainVertices(Stride * DrawVertices), plainIndices(6 * DrawTriangles);
    identityDraw(b, plainVertices.data(), plainIndices.data(), DrawVertices);
    if (!writesWhatTheBakerWrites(b, plainVertices, plainIndices))
    {
        state.SkipWithError("the plain copy does not write what the baker writes");
        return;
    }

    for (auto _ : state)
    {
        b.advance();
        identityDraw(b, vertices + a.VertexBytesUsed, indices + a.IndexBytesUsed,
                     static_cast<std::uint16_t>(a.getUsedVertexCount()));
        benchmark::ClobberMemory();
        a.VertexBytesUsed += Stride * DrawVertices;
        a.IndexBytesUsed += 2 * 3 * DrawTriangles;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * (DrawVertices * Stride + 6 * DrawTriangles));
}

// The floor of the transformed bake: one plain loop over the same records writing the same
// bytes (positions through the world matrix, normals through its rotation, texture coordinates
// and colours as they are) and the indices moved by the same delta.
void transformDraw(const SBakeBench& b, const float* W, std::uint8_t* vertices, std::uint8_t* indices,
                   std::uint16_t delta)
{
    const std::uint8_t* in = b.VertexBytes.data();
    for (std::uint32_t v = 0; v < DrawVertices; ++v, in += Stride, vertices += Stride)
    {
        float p[3], n[3];
        std::memcpy(p, in, 12);
        std::memcpy(n, in + 12, 12);
        const float q[3] = {p[0] * W[0] + p[1] * W[4] + p[2] * W[8] + W[12],
                            p[0] * W[1] + p[1] * W[5] + p[2] * W[9] + W[13],
                            p[0] * W[2] + p[1] * W[6] + p[2] * W[10] + W[14]};
        const float m[3] = {n[0] * W[0] + n[1] * W[4] + n[2] * W[8], n[0] * W[1] + n[1] * W[5] + n[2] * W[9],
                            n[0] * W[2] + n[1] * W[6] + n[2] * W[10]};
        std::memcpy(vertices, q, 12);
        std::memcpy(vertices + 12, m, 12);
        std::memcpy(vertices + 24, in + 24, 12);
    }
    rebaseIndices(b, indices, delta);
}

void BM_PlainTransformLoop(benchmark::State& state)
{
    SBakeBench b;
    const core::CMatrix4<float> world = movedWorld();
    b.Driver->setTransform(ETS_WORLD, world);
    scene::CAppendMeshBuffer& a = *b.Append;
    std::uint8_t* vertices = static_cast<std::uint8_t*>(a.VertexBuffer->getData());
    std::uint8_t* indices = static_cast<std::uint8_t*>(a.IndexBuffer->getData());

    // The loop must write what the baker writes: one draw of each, at a place past the first
    // so that the indices move, compared byte for byte.
    std::vector<std::uint8_t> plainVertices(Stride * DrawVertices), plainIndices(6 * DrawTriangles);
    transformDraw(b, world.pointer(), plainVertices.data(), plainIndices.data(), DrawVertices);
    if (!writesWhatTheBakerWrites(b, plainVertices, plainIndices))
    {
        state.SkipWithError("the plain loop does not write what the baker writes");
        return;
    }

    for (auto _ : state)
    {
        b.advance();
        transformDraw(b, world.pointer(), vertices + a.VertexBytesUsed, indices + a.IndexBytesUsed,
                      static_cast<std::uint16_t>(a.getUsedVertexCount()));
        benchmark::ClobberMemory();
        a.VertexBytesUsed += Stride * DrawVertices;
        a.IndexBytesUsed += 2 * 3 * DrawTriangles;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * (DrawVertices * Stride + 6 * DrawTriangles));
}

BENCHMARK(BM_BakeDrawIdentity);
BENCHMARK(BM_BakeDrawTransformed);
BENCHMARK(BM_MemcpyDraw);
BENCHMARK(BM_PlainTransformLoop);

} // namespace

BENCHMARK_MAIN();
