// Localised strings: tables loaded from a language file found through the resource index,
// texts by packed identifier and by key, number formatting per language, damaged files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/StringMgr.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {
namespace {

// Table order and text order fix every identifier used below: "common" is table 0 and "menu" is
// table 1. "Title" and "title" differ only by case, to show which one a key finds, and the last
// entry has an empty key and an empty text yet still takes index 3. The tag starts each non-empty
// text, so a result shows which file it came from.
std::vector<LanguageTable> sampleTables(const std::string& tag)
{
    return {
        {"common", {{"OK", tag + " ok"}, {"CANCEL", tag + " cancel"}}},
        {"menu",
         {{"Title", tag + " first title"}, {"PLAY", tag + " play"}, {"title", tag + " second title"}, {"", ""}}},
    };
}

class StringMgrTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        put("data/texts/text.en.lang", buildLanguageFile(sampleTables("en")));
        put("data/texts/text.fr.lang", buildLanguageFile(sampleTables("fr")));
        // German alone gets a third table, so switching to and from it changes the table count
        // between 2 and 3.
        std::vector<LanguageTable> more = sampleTables("de");
        more.push_back({"extra", {{"X", "de extra"}}});
        put("data/texts/text.de.lang", buildLanguageFile(more));
        ResArrayWriter index;
        index.add("data/texts/text.en.lang");
        index.add("data/texts/text.fr.lang");
        index.add("data/texts/text.de.lang");
        // SetLanguage finds its file through this index, so it must be installed before a test
        // picks a language. Only English, French and German are listed.
        installIndex(index);
        Strings = std::make_unique<StringMgr>(0);
    }
    void TearDown() override
    {
        // Goes in the reverse order of SetUp: the manager is destroyed before the base fixture
        // takes down what it was built on.
        Strings.reset();
        DataFolderTest::TearDown();
    }

    std::unique_ptr<StringMgr> Strings;
};

TEST_F(StringMgrTest, TextsByPackedIdentifierAndKey)
{
    EXPECT_EQ(Strings->getCurrentLanguage(), LANGUAGE_NONE);
    // -1 means that no language was ever set; a language whose file is not found gives 0 instead.
    EXPECT_EQ(Strings->GetTableCount(), -1);
    EXPECT_EQ(StringMgr::Get(), Strings.get());
    Strings->SetLanguage(LANGUAGE_EN);
    EXPECT_EQ(Strings->getCurrentLanguage(), LANGUAGE_EN);
    ASSERT_EQ(Strings->GetTableCount(), 2);
    // The table number is in the high 16 bits and the text index in the low 16: 65538 = 1 * 65536
    // + 2, so table 1, text 2.
    EXPECT_STREQ(Strings->GetString(65538), "en second title");
    EXPECT_STREQ(Strings->GetString(1), "en cancel");
    EXPECT_STREQ(Strings->GetString(0, 0), "en ok");
    EXPECT_EQ(Strings->GetNumberOfStrings(1), 4);
    EXPECT_STREQ(Strings->GetString(1, 3), "");

    // The "str_" prefix is optional and case is ignored. The prefix alone leaves no name to find,
    // so it gives -1 like an unknown table.
    EXPECT_EQ(Strings->GetTableIndex("str_Menu"), 1);
    EXPECT_EQ(Strings->GetTableIndex("MENU"), 1);
    EXPECT_EQ(Strings->GetTableIndex("str_"), -1);
    EXPECT_EQ(Strings->GetTableIndex("hud"), -1);
    // Keys ignore case; the first text of a key wins.
    EXPECT_STREQ(Strings->GetString("menu", "title"), "en first title");
    EXPECT_STREQ(Strings->GetString("str_menu", "TITLE"), "en first title");
    EXPECT_STREQ(Strings->GetString(1, "Play"), "en play");
    // A failed key lookup gives null, whether the key, the table name or the table number is
    // unknown. A failed identifier lookup gives an empty text, so callers by key have to check the
    // result.
    EXPECT_EQ(Strings->GetString("menu", "QUIT"), nullptr);
    EXPECT_EQ(Strings->GetString("hud", "OK"), nullptr);
    EXPECT_EQ(Strings->GetString(7, "OK"), nullptr);
}

