/*
 * Confines reads and seeks to a fixed run of bytes inside another file. Callers give offsets from
 * the start of that run, while Pos, AreaStart and AreaEnd are absolute places in the stream, so
 * AreaStart is added on the way in. Reads are clipped at AreaEnd, and a plain read first brings
 * the stream back to Pos if it stands elsewhere.
 */
#include "engine/io/CLimitReadFile.h"

namespace korin {
namespace io {

CLimitReadFile::CLimitReadFile(IReadFile* file, long areaSize, const char* name)
    : CLimitReadFile(file, areaSize, name, nullptr)
{
}

CLimitReadFile::CLimitReadFile(IReadFile* file, long areaSize, const char* name, const char* fullPath)
    : FileName(name ? name : ""), FileSize(areaSize > 0 ? areaSize : 0), AreaStart(0), AreaEnd(0),
      File(file ? file->clone() : nullptr), Pos(0)
{
    init(fullPath);
}

CLimitReadFile::~CLimitReadFile()
{
    if (File)
        File->drop();
}

void CLimitReadFile::init(const char* fullPath)
{
    if (!File)
        return;
    // The start is read from the clone, so clone() must carry over the position of its source.
    AreaStart = File->getPos();
    if (AreaStart < 0)
        AreaStart = 0;
    // An end that would overflow gives an empty window instead of an AreaEnd below AreaStart.
    if (__builtin_add_overflow(AreaStart, FileSize, &AreaEnd))
    {
        FileSize = 0;
        AreaEnd = AreaStart;
    }
    File->seek(AreaStart, false);
    Pos = AreaStart;
    if (fullPath)
        FullPath = fullPath;
    else
    {
        FullPath = File->getFullPath();
        FullPath.append("/");
        FullPath.append(FileName);
    }
}

int CLimitReadFile::read(void* buffer, unsigned int size)
{
    if (!File)
        return 0;
    // Another window may share the underlying stream: bring it back to this window's place.
    if (File->getPos() != Pos)
        File->seek(Pos, false);
    if (Pos >= AreaEnd)
        return 0;
    long count = AreaEnd - Pos;
    if (static_cast<unsigned long>(count) > size)
        count = size;
    const int read = File->read(buffer, static_cast<unsigned int>(count));
    if (read <= 0)
        return 0;
    Pos += read;
    return read;
}

bool CLimitReadFile::readAsync(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user)
{
    // getPos is relative to the window, as the overload expects; passing Pos would add AreaStart
    // twice.
    return readAsync(buffer, size, getPos(), callback, user);
}

bool CLimitReadFile::readAsync(void* buffer, unsigned int size, long position, ReadAsyncCallback callback,
                               void* user)
{
    if (!File)
        return false;
    // A place before the window would let the next read show bytes that are not this member's.
    long target = 0;
    if (position < 0 || __builtin_add_overflow(position, AreaStart, &target))
        return false;
    // The window moves to the asked place even when nothing is left there to read.
    Pos = target;
    if (Pos >= AreaEnd)
        return false;
    long count = AreaEnd - Pos;
    if (static_cast<unsigned long>(count) > size)
        count = size;
    const bool started = File->readAsync(buffer, static_cast<unsigned int>(count), Pos, callback, user);
    // Pos advances by the whole clipped count without waiting for the callback. In a 100-byte
    // window at 1000, asking for 50 bytes at 90 requests 10 bytes at 1090 and leaves Pos at 1100.
    Pos += count;
    return started;
}

bool CLimitReadFile::seek(long position, bool relative)
{
    if (!File)
        return false;
    long target = 0;
    if (relative)
    {
        if (__builtin_add_overflow(Pos, position, &target))
            return false;
        // A relative move past the end stops there, while an absolute one is refused: from 90 in a
        // 100-byte window, relative 50 lands on 100, but absolute 150 fails.
        if (target > AreaEnd)
            target = AreaEnd;
    }
    else
    {
        if (__builtin_add_overflow(AreaStart, position, &target) || target > AreaEnd)
            return false;
    }
    // The window never shows what lies before its start.
    if (target < AreaStart)
        return false;
    Pos = target;
    return File->seek(Pos, false);
}

IReadFile* CLimitReadFile::clone()
{
    if (!File)
        return nullptr;
    CLimitReadFile* copy = new CLimitReadFile(File, FileSize, FileName.c_str(), FullPath.c_str());
    if (!copy)
        return nullptr;
    // The constructor took the stream's current place as the start, which after some reading lies
    // further in, so the real bounds are copied over.
    copy->AreaStart = AreaStart;
    copy->AreaEnd = AreaEnd;
    copy->Pos = Pos;
    return copy;
}

IReadFile* createLimitReadFile(const char* name, IReadFile* file, long size)
{
    if (!file)
        return nullptr;
    return new CLimitReadFile(file, size, name);
}

} // namespace io
} // namespace korin
