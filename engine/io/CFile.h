#pragma once
// The shared handle of an open disk stream. Disk read and write files hold it through an
// intrusive pointer; a file and its clone may share one, and the last holder closes the stream.

#include <cstdio>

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
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    std::FILE* getStream() const { return Stream; }
    // Moves the stream from its start, or from the current position when relative.
    bool seek(long position, bool relative)
    {
        return std::fseek(Stream, position, relative ? SEEK_CUR : SEEK_SET) == 0;
    }
    long tell() const { return std::ftell(Stream); }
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