TEST_F(StringMgrTest, IdentifiersOutsideTheTablesGiveEmptyTexts)
{
    Strings->SetLanguage(LANGUAGE_EN);
    // In turn: text 2 of table 0, which has only 0 and 1; table 2, one past the last; a negative
    // identifier; text 4 of table 1, which ends at 3; and table 32767.
    for (int id : {2, 65536 * 2, -1, 65536 + 4, 0x7FFF0000})
        EXPECT_STREQ(Strings->GetString(id), "") << id;
    EXPECT_STREQ(Strings->GetString(-1, 0), "");
    EXPECT_EQ(Strings->GetNumberOfStrings(9), 0);
}

TEST_F(StringMgrTest, LanguagesReloadOnlyWhenTheyChange)
{
    Strings->SetLanguage(LANGUAGE_EN);
    // The file changes while English is current, so the old text tells a skipped reload from a
    // real one. The new text appears only at the end, after other languages have been loaded in
    // between.
    put("data/texts/text.en.lang", buildLanguageFile(sampleTables("changed")));
    Strings->SetLanguage(LANGUAGE_EN);
    EXPECT_STREQ(Strings->GetString(0), "en ok") << "the current language is not reloaded";
    Strings->SetLanguage(LANGUAGE_FR);
    EXPECT_STREQ(Strings->GetString(0), "fr ok");
    // A later language with more tables than the first.
    Strings->SetLanguage(LANGUAGE_DE);
    ASSERT_EQ(Strings->GetTableCount(), 3);
    EXPECT_STREQ(Strings->GetString(2 << 16), "de extra");
    Strings->SetLanguage(LANGUAGE_EN);
    EXPECT_EQ(Strings->GetTableCount(), 2);
    // The same identifier gave a German text a moment ago; the third table must not outlive the
    // switch back to a language with two.
    EXPECT_STREQ(Strings->GetString(2 << 16), "");
    EXPECT_STREQ(Strings->GetString(0), "changed ok");
}

TEST_F(StringMgrTest, MissingLanguageFileLeavesNoTables)
{
    Strings->SetLanguage(LANGUAGE_JP);
    // The language is taken over even though it has no file; only the tables are missing.
    EXPECT_EQ(Strings->getCurrentLanguage(), LANGUAGE_JP);
    EXPECT_EQ(Strings->GetTableCount(), 0);
    EXPECT_STREQ(Strings->GetString(0), "");
    // 12 is not accepted as a language, and the call leaves the current one in place.
    Strings->SetLanguage(static_cast<TypeLanguage>(12));
    EXPECT_EQ(Strings->getCurrentLanguage(), LANGUAGE_JP);
}

