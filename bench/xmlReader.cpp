// Pull parsing of a generated 1 MB attribute document: the reader is created over the
// bytes (loading and conversion included) and read to its end. Narrow and wide readers,
// the wide one over UTF-32 (parsed in place) and over plain bytes (converted first).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/io/CXMLReaderImpl.h"
#include "tools/writers/XMLText.h"

namespace {

// Borrows the string rather than copying it, so the string must outlive the callback. The
// benchmarks pass function-local statics, which do.
class BytesCallback : public korin::io::IFileReadCallBack
{
public:
    explicit BytesCallback(const std::string& bytes) : Bytes(bytes) {}
    int read(void* buffer, int size) override
    {
        // Clamps the request to the document's size. No read position is kept, so a second call
        // would deliver the same bytes from the start again.
        const int n = size < static_cast<int>(Bytes.size()) ? size : static_cast<int>(Bytes.size());
        std::memcpy(buffer, Bytes.data(), n);
        return n;
    }
    int getSize() override { return static_cast<int>(Bytes.size()); }

private:
    const std::string& Bytes;
};

std::string makeDocument()
{
    std::string text = "<?xml version=\"1.0\"?>\n<attributes>\n";
    int i = 0;
    // The size is tested only between groups, so the text ends slightly past 1,048,576 bytes with
    // its last group closed.
    while (text.size() < (1u << 20))
    {
        text += "\t<group name=\"node" + std::to_string(i) + "\">\n";
        text += "\t\t<vector3d name=\"Position\" value=\"1.5, -2.25, " + std::to_string(i) + "\" />\n";
        // The &amp; puts an entity reference into one attribute value per group.
        text += "\t\t<string name=\"Name\" value=\"crate &amp; barrel " + std::to_string(i) + "\" />\n";
        text += "\t\t<bool name=\"Visible\" value=\"true\" />\n";
        text += "\t\t<!-- generated -->\n\t</group>\n";
        ++i;
    }
    return text + "</attributes>\n";
}

template <class char_type>
void readDocument(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state)
    {
        // Declared before the reader that takes its address, so it is destroyed after it.
        BytesCallback callback(bytes);
        korin::io::CXMLReaderImpl<char_type, korin::IReferenceCounted> reader(&callback);
        int nodes = 0;
        while (reader.read())
        {
            benchmark::DoNotOptimize(reader.getAttributeValue(0));
            ++nodes;
        }
        benchmark::DoNotOptimize(nodes);
    }
    // Counts encoded input bytes. UTF-32 spends four bytes on each ASCII character, so equal bytes
    // per second there means a quarter of the characters.
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes.size()));
}

void BM_XMLReaderNarrow(benchmark::State& state)
{
    // Static because the library may call this function several times while choosing an iteration
    // count; the document is built once, outside the timed loop.
    static const std::string bytes = makeDocument();
    readDocument<char>(state, bytes);
}

void BM_XMLReaderWideFromUTF32(benchmark::State& state)
{
    static const std::string bytes = tarn::test::encodeXML(makeDocument(), tarn::test::XMLEncoding::Utf32LEMark);
    readDocument<wchar_t>(state, bytes);
}

void BM_XMLReaderWideFromBytes(benchmark::State& state)
{
    static const std::string bytes = makeDocument();
    readDocument<wchar_t>(state, bytes);
}

} // namespace

BENCHMARK(BM_XMLReaderNarrow);
BENCHMARK(BM_XMLReaderWideFromUTF32);
BENCHMARK(BM_XMLReaderWideFromBytes);
BENCHMARK_MAIN();
