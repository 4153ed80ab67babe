#pragma once
// Streaming writer of XML documents as UTF-32 little-endian text: each call appends its
// piece to the file at once. Callers place line breaks themselves; the writer only
// indents opening and closing tags by their depth.

#include <string>
#include <vector>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"

namespace korin {
namespace io {

class IXMLWriter : public IReferenceCounted
{
public:
    typedef std::vector<core::stringw, core::SAllocator<core::stringw>> stringw_list;

    // The byte-order mark and the XML declaration, then a line break.
    virtual void writeXMLHeader() = 0;

    // An opening tag (or a self-closing one when `empty`) with up to five attributes; pairs
    // with a null name or value are left out.
    virtual void writeElement(const wchar_t* name, bool empty = false, const wchar_t* attr1Name = nullptr,
                              const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
                              const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
                              const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
                              const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
                              const wchar_t* attr5Value = nullptr) = 0;

    // As above with the attributes in two lists; pairs run while both lists have entries.
    virtual void writeElement(const wchar_t* name, bool empty, const stringw_list& names,
                              const stringw_list& values) = 0;

    virtual void writeComment(const wchar_t* comment) = 0;
    virtual void writeClosingTag(const wchar_t* name) = 0;
    // Escaped character data.
    virtual void writeText(const wchar_t* text) = 0;
    virtual void writeLineBreak() = 0;
};

} // namespace io
} // namespace korin
