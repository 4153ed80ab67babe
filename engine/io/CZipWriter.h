#pragma once
// Writes a zip archive whose members are all stored without compression. The central
// directory is kept in memory and written, with the end record, when the writer goes.

#include <cstdint>
#include <vector>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"

namespace korin {
namespace io {

class IReadFile;
class IWriteFile;

// A central-directory file header: 46 bytes as stored, little-endian.
struct SZIPCDFileHeader
{
    enum
    {
        STORED_SIZE = 46,
        SIGNATURE = 0x02014B50
    };
    std::uint32_t Sig = SIGNATURE;
    std::uint16_t VersionMadeBy = 10;
    std::uint16_t VersionToExtract = 10;
    std::uint16_t GeneralBitFlag = 0;
    std::uint16_t CompressionMethod = 0;
    std::uint16_t LastModFileTime = 0;
    std::uint16_t LastModFileDate = 0;
    std::uint32_t CRC32 = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;
    std::uint16_t FilenameLength = 0;
    std::uint16_t ExtraFieldLength = 0;
    std::uint16_t FileCommentLength = 0;
    std::uint16_t DiskNumberStart = 0;
    std::uint16_t InternalFileAttributes = 0;
    std::uint32_t ExternalFileAttributes = 0;
    std::uint32_t RelativeOffsetOfLocalHeader = 0;

    void store(unsigned char* bytes) const;
};

class CZipWriter : public IReferenceCounted
{
public:
    // The file is neither grabbed nor dropped: the caller keeps it alive until the writer is gone.
    explicit CZipWriter(IWriteFile* file);
    // Writes the central directory and the end record.
    ~CZipWriter() override;
    CZipWriter(const CZipWriter&) = delete;
    CZipWriter& operator=(const CZipWriter&) = delete;

    // Appends one stored member; false (and nothing written) when it does not fit the format or
    // its name is longer than the zip reader takes, false when a write fails (the member is
    // then not in the central directory; when its bytes cannot be taken back, every later
    // member is refused too). The name is written byte for byte and no flag bit is set, whatever
    // bytes it holds; the time of writing is the member's modification time.
    bool addNewFile(const core::stringc& name, const void* data, std::uint32_t size);
    // Adds the bytes from the file's current position to its end.
    bool addNewFile(const core::stringc& name, IReadFile* file);
    // Writes the central directory and the end record and flushes; only the first call writes.
    void close();

private:
    // Writes the bytes; adds the count written to `written` when given.
    bool writeAll(const void* data, std::size_t size, std::uint64_t* written = nullptr);

    IWriteFile* File;
    std::uint32_t Offset;
    std::uint32_t CentralDirectorySize;
    std::vector<SZIPCDFileHeader, core::SAllocator<SZIPCDFileHeader>> CentralDirectory;
    std::vector<core::stringc, core::SAllocator<core::stringc>> Names;
    bool Closed;
    // A failed member's bytes stayed in a file that cannot go back: a reader walking the local
    // headers would stop in them, so no later member is taken.
    bool Blocked = false;
    // Where the archive starts in the file.
    long Start;
};

} // namespace io
} // namespace korin
