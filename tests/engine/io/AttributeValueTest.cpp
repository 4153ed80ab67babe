#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/stringUtil.h"
#include "engine/io/CAttributeImpl.h"
#include "engine/video/CTextureManager.h"
#include "tests/engine/io/VideoDriverDouble.h"

using namespace korin;
using namespace korin::io;

namespace {

std::string narrow(const core::stringw& text) { return core::stringw2stringc(text).c_str(); }

// Releases an attribute at the end of a scope.
struct Held
{
    explicit Held(IAttribute* a) : A(a) {}
    ~Held() { A->drop(); }
    IAttribute* operator->() const { return A; }
    IAttribute* A;
};

const char* const Levels[] = {"low", "high", nullptr};

template <class T>
IAttribute* fromText(T* attribute, const wchar_t* text)
{
    attribute->setString(text);
    return attribute;
}

} // namespace

// Each attribute class given a text through its wide setter, as the XML reader gives it, and
// then read back in every scalar form.
TEST(AttributeValue, ConversionsOfEveryType)
{
    struct Case
    {
        std::function<IAttribute*()> make;
        E_ATTRIBUTE_VALUE_TYPE type;
        const wchar_t* typeString;
        std::string wide;
        std::string narrow;
        int asInt;
        float asFloat;
        bool asBool;
    };
    const unsigned char bytes[] = {0x01, 0xAB};
    stringw_array strings;
    strings.push_back(L"a");
    const Case cases[] = {
        {[] { return fromText(new CIntAttribute("v", 0), L"12abc"); }, EAVT_INT, L"int", "12", "12", 12, 12.f, true},
        {[] { return fromText(new CIntAttribute("v", 5), L"abc"); }, EAVT_INT, L"int", "0", "0", 0, 0.f, false},
        {[] { return fromText(new CFloatAttribute("v", 0), L"1.5e2"); }, EAVT_FLOAT, L"float", "150", "150", 150, 150.f,
         true},
        {[] { return fromText(new CFloatAttribute("v", 0), L"-.5"); }, EAVT_FLOAT, L"float", "-0.5", "-0.5", 0, -0.5f,
         true},
        {[] { return fromText(new CFloatAttribute("v", 1), L"+2"); }, EAVT_FLOAT, L"float", "0", "0", 0, 0.f, false},
        // The engine's own float texts carry exponents: they come back whole.
        {[] { return fromText(new CFloatAttribute("v", 0), L"1e5"); }, EAVT_FLOAT, L"float", "100000", "100000",
         100000, 100000.f, true},
        {[] { return fromText(new CStringAttribute("v", ""), L"TRUE"); }, EAVT_STRING, L"string", "TRUE", "TRUE", 0,
         0.f, true},
        {[] { return fromText(new CStringAttribute("v", L""), L"42.5x"); }, EAVT_STRING, L"string", "42.5x", "42.5x",
         42, 42.5f, false},
        {[] { return fromText(new CBoolAttribute("v", true), L"TRUE"); }, EAVT_BOOL, L"bool", "false", "false", 0, 0.f,
         false},
        {[] { return fromText(new CBoolAttribute("v", false), L"true"); }, EAVT_BOOL, L"bool", "true", "true", 1, 1.f,
         true},
        {[] { return fromText(new CEnumAttribute("v", "", Levels), L"HIGH"); }, EAVT_ENUM, L"enum", "HIGH", "HIGH", 1,
         1.f, true},
        {[] { return fromText(new CEnumAttribute("v", "", Levels), L"mid"); }, EAVT_ENUM, L"enum", "mid", "mid", -1,
         -1.f, true},
        {[] { return fromText(new CEnumAttribute("v", "", Levels), L"low"); }, EAVT_ENUM, L"enum", "low", "low", 0, 0.f,
         false},
        {[] { return fromText(new CColorAttribute("v", video::SColor(0)), L"ffff0000"); }, EAVT_COLOR, L"color",
         "ffff0000", "1, 0, 0, 1", 0x0000FFFF, 65535.f, true},
        {[] { return fromText(new CColorfAttribute("v", video::SColorf()), L"0.5, 1, 0, 1"); }, EAVT_COLORF,
         L"colorf", "0.5, 1, 0, 1", "0.5, 1, 0, 1", 0x00FF7FFF, 16744447.f, true},
        {[] { return fromText(new CVector2DAttribute("v", {}), L"1, 2"); }, EAVT_VECTOR2D, L"vector2d", "1, 2", "1, 2",
         1, 1.f, true},
        {[] { return fromText(new CVector3DAttribute("v", {}), L"1, 2"); }, EAVT_VECTOR3D, L"vector3d", "1, 2, 0",
         "1, 2, 0", 1, 1.f, true},
        {[] { return fromText(new CVector4DAttribute("v", {}), L"0, 0, 0, -3"); }, EAVT_VECTOR4D, L"vector4d",
         "0, 0, 0, -3", "0, 0, 0, -3", 0, 0.f, true},
        {[] { return fromText(new CVector2DIAttribute("v", {}), L"1.9, -2.7"); }, EAVT_VECTOR2DI, L"vector2di", "1, -2",
         "1, -2", 1, 1.f, true},
        {[] { return fromText(new CVector3DIAttribute("v", {}), L"7 8 9"); }, EAVT_VECTOR3DI, L"vector3di", "7, 8, 9",
         "7, 8, 9", 7, 7.f, true},
        {[] { return fromText(new CVector4DIAttribute("v", {}), L"x"); }, EAVT_VECTOR4DI, L"vector4di", "0, 0, 0, 0",
         "0, 0, 0, 0", 0, 0.f, false},
        {[] { return fromText(new CPosition2DAttribute("v", {}), L"5;6"); }, EAVT_POSITION2D, L"position", "5, 6",
         "5, 6", 5, 5.f, true},
        {[] { return fromText(new CRectAttribute("v", {}), L"5, 6"); }, EAVT_RECT, L"rect", "5, 6, 0, 0", "5, 6, 0, 0",
         5, 5.f, true},
        {[] { return fromText(new CMatrixAttribute("v", core::CMatrix4<float>()), L"1, 2"); }, EAVT_MATRIX, L"matrix",
         "1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0", "1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0", 1, 1.f,
         true},
        {[] { return fromText(new CQuaternionAttribute("v", {}), L"0, 0, 0, 1"); }, EAVT_QUATERNION, L"quaternion",
         "0, 0, 0, 1", "0, 0, 0, 1", 0, 0.f, true},
        {[] { return fromText(new CBBoxAttribute("v", {}), L"-1 -2 -3 4 5 6"); }, EAVT_BBOX, L"box3d",
         "-1, -2, -3, 4, 5, 6", "-1, -2, -3, 4, 5, 6", -1, -1.f, true},
        {[] { return fromText(new CPlaneAttribute("v", {}), L"0, 1, 0, -0.25"); }, EAVT_PLANE, L"plane",
         "0, 1, 0, -0.25", "0, 1, 0, -0.25", 0, 0.f, true},
        {[] { return fromText(new CTriangleAttribute("v", {}), L"1 2 3 4 5 6 7 8 9 10"); }, EAVT_TRIANGLE3D,
         L"triangle", "1, 2, 3, 4, 5, 6, 7, 8, 9", "1, 2, 3, 4, 5, 6, 7, 8, 9", 1, 1.f, true},
        {[] { return fromText(new CLine2dAttribute("v", {}), L"+2, 3"); }, EAVT_LINE2D, L"line2d", "2, 3, 0, 0",
         "2, 3, 0, 0", 2, 2.f, true},
        {[] { return fromText(new CLine3dAttribute("v", {}), L"1e-05"); }, EAVT_LINE3D, L"line3d",
         "1e-05, 0, 0, 0, 0, 0", "1e-05, 0, 0, 0, 0, 0", 0, 0.00001f, true},
        {[strings] { return fromText(new CStringWArrayAttribute("v", strings), L"ignored"); }, EAVT_STRINGWARRAY,
         L"stringwarray", "", "", 0, 0.f, false},
        {[] { return fromText(new CNumbersAttribute("v", 3, true), L"0.5, 2, 1234567"); }, EAVT_FLOATLIST, L"floatlist",
         "0.5, 2, 1.23457e+06", "0.5, 2, 1.23457e+06", 0, 0.5f, true},
        {[] { return fromText(new CNumbersAttribute("v", 2, false), L"-3 4 5"); }, EAVT_INTLIST, L"\x202C"
                                                                                                 L"intlist",
         "-3, 4", "-3, 4", -3, -3.f, true},
        {[bytes] { return new CBinaryAttribute("v", const_cast<unsigned char*>(bytes), 2); }, EAVT_BINARY, L"binary",
         "01ab", "01ab", 1, 1.f, false},
        {[] { return fromText(new CTextureAttribute("v", nullptr, nullptr), L"wall.png"); }, EAVT_TEXTURE, L"texture",
         "", "", 0, 0.f, false},
        {[] { return fromText(new CLightAttribute("v", nullptr, nullptr), L"anything"); }, EAVT_LIGHT, L"light", "",
         "light", 0, 0.f, false},
        {[] { return fromText(new CUserPointerAttribute("v", nullptr), L"0x1f"); }, EAVT_USER_POINTER, L"userPointer",
         "", "", 0x1f, 0.f, true},
    };
    for (const Case& c : cases)
    {
        Held a(c.make());
        SCOPED_TRACE(narrow(c.typeString) + " " + c.wide);
        EXPECT_EQ(a->getType(), c.type);
        EXPECT_EQ(std::wstring(a->getTypeString()), std::wstring(c.typeString));
        EXPECT_EQ(narrow(a->getStringW()), c.wide);
        EXPECT_EQ(std::string(a->getString().c_str()), c.narrow);
        EXPECT_EQ(a->getInt(), c.asInt);
        EXPECT_FLOAT_EQ(a->getFloat(), c.asFloat);
        EXPECT_EQ(a->getBool(), c.asBool);
        EXPECT_STREQ(a->getName(), "v");
    }
}

