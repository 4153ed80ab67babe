#pragma once

#include "engine/io/IXMLWriter.h"

namespace korin {
namespace io {

class IWriteFile;

// Escapes of character data and attribute values: pairs of a character and its text,
// ended by a pair of zeros.
struct XMLSpecialCharacters
{
    wchar_t Character;
    const wchar_t* Symbol;
};
extern const XMLSpecialCharacters XMLWSChar[];

class CXMLWriter : public IXMLWriter
{
public:
    // Grabs the file; a null file makes a writer that accepts every call and writes nothing.
    explicit CXMLWriter(IWriteFile* file);
    ~CXMLWriter() override;

    void writeXMLHeader() override;
    void writeElement(const wchar_t* name, bool empty = false, const wchar_t* attr1Name = nullptr,
                      const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
                      const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
                      const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
                      const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
                      const wchar_t* attr5Value = nullptr) override;
    void writeElement(const wchar_t* name, bool empty, const stringw_list& names, const stringw_list& values) override;
    void writeComment(const wchar_t* comment) override;
    void writeClosingTag(const wchar_t* name) override;
    void writeText(const wchar_t* text) override;
    void writeLineBreak() override;

    void writeAttribute(const wchar_t* name, const wchar_t* value);

private:
    // Writes the characters as UTF-32 little-endian, in one write.
    void write(const wchar_t* text, std::size_t length);
    void write(const wchar_t* text);
    void writeIndentation();
    // An element's start tag up to its attributes, and what follows them.
    void beginStartTag(const wchar_t* name);
    void endStartTag(bool empty);

    IWriteFile* File;
    int Tabs;
    bool TextWrittenLast;
};

} // namespace io
} // namespace korin
