// The porting layer: number and text helpers, the field parser, the file table over the
// application folder, the UTF conversions and the debug output.

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/ConsoleLog.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"

using namespace kestrel_test;

// Pins down the exact results of the library's C-style helpers, edge cases included: missing
// fields, full tables, cut text and broken UTF-8. Most helpers are plain functions checked with
// literal inputs. The file table, the debug output, the data logs and the clock keep state between
// calls, so those tests create a local helper object or put the old setting back. Buffers the
// helpers allocate belong to the caller and are released here with delete[].
TEST(KestrelPortingLayer, NumbersAndAddresses)
{
    char buffer[64];
    // A negative number is a sign and its magnitude in every base tried here, not two's
    // complement: -255 in base 16 is "-FF", with upper-case digits.
    EXPECT_STREQ(KS_API_ITOA(-255, buffer, 16), "-FF");
    EXPECT_STREQ(KS_API_ITOA(0, buffer, 10), "0");
    EXPECT_STREQ(KS_API_ITOA(35, buffer, 36), "Z");
    // The smallest int has no positive counterpart, so a conversion that simply negates an int
    // would overflow here. The literal is built by subtraction for the same reason.
    EXPECT_STREQ(KS_API_ITOA(-2147483647 - 1, buffer, 10), "-2147483648");
    EXPECT_STREQ(KS_API_ITOA(5, buffer, 2), "101");

    // The first part goes into the lowest byte: 1 | 2 << 8 | 3 << 16 | 4 << 24 is 0x04030201.
    EXPECT_EQ(KS_API_IP_STR2INT("1.2.3.4"), 0x04030201u);
    EXPECT_STREQ(KS_API_IP_INT2STR(0x04030201u, buffer), "1.2.3.4");
    EXPECT_EQ(KS_API_IP_STR2INT("257.0.0.1"), 0x01000001u); // parts keep their low 8 bits
    // A part longer than 15 characters is read from its first 15.
    EXPECT_EQ(KS_API_IP_STR2INT("0000000000000000000000007.1"), 0x0100u);
}

TEST(KestrelPortingLayer, TextHelpers)
{
    char text[] = "  a b";
    EXPECT_STREQ(KS_API_STRTRIM(text), "a b");

    char lowered[16];
    KS_API_TOLOWER("AbC-Z", lowered);
    EXPECT_STREQ(lowered, "abc-z");
    KS_API_TOLOWER(nullptr, lowered); // does nothing

    const char* path = "a/b/c";
    // The number counts separators to step over, and the result points just past the last of them.
    // 0 gives the start of the text, 2 gives "c", and 3 gives null because the path has only two.
    EXPECT_EQ(KS_API_STRCHRFIND(path, '/', 0), path);
    EXPECT_STREQ(KS_API_STRCHRFIND(path, '/', 2), "c");
    EXPECT_EQ(KS_API_STRCHRFIND(path, '/', 3), nullptr);
    // This search counts from the end instead: 0 is the last '.', 1 the one before it, and the
    // result includes the separator itself.
    EXPECT_STREQ(KS_API_STRCHR("x.y.z", '.', 1), ".y.z");
    EXPECT_STREQ(KS_API_STRCHR("x.y.z", '.', 0), ".z");

    char* copy = KS_API_STRNEW("copy");
    EXPECT_STREQ(copy, "copy");
    delete[] copy;
    EXPECT_EQ(KS_API_STRNEW(nullptr), nullptr);
    EXPECT_STREQ(KS_API_GetNationality(lowered), "CN");

    // The same text within the same second gives the same number.
    const std::time_t second = std::time(nullptr);
    const int first = KS_API_GET_RANDOM("ab");
    const int again = KS_API_GET_RANDOM("ab");
    // Reading the clock again shows whether both calls fell within one second. If it ticked
    // meanwhile, the numbers may differ and the comparison is skipped.
    if (std::time(nullptr) == second)
    {
        EXPECT_EQ(first, again);
    }
}

TEST(KestrelPortingLayer, FieldParsing)
{
    // The index is the offset in the text where the field starts, or -1 when the field is empty or
    // missing. In "a|b|c" field 2 starts at offset 4.
    struct Case
    {
        const char* text;
        int field;
        char separator;
        int index;
        const char* output;
    };
    const Case cases[] = {
        {"a||b", 1, '|', -1, ""},  {"a|b|c", 2, '|', 4, "c"}, {"a|b|c", 3, '|', -1, ""},
        {"a|b|c", 0, '|', 0, "a"}, {"|x", 1, '|', 1, "x"},    {"k^v,w^z", 1, '^', 2, "v,w"},
        {"", 0, '|', -1, ""},      {"ab", 0, '|', 0, "ab"},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand so that a parser which leaves its output alone on a missing field
        // fails the check: the output must become empty.
        char output[16] = "garbage";
        EXPECT_EQ(KS_API_PARSE_DATA(c.text, output, c.field, c.separator, sizeof output), c.index) << c.text;
        EXPECT_STREQ(output, c.output) << c.text << " field " << c.field;
        char value[16] = "garbage";
        // This variant returns 0 for found and missing fields alike, so only the text tells them
        // apart.
        EXPECT_EQ(getValue(c.text, value, c.field, c.separator, sizeof value), 0);
        EXPECT_STREQ(value, c.output);
        char* fresh = nullptr;
        EXPECT_EQ(KS_API_PARSE_DATA_NEW(c.text, &fresh, c.field, c.separator), c.index);
        // Even a missing field yields an allocated empty string, which still has to be freed.
        ASSERT_NE(fresh, nullptr);
        EXPECT_STREQ(fresh, c.output);
        delete[] fresh;
    }
    // A field longer than the output is cut to fit, never written past it.
    char small[4];
    // The returned offset is that of the uncut field. Four bytes hold three characters and the
    // terminator.
    EXPECT_EQ(KS_API_PARSE_DATA("x|abcdefgh", small, 1, '|', sizeof small), 2);
    EXPECT_STREQ(small, "abc");
}