TEST(AttributeValue, BaseDefaultsOfUnansweredReads)
{
    Held a(new CBoolAttribute("b", true));
    EXPECT_EQ(a->getColor().color, 0xFFFFFFFFu);
    EXPECT_EQ(a->getColorf(), video::SColorf(1, 1, 1, 1));
    EXPECT_EQ(a->getQuaternion().W, 1.f);
    EXPECT_TRUE(a->getMatrix().getDefinitelyIdentityMatrix());
    EXPECT_EQ(a->getBBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(a->getLine2d(), core::line2d<float>(0, 0, 1, 1));
    EXPECT_EQ(a->getLine3di().end, core::vector3d<int>(1, 1, 1));
    EXPECT_EQ(a->getPlane().Normal, core::vector3d<float>(0, 1, 0));
    EXPECT_TRUE(std::signbit(a->getPlane().D));
    EXPECT_EQ(a->getEnum(), nullptr);
    EXPECT_EQ(a->getUserPointer(), nullptr);
    EXPECT_FALSE(a->getTexture());
    EXPECT_TRUE(a->getArray().empty());
    unsigned char out[2] = {7, 7};
    a->getBinary(out, 2);
    EXPECT_EQ(out[0], 7);
}

TEST(AttributeValue, BinaryTextEncodingAndDecoding)
{
    unsigned char bytes[] = {0x01, 0xAB};
    Held binary(new CBinaryAttribute("b", bytes, 2));
    EXPECT_EQ(std::string(binary->getString().c_str()), "01ab");

    struct Case
    {
        const char* text;
        int maxLength;
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {"01AB", 2, {0x01, 0x00}},        // upper-case digits count as 0
        {"01ab", 4, {0x01, 0xab, 0, 0}},  // the rest of the buffer is cleared
        {"01abc", 4, {0x01, 0xab, 0xc0, 0}}, // a lone last digit is the high half
        {"ffee", 1, {0xff}},
        {"", 3, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Held text(new CStringAttribute("s", c.text));
        std::vector<unsigned char> out(c.expected.size(), 0x55);
        text->getBinary(out.data(), c.maxLength);
        EXPECT_EQ(out, c.expected) << c.text;
    }
    unsigned char untouched = 0x55;
    binary->getBinary(&untouched, 0);
    EXPECT_EQ(untouched, 0x55);

    // Binary reads and writes work on the narrow text, also of a wide string: its wide value is
    // neither decoded nor replaced.
    Held wide(new CStringAttribute("w", L"0aff"));
    unsigned char back[2] = {0x55, 0x55};
    wide->getBinary(back, 2);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 2), (std::vector<unsigned char>{0, 0}));
    wide->setBinary(bytes, 2);
    EXPECT_EQ(wide->getStringW(), core::stringw(L"0aff"));
    wide->getBinary(back, 2);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 2), (std::vector<unsigned char>{0x01, 0xAB}));
}

