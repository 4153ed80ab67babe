/*
 * Collects pairs of stored path and short name and serialises them on request. An entry's position
 * is the identifier add() returns, so entries are only appended; finish() leaves the list
 * unchanged and can be called again.
 */
#include "tools/writers/ResArrayWriter.h"

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

// Without a slash the whole path is used: "Hero.bdae" and "data/3d/hero.BDAE" both give
// "hero_bdae".
std::string shortNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name)
    {
        if (c == '.')
            c = '_';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

int ResArrayWriter::add(const std::string& storedPath) { return add(storedPath, shortNameOf(storedPath)); }

int ResArrayWriter::add(const std::string& storedPath, const std::string& shortName)
{
    Entries.push_back(ResEntry{storedPath, shortName});
    return static_cast<int>(Entries.size()) - 1;
}

std::string ResArrayWriter::finish() const
{
    RecordWriter out;
    out.int32(static_cast<std::int32_t>(Entries.size()));
    for (const ResEntry& entry : Entries)
        out.string(entry.storedPath).string(entry.shortName);
    return out.bytes();
}

} // namespace test
} // namespace tarn