TEST(KestrelPortingLayer, FileTableInTheApplicationFolder)
{
    AppFolder folder;
    folder.write("data.txt", "hello");
    const int file = KS_API_FILE_OPEN("data.txt", "r");
    // Handles start at 1, which leaves 0 to mean that the open failed.
    ASSERT_GE(file, 1);
    EXPECT_EQ(KS_API_FILE_GET_LENGTH(file), 5);
    // The zeros matter: the read stores five bytes and the sixth then ends the string.
    char text[8] = {};
    EXPECT_EQ(KS_API_FILE_READ(text, 1, 8, file), 5);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(KS_API_FILE_CLOSE(file), 0);
    EXPECT_EQ(KS_API_FILE_OPEN("missing.txt", "r"), 0);

    // The first file is closed by now, so all eight places are free and are handed out in order as
    // 1 to 8. A ninth open gets 0.
    std::vector<int> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(KS_API_FILE_OPEN(("f" + std::to_string(i)).c_str(), "wb"));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(handles[i], i + 1);
    EXPECT_EQ(KS_API_FILE_OPEN("ninth", "wb"), 0);
    // handles[3] is handle 4 and belongs to "f3", which is read back only after the closes.
    EXPECT_EQ(KS_API_FILE_WRITE("xy", 1, 2, handles[3]), 2);
    for (int handle : handles)
        EXPECT_EQ(KS_API_FILE_CLOSE(handle), 0);
    EXPECT_EQ(folder.read("f3"), "xy");
    // Handles that are not open are refused, not dereferenced.
    EXPECT_EQ(KS_API_FILE_READ(text, 1, 1, 3), 0);
    // The failure value is -1 because 0 is a valid length for an empty file.
    EXPECT_EQ(KS_API_FILE_GET_LENGTH(9), -1);
    EXPECT_NE(KS_API_FILE_CLOSE(0), 0);
}

TEST(KestrelPortingLayer, UtfConversions)
{
    // One unit for each encoded length, plus both sides of a boundary: 0x7FF is the last to fit
    // two bytes and 0x800 the first to need three.
    const unsigned short units[] = {0x41, 0xE9, 0x20AC, 0x7FF, 0x800};
    char utf8[32];
    EXPECT_EQ(ConvertUnicodeToUTF8(utf8, units, 5), 1 + 2 + 3 + 2 + 3);
    EXPECT_EQ(std::string(utf8), "A\xC3\xA9\xE2\x82\xAC\xDF\xBF\xE0\xA0\x80");
    unsigned short back[32];
    EXPECT_EQ(ConvertUTF8ToUnicode(back, utf8, 11), 5);
    // The sixth unit is the terminator, which is written but not counted in the result.
    EXPECT_EQ(std::vector<unsigned short>(back, back + 6), (std::vector<unsigned short>{0x41, 0xE9, 0x20AC, 0x7FF, 0x800, 0}));
    // A stray continuation byte becomes its sign-extended value; a sequence cut by the count ends.
    EXPECT_EQ(ConvertUTF8ToUnicode(back, "\x80\xE2\x82", 3), 1);
    // 0x80 as a signed char is -128, which is 0xFF80 in 16 bits.
    EXPECT_EQ(back[0], 0xFF80);
    EXPECT_EQ(ConvertUTF8ToUnicode(back, "x", 0), 0);
    // A count of 0 still writes the terminator, over the 0xFF80 left by the earlier call.
    EXPECT_EQ(back[0], 0);

    // With true as the last argument the function allocates the result and sets the pointer. The
    // returned count leaves out the terminator.
    unsigned short* allocated = nullptr;
    EXPECT_EQ(TranslateUtf82Unicode(&allocated, "h\xC3\xA9", 3, true), 2);
    EXPECT_EQ(allocated[1], 0xE9);
    char* text = nullptr;
    EXPECT_EQ(TranslateUnicode2Utf8(&text, allocated, 2, true), 3);
    EXPECT_STREQ(text, "h\xC3\xA9");
    delete[] allocated;
    delete[] text;

    wchar_t* wide = nullptr;
    EXPECT_EQ(TranslateUtf82WChar(&wide, "\xE2\x82\xAC!", 4, true), 2);
    EXPECT_EQ(wide[0], static_cast<wchar_t>(0x20AC));
    char* fromWide = nullptr;
    EXPECT_EQ(TranslateWChar2Utf8(&fromWide, wide, 2, true), 4);
    EXPECT_STREQ(fromWide, "\xE2\x82\xAC!");
    delete[] wide;
    delete[] fromWide;

    unsigned short old[8] = {};
    UTF8ToUnicode_Old(old, "a\xC3\xA9\xF0\x9F\x98\x80\xFF");
    EXPECT_EQ(old[0], 'a');
    EXPECT_EQ(old[1], 0xE9);
    EXPECT_EQ(old[2], 0xF600); // a 4-byte sequence keeps its low 16 bits
    EXPECT_EQ(old[3], 0xFFFF); // a lead announcing too many bytes stands for itself
    // Starting at offset 1 puts the units 0x0041, 0x20AC and 0 at odd addresses, low byte first,
    // so they have to be readable without alignment.
    unsigned char unaligned[7] = {0, 0x41, 0, 0xAC, 0x20, 0, 0};
    // Without an output the result is the size needed, terminator included: 1 + 3 + 1. With an
    // output it is the 4 bytes of text.
    EXPECT_EQ(ConvertUnicodeToUTF8_Old(nullptr, unaligned + 1), 5);
    char oldUtf8[8];
    EXPECT_EQ(ConvertUnicodeToUTF8_Old(oldUtf8, unaligned + 1), 4);
    EXPECT_STREQ(oldUtf8, "A\xE2\x82\xAC");
}

