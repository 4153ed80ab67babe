/*
 * Cuts reply texts into fields, turns fields into numbers and assembles request texts. The fields
 * are views into the text given to Split, so that text must outlive them; the other helpers copy
 * what they take. Numbers pass through a small terminated buffer, because a view has no terminator
 * for the C conversions to stop at.
 */
#include "src/libs/Kestrel/src/Online/Common/KestrelFields.h"

#include <cstdlib>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

void KestrelFields::Split(std::string_view text, char separator)
{
    m_fields.clear();
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] == separator)
        {
            m_fields.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    // The rest is added even when empty, so "a||b|" gives "a", "", "b" and "".
    m_fields.push_back(text.substr(start));
}

std::string KestrelFields::Cut(std::string_view text, std::size_t maxChars)
{
    return std::string(text.substr(0, maxChars));
}

std::string KestrelFields::Text(std::size_t k, std::size_t maxChars) const { return Cut(Field(k), maxChars); }

int KestrelFields::IntOf(std::string_view text, std::size_t maxChars)
{
    char buffer[64];
    // The smaller of `maxChars` and 63 characters is converted, leaving room for the terminator.
    const std::size_t kept = text.size() < maxChars ? text.size() : maxChars;
    const std::size_t copied = kept < sizeof buffer - 1 ? kept : sizeof buffer - 1;
    text.copy(buffer, copied);
    buffer[copied] = 0;
    return KS_API_ATOI(buffer);
}

double KestrelFields::DoubleOf(std::string_view text)
{
    char buffer[64];
    const std::size_t copied = text.size() < sizeof buffer - 1 ? text.size() : sizeof buffer - 1;
    text.copy(buffer, copied);
    buffer[copied] = 0;
    return KS_API_ATOF(buffer);
}

void KestrelText::Set(std::string_view text, std::size_t maxChars)
{
    m_text.assign(text.substr(0, maxChars));
    // Set even for an empty text, so Get then answers "" rather than null.
    m_set = true;
}

KestrelRequestText::KestrelRequestText(int functionId, unsigned int gameId, const char* userId, bool closed)
{
    // Function 5, game 12 and user "bob" give "f|5|i|12|u|bob", plus a final '|' when closed.
    m_text = "f|" + std::to_string(functionId) + "|i|" + std::to_string(gameId) + "|u|" + std::string(KestrelView(userId));
    if (closed)
        m_text += '|';
}

KestrelRequestText& KestrelRequestText::Pair(const char* key, const char* value)
{
    m_text.append(KestrelView(key)).append(1, '|').append(KestrelView(value)).append(1, '|');
    return *this;
}

KestrelRequestText& KestrelRequestText::Pair(const char* key, int value)
{
    return Pair(key, std::to_string(value).c_str());
}

KestrelRequestText& KestrelRequestText::Append(std::string_view text, std::size_t maxChars)
{
    m_text.append(text.substr(0, maxChars));
    return *this;
}

KestrelRequestText& KestrelRequestText::Limit(std::size_t maxChars)
{
    // Shorter texts are left alone, as resize would pad them with zero characters.
    if (m_text.size() > maxChars)
        m_text.resize(maxChars);
    return *this;
}