// Feeds raw bytes straight to LoadTables, without index or file. The copy gives the buffer
// writable memory and is gone on return, so texts read afterwards must be held by the manager
// itself.
void loadBytes(StringMgr& strings, const std::string& bytes)
{
    std::string copy = bytes;
    BufferStream buffer(1, static_cast<int>(copy.size()), copy.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    strings.LoadTables(stream);
}

TEST(StringMgr, DamagedLanguageFiles)
{
    const std::string good = buildLanguageFile({{"menu", {{"A", "alpha"}, {"B", "beta"}}}});
    // Offsets in the good file: count 4, n 4, name 2+4, K 4 at 14, S 4 at 18, key offsets at 22.
    auto patched = [&](std::size_t at, const std::string& bytes)
    {
        std::string out = good;
        // Overwrites as many bytes as it inserts, so the size and all later offsets stay put. The
        // patches are built with an explicit length because they contain zero bytes, at which a
        // plain literal would end. After the two 2-byte key offsets at 22 and 24 comes the 4-byte
        // key block at 26, which puts the first text's length at 30.
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    // The expected table count and the expected text 0 of table 0. Damage inside a table still
    // leaves that table counted, while a bad table count or an empty file leaves none. A bad key
    // offset, such as 64 in a key block of 4 bytes, costs only the key: the text is still found by
    // its identifier.
    struct Case
    {
        const char* what;
        std::string bytes;
        int tables;
        const char* first;
    } cases[] = {
        {"intact", good, 1, "alpha"},
        {"key offset outside the key block", patched(22, std::string("\x40\x00", 2)), 1, "alpha"},
        {"negative key offset", patched(24, std::string("\xFF\xFF", 2)), 1, "alpha"},
        {"text block smaller than its texts", patched(18, std::string("\x03\x00\x00\x00", 4)), 1, ""},
        {"key block beyond the file", patched(14, std::string("\x00\x10\x00\x00", 4)), 1, ""},
        {"table count beyond the file", patched(0, std::string("\x00\x00\x01\x00", 4)), 0, ""},
        {"string count beyond the file", patched(4, std::string("\x00\x00\x01\x00", 4)), 1, ""},
        {"cut in the middle", good.substr(0, good.size() - 4), 1, "alpha"},
        {"text length negative", patched(30, std::string("\xFF\xFF", 2)), 1, ""},
        {"name longer than 31", RecordWriter().int32(1).int32(0).utf(std::string(40, 'n')).int32(0).int32(0).bytes(),
         1, ""},
        {"empty", std::string(), 0, ""},
    };
    for (const Case& c : cases)
    {
        // A new manager for each case, so that no table of the previous one can answer.
        StringMgr strings(0);
        loadBytes(strings, c.bytes);
        EXPECT_EQ(strings.GetTableCount(), c.tables) << c.what;
        EXPECT_STREQ(strings.GetString(0), c.first) << c.what;
        // Every lookup stays inside what was loaded.
        EXPECT_NE(strings.GetString(1), nullptr) << c.what;
        // The outcome differs from case to case, so the results are not compared; the calls just
        // run the key lookup over damaged tables.
        strings.GetString("menu", "A");
        strings.GetString("menu", "B");
    }
    StringMgr strings(0);
    loadBytes(strings, patched(22, std::string("\x40\x00", 2)));
    EXPECT_EQ(strings.GetString("menu", "A"), nullptr) << "a key outside the key block is not entered";
    EXPECT_STREQ(strings.GetString("menu", "B"), "beta");
}

TEST(StringMgr, NameIsCutToItsBuffer)
{
    StringMgr strings(0);
    loadBytes(strings, RecordWriter().int32(1).int32(0).utf(std::string(40, 'n')).int32(0).int32(0).bytes());
    // The 40-character name is kept as its first 31 characters, and the lookup finds it by exactly
    // those.
    EXPECT_EQ(strings.GetTableIndex(std::string(31, 'n').c_str()), 0);
}

struct Amount
{
    TypeLanguage language;
    float value;
    int decimals;
    // Writes the entity "&nbsp;" in place of the space between digit groups.
    bool nbsp;
    // Asks for the "$", whose side depends on the language; the Korean, Chinese and Brazilian rows
    // expect none even when it is set.
    bool currency;
    const char* text;
};

TEST(StringMgr, FormatsAmountsPerLanguage)
{
    // French, Spanish and Brazilian leave four digits ungrouped ("1234") but group longer numbers;
    // Italian groups from four digits on. Decimals stop at three, so 1.5 with 5 gives "1.500". A
    // minus goes before the currency sign. 1e30 is limited to 2147483648, the float nearest to the
    // largest int. The fractions used are exact in binary, so no expected text hangs on rounding.
    const Amount cases[] = {
        {LANGUAGE_EN, 1234567, 0, false, false, "1,234,567"},
        {LANGUAGE_EN, 1234, 0, false, true, "$1,234"},
        {LANGUAGE_EN, 1234.5f, 2, false, false, "1,234.50"},
        {LANGUAGE_EN, 0.25f, 2, false, false, "0.25"},
        {LANGUAGE_EN, 0, 0, false, false, "0"},
        {LANGUAGE_EN, 123, 0, false, false, "123"},
        {LANGUAGE_EN, 1000, 0, false, false, "1,000"},
        {LANGUAGE_EN, 2.75f, 2, false, false, "2.75"},
        {LANGUAGE_EN, 3.5f, 3, false, false, "3.500"},
        {LANGUAGE_FR, 1234567, 0, false, false, "1 234 567"},
        {LANGUAGE_FR, 1234, 0, false, false, "1234"},
        {LANGUAGE_FR, 1234567, 0, true, true, "1&nbsp;234&nbsp;567&nbsp;$"},
        {LANGUAGE_FR, 1234.5f, 2, false, false, "1234,50"},
        {LANGUAGE_DE, 1234567, 0, false, false, "1.234.567"},
        {LANGUAGE_DE, 1234, 0, false, true, "1.234 $"},
        {LANGUAGE_IT, 1234, 0, false, true, "1 234 $"},
        {LANGUAGE_IT, 1234567, 0, true, true, "1&nbsp;234&nbsp;567 $"},
        {LANGUAGE_SP, 1234, 0, false, true, "$1234"},
        {LANGUAGE_SP, 12345, 0, false, true, "$12 345"},
        {LANGUAGE_JP, 1234, 0, true, true, "1,234&nbsp;$"},
        {LANGUAGE_KO, 1234, 0, false, true, "1,234"},
        {LANGUAGE_CN, 1234, 0, false, true, "1,234"},
        {LANGUAGE_BR, 1234, 0, false, true, "1234"},
        {LANGUAGE_BR, 1234567, 0, false, false, "1 234 567"},
        {LANGUAGE_EN, 1.5f, 5, false, false, "1.500"},
        {LANGUAGE_EN, -1234.5f, 1, false, true, "-$1,234.5"},
        {LANGUAGE_EN, 1e30f, 0, false, false, "2,147,483,648"},
    };
    for (const Amount& c : cases)
    {
        // No index: the language has no texts, only its conventions.
        StringMgr strings(0);
        strings.SetLanguage(c.language);
        EXPECT_STREQ(strings.formatFloatAmount(c.value, c.decimals, c.nbsp, c.currency), c.text)
            << "language " << c.language << " value " << c.value;
    }
    StringMgr strings(0);
    EXPECT_STREQ(strings.formatAmount(1234567, false, false), "1,234,567") << "no language: English grouping";
    EXPECT_STREQ(strings.formatAmount(42, false, true), "42");
}

TEST(StringMgr, ShortStrings)
{
    char out[32];
    // The limit of 8 includes the 3 characters of the suffix, so 8 - 3 = 5 characters of the text
    // remain. A text of exactly the limit is left whole, and a suffix length above the limit (9
    // against 5) leaves the suffix alone.
    StringMgr::CreateShortString(out, "abcdefghij", "...", 3, 8);
    EXPECT_STREQ(out, "abcde...");
    StringMgr::CreateShortString(out, "abcdefghij", "...", 3, 10);
    EXPECT_STREQ(out, "abcdefghij");
    StringMgr::CreateShortString(out, "abcdefghij", "...", 9, 5);
    EXPECT_STREQ(out, "...");

    // An array, not a pointer to a literal, because strRev reverses the characters in place; it
    // returns their number.
    char text[] = "abcd";
    EXPECT_EQ(strRev(text), 4);
    EXPECT_STREQ(text, "dcba");
}

TEST(StringMgr, IteratorOverSingleAndTwoByteTexts)
{
    // The literal is split because "A" is a hexadecimal digit and would otherwise join the escape
    // before it. FF FE marks a two-byte text, low byte first.
    const char wide[] = "\xFF\xFE" "A\0B\0\0\0";
    EXPECT_TRUE(StringIterator::IsUnicode(wide));
    StringIterator it(wide, false);
    EXPECT_EQ(*it, 0x41);
    it++;
    EXPECT_EQ(*it, 0x42);
    it++;
    EXPECT_EQ(*it, 0);
    EXPECT_EQ(StringIterator::Length(wide), 2);
    EXPECT_EQ(StringIterator::Start(wide), wide + 2);
    // Two bytes of mark and two for "A" put "B" at byte 4.
    EXPECT_EQ(StringIterator::StrChr(wide, 'B'), wide + 4);
    EXPECT_EQ(StringIterator::StrChr(wide, 'C'), nullptr);

    const char high[] = "\x41\x02\x42\x30\0\0";
    // True forces steps of two bytes on a text without a mark. The second pair, 42 30, reads as
    // 0x42 + 0x30 * 256 = 0x3042.
    StringIterator forced(high, true);
    EXPECT_EQ(*forced, 0x41) << "a high byte of 2 gives the low byte";
    forced++;
    EXPECT_EQ(*forced, 0x3042);

    EXPECT_FALSE(StringIterator::IsUnicode("plain"));
    EXPECT_EQ(StringIterator::Length("plain"), 5);
    EXPECT_EQ(StringIterator::Start("plain"), std::string("plain"));
    // Kept in a variable because the result is compared by address, and two equal literals need
    // not share one.
    const char* plain = "plain";
    EXPECT_EQ(StringIterator::StrChr(plain, 'i'), plain + 3);
}

// A two-byte text is stored with a single NUL: one of odd length, or one without its own zero
// pair, ends between two characters. Every walk over it, one or two bytes a step, stops inside
// the text and never reads the next text's bytes (nor past the block after the last text).
TEST(StringMgr, TwoByteTextsEndInsideTheirOwnBytes)
{
    // With the stored NUL the bytes after the mark are 66 00 65 00: two whole characters and no
    // zero pair, so the end has to come from the text's own extent.
    const std::string odd("\xFF\xFE" "f\0e", 5);
    // Here the stored NUL is a lone byte after "A", half a character, and the byte after it
    // already belongs to the next text.
    const std::string even("\xFF\xFE" "A\0", 4);
    const std::string marked("\xFF\xFE" "A\0B\0\0\0", 8);
    StringMgr strings(0);
    // Each text is followed by one that a walk past its end would count on.
    loadBytes(strings, buildLanguageFile({{"wide",
                                           {{"ODD", odd},
                                            {"NEXT", "abcdef"},
                                            {"EVEN", even},
                                            {"PLAIN", "abc"},
                                            {"MARKED", marked},
                                            {"LAST", odd}}}}));
    ASSERT_EQ(strings.GetNumberOfStrings(0), 6);
    struct Case
    {
        int index;
        int length;
        const char* what;
    } cases[] = {
        {0, 2, "odd length: f, then e with the NUL as its high byte"},
        {2, 1, "even length without a zero pair"},
        {4, 2, "a text with its own zero pair"},
        {5, 2, "the last text of the block"},
    };
    for (const Case& c : cases)
    {
        const char* text = strings.GetString(0, c.index);
        EXPECT_TRUE(StringIterator::IsUnicode(text)) << c.what;
        EXPECT_EQ(StringIterator::Length(text), c.length) << c.what;
        // None of these texts contains "a", so the search has to give up at the text's own end.
        EXPECT_EQ(StringIterator::StrChr(text, 'a'), nullptr) << c.what;
    }
    EXPECT_STREQ(strings.GetString(0, 1), "abcdef");
    // Compares all 8 bytes; a C string comparison would stop at the zero byte after "A".
    EXPECT_EQ(std::string(strings.GetString(0, 4), 8), marked);
    // A plain text walked two bytes a step: "ab", then "c" with the NUL, then the end.
    StringIterator forced(strings.GetString(0, 3), true);
    // Low byte first: 0x61 + 0x62 * 256 = 0x6261.
    EXPECT_EQ(*forced, 'a' | 'b' << 8);
    forced++;
    EXPECT_EQ(*forced, 'c');
    forced++;
    EXPECT_EQ(*forced, 0);
    // The key lookup gives the same texts.
    EXPECT_EQ(strings.GetString("wide", "LAST"), strings.GetString(0, 5));
}

} // namespace
} // namespace test
} // namespace tarn