TEST(AttributeValue, StringsKeepTheirWidth)
{
    Held wide(new CStringAttribute("w", L"\x263A x"));
    EXPECT_EQ(wide->getStringW(), core::stringw(L"\x263A x"));
    EXPECT_EQ(wide->getString(), core::stringc("\x3A x"));
    wide->setString("\xE9");
    EXPECT_EQ(static_cast<unsigned>(wide->getStringW()[0]), 0xFFFFFFE9u);

    Held narrowText(new CStringAttribute("n", "a"));
    narrowText->setString(L"\x141");
    EXPECT_EQ(narrowText->getString(), core::stringc("\x41"));
    narrowText->setFloat(1234567.f);
    EXPECT_EQ(narrowText->getString(), core::stringc("1.23457e+06"));
    narrowText->setInt(-5);
    EXPECT_EQ(narrowText->getInt(), -5);
    narrowText->setString(static_cast<const char*>(nullptr));
    EXPECT_EQ(narrowText->getString(), core::stringc(""));
}

TEST(AttributeValue, EnumerationValuesAndLiterals)
{
    CEnumAttribute* e = new CEnumAttribute("e", "HIGH", Levels);
    Held held(e);
    EXPECT_STREQ(e->getEnum(), "HIGH");
    e->setInt(5);
    EXPECT_STREQ(e->getEnum(), "");
    e->setInt(1);
    EXPECT_STREQ(e->getEnum(), "high");
    e->setFloat(0.9f);
    EXPECT_STREQ(e->getEnum(), "low");
    const char* const more[] = {"max", nullptr};
    e->setEnum("max", more);
    EXPECT_EQ(e->getLiterals().size(), 3u);
    EXPECT_EQ(e->getInt(), 2);
}

