/*
 * Keeps text either inside the object, with the length plus one in the first byte, or on the heap,
 * with 0xFF in that byte. Length changes go through resize, which moves the text between the two
 * forms, so a pointer from c_str() may be stale after one. The copying constructors and the
 * assignments meet in assign, which resizes and then copies the bytes. The cached hash shares
 * m_flags with the permanent bit, and neither resize nor assign touches it. Character-based
 * functions decode from the start of the text, because an index says nothing about a byte offset.
 */
#include "src/libs/reel/src/base/zu_string.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/utf8.h"

namespace reel {

namespace {

// The smallest multiple of 16 above n.
long long heap_capacity_for(long long n) { return (n + 16) & ~15LL; }

// The case tables cover the code points 0 to 255 (the default locale); anything above maps to
// itself instead of reading past them.
std::uint32_t map_case(std::uint32_t code_point, bool upper)
{
    if (code_point > 255)
        return code_point;
    return static_cast<std::uint32_t>(upper ? std::toupper(static_cast<int>(code_point))
                                            : std::tolower(static_cast<int>(code_point)));
}

} // namespace

// The inline length byte runs from 1 to 15, so it can't be mistaken for the heap marker 0xFF.
zu_string::zu_string() : m_flags(s_hash_mask)
{
    m_local[0] = 1;
    m_local[1] = 0;
}

zu_string::zu_string(const char* text) : zu_string()
{
    if (text)
        assign(text, static_cast<int>(std::strlen(text)));
}

zu_string::zu_string(const char* text, int bytes) : zu_string()
{
    if (text && bytes > 0)
        assign(text, bytes);
}

zu_string::zu_string(const zu_string& other) : zu_string()
{
    // get_hashi also caches the value in the source if it had none, so later copies of it need no
    // hashing.
    assign(other.c_str(), other.length());
    m_flags = (m_flags & ~s_hash_mask) | (static_cast<std::uint32_t>(other.get_hashi()) & s_hash_mask);
}

zu_string::~zu_string()
{
    // The capacity goes back with the buffer, so m_capacity must always match the size last
    // allocated.
    if (is_heap())
        free_internal(m_heap.m_buffer, static_cast<std::size_t>(m_heap.m_capacity));
}

zu_string& zu_string::operator=(const zu_string& other)
{
    if (this == &other)
        return *this;
    const std::uint32_t hash = static_cast<std::uint32_t>(other.get_hashi()) & s_hash_mask;
    // The hash is taken over only together with the text; after a failed assign the old text keeps
    // its old hash.
    if (assign(other.c_str(), other.length()))
        m_flags = (m_flags & ~s_hash_mask) | hash;
    return *this;
}

zu_string& zu_string::operator=(const char* text)
{
    // Assigning the string's own pointer leaves the bytes alone and only drops the hash. Null
    // empties the string.
    if (text != c_str())
        assign(text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0);
    invalidate_hashi();
    return *this;
}

bool zu_string::assign(const char* source, int bytes)
{
    // The source may lie inside this string's own buffer, which resize can move.
    if (source >= c_str() && source <= c_str() + length())
    {
        // The copy has storage of its own, so the nested call does not enter this branch again.
        zu_string copy(source, bytes);
        return assign(copy.c_str(), copy.length());
    }
    if (!resize(bytes))
        return false;
    std::memcpy(text(), source, static_cast<std::size_t>(bytes));
    return true;
}

bool zu_string::operator==(const zu_string& other) const
{
    // The comparison is exact and case-sensitive, so the case-insensitive hash plays no part in
    // it.
    return this == &other
        || (length() == other.length() && std::memcmp(c_str(), other.c_str(), static_cast<std::size_t>(length())) == 0);
}

bool zu_string::operator==(const char* other) const
{
    return other && std::strcmp(c_str(), other) == 0;
}

bool zu_string::resize(int n)
{
    if (n < 0)
        n = 0;
    if (n == length())
        return true;
    if (!is_heap())
    {
        if (n <= s_local_length)
        {
            m_local[0] = static_cast<char>(n + 1);
            m_local[n + 1] = 0;
            return true;
        }
        // The result leaves room for the terminator: 15 bytes need a capacity of 16, while 16
        // bytes need 32.
        const long long capacity = heap_capacity_for(n);
        if (capacity > 0x7FFFFFFF)
        {
            log_error("zu_string: a text of %d bytes is too long\n", n);
            return false;
        }
        char* buffer = static_cast<char*>(malloc_internal(static_cast<std::size_t>(capacity)));
        if (!buffer)
        {
            log_error("zu_string: no memory for a text of %d bytes\n", n);
            return false;
        }
        std::memset(buffer, 0, static_cast<std::size_t>(capacity));
        // The old text is copied out before the heap fields are set, because they overlay the
        // inline characters. The zeroed buffer already supplies the terminator.
        std::memcpy(buffer, m_local + 1, static_cast<std::size_t>(length()));
        m_heap.m_marker = static_cast<char>(0xFF);
        m_heap.m_size = n + 1;
        m_heap.m_capacity = static_cast<int>(capacity);
        m_heap.m_buffer = buffer;
        return true;
    }
    if (n <= s_local_length)
    {
        // The pointer and capacity are saved first, since writing to m_local overwrites the heap
        // fields that hold them.
        char* buffer = m_heap.m_buffer;
        const int capacity = m_heap.m_capacity;
        int i = 0;
        for (; i < s_local_length + 1 && buffer[i]; ++i)
            m_local[i + 1] = buffer[i];
        m_local[0] = static_cast<char>(n + 1);
        m_local[n + 1] = 0;
        free_internal(buffer, static_cast<std::size_t>(capacity));
        return true;
    }
    const long long capacity = heap_capacity_for(n);
    if (capacity > 0x7FFFFFFF)
    {
        log_error("zu_string: a text of %d bytes is too long\n", n);
        return false;
    }
    // Lengths 16 to 31 share the capacity 32, so growing from 17 to 30 bytes keeps the buffer.
    // Shrinking from 40 to 20 bytes goes from 48 to 32 and reallocates.
    if (capacity != m_heap.m_capacity)
    {
        char* buffer = static_cast<char*>(realloc_internal(m_heap.m_buffer, static_cast<std::size_t>(capacity),
                                                           static_cast<std::size_t>(m_heap.m_capacity)));
        if (!buffer)
        {
            log_error("zu_string: no memory for a text of %d bytes\n", n);
            return false;
        }
        // The fields change only after the reallocation has succeeded, so a failure leaves the
        // string as it was.
        m_heap.m_buffer = buffer;
        m_heap.m_capacity = static_cast<int>(capacity);
    }
    m_heap.m_size = n + 1;
    m_heap.m_buffer[n] = 0;
    return true;
}

zu_string& zu_string::operator+=(const char* more)
{
    if (!more)
        return *this;
    const int added = static_cast<int>(std::strlen(more));
    if (added == 0)
        return *this;
    // Appending part of the string to itself, as in s += s.c_str(), needs a copy, because resize
    // may move or free the bytes being read.
    if (more >= c_str() && more <= c_str() + length())
    {
        const zu_string copy(more, added);
        return *this += copy.c_str();
    }
    const int old_length = length();
    // The sum is taken in 64 bits, since two int lengths can overflow an int.
    if (static_cast<long long>(old_length) + added > 0x7FFFFFF0LL)
    {
        log_error("zu_string: a text of %lld bytes is too long\n", static_cast<long long>(old_length) + added);
        return *this;
    }
    if (resize(old_length + added))
        std::memcpy(text() + old_length, more, static_cast<std::size_t>(added));
    invalidate_hashi();
    return *this;
}

void zu_string::append_wide_char(std::uint16_t code_point) { append_wide_char(static_cast<std::uint32_t>(code_point)); }

void zu_string::append_wide_char(std::uint32_t code_point)
{
    // A zero would end the text early, so it is ignored.
    if (code_point == 0)
        return;
    char bytes[8];
    int count = 0;
    encode_unicode_character(bytes, &count, code_point);
    bytes[count] = 0;
    *this += bytes;
}

namespace {
template<class Unit>
void encode_units(zu_string* target, const Unit* units)
{
    if (!target)
        return;
    // The first pass measures and the second writes, so the target is resized once. The count
    // starts at 1 for the terminator, which resize adds by itself; null units give an empty text.
    long long total = 1;
    if (units)
    {
        for (const Unit* u = units; *u; ++u)
            total += encoded_length(*u);
    }
    if (total - 1 > 0x7FFFFFF0LL || !target->resize(static_cast<int>(total - 1)))
        return;
    char* out = const_cast<char*>(target->c_str());
    int index = 0;
    if (units)
    {
        for (const Unit* u = units; *u; ++u)
            encode_unicode_character(out, &index, *u);
    }
    out[index] = 0;
}
} // namespace

void zu_string::encode_utf8_from_wchar(zu_string* target, const std::uint16_t* units) { encode_units(target, units); }
void zu_string::encode_utf8_from_wchar(zu_string* target, const std::uint32_t* units) { encode_units(target, units); }

int zu_string::get_hashi() const
{
    std::uint32_t h = m_flags & s_hash_mask;
    if (h == s_hash_mask)
    {
        // The bytes are taken from last to first. For "A" the byte 65 becomes 97, and (5381 * 33)
        // ^ 97 = 177604, the same as for "a".
        h = 5381;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(c_str());
        for (int i = length() - 1; i >= 0; --i)
        {
            unsigned c = bytes[i];
            if (c >= 'A' && c <= 'Z')
                c += 32;
            h = (h * 33) ^ c;
        }
        h &= s_hash_mask;
        // Only the hash bits are replaced, so the permanent flag survives. A hash that comes out
        // as all ones looks uncomputed and is worked out again on each call.
        m_flags = (m_flags & ~s_hash_mask) | h;
    }
    // Sign-extended from 24 bits.
    return static_cast<int>(h << 8) >> 8;
}

void zu_string::set_permanent(bool permanent)
{
    if (permanent)
        m_flags |= s_permanent_flag;
    else
        m_flags &= ~s_permanent_flag;
}

int zu_string::stricmp(const char* a, const char* b) { return strcasecmp(a, b); }

int zu_string::utf8_char_count(const char* text, int bytes)
{
    if (!text || bytes <= 0)
        return 0;
    const char* cursor = text;
    int count = 0;
    // The limit is tested after a character is decoded, which is why one that straddles it counts.
    // A zero byte ends the count earlier.
    while (decode_next_unicode_character(&cursor) != 0)
    {
        ++count;
        if (cursor - text >= bytes)
            break;
    }
    return count;
}

std::uint32_t zu_string::utf8_char_at(int index) const
{
    if (index < 0)
        index = 0;
    const char* cursor = c_str();
    std::uint32_t c = 0;
    // Each call walks from the first character, so reading a whole text by index takes quadratic
    // time.
    for (int i = 0; i <= index; ++i)
    {
        c = decode_next_unicode_character(&cursor);
        if (c == 0)
            return 0;
    }
    return c;
}

zu_string zu_string::utf8_substring(int start, int end) const
{
    if (start == end)
        return zu_string();
    const char* cursor = c_str();
    const char* start_position = nullptr;
    const char* end_position = nullptr;
    // The range is in characters and excludes end: for "abcd", 1 and 3 set the positions at bytes
    // 1 and 3 and give "bc". An end beyond the text, or a negative one, is never matched, so the
    // range runs to the terminator.
    for (int i = 0;;)
    {
        if (i == start)
            start_position = cursor;
        if (decode_next_unicode_character(&cursor) == 0)
        {
            end_position = cursor;
            break;
        }
        ++i;
        if (i == end)
        {
            end_position = cursor;
            break;
        }
    }
    if (!start_position || end_position <= start_position)
        return zu_string();
    return zu_string(start_position, static_cast<int>(end_position - start_position));
}

zu_string zu_string::mapped_case(bool upper) const
{
    // The result is built one character at a time, so a mapped character may take a different
    // number of bytes.
    zu_string result;
    const char* cursor = c_str();
    while (std::uint32_t c = decode_next_unicode_character(&cursor))
        result.append_wide_char(map_case(c, upper));
    return result;
}

zu_string zu_string::utf8_to_lower() const { return mapped_case(false); }
zu_string zu_string::utf8_to_upper() const { return mapped_case(true); }

zu_string string_printf(const char* format, ...)
{
    char buffer[500];
    va_list args;
    va_start(args, format);
    // vsnprintf terminates what it cuts, so the constructor can measure the buffer with strlen.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return zu_string(buffer);
}

} // namespace reel
