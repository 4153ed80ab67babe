/*
 * Turns stored member names and requested names into comparable lookup strings, and defines the
 * byte order a list must be sorted in for the header's binary search to find them.
 */
#include "engine/io/archiveLookup.h"

namespace korin {
namespace io {

int compareLookupNames(const core::stringc& a, const core::stringc& b)
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i)
    {
        // Signed values put bytes from 0x80 up before ASCII: 0xE9 is -23 here and sorts ahead of
        // "A", which is 65.
        const signed char ca = static_cast<signed char>(a[i]);
        const signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

void lowerCaseASCII(core::stringc& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

void splitArchiveName(core::stringc& storedName, core::stringc& lookupName, core::stringc& path, bool ignoreCase,
                      bool ignorePaths)
{
    if (ignoreCase)
        lowerCaseASCII(storedName);
    const std::size_t slash = storedName.rfind('/');
    if (slash == core::stringc::npos || slash == 0)
    {
        lookupName = storedName;
        path.clear();
    }
    else
    {
        // "maps/a.bsp" gives the lookup name "a.bsp" and the path "maps/".
        lookupName = storedName.substr(slash + 1);
        path = storedName.substr(0, slash + 1);
    }
    // Replaces the short name chosen above; the path keeps its directory part either way.
    if (!ignorePaths)
        lookupName = storedName;
}

void stripLookupPath(core::stringc& key)
{
    const std::size_t separator = key.find_last_of("\\/");
    if (separator != core::stringc::npos && separator > 0)
        key.erase(0, separator + 1);
}

} // namespace io
} // namespace korin
