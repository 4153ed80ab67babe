#pragma once
// The zip directory reader of the sound file system. It opens the archive through the file system,
// walks the local file headers from the start of the file and keeps a map from file name to entry.
// It answers the data offset and length of stored (uncompressed) entries only; it reads no central
// directory and decompresses nothing, so compressed members fall through to the disk.

#include <cstdint>
#include <map>

#include "src/libs/tamber/src/TamberString.h"

namespace tamber
{

class FileInterface;
class FileSystemInterface;

// The 30-byte local file header as read (little-endian in the file).
struct SZipFileHeader
{
    std::uint32_t signature = 0;
    std::uint16_t versionToExtract = 0;
    std::uint16_t generalBitFlag = 0;
    std::uint16_t compressionMethod = 0;
    std::uint16_t lastModFileTime = 0;
    std::uint16_t lastModFileDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::int16_t filenameLength = 0;
    std::uint16_t extraFieldLength = 0;
};

struct SZipFileEntry
{
    // The name as stored (ASCII letters lowered when the reader ignores case).
    TamberString zipFileName;
    // The map key.
    TamberString simpleFileName;
    // The stored name up to and including its last '/'; empty when there is none.
    TamberString path;
    std::int32_t fileDataPosition = 0;
    SZipFileHeader header;
};

class CZipReader
{
public:
    // Opens the archive (mode "rb") through the given file system, or the singleton when none is
    // given, and reads its local headers.
    CZipReader(const char* fileName, bool ignoreCase, bool ignorePaths, FileSystemInterface* fileSystem = nullptr);
    virtual ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // The data offset and length of a stored (uncompressed) entry; false, with offset and size
    // unchanged, when the name is unknown, the entry is compressed, or the archive does not hold
    // the entry's data whole.
    virtual bool getFileInfo(const char* name, std::int32_t& offset, std::int32_t& size);

    std::int32_t getFileCount() const { return static_cast<std::int32_t>(m_entries.size()); }
    // False when the archive file did not open.
    bool isOpen() const { return m_file != nullptr; }
    // The name given at construction; the file system re-opens it for every entry it serves.
    const char* getArchiveName() const { return m_fileName ? m_fileName : ""; }
    bool ignoresCase() const { return m_ignoreCase; }
    bool ignoresPaths() const { return m_ignorePaths; }

    // Reads one entry; false at the end of the local headers.
    bool scanLocalHeader();
    void extractFilename(SZipFileEntry* entry);
    // Strips the directory part ('/' or '\') of a name.
    static void deletePathFromFilename(TamberString& name);

private:
    using EntryMap = std::map<TamberString, SZipFileEntry, StringComp,
                              TamberAllocator<std::pair<const TamberString, SZipFileEntry>>>;

    FileInterface* m_file = nullptr;
    char* m_fileName = nullptr;
    bool m_ignoreCase = false;
    bool m_ignorePaths = false;
    EntryMap m_entries;
    FileSystemInterface* m_fileSystem = nullptr;
    // The archive's length, measured once when it opens; -1 when it could not be measured.
    std::int64_t m_archiveSize = -1;
};

} // namespace tamber
