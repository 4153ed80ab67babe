// CPU skinning of 10 000 vertices with four weights each over 60 joints, positions and
// normals, through the skinning techniques' deformation, against a plain matrix-palette loop
// over the same packed arrays (three floats per position and normal, four joint bytes and four
// weights per vertex).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/collada/CColladaSkinning.h"

namespace {

using namespace korin;

constexpr std::uint32_t Vertices = 10000;
constexpr std::uint32_t Joints = 60;
constexpr std::uint32_t Weights = 4;
// One record is four joint bytes followed by four floats: 4 * (4 + 1) = 20 bytes. The offset of 4
// used below to reach the weights fits only while Weights is 4.
constexpr std::uint32_t RecordBytes = 4 * (Weights + 1);

// Inputs and outputs for one benchmark. The values come from index arithmetic alone, so both
// benchmarks work on identical data although each builds its own instance.
struct SkinArrays
{
    SkinArrays()
        : Positions(3 * Vertices), Normals(3 * Vertices), Influences(Vertices * RecordBytes), OutPositions(3 * Vertices),
          OutNormals(3 * Vertices), Matrices(Joints)
    {
        for (std::uint32_t i = 0; i < 3 * Vertices; ++i)
        {
            Positions[i] = static_cast<float>((i * 7) % 101) * 0.01f;
            Normals[i] = static_cast<float>((i * 3) % 17) * 0.05f;
        }
        const float w[Weights] = {0.4f, 0.3f, 0.2f, 0.1f};
        for (std::uint32_t v = 0; v < Vertices; ++v)
        {
            std::uint8_t* record = &Influences[std::size_t(v) * RecordBytes];
            // The joint offsets 0, 7, 14 and 21 stay below 60, so a vertex has four different
            // joints: vertex 59 gets 59, 6, 13 and 20. Each index has to fit in a byte.
            for (std::uint32_t k = 0; k < Weights; ++k)
                record[k] = static_cast<std::uint8_t>((v + k * 7) % Joints);
            std::memcpy(record + 4, w, sizeof w);
        }
        for (std::uint32_t j = 0; j < Joints; ++j)
        {
            Matrices[j].setTranslation(core::vector3d<float>(0.1f * j, -0.05f * j, 0.02f * j));
            Matrices[j][0] = 1.0f + 0.001f * j;
            // Joint 0 gets a zero translation and a factor of 1, so the identity flag is cleared
            // explicitly for every joint.
            Matrices[j].setDefinitelyIdentityMatrix(false);
        }
    }
    std::vector<float> Positions, Normals;
    std::vector<std::uint8_t> Influences;
    std::vector<float> OutPositions, OutNormals;
    std::vector<core::CMatrix4<float>> Matrices;
};

void BM_CpuSkinning(benchmark::State& state)
{
    SkinArrays arrays;
    // This holds raw pointers into the vectors of `arrays`, which must outlive it and must not be
    // resized.
    collada::detail::SSkinningArrays a;
    a.SourcePositions = reinterpret_cast<const std::uint8_t*>(arrays.Positions.data());
    a.SourceNormals = reinterpret_cast<const std::uint8_t*>(arrays.Normals.data());
    a.Positions = reinterpret_cast<std::uint8_t*>(arrays.OutPositions.data());
    a.Normals = reinterpret_cast<std::uint8_t*>(arrays.OutNormals.data());
    a.Influences = arrays.Influences.data();
    a.WeightsPerVertex = Weights;
    for (auto _ : state)
    {
        collada::detail::skinVertices(a, Vertices, arrays.Matrices);
        benchmark::DoNotOptimize(arrays.OutPositions.data());
        // Together with the escaped pointer above, this makes the compiler treat the written
        // positions as observed, so the work can't be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Vertices);
}
BENCHMARK(BM_CpuSkinning);

// The textbook palette loop: every vertex takes all four influences.
void BM_PlainMatrixPaletteLoop(benchmark::State& state)
{
    SkinArrays arrays;
    for (auto _ : state)
    {
        // The cursors restart at the first vertex on each pass.
        const float* p = arrays.Positions.data();
        const float* n = arrays.Normals.data();
        float* op = arrays.OutPositions.data();
        float* on = arrays.OutNormals.data();
        for (std::uint32_t v = 0; v < Vertices; ++v)
        {
            const std::uint8_t* record = &arrays.Influences[std::size_t(v) * RecordBytes];
            float weights[Weights];
            std::memcpy(weights, record + 4, sizeof weights);
            float sp[3] = {0, 0, 0}, sn[3] = {0, 0, 0};
            for (std::uint32_t k = 0; k < Weights; ++k)
            {
                const float* m = arrays.Matrices[record[k]].pointer();
                const float w = weights[k];
                for (int r = 0; r < 3; ++r)
                {
                    // The matrix is read by columns, with the translation in elements 12 to 14.
                    // For joint 10, x = 0.5 and weight 0.4: 0.4 * (1.01 * 0.5 + 1.0) = 0.602.
                    sp[r] += w * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
                    // Normals take no translation, and the blended sum isn't normalised.
                    sn[r] += w * (m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2]);
                }
            }
            std::memcpy(op, sp, sizeof sp);
            std::memcpy(on, sn, sizeof sn);
            p += 3;
            n += 3;
            op += 3;
            on += 3;
        }
        benchmark::DoNotOptimize(arrays.OutPositions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Vertices);
}
BENCHMARK(BM_PlainMatrixPaletteLoop);

} // namespace

// This defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
