// The lobby text of a multiplayer match from any bytes: read, written back, and the written
// text read again, which must write the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/app/MultiplayerMatchSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    MultiplayerMatchSettings first;
    first.ReadFromGameParam(text.c_str());
    char out[MultiplayerMatchSettings::k_gameParamSize];
    const int length = first.WriteToGameParam(out);
    if (length <= 0)
        return 0;
    if (length >= MultiplayerMatchSettings::k_gameParamSize || std::strlen(out) != static_cast<std::size_t>(length))
        std::abort();
    MultiplayerMatchSettings second;
    second.ReadFromGameParam(out);
    char again[MultiplayerMatchSettings::k_gameParamSize];
    if (second.WriteToGameParam(again) != length || std::strcmp(out, again) != 0)
        std::abort();
    return 0;
}
