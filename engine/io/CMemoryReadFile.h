#pragma once
// A block of memory read through the read-file interface. The block is borrowed, or owned
// and shared with every clone; the last holder frees it.

#include <boost/shared_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/io/IReadFile.h"

namespace korin {
namespace io {

class CMemoryReadFile : public IReadFile
{
public:
    CMemoryReadFile();
    // With `own` set the file takes the block, which must come from the engine's array allocation.
    CMemoryReadFile(void* memory, long size, const char* fileName, bool own);
    ~CMemoryReadFile() override;

    int read(void* buffer, unsigned int size) override;
    bool readAsync(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user) override;
    bool readAsync(void* buffer, unsigned int size, long position, ReadAsyncCallback callback, void* user) override;
    bool seek(long position, bool relative = false) override;
    IReadFile* clone() override;
    long getSize() override;
    long getPos() override;
    const char* getFileName() override;
    const char* getFullPath() override;
    // The start of the block, not the current byte.
    void* getBuffer(long* position) override;
    bool isAllInMemory() override { return true; }

    bool isValid() const { return Buffer != nullptr && Len >= 0; }
    // Points the file at another block and rewinds it; a block already owned stays owned.
    void set(void* memory, long size, const char* fileName);

private:
    char* Buffer;
    boost::shared_ptr<char> Owner;
    long Len;
    long Pos;
    core::stringc Filename;
};

} // namespace io
} // namespace korin
