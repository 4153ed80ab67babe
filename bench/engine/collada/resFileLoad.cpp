// Loading and relocating a 32 MB resource file with 500 000 pointer slots (records in the body
// pointing into a removable chunk), against one fread of the same bytes into one buffer. The
// file is written once with the resource-file writer into the temporary folder.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "engine/collada/ResFile.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

namespace {

constexpr std::uint32_t Slots = 500000;
constexpr std::uint32_t ChunkBytes = 28u << 20;

// A reader over a stdio file, as plain as the reference.
class StdioReader : public korin::res::FileReader
{
public:
    explicit StdioReader(std::FILE* file) : File(file) {}
    long tell() override { return std::ftell(File); }
    long read(void* buffer, unsigned long size) override { return static_cast<long>(std::fread(buffer, 1, size, File)); }
    bool seek(long offset, bool relative) override { return std::fseek(File, offset, relative ? SEEK_CUR : SEEK_SET) == 0; }
    long getSize() override
    {
        const long at = std::ftell(File);
        std::fseek(File, 0, SEEK_END);
        const long size = std::ftell(File);
        std::fseek(File, at, SEEK_SET);
        return size;
    }

private:
    std::FILE* File;
};

// The file goes with the object at exit. (A handler registered with atexit from inside the
// initialiser would run after the name's own destruction and remove nothing.)
struct BenchFile
{
    std::string Path;
    ~BenchFile() { std::remove(Path.c_str()); }
};

const std::string& benchFile()
{
    static const BenchFile file = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string name = std::string(folder && *folder ? folder : "/tmp") + "/tarn_bench_res_" +
                           std::to_string(static_cast<long>(getpid())) + ".bdae";
        tarn::test::ResourceFileWriter writer;
        tarn::test::BdaeLoc data = writer.chunk(std::string(ChunkBytes, '\x5A'));
        tarn::test::BdaeLoc records = writer.alloc(8 * Slots);
        for (std::uint32_t i = 0; i < Slots; ++i)
        {
            writer.ptr(records + 8 * i, data + (i * 56u) % ChunkBytes);
            writer.u32(records + 8 * i + 4, i);
        }
        tarn::test::writeBytes(name, writer.finish());
        // A prvalue: no copy whose end would remove the file early.
        return BenchFile{name};
    }();
    return file.Path;
}

void BM_ResFileLoadAndRelocate(benchmark::State& state)
{
    const std::string& path = benchFile();
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        StdioReader reader(file);
        korin::res::File loaded;
        const int result = loaded.Init(&reader);
        std::fclose(file);
        if (result != 0)
        {
            state.SkipWithError("the file did not load");
            break;
        }
        benchmark::DoNotOptimize(loaded.imageData());
    }
    state.counters["slots/s"] = benchmark::Counter(double(Slots) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FreadWholeFile(benchmark::State& state)
{
    const std::string& path = benchFile();
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        char* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
        const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), file);
        std::fclose(file);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
        if (got != static_cast<std::size_t>(size))
        {
            state.SkipWithError("short read");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_ResFileLoadAndRelocate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
