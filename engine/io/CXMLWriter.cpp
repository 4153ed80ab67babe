/*
 * Streams XML to a file as the calls arrive, keeping no tree. Public calls check for a null file
 * or string, then send markup through the private write functions, while character data and
 * attribute values pass through writeText for escaping. Tabs holds the depth of open elements and
 * TextWrittenLast decides whether a closing tag is indented. Callers write the header first, close
 * each non-empty element themselves and add the line breaks, since tags add none.
 */
#include "engine/io/CXMLWriter.h"

#include <cwchar>

#include "engine/io/IWriteFile.h"

namespace korin {
namespace io {

const XMLSpecialCharacters XMLWSChar[] = {
    {L'&', L"&amp;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'"', L"&quot;"}, {L'\0', nullptr}};

CXMLWriter::CXMLWriter(IWriteFile* file) : File(file), Tabs(0), TextWrittenLast(false)
{
    if (File)
        File->grab();
}

CXMLWriter::~CXMLWriter()
{
    if (File)
        File->drop();
}

// File is used unchecked here, so each caller tests it first. The shifts fix the byte order
// whatever the host's: L'A' (0x41) goes out as 41 00 00 00.
void CXMLWriter::write(const wchar_t* text, std::size_t length)
{
    if (!length)
        return;
    core::stringc bytes;
    bytes.resize(length * 4);
    for (std::size_t i = 0; i < length; ++i)
    {
        const unsigned c = static_cast<unsigned>(text[i]);
        bytes[4 * i] = static_cast<char>(c & 0xFF);
        bytes[4 * i + 1] = static_cast<char>((c >> 8) & 0xFF);
        bytes[4 * i + 2] = static_cast<char>((c >> 16) & 0xFF);
        bytes[4 * i + 3] = static_cast<char>((c >> 24) & 0xFF);
    }
    File->write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

void CXMLWriter::write(const wchar_t* text) { write(text, std::wcslen(text)); }

void CXMLWriter::writeIndentation()
{
    for (int i = 0; i < Tabs; ++i)
        write(L"\t", 1);
}

void CXMLWriter::writeXMLHeader()
{
    if (!File)
        return;
    // The byte order mark becomes FF FE 00 00, which identifies the encoding only at the very
    // start of the file.
    const wchar_t mark = 0xFEFF;
    write(&mark, 1);
    write(L"<?xml version=\"1.0\"?>");
    writeLineBreak();
    TextWrittenLast = false;
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const wchar_t* attr1Name, const wchar_t* attr1Value,
                              const wchar_t* attr2Name, const wchar_t* attr2Value, const wchar_t* attr3Name,
                              const wchar_t* attr3Value, const wchar_t* attr4Name, const wchar_t* attr4Value,
                              const wchar_t* attr5Name, const wchar_t* attr5Value)
{
    if (!File || !name)
        return;
    beginStartTag(name);
    // Each pair is tested on its own, so a null pair is skipped without ending the list.
    writeAttribute(attr1Name, attr1Value);
    writeAttribute(attr2Name, attr2Value);
    writeAttribute(attr3Name, attr3Value);
    writeAttribute(attr4Name, attr4Value);
    writeAttribute(attr5Name, attr5Value);
    endStartTag(empty);
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const stringw_list& names, const stringw_list& values)
{
    if (!File || !name)
        return;
    beginStartTag(name);
    // Names and values pair by index, and the surplus of the longer list is ignored.
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
        writeAttribute(names[i].c_str(), values[i].c_str());
    endStartTag(empty);
}

void CXMLWriter::beginStartTag(const wchar_t* name)
{
    writeIndentation();
    write(L"<");
    write(name);
}

// An empty element ends here; any other opens a level of indentation.
void CXMLWriter::endStartTag(bool empty)
{
    if (empty)
        write(L" />");
    else
    {
        write(L">");
        ++Tabs;
    }
    // Attribute values went through writeText, which set this flag; without the reset, a closing
    // tag right after would lose its indentation.
    TextWrittenLast = false;
}

void CXMLWriter::writeAttribute(const wchar_t* name, const wchar_t* value)
{
    if (!File || !name || !value)
        return;
    write(L" ");
    write(name);
    write(L"=\"");
    writeText(value);
    write(L"\"");
}

void CXMLWriter::writeComment(const wchar_t* comment)
{
    if (!File || !comment)
        return;
    write(L"<!--");
    writeText(comment);
    write(L"-->");
}

void CXMLWriter::writeClosingTag(const wchar_t* name)
{
    if (!File || !name)
        return;
    // Lowered before indenting, to match the start tag: an element opened at depth 1 left Tabs at
    // 2, and closes with one tab.
    --Tabs;
    // Text written since the last tag keeps the closing tag on its line.
    if (Tabs > 0 && !TextWrittenLast)
        writeIndentation();
    write(L"</");
    write(name);
    write(L">");
    // A document written up to a closing tag is on disk even if the writer is never released.
    File->flush();
    TextWrittenLast = false;
}

void CXMLWriter::writeText(const wchar_t* text)
{
    if (!File || !text)
        return;
    core::stringw escaped;
    for (const wchar_t* c = text; *c; ++c)
    {
        // The search stops at the zero entry, which no character of the text can equal. Each
        // source character is looked up once, so inserted ampersands are not escaped again: a<b
        // becomes a&lt;b.
        const XMLSpecialCharacters* special = XMLWSChar;
        while (special->Character && special->Character != *c)
            ++special;
        if (special->Character)
            escaped.append(special->Symbol);
        else
            escaped.push_back(*c);
    }
    write(escaped.data(), escaped.size());
    TextWrittenLast = true;
}

void CXMLWriter::writeLineBreak()
{
    if (!File)
        return;
    write(L"\n", 1);
}

} // namespace io
} // namespace korin
