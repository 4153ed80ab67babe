#pragma once
// Writes an attribute set as an XML fragment that CXMLAttributesReader reads back.

#include "engine/io/IAttributesWriter.h"
#include "engine/io/IXMLWriter.h"

namespace korin {
namespace io {

class CXMLAttributesWriter : public IAttributesWriter
{
public:
    // Grabs the writer. `elementName` (kept, not copied) names the root element; null means
    // "attributes". With `writeXMLHeader` the document header comes first.
    CXMLAttributesWriter(IXMLWriter* writer, bool writeXMLHeader, const wchar_t* elementName = nullptr);
    ~CXMLAttributesWriter() override;
    CXMLAttributesWriter(const CXMLAttributesWriter&) = delete;
    CXMLAttributesWriter& operator=(const CXMLAttributesWriter&) = delete;

    bool write(IAttributes* attributes) override;

    // The set's current group: its attributes, then its child groups.
    void writeGroup(IAttributes* attributes);

private:
    IXMLWriter* Writer;
    bool WriteXMLHeader;
    const wchar_t* ElementName;
};

} // namespace io
} // namespace korin
