// Unpacking a data file stored under a hashed name: the game's decodeLzma (from the file, and
// from bytes already in memory) against liblzma's own raw decoder on the same stream.

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/app/FileStream.h"
#include "tools/writers/PackedFileWriter.h"

namespace {

using namespace tarn::test;

// Data-record-like bytes: little-endian ints, names and floats, compressible but not trivial.
std::string payload(std::size_t size)
{
    std::string out;
    // A fixed seed gives the same bytes in every run, so the results can be compared between runs.
    unsigned seed = 12345;
    // Whole records are appended until the size is reached, and the resize below cuts the last one
    // to fit.
    while (out.size() < size)
    {
        seed = seed * 1103515245u + 12345u;
        // Takes 15 bits from the upper half of the seed, since the low bits of such a generator
        // repeat after a short cycle. The first value is 21468.
        const unsigned value = (seed >> 16) & 0x7FFF;
        out.append(reinterpret_cast<const char*>(&value), 4);
        // The remainder leaves only 97 different names, which gives the compressor repeats to
        // find. The first value, 21468, becomes "object_31_state".
        out += "object_" + std::to_string(value % 97) + "_state";
        const float f = static_cast<float>(value) / 7.0f;
        out.append(reinterpret_cast<const char*>(&f), 4);
    }
    out.resize(size);
    return out;
}

// Owns one test case: the plain bytes, their packed form, and a folder with the packed copy that
// is removed again on destruction.
struct Packed
{
    std::string original;
    std::string file;
    std::string folder;
    std::string path = "data\\bench.bin";

    // The packed form is built from the member original, which works because original is declared
    // before file and is therefore initialised first.
    explicit Packed(std::size_t size) : original(payload(size)), file(buildPackedFile(original))
    {
        // The process id and the size in the folder name keep parallel runs and the two test cases
        // apart.
        folder = (std::filesystem::temp_directory_path() /
                  ("tarn_bench_lzma_" + std::to_string(getpid()) + "_" + std::to_string(size)))
                     .string();
        std::filesystem::create_directories(folder);
        if (chdir(folder.c_str()) != 0)
            return;
        std::FILE* out = std::fopen(packedFileName(path).c_str(), "wb");
        // If the copy cannot be created, construction still finishes, and the file benchmark then
        // reports that the copy did not open.
        if (out)
        {
            std::fwrite(file.data(), 1, file.size(), out);
            std::fclose(out);
        }
    }
    ~Packed()
    {
        // The overload taking an error code does not throw on a file system error, which matters
        // in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Packed& packed(std::size_t size)
{
    // The first call builds both cases, whichever size was asked for. Each constructor changes the
    // working folder, so afterwards the process stands in the large one's folder and the folder
    // has to be set again for the chosen case.
    static Packed small(64 * 1024);
    static Packed large(4 * 1024 * 1024);
    // Up to 65,536 bytes selects the small case, anything above it the large one.
    Packed& chosen = size <= small.original.size() ? small : large;
    // Every benchmark opens the copy relative to the working folder.
    if (chdir(chosen.folder.c_str()) != 0)
        std::abort();
    return chosen;
}

void BM_DecodeLzmaFromFile(benchmark::State& state)
{
    Packed& data = packed(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        FileStream stream;
        // Comparing with the plain length shows that the stream offers the unpacked bytes and not
        // the packed ones.
        if (!stream.Open(data.path.c_str(), 1) || stream.Size() != static_cast<int>(data.original.size()))
        {
            state.SkipWithError("the packed copy did not open");
            break;
        }
        benchmark::DoNotOptimize(stream.Tell());
    }
    // Counts unpacked bytes, as the other two benchmarks do, so the three throughput figures can
    // be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.original.size()));
}

void BM_DecodeLzmaInMemory(benchmark::State& state)
{
    Packed& data = packed(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        // The unpacker allocates the buffer and the caller has to release it with delete[]. Both
        // happen within the timed pass.
        unsigned char* out = nullptr;
        int size = 0;
        if (!FileStream::UnpackPackedFile(reinterpret_cast<const unsigned char*>(data.file.data()), data.file.size(),
                                          &out, &size))
        {
            state.SkipWithError("the packed bytes did not unpack");
            break;
        }
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.original.size()));
}

// liblzma on its own: its raw LZMA1 decoder with the same properties and its own allocator,
// into an output buffer made beforehand, stopping once the output is full.
void BM_LiblzmaRawDecoder(benchmark::State& state)
{
    Packed& data = packed(static_cast<std::size_t>(state.range(0)));
    // Made once and reused by every pass, so this side does not pay for allocating its output.
    std::vector<std::uint8_t> out(data.original.size());
    lzma_options_lzma options;
    // Clears the fields not set below, among them the preset dictionary pointer. A raw stream
    // carries no header that liblzma could take the properties from, so they have to be given
    // here.
    std::memset(&options, 0, sizeof(options));
    options.dict_size = 8u * 1024u * 1024u;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    // liblzma finds the end of the filter chain by the LZMA_VLI_UNKNOWN entry.
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    for (auto _ : state)
    {
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        {
            state.SkipWithError("no decoder");
            break;
        }
        // The compressed stream starts 8 bytes into the packed file, so the pointer and the
        // remaining length both move by 8.
        stream.next_in = reinterpret_cast<const std::uint8_t*>(data.file.data()) + 8;
        stream.avail_in = data.file.size() - 8;
        stream.next_out = out.data();
        stream.avail_out = out.size();
        const lzma_ret result = lzma_code(&stream, LZMA_RUN);
        // Either result code is accepted, because the decoder may fill the output before it has
        // seen an end of stream. No room left in the output means that every plain byte was
        // produced.
        const bool full = (result == LZMA_OK || result == LZMA_STREAM_END) && stream.avail_out == 0;
        // Called before the check, so the decoder's memory is released on the failing path too.
        lzma_end(&stream);
        if (!full)
        {
            state.SkipWithError("the stream did not decode");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Compares the output of the last pass, after the timing has ended.
    if (std::memcmp(out.data(), data.original.data(), out.size()) != 0)
        state.SkipWithError("liblzma decoded other bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.original.size()));
}

BENCHMARK(BM_DecodeLzmaFromFile)->Arg(64 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLzmaInMemory)->Arg(64 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiblzmaRawDecoder)->Arg(64 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
