#pragma once
// The localised strings of the current language. The language file of one language at a time
// is loaded into string tables; a text is found by a packed identifier (table index in the
// high 16 bits, string index in the low 16 bits), by table and index, or by table name and
// key. Numbers and amounts are formatted in the conventions of the current language.

#include <cstdint>
#include <map>

#include "engine/core/korinMemory.h"

// The language index; 9 means no language loaded.
enum TypeLanguage : int
{
    LANGUAGE_EN = 0,
    LANGUAGE_FR = 1,
    LANGUAGE_DE = 2,
    LANGUAGE_IT = 3,
    LANGUAGE_SP = 4,
    LANGUAGE_JP = 5,
    LANGUAGE_KO = 6,
    LANGUAGE_CN = 7,
    LANGUAGE_BR = 8,
    LANGUAGE_NONE = 9
};

// The codes of the languages, followed by a null entry.
extern const char* const LANGUAGE_NAMES[LANGUAGE_NONE + 1];

// Reverses a text in place; returns its length.
int strRev(char* text);

// Case-insensitive byte order of keys.
struct ltstri
{
    bool operator()(const char* a, const char* b) const;
};

class StringTable
{
public:
    static constexpr int k_nameSize = 32;

    StringTable(int index, int count);
    ~StringTable();

    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    // The text and key blocks; false when memory ran out or the blocks would pass what an int
    // addresses. Every text reads as "" until set.
    bool Init(int textBytes, int keyBytes);
    // Text `index`; "" outside the table.
    const char* GetString(int index) const;
    // The text of `key` (case ignored); null when absent.
    const char* GetString(const char* key) const;
    int GetCount() const { return m_count; }
    const char* GetName() const { return m_name; }

    // Reads the table's block part of a language file: key and text block sizes, key offsets,
    // keys and texts. False when the data is damaged; what was read stays.
    bool ReadBlocks(class DataStream& stream);
    void SetName(const char* name);

private:
    typedef std::map<const char*, const char*, ltstri,
                     korin::core::SAllocator<std::pair<const char* const, const char*>>>
        KeyMap;

    int m_index;
    char m_name[k_nameSize];
    int m_count;
    // Zero bytes kept after every text's NUL (and after the block's end), so that a walk two
    // bytes a step, whichever byte it starts on, meets a zero pair inside the text's own bytes.
    static constexpr int k_textPad = 2;

    char* m_texts;
    // Where the texts not read yet point: the zero bytes after the last text's place.
    int m_textEnd;
    std::int32_t* m_textOffsets;
    std::int32_t* m_keyOffsets;
    char* m_keys;
    int m_keyBytes;
    KeyMap m_keyMap;
};

class StringIterator
{
public:
    // Two-byte texts begin with the mark 0xFF 0xFE, which is skipped; `wide` forces two bytes.
    StringIterator(const char* text, bool wide);

    // The character at the position: a byte, or the two bytes lo | hi << 8 (a high byte of 2
    // gives the low byte alone).
    int operator*() const;
    StringIterator operator++(int);

    static bool IsUnicode(const char* text);
    // Characters before the first 0 character.
    static int Length(const char* text);
    // The text after a leading mark.
    static const char* Start(const char* text);
    // The first character equal to `ch`; null when none.
    static const char* StrChr(const char* text, int ch);

private:
    const unsigned char* m_text;
    int m_position;
    int m_step;
};

class StringMgr
{
public:
    // Registers itself as the process-wide manager; the destructor clears that.
    explicit StringMgr(int);
    ~StringMgr();

    StringMgr(const StringMgr&) = delete;
    StringMgr& operator=(const StringMgr&) = delete;

    // The process-wide manager; null when none exists.
    static StringMgr* Get();

    // Loads the language file found in the resource index under "text_<code>_lang". The
    // current language does not reload; a file that cannot be opened leaves 0 tables with
    // the language marked as loaded.
    void SetLanguage(TypeLanguage language);
    // Loads the tables from a stream of a language file, replacing the loaded ones.
    void LoadTables(class DataStream& stream);
    int getCurrentLanguage() const { return m_language; }
    int GetLanguage() const { return m_language; }

    // The text of a packed identifier; "" when the table or the text does not exist.
    const char* GetString(int id) const;
    const char* GetString(int table, int index) const;
    // The text of `key` in a table; null when the table or the key is absent.
    const char* GetString(const char* table, const char* key) const;
    const char* GetString(int table, const char* key) const;
    // The number of texts of a table; 0 when it does not exist.
    int GetNumberOfStrings(int table) const;
    // The table of that name (a leading "str_" skipped, case ignored); −1 when none.
    int GetTableIndex(const char* name) const;
    // −1 before any language.
    int GetTableCount() const { return m_tableCount; }

    // `text` when it has at most `limit` bytes, else its first limit − cut bytes and `suffix`.
    static void CreateShortString(char* out, const char* text, const char* suffix, int cut, int limit);
    const char* formatAmount(int value, bool nbsp, bool currency);
    // Valid until the next call. Negative values get a leading "-"; the integer part is
    // limited to the int32 range.
    const char* formatFloatAmount(float value, int decimals, bool nbsp, bool currency);

private:
    void FreeTables();

    static StringMgr* s_current;
    int m_language;
    int m_tableCount;
    StringTable** m_tables;
    int m_tableCapacity;
    char m_amount[64];
};
