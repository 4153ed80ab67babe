#pragma once
// Member names of the archive readers: how a stored name becomes a lookup name, how a
// requested name becomes a lookup key, and the sorted search over an entry list. The zip and
// the pack reader share these rules, so that a name found in one kind is found in the other.

#include <cstddef>
#include <vector>

#include "engine/core/korinMemory.h"

namespace korin {
namespace io {

// The order of lookup names: bytes as signed 8-bit values, a prefix before the longer name.
int compareLookupNames(const core::stringc& a, const core::stringc& b);

// Lower-cases "A"–"Z" in place; every other byte is kept.
void lowerCaseASCII(core::stringc& text);

// Fills the lookup name and the directory part (up to and including the last "/"; "\" is not
// a separator here) from a stored name, lower-casing the stored name first when case is
// ignored. A name whose only "/" is its first character has no directory part. Without
// `ignorePaths` the lookup name is the whole stored name.
void splitArchiveName(core::stringc& storedName, core::stringc& lookupName, core::stringc& path, bool ignoreCase,
                      bool ignorePaths);

// Strips a lookup key to what follows its last "\" or "/"; a separator in the first position
// is not stripped.
void stripLookupPath(core::stringc& key);

// Index of the first entry whose lookup name equals the key in a list sorted by lookup name,
// or -1. With several equal names the first in list order wins.
template <class Entry, class Allocator>
int findLookupName(const std::vector<Entry, Allocator>& list, const core::stringc& key)
{
    std::size_t low = 0;
    std::size_t high = list.size();
    while (low < high)
    {
        const std::size_t middle = low + (high - low) / 2;
        if (compareLookupNames(list[middle].simpleFileName, key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < list.size() && compareLookupNames(key, list[low].simpleFileName) >= 0)
        return static_cast<int>(low);
    return -1;
}

// The entry at the index, or null when the index is outside the list.
template <class Entry, class Allocator> const Entry* entryAt(const std::vector<Entry, Allocator>& list, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

} // namespace io
} // namespace korin
