// Texts of the language files as format strings: the input's text formatted with three
// arguments, texts or numbers as the first byte's bits say, into buffers of several sizes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/ui/DataTextFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
    static const char* const texts[] = {"Ann", "", "a text longer than most of the names a player gives"};
    FormatArgument arguments[3];
    for (int i = 0; i < 3; ++i)
        arguments[i] = (data[0] >> i) & 1 ? textArgument(texts[i])
                                          : numberArgument(i == 0 ? -9223372036854775807LL - 1 : 4294967296LL * i);
    for (std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{256}})
    {
        // An exact allocation, so that a write past the buffer is a report.
        char* out = static_cast<char*>(std::malloc(capacity));
        formatDataText(out, capacity, format.c_str(), arguments, data[0] >> 6);
        if (!std::memchr(out, '\0', capacity))
            std::abort();
        std::free(out);
    }
    return 0;
}
