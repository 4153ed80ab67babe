/*
 * Keeps the game's texts of one language in memory, hands them out by number or by key, walks
 * texts of one or two bytes a character and formats amounts. SetLanguage opens the language's
 * resource and LoadTables reads it strictly in file order: first the string count and name of
 * every table, then, through ReadBlocks, each table's keys and texts. Lookups return pointers into
 * the tables' own blocks, so a pointer dies when the language changes. Sizes from the resource are
 * checked against the bytes left, and after damage a lookup by index still finds an empty text.
 */
#include "game/app/StringMgr.h"

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/ResStream.h"

// Indexed by TypeLanguage. formatFloatAmount compares the language with these same positions as
// bare numbers (1 is "fr", 3 is "it"), so an entry cannot move without changing both.
const char* const LANGUAGE_NAMES[LANGUAGE_NONE + 1] = {"en", "fr", "de", "it", "sp", "jp", "ko", "cn", "br", nullptr};

StringMgr* StringMgr::s_current = nullptr;

namespace {

// The bytes still to be read.
int remaining(DataStream& stream)
{
    const int left = stream.Size() - stream.Tell();
    return left > 0 ? left : 0;
}

} // namespace

// Swaps bytes from both ends towards the middle, so "321" becomes "123" and the terminator stays
// put. A character of several bytes would come out with its bytes reversed.
int strRev(char* text)
{
    if (!text)
        return 0;
    const int length = static_cast<int>(std::strlen(text));
    for (int i = 0, j = length - 1; i < j; ++i, --j)
    {
        const char swap = text[i];
        text[i] = text[j];
        text[j] = swap;
    }
    return length;
}

bool ltstri::operator()(const char* a, const char* b) const { return strcasecmp(a, b) < 0; }

// ---- one table ----

StringTable::StringTable(int index, int count)
    : m_index(index), m_name{}, m_count(count > 0 ? count : 0), m_texts(nullptr), m_textEnd(0),
      m_textOffsets(nullptr), m_keyOffsets(nullptr), m_keys(nullptr), m_keyBytes(0)
{
    if (m_count > 0)
    {
        m_textOffsets = new std::int32_t[static_cast<std::size_t>(m_count)];
        m_keyOffsets = new std::int32_t[static_cast<std::size_t>(m_count)];
        if (!m_textOffsets || !m_keyOffsets)
            m_count = 0;
    }
}

StringTable::~StringTable()
{
    delete[] m_texts;
    delete[] m_keys;
    delete[] m_textOffsets;
    delete[] m_keyOffsets;
}

// Gives the table fresh blocks of the stored sizes and makes each text and key empty until it is
// read. False, with the table left without blocks, when the size overflows or memory runs out.
bool StringTable::Init(int textBytes, int keyBytes)
{
    delete[] m_texts;
    delete[] m_keys;
    m_texts = nullptr;
    m_keys = nullptr;
    m_textEnd = 0;
    m_keyBytes = 0;
    // The map holds bare pointers into both blocks and must not outlive them.
    m_keyMap.clear();
    // A two-byte text (FF FE) is stored with one NUL like any other, and one of odd length ends
    // between two characters: each text is given k_textPad more zero bytes, and the block one
    // terminator past them, so that no reader, one or two bytes a step, passes its text's end.
    const std::int64_t texts = textBytes > 0 ? textBytes : 0;
    const std::int64_t end = texts + static_cast<std::int64_t>(m_count) * k_textPad;
    if (end + 1 + k_textPad > INT_MAX)
        return false;
    m_textEnd = static_cast<int>(end);
    m_keyBytes = keyBytes > 0 ? keyBytes : 0;
    m_texts = new char[static_cast<std::size_t>(end) + 1 + k_textPad];
    // One byte more than stored: a terminator that every key not yet read (or stored without
    // its NUL) ends on.
    m_keys = new char[static_cast<std::size_t>(m_keyBytes) + 1];
    if (!m_texts || !m_keys)
    {
        delete[] m_texts;
        delete[] m_keys;
        m_texts = nullptr;
        m_keys = nullptr;
        m_textEnd = 0;
        m_keyBytes = 0;
        return false;
    }
    std::memset(m_texts + end, 0, 1 + k_textPad);
    m_keys[m_keyBytes] = '\0';
    for (int i = 0; i < m_count; ++i)
    {
        // Every offset starts on the zero bytes past the last text, so a table whose reading stops
        // half way still answers "" for the rest.
        m_textOffsets[i] = m_textEnd;
        m_keyOffsets[i] = m_keyBytes;
    }
    return true;
}

