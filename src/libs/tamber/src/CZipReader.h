#pragma once
// The zip directory reader of the sound file system. It opens the archive through the file system
// and keeps it open; reading the archive's local headers into its entry map is not built yet, so
// for now it knows no entry and every name falls through to the disk.

#include <cstdint>

namespace tamber
{

class FileInterface;
class FileSystemInterface;

class CZipReader
{
public:
    // Opens the archive (mode "rb") through the given file system, or the singleton when none is given.
    CZipReader(const char* fileName, bool ignoreCase, bool ignorePaths, FileSystemInterface* fileSystem = nullptr);
    virtual ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // The data offset and length of a stored (uncompressed) entry; false when the name is unknown.
    virtual bool getFileInfo(const char* name, std::int32_t& offset, std::int32_t& size);

    std::int32_t getFileCount() const { return 0; }
    // False when the archive file did not open.
    bool isOpen() const { return m_file != nullptr; }
    // The name given at construction; the file system re-opens it for every entry it serves.
    const char* getArchiveName() const { return m_fileName ? m_fileName : ""; }
    bool ignoresCase() const { return m_ignoreCase; }
    bool ignoresPaths() const { return m_ignorePaths; }

private:
    FileInterface* m_file = nullptr;
    char* m_fileName = nullptr;
    bool m_ignoreCase = false;
    bool m_ignorePaths = false;
    FileSystemInterface* m_fileSystem = nullptr;
};

} // namespace tamber
