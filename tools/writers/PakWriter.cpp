/*
 * Builds the archive first and its index second, because the index repeats the zip's local headers
 * and data offsets, which are taken from the finished archive. buildPak does this in memory, using
 * pakIndexRecord for each record and pakNameLess for their order; writePakPair adds the writing to
 * disk.
 */
#include "tools/writers/PakWriter.h"

#include <algorithm>

#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

std::string pakLookupName(const std::string& storedName)
{
    const std::size_t slash = storedName.rfind('/');
    std::string name = slash == std::string::npos ? storedName : storedName.substr(slash + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// A byte of 0xE9 counts as -23 here and so sorts before 'a', where an unsigned comparison would
// put it after.
bool pakNameLess(const std::string& a, const std::string& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
    {
        const signed char ca = static_cast<signed char>(a[i]);
        const signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

std::string pakIndexRecord(const std::string& localHeader, const std::string& path, const std::string& lookupName,
                           const std::string& storedName, std::int32_t dataPosition)
{
    std::string out;
    // 42 is the 30 header bytes plus the three name lengths; this field itself and the closing
    // data position are not counted. Names of 2, 5 and 7 bytes give 56 in a record of 64 bytes.
    putU32(out, static_cast<std::uint32_t>(42 + path.size() + lookupName.size() + storedName.size()));
    out += localHeader.substr(0, 30);
    putU32(out, static_cast<std::uint32_t>(path.size()));
    out += path;
    putU32(out, static_cast<std::uint32_t>(lookupName.size()));
    out += lookupName;
    putU32(out, static_cast<std::uint32_t>(storedName.size()));
    out += storedName;
    putU32(out, static_cast<std::uint32_t>(dataPosition));
    return out;
}

PakPair buildPak(const std::vector<PakMember>& members)
{
    ZipWriter zip;
    for (const PakMember& member : members)
    {
        if (member.deflate)
            zip.addDeflated(member.storedName, member.data);
        else
            zip.addStored(member.storedName, member.data);
    }
    PakPair pair;
    pair.pak = zip.finish(true);

    struct Record
    {
        std::string lookup;
        std::string bytes;
    };
    std::vector<Record> records;
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        const PakMember& member = members[i];
        // Relies on the zip writer listing its entries in the order in which the members were
        // added.
        const ZipWritten& where = zip.written()[i];
        const std::size_t slash = member.storedName.rfind('/');
        // A name whose only slash is its first character, such as /a.txt, gets an empty path.
        const std::string path =
            (slash == std::string::npos || slash == 0) ? std::string() : member.storedName.substr(0, slash + 1);
        const std::string lookup = member.lookupName.value_or(pakLookupName(member.storedName));
        const std::string header = pair.pak.substr(where.headerOffset, 30);
        records.push_back({lookup, pakIndexRecord(header, path, lookup, member.storedName,
                                                  static_cast<std::int32_t>(where.dataOffset))});
    }
    // Stable, so members with equal lookup names stay in the order given.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return pakNameLess(a.lookup, b.lookup); });
    putU32(pair.header, static_cast<std::uint32_t>(records.size()));
    for (const Record& record : records)
        pair.header += record.bytes;
    return pair;
}

PakPair writePakPair(const std::string& folder, const std::string& base, const std::vector<PakMember>& members)
{
    PakPair pair = buildPak(members);
    // The result is kept aside so that the index is still written when the archive fails.
    const bool pak = writeBytes(folder + "/" + base + ".pak", pair.pak);
    pair.written = writeBytes(folder + "/" + base + ".header", pair.header) && pak;
    return pair;
}

} // namespace test
} // namespace tarn
