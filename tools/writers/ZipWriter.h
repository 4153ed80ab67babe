#pragma once
// Writes zip archives byte by byte at the format's explicit offsets: local headers, names,
// extra fields and data, then the central directory and the end record. Members may be
// stored, deflated (raw deflate) or carry any other method number over bytes given as they are.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct ZipMember
{
    std::string name;
    // The member's bytes as read back: uncompressed for methods 0 and 8, written as they are otherwise.
    std::string data;
    // 0 stored, 8 deflated; any other number is written with the bytes unchanged.
    std::uint16_t method = 0;
    // General-purpose flags, written as they are. With bit 3 (streamed output) the local header
    // holds zero CRC and sizes, and a data descriptor with the true ones follows the data; the
    // central directory has them as well.
    std::uint16_t flags = 0;
    // The data descriptor starts with its optional signature 0x08074B50.
    bool descriptorSignature = true;
    std::string extra;
    // Overrides for damaged archives, written in place of the true values (in the local header,
    // or in the data descriptor with bit 3).
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> compressedSize;
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<std::uint16_t> nameLength;
    std::optional<std::uint16_t> extraLength;
};

// Where a member landed in the archive.
struct ZipWritten
{
    std::uint32_t headerOffset = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t crc = 0;
    // The bytes as stored (deflated for method 8).
    std::string stored;
};

class ZipWriter
{
public:
    void add(const ZipMember& member);
    void addStored(const std::string& name, const std::string& data);
    void addDeflated(const std::string& name, const std::string& data);
    // Raw bytes at the current end (garbage between members, a truncated tail...).
    void addRaw(const std::string& bytes);

    // The whole archive; with `centralDirectory` false it ends after the last member.
    std::string finish(bool centralDirectory = true) const;
    // The central directory ends with a zip64 end record and its locator, and the end record's
    // counts, size and offset say that they are found there.
    void setZip64End(bool zip64) { Zip64End = zip64; }
    const std::vector<ZipWritten>& written() const { return Written; }
    std::size_t size() const { return Bytes.size(); }

private:
    struct Directory
    {
        ZipMember member;
        ZipWritten where;
    };
    std::string Bytes;
    std::vector<ZipWritten> Written;
    std::vector<Directory> Members;
    bool Zip64End = false;
};

// Raw deflate (no zlib header) of the bytes.
std::string deflateRaw(const std::string& data, int level = -1);
std::uint32_t crc32Of(const std::string& data);

void putU16(std::string& out, std::uint16_t value);
void putU32(std::string& out, std::uint32_t value);

// Writes the bytes to the path, creating the folders on the way; false when a folder cannot be
// made or the file cannot be written whole.
bool writeBytes(const std::string& path, const std::string& bytes);
// Every file the kit and the tools write goes through here: written beside the path and renamed
// over it only once written whole (every write, the flush and the close checked), so that a
// full disk never leaves a cut or empty file under the name. False when that failed; any file
// already at the path is then left as it was.
bool writeWholeFile(const std::string& path, const void* bytes, std::size_t size);
std::string readBytes(const std::string& path);

} // namespace test
} // namespace tarn
