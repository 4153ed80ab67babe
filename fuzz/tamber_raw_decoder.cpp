// The sound engine's raw PCM decoder over any bytes: the track's layout (channels, bits per
// sample, length in frames) as a caller gives it, from the first four input bytes, and the rest
// as the samples; two cursors decode, seek, reference the stream's buffer and loop.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/tamber_fuzz_common.h"
#include "src/libs/tamber/src/DecoderRaw.h"

namespace
{
void play(tamber::DecoderCursorInterface* cursor, std::vector<std::uint8_t>& buffer, std::int32_t frames)
{
    if (!cursor)
        return;
    for (std::int32_t request : {7, 4096, 1, 333})
        cursor->Decode(buffer.data(), request);
    for (std::uint32_t frame : {0u, static_cast<std::uint32_t>(frames) / 2, static_cast<std::uint32_t>(frames),
                                static_cast<std::uint32_t>(frames) + 1, 0xFFFFFFFFu})
        cursor->Seek(frame);
    for (int i = 0; i < 64 && cursor->HasData(); ++i)
    {
        void* reference = buffer.data();
        if (cursor->DecodeRef(reference, 1000) <= 0)
            break;
    }
    cursor->SetLoop(true);
    for (int i = 0; i < 8; ++i)
    {
        cursor->Decode(buffer.data(), 4096);
        void* reference = buffer.data();
        cursor->DecodeRef(reference, 777);
        cursor->HasData();
    }
    cursor->Reset();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietSoundLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4 || size > (1u << 24))
        return 0;
    tamber::TrackParams params;
    params.channels = data[0] % 9;
    params.bitsPerSample = (data[1] % 5) * 8;
    params.sampleRate = 22050;
    params.numSamples = static_cast<std::int32_t>(data[2] | (data[3] << 8)) * ((data[1] & 0x80) ? 4096 : 1);
    fuzz::SoundInput input(data + 4, size - 4, tamber::DecoderRawFactory, &params);
    tamber::DecoderCursorInterface* a = input.OpenCursor();
    tamber::DecoderCursorInterface* b = input.OpenCursor();
    std::vector<std::uint8_t> buffer(4096);
    play(a, buffer, params.numSamples);
    play(b, buffer, params.numSamples);
    return 0;
}
