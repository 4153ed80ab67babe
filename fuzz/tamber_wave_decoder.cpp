// The sound engine's WAVE decoder (PCM and IMA ADPCM) on a file from memory: the chunk walk, then
// two cursors decoding, seeking and looping with requests of several sizes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/tamber_fuzz_common.h"
#include "src/libs/tamber/src/DecoderMSWav.h"

namespace
{
void play(tamber::DecoderCursorInterface* cursor, std::vector<std::uint8_t>& buffer)
{
    if (!cursor)
        return;
    const tamber::TrackParams& params = cursor->GetTrackParams();
    const std::int32_t requests[] = {7, 4096, 1, 333};
    for (std::int32_t request : requests)
        cursor->Decode(buffer.data(), request);
    cursor->HasData();
    cursor->Seek(static_cast<std::uint32_t>(params.numSamples) / 2);
    cursor->Seek(static_cast<std::uint32_t>(params.numSamples));
    cursor->Seek(static_cast<std::uint32_t>(params.numSamples) + 1);
    // Decode to the end, bounded; then loop through the end a few times.
    for (int i = 0; i < 256 && cursor->Decode(buffer.data(), 4096) > 0; ++i)
    {
    }
    cursor->SetLoop(true);
    for (int i = 0; i < 8; ++i)
    {
        cursor->Decode(buffer.data(), 4096);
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
    if (size > (1u << 24))
        return 0;
    fuzz::SoundInput input(data, size, tamber::DecoderMSWavFactory);
    tamber::DecoderCursorInterface* a = input.OpenCursor();
    tamber::DecoderCursorInterface* b = input.OpenCursor();
    std::vector<std::uint8_t> buffer(4096);
    play(a, buffer);
    play(b, buffer);
    return 0;
}
