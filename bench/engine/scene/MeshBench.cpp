// Loading a mesh-buffer record of about 1 MB (a grid of 180 × 180 vertices with position,
// texture coordinate and colour, and its 16-bit triangle indices) from a file through the
// engine's read file, against one fread of the same bytes; and a sphere of 64 × 64 made by
// the geometry creator.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/AppPath.h"
#include "engine/io/CReadFile.h"
#include "engine/scene/geometryCreator.h"
#include "engine/scene/meshBufferFile.h"
#include "engine/video/CNullDriver.h"
#include "tools/writers/MeshBufferWriter.h"

namespace {

// The record, written once into a temporary file that goes with the process.
struct RecordFile
{
    RecordFile()
    {
        const std::vector<std::uint8_t> bytes = tarn::test::MeshBufferBytes(tarn::test::MeshBufferGrid(180));
        Size = bytes.size();
        // Engine files open under the application folder: the temporary folder here.
        static char folder[] = "/tmp";
        if (!m_gAppPath)
            m_gAppPath = folder;
        Name = "tarn_bench_mesh_" + std::to_string(getpid()) + ".mb";
        Path = std::string(m_gAppPath) + "/" + Name;
        if (std::FILE* f = std::fopen(Path.c_str(), "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~RecordFile() { std::remove(Path.c_str()); }
    std::string Name;
    std::string Path;
    std::size_t Size = 0;
};

const RecordFile& recordFile()
{
    static RecordFile file;
    return file;
}

korin::video::CNullDriver* driver()
{
    static korin::video::CNullDriver* d = new korin::video::CNullDriver(nullptr);
    return d;
}

void BM_MeshBufferLoad(benchmark::State& state)
{
    const RecordFile& record = recordFile();
    for (auto _ : state)
    {
        korin::io::CReadFile* file = new korin::io::CReadFile(record.Name.c_str(), false);
        boost::intrusive_ptr<korin::scene::CMeshBuffer> buffer = korin::io::loadMB(file, false, driver());
        if (!buffer)
            state.SkipWithError("the record did not load");
        benchmark::DoNotOptimize(buffer.get());
        file->drop();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record.Size));
}
BENCHMARK(BM_MeshBufferLoad);

void BM_FreadRecord(benchmark::State& state)
{
    const RecordFile& record = recordFile();
    std::vector<std::uint8_t> bytes(record.Size);
    for (auto _ : state)
    {
        std::FILE* f = std::fopen(record.Path.c_str(), "rb");
        const std::size_t read = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record.Size));
}
BENCHMARK(BM_FreadRecord);

void BM_SphereMesh64(benchmark::State& state)
{
    for (auto _ : state)
    {
        boost::intrusive_ptr<korin::scene::CMesh> mesh =
            korin::scene::createSphereMesh(korin::video::EVAM_ALL, driver(), 1.f, 64, 64);
        benchmark::DoNotOptimize(mesh.get());
    }
}
BENCHMARK(BM_SphereMesh64);

// The same vertex positions and normals into one plain array, without buffers or indices.
void BM_PlainSphereLoop(benchmark::State& state)
{
    const unsigned x = 64, y = 64;
    std::vector<float> vertices((x + 1) * y * 6 + 12);
    for (auto _ : state)
    {
        float* v = vertices.data();
        for (unsigned j = 1; j <= y; ++j)
        {
            const double ay = j * (3.1415927 / y);
            for (unsigned i = 0; i <= x; ++i)
            {
                const double axz = i * (6.2831855 / x);
                v[0] = float(std::cos(axz) * std::sin(ay));
                v[1] = float(std::cos(ay));
                v[2] = float(std::sin(axz) * std::sin(ay));
                v[3] = v[0];
                v[4] = v[1];
                v[5] = v[2];
                v += 6;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_PlainSphereLoop);

} // namespace

BENCHMARK_MAIN();
