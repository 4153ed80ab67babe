/*
 * Writes attribute sets as XML, reads them back, and checks the bytes, the values and the position
 * in which the reader is left. A set goes through writeSet to bytes, through readerOver to an XML
 * reader, and from there into a second set. Hand-written fragments enter at readerOver by way of
 * readText. The describe functions flatten a set into lines of text, so two sets can be compared
 * at once. Sets, files and XML objects are reference counted and released with drop, while the
 * attribute readers and writers live in inner blocks that end before the XML object they use is
 * dropped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/stringUtil.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLAttributesReader.h"
#include "engine/io/CXMLAttributesWriter.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/IFileSystem.h"
#include "tests/engine/io/AppFolder.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::io;

namespace {

// Gives the bytes expected in a written file: four per character, lowest first, so '<' (0x3C)
// becomes 3C 00 00 00. It adds no byte order mark; callers that expect one put it in front.
std::string utf32le(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((static_cast<unsigned>(c) >> (8 * i)) & 0xFF));
    return out;
}

// With header true the output starts with the byte order mark and the XML declaration. A null root
// gives the element name "attributes".
std::string writeSet(IAttributes* set, bool header, const wchar_t* root = nullptr)
{
    CMemoryWriteFile* file = new CMemoryWriteFile();
    CXMLWriter* xml = new CXMLWriter(file);
    {
        CXMLAttributesWriter writer(xml, header, root);
        EXPECT_TRUE(writer.write(set));
    }
    xml->drop();
    // The bytes are copied out before the file is dropped, because the buffer belongs to the file.
    // The length is passed explicitly since UTF-32 text is full of zero bytes.
    std::string bytes(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
    file->drop();
    return bytes;
}

// The file is built on the caller's buffer, so the string must stay alive and unchanged while the
// reader is in use. The caller owns the returned reader and drops it.
IXMLReader* readerOver(const std::string& bytes)
{
    CMemoryReadFile* file = new CMemoryReadFile(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()),
                                                "attributes.xml", false);
    IXMLReader* reader = createIXMLReader(file);
    file->drop();
    return reader;
}

// Reads a fragment of plain text (each byte one character) into a new set.
CAttributes* readText(const std::string& text, const wchar_t* root = nullptr)
{
    CAttributes* set = new CAttributes();
    IXMLReader* reader = readerOver(text);
    {
        // With false as the second argument the reader need not stand on the root element
        // beforehand, so a freshly created one will do. The caller drops the returned set.
        CXMLAttributesReader attributesReader(reader, false, root);
        EXPECT_TRUE(attributesReader.read(set));
    }
    reader->drop();
    return set;
}

// Every attribute of the current group and, recursively, of its groups, as lines of
// group path, type, name and wide text.
void describe(IAttributes* set, const std::string& path, std::vector<std::string>& out)
{
    for (int i = 0; i < set->getAttributeCount(); ++i)
    {
        // An integer 3 named "b" in group "g" gives "/g|int|b=3"; at the root the path is empty,
        // giving "|int|b=3".
        std::string line = path + "|" + core::stringw2stringc(set->getAttributeTypeString(i)).c_str() + "|" +
                           set->getAttributeName(i) + "=" + core::stringw2stringc(set->getStringW(i)).c_str();
        // The wide text of a string array is empty, so its strings are added in brackets. That
        // keeps an array holding one empty string, "[]", apart from an array holding none.
        if (set->getAttributeType(i) == EAVT_STRINGWARRAY)
            for (const core::stringw& s : set->getArray(i))
                line += "[" + std::string(core::stringw2stringc(s).c_str()) + "]";
        out.push_back(line);
    }
    for (int g = 0; g < set->getGroupsCount(); ++g)
    {
        // setGroup enters a child of the current group, so the pop below must come before the next
        // index is used. It also leaves the set in the group where the caller had it. A group
        // without attributes or subgroups adds no line.
        set->setGroup(g);
        describe(set, path + "/" + set->getGroupName(), out);
        set->pop();
    }
}

// Starts from the set's current group, not from its root, so a set left inside a group must be
// popped first to be described whole.
std::vector<std::string> describe(IAttributes* set)
{
    std::vector<std::string> out;
    describe(set, "", out);
    return out;
}

} // namespace

TEST(XMLAttributes, WrittenFragmentAsBytes)
{
    CAttributes* set = new CAttributes();
    set->addInt("n", 5);
    // After push, additions go into the new group until pop. In the output this shows as one more
    // tab of indentation.
    set->push("g");
    set->addFloat("f", 0.5f);
    set->pop();
    EXPECT_EQ(writeSet(set, false), utf32le(L"<attributes>\n"
                                            L"\t<int name=\"n\" value=\"5\" />\n"
                                            L"\t<group name=\"g\">\n"
                                            L"\t\t<float name=\"f\" value=\"0.5\" />\n"
                                            L"\t</group>\n"
                                            L"</attributes>\n"));
    set->drop();

    CAttributes* empty = new CAttributes();
    // The mark contains zero bytes, hence the explicit length 4. An empty set still gets an
    // opening and a closing tag on lines of their own.
    EXPECT_EQ(writeSet(empty, true),
              std::string("\xFF\xFE\x00\x00", 4) + utf32le(L"<?xml version=\"1.0\"?>\n<attributes>\n</attributes>\n"));
    EXPECT_EQ(writeSet(empty, false, L"node"), utf32le(L"<node>\n</node>\n"));
    empty->drop();
}

TEST(XMLAttributes, StringArraysWriteTheirCountAndNumberedValues)
{
    // An array has no "value" attribute: it writes its count and then value0, value1 and so on. An
    // empty array still writes count="0", so its name and type are not lost.
    CAttributes* set = new CAttributes();
    stringw_array strings;
    strings.push_back(L"a");
    strings.push_back(L"b");
    set->addArray("list", strings);
    set->addArray("none", stringw_array());
    EXPECT_EQ(writeSet(set, false),
              utf32le(L"<attributes>\n"
                      L"\t<stringwarray name=\"list\" count=\"2\" value0=\"a\" value1=\"b\" />\n"
                      L"\t<stringwarray name=\"none\" count=\"0\" />\n"
                      L"</attributes>\n"));
    set->drop();
}

TEST(XMLAttributes, SetsReadBackEqual)
{
    CAttributes* set = new CAttributes();
    set->addInt("count", -7);
    // Seven digits are one more than the written text keeps; the typed check further down shows
    // what comes back.
    set->addFloat("speed", 1234567.f);
    // The ampersand, angle brackets and quotes must be escaped inside an attribute value, and the
    // last character does not fit in one byte.
    set->addString("title", L"R&D <\"quoted\"> \x263A");
    set->addString("narrow", "caf\xE9");
    set->addBool("visible", true);
    const char* const literals[] = {"low", "high", nullptr};
    set->addEnum("level", "high", literals);
    set->addColor("tint", video::SColor(0x80, 0x10, 0x20, 0x30));
    set->addColorf("ambient", video::SColorf(0.25f, 0.5f, 1.f, 0.125f));
    // The last component is small enough to be written with an exponent, which the reader must
    // understand as well.
    set->addVector3d("position", core::vector3d<float>(0.5f, -2.f, 1e-05f));
    set->addVector4d("tangent", core::vector4d<float>(1, 2, 3, 4));
    set->addPosition2d("cursor", core::position2d<int>(-3, 4));
    set->addRect("area", core::rect<int>(1, 2, 30, 40));
    set->addMatrix("transform", core::CMatrix4<float>().setTranslation(core::vector3d<float>(7, 8, 9)));
    set->addQuaternion("rotation", core::quaternion(0, 0.6f, 0, 0.8f));
    set->addBox3d("bounds", core::aabbox3d<float>(-1, -2, -3, 4, 5, 6));
    set->addPlane3d("ground", core::plane3d<float>(core::vector3d<float>(0, 1, 0), -2.5f));
    set->addTriangle3d("face", core::triangle3d<float>(core::vector3d<float>(1, 2, 3), core::vector3d<float>(4, 5, 6),
                                                        core::vector3d<float>(7, 8, 9)));
    set->addLine2d("edge", core::line2d<float>(1, 2, 3, 4));
    set->addLine3d("ray", core::line3d<float>(1, 2, 3, 4, 5, 6));
    // The leading zero byte would end a C string, so the data has to travel by its length.
    unsigned char bytes[] = {0x00, 0x7F, 0xFF};
    set->addBinary("blob", bytes, 3);
    stringw_array strings;
    strings.push_back(L"first");
    // An empty string in the middle must keep its place, or the string after it would move from
    // index 2 to 1.
    strings.push_back(L"");
    strings.push_back(L"x & y");
    // From here groups are nested two deep and followed by a sibling. Pushes and pops balance, so
    // the set is back at its root when it is written.
    set->push("child");
    set->addArray("names", strings);
    set->push("grandchild");
    set->addInt("deep", 1);
    set->pop();
    set->pop();
    set->push("sibling");
    set->pop();

    const std::string bytesWritten = writeSet(set, true);
    CAttributes* back = new CAttributes();
    IXMLReader* reader = readerOver(bytesWritten);
    {
        CXMLAttributesReader attributesReader(reader, false);
        EXPECT_TRUE(attributesReader.read(back));
    }
    reader->drop();

    // This compares text, and a float that loses digits can print the same before and after. The
    // typed reads below look at the values themselves.
    EXPECT_EQ(describe(back), describe(set));
    EXPECT_EQ(back->getAttributeType("blob"), EAVT_BINARY);
    EXPECT_EQ(back->getInt("count"), -7);
    // 1234567 is written with six significant digits, so 1234570 comes back.
    EXPECT_FLOAT_EQ(back->getFloat("speed"), 1234570.f);
    EXPECT_EQ(back->getColor("tint"), video::SColor(0x80, 0x10, 0x20, 0x30));
    EXPECT_EQ(back->getMatrix("transform").getTranslation(), core::vector3d<float>(7, 8, 9));
    EXPECT_FLOAT_EQ(back->getVector3d("position").Z, 1e-05f);
    // Group 0 is "child", the first one pushed, and lookups by name work on the current group.
    back->setGroup(0);
    EXPECT_EQ(back->getArray("names"), strings);
    back->drop();
    set->drop();
}

namespace {

// One attribute of every kind a set can hold: how it is added, its "value" text as written
// (escaped), its text once read back, and whether its value came back.
struct Kind
{
    E_ATTRIBUTE_VALUE_TYPE type;
    // Must be the same name that the row's add function uses, since the checks look for it in the
    // file and in the read-back set.
    const char* name;
    std::function<void(IAttributes*)> add;
    std::wstring written;
    std::wstring readBack;
    // Gets both sets and one index, which is valid for both because reading keeps the order.
    // Lights and pointers ignore the original, as their slots are meant to come back empty.
    std::function<bool(IAttributes* original, IAttributes* back, int index)> same;
};

// Compares one typed read of the original and of the read-back set at the same position.
template <class Get> std::function<bool(IAttributes*, IAttributes*, int)> sameBy(Get get)
{
    // The getter is captured by value because the returned function outlives this call. Values are
    // compared with their type's own ==, so the table uses numbers such as -2.5 and 0.125 that
    // short decimal text carries exactly.
    return [get](IAttributes* original, IAttributes* back, int index) {
        return get(original, index) == get(back, index);
    };
}

} // namespace

TEST(XMLAttributes, EveryWritableKindSurvivesARoundTrip)
{
    using core::vector2d;
    using core::vector3d;
    using core::vector4d;
    // Being static, this array can be used in the lambdas below without a capture. The light, the
    // integer and the strings are captured by reference and have to outlive the table.
    static const char* const literals[] = {"low", "high", nullptr};
    boost::intrusive_ptr<video::CLight> light(new video::CLight());
    int pointee = 0;
    stringw_array strings;
    strings.push_back(L"first");
    strings.push_back(L"");
    // A row's position is also its attribute index in both sets. Some values show the text format:
    // enum index 1 is written as its literal "high", the colour parts 80, 10, 20, 30 as one hex
    // number, and a matrix as 16 numbers with the translation 7, 8, 9 in places 13 to 15. The
    // string array row leaves its written text empty because it has no "value" attribute to
    // compare.
    const std::vector<Kind> kinds = {
        {EAVT_INT, "i", [](IAttributes* s) { s->addInt("i", -7); }, L"-7", L"-7",
         sameBy([](IAttributes* s, int i) { return s->getInt(i); })},
        {EAVT_FLOAT, "f", [](IAttributes* s) { s->addFloat("f", -2.5f); }, L"-2.5", L"-2.5",
         sameBy([](IAttributes* s, int i) { return s->getFloat(i); })},
        {EAVT_STRING, "s", [](IAttributes* s) { s->addString("s", L"a&b <\"c\">"); }, L"a&amp;b &lt;&quot;c&quot;&gt;",
         L"a&b <\"c\">",
         sameBy([](IAttributes* s, int i) { return s->getStringW(i); })},
        {EAVT_BOOL, "b", [](IAttributes* s) { s->addBool("b", true); }, L"true", L"true",
         sameBy([](IAttributes* s, int i) { return s->getBool(i); })},
        {EAVT_ENUM, "e", [](IAttributes* s) { s->addEnum("e", 1, literals); }, L"high", L"high",
         sameBy([](IAttributes* s, int i) { return s->getEnum(i, literals); })},
        {EAVT_COLOR, "c", [](IAttributes* s) { s->addColor("c", video::SColor(0x80, 0x10, 0x20, 0x30)); },
         L"80102030", L"80102030", sameBy([](IAttributes* s, int i) { return s->getColor(i); })},
        {EAVT_COLORF, "cf", [](IAttributes* s) { s->addColorf("cf", video::SColorf(0.25f, 0.5f, 1.f, 0.125f)); },
         L"0.25, 0.5, 1, 0.125", L"0.25, 0.5, 1, 0.125", sameBy([](IAttributes* s, int i) { return s->getColorf(i); })},
        {EAVT_VECTOR2D, "v2", [](IAttributes* s) { s->addVector2d("v2", vector2d<float>(0.5f, -2.25f)); },
         L"0.5, -2.25", L"0.5, -2.25", sameBy([](IAttributes* s, int i) { return s->getVector2d(i); })},
        {EAVT_VECTOR3D, "v3", [](IAttributes* s) { s->addVector3d("v3", vector3d<float>(1, -2, 1e-05f)); },
         L"1, -2, 1e-05", L"1, -2, 1e-05", sameBy([](IAttributes* s, int i) { return s->getVector3d(i); })},
        {EAVT_VECTOR4D, "v4", [](IAttributes* s) { s->addVector4d("v4", vector4d<float>(1, 2, 3, 4.5f)); },
         L"1, 2, 3, 4.5", L"1, 2, 3, 4.5", sameBy([](IAttributes* s, int i) { return s->getVector4d(i); })},
        {EAVT_VECTOR2DI, "v2i", [](IAttributes* s) { s->addVector2di("v2i", vector2d<int>(-3, 4)); }, L"-3, 4",
         L"-3, 4", sameBy([](IAttributes* s, int i) { return s->getVector2di(i); })},
        {EAVT_VECTOR3DI, "v3i", [](IAttributes* s) { s->addVector3di("v3i", vector3d<int>(5, -6, 7)); }, L"5, -6, 7",
         L"5, -6, 7", sameBy([](IAttributes* s, int i) { return s->getVector3di(i); })},
        {EAVT_VECTOR4DI, "v4i", [](IAttributes* s) { s->addVector4di("v4i", vector4d<int>(8, 9, -10, 2147483647)); },
         L"8, 9, -10, 2147483647", L"8, 9, -10, 2147483647",
         sameBy([](IAttributes* s, int i) { return s->getVector4di(i); })},
        {EAVT_POSITION2D, "p", [](IAttributes* s) { s->addPosition2d("p", core::position2d<int>(-3, 4)); }, L"-3, 4",
         L"-3, 4", sameBy([](IAttributes* s, int i) { return s->getPosition2d(i); })},
        {EAVT_RECT, "r", [](IAttributes* s) { s->addRect("r", core::rect<int>(1, 2, 30, 40)); }, L"1, 2, 30, 40",
         L"1, 2, 30, 40", sameBy([](IAttributes* s, int i) { return s->getRect(i); })},
        {EAVT_MATRIX, "m",
         [](IAttributes* s) { s->addMatrix("m", core::CMatrix4<float>().setTranslation(vector3d<float>(7, 8, 9))); },
         L"1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1", L"1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1",
         sameBy([](IAttributes* s, int i) { return s->getMatrix(i); })},
        {EAVT_QUATERNION, "q", [](IAttributes* s) { s->addQuaternion("q", core::quaternion(0, 0.5f, 0, 0.75f)); },
         L"0, 0.5, 0, 0.75", L"0, 0.5, 0, 0.75", sameBy([](IAttributes* s, int i) { return s->getQuaternion(i); })},
        {EAVT_BBOX, "box", [](IAttributes* s) { s->addBox3d("box", core::aabbox3d<float>(-1, -2, -3, 4, 5, 6)); },
         L"-1, -2, -3, 4, 5, 6", L"-1, -2, -3, 4, 5, 6", sameBy([](IAttributes* s, int i) { return s->getBox3d(i); })},
        {EAVT_PLANE, "pl",
         [](IAttributes* s) { s->addPlane3d("pl", core::plane3d<float>(vector3d<float>(0, 1, 0), -2.5f)); },
         L"0, 1, 0, -2.5", L"0, 1, 0, -2.5", sameBy([](IAttributes* s, int i) { return s->getPlane3d(i); })},
        {EAVT_TRIANGLE3D, "t",
         [](IAttributes* s) {
             // The nine numbers are written corner by corner, in the order the corners are given
             // here.
             s->addTriangle3d("t", core::triangle3d<float>(vector3d<float>(1, 2, 3), vector3d<float>(4, 5, 6),
                                                           vector3d<float>(7, 8, 9)));
         },
         L"1, 2, 3, 4, 5, 6, 7, 8, 9", L"1, 2, 3, 4, 5, 6, 7, 8, 9",
         sameBy([](IAttributes* s, int i) { return s->getTriangle3d(i); })},
        {EAVT_LINE2D, "l2", [](IAttributes* s) { s->addLine2d("l2", core::line2d<float>(1, 2, 3, 4)); },
         L"1, 2, 3, 4", L"1, 2, 3, 4", sameBy([](IAttributes* s, int i) { return s->getLine2d(i); })},
        {EAVT_LINE3D, "l3", [](IAttributes* s) { s->addLine3d("l3", core::line3d<float>(1, 2, 3, 4, 5, 6)); },
         L"1, 2, 3, 4, 5, 6", L"1, 2, 3, 4, 5, 6", sameBy([](IAttributes* s, int i) { return s->getLine3d(i); })},
        {EAVT_STRINGWARRAY, "sa", [&strings](IAttributes* s) { s->addArray("sa", strings); }, L"", L"",
         sameBy([](IAttributes* s, int i) { return s->getArray(i); })},
        {EAVT_BINARY, "bin",
         [](IAttributes* s) {
             // Each byte becomes two lower-case hex digits, so 00 7F FF is written as 007fff.
             unsigned char bytes[] = {0x00, 0x7F, 0xFF};
             s->addBinary("bin", bytes, 3);
         },
         L"007fff", L"007fff",
         sameBy([](IAttributes* s, int i) {
             // The buffer is one byte longer than the data and filled with 0xEE. Comparing all
             // four bytes also shows that both sets treat the spare byte alike.
             std::vector<unsigned char> out(4, 0xEE);
             s->getBinaryData(i, out.data(), 4);
             return out;
         })},
        // No driver, so no texture can be named or found: the empty slot comes back empty.
        {EAVT_TEXTURE, "tex", [](IAttributes* s) { s->addTexture("tex", nullptr); }, L"", L"",
         sameBy([](IAttributes* s, int i) { return s->getTexture(i); })},
        // A light and a pointer belong to the running program: their slots come back, empty.
        {EAVT_LIGHT, "light", [&light](IAttributes* s) { s->addLight("light", light); }, L"light", L"",
         [](IAttributes*, IAttributes* back, int i) { return !back->getLight(i); }},
        {EAVT_USER_POINTER, "ptr", [&pointee](IAttributes* s) { s->addUserPointer("ptr", &pointee); }, L"", L"",
         [](IAttributes*, IAttributes* back, int i) { return back->getUserPointer(i) == nullptr; }},
    };

    CAttributes* set = new CAttributes();
    for (const Kind& kind : kinds)
        kind.add(set);
    // Sets are read back by position too: whatever follows must stay where it was.
    set->addInt("after", 99);

    // Every kind a set can make is in the table; bare number lists are made by no set operation.
    for (int type = EAVT_INT; type <= EAVT_USER_POINTER; ++type)
    {
        // Going through the numeric range means that a new type between the two ends fails here
        // until the table gets a row for it.
        if (type == EAVT_FLOATLIST || type == EAVT_INTLIST)
            continue;
        bool listed = false;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            listed |= set->getAttributeType(static_cast<int>(i)) == type;
        EXPECT_TRUE(listed) << "type " << type;
    }

    const std::string bytes = writeSet(set, true);
    CAttributes* back = new CAttributes();
    IXMLReader* reader = readerOver(bytes);
    {
        CXMLAttributesReader attributesReader(reader, false);
        EXPECT_TRUE(attributesReader.read(back));
    }
    reader->drop();

    // The loop below reads both sets by the same index, so with differing counts its results would
    // mean nothing; hence ASSERT.
    ASSERT_EQ(back->getAttributeCount(), set->getAttributeCount());
    for (std::size_t k = 0; k < kinds.size(); ++k)
    {
        const Kind& kind = kinds[k];
        const int i = static_cast<int>(k);
        EXPECT_EQ(set->getAttributeType(i), kind.type) << kind.name;
        // String arrays have no "value" attribute, so this element text can't be built for them.
        if (kind.type != EAVT_STRINGWARRAY)
        {
            // For the first row this gives <int name="i" value="-7" />, which is then searched for
            // as UTF-32 bytes. Finding the whole element ties type, name and escaped value
            // together.
            const std::wstring element = std::wstring(L"<") + set->getAttributeTypeString(i) + L" name=\"" +
                                         core::stringc2stringw(kind.name).c_str() + L"\" value=\"" +
                                         kind.written + L"\" />";
            EXPECT_NE(bytes.find(utf32le(element)), std::string::npos) << kind.name;
        }
        EXPECT_EQ(back->getAttributeType(i), kind.type) << kind.name;
        EXPECT_STREQ(back->getAttributeTypeString(i), set->getAttributeTypeString(i)) << kind.name;
        EXPECT_STREQ(back->getAttributeName(i), kind.name);
        // For a light this differs from the written text: "light" goes into the file and an empty
        // string comes back.
        EXPECT_EQ(std::wstring(back->getStringW(i).c_str()), kind.readBack) << kind.name;
        EXPECT_TRUE(kind.same(set, back, i)) << kind.name;
    }
    // The integer added last must sit right behind the table rows; a slot lost or added on the way
    // would shift it.
    EXPECT_STREQ(back->getAttributeName(static_cast<int>(kinds.size())), "after");
    EXPECT_EQ(back->getInt(static_cast<int>(kinds.size())), 99);
    back->drop();
    set->drop();
}

TEST(XMLAttributes, FragmentsFromText)
{
    struct Case
    {
        const char* text;
        // The expected lines in the form describe gives them, with the root's attributes before
        // those of its groups, whatever their order in the text.
        std::vector<std::string> attributes;
    };
    // In the row with count 4, value3, value1 and value0 are taken, value4 lies past the end, and
    // value01, value-1 and value are not names the writer makes; index 2 is absent and stays
    // empty, giving [a][b][][d]. A negative count gives an empty array. For the integer vector,
    // "1.9, -2.7" is cut towards zero to 1 and -2, and the absent third part becomes 0.
    const Case cases[] = {
        {"<attributes><stringwarray name=\"s\" count=\"0\"/></attributes>", {"|stringwarray|s="}},
        // The count gives the number of strings; a value the element lacks is "".
        {"<attributes><stringwarray name=\"s\" count=\"3\" value0=\"a\" value2=\"c\"/></attributes>",
         {"|stringwarray|s=[a][][c]"}},
        {"<attributes><stringwarray name=\"s\" count=\"5\" value0=\"a\"/></attributes>",
         {"|stringwarray|s=[a][][][][]"}},
        // Values in any order; only names as the writer makes them count ("value" and the
        // index: no leading zero, no sign, inside the count); of a name given twice, the first.
        {"<attributes><stringwarray name=\"s\" count=\"4\" value3=\"d\" value01=\"x\" value-1=\"y\" "
         "value4=\"z\" value=\"w\" value1=\"b\" value1=\"B\" value0=\"a\"/></attributes>",
         {"|stringwarray|s=[a][b][][d]"}},
        // Values in any order; of two with the same name the first counts, as a search by name
        // finds it.
        {"<attributes><stringwarray value1=\"b\" name=\"s\" value0=\"a\" count=\"2\" value1=\"x\"/></attributes>",
         {"|stringwarray|s=[a][b]"}},
        {"<attributes><stringwarray name=\"s\" count=\"-4\" value0=\"a\"/></attributes>", {"|stringwarray|s="}},
        {"<attributes><vector2d name=\"v\" value=\"1, 2\"/><unknown name=\"x\"/></attributes>", {"|vector2d|v=1, 2"}},
        // Bare number lists come from no set, so they are skipped like unknown elements.
        {"<attributes><floatlist name=\"f\" value=\"1\"/><int name=\"a\" value=\"1\"/></attributes>", {"|int|a=1"}},
        // A pointer never comes from a file.
        {"<attributes><userPointer name=\"p\" value=\"0x1f\"/><vector3di name=\"v\" value=\"1.9, -2.7\"/></attributes>",
         {"|userPointer|p=", "|vector3di|v=1, -2, 0"}},
        // A self-closing group opens and at once closes its group.
        {"<attributes><group name=\"g\"/><int name=\"a\" value=\"1\"/></attributes>", {"|int|a=1"}},
        // Ends of groups are trusted: at the root they have nowhere to go.
        {"<attributes></group></group><int name=\"a\" value=\"2\"/><group name=\"g\"><int name=\"b\" value=\"3\"/>"
         "</group></attributes>",
         {"|int|a=2", "/g|int|b=3"}},
        {"<attributes><group name=\"g\"><int name=\"b\" value=\"3\"/></group></group><int name=\"c\" value=\"4\"/>"
         "</attributes>",
         {"|int|c=4", "/g|int|b=3"}},
        // Missing names and values are not errors.
        {"<attributes><int/><string name=\"t\"/><enum name=\"e\"/><float value=\"2\"/></attributes>",
         {"|int|=0", "|string|t=", "|enum|e=", "|float|=2"}},
        {"<attributes><texture name=\"t\" value=\"wall\"/><light name=\"l\" value=\"light\"/></attributes>",
         {"|texture|t=", "|light|l="}},
        {"<attributes><binary name=\"b\" value=\"0aff\"/><bool name=\"b2\" value=\"true\"/></attributes>",
         {"|binary|b=0aff", "|bool|b2=true"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        // readText also expects the read to succeed, so even the empty text in the last row counts
        // as a fragment without attributes rather than as an error.
        CAttributes* set = readText(c.text);
        EXPECT_EQ(describe(set), c.attributes) << c.text;
        set->drop();
    }
    // A count past about a million strings is refused with its line; the elements around it still read.
    {
        // Declared in its own block so that it records just this case. The count is 1024 * 1024 +
        // 1, and comparing the whole list of texts demands exactly one message, which begins with
        // the attribute's name.
        tarn::test::ScopedGlobalLogger logged;
        CAttributes* huge = readText("<attributes><stringwarray name=\"s\" count=\"1048577\" value0=\"a\"/>"
                                     "<int name=\"a\" value=\"1\"/></attributes>");
        EXPECT_EQ(describe(huge), (std::vector<std::string>{"|int|a=1"}));
        EXPECT_EQ(logged.logger().texts(), (std::vector<std::string>{"s: string array count too large"}));
        huge->drop();
    }
    // A fragment cut short leaves its groups open: the set stays in the group being read.
    CAttributes* cut = readText("<attributes><int name=\"a\" value=\"2\"/><group name=\"g\"><int name=\"b\" value=\"3\"/>");
    // The missing end tag means no pop took place, so "b" is found directly. After one pop the set
    // is at its root and can be described whole.
    EXPECT_STREQ(cut->getGroupName(), "g");
    EXPECT_EQ(cut->getInt("b"), 3);
    cut->pop();
    EXPECT_EQ(describe(cut), (std::vector<std::string>{"|int|a=2", "/g|int|b=3"}));
    cut->drop();
    CAttributes* pointer = readText("<attributes><userPointer name=\"p\" value=\"0x1f\"/></attributes>");
    // The description shows just an empty text for a pointer, so the typed read makes sure that
    // 0x1f did not become an address.
    EXPECT_EQ(pointer->getUserPointer("p"), nullptr);
    pointer->drop();
}

TEST(XMLAttributes, TheReaderStopsAtTheEndOfTheFragment)
{
    // There is no white space between the tags, so each read() moves from one tag straight to the
    // next.
    const std::string document =
        "<scene><node><values><int name=\"a\" value=\"1\"/><attributes/></values><next/></node></scene>";
    IXMLReader* reader = readerOver(document);
    ASSERT_TRUE(reader->read()); // scene
    ASSERT_TRUE(reader->read()); // node

    CAttributes* set = new CAttributes();
    // Put in beforehand so that the failed read below can be seen to clear the set.
    set->addInt("stale", 1);
    {
        // Not on the root element: nothing is read and the set is cleared.
        CXMLAttributesReader attributesReader(reader, true, L"values");
        // The reader stands on "node" while "values" is asked for. The failed attempt must not
        // move it, because the next read() is expected to reach "values".
        EXPECT_FALSE(attributesReader.read(set));
        EXPECT_EQ(set->getAttributeCount(), 0);
    }
    ASSERT_TRUE(reader->read()); // values
    {
        CXMLAttributesReader attributesReader(reader, true, L"values");
        // The nested "attributes" element is not the root asked for here, so it is passed over and
        // does not end the fragment.
        EXPECT_TRUE(attributesReader.read(set));
    }
    EXPECT_EQ(describe(set), (std::vector<std::string>{"|int|a=1"}));
    // The reader is left on the closing tag of "values", so the caller can go on with whatever
    // follows, here "next".
    EXPECT_STREQ(reader->getNodeName(), L"values");
    ASSERT_TRUE(reader->read());
    EXPECT_STREQ(reader->getNodeName(), L"next");
    reader->drop();
    set->drop();
}

// The file system hands out readers, writers and attribute sets over its files.
TEST(XMLAttributes, ThroughTheFileSystem)
{
    // The file system and this folder must resolve the same relative names: crate.xml is written
    // through the one and read through the other.
    tarn::test::AppFolder folder;
    boost::intrusive_ptr<IFileSystem> fileSystem(createFileSystem());

    IAttributes* set = fileSystem->createEmptyAttributes();
    ASSERT_NE(set, nullptr);
    set->addString("name", "crate");
    set->push("physics");
    set->addFloat("mass", 12.5f);
    set->pop();

    IXMLWriter* writer = fileSystem->createXMLWriter("crate.xml");
    ASSERT_NE(writer, nullptr);
    {
        CXMLAttributesWriter attributesWriter(writer, true);
        attributesWriter.write(set);
    }
    // The attribute writer has already gone out of scope, and this drop lets go of the XML writer
    // before the file is read back.
    writer->drop();
    EXPECT_EQ(folder.read("crate.xml").substr(0, 4), std::string("\xFF\xFE\x00\x00", 4));

    IXMLReader* reader = fileSystem->createXMLReader("crate.xml");
    ASSERT_NE(reader, nullptr);
    IAttributes* back = fileSystem->createEmptyAttributes();
    {
        CXMLAttributesReader attributesReader(reader, false);
        EXPECT_TRUE(attributesReader.read(back));
    }
    reader->drop();
    EXPECT_EQ(describe(back), describe(set));

    // The same UTF-32 file is opened with a reader that gives narrow strings, so the text has to
    // be converted on the way.
    IXMLReaderUTF8* narrowReader = fileSystem->createXMLReaderUTF8("crate.xml");
    ASSERT_NE(narrowReader, nullptr);
    // Skips the XML declaration and stops on the root element.
    EXPECT_TRUE(narrowReader->readToNextElement());
    EXPECT_STREQ(narrowReader->getNodeName(), "attributes");
    narrowReader->drop();

    // Files that can't be opened give null instead of an object that fails later. The casts on the
    // null files pick the overload that takes a file rather than a name.
    EXPECT_EQ(fileSystem->createXMLReader("missing.xml"), nullptr);
    EXPECT_EQ(fileSystem->createXMLReaderUTF8("missing.xml"), nullptr);
    EXPECT_EQ(fileSystem->createXMLReader(static_cast<IReadFile*>(nullptr)), nullptr);
    EXPECT_EQ(fileSystem->createXMLReaderUTF8(static_cast<IReadFile*>(nullptr)), nullptr);
    EXPECT_EQ(fileSystem->createXMLWriter("no/such/folder/out.xml"), nullptr);
    // A writer over no file accepts everything and writes nothing.
    IXMLWriter* nowhere = fileSystem->createXMLWriter(static_cast<IWriteFile*>(nullptr));
    // A null file gives no reader but does give a writer, so callers can't detect a missing output
    // file by testing the writer for null.
    ASSERT_NE(nowhere, nullptr);
    nowhere->writeElement(L"x", true);
    nowhere->drop();

    back->drop();
    set->drop();
}
