#pragma once
// The game's data-driven constants: identifiers of object classes, automat states and
// conditions, script instructions, string identifiers and tuning values, kept in groups of
// int32 values in "data/Constants.bin" and addressed by group and index, both fixed in code.
// The table is loaded once at start-up, before anything reads a constant.

#include <cstdint>
#include <vector>

#include "engine/core/korinMemory.h"

typedef std::vector<std::int32_t, korin::core::SAllocator<std::int32_t>> ConstantGroup;
typedef std::vector<ConstantGroup, korin::core::SAllocator<ConstantGroup>> ConstantTable;

// The table; null before the first LoadConstants and after FreeConstants.
extern ConstantTable* g_constants;

// Reads "data/Constants.bin" of the application folder into the table (created on first
// use). The groups of the file replace those of the table: a group is resized to the file's
// count, groups beyond the file's count are dropped. A file damaged part-way keeps what was
// read before the damage (logged).
void LoadConstants();
// Loads from bytes already in memory (the same format).
void LoadConstants(const void* bytes, int size);
// Empties and deletes the table.
void FreeConstants();

namespace constants_detail {
// Every group of the table as a flat pointer and count, rebuilt whenever the table is loaded
// or freed: object flags, states and classes are read through GetConstant many times per
// object per tick, so the lookup is two bounds checks and three loads, inlined.
struct GroupView
{
    const std::int32_t* values;
    std::uint32_t count;
};
extern const GroupView* g_groupViews;
extern std::uint32_t g_groupViewCount;
// Counts the loads and frees of the table, so that a table derived from the constants (an
// index of identifiers, say) knows when to build itself again.
extern std::uint32_t g_generation;
// Reports the missing constant and ends the process (see GetConstant).
[[noreturn]] void MissingConstant(int group, int index);
} // namespace constants_detail

// Constant `index` of group `group`. Both are fixed in the game's code, so a lookup outside
// the table means the table is not the one the game was made with (a missing or damaged
// file): the file, the group and the index go to standard error, and the process ends with
// status 1.
inline int GetConstant(int group, int index)
{
    using namespace constants_detail;
    if (static_cast<std::uint32_t>(group) < g_groupViewCount) [[likely]]
    {
        const GroupView& view = g_groupViews[static_cast<std::uint32_t>(group)];
        if (static_cast<std::uint32_t>(index) < view.count) [[likely]]
            return view.values[static_cast<std::uint32_t>(index)];
    }
    MissingConstant(group, index);
}
