// The XML reader over arbitrary bytes: both reader widths, every node, every attribute
// accessor. Whatever the encoding the bytes suggest, no scan may leave the loaded text.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/io/CXMLReaderImpl.h"

namespace {

// Feeds the input to the XML reader through a memory callback, once with char and once with
// wchar_t as the text type. For each node readAll asks for the name and the attributes, by index
// and by name, and ignores the answers, since only the reads matter. The callback borrows the
// input and must not outlive it.
class BytesCallback : public korin::io::IFileReadCallBack
{
public:
    BytesCallback(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
    // No position is kept: each call copies from the first byte, so the whole text has to be
    // fetched in one call.
    int read(void* buffer, int size) override
    {
        const std::size_t n = static_cast<std::size_t>(size) < Size ? static_cast<std::size_t>(size) : Size;
        // An empty input may come with a null pointer, which memcpy must not be given.
        if (n)
            std::memcpy(buffer, Data, n);
        return static_cast<int>(n);
    }
    int getSize() override { return static_cast<int>(Size); }

private:
    const std::uint8_t* Data;
    std::size_t Size;
};

template <class char_type>
void readAll(const std::uint8_t* data, std::size_t size)
{
    BytesCallback callback(data, size);
    korin::io::CXMLReaderImpl<char_type, korin::IReferenceCounted>* reader =
        new korin::io::CXMLReaderImpl<char_type, korin::IReferenceCounted>(&callback);
    if (!reader)
        return;
    // Spelled out by character so that it compiles for both widths.
    const char_type name[] = {'n', 'a', 'm', 'e', 0};
    // Stops after 99,999 nodes, should read never report the end.
    int guard = 0;
    while (reader->read() && ++guard < 100000)
    {
        (void)reader->getNodeName();
        const int count = reader->getAttributeCount();
        // Runs from -1 to count, one step outside the valid indices at either end.
        for (int i = -1; i <= count; ++i)
        {
            (void)reader->getAttributeName(i);
            (void)reader->getAttributeValueAsFloat(i);
            (void)reader->getAttributeValueAsInt(i);
        }
        (void)reader->getAttributeValueSafe(name);
        (void)reader->getAttributeValueAsInt(name);
    }
    reader->drop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    readAll<char>(data, size);
    readAll<wchar_t>(data, size);
    return 0;
}
