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
    // The path that was opened, application folder included.
    const core::stringc& getPath() const { return Path; }
    bool isMapped() const { return Mapped; }

private:
    std::FILE* Stream;
    core::stringc Path;
    bool Mapped;
};

} // namespace io
} // namespace korin
