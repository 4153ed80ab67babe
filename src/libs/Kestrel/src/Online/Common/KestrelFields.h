#pragma once
// Helpers of the web services' reply parsers and request builders.
//
// KestrelFields cuts a reply text once into its separator-delimited fields, so that a parser can
// read field k of a long list without rescanning the text for every field; a missing field reads
// as empty. KestrelText is an owned text that may be absent (its accessors answer null then).
// KestrelRequestText builds a request text "f|<id>|i|<game id>|u|<user id>|" and its items.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class KestrelFields
{
public:
    KestrelFields() = default;
    KestrelFields(std::string_view text, char separator) { Split(text, separator); }
    void Split(std::string_view text, char separator);

    // Separators + 1 (an empty text has one empty field).
    std::size_t Count() const { return m_fields.size(); }
    std::size_t Separators() const { return m_fields.empty() ? 0 : m_fields.size() - 1; }
    std::string_view Field(std::size_t k) const { return k < m_fields.size() ? m_fields[k] : std::string_view(); }
    bool Is(std::size_t k, std::string_view text) const { return Field(k) == text; }
    // The field cut to at most `maxChars` characters.
    std::string Text(std::size_t k, std::size_t maxChars = std::string::npos) const;
    // Decimal value of the field (atoi rules) after cutting it to `maxChars`; 0 when missing.
    int Int(std::size_t k, std::size_t maxChars = 31) const { return IntOf(Field(k), maxChars); }
    double Double(std::size_t k) const { return DoubleOf(Field(k)); }

    static int IntOf(std::string_view text, std::size_t maxChars = 31);
    static double DoubleOf(std::string_view text);
    static std::string Cut(std::string_view text, std::size_t maxChars);

private:
    std::vector<std::string_view> m_fields;
};

class KestrelText
{
public:
    const char* Get() const { return m_set ? m_text.c_str() : nullptr; }
    bool IsSet() const { return m_set; }
    void Set(std::string_view text, std::size_t maxChars = std::string::npos);
    void Clear()
    {
        m_text.clear();
        m_text.shrink_to_fit();
        m_set = false;
    }

private:
    std::string m_text;
    bool m_set = false;
};

class KestrelRequestText
{
public:
    // "f|<id>|i|<game id>|u|<user id>|" (the user id empty when null); without the last '|' when
    // `closed` is false.
    KestrelRequestText(int functionId, unsigned int gameId, const char* userId, bool closed = true);

    // "<key>|<value>|".
    KestrelRequestText& Pair(const char* key, const char* value);
    KestrelRequestText& Pair(const char* key, int value);
    // The text as it is, cut to `maxChars` characters (an optional part formatted in a buffer of
    // that size).
    KestrelRequestText& Append(std::string_view text, std::size_t maxChars = std::string::npos);
    // Cuts the whole text to `maxChars` characters.
    KestrelRequestText& Limit(std::size_t maxChars);

    const char* c_str() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

private:
    std::string m_text;
};

// Bounded text of a C string: empty for null.
inline std::string_view KestrelView(const char* text) { return text ? std::string_view(text) : std::string_view(); }
