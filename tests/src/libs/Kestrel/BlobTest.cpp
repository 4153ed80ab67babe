// The 6-bit request-blob encoding.

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/SSEncDec.h"

namespace
{

std::string encode(const std::string& text)
{
    char* blob = SSEncDec_String2Blob(text.c_str());
    // A null blob is turned into text, as a std::string can't be built from a null pointer; the
    // caller owns the buffer.
    std::string result = blob ? blob : "(null)";
    delete[] blob;
    return result;
}

std::vector<unsigned char> decode(const std::string& blob)
{
    unsigned char* bytes = nullptr;
    // The count leaves out the closing zero, so the buffer holds at least count + 1 bytes.
    const int count = SSEncDec_Blob2ByteArray(&bytes, blob.c_str());
    std::vector<unsigned char> result(bytes, bytes + count);
    EXPECT_EQ(bytes[count], 0); // always one zero byte past the result
    delete[] bytes;
    return result;
}

} // namespace

TEST(KestrelBlob, KnownTexts)
{
    struct Case
    {
        const char* text;
        const char* blob;
    };
    // Bits are taken six at a time, lowest first: 'a' is 0x61, whose low six bits are 33 ('H') and
    // whose other two give 1 ('b'). Three bytes fill four characters exactly, and the blob then
    // gets an extra 'a'.
    const Case cases[] = {{"", ""}, {"a", "Hb"}, {"ab", "Hjg"}, {"abc", "Hj2ya"}, {"abcd", "Hj2yKb"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(encode(c.text), c.blob) << c.text;
        char* text = SSEncDec_Blob2String(c.blob);
        EXPECT_STREQ(text, c.text);
        delete[] text;
    }
}

TEST(KestrelBlob, Alphabet)
{
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    for (int value = 0; value < 64; ++value)
    {
        EXPECT_EQ(SSEncDec_GetCharFromKeyByIndex(value), alphabet[static_cast<std::size_t>(value)]);
        EXPECT_EQ(SSEncDec_GetKeyFromChar(alphabet[static_cast<std::size_t>(value)]), value);
    }
    // Characters outside the alphabet go through the same arithmetic.
    EXPECT_EQ(SSEncDec_GetKeyFromChar('~'), static_cast<unsigned char>('~' - 97));
    // '~' takes the lower-case offset and gives 29; the space takes the digits' offset and gives
    // 36.
    EXPECT_EQ(SSEncDec_GetKeyFromChar(' '), static_cast<unsigned char>(' ' + 4));
}

TEST(KestrelBlob, RandomBytesRoundTrip)
{
    std::mt19937 random(1234);
    for (int length = 0; length < 200; ++length)
    {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(random());
        char* blob = SSEncDec_ByteArray2Blob(bytes.data(), length);
        ASSERT_NE(blob, nullptr);
        const std::string text = blob;
        delete[] blob;
        // Bits round up to whole characters, plus one for a non-empty multiple of three: 2 bytes
        // give 21 / 6 = 3, while 3 bytes give 29 / 6 = 4, plus 1.
        EXPECT_EQ(text.size(), static_cast<std::size_t>((8 * length + 5) / 6 + (length > 0 && length % 3 == 0 ? 1 : 0)));
        EXPECT_EQ(text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
                  std::string::npos);
        EXPECT_EQ(decode(text), bytes) << "length " << length;
    }
    EXPECT_EQ(SSEncDec_ByteArray2Blob(nullptr, -1), nullptr);
}

TEST(KestrelBlob, DecodeOfAnyText)
{
    // Odd lengths, characters outside the alphabet and a null blob decode without overrun.
    EXPECT_EQ(decode("H").size(), 0u);
    // Only whole bytes come out: 2 characters carry 12 bits, so 1 byte, and 7 carry 42 bits, so 5.
    EXPECT_EQ(decode("Hj").size(), 1u);
    EXPECT_EQ(decode("~~~~~~~").size(), 5u);
    unsigned char* bytes = nullptr;
    EXPECT_EQ(SSEncDec_Blob2ByteArray(&bytes, nullptr), 0);
    // Even a null blob yields a buffer that the caller has to delete.
    ASSERT_NE(bytes, nullptr);
    delete[] bytes;
}
