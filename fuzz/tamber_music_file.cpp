// The sound engine's interactive-music files from memory: the file reader, then two cursors that
// decode, switch between the file's music states, rewind and start over.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/tamber_fuzz_common.h"
#include "src/libs/tamber/src/DecoderNative.h"
#include "src/libs/tamber/src/TamberNativeSubDecoder.h"

namespace
{

// Runs one input through two cursors of a single decoder, both driven by the same fixed script.
// The state names come from the first cursor's decoder and are gathered before either cursor
// plays; the second cursor starts once the first has finished its script.
void play(tamber::DecoderCursorInterface* cursor, const std::vector<std::string>& states,
          std::vector<std::uint8_t>& buffer)
{
    if (!cursor)
        return;
    const std::int32_t requests[] = {7, 4096, 2, 333, 4096};
    std::size_t state = 0;
    for (int round = 0; round < 24; ++round)
    {
        // Rounds 1, 4, 7 and so on to 22 switch state, eight times in all; the empty check also
        // keeps the modulo from dividing by zero.
        if (!states.empty() && round % 3 == 1)
            cursor->SetInteractiveMusicState(states[state++ % states.size()].c_str());
        cursor->Decode(buffer.data(), requests[round % 5]);
        if (round % 4 == 3)
            cursor->Rewind(cursor->GetRewindLimit() / 2);
        cursor->HasData();
    }
    cursor->Seek(0);
    cursor->Reset();
    cursor->SetInteractiveMusicState("no such state");
    cursor->Decode(buffer.data(), 4096);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietSoundLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 22))
        return 0;
    fuzz::SoundInput input(data, size, tamber::DecoderNativeFactory);
    tamber::DecoderCursorInterface* a = input.OpenCursor();
    tamber::DecoderCursorInterface* b = input.OpenCursor();
    std::vector<std::string> states;
    if (a)
        for (const auto& [name, index] : static_cast<tamber::DecoderNative*>(a->GetDecoder())->GetStateNames())
            states.emplace_back(name.c_str());
    std::vector<std::uint8_t> buffer(4096);
    play(a, states, buffer);
    play(b, states, buffer);
    // Runs while the cursors and the decoder still exist, since input is destroyed only on return.
    tamber::TamberNativeSubDecoder::Clean();
    return 0;
}
