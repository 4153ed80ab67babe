/*
 * Serves reads by copying out of a memory block and moving Pos forward, with Pos kept between 0
 * and Len by seek and read. Buffer is the pointer used for access, while Owner only controls
 * lifetime and stays empty for a borrowed block. A borrowed block must therefore outlive the file
 * and all its clones.
 */
#include "engine/io/CMemoryReadFile.h"

#include <climits>
#include <cstring>

namespace korin {
namespace io {

namespace {
// The shared pointer would otherwise free the block with plain delete, which does not match an
// array allocation.
struct ArrayDeleter
{
    void operator()(char* block) const { delete[] block; }
};
} // namespace

CMemoryReadFile::CMemoryReadFile() : Buffer(nullptr), Len(0), Pos(0) {}

CMemoryReadFile::CMemoryReadFile(void* memory, long size, const char* fileName, bool own)
    : Buffer(static_cast<char*>(memory)), Len(size), Pos(0), Filename(fileName ? fileName : "")
{
    if (own && memory)
        Owner.reset(Buffer, ArrayDeleter());
}

CMemoryReadFile::~CMemoryReadFile() {}

int CMemoryReadFile::read(void* buffer, unsigned int size)
{
    if (!Buffer || !buffer)
        return 0;
    long count = Len - Pos;
    if (count <= 0)
        return 0;
    if (static_cast<unsigned long>(count) > size)
        count = size;
    // The count is returned as an int, so one call delivers at most INT_MAX bytes and the caller
    // reads on for the rest.
    if (count > INT_MAX)
        count = INT_MAX;
    std::memcpy(buffer, Buffer + Pos, static_cast<std::size_t>(count));
    Pos += count;
    return static_cast<int>(count);
}

bool CMemoryReadFile::readAsync(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user)
{
    return readAndReport(buffer, size, callback, user);
}

bool CMemoryReadFile::readAsync(void* buffer, unsigned int size, long position, ReadAsyncCallback callback,
                                void* user)
{
    seek(position, false);
    return readAsync(buffer, size, callback, user);
}

bool CMemoryReadFile::seek(long position, bool relative)
{
    long target = position;
    if (relative)
    {
        if (__builtin_add_overflow(Pos, position, &target))
            return false;
    }
    // Len itself is a valid position, where the next read returns 0; a refused seek leaves Pos
    // unchanged.
    if (target < 0 || target > Len)
        return false;
    Pos = target;
    return true;
}

IReadFile* CMemoryReadFile::clone()
{
    CMemoryReadFile* copy = new CMemoryReadFile();
    if (!copy)
        return nullptr;
    copy->Buffer = Buffer;
    // Sharing the owner keeps the block alive after the source file is gone; the bytes are not
    // copied, and each file then moves its own Pos.
    copy->Owner = Owner;
    copy->Len = Len;
    copy->Pos = Pos;
    copy->Filename = Filename;
    return copy;
}

long CMemoryReadFile::getSize() { return Len; }

long CMemoryReadFile::getPos() { return Pos; }

const char* CMemoryReadFile::getFileName() { return Filename.c_str(); }

const char* CMemoryReadFile::getFullPath() { return Filename.c_str(); }

void* CMemoryReadFile::getBuffer(long* position)
{
    // The position is optional; added to the returned start, it gives the next byte to be read.
    if (position)
        *position = Pos;
    return Buffer;
}

void CMemoryReadFile::set(void* memory, long size, const char* fileName)
{
    Buffer = static_cast<char*>(memory);
    Len = size;
    Pos = 0;
    Filename = fileName ? fileName : "";
}

IReadFile* createMemoryReadFile(void* memory, long size, const char* name, bool own)
{
    return new CMemoryReadFile(memory, size, name, own);
}

} // namespace io
} // namespace korin
