#include "tools/writers/NameMapWriter.h"

namespace tarn {
namespace test {

std::string scrambleNameMap(const std::string& text, std::uint8_t key)
{
    // Each stored byte is the text byte raised by the running key; the key then moves on by
    // the same rule the reader follows, from the text byte just produced.
    std::string out(text.size(), '\0');
    const int d = key;
    int k = d;
    signed char t[3] = {0, 0, 0};
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char plain = static_cast<unsigned char>(text[i]);
        const unsigned char stored = static_cast<unsigned char>((plain + k) & 0xFF);
        out[i] = static_cast<char>(stored);
        int c = static_cast<int>(static_cast<signed char>(stored)) - k;
        if (c < 0)
            c += 256;
        t[i % 3] = static_cast<signed char>(static_cast<unsigned char>(c));
        const int r = ((c / 2) * (c % 2)) % d;
        const int s = (t[0] + t[1] + t[2]) / 3;
        k = (k + s + (static_cast<int>(i % 3) - 1) * r) % 256;
        if (k < 0)
            k += 256;
    }
    return out;
}

std::string nameMapText(const std::vector<std::pair<std::string, std::string>>& records)
{
    std::string text;
    for (const auto& record : records)
        text += record.first + ":" + record.second + "\n";
    return text + "c|-|3k";
}

} // namespace test
} // namespace tarn
