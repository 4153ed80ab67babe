// Request blobs of any text through the decoder; what it decodes must encode and decode again to
// the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/libs/Kestrel/src/Online/Common/SSEncDec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    unsigned char* bytes = nullptr;
    const int count = SSEncDec_Blob2ByteArray(&bytes, text.c_str());
    char* blob = SSEncDec_ByteArray2Blob(bytes, count);
    unsigned char* again = nullptr;
    const int againCount = SSEncDec_Blob2ByteArray(&again, blob);
    if (againCount != count || (count > 0 && std::memcmp(bytes, again, static_cast<std::size_t>(count)) != 0))
        std::abort();
    delete[] bytes;
    delete[] blob;
    delete[] again;
    return 0;
}
