/*
 * Feeds XML documents from memory to the reader and compares what it reports, mostly once with
 * char and once with wchar_t as the character type. Text becomes bytes through encodeXML() or
 * encodeUnits(), MemoryCallback hands them to a CXMLReaderImpl, and nodes() drains the reader into
 * strings such as "1:a[x=1;]/" that are compared with literal lists. Tests that need more than
 * that list call read() themselves and query the current node after each step. Every callback is
 * created before the reader that uses it and stays alive at least as long.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/io/CXMLReaderImpl.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IXMLReader.h"
#include "tools/writers/XMLText.h"

using namespace korin::io;
using tarn::test::XMLEncoding;
using tarn::test::encodeXML;

namespace {

// A document handed to a reader straight from memory, with an optional lie about its size.
class MemoryCallback : public IFileReadCallBack
{
public:
    // The default -2 asks for the true length, which leaves -1 free to stand for a failing size.
    // Any other value is reported as given, so ("<a/>", 100) claims 100 bytes while holding 4.
    explicit MemoryCallback(const std::string& bytes, int reportedSize = -2)
        : Bytes(bytes), Size(reportedSize == -2 ? static_cast<int>(bytes.size()) : reportedSize)
    {
    }
    int read(void* buffer, int size) override
    {
        // A request for more than the document holds is cut to its length: 100 bytes asked of
        // "<a/>" copy and return 4. No position is kept, so a second call would start again at the
        // first byte.
        const int n = size < static_cast<int>(Bytes.size()) ? size : static_cast<int>(Bytes.size());
        // A negative count would turn into a huge size_t inside memcpy, so it skips the copy and
        // is only returned.
        if (n > 0)
            std::memcpy(buffer, Bytes.data(), n);
        return n;
    }
    int getSize() override { return Size; }

private:
    // Held by value because several tests pass a temporary string that is gone once the
    // constructor returns.
    std::string Bytes;
    int Size;
};

// Reduces either character type to bytes so that both readers can be compared with the same
// literals; a null pointer gives an empty string. A sign-extended 0xFFFFFFE9 becomes 0xE9, and
// U+263A would become ':', so tests that care about the upper bits compare wide strings directly.
template <class char_type>
std::string narrow(const char_type* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(static_cast<unsigned>(*text) & 0xFF));
    return out;
}

template <class char_type>
std::basic_string<char_type> widen(const char* text)
{
    std::basic_string<char_type> out;
    for (; *text; ++text)
        out.push_back(static_cast<char_type>(*text));
    return out;
}

// Every node of a document as "type:name" with the element's attributes in brackets.
template <class char_type>
std::vector<std::string> nodes(IKorinXMLReader<char_type, korin::IReferenceCounted>* reader)
{
    std::vector<std::string> out;
    while (reader->read())
    {
        // The type is printed as its number, so the literals in the tests depend on the enum
        // values: 1 is an element, 2 its end, 3 text, 4 a comment or other "<!" construct, 5 CDATA
        // and 6 a "<?" instruction.
        std::string line = std::to_string(reader->getNodeType()) + ":" + narrow(reader->getNodeName());
        if (reader->getNodeType() == XML_NODE_ELEMENT)
        {
            line += "[";
            for (int i = 0; i < reader->getAttributeCount(); ++i)
                line += narrow(reader->getAttributeName(i)) + "=" + narrow(reader->getAttributeValue(i)) + ";";
            // The trailing slash records isEmptyElement(). A self-closing tag therefore shows up
            // as "1:a[]/" followed by its own end node "2:a".
            line += reader->isEmptyElement() ? "]/" : "]";
        }
        out.push_back(line);
    }
    // Reading past the end stays at the end.
    EXPECT_FALSE(reader->read());
    return out;
}

template <class char_type>
std::vector<std::string> parse(const std::string& bytes)
{
    MemoryCallback callback(bytes);
    // Allocated with new because the reader is reference counted; the drop() below gives up the
    // only reference, after nodes() has copied everything into strings.
    CXMLReaderImpl<char_type, korin::IReferenceCounted>* reader =
        new CXMLReaderImpl<char_type, korin::IReferenceCounted>(&callback);
    std::vector<std::string> out = nodes(reader);
    reader->drop();
    return out;
}

// Pure ASCII, so the narrow reader loses nothing in any encoding. It mixes both quote styles,
// known, unknown and numeric entities, and a CDATA section whose markup and entity must come
// through untouched.
const char* const Document =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE scene>\n"
    "<scene name=\"level &amp; one\" mode='fast'>\n"
    "\t<!-- the lights -->\n"
    "\t<light kind=\"point\" range=\"1.5e2\"/>\n"
    "\t<mesh file=\"a&lt;b.bdae\" />\n"
    "\t<text>Fish &amp; chips &foo; &#65;</text>\n"
    "\t<code><![CDATA[if (a<b) x = \"&amp;\";]]></code>\n"
    "   \n"
    "</scene>\n";

// Line breaks with one tab between tags give no node, while the five blank characters before the
// closing scene tag do. The DOCTYPE is cut like a comment, two characters at each end: "DOCTYPE
// scene" becomes "CTYPE sce".
const std::vector<std::string> DocumentNodes = {
    "6:",
    "4:CTYPE sce",
    "1:scene[name=level & one;mode=fast;]",
    "4: the lights ",
    "1:light[kind=point;range=1.5e2;]/",
    "2:light",
    "1:mesh[file=a<b.bdae;]/",
    "2:mesh",
    "1:text[]",
    "3:Fish & chips &foo; &#65;",
    "2:text",
    "1:code[]",
    "5:if (a<b) x = \"&amp;\";",
    "2:code",
    "3:\n   \n",
    "2:scene",
};

// The encodings the reader recognises: bytes, and 16- or 32-bit units behind a byte-order mark.
const XMLEncoding MarkedEncodings[] = {
    XMLEncoding::Ascii,       XMLEncoding::Utf16LEMark, XMLEncoding::Utf16BEMark,
    XMLEncoding::Utf32LEMark, XMLEncoding::Utf32BEMark,
};

// Includes the unmarked encodings, whose nodes differ from the list above. They serve only the
// truncation test, which does not compare nodes.
const XMLEncoding AllEncodings[] = {
    XMLEncoding::Ascii,       XMLEncoding::Utf8Mark,    XMLEncoding::Utf16LE,     XMLEncoding::Utf16LEMark,
    XMLEncoding::Utf16BE,     XMLEncoding::Utf16BEMark, XMLEncoding::Utf32LE,     XMLEncoding::Utf32LEMark,
    XMLEncoding::Utf32BE,     XMLEncoding::Utf32BEMark,
};

} // namespace

TEST(XMLReader, EveryEncodingGivesTheSameNodes)
{
    // Narrow and wide results are held against the same list, so a difference between encodings or
    // between character types fails here, with the encoding's number in the message.
    for (XMLEncoding encoding : MarkedEncodings)
    {
        const std::string bytes = encodeXML(Document, encoding);
        EXPECT_EQ(parse<char>(bytes), DocumentNodes) << "narrow, encoding " << static_cast<int>(encoding);
        EXPECT_EQ(parse<wchar_t>(bytes), DocumentNodes) << "wide, encoding " << static_cast<int>(encoding);
    }
}

// A UTF-8 mark is no mark to the reader: its three bytes are text before the first tag.
TEST(XMLReader, UTF8MarkIsReadAsThreeCharacters)
{
    const std::string bytes = encodeXML("<a/>", XMLEncoding::Utf8Mark);
    EXPECT_EQ(parse<char>(bytes), (std::vector<std::string>{"3:\xEF\xBB\xBF", "1:a[]/", "2:a"}));

    // The wide result is checked by hand because narrow() would strip the upper bits this part is
    // about.
    MemoryCallback callback(bytes);
    CXMLReaderImpl<wchar_t, korin::IReferenceCounted> wide(&callback);
    EXPECT_EQ(wide.getSourceFormat(), XML_TEXT_ASCII);
    ASSERT_TRUE(wide.read());
    EXPECT_EQ(wide.getNodeType(), XML_NODE_TEXT);
    const std::wstring text = wide.getNodeName();
    // Each byte is widened as a signed char: 0xEF is -17, which as a 32-bit wchar_t is 0xFFFFFFEF.
    EXPECT_EQ(text, (std::wstring{static_cast<wchar_t>(0xFFFFFFEF), static_cast<wchar_t>(0xFFFFFFBB),
                                  static_cast<wchar_t>(0xFFFFFFBF)}));
}

TEST(XMLReader, SourceAndParserFormats)
{
    struct Case
    {
        XMLEncoding encoding;
        int format;
    };
    const Case cases[] = {
        // Without one of the four marks a document is bytes, whatever zero bytes it holds.
        {XMLEncoding::Ascii, XML_TEXT_ASCII},          {XMLEncoding::Utf8Mark, XML_TEXT_ASCII},
        {XMLEncoding::Utf16LE, XML_TEXT_ASCII},        {XMLEncoding::Utf16LEMark, XML_TEXT_UTF16_LE},
        {XMLEncoding::Utf16BE, XML_TEXT_ASCII},        {XMLEncoding::Utf16BEMark, XML_TEXT_UTF16_BE},
        {XMLEncoding::Utf32LE, XML_TEXT_ASCII},        {XMLEncoding::Utf32LEMark, XML_TEXT_UTF32_LE},
        {XMLEncoding::Utf32BE, XML_TEXT_ASCII},        {XMLEncoding::Utf32BEMark, XML_TEXT_UTF32_BE},
    };
    for (const Case& c : cases)
    {
        MemoryCallback callback(encodeXML("<a/>", c.encoding));
        CXMLReaderImpl<char, korin::IReferenceCounted> narrowReader(&callback);
        MemoryCallback callback2(encodeXML("<a/>", c.encoding));
        CXMLReaderImpl<wchar_t, korin::IReferenceCounted> wideReader(&callback2);
        EXPECT_EQ(narrowReader.getSourceFormat(), c.format) << static_cast<int>(c.encoding);
        EXPECT_EQ(wideReader.getSourceFormat(), c.format) << static_cast<int>(c.encoding);
        // The parser format depends on the character type alone, so it is the same for every row,
        // while the source format follows the mark.
        EXPECT_EQ(narrowReader.getParserFormat(), XML_TEXT_UTF8);
        EXPECT_EQ(wideReader.getParserFormat(), XML_TEXT_UTF32_LE);
    }
}

TEST(XMLReader, SelfClosingElementsReportTheirEnd)
{
    // The slash comes directly after the name, after a blank and after an attribute value, three
    // places where the scan for the end of the tag can meet it.
    const char* documents[] = {"<a/>", "<a />", "<a x=\"1\"/>"};
    for (const char* document : documents)
    {
        MemoryCallback callback(document);
        CXMLReaderImpl<char, korin::IReferenceCounted> reader(&callback);
        ASSERT_TRUE(reader.read());
        EXPECT_EQ(reader.getNodeType(), XML_NODE_ELEMENT);
        EXPECT_STREQ(reader.getNodeName(), "a");
        EXPECT_TRUE(reader.isEmptyElement());
        // This second read() consumes no further markup: the end node is made up from the same
        // tag. It keeps the name but must clear the empty flag and the attributes, or callers
        // would handle the element twice.
        ASSERT_TRUE(reader.read());
        EXPECT_EQ(reader.getNodeType(), XML_NODE_ELEMENT_END);
        EXPECT_STREQ(reader.getNodeName(), "a");
        EXPECT_FALSE(reader.isEmptyElement());
        EXPECT_EQ(reader.getAttributeCount(), 0);
        EXPECT_FALSE(reader.read());
    }
}

TEST(XMLReader, TextNodesAndWhiteSpace)
{
    struct Case
    {
        const char* document;
        std::vector<std::string> nodes;
    };
    // Two blanks between tags vanish and three make a node, but a single visible character keeps a
    // short text such as " a". The five named entities are replaced in one pass, so "&amp;amp;"
    // yields "&amp;" and is not decoded again. Unknown, numeric and unfinished entities stay as
    // written.
    const Case cases[] = {
        {"<x>  </x>", {"1:x[]", "2:x"}},
        {"<x>   </x>", {"1:x[]", "3:   ", "2:x"}},
        {"<x> a</x>", {"1:x[]", "3: a", "2:x"}},
        {"<x>a&amp;b</x>", {"1:x[]", "3:a&b", "2:x"}},
        {"<x>&lt;b</x>", {"1:x[]", "3:<b", "2:x"}},
        {"<x>&foo;&#65;</x>", {"1:x[]", "3:&foo;&#65;", "2:x"}},
        {"<x>x&</x>", {"1:x[]", "3:x&", "2:x"}},
        {"<x>&quot;&apos;&gt;&amp;amp;</x>", {"1:x[]", "3:\"'>&amp;", "2:x"}},
        {"<x>&amp</x>", {"1:x[]", "3:&amp", "2:x"}},
        // Character data after the last tag is not a node.
        {"<x/>trailing", {"1:x[]/", "2:x"}},
        {"no tags at all", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(parse<char>(c.document), c.nodes) << c.document;
        EXPECT_EQ(parse<wchar_t>(c.document), c.nodes) << c.document;
    }
}

TEST(XMLReader, MarkupConstructs)
{
    struct Case
    {
        const char* document;
        std::vector<std::string> nodes;
    };
    // What lies between "<!" and its closing ">" loses two characters at each end, which strips
    // the dashes of a comment and turns "DOCTYPE x" into "CTYPE". Anything too short for that
    // gives an empty name. Nested angle brackets are counted, so the ">" of the ENTITY does not
    // end the DOCTYPE. In CDATA a lone "]" or "]>" is content.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><a/>", {"6:", "1:a[]/", "2:a"}},
        {"<!DOCTYPE x><a/>", {"4:CTYPE", "1:a[]/", "2:a"}},
        {"<!-- note --><a/>", {"4: note ", "1:a[]/", "2:a"}},
        {"<!----><a/>", {"4:", "1:a[]/", "2:a"}},
        {"<!><a/>", {"4:", "1:a[]/", "2:a"}},
        {"<!DOCTYPE d [<!ENTITY e \"v\">]><a/>", {"4:CTYPE d [<!ENTITY e \"v\"", "1:a[]/", "2:a"}},
        {"<![CDATA[a<b]]><a/>", {"5:a<b", "1:a[]/", "2:a"}},
        {"<![CDATA[]]><a/>", {"5:", "1:a[]/", "2:a"}},
        {"<![CDATA]]><a/>", {"5:", "1:a[]/", "2:a"}},
        {"<![CDATA[a]b]>c]]><a/>", {"5:a]b]>c", "1:a[]/", "2:a"}},
        // Unterminated sections end the document.
        {"<a><![CDATA[never closed", {"1:a[]", "5:"}},
        {"<a><![CDA", {"1:a[]", "5:"}},
        {"<a><!-- never closed", {"1:a[]", "4:"}},
        {"</ spaced name >", {"2: spaced name "}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(parse<char>(c.document), c.nodes) << c.document;
        EXPECT_EQ(parse<wchar_t>(c.document), c.nodes) << c.document;
    }
}

TEST(XMLReader, AttributeLookups)
{
    // The names test case and duplicates: "Name" and "name" are different attributes, and of the
    // two called "name" a lookup by name finds the first. The second is reachable by index only,
    // as number 2.
    MemoryCallback callback("<e Name=\"upper\" name=\"first\" name='second' n=\"-2.7\" f=\"1e5\" g=\"1.5e-2\"/>x");
    CXMLReaderImpl<char, korin::IReferenceCounted> reader(&callback);
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getAttributeCount(), 6);
    EXPECT_STREQ(reader.getAttributeValue("name"), "first");
    EXPECT_STREQ(reader.getAttributeValue("Name"), "upper");
    // A prefix of a name is not a match.
    EXPECT_EQ(reader.getAttributeValue("nam"), nullptr);
    EXPECT_EQ(reader.getAttributeValue(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_STREQ(reader.getAttributeValueSafe("missing"), "");
    // Valid indices here run from 0 to 5, so -1 and 6 probe just outside both ends.
    EXPECT_EQ(reader.getAttributeName(-1), nullptr);
    EXPECT_EQ(reader.getAttributeValue(6), nullptr);
    EXPECT_STREQ(reader.getAttributeName(2), "name");
    EXPECT_STREQ(reader.getAttributeValue(2), "second");

    // The fraction is dropped toward zero: "-2.7" gives -2, not -3. Index 3 is the same attribute.
    EXPECT_EQ(reader.getAttributeValueAsInt("n"), -2);
    EXPECT_EQ(reader.getAttributeValueAsInt(3), -2);
    EXPECT_FLOAT_EQ(reader.getAttributeValueAsFloat("f"), 100000.f);
    // The fast parse reads the exponents the engine's own float texts carry.
    EXPECT_FLOAT_EQ(reader.getAttributeValueAsFloat(4), 100000.f);
    EXPECT_FLOAT_EQ(reader.getAttributeValueAsFloat(5), 0.015f);
    // A missing name or an index out of range reads as zero, so callers cannot tell it from an
    // attribute that holds 0.
    EXPECT_FLOAT_EQ(reader.getAttributeValueAsFloat("missing"), 0.f);
    EXPECT_FLOAT_EQ(reader.getAttributeValueAsFloat(9), 0.f);
    EXPECT_EQ(reader.getAttributeValueAsInt("missing"), 0);

    // The end of a self-closing element has no attributes.
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getAttributeCount(), 0);
    EXPECT_EQ(reader.getAttributeValue("name"), nullptr);
}

TEST(XMLReader, AttributesStayWhileTextFollowsTheElement)
{
    MemoryCallback callback("<e a=\"1\">text<!--c--></e>");
    CXMLReaderImpl<wchar_t, korin::IReferenceCounted> reader(&callback);
    ASSERT_TRUE(reader.read());
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getNodeType(), XML_NODE_TEXT);
    // Attributes belong to the last tag read, not to the current node. They remain available
    // through the text and the comment, and the closing tag clears them.
    EXPECT_STREQ(reader.getAttributeValue(L"a"), L"1");
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getNodeType(), XML_NODE_COMMENT);
    EXPECT_EQ(reader.getAttributeCount(), 1);
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getNodeType(), XML_NODE_ELEMENT_END);
    EXPECT_EQ(reader.getAttributeCount(), 0);
}

TEST(XMLReader, ReadToNextElementSkipsOtherNodes)
{
    MemoryCallback callback("<?xml?><!--c-->text<a><b/></a>");
    CXMLReaderImpl<char, korin::IReferenceCounted> reader(&callback);
    // Passes the instruction, the comment and the text in one call.
    ASSERT_TRUE(reader.readToNextElement());
    EXPECT_STREQ(reader.getNodeName(), "a");
    ASSERT_TRUE(reader.readToNextElement());
    EXPECT_STREQ(reader.getNodeName(), "b");
    // Only the end nodes of b and a are left, and neither counts as an element, so the search runs
    // to the end of the document.
    EXPECT_FALSE(reader.readToNextElement());
}

TEST(XMLReader, HighBytesAndWideCharacters)
{
    // Bytes are not decoded: a wide reader sign-extends them.
    MemoryCallback callback("<a v=\"\xE9\"/>");
    CXMLReaderImpl<wchar_t, korin::IReferenceCounted> wide(&callback);
    ASSERT_TRUE(wide.read());
    // A length of one shows that the lone byte 0xE9 became one character.
    ASSERT_EQ(std::wcslen(wide.getAttributeValue(L"v")), 1u);
    EXPECT_EQ(static_cast<unsigned>(wide.getAttributeValue(L"v")[0]), 0xFFFFFFE9u);

    // UTF-16: 16-bit units are widened as they are; the narrow reader keeps the low byte of
    // U+263A, a byte the parser does not act on.
    std::string utf16 = "\xFF\xFE";
    // U+263A does not fit in a byte while U+00E9 does, so the two readers must differ on the first
    // and agree on the second.
    const unsigned short units[] = {'<', 'a', ' ', 'v', '=', '"', 0x263A, 0x00E9, '"', '/', '>'};
    for (unsigned short unit : units)
    {
        // Low byte first, to match the FF FE mark already in the string.
        utf16.push_back(static_cast<char>(unit & 0xFF));
        utf16.push_back(static_cast<char>(unit >> 8));
    }
    MemoryCallback wideSource(utf16);
    CXMLReaderImpl<wchar_t, korin::IReferenceCounted> wide16(&wideSource);
    ASSERT_TRUE(wide16.read());
    EXPECT_EQ(std::wstring(wide16.getAttributeValue(L"v")), std::wstring(L"\x263A\xE9"));
    MemoryCallback narrowSource(utf16);
    CXMLReaderImpl<char, korin::IReferenceCounted> narrow16(&narrowSource);
    ASSERT_TRUE(narrow16.read());
    // The low byte of U+263A is 0x3A, the colon.
    EXPECT_STREQ(narrow16.getAttributeValue("v"), ":\xE9");
}

// Characters as 16-bit (surrogate pairs above U+FFFF) or 32-bit units after a byte-order mark.
static std::string encodeUnits(const std::vector<std::uint32_t>& text, int width, bool bigEndian)
{
    std::string out;
    // Writes one unit of width bytes. With width 2, 0x0122 comes out as 01 22 in big-endian order
    // (shifts 8, 0) and as 22 01 in little-endian order (shifts 0, 8).
    auto put = [&](std::uint32_t unit) {
        for (int i = 0; i < width; ++i)
            out.push_back(static_cast<char>((unit >> (bigEndian ? 8 * (width - 1 - i) : 8 * i)) & 0xFF));
    };
    // The mark goes through the same function as the text, so its byte order and width always
    // agree with what follows: FE FF or FF FE for two bytes, padded with zeros for four.
    put(0xFEFF);
    for (std::uint32_t c : text)
    {
        if (width == 2 && c > 0xFFFF)
        {
            // U+1F63A minus 0x10000 is 0xF63A. Its upper part 0x3D gives D83D, and its low ten
            // bits 0x23A give DE3A.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            put(c);
    }
    return out;
}

TEST(XMLReader, NarrowReaderReplacesUnitsWhoseLowByteIsMarkup)
{
    // U+0122 and U+4E3C end in the bytes of '"' and '<'; U+1F600 is a surrogate pair in UTF-16
    // (D83D, DE00: '=' and zero); U+0100 ends in a zero byte.
    const std::vector<std::uint32_t> text = {'<', 'r', '>', '<', 'a', ' ', 'v', '=', '"', 0x0122, 0xE9, '"', '/', '>',
                                             0x4E3C, 0x1F600, 0x0100, 'x', '<', '/', 'r', '>'};
    // Unit by unit: the surrogate pair is two units, so two question marks.
    for (int width : {2, 4})
        for (bool bigEndian : {false, true})
        {
            // The 0xE9 in the attribute is kept, as it fits in a byte. In the text every unit is
            // replaced: U+4E3C, the one or two units of U+1F600 and U+0100 make three question
            // marks in 32-bit form and four in 16-bit form.
            const std::vector<std::string> expected = {"1:r[]", "1:a[v=?\xE9;]/", "2:a",
                                                       width == 2 ? "3:????x" : "3:???x", "2:r"};
            EXPECT_EQ(parse<char>(encodeUnits(text, width, bigEndian)), expected) << width << " " << bigEndian;
        }
}

// A unit above 0xFF keeps its low byte in the narrow reader unless the parser acts on that byte;
// then it is '?'. One document puts the unit in an element name, an attribute value, text, a
// short "<!" construct, a comment and a CDATA section, where each markup byte would show.
TEST(XMLReader, NarrowReaderKeepsLowBytesThatLeaveTheStructureAlone)
{
    struct Case
    {
        std::uint32_t unit;
        char expected;
    };
    // The expected character is either the unit's own low byte or a question mark, so 0x0141 gives
    // 0x41, 'A', while 0x013D, whose low byte is '=', gives '?'.
    const Case cases[] = {
        // Kept: the parser never looks at these bytes (no namespaces, so ':' is a name character).
        {0x263A, ':'},
        {0x0141, 'A'},
        {0x0161, 'a'},
        {0x4E2D, '-'},
        {0x263B, ';'},
        {0x010B, '\x0B'},
        {0x01E9, '\xE9'},
        {0x1F63A, ':'}, // 32-bit units only (a surrogate pair in UTF-16)
        // Replaced: the zero that ends the text, white space, and the bytes of tags, quotes,
        // entities and CDATA brackets.
        {0x0100, '?'},
        {0x0120, '?'},
        {0x0109, '?'},
        {0x010A, '?'},
        {0x010D, '?'},
        {0x4E3C, '?'},
        {0x4E3E, '?'},
        {0x012F, '?'},
        {0x013F, '?'},
        {0x0121, '?'},
        {0x013D, '?'},
        {0x0122, '?'},
        {0x0127, '?'},
        {0x0126, '?'},
        {0x015B, '?'},
        {0x015D, '?'},
    };
    for (const Case& c : cases)
    {
        const std::uint32_t u = c.unit;
        // <rU a="U">xUx<!U><!--U--><![CDATA[UU>]]></rU>
        std::vector<std::uint32_t> text = {'<', 'r', u, ' ', 'a', '=', '"', u, '"', '>', 'x', u, 'x', '<', '!', u, '>',
                                           '<', '!', '-', '-', u, '-', '-', '>'};
        for (char k : std::string("<![CDATA["))
            text.push_back(static_cast<unsigned char>(k));
        for (std::uint32_t k : {u, u, std::uint32_t('>'), std::uint32_t(']'), std::uint32_t(']'),
                                std::uint32_t('>'), std::uint32_t('<'), std::uint32_t('/'), std::uint32_t('r'), u,
                                std::uint32_t('>')})
            text.push_back(k);

        const std::string e(1, c.expected);
        // The "<!U>" construct has one character between its ends, less than the four that are
        // cut, so its name is empty for every unit. The comment "--U--" keeps exactly the unit.
        const std::vector<std::string> expected = {"1:r" + e + "[a=" + e + ";]", "3:x" + e + "x", "4:", "4:" + e,
                                                   "5:" + e + e + ">", "2:r" + e};
        for (int width : {2, 4})
        {
            // In 16-bit form such a character is two units and would yield two characters, "?:"
            // for U+1F63A, where the expected strings hold one.
            if (width == 2 && u > 0xFFFF)
                continue;
            for (bool bigEndian : {false, true})
                EXPECT_EQ(parse<char>(encodeUnits(text, width, bigEndian)), expected)
                    << std::hex << u << " width " << width << (bigEndian ? " BE" : " LE");
        }
    }
}

TEST(XMLReader, TruncatedAttributesKeepWhatWasRead)
{
    // The cuts fall inside the second value, before its opening quote and after its name. In each
    // case y is dropped whole and x, which was complete, survives.
    const char* documents[] = {"<a x=\"1\" y=\"2", "<a x=\"1\" y=", "<a x=\"1\" y"};
    for (const char* document : documents)
    {
        MemoryCallback callback(document);
        CXMLReaderImpl<char, korin::IReferenceCounted> reader(&callback);
        ASSERT_TRUE(reader.read()) << document;
        EXPECT_EQ(reader.getNodeType(), XML_NODE_ELEMENT);
        EXPECT_STREQ(reader.getNodeName(), "a");
        EXPECT_FALSE(reader.isEmptyElement());
        ASSERT_EQ(reader.getAttributeCount(), 1) << document;
        EXPECT_STREQ(reader.getAttributeValue("x"), "1");
        EXPECT_FALSE(reader.read()) << document;
    }
}

// Every prefix of a document, in every encoding, read to its end by both readers: the
// sanitizers check that no scan passes the loaded text.
TEST(XMLReader, EveryTruncationStaysInsideTheText)
{
    // The tail adds quotes inside quotes, a CDATA opener inside an attribute, an attribute without
    // a value and nested openers that never close, so scans for a terminator run to the end of the
    // text.
    const std::string hostile = std::string(Document) + "<a b='x\"y' c=\"<![CDATA[\" d/><!<!<!--<![CDATA[]]";
    for (XMLEncoding encoding : AllEncodings)
    {
        const std::string bytes = encodeXML(hostile.c_str(), encoding);
        // The bound is inclusive so that the whole document is read too. Lengths count bytes, so
        // many prefixes stop inside the mark or halfway through a 16- or 32-bit unit.
        for (std::size_t length = 0; length <= bytes.size(); ++length)
        {
            const std::string prefix = bytes.substr(0, length);
            // The nodes are ignored, but nodes() still checks that read() keeps returning false at
            // the end.
            parse<char>(prefix);
            parse<wchar_t>(prefix);
        }
    }
}

TEST(XMLReader, UnreadableSourcesGiveAReaderWithoutNodes)
{
    // A size of -1 leaves the reader without text. It must still answer queries, with an empty
    // name rather than a null pointer.
    MemoryCallback negative("<a/>", -1);
    CXMLReaderImpl<char, korin::IReferenceCounted> a(&negative);
    EXPECT_FALSE(a.read());
    EXPECT_EQ(a.getNodeType(), XML_NODE_NONE);
    EXPECT_STREQ(a.getNodeName(), "");

    // A file shorter than it claims: what was read is parsed.
    MemoryCallback shortRead("<a/>", 100);
    CXMLReaderImpl<wchar_t, korin::IReferenceCounted> b(&shortRead);
    EXPECT_EQ(nodes(&b), (std::vector<std::string>{"1:a[]/", "2:a"}));

    // A null callback is accepted by the constructor and acts like an empty document.
    CXMLReaderImpl<wchar_t, korin::IReferenceCounted> c(nullptr);
    EXPECT_FALSE(c.read());
}

TEST(XMLReader, FactoriesOverReadFiles)
{
    // Unlike the constructor, the factories answer a null file with a null pointer instead of an
    // empty reader.
    EXPECT_EQ(createIXMLReader(nullptr), nullptr);
    EXPECT_EQ(createIXMLReaderUTF8(nullptr), nullptr);

    const std::string bytes = encodeXML("<root a=\"1\"/>", XMLEncoding::Utf16BEMark);
    // The buffer belongs to the string, which stays alive until after the file is dropped.
    IReadFile* file = createMemoryReadFile(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "doc", false);
    ASSERT_NE(file, nullptr);
    IXMLReader* wide = createIXMLReader(file);
    ASSERT_NE(wide, nullptr);
    // The reader holds no reference to the file.
    EXPECT_EQ(file->getReferenceCount(), 1);
    ASSERT_TRUE(wide->read());
    EXPECT_STREQ(wide->getNodeName(), L"root");
    EXPECT_EQ(wide->getAttributeValueAsInt(L"a"), 1);
    wide->drop();

    // The first reader has consumed the file, so it must be rewound before a second one can load
    // the document from its mark.
    file->seek(0);
    IXMLReaderUTF8* narrowReader = createIXMLReaderUTF8(file);
    ASSERT_NE(narrowReader, nullptr);
    ASSERT_TRUE(narrowReader->read());
    EXPECT_STREQ(narrowReader->getNodeName(), "root");
    narrowReader->drop();

    // A file of length zero is still a valid source: the factory returns a reader, and its first
    // read() fails.
    IReadFile* empty = createMemoryReadFile(const_cast<char*>(bytes.data()), 0, "empty", false);
    ASSERT_NE(empty, nullptr);
    IXMLReader* none = createIXMLReader(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->read());
    none->drop();
    empty->drop();
    file->drop();
}
