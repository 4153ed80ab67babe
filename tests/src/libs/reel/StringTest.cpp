// Strings (inline and heap forms, the cached hash, case) and UTF-8.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/utf8.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "tests/src/libs/reel/ReelTestSupport.h"

namespace {

using tarn::test::ReelAllocatorTest;

// Copies length() bytes instead of stopping at the first zero, so a wrong length or a stray zero
// byte shows up in the comparison.
std::string bytesOf(const reel::zu_string& s) { return std::string(s.c_str(), static_cast<std::size_t>(s.length())); }

using ReelString = ReelAllocatorTest;

TEST_F(ReelString, ShortTextsStayInsideAndLongOnesGrowInStepsOf16)
{
    struct Case
    {
        int length;
        int capacity;
    };
    // Up to 14 bytes are held inside the object, with a heap capacity of 0. Beyond that the length
    // plus its terminator is rounded up to a multiple of 16: 15 + 1 fits 16, 16 + 1 needs 32, and
    // 32 + 1 needs 48.
    const Case cases[] = {{0, 0}, {14, 0}, {15, 16}, {16, 32}, {31, 32}, {32, 48}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        const std::string text(static_cast<std::size_t>(c.length), 'x');
        reel::zu_string s(text.c_str());
        EXPECT_EQ(s.length(), c.length);
        EXPECT_EQ(s.heap_capacity(), c.capacity);
        EXPECT_EQ(s.c_str(), text);
    }

    reel::zu_string s("abcdefghijklmnopqrst");
    const char* buffer = s.c_str();
    ASSERT_TRUE(s.resize(25));
    // Both sides are char pointers, so this compares addresses: 21 and 26 bytes both round to 32
    // and no new buffer is needed.
    EXPECT_EQ(s.c_str(), buffer) << "20 and 25 share the 32-byte step";
    EXPECT_EQ(s.length(), 25);
    // Shrinking to 14 moves the text back inside the object, so buffer must not be used from here
    // on.
    ASSERT_TRUE(s.resize(14));
    EXPECT_EQ(s.heap_capacity(), 0);
    EXPECT_EQ(bytesOf(s), "abcdefghijklmn");
    s += "0123456789";
    EXPECT_EQ(bytesOf(s), "abcdefghijklmn0123456789");
    // The argument points into the string itself, at its last four bytes, "6789". The first byte
    // copied replaces the terminator that ends the source, so the append must fix the source
    // length before it writes.
    s += s.c_str() + 20;
    EXPECT_EQ(bytesOf(s), "abcdefghijklmn01234567896789");
}

TEST_F(ReelString, TheCaseInsensitiveHashIsCachedAndTravelsWithCopies)
{
    // The hash of an empty text is the seed itself.
    EXPECT_EQ(reel::zu_string().get_hashi(), 5381);
    EXPECT_EQ(reel::zu_string("ABC").get_hashi(), reel::zu_string("abc").get_hashi());
    // h = 5381; from the last byte: (h * 33) ^ byte, 24 bits sign-extended.
    std::uint32_t h = 5381;
    // "ba" is "ab" backwards, since the hash starts at the last byte, and in lower case, since
    // case is folded. The steps are 5381 * 33 = 177573, xor 98 gives 177607; times 33 is 5861031,
    // xor 97 gives 5861062.
    for (const char c : std::string("ba"))
        h = (h * 33) ^ static_cast<unsigned char>(c);
    // The shift up and back copies bit 23 into the top byte. Here that bit is clear, so the value
    // stays 5861062.
    const int expected = static_cast<int>((h & 0xFFFFFF) << 8) >> 8;
    EXPECT_EQ(reel::zu_string("aB").get_hashi(), expected);

    reel::zu_string permanent("name");
    permanent.set_permanent(true);
    // Reading the hash now puts it in the cache. The append must then discard it, or the checks
    // below would see the hash of "name".
    const int before = permanent.get_hashi();
    permanent += "s";
    EXPECT_TRUE(permanent.is_permanent());
    EXPECT_NE(permanent.get_hashi(), before);
    EXPECT_EQ(permanent.get_hashi(), reel::zu_string("NAMES").get_hashi());

    reel::zu_string other("other");
    // Assignment replaces the text but leaves the target's permanent flag as it was; a copy
    // constructed from a permanent string starts without the flag.
    permanent = other;
    EXPECT_TRUE(permanent.is_permanent());
    EXPECT_EQ(permanent, reel::zu_string("other"));
    const reel::zu_string copy(permanent);
    EXPECT_FALSE(copy.is_permanent());
    EXPECT_EQ(copy.get_hashi(), other.get_hashi());

    const reel::zu_stringi upper("Frame_Label");
    EXPECT_TRUE(upper == reel::zu_stringi("frame_label"));
    EXPECT_FALSE(upper == reel::zu_stringi("frame_labels"));
    EXPECT_FALSE(reel::zu_string("A") == reel::zu_string("a"));
    // Case is folded before comparing: by raw bytes 'a' (97) would sort after 'B' (66).
    EXPECT_LT(reel::zu_string::stricmp("apple", "BANANA"), 0);
    EXPECT_EQ(reel::zu_string::stricmp("Same", "sAME"), 0);
}

TEST_F(ReelString, CharacterIndexedHelpersCountCodePoints)
{
    const reel::zu_string hello("h\xC3\xA9llo");
    EXPECT_EQ(reel::zu_string::utf8_char_count(hello.c_str(), 6), 5);
    // The second argument is a number of bytes. Two bytes cover h and the lead byte of the next
    // character, which counts although it is cut.
    EXPECT_EQ(reel::zu_string::utf8_char_count(hello.c_str(), 2), 2);
    EXPECT_EQ(reel::zu_string::utf8_char_count(hello.c_str(), 0), 0);
    EXPECT_EQ(hello.utf8_char_at(1), 0xE9u);
    // A negative index is held at 0, while an index past the end gives 0 as the character.
    EXPECT_EQ(hello.utf8_char_at(-1), static_cast<std::uint32_t>('h'));
    EXPECT_EQ(reel::zu_string("abc").utf8_char_at(10), 0u);

    // Start and end are character positions and the end is excluded. An end beyond the text is
    // held at its length, and a start beyond it gives an empty text.
    EXPECT_EQ(bytesOf(hello.utf8_substring(1, 3)), "\xC3\xA9l");
    EXPECT_EQ(bytesOf(hello.utf8_substring(2, 50)), "llo");
    EXPECT_EQ(hello.utf8_substring(2, 2).length(), 0);
    EXPECT_EQ(hello.utf8_substring(9, 12).length(), 0);

    EXPECT_EQ(bytesOf(reel::zu_string("MiXeD \xC3\x89").utf8_to_lower()), "mixed \xC3\x89");
    EXPECT_EQ(bytesOf(reel::zu_string("abc").utf8_to_upper()), "ABC");
    // Code points beyond the case tables keep their value.
    EXPECT_EQ(bytesOf(reel::zu_string("\xE2\x82\xAC\xF0\x9F\x98\x80").utf8_to_upper()), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(bytesOf(reel::string_printf("%d-%s", 7, "x")), "7-x");
    // The formatted result is cut to 499 bytes, without any error, where the format asks for 600.
    EXPECT_EQ(reel::string_printf("%600d", 1).length(), 499);
}

TEST(ReelUtf8, DecodingFollowsTheLeadByteAndRejectsWhatIsInvalid)
{
    struct Case
    {
        const char* bytes;
        std::uint32_t code_point;
        int consumed;
    };
    // A valid sequence joins the payload bits: E2 82 AC is 0x2000 + 0x80 + 0x2C = 0x20AC. Invalid
    // input gives 0xFFFD but still advances, so a loop over bad bytes ends. Values above 0x10FFFF
    // and the five- and six-byte forms are decoded, not refused.
    const Case cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x90\x80\x80", 0x110000, 4},
        {"\xC0\x80", 0xFFFD, 2},          // over-long
        {"\x80", 0xFFFD, 1},              // a lone continuation byte
        {"\xFE", 0xFFFD, 1},
        {"\xE2\x82", 0, 2},               // ends at the terminator
        {"\xED\xA0\x80", 0xFFFD, 3},      // a surrogate
        {"\xEF\xBF\xBE", 0xFFFD, 3},
        {"\xE2" "A", 0xFFFD, 1},          // the broken sequence leaves 'A' for the next character
        {"\xF8\x88\x80\x80\x80", 0x200000, 5},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF, 6},
        {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        const char* cursor = c.bytes;
        EXPECT_EQ(reel::decode_next_unicode_character(&cursor), c.code_point);
        // When the text ends inside a sequence the cursor stops on the terminator, not after it.
        // On an empty text it does not move, so repeated calls stay at the end.
        EXPECT_EQ(cursor - c.bytes, c.consumed);
    }
}

TEST(ReelUtf8, EncodingWritesOneToSixBytes)
{
    struct Case
    {
        std::uint32_t code_point;
        std::string bytes;
    };
    // 0x7FFFFFFF fills the 31 bits that six bytes can carry. 0x80000000 does not fit, so nothing
    // is written and the index stays where it was.
    const Case cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD800, "\xED\xA0\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {0x80000000, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code_point);
        // Starting at index 1, the longest form ends at byte 6. The zeroed byte 7 remains as the
        // terminator for the decoding below.
        char buffer[8] = {};
        int index = 1;
        reel::encode_unicode_character(buffer, &index, c.code_point);
        EXPECT_EQ(index, 1 + static_cast<int>(c.bytes.size()));
        EXPECT_EQ(std::string(buffer + 1, static_cast<std::size_t>(index - 1)), c.bytes);
        // What is encoded decodes back, up to the surrogates that the decoder refuses.
        if (!c.bytes.empty() && c.code_point != 0xD800)
        {
            const char* cursor = buffer + 1;
            EXPECT_EQ(reel::decode_next_unicode_character(&cursor), c.code_point);
        }
    }
}

