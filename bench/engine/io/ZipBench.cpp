// Opening and reading deflated zip members against zlib's own raw inflate of the same
// streams, and member lookup in a 5,000-member archive.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CZipReader.h"
#include "tools/writers/ZipWriter.h"

using namespace korin::io;

namespace {

// Text-like bytes that deflate about as well as the game's data records.
std::string sampleData(std::size_t size, unsigned seed)
{
    // Has 14 entries, the same number as the modulus below; a word added here is never picked
    // until that modulus grows too.
    static const char* const words[] = {"soldier ", "weapon ", "clip ", "room ", "portal ", "0.25 ", "1024 ",
                                        "state ", "\n", "automat ", "x=", "y=", "true ", "false "};
    std::string out;
    unsigned state = seed;
    while (out.size() < size)
    {
        state = state * 1103515245u + 12345u;
        // The upper half of the state picks the word, because the low bits of a generator modulo
        // 2^32 repeat after very short periods; bit 0 merely alternates.
        out += words[(state >> 16) % 14];
    }
    // The longest word has 8 characters, so the loop can overshoot by up to 7 bytes; the cut gives
    // exactly the size asked for.
    out.resize(size);
    return out;
}

// Mesh-like bytes: vertex positions on a grid with a noisy height and 16-bit texture
// coordinates, which inflate slower per byte than text.
std::string meshData(std::size_t size, unsigned seed)
{
    std::string out;
    unsigned state = seed;
    for (int k = 0; out.size() < size; ++k)
    {
        state = state * 1103515245u + 12345u;
        // The grid is 64 vertices wide with a spacing of 0.5: k = 130 is column 2 of row 2, at x =
        // 1.0 and y = 1.0. The height runs from 0 to 3.996.
        const float position[3] = {static_cast<float>(k % 64) * 0.5f, static_cast<float>(k / 64) * 0.5f,
                                   static_cast<float>((state >> 16) % 1000) / 250.0f};
        // The largest value is 63 * 512 = 32256, which still fits 16 signed bits. The row wraps at
        // 64 for that reason, so row 64 starts again at 0.
        const std::int16_t uv[2] = {static_cast<std::int16_t>(k % 64 * 512), static_cast<std::int16_t>(k / 64 % 64 * 512)};
        // One vertex takes 12 + 4 = 16 bytes, so a member of 256 KiB holds 16,384 whole vertices
        // and the final resize cuts nothing.
        out.append(reinterpret_cast<const char*>(position), sizeof(position));
        out.append(reinterpret_cast<const char*>(uv), sizeof(uv));
    }
    out.resize(size);
    return out;
}

// Argument 0 of the benchmarks below: text-like members; 1: mesh-like ones.
struct DeflatedArchive
{
    explicit DeflatedArchive(bool mesh)
    {
        tarn::test::ZipWriter zip;
        for (unsigned i = 0; i < kMembers; ++i)
        {
            // A seed of its own gives each member different content. Data[i] and Streams[i] must
            // describe the same member, as the zlib benchmark sizes its output from Data[i].
            Data.push_back(mesh ? meshData(256 * 1024, i + 1) : sampleData(256 * 1024, i + 1));
            zip.addDeflated("member" + std::to_string(i) + ".bin", Data.back());
        }
        Bytes = zip.finish();
        for (const tarn::test::ZipWritten& written : zip.written())
            Streams.push_back(written.stored);
    }
    static const unsigned kMembers = 4;
    std::string Bytes;
    std::vector<std::string> Data;
    std::vector<std::string> Streams;
};

// Both archives are built on the first call, whichever argument is asked for, and live until the
// program ends. The benchmarks call this ahead of their timed loops, so the deflating is not
// measured.
const DeflatedArchive& deflatedArchive(const benchmark::State& state)
{
    static const DeflatedArchive text(false);
    static const DeflatedArchive mesh(true);
    return state.range(0) ? mesh : text;
}

// The lookups print their trace to standard output; it goes to /dev/null while measured.
class QuietStdout
{
public:
    QuietStdout()
    {
        // Flushed first, so that text already buffered still reaches the real output. Descriptor 1
        // then keeps /dev/null open by itself, and the extra descriptor can be closed.
        std::fflush(stdout);
        Saved = dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        // Flushed while descriptor 1 still points to /dev/null; otherwise the buffered trace would
        // appear once the real output is back.
        std::fflush(stdout);
        dup2(Saved, 1);
        close(Saved);
    }

private:
    int Saved;
};

void BM_ZipOpenDeflatedMembers(benchmark::State& state)
{
    const DeflatedArchive& archive = deflatedArchive(state);
    CMemoryReadFile file(const_cast<char*>(archive.Bytes.data()), static_cast<long>(archive.Bytes.size()), "bench.zip",
                         false);
    CZipReader* reader = new CZipReader(&file, true, true);
    // As large as one whole member, so a single read call can fetch it all, and shared by all
    // reads to keep its allocation out of the loop.
    std::vector<char> out(256 * 1024);
    std::int64_t bytes = 0;
    {
        QuietStdout quiet;
        for (auto _ : state)
        {
            for (int i = 0; i < reader->getFileCount(); ++i)
            {
                IReadFile* member = reader->openFile(i);
                bytes += member->read(out.data(), static_cast<unsigned>(out.size()));
                member->drop();
            }
        }
    }
    reader->drop();
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ZipOpenDeflatedMembers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibRawInflate(benchmark::State& state)
{
    const DeflatedArchive& archive = deflatedArchive(state);
    std::int64_t bytes = 0;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < archive.Streams.size(); ++i)
        {
            // The same work the reader does: a fresh output block and input copy per member.
            std::vector<char> input(archive.Streams[i].begin(), archive.Streams[i].end());
            std::vector<char> output(archive.Data[i].size());
            // The zeroed structure leaves zalloc, zfree and opaque null, which makes zlib use its
            // default allocators; inflateInit2 reads these fields.
            z_stream stream{};
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(input.size());
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            // Negative window bits select raw deflate, without zlib header or checksum, which is
            // how zip stores its members.
            inflateInit2(&stream, -MAX_WBITS);
            // One call with Z_FINISH is enough, as the whole input is present and the output has
            // the exact uncompressed size.
            inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            bytes += static_cast<std::int64_t>(stream.total_out);
            benchmark::DoNotOptimize(output.data());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ZlibRawInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZipLookupIn5000Members(benchmark::State& state)
{
    tarn::test::ZipWriter zip;
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
    {
        // 100003 is prime and larger than 5000, so the file numbers are all different. For i = 13
        // the product 102947 leaves 2944, giving data/folder13/File_2944.bin.
        names.push_back("data/folder" + std::to_string(i % 37) + "/File_" + std::to_string(i * 7919 % 100003) + ".bin");
        zip.addStored(names.back(), "x");
    }
    const std::string bytes = zip.finish();
    CMemoryReadFile file(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "lookup.zip", false);
    CZipReader* reader = new CZipReader(&file, true, true);
    std::size_t next = 0;
    int found = 0;
    {
        QuietStdout quiet;
        for (auto _ : state)
        {
            found += reader->findFile(names[next].c_str()) >= 0;
            // 2477 shares no factor with 5000, so every name is looked up once before one repeats:
            // 0, 2477, 4954, 2431 and so on, far from archive order.
            next = (next + 2477) % names.size();
        }
    }
    reader->drop();
    // Each iteration adds 1 for a hit and 0 for a miss, so one miss makes the totals differ and
    // the run reports an error.
    if (found != static_cast<int>(state.iterations()))
        state.SkipWithError("a member was not found");
}
BENCHMARK(BM_ZipLookupIn5000Members);

} // namespace

BENCHMARK_MAIN();
