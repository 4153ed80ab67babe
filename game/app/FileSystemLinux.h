#pragma once
// The platform file system over the system library's buffered files. The root and resource
// folders are the application folder; save files live in "data", relative to the working
// directory. A file's path is its folder immediately followed by the name given (no
// separator is inserted).

#include <cstdio>

#include "game/app/FileSystemBase.h"

class FileSystemLinux : public FileSystemBase
{
public:
    // Room for a folder and for a whole file path, terminating zero included.
    static constexpr int k_pathSize = 256;

    FileSystemLinux();
    ~FileSystemLinux() override;

    const char* getRootPath() override { return m_rootPath; }
    const char* getResourcesPath() override { return m_resourcesPath; }
    const char* getSaveFilesPath() override { return m_saveFilesPath; }
    void closeFile(IFileStream*& stream) override;
    // Read-only.
    IFileStream* openFile(const char* name) override;
    IFileStream* openResource(const char* name) override;
    // Read and write; the file is created or emptied.
    IFileStream* openSavefile(const char* name) override;

    class _FileHandle : public IFileStream
    {
    public:
        // A path that does not fit k_pathSize opens nothing and is logged.
        _FileHandle(const char* prefix, const char* name, bool writable);
        ~_FileHandle() override;

        _FileHandle(const _FileHandle&) = delete;
        _FileHandle& operator=(const _FileHandle&) = delete;

        bool isOpen() const { return m_file != nullptr; }

        std::uint64_t size() override;
        bool canRead() override { return m_canRead; }
        bool canWrite() override { return m_canWrite; }
        std::uint64_t read(unsigned char* buffer, std::uint64_t count) override;
        std::uint64_t write(const unsigned char* buffer, std::uint64_t count) override;
        bool seek(std::uint64_t position) override;
        std::uint64_t tell() override;

    private:
        std::FILE* m_file;
        bool m_canRead;
        bool m_canWrite;
        bool m_lastWasWrite;
    };

private:
    void _getPaths();
    // Null when the file did not open.
    IFileStream* _createHandle(const char* prefix, const char* name, bool writable);

    char m_rootPath[k_pathSize];
    char m_resourcesPath[k_pathSize];
    char m_saveFilesPath[k_pathSize];
    // False when the application folder did not fit: nothing opens under the root then.
    bool m_rootValid;
};