void StringTable::SetName(const char* name)
{
    std::snprintf(m_name, sizeof(m_name), "%s", name ? name : "");
}

const char* StringTable::GetString(int index) const
{
    if (index < 0 || index >= m_count || !m_texts)
        return "";
    return m_texts + m_textOffsets[index];
}

// Unlike the lookup by index, a miss gives null, so callers can tell a missing key from an empty
// text.
const char* StringTable::GetString(const char* key) const
{
    if (!key)
        return nullptr;
    const auto found = m_keyMap.find(key);
    return found == m_keyMap.end() ? nullptr : found->second;
}

// Reads the two sizes, the key offsets, the key block and then each text behind its length, the
// order in which the file stores them. False leaves the texts read so far in place and the others
// empty.
bool StringTable::ReadBlocks(DataStream& stream)
{
    const int keyBytes = stream.ReadInt();
    const int textBytes = stream.ReadInt();
    const int left = remaining(stream);
    if (keyBytes < 0 || textBytes < 0 || keyBytes > left || textBytes > left)
        return false;
    if (!Init(textBytes, keyBytes))
        return false;
    for (int j = 0; j < m_count; ++j)
        m_keyOffsets[j] = stream.ReadShort();
    if (stream.Read(m_keys, keyBytes) != keyBytes)
        return false;

    // offset runs through the stored block, at through ours, whose texts are k_textPad apart.
    int offset = 0;
    int at = 0;
    for (int j = 0; j < m_count; ++j)
    {
        if (remaining(stream) < 2)
            return false;
        const int length = stream.ReadShort();
        // The text and its NUL must lie inside the block the table declared.
        if (length < 0 || static_cast<std::int64_t>(offset) + length + 1 > textBytes)
            return false;
        if (stream.Read(m_texts + at, length + 1) != length + 1)
            return false;
        // Also overwrites the byte read as the text's NUL, so the text ends here whatever the file
        // held.
        std::memset(m_texts + at + length, 0, 1 + k_textPad);
        m_textOffsets[j] = at;
        offset += length + 1;
        at += length + 1 + k_textPad;
        // A key offset outside the key block names no key; the first text of a key wins.
        const int keyOffset = m_keyOffsets[j];
        if (keyOffset >= 0 && keyOffset < keyBytes)
            m_keyMap.emplace(m_keys + keyOffset, m_texts + m_textOffsets[j]);
    }
    return true;
}

// ---- iterating texts ----

StringIterator::StringIterator(const char* text, bool wide)
    : m_text(reinterpret_cast<const unsigned char*>(text)), m_position(0), m_step(1)
{
    // The mark FF FE selects two-byte steps and is itself skipped; a wide text without it starts
    // at byte 0.
    if (IsUnicode(text))
    {
        m_step = 2;
        m_position = 2;
    }
    else if (wide)
    {
        m_step = 2;
    }
}

int StringIterator::operator*() const
{
    if (!m_text)
        return 0;
    const unsigned char* at = m_text + m_position;
    if (m_step == 1)
        return at[0];
    // Two-byte characters are stored low byte first: 41 30 gives 0x3041. A high byte of 2 is
    // dropped, so 41 02 gives 0x41.
    if (at[1] == 2)
        return at[0];
    return at[0] | (at[1] << 8);
}

StringIterator StringIterator::operator++(int)
{
    StringIterator before = *this;
    m_position += m_step;
    return before;
}

bool StringIterator::IsUnicode(const char* text)
{
    return text && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE;
}

int StringIterator::Length(const char* text)
{
    if (!text)
        return 0;
    StringIterator it(text, false);
    int length = 0;
    while (*it != 0)
    {
        ++length;
        it++;
    }
    return length;
}

const char* StringIterator::Start(const char* text) { return IsUnicode(text) ? text + 2 : text; }

// Returns the address of the character's first byte, counting the mark in the distance. Searching
// for 0 gives null, because the walk ends at the terminator before comparing.
const char* StringIterator::StrChr(const char* text, int ch)
{
    if (!text)
        return nullptr;
    StringIterator it(text, false);
    for (; *it != 0; it++)
        if (*it == ch)
            return text + it.m_position;
    return nullptr;
}

// ---- the manager ----

StringMgr::StringMgr(int)
    : m_language(LANGUAGE_NONE), m_tableCount(-1), m_tables(nullptr), m_tableCapacity(0), m_amount{}
{
    s_current = this;
}

StringMgr::~StringMgr()
{
    FreeTables();
    delete[] m_tables;
    if (s_current == this)
        s_current = nullptr;
}

