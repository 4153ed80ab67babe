#pragma once
// Small types of the sound engine that its callers name.

#include <cstdint>

namespace tamber
{

// The hint that the sound engine's allocator takes and ignores (always 0 here).
enum TamberMemHint : int
{
    TAMBER_MEM_HINT_DEFAULT = 0
};

// A mask of sound groups: bit n stands for group n (the game uses 2 for music and 4 for effects).
enum TamberGroupTypes : std::uint32_t
{
};

} // namespace tamber
