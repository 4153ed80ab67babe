/*
 * Loads a file of the application folder into memory and cuts it into key and value pairs. The
 * reader caps the size, closes the handle before parsing and passes on just the bytes that were
 * read. The parser keeps no state between calls and returns the pairs in file order, repeated keys
 * included.
 */
#include "src/libs/Kestrel/src/Online/Common/KestrelConfigFile.h"

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace
{

constexpr std::size_t kMaxKey = 31;
constexpr std::size_t kMaxValue = 255;
// Configuration files are small; a larger one is read up to this size.
constexpr int kMaxFile = 256 * 1024;

// The limit counts from the first non-blank character, so leading blanks do not use it up.
std::string trimmedStart(const std::string& text, std::size_t limit)
{
    std::size_t from = 0;
    while (from < text.size() && text[from] == ' ')
        ++from;
    return text.substr(from, limit);
}

} // namespace

KestrelConfigLines KestrelParseConfigText(const char* text, std::size_t length)
{
    KestrelConfigLines lines;
    if (!text)
        return lines;
    std::size_t at = 0;
    while (at < length)
    {
        std::size_t end = at;
        while (end < length && text[end] != '\n' && text[end] != 0)
            ++end;
        std::string line(text + at, end - at);
        // Dropped before the empty test, so that a blank line ending in "\r\n" also stops the
        // reading.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        // Only the first colon splits: "a: b:c" gives "a" and "b:c". A line without one becomes a
        // key with an empty value.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            lines.emplace_back(trimmedStart(line, kMaxKey), std::string());
        else
            lines.emplace_back(trimmedStart(line.substr(0, colon), kMaxKey),
                               trimmedStart(line.substr(colon + 1), kMaxValue));
        if (end >= length || text[end] == 0)
            break;
        at = end + 1;
    }
    return lines;
}

bool KestrelReadConfigFile(const char* name, KestrelConfigLines& lines)
{
    lines.clear();
    const int file = KS_API_FILE_OPEN(name, "r");
    if (!file)
        return false;
    int length = KS_API_FILE_GET_LENGTH(file);
    if (length < 0)
        length = 0;
    if (length > kMaxFile)
        length = kMaxFile;
    std::string text(static_cast<std::size_t>(length), '\0');
    const int read = length > 0 ? KS_API_FILE_READ(text.data(), 1, length, file) : 0;
    KS_API_FILE_CLOSE(file);
    lines = KestrelParseConfigText(text.data(), static_cast<std::size_t>(read > 0 ? read : 0));
    return true;
}
