#pragma once
// Writes a game data archive: the ".pak" (a zip archive of the members) and its ".header"
// index, whose records carry each member's local header, names and data position, listed in
// ascending order of lookup name (bytes compared as signed values, a prefix first).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct PakMember
{
    // The name as stored in the archive (may hold folders).
    std::string storedName;
    std::string data;
    bool deflate = false;
    // The name the member is looked up by; by default the stored name's base name in lower case,
    // as the game's archives are searched ignoring case and folders.
    std::optional<std::string> lookupName;
};

struct PakPair
{
    std::string pak;
    std::string header;
    // Both files written whole (writePakPair only).
    bool written = false;
};

// The default lookup name: the part after the last "/", lower-cased (A-Z only).
std::string pakLookupName(const std::string& storedName);
// Signed-byte order of lookup names.
bool pakNameLess(const std::string& a, const std::string& b);

PakPair buildPak(const std::vector<PakMember>& members);
// One index record (without the count), as the engine reads it.
std::string pakIndexRecord(const std::string& localHeader, const std::string& path, const std::string& lookupName,
                           const std::string& storedName, std::int32_t dataPosition);

// Writes <folder>/<base>.pak and <folder>/<base>.header, e.g. base "data/3d".
PakPair writePakPair(const std::string& folder, const std::string& base, const std::vector<PakMember>& members);

} // namespace test
} // namespace tarn