StringMgr* StringMgr::Get() { return s_current; }

// Walks the capacity, not the table count, and relies on each slot holding a table or null.
void StringMgr::FreeTables()
{
    for (int i = 0; i < m_tableCapacity; ++i)
    {
        delete m_tables[i];
        m_tables[i] = nullptr;
    }
}

// Asking for the current language does nothing, so its texts are not read again. A new language is
// kept even if its file is missing, and the old tables are freed all the same.
void StringMgr::SetLanguage(TypeLanguage language)
{
    if (language == m_language)
        return;
    if (language < LANGUAGE_EN || language >= LANGUAGE_NONE)
    {
        appLog("StringMgr: no language %d\n", static_cast<int>(language));
        return;
    }
    m_language = language;
    char shortName[32];
    std::snprintf(shortName, sizeof(shortName), "text_%s_lang", LANGUAGE_NAMES[language]);
    const int id = FileManager::s_mgr ? FileManager::s_mgr->_GetId(shortName) : -1;
    ResStream file(id);
    if (!file.IsValid())
        appLog("StringMgr: no language file %s\n", shortName);
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    LoadTables(stream);
}

void StringMgr::LoadTables(DataStream& stream)
{
    FreeTables();
    int count = remaining(stream) >= 4 ? stream.ReadInt() : 0;
    // A table takes at least its string count and its name length.
    if (count < 0 || count > remaining(stream) / 6)
    {
        appLog("StringMgr: table count %d does not fit the language file\n", count);
        count = 0;
    }
    // A later language with more tables than the first gets a larger array.
    if (count > m_tableCapacity)
    {
        // FreeTables has emptied the old slots, so nothing needs copying. The new ones hold
        // garbage until the loops below that make tables have filled them all.
        StringTable** tables = new StringTable*[static_cast<std::size_t>(count)];
        if (!tables)
        {
            count = m_tableCapacity;
        }
        else
        {
            delete[] m_tables;
            m_tables = tables;
            m_tableCapacity = count;
        }
    }
    m_tableCount = count;

    int made = 0;
    for (; made < count; ++made)
    {
        const int strings = stream.ReadInt();
        // A text takes at least its key offset, its length and its NUL.
        if (strings < 0 || strings > remaining(stream) / 5)
            break;
        StringTable* table = new StringTable(made, strings);
        if (!table)
            break;
        char name[StringTable::k_nameSize];
        stream.ReadUTF(name, sizeof(name));
        table->SetName(name);
        m_tables[made] = table;
    }
    bool intact = made == count;
    // Tables carry no position of their own, so after one fails the start of the next is unknown
    // and reading stops.
    for (int i = 0; intact && i < count; ++i)
        intact = m_tables[i]->ReadBlocks(stream);
    if (!intact)
        appLog("StringMgr: language file damaged; texts from the damage on are empty\n");
    // Tables that were never made read as empty.
    for (int i = made; i < count; ++i)
        m_tables[i] = new StringTable(i, 0);
}

const char* StringMgr::GetString(int id) const
{
    // The upper 16 bits pick the table and the lower 16 the text: 0x00020005 is text 5 of table 2.
    // Shifting it unsigned keeps a negative id from giving a negative table.
    const std::uint32_t packed = static_cast<std::uint32_t>(id);
    return GetString(static_cast<int>(packed >> 16), static_cast<int>(packed & 0xFFFF));
}

const char* StringMgr::GetString(int table, int index) const
{
    if (table < 0 || table >= m_tableCount || !m_tables[table])
        return "";
    return m_tables[table]->GetString(index);
}

const char* StringMgr::GetString(const char* table, const char* key) const
{
    return GetString(GetTableIndex(table), key);
}

const char* StringMgr::GetString(int table, const char* key) const
{
    // The count is -1 until a language is loaded, which refuses every table. The -1 that
    // GetTableIndex gives for an unknown name ends here too.
    if (table < 0 || table >= m_tableCount || !m_tables[table])
        return nullptr;
    return m_tables[table]->GetString(key);
}

int StringMgr::GetNumberOfStrings(int table) const
{
    if (table < 0 || table >= m_tableCount || !m_tables[table])
        return 0;
    return m_tables[table]->GetCount();
}

int StringMgr::GetTableIndex(const char* name) const
{
    if (!name)
        return -1;
    if (std::strncmp(name, "str_", 4) == 0)
        name += 4;
    for (int i = 0; i < m_tableCount; ++i)
        if (m_tables[i] && strcasecmp(m_tables[i]->GetName(), name) == 0)
            return i;
    return -1;
}

