#pragma once
// The shared handle of an open disk stream. Disk read and write files hold it through an
// intrusive pointer; a file and its clone may share one, and the last holder closes the stream.

#include <cstdio>
#include <new>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"

namespace korin {
namespace io {

class CFile : public IReferenceCounted
{
public:
    // Takes the stream; `mapped` tells that the name came through the file-name map.
    CFile(std::FILE* stream, const char* path, bool mapped)
        : IReferenceCounted(0), Stream(stream), Path(path ? path : ""), Mapped(mapped)
    {
    }
    ~CFile() override
    {
        if (Stream)
            std::fclose(Stream);
        delete[] Buffer;
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    std::FILE* getStream() const { return Stream; }
    // Reads and writes through the stream, which moves only through these and seek: the bytes
    // moved.
    std::size_t read(void* buffer, std::size_t size)
    {
        const std::size_t count = std::fread(buffer, 1, size, Stream);
        if (Position >= 0)
            Position += static_cast<long>(count);
        return count;
    }
    std::size_t write(const void* buffer, std::size_t size)
    {
        const std::size_t count = std::fwrite(buffer, 1, size, Stream);
        if (Position >= 0)
            Position += static_cast<long>(count);
        return count;
    }
    // Moves the stream from its start, or from the current position when relative.
    bool seek(long position, bool relative)
    {
        const bool moved = std::fseek(Stream, position, relative ? SEEK_CUR : SEEK_SET) == 0;
        if (!moved)
            Position = -1;
        else if (!relative)
            Position = position;
        else if (Position >= 0)
            Position += position;
        return moved;
    }
    // The position is kept while it is known: the stream itself would ask the system for it
    // until it has been sought once.
    long tell() const { return Position >= 0 ? Position : std::ftell(Stream); }
    // Tells where a stream just opened stands (its start, for reading).
    void setPosition(long position) { Position = position; }
    // Gives the stream a buffer of `size` bytes before its first read or write: the buffer the C
    // library would make itself at the first read, after asking the system for the file's status
    // a second time.
    void setBuffer(std::size_t size)
    {
        if (Buffer || !size)
            return;
        Buffer = new (std::nothrow) char[size];
        if (Buffer && std::setvbuf(Stream, Buffer, _IOFBF, size) != 0)
        {
            delete[] Buffer;
            Buffer = nullptr;
        }
    }
    // The path that was opened, application folder included.
    const core::stringc& getPath() const { return Path; }
    bool isMapped() const { return Mapped; }
    // The size of a regular file as it was opened, so that a reader need not seek to its end to
    // learn it; -1 when not known.
    long getOpenedSize() const { return OpenedSize; }
    void setOpenedSize(long size) { OpenedSize = size; }

private:
    std::FILE* Stream;
    core::stringc Path;
    bool Mapped;
    long OpenedSize = -1;
    // The stream's position, -1 when not known.
    long Position = -1;
    // The stream's buffer when the file gave it one; freed after the stream is closed.
    char* Buffer = nullptr;
};

// The new disk file when its stream opened; otherwise the file is released and null returned.
template <class DiskFile> DiskFile* openedOrReleased(DiskFile* file)
{
    if (file && file->isOpen())
        return file;
    if (file)
        file->drop();
    return nullptr;
}

} // namespace io
} // namespace korin
