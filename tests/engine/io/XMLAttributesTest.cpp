#include <gtest/gtest.h>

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

using namespace korin;
using namespace korin::io;

namespace {

std::string utf32le(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((static_cast<unsigned>(c) >> (8 * i)) & 0xFF));
    return out;
}

std::string writeSet(IAttributes* set, bool header, const wchar_t* root = nullptr)
{
    CMemoryWriteFile* file = new CMemoryWriteFile();
    CXMLWriter* xml = new CXMLWriter(file);
    {
        CXMLAttributesWriter writer(xml, header, root);
        EXPECT_TRUE(writer.write(set));
    }
    xml->drop();
    std::string bytes(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
    file->drop();
    return bytes;
}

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
        std::string line = path + "|" + core::stringw2stringc(set->getAttributeTypeString(i)).c_str() + "|" +
                           set->getAttributeName(i) + "=" + core::stringw2stringc(set->getStringW(i)).c_str();
        if (set->getAttributeType(i) == EAVT_STRINGWARRAY)
            for (const core::stringw& s : set->getArray(i))
                line += "[" + std::string(core::stringw2stringc(s).c_str()) + "]";
        out.push_back(line);
    }
    for (int g = 0; g < set->getGroupsCount(); ++g)
    {
        set->setGroup(g);
        describe(set, path + "/" + set->getGroupName(), out);
        set->pop();
    }
}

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
    EXPECT_EQ(writeSet(empty, true),
              std::string("\xFF\xFE\x00\x00", 4) + utf32le(L"<?xml version=\"1.0\"?>\n<attributes>\n</attributes>\n"));
    EXPECT_EQ(writeSet(empty, false, L"node"), utf32le(L"<node>\n</node>\n"));
    empty->drop();
}

TEST(XMLAttributes, StringArraysWriteTheirCountAndNumberedValues)
{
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
    set->addFloat("speed", 1234567.f);
    set->addString("title", L"R&D <\"quoted\"> \x263A");
    set->addString("narrow", "caf\xE9");
    set->addBool("visible", true);
    const char* const literals[] = {"low", "high", nullptr};
    set->addEnum("level", "high", literals);
    set->addColor("tint", video::SColor(0x80, 0x10, 0x20, 0x30));
    set->addColorf("ambient", video::SColorf(0.25f, 0.5f, 1.f, 0.125f));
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
    unsigned char bytes[] = {0x00, 0x7F, 0xFF};
    set->addBinary("blob", bytes, 3);
    stringw_array strings;
    strings.push_back(L"first");
    strings.push_back(L"");
    strings.push_back(L"x & y");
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

    EXPECT_EQ(describe(back), describe(set));
    EXPECT_EQ(back->getAttributeType("blob"), EAVT_BINARY);
    EXPECT_EQ(back->getInt("count"), -7);
    EXPECT_FLOAT_EQ(back->getFloat("speed"), 1234570.f);
    EXPECT_EQ(back->getColor("tint"), video::SColor(0x80, 0x10, 0x20, 0x30));
    EXPECT_EQ(back->getMatrix("transform").getTranslation(), core::vector3d<float>(7, 8, 9));
    EXPECT_FLOAT_EQ(back->getVector3d("position").Z, 1e-05f);
    back->setGroup(0);
    EXPECT_EQ(back->getArray("names"), strings);
    back->drop();
    set->drop();
}

TEST(XMLAttributes, KindsWithoutATextFormAreWrittenButNotRead)
{
    CAttributes* set = new CAttributes();
    set->addVector2d("v2", core::vector2d<float>(1, 2));
    set->addVector2di("v2i", core::vector2d<int>(1, 2));
    set->addVector3di("v3i", core::vector3d<int>(1, 2, 3));
    set->addVector4di("v4i", core::vector4d<int>(1, 2, 3, 4));
    set->addUserPointer("u", set);
    set->addLight("l", boost::intrusive_ptr<video::CLight>(new video::CLight()));
    set->addInt("kept", 1);
    const std::string bytes = writeSet(set, false);
    EXPECT_NE(bytes.find(utf32le(L"<vector2d name=\"v2\" value=\"1, 2\" />")), std::string::npos);
    EXPECT_NE(bytes.find(utf32le(L"<userPointer name=\"u\" value=\"\" />")), std::string::npos);
    EXPECT_NE(bytes.find(utf32le(L"<light name=\"l\" value=\"light\" />")), std::string::npos);
    set->drop();

    CAttributes* back = new CAttributes();
    IXMLReader* reader = readerOver(bytes);
    CXMLAttributesReader(reader, false).read(back);
    reader->drop();
    EXPECT_EQ(describe(back), (std::vector<std::string>{"|int|kept=1"}));
    back->drop();
}

