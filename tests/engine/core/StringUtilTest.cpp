#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/stringUtil.h"

using namespace korin::core;

namespace {

TEST(StringUtil, NarrowingKeepsTheLowByteOfEachCharacter)
{
    const wchar_t text[] = {0x41, 0x141, 0xFF, 0x100, static_cast<wchar_t>(0xFFFFFFE9), 0};
    // 0x100 narrows to a 0 byte, which does not end the text.
    const stringc expected("\x41\x41\xFF\x00\xE9", 5);
    EXPECT_EQ(stringw2stringc(text), expected);
    EXPECT_EQ(string2stringc(text), expected);
    EXPECT_EQ(stringw2stringc(stringw(text)), expected);
    // The string form covers every character, past a 0 character too.
    EXPECT_EQ(stringw2stringc(stringw(L"a\0b", 3)), stringc("a\0b", 3));

    EXPECT_EQ(stringw2stringc(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_EQ(string2stringc(nullptr), "");
    EXPECT_EQ(stringw2stringc(L""), "");
}

TEST(StringUtil, WideningTakesEachByteAsSigned)
{
    EXPECT_EQ(stringc2stringw("\xE9"), stringw(1, static_cast<wchar_t>(0xFFFFFFE9)));
    EXPECT_EQ(stringc2stringw(stringc("A\x80\x7F\xFF")),
              (stringw{L'A', static_cast<wchar_t>(0xFFFFFF80), 0x7F, static_cast<wchar_t>(0xFFFFFFFF)}));
    EXPECT_EQ(stringc2stringw(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(stringc2stringw(stringc("a\0b", 3)), stringw(L"a\0b", 3));
}

TEST(StringUtil, NarrowWideNarrowGivesBackEveryByte)
{
    stringc all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(stringw2stringc(stringc2stringw(all)), all);
    EXPECT_EQ(stringw2stringc(stringc2stringw(all.c_str()).c_str()), all);
}

struct CompareCase
{
    std::wstring a;
    std::wstring b;
    int expected;
};

TEST(StringUtil, WcscmpOrdersLikeUnsignedCharacters)
{
    const wchar_t high = static_cast<wchar_t>(0x80000000u);
    const CompareCase cases[] = {
        {L"", L"", 0},
        {L"", L"a", -1},
        {L"a", L"", 1},
        {L"abc", L"ab", 1},
        {L"ab", L"abc", -1},
        {L"abc", L"abc", 0},
        {L"abd", L"abc", 1},
        {L"Abc", L"abc", -1},
        {std::wstring(1, high), L"\x7FFFFFFF", 1},
        {L"\x7FFFFFFF", std::wstring(1, high), -1},
        {std::wstring(1, static_cast<wchar_t>(0xFFFFFFFFu)), std::wstring(1, high), 1},
    };
    for (const CompareCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(WCSCMP(c.a.c_str(), c.b.c_str()), c.expected);
    }
    EXPECT_EQ(WCSCMP(nullptr, L""), 0);
    EXPECT_EQ(WCSCMP(nullptr, L"a"), -1);
    EXPECT_EQ(WCSCMP(L"a", nullptr), 1);
}

TEST(StringUtil, RandomStringDrawsLettersAndDigitsFromTheLibraryGenerator)
{
    EXPECT_EQ(randomString(0), "");
    EXPECT_EQ(randomString(-3), "");

    const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::srand(1234);
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(alphabet[std::rand() % 62]);

    std::srand(1234);
    const stringc name = randomString(20);
    EXPECT_EQ(name.size(), 20u);
    EXPECT_EQ(std::string(name.c_str()), expected);
    for (char c : name)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << c;
}

} // namespace
