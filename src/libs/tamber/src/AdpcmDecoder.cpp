/*
 * Expands 4-bit IMA ADPCM codes into 16-bit samples, one per call. Each code is a change relative
 * to the previous sample, so a channel's codes must be decoded in order with that channel's own
 * state.
 */
#include "src/libs/tamber/src/AdpcmDecoder.h"

namespace tamber
{

const std::int16_t AdpcmDecoder::cAdpcmStepSizeTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the whole code. Bit 8 is only the sign, so both halves match: small changes shrink
// the step, large ones grow it.
const std::int8_t AdpcmDecoder::cAdpcmIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

std::int16_t AdpcmDecoder::DecodeNibble(AdpcmState& state, std::uint8_t nibble)
{
    nibble &= 0x0F;
    if (state.stepIndex > 88)
        state.stepIndex = 88;
    const std::int32_t step = cAdpcmStepSizeTable[state.stepIndex];
    // Each term is shifted separately and its truncation matters: step 7 with code 7 gives 0 + 7 +
    // 3 + 1 = 11, whereas 7 * 15 / 8 would give 13.
    std::int32_t difference = step >> 3;
    if (nibble & 4)
        difference += step;
    if (nibble & 2)
        difference += step >> 1;
    if (nibble & 1)
        difference += step >> 2;

    std::int32_t predictor = state.predictor;
    if (nibble & 8)
    {
        predictor -= difference;
        if (predictor < -32768)
            predictor = -32768;
    }
    else
    {
        predictor += difference;
        if (predictor > 32767)
            predictor = 32767;
    }
    state.predictor = static_cast<std::int16_t>(predictor);

    // Computed in 32 bits so that -1 from index 0 can be caught before narrowing to an unsigned
    // byte.
    std::int32_t index = state.stepIndex + cAdpcmIndexTable[nibble];
    if (index < 0)
        index = 0;
    if (index > 88)
        index = 88;
    state.stepIndex = static_cast<std::uint8_t>(index);
    return state.predictor;
}

} // namespace tamber