TEST(XMLAttributes, FragmentsFromText)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> attributes;
    };
    const Case cases[] = {
        {"<attributes><stringwarray name=\"s\" count=\"0\"/></attributes>", {"|stringwarray|s="}},
        // Counts come from the document: never more strings than attributes, a missing one is "".
        {"<attributes><stringwarray name=\"s\" count=\"3\" value0=\"a\" value2=\"c\"/></attributes>",
         {"|stringwarray|s=[a][][c]"}},
        {"<attributes><stringwarray name=\"s\" count=\"100000000\" value0=\"a\"/></attributes>",
         {"|stringwarray|s=[a][][]"}},
        {"<attributes><stringwarray name=\"s\" count=\"-4\" value0=\"a\"/></attributes>", {"|stringwarray|s="}},
        {"<attributes><vector2d name=\"v\" value=\"1, 2\"/><unknown name=\"x\"/></attributes>", {}},
        // A self-closing group opens and at once closes its group.
        {"<attributes><group name=\"g\"/><int name=\"a\" value=\"1\"/></attributes>", {"|int|a=1"}},
        // Stray ends of groups stay at the root; groups left open end with the document.
        {"<attributes></group></group><int name=\"a\" value=\"2\"/><group name=\"g\"><int name=\"b\" value=\"3\"/>",
         {"|int|a=2", "/g|int|b=3"}},
        {"<attributes><group name=\"g\"><int name=\"b\" value=\"3\"/></group></group><int name=\"c\" value=\"4\"/>"
         "</attributes>",
         {"|int|c=4", "/g|int|b=3"}},
        // Missing names and values are not errors.
        {"<attributes><int/><string name=\"t\"/><enum name=\"e\"/><float value=\"2\"/></attributes>",
         {"|int|=0", "|string|t=", "|enum|e=", "|float|=2"}},
        {"<attributes><texture name=\"t\" value=\"wall\"/><light name=\"l\" value=\"light\"/></attributes>",
         {"|texture|t="}},
        {"<attributes><binary name=\"b\" value=\"0aff\"/><bool name=\"b2\" value=\"true\"/></attributes>",
         {"|binary|b=0aff", "|bool|b2=true"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        CAttributes* set = readText(c.text);
        EXPECT_EQ(describe(set), c.attributes) << c.text;
        set->drop();
    }
}

TEST(XMLAttributes, TheReaderStopsAtTheEndOfTheFragment)
{
    const std::string document =
        "<scene><node><values><int name=\"a\" value=\"1\"/><attributes/></values><next/></node></scene>";
    IXMLReader* reader = readerOver(document);
    ASSERT_TRUE(reader->read()); // scene
    ASSERT_TRUE(reader->read()); // node

    CAttributes* set = new CAttributes();
    set->addInt("stale", 1);
    {
        // Not on the root element: nothing is read and the set is cleared.
        CXMLAttributesReader attributesReader(reader, true, L"values");
        EXPECT_FALSE(attributesReader.read(set));
        EXPECT_EQ(set->getAttributeCount(), 0);
    }
    ASSERT_TRUE(reader->read()); // values
    {
        CXMLAttributesReader attributesReader(reader, true, L"values");
        EXPECT_TRUE(attributesReader.read(set));
    }
    EXPECT_EQ(describe(set), (std::vector<std::string>{"|int|a=1"}));
    EXPECT_STREQ(reader->getNodeName(), L"values");
    ASSERT_TRUE(reader->read());
    EXPECT_STREQ(reader->getNodeName(), L"next");
    reader->drop();
    set->drop();
}

// The file system hands out readers, writers and attribute sets over its files.
TEST(XMLAttributes, ThroughTheFileSystem)
{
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

    IXMLReaderUTF8* narrowReader = fileSystem->createXMLReaderUTF8("crate.xml");
    ASSERT_NE(narrowReader, nullptr);
    EXPECT_TRUE(narrowReader->readToNextElement());
    EXPECT_STREQ(narrowReader->getNodeName(), "attributes");
    narrowReader->drop();

    EXPECT_EQ(fileSystem->createXMLReader("missing.xml"), nullptr);
    EXPECT_EQ(fileSystem->createXMLReaderUTF8("missing.xml"), nullptr);
    EXPECT_EQ(fileSystem->createXMLReader(static_cast<IReadFile*>(nullptr)), nullptr);
    EXPECT_EQ(fileSystem->createXMLReaderUTF8(static_cast<IReadFile*>(nullptr)), nullptr);
    EXPECT_EQ(fileSystem->createXMLWriter("no/such/folder/out.xml"), nullptr);
    // A writer over no file accepts everything and writes nothing.
    IXMLWriter* nowhere = fileSystem->createXMLWriter(static_cast<IWriteFile*>(nullptr));
    ASSERT_NE(nowhere, nullptr);
    nowhere->writeElement(L"x", true);
    nowhere->drop();

    back->drop();
    set->drop();
}
