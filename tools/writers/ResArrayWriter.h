#pragma once
// Writes the resource index "data/Res.array": an int32 entry count, then per entry the stored
// path and the short name, each an int32 count and the bytes. Entry i is resource i.

#include <string>
#include <vector>

namespace tarn {
namespace test {

struct ResEntry
{
    // Relative to the application folder, "/" separated (e.g. "data/3d/hero.bdae").
    std::string storedPath;
    std::string shortName;
};

// The lookup key of a file name: the part after the last "/", lower-cased (A-Z), every "."
// turned into "_".
std::string shortNameOf(const std::string& path);

class ResArrayWriter
{
public:
    // Adds an entry with the short name of its stored path; returns its identifier.
    int add(const std::string& storedPath);
    int add(const std::string& storedPath, const std::string& shortName);

    const std::vector<ResEntry>& entries() const { return Entries; }
    std::string finish() const;

private:
    std::vector<ResEntry> Entries;
};

} // namespace test
} // namespace tarn
