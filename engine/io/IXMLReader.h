#pragma once
// The engine's pull parser for XML documents: the caller reads one node at a time
// and inspects it. No tree, no validation, no namespaces, no DTD processing.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace io {

class IReadFile;

enum E_XML_NODE_TYPE
{
    XML_NODE_NONE = 0,
    // An opening tag, also one that closes itself.
    XML_NODE_ELEMENT = 1,
    // A closing tag, or the end reported after a self-closing element.
    XML_NODE_ELEMENT_END = 2,
    XML_NODE_TEXT = 3,
    // "<!" not followed by "[": comments, and declarations such as a document type.
    XML_NODE_COMMENT = 4,
    XML_NODE_CDATA = 5,
    // "<?": the XML declaration and processing instructions.
    XML_NODE_INSTRUCTION = 6
};

enum E_XML_TEXT_FORMAT
{
    XML_TEXT_ASCII = 0,
    XML_TEXT_UTF8 = 1,
    XML_TEXT_UTF16_BE = 2,
    XML_TEXT_UTF16_LE = 3,
    XML_TEXT_UTF32_BE = 4,
    XML_TEXT_UTF32_LE = 5
};

// Where a reader loads its document from; used only while the reader is being created.
class IFileReadCallBack
{
public:
    virtual ~IFileReadCallBack() {}
    // Reads up to `sizeToRead` bytes; returns the number of bytes read.
    virtual int read(void* buffer, int sizeToRead) = 0;
    // The total size in bytes; negative when unknown.
    virtual int getSize() = 0;
};

// The reader of documents whose characters are `char_type` (char: bytes; wchar_t: UTF-32 units).
// Every returned string points into the reader and stays valid until the next read.
template <class char_type, class super_class>
class IKorinXMLReader : public super_class
{
public:
    // Moves to the next node; false when there is none.
    virtual bool read() = 0;
    // Reads until an element node (true) or the end of the document (false).
    virtual bool readToNextElement() = 0;
    virtual int getNodeType() const = 0;
    // Attributes of the current element (also while on a text, comment or CDATA node after it).
    virtual int getAttributeCount() const = 0;
    virtual const char_type* getAttributeName(int index) const = 0;
    virtual const char_type* getAttributeValue(int index) const = 0;
    // First attribute of that exact name; null when absent.
    virtual const char_type* getAttributeValue(const char_type* name) const = 0;
    // As getAttributeValue, but "" when absent.
    virtual const char_type* getAttributeValueSafe(const char_type* name) const = 0;
    virtual int getAttributeValueAsInt(const char_type* name) const = 0;
    virtual int getAttributeValueAsInt(int index) const = 0;
    virtual float getAttributeValueAsFloat(const char_type* name) const = 0;
    virtual float getAttributeValueAsFloat(int index) const = 0;
    // Element name for element nodes, the text for text, comment and CDATA nodes.
    virtual const char_type* getNodeName() const = 0;
    virtual const char_type* getNodeData() const = 0;
    virtual bool isEmptyElement() const = 0;
    virtual int getSourceFormat() const = 0;
    virtual int getParserFormat() const = 0;
};

typedef IKorinXMLReader<wchar_t, IReferenceCounted> IXMLReader;
typedef IKorinXMLReader<char, IReferenceCounted> IXMLReaderUTF8;

// A reader over the whole file, loaded now; null for a null file. The reader keeps no
// reference to the file. A file that cannot be read gives a reader without nodes.
IXMLReader* createIXMLReader(IReadFile* file);
IXMLReaderUTF8* createIXMLReaderUTF8(IReadFile* file);

} // namespace io
} // namespace korin
