#pragma once
// The player's text type: UTF-8 bytes, short texts (up to 14 bytes) inside the object, longer
// ones in a heap buffer whose capacity grows in steps of 16 bytes, and a cached case-insensitive
// hash that travels with copies, so that a name is hashed once in its life.

#include <cstdint>

namespace reel {

class zu_string
{
public:
    zu_string();
    zu_string(const char* text);
    zu_string(const char* text, int bytes);
    zu_string(const zu_string& other);
    ~zu_string();

    // Takes the text and the source's hash; the permanent flag stays as it was.
    zu_string& operator=(const zu_string& other);
    // Takes the text; the hash is computed again on its next use.
    zu_string& operator=(const char* text);

    int length() const { return is_heap() ? m_heap.m_size - 1 : static_cast<unsigned char>(m_local[0]) - 1; }
    int size() const { return length(); }
    const char* c_str() const { return is_heap() ? m_heap.m_buffer : m_local + 1; }
    // The capacity of the heap buffer; 0 while the text is held inline.
    int heap_capacity() const { return is_heap() ? m_heap.m_capacity : 0; }
    char operator[](int index) const { return c_str()[index]; }

    bool operator==(const zu_string& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const zu_string& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    // Sets the length to n bytes: the bytes up to the old length stay and a terminator is written
    // at n; added bytes are for the caller to fill. False (the string unchanged, a log line) when
    // the memory cannot be had.
    bool resize(int n);
    zu_string& operator+=(const char* text);
    zu_string& operator+=(const zu_string& other) { return *this += other.c_str(); }
    void append_wide_char(std::uint16_t code_point);
    void append_wide_char(std::uint32_t code_point);

    // Replace the target's text with the UTF-8 encoding of zero-terminated units, one code point
    // per unit (16-bit surrogate halves are not combined).
    static void encode_utf8_from_wchar(zu_string* target, const std::uint16_t* units);
    static void encode_utf8_from_wchar(zu_string* target, const std::uint32_t* units);

    // The case-insensitive hash (A-Z taken as a-z), a sign-extended 24-bit value, cached.
    int get_hashi() const;
    // The hash is computed again on its next use.
    void invalidate_hashi() { m_flags |= s_hash_mask; }
    // Strings interned by the player carry the permanent flag.
    bool is_permanent() const { return (m_flags & s_permanent_flag) != 0; }
    void set_permanent(bool permanent);

    static int stricmp(const char* a, const char* b);
    // Characters in the first `bytes` bytes of a text; a character that straddles the limit counts.
    static int utf8_char_count(const char* text, int bytes);
    int utf8_length() const { return utf8_char_count(c_str(), length()); }
    // The code point at a character index (a negative index reads the first), 0 past the end.
    std::uint32_t utf8_char_at(int index) const;
    zu_string utf8_substring(int start, int end) const;
    zu_string utf8_to_lower() const;
    zu_string utf8_to_upper() const;

private:
    static const std::uint32_t s_hash_mask = 0xFFFFFF;
    static const std::uint32_t s_permanent_flag = 0x1000000;
    static const int s_local_length = 14;

    bool is_heap() const { return static_cast<unsigned char>(m_local[0]) == 0xFF; }
    char* text() { return is_heap() ? m_heap.m_buffer : m_local + 1; }
    bool assign(const char* text, int bytes);
    zu_string mapped_case(bool upper) const;

    union
    {
        // Inline form: the length + 1, the characters and their terminator.
        char m_local[16];
        // Heap form: 0xFF, the length + 1, the capacity (a multiple of 16) and the buffer.
        struct
        {
            char m_marker;
            int m_size;
            int m_capacity;
            char* m_buffer;
        } m_heap;
    };
    // Low 24 bits: the cached hash (all ones: not computed); bit 24: permanent.
    mutable std::uint32_t m_flags;
};

// A zu_string that compares and hashes ignoring the case of A-Z: member names, frame labels,
// exported names, font names.
class zu_stringi : public zu_string
{
public:
    zu_stringi() = default;
    zu_stringi(const char* text) : zu_string(text) {}
    zu_stringi(const zu_string& other) : zu_string(other) {}
    zu_stringi(const zu_stringi& other) = default;
    zu_stringi& operator=(const zu_stringi& other) = default;
    zu_stringi& operator=(const char* text)
    {
        zu_string::operator=(text);
        return *this;
    }

    bool operator==(const zu_stringi& other) const
    {
        return this == &other || stricmp(c_str(), other.c_str()) == 0;
    }
    bool operator==(const char* text) const { return text && stricmp(c_str(), text) == 0; }
    bool operator!=(const zu_stringi& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }
};

// A hash key that compares and hashes the zu_stringi it points to.
struct stringi_pointer
{
    stringi_pointer(const zu_stringi* string = nullptr) : m_string(string) {}
    bool operator==(const stringi_pointer& other) const
    {
        return m_string == other.m_string || (m_string && other.m_string && *m_string == *other.m_string);
    }

    const zu_stringi* m_string;
};

// Formats into a 500-byte buffer (longer results are cut to 499 bytes).
zu_string string_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace reel