TEST(AttributeValue, UserPointersAtFullWidth)
{
    CUserPointerAttribute* p = new CUserPointerAttribute("p", nullptr);
    Held held(p);
    p->setString("0x1f");
    EXPECT_EQ(p->getUserPointer(), reinterpret_cast<void*>(0x1f));
    p->setString("nonsense");
    EXPECT_EQ(p->getUserPointer(), reinterpret_cast<void*>(0x1f));

    void* wide = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7f00deadbeefull));
    p->setUserPointer(wide);
    char text[2 + 2 * sizeof(void*) + 1];
    p->getString(text);
    EXPECT_STREQ(text, "0x7f00deadbeef");
    p->setUserPointer(nullptr);
    p->setString(text);
    EXPECT_EQ(p->getUserPointer(), wide);
    EXPECT_EQ(p->getStringW(), core::stringw());
}

TEST(AttributeValue, TexturesAndLightsHoldTheirReferences)
{
    korin::video::IVideoDriver* driver = tarn::test::createTestDriver();
    boost::intrusive_ptr<video::ITexture> wall(new tarn::test::NamedTexture("wall"));
    {
        CTextureAttribute* t = new CTextureAttribute("t", wall, driver);
        Held held(t);
        EXPECT_EQ(driver->getReferenceCount(), 2);
        EXPECT_EQ(wall->getReferenceCount(), 2);
        EXPECT_EQ(std::string(t->getString().c_str()), "<null>;wall");
        EXPECT_EQ(narrow(t->getStringW()), "<null>;wall");
        char text[32];
        t->getString(text);
        EXPECT_STREQ(text, "<null>;wall");
        EXPECT_EQ(t->getTexture(), wall);
        // The texture manager knows no "wall" and finds no such file; "" clears.
        t->setString("data/wall.png;wall");
        EXPECT_FALSE(t->getTexture());
        t->setTexture(wall);
        t->setString("");
        EXPECT_FALSE(t->getTexture());
        EXPECT_EQ(wall->getReferenceCount(), 1);
        t->getString(text);
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(driver->getReferenceCount(), 1);

    // A texture the manager holds writes the path it recorded, and its text finds it again,
    // by "path;name" and by a text that names both.
    {
        boost::intrusive_ptr<video::ITexture> brick(new tarn::test::NamedTexture("brick"));
        ASSERT_NE(driver->getTextureManager()->addTexture(brick, video::EPF_R8G8B8A8, "data/brick.png"), 0xFFFF);
        CTextureAttribute* t = new CTextureAttribute("t", brick, driver);
        Held held(t);
        EXPECT_EQ(std::string(t->getString().c_str()), "data/brick.png;brick");
        t->setTexture(nullptr);
        t->setString("data/brick.png;brick");
        EXPECT_EQ(t->getTexture(), brick);
        t->setTexture(nullptr);
        t->setString("brick");
        EXPECT_EQ(t->getTexture(), brick);
    }

    boost::intrusive_ptr<video::CLight> light(new video::CLight());
    {
        CLightAttribute* l = new CLightAttribute("l", nullptr, driver);
        Held held(l);
        char text[8] = "x";
        l->getString(text);
        EXPECT_STREQ(text, "");
        l->setLight(light);
        EXPECT_EQ(light->getReferenceCount(), 2);
        EXPECT_EQ(narrow(l->getStringW()), "light");
        l->getString(text);
        EXPECT_STREQ(text, "light");
        l->setString("other");
        EXPECT_EQ(l->getLight(), light);
    }
    EXPECT_EQ(light->getReferenceCount(), 1);
    driver->drop();
}

TEST(AttributeValue, NumberListsFillAndReadFromTheFront)
{
    Held v3(new CVector3DAttribute("v", core::vector3d<float>(0.5f, 2.f, 1234567.f)));
    EXPECT_EQ(std::string(v3->getString().c_str()), "0.5, 2, 1.23457e+06");
    v3->setString("1, 2, 3");
    EXPECT_EQ(v3->getQuaternion(), core::quaternion(1, 2, 3, 0));
    EXPECT_EQ(v3->getVector2di(), core::vector2d<int>(1, 2));
    EXPECT_EQ(v3->getVector4d(), core::vector4d<float>(1, 2, 3, 0));
    EXPECT_EQ(v3->getBBox(), core::aabbox3d<float>(1, 2, 3, 0, 0, 0));
    // A translation, not an identity.
    const core::CMatrix4<float> translation = v3->getMatrix();
    EXPECT_FALSE(translation.getDefinitelyIdentityMatrix());
    EXPECT_EQ(translation.getTranslation(), core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(translation[0], 1.f);

    v3->setVector3d(core::vector3d<float>(1.9f, -1.9f, 0.f));
    CNumbersAttribute* list = static_cast<CNumbersAttribute*>(v3.A);
    EXPECT_EQ(list->getIntArray(), (std::vector<int>{1, -1, 0}));
    list->setFloatArray({4, 5, 6, 7, 8});
    EXPECT_EQ(v3->getVector3d(), core::vector3d<float>(4, 5, 6));

    Held position(new CPosition2DAttribute("p", core::position2d<int>(5, 6)));
    EXPECT_EQ(position->getRect(), core::rect<int>(5, 6, 5, 6));
    Held rect(new CRectAttribute("r", core::rect<int>(1, 2, 3, 4)));
    EXPECT_EQ(rect->getRect(), core::rect<int>(1, 2, 3, 4));
    rect->setString("5, 6");
    EXPECT_EQ(rect->getRect(), core::rect<int>(5, 6, 0, 0));

    Held matrix(new CMatrixAttribute("m", core::CMatrix4<float>()));
    EXPECT_FALSE(matrix->getMatrix().getDefinitelyIdentityMatrix());
    matrix->setVector2d(core::vector2d<float>(7, 8));
    const core::CMatrix4<float> m = matrix->getMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i == 0 ? 7.f : i == 1 ? 8.f : 0.f) << i;

    Held v2(new CVector2DAttribute("v2", core::vector2d<float>(1, 2)));
    EXPECT_TRUE(v2->getMatrix().getDefinitelyIdentityMatrix());
    Held v4i(new CVector4DIAttribute("v4i", core::vector4d<int>(1, 2, 3, 4)));
    EXPECT_TRUE(v4i->getMatrix().getDefinitelyIdentityMatrix());
    v4i->setColor(video::SColorf(0.5f, 1.f, 0.f, 1.f));
    EXPECT_EQ(v4i->getVector4di(), core::vector4d<int>(127, 255, 0, 255));
    EXPECT_EQ(v4i->getColorf(), video::SColorf(127 / 255.f, 1.f, 0.f, 1.f));
    v4i->setFloat(2.9f);
    EXPECT_EQ(v4i->getVector4di(), core::vector4d<int>(2, 2, 2, 2));
    v4i->setBool(false);
    EXPECT_FALSE(v4i->getBool());

    // A bare list built on its own; numbers beyond the count are dropped.
    CNumbersAttribute* ints = new CNumbersAttribute("i", 2, false);
    Held heldInts(ints);
    ints->setString("1 2 3");
    EXPECT_FALSE(ints->isFloat());
    EXPECT_TRUE(ints->isNumberList());
    EXPECT_EQ(ints->getFloatArray(), (std::vector<float>{1, 2}));
    ints->setIntArray({9});
    EXPECT_EQ(ints->getIntArray(), (std::vector<int>{9, 0}));
}

TEST(AttributeValue, ColoursAsListsPackedIntegersAndText)
{
    Held red(new CColorAttribute("c", video::SColor(255, 255, 0, 0)));
    EXPECT_EQ(narrow(red->getStringW()), "ffff0000");
    EXPECT_EQ(std::string(red->getString().c_str()), "1, 0, 0, 1");
    EXPECT_EQ(red->getInt(), 0x0000FFFF);
    red->setString(L"80ff0000");
    EXPECT_FLOAT_EQ(red->getColorf().a, 128.f / 255.f);
    EXPECT_EQ(red->getColor(), video::SColor(128, 255, 0, 0));
    red->setInt(static_cast<int>(0x30201040u)); // blue 0x30, green 0x20, red 0x10, alpha 0x40
    EXPECT_EQ(red->getColor(), video::SColor(0x40, 0x10, 0x20, 0x30));
    EXPECT_EQ(static_cast<unsigned>(red->getInt()), 0x30201040u);
    red->setFloat(2147483648.f); // blue 0x80, the rest 0
    EXPECT_EQ(red->getColor(), video::SColor(0, 0, 0, 0x80));

    Held bright(new CColorfAttribute("f", video::SColorf(1.5f, 0.f, 0.f, 1.f)));
    EXPECT_EQ(bright->getColor().getRed(), 126u);
    Held dark(new CColorfAttribute("f", video::SColorf(-1.f, 0.5f, 0.f, 1.f)));
    EXPECT_EQ(dark->getColor(), video::SColor(255, 0, 127, 0));
}

TEST(AttributeValue, RotationsBetweenQuaternionsAndMatrices)
{
    // A quarter turn about Z.
    const float h = std::sqrt(0.5f);
    Held q(new CQuaternionAttribute("q", core::quaternion(0, 0, h, h)));
    const core::CMatrix4<float> m = q->getMatrix();
    EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
    EXPECT_NEAR(m[0], 0.f, 1e-6f);
    EXPECT_NEAR(m[1], -1.f, 1e-6f);
    EXPECT_NEAR(m[4], 1.f, 1e-6f);
    EXPECT_NEAR(m[10], 1.f, 1e-6f);
    EXPECT_EQ(m[15], 1.f);

    Held matrix(new CMatrixAttribute("m", m));
    const core::quaternion back = matrix->getQuaternion();
    EXPECT_NEAR(back.X, 0.f, 1e-6f);
    EXPECT_NEAR(back.Y, 0.f, 1e-6f);
    EXPECT_NEAR(back.Z, h, 1e-6f);
    EXPECT_NEAR(back.W, h, 1e-6f);

    // Each branch of the conversion: half turns about X, Y and Z.
    const core::quaternion halfTurns[] = {core::quaternion(1, 0, 0, 0), core::quaternion(0, 1, 0, 0),
                                          core::quaternion(0, 0, 1, 0)};
    for (const core::quaternion& turn : halfTurns)
    {
        Held fromQ(new CQuaternionAttribute("q", turn));
        Held fromM(new CMatrixAttribute("m", fromQ->getMatrix()));
        const core::quaternion r = fromM->getQuaternion();
        EXPECT_NEAR(std::fabs(r.X), turn.X, 1e-6f);
        EXPECT_NEAR(std::fabs(r.Y), turn.Y, 1e-6f);
        EXPECT_NEAR(std::fabs(r.Z), turn.Z, 1e-6f);
        EXPECT_NEAR(r.W, 0.f, 1e-6f);
    }
}

TEST(AttributeValue, PlaneThroughATriangle)
{
    Held t(new CTriangleAttribute("t", core::triangle3d<float>(core::vector3d<float>(0, 0, 2),
                                                                core::vector3d<float>(1, 0, 2),
                                                                core::vector3d<float>(0, 1, 2))));
    const core::plane3d<float> p = t->getPlane();
    EXPECT_EQ(p.Normal, core::vector3d<float>(0, 0, -1));
    EXPECT_FLOAT_EQ(p.D, 2.f);

    Held flat(new CTriangleAttribute("t", core::triangle3d<float>(core::vector3d<float>(1, 1, 1),
                                                                   core::vector3d<float>(1, 1, 1),
                                                                   core::vector3d<float>(2, 2, 2))));
    EXPECT_EQ(flat->getPlane().Normal, core::vector3d<float>(0, 0, 0));
    EXPECT_EQ(flat->getPlane().D, 0.f);
}

TEST(AttributeValue, NumberTextsSurviveARoundTrip)
{
    const float values[] = {0.1f, -2.5e-7f, 1234567.f, 3.40282e+38f, 1e-05f, -0.f, 123.456f};
    for (float value : values)
    {
        Held a(new CFloatAttribute("f", value));
        Held b(new CFloatAttribute("f", 0.f));
        b->setString(a->getStringW().c_str());
        // Six significant digits are what the text keeps.
        EXPECT_NEAR(b->getFloat(), value, std::fabs(value) * 1e-5f) << value;
        EXPECT_EQ(narrow(b->getStringW()), narrow(a->getStringW()));
    }
}
