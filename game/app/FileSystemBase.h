#pragma once
// The game's interface to the platform's folders: it names the root, resource and save-file
// folders and opens plain files in them as streams.

#include <cstdint>

// A platform byte stream.
class IStreamBase
{
public:
    virtual ~IStreamBase() {}
    virtual std::uint64_t size() = 0;
    virtual bool canRead() = 0;
    virtual bool canWrite() = 0;
    // The number of bytes read or written.
    virtual std::uint64_t read(unsigned char* buffer, std::uint64_t count) = 0;
    virtual std::uint64_t write(const unsigned char* buffer, std::uint64_t count) = 0;
};

// A platform byte stream over a file.
class IFileStream : public IStreamBase
{
public:
    // To an absolute position from the start of the file; false when the file refused it.
    virtual bool seek(std::uint64_t position) = 0;
    virtual std::uint64_t tell() = 0;
};

class FileSystemBase
{
public:
    virtual ~FileSystemBase() {}

    virtual const char* getRootPath() = 0;
    virtual const char* getResourcesPath() = 0;
    virtual const char* getSaveFilesPath() = 0;
    // Closes and destroys the stream and sets the caller's pointer to null; null is left alone.
    virtual void closeFile(IFileStream*& stream) = 0;
    // Each null when the file does not open.
    virtual IFileStream* openFile(const char* name) = 0;
    virtual IFileStream* openResource(const char* name) = 0;
    virtual IFileStream* openSavefile(const char* name) = 0;

    // Diagnostics hook; prints nothing.
    void _trace(const char*) {}
};
