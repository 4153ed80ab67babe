#pragma once
// Reads an attribute set from an XML fragment: a root element holding one element per
// attribute, named by the attribute's type and carrying "name" and "value", and "group"
// elements for the set's groups.

#include "engine/io/IAttributesReader.h"
#include "engine/io/IXMLReader.h"

namespace korin {
namespace io {

class CXMLAttributesReader : public IAttributesReader
{
public:
    // Grabs the reader. `elementName` (kept, not copied) names the root element; null means
    // "attributes". With `readCurrentElementOnly` the reader must stand on the root element.
    CXMLAttributesReader(IXMLReader* reader, bool readCurrentElementOnly, const wchar_t* elementName = nullptr);
    ~CXMLAttributesReader() override;
    CXMLAttributesReader(const CXMLAttributesReader&) = delete;
    CXMLAttributesReader& operator=(const CXMLAttributesReader&) = delete;

    // Clears the set and fills it; the XML reader is left on the root's end element (or at
    // the end of the document). False when the reader is not where it must start.
    bool read(IAttributes* attributes) override;

    void readAttributeFromXML(IAttributes* attributes);

private:
    IXMLReader* Reader;
    bool ReadCurrentElementOnly;
    const wchar_t* ElementName;
};

} // namespace io
} // namespace korin
