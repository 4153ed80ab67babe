/*
 * Checks the XML writer by letting it write into a memory file and comparing the exact bytes.
 * Expected output is written as a wide literal, which utf32le() turns into four bytes per
 * character. Most tests use a fixture that creates and drops the file and writer around each test.
 * The last test hands the written bytes to the XML reader and expects the original values back.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/IXMLReader.h"

using namespace korin::io;

namespace {

// The UTF-32 little-endian bytes of a wide text.
std::string utf32le(const std::wstring& text)
{
    // Least significant byte first: U+263A becomes 3A 26 00 00. No byte-order mark is added,
    // because only writeXMLHeader() is expected to write one.
    std::string out;
    for (wchar_t c : text)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((static_cast<unsigned>(c) >> (8 * i)) & 0xFF));
    return out;
}

class XMLWriterTest : public ::testing::Test
{
protected:
    XMLWriterTest() : File(new CMemoryWriteFile()), Writer(new CXMLWriter(File)) {}
    ~XMLWriterTest() override
    {
        // The fixture holds its own reference to each object and gives up the writer before the
        // file it writes to.
        Writer->drop();
        File->drop();
    }

    std::string written() const
    {
        // The length is passed explicitly because nearly every UTF-32 character contains zero
        // bytes, which would end a plain C string.
        return std::string(static_cast<const char*>(File->getBuffer()), File->getBufferSize());
    }

    // Must stay declared before Writer: members are initialised in this order, and the writer's
    // constructor takes the file.
    CMemoryWriteFile* File;
    CXMLWriter* Writer;
};

} // namespace

TEST_F(XMLWriterTest, HeaderElementsAndLineBreaksAsBytes)
{
    Writer->writeXMLHeader();
    Writer->writeElement(L"a");
    Writer->writeLineBreak();
    Writer->writeElement(L"b", true, L"x", L"1");
    Writer->writeLineBreak();
    Writer->writeClosingTag(L"a");
    Writer->writeLineBreak();

    // The count of 4 keeps the two zero bytes of the mark; without it the string would stop after
    // FF FE.
    const std::string expected = std::string("\xFF\xFE\x00\x00", 4) +
                                 utf32le(L"<?xml version=\"1.0\"?>\n<a>\n\t<b x=\"1\" />\n</a>\n");
    EXPECT_EQ(written(), expected);
}

TEST_F(XMLWriterTest, ValuesAndCommentsAreEscaped)
{
    Writer->writeElement(L"e", true, L"v", L"<&\"'>");
    Writer->writeComment(L"a<b");
    Writer->writeText(L"x & y");
    // The apostrophe stays as it is, since values are written between double quotes.
    EXPECT_EQ(written(), utf32le(L"<e v=\"&lt;&amp;&quot;'&gt;\" /><!--a&lt;b-->x &amp; y"));
}

TEST_F(XMLWriterTest, IndentationOfClosingTags)
{
    // An empty child does not open a level: the parent's closing tag at depth 0 has no tab.
    Writer->writeElement(L"p");
    Writer->writeElement(L"c", true);
    Writer->writeClosingTag(L"p");
    // Tabs follow the depth, not the line breaks: the child at depth 1 gets one even on the same
    // line.
    EXPECT_EQ(written(), utf32le(L"<p>\t<c /></p>"));
}

TEST(XMLWriter, TextSuppressesTheClosingTagIndentation)
{
    struct Case
    {
        bool lineBreak;
        const wchar_t* expected;
    };
    // Text before a closing tag leaves out that tag's tabs, so that no blanks are added to the
    // content, and a line break in between does not bring them back. It applies to c alone: the
    // closing tag of b is indented again.
    const Case cases[] = {
        {false, L"<a>\t<b>\t\t<c>hi</c>\t</b></a>"},
        {true, L"<a>\t<b>\t\t<c>hi\n</c>\t</b></a>"},
    };
    for (const Case& c : cases)
    {
        CMemoryWriteFile* file = new CMemoryWriteFile();
        CXMLWriter* writer = new CXMLWriter(file);
        writer->writeElement(L"a");
        writer->writeElement(L"b");
        writer->writeElement(L"c");
        writer->writeText(L"hi");
        if (c.lineBreak)
            writer->writeLineBreak();
        writer->writeClosingTag(L"c");
        writer->writeClosingTag(L"b");
        writer->writeClosingTag(L"a");
        EXPECT_EQ(std::string(static_cast<const char*>(file->getBuffer()), file->getBufferSize()), utf32le(c.expected))
            << c.lineBreak;
        writer->drop();
        file->drop();
    }
}

TEST_F(XMLWriterTest, ListFormPairsWhileBothListsHaveEntries)
{
    IXMLWriter::stringw_list names;
    IXMLWriter::stringw_list values;
    names.push_back(L"n0");
    names.push_back(L"n1");
    names.push_back(L"n2");
    values.push_back(L"v0");
    values.push_back(L"v1");
    // There are three names but two values, so n2 is left out.
    Writer->writeElement(L"e", true, names, values);
    // A pair with a null half is skipped without ending the list: "a" lacks a value, "b" lacks a
    // name, and only the third pair is written.
    Writer->writeElement(L"f", true, L"a", nullptr, nullptr, L"b", L"c", L"3");
    EXPECT_EQ(written(), utf32le(L"<e n0=\"v0\" n1=\"v1\" /><f c=\"3\" />"));
}

TEST_F(XMLWriterTest, NullArgumentsWriteNothing)
{
    Writer->writeElement(nullptr);
    Writer->writeClosingTag(nullptr);
    Writer->writeText(nullptr);
    Writer->writeComment(nullptr);
    Writer->writeAttribute(L"a", nullptr);
    EXPECT_EQ(File->getBufferSize(), 0u);
    // The null closing tag changed no depth: the next element is not indented.
    Writer->writeElement(L"x", true);
    EXPECT_EQ(written(), utf32le(L"<x />"));
}

TEST(XMLWriter, WithoutAFileEveryCallIsAccepted)
{
    CXMLWriter* writer = new CXMLWriter(nullptr);
    writer->writeXMLHeader();
    writer->writeElement(L"a", false, L"x", L"1");
    writer->writeAttribute(L"y", L"2");
    writer->writeText(L"t");
    writer->writeComment(L"c");
    writer->writeLineBreak();
    writer->writeClosingTag(L"a");
    writer->drop();
}

TEST_F(XMLWriterTest, WrittenDocumentsReadBack)
{
    Writer->writeXMLHeader();
    // Holds characters that are escaped on writing and must be decoded again on reading.
    Writer->writeElement(L"root", false, L"title", L"R&D <\"x\">");
    Writer->writeLineBreak();
    Writer->writeComment(L" note ");
    Writer->writeElement(L"leaf", true, L"v", L"\x263A");
    Writer->writeClosingTag(L"root");

    std::string bytes = written();
    CMemoryReadFile* file = new CMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "doc.xml", false);
    IXMLReader* reader = createIXMLReader(file);
    // The reader has loaded the text by now, so every read() below works without this reference to
    // the file.
    file->drop();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->getSourceFormat(), XML_TEXT_UTF32_LE);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), XML_NODE_INSTRUCTION);
    ASSERT_TRUE(reader->read());
    EXPECT_STREQ(reader->getNodeName(), L"root");
    EXPECT_STREQ(reader->getAttributeValue(L"title"), L"R&D <\"x\">");
    // The line break after the root tag is too short a blank text to become a node, so the comment
    // comes next.
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), XML_NODE_COMMENT);
    EXPECT_STREQ(reader->getNodeName(), L" note ");
    ASSERT_TRUE(reader->read());
    EXPECT_STREQ(reader->getNodeName(), L"leaf");
    EXPECT_STREQ(reader->getAttributeValue(L"v"), L"\x263A");
    // This end belongs to the self-closing leaf; the next one is the root's.
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), XML_NODE_ELEMENT_END);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), XML_NODE_ELEMENT_END);
    EXPECT_STREQ(reader->getNodeName(), L"root");
    EXPECT_FALSE(reader->read());
    reader->drop();
}
