#pragma once
// The sound engine's own small file system: names resolve against a stack of directories and,
// optionally, one zip archive; the I/O itself goes through a table of six plain functions that
// the platform's file system class installs.

#include <cstdint>

namespace tamber
{

// Access modes; FileSystemStdio maps them to the stdio mode strings in this order.
enum TamberFileAccessMode : std::int32_t
{
    TAMBER_FILE_MODE_R = 0,
    TAMBER_FILE_MODE_W = 1,
    TAMBER_FILE_MODE_A = 2,
    TAMBER_FILE_MODE_RPLUS = 3,
    TAMBER_FILE_MODE_WPLUS = 4,
    TAMBER_FILE_MODE_APLUS = 5,
    TAMBER_FILE_MODE_RB = 6,
    TAMBER_FILE_MODE_WB = 7,
    TAMBER_FILE_MODE_AB = 8,
    TAMBER_FILE_MODE_RPLUSB = 9,
    TAMBER_FILE_MODE_WPLUSB = 10,
    TAMBER_FILE_MODE_APLUSB = 11
};

enum TamberFileSeekOrigin : std::int32_t
{
    TAMBER_SEEK_SET = 0,
    TAMBER_SEEK_CUR = 1,
    // Position = length + offset.
    TAMBER_SEEK_END = 2
};

// The process's one I/O table, empty until a platform file system is constructed.
struct TamberIOFunctions
{
    std::int32_t (*read)(void* buffer, std::int32_t size, std::int32_t count, void* handle) = nullptr;
    std::int32_t (*write)(const void* data, std::int32_t size, std::int32_t count, void* handle) = nullptr;
    std::int32_t (*seek)(void* handle, std::int32_t offset, TamberFileSeekOrigin origin) = nullptr;
    std::int32_t (*tell)(void* handle) = nullptr;
    void* (*open)(const char* path, TamberFileAccessMode mode) = nullptr;
    void (*close)(void* handle) = nullptr;
};

// An open file. Its destructor does not close the handle: FileSystemInterface::CloseFile does.
class FileInterface
{
public:
    explicit FileInterface(void* handle) : m_handle(handle) {}
    virtual ~FileInterface() = default;
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;

    // Items read; 0 without buffer, handle or read function.
    virtual std::int32_t Read(void* buffer, std::int32_t size, std::int32_t count);
    // 0 on success; -1 without handle or seek function.
    virtual std::int32_t Seek(std::int32_t offset, TamberFileSeekOrigin origin);
    // -1 without handle or tell function.
    virtual std::int32_t Tell();
    // Items written; 0 without data, handle or write function.
    virtual std::int32_t Write(const void* data, std::int32_t size, std::int32_t count);
    virtual void* GetFilePtr() { return m_handle; }

    // True for a window onto an archive entry.
    bool IsLimited() const { return m_limited; }

protected:
    void* m_handle = nullptr;
    bool m_limited = false;
};

// A read-only window of one stored archive entry inside the archive file.
class FileLimited : public FileInterface
{
public:
    FileLimited(void* handle, std::int32_t offset, std::int32_t size);

    std::int32_t Read(void* buffer, std::int32_t size, std::int32_t count) override;
    std::int32_t Seek(std::int32_t offset, TamberFileSeekOrigin origin) override;
    std::int32_t Tell() override { return m_position; }
    std::int32_t Write(const void*, std::int32_t, std::int32_t) override { return 0; }

private:
    std::int32_t m_offset = 0;
    std::int32_t m_size = 0;
    // Position inside the window; -1 after a seek before its start.
    std::int32_t m_position = 0;
};

class CZipReader;

class FileSystemInterface
{
public:
    static TamberIOFunctions m_IOFunc;
    static FileSystemInterface* m_instance;

    FileSystemInterface() = default;
    virtual ~FileSystemInterface();
    FileSystemInterface(const FileSystemInterface&) = delete;
    FileSystemInterface& operator=(const FileSystemInterface&) = delete;

    // The most recently pushed directory followed directly by the name (no separator inserted);
    // the archive is asked before or after the disk as set. Null when nothing opens.
    virtual FileInterface* OpenFile(const char* name, TamberFileAccessMode mode);
    // -1 for null; otherwise closes the handle, destroys the file object and returns 0.
    virtual std::int32_t CloseFile(FileInterface* file);
    // 0, or -1 (and no archive at all) when the archive file does not open.
    virtual std::int32_t SetArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archiveFirst);
    virtual std::int32_t PushDirectory(const char* directory);
    virtual std::int32_t PopDirectory();

    // The singleton, made on first use.
    static FileSystemInterface* GetInstance();
    // Destroys the singleton; the I/O table keeps its functions.
    static void DestroyInstance();
    // Copies the part of path up to and including its last '/' (0), or -1 when it does not fit,
    // when there is no '/' (destination becomes empty) or for a null argument.
    static std::int32_t GetDirectory(char* destination, std::int32_t capacity, const char* path);

protected:
    struct DirectoryNode
    {
        DirectoryNode* previous;
        char* name;
    };

    FileInterface* OpenFromArchive(const char* path, TamberFileAccessMode mode);
    FileInterface* OpenFromDisk(const char* path, TamberFileAccessMode mode);

    bool m_archiveFirst = false;
    CZipReader* m_archive = nullptr;
    // Most recent last: this points at the most recent one.
    DirectoryNode* m_directories = nullptr;
};

// Makes the platform's file system (a FileSystemStdio) with TamberAlloc.
FileSystemInterface* TamberNewFileSystem();

} // namespace tamber