TEST_F(ReelString, WideTextsEncodeOneCodePointPerUnit)
{
    // The old text is longer than the new one, so any byte that is not replaced would show.
    reel::zu_string s("stale text that is long enough to be on the heap");
    // The surrogate pair is not joined into one code point: each half becomes a three-byte
    // sequence of its own. The final 0 ends the input.
    const std::uint16_t units16[] = {0x48, 0xE9, 0xD83D, 0xDE00, 0};
    reel::zu_string::encode_utf8_from_wchar(&s, units16);
    EXPECT_EQ(bytesOf(s), "H\xC3\xA9\xED\xA0\xBD\xED\xB8\x80");
    // The value that cannot be encoded adds nothing and does not end the loop, so the A after it
    // is still written.
    const std::uint32_t units32[] = {0x1F600, 0x80000000u, 0x41, 0};
    reel::zu_string::encode_utf8_from_wchar(&s, units32);
    EXPECT_EQ(bytesOf(s), "\xF0\x9F\x98\x80" "A");

    reel::zu_string appended("a");
    appended.append_wide_char(static_cast<std::uint16_t>(0x20AC));
    // A zero unit appends nothing, not even a zero byte. The casts select the 16-bit or the 32-bit
    // overload.
    appended.append_wide_char(static_cast<std::uint32_t>(0));
    appended.append_wide_char(static_cast<std::uint32_t>(0x1F600));
    EXPECT_EQ(bytesOf(appended), "a\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(ReelUtf8, LocalisedTextsGetNoBreakSpacesAndTheControlByte)
{
    struct Case
    {
        const char* source;
        std::string expected;
    };
    // Only a space directly before one of ! : ; ? becomes the no-break space C2 A0; others stay,
    // even at the end of the text. The character passed as the last argument, here '|', is
    // replaced by the byte 0x11.
    const Case cases[] = {
        {"Oui !", "Oui\xC2\xA0!"},
        {"a|b", "a\x11" "b"},
        {"a b ", "a b "},
        {"x :y ;z ?", "x\xC2\xA0:y\xC2\xA0;z\xC2\xA0?"},
    };
    for (const Case& c : cases)
    {
        char out[64];
        // The return value counts bytes without the terminator: "Oui !" has five and gives six,
        // because the no-break space takes two.
        EXPECT_EQ(reel::format_utf_text(c.source, out, sizeof(out), '|'), static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(out), c.expected);
    }
    // A destination too small is filled and terminated, never overrun, and never split inside a
    // no-break space.
    char small[5];
    // After "abc" two bytes remain. The no-break space would fill both and leave no room for the
    // terminator, so output stops at 3.
    EXPECT_EQ(reel::format_utf_text("abc !", small, sizeof(small), '|'), 3);
    EXPECT_EQ(std::string(small), "abc");
}

} // namespace
