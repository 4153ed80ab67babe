/*
 * Converts text between narrow and wide strings, compares wide text and draws random names. Both
 * conversion directions run through one template that applies a per-character function, so the
 * result has as many characters as the text it was given.
 */
#include "engine/core/stringUtil.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string_view>

namespace korin {
namespace core {

namespace {

// Characters that share a low byte become the same: 0x141 and 0x41 both give 0x41.
char narrow(wchar_t c) { return static_cast<char>(static_cast<std::uint32_t>(c) & 0xFF); }

// The signed step fixes the result where plain char is unsigned. Byte 0xE9 becomes −23, and
// narrow() turns that back into 0xE9.
wchar_t widen(char c) { return static_cast<wchar_t>(static_cast<signed char>(c)); }

// Each character of the text mapped to one character of the result.
template <class Result, class Char, class Map> Result mapEach(std::basic_string_view<Char> text, Map map)
{
    Result out;
    out.reserve(text.size());
    for (Char c : text)
        out.push_back(map(c));
    return out;
}

} // namespace

stringc stringw2stringc(const wchar_t* text)
{
    // Null is tested first because building a string view from a null pointer is undefined.
    return text ? mapEach<stringc>(std::wstring_view(text), narrow) : stringc();
}

stringc stringw2stringc(const stringw& text) { return mapEach<stringc>(std::wstring_view(text), narrow); }

stringc string2stringc(const wchar_t* text) { return stringw2stringc(text); }

stringw stringc2stringw(const char* text) { return text ? mapEach<stringw>(std::string_view(text), widen) : stringw(); }

stringw stringc2stringw(const stringc& text) { return mapEach<stringw>(std::string_view(text), widen); }

int WCSCMP(const wchar_t* a, const wchar_t* b)
{
    static const wchar_t empty[] = L"";
    if (!a)
        a = empty;
    if (!b)
        b = empty;
    for (;; ++a, ++b)
    {
        const std::uint32_t ca = static_cast<std::uint32_t>(*a);
        const std::uint32_t cb = static_cast<std::uint32_t>(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1; // an ended text holds 0, the smallest character
        if (ca == 0)
            return 0;
    }
}

stringc randomString(int length)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The terminating zero is left out, leaving 62 characters and indices 0 to 61.
    const int alphabetSize = static_cast<int>(sizeof(alphabet) - 1);
    stringc out;
    if (length <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(length));
    // rand() repeats its sequence on every run unless the program seeds it.
    for (int i = 0; i < length; ++i)
        out.push_back(alphabet[std::rand() % alphabetSize]);
    return out;
}

} // namespace core
} // namespace korin
