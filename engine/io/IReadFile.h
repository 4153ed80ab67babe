#pragma once
// Read access to a run of bytes: a disk file, a block of memory, a window onto
// another file or an archive member.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace io {

class IReadFile : public IReferenceCounted
{
public:
    // Called once by an asynchronous read: (bytes read, 1 when nothing was read else 0, the file, user data).
    typedef void (*ReadAsyncCallback)(int bytesRead, int endFlag, IReadFile* file, void* user);

    // Returns the number of bytes read; 0 at the end.
    virtual int read(void* buffer, unsigned int size) = 0;
    virtual bool readAsync(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user) = 0;
    virtual bool readAsync(void* buffer, unsigned int size, long position, ReadAsyncCallback callback,
                           void* user) = 0;
    virtual bool seek(long position, bool relative = false) = 0;
    // A new file over the same bytes at the same position; the caller owns it.
    virtual IReadFile* clone() = 0;
    virtual long getSize() = 0;
    virtual long getPos() = 0;
    virtual const char* getFileName() = 0;
    virtual const char* getFullPath() = 0;
    // The bytes in memory, for files that hold them; the current position is stored through `position`.
    virtual void* getBuffer(long* position) { (void)position; return nullptr; }
    virtual void* getExternalBuffer(const char* name, long* position)
    {
        (void)name;
        (void)position;
        return nullptr;
    }
    virtual bool isAllInMemory() { return false; }

protected:
    // An asynchronous read served at once, from the current position: read, then one call back.
    bool readAndReport(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user)
    {
        const int count = read(buffer, size);
        if (callback)
            callback(count, count == 0 ? 1 : 0, this, user);
        return true;
    }
};

// A new disk read file on the name (placed under the application folder), or null when it does not open.
IReadFile* createReadFile(const char* name);
// A new memory read file over the block; with `own` set the file takes the block, which must
// come from the engine's array allocation (new[]).
IReadFile* createMemoryReadFile(void* memory, long size, const char* name, bool own);
// A new window of `size` bytes starting at the current position of `file`.
IReadFile* createLimitReadFile(const char* name, IReadFile* file, long size);

} // namespace io
} // namespace korin
