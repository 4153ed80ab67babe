// The player's UTF-8 paths over hostile text: decoding, character counts and indices,
// substrings, case mapping, re-encoding and the preparation of localised text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/utf8.h"
#include "src/libs/reel/src/base/zu_string.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    // A text never holds a zero byte before its terminator.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string terminated(text.c_str());
    reel::init_memory_allocator();
    {
        reel::zu_string s(terminated.c_str());
        const int characters = reel::zu_string::utf8_char_count(s.c_str(), s.length());
        s.utf8_char_at(characters / 2);
        s.utf8_char_at(characters + 1);
        const reel::zu_string middle = s.utf8_substring(characters / 3, characters / 3 + 5);
        const reel::zu_string lower = s.utf8_to_lower();
        const reel::zu_string upper = middle.utf8_to_upper();
        lower.get_hashi();

        std::vector<std::uint32_t> units;
        const char* cursor = s.c_str();
        while (std::uint32_t c = reel::decode_next_unicode_character(&cursor))
            units.push_back(c);
        units.push_back(0);
        reel::zu_string encoded;
        reel::zu_string::encode_utf8_from_wchar(&encoded, units.data());

        std::vector<char> prepared(static_cast<std::size_t>(s.length()) + 1);
        reel::format_utf_text(s.c_str(), prepared.data(), static_cast<int>(prepared.size()), '|');
    }
    reel::close_memory_allocator();
    return 0;
}
