#pragma once
// A window onto another read file: a run of bytes starting where that file stood when the
// window was made. Each window reads through its own clone of the file, so any number of
// windows over one archive can be read in any interleaving.

#include <cstdint>

#include "engine/core/korinMemory.h"
#include "engine/io/IReadFile.h"

namespace korin {
namespace io {

class CLimitReadFile : public IReadFile
{
public:
    // `file` must not be null; it is cloned, neither grabbed nor moved.
    CLimitReadFile(IReadFile* file, long areaSize, const char* name);
    CLimitReadFile(IReadFile* file, long areaSize, const char* name, const char* fullPath);
    ~CLimitReadFile() override;
    CLimitReadFile(const CLimitReadFile&) = delete;
    CLimitReadFile& operator=(const CLimitReadFile&) = delete;

    int read(void* buffer, unsigned int size) override;
    bool readAsync(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user) override;
    bool readAsync(void* buffer, unsigned int size, long position, ReadAsyncCallback callback, void* user) override;
    bool seek(long position, bool relative = false) override;
    IReadFile* clone() override;

    // From now on the window's bytes are checked against this CRC-32 as they are read: the read
    // that reaches the end of the window with a different CRC fails (with a log line), and so
    // does every read after it. Bytes skipped by a seek are read for the check when a read
    // reaches the end.
    void checkCRC(std::uint32_t expected);
    long getSize() override { return FileSize; }
    long getPos() override { return Pos - AreaStart; }
    const char* getFileName() override { return FileName.c_str(); }
    const char* getFullPath() override { return FullPath.c_str(); }

private:
    void init(const char* fullPath);
    // Adds the `count` bytes just read at window position `from` to the check; false once the
    // window is known to be damaged.
    bool checkRead(const unsigned char* bytes, long from, long count);
    // Adds the window's bytes from the checked part up to `to`, read through the file.
    bool checkSkipped(long to);

    core::stringc FileName;
    core::stringc FullPath;
    long FileSize;
    long AreaStart;
    long AreaEnd;
    IReadFile* File;
    // The window's position as an absolute position in the underlying file.
    long Pos;
    bool CheckCRC = false;
    bool Damaged = false;
    std::uint32_t ExpectedCRC = 0;
    std::uint32_t RunningCRC = 0;
    // The bytes from the window's start up to here are in RunningCRC.
    long CheckedUpTo = 0;
};

} // namespace io
} // namespace korin
