/*
 * Packs bytes into printable characters and back, six bits at a time. Encoding feeds bytes into a
 * small bit accumulator that hands out a character whenever six bits are held; decoding sets the
 * output bits one by one. Both directions share the two character mapping functions, which must
 * stay exact inverses over 0–63. The text variants are thin wrappers around the byte ones.
 */
#include "src/libs/Kestrel/src/Online/Common/SSEncDec.h"

#include <cstdint>
#include <cstring>

char SSEncDec_GetCharFromKeyByIndex(int value)
{
    value &= 63;
    if (value < 26)
        return static_cast<char>(value + 97);
    if (value < 52)
        return static_cast<char>(value + 39);
    if (value < 62)
        return static_cast<char>(value - 4);
    return value == 62 ? '_' : '-';
}

unsigned char SSEncDec_GetKeyFromChar(char character)
{
    const auto code = static_cast<unsigned char>(character);
    // The two punctuation characters come first because the range tests below run in ASCII order:
    // '-' lies below '9', and '_' between 'Z' and 'a'.
    if (character == '-')
        return 63;
    if (character == '_')
        return 62;
    if (code <= '9')
        return static_cast<unsigned char>(code + 4);
    if (code <= 'Z')
        return static_cast<unsigned char>(code - 39);
    return static_cast<unsigned char>(code - 97);
}

char* SSEncDec_ByteArray2Blob(const unsigned char* bytes, int count)
{
    if (count < 0 || (count > 0 && !bytes))
        return nullptr;
    const std::uint64_t n = static_cast<std::uint64_t>(count);
    // ⌊8n/6⌋ + 3 holds every character, the extra 'a' and the terminator.
    char* blob = new char[n == 0 ? 2 : 8 * n / 6 + 3]();
    std::size_t at = 0;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // New bits go above those still held, at most 4 here. Byte 65 gives 65 & 63 = 1, 'b', then
        // the leftover 1, again 'b': the blob "bb".
        bits |= static_cast<std::uint32_t>(bytes[i]) << held;
        held += 8;
        while (held >= 6)
        {
            blob[at++] = SSEncDec_GetCharFromKeyByIndex(static_cast<int>(bits & 63));
            bits >>= 6;
            held -= 6;
        }
    }
    if (held > 0)
        blob[at++] = SSEncDec_GetCharFromKeyByIndex(static_cast<int>(bits & 63));
    // A stream that ends on a group boundary carries one more (zero) character.
    if (n > 0 && n % 3 == 0)
        blob[at++] = 'a';
    return blob;
}

char* SSEncDec_String2Blob(const char* text)
{
    if (!text)
        return nullptr;
    return SSEncDec_ByteArray2Blob(reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

int SSEncDec_Blob2ByteArray(unsigned char** output, const char* blob)
{
    const std::uint64_t characters = blob ? std::strlen(blob) : 0;
    const std::uint64_t m = 3 * characters / 4;
    // For "bb", m = 3 * 2 / 4 = 1, and the position test drops the bits past the eighth.
    unsigned char* bytes = new unsigned char[m + 1]();
    const std::uint64_t totalBits = 8 * m;
    std::uint64_t position = 0;
    for (std::uint64_t i = 0; i < characters && position < totalBits; ++i)
    {
        const unsigned int value = SSEncDec_GetKeyFromChar(blob[i]) & 63u;
        for (int bit = 0; bit < 6 && position < totalBits; ++bit, ++position)
            if (value & (1u << bit))
                bytes[position / 8] |= static_cast<unsigned char>(1u << (position % 8));
    }
    if (output)
        *output = bytes;
    else
        delete[] bytes;
    return static_cast<int>(m);
}

char* SSEncDec_Blob2String(const char* blob)
{
    unsigned char* bytes = nullptr;
    SSEncDec_Blob2ByteArray(&bytes, blob);
    // The length is dropped, so a zero byte among the decoded bytes ends the text early for the
    // reader.
    return reinterpret_cast<char*>(bytes);
}
