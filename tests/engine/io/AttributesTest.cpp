/*
 * Checks an attribute set: an ordered list of typed, named values that can be read or written by
 * name or by index, with nested groups. Adding appends even under a name already in use, while
 * setting by name converts into the existing attribute or creates it. Names and indexes refer to
 * the current group, which push, pop and setGroup change, so the numbers in the tests depend on
 * the order of the calls before them. The tests on the shared fixture use a set built without a
 * driver; the last one supplies a driver and follows the reference counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "tests/engine/io/VideoDriverDouble.h"

using namespace korin;
using namespace korin::io;

namespace {

// GoogleTest builds a new fixture object for each test, so a test starts with an empty set at its
// root and its indexes count from 0.
class AttributesTest : public ::testing::Test
{
protected:
    // The new set comes with one reference, which the destructor gives back through drop() instead
    // of delete.
    AttributesTest() : Set(new CAttributes()) {}
    ~AttributesTest() override { Set->drop(); }

    // Lists the current group in index order, so a test can tell which of several equal names was
    // removed. The loop must stay below the count: getAttributeName gives null past the end, and a
    // std::string must not be built from null.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < Set->getAttributeCount(); ++i)
            out.push_back(Set->getAttributeName(i));
        return out;
    }

    CAttributes* Set;
};

} // namespace

TEST_F(AttributesTest, DuplicateNamesAndLookups)
{
    Set->addInt("a", 1);
    Set->addFloat("a", 2.5f);
    EXPECT_EQ(Set->getAttributeCount(), 2);
    // A lookup by name stops at the first match, so the integer 1 is read as a float. The 2.5
    // behind it is reached only through index 1.
    EXPECT_FLOAT_EQ(Set->getFloat("a"), 1.f);
    EXPECT_EQ(Set->getAttributeType("a"), EAVT_INT);
    EXPECT_EQ(Set->getAttributeType(1), EAVT_FLOAT);
    EXPECT_EQ(Set->findAttribute("a"), 0);
    EXPECT_EQ(Set->findAttribute("A"), -1);
    EXPECT_TRUE(Set->existsAttribute("a"));
    EXPECT_FALSE(Set->existsAttribute(nullptr));
    EXPECT_EQ(Set->getAttributeName(2), nullptr);
    EXPECT_EQ(Set->getAttributeName(-1), nullptr);
    EXPECT_FLOAT_EQ(Set->getFloat(1), 2.5f);
}

TEST_F(AttributesTest, SettersKeepTheTypeOfAnExistingAttribute)
{
    // No "n" exists yet, so the setter creates it and the type of the value decides the type of
    // the attribute.
    Set->setAttribute("n", 3);
    EXPECT_EQ(Set->getAttributeType("n"), EAVT_INT);
    // The value is converted to the stored type by dropping the fraction: 2.7 becomes 2, where
    // rounding would give 3.
    Set->setAttribute("n", 2.7f);
    EXPECT_EQ(Set->getAttributeType("n"), EAVT_INT);
    EXPECT_EQ(Set->getInt("n"), 2);
    Set->setAttribute("n", "41");
    EXPECT_EQ(Set->getInt("n"), 41);
    // An integer attribute does not take a bool: the write is ignored.
    Set->setAttribute(0, true);
    EXPECT_EQ(Set->getInt("n"), 41);
    // Out of range: nothing.
    Set->setAttribute(5, 9);
    Set->setAttribute(-1, 9);
    // Unlike a set by an unknown name, a set by an unknown index does not create an attribute.
    EXPECT_EQ(Set->getAttributeCount(), 1);

    Set->setAttribute("v", core::vector3d<float>(1, 2, 3));
    // The four numbers of the rectangle fill the vector in order, 4, 5, 6, and the 7 has no place
    // and is lost.
    Set->setAttribute("v", core::rect<int>(4, 5, 6, 7));
    EXPECT_EQ(Set->getAttributeType("v"), EAVT_VECTOR3D);
    EXPECT_EQ(Set->getVector3d("v"), core::vector3d<float>(4, 5, 6));
}

TEST_F(AttributesTest, NullTextRemovesOneAttribute)
{
    Set->addInt("a", 1);
    Set->addString("s", "text");
    Set->addInt("b", 2);
    Set->addString("s", "second");
    // The cast picks the narrow text overload, since a bare nullptr would fit the wide one as
    // well. Of the two "s" at indexes 1 and 3 only the first goes, so "second" becomes the value
    // found by name.
    Set->setAttribute("s", static_cast<const char*>(nullptr));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "s"}));
    EXPECT_EQ(Set->getString("s"), core::stringc("second"));
    Set->setAttribute("s", static_cast<const wchar_t*>(nullptr));
    // Removing a name that does not exist must not create it.
    Set->setAttribute("missing", static_cast<const char*>(nullptr));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));

    // Adding treats null differently from setting: the attribute is created and holds empty text.
    Set->addString("t", static_cast<const char*>(nullptr));
    EXPECT_EQ(Set->getAttributeType("t"), EAVT_STRING);
    EXPECT_EQ(Set->getString("t"), core::stringc(""));
}

TEST_F(AttributesTest, DefaultsOfMissingAttributes)
{
    EXPECT_EQ(Set->getInt("missing"), 0);
    EXPECT_EQ(Set->getFloat("missing"), 0.f);
    EXPECT_FALSE(Set->getBool("missing"));
    // A missing quaternion reads as (0, 1, 0, 0), so a caller must not count on getting (0, 0, 0,
    // 1).
    EXPECT_EQ(Set->getQuaternion("missing"), core::quaternion(0, 1, 0, 0));
    // The float colour falls back to alpha 1, while the packed colour below falls back to 0 in
    // every bit, alpha included.
    EXPECT_EQ(Set->getColorf("missing"), video::SColorf(0, 0, 0, 1));
    EXPECT_EQ(Set->getColor("missing").color, 0u);
    EXPECT_TRUE(Set->getMatrix("missing").getDefinitelyIdentityMatrix());
    EXPECT_EQ(Set->getBox3d("missing"), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(Set->getPlane3d("missing").Normal, core::vector3d<float>(0, 1, 0));
    // The fallback distance is negative zero. It compares equal to 0, so only the sign bit can
    // tell the two apart.
    EXPECT_TRUE(std::signbit(Set->getPlane3d("missing").D));
    EXPECT_EQ(Set->getLine2d("missing"), core::line2d<float>(0, 0, 0, 0));
    EXPECT_EQ(Set->getRect(3), core::rect<int>(0, 0, 0, 0));
    EXPECT_EQ(Set->getAttributeType("missing"), EAVT_UNKNOWN);
    EXPECT_EQ(Set->getAttributeType(0), 30);
    EXPECT_STREQ(Set->getAttributeTypeString("missing"), L"unknown");
    EXPECT_STREQ(Set->getAttributeTypeString(4), L"unknown");
    EXPECT_EQ(Set->getEnum("missing"), nullptr);
    // Without a literal list getEnum returns the text, or null if missing; with one it returns an
    // index, or -1. The null list here must not matter.
    EXPECT_EQ(Set->getEnum("missing", nullptr), -1);
    EXPECT_FALSE(Set->getTexture("missing"));
    EXPECT_FALSE(Set->getLight(0));
    EXPECT_EQ(Set->getUserPointer("missing"), nullptr);
    EXPECT_TRUE(Set->getArray("missing").empty());

    char text[4] = "xyz";
    // The text getters overwrite the caller's buffer with an empty string when the name is
    // missing.
    Set->getString("missing", text);
    EXPECT_STREQ(text, "");
    wchar_t wide[4] = L"xyz";
    Set->getStringW("missing", wide);
    EXPECT_STREQ(wide, L"");
    unsigned char bytes[2] = {5, 5};
    // Binary data and enumeration literals behave the other way: a missing name leaves the
    // caller's output as it was, so it needs a sensible value beforehand.
    Set->getBinaryData("missing", bytes, 2);
    EXPECT_EQ(bytes[0], 5);
    stringc_array literals(1, "kept");
    Set->getAttributeEnumerationLiteralsOfEnumeration("missing", literals);
    EXPECT_EQ(literals.size(), 1u);
}

TEST_F(AttributesTest, GroupsArePushedByNameAndNumber)
{
    Set->push(3);
    EXPECT_STREQ(Set->getGroupName(), "group3");
    Set->pop();
    Set->push("group", 3);
    EXPECT_STREQ(Set->getGroupName(), "group3");
    Set->pop();
    // push(3) and push("group", 3) both form "group3", and the second enters the group the first
    // created. Hence one group, not two.
    EXPECT_EQ(Set->getGroupsCount(), 1);
    Set->push("group3");
    Set->pop();
    EXPECT_EQ(Set->getGroupsCount(), 1);
    Set->push("layer", -2);
    EXPECT_STREQ(Set->getGroupName(), "layer-2");
    Set->pop();

    Set->push("a");
    Set->addInt("x", 1);
    Set->pop();
    EXPECT_STREQ(Set->getGroupName(), "");
    // Lookups do not descend into child groups: "x" is found only while "a" is current.
    EXPECT_FALSE(Set->existsAttribute("x"));
    // Group indexes follow creation order at the current level: "group3" is 0, "layer-2" is 1 and
    // "a" is 2.
    Set->setGroup(2);
    EXPECT_STREQ(Set->getGroupName(), "a");
    EXPECT_TRUE(Set->existsAttribute("x"));
    Set->pop();

    // A pop at the root and a group index out of range stay where they are.
    Set->pop();
    Set->setGroup(7);
    Set->setGroup(-1);
    EXPECT_STREQ(Set->getGroupName(), "");
    EXPECT_EQ(Set->getGroupsCount(), 3);
}

TEST_F(AttributesTest, ClearInsideAGroupReturnsToAnEmptyRoot)
{
    Set->addInt("r", 1);
    Set->push("a");
    Set->push("b");
    Set->addInt("deep", 2);
    // The current group lies two levels down and is discarded with the rest, so clearing also has
    // to make the root current again.
    Set->clear();
    EXPECT_STREQ(Set->getGroupName(), "");
    EXPECT_EQ(Set->getAttributeCount(), 0);
    EXPECT_EQ(Set->getGroupsCount(), 0);
    Set->addInt("after", 3);
    EXPECT_EQ(Set->getInt("after"), 3);
}

TEST_F(AttributesTest, Enumerations)
{
    // The lists carry no length; the closing null marks their end.
    const char* const literals[] = {"a", "B", nullptr};
    const char* const lower[] = {"a", "b", nullptr};
    Set->addEnum("e", "B", literals);
    EXPECT_EQ(Set->getEnum(0, literals), 1);
    // The stored text "B" is searched in the list passed in, with case respected, so the list
    // holding "b" gives -1.
    EXPECT_EQ(Set->getEnum(0, lower), -1);
    EXPECT_EQ(Set->getEnum("e", literals), 1);
    EXPECT_STREQ(Set->getEnum("e"), "B");
    EXPECT_STREQ(Set->getEnum(0), "B");
    // Read as an integer, an enumeration gives the position of its text in its own literals: "B"
    // is 1.
    EXPECT_EQ(Set->getInt("e"), 1);

    Set->addEnum("byIndex", 1, literals);
    EXPECT_STREQ(Set->getEnum("byIndex"), "B");
    Set->addEnum("outOfRange", 5, literals);
    EXPECT_STREQ(Set->getEnum("outOfRange"), "");

    stringc_array out;
    Set->getAttributeEnumerationLiteralsOfEnumeration("e", out);
    EXPECT_EQ(out, (stringc_array{"a", "B"}));
    Set->addInt("i", 0);
    stringc_array none;
    Set->getAttributeEnumerationLiteralsOfEnumeration(3, none);
    EXPECT_TRUE(none.empty());
    // The integer 0 is not taken as a position in the list, or this would return 0 for "a".
    EXPECT_EQ(Set->getEnum("i", literals), -1);

    Set->setAttribute("new", "a", literals);
    EXPECT_EQ(Set->getAttributeType("new"), EAVT_ENUM);
    Set->setAttribute(0, "a", nullptr);
    EXPECT_STREQ(Set->getEnum(0), "a");
}

TEST_F(AttributesTest, TextBinaryAndArrays)
{
    Set->addString("w", L"\x263A");
    EXPECT_EQ(Set->getStringW("w"), core::stringw(L"\x263A"));
    wchar_t wide[4];
    Set->getStringW("w", wide);
    EXPECT_STREQ(wide, L"\x263A");
    Set->setAttribute(0, L"two");
    char text[8];
    Set->getString("w", text);
    EXPECT_STREQ(text, "two");

    unsigned char bytes[] = {0xDE, 0xAD};
    Set->addBinary("b", bytes, 2);
    EXPECT_EQ(Set->getAttributeType("b"), EAVT_BINARY);
    // Binary data reads as text in lower-case hex, two digits a byte: 0xDE, 0xAD gives "dead".
    EXPECT_EQ(Set->getString("b"), core::stringc("dead"));
    // Filled with ones so that the padding shows: three bytes are requested, two are stored, and
    // the third must be overwritten with 0.
    unsigned char back[3] = {1, 1, 1};
    Set->getBinaryData("b", back, 3);
    EXPECT_EQ(back[0], 0xDE);
    EXPECT_EQ(back[1], 0xAD);
    EXPECT_EQ(back[2], 0);
    Set->setAttribute("fresh", bytes, 1);
    EXPECT_EQ(Set->getString("fresh"), core::stringc("de"));
    Set->addStringAsBinary("text", L"0a0b");
    Set->getBinaryData(3, back, 2);
    EXPECT_EQ(back[0], 0x0a);
    EXPECT_EQ(back[1], 0x0b);

    stringw_array list;
    list.push_back(L"x");
    list.push_back(L"y");
    Set->addArray("list", list);
    EXPECT_EQ(Set->getArray("list"), list);
    list.push_back(L"z");
    Set->setAttribute("list", list);
    EXPECT_EQ(Set->getArray(4).size(), 3u);
    EXPECT_EQ(Set->getAttributeCount(), 5);
}

TEST_F(AttributesTest, AddFromTextParsesThroughTheAttribute)
{
    Set->addStringAsInt("i", L"-12");
    Set->addStringAsFloat("f", L"1.5e2");
    Set->addStringAsBool("b", L"true");
    // The hex digits run alpha, red, green, blue: ff 00 ff 00 is SColor(255, 0, 255, 0).
    Set->addStringAsColor("c", L"ff00ff00");
    Set->addStringAsColorf("cf", L"0.5, 0.5, 0.5, 1");
    Set->addStringAsVector2d("v2", L"1, 2");
    // Fractions are cut towards zero, so -3.9 becomes -3 and not -4.
    Set->addStringAsVector3di("v3i", L"1.9 2.9 -3.9");
    Set->addStringAsPosition2d("p", L"4, 5");
    Set->addStringAsRect("r", L"1 2 3 4");
    // One number sets element 0 only. Element 5, on the diagonal, reads 0, so the rest is not
    // filled from an identity matrix.
    Set->addStringAsMatrix("m", L"2");
    Set->addStringAsQuaternion("q", L"0 0 0 1");
    Set->addStringAsBox3d("box", L"0 0 0 1 1 1");
    Set->addStringAsPlane3d("pl", L"0 0 1 5");
    Set->addStringAsTriangle3d("t", L"0 0 0 1 0 0 0 1 0");
    Set->addStringAsLine2d("l2", L"1 1 2 2");
    Set->addStringAsLine3d("l3", L"1 1 1 2 2 2");
    Set->addStringAsUserPointer("u", L"0x10");
    Set->addStringAsTexture("tex", L"wall");
    Set->addStringAsLight("light", L"light");
    Set->addStringAsInt("missingValue", nullptr);

    EXPECT_EQ(Set->getInt("i"), -12);
    EXPECT_FLOAT_EQ(Set->getFloat("f"), 150.f);
    EXPECT_TRUE(Set->getBool("b"));
    EXPECT_EQ(Set->getColor("c"), video::SColor(255, 0, 255, 0));
    EXPECT_FLOAT_EQ(Set->getColorf("cf").g, 0.5f);
    EXPECT_EQ(Set->getVector2d("v2"), core::vector2d<float>(1, 2));
    EXPECT_EQ(Set->getVector3di("v3i"), core::vector3d<int>(1, 2, -3));
    EXPECT_EQ(Set->getPosition2d("p"), core::position2d<int>(4, 5));
    EXPECT_EQ(Set->getRect("r"), core::rect<int>(1, 2, 3, 4));
    EXPECT_EQ(Set->getMatrix("m")[0], 2.f);
    EXPECT_EQ(Set->getMatrix("m")[5], 0.f);
    EXPECT_EQ(Set->getQuaternion("q"), core::quaternion(0, 0, 0, 1));
    EXPECT_EQ(Set->getBox3d("box"), core::aabbox3d<float>(0, 0, 0, 1, 1, 1));
    EXPECT_EQ(Set->getPlane3d("pl").D, 5.f);
    EXPECT_EQ(Set->getTriangle3d("t").pointC, core::vector3d<float>(0, 1, 0));
    EXPECT_EQ(Set->getLine2d("l2"), core::line2d<float>(1, 1, 2, 2));
    EXPECT_EQ(Set->getLine3d("l3").end, core::vector3d<float>(2, 2, 2));
    EXPECT_EQ(Set->getUserPointer("u"), reinterpret_cast<void*>(0x10));
    EXPECT_FALSE(Set->getTexture("tex"));
    // The attribute is kept with its texture type even though the name produced no texture.
    EXPECT_EQ(Set->getAttributeType("tex"), EAVT_TEXTURE);
    EXPECT_FALSE(Set->getLight("light"));
    EXPECT_EQ(Set->getInt("missingValue"), 0);
    // A user pointer has no text through the set.
    EXPECT_EQ(Set->getStringW("u"), core::stringw());
}

TEST_F(AttributesTest, TypedFamiliesStoreTheirValues)
{
    const core::CMatrix4<float> identity;
    Set->addColor("c", video::SColor(1, 2, 3, 4));
    Set->addColorf("cf", video::SColorf(0.25f, 0.5f, 0.75f, 1.f));
    Set->addVector2di("v2i", core::vector2d<int>(-1, 2));
    Set->addVector4di("v4i", core::vector4d<int>(1, 2, 3, 4));
    Set->addVector4d("v4", core::vector4d<float>(1, 2, 3, 4.5f));
    Set->addMatrix("m", identity);
    Set->addQuaternion("q", core::quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    Set->addTriangle3d("t", core::triangle3d<float>(core::vector3d<float>(1, 2, 3), core::vector3d<float>(4, 5, 6),
                                                     core::vector3d<float>(7, 8, 9)));
    Set->addLine3d("l", core::line3d<float>(1, 2, 3, 4, 5, 6));
    Set->addBool("b", true);
    int target = 0;
    Set->addUserPointer("u", &target);

    EXPECT_EQ(Set->getColor("c"), video::SColor(1, 2, 3, 4));
    EXPECT_EQ(Set->getColorf("cf"), video::SColorf(0.25f, 0.5f, 0.75f, 1.f));
    EXPECT_EQ(Set->getVector2di("v2i"), core::vector2d<int>(-1, 2));
    EXPECT_EQ(Set->getVector4di("v4i"), core::vector4d<int>(1, 2, 3, 4));
    EXPECT_EQ(Set->getVector4d("v4"), core::vector4d<float>(1, 2, 3, 4.5f));
    EXPECT_TRUE(Set->getMatrix("m").isIdentity());
    EXPECT_EQ(Set->getQuaternion("q"), core::quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Set->getTriangle3d("t").pointB, core::vector3d<float>(4, 5, 6));
    EXPECT_EQ(Set->getLine3d("l").start, core::vector3d<float>(1, 2, 3));
    EXPECT_TRUE(Set->getBool("b"));
    EXPECT_EQ(Set->getUserPointer("u"), &target);
    EXPECT_STREQ(Set->getAttributeTypeString("v4i"), L"vector4di");

    Set->setAttribute("m", core::CMatrix4<float>().setTranslation(core::vector3d<float>(1, 2, 3)));
    EXPECT_EQ(Set->getMatrix("m").getTranslation(), core::vector3d<float>(1, 2, 3));
    // Index 4 is "v4", the fifth attribute added; inserting another add before it would shift this
    // number.
    Set->setAttribute(4, core::vector4d<float>(0, 0, 0, 0));
    EXPECT_EQ(Set->getVector4d(4), core::vector4d<float>(0, 0, 0, 0));
}

// Uses TEST under another suite name because GoogleTest does not allow TEST and TEST_F to share
// one.
TEST(Attributes, TheDriverIsHeldAndHandedToTexturesAndLights)
{
    korin::video::IVideoDriver* driver = tarn::test::createTestDriver();
    // The smart pointer takes the first reference to the texture, so its count starts at 1 here.
    // The driver is a raw pointer whose single reference must be dropped by hand at the end.
    boost::intrusive_ptr<video::ITexture> wall(new tarn::test::NamedTexture("wall", 3));
    boost::intrusive_ptr<video::CLight> light(new video::CLight());
    {
        CAttributes* set = new CAttributes(driver);
        EXPECT_EQ(driver->getReferenceCount(), 2);
        set->addTexture("t", wall);
        set->setAttribute("l", light);
        // The four references are the creator's, the set's, and one for each of the texture and
        // light attributes.
        EXPECT_EQ(driver->getReferenceCount(), 4);
        EXPECT_EQ(set->getTexture("t"), wall);
        EXPECT_EQ(set->getString("t"), core::stringc("<null>;wall"));
        EXPECT_EQ(set->getStringW("l"), core::stringw(L"light"));
        set->push("inner");
        set->addTexture("t2", wall);
        set->pop();
        // One reference is held by the local pointer, one by "t" and one by "t2" in the inner
        // group.
        EXPECT_EQ(wall->getReferenceCount(), 3);
        set->drop();
    }
    // Dropping the set must also release what nested groups hold: "t2" was added inside "inner",
    // and the counts still return to 1.
    EXPECT_EQ(driver->getReferenceCount(), 1);
    EXPECT_EQ(wall->getReferenceCount(), 1);
    EXPECT_EQ(light->getReferenceCount(), 1);
    driver->drop();
}
