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

    long getSize() override { return FileSize; }
    long getPos() override { return Pos - AreaStart; }
    const char* getFileName() override { return FileName.c_str(); }
    const char* getFullPath() override { return FullPath.c_str(); }

private:
    void init(const char* fullPath);

    core::stringc FileName;
    core::stringc FullPath;
    long FileSize;
    long AreaStart;
    long AreaEnd;
    IReadFile* File;
    // The window's position as an absolute position in the underlying file.
    long Pos;
};

} // namespace io
} // namespace korin
