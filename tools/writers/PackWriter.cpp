/*
 * Gathers the members' data and their directory records in two separate strings, then joins them
 * behind the header.
 */
#include "tools/writers/PackWriter.h"

#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

std::string buildPack(const std::vector<PackRecord>& records, const PackLayout& layout)
{
    std::string body;
    std::vector<std::uint32_t> positions;
    for (const PackRecord& record : records)
    {
        // Positions count from the start of the archive: members of 5 and 3 bytes get 12 and 17,
        // and the directory then starts at 20.
        positions.push_back(static_cast<std::uint32_t>(12 + body.size()));
        body += record.data;
    }
    std::string directory;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        std::string name = records[i].name.substr(0, 56);
        name.resize(56, '\0');
        directory += name;
        // An override changes only the number written here; the data stays where the first loop
        // put it.
        putU32(directory, static_cast<std::uint32_t>(records[i].position.value_or(static_cast<std::int32_t>(positions[i]))));
        putU32(directory, static_cast<std::uint32_t>(
                              records[i].length.value_or(static_cast<std::int32_t>(records[i].data.size()))));
    }
    std::string out = layout.tag.substr(0, 4);
    out.resize(4, '\0');
    putU32(out, static_cast<std::uint32_t>(layout.directoryOffset.value_or(static_cast<std::int32_t>(12 + body.size()))));
    putU32(out, layout.directoryLength.value_or(static_cast<std::uint32_t>(directory.size())));
    out += body;
    out += directory;
    return out;
}

} // namespace test
} // namespace tarn
