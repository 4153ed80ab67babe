#pragma once
// Read access to the members of a zip archive, either scanned from the archive's local
// headers or, for the game's data archives, taken from a separate index file.

#include <cstdint>
#include <vector>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"
#include "engine/io/CReadFile.h"
#include "engine/io/archiveLookup.h"

namespace korin {
namespace io {

class IFileSystem;
class IReadFile;
class IWriteFile;

// The zip local file header as stored: 30 bytes, little-endian.
struct SZIPFileHeader
{
    enum
    {
        STORED_SIZE = 30,
        SIGNATURE = 0x04034B50
    };

    std::uint32_t Sig = 0;
    std::uint16_t VersionToExtract = 0;
    std::uint16_t GeneralBitFlag = 0;
    std::int16_t CompressionMethod = 0;
    std::uint16_t LastModFileTime = 0;
    std::uint16_t LastModFileDate = 0;
    struct SDataDescriptor
    {
        std::uint32_t CRC32 = 0;
        std::uint32_t CompressedSize = 0;
        std::uint32_t UncompressedSize = 0;
    } DataDescriptor;
    std::int16_t FilenameLength = 0;
    std::int16_t ExtraFieldLength = 0;

    void load(const unsigned char* bytes);
    void store(unsigned char* bytes) const;
};

struct SZipFileEntry
{
    // The member's name as stored (lower-cased when the reader ignores case).
    core::stringc zipFileName;
    // The lookup name the list is sorted and searched by.
    core::stringc simpleFileName;
    // The directory part of the stored name, up to and including its last "/".
    core::stringc path;
    // Absolute position of the member's data in the archive file.
    std::int32_t fileDataPosition = 0;
    SZIPFileHeader header;

    // Lookup names compare byte by byte as signed bytes; a prefix sorts first.
    bool operator<(const SZipFileEntry& other) const;
};

class CZipReader : public IReferenceCounted
{
public:
    enum
    {
        // Open stored members with their lookup name as their full path.
        FLAG_LOOKUP_NAME_AS_PATH = 1,
        // The longest name an archive or an index may give a member.
        MAX_NAME_LENGTH = 1023
    };

    // Scans the archive from the file's current position; a null file gives no entries.
    CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    // One of the game's data archives, whose entries come from its index file.
    CZipReader(const char* archiveName, bool ignoreCase, bool ignorePaths);
    ~CZipReader() override;
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    virtual IReadFile* openFile(const char* filename);

    // A new file for the entry, or null: also, with an error line, when the archive does not hold
    // the member's data whole, its deflate stream does not end where its sizes say, or its bytes do
    // not match its CRC-32.
    IReadFile* openFile(int index);
    // Index of the entry found under the name, or -1.
    int findFile(const char* filename);
    int getFileCount() const { return static_cast<int>(FileList.size()); }
    // Null when the index is outside the list.
    const SZipFileEntry* getFileInfo(int index) const;

    // Whether the file starts with a zip local header; its position is kept.
    static bool isValid(IReadFile* file);
    static bool isValid(const char* filename);

    IReadFile* getArchiveFile() const { return File; }

    // Reads one local header and its name at the current position and appends an entry.
    bool scanLocalHeader();
    // Fills the lookup name and the directory part from the stored name.
    void extractFilename(SZipFileEntry* entry);
    // Strips a lookup key to its base name.
    void deletePathFromFilename(core::stringc& filename);

    std::uint32_t Flags;

protected:
    // What the central directory says of a member, found by the position of its local header.
    struct SDirectoryRecord
    {
        long headerPosition = 0;
        std::uint32_t crc = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t uncompressedSize = 0;
    };

    void readIndex(IReadFile* index);
    // Reads the end record and the central directory, when the archive has them, into
    // `Directory`: what a streamed member needs to be scanned. A zip64 directory, and a zip64
    // record, give nothing. The file's position is kept.
    void readCentralDirectory();
    const SDirectoryRecord* findDirectoryRecord(long headerPosition) const;
    // Steps over the data descriptor that follows a streamed member's data; false when what
    // follows does not describe the member.
    bool skipDataDescriptor(const SZIPFileHeader& header);

    IReadFile* File;
    bool IgnoreCase;
    bool IgnorePaths;
    std::vector<SZipFileEntry, core::SAllocator<SZipFileEntry>> FileList;
    // The central directory's records, ascending by local header position; empty without one.
    std::vector<SDirectoryRecord, core::SAllocator<SDirectoryRecord>> Directory;
};

// A read file of a folder archive: a disk file that answers to the name it was asked for.
class CUnzipReadFile : public CReadFile
{
public:
    CUnzipReadFile(const core::stringc& realName, const char* hashName);
    ~CUnzipReadFile() override;

    const char* getFileName() override { return CallFileName.c_str(); }

private:
    core::stringc CallFileName;
};

// A folder on disk that answers like an archive.
class CUnZipReader : public CZipReader
{
public:
    CUnZipReader(IFileSystem* parent, const char* basename, bool ignoreCase, bool ignorePaths);
    ~CUnZipReader() override;

    IReadFile* openFile(const char* filename) override;
    // 1 when the file opens, else -1; never an entry index.
    int findFile(const char* filename);
    void buildDirectory() {}

    const core::stringc& getBasename() const { return Basename; }
    // The file system the folder was added to; the reader's own operations go to the disk directly.
    IFileSystem* getFileSystem() const { return Parent; }

private:
    IFileSystem* Parent;
    core::stringc Basename;
};

// Where WriteEntryToFile appends its records; null until someone sets it.
extern IWriteFile* writer;
// Appends one index record for the entry (no count) to `writer`.
void WriteEntryToFile(SZipFileEntry entry);

} // namespace io
} // namespace korin
