// The sound engine's Ogg Vorbis decoder: stb_vorbis reading a file from memory through a stream
// cursor, decoding to the end, restarting and looping.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/tamber_fuzz_common.h"
#include "src/libs/tamber/src/DecoderStbVorbis.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietSoundLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 22))
        return 0;
    fuzz::SoundInput input(data, size, tamber::DecoderStbVorbisFactory);
    if (tamber::DecoderCursorInterface* cursor = input.OpenCursor())
    {
        std::vector<std::uint8_t> buffer(8192);
        for (int i = 0; i < 512 && cursor->Decode(buffer.data(), 8192) > 0; ++i)
        {
        }
        cursor->HasData();
        cursor->Seek(0);
        cursor->SetLoop(true);
        for (int i = 0; i < 16; ++i)
        {
            cursor->Decode(buffer.data(), 3000);
            cursor->HasData();
        }
        cursor->Seek(1);
    }
    return 0;
}