// Copies the text whole when it fits in limit bytes, otherwise keeps limit - cut bytes and adds
// the suffix: limit 10, cut 3 and "..." turn 12 bytes into 7 plus 3. The suffix is added whole,
// whatever its length, so out needs room for it and the terminator.
void StringMgr::CreateShortString(char* out, const char* text, const char* suffix, int cut, int limit)
{
    if (!out)
        return;
    if (!text)
        text = "";
    const std::size_t length = std::strlen(text);
    if (limit >= 0 && static_cast<std::size_t>(limit) >= length)
    {
        std::memcpy(out, text, length + 1);
        return;
    }
    std::int64_t kept = static_cast<std::int64_t>(limit) - cut;
    if (kept < 0)
        kept = 0;
    if (kept > static_cast<std::int64_t>(length))
        kept = static_cast<std::int64_t>(length);
    std::memcpy(out, text, static_cast<std::size_t>(kept));
    const char* tail = suffix ? suffix : "";
    std::memcpy(out + kept, tail, std::strlen(tail) + 1);
}

const char* StringMgr::formatAmount(int value, bool nbsp, bool currency)
{
    return formatFloatAmount(static_cast<float>(value), 0, nbsp, currency);
}

// Gives back the manager's one buffer, so the next call overwrites the text. 1234.5 with two
// decimals and the currency in language 0 is put as "05.432,1$" and reversed to "$1,234.50".
const char* StringMgr::formatFloatAmount(float value, int decimals, bool nbsp, bool currency)
{
    // Built from the last character to the first, then reversed; each piece is put reversed.
    char* out = m_amount;
    std::memset(out, 0, sizeof(m_amount));
    int length = 0;
    const auto put = [&](const char* reversedPiece)
    {
        for (const char* c = reversedPiece; *c && length < static_cast<int>(sizeof(m_amount)) - 1; ++c)
            out[length++] = *c;
    };
    const auto putDigit = [&](int digit)
    {
        const char text[2] = {static_cast<char>('0' + digit), 0};
        put(text);
    };

    const int language = m_language;
    const bool negative = value < 0.0f;
    double magnitude = std::isnan(value) ? 0.0 : std::fabs(static_cast<double>(value));
    if (magnitude > static_cast<double>(INT_MAX))
        magnitude = static_cast<double>(INT_MAX);
    const float shown = static_cast<float>(magnitude);

    const bool commaMark = language == 1 || language == 2 || language == 3 || language == 4 || language == 8;
    const bool currencyAfter = currency && (language == 1 || language == 2 || language == 3 || language == 5);
    const bool currencyBefore = currency && (language == 0 || language == 4);

    // The currency goes in first because it ends up last. In language 3 it follows a plain space
    // even when nbsp is set.
    if (currencyAfter)
        put(language != 3 && nbsp ? "$;psbn&" : "$ ");

    if (decimals > 0)
    {
        if (decimals > 3)
            decimals = 3;
        std::int64_t scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        const std::int64_t whole = static_cast<std::int64_t>(shown);
        // Cut off, not rounded: 2.75 with one decimal gives 27 - 20 = 7, shown as 2.7 or 2,7.
        std::int64_t fraction = static_cast<std::int64_t>(static_cast<float>(scale) * shown) - whole * scale;
        if (fraction < 0)
            fraction = 0;
        for (int i = 0; i < decimals; ++i)
        {
            putDigit(static_cast<int>(fraction % 10));
            fraction /= 10;
        }
        put(commaMark ? "," : ".");
    }

    std::int64_t whole = static_cast<std::int64_t>(shown);
    const char* separator = nullptr;
    // Languages 1, 4 and 8 separate thousands from five digits on: 1234 stays whole, 12345 becomes
    // 12 345.
    if (language == 2)
        separator = ".";
    else if (language == 3)
        separator = nbsp ? ";psbn&" : " ";
    else if (language == 1 || language == 4 || language == 8)
        separator = whole > 9999 ? (nbsp ? ";psbn&" : " ") : nullptr;
    else
        separator = ",";
    if (whole == 0)
        putDigit(0);
    for (int digits = 0; whole > 0; ++digits)
    {
        if (digits > 0 && digits % 3 == 0 && separator)
            put(separator);
        putDigit(static_cast<int>(whole % 10));
        whole /= 10;
    }

    if (currencyBefore)
        put("$");
    // Put last, so that the sign stands before a leading currency as well: -$5.
    if (negative && magnitude > 0.0)
        put("-");
    strRev(out);
    return out;
}
