/*
 * Builds zip archives in memory and holds the file helpers that store and load bytes. Adding a
 * member appends its local header, name, extra field and data to one growing buffer, and remembers
 * the member with the offsets where it landed. finish() then copies that buffer and derives the
 * central directory and end record from the remembered members. Offsets are taken from the
 * buffer's length, so members and raw bytes must be added in the order they are to lie in the
 * archive.
 */
#include "tools/writers/ZipWriter.h"

#include <zlib.h>

#include "base/ReplaceFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarn {
namespace test {

// Low byte first, as zip stores its numbers: 0x1234 becomes 34 12.
void putU16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void putU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Compresses in a single call, which works because deflateBound sizes the output for the whole
// input beforehand. The negative window bits leave out the zlib header and trailer, since zip
// members hold bare deflate data. The result is empty if zlib cannot be initialised.
std::string deflateRaw(const std::string& data, int level)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    // The cast is needed because zlib's input pointer is not const by default; deflate only reads
    // through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case, so it is trimmed to the bytes really produced.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::uint32_t crc32Of(const std::string& data)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

void ZipWriter::add(const ZipMember& member)
{
    // The header offset must be taken before anything is appended. The CRC covers the uncompressed
    // data, while the stored bytes may be deflated.
    ZipWritten where;
    where.headerOffset = static_cast<std::uint32_t>(Bytes.size());
    where.stored = member.method == 8 ? deflateRaw(member.data) : member.data;
    where.crc = crc32Of(member.data);
    const bool streamed = (member.flags & 0x0008) != 0;
    // The overrides go into these locals only. The true CRC stays in `where`, from which the
    // central directory is written, so a damaged local header can disagree with an intact
    // directory.
    const std::uint32_t crc = member.crc.value_or(where.crc);
    const std::uint32_t compressed = member.compressedSize.value_or(static_cast<std::uint32_t>(where.stored.size()));
    const std::uint32_t uncompressed =
        member.uncompressedSize.value_or(static_cast<std::uint32_t>(member.data.size()));

    // Local file header, 30 bytes.
    putU32(Bytes, 0x04034B50);
    // Version needed to extract: 2.0 for deflate, 1.0 otherwise.
    putU16(Bytes, member.method == 8 ? 20 : 10);
    putU16(Bytes, member.flags);
    putU16(Bytes, member.method);
    putU16(Bytes, 0); // time
    putU16(Bytes, 0); // date
    putU32(Bytes, streamed ? 0 : crc);
    putU32(Bytes, streamed ? 0 : compressed);
    putU32(Bytes, streamed ? 0 : uncompressed);
    // An overridden length changes only this number; the name and extra field are still written in
    // full. The data offset is therefore the real one: a member at offset 0 named "a.txt" with no
    // extra field has its data at 30 + 5 = 35.
    putU16(Bytes, member.nameLength.value_or(static_cast<std::uint16_t>(member.name.size())));
    putU16(Bytes, member.extraLength.value_or(static_cast<std::uint16_t>(member.extra.size())));
    Bytes += member.name;
    Bytes += member.extra;
    where.dataOffset = static_cast<std::uint32_t>(Bytes.size());
    Bytes += where.stored;
    if (streamed)
    {
        // The data descriptor: what a writer that cannot seek back knows only after the data.
        if (member.descriptorSignature)
            putU32(Bytes, 0x08074B50);
        putU32(Bytes, crc);
        putU32(Bytes, compressed);
        putU32(Bytes, uncompressed);
    }
    // Both lists grow together, so written()[i] describes the i-th member added.
    Written.push_back(where);
    Members.push_back({member, where});
}

void ZipWriter::addStored(const std::string& name, const std::string& data)
{
    ZipMember member;
    member.name = name;
    member.data = data;
    add(member);
}

void ZipWriter::addDeflated(const std::string& name, const std::string& data)
{
    ZipMember member;
    member.name = name;
    member.data = data;
    member.method = 8;
    add(member);
}

// Adds no directory entry, but shifts the offsets of the members added afterwards.
void ZipWriter::addRaw(const std::string& bytes) { Bytes += bytes; }

// Works on a copy of the buffer, so more members can be added afterwards and the archive finished
// again.
std::string ZipWriter::finish(bool centralDirectory) const
{
    std::string out = Bytes;
    if (!centralDirectory)
        return out;
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    for (const Directory& entry : Members)
    {
        const ZipMember& m = entry.member;
        putU32(out, 0x02014B50);
        putU16(out, 20);
        putU16(out, m.method == 8 ? 20 : 10);
        putU16(out, m.flags);
        putU16(out, m.method);
        putU16(out, 0);
        putU16(out, 0);
        // The CRC, sizes and name length here come from the real data, whatever the member's
        // overrides say.
        putU32(out, entry.where.crc);
        putU32(out, static_cast<std::uint32_t>(entry.where.stored.size()));
        putU32(out, static_cast<std::uint32_t>(m.data.size()));
        putU16(out, static_cast<std::uint16_t>(m.name.size()));
        putU16(out, 0); // extra
        putU16(out, 0); // comment
        putU16(out, 0); // disk
        putU16(out, 0); // internal attributes
        putU32(out, 0); // external attributes
        putU32(out, entry.where.headerOffset);
        out += m.name;
    }
    // Measured before any zip64 record is appended, so it covers the directory entries alone.
    const std::uint32_t directorySize = static_cast<std::uint32_t>(out.size()) - directoryOffset;
    if (Zip64End)
    {
        const std::uint64_t recordOffset = out.size();
        // Zip64 end of central directory record, 56 bytes.
        putU32(out, 0x06064B50);
        // The record's size leaves out its signature and this 8-byte size field: 56 - 12 = 44. The
        // zero that follows is the field's upper half, and the 64-bit counts, size and offsets
        // below are split in the same way.
        putU32(out, 44);
        putU32(out, 0);
        putU16(out, 45); // version made by
        putU16(out, 45); // version needed
        putU32(out, 0);  // this disk
        putU32(out, 0);  // disk of the directory
        putU32(out, static_cast<std::uint32_t>(Members.size()));
        putU32(out, 0);
        putU32(out, static_cast<std::uint32_t>(Members.size()));
        putU32(out, 0);
        putU32(out, directorySize);
        putU32(out, 0);
        putU32(out, directoryOffset);
        putU32(out, 0);
        // Its locator, 20 bytes.
        putU32(out, 0x07064B50);
        putU32(out, 0);
        // Points at the zip64 record's first byte, which is where the central directory ends.
        putU32(out, static_cast<std::uint32_t>(recordOffset));
        putU32(out, 0);
        putU32(out, 1);
    }
    putU32(out, 0x06054B50);
    putU16(out, 0);
    putU16(out, 0);
    // All-ones values tell a reader to take the real ones from the zip64 record.
    putU16(out, Zip64End ? 0xFFFF : static_cast<std::uint16_t>(Members.size()));
    putU16(out, Zip64End ? 0xFFFF : static_cast<std::uint16_t>(Members.size()));
    putU32(out, Zip64End ? 0xFFFFFFFFu : directorySize);
    putU32(out, Zip64End ? 0xFFFFFFFFu : directoryOffset);
    // No archive comment, so the end record is exactly the last 22 bytes.
    putU16(out, 0);
    return out;
}

bool writeBytes(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path target(path);
    std::error_code error;
    // A bare file name has no folder to create, and `error` then stays clear. Folders that already
    // exist are not an error either.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        return false;
    return writeWholeFile(path, bytes.data(), bytes.size());
}

bool writeWholeFile(const std::string& path, const void* bytes, std::size_t size)
{
    return ReplaceFileWhole(path.c_str(), bytes, size, nullptr, 0);
}

// Binary mode keeps line endings as they are. A file that cannot be opened gives an empty string,
// the same as an empty file.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace test
} // namespace tarn
