#pragma once
// IMA ADPCM: the per-channel predictor state and the two tables of the published algorithm,
// shared by the WAVE IMA-ADPCM sub-decoder and the native music format.

#include <cstdint>

namespace tamber
{

// Laid out like a block's channel header (int16 predictor, step index, reserved byte).
struct AdpcmState
{
    std::int16_t predictor = -1;
    std::uint8_t stepIndex = 0;
    std::uint8_t reserved = 0;
};
static_assert(sizeof(AdpcmState) == 4, "an ADPCM state mirrors a 4-byte block header");

class AdpcmDecoder
{
public:
    static const std::int16_t cAdpcmStepSizeTable[89];
    static const std::int8_t cAdpcmIndexTable[16];

    // Decodes one 4-bit code, advances the state and returns the new sample. A step index past
    // the table is held to its last entry.
    static std::int16_t DecodeNibble(AdpcmState& state, std::uint8_t nibble);
};

} // namespace tamber