TEST(KestrelPortingLayer, DebugOutputFormats)
{
    DebugLines debug;
    // "%x" is not a conversion here: its letter is printed and no argument is consumed, so 7 goes
    // to "%d".
    _KS_DEBUG_OUT("%x%d", 7);
    _KS_DEBUG_OUT("[%s|%s|%d]", "a", static_cast<const char*>(nullptr), -12);
    ASSERT_EQ(debug.lines().size(), 2u);
    EXPECT_EQ(debug.lines()[0], "x7");
    EXPECT_EQ(debug.lines()[1], "[a||-12]");
    // A message longer than the buffer is cut, not written past it.
    const std::string huge(100000, 'q');
    _KS_DEBUG_OUT("%s", huge.c_str());
    EXPECT_EQ(debug.lines()[2].size(), 81919u);
}

// Without a sink the library's debug output goes to standard output, at every log level.
TEST(KestrelPortingLayer, DebugOutputGoesToStandardOutputWhateverTheLogLevel)
{
    const bool shown = tarn::console::debugLinesShown();
    tarn::console::showDebugLines(false);
    testing::internal::CaptureStdout();
    _KS_DEBUG_OUT("[KestrelSereverConfig] load config - %s not found \n", "oconf.bar");
    const std::string printed = testing::internal::GetCapturedStdout();
    // Restored before the check, so that the setting does not carry over into other tests.
    tarn::console::showDebugLines(shown);
    EXPECT_EQ(printed, "[KestrelSereverConfig] load config - oconf.bar not found \n");
}

TEST(KestrelPortingLayer, DataLogsInTheCurrentFolder)
{
    tarn::test::TempFolder folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    ASSERT_NE(KS_DEBUG_OPEN_RECVDATA_LOG(), nullptr);
    ASSERT_NE(KS_DEBUG_OPEN_SENDDATA_LOG(), nullptr);
    // The zero byte shows that the count, not a terminator, decides how much is written.
    KS_DEBUG_SAVE_RECVDATA_LOG("in\0x", 4);
    KS_DEBUG_SAVE_SENDDATA_LOG("out", 3);
    KS_DEBUG_CLOSE_RECVDATA_LOG();
    KS_DEBUG_CLOSE_SENDDATA_LOG();
    KS_DEBUG_SAVE_SENDDATA_LOG("lost", 4); // closed: nothing
    std::filesystem::current_path(previous);
    std::ifstream received(folder / "log_recv.txt", std::ios::binary);
    std::ifstream sent(folder / "log_send.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(received), {}), std::string("in\0x", 4));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sent), {}), "out");
}

TEST(KestrelPortingLayer, SettableClock)
{
    {
        FakeTime clock(4000);
        EXPECT_EQ(KS_API_GET_TIME(), 4000u);
        // 4000 + (0xFFFFFFFF - 3999 + 4) is 2^32 + 4, which leaves 4 in 32 bits.
        clock.advance(0xFFFFFFFFu - 3999u + 4u); // wraps
        EXPECT_EQ(KS_API_GET_TIME(), 4u);
    }
    // The settable clock is gone with its block. The unsigned difference stays right even if the
    // real counter wraps between the calls.
    const unsigned int a = KS_API_GET_TIME();
    EXPECT_LT(KS_API_GET_TIME() - a, 1000u);
}
