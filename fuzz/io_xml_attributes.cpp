// Attribute sets read from arbitrary XML, then written out and read back: untrusted group
// structure, counts and values must neither fault nor leave the set in a broken state.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLAttributesReader.h"
#include "engine/io/CXMLAttributesWriter.h"
#include "engine/io/CXMLWriter.h"

using namespace korin::io;

namespace {

void readInto(CAttributes* set, const void* data, long size)
{
    CMemoryReadFile* file = new CMemoryReadFile(const_cast<void*>(data), size, "fuzz.xml", false);
    IXMLReader* reader = createIXMLReader(file);
    file->drop();
    if (!reader)
        return;
    {
        CXMLAttributesReader attributesReader(reader, false);
        attributesReader.read(set);
    }
    reader->drop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CAttributes* set = new CAttributes();
    readInto(set, data, static_cast<long>(size));

    CMemoryWriteFile* out = new CMemoryWriteFile();
    CXMLWriter* xml = new CXMLWriter(out);
    {
        CXMLAttributesWriter writer(xml, true);
        writer.write(set);
    }
    xml->drop();

    CAttributes* again = new CAttributes();
    readInto(again, out->getBuffer(), static_cast<long>(out->getBufferSize()));
    out->drop();
    again->drop();
    set->drop();
    return 0;
}
