// A packed data file (8-byte header and raw LZMA) unpacked from any bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/app/FileStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Sizes up to the cap are all accepted, but allocating tens of megabytes per run would
    // starve the search; the cap itself is covered by the tests.
    if (size >= 4 && (data[3] != 0 || data[2] > 0x10))
        return 0;
    unsigned char* out = nullptr;
    int unpacked = 0;
    if (FileStream::UnpackPackedFile(data, size, &out, &unpacked))
    {
        // The whole block is there to read.
        unsigned sum = 0;
        for (int i = 0; i < unpacked; ++i)
            sum += out[i];
        (void)sum;
        delete[] out;
    }
    return 0;
}
